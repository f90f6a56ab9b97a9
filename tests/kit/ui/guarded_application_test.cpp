// The application object stops exceptions at the event loop and reports them.
#include <QtTest>
#include <stdexcept>

#include "kit/services/RecordingServices.h"
#include "kit/ui/GuardedApplication.h"

namespace {
// Throws by event type: User gives a std::exception whose text can be reported, User + 1 a plain
// int that has no text, hence the generic message expected for it.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::out_of_range("index 7 out of range");
    if (e->type() == QEvent::Type(QEvent::User + 1)) throw 3;
    return QObject::event(e);
  }
};
}  // namespace

class GuardedApplicationTest : public QObject {
  Q_OBJECT
 private slots:
  void exceptionsAreReportedNotPropagated() {
    kit::RecordingServices rec;
    Thrower thrower;
    QEvent user(QEvent::User);
    // The exception must end inside the delivery, so sendEvent returns normally, with false as the
    // result.
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &user));
    // Qt's queue owns and deletes a posted event, so this one is on the heap; it throws only once
    // processEvents delivers it.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    QCOMPARE(rec.messages.size(), size_t(2));
    QCOMPARE(rec.messages[0].text, std::string("index 7 out of range"));
    QCOMPARE(rec.messages[0].caption, std::string("NimbrelV52"));
    QCOMPARE(rec.messages[0].type, kit::MB_OK | kit::MB_ICONSTOP);
    QCOMPARE(rec.messages[1].text, std::string("An unknown error occurred."));
    // Ordinary events still pass.
    QEvent other(QEvent::Type(QEvent::User + 2));
    QCoreApplication::sendEvent(&thrower, &other);
    QCOMPARE(rec.messages.size(), size_t(2));
  }
};

// Written out because QTEST_MAIN would create a stock Qt application, and the throws would then
// not pass through GuardedApplication.
int main(int argc, char** argv) {
  kitui::GuardedApplication app(argc, argv);
  GuardedApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "guarded_application_test.moc"
