/*
 * Checks the grid model itself: texts and values, styles, covered blocks, changes to rows and
 * columns, the undo history, the calls to observers, and the record of which cells still hold what
 * a layout put there. Most tests change a GridModel and read it back; those on structure and
 * layout also run Undo and Redo, which must give the earlier and later states again. Setup is
 * recorded like any other change, so tests that count steps call ClearUndo first. The table-driven
 * suites keep their edits as functions in the case structs, and one test body serves all cases of
 * a suite.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridText.h"
#include "OutOfPlace.h"
#include "kit/grid/GridViewState.h"

namespace kit {
namespace {

// Fills rows 0..R, columns 0..C with "r,c".
void Fill(GridModel& g, int rows, int cols) {
  // The size comes first, because writing outside the grid throws.
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

TEST(GridModel, NewGridIsEmptyAndCellsOutsideReadEmpty) {
  GridModel g;
  EXPECT_EQ(g.RowCount(), 0);
  EXPECT_EQ(g.ColCount(), 0);
  g.SetRowCount(4);
  g.SetColCount(4);
  EXPECT_EQ(g.GetCellText(4, 4), "");
  EXPECT_EQ(g.GetCellText(5, 1), "");
  EXPECT_EQ(g.GetCellText(-1, 1), "");
  // Reading outside the grid is forgiven, writing is not: row 5 of 4 throws, as do a negative
  // count and one above the maximum.
  EXPECT_THROW(g.SetCellText(5, 1, "x"), std::out_of_range);
  EXPECT_THROW(g.SetRowCount(-1), std::out_of_range);
  EXPECT_THROW(g.SetColCount(kGridMaxCols + 1), std::out_of_range);
}

TEST(GridModel, ShortAndLongTextsKeepEveryByte) {
  GridModel g;
  g.SetRowCount(1);
  g.SetColCount(3);
  // Two neighbouring lengths and one very long text, so that a change of storage with size would
  // show as lost or altered bytes.
  const std::string inl(21, 'a'), heap(22, 'b'), big(5000, 'c');
  g.SetCellText(1, 1, inl);
  g.SetCellText(1, 2, heap);
  g.SetCellText(1, 3, big);
  EXPECT_EQ(g.GetCellText(1, 1), inl);
  EXPECT_EQ(g.GetCellText(1, 2), heap);
  EXPECT_EQ(g.GetCellText(1, 3), big);
  // A short text over a long one must leave nothing of the old tail.
  g.SetCellText(1, 3, "short");
  EXPECT_EQ(g.GetCellText(1, 3), "short");
  // The length is passed explicitly, as a C string would end at the zero byte and the test would
  // store only "a".
  g.SetCellText(1, 1, std::string("a\0b", 3));
  EXPECT_EQ(g.GetCellText(1, 1), std::string("a\0b", 3));
}

TEST(GridModel, ResultsGridStoresFormulaTextsAsText) {
  // Built with false, the grid has no formula engine: a text with a leading "=" stays a text, and
  // Formulas() is null, so callers must test it before use.
  GridModel g(false);
  g.SetRowCount(1);
  g.SetColCount(1);
  g.SetCellText(1, 1, "=1+1");
  EXPECT_EQ(g.GetCellText(1, 1), "=1+1");
  EXPECT_FALSE(g.IsFormulaCell(1, 1));
  EXPECT_EQ(g.Formulas(), nullptr);
}

// Leading spaces are skipped and reading stops at the first character that does not belong to a
// number, so "2.5e-3x" gives 0.0025. Words such as NAN and -inf count as 0, although the C
// function strtod would accept them.
TEST(GridModel, CellValuesReadTheLeadingNumber) {
  GridModel g;
  g.SetRowCount(1);
  g.SetColCount(5);
  const struct {
    const char* text;
    double value;
  } cases[] = {{"0.", 0}, {" 1.5 ", 1.5}, {"100.", 100}, {"NAN", 0}, {"-inf", 0}, {"abc", 0}, {"2.5e-3x", 0.0025}};
  for (const auto& c : cases) {
    g.SetCellText(1, 1, c.text);
    EXPECT_DOUBLE_EQ(g.GetCellValue(1, 1), c.value) << c.text;
  }
}

TEST(GridModel, RowCountKeepsExistingRowsAndDropsTheRest) {
  GridModel g;
  Fill(g, 5, 3);
  g.SetRowCount(3);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.GetCellText(3, 3), "3,3");
  // Growing again adds empty rows; it does not bring back what the smaller count cut off.
  g.SetRowCount(6);
  EXPECT_EQ(g.GetCellText(3, 1), "3,1");
  EXPECT_EQ(g.GetCellText(4, 1), "");  // the old row 4 is gone
  EXPECT_EQ(g.GetCellText(6, 3), "");
}

TEST(GridModel, InsertAndRemoveColumnsShiftCells) {
  GridModel g;
  Fill(g, 2, 5);
  // Takes the first and the last column, both included: columns 2 and 3 go, and old columns 4 and
  // 5 become 2 and 3.
  g.RemoveCols(2, 3);
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.GetCellText(0, 1), "0,1");
  EXPECT_EQ(g.GetCellText(0, 2), "0,4");
  EXPECT_EQ(g.GetCellText(2, 3), "2,5");
  // Takes a position and a count, unlike RemoveCols: one new column that becomes column 2.
  g.InsertCols(2, 1);
  EXPECT_EQ(g.GetCellText(1, 2), "");
  EXPECT_EQ(g.GetCellText(1, 3), "1,4");
  // After the insertion there are 4 columns, so 3..100 is cut to 3..4 and 2 remain.
  g.RemoveCols(3, 100);  // limited to the column count
  EXPECT_EQ(g.ColCount(), 2);
  g.RemoveCols(0, 0);  // column 0 is never removed
  EXPECT_EQ(g.ColCount(), 2);
}

TEST(GridModel, StylesComposeCellRowColumnTable) {
  GridModel g;
  Fill(g, 3, 3);
  g.SetTableStyle(CellStyle().SetInterior(Rgb(1, 1, 1)).SetFontSize(9));
  g.SetColStyle(2, CellStyle().SetInterior(Rgb(2, 2, 2)).SetBold(true));
  g.SetRowStyle(2, CellStyle().SetInterior(Rgb(3, 3, 3)));
  g.SetCellStyle(2, 2, CellStyle().SetItalic(true));
  // Each attribute is looked up separately, from the cell outwards until a layer sets it: italic
  // comes from the cell, the interior from the row, bold from the column and the font size from
  // the table.
  const CellStyle s = g.EffectiveStyle(2, 2);
  EXPECT_EQ(s.Interior(), Rgb(3, 3, 3));  // row over column over table
  EXPECT_TRUE(s.Bold());
  EXPECT_TRUE(s.Italic());
  EXPECT_EQ(s.FontSize(), 9);
  EXPECT_EQ(s.Control(), CellControl::Edit);  // from the standard style
  EXPECT_EQ(g.EffectiveStyle(1, 2).Interior(), Rgb(2, 2, 2));
  EXPECT_EQ(g.EffectiveStyle(1, 1).Interior(), Rgb(1, 1, 1));
  EXPECT_EQ(g.EffectiveStyle(0, 1).Control(), CellControl::Static);  // header style
}

TEST(GridModel, StyleModesOverrideRemoveReplace) {
  GridModel g;
  Fill(g, 2, 2);
  const CellStyle button = CellStyle().SetControl(CellControl::PushButton).SetCaption("RUN").SetBold(true);
  g.SetCellStyle(1, 1, button);
  // Override writes just the attributes that the given style holds. SetBold(false) is such an
  // attribute, so bold goes off, while the caption, which is not mentioned, stays.
  ASSERT_TRUE(g.ApplyStyleRange(CellRange::Cell(1, 1), CellStyle().SetBold(false).SetItalic(true),
                                StyleMode::Override));
  CellStyle s = g.GetCellStyle(1, 1);
  EXPECT_EQ(s.Caption(), "RUN");
  EXPECT_FALSE(s.Bold());
  EXPECT_TRUE(s.Italic());
  // Remove takes the attribute out of the cell instead of setting it to false, which is why Has is
  // asked here: an absent attribute lets the row, column or table style show through.
  ASSERT_TRUE(g.ApplyStyleRange(CellRange::Cell(1, 1), CellStyle().SetItalic(true), StyleMode::Remove));
  EXPECT_FALSE(g.GetCellStyle(1, 1).Has(CellStyle::kItalic));
  // Replace discards what the cell had before, caption and control included, so the style must
  // equal the new one exactly.
  ASSERT_TRUE(g.ApplyStyleRange(CellRange::Cell(1, 1), CellStyle().SetWrapText(true), StyleMode::Replace));
  EXPECT_EQ(g.GetCellStyle(1, 1), CellStyle().SetWrapText(true));
}

// Two paths lead to a cell. EditCell, ClearRange and ApplyStyleRange act for the user and respect
// protection, while SetCellText acts for the program and does not.
TEST(GridModel, ProtectedReadOnlyCellsRefuseTheUsersChanges) {
  GridModel g;
  Fill(g, 2, 2);
  g.SetCellStyle(1, 1, CellStyle().SetReadOnly(true).SetControl(CellControl::Static));
  EXPECT_FALSE(g.CanEditCell(1, 1));
  EXPECT_FALSE(g.EditCell(1, 1, "x"));
  // One protected cell makes the whole range fail, and it is refused before anything is cleared,
  // not halfway through.
  EXPECT_FALSE(g.ClearRange(CellRange::Cells(1, 1, 2, 2)));
  EXPECT_EQ(g.GetCellText(2, 2), "2,2");  // nothing of the range was cleared
  EXPECT_TRUE(g.EditCell(2, 2, "y"));
  g.SetCellText(1, 1, "program");  // the program may write
  EXPECT_EQ(g.GetCellText(1, 1), "program");
  // Lifts the protection of single cells, though their style still says read-only.
  g.SetLockReadOnly(false);
  EXPECT_TRUE(g.EditCell(1, 1, "x"));
  // The switch for the whole grid is separate: it refuses changes even with the cell lock off and
  // for cells that were never protected.
  g.SetReadOnly(true);
  EXPECT_FALSE(g.EditCell(2, 2, "z"));
  EXPECT_FALSE(g.ApplyStyleRange(CellRange::Cell(2, 2), CellStyle().SetBold(true), StyleMode::Override));
}

TEST(GridModel, CoversShiftWithInsertedRowsAndGoWithRemovedOnes) {
  GridModel g;
  Fill(g, 10, 8);
  g.SetCoveredCells(CellRange::Cells(3, 4, 3, 6));
  // Any cell of a cover finds it, not just the top left one. The assertion also guards the
  // dereferences that follow.
  ASSERT_TRUE(g.CoveringAt(3, 5));
  EXPECT_EQ(*g.CoveringAt(3, 6), CellRange::Cells(3, 4, 3, 6));
  EXPECT_FALSE(g.CoveringAt(4, 5));
  // Two rows go in before row 2, so the cover in row 3 moves to row 5.
  g.InsertRows(2, 2);
  EXPECT_EQ(*g.CoveringAt(5, 4), CellRange::Cells(5, 4, 5, 6));
  // A new cover that overlaps replaces the old one.
  g.SetCoveredCells(CellRange::Cells(5, 6, 6, 7));
  EXPECT_FALSE(g.CoveringAt(5, 4));
  EXPECT_EQ(g.Covers().size(), 1u);
  g.RemoveRows(5, 5);
  EXPECT_EQ(*g.CoveringAt(5, 7), CellRange::Cells(5, 6, 5, 7));  // shrunk to the row left
  // Column 7 is one of the two columns the cover has left; without it only (5,6) remains.
  g.RemoveCols(7, 7);
  EXPECT_TRUE(g.Covers().empty());  // one cell left: no longer a cover
  EXPECT_FALSE(g.RemoveCovering(1, 1));
}

// The texts of column col, rows 1..RowCount() (or of row row, columns 1..ColCount()).
std::vector<std::string> Column(const GridModel& g, int col) {
  std::vector<std::string> texts;
  for (int r = 1; r <= g.RowCount(); ++r) texts.push_back(g.GetCellText(r, col));
  return texts;
}
std::vector<std::string> Row(const GridModel& g, int row) {
  std::vector<std::string> texts;
  for (int c = 1; c <= g.ColCount(); ++c) texts.push_back(g.GetCellText(row, c));
  return texts;
}

struct MoveCase {
  const char* name;
  // Lines first..last move in front of the line called before, counted as the lines stand before
  // the move. One past the last line means the end: in a grid of 6 rows, moving row 1 before 7
  // puts it last.
  int first, last, before;
  std::vector<std::string> rows;  // the row numbers in column 1 after the move
};

// Test names carry the case's name.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class GridMoveRows : public ::testing::TestWithParam<MoveCase> {};

TEST_P(GridMoveRows, RowsGoWithTheirCellsHeightsAndCoversAndUndoAsOneStep) {
  const MoveCase& m = GetParam();
  GridModel g;
  Fill(g, 6, 4);
  g.SetRowHeight(2, 40);
  g.SetCoveredCells(CellRange::Cells(2, 2, 3, 3));  // inside rows 2..3
  g.SetCoveredCells(CellRange::Cells(5, 1, 6, 1));  // rows 5..6
  // Size and covers are in place before the history is emptied, so the one Undo below must return
  // to exactly this state.
  g.ClearUndo();
  const std::vector<std::string> before = Column(g, 1);
  g.MoveRows(m.first, m.last, m.before);
  std::vector<std::string> expected;
  for (const std::string& r : m.rows) expected.push_back(r + ",1");
  EXPECT_EQ(Column(g, 1), expected);
  EXPECT_EQ(Row(g, 0), (std::vector<std::string>{"0,1", "0,2", "0,3", "0,4"}));  // header row stays
  // Row 2's height and the covers stand where their rows went, or are gone when torn.
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(g.RowHeight(r), expected[size_t(r - 1)] == "2,1" ? 40 : 0) << r;
  // Each cover that is left must still span its own rows. The left column tells the two apart: 1
  // for the cover on old rows 5..6, 2 for the one on old rows 2..3. Their corner texts then say
  // which rows they lie on now.
  for (const CellRange& c : g.Covers()) {
    EXPECT_EQ(g.GetCellText(c.top, c.left), std::to_string(c.left == 1 ? 5 : 2) + "," + std::to_string(c.left));
    EXPECT_EQ(g.GetCellText(c.bottom, c.left), std::to_string(c.left == 1 ? 6 : 3) + "," + std::to_string(c.left));
  }
  // Moving rows 2..3 in front of row 4 changes nothing, and a move without effect must not leave
  // an empty step in the history.
  if (expected == before) {
    EXPECT_FALSE(g.CanUndo());
    return;
  }
  EXPECT_EQ(g.UndoDescription(), "Move Rows");
  ASSERT_TRUE(g.Undo());
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(Column(g, 1), before);
  EXPECT_EQ(g.RowHeight(2), 40);
  EXPECT_EQ(g.Covers(), (std::vector<CellRange>{CellRange::Cells(2, 2, 3, 3), CellRange::Cells(5, 1, 6, 1)}));
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(Column(g, 1), expected);
}

// In tearsACover only row 5 moves while row 6 stays, so the cover over both cannot survive, and
// Undo has to bring it back. The other cover just shifts down one row.
INSTANTIATE_TEST_SUITE_P(
    Moves, GridMoveRows,
    ::testing::Values(MoveCase{"down", 2, 3, 6, {"1", "4", "5", "2", "3", "6"}},
                      MoveCase{"up", 4, 5, 1, {"4", "5", "1", "2", "3", "6"}},
                      MoveCase{"toTheEnd", 1, 1, 7, {"2", "3", "4", "5", "6", "1"}},
                      MoveCase{"tearsACover", 5, 5, 2, {"1", "5", "2", "3", "4", "6"}},
                      MoveCase{"ontoItself", 2, 3, 4, {"1", "2", "3", "4", "5", "6"}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(GridModel, FormulasFollowMovedRowsAndColumns) {
  GridModel g(true);
  Fill(g, 6, 4);
  g.SetCellText(1, 4, "=A2+A3");
  g.SetCellText(6, 4, "=SUM(A2:A3)*B5");
  g.MoveRows(2, 3, 6);  // rows 2, 3 now stand at 4, 5; row 5 at 3
  EXPECT_EQ(g.GetCellInput(1, 4), "=A4+A5");
  EXPECT_EQ(g.GetCellInput(6, 4), "=SUM(A4:A5)*B3");
  EXPECT_DOUBLE_EQ(g.GetCellValue(1, 4), 5.0);  // "2,1" + "3,1" read as 2 + 3
  // Put in front of column 3, column 1 lands at 2 and column 2 slides to 1. Column 4, which holds
  // the formulas, stays where it is.
  g.MoveCols(1, 1, 3);  // column A now stands at B
  EXPECT_EQ(g.GetCellInput(1, 4), "=B4+B5");
  // Each move is a step of its own, so two Undos restore the references as first written.
  ASSERT_TRUE(g.Undo());
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellInput(1, 4), "=A2+A3");
  EXPECT_EQ(g.GetCellInput(6, 4), "=SUM(A2:A3)*B5");
}

TEST(GridModel, MovedColumnsKeepRaggedRowsAndWidths) {
  GridModel g;
  Fill(g, 3, 5);
  g.SetRowCount(4);
  g.SetCellText(4, 2, "short row");  // a row holding cells up to column 2 only
  g.SetColWidth(5, 90);
  // Columns 4 and 5 go in front of 2, which gives the order 1, 4, 5, 2, 3. The text of row 4 must
  // go from column 2 to 4, beyond where that row had cells before, and the width of column 5 goes
  // along to 3.
  g.MoveCols(4, 5, 2);
  EXPECT_EQ(Row(g, 1), (std::vector<std::string>{"1,1", "1,4", "1,5", "1,2", "1,3"}));
  EXPECT_EQ(Row(g, 4), (std::vector<std::string>{"", "", "", "short row", ""}));
  EXPECT_EQ(g.ColWidth(3), 90);
  EXPECT_EQ(g.ColWidth(5), 0);
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(Row(g, 0), (std::vector<std::string>{"0,1", "0,2", "0,3", "0,4", "0,5"}));
  EXPECT_EQ(Row(g, 4), (std::vector<std::string>{"", "short row", "", "", ""}));
  EXPECT_EQ(g.ColWidth(5), 90);
  // The limits of a move: the first line is at least 1, so headers stay put, the last is an
  // existing line, and the target is at most one past the end. With 4 rows, a target of 6 is too
  // far.
  EXPECT_THROW(g.MoveCols(0, 1, 3), std::out_of_range);
  EXPECT_THROW(g.MoveCols(2, 6, 1), std::out_of_range);
  EXPECT_THROW(g.MoveRows(1, 1, 6), std::out_of_range);
}

TEST(GridModel, SizesForManyLinesAreOneChangeAndOneUndoStep) {
  GridModel g;
  Fill(g, 5, 3);
  g.SetRowHeight(2, 30);
  g.ClearUndo();
  struct Counter : GridObserver {
    int sizes = 0;
    // Counts calls, not lines: the argument is a set of bits, and a call counts once if the sizes
    // bit is among them.
    void OnViewChanged(std::uint32_t c) override { sizes += (c & kChangeSizes) ? 1 : 0; }
  } counter;
  g.AddObserver(&counter);
  // Rows 1..99 are cut to 1..5. Setting them one at a time would tell the observer five times and
  // fill the history with five steps.
  g.SetRowHeights(1, 99, 25);  // limited to the grid
  EXPECT_EQ(counter.sizes, 1);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(g.RowHeight(r), 25);
  g.SetColWidths(0, 3, 70);
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(g.ColWidth(c), 70);
  ASSERT_TRUE(g.Undo());
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.RowHeight(2), 30);
  // Only row 2 had a height before, so Undo has to restore 30 there and "none", which is 0,
  // elsewhere.
  EXPECT_EQ(g.RowHeight(3), 0);
  EXPECT_FALSE(g.CanUndo());
  // The counter is declared after the grid and so destroyed before it; without this the grid would
  // be left holding a pointer to a dead object.
  g.RemoveObserver(&counter);
}

TEST(GridModel, WidenForCoveredCellsTakesWholeCovers) {
  GridModel g;
  Fill(g, 10, 10);
  g.SetCoveredCells(CellRange::Cells(2, 2, 4, 3));
  g.SetCoveredCells(CellRange::Cells(4, 4, 6, 4));
  // Touches the first cover at (3,2), so the range grows to that cover's rows 2..4 and its column
  // 3, while column 1 stays included. The second cover begins at column 4 and is not reached.
  CellRange r = CellRange::Cells(3, 1, 3, 2);
  g.WidenForCoveredCells(r);
  EXPECT_EQ(r, CellRange::Cells(2, 1, 4, 3));
  // Touches both covers, so the result spans the two: rows 2..6, columns 2..4.
  r = CellRange::Cells(4, 3, 4, 4);
  g.WidenForCoveredCells(r);
  EXPECT_EQ(r, CellRange::Cells(2, 2, 6, 4));
  // A step supplied from outside takes part in the widening as well. Cell (1,1) touches no cover,
  // so the extra row comes from this step alone, and a bottom of 2 shows that it counted once.
  g.SetWidenStep([](const GridModel&, CellRange& range) { range.bottom += 1; });
  r = CellRange::Cells(1, 1, 1, 1);
  g.WidenForCoveredCells(r);
  EXPECT_EQ(r, CellRange::Cells(1, 1, 2, 1));
}

TEST(GridModel, SelectedColumnsFollowTheSelection) {
  GridModel g;
  GridViewState v(g);
  Fill(g, 5, 6);
  EXPECT_TRUE(v.GetSelectedColumns().empty());
  // Without a selection, the column of the current cell stands in for it.
  v.SetCurrentCell(CellPos{2, 4});
  EXPECT_EQ(v.GetSelectedColumns(), std::vector<int>({4}));
  // The first range is given from right to left and still means columns 3..5. The last reaches to
  // column 9 and is cut at 6. Together with column 2 the result is 2..6, sorted, with the shared
  // column 5 listed once.
  v.SetSelection({CellRange::Cells(1, 5, 2, 3), CellRange::Cols(2, 2), CellRange::Cells(4, 5, 4, 9)});
  EXPECT_EQ(v.GetSelectedColumns(), std::vector<int>({2, 3, 4, 5, 6}));
  v.SetSelection({CellRange::Rows(2, 3)});
  EXPECT_EQ(v.GetSelectedColumns(), std::vector<int>({1, 2, 3, 4, 5, 6}));
  v.SetSelection({CellRange::Cells(2, 0, 3, 0)});  // row headers: whole rows
  EXPECT_EQ(v.GetSelectedColumns().size(), 6u);
}

TEST(GridModel, UndoAndRedoRestoreTextsStylesAndStructure) {
  GridModel g;
  Fill(g, 4, 4);
  g.ClearUndo();
  g.SetCellText(2, 2, "changed");
  g.SetCellStyle(2, 2, CellStyle().SetBold(true));
  // Takes out the very row that was just changed, so Undo must restore it with its new text and
  // not with the original.
  g.RemoveRows(1, 2);
  g.InsertCols(2, 3);
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.ColCount(), 7);

  ASSERT_TRUE(g.Undo());  // columns
  EXPECT_EQ(g.ColCount(), 4);
  ASSERT_TRUE(g.Undo());  // rows
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.GetCellText(2, 2), "changed");
  EXPECT_EQ(g.GetCellText(1, 1), "1,1");
  ASSERT_TRUE(g.Undo());  // style
  EXPECT_FALSE(g.EffectiveStyle(2, 2).Bold());
  ASSERT_TRUE(g.Undo());  // text
  EXPECT_EQ(g.GetCellText(2, 2), "2,2");

  ASSERT_TRUE(g.Redo());
  ASSERT_TRUE(g.Redo());
  ASSERT_TRUE(g.Redo());
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.ColCount(), 7);
  EXPECT_EQ(g.GetCellText(1, 1), "3,1");
  // Rows 1 and 2 are gone and three columns were inserted before column 2, so the old cell (3,2)
  // is now at row 3 - 2 = 1, column 2 + 3 = 5.
  EXPECT_EQ(g.GetCellText(1, 5), "3,2");
  EXPECT_FALSE(g.Redo());
}

TEST(GridModel, UndoOfRemovedColumnsRestoresRaggedRows) {
  GridModel g;
  g.SetRowCount(3);
  g.SetColCount(6);
  g.SetCellText(1, 6, "far");
  g.SetCellText(2, 1, "near");
  g.ClearUndo();
  // Only row 1 has a text beyond column 2, so the rows lose different amounts and Undo must
  // restore each of them as it was.
  g.SetColCount(2);
  EXPECT_EQ(g.GetCellText(1, 6), "");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(1, 6), "far");
  EXPECT_EQ(g.GetCellText(2, 1), "near");
}

TEST(GridModel, TransactionIsOneStepAndRollbackRestores) {
  GridModel g;
  Fill(g, 3, 3);
  g.ClearUndo();
  g.BeginTransaction("two changes");
  g.SetCellText(1, 1, "a");
  // The same cell is written twice on purpose: Undo must go back past "a" to the original text,
  // and Redo must end at "b".
  g.SetCellText(1, 1, "b");
  g.SetCoveredCells(CellRange::Cells(2, 2, 3, 3));
  g.CommitTransaction();
  EXPECT_EQ(g.UndoDescription(), "two changes");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(1, 1), "1,1");
  EXPECT_TRUE(g.Covers().empty());
  EXPECT_FALSE(g.CanUndo());
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(g.GetCellText(1, 1), "b");
  EXPECT_EQ(g.Covers().size(), 1u);

  {
    GridTransaction t(g, "rolled back");
    g.SetCellText(3, 3, "x");
    // Shifts the cell just written from row 3 to row 2. The rollback has to put the row back
    // before it restores the text, or the text would land in the wrong cell.
    g.RemoveRows(1, 1);
    t.Rollback();
  }
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.GetCellText(3, 3), "3,3");
  EXPECT_EQ(g.GetCellText(1, 1), "b");
  // A transaction rolled back adds no step, so the earlier one is still the latest.
  EXPECT_EQ(g.UndoDescription(), "two changes");
}

TEST(GridModel, UndoOffRecordsNothingButRollbackStillWorks) {
  GridModel g;
  Fill(g, 2, 2);
  // Turning undo off also gives up the steps Fill recorded, as CanUndo shows right after.
  // GridUnrecorded, tested at the end, pauses recording and keeps them.
  g.EnableUndo(false);
  g.SetCellText(1, 1, "x");
  EXPECT_FALSE(g.CanUndo());
  // An open transaction keeps what it needs to roll back even while undo is off.
  g.BeginTransaction("t");
  g.SetCellText(1, 1, "y");
  g.Rollback();
  EXPECT_EQ(g.GetCellText(1, 1), "x");
  g.EnableUndo(true);
  g.SetCellText(1, 1, "z");
  EXPECT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(1, 1), "x");
}

// Writes the notifications into one list as text, so that a test can check their order across
// kinds and not just their number. Callbacks it does not override leave no trace.
class Recorder : public GridObserver {
 public:
  std::vector<std::string> events;
  void OnCellsChanged(const CellRange& r) override {
    events.push_back("cells " + std::to_string(r.top) + "," + std::to_string(r.left) + "-" +
                     std::to_string(r.bottom) + "," + std::to_string(r.right));
  }
  void OnRowsAboutToBeInserted(int f, int n) override { events.push_back("about+rows " + std::to_string(f) + " " + std::to_string(n)); }
  void OnRowsInserted(int f, int n) override { events.push_back("+rows " + std::to_string(f) + " " + std::to_string(n)); }
  void OnRowsAboutToBeRemoved(int f, int n) override { events.push_back("about-rows " + std::to_string(f) + " " + std::to_string(n)); }
  void OnRowsRemoved(int f, int n) override { events.push_back("-rows " + std::to_string(f) + " " + std::to_string(n)); }
};

TEST(GridModel, ObserversSeeStructureInPairsAndBatchedCells) {
  GridModel g;
  Recorder rec;
  g.AddObserver(&rec);
  // Sets the columns before the rows; the recorder has no column callbacks, so the expected list
  // starts with the rows.
  g.SetColCount(3);
  g.SetRowCount(2);
  g.SetCellText(1, 1, "a");
  {
    // Holds cell notifications back until the end of the scope and then sends one for the smallest
    // range around all changes: (1,2) and (2,3) become 1,2-2,3.
    GridBatch batch(g);
    g.SetCellText(1, 2, "b");
    g.SetCellText(2, 3, "c");
  }
  g.SetRowCount(1);
  g.RemoveObserver(&rec);
  g.SetCellText(1, 1, "unseen");
  // Each change in structure is announced before and confirmed after, with the first row and the
  // number of rows. An observer can therefore still read the old rows in the first call.
  const std::vector<std::string> want = {"about+rows 1 2", "+rows 1 2", "cells 1,1-1,1", "cells 1,2-2,3",
                                         "about-rows 2 1", "-rows 2 1"};
  EXPECT_EQ(rec.events, want);
}

// ---- where the cells stand since the layout -------------------------------------------------

// A laid-out block B2:C4 (values in column B beside labels in column A). Each edit moves
// some of its cells or none; Undo puts every line and dropped block back, Redo moves them
// again, and a new layout takes the grid as it stands.
struct PlaceEdit {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything and receive
  // the grid as their argument.
  void (*edit)(GridModel&);
  bool bInPlace;  // A2:C4 still in place after the edit
};
void PrintTo(const PlaceEdit& c, std::ostream* os) { *os << c.name; }

class LayoutPlaces : public ::testing::TestWithParam<PlaceEdit> {};

TEST_P(LayoutPlaces, EditsMoveCellsAndUndoBringsThemBack) {
  const PlaceEdit& e = GetParam();
  GridModel g(true);
  g.SetRowCount(30);
  g.SetColCount(10);
  for (int r = 2; r <= 4; ++r) g.SetCellText(r, 2, std::to_string(r));
  // Takes the grid as it stands as the reference; later questions about places compare with this
  // moment.
  g.MarkLayout();
  const CellRange block = CellRange::Cells(2, 1, 4, 3);
  ASSERT_TRUE(g.InLayoutPlace(block));
  // Comes after the layout, so the Undo loop stops at the laid-out grid and does not unwind the
  // layout or the values.
  g.ClearUndo();
  e.edit(g);
  EXPECT_EQ(g.InLayoutPlace(block), e.bInPlace);
  while (g.CanUndo()) ASSERT_TRUE(g.Undo());
  EXPECT_TRUE(g.InLayoutPlace(block));
  while (g.CanRedo()) ASSERT_TRUE(g.Redo());
  EXPECT_EQ(g.InLayoutPlace(block), e.bInPlace);
  // A cell is out of place only against the latest layout, so marking again puts the edited grid
  // in place as it is.
  g.MarkLayout();
  EXPECT_TRUE(g.InLayoutPlace(block));
}

INSTANTIATE_TEST_SUITE_P(
    Grid, LayoutPlaces,
    ::testing::Values(
        PlaceEdit{"ColumnInsertedRightOfTheLabels", [](GridModel& g) { g.InsertCols(2, 1); }, false},
        PlaceEdit{"ColumnInsertedRightOfTheBlock", [](GridModel& g) { g.InsertCols(4, 2); }, true},
        PlaceEdit{"ColumnRemoved", [](GridModel& g) { g.RemoveCols(3, 3); }, false},
        PlaceEdit{"RowInsertedAbove", [](GridModel& g) { g.InsertRows(1, 1); }, false},
        PlaceEdit{"RowRemovedBelow", [](GridModel& g) { g.RemoveRows(10, 12); }, true},
        PlaceEdit{"ColumnsMovedAndBack",
                  [](GridModel& g) {
                    // Column 2 goes to 3 and then back in front of 2. What counts is where the
                    // lines stand now, not whether they ever moved.
                    g.MoveCols(2, 2, 4);
                    g.MoveCols(3, 3, 2);
                  },
                  true},
        PlaceEdit{"RowsSwapped",
                  [](GridModel& g) {
                    // Rows 2, 3, 4 first become 4, 2, 3 and then 4, 3, 2. The middle row is home
                    // again, but the outer two have changed places, which is enough for the block
                    // to fail.
                    g.MoveRows(4, 4, 2);
                    g.MoveRows(3, 3, 5);
                  },
                  false},
        PlaceEdit{"InsertedAndRemovedAgain",
                  [](GridModel& g) {
                    g.InsertCols(2, 1);
                    g.RemoveCols(2, 2);
                  },
                  true},
        PlaceEdit{"GrownAtTheEnd", [](GridModel& g) { g.SetRowCount(50); }, true},
        PlaceEdit{"BlockDroppedOntoAValue",
                  [](GridModel& g) {
                    g.SetCellText(20, 8, "x");
                    // The target is B3, in the middle of the block. One foreign cell is enough to
                    // put the block out of place, although no line moved.
                    ASSERT_TRUE(DropCells(g, CellRange::Cell(20, 8), 3, 2, false));
                  },
                  false},
        PlaceEdit{"ValueDroppedAway",
                  [](GridModel& g) { ASSERT_TRUE(DropCells(g, CellRange::Cell(4, 2), 20, 8, false)); }, false},
        PlaceEdit{"DroppedElsewhere",
                  [](GridModel& g) {
                    g.SetCellText(20, 8, "x");
                    // Source and target both lie far from the block, so a drop may mark only the
                    // cells it touches.
                    ASSERT_TRUE(DropCells(g, CellRange::Cell(20, 8), 21, 9, false));
                  },
                  true}),
    [](const ::testing::TestParamInfo<PlaceEdit>& info) { return std::string(info.param.name); });

TEST(LayoutPlaces, MarksAreTheCellsOwnAfterLinesMoved) {
  GridModel g(true);
  g.SetRowCount(30);
  g.SetColCount(10);
  g.MarkLayout();
  g.SetCellText(20, 8, "x");
  ASSERT_TRUE(DropCells(g, CellRange::Cell(20, 8), 3, 2, false));  // onto B3
  // The marks travel with the cells: B3 goes to row 5 and comes back, still marked as holding
  // something that was dropped there.
  g.InsertRows(1, 2);  // rows inserted and removed again: B3 is the dropped cell still
  g.RemoveRows(1, 2);
  EXPECT_FALSE(g.InLayoutPlace(CellRange::Cell(3, 2)));
  // Everything between the target row and the source row is untouched, so the drop marked no whole
  // lines.
  EXPECT_TRUE(g.InLayoutPlace(CellRange::Cells(4, 1, 19, 10)));
  EXPECT_FALSE(g.InLayoutPlace(CellRange::Cell(20, 8)));  // where the block came from
  EXPECT_FALSE(g.InLayoutPlace(CellRange::Cell(31, 1)));  // outside the grid
  // A layout recorded in the history goes with Undo too.
  g.InsertCols(1, 1);
  {
    GridTransaction txn(g, "Layout");
    g.MarkLayout();
  }
  EXPECT_TRUE(g.InLayoutPlace(CellRange::Cells(1, 1, 30, 11)));
  // Undo brings back the earlier reference as well. Measured against that one, the column inserted
  // at 1 has pushed every cell one to the right, so B2 is out of place again.
  ASSERT_TRUE(g.Undo());
  EXPECT_FALSE(g.InLayoutPlace(CellRange::Cell(2, 2)));
}

// Drags compose: a cell is out of place exactly when the content in it is not the one
// the layout put there, whatever way the content took; content the user typed, pasted,
// cleared or copied into a cell is the cell's own. Each case runs its steps on a
// 12 x 10 grid laid out with a value in every cell; the cells out of place are then
// those given. Undo of every step puts every cell in place (and, where given, Undo of
// the last step alone leaves the cells out of place that lastUndone names), Redo
// brings the same picture back, and so does the payload written and read again.
struct DragPath {
  const char* name;
  void (*steps)(GridModel&);
  // The cells out of place by name, row by row and separated by spaces; an empty text means that
  // every cell is in place.
  const char* outOfPlace;
  // Null skips the check of the last step alone. An empty text would not do for that, as it claims
  // that all cells are in place.
  const char* lastUndone = nullptr;
};
void PrintTo(const DragPath& c, std::ostream* os) { *os << c.name; }

class DraggedCells : public ::testing::TestWithParam<DragPath> {};

// Moves a block, never copies it; of the target only the top left corner is used. A failed
// assertion leaves this helper but not the steps that called it, so later drops of the case still
// run on the grid as it is.
void Drop(GridModel& g, const char* range, const char* to) {
  const std::optional<CellRange> from = ParseRangeText(range), at = ParseRangeText(to);
  ASSERT_TRUE(from && at) << range << " " << to;
  ASSERT_TRUE(DropCells(g, *from, at->top, at->left, false)) << range << " to " << to;
}

TEST_P(DraggedCells, AreOutOfPlaceExactlyWhereTheContentIsNotTheLayouts) {
  const DragPath& c = GetParam();
  GridModel g(true);
  g.SetRowCount(12);
  g.SetColCount(10);
  // Every cell gets a number of its own, row times 100 plus column: H2 holds 208.
  for (int r = 1; r <= 12; ++r)
    for (int col = 1; col <= 10; ++col) g.SetCellText(r, col, std::to_string(r * 100 + col));
  g.MarkLayout();
  g.ClearUndo();
  c.steps(g);
  EXPECT_EQ(OutOfPlace(g, 12, 10), c.outOfPlace);
  if (c.lastUndone) {
    ASSERT_TRUE(g.Undo());
    EXPECT_EQ(OutOfPlace(g, 12, 10), c.lastUndone);
    ASSERT_TRUE(g.Redo());
    EXPECT_EQ(OutOfPlace(g, 12, 10), c.outOfPlace);
  }
  // Counts the steps so that Redo goes forward exactly as far; a step lost on the way back would
  // fail the assertion.
  int steps = 0;
  while (g.CanUndo()) {
    ASSERT_TRUE(g.Undo());
    ++steps;
  }
  EXPECT_EQ(OutOfPlace(g, 12, 10), "");
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(g.Redo());
  EXPECT_EQ(OutOfPlace(g, 12, 10), c.outOfPlace);
  // The marks must survive saving and loading, since the new grid never saw the drags or the
  // layout.
  GridModel back(true);
  ASSERT_TRUE(LoadGridPayload(back, SaveGridPayload(g)));
  EXPECT_EQ(OutOfPlace(back, 12, 10), c.outOfPlace);
}

// In OverlappingShiftAndBack, B2:D2 moves onto C2:E2 and returns. B2, C2 and D2 hold their own
// content again, but E2's was overwritten by the first drop, so E2 alone is left. In
// PartOfTheBlockBack, C2 and D2 get theirs back, while B2 is empty and row 5 lost its own content
// in three cells.
INSTANTIATE_TEST_SUITE_P(
    Grid, DraggedCells,
    ::testing::Values(
        // The dropped-on cell lost its own content: it stays out of place.
        DragPath{"OutAndBack", [](GridModel& g) { Drop(g, "B2", "H2"), Drop(g, "H2", "B2"); }, "H2"},
        DragPath{"OutOnly", [](GridModel& g) { Drop(g, "B2", "H2"); }, "B2 H2"},
        DragPath{"BlockOutAndBack", [](GridModel& g) { Drop(g, "B2:C3", "F6"), Drop(g, "F6:G7", "B2"); },
                 "F6 G6 F7 G7"},
        DragPath{"ChainBackToTheStart",
                 [](GridModel& g) { Drop(g, "B2", "D2"), Drop(g, "D2", "F2"), Drop(g, "F2", "B2"); }, "D2 F2"},
        DragPath{"OverlappingShiftAndBack", [](GridModel& g) { Drop(g, "B2:D2", "C2"), Drop(g, "C2:E2", "B2"); },
                 "E2"},
        DragPath{"PartOfTheBlockBack", [](GridModel& g) { Drop(g, "B2:D2", "B5"), Drop(g, "C5:D5", "C2"); },
                 "B2 B5 C5 D5"},
        DragPath{"SplitAndBackInTwo",
                 [](GridModel& g) { Drop(g, "B2:C2", "B6"), Drop(g, "B6", "B2"), Drop(g, "C6", "C2"); },
                 "B6 C6"},
        DragPath{"Swapped",
                 [](GridModel& g) { Drop(g, "B2", "H8"), Drop(g, "C2", "B2"), Drop(g, "H8", "C2"); },
                 "B2 C2 H8"},
        DragPath{"BackAlongAMovedRow",
                 [](GridModel& g) {
                   Drop(g, "B2", "H2");
                   g.MoveRows(2, 2, 5);  // row 2 now stands at row 4
                   // H4 and B4 are the cells that were H2 and B2 before the row moved. The content
                   // returns to its own cell, though under another name, and only the other cell
                   // stays out of place.
                   Drop(g, "H4", "B4");
                   g.MoveRows(4, 4, 2);
                 },
                 "H2"},
        DragPath{"BackOverAnInsertedColumn",
                 [](GridModel& g) {
                   Drop(g, "B2", "G2");
                   // The new column pushes G to H but leaves B alone, so the content now has to be
                   // fetched from H2. Removing the column turns H2 into G2 again, the one cell
                   // that lost its content.
                   g.InsertCols(3, 1);
                   Drop(g, "H2", "B2");
                   g.RemoveCols(3, 3);
                 },
                 "G2"},
        // What the user types, pastes, clears or copies into a cell is its own.
        DragPath{"TypedIntoTheEmptiedCell", [](GridModel& g) { Drop(g, "B2", "H2"), g.EditCell(2, 2, "0.3"); },
                 "H2", "B2 H2"},
        DragPath{"TypedOverDroppedContent", [](GridModel& g) { Drop(g, "B2", "C2"), g.EditCell(2, 3, "x"); }, "B2",
                 "B2 C2"},
        DragPath{"TypedAfterRowsMoved",
                 [](GridModel& g) {
                   Drop(g, "B2", "H2");
                   g.MoveRows(2, 2, 5);  // row 2 now stands at row 4
                   // The emptied cell B2 stands at B4 now. Typing there gives it content of its
                   // own and clears its mark, which must hold once the row is back.
                   g.EditCell(4, 2, "0.3");
                   g.MoveRows(4, 4, 2);
                 },
                 "H2"},
        DragPath{"TypedThenDraggedAwayAndBack",
                 [](GridModel& g) { Drop(g, "B2", "H2"), g.EditCell(2, 2, "0.3"), Drop(g, "B2", "J5"), Drop(g, "J5", "B2"); },
                 "H2 J5", "B2 H2 J5"},
        DragPath{"LayoutContentDraggedBackOverTheTyped",
                 [](GridModel& g) { Drop(g, "B2", "H2"), g.EditCell(2, 2, "0.3"), Drop(g, "H2", "B2"); }, "H2", "H2"},
        DragPath{"PastedIntoTheEmptiedCells",
                 [](GridModel& g) { Drop(g, "B2:C2", "H2"), PasteGridText(g, "7\t8", 2, 2, true); }, "H2 I2",
                 "B2 C2 H2 I2"},
        DragPath{"ClearedWhereContentWasDropped",
                 [](GridModel& g) { Drop(g, "B2:C3", "C3"), g.ClearRange(CellRange::Cells(3, 3, 4, 4)); },
                 "B2 C2 B3", "B2 C2 B3 C3 D3 C4 D4"},
        DragPath{"CopiedOntoTheEmptiedCell",
                 [](GridModel& g) {
                   Drop(g, "B2", "H2");
                   // A copy gives B2 content of its own, so B2 is in place again. H2 is only read
                   // and still holds what was dragged there, so it stays listed.
                   ASSERT_TRUE(DropCells(g, CellRange::Cell(2, 8), 2, 2, true));
                 },
                 "H2", "B2 H2"}),
    [](const ::testing::TestParamInfo<DragPath>& info) { return std::string(info.param.name); });

// Recording paused keeps the history; what the pause wrote is the caller's to take back.
TEST(GridUndo, PausedRecordingKeepsTheHistory) {
  GridModel g(true);
  g.SetRowCount(5);
  g.SetColCount(5);
  g.ClearUndo();
  g.EditCell(1, 1, "typed");
  {
    // Pauses recording for this scope only; when the object goes, recording resumes with the
    // history as it was.
    GridUnrecorded unrecorded(g);
    g.SetCellText(2, 2, "tried");
    // Nothing in the history can take back a write made during the pause, so the cell is returned
    // to its former empty text by hand. Otherwise "tried" would stay through every Undo.
    g.SetCellText(2, 2, "");
  }
  EXPECT_TRUE(g.IsUndoEnabled());
  ASSERT_TRUE(g.CanUndo());
  // Steps back straight to the edit made before the pause, as if the writes in between had not
  // happened.
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(1, 1), "");
  EXPECT_FALSE(g.CanUndo());
  // Redo still works too, so the pause left no gap in the history.
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(g.GetCellText(1, 1), "typed");
}

}  // namespace
}  // namespace kit
