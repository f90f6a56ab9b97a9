// The grid listing's sweep with a fake solver: steps and directions, the pre-pass and
// the order layout, the cell list, the limits, stop and failures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ExampleGratings.h"
#include "SweepTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "runs/GratingListing.h"
#include "runs/sweep/ListingSweep.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"

namespace {

using sweeptest::Layer;

// Drives the listing sweep from cell texts to result rows, mostly with a fake solver that records
// its calls. Sweep writes start, increment and stop into D5, E5 and F5 and runs; the tests then
// compare the recorded arguments, the result cells found by header, and the messages. SetUp lays
// the grid out from the document, so a test that changes the layers must lay it out again before
// it edits cells. Recorded calls and messages pile up over several runs in one test unless they
// are cleared. The last tests use the real solver and the step list alone.
class ListingSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    doc.m_arLayers = {Layer(0.5, {0.5, 0.5}, {2, 0}), Layer(0.25, {1.0}, {1})};
    doc.m_nOrders = 1;
    // Cells hold 1000 times the document's lengths, so a thickness of 0.25 um is shown as 250 nm.
    // Expected solver arguments are therefore cell values divided by 1000.
    doc.m_dUnitFactor = 1000;
    listing::LayoutListing(listing, doc, links);
    // The shift is done in 64 bits because 1 << 40 does not fit an int. The figure is huge beside
    // the few orders used here.
    options.nOpenMemory = std::int64_t(1) << 40;
  }
  sweep::RunResult Sweep(const char* current, const char* inc, const char* stop) {
    listing.SetCellText(5, 4, current);
    listing.SetCellText(5, 5, inc);
    listing.SetCellText(5, 6, stop);
    return sweep::RunListingSweep(doc, listing, results, solver, options, hooks);
  }
  // Takes the first column whose header matches exactly, blanks included, so order labels are
  // asked for as " 0R ". The result is -1 when there is none; Cell passes it on unchecked and so
  // expects a header that exists.
  int ColumnOf(const std::string& header) const {
    for (int c = 0; c <= results.GetColCount(); ++c)
      if (results.GetCellText(0, c) == header) return c;
    return -1;
  }
  std::string Cell(int row, const std::string& header) const {
    return results.GetCellText(row, ColumnOf(header));
  }
  // Row 0 holds the headers and is not part of GetRowCount, so the data rows run from 1 up to and
  // including the count.
  std::vector<std::string> Column0() const {
    std::vector<std::string> out;
    for (int r = 1; r <= results.GetRowCount(); ++r) out.push_back(results.GetCellText(r, 0));
    return out;
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  kit::GridModel listing{true};
  listing::RowLinks links;
  CFormResultsListWnd results;
  sweeptest::FakeSolver1D solver;
  sweep::ListingSweepOptions options;
  sweep::RunHooks hooks;
};

TEST_F(ListingSweepTest, StepValuesAndDirections) {
  struct Case {
    const char *current, *inc, *stop;
    std::vector<std::string> column0;
    int rows;
  };
  // The stop value is a bound that need not be hit: 0.3 steps from 0 end at 0.9, as 1.2 would pass
  // 1. A zero increment is refused even where start equals stop.
  const std::vector<Case> cases = {
      {"0", "1", "3", {" 0 ", " 1 ", " 2 ", " 3 "}, 4},
      {"3", "-1", "0", {" 3 ", " 2 ", " 1 ", " 0 "}, 4},
      {"0", "0.3", "1", {" 0 ", " 0.3 ", " 0.6 ", " 0.9 "}, 4},
      {"2", "0", "2", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + c.inc + " " + c.stop);
    // Emptied so that rows left by the previous case cannot be counted for this one.
    results.SetRowCount(0);
    const sweep::RunResult r = Sweep(c.current, c.inc, c.stop);
    if (c.rows < 0) {
      EXPECT_EQ(r.outcome, sweep::RunOutcome::Refused);
      continue;
    }
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Completed);
    EXPECT_EQ(results.GetRowCount(), c.rows);
    EXPECT_EQ(Column0(), c.column0);
    // D5 has its own text back.
    EXPECT_EQ(listing.GetCellInput(5, 4), c.current);
  }
  // No case leaves a message, so the refusal of the zero increment with equal ends is silent,
  // unlike the wrong directions tested below.
  EXPECT_TRUE(rec.messages.empty());
}

// An increment of 0 counts as a wrong direction when start and stop differ. The refusal must leave
// the document's vary flags and the listing's undo as they were, and the solver uncalled.
TEST_F(ListingSweepTest, WrongDirectionIsRefusedAndVaryFlagsStay) {
  doc.m_bVaryTheta = 1;
  doc.m_bVaryOrders = 1;
  struct Case {
    const char *current, *inc, *stop, *message;
  };
  const Case cases[] = {{"0", "0", "5", sweep::kStartBelowStopMessage},
                        {"5", "1", "0", sweep::kStartAboveStopMessage},
                        {"0", "-1", "5", sweep::kStartBelowStopMessage}};
  for (const Case& c : cases) {
    rec.messages.clear();
    EXPECT_EQ(Sweep(c.current, c.inc, c.stop).outcome, sweep::RunOutcome::Refused);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  }
  EXPECT_EQ(doc.m_bVaryTheta, 1);
  EXPECT_EQ(doc.m_bVaryOrders, 1);
  EXPECT_TRUE(solver.calls.empty());
  EXPECT_TRUE(listing.IsUndoEnabled());
}

// Near 1e20 neighbouring doubles lie 16384 apart, so 1e20 + 1 is 1e20 again and the value would
// stay at the start for ever.
TEST_F(ListingSweepTest, AnIncrementTooSmallToMoveIsRefused) {
  EXPECT_EQ(Sweep("1e20", "1", "1.00000000001e20").outcome, sweep::RunOutcome::Refused);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  EXPECT_TRUE(solver.calls.empty());
}

// Cell B12 is the first layer's thickness in nm. With D5 = 0..3 it gives 1..4 nm, which reaches
// the solver as 0.001..0.004, while the second layer stays at 0.25.
TEST_F(ListingSweepTest, ThicknessFormulaFollowsTheFreeParameter) {
  listing.SetCellText(12, 2, "=D5+1");
  // The fake keeps the first six vector entries, the heads of both layers. These copies count from
  // 0, so the thicknesses are at 0 and 3.
  solver.vecSize = 6;
  doc.m_bVaryDepth = 1;
  std::vector<int> varyDuringSolve;
  solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
    varyDuringSolve.push_back(doc.m_bVaryDepth);
    sweeptest::FakeSolver1D::Default(a.nOrder, eff);
    return 0;
  };
  // One thread makes the calls arrive in step order and lets the callback append to its vector
  // without a lock.
  options.nThreads = 1;
  ASSERT_EQ(Sweep("0", "1", "3").outcome, sweep::RunOutcome::Completed);
  const auto calls = solver.PointCalls();
  ASSERT_EQ(calls.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(calls[std::size_t(i)].vec[0], (i + 1) / 1000.0);
    EXPECT_DOUBLE_EQ(calls[std::size_t(i)].vec[3], 0.25);
    EXPECT_EQ(Cell(i + 1, "Tdepth"), kit::FormatNumber(" %f ", (i + 1) + 250.0));
  }
  // The vary flag is off during each solve and back at 1 after the run.
  EXPECT_EQ(varyDuringSolve, std::vector<int>(4, 0));
  EXPECT_EQ(doc.m_bVaryDepth, 1);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(ListingSweepTest, ThicknessFormulaInEveryLayerFollowsTheSweep) {
  // Layers are numbered from 1 here, and the return value is the number of cells written.
  ASSERT_EQ(listing::WriteThicknessFormula(listing, {1, 2}, "=D5*0.1"), 2);
  solver.vecSize = 6;
  options.nThreads = 1;
  ASSERT_EQ(Sweep("1", "1", "3").outcome, sweep::RunOutcome::Completed);
  const auto calls = solver.PointCalls();
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const double display = 0.1 * (i + 1);
    // Compared with a tolerance, since the nm value was divided by 1000 and is multiplied back
    // here.
    EXPECT_NEAR(calls[std::size_t(i)].vec[0] * 1000, display, 1e-12);
    EXPECT_NEAR(calls[std::size_t(i)].vec[3] * 1000, display, 1e-12);
  }
}

// Materials follow their update flags: a block or boundary medium whose flag is set is
// evaluated at the step's wavelength, one whose flag is clear at the document's. The
// materials are dispersive (Drude blocks, Sellmeier media), so the two differ.
TEST_F(ListingSweepTest, UpdateFlagsChooseTheStepOrTheDocumentWavelength) {
  // Sets the update flag for the first block and the superstrate and clears it for the second
  // block and the substrate, so each kind is tested both ways. The document's own wavelength is
  // 0.5.
  sweeptest::SetDispersiveGrating(doc, {1, 0}, 1, 0);
  listing::LayoutListing(listing, doc, links);
  listing.SetCellText(6, 2, "=D5");  // the wavelength in nm follows the free parameter
  // One layer of two blocks takes 3 head entries, the leading 0 and 2 * 3 block entries, ten in
  // all.
  solver.vecSize = 10;
  options.nThreads = 1;
  ASSERT_EQ(Sweep("600", "200", "800").outcome, sweep::RunOutcome::Completed);
  const auto calls = solver.PointCalls();
  ASSERT_EQ(calls.size(), 2u);
  const auto eps = sweeptest::Permittivity;
  for (int i = 0; i < 2; ++i) {
    const double step = 0.6 + 0.2 * i;
    SCOPED_TRACE(step);
    const auto& c = calls[std::size_t(i)];
    EXPECT_DOUBLE_EQ(c.args.dLambda, step);
    // Layer vector: t, 1, 0 | 0, edge, eps re, eps im (block 1), edge, eps (block 2).
    EXPECT_DOUBLE_EQ(c.vec[5], eps(step, MODEL_DRUDE).first);
    EXPECT_DOUBLE_EQ(c.vec[6], eps(step, MODEL_DRUDE).second);
    EXPECT_DOUBLE_EQ(c.vec[8], eps(0.5, MODEL_DRUDE).first);
    EXPECT_DOUBLE_EQ(c.vec[9], eps(0.5, MODEL_DRUDE).second);
    // GetIndex leaves its result in the shared m_dN and m_dK, so they must be read before the next
    // call overwrites them.
    g_materials.GetIndex(step, 0, MODEL_SELLMEIER);
    EXPECT_DOUBLE_EQ(c.args.dSuperN, g_materials.m_dN);
    g_materials.GetIndex(0.5, 0, MODEL_DRUDE);
    EXPECT_DOUBLE_EQ(c.args.dSubN, g_materials.m_dN);
    EXPECT_DOUBLE_EQ(c.args.dSubK, g_materials.m_dK);
  }
  // The two wavelengths give different indices: the test tells them apart.
  EXPECT_NE(eps(0.6, MODEL_DRUDE), eps(0.5, MODEL_DRUDE));
  g_materials.GetIndex(0.6, 0, MODEL_SELLMEIER);
  // Copied because the next GetIndex overwrites m_dN.
  const double n06 = g_materials.m_dN;
  g_materials.GetIndex(0.5, 0, MODEL_SELLMEIER);
  EXPECT_NE(n06, g_materials.m_dN);
}

TEST_F(ListingSweepTest, CellListColumnsComeFirst) {
  listing.SetCellText(12, 2, "=D5+1");
  // Names are trimmed and read in either case. The last three entries, one without a column
  // letter, one with row 0 and one with two letters, yield no column: the first order header
  // already stands in column 3.
  listing.SetCellText(16, 6, "b12");
  listing.SetCellText(17, 6, " C12");
  listing.SetCellText(18, 6, "12");
  listing.SetCellText(19, 6, "X0");
  listing.SetCellText(20, 6, "AB3");
  ASSERT_EQ(Sweep("0", "1", "2").outcome, sweep::RunOutcome::Completed);
  EXPECT_EQ(results.GetCellText(0, 1), "B12");
  EXPECT_EQ(results.GetCellText(0, 2), "C12");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results.GetCellText(i + 1, 1), kit::FormatNumber("%4.12g", i + 1.0));
    EXPECT_EQ(results.GetCellText(i + 1, 2), kit::FormatNumber("%4.12g", i + 1.0));
  }
  // The order columns follow them: with one order (three columns) R of order 0 is
  // column 2 + 2 unless removed.
  EXPECT_EQ(results.GetCellText(0, 3).find('R') != std::string::npos, true);
}

TEST_F(ListingSweepTest, OrderNumberFromTheFreeParameterIsRecentred) {
  listing.SetCellText(10, 2, "=D5");
  options.nThreads = 1;
  ASSERT_EQ(Sweep("1", "1", "3").outcome, sweep::RunOutcome::Completed);
  // The solver is allocated for the largest order number of the whole sweep, 3, although the first
  // step uses 1. The steps must therefore be evaluated before the first solve.
  EXPECT_EQ(solver.allocOrder, 3);
  const auto calls = solver.PointCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args.nOrder, 1);
  EXPECT_EQ(calls[2].args.nOrder, 3);
  // The fake writes R = 0.01 j into column j = 1..2m+1: the step with one order has
  // them in the columns of orders -1..1 of the 7-column layout; its other orders read 0.
  EXPECT_EQ(Cell(1, " 0R "), "0.02");
  // Labels run against the table columns: the first column carries the highest order. With one
  // order, 0.01 stands under 1 and 0.03 under -1; with three, 0.01 stands under 3.
  EXPECT_EQ(Cell(1, " 1R "), "0.01");
  EXPECT_EQ(Cell(1, " -1R "), "0.03");
  EXPECT_EQ(Cell(1, " 3R "), "0");
  EXPECT_EQ(Cell(3, " 3R "), "0.01");
  EXPECT_EQ(Cell(1, "SumR"), kit::FormatNumber("%1.12g", 0.06));
  EXPECT_EQ(Cell(2, "Orders"), " 2 ");
}

// The angles and the wavelength are limited; a period of 0 reaches the solver as it
// stands (it was taken as 1 um), which refuses the point.
TEST_F(ListingSweepTest, AnglesAndWavelengthAreLimited) {
  listing.SetCellText(2, 2, "95");
  listing.SetCellText(5, 2, "60");
  listing.SetCellText(6, 2, "-1");
  listing.SetCellText(7, 2, "0");
  // Equal start and stop with a nonzero increment give exactly one step.
  ASSERT_EQ(Sweep("0", "1", "0").outcome, sweep::RunOutcome::Completed);
  const auto calls = solver.PointCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The solver takes theta with the opposite sign, so the limited 89.99999 arrives negative while
  // the result row shows it positive.
  EXPECT_DOUBLE_EQ(calls[0].args.dTheta, -89.99999);
  EXPECT_DOUBLE_EQ(calls[0].args.dBeta, 45.0);
  // A wavelength of -1 is replaced by 1 um, shown as 1000 nm.
  EXPECT_DOUBLE_EQ(calls[0].args.dLambda, 1.0);
  EXPECT_EQ(calls[0].args.dPeriod, 0.0);
  EXPECT_EQ(Cell(1, "theta"), " 89.999990 ");
  EXPECT_EQ(Cell(1, "beta"), " 45.000000 ");
  EXPECT_EQ(Cell(1, "lambda"), " 1000.000000 ");
  EXPECT_EQ(Cell(1, "Period"), " 0.000000 ");
}

// With the real solver a period of 0 and a layer of negative thickness are points that
// describe no grating: every row of the sweep shows "NAN" and the user is told once.
TEST_F(ListingSweepTest, PointsThatDescribeNoGratingAreRefused) {
  sweep::CSolver1D real;
  options.nThreads = 1;
  struct Case {
    const char* name;
    int row;
    const char* value;
    const char* message;
  };
  // ThicknessRow counts layers from 0, so index 1 is the layer the message calls 2. The cell's
  // -200 nm reaches the solver as -0.2.
  const Case cases[] = {
      {"period 0", listing::kRowPeriod, "0", "Solver argument out of range: period = 0"},
      {"negative thickness", listing::ThicknessRow(doc.m_arLayers, 1), "-200",
       "Solver argument out of range: thickness of layer 2 = -0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Laying out again restores the cell changed by the previous case; otherwise the period of 0
    // would also refuse the second one.
    listing::LayoutListing(listing, doc, links);
    listing.SetCellText(c.row, 2, c.value);
    rec.Clear();
    listing.SetCellText(5, 4, "0");
    listing.SetCellText(5, 5, "1");
    listing.SetCellText(5, 6, "1");
    const sweep::RunResult r = sweep::RunListingSweep(doc, listing, results, real, options, hooks);
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);  // no point could be computed
    // Both points fail for the same reason, yet the user gets a single message.
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    EXPECT_EQ(Cell(1, "SumR"), "NAN");
    EXPECT_EQ(Cell(2, "SumR"), "NAN");
  }
}

TEST_F(ListingSweepTest, AbortKeepsTheRowsReached) {
  // The grid starts with more rows than the five steps and an old text in the last row that stays,
  // to show that the run resizes it and clears what it does not reach.
  results.SetRowCount(6);
  results.SetColCount(40);
  results.SetCellText(5, 0, "old");
  options.nThreads = 1;
  int solved = 0;
  solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
    ++solved;
    sweeptest::FakeSolver1D::Default(a.nOrder, eff);
    return 0;
  };
  // Becomes true after the second solve. With one thread the count needs no lock, and the stop
  // falls before the third solve.
  hooks.stopRequested = [&] { return solved == 2; };
  const sweep::RunResult r = Sweep("0", "1", "4");
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Stopped);
  EXPECT_EQ(results.GetRowCount(), 5);
  EXPECT_EQ(results.GetCellText(3, 0), " 2 ");
  EXPECT_EQ(Cell(3, "lambda"), Cell(1, "lambda"));
  // Row 3 has its step value and input columns but no results: these cells are written before the
  // point is solved. The rows after it stay empty.
  EXPECT_EQ(Cell(3, "SumR"), "");
  EXPECT_EQ(results.GetCellText(4, 0), "");
  EXPECT_EQ(results.GetCellText(5, 0), "");
  EXPECT_NE(Cell(2, "SumR"), "");
  EXPECT_EQ(listing.GetCellInput(5, 4), "0");
}

TEST_F(ListingSweepTest, FailuresWriteNanOrEndTheSweep) {
  doc.m_bVaryWavelength = 1;
  // The callback's last argument counts calls from 0. A nonzero return marks just that row with
  // "NAN" and the sweep goes on; a SolverError ends it. The single message is the exception's
  // text, so the plain failure told nothing.
  solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
    if (n == 1) return 1;
    if (n == 2) throw SolverError("CToeplz-1 fails with singularity");
    sweeptest::FakeSolver1D::Default(a.nOrder, eff);
    return 0;
  };
  options.nThreads = 1;
  const sweep::RunResult r = Sweep("0", "1", "4");
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "CToeplz-1 fails with singularity");
  EXPECT_EQ(Cell(2, "SumR"), "NAN");
  EXPECT_NE(Cell(1, "SumR"), "NAN");
  // The throw came at the third step, so row 4 was not begun. The vary flag and undo must be
  // restored on this way out too.
  EXPECT_EQ(results.GetCellText(4, 0), "");
  EXPECT_EQ(doc.m_bVaryWavelength, 1);
  EXPECT_TRUE(listing.IsUndoEnabled());
}

TEST_F(ListingSweepTest, FieldFileModesAndStructureCheck) {
  options.nFieldFileMode = 2;
  options.strFieldFile = "fields.txt";
  ASSERT_EQ(Sweep("0", "1", "2").outcome, sweep::RunOutcome::Completed);
  std::vector<int> modes;
  for (const auto& c : solver.calls) modes.push_back(c.args.nFieldMode);
  // The first point carries the requested mode 2, the later ones 1, and a closing call with -1
  // follows the last point. That is why three steps make four calls.
  EXPECT_EQ(modes, (std::vector<int>{2, 1, 1, -1}));
  EXPECT_EQ(options.nFieldFileMode, 0);

  // A write that fails (a full disk) is told once, and the sweep does not complete.
  for (bool bFull : {true, false}) {
    rec.Clear();
    // Each run uses up the request and sets the mode to 0, so it has to be set again. The second
    // pass shows that a failed write does not carry over to the next run.
    options.nFieldFileMode = 2;
    solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
      // Both mode 1 points report the error, but one message comes through. The callback still
      // returns 0, so the run fails because of the message and not because of a solver result.
      if (bFull && a.nFieldMode == 1) ShowSolverMessage(fieldout::kFieldWriteError, "NIMBREL ERROR");
      solver.Default(a.nOrder, eff);
      return 0;
    };
    const sweep::RunResult r = Sweep("0", "1", "2");
    EXPECT_EQ(r.outcome, bFull ? sweep::RunOutcome::Failed : sweep::RunOutcome::Completed);
    EXPECT_EQ(r.nRowsCompleted, 3);
    EXPECT_EQ(rec.messages.size(), bFull ? 1u : 0u);
  }
  // The callback refers to the loop's bFull, which no longer exists here; it must not be called
  // again.
  solver.fill = nullptr;

  listing.RemoveRows(11, 11);
  solver.calls.clear();
  EXPECT_EQ(Sweep("0", "1", "2").outcome, sweep::RunOutcome::Refused);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
  EXPECT_TRUE(solver.calls.empty());
}

// The sweep reads the grating, D5..F5 and the cell list where the layout put them: an
// edit that moved any of them refuses the run before a step is computed.
struct SweepEdit {
  const char* name;
  void (*edit)(kit::GridModel&);
  bool bRuns;
};
// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const SweepEdit& c, std::ostream* os) { *os << c.name; }


// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in that base a second time.
class ListingSweepEdits : public ListingSweepTest, public ::testing::WithParamInterface<SweepEdit> {};

TEST_P(ListingSweepEdits, MovedCellsRefuseTheRun) {
  const SweepEdit& e = GetParam();
  listing.SetCellText(12, 2, "=D5+1");
  e.edit(listing);
  // Written after the edit and at the fixed positions, so the sweep cells are filled even when the
  // block has moved. A refusal then comes from the structure check and not from empty cells.
  listing.SetCellText(5, 4, "0");
  listing.SetCellText(5, 5, "1");
  listing.SetCellText(5, 6, "1");
  const sweep::RunResult r = sweep::RunListingSweep(doc, listing, results, solver, options, hooks);
  if (e.bRuns) {
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Completed);
    ASSERT_EQ(solver.calls.size(), 2u);
    EXPECT_EQ(Cell(2, "Tdepth"), " 252.000000 ");  // D5 + 1 = 2 nm over the second layer's 250 nm
    EXPECT_TRUE(rec.messages.empty());
    return;
  }
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Refused);
  EXPECT_TRUE(solver.calls.empty());
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
}

// The first three edits shift cells that the run reads by position. Rows inserted below the
// listing move none of them, so that run must go through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingSweepEdits,
    ::testing::Values(
        SweepEdit{"RowInsertedInsideALayer", [](kit::GridModel& g) { g.InsertRows(13, 1); }, false},
        SweepEdit{"RowRemovedInsideALayer", [](kit::GridModel& g) { g.RemoveRows(17, 17); }, false},
        SweepEdit{"ColumnInsertedBeforeTheSweepBlock", [](kit::GridModel& g) { g.InsertCols(4, 1); }, false},
        SweepEdit{"RowInsertedBelowTheListing", [](kit::GridModel& g) { g.InsertRows(24, 3); }, true}),
    [](const ::testing::TestParamInfo<SweepEdit>& info) { return std::string(info.param.name); });

// Thickness and order number both change with the step, so points finishing in another order, or a
// table centred for another step, would show up in the cells.
TEST_F(ListingSweepTest, RowsAreTheSameForAnyThreadCount) {
  listing.SetCellText(12, 2, "=D5*10");
  listing.SetCellText(10, 2, "=D5");
  solver.concurrency = 4;
  options.nThreads = 1;
  Sweep("0", "1", "5");
  const auto one = sweeptest::GridCells(results);
  options.nThreads = 4;
  // Emptied so that rows of the first run cannot make the comparison succeed.
  results.SetRowCount(0);
  Sweep("0", "1", "5");
  EXPECT_EQ(sweeptest::GridCells(results), one);
}

// With the real solver, a thickness that follows the free parameter gives the rows of
// direct solver calls for each thickness.
TEST(ListingSweepRealSolver, RowsEqualDirectCalls) {
  kit::RecordingServices rec;
  sweeptest::SetUpMaterials();
  CNimbrelV50Doc doc;
  examples::LamellarWavelength(doc);
  doc.m_nOrders = 4;
  kit::GridModel grid(true);
  listing::RowLinks links;
  listing::LayoutListing(grid, doc, links);
  grid.SetCellText(12, 2, "=D5+1");
  grid.SetCellText(5, 4, "-0.7");
  grid.SetCellText(5, 5, "0.1");
  grid.SetCellText(5, 6, "-0.5");
  CFormResultsListWnd results;
  sweep::CSolver1D solver;
  sweep::ListingSweepOptions options;
  ASSERT_EQ(sweep::RunListingSweep(doc, grid, results, solver, options, {}).outcome,
            sweep::RunOutcome::Completed);
  ASSERT_EQ(results.GetRowCount(), 3);
  const int M = 4;
  Workspace1D<double> ws(M);
  for (int i = 0; i < 3; ++i) {
    // The formula D5 + 1 turns -0.7, -0.6 and -0.5 into these depths. The free parameter may be
    // negative as long as the thickness it yields is not.
    const double depth = 0.3 + 0.1 * i;
    SCOPED_TRACE(depth);
    const std::vector<double> v =
        BuildLayerVector({Layer1D{depth, {BlockFromIndex(0.5, 1.5, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}}});
    ASSERT_EQ(ws.Solve(M, 1, v.data(), 0, "", doc.m_nMethod, -doc.m_dTheta, 0, doc.m_dAlpha, 0,
                       doc.m_dWavelength, 1.0, 1.5, 0.0, doc.m_dPeriod, doc.m_dRelError,
                       doc.m_dMaxThickness),
              0);
    int checked = 0;
    for (int j = 1; j <= 2 * M + 1; ++j) {
      const int label = sweep::OrderLabelNumber(j - M - 1, doc.m_nOrderSign, doc.m_nMethod);
      for (int c = 1; c <= results.GetColCount(); ++c) {
        if (results.GetCellText(0, c) == sweep::OrderLabel(label, 'R')) {
          // The texts must agree to all 12 digits. Table row 1 is compared with the R columns and
          // row 4 with the t columns.
          EXPECT_EQ(results.GetCellText(i + 1, c), kit::FormatNumber("%1.12g", ws.effTable[1][j]));
          ++checked;
        }
        if (results.GetCellText(0, c) == sweep::OrderLabel(label, 't')) {
          EXPECT_EQ(results.GetCellText(i + 1, c), kit::FormatNumber("%4.12g", ws.effTable[4][j]));
          ++checked;
        }
      }
    }
    // Not every order need have a column, so the loop skips those without one. This makes sure
    // that it compared something at all.
    EXPECT_GE(checked, 2);
    // Column 2M + 2 holds the sums over the orders. The grating has no absorption, so reflected
    // and transmitted parts must add up to 1.
    const double total = ws.effTable[1][2 * M + 2] + ws.effTable[2][2 * M + 2];
    EXPECT_NEAR(total, 1.0, 1e-9);
    for (int c = 1; c <= results.GetColCount(); ++c) {
      if (results.GetCellText(0, c) == "Total") {
        EXPECT_EQ(results.GetCellText(i + 1, c), kit::FormatNumber("%1.12g", total));
      }
    }
  }
}

TEST(ListingStepValues, CountsAndLimits) {
  EXPECT_EQ(sweep::ListingStepValues(0, 1, 3, 100).size(), 4u);
  EXPECT_EQ(sweep::ListingStepValues(0, 0.3, 1, 100).size(), 4u);
  // The list ends one value past the limit, 101 for a limit of 100, so its length shows that the
  // limit was exceeded without all 1001 values being built.
  EXPECT_EQ(sweep::ListingStepValues(0, 1, 1000, 100).size(), 101u);
  EXPECT_TRUE(sweep::ListingStepValues(0, -1, 3, 100).empty());
}

}  // namespace
