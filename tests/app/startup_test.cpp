#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Startup.h"

namespace {
QList<CMainFrame*> Frames() {
  QList<CMainFrame*> frames;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<CMainFrame*>(w)) frames << f;
  return frames;
}
}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void startOpensOneFrameWithTheTenTabsAndClosesCleanly() {
    InstallQtPlatform();
    QVERIFY(dynamic_cast<kitui::QtServices*>(&kit::Services()) != nullptr);

    QPointer<CMainFrame> frame = OpenMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(Frames().size(), 1);
    QCOMPARE(Frames().front(), frame.data());
    QCOMPARE(frame->windowTitle(), QString("Nimbrel"));
    QVERIFY(frame->isVisible());

    const QStringList expected = {"Parameters", "Graphical Editor", "NM4 Editor", "Listing/RUN",
                                  "GA",         "Run",              "Results",    "3D Editor",
                                  "3D Run",     "Angles Calc"};
    QTabWidget* tabs = frame->TabWindow();
    QCOMPARE(frame->centralWidget(), tabs);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i) {
      labels << tabs->tabText(i);
      QVERIFY(frame->IsPlaceholder(i));
    }
    QCOMPARE(labels, expected);
    QCOMPARE(frame->ActiveTab(), int(CMainFrame::TAB_PARAMETERS));

    // Closing the only frame ends the event loop and deletes the frame.
    QTimer::singleShot(0, frame, &QWidget::close);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QTRY_VERIFY(frame.isNull());
    QVERIFY(Frames().isEmpty());
  }

  void setTabViewReplacesAPlaceholderInPlace() {
    CMainFrame frame;
    frame.ActivateTab(CMainFrame::TAB_RESULTS);
    QPointer<QWidget> oldPage = frame.TabView(CMainFrame::TAB_RESULTS);
    auto* view = new QLabel("results view");
    QVERIFY(frame.SetTabView(CMainFrame::TAB_RESULTS, view));
    QCOMPARE(frame.TabWindow()->count(), int(CMainFrame::TAB_COUNT));
    QCOMPARE(frame.TabView(CMainFrame::TAB_RESULTS), view);
    QCOMPARE(frame.TabWindow()->tabText(CMainFrame::TAB_RESULTS), QString("Results"));
    QVERIFY(!frame.IsPlaceholder(CMainFrame::TAB_RESULTS));
    QVERIFY(frame.IsPlaceholder(CMainFrame::TAB_RUN));
    QCOMPARE(frame.ActiveTab(), int(CMainFrame::TAB_RESULTS));
    QVERIFY(oldPage.isNull());
    QCOMPARE(frame.TabWindow()->tabText(CMainFrame::TAB_3D_EDITOR), QString("3D Editor"));

    // Out of range or null: nothing changes and the view is not taken.
    QLabel stray("stray");
    QVERIFY(!frame.SetTabView(CMainFrame::TAB_COUNT, &stray));
    QVERIFY(!frame.SetTabView(-1, &stray));
    QVERIFY(!frame.SetTabView(0, nullptr));
    QCOMPARE(stray.parent(), nullptr);
    QCOMPARE(frame.TabWindow()->count(), int(CMainFrame::TAB_COUNT));

    frame.ActivateTab(99);
    QCOMPARE(frame.ActiveTab(), int(CMainFrame::TAB_RESULTS));
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
