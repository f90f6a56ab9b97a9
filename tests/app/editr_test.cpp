#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "ModalHelper.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/QtServices.h"
#include "kit/ui/EditR.h"

namespace {

// A form with a period field checked when it loses the focus, as the tabs do it.
class PeriodForm : public QWidget {
 public:
  PeriodForm() {
    auto* layout = new QHBoxLayout(this);
    period = new CEditR(this);
    other = new CEditR(this);
    button = new QPushButton("RUN", this);
    layout->addWidget(period);
    layout->addWidget(other);
    layout->addWidget(button);
    connect(period, &CEditR::killFocus, this, [this] { OnKillFocusPeriod(); });
  }

  void OnKillFocusPeriod() {
    ++checks;
    double value = 0;
    if (!kit::ParseDouble(period->text().toStdString(), value) || value <= 0) {
      if (refocusOnError) period->setFocus(Qt::OtherFocusReason);
      kit::MessageBox("Period must be > 0., setting = 1.", "Period Error");
      value = 1.0;
      period->setText(QString::fromStdString(kit::Format("%g", value)));
    }
    stored = value;
  }

  CEditR* period;
  CEditR* other;
  QPushButton* button;
  int checks = 0;
  double stored = 0;
  bool refocusOnError = false;
};

// Shows a form and gives the period field the focus with text typed in.
void StartEditing(PeriodForm& form, const QString& text) {
  form.show();
  // A window manager activates a shown window; a display without one (Xvfb) waits to
  // be asked.
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.period->setFocus(Qt::OtherFocusReason);
  QVERIFY(form.period->hasFocus());
  QTest::keyClicks(form.period, text);
}

}  // namespace

class EditRTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kitui::InstallQtServices(); }

  void paintsBlackOnWhite() {
    CEditR edit;
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    QCOMPARE(edit.palette().color(QPalette::Inactive, QPalette::Base), QColor(Qt::white));
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(edit.m_crBack, 0xFFFFFFu);
    QCOMPARE(edit.m_crText, 0x000000u);
  }

  void enterRemovesFocusAndRunsTheCheckOnce() {
    kit::RecordingServices rec;
    PeriodForm form;
    QSignalSpy returned(form.period, &QLineEdit::returnPressed);
    StartEditing(form, "-5");
    QCOMPARE(form.checks, 0);

    QTest::keyClick(form.period, Qt::Key_Return);
    QVERIFY(!form.period->hasFocus());
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QCOMPARE(form.checks, 1);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.messages[0].text, std::string("Period must be > 0., setting = 1."));
    QCOMPARE(rec.messages[0].caption, std::string("Period Error"));
    QCOMPARE(form.period->text(), QString("1"));
    QCOMPARE(form.stored, 1.0);
    QCOMPARE(returned.count(), 0);  // the key went no further

    // Nothing more happens until the field has the focus again.
    QTest::qWait(20);
    form.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.checks, 1);
  }

  void keypadEnterToo() {
    kit::RecordingServices rec;
    PeriodForm form;
    StartEditing(form, "2.5");
    QTest::keyClick(form.period, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!form.period->hasFocus());
    QCOMPARE(form.checks, 1);
    QCOMPARE(form.stored, 2.5);
    QVERIFY(rec.messages.empty());
  }

  void tabAndClickRunTheCheckOnce() {
    kit::RecordingServices rec;
    PeriodForm form;
    StartEditing(form, "0");
    QTest::keyClick(form.period, Qt::Key_Tab);
    QVERIFY(form.other->hasFocus());
    QCOMPARE(form.checks, 1);
    QCOMPARE(rec.messages.size(), size_t(1));

    form.period->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(form.button, Qt::LeftButton);
    QCOMPARE(form.checks, 2);
    QCOMPARE(rec.messages.size(), size_t(1));  // "1" is a good period
  }

  void messageBoxOfTheCheckDoesNotRunItAgain() {
    // The real message box: it takes the activation from the form while the check runs.
    PeriodForm form;
    StartEditing(form, "-1");
    int boxes = 0;
    int checksWhileShown = -1;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      ++boxes;
      checksWhileShown = form.checks;
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(form.period, Qt::Key_Return);
    QCOMPARE(boxes, 1);
    QCOMPARE(checksWhileShown, 1);
    QCOMPARE(form.checks, 1);
    QCOMPARE(form.period->text(), QString("1"));
    QTest::qWait(50);  // the form is active again
    QCOMPARE(form.checks, 1);
    QVERIFY(!form.period->hasFocus());

    // Leaving by Tab: the focus comes back to the next field, still one check.
    // (The offscreen platform does not give the activation back after a modal box.)
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.period->setFocus(Qt::OtherFocusReason);
    QVERIFY(form.period->hasFocus());
    form.period->setText("-2");
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      ++boxes;
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(form.period, Qt::Key_Tab);
    QTest::qWait(50);
    QCOMPARE(boxes, 2);
    QCOMPARE(form.checks, 2);
    QCOMPARE(form.focusWidget(), form.other);
  }

  void checkThatPutsTheFocusBackRunsOnce() {
    // A check that sends the user back into the field and then shows its message:
    // the box takes the focus from the field again while the check runs.
    PeriodForm form;
    form.refocusOnError = true;
    StartEditing(form, "abc");
    int boxes = 0;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      ++boxes;
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(form.period, Qt::Key_Tab);
    QTest::qWait(50);
    QCOMPARE(boxes, 1);
    QCOMPARE(form.checks, 1);
    QCOMPARE(form.focusWidget(), form.period);
    QCOMPARE(form.period->text(), QString("1"));
  }

  void enterInAModalDialogDoesNotPressTheDefaultButton() {
    kit::RecordingServices rec;
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* edit = new CEditR(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    int checks = 0;
    connect(edit, &CEditR::killFocus, &dialog, [&] { ++checks; });

    bool visibleAfterEnter = false;
    bool focusAfterEnter = true;
    WhenModal<QDialog>([&](QDialog* d) {
      // Focus set before the dialog's window is active reaches no handler (on a busy
      // machine the activation comes many polls after the dialog turns modal).
      QVERIFY(QTest::qWaitForWindowActive(d, 60000));
      edit->setFocus(Qt::OtherFocusReason);
      QTest::keyClicks(edit, "42");
      QTest::keyClick(edit, Qt::Key_Return);
      visibleAfterEnter = d->isVisible();
      focusAfterEnter = edit->hasFocus();
      // Escape is no Enter: it reaches the dialog as in a plain edit control.
      edit->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(edit, Qt::Key_Escape);
    });
    const int result = dialog.exec();
    QVERIFY(visibleAfterEnter);
    QVERIFY(!focusAfterEnter);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(edit->text(), QString("42"));
    QCOMPARE(checks, 2);  // Enter, then the dialog closing
  }

  void enterIsNotTakenByAWindowShortcut() {
    PeriodForm form;
    auto* action = new QAction(&form);
    action->setShortcut(QKeySequence(Qt::Key_Return));
    form.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    kit::RecordingServices rec;
    StartEditing(form, "3");
    QTest::keyClick(form.period, Qt::Key_Return);
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(form.checks, 1);
  }

  void otherKeysBehaveAsInAPlainLineEdit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("backspace") << "12.55" << QList<int>{Qt::Key_Backspace};
    QTest::newRow("home-insert") << "25" << QList<int>{Qt::Key_Home, Qt::Key_Minus};
    QTest::newRow("left-delete") << "1e-3" << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Delete};
    QTest::newRow("escape") << "7" << QList<int>{Qt::Key_Escape, Qt::Key_8};
  }
  void otherKeysBehaveAsInAPlainLineEdit() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* plain = new QLineEdit(&window);
    auto* edit = new CEditR(&window);
    layout->addWidget(plain);
    layout->addWidget(edit);
    int checks = 0;
    connect(edit, &CEditR::killFocus, &window, [&] { ++checks; });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (QLineEdit* e : {plain, static_cast<QLineEdit*>(edit)}) {
      e->setFocus(Qt::OtherFocusReason);
      QTest::keyClicks(e, typed);
      for (int key : keys) QTest::keyClick(e, Qt::Key(key));
    }
    QCOMPARE(edit->text(), plain->text());
    QCOMPARE(edit->cursorPosition(), plain->cursorPosition());
    QVERIFY(edit->hasFocus());
    // Releasing Enter is an ordinary key release: the field keeps the focus.
    QTest::keyRelease(edit, Qt::Key_Return);
    QVERIFY(edit->hasFocus());
    QCOMPARE(checks, 0);
  }
};

QTEST_MAIN(EditRTest)
#include "editr_test.moc"
