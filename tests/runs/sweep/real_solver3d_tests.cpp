// Crossed-grating runs with the real solver: rows equal direct solver calls, the
// precisions agree, and a grating uniform along y gives the Run tab's numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "SweepTestUtil.h"
#include "kit/text/CText.h"
#include "runs/sweep/RunSweep3D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/Alloc.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"

using sweeptest::CrossedRecord;
using sweeptest::SetCrossedRecords;

namespace {

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

int ColumnOf(const CFormResultsListWnd& grid, const std::string& header) {
  for (int c = 0; c <= grid.GetColCount(); ++c)
    if (grid.GetCellText(0, c) == header) return c;
  return -1;
}

class RealRun3D : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    // Square pillars of "One.5" (n 1.5) in "Ones" on a substrate of "One.5", swept in
    // wavelength, lit obliquely and off the principal planes.
    SetPillars(0.3);
    doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
    doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
    doc.m_dTheta = 15;
    doc.m_dPhi = 20;
    doc.m_dAlpha = 30;
    doc.m_dBeta = 10;
    doc.m_dPeriod = 1.1;
    doc.m_dPeriodY = 0.9;
    doc.m_bVaryWavelength = 1;
    doc.m_dWavelengthStart = 0.6, doc.m_dWavelengthStop = 0.8, doc.m_dWavelengthInc = 0.2;
  }
  // The pillars' record, of the thickness given.
  void SetPillars(double thickness) {
    SetCrossedRecords(doc, {CrossedRecord(thickness, {0.3, 0.7, 1.0}, {0.3, 0.7, 1.0},
                                          {{MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0},
                                           {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0},
                                           {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}})});
  }
  sweep::RunResult Run(int M) {
    sweep::CRunSweep3D run(doc, grid, solver);
    return run.Run(M, options, hooks);
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  sweep::CSolverCrossed solver;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
};

TEST_F(RealRun3D, RowsEqualDirectSolverCalls) {
  const int M = 1;
  const int N = 9;
  ASSERT_EQ(Run(M).outcome, sweep::RunOutcome::Completed);
  ASSERT_EQ(grid.GetRowCount(), 2);
  WorkspaceCrossed<double> ws(M);
  const double lambdas[] = {0.6, 0.8};
  // Each order's columns by their headers (the run removed those of orders that carry
  // no light in any row).
  auto cell = [&](int row, int n, char suffix) {
    const int c = ColumnOf(grid, sweep::CrossedOrderLabel(n, M, doc.m_nOrderSign, suffix));
    return c > 0 ? grid.GetCellText(row, c) : std::string("(removed)");
  };
  int removed = 0;
  for (int row = 1; row <= 2; ++row) {
    const double l = lambdas[row - 1];
    SCOPED_TRACE(l);
    const std::vector<CrossedLayer> layers =
        CrossedLayersFromRecords(doc.m_ar3DLayers, 1, [&](int type, int entry, double& n, double& k) {
          sweep::EvaluateIndex(g_materials, type, entry, l, n, k);
        });
    const std::vector<double> v = BuildCrossedVector(layers);
    ASSERT_EQ(ws.Solve(M, 1, v.data(), 0, "", 0, -15.0, 20.0, 30.0, 10.0, l, 1.0, 1.5, 0.0, 1.1,
                       0.9, doc.m_dRelError, doc.m_dMaxThickness),
              0);
    for (int n = 1; n <= N; ++n) {
      const std::pair<char, int> blocks[] = {{'R', 1}, {'T', 2}};
      for (const auto& [suffix, r] : blocks) {
        const std::string text = cell(row, n, suffix);
        if (text == "(removed)") {
          EXPECT_EQ(ws.effTable[r][n], 0.0) << n << suffix;
          if (row == 1) removed += 2;  // with its angle column
          continue;
        }
        EXPECT_EQ(text, kit::FormatNumber("%1.12g", ws.effTable[r][n])) << n << suffix;
        const char angle = suffix == 'R' ? 'r' : 't';
        EXPECT_EQ(cell(row, n, angle), kit::FormatNumber("%4.12g", ws.effTable[r + 2][n])) << n;
      }
    }
    EXPECT_EQ(grid.GetCellText(row, ColumnOf(grid, "SumR")), kit::FormatNumber("%1.12g", ws.effTable[1][N + 1]));
    EXPECT_EQ(grid.GetCellText(row, ColumnOf(grid, "SumT")), kit::FormatNumber("%1.12g", ws.effTable[2][N + 1]));
    const int total = ColumnOf(grid, "Total");
    // Lossless: the total is 1.
    EXPECT_NEAR(Number(grid.GetCellText(row, total)), 1.0, 1e-10);
  }
  EXPECT_EQ(grid.GetColCount(), 4 * N + 10 - removed);
}

// Grazing incidence is refused at every point of a crossed run too, in every precision:
// the rows show "NAN" and the user is told once.
TEST_F(RealRun3D, GrazingIncidenceIsRefusedAtEveryPoint) {
  for (int precision : {0, 1, 2}) {
    SCOPED_TRACE(precision);
    rec.Clear();
    doc.m_nPrecision = precision;
    doc.m_dTheta = -90;
    const sweep::RunResult r = Run(1);
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);  // no point could be computed
    EXPECT_EQ(r.nSolverFailures, 2);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Solver argument out of range: |theta| = 90");
    // A program error: under "NIMBREL ERROR", with the error icon.
    EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
    EXPECT_EQ(rec.messages[0].type & kit::MB_ICONMASK, kit::MB_ICONSTOP);
    const int total = ColumnOf(grid, "Total");
    ASSERT_GT(total, 0);
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(grid.GetCellText(row, total), "NAN") << row;
  }
}

// A crossed point whose X or Y period is 0 (the X period of 0 was taken as 1 um) or whose
// layer is of negative thickness describes no grating: every row shows "NAN" and the user
// is told once.
TEST_F(RealRun3D, PointsThatDescribeNoGratingAreRefused) {
  struct Case {
    const char* name;
    double periodX, periodY, thickness;
    const char* message;
  };
  const Case cases[] = {
      {"X period 0", 0.0, 0.9, 0.3, "Solver argument out of range: period = 0"},
      {"Y period 0", 1.1, 0.0, 0.3, "Solver argument out of range: Y period = 0"},
      {"negative thickness", 1.1, 0.9, -0.2,
       "Solver argument out of range: thickness of layer 1 = -0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    doc.m_dPeriod = c.periodX;
    doc.m_dPeriodY = c.periodY;
    SetPillars(c.thickness);
    const sweep::RunResult r = Run(1);
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);  // no point could be computed
    EXPECT_EQ(r.nSolverFailures, 2);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    const int total = ColumnOf(grid, "Total");
    ASSERT_GT(total, 0);
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(grid.GetCellText(row, total), "NAN") << row;
  }
}

TEST_F(RealRun3D, SixtyFourAnd256BitsAgree) {
  const int M = 1;
  Run(M);
  const std::vector<std::string> cells64 = sweeptest::GridCells(grid);
  doc.m_nPrecision = 2;
  ASSERT_EQ(Run(M).outcome, sweep::RunOutcome::Completed);
  const std::vector<std::string> cells256 = sweeptest::GridCells(grid);
  ASSERT_EQ(cells64.size(), cells256.size());
  const int width = grid.GetColCount() + 1;
  for (std::size_t i = 0; i < cells64.size(); ++i) {
    if (i < static_cast<std::size_t>(width) || i % width == 0) {
      EXPECT_EQ(cells64[i], cells256[i]);  // header, row numbers
      continue;
    }
    // Angles in degrees, efficiencies below 1.
    EXPECT_NEAR(Number(cells64[i]), Number(cells256[i]), 1e-9) << i << " " << cells64[i];
  }
}

// A STOP while the points of a crossed grating of many layers are computed (on two
// workers, each point taking seconds) ends the points in their layers: the solver sees
// the stop request before every layer and between the large steps of a layer, so no
// point that was computing is completed. The points broken off leave their rows with
// their numbers and swept values only.
TEST_F(RealRun3D, StopEndsThePointsInTheirLayers) {
  std::vector<std::vector<double>> records(
      120, CrossedRecord(0.0025, {0.3, 0.7, 1.0}, {0.3, 0.7, 1.0},
                        {{MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0},
                         {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0},
                         {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}}));
  SetCrossedRecords(doc, records);
  options.nThreads = 2;
  sweep::RunResult r;
  {
    // STOP pressed 0.3 s into the run.
    sweeptest::StopPress press(std::chrono::milliseconds(300), hooks);
    r = Run(3);
  }
  ASSERT_TRUE(sweeptest::StopPress::Requested());
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Stopped);
  EXPECT_EQ(r.nRowsCompleted, 0);
  EXPECT_EQ(r.nSolverFailures, 0);
  EXPECT_EQ(grid.GetCellText(1, 0), " 0.600000 ");  // the swept wavelength
  // No row was completed: every order column went, the sums stay, empty.
  const int sumR = ColumnOf(grid, "SumR");
  ASSERT_GT(sumR, 0);
  for (int row = 1; row <= grid.GetRowCount(); ++row) EXPECT_EQ(grid.GetCellText(row, sumR), "") << row;
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(SolverStopRequested());
}

// A numerical failure inside a parallel region of the solver (the iteration hook throws in
// the Fourier coefficients' shared loop) ends the run with its message under "NIMBREL
// ERROR", computed on the run's thread or on workers; the rows stay without results and
// the next run completes.
TEST_F(RealRun3D, FailureInsideASolverParallelRegionIsReportedByTheRun) {
  // An L of cells, without a mirror symmetry: its coefficients are summed in the shared
  // loop.
  SetCrossedRecords(doc, {CrossedRecord(0.3, {0.3, 0.7, 1.0}, {0.3, 0.7, 1.0},
                                        {{MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0},
                                         {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0},
                                         {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 0}})});
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    options.nThreads = threads;
    rec.Clear();
    const ParallelIterationHook old = SetParallelIterationHook(
        [](long long) { throw SolverError("failure inside a shared loop"); });
    const sweep::RunResult r = Run(1);
    SetParallelIterationHook(old);
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);
    EXPECT_EQ(r.strMessage, "failure inside a shared loop");
    EXPECT_EQ(r.nRowsCompleted, 0);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "failure inside a shared loop");
    EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
    EXPECT_EQ(grid.GetCellText(1, 0), " 0.600000 ");
    rec.Clear();
    EXPECT_EQ(Run(1).outcome, sweep::RunOutcome::Completed);
    EXPECT_TRUE(rec.messages.empty());
  }
}

// A blazed staircase along x, uniform along y, lit in the x-z plane with E along the
// lines: the crossed run's order (Y 0, X 1) carries what the Run tab's order 1 does for
// the same 1-D grating.
TEST(RealRun3DAgainstRunTab, BlazedStaircaseAlongX) {
  sweeptest::SetUpMaterials();
  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  const int K = 3;
  std::vector<std::vector<double>> records;
  doc.m_arLayers.clear();
  for (int l = 1; l <= K; ++l) {
    const double edge = (l - 0.5) / K;
    records.push_back(CrossedRecord(0.45 / K, {1.0}, {edge, 1.0}, {{MODEL_CONSTANT, 0}, {MODEL_CONSTANT, 2}}));
    doc.m_arLayers.push_back(sweeptest::Layer(0.45 / K, {edge, 1.0 - edge}, {0, 2}));
  }
  SetCrossedRecords(doc, records);
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  doc.m_dPeriod = 1.6;
  doc.m_dPeriodY = 1.0;
  doc.m_dTheta = 12;
  doc.m_dPhi = doc.m_dAlpha = doc.m_dBeta = 0;
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = 0.6, doc.m_dWavelengthStop = 0.7, doc.m_dWavelengthInc = 0.1;
  const int M = 3;
  doc.m_nOrders = M;

  CFormResultsListWnd grid1, grid3;
  sweep::CSolver1D solver1;
  sweep::CSolverCrossed solver3;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
  ASSERT_EQ(sweep::CRunSweep1D(doc, grid1, solver1).Run(options, hooks).outcome,
            sweep::RunOutcome::Completed);
  ASSERT_EQ(sweep::CRunSweep3D(doc, grid3, solver3).Run(M, options, hooks).outcome,
            sweep::RunOutcome::Completed);
  double asym = 0.0;
  for (int X = -M; X <= M; ++X) {
    const std::string label1 = sweep::OrderLabel(X, 'T');
    const std::string label3 = kit::Format("0 %iT ", X);
    const int c1 = ColumnOf(grid1, label1);
    const int c3 = ColumnOf(grid3, label3);
    SCOPED_TRACE(label3);
    ASSERT_GT(c3, 0);
    for (int row = 1; row <= 2; ++row) {
      const double t3 = Number(grid3.GetCellText(row, c3));
      // The Run tab removes the orders that carry no light; its cells hold 9 digits.
      const double t1 = c1 > 0 ? Number(grid1.GetCellText(row, c1)) : 0.0;
      EXPECT_NEAR(t3, t1, 5e-10 * std::max(1.0, t1) + 1e-12) << row;
    }
  }
  const int plus = ColumnOf(grid3, "0 1T "), minus = ColumnOf(grid3, "0 -1T ");
  ASSERT_GT(plus, 0);
  ASSERT_GT(minus, 0);
  asym = std::fabs(Number(grid3.GetCellText(1, plus)) - Number(grid3.GetCellText(1, minus)));
  EXPECT_GT(asym, 0.05);  // the blaze tells +1 from -1
}

}  // namespace
