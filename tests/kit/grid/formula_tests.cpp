#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"

namespace kit {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Formulas : public ::testing::Test {
 protected:
  Formulas() : g(true) {
    g.SetRowCount(30);
    g.SetColCount(10);
  }
  // Evaluates text in J30 (away from the cells the tests fill).
  std::string Eval(const std::string& text) {
    g.SetCellText(30, 10, text);
    return g.GetCellText(30, 10);
  }
  double Value(const std::string& text) {
    g.SetCellText(30, 10, text);
    EXPECT_EQ(g.GetCellError(30, 10), FormulaError::None) << text << " -> " << g.GetCellText(30, 10);
    return g.GetCellValue(30, 10);
  }
  GridModel g;
};

TEST_F(Formulas, ArithmeticAndFunctions) {
  g.SetCellText(1, 1, "2");
  g.SetCellText(2, 1, "3");
  g.SetCellText(3, 1, "7");
  g.SetCellText(4, 1, "label");
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"=1+2*3", 7},
      {"=(1+2)*3", 9},
      {"=2^3", 8},
      {"=10/4", 2.5},
      {"= 1.5e1 - .5", 14.5},
      {"=A1*B1+a2", 3},  // B1 empty reads 0; lower case references
      {"=$A$1+A$2", 5},
      {"=A4+1", 1},  // a text without a number reads 0
      {"=SUM(A1:A4)", 12},
      {"=SUM(A1:A3, 10, A1)", 24},
      {"=AVERAGE(A1:A4)", 4},
      {"=MIN(A1:A3)", 2},
      {"=MAX(A1:A3,-1)", 7},
      {"=COUNT(A1:A5)", 3},
      {"=PRODUCT(A1:A3)", 42},
      {"=ABS(-2)", 2},
      {"=SQRT(16)", 4},
      {"=EXP(0)", 1},
      {"=LN(EXP(2))", 2},
      {"=LOG10(1000)", 3},  // a function, though LOG10 is also a cell name
      {"=LOG10", 0},          // ... which it is without parentheses
      {"=LOG(8,2)", 3},
      {"=SIN(PI()/2)", 1},
      {"=COS(0)", 1},
      {"=TAN(0)", 0},
      {"=ASIN(1)", kPi / 2},
      {"=ACOS(1)", 0},
      {"=ATAN(1)", kPi / 4},
      {"=ATAN2(0,1)", kPi / 2},  // ATAN2(x, y)
      {"=ATAN2(-1,0)", kPi},
      {"=PI()", kPi},
      {"=IF(A1>1, 10, 20)", 10},
      {"=IF(A1>5, 10, 20)", 20},
      {"=IF(A1=2, 1)", 1},
      {"=A1<>2", 0},
      {"=A1<=2", 1},
      {"=A3>=8", 0},
      {"=AND(A1>1, A2>1)", 1},
      {"=OR(A1>5, 0)", 0},
      {"=NOT(0)", 1},
      {"=MOD(-1,3)", 2},
      {"=ROUND(-2.5,0)", -3},
      {"=ROUND(1.2345,2)", 1.23},
      {"=INT(-1.5)", -2},
      {"=TRUNC(-1.5)", -1},
      {"=DEGREES(PI())", 180},
      {"=TRUE+TRUE", 2},
  };
  for (const auto& c : cases) EXPECT_NEAR(Value(c.text), c.value, 1e-12) << c.text;
}

TEST_F(Formulas, ErrorValues) {
  g.SetCellText(1, 1, "=1/0");
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"=1+", "#ERROR!"},
      {"=SUM(1,2", "#ERROR!"},
      {"=1 2", "#ERROR!"},
      {"=", "#ERROR!"},
      {"=\"text\"", "#ERROR!"},
      {"=2A1", "#ERROR!"},
      {"=FOO(1)", "#NAME?"},
      {"=rnd()", "#NAME?"},
      {"=SYSTEM(1)", "#NAME?"},
      {"=nosuchname*2", "#NAME?"},
      {"=A2:A3", "#VALUE!"},
      {"=ABS(A2:A3)", "#VALUE!"},
      {"=SUM(A2:A3+1)", "#VALUE!"},
      {"=IF(1)", "#VALUE!"},
      {"=ATAN2(1)", "#VALUE!"},
      {"=SQRT(-1)", "#NUM!"},
      {"=1e400", "#NUM!"},
      {"=EXP(1000)", "#NUM!"},
      {"=1/0", "#NUM!"},
      {"=A1+1", "#NUM!"},       // the error of A1 comes through
      {"=SUM(A1:A2)", "#NUM!"},  // so it does from a range
      {"=J30", "#CYCLE!"},       // J30 itself
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.shown) << c.text;
  EXPECT_DOUBLE_EQ(Value("=IF(ISERROR(A1), 5, A1)"), 5);  // an unused error does no harm
  EXPECT_DOUBLE_EQ(g.GetCellValue(1, 1), 0.0);
}

TEST_F(Formulas, RecalculationFollowsDependenciesNotPositions) {
  // Each formula stands before the cell it uses.
  g.SetCellText(1, 1, "=B1*2");
  g.SetCellText(1, 2, "=C1+1");
  g.SetCellText(1, 3, "1");
  g.SetCellText(5, 1, "=SUM(A1:C1)");
  g.SetCellText(2, 1, "=A5/10");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(1, 2), "2");
  EXPECT_EQ(g.GetCellText(1, 1), "4");
  EXPECT_EQ(g.GetCellText(5, 1), "7");
  EXPECT_EQ(g.GetCellText(2, 1), "0.7");

  // Writing a value does not recalculate: the formulas keep their values until asked.
  g.SetCellText(1, 3, "5");
  EXPECT_EQ(g.GetCellText(1, 1), "4");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(1, 2), "6");
  EXPECT_EQ(g.GetCellText(1, 1), "12");
  EXPECT_EQ(g.GetCellText(5, 1), "23");
  EXPECT_EQ(g.GetCellText(2, 1), "2.3");
}

TEST_F(Formulas, RecalculatingTheTopRowsLeavesTheFormulasBelow) {
  g.SetCellText(1, 1, "=C1*2");
  g.SetCellText(2, 1, "=A1+A20");  // reads a formula below the rows: its value
  g.SetCellText(1, 3, "1");
  g.SetCellText(20, 1, "=C1*100");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(2, 1), "102");
  g.SetCellText(1, 3, "2");
  g.RecalculateRows(2);
  EXPECT_EQ(g.GetCellText(1, 1), "4");
  EXPECT_EQ(g.GetCellText(20, 1), "100");
  EXPECT_EQ(g.GetCellText(2, 1), "104");
  g.RecalculateRows(-1);  // no rows: nothing
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(2, 1), "204");
}

TEST_F(Formulas, CyclesAndWhatDependsOnThemShowCycle) {
  g.SetCellText(1, 1, "=B1+1");
  g.SetCellText(1, 2, "=C1+1");
  g.SetCellText(1, 3, "=A1+1");
  g.SetCellText(2, 1, "=A1*2");
  g.SetCellText(2, 2, "=SUM(A1:A1)");
  g.SetCellText(3, 1, "=7");
  g.SetCellText(4, 4, "=SUM(D1:D5)");  // its own range
  g.Recalculate();
  for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {4, 4}})
    EXPECT_EQ(g.GetCellText(r, c), "#CYCLE!") << r << "," << c;
  EXPECT_EQ(g.GetCellText(3, 1), "7");
  // Breaking the cycle heals every cell.
  g.SetCellText(1, 3, "1");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(1, 1), "3");
  EXPECT_EQ(g.GetCellText(2, 2), "3");
}

TEST_F(Formulas, FormulaDisplayShowsExpressionsButValuesStayValues) {
  g.SetCellText(1, 1, "=1+1");
  EXPECT_EQ(g.DisplayTextView(1, 1), "2");
  g.SetShowFormulas(true);
  EXPECT_EQ(g.DisplayTextView(1, 1), "=1+1");
  EXPECT_EQ(g.GetCellText(1, 1), "2");
  EXPECT_EQ(g.GetCellInput(1, 1), "=1+1");
  EXPECT_EQ(g.Params().formulaDisplay, 2);
}

TEST_F(Formulas, ListingSweepSeesEachStepAfterRecalculation) {
  // The free parameter in D5, a thickness formula in B12 and the running depth in C12/C17.
  g.SetCellText(5, 4, "0.");
  g.SetCellText(12, 2, "=D5+1");
  g.SetCellText(12, 3, "=B12");
  g.SetCellText(17, 2, "0.25");
  g.SetCellText(17, 3, "=B17+C12");
  const double steps[] = {0, 1, 2, 3};
  for (double v : steps) {
    g.SetCellText(5, 4, Format("%g", v));
    g.Recalculate();
    EXPECT_DOUBLE_EQ(g.GetCellValue(12, 2), v + 1);
    EXPECT_DOUBLE_EQ(g.GetCellValue(17, 3), v + 1.25);
  }
}

TEST_F(Formulas, UndoRestoresFormulasWithTheirValues) {
  g.SetCellText(1, 1, "4");
  g.SetCellText(1, 2, "=A1*A1");
  g.ClearUndo();
  g.EditCell(1, 2, "plain");
  EXPECT_FALSE(g.IsFormulaCell(1, 2));
  ASSERT_TRUE(g.Undo());
  EXPECT_TRUE(g.IsFormulaCell(1, 2));
  EXPECT_EQ(g.GetCellText(1, 2), "16");
}

TEST_F(Formulas, UserEditsRecalculateWhenAutomatic) {
  g.SetCellText(1, 1, "1");
  g.SetCellText(1, 2, "=A1*3");
  EXPECT_TRUE(g.EditCell(1, 1, "2"));
  EXPECT_EQ(g.GetCellText(1, 2), "6");
  g.SetAutoRecalc(false);
  EXPECT_TRUE(g.EditCell(1, 1, "3"));
  EXPECT_EQ(g.GetCellText(1, 2), "6");
}

TEST_F(Formulas, NamedRangesInFormulas) {
  FormulaEngine& e = *g.Formulas();
  g.SetCellText(12, 2, "0.5");
  g.SetCellText(1, 1, "1");
  g.SetCellText(2, 1, "2");
  g.SetCellText(3, 1, "3");
  ASSERT_TRUE(e.DefineName("Thick", CellRange::Cell(12, 2)));
  ASSERT_TRUE(e.DefineName("widths", CellRange::Cells(1, 1, 3, 1)));
  EXPECT_DOUBLE_EQ(Value("=thick*2 + SUM(Widths)"), 7);
  EXPECT_EQ(Eval("=Widths"), "#VALUE!");
  // Redefining a name takes effect at the next recalculation.
  g.SetCellText(5, 5, "=SUM(widths)");
  ASSERT_TRUE(e.DefineName("WIDTHS", CellRange::Cells(1, 1, 2, 1)));
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(5, 5), "3");
  ASSERT_TRUE(e.RemoveName("Widths"));
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(5, 5), "#NAME?");

  for (const char* bad : {"", "1abc", "A1", "ab12", "SUM", "true", "a-b", "a b", "$x"})
    EXPECT_FALSE(e.DefineName(bad, CellRange::Cell(1, 1))) << bad;
  EXPECT_FALSE(e.DefineName("whole", CellRange::Rows(1, 2)));
  EXPECT_TRUE(e.DefineName("ABCD1", CellRange::Cell(1, 1)));  // four letters: not a cell name
}

TEST_F(Formulas, NamedRangeListAndTheDialogsChoices) {
  FormulaEngine& e = *g.Formulas();
  ASSERT_TRUE(e.DefineName("zeta", CellRange::Cells(1, 1, 3, 2)));
  ASSERT_TRUE(e.DefineName("Alpha", CellRange::Cell(12, 2)));
  EXPECT_EQ(e.NamedRangeList(), std::vector<std::string>({"Alpha=B12", "zeta=A1:B3"}));

  const struct {
    const char* selection;
    bool remove;
    bool changed;
    std::vector<std::string> after;
  } cases[] = {
      {"zeta=A1:B3", true, true, {"Alpha=B12"}},                        // remove a listed entry
      {"beta=c2:d4", false, true, {"Alpha=B12", "beta=C2:D4"}},          // add a new one
      {"Alpha", false, false, {"Alpha=B12", "beta=C2:D4"}},              // no "=": OK does nothing
      {"alpha", true, true, {"beta=C2:D4"}},                              // ... "Remove" removes it
      {"beta=not a range", true, false, {"beta=C2:D4"}},                  // unreadable range: nothing
      {"beta=not a range", false, false, {"beta=C2:D4"}},
      {"=beta", true, false, {"beta=C2:D4"}},                             // begins with "=": no such name
      {"beta=E5", false, true, {"beta=E5"}},                              // redefine
      {"beta=Z99", true, true, {}},                                       // range text not compared
      {"", false, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.ApplyNamedRangeChoice(c.selection, c.remove), c.changed) << c.selection;
    EXPECT_EQ(e.NamedRangeList(), c.after) << c.selection;
  }

  const std::string longName = "n" + std::string(300, 'x');
  ASSERT_FALSE(e.DefineName(longName, CellRange::Cell(1, 1)));  // names are at most 255 long
  const std::string name255(250, 'y');
  ASSERT_TRUE(e.DefineName(name255, CellRange::Cells(100, 1, 200, 3)));
  EXPECT_EQ(e.NamedRangeList().back().size(), 255u);
}

TEST_F(Formulas, HugeRangesCostOnlyTheCellsThatExist) {
  g.SetCellText(1, 1, "2");
  g.SetCellText(29, 9, "3");
  EXPECT_DOUBLE_EQ(Value("=SUM(A1:XFD29)"), 5);
  EXPECT_EQ(Eval("=SUM(A1:XFD1048576)"), "#CYCLE!");  // holds its own cell
}

// Ranges are dependencies whatever the order of the cells: a formula is evaluated after
// every formula inside its ranges, and a cycle through a range spreads to its users only.
TEST_F(Formulas, RangeDependenciesInAnyOrder) {
  g.SetAutoRecalc(false);
  const struct {
    int row, col;
    const char* text;
  } cells[] = {
      {1, 1, "=SUM(B2:C4)"},   // A1 = B2 + C4
      {2, 2, "2"},             // B2
      {4, 3, "=SUM(E5:E6)*2"},  // C4 = (E5 + E6) * 2
      {5, 5, "=A10+1"},        // E5
      {6, 5, "1"},             // E6
      {10, 1, "=B2*3"},        // A10
      {1, 4, "=SUM(A1:A10)"},  // D1 = A1 + A10
      {1, 6, "=SUM(F2:F3)"},   // F1, a cycle through its range
      {3, 6, "=F1"},           // F3
      {1, 7, "=F1+1"},         // G1 needs the cycle
      {1, 8, "=SUM(G5:H9)"},   // H1: an empty range
      {20, 9, "=MAX(A1:H10)"},  // I20: over most of the above, cycle included
      {21, 9, "=COUNT(A10:A10)+SUM(B1:B3)"},
  };
  // The same grid filled in both orders recalculates to the same values.
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "filled bottom-up" : "filled top-down");
    GridModel grid(true);
    grid.SetAutoRecalc(false);
    grid.SetRowCount(30);
    grid.SetColCount(10);
    const std::size_t count = std::size(cells);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& c = cells[reverse ? count - 1 - i : i];
      grid.SetCellText(c.row, c.col, c.text);
    }
    grid.Recalculate();
    const struct {
      int row, col;
      const char* shown;
    } expected[] = {{10, 1, "6"}, {5, 5, "7"}, {4, 3, "16"},     {1, 1, "18"},
                    {1, 4, "24"}, {1, 6, "#CYCLE!"}, {3, 6, "#CYCLE!"}, {1, 7, "#CYCLE!"},
                    {1, 8, "0"},  {20, 9, "#CYCLE!"}, {21, 9, "3"}};
    for (const auto& e : expected) EXPECT_EQ(grid.GetCellText(e.row, e.col), e.shown) << CellName(e.row, e.col);
  }
}

// 20,000 formulas over one range that holds them all: every one is a cycle, found
// without expanding the range into its 400 million formula pairs (which took seconds
// and gigabytes; bench/bench_formula measures the time and the heap of this grid).
TEST_F(Formulas, ManyFormulasOverOneLargeRange) {
  GridModel grid(true);
  grid.SetAutoRecalc(false);
  grid.EnableUndo(false);
  grid.SetRowCount(200);
  grid.SetColCount(100);
  for (int r = 1; r <= 200; ++r)
    for (int c = 1; c <= 100; ++c) grid.SetCellText(r, c, "=SUM(A1:CV9999)");
  grid.SetCellText(200, 100, "=SUM(A1:CU199)");  // outside no other range: still needs them
  grid.Recalculate();
  for (int r : {1, 100, 200})
    for (int c : {1, 50, 100}) EXPECT_EQ(grid.GetCellText(r, c), "#CYCLE!") << CellName(r, c);
}

// Cells with the same text share its compiled form, each with its own result; a long
// result is shown in full and a short one after it.
TEST_F(Formulas, SharedTextsKeepTheirOwnResults) {
  for (int r = 1; r <= 5; ++r) {
    g.SetCellText(r, 1, std::to_string(r));
    g.SetCellText(r, 2, "=A" + std::to_string(r) + "/3");
    g.SetCellText(r, 3, "=SUM(A1:A5)");
  }
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(1, 2), "0.333333333333333");
  EXPECT_EQ(g.GetCellText(3, 2), "1");
  EXPECT_EQ(g.GetCellText(5, 2), "1.66666666666667");
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(g.GetCellText(r, 3), "15");
  g.SetCellText(3, 1, "1");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(3, 2), "0.333333333333333");
  g.SetCellText(3, 1, "6");
  g.Recalculate();
  EXPECT_EQ(g.GetCellText(3, 2), "2");
  EXPECT_EQ(g.GetCellInput(3, 2), "=A3/3");
  EXPECT_EQ(g.GetCellText(1, 3), "18");
}

// The same text in two grids means each grid's own named range.
TEST_F(Formulas, SameTextInTwoGridsUsesEachGridsNames) {
  GridModel other(true);
  other.SetRowCount(5);
  other.SetColCount(5);
  g.SetCellText(1, 1, "1");
  g.SetCellText(2, 1, "2");
  other.SetCellText(1, 2, "10");
  other.SetCellText(2, 2, "20");
  ASSERT_TRUE(g.Formulas()->DefineName("data", CellRange::Cells(1, 1, 2, 1)));
  ASSERT_TRUE(other.Formulas()->DefineName("data", CellRange::Cells(1, 2, 2, 2)));
  g.SetCellText(5, 5, "=SUM(data)");
  other.SetCellText(5, 5, "=SUM(data)");
  for (int round = 0; round < 2; ++round) {
    g.Recalculate();
    other.Recalculate();
    EXPECT_EQ(g.GetCellText(5, 5), "3");
    EXPECT_EQ(other.GetCellText(5, 5), "30");
  }
  ASSERT_TRUE(other.Formulas()->RemoveName("data"));
  other.Recalculate();
  g.Recalculate();
  EXPECT_EQ(other.GetCellText(5, 5), "#NAME?");
  EXPECT_EQ(g.GetCellText(5, 5), "3");
}

}  // namespace
}  // namespace kit
