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

}  // namespace
}  // namespace kit
