#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridFind.h"
#include "kit/grid/GridModel.h"

namespace kit {
namespace {

void Fill(GridModel& g, int rows, int cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

TEST(GridCommands, ZoomSequences) {
  GridModel g;
  std::vector<int> in;
  for (int i = 0; i < 13; ++i) {
    ZoomIn(g);
    in.push_back(g.Zoom());
  }
  EXPECT_EQ(in, std::vector<int>({110, 121, 133, 146, 160, 176, 193, 212, 233, 256, 281, 309, 309}));
  EXPECT_FALSE(CanZoomIn(g));
  Unzoom(g);
  EXPECT_EQ(g.Zoom(), 100);
  std::vector<int> out;
  for (int i = 0; i < 10; ++i) {
    ZoomOut(g);
    out.push_back(g.Zoom());
  }
  EXPECT_EQ(out, std::vector<int>({90, 81, 73, 66, 60, 54, 49, 44, 40, 40}));
  EXPECT_FALSE(CanZoomOut(g));
  EXPECT_TRUE(CanZoomIn(g));
}

TEST(GridCommands, InsertRowPositions) {
  {  // nothing selected, no current cell: after the last row
    GridModel g;
    Fill(g, 10, 3);
    EXPECT_EQ(InsertRowAtSelection(g), 11);
    EXPECT_EQ(g.RowCount(), 11);
    EXPECT_EQ(g.GetCellText(10, 1), "10,1");
    EXPECT_EQ(g.GetCellText(11, 1), "");
  }
  {  // the current cell in row 7: before row 7, the current cell follows its row
    GridModel g;
    Fill(g, 10, 3);
    g.SetCurrentCell(CellPos{7, 2});
    EXPECT_EQ(InsertRowAtSelection(g), 7);
    EXPECT_EQ(g.GetCellText(7, 1), "");
    EXPECT_EQ(g.GetCellText(8, 1), "7,1");
    EXPECT_EQ(g.CurrentCell(), (CellPos{8, 2}));
  }
  {  // rows 3..5 selected: before row 3, the current cell moves to row 4
    GridModel g;
    Fill(g, 10, 3);
    g.SetCurrentCell(CellPos{9, 3});
    g.SetSelection({CellRange::Rows(3, 5)});
    EXPECT_EQ(InsertRowAtSelection(g), 3);
    EXPECT_EQ(g.GetCellText(4, 1), "3,1");
    EXPECT_EQ(g.CurrentCell(), (CellPos{4, 3}));
  }
  {  // a selection of whole columns (top row 0): never before row 1
    GridModel g;
    Fill(g, 4, 3);
    g.SetSelection({CellRange::Cols(2, 2)});
    EXPECT_EQ(InsertRowAtSelection(g), 1);
    EXPECT_EQ(g.GetCellText(0, 1), "0,1");
    EXPECT_EQ(g.GetCellText(2, 1), "1,1");
  }
  {  // columns the same way
    GridModel g;
    Fill(g, 2, 5);
    g.SetSelection({CellRange::Cells(1, 3, 2, 4)});
    g.SetCurrentCell(CellPos{2, 1});
    EXPECT_EQ(InsertColAtSelection(g), 3);
    EXPECT_EQ(g.GetCellText(1, 4), "1,3");
    EXPECT_EQ(g.CurrentCell(), (CellPos{2, 4}));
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
  EXPECT_TRUE(g.Undo());  // one undo step
  EXPECT_EQ(g.RowCount(), 40);
  EXPECT_EQ(g.GetCellText(40, 5), "40,5");
}

TEST(GridCommands, ClearSelectionRemovesTheRowsOfOneRange) {
  const struct {
    std::vector<CellRange> selection;
    int removed;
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
    Fill(g, 10, 4);
    g.SetSelection(c.selection);
    EXPECT_EQ(RemoveRowsOfSelection(g), c.removed);
    EXPECT_EQ(g.RowCount(), 10 - c.removed);
    EXPECT_EQ(g.GetCellText(3, 1), c.row3after);
  }
}

TEST(GridCommands, RemoveRowsAndColumnsNeedOneWholeRange) {
  GridModel g;
  Fill(g, 6, 6);
  g.SetSelection({CellRange::Rows(2, 3), CellRange::Rows(5, 5)});
  EXPECT_FALSE(CanRemoveSelectedRows(g));
  EXPECT_EQ(RemoveSelectedRows(g), 0);
  g.SetSelection({CellRange::Cells(2, 2, 3, 3)});
  EXPECT_FALSE(CanRemoveSelectedRows(g));
  g.SetSelection({CellRange::Cells(2, 0, 3, 6)});  // includes the row headers
  EXPECT_TRUE(CanRemoveSelectedRows(g));
  EXPECT_EQ(RemoveSelectedRows(g), 2);
  EXPECT_EQ(g.GetCellText(2, 1), "4,1");
  g.SetSelection({CellRange::Table()});
  EXPECT_EQ(RemoveSelectedRows(g), 4);
  EXPECT_EQ(g.RowCount(), 0);
  g.SetSelection({CellRange::Cols(2, 3)});
  EXPECT_TRUE(CanRemoveSelectedCols(g));
  EXPECT_EQ(RemoveSelectedCols(g), 2);
  EXPECT_EQ(g.GetCellText(0, 2), "0,4");
}

TEST(GridCommands, BoldFollowsTheAnchorForEveryCell) {
  GridModel g;
  Fill(g, 5, 5);
  g.SetCellStyle(2, 2, CellStyle().SetBold(true));
  g.SetSelection({CellRange::Cells(2, 2, 3, 3), CellRange::Cell(5, 5)});
  EXPECT_TRUE(AnchorHasFont(g, FontAttr::Bold));
  ASSERT_TRUE(ToggleFont(g, FontAttr::Bold));
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 3}, {5, 5}}) EXPECT_FALSE(g.EffectiveStyle(r, c).Bold());
  ASSERT_TRUE(ToggleFont(g, FontAttr::Bold));
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 3}, {5, 5}}) EXPECT_TRUE(g.EffectiveStyle(r, c).Bold());
  EXPECT_FALSE(g.EffectiveStyle(4, 4).Bold());
  // Several ranges are one undo step.
  ASSERT_TRUE(g.Undo());
  EXPECT_FALSE(g.EffectiveStyle(5, 5).Bold());
  EXPECT_FALSE(g.EffectiveStyle(2, 3).Bold());

  ASSERT_TRUE(AlignSelection(g, HAlign::Right));
  EXPECT_TRUE(AnchorHasAlignment(g, HAlign::Right));
  g.ClearSelection();
  EXPECT_FALSE(AnchorCell(g));
  EXPECT_FALSE(ToggleFont(g, FontAttr::Italic));
}

TEST(GridCommands, StyleOnSeveralRangesRollsBackWhenOneFails) {
  GridModel g;
  Fill(g, 5, 5);
  g.SetCellStyle(5, 5, CellStyle().SetReadOnly(true));
  g.SetSelection({CellRange::Cells(1, 1, 2, 2), CellRange::Cell(5, 5)});
  EXPECT_FALSE(ApplyStyleToSelection(g, CellStyle().SetItalic(true), StyleMode::Override, false));
  EXPECT_FALSE(g.EffectiveStyle(1, 1).Italic());
  EXPECT_FALSE(g.CanRedo());
}

TEST(GridCommands, ClearEmptiesValuesAndOwnStylesWithWidening) {
  GridModel g;
  Fill(g, 4, 4);
  g.SetCellStyle(2, 2, CellStyle().SetBold(true));
  g.SetRowStyle(2, CellStyle().SetItalic(true));
  g.SetSelection({CellRange::Rows(2, 2)});
  ASSERT_TRUE(ClearSelectedCells(g));
  EXPECT_EQ(g.GetCellText(2, 1), "");
  EXPECT_EQ(g.GetCellText(2, 0), "2,0");  // the row header stays
  EXPECT_FALSE(g.EffectiveStyle(2, 2).Bold());
  EXPECT_TRUE(g.EffectiveStyle(2, 2).Italic());  // the row's base style stays
  EXPECT_EQ(g.GetCellText(3, 1), "3,1");
}

TEST(GridCommands, CoverCellsTakesTheFirstRangeOnly) {
  GridModel g;
  Fill(g, 8, 8);
  g.SetSelection({CellRange::Cells(2, 2, 3, 4), CellRange::Cells(6, 6, 7, 7)});
  ASSERT_TRUE(CanCoverCells(g));
  ASSERT_TRUE(CoverSelection(g));
  EXPECT_TRUE(g.Selection().empty());
  ASSERT_EQ(g.Covers().size(), 1u);
  EXPECT_EQ(g.Covers()[0], CellRange::Cells(2, 2, 3, 4));
  g.SetCurrentCell(CellPos{3, 3});
  EXPECT_TRUE(CanRemoveCovering(g));
  EXPECT_TRUE(RemoveCoveringAtCurrent(g));
  EXPECT_TRUE(g.Covers().empty());
  g.SetSelection({CellRange::Rows(1, 2)});
  EXPECT_FALSE(CanCoverCells(g));
}

TEST(GridCommands, FreezeAndFit) {
  GridModel g;
  Fill(g, 10, 10);
  EXPECT_FALSE(CanFreezeRows(g));
  g.SetSelection({CellRange::Cells(2, 3, 4, 5)});
  ASSERT_TRUE(FreezeRows(g));
  ASSERT_TRUE(FreezeCols(g));
  EXPECT_EQ(g.FrozenRows(), 4);
  EXPECT_EQ(g.FrozenCols(), 5);
  UnfreezeRows(g);
  EXPECT_FALSE(CanUnfreezeRows(g));

  g.SetCoveredCells(CellRange::Cells(4, 5, 6, 5));
  g.SetSelection({CellRange::Cells(2, 3, 4, 5)});
  ASSERT_TRUE(FitSelection(g, true, [](int row) { return std::optional<int>(10 + row); }));
  for (int r = 2; r <= 6; ++r) EXPECT_EQ(g.RowHeight(r), 10 + r);  // widened to the cover
  EXPECT_EQ(g.RowHeight(7), 0);
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.RowHeight(3), 0);
  EXPECT_FALSE(FitSelection(g, false, [](int col) { return col == 4 ? std::nullopt : std::optional<int>(50); }));
  EXPECT_EQ(g.ColWidth(3), 0);  // rolled back
  g.SetCommitHook([] { return false; });
  EXPECT_FALSE(FitSelection(g, true, [](int) { return std::optional<int>(1); }));
}

TEST(GridCommands, ReadOnlyAndFormulaDisplayToggle) {
  GridModel g(true);
  ToggleReadOnly(g);
  EXPECT_TRUE(g.IsReadOnly());
  ToggleReadOnly(g);
  EXPECT_FALSE(g.IsReadOnly());
  ToggleFormulaDisplay(g);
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
  back.currentCellDisplay = p.currentCellDisplay;
  EXPECT_EQ(back, p);

  auto changed = boxes;
  changed[182] = true;  // single-selection list box
  changed[169] = false;
  changed[176] = true;
  back = ApplyUserActionBoxes(p, changed);
  EXPECT_EQ(back.specialMode, 1);
  EXPECT_EQ(back.currentCellDisplay, 1);
  EXPECT_EQ(back.rowHeightTracking, 4);
  EXPECT_EQ(back.selectionMode, 8 | 64 | 4);
}

TEST(GridFind, FindReplaceAndFindAgain) {
  GridModel g;
  g.SetRowCount(3);
  g.SetColCount(3);
  g.SetCellText(1, 2, "Layer");
  g.SetCellText(2, 1, "LAYER");
  g.SetCellText(3, 3, "player");
  g.SetCellText(0, 1, "layer header");  // headers are not searched
  FindOptions o;
  o.text = "layer";
  ASSERT_TRUE(Find(g, o));
  EXPECT_EQ(g.CurrentCell(), (CellPos{1, 2}));
  ASSERT_TRUE(FindAgain(g));
  EXPECT_EQ(g.CurrentCell(), (CellPos{2, 1}));
  ASSERT_TRUE(FindAgain(g));
  EXPECT_EQ(g.CurrentCell(), (CellPos{3, 3}));
  EXPECT_FALSE(FindAgain(g));  // no wrap: the view beeps, nothing moves
  EXPECT_EQ(g.CurrentCell(), (CellPos{3, 3}));

  o.matchCase = true;
  o.wholeCell = true;
  g.SetCurrentCell(std::nullopt);
  ASSERT_TRUE(Find(g, o) == false);
  o.text = "LAYER";
  ASSERT_TRUE(Find(g, o));
  EXPECT_EQ(g.CurrentCell(), (CellPos{2, 1}));

  FindOptions rep;
  rep.text = "ay";
  rep.replacement = "AY!";
  EXPECT_EQ(ReplaceAll(g, rep), 3);
  EXPECT_EQ(g.GetCellText(1, 2), "LAY!er");
  EXPECT_EQ(g.GetCellText(3, 3), "plAY!er");
  EXPECT_EQ(g.GetCellText(0, 1), "layer header");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(3, 3), "player");

  g.SetCurrentCell(CellPos{1, 2});
  rep.replacement = "i";
  ASSERT_TRUE(Replace(g, rep));
  EXPECT_EQ(g.GetCellText(1, 2), "Lier");
  EXPECT_EQ(g.CurrentCell(), (CellPos{2, 1}));

  FindOptions back;
  back.text = "er";
  back.backwards = true;
  g.SetCurrentCell(std::nullopt);
  ASSERT_TRUE(Find(g, back));
  EXPECT_EQ(g.CurrentCell(), (CellPos{3, 3}));
}

}  // namespace
}  // namespace kit
