// The "GA" grid and its optimiser run: layout, "GA test", "Options", refusals, the merit
// function with a fake solver, abort, results, and one run on the real solver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../sweep/SweepTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "runs/GratingListing.h"
#include "runs/ga/GAGrid.h"
#include "runs/ga/GARun.h"
#include "runs/ga/RandomSource.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/Alloc.h"

using namespace runs::ga;
using sweeptest::Layer;

namespace {

class GATest : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    doc.m_arLayers = {Layer(0.5, {0.5, 0.5}, {2, 0})};
    doc.m_nOrders = 1;
    doc.m_nRealParams = 1;
    doc.m_nPopulation = 5;
    doc.m_nMaxIterations = 3;
    doc.m_nStrategy = 6;
    SeedRandom(1);
    LayoutGA(grid, doc, links);
    hooks.nOpenMemory = std::int64_t(1) << 40;
  }
  void Goal(double order, int type, double value, double weight) {
    doc.m_arGoalOrder.push_back(order);
    doc.m_arGoalType.push_back(type);
    doc.m_arGoalValue.push_back(value);
    doc.m_arGoalWeight.push_back(weight);
  }
  // The search of the real solver's examples: the depth of the layer (its thickness
  // cell F5, between min and max) of a grating of period 2 at 1 um, the goal no light in
  // the first transmitted order.
  void DepthSearch(int orders, int iterations, double weight, double min, double max) {
    doc.m_dWavelength = 1.0;
    doc.m_dPeriod = 2.0;
    doc.m_nOrders = orders;
    doc.m_nPopulation = 10;
    doc.m_nMaxIterations = iterations;
    doc.m_nStrategy = 6;
    doc.m_dWeight = weight;
    doc.m_dCrossOver = 0.9;
    doc.m_arParamMin = {min};
    doc.m_arParamMax = {max};
    LayoutGA(grid, doc, links);
    grid.SetCellText(12, 2, "=F5");
    Goal(1, 2, 0.0, 1.0);
  }
  GARunOutcome Run() {
    LayoutRealParameters(grid, doc);
    ReadBounds(grid, doc);
    CGARun run(doc, grid, ranges, solver, hooks);
    const GARunOutcome outcome = run.Run();
    evaluations = run.m_nEvaluations;
    return outcome;
  }
  std::string Cell(int row, int col) const { return grid.GetCellText(row, col); }
  std::vector<std::string> Row(int row, int from, int to) const {
    std::vector<std::string> out;
    for (int c = from; c <= to; ++c) out.push_back(grid.GetCellText(row, c));
    return out;
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  kit::GridModel grid{true};
  listing::RowLinks links;
  MeritRanges ranges;
  sweeptest::FakeSolver1D solver;
  GARunHooks hooks;
  int evaluations = 0;
};

std::string Caption(const kit::GridModel& g, int row, int col) {
  return g.GetCellStyle(row, col).Caption();
}

}  // namespace

TEST_F(GATest, LayoutOfTheOptimiserBlock) {
  doc.m_nRealParams = 2;
  doc.m_arParamMin = {0.25};
  doc.m_arParamMax = {0.75};
  Goal(1, 1, 0.5, 1);
  Goal(-2, 3, 0.125, 2);
  SeedRandom(1);
  LayoutGA(grid, doc, links);
  EXPECT_EQ(Cell(1, 1), kGATitle);
  EXPECT_EQ(Cell(2, 1), "Theta:");
  EXPECT_EQ(Cell(11, 1), "LAYER");
  EXPECT_EQ(Cell(3, 4), "Real Parameters");
  EXPECT_EQ(Row(4, 4, 5), (std::vector<std::string>{"Min Value", "Max Value"}));
  // The second parameter had no bounds: 0 and 1.
  EXPECT_EQ(Row(5, 4, 5), (std::vector<std::string>{"0.25", "0.75"}));
  EXPECT_EQ(Row(6, 4, 5), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(doc.m_arParamMax, (std::vector<double>{0.75, 1.0}));
  // Initial values r / 32768 from the random source, whatever the bounds.
  EXPECT_EQ(Cell(5, 6), kit::Format("%1.10g", 41 / 32768.0));
  EXPECT_EQ(Cell(6, 6), kit::Format("%1.10g", 18467 / 32768.0));
  const std::vector<std::string> settings = {"Weight: 0.70000000", "CrossOver: 0.30000000",
                                             "Population: 5", "MaxIterations: 3",
                                             "Method: Rand1Bin"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cell(8 + i, 4), settings[std::size_t(i)]);
  EXPECT_EQ(Cell(13, 4), "1R 0.5  1");
  EXPECT_EQ(Cell(14, 4), "-2T 0.125  2");  // r and t goals are listed with T
  const int b = ButtonRow(2, 2);
  EXPECT_EQ(b, 16);
  EXPECT_EQ(Caption(grid, b, 4), "RUN GA");
  EXPECT_EQ(Caption(grid, b, 5), "Populate");
  EXPECT_EQ(Caption(grid, b, 6), "Copy/Update");
  EXPECT_EQ(Caption(grid, b + 1, 6), "Update Parms");
  EXPECT_EQ(Caption(grid, b + 2, 4), "Abort");
  EXPECT_EQ(Caption(grid, b + 2, 5), "GA test");
  EXPECT_EQ(Caption(grid, b + 2, 6), "Options");
}

TEST_F(GATest, StrategyLines) {
  const char* const expected[] = {"Method Error",         "Method: Best1Exp", "Method: Rand1Exp",
                                  "Method: RandToBest1Exp", "Method: Best2Exp", "Method: Rand2Exp",
                                  "Method: Best1Bin",     "Method: Rand1Bin", "Method: RandToBest1Bin",
                                  "Method: Best2Bin",     "Method: Rand2Bin", "Method Error"};
  for (int code = -1; code <= 10; ++code) EXPECT_EQ(StrategyLine(code), expected[code + 1]);
}

TEST_F(GATest, GATestDrawsInsideTheBounds) {
  grid.SetCellText(5, 4, "1");
  grid.SetCellText(5, 5, "3");
  grid.SetCellText(12, 2, "=F5*2");
  SeedRandom(1);
  runs::ga::GATest(grid, doc);
  EXPECT_EQ(Cell(5, 6), kit::Format("%g", (41 / 32768.0) * 2 + 1));
  EXPECT_DOUBLE_EQ(grid.GetCellValue(12, 2), 2 * grid.GetCellValue(5, 6));
  SeedRandom(77);
  for (int i = 0; i < 200; ++i) {
    runs::ga::GATest(grid, doc);
    const double v = grid.GetCellValue(5, 6);
    EXPECT_GE(v, 1.0);
    EXPECT_LE(v, 3.0 - 2.0 / 32768 + 1e-5);  // "%g" rounds to six digits
  }
}

TEST_F(GATest, OptionsRoundTrip) {
  doc.m_dUnitFactor = 1000;  // nanometres
  Goal(2, 2, 0.5, 1);
  CGASettingsPresenter dlg;
  FillSettings(dlg, doc, ranges);
  EXPECT_EQ(dlg.m_rangeLambda.dStart, 1000.0);
  EXPECT_EQ(dlg.m_rangeLambda.dStop, 1500.0);
  EXPECT_EQ(dlg.m_arGoalType, doc.m_arGoalType);
  dlg.m_nPopulation = 2;
  dlg.m_rangeLambda.dStart = 500;
  dlg.m_rangeLambda.dStop = -800;
  dlg.m_rangeLambda.nSamples = -4;
  dlg.m_rangeTheta = {5, 10, 3, 1};
  dlg.m_nStrategy = 9;
  TakeSettings(dlg, doc, ranges);
  EXPECT_EQ(doc.m_nPopulation, 3);
  EXPECT_DOUBLE_EQ(ranges.lambda.dStart, 0.5);
  EXPECT_DOUBLE_EQ(ranges.lambda.dStop, 0.8);
  EXPECT_EQ(ranges.lambda.nSamples, 4);
  EXPECT_EQ(ranges.theta.nSamples, 3);
  EXPECT_EQ(ranges.theta.bFlag, 1);
  EXPECT_EQ(doc.m_nStrategy, 9);
}

TEST_F(GATest, EvaluationsAndSolverCalls) {
  struct Row {
    int population, generations;
    bool theta, alpha;
    int callsPerEvaluation;
  };
  const Row rows[] = {{5, 3, false, false, 1}, {4, 2, true, false, 3}, {6, 1, true, true, 24}};
  for (const Row& row : rows) {
    solver.calls.clear();
    doc.m_nPopulation = row.population;
    doc.m_nMaxIterations = row.generations;
    ranges = MeritRanges();
    ranges.theta = {0, 45, 3, row.theta ? 1 : 0};
    ranges.alpha = {0, 90, 8, row.alpha ? 1 : 0};
    EXPECT_EQ(Run(), GARunOutcome::Completed);
    EXPECT_EQ(evaluations, row.population * row.generations + 1);
    EXPECT_EQ(static_cast<int>(solver.calls.size()), evaluations * row.callsPerEvaluation);
    EXPECT_EQ(solver.allocs, solver.frees);
  }
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(GATest, MeritRangesTheirLimitsAndFlags) {
  struct Row {
    const char* name;
    MeritRange theta, lambda, beta;
    const char *b2, *b5;
    std::vector<double> thetas, lambdas, betas;
    int thetaFlagAfter, lambdaFlagAfter;
  };
  const Row rows[] = {
      {"three samples", {0, 45, 3, 1}, {1, 1.5, 10, 0}, {-45, 45, 8, 0}, "10", "0",
       {0, -22.5, -45}, {1}, {0}, 1, 0},
      {"one sample", {10, 45, 1, 1}, {1, 1.5, 10, 0}, {-45, 45, 8, 0}, "0", "0", {-10}, {1}, {0}, 1, 0},
      {"theta stop 90", {0, 90, 2, 1}, {1, 1.5, 10, 0}, {-45, 45, 8, 0}, "0", "0", {0, -89.999}, {1}, {0},
       1, 0},
      {"grid theta 90 and beta 60", {0, 45, 3, 0}, {1, 1.5, 10, 0}, {-45, 45, 8, 0}, "90", "60",
       {-89.99999}, {1}, {45}, 0, 0},
      {"equal ends", {20, 20, 3, 1}, {1, 1.5, 10, 0}, {-45, 45, 8, 0}, "5", "0", {-5}, {1}, {0}, 0, 0},
      {"wavelength from 0", {0, 45, 3, 0}, {0, 1.5, 4, 1}, {-45, 45, 8, 0}, "0", "0", {0}, {1}, {0}, 0, 0},
      {"wavelength and beta", {0, 45, 3, 0}, {0.5, 0.7, 3, 1}, {60, -60, 2, 1}, "0", "0", {0},
       {0.5, 0.6, 0.7}, {-45, 45}, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    solver.calls.clear();
    ranges = MeritRanges();
    ranges.theta = row.theta;
    ranges.lambda = row.lambda;
    ranges.beta = row.beta;
    grid.SetCellText(2, 2, row.b2);
    grid.SetCellText(5, 2, row.b5);
    grid.SetCellText(6, 2, "1");
    CGARun run(doc, grid, ranges, solver, hooks);
    const double x = 0.5;
    bool at = false;
    EXPECT_EQ(run.EvaluateMerit(&x, at), 0.0);  // no goals
    const std::size_t n = row.thetas.size() * row.lambdas.size() * row.betas.size();
    ASSERT_EQ(solver.calls.size(), n);
    std::size_t i = 0;
    for (double l : row.lambdas)
      for (double t : row.thetas)
        for (double b : row.betas) {
          EXPECT_NEAR(solver.calls[i].args.dLambda, l, 1e-12) << i;
          EXPECT_NEAR(solver.calls[i].args.dTheta, t, 1e-12) << i;
          EXPECT_NEAR(solver.calls[i].args.dBeta, b, 1e-12) << i;
          ++i;
        }
    EXPECT_EQ(ranges.theta.bFlag, row.thetaFlagAfter);
    EXPECT_EQ(ranges.lambda.bFlag, row.lambdaFlagAfter);
  }
}

// Every material of a pass is evaluated at the pass's wavelength, whatever its update
// flag: never at the document's. Dispersive materials (Drude blocks, Sellmeier and Drude
// media) tell the two wavelengths apart.
TEST_F(GATest, MaterialsAtThePassWavelengthWhateverTheirFlags) {
  sweeptest::SetDispersiveGrating(doc, {0, 1}, 0, 0);
  LayoutGA(grid, doc, links);
  grid.SetCellText(6, 2, "1");  // the grid's wavelength (micrometres)
  solver.vecSize = 10;
  const auto eps = [](double lambda) { return sweeptest::Permittivity(lambda, MODEL_DRUDE); };
  ASSERT_NE(eps(1.0), eps(0.5));
  struct Row {
    MeritRange lambda;
    std::vector<double> passes;
  };
  for (const Row& row : {Row{{1, 1.5, 10, 0}, {1.0}}, Row{{0.6, 0.8, 2, 1}, {0.6, 0.8}}}) {
    solver.calls.clear();
    ranges.lambda = row.lambda;
    CGARun run(doc, grid, ranges, solver, hooks);
    const double x = 0.5;
    bool at = false;
    run.EvaluateMerit(&x, at);
    ASSERT_EQ(solver.calls.size(), row.passes.size());
    for (std::size_t i = 0; i < row.passes.size(); ++i) {
      const double lambda = row.passes[i];
      SCOPED_TRACE(lambda);
      const auto& c = solver.calls[i];
      EXPECT_DOUBLE_EQ(c.args.dLambda, lambda);
      for (int b = 0; b < 2; ++b) {
        EXPECT_DOUBLE_EQ(c.vec[std::size_t(5 + 3 * b)], eps(lambda).first) << b;
        EXPECT_DOUBLE_EQ(c.vec[std::size_t(6 + 3 * b)], eps(lambda).second) << b;
      }
      g_materials.GetIndex(lambda, 0, MODEL_SELLMEIER);
      EXPECT_DOUBLE_EQ(c.args.dSuperN, g_materials.m_dN);
      g_materials.GetIndex(lambda, 0, MODEL_DRUDE);
      EXPECT_DOUBLE_EQ(c.args.dSubN, g_materials.m_dN);
      EXPECT_DOUBLE_EQ(c.args.dSubK, g_materials.m_dK);
    }
  }
}

// The samples of a range are n = samples points start + i h, h = (stop - start) /
// (samples - 1): the stop is always among them. Adding h while the value stays at or
// below the stop would lose it where the sums round above it, as they do for the
// default alpha (0 to 90, 8 samples) and wavelength (1 to 1.5 um, 10 samples) ranges.
TEST_F(GATest, MeritSamplesKeepTheirEndPoint) {
  ranges.alpha.bFlag = 1;
  ranges.lambda.bFlag = 1;
  const auto added = [](double start, double stop, int samples) {
    const double h = (stop - start) / (samples - 1);
    int n = 0;
    for (double v = start; v <= stop; v += h) ++n;
    return n;
  };
  ASSERT_EQ(added(0, 90, 8), 7);  // where the two rules part
  ASSERT_EQ(added(1, 1.5, 10), 9);
  CGARun run(doc, grid, ranges, solver, hooks);
  const double x = 0.5;
  bool at = false;
  run.EvaluateMerit(&x, at);
  ASSERT_EQ(solver.calls.size(), 10u * 8u);
  for (int l = 0; l < 10; ++l)
    for (int a = 0; a < 8; ++a) {
      const auto& args = solver.calls[std::size_t(l * 8 + a)].args;
      EXPECT_DOUBLE_EQ(args.dLambda, 1 + l * (0.5 / 9));
      EXPECT_DOUBLE_EQ(args.dAlpha, a * (90.0 / 7));
    }
  EXPECT_DOUBLE_EQ(solver.calls.back().args.dLambda, 1.5);
  EXPECT_DOUBLE_EQ(solver.calls.back().args.dAlpha, 90.0);
}

TEST_F(GATest, GoalsReadTheAllocatedLayoutWhenB10Changes) {
  // B10 follows the parameter: 4 orders for F5 = 1, 2 for F5 = 0.5, none when negative.
  grid.SetCellText(10, 2, "=F5*4");
  Goal(1, 1, 0.5, 2);   // order 1, R
  Goal(3, 2, 0.0, 1);   // order 3, T: beyond the second evaluation's count
  CGARun run(doc, grid, ranges, solver, hooks);
  bool at = false;
  const double one = 1.0, half = 0.5, negative = -1.0;
  // M = 4, N = 9: order k in column 4 - k + 1. The fake writes R = 0.01 j, T = 0.02 j.
  EXPECT_DOUBLE_EQ(run.EvaluateMerit(&one, at), (0.04 - 0.5) * (0.04 - 0.5) * 2 + 0.04 * 0.04);
  EXPECT_EQ(run.m_nAllocMaxOrder, 4);
  EXPECT_EQ(solver.allocOrder, 4);
  // M = 2 re-centred into the layout of 4: order 1 is the call's column 2; order 3 reads 0.
  EXPECT_DOUBLE_EQ(run.EvaluateMerit(&half, at), (0.02 - 0.5) * (0.02 - 0.5) * 2);
  EXPECT_EQ(run.m_nMaxOrder, 2);
  EXPECT_EQ(solver.calls.back().args.nOrder, 2);
  EXPECT_EQ(run.EvaluateMerit(&negative, at), 0.5 * 0.5 * 2);
  EXPECT_EQ(solver.calls.back().args.nOrder, 0);
  EXPECT_EQ(solver.allocs, 1);
  EXPECT_FALSE(at);
}

TEST_F(GATest, ResultRowsWithoutGaps) {
  doc.m_nOrders = 1;
  LayoutGA(grid, doc, links);
  solver.fill = [](const sweep::Solve1DArgs&, sweep::CEffTable& eff, int) {
    const double r[] = {0.0, 0.25, 0.0, -0.1, 0.25};  // columns 1..3 and the sum
    const double t[] = {0.0, 0.5, 1.0001, 0.125, 0.625};
    for (int j = 1; j <= 4; ++j) {
      eff[1][j] = r[j];
      eff[2][j] = t[j];
    }
    return 0;
  };
  EXPECT_EQ(Run(), GARunOutcome::Completed);
  const int R = ResultRow(1, 0);
  EXPECT_EQ(Row(R, 4, 8), (std::vector<std::string>{"1R", "SumR", "1T", "-1T", "SumT"}));
  EXPECT_EQ(Row(R + 1, 4, 8), (std::vector<std::string>{"0.25", "0.25", "0.5", "0.125", "0.625"}));
  EXPECT_EQ(Cell(R, 9), "");
  EXPECT_EQ(Cell(GenerationRow(1, 0), 4), "Generation");
  EXPECT_EQ(Cell(GenerationRow(1, 0), 5), "3");
  EXPECT_EQ(Cell(BestEnergyRow(1, 0), 4), "Best Energy:");
  EXPECT_EQ(Cell(BestEnergyRow(1, 0), 5), "0");
}

TEST_F(GATest, AbortLeavesTheBestEvaluatedVector) {
  // R of every order is the first layer's thickness, which is F5; the goal is 0.3.
  grid.SetCellText(12, 2, "=F5");
  Goal(1, 1, 0.3, 1);
  doc.m_nPopulation = 6;
  doc.m_nMaxIterations = 50;
  std::vector<double> thickness;
  solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
    thickness.push_back(a.pLayerVec[1]);
    for (int j = 1; j <= 2 * a.nOrder + 2; ++j) eff[1][j] = a.pLayerVec[1];
    return 0;
  };
  hooks.abortRequested = [&] { return thickness.size() >= 9; };
  EXPECT_EQ(Run(), GARunOutcome::Aborted);
  ASSERT_EQ(thickness.size(), 9u);  // the rest of the generation stops before the solver
  double best = thickness[0];
  for (double t : thickness)
    if ((t - 0.3) * (t - 0.3) < (best - 0.3) * (best - 0.3)) best = t;
  EXPECT_EQ(Cell(5, 6), kit::Format("%g", best));
  EXPECT_EQ(Cell(BestEnergyRow(1, 1), 5), kit::Format("%g", (best - 0.3) * (best - 0.3)));
  EXPECT_EQ(Cell(ResultRow(1, 1), 4), "");  // no results after an abort
  EXPECT_EQ(solver.allocs, solver.frees);
}

TEST_F(GATest, AbortBeforeAnyEvaluationKeepsF) {
  grid.SetCellText(5, 6, "0.123");
  hooks.abortRequested = [] { return true; };
  CGARun run(doc, grid, ranges, solver, hooks);
  EXPECT_EQ(run.Run(), GARunOutcome::Aborted);
  EXPECT_TRUE(solver.calls.empty());
  EXPECT_EQ(Cell(5, 6), "0.123");
}

// After an abort the engine builds no further trial and an evaluation does not touch
// the grid: a large population stops at once, not at the end of its generation.
TEST_F(GATest, AbortEndsTheRunAtOnceWhateverThePopulation) {
  doc.m_nPopulation = 20000;
  int asked = 0, askedAfterYes = 0;
  bool yes = false;
  hooks.abortRequested = [&] {
    ++asked;
    if (yes) ++askedAfterYes;
    yes = yes || solver.calls.size() >= 3;
    return yes;
  };
  EXPECT_EQ(Run(), GARunOutcome::Aborted);
  EXPECT_EQ(evaluations, 3);
  EXPECT_EQ(solver.calls.size(), 3u);
  EXPECT_EQ(askedAfterYes, 0);  // the run remembers the answer
  EXPECT_EQ(Cell(GenerationRow(1, 0), 5), "1");

  // An evaluation asked after the abort leaves the parameter cells as they are.
  grid.SetCellText(5, 6, "0.125");
  CGARun run(doc, grid, ranges, solver, hooks);
  yes = true;
  const double x = 0.75;
  bool at = false;
  EXPECT_TRUE(std::isnan(run.EvaluateMerit(&x, at)));
  EXPECT_TRUE(at);
  EXPECT_EQ(Cell(5, 6), "0.125");
  EXPECT_EQ(run.m_nEvaluations, 0);
}

// The result rows show the efficiencies of the run that ended last: a run that was
// aborted or failed leaves them empty.
TEST_F(GATest, ResultRowsAreEmptiedOnEveryWayOut) {
  const int R = ResultRow(1, 0);
  struct Row {
    const char* name;
    std::function<void()> set;
    GARunOutcome outcome;
  };
  const Row rows[] = {
      {"aborted", [&] { hooks.abortRequested = [&] { return solver.calls.size() >= 2; }; },
       GARunOutcome::Aborted},
      {"failed",
       [&] {
         solver.fill = [](const sweep::Solve1DArgs&, sweep::CEffTable&, int n) -> int {
           if (n == 2) throw SolverError("Runge Kutta step size failure");
           return 0;
         };
       },
       GARunOutcome::Failed},
      // 15 trials, each asked three times (before the trial, its evaluation and its
      // solver call), then the final evaluation of the best vector, whose solver call
      // is the 47th question.
      {"aborted in the final evaluation",
       [&] {
         hooks.abortRequested = [&, asks = 0]() mutable {
           EXPECT_LT(asks, 47);
           return ++asks >= 47;
         };
       },
       GARunOutcome::Aborted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hooks.abortRequested = nullptr;
    solver.fill = nullptr;
    solver.calls.clear();
    ASSERT_EQ(Run(), GARunOutcome::Completed);
    ASSERT_NE(Cell(R, 4), "");
    ASSERT_NE(Cell(R + 1, 4), "");
    solver.calls.clear();
    row.set();
    EXPECT_EQ(Run(), row.outcome);
    for (int col = 4; col <= grid.ColCount(); ++col) {
      EXPECT_EQ(Cell(R, col), "") << col;
      EXPECT_EQ(Cell(R + 1, col), "") << col;
    }
  }
}

TEST_F(GATest, RefusalsBeforeTheRun) {
  struct Row {
    const char* name;
    std::function<void(CNimbrelV50Doc&)> change;
    const char* text;
  };
  const Row rows[] = {
      {"method", [](CNimbrelV50Doc& d) { d.m_nStrategy = 10; },
       "Method Error: choose one of the ten methods under Options"},
      {"goal type", [](CNimbrelV50Doc& d) {
         d.m_arGoalOrder = {1};
         d.m_arGoalType = {5};
         d.m_arGoalValue = {0.5};
         d.m_arGoalWeight = {1};
       },
       "Goal type Error: a goal must be of kind R, T, r or t"},
      {"structure", [](CNimbrelV50Doc& d) { d.m_arLayers.push_back(Layer(0.1, {1.0}, {1})); },
       listing::kStructureMessage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    rec.messages.clear();
    row.change(doc);
    CGARun run(doc, grid, ranges, solver, hooks);
    EXPECT_EQ(run.Run(), GARunOutcome::Refused);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, row.text);
    EXPECT_TRUE(solver.calls.empty());
  }
}

// The run reads the grating and the optimiser's block where the layout put them: an
// edit that moved them refuses the run, and the bounds and "GA test" read nothing.
TEST_F(GATest, EditsThatMoveItsCellsRefuseTheRun) {
  struct Row {
    const char* name;
    void (*edit)(kit::GridModel&);
    bool bBoundsRead;
    bool bRuns;
  };
  const Row rows[] = {
      {"row inserted inside the layer", [](kit::GridModel& g) { g.InsertRows(13, 1); }, true, false},
      {"column inserted before the parameters", [](kit::GridModel& g) { g.InsertCols(4, 1); }, false, false},
      {"rows inserted below everything", [](kit::GridModel& g) { g.InsertRows(g.RowCount(), 2); }, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    rec.messages.clear();
    doc.m_arParamMin = {0.25};
    doc.m_arParamMax = {0.75};
    LayoutRealParameters(grid, doc);
    row.edit(grid);
    doc.m_arParamMin = {0.5};
    ReadBounds(grid, doc);
    EXPECT_EQ(doc.m_arParamMin, std::vector<double>{row.bBoundsRead ? 0.25 : 0.5});
    EXPECT_EQ(doc.m_arParamMax, std::vector<double>{0.75});
    CGARun run(doc, grid, ranges, solver, hooks);
    EXPECT_EQ(run.Run() == GARunOutcome::Refused, !row.bRuns);
    EXPECT_EQ(solver.calls.empty(), !row.bRuns);
    ASSERT_EQ(rec.messages.size(), row.bRuns ? 0u : 1u);
    if (!row.bRuns) {
      EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
    }
  }
  EXPECT_TRUE(runs::ga::GATest(grid, doc));
  grid.InsertCols(4, 1);
  const std::string before = grid.GetCellInput(5, 6);
  EXPECT_FALSE(runs::ga::GATest(grid, doc));
  EXPECT_EQ(grid.GetCellInput(5, 6), before);
}

TEST_F(GATest, SmallPopulationIsRaisedForTheMethod) {
  doc.m_nStrategy = 9;  // Rand2Bin draws five samples
  doc.m_nPopulation = 3;
  doc.m_nMaxIterations = 1;
  EXPECT_EQ(Run(), GARunOutcome::Completed);
  EXPECT_EQ(doc.m_nPopulation, 6);
  EXPECT_EQ(Cell(SettingsRow(1) + 2, 4), "Population: 6");
  EXPECT_EQ(evaluations, 7);
}

TEST_F(GATest, SolverErrorEndsTheRunWithItsMessage) {
  solver.fill = [](const sweep::Solve1DArgs&, sweep::CEffTable&, int n) -> int {
    if (n == 3) throw SolverError("Runge Kutta step size failure");
    return 0;
  };
  EXPECT_EQ(Run(), GARunOutcome::Failed);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Runge Kutta step size failure");
  EXPECT_EQ(solver.allocs, solver.frees);
}

// A lamellar grating of n = 1.5 and air lines on glass, first transmitted order: the
// optimiser finds the depth that gives the efficiency computed at 0.3 um.
TEST_F(GATest, RecoversTheDepthOfALamellarGrating) {
  sweep::CSolver1D real;
  DepthSearch(5, 40, 0.8, 0.2, 0.4);
  double target = 0;
  {
    CGARun probe(doc, grid, ranges, real, hooks);
    const double depth = 0.3;
    bool at = false;
    probe.EvaluateMerit(&depth, at);
    target = (*probe.EffTable())[2][5 - 1 + 1];
  }
  ASSERT_GT(target, 0.01);
  doc.m_arGoalValue = {target};
  SeedRandom(4242);
  {
    CGARun run(doc, grid, ranges, real, hooks);
    EXPECT_EQ(run.Run(), GARunOutcome::Completed);
  }
  EXPECT_NEAR(grid.GetCellValue(5, 6), 0.3, 1e-3 * 0.2);
  // The engine's trials may leave the bounds: those of a negative depth are refused, and
  // the user is told once.
  ASSERT_LE(rec.messages.size(), 1u);
  for (const auto& m : rec.messages)
    EXPECT_EQ(m.text.rfind("Solver argument out of range: thickness of layer 1 = -", 0), 0u);
}

// The engine does not keep its trials inside the bounds, so a trial can give a layer a
// negative thickness (bounds 0..1 once gave a best depth of -0.185 um, computed as a gain
// layer), and the listing can hold a period of 0 (it was taken as 1 um). The solver
// refuses such points: the merit function scores them as every refused point (not a
// number, which never wins), the user is told once per run, and the best found is a
// grating.
TEST_F(GATest, PointsThatDescribeNoGratingScoreAsRefusedPoints) {
  sweep::CSolver1D real;
  DepthSearch(2, 30, 0.9, 0.0, 1.0);  // the goal: no light in the first transmitted order
  {
    CGARun run(doc, grid, ranges, real, hooks);
    bool at = false;
    const double depth = 0.3, negative = -0.185;
    EXPECT_FALSE(std::isnan(run.EvaluateMerit(&depth, at)));
    EXPECT_TRUE(std::isnan(run.EvaluateMerit(&negative, at)));
    EXPECT_TRUE(std::isnan(run.EvaluateMerit(&negative, at)));
    grid.SetCellText(listing::kRowPeriod, 2, "0");
    EXPECT_TRUE(std::isnan(run.EvaluateMerit(&depth, at)));
  }
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "Solver argument out of range: thickness of layer 1 = -0.185");
  EXPECT_EQ(rec.messages[1].text, "Solver argument out of range: period = 0");
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");

  grid.SetCellText(listing::kRowPeriod, 2, "2");
  rec.Clear();
  SeedRandom(4242);
  {
    CGARun run(doc, grid, ranges, real, hooks);
    EXPECT_EQ(run.Run(), GARunOutcome::Completed);
  }
  EXPECT_GE(grid.GetCellValue(5, 6), 0.0);
  EXPECT_LE(rec.messages.size(), 1u);
}

TEST_F(GATest, HugeCountsFromAFileAreLimited) {
  doc.m_nRealParams = 2000000000;
  doc.m_arGoalValue.assign(300000, 0.5);
  doc.m_arGoalOrder.assign(300000, 1);
  doc.m_arGoalType.assign(300000, 1);
  doc.m_arGoalWeight.assign(300000, 1);
  EXPECT_EQ(ParamCount(doc), kMaxRealParams);
  EXPECT_NO_THROW(LayoutGA(grid, doc, links));
  EXPECT_EQ(Cell(kRowFirstParam + kMaxRealParams - 1, 5), "1");
  EXPECT_EQ(Cell(SettingsRow(kMaxRealParams), 4), "Weight: 0.70000000");
}

TEST_F(GATest, WorkArraysBeyondTheMemoryAreRefusedAndFKeepsItsValues) {
  grid.SetCellText(5, 6, "0.25");
  hooks.nOpenMemory = 1000;
  CGARun run(doc, grid, ranges, solver, hooks);
  EXPECT_EQ(run.Run(), GARunOutcome::Failed);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  EXPECT_EQ(solver.allocs, 0);
  EXPECT_EQ(Cell(5, 6), "0.25");
}
