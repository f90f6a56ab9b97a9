// The 3D Run tab: the form, the field checks, the order count and its memory estimate,
// the field-file request, RUN and STOP.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "../sweep/FakeSolver1D.h"
#include "../sweep/SweepTestUtil.h"
#include "ShellTestUtil.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/EditR.h"
#include "materials/Materials.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/CallData1D.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/Run3DTabView.h"
#include "runs/ui/RunTabView.h"
#include "shell/ui/CommandIds.h"

using sweep::RunField;

namespace {

// One frame with a fresh document whose 3D Run tab is active.
struct Form {
  // Builds a frame, its document and the 3D Run tab, and replaces the solver by the fake one, so
  // that a test can count and inspect solver calls. The tests of the real solver undo this with
  // SetSolver(nullptr).
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<C3DRunTabView*>(frame->TabView(CMainFrame::TAB_3D_RUN));
    frame->ActivateTab(CMainFrame::TAB_3D_RUN);
    view->SetSolver(&solver);
    // One layer of square pillars of "One.5" in air.
    sweeptest::SetCrossedRecords(
        *doc, {sweeptest::CrossedRecord(0.3, {0.25, 0.75, 1.0}, {0.25, 0.75, 1.0},
                                        {{MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0},
                                         {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0},
                                         {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}})});
  }
  ~Form() {
    // The frame may already be gone; the QPointer is null then and the document must not be
    // touched. The frame is deleted here, before the members are destroyed, so the view does not
    // outlive the fake solver it points to.
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  bool Activate() {
    // Key and focus events reach a field reliably only in an active window, so tests that type
    // call this first.
    frame->activateWindow();
    return QTest::qWaitForWindowActive(frame);
  }
  // The field's enum value is its index in the view's array of edit boxes.
  CEditR* Edit(RunField f) const { return view->m_edit[size_t(f)]; }
  // A wavelength sweep over n points from 1 um by 0.1, at order count M.
  void SweepWavelength(int n, int M = 1) {
    doc->m_bVaryWavelength = 1;
    doc->m_dWavelengthStart = 1.0;
    // The stop value includes the last point: n = 3 gives 1.0, 1.1 and 1.2. One point gives stop
    // equal to start.
    doc->m_dWavelengthStop = 1.0 + 0.1 * (n - 1);
    doc->m_dWavelengthInc = 0.1;
    // The sweep is written to the document first and then shown by the view. The order count goes
    // into the view's field alone and leaves the document's count as it was.
    view->OnInitialUpdate();
    view->m_editOrders->setText(QString::number(M));
  }
  CFormResultsListWnd& Grid() const { return ResultsGridOf(*doc); }
  // The header must match exactly, spaces included, as in "1 1R ". Column 0 is searched too, and
  // -1 means that no column has this header.
  int ColumnOf(const char* header) const {
    for (int c = 0; c <= Grid().GetColCount(); ++c)
      if (Grid().GetCellText(0, c) == header) return c;
    return -1;
  }

  QPointer<CMainFrame> frame;
  CNimbrelV50Doc* doc = nullptr;
  C3DRunTabView* view = nullptr;
  sweeptest::FakeSolverCrossed solver;
};

QString Bytes(__int128 n) { return QString::fromStdString(sweep::FormatBytes(n)); }

// What the tab shows for order count M: the memory of the run it would start now.
QString Shown(const Form& form, int M) {
  // The expected text comes from the same planner the run uses, with the view's field-file mode
  // and the solver's own limit on concurrent points. A fixed number would not do, because the plan
  // depends on the cores and open memory of the machine.
  sweep::RunOptions options;
  options.nFieldFileMode = form.view->m_nFieldFileMode;
  return Bytes(
      sweep::PlanCrossedRunMemory(*form.doc, M, options, form.solver.MaxConcurrentPoints()).Total());
}

}  // namespace

// Each test makes its own Form and thus its own document, while the application fixture and the
// tab registrations are shared by the whole class.
class Run3DTabTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    CMainFrame::RegisterTabView(CMainFrame::TAB_3D_RUN, [](CNimbrelV50Doc& doc) {
      return Create3DRunTabView(&doc);
    });
    // The Run and Results tabs are registered as well, because a 3D run ends on the Run tab and
    // writes its rows to the results grid.
    RegisterRunTab();
    RegisterResultsTab();
    sweeptest::SetUpMaterials();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() {
    // The application stops before the tab factories are taken away, so no frame is created
    // without them.
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_3D_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RESULTS, nullptr);
  }

  void formShowsTheDocument() {
    Form form(fx);
    QVERIFY(form.view);
    QCOMPARE(form.Edit(RunField::StartLambda)->text(), QString("1"));
    QCOMPARE(form.Edit(RunField::IncLambda)->text(), QString("0.1"));
    QCOMPARE(form.view->m_editOrders->text(), QString::number(form.doc->m_nOrders));
    QCOMPARE(form.view->m_iOrders, form.doc->m_nOrders);
    QCOMPARE(form.view->m_checkVary.size(), size_t(7));
    QCOMPARE(form.view->m_checkVary[6]->text(), QString("X Period"));
    // The estimate is there as soon as the form opens, computed for the document's order count.
    QCOMPARE(form.view->m_labelRequired->text(), Shown(form, form.doc->m_nOrders));
    QVERIFY(form.view->m_labelOpen->text().toLongLong() > 0);
    QVERIFY(form.view->m_labelTotal->text().toLongLong() >= form.view->m_labelOpen->text().toLongLong());
    QVERIFY(!form.view->m_checkWriteFields->isChecked());
    QCOMPARE(form.view->m_strFieldFile, std::string("default.txt"));
    // The gain command is not offered on this tab, but the precision commands reach it.
    QVERIFY(!form.view->HandlesCommand(cmd::ID_ALLOW_GAIN));
    QVERIFY(form.view->HandlesCommand(cmd::ID_RUN_256BIT));
  }

  void fieldChecks_data() {
    // An empty message means that the typed value is accepted. Otherwise the table gives the
    // message with its caption, the text the field shows afterwards and the number stored.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    const QString inc = "Increment Error";
    auto row = [](const char* name, RunField f, const char* typed, const QString& message,
                  const QString& caption, const char* shown, double stored) {
      QTest::newRow(name) << int(f) << QString(typed) << message << caption << QString(shown)
                          << stored;
    };
    row("lambda start 0", RunField::StartLambda, "0", "0. >= Lambda, setting = 1.",
        "Lambda Error", "1", 1);
    // The field shows 12 significant digits, but the document keeps the number at full precision.
    row("lambda stop 0.123456789012345", RunField::StopLambda, "0.123456789012345", "", "",
        "0.123456789012", 0.123456789012345);
    row("inc lambda", RunField::IncLambda, "0", "IncLambda == 0, setting = 1", inc, "1.", 1);
    row("theta stop 95", RunField::StopTheta, "95", "-90.< Theta < 90, setting = 0",
        "Theta Error", "0.", 0);
    // The limit itself is accepted: -90 for theta here, and 45 for beta below.
    row("theta start -90", RunField::StartTheta, "-90", "", "", "-90", -90);
    row("phi stop 720", RunField::StopPhi, "720", "", "", "720", 720);
    row("inc phi", RunField::IncPhi, "0", "IncPhi == 0, setting = 1", inc, "1.", 1);
    row("alpha start -91", RunField::StartAlpha, "-91", "-90<=Alpha<=90, setting = 0.",
        "Alpha angle Error", "0.", 0);
    row("beta stop 45", RunField::StopBeta, "45", "", "", "45", 45);
    row("beta stop 45.5", RunField::StopBeta, "45.5", "-45<=Beta<=45, setting = 0.",
        "Beta angle Error", "0.", 0);
    row("depth stop -1", RunField::StopTDepth, "-1", "0.> TDepth, setting = 0", "TDepth Error",
        "0", 0);
    row("inc depth", RunField::IncTDepth, "0", "IncTDepth == 0, setting = 1", inc, "1.", 1);
    row("period start 0", RunField::StartPeriod, "0", "Period <= 0, setting = 1", "Period Error",
        "1.", 1);
    // Zero is refused as the start of the period but accepted as its stop, where only negative
    // values are replaced by 1.
    row("period stop 0", RunField::StopPeriod, "0", "", "", "0", 0);
    row("period stop -1", RunField::StopPeriod, "-1", "Period < 0, setting = 1", "Period Error",
        "1.", 1);
    row("inc period", RunField::IncPeriod, "0", "IncPeriod == 0, setting = 1", inc, "1.", 1);
    // Text that is no number stays in the field for correction, and the stored value remains the
    // earlier 0.
    row("alpha text", RunField::StartAlpha, "x", "Enter a number.", "NimbrelV52", "x", 0);
  }
  void fieldChecks() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    // The recorder is declared before the form and therefore outlives it, so messages given while
    // the frame closes are still recorded instead of shown.
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    const RunField f = static_cast<RunField>(field);
    CEditR* edit = form.Edit(f);
    TypeAndEnter(edit, typed);
    if (message.isEmpty()) {
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    } else {
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(QString::fromStdString(rec.messages[0].text), message);
      QCOMPARE(QString::fromStdString(rec.messages[0].caption), caption);
    }
    QCOMPARE(edit->text(), shown);
    // The document and the view's own copy must agree, since a value replaced by a check has to
    // reach both.
    QCOMPARE(*sweep::DocDoubleField(*form.doc, f), stored);
    QCOMPARE(*form.view->DoubleMember(f), stored);
  }

  void ordersFieldStaysInTheView() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    // The count typed here belongs to the view; this value is compared later to show that neither
    // editing nor running writes it to the document.
    const int docOrders = form.doc->m_nOrders;
    CEditR* orders = form.view->m_editOrders;
    orders->setFocus();
    orders->selectAll();
    QTest::keyClicks(orders, "12");
    // The estimate follows the typing.
    QCOMPARE(form.view->m_labelRequired->text(), Shown(form, 12));
    TypeAndEnter(orders, "3");
    QCOMPARE(form.view->m_iOrders, 3);
    QCOMPARE(form.view->m_labelRequired->text(), Shown(form, 3));
    QVERIFY(rec.messages.empty());
    // Outside 0..1000: reported; the count stays the last one in range (100, typed on the
    // way), and RUN reports the field again instead of running.
    TypeAndEnter(orders, "1001");
    // While 1001 is typed the field reads 1, 10, 100 and then 1001. The first three are in range,
    // so 100 is the last count taken, and one message appears for the fourth.
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string("Enter an integer between 0 and 1000."));
    QCOMPARE(form.view->m_iOrders, 100);
    form.view->OnRun();
    QCOMPARE(rec.messages.size(), size_t(2));
    // The check comes before any solver call, so a refused count leaves no partial run.
    QVERIFY(form.solver.calls.empty());
    // At 256 bits the arrays triple.
    const QString shown64 = form.view->m_labelRequired->text();
    form.frame->RouteCommand(cmd::ID_RUN_256BIT);
    QCOMPARE(form.doc->m_nPrecision, 2);
    orders->setText("3");
    // The text is set by the program and not typed, so the handler is called directly to bring the
    // estimate up to date.
    form.view->OnOrdersChanged();
    QCOMPARE(form.view->m_labelRequired->text(), Shown(form, 3));
    QVERIFY(sweep::PointMemoryCrossed(3, 2) > sweep::RequiredMemoryEstimateCrossed(3, 2));
    QVERIFY(form.view->m_labelRequired->text() != shown64);
    // A run with the view's count leaves the document's alone; activating the tab again
    // shows the document's sweep settings but keeps the count.
    form.SweepWavelength(2, 2);
    form.view->OnRun();
    QCOMPARE(form.solver.allocOrder, 2);
    QCOMPARE(form.doc->m_nOrders, docOrders);
    // The document is changed behind the view's back. The field shows the new value only after the
    // tab is left and activated again.
    form.doc->m_dWavelengthStart = 0.7;
    TypeAndEnter(form.Edit(RunField::StopBeta), "20");  // checked: nothing left unchecked
    form.frame->ActivateTab(CMainFrame::TAB_RESULTS);
    form.frame->ActivateTab(CMainFrame::TAB_3D_RUN);
    QCOMPARE(form.Edit(RunField::StartLambda)->text(), QString("0.7"));
    QCOMPARE(form.view->m_editOrders->text(), QString("2"));
    QCOMPARE(form.doc->m_nOrders, docOrders);
  }

  // Points run side by side, each with its own arrays: the tab shows the memory of as
  // many points as will run at once (as many as the open memory holds, one per core at
  // most, one with a field file), not that of one point.
  void memoryShownIsWhatTheRunTakes() {
    kit::RecordingServices rec;
    Form form(fx);
    // The fake solver admits 64 points at once, so that the cores and the open memory set the
    // limit rather than a solver that takes one point at a time.
    form.solver.concurrency = 64;
    form.SweepWavelength(81, 12);
    form.view->OnOrdersChanged();
    sweep::RunOptions options;
    const sweep::CrossedRunMemory mem =
        sweep::PlanCrossedRunMemory(*form.doc, 12, options, form.solver.MaxConcurrentPoints());
    QCOMPARE(mem.nPoints, std::uint64_t(81));
    QCOMPARE(mem.nPerPoint, sweep::PointMemoryCrossed(12, 0));
    // A point takes more than the plain estimate for the order count, so the tab must not show
    // that smaller figure.
    QVERIFY(mem.nPerPoint > sweep::RequiredMemoryEstimateCrossed(12, 0));
    const int cores = sweep::SweepThreadCount(0);
    // Whole points that fit into the open memory, but at least one: room for 3.7 points gives 3,
    // and room for 0.5 still gives 1, since a run needs one point in any case.
    const int fit = int(std::max<__int128>(mem.nOpenMemory / mem.nPerPoint, 1));
    QCOMPARE(mem.nThreads, std::min(cores, fit));
    QCOMPARE(form.view->m_labelRequired->text(), Bytes(mem.nPerPoint * mem.nThreads));
    // A field file keeps the run to one point at a time.
    form.view->m_nFieldFileMode = 2;
    form.view->OnOrdersChanged();
    // The field file is written point by point in order, so one set of arrays is enough, although
    // the sweep still has 81 points.
    QCOMPARE(form.view->m_labelRequired->text(), Bytes(mem.nPerPoint));
    // One point: one set.
    form.view->m_nFieldFileMode = 0;
    form.SweepWavelength(1, 12);
    form.view->OnOrdersChanged();
    // The size of one set depends on the order count and precision, not on the number of points,
    // so the figure planned for 81 points still applies.
    QCOMPARE(form.view->m_labelRequired->text(), Bytes(mem.nPerPoint));
    QVERIFY(rec.messages.empty());
  }

  void runFillsTheGridAndBringsRunToTheFront() {
    kit::RecordingServices rec;
    Form form(fx);
    form.SweepWavelength(3, 1);
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    // The click returns after the run has ended, so the outcome and the grid can be read at once.
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    CFormResultsListWnd& grid = form.Grid();
    QCOMPARE(grid.GetRowCount(), 3);
    // Order count 1 means orders -1, 0 and 1 in both directions, 3 * 3 = 9 pairs. Four columns for
    // each pair and ten further ones make 46.
    QCOMPARE(grid.GetColCount(), 4 * 9 + 10);
    // Column 0 holds the swept value: the third point is 1 + 2 * 0.1 = 1.2, written with six
    // decimals and a space on either side.
    QCOMPARE(grid.GetCellText(3, 0), std::string(" 1.200000 "));
    QCOMPARE(grid.GetCellText(2, form.ColumnOf("SumR")), std::string("0.45"));
    QVERIFY(form.ColumnOf("1 1R ") > 0);
    // A 3D run brings the Run tab forward, whereas a run started on that tab brings the Results
    // tab forward.
    QCOMPARE(form.frame->ActiveTab(), int(CMainFrame::TAB_RUN));
    QCOMPARE(form.view->m_ctlProgress->value(), 0);
    QVERIFY(rec.messages.empty());
  }

  void runWithTheRealSolver() {
    kit::RecordingServices rec;
    Form form(fx);
    // A null solver makes the view use the real one.
    form.view->SetSolver(nullptr);
    form.SweepWavelength(2, 1);
    form.view->OnRun();
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    // The materials are lossless, so reflected and transmitted energy must add up to 1 at each
    // wavelength, within rounding.
    for (int row = 1; row <= 2; ++row)
      QVERIFY(std::fabs(std::stod(form.Grid().GetCellText(row, form.ColumnOf("Total"))) - 1.0) < 1e-9);
    QVERIFY(rec.messages.empty());
  }

  void stopKeepsTheRowsWritten() {
    kit::RecordingServices rec;
    Form form(fx);
    form.SweepWavelength(5, 0);
    // The calls are counted from 0, so n == 1 is the second point. STOP is queued there, while
    // that point is still being solved.
    form.solver.fill = [&](const sweep::SolveCrossedArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolverCrossed::Default(a.nOrder, eff);
      // The STOP click arrives through the queue, which the run drains.
      if (n == 1)
        QTimer::singleShot(0, form.view->m_btnStop,
                           [&] { QTest::mouseClick(form.view->m_btnStop, Qt::LeftButton); });
      return 0;
    };
    form.frame->show();
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Stopped);
    // The second point is finished and kept; the stop takes effect before the third one reaches
    // the solver.
    QCOMPARE(form.solver.calls.size(), size_t(2));
    CFormResultsListWnd& grid = form.Grid();
    // The grid has its full five rows from the start of the run, so the rows after the stop exist
    // but stay empty.
    QCOMPARE(grid.GetRowCount(), 5);
    QCOMPARE(grid.GetCellText(2, form.ColumnOf("0 0T ")), std::string("0.02"));
    // The third row had already received its swept value when the run stopped, but it has no
    // results. The fourth was not begun.
    QCOMPARE(grid.GetCellText(3, 0), std::string(" 1.200000 "));
    QCOMPARE(grid.GetCellText(3, form.ColumnOf("SumR")), std::string());
    QCOMPARE(grid.GetCellText(4, 0), std::string());
    QVERIFY(!form.view->IsRunning());
  }

  void writeFieldsOkAndCancel() {
    kit::RecordingServices rec;
    Form form(fx);
    C3DRunTabView* v = form.view;
    // Cancel: no request.
    v->m_checkWriteFields->click();
    // With no answer prepared the recorder reports the dialog as cancelled, so the box unchecks
    // itself and the default file name stays.
    QCOMPARE(rec.fileDialogs.size(), size_t(1));
    QCOMPARE(rec.fileDialogs[0].title, std::string("Save Complex E-fields"));
    QCOMPARE(rec.fileDialogs[0].filter, std::string("Fields (*.txt)|*.txt|all (*.*)|*.*|"));
    QCOMPARE(rec.fileDialogs[0].defaultExt, std::string("txt"));
    QVERIFY(!rec.fileDialogs[0].open);
    QVERIFY(!v->m_checkWriteFields->isChecked());
    QCOMPARE(v->m_nFieldFileMode, 0);
    QCOMPARE(v->m_strFieldFile, std::string("default.txt"));
    // OK: the request serves one run, modes 2, 1, 1 and the closing call.
    const std::string path = fx.Path("fields3d.txt").toStdString();
    form.SweepWavelength(3, 1);
    // The answer must be prepared before the click, because the click opens the file dialog and
    // waits for it.
    rec.AnswerNextFile(path);
    v->m_checkWriteFields->click();
    QCOMPARE(v->m_nFieldFileMode, 2);
    QCOMPARE(v->m_strFieldFile, path);
    v->OnRun();
    std::vector<int> modes;
    for (const auto& c : form.solver.calls) modes.push_back(c.args.nFieldMode);
    // Mode 2 opens the file at the first point, mode 1 goes with each later point, and -1 marks
    // the closing call after the last. Three points therefore make four calls.
    QCOMPARE(modes, (std::vector<int>{2, 1, 1, -1}));
    QCOMPARE(form.solver.calls[0].args.strFieldFile, path);
    // The request is used up by the run, so the next run writes no field file unless the user asks
    // again.
    QVERIFY(!v->m_checkWriteFields->isChecked());
    QCOMPARE(v->m_nFieldFileMode, 0);
  }

  void varyBoxesWriteTheDocument() {
    Form form(fx);
    // The sweep variable's enum value is the index of its check box. A click writes the flag to
    // the document at once, without a run or a change of tab.
    form.view->m_checkVary[sweep::kPeriod]->click();
    QCOMPARE(form.doc->m_bVaryPeriod, 1);
    form.view->m_checkVary[sweep::kPeriod]->click();
    QCOMPARE(form.doc->m_bVaryPeriod, 0);
    form.view->m_checkVary[sweep::kBeta]->click();
    QCOMPARE(form.doc->m_bVaryBeta, 1);
  }

 private:
  // Started once in initTestCase and shared by the tests. It creates the frames and also supplies
  // paths for files that a test writes.
  AppFixture fx;
};

// The macro supplies main with a QApplication, which widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(Run3DTabTest)
#include "run3d_tab_test.moc"
