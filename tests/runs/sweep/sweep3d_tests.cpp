// The crossed-grating sweep against a fake solver: loops, rows, labels, depth, NAN
// rules, stop, field-file modes, refusals and failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SweepTestUtil.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/RunSweep3D.h"
#include "solver/Alloc.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/SolveCodes.h"

using sweep::RunOutcome;
using sweeptest::FakeSolverCrossed;

namespace sweeptest {

// Runs the crossed sweep on a small two-record document with a fake solver, so the tests can read
// back the arguments and layer vector of the calls. The document, grid, solver, options and hooks
// outlive a single Run(), so a test that runs twice sees what the first run left. Such tests clear
// solver.calls themselves, and those that loop over cases call SetUp() again for a fresh document.
class Run3DFixture : public GridFixture<FakeSolverCrossed> {
 protected:
  void SetUp() override {
    SetUpMaterials();
    // Clears the vary flags and ranges that an earlier case of the same test has set; without it
    // the loops of one case would leak into the next.
    doc.OnNewDocument();
    // Two layers: a 2 x 1 checkerboard of "absorbing" (n 2, k 0.5) and "Ones" next to the
    // substrate, a uniform "One.5" layer above it.
    SetCrossedRecords(doc, {CrossedRecord(0.2, {1.0}, {0.4, 1.0}, {{MODEL_CONSTANT, 3}, {MODEL_CONSTANT, 0}}),
                            CrossedRecord(0.3, {1.0}, {1.0}, {{MODEL_CONSTANT, 2}})});
  }

  // Builds a new run object over the shared document, grid and solver. The order count goes in as
  // an argument, not through the document, and options are passed so that the run can change them:
  // a field-file request is back at 0 afterwards.
  sweep::RunResult Run() {
    sweep::CRunSweep3D run(doc, grid, solver);
    return run.Run(M, options, hooks);
  }
  // Lists the field-file mode of the recorded calls in call order, including a closing call that
  // computes no point.
  std::vector<int> Modes() const {
    std::vector<int> m;
    for (const auto& c : solver.calls) m.push_back(c.args.nFieldMode);
    return m;
  }

  // Highest diffraction order in X and in Y. The default 1 gives (2 * 1 + 1)^2 = 9 orders, hence 4
  // * 9 + 10 = 46 columns.
  int M = 1;
};

}  // namespace sweeptest

using sweeptest::CrossedRecord;
using sweeptest::Run3DFixture;
using sweeptest::SetCrossedRecords;

TEST(CrossedSweepLayout, ColumnsAndLabels) {
  const sweep::RunColumns c = sweep::CrossedColumns(1);
  EXPECT_EQ(c.N, 9);
  // Four values are shown per order (R, T, r and t), and ten columns do not depend on the order
  // count. With M = 0 there is one order, so 4 + 10 = 14.
  EXPECT_EQ(c.Count(), 4 * 9 + 10);
  EXPECT_EQ(sweep::CrossedColumns(0).Count(), 14);
  // Order n = (p + M)(2M + 1) + (q + M) + 1, labelled with -s p and -s q, Y first.
  struct Case {
    int n, M, s;
    char suffix;
    const char* label;
  };
  // Worked example: n = 4 with M = 1 gives p + M = 3 / 3 = 1 and q + M = 0, so p = 0 and q = -1.
  // With s = 1 the label reads "0 1", with s = -1 it reads "0 -1". The rows with s = -1 thus pin
  // the sign flip, and those with p or q = 0 that no "-0" appears.
  const Case cases[] = {{1, 0, 1, 'R', "0 0R "},  {1, 1, 1, 'R', "1 1R "},  {2, 1, 1, 'T', "1 0T "},
                        {4, 1, 1, 'r', "0 1r "},  {6, 1, 1, 't', "0 -1t "}, {9, 1, 1, 'R', "-1 -1R "},
                        {1, 1, -1, 'R', "-1 -1R "}, {4, 1, -1, 'T', "0 -1T "}, {8, 1, -1, 'R', "1 0R "}};
  for (const Case& k : cases)
    EXPECT_EQ(sweep::CrossedOrderLabel(k.n, k.M, k.s, k.suffix), k.label) << k.n << " " << k.s;
}

TEST(CrossedSweepLayout, MemoryEstimateIsExactInSixtyFourBits) {
  // (((3520 M + 1760) c^2 + 1120 M + 560) c + 8224)(P + 1), c = 2M + 1.
  EXPECT_EQ(sweep::RequiredMemoryEstimateCrossed(0, 0), 1760 + 560 + 8224);
  // M = 1 gives c = 3, 3520 + 1760 = 5280 and 1120 + 560 = 1680; the second argument 2 gives the
  // last factor 3.
  EXPECT_EQ(sweep::RequiredMemoryEstimateCrossed(1, 2), ((5280 * 9 + 1680) * 3 + 8224) * 3);
  const __int128 c = 2001;
  // The cube of 2001 is about 8.0e9, already too large for 32 bits. The expected value is
  // therefore computed in 128 bits; it comes to about 8.5e16, well inside the 64-bit limit checked
  // below.
  EXPECT_EQ(sweep::RequiredMemoryEstimateCrossed(1000, 2),
            (((3520 * __int128(1000) + 1760) * c * c + 1120 * 1000 + 560) * c + 8224) * 3);
  EXPECT_LT(sweep::RequiredMemoryEstimateCrossed(1000, 2), __int128(INT64_MAX));
}

// With nothing swept, column 0 shows the row number in place of a swept value. The displayed
// lengths carry the unit factor: the depth is (0.2 + 0.3) * 1000 = 500 and the wavelength 1 *
// 1000. The solver still receives the Y period 0.7 unscaled.
TEST_F(Run3DFixture, NothingVariedIsOnePointWithTheLayersDepth) {
  doc.m_dUnitFactor = 1000;
  doc.m_dPeriodY = 0.7;
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  ASSERT_EQ(grid.GetRowCount(), 1);
  EXPECT_EQ(grid.GetColCount(), 4 * 9 + 10);
  EXPECT_EQ(Cell(1, 0), " 1 ");
  EXPECT_EQ(Cell(1, ColumnOf("Tdepth")), " 500.000000 ");
  EXPECT_EQ(Cell(1, ColumnOf("lambda")), " 1000.000000 ");
  EXPECT_EQ(ColumnOf("Orders"), -1);
  ASSERT_EQ(solver.calls.size(), 1u);
  const sweep::SolveCrossedArgs& a = solver.calls[0].args;
  EXPECT_EQ(a.nOrder, 1);
  EXPECT_EQ(a.nLayers, 2);
  EXPECT_EQ(a.dPeriodY, 0.7);
  EXPECT_EQ(solver.allocOrder, 1);
  EXPECT_TRUE(grid.IsUndoEnabled());
  // The run leaves the counts of the last record in the document.
  EXPECT_EQ(doc.m_n3DNx, 0);
  EXPECT_EQ(doc.m_n3DNy, 0);
}

TEST_F(Run3DFixture, OrderCountZeroGivesFourteenColumns) {
  M = 0;
  Run();
  // The efficiencies and their sums come first, then the swept parameters, and the two angle
  // columns stand last. The fake's single order has 0.01 and 0.02, so column 5, the total, shows
  // 0.03; the angles 1 and -1 are padded to four characters.
  const std::vector<std::string> expected = {"0 0R ", "SumR",  "0 0T ", "SumT", "Total",
                                             "lambda", "theta", "phi",  "alpha", "beta",
                                             "Tdepth", "Period", "0 0r ", "0 0t "};
  EXPECT_EQ(HeaderRow(), expected);
  EXPECT_EQ(Cell(1, 1), "0.01");
  EXPECT_EQ(Cell(1, 3), "0.02");
  EXPECT_EQ(Cell(1, 5), "0.03");
  EXPECT_EQ(Cell(1, 13), "   1");
  EXPECT_EQ(Cell(1, 14), "  -1");
}

// The expected lists pin how a range becomes points. A start beyond the angle limit still gives
// its one point (phi 200), while later points past the limit are cut: 100, 140, 180, but not 220.
// A reversed range with a negative increment runs upwards, 1 to 2.
TEST_F(Run3DFixture, LoopValues) {
  struct Case {
    const char* name;
    std::function<void(CNimbrelV50Doc&)> setUp;
    std::function<double(const sweep::SolveCrossedArgs&)> value;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"wavelength 1..2 by 0.5",
       [](CNimbrelV50Doc& d) {
         d.m_bVaryWavelength = 1;
         d.m_dWavelengthStart = 1, d.m_dWavelengthStop = 2, d.m_dWavelengthInc = 0.5;
       },
       [](const sweep::SolveCrossedArgs& a) { return a.dLambda; },
       {1, 1.5, 2}},
      {"phi from 200",
       [](CNimbrelV50Doc& d) {
         d.m_bVaryPhi = 1;
         d.m_dPhiStart = 200, d.m_dPhiStop = 400, d.m_dPhiInc = 10;
       },
       [](const sweep::SolveCrossedArgs& a) { return a.dPhi; },
       {200}},
      {"phi stays within 180",
       [](CNimbrelV50Doc& d) {
         d.m_bVaryPhi = 1;
         d.m_dPhiStart = 100, d.m_dPhiStop = 300, d.m_dPhiInc = 40;
       },
       [](const sweep::SolveCrossedArgs& a) { return a.dPhi; },
       {100, 140, 180}},
      {"theta from 90",
       [](CNimbrelV50Doc& d) {
         d.m_bVaryTheta = 1;
         d.m_dThetaStart = 90, d.m_dThetaStop = 95, d.m_dThetaInc = 1;
       },
       [](const sweep::SolveCrossedArgs& a) { return -a.dTheta; },
       {90}},
      {"X period, reversed range",
       [](CNimbrelV50Doc& d) {
         d.m_bVaryPeriod = 1;
         d.m_dPeriodStart = 2, d.m_dPeriodStop = 1, d.m_dPeriodInc = -0.5;
       },
       [](const sweep::SolveCrossedArgs& a) { return a.dPeriod; },
       {1, 1.5, 2}},
      {"the document's order sweep is no loop here",
       [](CNimbrelV50Doc& d) {
         // An order sweep with increment 0 would be a bad range if it were read. The run neither
         // refuses it nor loops over it: the one call uses the order count handed to Run().
         d.m_bVaryOrders = 1;
         d.m_nOrdersStart = 0, d.m_nOrdersStop = 3, d.m_nOrdersInc = 0;
       },
       [](const sweep::SolveCrossedArgs& a) { return a.nOrder; },
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both resets are needed because the fixture is shared by the cases: SetUp() drops the
    // previous case's ranges, and the cleared call list makes got hold this case's points alone.
    SetUp();
    solver.calls.clear();
    c.setUp(doc);
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.outcome, RunOutcome::Completed);
    std::vector<double> got;
    for (const auto& call : solver.calls) got.push_back(c.value(call.args));
    ASSERT_EQ(got.size(), c.expected.size());
    // Compared with a tolerance because a stepped value such as 100 + 2 * 40 may be reached
    // through rounded arithmetic; the number of points above is exact.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12);
    EXPECT_EQ(grid.GetRowCount(), static_cast<int>(c.expected.size()));
  }
}

// Wavelength is the outer loop and beta the inner one, so beta runs through 0 and 10 before the
// wavelength moves. Column 0 follows beta, the faster of the two, and row 3 is the first at 0.6.
TEST_F(Run3DFixture, PointsInLoopOrderWithColumnZeroTheInnermostSwept) {
  doc.m_bVaryWavelength = doc.m_bVaryBeta = 1;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.6, doc.m_dWavelengthInc = 0.1;
  doc.m_dBetaStart = 0, doc.m_dBetaStop = 10, doc.m_dBetaInc = 10;
  Run();
  ASSERT_EQ(solver.calls.size(), 4u);
  const double lambdas[] = {0.5, 0.5, 0.6, 0.6};
  const double betas[] = {0, 10, 0, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(solver.calls[size_t(i)].args.dLambda, lambdas[i], 1e-12);
    EXPECT_EQ(solver.calls[size_t(i)].args.dBeta, betas[i]);
  }
  EXPECT_EQ(Cell(2, 0), " 10.000000 ");
  EXPECT_EQ(Cell(3, ColumnOf("lambda")), " 0.600000 ");
}

TEST_F(Run3DFixture, VectorHoldsEveryCellAtTheSweptWavelength) {
  // The cell of record 1's second X interval: Drude "Aluminum", which depends on the
  // wavelength; the superstrate is evaluated at the document's wavelength (no update).
  SetCrossedRecords(doc, {CrossedRecord(0.2, {1.0}, {0.4, 1.0}, {{MODEL_CONSTANT, 3}, {MODEL_DRUDE, 0}})});
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.6, doc.m_dWavelengthInc = 0.1;
  // Deliberately outside the swept range 0.5 to 0.6, so that an index taken at the document's
  // wavelength cannot be mistaken for one taken at a swept wavelength.
  doc.m_dWavelength = 0.9;
  // The two properties differ in their last argument. With 0 the index stays the one at the
  // document's wavelength 0.9; with 1, as for the substrate, it is evaluated again at the
  // wavelength of the point. The checks on dSuperN and dSubN below rest on this.
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_DRUDE, 0, 0);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_DRUDE, 0, 1);
  solver.vecSize = 10;  // the whole vector of the one record
  Run();
  ASSERT_EQ(solver.calls.size(), 2u);
  for (const auto& call : solver.calls) {
    const double l = call.args.dLambda;
    double n = 0, k = 0;
    sweep::EvaluateIndex(g_materials, MODEL_DRUDE, 0, l, n, k);
    // Head: thickness, nX, nY; then the Y fraction, and per X interval its fraction and eps.
    const std::vector<double> expected = {0.2, 1, 0, 1.0, 0.4, 3.75, -2.0, 1.0, n * n - k * k, -2 * n * k};
    EXPECT_EQ(std::vector<double>(call.vec.begin(), call.vec.begin() + 10), expected) << l;
    EXPECT_EQ(call.args.dSubN, n);
    EXPECT_EQ(call.args.dSubK, k);
    double n9 = 0, k9 = 0;
    sweep::EvaluateIndex(g_materials, MODEL_DRUDE, 0, 0.9, n9, k9);
    EXPECT_EQ(call.args.dSuperN, n9);
  }
  // Entry 8 is the real permittivity of the Drude cell. It has to differ between the two points,
  // otherwise the comparison above could not reveal a vector reused from the first wavelength.
  EXPECT_NE(solver.calls[0].vec[8], solver.calls[1].vec[8]);
}

TEST_F(Run3DFixture, DepthColumnIsTheSumTimesTheUnitFactorOrTheSweptDepth) {
  doc.m_dUnitFactor = 1000;
  // Six entries are the heads of both records, three each, placed before the cell data; so entry 0
  // is the first thickness and entry 3 the second.
  solver.vecSize = 6;
  Run();
  EXPECT_EQ(Cell(1, ColumnOf("Tdepth")), " 500.000000 ");
  EXPECT_EQ(solver.calls[0].vec[0], 0.2);
  EXPECT_EQ(solver.calls[0].vec[3], 0.3);

  // A swept depth scales every thickness by its share; the records keep theirs.
  solver.calls.clear();
  doc.m_bVaryDepth = 1;
  doc.m_dDepthStart = 1000, doc.m_dDepthStop = 2000, doc.m_dDepthInc = 1000;
  Run();
  ASSERT_EQ(solver.calls.size(), 2u);
  // The swept 2000 is 2.0 after the unit factor 1000. The records hold 0.2 and 0.3 of 0.5, shares
  // of 0.4 and 0.6, which gives 0.8 and 1.2.
  EXPECT_DOUBLE_EQ(solver.calls[1].vec[0], 0.8);
  EXPECT_DOUBLE_EQ(solver.calls[1].vec[3], 1.2);
  EXPECT_EQ(Cell(2, ColumnOf("Tdepth")), " 2000.000000 ");
  EXPECT_EQ(Cell(2, 0), " 2000.000000 ");
  // The scaling acts on the solver's vector, not on the document; a changed record would shift the
  // shares of later points and be saved with the document.
  EXPECT_EQ(doc.m_ar3DLayers[2], 0.2);

  // All thicknesses 0: nothing scaled, the column shows the swept depth.
  SetCrossedRecords(doc, {CrossedRecord(0.0, {1.0}, {1.0}, {{MODEL_CONSTANT, 2}})});
  // The depth sweep set above is still on. A total thickness of 0 leaves no shares to scale by,
  // since 0 / 0 is no number, so the thickness must reach the solver as 0.
  solver.calls.clear();
  solver.vecSize = 3;
  Run();
  EXPECT_EQ(solver.calls[1].vec[0], 0.0);
  EXPECT_EQ(Cell(1, ColumnOf("Tdepth")), " 1000.000000 ");
}

TEST_F(Run3DFixture, NoRecordsIsTheBareInterface) {
  // The array still holds seven zeros, so it is the layer count 0, not an empty array, that makes
  // this a run without layers.
  doc.m_ar3DLayers = {0, 0, 0, 0, 0, 0, 0};
  doc.m_n3DLayers = 0;
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  ASSERT_EQ(solver.calls.size(), 1u);
  EXPECT_EQ(solver.calls[0].args.nLayers, 0);
  EXPECT_EQ(Cell(1, ColumnOf("Tdepth")), " 0.000000 ");
}

TEST_F(Run3DFixture, EfficienciesAboveTheLimitOrNegativeAreNan) {
  M = 0;
  // Four points around the two limits: 1.0001 and 0 are still shown as numbers, 1.00011 and -1e-20
  // are just outside and become "NAN". The same values go into entry 2, which is the sum when M =
  // 0 leaves a single order.
  const double R[] = {1.0001, 0.0, 1.00011, -1e-20};
  solver.fill = [&](const sweep::SolveCrossedArgs&, sweep::CEffTable& eff, int n) {
    eff[1][1] = R[n];
    eff[2][1] = 0.25;
    eff[1][2] = R[n];
    eff[2][2] = 0.25;
    eff[3][1] = 12.5;
    eff[4][1] = -3;
    return 0;
  };
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.3, doc.m_dWavelengthInc = 0.1;
  Run();
  const char* expected[] = {"1.0001", "0", "NAN", "NAN"};
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(Cell(row, 1), expected[row - 1]) << row;
    EXPECT_EQ(Cell(row, ColumnOf("SumR")), expected[row - 1]) << row;
  }
  // The total has no NAN test; angles "%4.12g".
  EXPECT_EQ(Cell(3, ColumnOf("Total")), "1.25011");
  EXPECT_EQ(Cell(1, ColumnOf("0 0r ")), "12.5");
  EXPECT_EQ(Cell(1, ColumnOf("0 0t ")), "  -3");
}

// Without results no order carries any efficiency, so the order columns go and the ten others
// remain. Row 1 was begun, so it has its number and swept values but empty sums.
TEST_F(Run3DFixture, StopBeforeTheFirstCallRemovesEveryOrderColumn) {
  hooks.stopRequested = [] { return true; };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_TRUE(solver.calls.empty());
  const std::vector<std::string> expected = {"SumR", "SumT", "Total", "lambda", "theta",
                                             "phi", "alpha", "beta", "Tdepth", "Period"};
  EXPECT_EQ(HeaderRow(), expected);
  EXPECT_EQ(Cell(1, 0), " 1 ");
  EXPECT_EQ(Cell(1, ColumnOf("lambda")), " 1.000000 ");
  EXPECT_EQ(Cell(1, ColumnOf("SumR")), "");
}

TEST_F(Run3DFixture, StopKeepsTheRowsWrittenAndLeavesTheOthersEmpty) {
  // An earlier run's numbers in the rows this run does not reach.
  grid.SetRowCount(5);
  grid.SetColCount(50);
  for (int row = 1; row <= 5; ++row)
    for (int col = 0; col <= 50; ++col) grid.SetCellText(row, col, "old");
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.4, doc.m_dWavelengthInc = 0.1;
  int tests = 0;
  // True on the third query alone, so the run must act on that one answer. The hook is asked
  // before a point is solved: two points finish, and the third row has its wavelength 1.2 but no
  // results.
  hooks.stopRequested = [&] { return ++tests == 3; };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 2);
  EXPECT_EQ(grid.GetRowCount(), 5);
  EXPECT_EQ(Cell(2, ColumnOf("SumR")), "0.45");
  EXPECT_EQ(Cell(3, 0), " 1.200000 ");
  EXPECT_EQ(Cell(3, ColumnOf("SumR")), "");
  for (int row = 4; row <= 5; ++row)
    for (int col = 0; col <= grid.GetColCount(); ++col) EXPECT_EQ(Cell(row, col), "") << row << "," << col;
}

// STOP in a slow point over an earlier run's rows, on one thread and on three: the
// stopped row holds its swept values only, the points computed beyond it their results,
// the other rows what the earlier run left.
TEST_F(Run3DFixture, StopInASlowPointKeepsTheRowsOfPointsNotComputed) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 2.1, doc.m_dWavelengthInc = 0.1;  // 12
  solver.concurrency = 8;
  const auto fast = [](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
    sweeptest::FakeSolverCrossed::Default(a.nOrder, eff);
    return 0;
  };
  options.nThreads = 1;
  ASSERT_EQ(Run().outcome, RunOutcome::Completed);
  // The rows of an undisturbed run serve as reference for the points that the stopped runs do
  // finish.
  const std::vector<std::string> full = sweeptest::GridCells(grid);
  // One more than the column count because column 0 is included; RowCells uses this as the length
  // of a row.
  const int nCols = grid.GetColCount() + 1;
  struct Case {
    int threads, nFastBeforeStop;
  };
  // Points 1 and 6 are slow: on three threads the third computes the ten others.
  for (const Case c : {Case{1, 0}, Case{3, 10}}) {
    SCOPED_TRACE(c.threads);
    options.nThreads = c.threads;
    const sweeptest::StoppedOverEarlier s = sweeptest::RunStoppedOverEarlier(
        doc, grid, solver, [&] { return Run(); }, {1.0, 1.5}, c.nFastBeforeStop, fast);
    EXPECT_EQ(s.result.outcome, RunOutcome::Stopped);
    EXPECT_EQ(s.result.nRowsCompleted, c.nFastBeforeStop);
    const std::vector<std::string> cells = sweeptest::GridCells(grid);
    ASSERT_EQ(cells.size(), full.size());
    EXPECT_EQ(Cell(1, 0), " 1.000000 ");
    EXPECT_EQ(Cell(1, ColumnOf("theta")), " 0.000000 ");
    EXPECT_EQ(Cell(1, ColumnOf("SumR")), "");
    EXPECT_EQ(Cell(1, ColumnOf("Total")), "");
    for (int k = 2; k <= 12; ++k) {
      SCOPED_TRACE(k);
      // On one thread the run is held in point 1, so nothing is computed. On three, points 1 and 6
      // hold two threads while the third does 2 to 5 and 7 to 12. Row 6 therefore keeps its
      // earlier text, although its point had been started.
      const bool bComputed = c.nFastBeforeStop > 0 && k != 6;
      EXPECT_EQ(sweeptest::RowCells(cells, nCols, k),
                sweeptest::RowCells(bComputed ? full : s.earlier, nCols, k));
    }
  }
}

TEST_F(Run3DFixture, FieldFileModesRunTwoThenOneThenClose) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.2, doc.m_dWavelengthInc = 0.1;
  doc.m_nPrecision = 2;
  options.nFieldFileMode = 2;
  options.strFieldFile = "/tmp/fields3d.txt";
  Run();
  // Three points and one extra call: 2 for the first point, 1 for those after it, then -1 to
  // close. The closing call repeats the file name and the last wavelength, 1.2.
  EXPECT_EQ(Modes(), (std::vector<int>{2, 1, 1, -1}));
  EXPECT_EQ(solver.allocPrecision, 2);  // the closing call goes to the run's solver
  EXPECT_EQ(solver.calls.back().args.strFieldFile, "/tmp/fields3d.txt");
  EXPECT_NEAR(solver.calls.back().args.dLambda, 1.2, 1e-12);
  EXPECT_EQ(options.nFieldFileMode, 0);
  EXPECT_EQ(solver.allocWorkspaces, 1);  // a field file keeps the run on one thread

  // A run stopped before its first point still closes the file it was asked for.
  solver.calls.clear();
  // Has to be set again because the run before put the request back to 0; the last run below
  // relies on that reset to get no closing call.
  options.nFieldFileMode = 2;
  hooks.stopRequested = [] { return true; };
  Run();
  EXPECT_EQ(Modes(), (std::vector<int>{-1}));

  // Without a request there is no closing call.
  solver.calls.clear();
  hooks.stopRequested = nullptr;
  Run();
  EXPECT_EQ(Modes(), (std::vector<int>{0, 0, 0}));
}

TEST_F(Run3DFixture, RefusedRuns) {
  struct Case {
    const char* name;
    std::function<void(CNimbrelV50Doc&, sweep::RunOptions&, int&)> setUp;
    std::string message;
  };
  // One point's memory for M = 3 at precision 0, the figure the refusal message must quote in the
  // "memory" case.
  const __int128 need = sweep::PointMemoryCrossed(3, 0);
  const Case cases[] = {
      {"zero increment",
       [](CNimbrelV50Doc& d, sweep::RunOptions&, int&) {
         d.m_bVaryBeta = 1;
         d.m_dBetaInc = 0;
       },
       "Parameter Start<Stop with Inc<=0"},
      {"record past the end",
       [](CNimbrelV50Doc& d, sweep::RunOptions&, int&) { d.m_n3DLayers = 3; },
       ""},
      {"truncated record",
       [](CNimbrelV50Doc& d, sweep::RunOptions&, int&) { d.m_ar3DLayers.resize(12); },
       ""},
      {"cell entry beyond int",
       [](CNimbrelV50Doc& d, sweep::RunOptions&, int&) { d.m_ar3DLayers.at(11) = -2.46e255; },
       "The crossed-grating layers cannot be read: layer record 1: a cell holds no model entry"},
      {"negative orders", [](CNimbrelV50Doc&, sweep::RunOptions&, int& m) { m = -1; }, ""},
      {"memory",
       [](CNimbrelV50Doc&, sweep::RunOptions& o, int& m) {
         m = 3;
         o.nOpenMemory = 1000;
       },
       "Not enough memory for ORDERS = 3: Required memory: " + sweep::FormatBytes(need) +
           " bytes, Open memory: 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Options and M are reset as well as the document, since a case may change them; the 1000
    // bytes of one case or the order count -1 of another would otherwise refuse the next for the
    // wrong reason.
    options = sweep::RunOptions();
    M = 1;
    rec.Clear();
    c.setUp(doc, options, M);
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    ASSERT_EQ(rec.messages.size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(rec.messages[0].text, c.message);
    }
    EXPECT_FALSE(rec.messages[0].text.empty());
    EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  }
  // Checked after the whole loop: the refusals come before the solver allocates and before the
  // grid gets rows, so an earlier result would stay on screen.
  EXPECT_EQ(solver.allocs, 0);
  EXPECT_EQ(grid.GetRowCount(), 0);
}

TEST_F(Run3DFixture, SolverFailureGivesNanAndANumericalFailureStopsTheRun) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.3, doc.m_dWavelengthInc = 0.1;
  solver.fill = [](const sweep::SolveCrossedArgs& a, sweep::CEffTable& eff, int n) {
    // The two kinds of failure differ. A returned code costs one row, which shows "NAN" and counts
    // as completed, and the sweep goes on. A thrown SolverError ends the run: the third row keeps
    // its wavelength, the fourth point is not reached, and the workspace is still freed.
    if (n == 1) return kSolverBadArgument;
    if (n == 2) throw SolverError("CLUDecomp fails with singularity");
    FakeSolverCrossed::Default(a.nOrder, eff);
    return 0;
  };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(r.nSolverFailures, 1);
  EXPECT_EQ(r.nRowsCompleted, 2);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "CLUDecomp fails with singularity");
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  EXPECT_EQ(Cell(1, ColumnOf("SumT")), "0.9");
  EXPECT_EQ(Cell(2, ColumnOf("SumT")), "NAN");
  EXPECT_EQ(Cell(2, ColumnOf("Total")), "NAN");
  EXPECT_EQ(Cell(3, 0), " 1.200000 ");
  EXPECT_EQ(Cell(3, ColumnOf("SumT")), "");
  EXPECT_EQ(solver.frees, 1);
  EXPECT_TRUE(grid.IsUndoEnabled());
}

TEST_F(Run3DFixture, RowsAreTheSameOnEveryThreadCount) {
  doc.m_bVaryWavelength = doc.m_bVaryAlpha = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.5, doc.m_dWavelengthInc = 0.1;
  doc.m_dAlphaStart = 0, doc.m_dAlphaStop = 20, doc.m_dAlphaInc = 10;
  solver.fill = [](const sweep::SolveCrossedArgs& a, sweep::CEffTable& eff, int) {
    FakeSolverCrossed::Default(a.nOrder, eff);
    // Ties the result to the point, for example 1.2 * 0.1 + 20 * 0.001 = 0.14, so neighbouring
    // rows differ and results landing in the wrong row would show. The function captures nothing,
    // so calls from several threads share no state.
    eff[1][1] = a.dLambda * 0.1 + a.dAlpha * 0.001;
    return 0;
  };
  options.nThreads = 1;
  Run();
  const std::vector<std::string> serial = sweeptest::GridCells(grid);
  solver.concurrency = 4;
  options.nThreads = 4;
  const sweep::RunResult r = Run();
  // Guards the comparison below: had the run fallen back to one thread, equal rows would prove
  // nothing.
  EXPECT_GT(r.nThreads, 1);
  EXPECT_EQ(sweeptest::GridCells(grid), serial);
}

// A crossed point takes its work arrays and its thread's scratch (the eigen solver's
// copies, BLAS's buffer): the run computes only as many points at once as the open
// memory holds (one when even two do not fit), and the memory the tab shows is that
// number of points times one point's memory. One point that does not fit is refused.
TEST_F(Run3DFixture, PointsRunAtOnceAsTheOpenMemoryHolds) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.8, doc.m_dWavelengthInc = 0.1;  // 9
  M = 3;
  const __int128 point = sweep::PointMemoryCrossed(3, 0);
  // The scratch of a thread is part of a point: at M = 3 the eigen problem has order 98.
  EXPECT_GE(point, std::max(sweep::RequiredMemoryEstimateCrossed(3, 0),
                            sweep::WorkArrayBytesCrossed(3, 0)) +
                       64 * 98 * 98);
  struct Case {
    const char* name;
    __int128 open;
    int nThreads;  // 0: refused
  };
  // The thread count is the open memory divided by one point's memory, rounded down, and capped by
  // the 6 threads asked for. So 2 * point - 1 gives 1, three and a half gives 3, and 100 points'
  // worth gives 6.
  const Case cases[] = {
      {"one point does not fit", point - 1, 0},
      {"exactly one", point, 1},
      {"two do not fit", 2 * point - 1, 1},
      {"three and a half", 3 * point + point / 2, 3},
      {"more than the threads asked for", 100 * point, 6},
  };
  // Set well above the 6 threads asked for, so that the solver's own limit does not decide a case.
  solver.concurrency = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options = sweep::RunOptions();
    options.nThreads = 6;
    options.nOpenMemory = static_cast<std::int64_t>(c.open);
    // Planned from the same document, options and limit as the run that follows, so the displayed
    // figure can be held against the threads really used. The total counts points in progress at
    // once, not the 9 points of the sweep.
    const sweep::CrossedRunMemory mem =
        sweep::PlanCrossedRunMemory(doc, M, options, solver.MaxConcurrentPoints());
    EXPECT_EQ(mem.nPoints, 9u);
    EXPECT_EQ(mem.nPerPoint, point);
    rec.Clear();
    const sweep::RunResult r = Run();
    if (c.nThreads == 0) {
      EXPECT_EQ(r.outcome, RunOutcome::Refused);
      continue;
    }
    EXPECT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.nThreads, c.nThreads);
    EXPECT_EQ(mem.nThreads, c.nThreads);
    EXPECT_EQ(mem.Total(), point * c.nThreads);
    EXPECT_LE(mem.Total(), c.open);
  }
  // A field file keeps the run, and the figure, to one point at a time.
  options = sweep::RunOptions();
  options.nThreads = 6;
  options.nOpenMemory = static_cast<std::int64_t>(100 * point);
  options.nFieldFileMode = 2;
  EXPECT_EQ(sweep::PlanCrossedRunMemory(doc, M, options, solver.MaxConcurrentPoints()).Total(),
            point);
}
