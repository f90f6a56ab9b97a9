// The Edit menu's Undo and Redo on the grid tabs ("Listing/RUN", "GA") and the Results
// tab: an inserted or removed row, with the formulas it moved, is one step; a refused
// RUN or RUN GA and the cell buttons keep the history.
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <string>

#include "../sweep/SweepTestUtil.h"
#include "ShellTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/RecordingServices.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ga/RandomSource.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/ListingGridView.h"
#include "runs/ui/ResultsTabView.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"

class GridTabsUndoTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    RegisterListingTab();
    RegisterGATab();
    RegisterResultsTab();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() {
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_LISTING_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RESULTS, nullptr);
  }

  // A formula below the inserted row follows it (the Results grid stores "=" texts as
  // they are); Undo puts row and formula back at once, Redo does both again; removing
  // the row the formula used shows "#REF!" until it is undone.
  void insertAndRemoveAreOneStep_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<std::string>("moved");
    QTest::addColumn<std::string>("removed");
    QTest::newRow("Listing/RUN") << int(CMainFrame::TAB_LISTING_RUN) << std::string("=B40*2")
                                 << std::string("=#REF!*2");
    QTest::newRow("GA") << int(CMainFrame::TAB_GA) << std::string("=B40*2") << std::string("=#REF!*2");
    QTest::newRow("Results") << int(CMainFrame::TAB_RESULTS) << std::string("=B39*2")
                             << std::string("=B39*2");
  }
  void insertAndRemoveAreOneStep() {
    QFETCH(int, tab);
    QFETCH(std::string, moved);
    QFETCH(std::string, removed);
    QPointer<CMainFrame> frame = fx.app->OnFileNew();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    frame->ActivateTab(tab);
    QWidget* page = frame->TabView(tab);
    auto* view = dynamic_cast<CTabView*>(page);
    QVERIFY(view);
    CGridTabCommands* commands = nullptr;
    kit::GridModel* grid = nullptr;
    if (auto* listing = dynamic_cast<CListingGridView*>(page)) {
      commands = &listing->GridCommands();
      grid = listing->Grid();
    } else if (auto* results = dynamic_cast<CResultsTabView*>(page)) {
      commands = &results->GridCommands();
      grid = &ResultsGridOf(*doc);
    }
    QVERIFY(commands && grid && commands->ActiveState());
    grid->SetRowCount(std::max(grid->RowCount(), 45));
    grid->SetColCount(std::max(grid->ColCount(), 8));
    grid->SetCellText(39, 2, "21");
    grid->SetCellText(42, 3, "=B39*2");
    grid->ClearUndo();
    const int rows = grid->RowCount();
    kit::GridViewState& state = *commands->ActiveState();
    state.SetCurrentCell(kit::CellPos{35, 1});
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_INSERT_ROW, nullptr));
    QCOMPARE(grid->RowCount(), rows + 1);
    QCOMPARE(grid->GetCellInput(43, 3), moved);
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(grid->RowCount(), rows);
    QCOMPARE(grid->GetCellInput(42, 3), std::string("=B39*2"));
    QCOMPARE(grid->GetCellText(42, 3), std::string(grid->IsEvaluating() ? "42" : "=B39*2"));
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REDO, nullptr));
    QCOMPARE(grid->GetCellInput(43, 3), moved);
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));

    state.SetSelection({kit::CellRange::Rows(39, 39)});
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REMOVE_ROWS, nullptr));
    QCOMPARE(grid->GetCellInput(41, 3), removed);
    if (grid->IsEvaluating()) QCOMPARE(grid->GetCellText(41, 3), std::string("#REF!"));
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(grid->GetCellInput(42, 3), std::string("=B39*2"));
    QCOMPARE(grid->GetCellInput(39, 2), std::string("21"));
    QVERIFY(!grid->CanUndo());
    doc->SetModifiedFlag(false);
    delete frame;
  }

  // The user's edit, then a click on a button: a run refused by its checks computes
  // nothing and keeps the history, so Undo takes the edit back and RUN then runs with
  // the numbers of before; "Increment", "Decrement" and "GA test" are steps of their
  // own, and the edit before them stays in the history.
  void refusalsAndButtonsKeepTheHistory_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("run");
    const int listing = int(CMainFrame::TAB_LISTING_RUN), ga = int(CMainFrame::TAB_GA);
    QTest::newRow("RUN after a removed row") << listing << "remove row" << "RUN" << true;
    QTest::newRow("RUN the wrong way") << listing << "stop below start" << "RUN" << true;
    QTest::newRow("Increment") << listing << "note" << "Increment" << false;
    QTest::newRow("Decrement") << listing << "note" << "Decrement" << false;
    QTest::newRow("RUN GA after a removed row") << ga << "remove row" << "RUN GA" << true;
    QTest::newRow("GA test") << ga << "note" << "GA test" << false;
  }
  void refusalsAndButtonsKeepTheHistory() {
    QFETCH(int, tab);
    QFETCH(QString, edit);
    QFETCH(QString, button);
    QFETCH(bool, run);
    kit::RecordingServices rec;
    sweeptest::FakeSolver1D solver;
    QPointer<CMainFrame> frame = fx.app->OnFileNew();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    frame->ActivateTab(tab);
    auto* view = dynamic_cast<CListingGridView*>(frame->TabView(tab));
    QVERIFY(view);
    view->SetSolver(&solver);
    solver.vecSize = 8;
    doc->m_arLayers = {sweeptest::Layer(0.5, {0.5, 0.5}, {2, 0}), sweeptest::Layer(0.25, {1.0}, {1})};
    doc->m_nOrders = 1;
    doc->m_nRealParams = 1;
    doc->m_nPopulation = 5;
    doc->m_nMaxIterations = 1;
    doc->m_nStrategy = 6;
    doc->m_arGoalOrder = {1};
    doc->m_arGoalType = {1};
    doc->m_arGoalValue = {0.3};
    doc->m_arGoalWeight = {1};
    runs::ga::SeedRandom(5);
    view->Layout();
    kit::GridModel& grid = *view->Grid();
    kit::GridViewState& state = *view->GridCommands().ActiveState();
    auto click = [&](const QString& caption) {
      for (int r = 1; r <= grid.RowCount(); ++r)
        for (int c = 1; c <= grid.ColCount(); ++c)
          if (grid.GetCellStyle(r, c).Caption() == caption.toStdString()) {
            if (auto* l = dynamic_cast<CGratingListingView*>(view)) l->OnButtonClicked(r, c);
            if (auto* g = dynamic_cast<CGAListingView*>(view)) g->OnButtonClicked(r, c);
            return true;
          }
      return false;
    };
    auto cells = [&] {
      std::vector<std::string> out;
      for (int r = 1; r <= grid.RowCount(); ++r)
        for (int c = 1; c <= grid.ColCount(); ++c) out.push_back(grid.GetCellInput(r, c));
      return out;
    };
    // The first block's width follows the free parameter (the formula).
    const std::string formula = tab == int(CMainFrame::TAB_GA) ? "=F5/100+0.4" : "=D5/100+0.4";
    QVERIFY(grid.EditCell(14, 2, formula));
    const std::vector<std::string> edited = cells();
    int steps = 1;
    if (edit == "remove row") {
      state.SetSelection({kit::CellRange::Rows(20, 20)});  // the second layer's thickness
      QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REMOVE_ROWS, nullptr));
    } else if (edit == "stop below start") {
      QVERIFY(grid.EditCell(5, 6, "-5"));
    } else {
      QVERIFY(grid.EditCell(31, 8, "note"));
      steps = 2;  // the note, then the button's own step
    }
    const std::vector<std::string> before = cells();
    QVERIFY(click(button));
    if (run) {
      QTRY_VERIFY(!rec.messages.empty() || !solver.calls.empty());
      QTRY_VERIFY(!view->IsRunning());
      QVERIFY(solver.calls.empty());
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(cells(), before);
    }
    QVERIFY(grid.CanUndo());
    for (int i = 0; i < steps; ++i) QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(cells(), edited);
    QCOMPARE(grid.GetCellInput(14, 2), formula);
    if (run) {
      rec.Clear();
      QVERIFY(click(button));
      QTRY_VERIFY(!solver.calls.empty() || !rec.messages.empty());
      QTRY_VERIFY(!view->IsRunning());
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
      QVERIFY(!solver.calls.empty());
      // The first block ends at the formula's width: 0.4 at the parameter's start (the
      // sweep's D5 = 0) or above it (a GA trial's F5 from 0 to 1).
      const double edge = solver.calls.front().vec.at(7);  // element 3L + 2 of the vector
      QVERIFY2(edge >= 0.4 && edge <= 0.41, std::to_string(edge).c_str());
    }
    doc->SetModifiedFlag(false);
    delete frame;
  }

  // "Copy/Update" (and the Edit menu's "Make grid current") replacing a refused value:
  // the replacement is an undo step of its own, and the edits before it stay in the
  // history, on either listing tab.
  void aReplacedValueKeepsTheHistory_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("button");
    QTest::newRow("Listing/RUN Copy/Update") << int(CMainFrame::TAB_LISTING_RUN) << true;
    QTest::newRow("Listing/RUN Make grid current") << int(CMainFrame::TAB_LISTING_RUN) << false;
    QTest::newRow("GA Copy/Update") << int(CMainFrame::TAB_GA) << true;
  }
  void aReplacedValueKeepsTheHistory() {
    QFETCH(int, tab);
    QFETCH(bool, button);
    kit::RecordingServices rec;
    QPointer<CMainFrame> frame = fx.app->OnFileNew();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    frame->ActivateTab(tab);
    auto* view = dynamic_cast<CListingGridView*>(frame->TabView(tab));
    QVERIFY(view && view->Grid());
    kit::GridModel& grid = *view->Grid();
    grid.ClearUndo();
    const std::string wavelength = grid.GetCellInput(6, 2);
    QVERIFY(grid.EditCell(20, 8, "note"));
    QVERIFY(grid.EditCell(6, 2, "0"));
    if (button) {
      bool clicked = false;
      for (int r = 1; r <= grid.RowCount() && !clicked; ++r)
        for (int c = 1; c <= grid.ColCount() && !clicked; ++c)
          if (grid.GetCellStyle(r, c).Caption() == "Copy/Update") {
            if (auto* l = dynamic_cast<CGratingListingView*>(view)) l->OnButtonClicked(r, c);
            if (auto* g = dynamic_cast<CGAListingView*>(view)) g->OnButtonClicked(r, c);
            clicked = true;
          }
      QVERIFY(clicked);
    } else {
      QVERIFY(view->OnCmdMsg(cmd::ID_GRID_MAKE_CURRENT, nullptr));
    }
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rec.LastText()), QStringLiteral("Wavelength must be > 0., setting = 1."));
    QCOMPARE(grid.GetCellInput(6, 2), std::string("1."));
    QCOMPARE(doc->m_dWavelength, 1.0);
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(grid.GetCellInput(6, 2), std::string("0"));
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(grid.GetCellInput(6, 2), wavelength);
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_UNDO, nullptr));
    QCOMPARE(grid.GetCellInput(20, 8), std::string());
    QVERIFY(!grid.CanUndo());
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REDO, nullptr));
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REDO, nullptr));
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_REDO, nullptr));
    QCOMPARE(grid.GetCellInput(6, 2), std::string("1."));
    QCOMPARE(grid.GetCellInput(20, 8), std::string("note"));
    doc->SetModifiedFlag(false);
    delete frame;
  }

 private:
  AppFixture fx;
};

QTEST_MAIN(GridTabsUndoTest)
#include "grid_tabs_undo_test.moc"
