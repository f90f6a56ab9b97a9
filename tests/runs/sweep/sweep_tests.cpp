// The Run tab's sweep against a fake solver: loops, counting, rows, labels, remap,
// NAN rules, Littrow, column removal, stop, field-file modes and refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

#include "SweepTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "runs/SolverMessages.h"
#include "runs/GratingListing.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/ListingSweep.h"
#include "runs/sweep/RunSweep3D.h"
#include "runs/sweep/SweepRanges.h"
#include "solver/Alloc.h"
#include "solver/Efficiencies.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

using sweep::RunOutcome;
using sweeptest::FakeSolver1D;
using sweeptest::Layer;
using sweeptest::RunFixture;

namespace {

// The solver gets theta with its sign reversed (a swept 10 arrives as -10), so the list negates it
// back and the tests can compare with the angles the user entered.
std::vector<double> Thetas(const std::vector<FakeSolver1D::Call>& calls) {
  std::vector<double> t;
  for (const auto& c : calls) t.push_back(-c.args.dTheta);
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Loops and counting

TEST(SweepLoops, LoopConditionsAndStartAlwaysRuns) {
  using sweep::LoopValues;
  using V = std::vector<double>;
  // One loop: the variable picks its own limits, the rules pick those of the calling sweep, and
  // the expected list holds the values visited, compared exactly because the inputs add up without
  // rounding.
  struct Case {
    sweep::RealVar var;
    // The stop here already has half an increment added: a user range of 80 to 100 in steps of 5
    // becomes 102.5. The half step keeps the last value when rounding pushes it slightly past the
    // stop.
    sweep::RealRange range;  // working stop
    sweep::LoopRules rules;
    V expected;
  };
  constexpr auto Run = sweep::LoopRules::Run;
  constexpr auto TracePro = sweep::LoopRules::TracePro;
  constexpr auto Crossed = sweep::LoopRules::Crossed;
  // Two conditions end a loop: the working stop and the variable's own limit. Alpha 80 to 102.5
  // gives 80, 85, 90 since 95 breaks the limit, and beta ends at 45 though 50 is below 52.5. The
  // first value is taken without either check, so lambda -1 runs once and the next value, 0, ends
  // the loop. Phi from 0 in steps of 100 reaches 400, 300 or 100 depending on the rules.
  const Case cases[] = {
      {sweep::kAlpha, {80, 102.5, 5}, Run, {80, 85, 90}},
      {sweep::kBeta, {40, 52.5, 5}, Run, {40, 45}},
      {sweep::kTheta, {-90, -77.5, 5}, Run, {-90, -85, -80}},
      {sweep::kTheta, {90, 90.5, 1}, Run, {90}},
      {sweep::kLambda, {-1, 1.5, 1}, Run, {-1}},
      {sweep::kPhi, {0, 450, 100}, Run, {0, 100, 200, 300, 400}},
      {sweep::kPhi, {0, 450, 100}, TracePro, {0, 100, 200, 300}},
      {sweep::kPhi, {0, 450, 100}, Crossed, {0, 100}},
      {sweep::kPhi, {200, 450, 10}, Crossed, {200}},
      {sweep::kPhi, {-180, -165, 10}, Crossed, {-180, -170}},
      {sweep::kTDepth, {-0.5, 0.75, 0.5}, Run, {-0.5, 0, 0.5}},
      {sweep::kPeriod, {0.5, 2.25, 0.5}, Run, {0.5, 1, 1.5, 2}},
  };
  // The last argument caps the number of values. 100 is well above the longest list here, so the
  // cap plays no part in these cases.
  for (const Case& c : cases)
    EXPECT_EQ(LoopValues(c.var, c.range, c.rules, 100), c.expected) << int(c.var);
  // Order counts are integers and get no half increment: the stop 3 itself is included. A negative
  // start still runs once, and -1 then ends the loop although it is below the stop of 1.
  EXPECT_EQ(sweep::OrderLoopValues({1, 3, 1}, 100), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sweep::OrderLoopValues({-2, 1, 1}, 100), (std::vector<int>{-2}));
  // No overflow at the top of the int range.
  EXPECT_EQ(sweep::OrderLoopValues({2147483646, 2147483647, 2147483647}, 100),
            (std::vector<int>{2147483646}));
  // A loop that never ends is cut at the cap.
  EXPECT_EQ(LoopValues(sweep::kLambda, {1, 2, 1e-30}, Run, 50).size(), 50u);
}

// With no variable swept the run still has one point, and column 0 holds the run number instead of
// a swept value. The unit factor of 1000 applies to the shown lengths only: the depth 0.5 reads
// 500 and the wavelength 1 reads 1000, while the solver still receives 1.0.
TEST_F(RunFixture, NothingSweptIsOnePointWithTheLayersDepth) {
  doc.m_dUnitFactor = 1000;
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  ASSERT_EQ(grid.GetRowCount(), 1);
  EXPECT_EQ(Cell(1, 0), " 1 ");
  EXPECT_EQ(Cell(1, ColumnOf("Tdepth")), " 500.000000 ");
  EXPECT_EQ(Cell(1, ColumnOf("lambda")), " 1000.000000 ");
  EXPECT_EQ(Cell(1, ColumnOf("Orders")), " 1 ");
  ASSERT_EQ(solver.calls.size(), 1u);
  EXPECT_EQ(solver.calls[0].args.dLambda, 1.0);
  EXPECT_EQ(solver.calls[0].args.nOrder, 1);
  // One allocation must be matched by one release, and undo recording has to be on again when the
  // run returns.
  EXPECT_EQ(solver.allocs, 1);
  EXPECT_EQ(solver.frees, 1);
  EXPECT_TRUE(grid.IsUndoEnabled());
}

// Eight variables with two values each give 2^8 = 256 points. The nested loops below rebuild the
// expected sequence independently, so a change in nesting order shows up at the first index where
// a variable differs.
TEST_F(RunFixture, PointsInLoopOrderWavelengthOutermostOrdersInnermost) {
  // Every variable swept over two values.
  doc.m_bVaryWavelength = doc.m_bVaryTheta = doc.m_bVaryPhi = doc.m_bVaryAlpha = 1;
  doc.m_bVaryBeta = doc.m_bVaryDepth = doc.m_bVaryPeriod = doc.m_bVaryOrders = 1;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.6, doc.m_dWavelengthInc = 0.1;
  doc.m_dThetaStart = 0, doc.m_dThetaStop = 10, doc.m_dThetaInc = 10;
  doc.m_dPhiStart = 0, doc.m_dPhiStop = 20, doc.m_dPhiInc = 20;
  doc.m_dAlphaStart = 0, doc.m_dAlphaStop = 30, doc.m_dAlphaInc = 30;
  doc.m_dBetaStart = 0, doc.m_dBetaStop = 40, doc.m_dBetaInc = 40;
  doc.m_dDepthStart = 0.25, doc.m_dDepthStop = 1, doc.m_dDepthInc = 0.75;
  doc.m_dPeriodStart = 1, doc.m_dPeriodStop = 2, doc.m_dPeriodInc = 1;
  doc.m_nOrdersStart = 1, doc.m_nOrdersStop = 2, doc.m_nOrdersInc = 1;
  // The fake solver keeps this many values of the layer vector for each call. One is enough here,
  // because the first value is the thickness of the single layer.
  solver.vecSize = 1;
  const sweep::RunResult r = Run();
  ASSERT_EQ(r.nRunCount, 256);
  ASSERT_EQ(solver.calls.size(), 256u);
  int i = 0;
  for (double l : {0.5, 0.6})
    for (double t : {0.0, 10.0})
      for (double p : {0.0, 20.0})
        for (double a : {0.0, 30.0})
          for (double b : {0.0, 40.0})
            for (double d : {0.25, 1.0})
              for (double per : {1.0, 2.0})
                for (int m : {1, 2}) {
                  const sweep::Solve1DArgs& c = solver.calls[size_t(i)].args;
                  SCOPED_TRACE(i);
                  // The second wavelength comes from adding 0.1 to 0.5, which need not equal the
                  // literal 0.6 bit for bit, hence the tolerance. The theta, phi, alpha, beta,
                  // period and order values are whole numbers and can be compared exactly.
                  EXPECT_NEAR(c.dLambda, l, 1e-12);
                  EXPECT_EQ(-c.dTheta, t);
                  EXPECT_EQ(c.dPhi, p);
                  EXPECT_EQ(c.dAlpha, a);
                  EXPECT_EQ(c.dBeta, b);
                  EXPECT_DOUBLE_EQ(solver.calls[size_t(i)].vec[0], d);  // scaled thickness
                  EXPECT_EQ(c.dPeriod, per);
                  EXPECT_EQ(c.nOrder, m);
                  // Column 0 ends with the innermost swept variable.
                  EXPECT_EQ(Cell(i + 1, 0), kit::Format(" %i ", m));
                  ++i;
                }
}

// A start above the stop with a negative increment is turned round before the run: 80 down to 10
// by -5 becomes 10 up to 80 by 5. That is (80 - 10) / 5 + 1 = 15 points, so row 15 holds 80.
TEST_F(RunFixture, ReversedRangeRunsUpwards) {
  doc.m_bVaryTheta = 1;
  doc.m_dThetaStart = 80, doc.m_dThetaStop = 10, doc.m_dThetaInc = -5;
  Run();
  std::vector<double> expected;
  for (double t = 10; t <= 80; t += 5) expected.push_back(t);
  EXPECT_EQ(Thetas(solver.calls), expected);
  EXPECT_EQ(Cell(15, 0), " 80.000000 ");
}

// Steps of 0.1 are not exact in binary, so the eleventh value can land just above 2. Compared with
// the plain stop it would be lost; compared with 2 + 0.05 it stays, which makes 11 points and not
// 10.
TEST_F(RunFixture, HalfIncrementKeepsTheStop) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 2, doc.m_dWavelengthInc = 0.1;
  const sweep::RunResult r = Run();
  ASSERT_EQ(r.nRunCount, 11);
  EXPECT_NEAR(solver.calls.back().args.dLambda, 2.0, 1e-12);
  EXPECT_EQ(Cell(11, 0), " 2.000000 ");
}

// Equal start and stop leave a working range of 90 to 90.5, which holds one value. With two
// wavelengths outside it, theta 90 reaches the solver twice, once per wavelength.
TEST_F(RunFixture, ThetaStartAndStopAt90RunOnce) {
  doc.m_bVaryWavelength = doc.m_bVaryTheta = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.1, doc.m_dWavelengthInc = 0.1;
  doc.m_dThetaStart = 90, doc.m_dThetaStop = 90, doc.m_dThetaInc = 1;
  Run();
  EXPECT_EQ(Thetas(solver.calls), (std::vector<double>{90, 90}));
}

// The grid has one set of columns for the whole run, laid out for the largest order count M = 3. A
// point with m orders has its table entries shifted right by M - m, so entry 1 of m = 1 goes to
// column 1 + 2 = 3 and the columns outside are filled with 0.
TEST_F(RunFixture, OrderSweepRemapsSmallerOrderSetsIntoTheirColumns) {
  doc.m_bVaryWavelength = doc.m_bVaryOrders = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.5, doc.m_dWavelengthInc = 0.5;
  doc.m_nOrdersStart = 1, doc.m_nOrdersStop = 3, doc.m_nOrdersInc = 1;
  const sweep::RunResult r = Run();
  ASSERT_EQ(r.nRunCount, 6);
  // The work arrays are allocated once, for the largest order count of the sweep, and serve the
  // smaller ones too.
  EXPECT_EQ(solver.allocOrder, 3);
  // N = 7. Row 1 (m = 1): orders -1..1 in columns 3..5, the others 0, the sum in 8.
  const std::vector<std::string> row1 = {"0", "0", "0.01", "0.02", "0.03", "0", "0", "0.06"};
  // With two wavelengths and three order counts, row 1 is the first wavelength at m = 1. Its sum
  // 0.01 + 0.02 + 0.03 = 0.06 stays in column 8 and is not shifted with the orders.
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(Cell(1, c), row1[size_t(c - 1)]) << c;
  EXPECT_EQ(Cell(1, 9), "0");  // T of the first order
  // The T block begins at column 9, after seven R columns and SumR. The same shift of two puts the
  // first T entry of m = 1 at column 11.
  EXPECT_EQ(Cell(1, 11), "0.02");
  // Angles follow their efficiencies.
  EXPECT_EQ(Cell(1, ColumnOf(" 0r ")), "   2");
  EXPECT_EQ(Cell(1, ColumnOf(" 3r ")), "   0");
  // Row 2 (m = 2): columns 2..6; row 3 (m = 3): all seven.
  EXPECT_EQ(Cell(2, 1), "0");
  EXPECT_EQ(Cell(2, 2), "0.01");
  EXPECT_EQ(Cell(2, 7), "0");
  EXPECT_EQ(Cell(3, 1), "0.01");
  EXPECT_EQ(Cell(3, 7), "0.07");
  // At m = 3 nothing is shifted and the sum is 0.01 * (1 + 2 + ... + 7) = 0.28.
  EXPECT_EQ(Cell(3, 8), "0.28");
  // Orders run fastest, so the label repeats 1, 2, 3 for each wavelength.
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(Cell(row, 0), kit::Format(" %i ", (row - 1) % 3 + 1));
}

// A depth sweep sets the total depth and splits it by the layers' original shares. Here 0.2 and
// 0.3 make 0.5, so a total of 1 gives 0.4 and 0.6, and a total of 0 gives two layers of thickness
// 0.
TEST_F(RunFixture, DepthSweepScalesEveryLayerByItsShare) {
  doc.m_arLayers = {Layer(0.2, {1.0}, {2}), Layer(0.3, {1.0}, {2})};
  doc.m_bVaryDepth = 1;
  doc.m_dDepthStart = 0, doc.m_dDepthStop = 1, doc.m_dDepthInc = 0.5;
  // Four values reach as far as the second layer's thickness: the layer heads come first in the
  // vector, three values each, so the second head starts at index 3.
  solver.vecSize = 4;
  Run();
  ASSERT_EQ(solver.calls.size(), 3u);
  const double expected[3][2] = {{0, 0}, {0.2, 0.3}, {0.4, 0.6}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(solver.calls[size_t(i)].vec[0], expected[i][0]);
    EXPECT_DOUBLE_EQ(solver.calls[size_t(i)].vec[3], expected[i][1]);
  }
  EXPECT_EQ(Cell(3, ColumnOf("Tdepth")), " 1.000000 ");
  EXPECT_EQ(Cell(3, 0), " 1.000000 ");
  // The document keeps its thicknesses.
  EXPECT_EQ(doc.m_arLayers[1].m_dThickness, 0.3);
}

// ---------------------------------------------------------------------------------
// Header and labels

TEST_F(RunFixture, HeaderRow) {
  doc.m_nOrders = 1;
  Run();
  const std::vector<std::string> expected = {
      " 1R ",  " 0R ",  " -1R ", "SumR",   " 1T ",  " 0T ",   " -1T ",  "SumT",
      "Total", "lambda", "theta", "phi",   "alpha", "beta",   "Tdepth", "Period",
      "Orders", " 1r ", " 0r ",  " -1r ", " 1t ",  " 0t ",   " -1t "};
  EXPECT_EQ(HeaderRow(), expected);
}

// Labels go from +m down to -m for sign 1 with method 0. Methods 1 and 2 turn the direction round,
// and so does sign -1, so sign -1 with method 1 is back at 1, 0, -1.
TEST_F(RunFixture, OrderLabelsFollowSignAndMethod) {
  struct Case {
    int sign, method;
    std::vector<std::string> labels;
  };
  const Case cases[] = {{1, 0, {" 1R ", " 0R ", " -1R "}},
                        {1, 1, {" -1R ", " 0R ", " 1R "}},
                        {1, 2, {" -1R ", " 0R ", " 1R "}},
                        {-1, 0, {" -1R ", " 0R ", " 1R "}},
                        {-1, 1, {" 1R ", " 0R ", " -1R "}}};
  for (const Case& c : cases) {
    doc.m_nOrderSign = c.sign;
    doc.m_nMethod = c.method;
    Run();
    const std::vector<std::string> header = HeaderRow();
    // The first three headers are the R labels. This relies on the default order count of 1 and on
    // the default fill giving each order an efficiency, or columns would be removed.
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 3), c.labels)
        << c.sign << " " << c.method;
  }
}

// ---------------------------------------------------------------------------------
// Cell texts

TEST_F(RunFixture, EfficiencyTextsAndNanRules) {
  struct Case {
    double value;
    bool gain, tracePro;
    const char* text;
  };
  const Case cases[] = {
      {1.01, false, false, "NAN"},
      {1.0001, false, false, "1.0001"},
      {1.3, true, false, "1.3"},
      {-0.2, false, false, "NAN"},
      {0.123456789012345, false, false, "0.123456789"},
      {-0.2, false, true, "1.0001"},
      {1.5, false, true, "1.0001"},
      {0.123456789012345, false, true, "0.123456789012345"},
  };
  // With order count 0 each table row has the single order at index 1 and the sum at index 2. Rows
  // 1 to 4 are R, T and their two angles.
  doc.m_nOrders = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    doc.m_bTraceProRun = c.tracePro;
    // The gain material in the layer, with gain allowed, sets the point's gain flag.
    g_materials.m_bAllowGain = c.gain ? -1 : 0;
    doc.m_arLayers = {Layer(0.5, {0.5, 0.5}, {c.gain ? 4 : 2, 0})};
    solver.fill = [&](const sweep::Solve1DArgs&, sweep::CEffTable& eff, int) {
      // The order and the sum get the same value, so the text rule is checked on both cells at
      // once.
      eff[1][1] = c.value;
      eff[1][2] = c.value;
      eff[2][1] = 0.25;
      eff[2][2] = 0.25;
      eff[3][1] = 12.5;
      eff[4][1] = -7;
      return 0;
    };
    Run();
    // The SumR column is kept even when it reads NAN, so it can be looked up in each case; the
    // order's own column can disappear.
    EXPECT_EQ(Cell(1, ColumnOf("SumR")), c.text);
    EXPECT_EQ(Cell(1, ColumnOf(" 0T ")), "0.25");
    if (c.text == std::string("NAN")) {
      // "NAN" reads as 0: the order's R and r columns go.
      EXPECT_EQ(ColumnOf(" 0R "), -1);
      EXPECT_EQ(ColumnOf(" 0r "), -1);
    } else {
      EXPECT_EQ(Cell(1, ColumnOf(" 0R ")), c.text);
      EXPECT_EQ(Cell(1, ColumnOf(" 0r ")), "12.5");
    }
    // The T side has a valid efficiency of 0.25, so its angle column stays although the R columns
    // may have gone. The angle -7 is padded to four characters.
    EXPECT_EQ(Cell(1, ColumnOf(" 0t ")), "  -7");
    // The total is formed from the solver's numbers and not from the cell texts: for -0.2 the SumR
    // cell reads NAN but the total is -0.2 + 0.25 = 0.05. It is printed with up to 12 significant
    // digits.
    EXPECT_EQ(Cell(1, ColumnOf("Total")),
              std::isnan(c.value) ? std::string("NAN") : kit::Format("%1.12g", c.value + 0.25));
    // A TracePro pass leaves its columns and the undo recording to the TracePro steps.
    EXPECT_EQ(grid.IsUndoEnabled(), !c.tracePro);
  }
}

// A nonzero return code marks the point as failed, and the run goes on to the next one. The fake
// fills a good table before it returns 1, so NAN in row 2 has to come from the code and not from
// the numbers.
TEST_F(RunFixture, PointWhereTheSolverFailsShowsNan) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.2, doc.m_dWavelengthInc = 0.1;
  solver.fill = [](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
    FakeSolver1D::Default(a.nOrder, eff);
    return n == 1 ? 1 : 0;
  };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.nSolverFailures, 1);
  // Total is the last of the result columns in front of the parameters, so this covers R, SumR, T,
  // SumT and Total. The angles stand behind the parameters and are checked by label.
  for (int c = 1; c <= ColumnOf("Total"); ++c) EXPECT_EQ(Cell(2, c), "NAN") << c;
  for (const char* h : {" 1r ", " 0r ", " -1r ", " 1t ", " 0t ", " -1t "})
    EXPECT_EQ(Cell(2, ColumnOf(h)), "NAN") << h;
  EXPECT_EQ(Cell(2, ColumnOf("lambda")), " 1.100000 ");
  EXPECT_EQ(Cell(1, 1), "0.01");
  EXPECT_EQ(Cell(3, 1), "0.01");
}

// Littrow mode replaces theta by asin(lambda / (2 * period)). Wavelength 1 and period 1 give
// asin(0.5) = 30 degrees; wavelength 2.5 gives a sine of 1.25, which has no angle, and 89.99 is
// used instead.
TEST_F(RunFixture, LittrowSetsThetaOfEachPoint) {
  struct Case {
    double lambda, period;
    const char* shown;
    double theta;
  };
  const Case cases[] = {{2.5, 1.0, " 89.990000 ", 89.99},
                        {1.0, 1.0, " 30.000000 ", std::asin(0.5) * 180 / 3.141592653589793}};
  options.bLittrow = true;
  doc.m_bVaryWavelength = 1;
  // An entered theta of 5 differs from both results, so a run that ignored the mode would be
  // noticed. The mode must not write its angle back to the document either.
  doc.m_dTheta = 5;
  for (const Case& c : cases) {
    // Equal start and stop sweep the wavelength over one value, so each case makes exactly one
    // solver call.
    doc.m_dWavelengthStart = doc.m_dWavelengthStop = c.lambda;
    doc.m_dPeriod = c.period;
    solver.calls.clear();
    Run();
    ASSERT_EQ(solver.calls.size(), 1u);
    EXPECT_EQ(Cell(1, ColumnOf("theta")), c.shown);
    EXPECT_EQ(solver.calls[0].args.dTheta, -c.theta);
    EXPECT_EQ(doc.m_dTheta, 5);
  }
}

// ---------------------------------------------------------------------------------
// Column removal

TEST_F(RunFixture, OrdersWithoutEfficiencyLoseTheirColumns) {
  doc.m_nOrders = 2;  // N = 5; labels 2 1 0 -1 -2
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.2, doc.m_dWavelengthInc = 0.1;
  solver.fill = [](const sweep::Solve1DArgs&, sweep::CEffTable& eff, int n) {
    // Entries 1 to 5 are the orders and 6 is the sum. The sums stay 0 here, yet SumR and SumT keep
    // their columns, as only order columns can be dropped.
    for (int j = 1; j <= 6; ++j)
      for (int r = 1; r <= 4; ++r) eff[r][j] = 0;
    eff[1][3] = 0.4;                 // R only in order 0
    eff[2][2] = 0.1;                 // T in orders 1 and 0 ...
    eff[2][3] = 0.2;
    eff[2][4] = n == 2 ? 0.3 : 0.0;  // ... and in order -1 at the last point only
    eff[2][5] = 2.0;                 // shown as NAN: reads 0
    return 0;
  };
  Run();
  const std::vector<std::string> expected = {
      " 0R ",   "SumR",  " 1T ",  " 0T ",  " -1T ", "SumT",  "Total", "lambda", "theta",
      "phi",    "alpha", "beta",  "Tdepth", "Period", "Orders", " 0r ", " 1t ", " 0t ", " -1t "};
  EXPECT_EQ(HeaderRow(), expected);
  EXPECT_EQ(Cell(3, ColumnOf(" -1T ")), "0.3");
}

// The row's parameter cells are written before the stop is tested, so row 1 shows them although
// the solver was not called. The empty order cells count as 0, and so the order columns and their
// angles disappear.
TEST_F(RunFixture, StopAtTheFirstPointRemovesEveryOrderColumn) {
  hooks.stopRequested = [] { return true; };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 0);
  EXPECT_TRUE(solver.calls.empty());
  // The work arrays exist before the first stop test, and an early end must release them like a
  // full run.
  EXPECT_EQ(solver.frees, 1);
  const std::vector<std::string> expected = {"SumR", "SumT",   "Total",  "lambda", "theta", "phi",
                                             "alpha", "beta", "Tdepth", "Period", "Orders"};
  EXPECT_EQ(HeaderRow(), expected);
  EXPECT_EQ(Cell(1, 0), " 1 ");
  EXPECT_EQ(Cell(1, ColumnOf("lambda")), " 1.000000 ");
  EXPECT_EQ(Cell(1, ColumnOf("SumR")), "");
}

// ---------------------------------------------------------------------------------
// Stop, progress, queue drains, field file

TEST_F(RunFixture, StopKeepsRowsWrittenAndTheStoppedRowHoldsOnlyItsSweptValues) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.4, doc.m_dWavelengthInc = 0.1;
  int tests = 0;
  // The answer is yes for the third question alone. The sweep has to end on that one answer, since
  // a further question would get no.
  hooks.stopRequested = [&] { return ++tests == 3; };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRunCount, 5);
  EXPECT_EQ(r.nRowsCompleted, 2);
  EXPECT_EQ(grid.GetRowCount(), 5);
  EXPECT_EQ(solver.calls.size(), 2u);
  EXPECT_EQ(Cell(2, ColumnOf("SumR")), "0.06");
  EXPECT_EQ(Cell(3, 0), " 1.200000 ");
  EXPECT_EQ(Cell(3, ColumnOf("lambda")), " 1.200000 ");
  EXPECT_EQ(Cell(3, ColumnOf("Orders")), " 1 ");
  EXPECT_EQ(Cell(3, ColumnOf("SumR")), "");
  EXPECT_EQ(Cell(3, ColumnOf("Total")), "");
  EXPECT_EQ(Cell(4, 0), "");
}

// Progress is given in whole percent after each of the four points, 1/4 = 25 and so on, and a
// final -1 tells the receiver that the run is over. The message queue is drained twice per point,
// which makes 8.
TEST_F(RunFixture, ProgressAndTwoDrainsPerPoint) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.3, doc.m_dWavelengthInc = 0.1;
  std::vector<int> progress;
  int pumps = 0;
  hooks.progress = [&](int p) { progress.push_back(p); };
  hooks.pump = [&] {
    ++pumps;
    // The grid records no undo while the run writes it.
    EXPECT_FALSE(grid.IsUndoEnabled());
  };
  Run();
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100, -1}));
  EXPECT_EQ(pumps, 8);
}

// The mode tells the solver what to do with the field file: 2 at the first point, 1 at the later
// ones, and an extra call with -1 that closes it. The extra call repeats the last point's
// arguments and is recorded among the calls, so three points give four entries.
TEST_F(RunFixture, FieldFileModesRunTwoThenOneThenClose) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.2, doc.m_dWavelengthInc = 0.1;
  options.nFieldFileMode = 2;
  options.strFieldFile = "/tmp/fields.txt";
  Run();
  std::vector<int> modes;
  for (const auto& c : solver.calls) modes.push_back(c.args.nFieldMode);
  EXPECT_EQ(modes, (std::vector<int>{2, 1, 1, -1}));
  EXPECT_EQ(solver.calls.back().args.strFieldFile, "/tmp/fields.txt");
  EXPECT_NEAR(solver.calls.back().args.dLambda, 1.2, 1e-12);  // the last point's arguments
  // The request holds for one run. The run sets the option back to 0, so running again with the
  // same options writes no field file.
  EXPECT_EQ(options.nFieldFileMode, 0);

  // Without a request there is no closing call.
  solver.calls.clear();
  Run();
  modes.clear();
  for (const auto& c : solver.calls) modes.push_back(c.args.nFieldMode);
  EXPECT_EQ(modes, (std::vector<int>{0, 0, 0}));
}

// Follows settings from the document into the solver's arguments: the precision goes to the
// allocation, the rest to each call, and the materials arrive as their n and k values.
TEST_F(RunFixture, DocumentSettingsReachTheSolver) {
  doc.m_nPrecision = 2;
  doc.m_nMethod = 1;
  doc.m_dRelError = 1e-6;
  doc.m_dMaxThickness = 0.3;
  doc.m_dWavelength = 0.8;
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 1, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 3, 1);
  solver.vecSize = 10;
  Run();
  EXPECT_EQ(solver.allocPrecision, 2);
  const sweep::Solve1DArgs& a = solver.calls[0].args;
  EXPECT_EQ(a.nMethod, 1);
  EXPECT_EQ(a.dRelError, 1e-6);
  EXPECT_EQ(a.dMaxThickness, 0.3);
  EXPECT_EQ(a.dSuperN, 1.25);
  EXPECT_EQ(a.dSubN, 2.0);
  EXPECT_EQ(a.dSubK, 0.5);
  EXPECT_EQ(a.nLayers, 1);
  // Layer head, then the block section: 0, edge, eps of One.5, edge, eps of Ones.
  const std::vector<double> v = {0.5, 1, 0, 0, 0.5, 2.25, 0, 1, 1, 0};
  EXPECT_EQ(solver.calls[0].vec, v);
}

// ---------------------------------------------------------------------------------
// Refusals and failures

TEST_F(RunFixture, ZeroIncrementFromAFileIsRefused) {
  grid.SetRowCount(2);
  grid.SetColCount(2);
  grid.SetCellText(1, 1, "kept");
  for (int which = 0; which < 2; ++which) {
    rec.Clear();
    doc.m_bVaryTheta = which == 0;
    doc.m_dThetaInc = 0;
    doc.m_bVaryOrders = which == 1;
    doc.m_nOrdersInc = 0;
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Parameter Start<Stop with Inc<=0");
    EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  }
  EXPECT_EQ(solver.allocs, 0);
  EXPECT_EQ(Cell(1, 1), "kept");
  // An increment of 0 of a variable that is not swept is never used.
  doc.m_bVaryTheta = doc.m_bVaryOrders = 0;
  EXPECT_EQ(Run().outcome, RunOutcome::Completed);
}

// Each case breaks one limit and expects one message and no work done. The checks come before the
// allocation and before the grid is laid out, so the counts at the end are still 0.
TEST_F(RunFixture, RefusedRuns) {
  struct Case {
    std::function<void(CNimbrelV50Doc&, sweep::RunOptions&)> setUp;
    std::string message;
  };
  // The memory check uses the larger of the two figures for the same order count. The 128-bit type
  // leaves room for products that large order counts could push past 64 bits.
  const __int128 need = std::max(sweep::RequiredMemoryEstimate(5, 0), sweep::WorkArrayBytes(5, 0));
  const Case cases[] = {
      {[](CNimbrelV50Doc& d, sweep::RunOptions&) { d.m_nOrders = -2; },
       "0 > Orders, the run needs order counts >= 0"},
      {[](CNimbrelV50Doc& d, sweep::RunOptions&) {
         d.m_bVaryTheta = d.m_bVaryPhi = 1;
         // Theta gives 80 / 0.01 + 1 = 8001 values and phi 200 / 0.1 + 1 = 2001, together about 16
         // million points against the grid's 1048576 rows.
         d.m_dThetaStart = 0, d.m_dThetaStop = 80, d.m_dThetaInc = 0.01;
         d.m_dPhiStart = 0, d.m_dPhiStop = 200, d.m_dPhiInc = 0.1;
       },
       "Too many points: the results grid holds at most 1048576 rows"},
      {[](CNimbrelV50Doc& d, sweep::RunOptions&) { d.m_nOrders = 2100; },
       "Too many orders: 2100 orders need 16815 columns, the results grid holds at most 16384"},
      {[](CNimbrelV50Doc& d, sweep::RunOptions& o) {
         d.m_nOrders = 5;
         o.nOpenMemory = 1000;
       },
       "Not enough memory for ORDERS = 5: Required memory: " + sweep::FormatBytes(need) +
           " bytes, Open memory: 1000 bytes"},
  };
  for (const Case& c : cases) {
    // The fixture is set up again by hand, because each case changes the document and a leftover
    // setting could cause the refusal instead of the one under test.
    SetUp();
    options = sweep::RunOptions();
    rec.Clear();
    c.setUp(doc, options);
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  }
  EXPECT_EQ(solver.allocs, 0);
  EXPECT_EQ(grid.GetRowCount(), 0);
}

// An exception from the solver ends the whole run, unlike a nonzero return code, which costs one
// point. The row solved before it stays, the failing row keeps its swept value without results,
// and the clean-up still runs: field file closed, arrays released, undo on again.
TEST_F(RunFixture, NumericalFailureStopsTheRunAndKeepsItsRows) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.3, doc.m_dWavelengthInc = 0.1;
  options.nFieldFileMode = 2;
  solver.fill = [](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
    if (n == 1) throw SolverError("CToeplz-1 fails with singularity");
    FakeSolver1D::Default(a.nOrder, eff);
    return 0;
  };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(r.nRowsCompleted, 1);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "CToeplz-1 fails with singularity");
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  EXPECT_EQ(Cell(1, 2), "0.02");
  EXPECT_EQ(Cell(2, 0), " 1.100000 ");
  EXPECT_EQ(Cell(2, ColumnOf("SumR")), "");
  EXPECT_EQ(solver.calls.back().args.nFieldMode, -1);  // the field file is closed
  EXPECT_EQ(options.nFieldFileMode, 0);
  EXPECT_EQ(solver.frees, 1);
  EXPECT_TRUE(grid.IsUndoEnabled());
}

// When the allocation itself fails, the run must catch the error, report its text and leave the
// grid without rows. The fixture's solver cannot be changed that way, so the sweep is built here
// with a fake that overrides the allocation.
TEST_F(RunFixture, FailedAllocationIsReported) {
  struct NoMemory : FakeSolver1D {
    void AllocWorkArrays(int, int, int) override { nrerror("allocation failure 2 in cmatrix()"); }
  } noMemory;
  sweep::CRunSweep1D run(doc, grid, noMemory);
  const sweep::RunResult r = run.Run(options, hooks);
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(rec.LastText(), "allocation failure 2 in cmatrix()");
  EXPECT_EQ(rec.LastCaption(), "NIMBREL ERROR");
  EXPECT_EQ(grid.GetRowCount(), 0);
}

// ---------------------------------------------------------------------------------
// Rows of an earlier run, points on several threads, solver messages, status

namespace {

// A fill that depends on the point alone (not on the call order), safe on any thread.
int FillFromArgs(const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
  const int n = 2 * a.nOrder + 1;
  double sr = 0, st = 0;
  for (int j = 1; j <= n; ++j) {
    eff[1][j] = 0.001 * j * a.dLambda;
    eff[2][j] = 0.002 * j + a.dTheta * 1e-4;
    eff[3][j] = j * a.dLambda;
    eff[4][j] = -j;
    sr += eff[1][j];
    st += eff[2][j];
  }
  eff[1][n + 1] = sr;
  eff[2][n + 1] = st;
  return 0;
}

}  // namespace

// A point is found from its index alone, which lets workers take points in any order. The last
// variable runs fastest: with 2 wavelengths, 3 phis and 2 order counts, index 7 is 1 * 6 + 0 * 2 +
// 1, that is lambda 2, phi 10 and 4 orders.
TEST(SweepPointsSequence, PointsComeInLoopOrder) {
  sweep::SweepPoints p;
  // A variable that is not swept still needs one value. An empty list would make the product, and
  // so the count, 0.
  for (auto& v : p.real) v = {0.0};
  p.real[sweep::kLambda] = {1, 2};
  p.real[sweep::kPhi] = {10, 20, 30};
  p.orders = {3, 4};
  ASSERT_EQ(p.Count(), 12u);
  std::uint64_t i = 0;
  for (double l : p.real[sweep::kLambda])
    for (double ph : p.real[sweep::kPhi])
      for (int m : p.orders) {
        const sweep::SweepPoint at = p.At(i++);
        EXPECT_EQ(at.real[sweep::kLambda], l);
        EXPECT_EQ(at.real[sweep::kPhi], ph);
        EXPECT_EQ(at.nOrders, m);
      }
}

// The column layout changes from N = 5 to N = 3 between the runs, so old cells left in place would
// stand under wrong headers.
TEST_F(RunFixture, RowsTheRunDoesNotReachHoldNothingOfAnEarlierRun) {
  // A full run at M = 2 fills five rows; a run at M = 1 stopped at its third point
  // leaves rows 4 and 5 empty, not the earlier rows shifted under the new headers.
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.4, doc.m_dWavelengthInc = 0.1;
  doc.m_nOrders = 2;
  ASSERT_EQ(Run().outcome, RunOutcome::Completed);
  // At M = 2 the sum runs over five orders: 0.01 + 0.02 + 0.03 + 0.04 + 0.05 = 0.15.
  ASSERT_EQ(Cell(5, ColumnOf("SumR")), "0.15");
  doc.m_nOrders = 1;
  int tests = 0;
  hooks.stopRequested = [&] { return ++tests == 3; };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 2);
  EXPECT_EQ(Cell(3, ColumnOf("lambda")), " 1.200000 ");
  EXPECT_EQ(Cell(3, ColumnOf("SumR")), "");
  // Column 0 is included, so the row labels of the earlier run must be gone as well.
  for (int row = 4; row <= 5; ++row)
    for (int c = 0; c <= grid.GetColCount(); ++c) EXPECT_EQ(Cell(row, c), "") << row << " " << c;
}

// Ten wavelengths, three angles and three order counts give 90 points. Threads may finish them in
// any order, but the grid text must match the single-threaded run cell by cell, column removal
// included.
TEST_F(RunFixture, RowsAreTheSameForAnyThreadCount) {
  doc.m_bVaryWavelength = doc.m_bVaryTheta = doc.m_bVaryOrders = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.9, doc.m_dWavelengthInc = 0.1;
  doc.m_dThetaStart = 0, doc.m_dThetaStop = 20, doc.m_dThetaInc = 10;
  doc.m_nOrdersStart = 1, doc.m_nOrdersStop = 3, doc.m_nOrdersInc = 1;
  // The solver states how many calls it can take side by side. 64 is above the thread counts used,
  // so the option alone decides.
  solver.concurrency = 64;
  std::vector<std::string> first;
  // Also with a slow first point, while the other threads go on with the later ones.
  for (auto [threads, slow] : {std::pair{1, false}, {2, false}, {7, false}, {8, true}}) {
    SCOPED_TRACE(testing::Message() << threads << " threads, slow " << slow);
    solver.fill = [slow](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
      // Holding back the first point makes later results ready before it, so the rows must be
      // placed by point index and not by time of arrival.
      if (slow && a.dLambda < 1.05 && a.dTheta == 0 && a.nOrder == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return FillFromArgs(a, eff, n);
    };
    options.nThreads = threads;
    solver.calls.clear();
    const sweep::RunResult r = Run();
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.nThreads, threads);
    EXPECT_EQ(solver.allocWorkspaces, threads);
    EXPECT_EQ(r.nRowsCompleted, 90);
    ASSERT_EQ(solver.calls.size(), 90u);
    // Each worker has its own work arrays, numbered from 0, so a number at or above the thread
    // count would lie outside what was allocated.
    for (const auto& c : solver.calls) EXPECT_LT(c.nWorkspace, threads);
    if (first.empty())
      first = sweeptest::GridCells(grid);
    else
      EXPECT_EQ(sweeptest::GridCells(grid), first);
  }
}

// The thread count is the smallest of several limits: the option, what the solver allows, the
// number of points and the memory. A field file forces one thread, as its modes 2, 1, ..., -1
// depend on points being solved in sequence.
TEST_F(RunFixture, FieldFileAndSinglePointsRunOnOneThread) {
  solver.concurrency = 8;
  options.nThreads = 4;
  EXPECT_EQ(Run().nThreads, 1);  // one point
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.5, doc.m_dWavelengthInc = 0.1;
  EXPECT_EQ(Run().nThreads, 4);
  options.nFieldFileMode = 2;
  solver.calls.clear();
  EXPECT_EQ(Run().nThreads, 1);
  std::vector<int> modes;
  for (const auto& c : solver.calls) modes.push_back(c.args.nFieldMode);
  EXPECT_EQ(modes, (std::vector<int>{2, 1, 1, 1, 1, 1, -1}));
  // Work arrays for as many threads as the open memory holds.
  const __int128 need = std::max(sweep::RequiredMemoryEstimate(1, 0), sweep::WorkArrayBytes(1, 0));
  // One byte more than twice the need of a single thread is room for two, so the 4 threads asked
  // for are cut to 2. The field file request of the run before is already reset and does not hold
  // it at one.
  options.nOpenMemory = static_cast<std::int64_t>(2 * need + 1);
  EXPECT_EQ(Run().nThreads, 2);
}

// A stop or a failure on several threads ends the rows as on one: rows before it
// complete, the row of the point it ends at holding its swept values only, the rows
// after it empty.
TEST_F(RunFixture, StopAndFailureEndTheRowsAsOnOneThread) {
  // Thirty wavelengths from 1.0 to 3.9. The failing one is 2.1 = 1 + 0.1 * 11, the twelfth point,
  // so 11 rows must be complete however many threads run.
  for (bool fail : {false, true})
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "fail " << fail << " threads " << threads);
      SetUp();
      doc.m_bVaryWavelength = 1;
      doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 3.9, doc.m_dWavelengthInc = 0.1;  // 30
      solver.concurrency = 8;
      options.nThreads = threads;
      // Releases are compared with the count before the run, so the check holds whether or not the
      // set-up starts the counter again.
      const int frees = solver.frees;
      rec.Clear();
      std::atomic<int> solved{0};
      std::atomic<bool> stop{false};
      solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
        // The window around 2.1 takes up the rounding of the steps. It picks the point by its
        // wavelength because the call order is not fixed on several threads.
        if (fail && a.dLambda > 2.05 && a.dLambda < 2.15)
          throw SolverError("CToeplz-1 fails with singularity");
        // These counters are atomic because the fill runs on several workers at once. The stop is
        // raised by the tenth solved point, whichever that is.
        if (++solved == 10) stop = true;
        return FillFromArgs(a, eff, 0);
      };
      hooks.stopRequested = [&] { return !fail && stop.load(); };
      const sweep::RunResult r = Run();
      EXPECT_EQ(r.outcome, fail ? RunOutcome::Failed : RunOutcome::Stopped);
      const int end = r.nRowsCompleted + 1;  // the row the run ended at
      if (fail) {
        EXPECT_EQ(end, 12);
      }
      // After ten solved points at least ten rows are expected to be complete, so the run ends at
      // row 11 or later. On four threads points already under way can still finish, which is why
      // this is a lower bound.
      EXPECT_GE(end, 11);
      for (int row = 1; row < end; ++row) EXPECT_NE(Cell(row, ColumnOf("SumR")), "") << row;
      EXPECT_EQ(Cell(end, ColumnOf("lambda")), kit::Format(" %f ", 1.0 + 0.1 * (end - 1)));
      EXPECT_EQ(Cell(end, ColumnOf("SumR")), "");
      // Other threads may have solved points beyond the end. Their results are not shown, so the
      // grid has no gap between complete rows and the end row.
      for (int row = end + 1; row <= 30; ++row) EXPECT_EQ(Cell(row, 0), "") << row;
      EXPECT_EQ(rec.messages.size(), fail ? 1u : 0u);
      EXPECT_EQ(solver.frees, frees + 1);
      EXPECT_TRUE(grid.IsUndoEnabled());
    }
}

// Ten points give the same message, and the user must see one box, not ten. Different texts each
// get their own box, in the order in which they first came. An empty caption is replaced by the
// application's title.
TEST_F(RunFixture, SolverMessagesShowOncePerRun) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.9, doc.m_dWavelengthInc = 0.1;
  solver.concurrency = 8;
  // Every point's integration fails; the first point also cannot open a field file.
  solver.fill = [](const sweep::Solve1DArgs& a, sweep::CEffTable&, int) {
    if (a.nFieldMode == 2) ShowSolverMessage("File open ERROR, aborting write", "NIMBREL ERROR");
    ShowSolverMessage("Runge Kutta step size failure", "");
    return 1;
  };
  struct Case {
    int threads, fieldMode;
  };
  for (const Case& c : {Case{1, 0}, Case{4, 0}, Case{1, 2}}) {
    SCOPED_TRACE(c.threads);
    rec.Clear();
    options.nThreads = c.threads;
    options.nFieldFileMode = c.fieldMode;
    const sweep::RunResult r = Run();
    // No point could be computed: the run failed.
    EXPECT_EQ(r.outcome, RunOutcome::Failed);
    EXPECT_EQ(r.strMessage, sweep::kNoPointComputed);
    EXPECT_EQ(r.nSolverFailures, 10);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& m : rec.messages) shown.emplace_back(m.text, m.caption);
    std::vector<std::pair<std::string, std::string>> expected;
    if (c.fieldMode == 2) expected.emplace_back("File open ERROR, aborting write", "NIMBREL ERROR");
    expected.emplace_back("Runge Kutta step size failure", kit::kAppTitle);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Cell(10, ColumnOf("SumR")), "NAN");
  }
}

// A solver that gives up because STOP was pressed also returns a nonzero code. With the stop flag
// set, the point counts as stopped and not as failed: no NAN row, no failure counted and its
// message dropped.
TEST_F(RunFixture, IntegrationBrokenOffByStopIsTheStoppedPoint) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.4, doc.m_dWavelengthInc = 0.1;
  SetSolverStopRequested(true);  // a run starts with the request cleared
  solver.fill = [](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
    // At the first call the flag set before the run must already be cleared, or the run would end
    // at once. The second call is left out because it raises the flag itself.
    EXPECT_TRUE(n == 1 || !SolverStopRequested());
    if (n != 1) return FillFromArgs(a, eff, n);
    // STOP arrives during the second point's integration, which gives up.
    SetSolverStopRequested(true);
    ShowSolverMessage("Runge Kutta step size failure", "");
    return 1;
  };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 1);
  EXPECT_EQ(r.nSolverFailures, 0);
  EXPECT_EQ(solver.PointCalls().size(), 2u);
  EXPECT_EQ(Cell(2, ColumnOf("lambda")), " 1.100000 ");
  EXPECT_EQ(Cell(2, ColumnOf("SumR")), "");
  EXPECT_EQ(Cell(3, 0), "");
  EXPECT_TRUE(rec.messages.empty());
  // The run clears the flag on its way out too, so a stop does not carry over into later solver
  // work.
  EXPECT_FALSE(SolverStopRequested());
}

// The status names the points in order for one thread and for three, so it cannot simply follow
// whichever worker finishes first. The empty text at the end clears the status line.
TEST_F(RunFixture, StatusTellsThePointOfTheRun) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 1.2, doc.m_dWavelengthInc = 0.1;
  for (int threads : {1, 3}) {
    options.nThreads = threads;
    solver.concurrency = threads;
    std::vector<std::string> status;
    hooks.status = [&](const std::string& s) { status.push_back(s); };
    Run();
    EXPECT_EQ(status, (std::vector<std::string>{"Running: point 1 of 3", "Running: point 2 of 3",
                                                "Running: point 3 of 3", ""}))
        << threads;
  }
}

// The hook installed at start-up: a solver message on the user-interface thread is a
// message box under its caption (the application's title when it has none); one given
// on another thread outside a run's capture shows no box.
TEST(SolverMessageHook, BoxesOnTheInstallingThreadOnly) {
  kit::RecordingServices rec;
  runs::InstallSolverMessageHook();
  ShowSolverMessage("Runge Kutta step size failure", "");
  ShowSolverMessage("File open ERROR, aborting write", "NIMBREL ERROR");
  // Joined at once, so the worker's message has been handled before the count is checked.
  std::thread([] { ShowSolverMessage("from a worker", "NIMBREL ERROR"); }).join();
  // The hook is global. Removing it keeps later tests from sending solver messages through it.
  SetSolverMessageHook(nullptr);
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "Runge Kutta step size failure");
  EXPECT_EQ(rec.messages[0].caption, kit::kAppTitle);
  EXPECT_EQ(rec.messages[1].text, "File open ERROR, aborting write");
  EXPECT_EQ(rec.messages[1].caption, "NIMBREL ERROR");
}

// The box of each kind of solver message: program errors (the messages that come under
// "NIMBREL ERROR", among them the solver's refusals of a point) under "NIMBREL ERROR" with
// the error icon; the others under their own caption or the application's title,
// without one.
TEST(SolverMessageHook, ProgramErrorsShowUnderNimbrelErrorWithTheErrorIcon) {
  struct Row {
    const char* text;
    const char* caption;  // as the solver or the sweep gives it
    std::string shownCaption;
    unsigned icon;
  };
  const Row rows[] = {
      {"Solver argument out of range: |theta| = 90", "NIMBREL ERROR", "NIMBREL ERROR",
       kit::MB_ICONSTOP},
      {"File open ERROR, aborting write", "NIMBREL ERROR", "NIMBREL ERROR", kit::MB_ICONSTOP},
      {sweep::kResultsNotFiniteMessage, "NIMBREL ERROR", "NIMBREL ERROR", kit::MB_ICONSTOP},
      {"Runge Kutta step size failure", "", kit::kAppTitle, 0},
      {"Export note", "TracePro", "TracePro", 0},
  };
  runs::InstallSolverMessageHook();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A recorder per row starts its list empty, so the two boxes expected are the one from the
    // hook and the one from the log.
    kit::RecordingServices rec;
    ShowSolverMessage(row.text, row.caption);
    // A run's log shows the same box.
    runs::CSolverMessageLog log;
    log.Show({{row.text, row.caption}});
    ASSERT_EQ(rec.messages.size(), 2u);
    for (const auto& m : rec.messages) {
      EXPECT_EQ(m.text, row.text);
      EXPECT_EQ(m.caption, row.shownCaption);
      // The type packs the icon and the buttons into one number. The masks take them apart so each
      // can be compared alone.
      EXPECT_EQ(m.type & kit::MB_ICONMASK, row.icon);
      EXPECT_EQ(m.type & kit::MB_TYPEMASK, kit::MB_OK);
    }
  }
  SetSolverMessageHook(nullptr);
}

// A point whose efficiencies come out as NaN or infinite is a failed point in every sweep
// that shares the run steps: NAN in every result cell, the message under "NIMBREL ERROR"
// once, and a run none of whose points could be computed ends as failed.
namespace {

// Picks the sweep that RunTwoPoints starts. The three have different entry points and arguments
// but must treat unusable results alike.
enum class Sweep { Run1D, Run3D, Listing };

// Copies of what the checks need, since the grid and the message recorder end with the function
// that runs the sweep.
struct SweepOutcome {
  sweep::RunResult result;
  std::vector<std::string> totals;  // the "Total" and "SumT" cells of each row
  std::vector<kit::RecordingServices::Message> messages;
};

// Runs two points of a sweep with a solver that answers each call through answer.
SweepOutcome RunTwoPoints(Sweep which, const std::function<int(sweep::CEffTable&, int, int)>& answer) {
  // The recorder comes first so that it catches messages from any later step.
  kit::RecordingServices rec;
  sweeptest::SetUpMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_arLayers = {Layer(0.5, {0.5, 0.5}, {2, 0})};
  // With order count 0 an answer has to fill index 1 for the order and index 2 for the sum,
  // nothing more.
  doc.m_nOrders = 0;
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 2, doc.m_dWavelengthInc = 1;
  CFormResultsListWnd grid;
  sweep::RunHooks hooks;
  SweepOutcome out;
  auto fill = [&](sweep::CEffTable& eff, int n, int orders) { return answer(eff, n, orders); };
  if (which == Sweep::Run3D) {
    // The crossed sweep gets its structure from crossed records, so one is added to the document
    // in place of relying on the layer above.
    sweeptest::SetCrossedRecords(doc, {sweeptest::CrossedRecord(0.2, {1.0}, {1.0}, {{MODEL_CONSTANT, 2}})});
    sweeptest::FakeSolverCrossed solver;
    solver.fill = [&](const sweep::SolveCrossedArgs&, sweep::CEffTable& eff, int n) {
      return fill(eff, n, 1);
    };
    sweep::RunOptions options;
    out.result = sweep::CRunSweep3D(doc, grid, solver).Run(0, options, hooks);
  } else if (which == Sweep::Run1D) {
    FakeSolver1D solver;
    solver.fill = [&](const sweep::Solve1DArgs&, sweep::CEffTable& eff, int n) {
      return fill(eff, n, 1);
    };
    sweep::RunOptions options;
    out.result = sweep::CRunSweep1D(doc, grid, solver).Run(options, hooks);
  } else {
    kit::GridModel listing{true};
    listing::RowLinks links;
    doc.m_dUnitFactor = 1;
    listing::LayoutListing(listing, doc, links);
    listing.SetCellText(5, 4, "1");
    listing.SetCellText(5, 5, "1");
    listing.SetCellText(5, 6, "2");
    FakeSolver1D solver;
    solver.fill = [&](const sweep::Solve1DArgs&, sweep::CEffTable& eff, int n) {
      return fill(eff, n, 1);
    };
    sweep::ListingSweepOptions options;
    // 2^40 bytes, far more than an order count of 0 needs, so that memory does not decide the
    // outcome.
    options.nOpenMemory = std::int64_t(1) << 40;
    out.result = sweep::RunListingSweep(doc, listing, grid, solver, options, hooks);
  }
  // The columns are found by header because the sweeps need not place them alike. The outer loop
  // fixes the sequence: both totals first, then both SumT cells, matching the expected lists.
  for (const char* header : {"Total", "SumT"})
    for (int c = 0; c <= grid.GetColCount(); ++c)
      if (grid.GetCellText(0, c) == header)
        for (int row = 1; row <= grid.GetRowCount(); ++row)
          out.totals.push_back(grid.GetCellText(row, c));
  out.messages = rec.messages;
  return out;
}

}  // namespace

// Results that are not finite count like a failed return code, and the failure covers the whole
// row: T is a plain 0.5, yet SumT reads NAN as well. One failed point of two leaves the run
// completed; two make it failed.
TEST(SweepFailures, ResultsThatAreNoNumbersAreAFailedPointInEverySweep) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    double first, second;  // R of order 1 at each point (T is 0.5)
    int rcFirst, rcSecond; // the solver's code at each point
    RunOutcome outcome;
    std::vector<std::string> totals;  // Total of rows 1, 2, then SumT of rows 1, 2
    // One message for two infinite points, and none for points the solver refused by its return
    // code, as the sweep reports only the unusable numbers itself.
    std::size_t nMessages;
  };
  const Row rows[] = {
      {"NaN at the second point", 0.25, kNaN, 0, 0, RunOutcome::Completed,
       {"0.75", "NAN", "0.5", "NAN"}, 1},
      {"infinite at both points", kInf, -kInf, 0, 0, RunOutcome::Failed,
       {"NAN", "NAN", "NAN", "NAN"}, 1},
      {"NaN, then refused", kNaN, 0.25, 0, kSolverBadArgument, RunOutcome::Failed,
       {"NAN", "NAN", "NAN", "NAN"}, 1},
      {"refused at both points", 0.25, 0.25, kSolverBadArgument, kSolverBadArgument,
       RunOutcome::Failed, {"NAN", "NAN", "NAN", "NAN"}, 0},
      {"good points", 0.25, 0.25, 0, 0, RunOutcome::Completed, {"0.75", "0.75", "0.5", "0.5"}, 0},
  };
  for (Sweep which : {Sweep::Run1D, Sweep::Run3D, Sweep::Listing})
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + ", sweep " + std::to_string(static_cast<int>(which)));
      const SweepOutcome out = RunTwoPoints(which, [&](sweep::CEffTable& eff, int n, int) {
        const int rc = n == 0 ? r.rcFirst : r.rcSecond;
        // A refusal returns before the table is filled, so the sweep must not read results from
        // it.
        if (rc != 0) return rc;
        const double R = n == 0 ? r.first : r.second;
        eff[1][1] = R;
        eff[1][2] = R;
        eff[2][1] = 0.5;
        eff[2][2] = 0.5;
        return 0;
      });
      EXPECT_EQ(out.result.outcome, r.outcome);
      EXPECT_EQ(out.totals, r.totals);
      ASSERT_EQ(out.messages.size(), r.nMessages);
      if (r.nMessages > 0) {
        EXPECT_EQ(out.messages[0].text, sweep::kResultsNotFiniteMessage);
        EXPECT_EQ(out.messages[0].caption, "NIMBREL ERROR");
      }
      if (r.outcome == RunOutcome::Failed) {
        EXPECT_EQ(out.result.strMessage, sweep::kNoPointComputed);
      }
    }
}

// STOP breaks off every point being computed: each of their rows keeps its swept values
// (no row shows its number alone), none gets results, and the rows of points no worker
// had begun stay empty.
TEST_F(RunFixture, PointsBrokenOffSideBySideKeepTheirSweptValues) {
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 1, doc.m_dWavelengthStop = 2.9, doc.m_dWavelengthInc = 0.1;  // 20
  solver.concurrency = 8;
  options.nThreads = 4;
  std::atomic<int> waiting{0};
  solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
    if (a.dLambda < 1.05) return FillFromArgs(a, eff, 0);
    // Points 2, 3 and 4 are taken by the other three workers: STOP once they all compute.
    ++waiting;
    // The waiting points leave when three are counted, when one of them has raised the flag, or
    // after 60 seconds, so a sweep that starts fewer workers fails the checks instead of hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting < 3 && !SolverStopRequested() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    SetSolverStopRequested(true);
    return kSolverStopped;
  };
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 1);
  EXPECT_NE(Cell(1, ColumnOf("SumR")), "");
  for (int row = 2; row <= 4; ++row) {
    SCOPED_TRACE(row);
    // Rows 2 to 4 must show 1.1, 1.2 and 1.3, the wavelengths of the points broken off.
    EXPECT_EQ(Cell(row, 0), kit::Format(" %f ", 1.0 + 0.1 * (row - 1)));
    EXPECT_EQ(Cell(row, ColumnOf("lambda")), Cell(row, 0));
    EXPECT_EQ(Cell(row, ColumnOf("SumR")), "");
  }
  // Every row either is empty or shows its swept values; none has results.
  for (int row = 2; row <= 20; ++row) {
    SCOPED_TRACE(row);
    // Comparing the two cells with each other accepts both states, both empty or both holding the
    // wavelength, since how many points had been handed out depends on timing. A label without its
    // parameters would fail.
    EXPECT_EQ(Cell(row, ColumnOf("lambda")), Cell(row, 0));
    EXPECT_EQ(Cell(row, ColumnOf("SumR")), "");
  }
  EXPECT_EQ(Cell(20, 0), "");  // beyond the points handed out
  EXPECT_FALSE(SolverStopRequested());
}
