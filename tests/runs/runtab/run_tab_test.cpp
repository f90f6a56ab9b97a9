// The Run tab: RUN and STOP, the frame during a run, the field checks, the Littrow and
// field-file options, the memory estimate and the solver-setting commands.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "../sweep/FakeSolver1D.h"
#include "ModalHelper.h"
#include "ShellTestUtil.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/ControlParamsDialog.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/RunTabView.h"
#include "kit/ui/GridView.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "shell/ui/ParameterTabView.h"
#include "solver/MessagePump.h"

using sweep::RunField;

namespace {

// One frame with a fresh document whose Run tab is active.
struct Form {
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<CRunTabView*>(frame->TabView(CMainFrame::TAB_RUN));
    frame->ActivateTab(CMainFrame::TAB_RUN);
    view->SetSolver(&solver);
    // A lamellar grating: One.5 ridges in air.
    CGratingLayerStructure l;
    l.m_dThickness = 0.5;
    l.m_arWidth = {0.5, 0.5};
    l.m_arModelType = {MODEL_CONSTANT, MODEL_CONSTANT};
    l.m_arModelEntry = {2, 0};
    l.m_arUpdateIndex = {1, 1};
    doc->m_arLayers = {l};
    doc->m_nOrders = 1;
  }
  ~Form() {
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  bool Activate() {
    frame->activateWindow();
    return QTest::qWaitForWindowActive(frame);
  }
  CEditR* Edit(RunField f) const { return view->m_edit[size_t(f)]; }
  // A wavelength sweep over n points from 1 um by 0.1.
  void SweepWavelength(int n) {
    doc->m_bVaryWavelength = 1;
    doc->m_dWavelengthStart = 1.0;
    doc->m_dWavelengthStop = 1.0 + 0.1 * (n - 1);
    doc->m_dWavelengthInc = 0.1;
    view->OnInitialUpdate();
  }
  CFormResultsListWnd& Grid() const { return ResultsGridOf(*doc); }
  int ColumnOf(const char* header) const {
    for (int c = 0; c <= Grid().GetColCount(); ++c)
      if (Grid().GetCellText(0, c) == header) return c;
    return -1;
  }

  QPointer<CMainFrame> frame;
  CNimbrelV50Doc* doc = nullptr;
  CRunTabView* view = nullptr;
  sweeptest::FakeSolver1D solver;
};

double DocValue(const CNimbrelV50Doc& d, RunField f) {
  const double values[] = {
      d.m_dWavelengthStart, d.m_dWavelengthStop, d.m_dWavelengthInc, d.m_dThetaStart,
      d.m_dThetaStop,       d.m_dThetaInc,       d.m_dPhiStart,       d.m_dPhiStop,
      d.m_dPhiInc,          d.m_dAlphaStart,     d.m_dAlphaStop,      d.m_dAlphaInc,
      d.m_dBetaStart,       d.m_dBetaStop,       d.m_dBetaInc,        d.m_dDepthStart,
      d.m_dDepthStop,       d.m_dDepthInc,       d.m_dPeriodStart,    d.m_dPeriodStop,
      d.m_dPeriodInc,       double(d.m_nOrdersStart), double(d.m_nOrdersStop),
      double(d.m_nOrdersInc), double(d.m_nOrders)};
  return values[size_t(f)];
}

}  // namespace

class RunTabTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, [](CNimbrelV50Doc& doc) {
      return CreateRunTabView(&doc);
    });
    RegisterResultsTab();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() {
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RESULTS, nullptr);
  }
  void init() { g_materials.m_bAllowGain = 0; }

  void formShowsTheDocument() {
    Form form(fx);
    QVERIFY(form.view);
    QCOMPARE(form.Edit(RunField::StartLambda)->text(), QString("1"));
    QCOMPARE(form.Edit(RunField::StopTheta)->text(), QString("88"));
    QCOMPARE(form.Edit(RunField::IncLambda)->text(), QString("0.1"));
    QCOMPARE(form.Edit(RunField::StopOrder)->text(), QString("5"));
    QCOMPARE(form.Edit(RunField::Orders)->text(), QString("5"));
    QCOMPARE(form.view->m_labelRequired->text(), QString("227344"));
    QVERIFY(form.view->m_labelTotal->text().toLongLong() > 0);
    QVERIFY(!form.view->m_checkLittrow->isChecked());
    QVERIFY(!form.view->m_checkWriteFields->isChecked());
    QCOMPARE(form.view->m_strFieldFile, std::string("default.txt"));
  }

  void lengthFieldsShowTheDocumentsUnit() {
    kit::RecordingServices rec;
    Form form(fx);
    form.SweepWavelength(3);
    for (QLabel* label : form.view->m_labelUnits) QCOMPARE(label->text(), QString("Microns"));
    // The user picks nanometres on the Parameters tab, then comes back.
    form.frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    auto* parameters = qobject_cast<CParameterTabView*>(form.frame->TabView(CMainFrame::TAB_PARAMETERS));
    QVERIFY(parameters);
    parameters->OnSelChangeUnits(1);
    form.frame->ActivateTab(CMainFrame::TAB_RUN);
    // The labels stand beside the wavelength, total depth and period rows.
    const std::pair<int, RunField> rows[] = {{sweep::kLambda, RunField::StartLambda},
                                             {sweep::kTDepth, RunField::StartTDepth},
                                             {sweep::kPeriod, RunField::StartPeriod}};
    auto* layout = qobject_cast<QGridLayout*>(form.Edit(RunField::StartLambda)->parentWidget()->layout());
    QVERIFY(layout);
    for (const auto& [var, field] : rows) {
      const int index = layout->indexOf(form.Edit(field));
      int row = -1, col = -1, rs = 0, cs = 0;
      layout->getItemPosition(index, &row, &col, &rs, &cs);
      auto* label = qobject_cast<QLabel*>(layout->itemAtPosition(row, 4)->widget());
      QVERIFY(label);
      QCOMPARE(label->text(), QString("Nanometers"));
    }
    // The values stay as the document holds them, in display units.
    QCOMPARE(form.Edit(RunField::StartLambda)->text(), QString("1"));
    QVERIFY(rec.messages.empty());
  }

  void runFillsTheGridAndBringsResultsToTheFront() {
    kit::RecordingServices rec;
    Form form(fx);
    form.SweepWavelength(3);
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    CFormResultsListWnd& grid = form.Grid();
    QCOMPARE(grid.GetRowCount(), 3);
    QCOMPARE(QString::fromStdString(grid.GetCellText(3, 0)), QString(" 1.200000 "));
    QCOMPARE(QString::fromStdString(grid.GetCellText(2, form.ColumnOf("SumR"))), QString("0.06"));
    QCOMPARE(form.frame->ActiveTab(), int(CMainFrame::TAB_RESULTS));
    QCOMPARE(form.view->m_ctlProgress->value(), 0);
    QVERIFY(rec.messages.empty());
  }

  void runWithTheRealSolver() {
    kit::RecordingServices rec;
    Form form(fx);
    form.view->SetSolver(nullptr);
    form.SweepWavelength(3);
    form.view->OnRun();
    QCOMPARE(form.view->LastRun().nRowsCompleted, 3);
    // A lossless grating: the total is 1.
    for (int row = 1; row <= 3; ++row)
      QVERIFY(std::fabs(kit::AtoF(form.Grid().GetCellText(row, form.ColumnOf("Total"))) - 1) < 1e-9);
    QVERIFY(rec.messages.empty());
  }

  // Two identical runs in a row with the real solver: after each, no text of the results
  // grid is wider than its column (the runs remove the columns of orders that carry
  // nothing, so columns move between the header row and the removal).
  void resultColumnsFitTheirTextsAfterEveryRun() {
    kit::RecordingServices rec;
    Form form(fx);
    form.view->SetSolver(nullptr);
    form.doc->m_dPeriod = 1.7;
    form.doc->m_arLayers[0].m_dThickness = 0.02;  // a weak grating: long small numbers
    form.doc->m_nOrders = 5;
    form.SweepWavelength(3);
    auto* results = dynamic_cast<CResultsTabView*>(form.frame->TabView(CMainFrame::TAB_RESULTS));
    QVERIFY(results);
    kitui::GridView* view = results->GridWindow();
    CFormResultsListWnd& grid = form.Grid();
    // The columns narrower than their texts need (the view's measure, cell margins
    // included), by header.
    const auto cut = [&] {
      QStringList headers;
      for (int c = 1; c <= grid.GetColCount(); ++c)
        if (view->columnWidth(c - 1) < view->FitColWidth(c).value_or(0))
          headers << QString::fromStdString(grid.GetCellText(0, c));
      return headers;
    };
    for (int run = 1; run <= 2; ++run) {
      form.view->OnRun();
      QCOMPARE(form.view->LastRun().nRowsCompleted, 3);
      QVERIFY2(grid.GetColCount() < 4 * 11 + 3 + 1, "no column was removed");
      QCOMPARE(cut(), QStringList());
    }
    // A width the user sets stays through the next identical run.
    const int col = form.ColumnOf("SumR");
    QVERIFY(col > 0);
    grid.SetColWidth(col, 150);
    form.view->OnRun();
    QCOMPARE(grid.ColWidth(form.ColumnOf("SumR")), 150);
    QVERIFY(rec.messages.empty());
  }

  // The solver's messages reach the user once per run, however many points give them.
  void solverMessagesShowOncePerRun_data() {
    QTest::addColumn<bool>("unwritableFieldFile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("integration fails") << false << "Runge Kutta step size failure" << kit::kAppTitle;
    QTest::newRow("field file") << true << "File open ERROR, aborting write" << "NIMBREL ERROR";
  }
  void solverMessagesShowOncePerRun() {
    QFETCH(bool, unwritableFieldFile);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    kit::RecordingServices rec;
    Form form(fx);
    form.view->SetSolver(nullptr);
    form.SweepWavelength(4);
    if (unwritableFieldFile) {
      rec.AnswerNextFile(fx.Path("no-such-folder/fields.txt").toStdString());
      form.view->m_checkWriteFields->click();
    } else {
      // A thick layer the integration cannot cross within its step limit.
      form.doc->m_nMethod = 1;
      form.doc->m_dRelError = 1e-14;
      form.doc->m_dMaxThickness = 1000;
      form.doc->m_arLayers[0].m_dThickness = 200;
    }
    form.view->OnRun();
    // A run none of whose points could be computed has failed, and so has a run whose
    // field file could not be opened.
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Failed);
    QCOMPARE(form.view->LastRun().nSolverFailures, unwritableFieldFile ? 0 : 4);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rec.messages[0].text), text);
    QCOMPARE(QString::fromStdString(rec.messages[0].caption), caption);
  }

  void stopDuringARunKeepsTheRowsWritten() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    form.SweepWavelength(5);
    CEditR* theta = form.Edit(RunField::StartTheta);
    Form other(fx);  // another document's frame
    other.SweepWavelength(2);
    bool closeDeferred = false;
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      if (n != 1) return 0;
      // While the run is active the frame takes nothing but STOP: a second RUN, typing
      // and closing do not take effect now.
      QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
      QTest::keyClicks(theta, "7");
      form.frame->close();
      closeDeferred = form.frame && form.frame->isVisible();
      // No second run starts inside this one, not even on another document.
      other.view->OnRun();
      // The STOP click arrives through the queue, which the run drains.
      QTimer::singleShot(0, form.view->m_btnStop,
                         [&] { QTest::mouseClick(form.view->m_btnStop, Qt::LeftButton); });
      return 0;
    };
    form.frame->show();
    // The close asks first; Yes stops the run and closes when it has ended.
    rec.AnswerNext(kit::IDYES);
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QVERIFY(closeDeferred);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string(CRunGuard::kCloseQuestion));
    QCOMPARE(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_YESNO);
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Stopped);
    QCOMPARE(form.solver.calls.size(), size_t(2));
    CFormResultsListWnd& grid = form.Grid();
    QCOMPARE(grid.GetRowCount(), 5);
    QCOMPARE(grid.GetCellText(2, form.ColumnOf("SumR")), std::string("0.06"));
    // The stopped row: its number and swept values only.
    QCOMPARE(grid.GetCellText(3, 0), std::string(" 1.200000 "));
    QCOMPARE(grid.GetCellText(3, form.ColumnOf("lambda")), std::string(" 1.200000 "));
    QCOMPARE(grid.GetCellText(3, form.ColumnOf("SumR")), std::string());
    QCOMPARE(grid.GetCellText(3, form.ColumnOf("Total")), std::string());
    QCOMPARE(grid.GetCellText(4, 0), std::string());
    QCOMPARE(theta->text(), QString("0"));
    QVERIFY(other.solver.calls.empty());
    QCOMPARE(form.frame->ActiveTab(), int(CMainFrame::TAB_RESULTS));
    form.doc->SetModifiedFlag(false);
    // The close waited for the end of the run and happens now.
    QVERIFY(form.frame);
    Settle();
    QVERIFY(!form.frame);
  }

  void duringARunTheUserSwitchesTabsAndScrollsTheResults() {
    kit::RecordingServices rec;
    Form form(fx);
    form.frame->resize(1000, 700);
    form.frame->show();
    QVERIFY(form.Activate());
    form.SweepWavelength(300);
    auto* results = dynamic_cast<CResultsTabView*>(form.frame->TabView(CMainFrame::TAB_RESULTS));
    QVERIFY(results);
    kitui::GridView* grid = results->GridWindow();
    QTabBar* tabs = form.frame->TabWindow()->tabBar();
    QLabel* message = form.frame->StatusPane(CMainFrame::PANE_MESSAGE);
    QCOMPARE(message->text(), QString("Ready"));
    QStringList shown;
    bool browsed = false, edited = false, keptOpen = false;
    int scrolled = 0;
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      if (n < 3) shown << message->text();
      if (n == 2) {
        // A click on a tab switches to it; the results grid scrolls while it fills.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CMainFrame::TAB_RESULTS).center());
        browsed = form.frame->ActiveTab() == CMainFrame::TAB_RESULTS && grid->isVisible();
        QApplication::processEvents();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(60, 30));
        QTest::keyClick(grid, Qt::Key_PageDown);
        QTest::keyClick(grid, Qt::Key_PageDown);
        scrolled = grid->verticalScrollBar()->value();
        // Nothing edits the grid: no typing, no double-click editor, no Delete.
        const std::string before = form.Grid().GetCellText(1, 1);
        QTest::keyClicks(grid, "9");
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(60, 30));
        edited = grid->IsEditing() || form.Grid().GetCellText(1, 1) != before;
        // A close asks; No keeps the run going and the window open.
        rec.AnswerNext(kit::IDNO);
        form.frame->close();
        keptOpen = form.frame && form.frame->isVisible();
      }
      return 0;
    };
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"Running: point 1 of 300", "Running: point 2 of 300",
                                 "Running: point 3 of 300"}));
    QVERIFY(browsed);
    QVERIFY(scrolled > 0);
    QVERIFY(!edited);
    QVERIFY(keptOpen);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string(CRunGuard::kCloseQuestion));
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    QCOMPARE(form.solver.calls.size(), size_t(300));
    QCOMPARE(message->text(), QString("Ready"));
    Settle();
    QVERIFY(form.frame && form.frame->isVisible());
  }

  // While a run holds the window, what does not act shows as disabled: the menus, the
  // toolbars, the form's fields and buttons, the Results tab's buttons; STOP, the tabs and
  // the results grid stay enabled. Everything is as before once the run ends.
  void duringARunWhatCannotActIsDisabled() {
    kit::RecordingServices rec;
    Form form(fx);
    form.frame->show();
    form.SweepWavelength(3);
    auto* results = dynamic_cast<CResultsTabView*>(form.frame->TabView(CMainFrame::TAB_RESULTS));
    QVERIFY(results);
    auto* clearAll = results->findChild<QPushButton*>(QStringLiteral("ClearAll"));
    QVERIFY(clearAll);
    QList<QToolBar*> bars = form.frame->findChildren<QToolBar*>();
    QVERIFY(!bars.isEmpty());
    const auto states = [&] {
      QStringList s;
      s << QString("menus %1").arg(form.frame->menuBar()->isEnabled());
      for (QToolBar* bar : bars) s << QString("%1 %2").arg(bar->windowTitle()).arg(bar->isEnabled());
      s << QString("RUN %1").arg(form.view->m_btnRun->isEnabled());
      s << QString("field %1").arg(form.Edit(RunField::StartLambda)->isEnabled());
      s << QString("Clear all %1").arg(clearAll->isEnabled());
      s << QString("STOP %1").arg(form.view->m_btnStop->isEnabled());
      s << QString("tabs %1").arg(form.frame->TabWindow()->tabBar()->isEnabled());
      s << QString("grid %1").arg(results->GridWindow()->isEnabled());
      return s;
    };
    const QStringList before = states();
    QVERIFY(!before.join(' ').contains(" 0"));
    QStringList during;
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      if (n == 2) {
        during = states();
        // A click on "Clear all" does nothing.
        QTest::mouseClick(clearAll, Qt::LeftButton);
      }
      return 0;
    };
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    QStringList expected;
    expected << "menus 0";
    for (QToolBar* bar : bars) expected << bar->windowTitle() + " 0";
    expected << "RUN 0" << "field 0" << "Clear all 0" << "STOP 1" << "tabs 1" << "grid 1";
    QCOMPARE(during, expected);
    QVERIFY(rec.messages.empty());
    QCOMPARE(states(), before);
    QCOMPARE(form.Grid().GetRowCount(), 3);
  }

  // The points computed on all cores, over the rows of an earlier run: STOP ends the run
  // at a point, the rows before it complete, its row holding its number and swept values
  // only; a row after it holds the results of a point computed beside the slow ones, or
  // what the earlier run left there.
  void stopDuringAParallelRun() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    form.view->SetSolver(nullptr);
    form.doc->m_nOrders = 10;
    form.SweepWavelength(400);
    form.doc->m_dWavelengthStart = 1.05;  // the earlier run: other wavelengths
    form.doc->m_dWavelengthStop = 1.05 + 0.1 * 399;
    form.view->OnInitialUpdate();
    form.frame->show();
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    QCOMPARE(form.view->LastRun().outcome, sweep::RunOutcome::Completed);
    CFormResultsListWnd& grid = form.Grid();
    // The earlier rows by header: the two runs may differ in the orders without energy.
    std::vector<std::map<std::string, std::string>> earlier(401);
    for (int row = 1; row <= 400; ++row)
      for (int c = 0; c <= grid.GetColCount(); ++c)
        earlier[size_t(row)][grid.GetCellText(0, c)] = grid.GetCellText(row, c);
    form.SweepWavelength(400);
    QTimer::singleShot(0, form.view->m_btnStop,
                       [&] { QTest::mouseClick(form.view->m_btnStop, Qt::LeftButton); });
    QTest::mouseClick(form.view->m_btnRun, Qt::LeftButton);
    const sweep::RunResult& r = form.view->LastRun();
    QCOMPARE(r.outcome, sweep::RunOutcome::Stopped);
    QVERIFY(r.nThreads >= 1);
    const int total = form.ColumnOf("Total");
    const int lambda = form.ColumnOf("lambda");
    const auto lambdaText = [](int row) { return kit::Format(" %f ", 1.0 + 0.1 * (row - 1)); };
    const auto computed = [&](int row) {
      return grid.GetCellText(row, lambda) == lambdaText(row) &&
             std::fabs(kit::AtoF(grid.GetCellText(row, total)) - 1) < 1e-9;
    };
    int end = 1;  // the stopped row
    while (end <= 400 && computed(end)) ++end;
    QVERIFY(end < 400);
    QCOMPARE(grid.GetCellText(end, lambda), lambdaText(end));
    QCOMPARE(grid.GetCellText(end, total), std::string());
    QCOMPARE(grid.GetCellText(end, form.ColumnOf("SumR")), std::string());
    int rowsWithResults = end - 1, earlierRows = 0;
    for (int row = end + 1; row <= 400; ++row) {
      if (computed(row)) {
        ++rowsWithResults;
        continue;
      }
      // Not computed: the earlier run's row as it was, each cell under its header.
      ++earlierRows;
      const std::map<std::string, std::string>& before = earlier[size_t(row)];
      for (int c = 0; c <= grid.GetColCount(); ++c) {
        const auto it = before.find(grid.GetCellText(0, c));
        QCOMPARE(grid.GetCellText(row, c), it == before.end() ? std::string() : it->second);
      }
    }
    QCOMPARE(r.nRowsCompleted, rowsWithResults);
    QVERIFY(earlierRows > 0);
    QVERIFY(!form.view->IsRunning());
    QVERIFY(!SolverStopRequested());
    QVERIFY(rec.messages.empty());
  }

  void fieldChecks_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    const QString inc = "Increment Error";
    const QString app = "NimbrelV52";
    auto row = [](const char* name, RunField f, const char* typed, const QString& message,
                  const QString& caption, const char* shown, double stored) {
      QTest::newRow(name) << int(f) << QString(typed) << message << caption << QString(shown)
                          << stored;
    };
    row("inc lambda", RunField::IncLambda, "0", "IncLambda == 0, setting = 1", inc, "1.", 1);
    row("inc theta", RunField::IncTheta, "0", "IncTheta == 0, setting = 1", inc, "1.", 1);
    row("inc phi", RunField::IncPhi, "0", "IncPhi == 0, setting = 1", inc, "1.", 1);
    row("inc alpha", RunField::IncAlpha, "0", "IncAlpha == 0, setting = 1", inc, "1.", 1);
    row("inc beta", RunField::IncBeta, "0", "IncBeta == 0, setting = 1", inc, "1.", 1);
    row("inc depth", RunField::IncTDepth, "0", "IncTDepth == 0, setting = 1", inc, "1.", 1);
    row("inc period", RunField::IncPeriod, "0", "IncPeriod == 0, setting = 1", inc, "1.", 1);
    row("inc order", RunField::IncOrder, "0", "m_iIncOrder == 0, setting = 1", inc, "1", 1);
    row("inc negative", RunField::IncTheta, "-3", "", "", "-3", -3);
    row("orders -2", RunField::Orders, "-2", "0 > Orders, setting = 1", "Order Error", "1", 1);
    row("orders 7", RunField::Orders, "7", "", "", "7", 7);
    row("lambda start 0", RunField::StartLambda, "0", "0. >= Lambda, setting = 1.",
        "Lambda Error", "1", 1);
    row("lambda stop -1", RunField::StopLambda, "-1", "0. >= Lambda, setting = 1.",
        "Lambda Error", "1", 1);
    row("lambda stop 0.55", RunField::StopLambda, "0.55", "", "", "0.55", 0.55);
    row("theta start 90", RunField::StartTheta, "90", "", "", "90", 90);
    row("theta start 90.5", RunField::StartTheta, "90.5", "-90.< Theta < 90, setting = 0",
        "Theta Error", "0.", 0);
    row("theta stop -95", RunField::StopTheta, "-95", "-90.< Theta < 90, setting = 0",
        "Theta Error", "0.", 0);
    row("phi start -500", RunField::StartPhi, "-500", "", "", "-500", -500);
    row("alpha stop 91", RunField::StopAlpha, "91", "-90<=Alpha<=90, setting = 0.",
        "Alpha angle Error", "0.", 0);
    row("beta start -46", RunField::StartBeta, "-46", "-45<=Beta<=45, setting = 0.",
        "Beta angle Error", "0.", 0);
    row("depth start -1", RunField::StartTDepth, "-1", "0.> TDepth, setting = 0", "TDepth Error",
        "0", 0);
    row("depth stop -1", RunField::StopTDepth, "-1", "0.> TDepth, setting = 0", "TDepth Error",
        "0", 0);
    row("period start 0", RunField::StartPeriod, "0", "Period <= 0, setting = 1", "Period Error",
        "1.", 1);
    row("period stop 0", RunField::StopPeriod, "0", "", "", "0", 0);
    row("period stop -1", RunField::StopPeriod, "-1", "Period < 0, setting = 1", "Period Error",
        "1.", 1);
    row("order start -1", RunField::StartOrder, "-1", "0.> Order, setting = 0", "Order Error",
        "0", 0);
    row("order stop -1", RunField::StopOrder, "-1", "0 > Order, setting = 0", "Order Error", "0",
        0);
    row("theta text", RunField::StartTheta, "abc", "Enter a number.", app, "abc", 0);
    row("order text", RunField::IncOrder, "1.5", "Enter an integer.", app, "1.5", 1);
  }
  void fieldChecks() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(double, stored);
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
    QCOMPARE(DocValue(*form.doc, f), stored);
    if (caption == "NimbrelV52") QVERIFY(edit->hasFocus());
    if (f == RunField::Orders)  // the estimate follows the stored order count
      QCOMPARE(form.view->m_labelRequired->text().toStdString(),
               sweep::FormatBytes(sweep::RequiredMemoryEstimate(int(stored), 0)));
  }

  void memoryEstimateFollowsTheOrdersField() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    CEditR* orders = form.Edit(RunField::Orders);
    orders->setFocus();
    orders->selectAll();
    QTest::keyClicks(orders, "10");
    const QString m10 = QString::fromStdString(sweep::FormatBytes(sweep::RequiredMemoryEstimate(10, 0)));
    QCOMPARE(form.view->m_labelRequired->text(), m10);
    // A precision change does not refresh it; the next edit does.
    form.frame->RouteCommand(cmd::ID_RUN_128BIT);
    QCOMPARE(form.view->m_labelRequired->text(), m10);
    QTest::keyClick(orders, Qt::Key_Backspace);
    QCOMPARE(form.view->m_labelRequired->text(), QString("43264"));  // M = 1 at 128 bit
    QVERIFY(rec.messages.empty());
  }

  // ORDERS is read as it is typed: a keystroke that leaves text no further typing can
  // make a whole number brings "Enter an integer." at once (once, not again when the box
  // takes the focus), the field keeps the focus with its text selected, and the estimate
  // stays at the last whole number. An empty field or a lone sign may still become one.
  void ordersAreCheckedAsTheyAreTyped_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("estimateFor");
    QTest::newRow("whole number") << "12" << 0 << 12;
    QTest::newRow("a sign first") << "-" << 0 << 5;
    QTest::newRow("a decimal point") << "3." << 1 << 3;
    QTest::newRow("a letter") << "4x" << 1 << 4;
    QTest::newRow("a letter first") << "x" << 1 << 5;
    QTest::newRow("an exponent") << "1e" << 1 << 1;
    QTest::newRow("beyond int") << "9999999999" << 1 << 999999999;
  }
  void ordersAreCheckedAsTheyAreTyped() {
    QFETCH(QString, keys);
    QFETCH(int, messages);
    QFETCH(int, estimateFor);
    // Message boxes that take the activation from the form as a real one does.
    struct FocusTakingServices : kit::RecordingServices {
      int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
        QWidget box;
        box.show();
        box.activateWindow();
        (void)QTest::qWaitForWindowActive(&box);
        return kit::RecordingServices::MessageBox(text, caption, type);
      }
    } rec;
    Form form(fx);
    QVERIFY(form.Activate());
    form.frame->show();
    form.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.frame));
    CEditR* orders = form.Edit(RunField::Orders);
    QCOMPARE(orders->text(), QString("5"));
    const int stored = form.doc->m_nOrders;
    orders->setFocus(Qt::OtherFocusReason);
    orders->selectAll();
    QTest::keyClicks(orders, keys);
    QCOMPARE(int(rec.messages.size()), messages);
    for (const auto& m : rec.messages) QCOMPARE(m.text, std::string("Enter an integer."));
    if (messages) {
      QCOMPARE(form.frame->focusWidget(), orders);
      QCOMPARE(orders->selectedText(), keys);
    }
    QCOMPARE(form.view->m_labelRequired->text().toStdString(),
             sweep::FormatBytes(sweep::RequiredMemoryEstimate(estimateFor, 0)));
    QCOMPARE(form.doc->m_nOrders, stored);  // stored only when the field is left
  }

  void littrowWavelengthCheckInNanometres() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.Activate());
    form.doc->m_dUnitFactor = 1000;
    form.doc->m_bVaryWavelength = 1;
    form.view->OnInitialUpdate();
    form.view->m_checkLittrow->click();
    QVERIFY(form.view->m_bLittrow);
    TypeAndEnter(form.Edit(RunField::StartLambda), "500");
    QVERIFY(rec.messages.empty());
    QCOMPARE(form.doc->m_dWavelengthStart, 500.0);
    TypeAndEnter(form.Edit(RunField::StartLambda), "2500");
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string("NIMBREL ERROR: wavelength outside of first order Littrow angle"));
    QCOMPARE(rec.LastCaption(), std::string("NIMBREL ERROR"));
    QCOMPARE(form.Edit(RunField::StartLambda)->text(), QString("500"));
    QCOMPARE(form.doc->m_dWavelengthStart, 500.0);
  }

  void littrowOptionRules() {
    kit::RecordingServices rec;
    Form form(fx);
    CRunTabView* v = form.view;
    auto box = [&](int var) { return v->m_checkVary[size_t(var)]; };
    auto littrowOn = [&] { return v->m_bLittrow != 0 && v->m_checkLittrow->isChecked(); };
    // With the wavelength swept the option can be set.
    box(sweep::kLambda)->click();
    QCOMPARE(form.doc->m_bVaryWavelength, 1);
    v->m_checkLittrow->click();
    QVERIFY(littrowOn());
    // Unchecking Wavelength clears it, without a message.
    box(sweep::kLambda)->click();
    QCOMPARE(form.doc->m_bVaryWavelength, 0);
    QVERIFY(!littrowOn());
    // Checking Wavelength leaves the option as it is.
    v->m_checkLittrow->setChecked(true);
    v->m_bLittrow = 1;
    box(sweep::kLambda)->click();
    QVERIFY(littrowOn());
    // Checking Theta or X Period clears it.
    for (int var : {int(sweep::kTheta), int(sweep::kPeriod)}) {
      box(var)->click();
      QCOMPARE(*(var == sweep::kTheta ? &form.doc->m_bVaryTheta : &form.doc->m_bVaryPeriod), 1);
      QVERIFY(!littrowOn());
      box(var)->click();
      v->m_checkLittrow->click();
      QVERIFY(littrowOn());
    }
    QVERIFY(rec.messages.empty());
    // Theta and period swept, wavelength not: three messages, the box unchecked.
    box(sweep::kTheta)->click();
    box(sweep::kPeriod)->click();
    box(sweep::kLambda)->click();
    v->m_checkLittrow->click();
    QCOMPARE(rec.messages.size(), size_t(3));
    QCOMPARE(rec.messages[0].text, std::string("NIMBREL ERROR: Cannot vary THETA with Littrow option"));
    QCOMPARE(rec.messages[1].text, std::string("NIMBREL ERROR: Cannot vary Period with Littrow option"));
    QCOMPARE(rec.messages[2].text, std::string("NIMBREL ERROR: Must vary wavelength with Littrow option"));
    QCOMPARE(rec.messages[2].caption, std::string("NIMBREL ERROR"));
    QVERIFY(!v->m_bLittrow && !v->m_checkLittrow->isChecked());
  }

  void fieldFileRequest() {
    kit::RecordingServices rec;
    Form form(fx);
    CRunTabView* v = form.view;
    // Cancelled dialog: no request.
    v->m_checkWriteFields->click();
    QCOMPARE(rec.fileDialogs.size(), size_t(1));
    QCOMPARE(rec.fileDialogs[0].title, std::string("Save Complex E-fields"));
    QCOMPARE(rec.fileDialogs[0].filter, std::string("Fields (*.txt)|*.txt|all (*.*)|*.*|"));
    QCOMPARE(rec.fileDialogs[0].fileName, std::string());
    QCOMPARE(rec.fileDialogs[0].defaultExt, std::string("txt"));
    QVERIFY(!rec.fileDialogs[0].open);
    QVERIFY(!v->m_checkWriteFields->isChecked());
    QCOMPARE(v->m_nFieldFileMode, 0);
    QCOMPARE(v->m_strFieldFile, std::string("default.txt"));
    // Unchecking withdraws a request.
    const std::string path = fx.Path("fields.txt").toStdString();
    rec.AnswerNextFile(path);
    v->m_checkWriteFields->click();
    QCOMPARE(v->m_nFieldFileMode, 2);
    v->m_checkWriteFields->click();
    QCOMPARE(v->m_nFieldFileMode, 0);
    QCOMPARE(v->m_strFieldFile, std::string("default.txt"));
    // A request serves one run: modes 2, 1, 1, then the closing call.
    form.SweepWavelength(3);
    rec.AnswerNextFile(path);
    v->m_checkWriteFields->click();
    QCOMPARE(v->m_strFieldFile, path);
    v->OnRun();
    std::vector<int> modes;
    for (const auto& c : form.solver.calls) modes.push_back(c.args.nFieldMode);
    QCOMPARE(modes, (std::vector<int>{2, 1, 1, -1}));
    QCOMPARE(form.solver.calls[0].args.strFieldFile, path);
    QVERIFY(!v->m_checkWriteFields->isChecked());
    QCOMPARE(v->m_nFieldFileMode, 0);
  }

  void solverSettingCommands() {
    kit::RecordingServices rec;
    Form form(fx);
    CMainFrame* frame = form.frame;
    QVERIFY(frame->RouteCommand(cmd::ID_METHOD_RK));
    QCOMPARE(form.doc->m_nMethod, 1);
    QCOMPARE(frame->MethodPane(), std::string("RK"));
    frame->UpdateCommandUI();
    QVERIFY(frame->Action(cmd::ID_METHOD_RK)->isChecked());
    QVERIFY(!frame->Action(cmd::ID_METHOD_AE)->isChecked());
    QVERIFY(frame->Action(cmd::ID_CONTROL_PARAMETERS)->isEnabled());
    frame->RouteCommand(cmd::ID_METHOD_BS);
    QCOMPARE(frame->MethodPane(), std::string("BS"));
    frame->RouteCommand(cmd::ID_ALLOW_GAIN);
    QCOMPARE(form.doc->m_bAllowGain, -1);
    QCOMPARE(g_materials.m_bAllowGain, -1);
    frame->RouteCommand(cmd::ID_ALLOW_GAIN);
    QCOMPARE(form.doc->m_bAllowGain, 0);
    QCOMPARE(g_materials.m_bAllowGain, 0);
    frame->RouteCommand(cmd::ID_RUN_256BIT);
    QCOMPARE(form.doc->m_nPrecision, 2);
    frame->UpdateCommandUI();
    QVERIFY(frame->Action(cmd::ID_RUN_256BIT)->isChecked());
    // A run takes the settings of its start: method and precision reach the solver.
    form.view->OnRun();
    QCOMPARE(form.solver.allocPrecision, 2);
    QCOMPARE(form.solver.calls[0].args.nMethod, 2);
    frame->ActivateTab(CMainFrame::TAB_RUN);

    // Control parameters: OK copies both values back.
    WhenModal<CCntlParams>([](CCntlParams* dlg) {
      QCOMPARE(dlg->m_editMaxThickness->text(), QString("0.7"));
      QCOMPARE(dlg->m_editRelError->text(), QString("0.001"));
      dlg->m_editMaxThickness->setText("0.5");
      dlg->m_editRelError->setText("1e-15");
      dlg->m_btnOK->click();
    });
    frame->RouteCommand(cmd::ID_CONTROL_PARAMETERS);
    QCOMPARE(form.doc->m_dMaxThickness, 0.5);
    QCOMPARE(form.doc->m_dRelError, 1e-15);
    // Cancel after editing changes nothing.
    WhenModal<CCntlParams>([](CCntlParams* dlg) {
      dlg->m_editMaxThickness->setText("2");
      dlg->m_btnCancel->click();
    });
    frame->RouteCommand(cmd::ID_CONTROL_PARAMETERS);
    QCOMPARE(form.doc->m_dMaxThickness, 0.5);
    QVERIFY(rec.messages.empty());
  }

  void controlParametersRefuseOutOfRangeValues_data() {
    QTest::addColumn<QString>("maxThickness");
    QTest::addColumn<QString>("relError");
    QTest::addColumn<QString>("message");
    QTest::newRow("12") << "12" << "0.001" << "Enter a number between 0 and 10.";
    QTest::newRow("0") << "0" << "0.001" << "Max Thickness must be > 0.";
    QTest::newRow("1e-16") << "0.7" << "1e-16" << "Enter a number between 9.9999e-16 and 0.10001.";
    QTest::newRow("text") << "0.7" << "x" << "Enter a number.";
    QTest::newRow("ok") << "10" << "0.10001" << "";
  }
  void controlParametersRefuseOutOfRangeValues() {
    QFETCH(QString, maxThickness);
    QFETCH(QString, relError);
    QFETCH(QString, message);
    kit::RecordingServices rec;
    CCntlParams dlg;
    dlg.m_dMaxThickness = 0.7;
    dlg.m_dRelError = 0.001;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("Control Parameters"));
    dlg.m_editMaxThickness->setText(maxThickness);
    dlg.m_editRelError->setText(relError);
    dlg.m_btnOK->click();
    if (message.isEmpty()) {
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.m_dMaxThickness, 10.0);
      QVERIFY(rec.messages.empty());
    } else {
      QVERIFY(dlg.isVisible());
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(QString::fromStdString(rec.LastText()), message);
    }
  }

 private:
  AppFixture fx;
};

QTEST_MAIN(RunTabTest)
#include "run_tab_test.moc"
