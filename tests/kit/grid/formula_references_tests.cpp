/*
 * Checks, from the bottom up, how references follow their cells when rows or columns are inserted,
 * removed or moved. Single line numbers and spans go through a LineRemap first, with a limit of
 * 100 so that the far edge is easy to reach. Then a row map and a column map together rewrite
 * formula text, without a grid. Last, a GridModel makes the same edits itself, where cell
 * positions, formula texts, computed values and named ranges have to change together and come back
 * together on undo.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/grid/CellRange.h"
#include "kit/grid/FormulaEngine.h"
#include "kit/grid/FormulaReferences.h"
#include "kit/grid/GridModel.h"

namespace kit {
namespace {

// ---- the line remapping ---------------------------------------------------------------

TEST(LineRemap, InsertRemoveAndMoveSendEachLineWhereTheLinesGo) {
  const LineRemap ins = LineRemap::Inserted(5, 2, 100);
  EXPECT_EQ(ins.Map(4), 4);
  EXPECT_EQ(ins.Map(5), 7);
  EXPECT_EQ(ins.Map(98), 100);
  EXPECT_EQ(ins.Map(99), std::nullopt);  // pushed past the last line
  // Removed takes the first and last line, whereas Inserted takes a position and a count.
  const LineRemap rem = LineRemap::Removed(5, 6, 100);
  EXPECT_EQ(rem.Map(4), 4);
  EXPECT_EQ(rem.Map(5), std::nullopt);
  EXPECT_EQ(rem.Map(6), std::nullopt);
  EXPECT_EQ(rem.Map(7), 5);
  // The target is a line number from before the move. The two moved lines land on 3 and 4, so old
  // 3 to 7 slide down by two, and lines from 10 on are untouched.
  const LineRemap up = LineRemap::Moved(8, 9, 3, 100);  // 8, 9 before 3
  EXPECT_EQ(up.Map(8), 3);
  EXPECT_EQ(up.Map(9), 4);
  EXPECT_EQ(up.Map(3), 5);
  EXPECT_EQ(up.Map(7), 9);
  EXPECT_EQ(up.Map(10), 10);
  // Moving down, the line itself leaves a gap: 3 to 5 close up to 2 to 4, so "before 6" ends at 5
  // and not at 6.
  const LineRemap down = LineRemap::Moved(2, 2, 6, 100);  // 2 before 6
  EXPECT_EQ(down.Map(2), 5);
  EXPECT_EQ(down.Map(3), 2);
  EXPECT_EQ(down.Map(6), 6);
  EXPECT_TRUE(LineRemap::Moved(4, 6, 7, 100).IsIdentity());  // back where it was
  EXPECT_FALSE(up.IsIdentity());
}

// A span is not mapped corner by corner: a removed corner gives way to the nearest surviving line
// inside the span. With 5 and 6 gone, 5..10 starts at old 7, now 5, and ends at old 10, now 8.
// Only a span with no survivor has no result.
TEST(LineRemap, SpansKeepTheirLinesThatStay) {
  const LineRemap rem = LineRemap::Removed(5, 6, 100);
  EXPECT_EQ(rem.MapSpan(3, 10), std::make_pair(3, 8));
  EXPECT_EQ(rem.MapSpan(5, 10), std::make_pair(5, 8));  // the top corner went: next line down
  EXPECT_EQ(rem.MapSpan(2, 6), std::make_pair(2, 4));   // the bottom corner went: next line up
  EXPECT_EQ(rem.MapSpan(5, 6), std::nullopt);
  EXPECT_EQ(LineRemap::Inserted(5, 2, 100).MapSpan(3, 5), std::make_pair(3, 7));
}

// ---- formulas ---------------------------------------------------------------------------------

struct RemapCase {
  const char* name;
  const char* formula;
  enum Kind { InsertRows, RemoveRows, InsertCols, RemoveCols, MoveRows } kind;
  // Meaning depends on kind: position and count for an insert, first and last line for a removal,
  // the single moved row and the row it goes before for MoveRows.
  int a, b;
  const char* expected;
};

class RemapFormula : public ::testing::TestWithParam<RemapCase> {};

TEST_P(RemapFormula, ReferencesFollowTheirCells) {
  const RemapCase& c = GetParam();
  // One map is replaced per case; the other stays as constructed and has to leave its lines alone.
  LineRemap rows(kGridMaxRows), cols(kGridMaxCols);
  switch (c.kind) {
    case RemapCase::InsertRows: rows = LineRemap::Inserted(c.a, c.b, kGridMaxRows); break;
    case RemapCase::RemoveRows: rows = LineRemap::Removed(c.a, c.b, kGridMaxRows); break;
    case RemapCase::InsertCols: cols = LineRemap::Inserted(c.a, c.b, kGridMaxCols); break;
    case RemapCase::RemoveCols: cols = LineRemap::Removed(c.a, c.b, kGridMaxCols); break;
    case RemapCase::MoveRows: rows = LineRemap::Moved(c.a, c.a, c.b, kGridMaxRows); break;
  }
  EXPECT_EQ(RemapFormulaReferences(c.formula, rows, cols), c.expected);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The texts also pin down what counts as a reference: LOG10 before a parenthesis, 1E5 and B14x are
// left alone, and spacing, case and dollar signs survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemapFormula,
    ::testing::Values(
        RemapCase{"RowBelowInsertMoves", "=B14+B17", RemapCase::InsertRows, 13, 1, "=B15+B18"},
        RemapCase{"RowAboveInsertStays", "=B12*2", RemapCase::InsertRows, 13, 1, "=B12*2"},
        RemapCase{"AbsoluteKeepsDollars", "=$B$14+B$14+$B14", RemapCase::InsertRows, 13, 1,
                  "=$B$15+B$15+$B15"},
        RemapCase{"RangeGrowsAroundInsert", "=SUM(B12:C20)", RemapCase::InsertRows, 15, 3, "=SUM(B12:C23)"},
        RemapCase{"RemovedCellIsRefError", "=B14+B17", RemapCase::RemoveRows, 14, 14, "=#REF!+B16"},
        RemapCase{"RangeShrinksAroundRemove", "=SUM(B12 : B20)", RemapCase::RemoveRows, 12, 13,
                  "=SUM(B12 : B18)"},
        RemapCase{"RangeWhollyRemovedIsRefError", "=SUM(B12:B13)+1", RemapCase::RemoveRows, 11, 14,
                  "=SUM(#REF!)+1"},
        RemapCase{"ReversedCornersKeepTheirOrder", "=SUM(B20:A12)", RemapCase::InsertRows, 1, 1,
                  "=SUM(B21:A13)"},
        RemapCase{"ColumnInsert", "=D5*E5+AA1", RemapCase::InsertCols, 5, 1, "=D5*F5+AB1"},
        RemapCase{"ColumnRemove", "=D5*E5+F5", RemapCase::RemoveCols, 5, 5, "=D5*#REF!+E5"},
        RemapCase{"FunctionsNumbersAndNamesStay", "=LOG10(B14)+1E5+2.5e-3+width+B14x",
                  RemapCase::InsertRows, 1, 1, "=LOG10(B15)+1E5+2.5e-3+width+B14x"},
        RemapCase{"UnmovedTextStaysAsTyped", "=sum(b2:c3)+b4", RemapCase::InsertRows, 10, 1,
                  "=sum(b2:c3)+b4"},
        RemapCase{"PushedPastTheLastRow", "=B1048576", RemapCase::InsertRows, 2, 1, "=#REF!"},
        RemapCase{"MovedRowIsFollowed", "=B10+B3", RemapCase::MoveRows, 10, 3, "=B3+B4"}),
    [](const ::testing::TestParamInfo<RemapCase>& info) { return std::string(info.param.name); });

// ---- the grid model -----------------------------------------------------------------------------

class ShiftedFormulas : public ::testing::Test {
 protected:
  // C15 shows 0.3 and C18 shows 0.3 + 0.7 = 1. Undo is cleared last so that these entries are not
  // steps the tests could undo.
  ShiftedFormulas() : g(true) {
    g.SetRowCount(30);
    g.SetColCount(8);
    g.SetCellText(12, 2, "0.5");
    g.SetCellText(14, 2, "0.3");
    g.SetCellText(17, 2, "0.7");
    g.SetCellText(15, 3, "=B14");
    g.SetCellText(18, 3, "=B14+B17");
    g.ClearUndo();
  }
  GridModel g;
};

TEST_F(ShiftedFormulas, InsertedRowMovesFormulasInOneUndoStep) {
  g.InsertRows(13, 1);
  EXPECT_EQ(g.GetCellInput(16, 3), "=B15");
  EXPECT_EQ(g.GetCellInput(19, 3), "=B15+B18");
  // The same total as before the insert shows that the shifted references still reach 0.3 and 0.7,
  // now in B15 and B18.
  EXPECT_DOUBLE_EQ(g.GetCellValue(19, 3), 1.0);
  ASSERT_TRUE(g.Undo());
  // Moving the cells and rewriting their formulas has to be a single step; a second one would
  // still be undoable here.
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(g.GetCellInput(15, 3), "=B14");
  EXPECT_EQ(g.GetCellInput(18, 3), "=B14+B17");
  EXPECT_DOUBLE_EQ(g.GetCellValue(18, 3), 1.0);
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(g.GetCellInput(19, 3), "=B15+B18");
  EXPECT_DOUBLE_EQ(g.GetCellValue(19, 3), 1.0);
}

// Removing row 14 takes B14 away and lifts the formulas from C15 and C18 to C14 and C17, which is
// where the errors are looked for.
TEST_F(ShiftedFormulas, RemovedRowShowsReferenceErrorUntilUndone) {
  g.RemoveRows(14, 14);
  EXPECT_EQ(g.GetCellInput(14, 3), "=#REF!");
  EXPECT_EQ(g.GetCellText(14, 3), "#REF!");
  EXPECT_EQ(g.GetCellError(14, 3), FormulaError::Ref);
  EXPECT_EQ(g.GetCellText(17, 3), "#REF!");
  g.SetCellText(20, 3, "=C17*2");  // a formula using the error shows it too
  EXPECT_EQ(g.GetCellText(20, 3), "#REF!");
  ASSERT_TRUE(g.Undo());  // the formula typed into C20
  ASSERT_TRUE(g.Undo());  // the removal
  EXPECT_EQ(g.GetCellInput(18, 3), "=B14+B17");
  EXPECT_EQ(g.GetCellText(18, 3), "1");
}

TEST_F(ShiftedFormulas, ColumnsShiftTheirReferencesAndNamedRangesFollow) {
  ASSERT_TRUE(g.Formulas()->DefineName("widths", CellRange::Cells(14, 2, 17, 2)));
  g.SetCellText(20, 4, "=SUM(widths)");
  g.ClearUndo();
  g.InsertCols(2, 1);
  EXPECT_EQ(g.GetCellInput(18, 4), "=C14+C17");
  EXPECT_EQ(g.Formulas()->LookupName("widths"), CellRange::Cells(14, 3, 17, 3));
  // The formula typed in D20 now stands in E20 and still adds 0.3 and 0.7 through the moved name.
  EXPECT_EQ(g.GetCellText(20, 5), "1");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.Formulas()->LookupName("widths"), CellRange::Cells(14, 2, 17, 2));
  EXPECT_EQ(g.GetCellInput(18, 3), "=B14+B17");
  g.RemoveCols(2, 2);
  // With its whole column removed the name no longer exists, so its user shows #NAME? and not
  // #REF!.
  EXPECT_EQ(g.Formulas()->LookupName("widths"), std::nullopt);
  EXPECT_EQ(g.GetCellText(20, 3), "#NAME?");
}

// Changing the grid's size is not a removal of lines: C25 lies outside a grid of 16 rows and 2
// columns, yet the text keeps it and no #REF! appears.
TEST_F(ShiftedFormulas, ResizingKeepsFormulaTexts) {
  g.SetCellText(2, 1, "=C25+B14");
  g.SetRowCount(16);
  g.SetColCount(2);
  g.SetRowCount(40);
  g.SetColCount(8);
  EXPECT_EQ(g.GetCellInput(2, 1), "=C25+B14");
  g.InsertRows(41, 1);  // a row appended by the user moves nothing above it
  EXPECT_EQ(g.GetCellInput(2, 1), "=C25+B14");
}

}  // namespace
}  // namespace kit
