// The Edit menu's Undo and Redo on the grid tabs ("Listing/RUN", "GA") and the Results
// tab: an inserted or removed row, with the formulas it moved, is one step.
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <string>

#include "ShellTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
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

 private:
  AppFixture fx;
};

QTEST_MAIN(GridTabsUndoTest)
#include "grid_tabs_undo_test.moc"
