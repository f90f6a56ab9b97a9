// The Parameters tab: its field checks typed with Enter, units, Stokes parameters,
// lines per millimetre and its calculator, materials, spins and the diagram.
#include <QCheckBox>
#include <QPushButton>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "ModalHelper.h"
#include "ShellTestUtil.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/QtServices.h"
#include "materials/Materials.h"
#include "materials/ui/RefIdxSelDialog.h"
#include "kit/ui/SpinButton.h"
#include "kit/ui/CalcEdit.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "materials/ui/MaterialPicker.h"
#include "shell/ui/ParameterDiagram.h"
#include "shell/ui/ParameterTabView.h"

namespace {

// One frame with a fresh document, its Parameters tab active and the window active.
struct Form {
  // OnFileNew supplies the frame, and the document and view are then looked up through it. The
  // cast yields null if tab 0 holds some other view, and the tests use view without checking it.
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<CParameterTabView*>(frame->TabView(0));
  }
  // The flag is cleared while the frame still stands, so the frame is deleted with an unmodified
  // document even after a test that changed fields.
  ~Form() {
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  // A Qt widget has the keyboard focus only while its window is the active one, so tests that type
  // or check hasFocus() call this first. It returns false when the wait times out, hence the
  // QVERIFY around the calls.
  bool Activate() {
    frame->activateWindow();
    return QTest::qWaitForWindowActive(frame);
  }
  // Maps the names used in the data tables to the edit fields. An unknown name gives null, which
  // callers do not check, so a new row needs a name listed here.
  CEditR* Field(const QString& name) const {
    if (name == "wavelength") return view->m_editWavelength;
    if (name == "period") return view->m_editPeriod;
    if (name == "lines") return view->m_editLinesPerMM;
    if (name == "theta") return view->m_editTheta;
    if (name == "phi") return view->m_editPhi;
    if (name == "alpha") return view->m_editAlpha;
    if (name == "beta") return view->m_editBeta;
    if (name == "factor") return view->m_editUnitFactor;
    return nullptr;
  }
  // Gives the stored value behind a field. "lines" shares m_dPeriod with "period", because lines
  // per millimetre is another view of the period: 1200 lines are stored as 1000 / 1200 um.
  double DocValue(const QString& name) const {
    if (name == "wavelength") return doc->m_dWavelength;
    if (name == "period" || name == "lines") return doc->m_dPeriod;
    if (name == "theta") return doc->m_dTheta;
    if (name == "phi") return doc->m_dPhi;
    if (name == "alpha") return doc->m_dAlpha;
    if (name == "beta") return doc->m_dBeta;
    if (name == "factor") return doc->m_dUnitFactor;
    // NAN equals no ordinary number, so a misspelt field name makes the comparison with the
    // expected value fail instead of passing by chance.
    return NAN;
  }
  // The frame is deleted by the destructor; doc and view are plain pointers obtained through it
  // and must not be used after that.
  CMainFrame* frame = nullptr;
  CNimbrelV50Doc* doc = nullptr;
  CParameterTabView* view = nullptr;
};

}  // namespace

// One started application serves all the tests, while each test builds its own Form. Where a test
// installs recording services, they are declared before the Form, so the frame is destroyed while
// they still exist. The material table and the pickers are global, so a test that alters them has
// to put them back.
class ParametersTest : public QObject {
  Q_OBJECT
 private slots:
  // When this check fails, Qt Test skips the test functions, so none of them runs on an
  // application that did not start.
  void initTestCase() { QVERIFY(fx.Start()); }
  void cleanupTestCase() { fx.Stop(); }

  // The period of 1 um gives 1000 / 1 = 1000 lines per millimetre, and a polarization with both
  // angles at zero gives S1 = 1 and S2 = 0.
  void initialValuesOfANewDocument() {
    Form form(fx);
    CParameterTabView* v = form.view;
    QCOMPARE(v->m_editWavelength->text(), QString("1"));
    QCOMPARE(v->m_editPeriod->text(), QString("1"));
    QCOMPARE(v->m_editLinesPerMM->text(), QString("1000"));
    QCOMPARE(v->m_editTheta->text(), QString("0"));
    QCOMPARE(v->m_editUnitFactor->text(), QString("1"));
    QCOMPARE(v->m_editS1->text(), QString("1.000000"));
    QCOMPARE(v->m_editS2->text(), QString("0.000000"));
    // The Stokes fields are results of alpha and beta, so the user cannot type into S1.
    QVERIFY(!v->m_editS1->isEnabled());
    // Indices 0 to 5 are fixed units and index 6 is the arbitrary unit that a typed conversion
    // factor selects.
    QCOMPARE(v->m_comboUnits->count(), 7);
    QCOMPARE(v->m_comboUnits->itemText(5), QString("Microinchs"));
    QCOMPARE(v->m_comboUnits->currentIndex(), 0);
    QCOMPARE(v->m_labelWavelengthUnits->text(), QString("Microns"));
    QVERIFY(!v->m_checkOrderConvention->isChecked());
    QCOMPARE(form.doc->m_dDiagramAngle1, 10.0);
    QCOMPARE(form.doc->m_dDiagramAngle2, 10.0);
    // Superstrate: constant entry 0, substrate: constant entry 2, at 1 um.
    g_materials.GetIndex(1.0, 2, MODEL_CONSTANT);
    // GetIndex leaves its answer in m_dN and m_dK of the shared table, so the expected text is
    // built before another lookup can overwrite them.
    QCOMPARE(v->m_labelSubstrate->text().toStdString(),
             kit::Format("(%1.5f, %1.5f)", g_materials.m_dN, g_materials.m_dK));
    QVERIFY(v->m_labelSuperstrate->text().startsWith("("));
    // Filling the fields from the document must not count as an edit by the user.
    QVERIFY(!form.doc->IsModified());
  }

  // The rows cover three outcomes. An empty message means the number is accepted. A caption of the
  // field's own, such as "Period Error", means the number is replaced by a default in both field
  // and document. The application's name as caption means the text stays as typed and the document
  // keeps its value.
  void fieldChecks_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");   // the field's text afterwards
    QTest::addColumn<double>("stored");   // the document's value afterwards
    const QString app = "NimbrelV52";
    // Zero falls under the field's own rule and is replaced by 1, whereas -1 below is refused by
    // the range check and stays in the field.
    QTest::newRow("wavelength 0") << "wavelength" << "0" << "Wavelength must be > 0., setting = 1."
                                  << "Wavelength Error" << "1." << 1.0;
    QTest::newRow("wavelength ok") << "wavelength" << "0.55" << "" << "" << "0.55" << 0.55;
    QTest::newRow("wavelength -1") << "wavelength" << "-1" << "Enter a number between 1e-09 and 1000000000."
                                   << app << "-1" << 1.0;
    QTest::newRow("wavelength abc") << "wavelength" << "abc" << "Enter a number." << app << "abc"
                                    << 1.0;
    QTest::newRow("period 0") << "period" << "0" << "Period must be > 0., setting = 1."
                              << "Period Error" << "1." << 1.0;
    QTest::newRow("period 2e36") << "period" << "2e36" << "Enter a number between 1e-09 and 1000000000."
                                 << app << "2e36" << 1.0;
    // The default of 1000 lines corresponds to a period of 1000 / 1000 = 1 um, which is the stored
    // value expected here.
    QTest::newRow("lines 0") << "lines" << "0" << "Lines per MM > 0., setting = 1000."
                             << "Period Error" << "1000." << 1.0;
    // A millimetre has 1000 um, so the stored period is 1000 / 1200, about 0.8333 um.
    QTest::newRow("lines 1200") << "lines" << "1200" << "" << "" << "1200" << 1000.0 / 1200.0;
    QTest::newRow("theta 95") << "theta" << "95" << "-90<=Theta<=90, setting = 0."
                              << "Theta angle Error" << "0." << 0.0;
    // The bounds themselves belong to the range: 90 and -90 are taken, while 95 and -90.5 are
    // replaced by 0.
    QTest::newRow("theta 90") << "theta" << "90" << "" << "" << "90" << 90.0;
    QTest::newRow("theta -90") << "theta" << "-90" << "" << "" << "-90" << -90.0;
    QTest::newRow("theta -90.5") << "theta" << "-90.5" << "-90<=Theta<=90, setting = 0."
                                 << "Theta angle Error" << "0." << 0.0;
    QTest::newRow("phi -181") << "phi" << "-181" << "-180<=Phi<=180, setting = 0."
                              << "Phi angle Error" << "0." << 0.0;
    QTest::newRow("phi 180") << "phi" << "180" << "" << "" << "180" << 180.0;
    QTest::newRow("alpha 91") << "alpha" << "91" << "-90<=Alpha<=90, setting = 0."
                              << "Alpha angle Error" << "0." << 0.0;
    QTest::newRow("alpha -90") << "alpha" << "-90" << "" << "" << "-90" << -90.0;
    QTest::newRow("beta 46") << "beta" << "46" << "-45<=Beta<=45, setting = 0."
                             << "Beta angle Error" << "0." << 0.0;
    QTest::newRow("beta 45") << "beta" << "45" << "" << "" << "45" << 45.0;
    // A decimal comma does not make a number, so the text is refused as a whole; it is not read as
    // 1 up to the comma.
    QTest::newRow("beta text") << "beta" << "1,5" << "Enter a number." << app << "1,5" << 0.0;
    // Only a whole decimal word is a number, as in Import Text.
    QTest::newRow("wavelength 0x10") << "wavelength" << "0x10" << "Enter a number." << app
                                     << "0x10" << 1.0;
    QTest::newRow("theta 0x1p-3") << "theta" << "0x1p-3" << "Enter a number." << app << "0x1p-3"
                                  << 0.0;
    QTest::newRow("period 0.8um") << "period" << "0.8um" << "Enter a number." << app << "0.8um"
                                  << 1.0;
    QTest::newRow("factor inf") << "factor" << "inf" << "Enter a number." << app << "inf" << 1.0;
    QTest::newRow("phi 1e2") << "phi" << "1e2" << "" << "" << "1e2" << 100.0;
    // Blanks around the number are allowed, and the field keeps them: the text is not rewritten
    // when the value is accepted.
    QTest::newRow("alpha -0.5") << "alpha" << " -0.5 " << "" << "" << " -0.5 " << -0.5;
    // The factor's own rule covers negative numbers as well as zero, unlike the wavelength, where
    // a negative number gets the range message.
    QTest::newRow("factor 0") << "factor" << "0" << "Conversion <= 0."
                              << "Units conversion Error" << "1.0" << 1.0;
    QTest::newRow("factor -2") << "factor" << "-2" << "Conversion <= 0."
                               << "Units conversion Error" << "1.0" << 1.0;
    // 1e309 is larger than a double can hold, yet it is still a decimal word, so it is reported as
    // out of range and not as "Enter a number."
    QTest::newRow("factor 1e309")
        << "factor" << "1e309" << "Enter a number between 1e-09 and 1000000000." << app
        << "1e309" << 1.0;
    // An angle that overflows gets the range message and keeps its text, while one that is merely
    // too large, such as 95, is reset by the angle's own rule.
    QTest::newRow("theta 1e309") << "theta" << "1e309" << "Enter a number between -90 and 90."
                                 << app << "1e309" << 0.0;
  }
  // Types one text into a new form, then checks the message, the field's text, the document's
  // value, and the focus and modified flag that belong to that outcome.
  void fieldChecks() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    CEditR* edit = form.Field(field);
    TypeAndEnter(edit, typed);
    // An accepted value shows no message, and Enter moves the focus out of the field.
    if (message.isEmpty()) {
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
      QVERIFY(!edit->hasFocus());
    } else {
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(QString::fromStdString(rec.messages[0].text), message);
      QCOMPARE(QString::fromStdString(rec.messages[0].caption), caption);
      // The type is masked because it may carry icon bits besides the buttons; the box is expected
      // to offer OK alone.
      QCOMPARE(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_OK);
    }
    // For a value replaced by a rule this is the text the form wrote, such as "1."; in the other
    // rows it is the text as typed.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(form.DocValue(field), stored);
    // A rejected number and an accepted one both change the document; a text that is
    // no number changes nothing and keeps the focus in the field.
    const bool exchangeFailed = caption == "NimbrelV52";
    // The caption tells the two kinds of refusal apart, so this literal has to match the name used
    // in the data table.
    if (exchangeFailed) {
      QVERIFY(edit->hasFocus());
      QVERIFY(!form.doc->IsModified());
    }
    // The rejected line count sets the period to 1 um, and the period field is rewritten from it
    // with eight decimals.
    if (field == "lines" && typed == "0") QCOMPARE(form.view->m_editPeriod->text(), QString("1.00000000"));
    // Neither rejected factor may switch the list to the arbitrary unit: the form stays in
    // microns, in the list and in the document.
    if (field == "factor") {
      QCOMPARE(form.view->m_comboUnits->currentIndex(), 0);
      QCOMPARE(form.doc->m_nUnits, 0);
    }
  }

  void aTextThatIsNoNumberIsReportedOnceEachTimeTheFieldIsLeft() {
    // Real message boxes: each takes the activation, and with it the focus of the
    // field the user clicked last.
    kitui::QtServices services;
    // Locals are destroyed in reverse order, so the form goes first, then this object, and last
    // the services it points to.
    const kit::ScopedServices installed(&services);
    Form form(fx);
    QVERIFY(form.Activate());
    QStringList texts;
    int mostOpen = 0;
    QTimer answer;
    // The timer keeps firing in the event loop that runs while a box is open, so a box is answered
    // even though the call that raised it has not returned.
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&] {
      // A tick with no modal window, or with one that is not a message box, does nothing.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // Counts the visible message boxes, including the active one. Two stacked boxes would give 2
      // and fail the later check that mostOpen is 1.
      int open = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox*>(w) && w->isVisible();
      mostOpen = std::max(mostOpen, open);
      // The text is taken before the click, because the click closes the box.
      texts << box->text();
      box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    TypeAndEnter(form.view->m_editWavelength, "abc");
    QTRY_COMPARE(texts, QStringList{"Enter a number."});
    // The frame's focusWidget() names the child that holds the focus within the window even while
    // the window is inactive, so it can be checked before the window is activated again;
    // hasFocus() could not.
    QTRY_COMPARE(form.frame->focusWidget(), form.view->m_editWavelength);
    QVERIFY(form.Activate());
    QTRY_VERIFY(form.view->m_editWavelength->hasFocus());
    // A click on another field leaves the bad one: one box again, and the focus goes
    // back to the field that holds the bad text.
    QTest::mouseClick(form.view->m_editTheta, Qt::LeftButton);
    // Waits for about ten ticks of the timer, so that an unwanted further box has time to appear
    // and be counted before the texts are compared.
    QTest::qWait(200);
    QTRY_COMPARE(form.frame->focusWidget(), form.view->m_editWavelength);
    QCOMPARE(texts, (QStringList{"Enter a number.", "Enter a number."}));
    QCOMPARE(mostOpen, 1);
    // Mended, the field is left without a word.
    QVERIFY(form.Activate());
    QTRY_VERIFY(form.view->m_editWavelength->hasFocus());
    // The bad text is selected so that the typed number replaces it; otherwise the field would
    // hold both.
    form.view->m_editWavelength->selectAll();
    QTest::keyClicks(form.view->m_editWavelength, "0.6");
    QTest::mouseClick(form.view->m_editTheta, Qt::LeftButton);
    QTRY_VERIFY(form.view->m_editTheta->hasFocus());
    QCOMPARE(texts.size(), 2);
    QCOMPARE(form.doc->m_dWavelength, 0.6);
    answer.stop();
  }

  // A wavelength or period whose derived fields (lines per millimetre, the lengths in
  // another unit) the form would refuse is refused at its own field, with the range it
  // takes in the units shown; the document keeps its value, and once the field is
  // mended every other field and a change of tab go through without a word.
  void aLengthTheFormCannotShowIsRefusedAtItsOwnField_data() {
    // The units column is the index in the units list: 0 for microns, 1 for nanometres.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("message");
    const QString um = "Enter a number between 1e-09 and 1000000000.";
    // The period itself fits in a double, but 1000 / 1e-307 is 1e310, which does not, so lines per
    // millimetre would become infinite.
    QTest::newRow("period 1e-307") << "period" << "1e-307" << 0 << um;
    // Here the derived value is finite, 1000 / 1e-33 = 1e36 lines per millimetre, and the period
    // is still refused by its range.
    QTest::newRow("period 1e-33") << "period" << "1e-33" << 0 << um;
    QTest::newRow("period -5") << "period" << "-5" << 0 << um;
    QTest::newRow("period 1e-310") << "period" << "1e-310" << 0 << um;
    // 1e-400 is too small for a double and would round to zero, but the user did not type zero:
    // the range message is expected, not the replacement by 1.
    QTest::newRow("period 1e-400") << "period" << "1e-400" << 0 << um;
    QTest::newRow("wavelength 1e-307") << "wavelength" << "1e-307" << 0 << um;
    // The limits follow the unit: 1e-09 um is 1e-06 nm, and 1000000000 um is 1000000000000 nm.
    QTest::newRow("period 1e-307 nm")
        << "period" << "1e-307" << 1 << "Enter a number between 1e-06 and 1000000000000.";
    // Written out in full because this field takes only digits and a decimal point from the
    // keyboard. The range is that of the period turned round: 1000 / 1e9 = 1e-06 and 1000 / 1e-9 =
    // 1e12.
    QTest::newRow("lines 1e36") << "lines" << "1000000000000000000000000000000000000" << 0
                                << "Enter a number between 1e-06 and 1000000000000.";
  }
  // Has one bad length refused, mends it, then goes through the other fields and on to another
  // tab, to show that nothing of the refused value is left behind.
  void aLengthTheFormCannotShowIsRefusedAtItsOwnField() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, units);
    QFETCH(QString, message);
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    // The unit is set before typing, so the row's text is read in that unit: with index 1, 1e-307
    // is a length in nanometres.
    form.view->OnSelChangeUnits(units);
    form.view->m_comboUnits->setCurrentIndex(units);
    CEditR* edit = form.Field(field);
    // Read after the change of unit, so a difference found later can come only from the typing.
    const double before = form.DocValue(field);
    TypeAndEnter(edit, typed);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rec.messages[0].text), message);
    QCOMPARE(form.DocValue(field), before);
    QVERIFY(edit->hasFocus());
    // The user mends the field; then every other field and a change of tab work.
    rec.Clear();
    TypeAndEnter(edit, field == "lines" ? "1200" : "2");
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    // 0.5 lies within the range of all seven fields. For the lines it means a period of 1000 / 0.5
    // = 2000 um, which is also allowed.
    for (const char* other : {"wavelength", "period", "lines", "theta", "phi", "alpha", "beta"}) {
      if (other == field) continue;
      TypeAndEnter(form.Field(other), "0.5");
      QVERIFY2(rec.messages.empty(), (QByteArray(other) + ": " + rec.LastText().c_str()).constData());
    }
    QCOMPARE(form.doc->m_dTheta, 0.5);
    form.view->m_editPhi->setFocus();
    form.frame->TabWindow()->setCurrentIndex(CMainFrame::TAB_RUN);
    // The index is read back because a form that refused to let go would not leave the Run tab
    // selected.
    QCOMPARE(form.frame->TabWindow()->currentIndex(), int(CMainFrame::TAB_RUN));
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
  }

  // A document whose values lie outside the ranges (a file written when they were
  // wider) opens with them; the fields the user did not touch are not refused, so the
  // form never holds the user in them. What the user types is checked as ever.
  void valuesOutsideTheRangesFromTheDocumentDoNotHoldTheForm() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    // The values are written to the document while another tab is showing; coming back to
    // Parameters then loads them into the fields without passing the checks for typed text.
    form.frame->ActivateTab(CMainFrame::TAB_RUN);
    form.doc->m_dPeriod = 1e-307;
    form.doc->m_dWavelength = 1e-12;
    form.frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    Settle();
    // 1000 / 1e-307 exceeds the largest double, so the derived field shows infinity.
    QCOMPARE(form.view->m_editLinesPerMM->text(), QString("inf"));
    TypeAndEnter(form.view->m_editTheta, "20");
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    QCOMPARE(form.doc->m_dTheta, 20.0);
    // Entering an angle must not write the other fields back: the period keeps its out-of-range
    // value until the user types a new one.
    QCOMPARE(form.doc->m_dPeriod, 1e-307);
    TypeAndEnter(form.view->m_editPeriod, "2");
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    QCOMPARE(form.doc->m_dPeriod, 2.0);
    QCOMPARE(form.view->m_editLinesPerMM->text(), QString("500.00000000"));
    TypeAndEnter(form.view->m_editWavelength, "1e-307");
    QCOMPARE(rec.LastText(), std::string("Enter a number between 1e-09 and 1000000000."));
    // The refused entry leaves the document's own value in place, although that value lies outside
    // the range too.
    QCOMPARE(form.doc->m_dWavelength, 1e-12);
    rec.Clear();
    TypeAndEnter(form.view->m_editWavelength, "0.5");
    form.view->m_editPhi->setFocus();
    form.frame->TabWindow()->setCurrentIndex(CMainFrame::TAB_RUN);
    QCOMPARE(form.frame->TabWindow()->currentIndex(), int(CMainFrame::TAB_RUN));
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    QCOMPARE(form.doc->m_dWavelength, 0.5);
  }

  // Passing through a field without typing (a click into it, then Tab) refuses nothing
  // and changes nothing, also where the document's value breaks the field's own rule:
  // lines per millimetre of a period of 1e-307 um show "inf", an angle from an old file
  // lies outside its bounds.
  void passingThroughAFieldKeepsTheDocumentsValue_data() {
    // "field" is the one passed through and "member" the document value set beforehand. They
    // differ for the lines, which are derived from the period.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("value");
    QTest::newRow("lines per mm of a period of 1e-307") << "lines" << "period" << 1e-307;
    QTest::newRow("period of 1e-307") << "period" << "period" << 1e-307;
    QTest::newRow("theta of 95") << "theta" << "theta" << 95.0;
    QTest::newRow("phi of -200") << "phi" << "phi" << -200.0;
    QTest::newRow("beta of 60") << "beta" << "beta" << 60.0;
    QTest::newRow("wavelength of 1e-12") << "wavelength" << "wavelength" << 1e-12;
  }
  void passingThroughAFieldKeepsTheDocumentsValue() {
    QFETCH(QString, field);
    QFETCH(QString, member);
    QFETCH(double, value);
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    form.frame->ActivateTab(CMainFrame::TAB_RUN);
    // Any name not listed falls through to beta, so a row for another member needs a branch of its
    // own here.
    double* target = member == "period"       ? &form.doc->m_dPeriod
                     : member == "wavelength" ? &form.doc->m_dWavelength
                     : member == "theta"      ? &form.doc->m_dTheta
                     : member == "phi"        ? &form.doc->m_dPhi
                                              : &form.doc->m_dBeta;
    *target = value;
    // Cleared before the tab is shown again, so the last check catches loading the fields as well
    // as passing through one.
    form.doc->SetModifiedFlag(false);
    form.frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    Settle();
    CEditR* edit = form.Field(field);
    // Whatever the form made of the value, such as "inf", is the reference: leaving the field must
    // not reformat it.
    const QString shown = edit->text();
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(edit->hasFocus());
    // Tab takes the focus away, which is the moment a field is checked, but nothing has been
    // typed.
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    QCOMPARE(*target, value);
    QCOMPARE(edit->text(), shown);
    QVERIFY(!form.doc->IsModified());
  }

  // What the form writes from the document's values is taken when the user passes
  // through the fields, in every unit, at both ends of the range: the smallest period
  // in centimetres shows "0.00000000" with eight decimals, and is still its value.
  void whatTheFormShowsItTakesInEveryUnit() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    for (const char* length : {"1e-9", "1e9"}) {
      // The first round ends in unit 5, so the form goes back to microns before the second length
      // is typed; otherwise 1e9 would be read in the wrong unit.
      form.view->OnSelChangeUnits(0);
      TypeAndEnter(form.view->m_editPeriod, length);
      TypeAndEnter(form.view->m_editWavelength, length);
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
      const double period = form.doc->m_dPeriod;
      // Covers the six fixed units; index 6 has no factor of its own, since it takes the one the
      // user types.
      for (int units = 0; units < 6; ++units) {
        form.view->OnSelChangeUnits(units);
        for (const char* name : {"wavelength", "period", "lines", "theta", "factor"}) {
          CEditR* edit = form.Field(name);
          // The field is entered and left with Return without a change, so the form meets its own,
          // possibly rounded, text.
          edit->setFocus();
          QTest::keyClick(edit, Qt::Key_Return);
          QVERIFY2(rec.messages.empty(), (QByteArray(length) + " " + QByteArray::number(units) + " " +
                                          name + ": " + rec.LastText().c_str()).constData());
        }
        // If a rounded text were read back, the period would drift or fall to zero: 1e-9 um is
        // 1e-13 cm, which eight decimals show as 0.
        QCOMPARE(form.doc->m_dPeriod, period);
      }
    }
  }

  // A medium's (n, k) text never sets the width of the window: an index of 1e200 writes
  // a 200-digit text, which the label elides, with the whole text in its tooltip.
  void aLongIndexTextDoesNotWidenTheWindow_data() {
    QTest::addColumn<bool>("superstrate");
    QTest::newRow("superstrate") << true;
    QTest::newRow("substrate") << false;
  }
  void aLongIndexTextDoesNotWidenTheWindow() {
    QFETCH(bool, superstrate);
    Form form(fx);
    form.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.frame));
    // Measured with the ordinary index text, as the reference for the width after the long one.
    const int before = form.frame->minimumSizeHint().width();
    // The size before the push is the index the new entry will get, and also the size to go back
    // to.
    const int entry = int(g_materials.m_arConstant.size());
    g_materials.m_arConstant.push_back({"Huge", 1e200, 0.0});
    (superstrate ? form.doc->m_propSuperstrate : form.doc->m_propSubstrate) =
        CRefractiveIndexProp(MODEL_CONSTANT, entry, 1);
    // The medium was changed in the document directly, so the view has to be told to write its
    // labels again.
    form.view->OnUpdate();
    QLabel* label = superstrate ? form.view->m_labelSuperstrate : form.view->m_labelSubstrate;
    const QString text = label->text();
    const QString tip = label->toolTip();
    // Lets pending layout work run, so that a label that did demand more room would show in the
    // width read next.
    QApplication::processEvents();
    const int after = form.frame->minimumSizeHint().width();
    const int width = form.frame->width();
    // The table is shared by all tests. It is cut back before the first check, because a failing
    // check returns at once and would leave the huge entry behind.
    g_materials.m_arConstant.resize(size_t(entry));
    // Makes sure the text really is long: 1e200 has 201 digits before the decimal point. Without
    // this the width checks could pass on a short text.
    QVERIFY2(text.size() > 200, qPrintable(text));
    QCOMPARE(tip, text);
    QVERIFY2(after <= before, qPrintable(QString("%1 > %2").arg(after).arg(before)));
    QVERIFY(width < 2000);
  }

  void modifiedFlagFollowsAcceptedChanges() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    // Leaving a field without typing, or after typing its own text again, changes
    // nothing.
    form.view->m_editWavelength->setFocus();
    QTest::keyClick(form.view->m_editWavelength, Qt::Key_Return);
    TypeAndEnter(form.view->m_editWavelength, "1");
    // 1 is already the factor for microns, so typing it again must neither select the arbitrary
    // unit nor mark the document.
    TypeAndEnter(form.view->m_editUnitFactor, "1");
    QCOMPARE(form.view->m_comboUnits->currentIndex(), 0);
    QVERIFY(!form.doc->IsModified());
    TypeAndEnter(form.view->m_editTheta, "0");
    QVERIFY(!form.doc->IsModified());
    TypeAndEnter(form.view->m_editTheta, "5");
    QVERIFY(form.doc->IsModified());
    QVERIFY(rec.messages.empty());
  }

  void nanometresShowEightDecimals() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    TypeAndEnter(form.view->m_editWavelength, "0.5");
    QCOMPARE(form.doc->m_dWavelength, 0.5);
    form.doc->SetModifiedFlag(false);
    // The user picks "Nanometers" in the list.
    QComboBox* units = form.view->m_comboUnits;
    units->setFocus();
    // The Down key moves from index 0 to 1 through the list's own input handling, as a user would,
    // instead of calling the view's handler.
    QTest::keyClick(units, Qt::Key_Down);
    QCOMPARE(units->currentIndex(), 1);
    // 0.5 um times the factor 1000 is 500 nm. Only the display is converted; the document stays in
    // micrometres, as checked below.
    QCOMPARE(form.view->m_editWavelength->text(), QString("500.00000000"));
    QCOMPARE(form.view->m_editPeriod->text(), QString("1000.00000000"));
    QCOMPARE(form.view->m_editUnitFactor->text(), QString("1000.00000000"));
    QCOMPARE(form.view->m_labelWavelengthUnits->text(), QString("Nanometers"));
    QCOMPARE(form.view->m_labelPeriodUnits->text(), QString("Nanometers"));
    QCOMPARE(form.doc->m_dWavelength, 0.5);
    QCOMPARE(form.doc->m_dUnitFactor, 1000.0);
    QCOMPARE(form.doc->m_nUnits, 1);
    // The flag was cleared after the wavelength was typed, so it is the choice of unit that set
    // it.
    QVERIFY(form.doc->IsModified());
    // A period typed in nanometres is stored in micrometres.
    TypeAndEnter(form.view->m_editPeriod, "1250");
    QCOMPARE(form.doc->m_dPeriod, 1.25);
    // Lines per millimetre do not depend on the unit shown: 1000 / 1.25 um = 800.
    QCOMPARE(form.view->m_editLinesPerMM->text(), QString("800.00000000"));
    // Period 0 becomes 1 display unit: 1 nm.
    TypeAndEnter(form.view->m_editPeriod, "0");
    QCOMPARE(form.doc->m_dPeriod, 0.001);
    // Lines per mm rejected: 1 um, and the period field shows the factor.
    TypeAndEnter(form.view->m_editLinesPerMM, "0");
    QCOMPARE(form.doc->m_dPeriod, 1.0);
    QCOMPARE(form.view->m_editPeriod->text(), QString("1000.00000000"));
    // One message for the zero period and one for the zero line count.
    QCOMPARE(rec.messages.size(), size_t(2));
  }

  void aConversionFactorSelectsArbitraryUnits() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    TypeAndEnter(form.view->m_editPeriod, "0.8");
    TypeAndEnter(form.view->m_editUnitFactor, "2.5");
    QVERIFY(rec.messages.empty());
    QCOMPARE(form.view->m_comboUnits->currentIndex(), 6);
    QCOMPARE(form.view->m_comboUnits->currentText(), QString("Arb. Units"));
    QCOMPARE(form.view->m_labelWavelengthUnits->text(), QString("Arb. Units"));
    QCOMPARE(form.view->m_labelPeriodUnits->text(), QString("Arb. Units"));
    // The factor counts display units per micrometre: 0.8 um x 2.5 = 2, and the wavelength of 1 um
    // becomes 2.5.
    QCOMPARE(form.view->m_editPeriod->text(), QString("2.00000000"));
    QCOMPARE(form.view->m_editWavelength->text(), QString("2.50000000"));
    // Still 1000 / 0.8 = 1250, since the factor changes how lengths are shown and not the stored
    // period.
    QCOMPARE(form.view->m_editLinesPerMM->text(), QString("1250.00000000"));
    QCOMPARE(form.doc->m_dUnitFactor, 2.5);
    QCOMPARE(form.doc->m_nUnits, 6);
    QCOMPARE(form.doc->m_dPeriod, 0.8);
  }

  // The expected numbers fit S1 = cos 2 alpha, S2 = sin 2 alpha cos beta and S3 = sin 2 alpha sin
  // beta. Note that beta enters as it is and is not doubled.
  void stokesParameters() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    TypeAndEnter(form.view->m_editAlpha, "45");
    QCOMPARE(form.view->m_editS1->text(), QString("0.000000"));
    QCOMPARE(form.view->m_editS2->text(), QString("1.000000"));
    QCOMPARE(form.view->m_editS3->text(), QString("0.000000"));
    TypeAndEnter(form.view->m_editBeta, "30");
    // With alpha at 45 degrees sin 2 alpha is 1, so S2 = cos 30 = 0.866025 and S3 = sin 30 = 0.5.
    QCOMPARE(form.view->m_editS2->text(), QString("0.866025"));
    QCOMPARE(form.view->m_editS3->text(), QString("0.500000"));
    TypeAndEnter(form.view->m_editAlpha, "0");
    // With alpha at 0, S1 is 1 and S2 is 0 although beta is still 30 degrees.
    QCOMPARE(form.view->m_editS1->text(), QString("1.000000"));
    QCOMPARE(form.view->m_editS2->text(), QString("0.000000"));
  }

  void linesPerMillimetreAndItsCalculator() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    CCalcEdit* lines = form.view->m_editLinesPerMM;
    TypeAndEnter(lines, "500");
    QCOMPARE(form.doc->m_dPeriod, 2.0);
    QCOMPARE(form.view->m_editPeriod->text(), QString("2.00000000"));
    // Only digits and one decimal point can be typed.
    lines->setFocus();
    lines->selectAll();
    // The letters, the minus sign and the second point are dropped as they are typed, leaving
    // 12.5.
    QTest::keyClicks(lines, "1a2.5.-e");
    QCOMPARE(lines->text(), QString("12.5"));
    // Losing the focus is enough to store the value, without Enter: 1000 / 12.5 = 80 um.
    lines->clearFocus();
    QCOMPARE(form.doc->m_dPeriod, 80.0);

    // The calculator starts from the field's value and hands back its result.
    CPopupCalculator* calc = lines->OpenCalculator();
    QVERIFY(calc);
    QCOMPARE(calc->DisplayText(), QString("12.5"));
    calc->Press('*');
    calc->Press('8');
    calc->Press('0');
    calc->Press('=');
    QCOMPARE(calc->DisplayText(), QString("1000"));
    // The result, 12.5 x 80 = 1000, goes to the field and is stored as a period of 1 um without
    // the user pressing Enter in the field.
    calc->Complete();
    Settle();
    QCOMPARE(lines->text(), QString("1000"));
    QCOMPARE(form.doc->m_dPeriod, 1.0);
    QCOMPARE(form.view->m_editPeriod->text(), QString("1.00000000"));
    QVERIFY(rec.messages.empty());
  }

  // The calculator starts from the number the field reads (a whole decimal word), 0 when
  // the field holds none (text pasted into it).
  void theCalculatorStartsFromTheFieldsNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::newRow("12.5") << "12.5" << "12.5";
    // The number is read and written anew, so the blanks and the exponent form do not reach the
    // display.
    QTest::newRow("blanks and exponent") << " 1e3 " << "1000";
    QTest::newRow("hexadecimal") << "0x10" << "0";
    QTest::newRow("hexadecimal exponent") << "0x1p-3" << "0";
    QTest::newRow("unit") << "1200/mm" << "0";
    QTest::newRow("infinity") << "inf" << "0";
  }
  void theCalculatorStartsFromTheFieldsNumber() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    CCalcEdit* lines = form.view->m_editLinesPerMM;
    // setText does not pass through the key filter, so it can put texts into the field that could
    // not be typed.
    lines->setText(text);
    CPopupCalculator* calc = lines->OpenCalculator();
    QVERIFY(calc);
    QCOMPARE(calc->DisplayText(), start);
    calc->close();
    Settle();
  }

  void materialsAreChosenThroughThePicker() {
    Form form(fx);
    int calls = 0;
    bool accept = false;
    bool argumentsRight = true;
    // The stub refers to local variables, so the former picker, returned here, has to be put back
    // before the test ends.
    MaterialPicker previous = SetDefaultMaterialPicker(
        [&](QWidget*, IColorMapDocument* doc, int, int, int) -> std::optional<CRefractiveIndexProp> {
          ++calls;
          // The result is collected in a flag and checked at the end, because a QVERIFY does not
          // fit in a function that returns a value.
          argumentsRight = argumentsRight && doc == form.doc;
          // An empty result stands for a cancelled choice: the document, its modified flag and the
          // label must stay as they were.
          if (!accept) return std::nullopt;
          CRefractiveIndexProp prop;
          prop.m_nModelType = MODEL_CONSTANT;
          prop.m_nModelEntry = 1;
          prop.m_bUpdateRefractiveIndex = 1;
          return prop;
        });
    const QString before = form.view->m_labelSuperstrate->text();
    QTest::mouseClick(form.view->m_btnSuperstrate, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QCOMPARE(form.doc->m_propSuperstrate.m_nModelEntry, 0);
    QVERIFY(!form.doc->IsModified());
    QCOMPARE(form.view->m_labelSuperstrate->text(), before);

    accept = true;
    QTest::mouseClick(form.view->m_btnSubstrate, Qt::LeftButton);
    QCOMPARE(calls, 2);
    QCOMPARE(form.doc->m_propSubstrate.m_nModelEntry, 1);
    QCOMPARE(form.doc->m_propSubstrate.m_bUpdateRefractiveIndex, 1);
    QVERIFY(form.doc->IsModified());
    // Looks up the chosen entry at the document's wavelength, since the label shows the index for
    // that wavelength.
    g_materials.GetIndex(form.doc->m_dWavelength, 1, MODEL_CONSTANT);
    const double n = g_materials.m_dN;
    QCOMPARE(form.view->m_labelSubstrate->text().toStdString(),
             kit::Format("(%1.5f, %1.5f)", n, g_materials.m_dK));
    // The choice has to reach the diagram as well as the label.
    QCOMPARE(form.view->m_wndDiagram->m_input.dSubN, n);
    QVERIFY(argumentsRight);
    SetDefaultMaterialPicker(previous);
  }

  void theSelectionDialogIsTheDefaultPicker() {
    Form form(fx);
    QString title;
    // Set up before the click, because the click does not return until the dialog is closed. The
    // title is copied inside, while the dialog certainly exists.
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      title = dlg->windowTitle();
      dlg->reject();
    });
    QTest::mouseClick(form.view->m_btnSuperstrate, Qt::LeftButton);
    QCOMPARE(title, QString("Refractive Index Selection"));
    QVERIFY(!form.doc->IsModified());
    QCOMPARE(form.doc->m_propSuperstrate.m_nModelEntry, 0);
  }

  void theMaterialsCommandWritesTheFileAfterExitEdit() {
    Form form(fx);
    const QString ini = fx.Path("Nimbrel.ini");
    // A file left from an earlier run would make the checks below meaningless.
    QFile::remove(ini);
    bool exitEdit = false;
    int runs = 0;
    MaterialsEditorFn previous = SetMaterialsEditor([&](QWidget*, IColorMapDocument* doc) {
      ++runs;
      // The editor's answer decides whether the file is written. A wrong document also gives
      // false, so the file would be missing and the last check would fail.
      return exitEdit && doc == form.doc;
    });
    QVERIFY(form.frame->RouteCommand(cmd::ID_EDIT_MATERIALS));
    QCOMPARE(runs, 1);
    QVERIFY(!QFile::exists(ini));
    exitEdit = true;
    // This is a different command from the one above; the rising count shows that both reach the
    // same editor.
    QVERIFY(form.frame->RouteCommand(cmd::ID_MATERIAL_EDITOR));
    QCOMPARE(runs, 2);
    QVERIFY(QFile::exists(ini));
    SetMaterialsEditor(previous);
  }

  // A step up from 364 would give 365 and goes to 0 instead, while a step down from 0 goes to 365.
  // The value 365 is therefore reached only from above zero's side, not by counting up.
  void spinsTurnTheDiagramAndWrapAt365() {
    Form form(fx);
    form.doc->m_dDiagramAngle1 = 364.0;
    form.view->m_spinAngle1->UpButton()->click();
    QCOMPARE(form.doc->m_dDiagramAngle1, 0.0);
    QCOMPARE(form.view->m_wndDiagram->m_input.dRot1, 0.0);
    form.view->m_spinAngle1->DownButton()->click();
    QCOMPARE(form.doc->m_dDiagramAngle1, 365.0);
    form.view->m_spinAngle2->UpButton()->click();
    QCOMPARE(form.doc->m_dDiagramAngle2, 11.0);
    // The document holds degrees and the diagram takes radians.
    QCOMPARE(form.view->m_wndDiagram->m_input.dRot2, 11.0 * 3.141592653589793 / 180.0);
  }

  void orderConventionFlipsTheLabels() {
    Form form(fx);
    form.view->m_checkOrderConvention->click();
    QCOMPARE(form.doc->m_nOrderSign, -1);
    // The sign must reach the diagram too, since the order labels are drawn from its input.
    QCOMPARE(form.view->m_wndDiagram->m_input.nOrderSign, -1);
    QVERIFY(form.doc->IsModified());
    form.view->m_checkOrderConvention->click();
    QCOMPARE(form.doc->m_nOrderSign, 1);
  }

  void theDiagramFollowsTheFields() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    TypeAndEnter(form.view->m_editTheta, "30");
    TypeAndEnter(form.view->m_editPeriod, "0.9");
    // A reference to the widget's live input, read after both fields have been entered.
    const params::DiagramInput& in = form.view->m_wndDiagram->m_input;
    QCOMPARE(in.dTheta, 30.0 * 3.141592653589793 / 180.0);
    QCOMPARE(in.dPeriod, 0.9);
    QCOMPARE(in.dWavelength, 1.0);
    const params::DiagramPicture picture = form.view->m_wndDiagram->Picture();
    QCOMPARE(picture.nWidth, form.view->m_wndDiagram->width());
    QVERIFY(picture.FindArrow("R0") != nullptr);
    // sin 30 = 0.5, so the order's direction is -0.5 + 1.111 = 0.611. A magnitude below 1 means
    // the order propagates and gets an arrow.
    QVERIFY(picture.FindArrow("R-1") != nullptr);  // order +1: -0.5 + 1/0.9 < 1
  }

  void switchingBackShowsTheDocumentsValues() {
    Form form(fx);
    QVERIFY(form.Activate());
    form.frame->ActivateTab(CMainFrame::TAB_RUN);
    // Written while the tab is hidden, so the fields can learn of it only when the tab is
    // activated again.
    form.doc->m_dTheta = 12.0;
    form.doc->m_dPeriod = 0.5;
    form.frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    Settle();
    QCOMPARE(form.view->m_editTheta->text(), QString("12"));
    QCOMPARE(form.view->m_editPeriod->text(), QString("0.5"));
    // Loaded from the document, 1000 / 0.5 appears in short form; the eight decimals come when a
    // typed value makes the form recompute the field.
    QCOMPARE(form.view->m_editLinesPerMM->text(), QString("2000"));
  }

  void clipboardCommandsActOnTheFocusedFieldAndCheckIt() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    QGuiApplication::clipboard()->setText("45");
    CEditR* theta = form.view->m_editTheta;
    theta->setFocus();
    theta->selectAll();
    QVERIFY(form.frame->RouteCommand(cmd::ID_EDIT_PASTE));
    QCOMPARE(theta->text(), QString("45"));
    // The paste command stores the value straight away, without Enter and with the focus still in
    // the field.
    QCOMPARE(form.doc->m_dTheta, 45.0);
    QVERIFY(theta->hasFocus());
    QGuiApplication::clipboard()->setText("95");
    theta->selectAll();
    QVERIFY(form.frame->RouteCommand(cmd::ID_EDIT_PASTE));
    // A pasted value meets the same rule as a typed one, so 95 is replaced by 0.
    QCOMPARE(rec.LastText(), std::string("-90<=Theta<=90, setting = 0."));
    QCOMPARE(form.doc->m_dTheta, 0.0);
    theta->selectAll();
    QVERIFY(form.frame->RouteCommand(cmd::ID_EDIT_COPY));
    // The copied text is what the rule wrote into the field, "0." with its point.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("0."));
  }

  void theDiagramDrawsEveryOrderItComputes() {
    kit::RecordingServices rec;
    Form form(fx);
    form.frame->resize(1100, 620);
    QVERIFY(form.Activate());
    TypeAndEnter(form.view->m_editTheta, "25");
    TypeAndEnter(form.view->m_editPhi, "20");
    TypeAndEnter(form.view->m_editAlpha, "30");
    TypeAndEnter(form.view->m_editBeta, "20");
    TypeAndEnter(form.view->m_editPeriod, "1.6");
    // Set after the last field is typed, because the view fills this input itself when a field
    // changes and would overwrite the value.
    form.view->m_wndDiagram->m_input.dSubN = 1.5;  // shown as a glass substrate
    form.view->m_wndDiagram->repaint();
    QApplication::processEvents();
    // The picture of the window is saved only when this environment variable names a path;
    // otherwise the test writes no file.
    if (const QByteArray path = qgetenv("NIMBREL_PARAMS_PNG"); !path.isEmpty())
      QVERIFY(form.frame->grab().save(QString::fromLocal8Bit(path)));
    // The incident beam and every propagating reflected and transmitted order appear
    // on the screen in their colours, where the picture puts them.
    const params::DiagramPicture picture = form.view->m_wndDiagram->Picture();
    // Requires at least two lines of each kind, so the loop below cannot pass by having nothing to
    // look for.
    QVERIFY(picture.Count(params::DiagramRole::Reflected, params::DiagramPrimitive::Line) >= 2);
    QVERIFY(picture.Count(params::DiagramRole::Transmitted, params::DiagramPrimitive::Line) >= 2);
    const QImage image = form.view->m_wndDiagram->grab().toImage();
    // Missing lines are collected and reported together, so one failing run shows all of them.
    QStringList missing;
    for (const params::DiagramPrimitive& p : picture.primitives) {
      if (p.kind != params::DiagramPrimitive::Line) continue;
      if (p.role != params::DiagramRole::Incident && p.role != params::DiagramRole::Reflected &&
          p.role != params::DiagramRole::Transmitted)
        continue;
      // The middle of the line is sampled, away from whatever is drawn at its ends.
      const QPoint mid((p.points[0].x + p.points[1].x) / 2, (p.points[0].y + p.points[1].y) / 2);
      // The colour is packed with red in the lowest byte: 0x0000FF becomes (255, 0, 0).
      const QColor colour(int(p.color & 0xFF), int((p.color >> 8) & 0xFF), int((p.color >> 16) & 0xFF));
      bool seen = false;
      // Looks at the 3 by 3 pixels around the middle, since integer division and the drawing of a
      // sloping line can each shift it by a pixel. The search ends at the first match.
      for (int dy = -1; dy <= 1 && !seen; ++dy)
        for (int dx = -1; dx <= 1 && !seen; ++dx) {
          const QPoint q = mid + QPoint(dx, dy);
          // The bounds are tested first because a pixel outside the image has no valid colour. The
          // colour has to match exactly, so a blended pixel does not count.
          seen = image.rect().contains(q) && image.pixelColor(q) == colour;
        }
      if (!seen) missing << QString("role %1 at (%2, %3)").arg(int(p.role)).arg(mid.x()).arg(mid.y());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
    QVERIFY(rec.messages.empty());
  }

 private:
  // Started once before the first test and stopped after the last, so state held by the
  // application carries over from test to test.
  AppFixture fx;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ParametersTest)
#include "parameters_test.moc"
