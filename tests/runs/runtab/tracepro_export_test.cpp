// The TracePro export from the Run tab: the set-up dialog, the two passes, the file,
// and the document restored on every way out.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../sweep/FakeSolver1D.h"
#include "ModalHelper.h"
#include "ShellTestUtil.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/EditR.h"
#include "materials/Materials.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/RunTabView.h"
#include "runs/ui/TraceProDialog.h"
#include "shell/ui/CommandIds.h"

namespace {

// Drives the TracePro export of the Run tab from its menu command to its end, with a fake solver,
// scripted answers to the message boxes and a file in the temp folder. A test builds a Form,
// queues its answers, and calls Form::Export with a function that acts on the set-up dialog. The
// export then runs a first pass and, if confirmed, a second one with superstrate and substrate
// exchanged. The tests compare the solver calls, the message texts in their order and the file,
// and Form::Restored tells whether the document is back as it was. Answers must be queued before
// the step that asks.
CGratingLayerStructure Layer(double thickness, std::vector<double> widths, std::vector<int> entries) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = widths;
  for (int e : entries) {
    l.m_arModelType.push_back(MODEL_CONSTANT);
    l.m_arModelEntry.push_back(e);
    l.m_arUpdateIndex.push_back(1);
  }
  return l;
}

// One frame with a fresh document whose Run tab is active, and a two-layer grating
// between different media.
struct Form {
  // The document must be filled before OnInitialUpdate at the end, because the view takes its
  // fields from it there. The solver is handed over before anything can run.
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<CRunTabView*>(frame->TabView(CMainFrame::TAB_RUN));
    frame->ActivateTab(CMainFrame::TAB_RUN);
    view->SetSolver(&solver);
    // The two media differ in both entry (0, n = 1, and 2, n = 1.5) and update flag (1 and 0), so
    // Restored notices an exchange of either one that was not undone.
    doc->m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
    doc->m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 0);
    // The layers differ in thickness and widths, so a changed order shows up in Restored as well.
    // The copy taken next is what Restored compares with.
    doc->m_arLayers = {Layer(0.5, {0.3, 0.7}, {2, 0}), Layer(0.2, {1.0}, {1})};
    layers = doc->m_arLayers;
    // The sweep the set-up starts from: two wavelengths, theta 10, phi 0..90 by 30.
    doc->m_dWavelengthStart = 1.0;
    doc->m_dWavelengthStop = 1.1;
    doc->m_dWavelengthInc = 0.1;
    // Start equal to stop gives a single theta, which keeps the number of points at wavelengths
    // times phi times alpha.
    doc->m_dThetaStart = doc->m_dThetaStop = 10;
    doc->m_dThetaInc = 1;
    doc->m_dPhiStart = 0;
    doc->m_dPhiStop = 90;
    doc->m_dPhiInc = 30;
    doc->m_nOrders = 1;
    view->OnInitialUpdate();
  }
  // The frame may already be gone after a test that closes it, and the QPointer is null then.
  // Clearing the modified flag first avoids leaving changes to ask about. The frame is deleted
  // here in the body, while the solver its view uses still exists, since members are destroyed
  // afterwards.
  ~Form() {
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  // The document as the user defined it.
  bool Restored() const {
    // The run flags come first: a document with the right media is still not restored while the
    // view counts the export as active.
    if (doc->m_bTraceProRun || doc->m_bTraceProInverted || view->TraceProActive()) return false;
    if (doc->m_propSuperstrate.m_nModelEntry != 0 || doc->m_propSubstrate.m_nModelEntry != 2)
      return false;
    if (doc->m_propSuperstrate.m_bUpdateRefractiveIndex != 1 ||
        doc->m_propSubstrate.m_bUpdateRefractiveIndex != 0)
      return false;
    if (doc->m_arLayers.size() != layers.size()) return false;
    // The doubles are compared exactly, so values that were recalculated on the way back and
    // differ by a rounding error fail.
    for (std::size_t i = 0; i < layers.size(); ++i)
      if (doc->m_arLayers[i].m_dThickness != layers[i].m_dThickness ||
          doc->m_arLayers[i].m_arWidth != layers[i].m_arWidth)
        return false;
    return true;
  }
  // Runs the set-up with the dialog answered by act, then lets the export run to its end.
  void Export(std::function<void(CTraceProDialog*)> act) {
    // The answer is set up before the command, because the command opens a modal dialog and does
    // not come back until it is closed.
    WhenModal<CTraceProDialog>(act);
    QVERIFY(view->OnCmdMsg(cmd::ID_TRACEPRO_SETUP_RUN, nullptr));
    // The wait keeps processing events, which lets the export go on, and gives up after 20 s. A
    // failed check here leaves only Export, not the calling test, so callers still make their own
    // checks.
    QTRY_VERIFY_WITH_TIMEOUT(!view->TraceProActive(), 20000);
  }

  QPointer<CMainFrame> frame;
  CNimbrelV50Doc* doc = nullptr;
  CRunTabView* view = nullptr;
  sweeptest::FakeSolver1D solver;
  std::vector<CGratingLayerStructure> layers;
};

void ClickOK(CTraceProDialog* d) { QTest::mouseClick(d->m_btnOK, Qt::LeftButton); }
void ClickCancel(CTraceProDialog* d) { QTest::mouseClick(d->m_btnCancel, Qt::LeftButton); }

// Binary mode keeps the \r\n line ends that the tests look for. A file that cannot be opened gives
// an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// 2 wavelengths (1.0, 1.1) x 1 theta x 4 phi (0, 30, 60, 90) x 2 alpha = 16 points a pass, 32 for
// both. Changing the sweep in Form changes this text and the call numbers used below.
const char* kCount = "This RUN will generate 32 calls to core solver.\nDo you want to preceed?";

}  // namespace

class TraceProExportTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, [](CNimbrelV50Doc& doc) {
      return CreateRunTabView(&doc);
    });
    RegisterResultsTab();
    QVERIFY(fx.Start());
    // The materials are global and the tests name them by index, so the list is emptied first:
    // adding the defaults to a filled list would shift entries 0 and 2.
    g_materials.RemoveAll();
    g_materials.AddDefaults();
  }
  void cleanupTestCase() {
    // The tab factories are registered with the class CMainFrame, not with the fixture, so they
    // are taken back separately.
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RESULTS, nullptr);
  }
  // Qt Test calls init and cleanup around each test function and each data row, so no row sees a
  // file left by another. Removing a file that does not exist is not an error.
  void init() { m_path = (std::filesystem::temp_directory_path() / "nimbrel_tracepro_test.txt").string(); }
  void cleanup() { std::filesystem::remove(m_path); }

  void menuItemIsEnabledOnTheRunTab() {
    Form form(fx);
    form.frame->UpdateCommandUI();
    QAction* action = form.frame->Action(cmd::ID_TRACEPRO_SETUP_RUN);
    QVERIFY(action);
    QCOMPARE(action->text(), QString("Set-up/RUN"));
    QVERIFY(action->isEnabled());
  }

  void dialogShowsTheRunTabInMicrometres() {
    kit::RecordingServices rec;
    Form form(fx);
    // A nanometre document: the Run tab holds 1000 .. 1100 nm.
    form.doc->m_dUnitFactor = 1000;
    form.doc->m_nUnits = 1;
    form.doc->m_dWavelengthStart = 1000;
    form.doc->m_dWavelengthStop = 1100;
    form.doc->m_dWavelengthInc = 100;
    // Form has already filled the view with the micrometre values, so it must be filled again
    // after the change of units. With factor 1000 the dialog should show 1000 / 1000 = 1, 1100 /
    // 1000 = 1.1 and 100 / 1000 = 0.1.
    form.view->OnInitialUpdate();
    QStringList texts;
    bool twoSidedFixed = false;
    QString title;
    // The texts are copied out while the dialog is open, since its widgets should not be used
    // after Export returns.
    form.Export([&](CTraceProDialog* d) {
      title = d->windowTitle();
      for (CEditR* e : d->m_edit) texts << e->text();
      twoSidedFixed = d->m_btnTwoSided->isChecked() && !d->m_btnTwoSided->isEnabled();
      ClickCancel(d);
    });
    QCOMPARE(title, QString("Trace Pro Property Data"));
    QCOMPARE(texts, (QStringList{"10", "10", "1", "0", "90", "30", "1", "1.1", "0.1", "300", "1",
                                 "Enter description"}));
    QVERIFY(twoSidedFixed);
    // Cancel changes nothing.
    QVERIFY(rec.messages.empty());
    QCOMPARE(form.doc->m_bVaryWavelength, 0);
    QVERIFY(form.solver.calls.empty());
    QVERIFY(form.Restored());
  }

  // The set-up's instructions name a command of the Tools > TracePro menu.
  void dialogNamesTheMenuItemThatExists() {
    kit::RecordingServices rec;
    Form form(fx);
    QStringList texts;
    form.Export([&](CTraceProDialog* d) {
      for (QLabel* label : d->findChildren<QLabel*>()) texts << label->text();
      ClickCancel(d);
    });
    // value(0) gives an empty string when no label matches, so the comparison below fails instead
    // of reading past the list.
    const QString instruction = texts.filter(QStringLiteral("Tools ->TracePro -> ")).value(0);
    QCOMPARE(instruction, QString("After Results have been tabulated, return to RUN and click the menu "
                                  "item Tools ->TracePro -> Set-up/RUN."));
    // The separator includes the blank, so "->TracePro" does not split. The last section is
    // "Set-up/RUN." and chopped(1) takes off the full stop, leaving the menu text.
    const QString item = instruction.section(QStringLiteral("-> "), -1).chopped(1);
    QCOMPARE(item, form.frame->Action(cmd::ID_TRACEPRO_SETUP_RUN)->text());
  }

  // The first four rows break the range or format of one field and are reported under the
  // application title; the increment rows are reported as "RUN Error". Increment 0 is refused even
  // for theta, where start and stop are both 10.
  void dialogRefusesValuesAndStaysOpen_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("theta stop 90") << int(CTraceProDialog::ThetaStop) << "90"
                                   << "Enter a number between 0 and 89.9999999." << kit::kAppTitle;
    QTest::newRow("phi increment 362") << int(CTraceProDialog::PhiInc) << "362"
                                       << "Enter a number between 0 and 361." << kit::kAppTitle;
    QTest::newRow("orders 201") << int(CTraceProDialog::Orders) << "201"
                                << "Enter an integer between 0 and 200." << kit::kAppTitle;
    QTest::newRow("temperature text") << int(CTraceProDialog::Temperature) << "warm"
                                      << "Enter a number." << kit::kAppTitle;
    QTest::newRow("theta increment 0") << int(CTraceProDialog::ThetaInc) << "0"
                                       << "Parameter Start<Stop with Inc<=0" << "RUN Error";
    QTest::newRow("phi increment 0") << int(CTraceProDialog::PhiInc) << "0"
                                     << "Parameter Start<Stop with Inc<=0" << "RUN Error";
    QTest::newRow("wavelength increment 0") << int(CTraceProDialog::LambdaInc) << "0"
                                            << "Parameter Start<Stop with Inc<=0" << "RUN Error";
  }
  void dialogRefusesValuesAndStaysOpen() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    kit::RecordingServices rec;
    Form form(fx);
    bool stayedOpen = false;
    // OK must leave the dialog open, and Cancel then ends its modal loop so that Export can
    // return. Exactly one message also shows that Cancel adds none.
    form.Export([&](CTraceProDialog* d) {
      d->m_edit[field]->setText(text);
      ClickOK(d);
      stayedOpen = d->isVisible();
      ClickCancel(d);
    });
    QVERIFY(stayedOpen);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rec.messages[0].text), message);
    QCOMPARE(QString::fromStdString(rec.messages[0].caption), caption);
    QVERIFY(form.solver.calls.empty());
    QVERIFY(form.Restored());
  }

  void fullExportWritesTheFileAndRestoresTheGrating() {
    kit::RecordingServices rec;
    Form form(fx);
    // A fixed clock makes the date line predictable: tm_year counts from 1900, so 126 is 2026, and
    // month 0 is January.
    form.view->m_traceProClock = [] {
      std::tm t{};
      t.tm_year = 126;
      t.tm_mon = 0;
      t.tm_mday = 2;
      return t;
    };
    // Beta and orders are switched on beforehand so the test can see the set-up switch them off;
    // their sum is checked to be 0 below.
    form.doc->m_bVaryBeta = 1;
    form.doc->m_bVaryOrders = 1;
    // The second pass sees the user's substrate as superstrate.
    std::vector<double> superN;
    // A fill replaces the fake's own table, so it has to call Default itself. Leave the solver's
    // concurrency at 1 here: superN is not locked, and with more the fill is called from several
    // threads.
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
      superN.push_back(a.dSuperN);
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      return 0;
    };
    rec.AnswerNext(kit::IDOK);  // the count
    rec.AnswerNext(kit::IDOK);  // the inverted grating
    rec.AnswerNextFile(m_path);
    form.Export([&](CTraceProDialog* d) {
      d->m_edit[CTraceProDialog::Description]->setText("my grating");
      d->m_edit[CTraceProDialog::Temperature]->setText("290");
      ClickOK(d);
    });
    QVERIFY(form.Restored());
    // 2 wavelengths x 4 phi x 2 alpha per pass, both passes.
    QCOMPARE(form.solver.PointCalls().size(), size_t(32));
    QCOMPARE(superN.front(), 1.0);
    QCOMPARE(superN.back(), 1.5);
    // The sweep stays as the set-up wrote it.
    QCOMPARE(form.doc->m_bVaryBeta + form.doc->m_bVaryOrders, 0);
    QCOMPARE(form.doc->m_bVaryAlpha, 1);
    QVERIFY(form.view->m_checkVary[sweep::kAlpha]->isChecked());
    QStringList texts;
    for (const auto& m : rec.messages) texts << QString::fromStdString(m.text);
    QCOMPARE(texts, (QStringList{kCount,
                                 "TracePro 1-sided efficiencies evaluated, proceed with 'inverted grating'?",
                                 "TracePro run complete, releasing arrays"}));
    QCOMPARE(rec.fileDialogs.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rec.fileDialogs[0].title), QString("Create File for Property Data"));
    QCOMPARE(QString::fromStdString(rec.fileDialogs[0].filter),
             QString("TXT Files (*.txt)|*.txt|all (*.*)|*.*|"));
    const std::string text = ReadFile(m_path);
    // rfind with position 0 matches at the start only, so this checks that the file begins with
    // the header.
    QVERIFY(text.rfind("TracePro Surface Property Data\r\nFile Name\t" + m_path + "\r\n", 0) == 0);
    QVERIFY(text.find("Description\tmy grating\r\n") != std::string::npos);
    QVERIFY(text.find("Data generated at 00:00:00 January 02, 2026\r\n") != std::string::npos);
    // Side 1 is the user's superstrate (entry 0) and side 2 the substrate (entry 2), although the
    // last pass was solved with the two exchanged.
    QVERIFY(text.find("MaterialProperty_Side1\tOnes\r\nMaterialCatalog_Side2\tFrom_NimbrelV50\r\n"
                      "MaterialProperty_Side2\tOne.5\r\n") != std::string::npos);
    // The row begins with the typed temperature 290 and not the preset 300, so the dialog's value
    // reached the data.
    QVERIFY(text.find("\r\n290\t1\t10\t330\t") != std::string::npos);
    // "SAVE-DATA" and \r\n are 9 + 2 = 11 characters. The checks above have already shown that the
    // text is longer than that, so substr cannot throw.
    QCOMPARE(text.substr(text.size() - 11), std::string("SAVE-DATA\r\n"));
    // The Run tab takes its clicks again.
    QVERIFY(!form.view->IsRunning());
  }

  // From the set-up to the end the window is held as during a run: typing and closing
  // do not reach the inverted document; a close the user confirms stops the pass, and
  // the window closes when the export has restored the document.
  void exportHoldsTheWindowUntilItEnds() {
    kit::RecordingServices rec;
    Form form(fx);
    form.frame->show();
    form.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.frame));
    CEditR* theta = form.view->m_edit[size_t(sweep::RunField::StartTheta)];
    // Each flag starts at the value that fails the test, so a call 16 that never comes cannot pass
    // unnoticed.
    bool typed = true, keptOpen = false, inverted = false;
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      // Calls count from 0, so the first pass is 0 to 15. The fake also numbers closing calls
      // (nFieldMode -1), so one recorded between the passes would move this number.
      if (n == 16) {  // the first point of the inverted pass
        inverted = form.doc->m_bTraceProInverted == 1 && form.doc->m_propSuperstrate.m_nModelEntry == 2;
        const QString before = theta->text();
        QTest::keyClicks(theta, "7");
        typed = theta->text() != before;
        // No keeps the window, and the export goes on to call 18. The frame pointer is tested
        // before isVisible because closing could have deleted the frame.
        rec.AnswerNext(kit::IDNO);
        form.frame->close();
        keptOpen = form.frame && form.frame->isVisible();
      }
      // The confirmed close comes from inside call 18, which still returns its result, so calls 0
      // to 18 make the 19 points expected below.
      if (n == 18) {
        rec.AnswerNext(kit::IDYES);    // stop and close
        rec.AnswerNext(kit::IDCANCEL);  // the document's own question when the window closes
        form.frame->close();
      }
      return 0;
    };
    rec.AnswerNext(kit::IDOK);
    rec.AnswerNext(kit::IDOK);
    form.Export(ClickOK);
    QVERIFY(inverted);
    QVERIFY(!typed);
    QVERIFY(keptOpen);
    QVERIFY(form.Restored());
    QCOMPARE(int(form.solver.PointCalls().size()), 19);
    // The export ended quietly; then the window asked to close (from a zero-delay timer
    // once the export has ended), and the document asked about its changes (Cancel: the
    // window stays).
    QTRY_COMPARE(int(rec.messages.size()), 5);
    QStringList texts;
    for (const auto& m : rec.messages) texts << QString::fromStdString(m.text);
    QCOMPARE(texts.mid(0, 4), (QStringList{kCount,
                                           "TracePro 1-sided efficiencies evaluated, proceed with 'inverted grating'?",
                                           CRunGuard::kCloseQuestion, CRunGuard::kCloseQuestion}));
    QVERIFY(texts[4].startsWith("Save changes"));
    QVERIFY(rec.fileDialogs.empty());
    QVERIFY(form.frame);
  }

  // Every way out before the file restores the grating and writes nothing.
  void everyWayOutRestoresTheDocument_data() {
    QTest::addColumn<int>("countAnswer");
    QTest::addColumn<int>("invertAnswer");
    // One column holds two cases: 3 presses STOP during call 3, and -2 - 5 = -7 makes call 5 fail,
    // as -2 - (-7) = 5. For -1 the sum gives -1, which no call number equals.
    QTest::addColumn<int>("stopAtCall");   // -1: no STOP; -2 - n: the solver fails at call n
    QTest::addColumn<QString>("file");     // "": Cancel; "-": unwritable
    QTest::addColumn<int>("calls");
    QTest::addColumn<QStringList>("messages");
    const QString invert = "TracePro 1-sided efficiencies evaluated, proceed with 'inverted grating'?";
    const QString incomplete = tracepro::kIncompleteMessage;
    QTest::newRow("count Cancel") << kit::IDCANCEL << 0 << -1 << "" << 0 << QStringList{kCount};
    QTest::newRow("inverted Cancel") << kit::IDOK << kit::IDCANCEL << -1 << "" << 16
                                     << QStringList{kCount, invert};
    QTest::newRow("file Cancel") << kit::IDOK << kit::IDOK << -1 << "" << 32
                                 << QStringList{kCount, invert};
    QTest::newRow("unwritable file")
        << kit::IDOK << kit::IDOK << -1 << "-" << 32
        << QStringList{kCount, invert, "File /nonexistent-folder/p.txt could not be written!"};
    // STOP during call 3 lets that call finish, so 4 calls are recorded; in the second pass call
    // 19 gives 20.
    QTest::newRow("STOP in the first pass") << kit::IDOK << 0 << 3 << "" << 4
                                            << QStringList{kCount, incomplete};
    QTest::newRow("STOP in the second pass") << kit::IDOK << kit::IDOK << 19 << "" << 20
                                             << QStringList{kCount, invert, incomplete};
    // A failed point does not end the pass: all 16 calls are made before the export gives up
    // without asking about the inverted grating.
    QTest::newRow("solver failure in the first pass") << kit::IDOK << 0 << -2 - 5 << "" << 16
                                                      << QStringList{kCount, incomplete};
    QTest::newRow("solver failure in the second pass") << kit::IDOK << kit::IDOK << -2 - 20 << ""
                                                       << 32 << QStringList{kCount, invert, incomplete};
  }
  void everyWayOutRestoresTheDocument() {
    QFETCH(int, countAnswer);
    QFETCH(int, invertAnswer);
    QFETCH(int, stopAtCall);
    QFETCH(QString, file);
    QFETCH(int, calls);
    QFETCH(QStringList, messages);
    kit::RecordingServices rec;
    Form form(fx);
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      if (n == stopAtCall) form.view->OnStop();
      return n == -2 - stopAtCall ? 1 : 0;
    };
    rec.AnswerNext(countAnswer);
    // 0 marks a row in which the second question is not reached, so no answer is queued for it.
    if (invertAnswer) rec.AnswerNext(invertAnswer);
    if (file == "-") rec.AnswerNextFile(std::string("/nonexistent-folder/p.txt"));
    else if (!file.isEmpty()) rec.AnswerNextFile(file.toStdString());
    form.Export(ClickOK);
    QVERIFY(form.Restored());
    QCOMPARE(int(form.solver.PointCalls().size()), calls);
    QStringList texts;
    for (const auto& m : rec.messages) texts << QString::fromStdString(m.text);
    QCOMPARE(texts, messages);
    QVERIFY(!std::filesystem::exists(m_path));
    // The Run tab is free again: a plain run starts.
    form.view->OnRun();
    // The fill is still installed, but its call numbers run on from the export, so it neither
    // stops nor fails this plain run a second time.
    QCOMPARE(form.view->LastRun().bTracePro, false);
  }

 private:
  AppFixture fx;
  std::string m_path;
};

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file.
QTEST_MAIN(TraceProExportTest)
#include "tracepro_export_test.moc"
