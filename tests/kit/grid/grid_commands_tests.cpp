/*
 * Exercises the commands a user runs on a grid: zooming, inserting and removing lines, styling,
 * covering, freezing, searching and dropping dragged blocks. Tests of selection commands put a
 * current cell or selection into a GridViewState, run the command on it, and read the outcome back
 * from the GridModel beneath. The drop tests work on the model alone, since block and target are
 * passed in. Row 0 and column 0 hold headers, so data starts at 1. Many tests finish with Undo,
 * because a command must leave one history step, or none when it refuses.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/FormulaReferences.h"
#include "kit/grid/GridCommands.h"
#include "kit/grid/GridFind.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"

namespace kit {
namespace {

// Gives each cell a text that names its origin, so that after an insert or removal the text tells
// which cell moved there. Both loops start at 0 and include the count itself: Fill(g, 2, 3) writes
// 3 x 4 cells, headers among them.
void Fill(GridModel& g, int rows, int cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

TEST(GridCommands, ZoomSequences) {
  GridModel g;
  GridViewState v(g);
  std::vector<int> in;
  for (int i = 0; i < 13; ++i) {
    ZoomIn(v);
    in.push_back(v.Zoom());
  }
  // Each step is the last whole percentage times 1.1 with the fraction dropped: 121 gives 133.1
  // and so 133, 146 gives 160.6 and so 160. The step after 309 would be 339, which is refused, so
  // the value repeats.
  EXPECT_EQ(in, std::vector<int>({110, 121, 133, 146, 160, 176, 193, 212, 233, 256, 281, 309, 309}));
  EXPECT_FALSE(CanZoomIn(v));
  // Back to 100 first, or the series below would start from 309.
  Unzoom(v);
  EXPECT_EQ(v.Zoom(), 100);
  std::vector<int> out;
  for (int i = 0; i < 10; ++i) {
    ZoomOut(v);
    out.push_back(v.Zoom());
  }
  // Zooming out is a division by 1.1, again without the fraction: 90 / 1.1 = 81.8 gives 81. It is
  // not a cut of 10 percent, which would take 81 to 72. From 40 the next value would be 36, so the
  // zoom stays.
  EXPECT_EQ(out, std::vector<int>({90, 81, 73, 66, 60, 54, 49, 44, 40, 40}));
  EXPECT_FALSE(CanZoomOut(v));
  EXPECT_TRUE(CanZoomIn(v));
}

// The place is taken from the selection first, then from the current cell, then from the end of
// the grid. The result is the number of the new line, and the lines from there on move up by one.
TEST(GridCommands, InsertRowPositions) {
  {  // nothing selected, no current cell: after the last row
    GridModel g;
    GridViewState v(g);
    Fill(g, 10, 3);
    EXPECT_EQ(InsertRowAtSelection(v), 11);
    EXPECT_EQ(g.RowCount(), 11);
    EXPECT_EQ(g.GetCellText(10, 1), "10,1");
    EXPECT_EQ(g.GetCellText(11, 1), "");
  }
  {  // the current cell in row 7: before row 7, the current cell follows its row
    GridModel g;
    GridViewState v(g);
    Fill(g, 10, 3);
    v.SetCurrentCell(CellPos{7, 2});
    EXPECT_EQ(InsertRowAtSelection(v), 7);
    EXPECT_EQ(g.GetCellText(7, 1), "");
    EXPECT_EQ(g.GetCellText(8, 1), "7,1");
    EXPECT_EQ(v.CurrentCell(), (CellPos{8, 2}));
  }
  {  // rows 3..5 selected: before row 3, the current cell moves to row 4
    GridModel g;
    GridViewState v(g);
    Fill(g, 10, 3);
    v.SetCurrentCell(CellPos{9, 3});
    v.SetSelection({CellRange::Rows(3, 5)});
    EXPECT_EQ(InsertRowAtSelection(v), 3);
    EXPECT_EQ(g.GetCellText(4, 1), "3,1");
    // The current cell stood in row 9 and does not simply shift to 10: it is set to the row after
    // the new one, 3 + 1 = 4, and keeps its column.
    EXPECT_EQ(v.CurrentCell(), (CellPos{4, 3}));
  }
  {  // a selection of whole columns (top row 0): never before row 1
    GridModel g;
    GridViewState v(g);
    Fill(g, 4, 3);
    v.SetSelection({CellRange::Cols(2, 2)});
    EXPECT_EQ(InsertRowAtSelection(v), 1);
    EXPECT_EQ(g.GetCellText(0, 1), "0,1");
    EXPECT_EQ(g.GetCellText(2, 1), "1,1");
  }
  {  // columns the same way
    GridModel g;
    GridViewState v(g);
    Fill(g, 2, 5);
    v.SetSelection({CellRange::Cells(1, 3, 2, 4)});
    v.SetCurrentCell(CellPos{2, 1});
    EXPECT_EQ(InsertColAtSelection(v), 3);
    EXPECT_EQ(g.GetCellText(1, 4), "1,3");
    // The current column becomes 3 + 1 = 4 even though the cell stood in column 1, left of the
    // insertion, where nothing shifted.
    EXPECT_EQ(v.CurrentCell(), (CellPos{2, 4}));
  }
}

TEST(GridCommands, ClearGridKeepsHeaderAndFirstRowAndAddsAnEmptyRow) {
  GridModel g;
  Fill(g, 40, 5);
  ClearGridRows(g);
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.ColCount(), 5);
  EXPECT_EQ(g.GetCellText(0, 3), "0,3");
  EXPECT_EQ(g.GetCellText(1, 3), "1,3");
  EXPECT_EQ(g.GetCellText(2, 3), "");
  // The steps recorded by Fill are still in the history, so getting 40 rows and the last text back
  // with a single Undo shows that dropping the old rows and adding the empty one were recorded
  // together.
  EXPECT_TRUE(g.Undo());  // one undo step
  EXPECT_EQ(g.RowCount(), 40);
  EXPECT_EQ(g.GetCellText(40, 5), "40,5");
}

// A range of cells is enough here, unlike for RemoveSelectedRows: cells (3,2) to (5,4) take out
// rows 3, 4 and 5 entirely, including the columns the range does not touch.
TEST(GridCommands, ClearSelectionRemovesTheRowsOfOneRange) {
  const struct {
    std::vector<CellRange> selection;
    int removed;
    // The text of cell (3,1) afterwards: "6,1" when rows 3..5 went and row 6 moved up, "3,1" when
    // row 3 was left alone, and empty when no row 3 exists any more, since reading outside the
    // grid gives an empty text.
    const char* row3after;
  } cases[] = {
      {{CellRange::Cells(3, 2, 5, 4)}, 3, "6,1"},
      {{CellRange::Rows(3, 5)}, 3, "6,1"},
      {{CellRange::Cells(3, 2, 5, 4), CellRange::Cell(8, 1)}, 0, "3,1"},  // two ranges: nothing
      {{}, 0, "3,1"},
      {{CellRange::Cols(2, 3)}, 10, ""},  // whole columns: every data row
      {{CellRange::Cells(9, 1, 14, 1)}, 2, "3,1"},  // limited to the row count
  };
  for (const auto& c : cases) {
    GridModel g;
    GridViewState v(g);
    Fill(g, 10, 4);
    v.SetSelection(c.selection);
    EXPECT_EQ(RemoveRowsOfSelection(v), c.removed);
    EXPECT_EQ(g.RowCount(), 10 - c.removed);
    EXPECT_EQ(g.GetCellText(3, 1), c.row3after);
  }
}

TEST(GridCommands, RemoveRowsAndColumnsNeedOneWholeRange) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 6, 6);
  v.SetSelection({CellRange::Rows(2, 3), CellRange::Rows(5, 5)});
  EXPECT_FALSE(CanRemoveSelectedRows(v));
  EXPECT_EQ(RemoveSelectedRows(v), 0);
  // Cells that span only some of the columns are not whole rows, so the command refuses rather
  // than take more than the user marked.
  v.SetSelection({CellRange::Cells(2, 2, 3, 3)});
  EXPECT_FALSE(CanRemoveSelectedRows(v));
  v.SetSelection({CellRange::Cells(2, 0, 3, 6)});  // includes the row headers
  EXPECT_TRUE(CanRemoveSelectedRows(v));
  EXPECT_EQ(RemoveSelectedRows(v), 2);
  EXPECT_EQ(g.GetCellText(2, 1), "4,1");
  // The whole table counts as whole rows too. Two of the six rows are gone already, so four are
  // removed, and header row 0 is neither counted nor taken.
  v.SetSelection({CellRange::Table()});
  EXPECT_EQ(RemoveSelectedRows(v), 4);
  EXPECT_EQ(g.RowCount(), 0);
  v.SetSelection({CellRange::Cols(2, 3)});
  EXPECT_TRUE(CanRemoveSelectedCols(v));
  EXPECT_EQ(RemoveSelectedCols(v), 2);
  // With no data rows left, the header row is the place to see the shift: columns 2 and 3 went, so
  // the header of column 4 now stands at 2.
  EXPECT_EQ(g.GetCellText(0, 2), "0,4");
}

TEST(GridCommands, BoldFollowsTheAnchorForEveryCell) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 5, 5);
  g.SetCellStyle(2, 2, CellStyle().SetBold(true));
  v.SetSelection({CellRange::Cells(2, 2, 3, 3), CellRange::Cell(5, 5)});
  // The anchor is (2,2), the one bold cell. The toggle gives the whole selection the opposite of
  // the anchor's state instead of flipping each cell, so (5,5), which was plain, stays plain and
  // does not turn bold.
  EXPECT_TRUE(AnchorHasFont(v, FontAttr::Bold));
  ASSERT_TRUE(ToggleFont(v, FontAttr::Bold));
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 3}, {5, 5}}) EXPECT_FALSE(g.EffectiveStyle(r, c).Bold());
  ASSERT_TRUE(ToggleFont(v, FontAttr::Bold));
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 3}, {5, 5}}) EXPECT_TRUE(g.EffectiveStyle(r, c).Bold());
  EXPECT_FALSE(g.EffectiveStyle(4, 4).Bold());
  // Several ranges are one undo step.
  ASSERT_TRUE(g.Undo());
  // Only the second toggle is taken back, for both ranges at once, which leaves the plain state
  // that the first toggle made.
  EXPECT_FALSE(g.EffectiveStyle(5, 5).Bold());
  EXPECT_FALSE(g.EffectiveStyle(2, 3).Bold());

  ASSERT_TRUE(AlignSelection(v, HAlign::Right));
  EXPECT_TRUE(AnchorHasAlignment(v, HAlign::Right));
  // No current cell was set, so without a selection there is no anchor to read a state from, and
  // the toggle returns false.
  v.ClearSelection();
  EXPECT_FALSE(AnchorCell(v));
  EXPECT_FALSE(ToggleFont(v, FontAttr::Italic));
}

TEST(GridCommands, StyleOnSeveralRangesRollsBackWhenOneFails) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 5, 5);
  g.SetCellStyle(5, 5, CellStyle().SetReadOnly(true));
  // The range that may be changed comes first and the read-only cell last, so work done on the
  // first range must be given up when the second is refused.
  v.SetSelection({CellRange::Cells(1, 1, 2, 2), CellRange::Cell(5, 5)});
  EXPECT_FALSE(ApplyStyleToSelection(v, CellStyle().SetItalic(true), StyleMode::Override, false));
  EXPECT_FALSE(g.EffectiveStyle(1, 1).Italic());
  // A rollback is not an Undo: the abandoned change must not be offered for Redo.
  EXPECT_FALSE(g.CanRedo());
}

TEST(GridCommands, ClearEmptiesValuesAndOwnStylesWithWidening) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 4, 4);
  // Bold belongs to the cell itself and italic to its row. Clearing drops only the cell's own
  // layer, so the effective style still finds the italic underneath.
  g.SetCellStyle(2, 2, CellStyle().SetBold(true));
  g.SetRowStyle(2, CellStyle().SetItalic(true));
  v.SetSelection({CellRange::Rows(2, 2)});
  ASSERT_TRUE(ClearSelectedCells(v));
  EXPECT_EQ(g.GetCellText(2, 1), "");
  EXPECT_EQ(g.GetCellText(2, 0), "2,0");  // the row header stays
  EXPECT_FALSE(g.EffectiveStyle(2, 2).Bold());
  EXPECT_TRUE(g.EffectiveStyle(2, 2).Italic());  // the row's base style stays
  EXPECT_EQ(g.GetCellText(3, 1), "3,1");
}

TEST(GridCommands, CoverCellsTakesTheFirstRangeOnly) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 8, 8);
  v.SetSelection({CellRange::Cells(2, 2, 3, 4), CellRange::Cells(6, 6, 7, 7)});
  ASSERT_TRUE(CanCoverCells(v));
  ASSERT_TRUE(CoverSelection(v));
  // Covering uses up the selection, including the second range, which was ignored.
  EXPECT_TRUE(v.Selection().empty());
  ASSERT_EQ(g.Covers().size(), 1u);
  EXPECT_EQ(g.Covers()[0], CellRange::Cells(2, 2, 3, 4));
  // Cell (3,3) is inside the cover but not its top left corner: the cover is found from whichever
  // of its cells is current.
  v.SetCurrentCell(CellPos{3, 3});
  EXPECT_TRUE(CanRemoveCovering(v));
  EXPECT_TRUE(RemoveCoveringAtCurrent(v));
  EXPECT_TRUE(g.Covers().empty());
  v.SetSelection({CellRange::Rows(1, 2)});
  EXPECT_FALSE(CanCoverCells(v));
}

TEST(GridCommands, FreezeAndFit) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 10, 10);
  EXPECT_FALSE(CanFreezeRows(v));
  v.SetSelection({CellRange::Cells(2, 3, 4, 5)});
  ASSERT_TRUE(FreezeRows(v));
  ASSERT_TRUE(FreezeCols(v));
  // Freezing reaches from the first line through the far edge of the selection: rows 2..4 freeze 4
  // rows, columns 3..5 freeze 5 columns.
  EXPECT_EQ(v.FrozenRows(), 4);
  EXPECT_EQ(v.FrozenCols(), 5);
  UnfreezeRows(v);
  EXPECT_FALSE(CanUnfreezeRows(v));

  // The cover meets the selection only in cell (4,5), yet it stretches the rows to fit from 2..4
  // to 2..6.
  g.SetCoveredCells(CellRange::Cells(4, 5, 6, 5));
  v.SetSelection({CellRange::Cells(2, 3, 4, 5)});
  ASSERT_TRUE(FitSelection(v, true, [](int row) { return std::optional<int>(10 + row); }));
  for (int r = 2; r <= 6; ++r) EXPECT_EQ(g.RowHeight(r), 10 + r);  // widened to the cover
  // A height of 0 means that no height was set for the row.
  EXPECT_EQ(g.RowHeight(7), 0);
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.RowHeight(3), 0);
  // The measuring function has no answer for column 4. By then column 3 may have its new width of
  // 50, so the failure must take that back as well.
  EXPECT_FALSE(FitSelection(v, false, [](int col) { return col == 4 ? std::nullopt : std::optional<int>(50); }));
  EXPECT_EQ(g.ColWidth(3), 0);  // rolled back
  // A commit hook that returns false stops the command, even though the measuring function has a
  // size for every row.
  v.SetCommitHook([] { return false; });
  EXPECT_FALSE(FitSelection(v, true, [](int) { return std::optional<int>(1); }));
}

TEST(GridCommands, ReadOnlyAndFormulaDisplayToggle) {
  GridModel g(true);
  ToggleReadOnly(g);
  EXPECT_TRUE(g.IsReadOnly());
  ToggleReadOnly(g);
  EXPECT_FALSE(g.IsReadOnly());
  ToggleFormulaDisplay(g);
  // The display is a number, not a flag: one toggle from its starting value sets it to 2.
  EXPECT_EQ(g.Params().formulaDisplay, 2);
  ToggleConstraintCheck(g);
  EXPECT_TRUE(g.Params().constraintCheck);
}

TEST(GridCommands, UserActionsWithoutChangeOnlyResetTheCurrentCellDisplay) {
  GridParams p;
  p.rowHeightTracking = 4 | 1;
  p.selectionMode = 8 | 64;
  p.moveCols = false;
  p.currentCellDisplay = 0;
  const auto boxes = UserActionBoxes(p);
  EXPECT_TRUE(boxes.at(169));
  EXPECT_FALSE(boxes.at(181));
  EXPECT_TRUE(boxes.at(185));
  EXPECT_TRUE(boxes.at(175));  // "Normal Cells" is bit 8
  EXPECT_FALSE(boxes.at(176));
  EXPECT_FALSE(boxes.at(172));
  GridParams back = ApplyUserActionBoxes(p, boxes);
  EXPECT_EQ(back.currentCellDisplay, 2);
  // The round trip through the boxes alters one field: the display of the current cell was 0 and
  // comes back as 2. With that put back, comparing the whole struct shows that no other parameter
  // was lost.
  back.currentCellDisplay = p.currentCellDisplay;
  EXPECT_EQ(back, p);

  auto changed = boxes;
  changed[182] = true;  // single-selection list box
  // Each box touches its own bit and leaves the others: 169 off takes 1 from the tracking value 5,
  // leaving 4, and 176 on adds 4 to the selection mode 72, making 76.
  changed[169] = false;
  changed[176] = true;
  back = ApplyUserActionBoxes(p, changed);
  EXPECT_EQ(back.specialMode, 1);
  EXPECT_EQ(back.currentCellDisplay, 1);
  EXPECT_EQ(back.rowHeightTracking, 4);
  EXPECT_EQ(back.selectionMode, 8 | 64 | 4);
}

// One drop of the block B1:C2 on a 4 x 4 grid. The target names the cell that takes the block's
// top left corner, and dropped is what DropCells must return.
struct DropCase {
  const char* name;
  int toRow, toCol;
  bool copy;
  bool dropped;
  // Rows 1..4 of columns 1..4 after the drop ("." for an empty cell).
  std::vector<std::string> rows;
};

// Test names carry the case's name.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class GridDropCells : public ::testing::TestWithParam<DropCase> {};

TEST_P(GridDropCells, ABlockMovesOrIsCopiedInOneUndoStep) {
  const DropCase& d = GetParam();
  GridModel g(true);
  g.SetRowCount(4);
  g.SetColCount(4);
  // The block B1:C2 holds two numbers, a text and a formula of the cell beside it.
  g.SetCellText(1, 2, "1");
  g.SetCellText(1, 3, "2");
  g.SetCellText(2, 2, "x");
  g.SetCellText(2, 3, "=B1+10");
  g.SetCellStyle(1, 2, CellStyle().SetBold(true));
  // A formula outside the block that refers into it. C2 shows 1 + 10 = 11, so this shows 22, and
  // it can only go on doing so after a move if its reference follows C2 to the new place.
  g.SetCellText(4, 4, "=C2*2");
  g.Recalculate();
  // Without this, the setup would count as history, and the checks that a refused drop records
  // nothing would fail.
  g.ClearUndo();
  auto picture = [&g] {
    std::vector<std::string> rows;
    for (int r = 1; r <= 4; ++r) {
      std::string line;
      for (int c = 1; c <= 4; ++c) {
        const std::string t = g.GetCellText(r, c);
        line += (c > 1 ? " " : "") + (t.empty() ? std::string(".") : t);
      }
      rows.push_back(line);
    }
    return rows;
  };
  const std::vector<std::string> before = picture();
  // When the target overlaps the source, a cell can be both: dropped at C2, the block puts B1's
  // value where its own formula stood, so that formula must not be lost before it has moved. Two
  // rows dropped at row 4 of 4 do not fit and are refused.
  EXPECT_EQ(DropCells(g, CellRange::Cells(1, 2, 2, 3), d.toRow, d.toCol, d.copy), d.dropped);
  EXPECT_EQ(picture(), d.rows);
  if (!d.dropped) {
    EXPECT_FALSE(g.CanUndo());
    return;
  }
  // The bold style went with the value.
  EXPECT_TRUE(g.GetCellStyle(d.toRow, d.toCol).Bold());
  EXPECT_EQ(g.GetCellStyle(1, 2).Bold(), d.copy || (d.toRow == 1 && d.toCol == 2));
  EXPECT_EQ(g.UndoDescription(), d.copy ? "Copy Cells" : "Move Cells");
  ASSERT_TRUE(g.Undo());
  // The cells, the styles and the rewritten references were all one step.
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(picture(), before);
}

// The case's name becomes part of the test name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Drops, GridDropCells,
    ::testing::Values(
        DropCase{"moveDown", 3, 2, false, true, {". . . .", ". . . .", ". 1 2 .", ". x 11 22"}},
        DropCase{"moveOverlapping", 2, 3, false, true, {". . . .", ". . 1 2", ". . x 11", ". . . 22"}},
        DropCase{"copy", 3, 1, true, true, {". 1 2 .", ". x 11 .", "1 2 . .", "x 11 . 22"}},
        DropCase{"pastTheEnd", 4, 3, false, false, {". 1 2 .", ". x 11 .", ". . . .", ". . . 22"}},
        DropCase{"ontoItself", 1, 2, false, false, {". 1 2 .", ". x 11 .", ". . . .", ". . . 22"}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// One drop on a grid with a covered block, together with the answer CheckDrop must give beforehand
// and the state expected afterwards.
struct CoverDropCase {
  const char* name;
  const char* block;  // the dragged block
  int toRow, toCol;
  bool copy;
  DropCheck check;
  // The covered blocks after the drop, and the texts of the cells a cover hides
  // that the drop must leave alone (E5, D6, E6).
  const char* covers;
  const char* hidden;
};

void PrintTo(const CoverDropCase& c, std::ostream* os) { *os << c.name; }

class GridDropCovers : public ::testing::TestWithParam<CoverDropCase> {};

// A 6 x 6 grid with D5:E6 covered; every cell but the ones the cover hides holds
// "r,c", the hidden ones nothing.
TEST_P(GridDropCovers, CoveredCellsTakeNoDropAndTravelWithTheirBlock) {
  const CoverDropCase& d = GetParam();
  GridModel g;
  Fill(g, 6, 6);
  for (const auto& [r, c] : {std::pair(5, 5), std::pair(6, 4), std::pair(6, 5)}) g.SetCellText(r, c, "");
  g.SetCoveredCells(CellRange::Cells(5, 4, 6, 5));
  g.ClearUndo();
  // Lists the covers in the model's own order, so that order is part of the expected text: a
  // copied cover follows its original, as in "D5:E6 A1:B2".
  auto covers = [&g] {
    std::string text;
    for (const CellRange& c : g.Covers()) {
      if (!text.empty()) text += ' ';
      text += RangeText(c);
    }
    return text;
  };
  // Three texts joined by bars, so "||" means that all are empty. When D5:E6 moves one column
  // right, E5 receives D5's text and the result is "5,4||".
  auto hidden = [&g] { return g.GetCellText(5, 5) + "|" + g.GetCellText(6, 4) + "|" + g.GetCellText(6, 5); };
  const CellRange block = *ParseRangeText(d.block);
  // The check must come before the drop, as it judges the grid as it stands. Refused goes with a
  // drop that returns false; the other answers let it through.
  EXPECT_EQ(CheckDrop(g, block, d.toRow, d.toCol, d.copy), d.check);
  const bool dropped = d.check != DropCheck::Refused;
  EXPECT_EQ(DropCells(g, block, d.toRow, d.toCol, d.copy), dropped);
  EXPECT_EQ(covers(), d.covers);
  EXPECT_EQ(hidden(), d.hidden);
  if (!dropped) {
    EXPECT_FALSE(g.CanUndo());
    return;
  }
  // One step takes back the cells and the covers.
  ASSERT_TRUE(g.Undo());
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(covers(), "D5:E6");
  EXPECT_EQ(g.GetCellText(5, 4), "5,4");
}

// A cover may travel whole but may not be split: C5:D6 holds half of D5:E6 and is refused, while
// C4:E6 holds all of it. Dropped at (1,1), that block goes up 3 and left 2, so the cover becomes
// B2:C3. A block may land on covered cells only if the cover is its own.
INSTANTIATE_TEST_SUITE_P(
    Drops, GridDropCovers,
    ::testing::Values(
        CoverDropCase{"ontoTheCover", "B2:C3", 5, 4, false, DropCheck::Refused, "D5:E6", "||"},
        CoverDropCase{"overlappingTheCover", "B2:C3", 4, 3, false, DropCheck::Refused, "D5:E6", "||"},
        CoverDropCase{"copiedOntoTheCover", "B2:C3", 5, 4, true, DropCheck::Refused, "D5:E6", "||"},
        CoverDropCase{"cuttingTheCover", "C5:D6", 1, 1, false, DropCheck::Refused, "D5:E6", "||"},
        CoverDropCase{"coverMovesWithItsBlock", "C4:E6", 1, 1, false, DropCheck::Replaces, "B2:C3", "||"},
        CoverDropCase{"coverMovesUp", "D5:E6", 1, 5, false, DropCheck::Replaces, "E1:F2", "||"},
        CoverDropCase{"coverMovesAcrossItsOwnPlace", "D5:E6", 5, 5, false, DropCheck::Replaces, "E5:F6", "5,4||"},
        CoverDropCase{"coverCopied", "D5:E6", 1, 1, true, DropCheck::Replaces, "D5:E6 A1:B2", "||"}),
    [](const ::testing::TestParamInfo<CoverDropCase>& info) { return std::string(info.param.name); });

TEST(GridCommands, ADropReplacesOnlyCellsThatHoldSomething) {
  GridModel g;
  g.SetRowCount(5);
  g.SetColCount(5);
  g.SetCellText(1, 1, "a");
  g.SetCellText(2, 1, "b");
  g.SetCellText(3, 3, "=A1*2");
  g.SetCellStyle(4, 1, CellStyle().SetBold(true));  // a style alone is nothing to lose
  const CellRange a1a2 = CellRange::Cells(1, 1, 2, 1);
  EXPECT_EQ(CheckDrop(g, a1a2, 1, 2, false), DropCheck::Free);
  EXPECT_EQ(CheckDrop(g, a1a2, 3, 1, false), DropCheck::Free);
  EXPECT_EQ(CheckDrop(g, a1a2, 2, 3, false), DropCheck::Replaces);  // C3 holds a formula
  // A move over its own cells loses nothing; a copy writes over them.
  EXPECT_EQ(CheckDrop(g, a1a2, 2, 1, false), DropCheck::Free);
  // A2 is source and target at once. The move carries its "b" on to A3, but the copy leaves "b" in
  // place and then writes "a" over it.
  EXPECT_EQ(CheckDrop(g, a1a2, 2, 1, true), DropCheck::Replaces);
  EXPECT_EQ(CheckDrop(g, a1a2, 1, 1, false), DropCheck::Refused);
  // Two rows starting at row 5 would need a row 6, which the grid does not have.
  EXPECT_EQ(CheckDrop(g, a1a2, 5, 1, false), DropCheck::Refused);
}

// References shift by the target minus the block's top left corner: (3,2) against (1,2) is two
// rows down and no columns across, so B1 becomes B3.
TEST(GridCommands, FormulasFollowADraggedBlock) {
  // B1:C2 dragged to B3:C4.
  const CellRange from = CellRange::Cells(1, 2, 2, 3);
  const std::pair<const char*, const char*> cases[] = {
      {"=B1+10", "=B3+10"},              // a cell of the block goes with it
      {"=$B$1*2", "=$B$3*2"},            // "$" signs stay
      {"=SUM(B1:C2)", "=SUM(B3:C4)"},    // a range inside the block goes with it
      {"=SUM(C2:B1)", "=SUM(C4:B3)"},    // written either way round
      {"=SUM(A1:B2)", "=SUM(A1:B2)"},    // a range reaching outside stays
      {"=B4+1", "=#REF!+1"},             // the block covers what B4 held
      {"=D9+A1", "=D9+A1"},
  };
  for (const auto& [before, after] : cases) EXPECT_EQ(MoveBlockReferences(before, from, 3, 2), after) << before;
  EXPECT_EQ(MoveBlockReferences("=B1", from, 1, 2), "=B1");  // not moved
  // In the grid: a named range inside the block goes with it, one reaching out stays.
  GridModel g(true);
  Fill(g, 5, 4);
  ASSERT_TRUE(g.Formulas()->DefineName("inside", CellRange::Cells(1, 2, 2, 2)));
  ASSERT_TRUE(g.Formulas()->DefineName("across", CellRange::Cells(1, 1, 2, 2)));
  g.SetCellText(5, 4, "=SUM(inside)+B4");
  ASSERT_TRUE(DropCells(g, from, 3, 2, false));
  // The formula keeps the word "inside"; it is the range behind the name that moved, from B1:B2 to
  // B3:B4.
  EXPECT_EQ(*g.Formulas()->LookupName("inside"), CellRange::Cells(3, 2, 4, 2));
  EXPECT_EQ(*g.Formulas()->LookupName("across"), CellRange::Cells(1, 1, 2, 2));
  // The block landed on B3:C4 and replaced what B4 held, so that reference has no cell left to
  // mean, and the cell reports an error.
  EXPECT_EQ(g.GetCellInput(5, 4), "=SUM(inside)+#REF!");
  EXPECT_EQ(g.GetCellError(5, 4), FormulaError::Ref);
}

TEST(GridCommands, DropRefusesReadOnlyGridsAndProtectedCells) {
  GridModel g;
  Fill(g, 4, 4);
  g.SetReadOnly(true);
  EXPECT_FALSE(DropCells(g, CellRange::Cells(1, 1, 2, 2), 3, 3, false));
  g.SetReadOnly(false);
  g.SetCellStyle(4, 4, CellStyle().SetReadOnly(true));
  EXPECT_FALSE(DropCells(g, CellRange::Cells(1, 1, 2, 2), 3, 3, false));  // the target holds it
  EXPECT_FALSE(DropCells(g, CellRange::Cells(3, 3, 4, 4), 1, 1, false));  // a move would empty it
  EXPECT_TRUE(DropCells(g, CellRange::Cells(3, 3, 4, 4), 1, 1, true));    // a copy leaves it
  // The copy from (3,3) to (1,1) shifts by two each way, so (4,4) lands at (2,2). The refused
  // moves before it changed nothing.
  EXPECT_EQ(g.GetCellText(2, 2), "4,4");
  EXPECT_FALSE(DropCells(g, CellRange::Rows(1, 2), 3, 1, false));  // whole rows move by their headers
  EXPECT_FALSE(DropCells(g, CellRange::Cells(0, 1, 1, 1), 2, 1, false));  // no header cells
}

TEST(GridFind, FindReplaceAndFindAgain) {
  GridModel g;
  GridViewState v(g);
  g.SetRowCount(3);
  g.SetColCount(3);
  g.SetCellText(1, 2, "Layer");
  g.SetCellText(2, 1, "LAYER");
  g.SetCellText(3, 3, "player");
  g.SetCellText(0, 1, "layer header");  // headers are not searched
  FindOptions o;
  o.text = "layer";
  // Unless told otherwise, the search ignores case and accepts a match inside a longer text, so
  // "LAYER" and "player" are hits too. It goes row by row from the first data cell, and FindAgain
  // continues from the current cell with the same options.
  ASSERT_TRUE(Find(v, o));
  EXPECT_EQ(v.CurrentCell(), (CellPos{1, 2}));
  ASSERT_TRUE(FindAgain(v));
  EXPECT_EQ(v.CurrentCell(), (CellPos{2, 1}));
  ASSERT_TRUE(FindAgain(v));
  EXPECT_EQ(v.CurrentCell(), (CellPos{3, 3}));
  EXPECT_FALSE(FindAgain(v));  // no wrap: the view beeps, nothing moves
  EXPECT_EQ(v.CurrentCell(), (CellPos{3, 3}));

  o.matchCase = true;
  o.wholeCell = true;
  // Without a current cell the search starts at the beginning; from (3,3) it would have nothing
  // left to look at.
  v.SetCurrentCell(std::nullopt);
  // No hit: "Layer" and "LAYER" differ in case, and "player" only contains the word.
  ASSERT_TRUE(Find(v, o) == false);
  o.text = "LAYER";
  ASSERT_TRUE(Find(v, o));
  EXPECT_EQ(v.CurrentCell(), (CellPos{2, 1}));

  FindOptions rep;
  rep.text = "ay";
  rep.replacement = "AY!";
  // The replacement itself contains the search text when case is ignored, so the count of 3 also
  // shows that replaced text is not searched again.
  EXPECT_EQ(ReplaceAll(g, rep), 3);
  EXPECT_EQ(g.GetCellText(1, 2), "LAY!er");
  EXPECT_EQ(g.GetCellText(3, 3), "plAY!er");
  EXPECT_EQ(g.GetCellText(0, 1), "layer header");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(3, 3), "player");

  v.SetCurrentCell(CellPos{1, 2});
  rep.replacement = "i";
  // Replaces the match in the current cell and then moves on to the next one, (2,1).
  ASSERT_TRUE(Replace(v, rep));
  EXPECT_EQ(g.GetCellText(1, 2), "Lier");
  EXPECT_EQ(v.CurrentCell(), (CellPos{2, 1}));

  FindOptions back;
  back.text = "er";
  back.backwards = true;
  v.SetCurrentCell(std::nullopt);
  // Backwards without a current cell starts at the last cell, where "player" ends in "er".
  ASSERT_TRUE(Find(v, back));
  EXPECT_EQ(v.CurrentCell(), (CellPos{3, 3}));
}

}  // namespace
}  // namespace kit
