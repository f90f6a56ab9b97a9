// Runs with the real solver: rows equal direct solver calls, energy is conserved, and
// the sample gratings of examples/ are current and run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <type_traits>

#include "ExampleGratings.h"
#include "SweepTestUtil.h"
#include "kit/text/CText.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/CallLayout1D.h"
#include "solver/MessagePump.h"

namespace {

class RealRun : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    examples::LamellarWavelength(doc);
  }
  sweep::RunResult Run() {
    sweep::CRunSweep1D run(doc, grid, solver);
    return run.Run(options, hooks);
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  sweep::CSolver1D solver;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
};

// The example's layer as the solver's own layout helpers build it.
std::vector<Layer1D> DirectLayers() {
  return {Layer1D{0.5, {BlockFromIndex(0.5, 1.5, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}}};
}

template <class R>
void ExpectRowsMatchDirectCalls(const CFormResultsListWnd& grid, const CNimbrelV50Doc& doc,
                                int M, const std::vector<double>& lambdas) {
  const int N = 2 * M + 1;
  Workspace1D<R> ws(M);
  const std::vector<double> v = BuildLayerVector(DirectLayers());
  for (std::size_t i = 0; i < lambdas.size(); ++i) {
    SCOPED_TRACE(lambdas[i]);
    ASSERT_EQ(ws.Solve(M, 1, v.data(), 0, "", doc.m_nMethod, -doc.m_dTheta, 0, doc.m_dAlpha, 0,
                       lambdas[i], 1.0, 1.5, 0.0, doc.m_dPeriod, R(doc.m_dRelError),
                       R(doc.m_dMaxThickness)),
              0);
    const int row = static_cast<int>(i) + 1;
    // The 64-bit solver fills the run's table; the others are copied back.
    auto value = [&](int r, int c) {
      if constexpr (std::is_same_v<R, double>)
        return ws.effTable[r][c];
      else
        return sweep::CopyBackValue(to_double(ws.effTable[r][c]));
    };
    // Columns of evanescent orders are removed after the run: find each by its label.
    for (int j = 1; j <= N; ++j) {
      const int label = sweep::OrderLabelNumber(j - M - 1, doc.m_nOrderSign, doc.m_nMethod);
      for (auto [r, suffix, fmt] : {std::tuple{1, 'R', "%1.9g"}, std::tuple{2, 'T', "%1.9g"},
                                    std::tuple{3, 'r', "%4.13g"}, std::tuple{4, 't', "%4.13g"}}) {
        const std::string header = sweep::OrderLabel(label, suffix);
        int col = -1;
        for (int c = 1; c <= grid.GetColCount(); ++c)
          if (grid.GetCellText(0, c) == header) col = c;
        if (col < 0) {
          // Removed: the order carries no efficiency in any row.
          EXPECT_EQ(value(r < 3 ? r : r - 2, j), 0.0) << header;
          continue;
        }
        EXPECT_EQ(grid.GetCellText(row, col), kit::FormatNumber(fmt, value(r, j))) << header;
      }
    }
    int total = -1;
    for (int c = 1; c <= grid.GetColCount(); ++c)
      if (grid.GetCellText(0, c) == "Total") total = c;
    const double sum = value(1, N + 1) + value(2, N + 1);
    EXPECT_EQ(grid.GetCellText(row, total), kit::FormatNumber("%1.12g", sum));
    // A lossless grating conserves energy.
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
}

}  // namespace

TEST_F(RealRun, WavelengthSweepMatchesDirectCalls) {
  doc.m_nOrders = 4;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.9, doc.m_dWavelengthInc = 0.1;
  const sweep::RunResult r = Run();
  ASSERT_EQ(r.outcome, sweep::RunOutcome::Completed);
  ASSERT_EQ(r.nRowsCompleted, 5);
  ExpectRowsMatchDirectCalls<double>(grid, doc, 4, {0.5, 0.6, 0.7, 0.8, 0.9});
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(RealRun, DoubleDoubleRunCopiesBack) {
  doc.m_nOrders = 2;
  doc.m_nPrecision = 1;
  doc.m_dWavelengthStart = 0.6, doc.m_dWavelengthStop = 0.7, doc.m_dWavelengthInc = 0.1;
  ASSERT_EQ(Run().outcome, sweep::RunOutcome::Completed);
  ExpectRowsMatchDirectCalls<dd_real>(grid, doc, 2, {0.6, 0.7});
}

TEST_F(RealRun, RungeKuttaAgreesWithTheEigenvalueMethod) {
  doc.m_nOrders = 3;
  doc.m_dWavelengthStart = doc.m_dWavelengthStop = 0.7;
  auto cell = [&](const char* header) {
    for (int c = 1; c <= grid.GetColCount(); ++c)
      if (grid.GetCellText(0, c) == header) return kit::AtoF(grid.GetCellText(1, c));
    ADD_FAILURE() << header;
    return -1.0;
  };
  ASSERT_EQ(Run().outcome, sweep::RunOutcome::Completed);
  const double sumR = cell("SumR"), first = cell(" 1R "), minusFirst = cell(" -1R ");
  doc.m_nMethod = 1;
  doc.m_dRelError = 1e-8;
  ASSERT_EQ(Run().outcome, sweep::RunOutcome::Completed);
  // The same physical orders under the same labels.
  EXPECT_NEAR(cell("SumR"), sumR, 1e-5);
  EXPECT_NEAR(cell(" 1R "), first, 1e-5);
  EXPECT_NEAR(cell(" -1R "), minusFirst, 1e-5);
  EXPECT_GT(std::fabs(first - minusFirst), 1e-3);
}

// A STOP during a Runge-Kutta point in a thick layer (about 36,000 sub-layers, one star
// product each) ends the run at once: the solver drains the queue at every sub-layer
// and sees the stop request there, a drain or two after the press. The stopped row keeps only its number and
// swept values, as after a stop between points.
TEST_F(RealRun, StopEndsARungeKuttaPointInAThickLayerAtOnce) {
  doc.m_nOrders = 6;
  doc.m_nMethod = 1;
  doc.m_arLayers[0].m_dThickness = 5000.0;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.6, doc.m_dWavelengthInc = 0.1;
  sweep::RunResult r;
  {
    // The user presses STOP half a second into the run.
    sweeptest::StopPress press(std::chrono::milliseconds(500), hooks);
    r = Run();
  }
  ASSERT_TRUE(sweeptest::StopPress::Requested());
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Stopped);
  EXPECT_LE(sweeptest::StopPress::PumpsAfterPress(), 10);
  EXPECT_EQ(r.nRowsCompleted, 0);
  EXPECT_EQ(r.nSolverFailures, 0);
  EXPECT_EQ(grid.GetCellText(1, 0), " 0.500000 ");  // the swept wavelength
  int sumR = -1;
  for (int c = 1; c <= grid.GetColCount(); ++c)
    if (grid.GetCellText(0, c) == "SumR") sumR = c;
  ASSERT_GT(sumR, 0);
  EXPECT_EQ(grid.GetCellText(1, sumR), "");
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(SolverStopRequested());  // the next solver call runs
}

// A run whose integration method would cut a layer into more sub-layers than allowed is
// refused before it starts, with the layer and the count; the eigenvalue method has no
// sub-layers.
TEST_F(RealRun, TooManySubLayersAreRefusedBeforeTheRun) {
  struct Case {
    int method;
    double maxThickness, thickness, depthStop;  // depthStop > 0: the depth is swept
    const char* refusal;                          // nullptr: accepted
  };
  // clang-format off
  const Case cases[] = {
      {1, 1e-9, 0.5,     0.0, "Layer 1 would be cut into 7853981634 sub-layers at wavelength 0.4"},
      {2, 0.7,  5000.0,  0.0, "Layer 1 would be cut into 112200 sub-layers at wavelength 0.4"},
      {1, 0.7,  4000.0,  0.0, nullptr},
      {1, 0.7,  0.5,  5000.0, "Layer 1 would be cut into 112200 sub-layers at wavelength 0.4"},
      {0, 1e-9, 5000.0,  0.0, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal ? c.refusal : "accepted");
    doc.m_nMethod = c.method;
    doc.m_dMaxThickness = c.maxThickness;
    doc.m_arLayers[0].m_dThickness = c.thickness;
    doc.m_bVaryDepth = c.depthStop > 0.0;
    doc.m_dDepthStart = doc.m_dDepthStop = c.depthStop, doc.m_dDepthInc = 1.0;
    const sweep::SweepPoints points =
        sweep::MakeSweepPoints(sweep::LoadSweepRanges(doc), sweep::LoopRules::Run, 1000);
    const std::optional<std::string> refusal = sweep::CheckSubLayerCounts(doc, points);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->rfind(c.refusal, 0), 0u) << *refusal;
  }
  // Through the run: refused with the message under "RUN Error", the grid untouched.
  doc.m_nMethod = 1;
  doc.m_dMaxThickness = 1e-9;
  doc.m_bVaryDepth = 0;
  doc.m_arLayers[0].m_dThickness = 0.5;
  grid.SetRowCount(2);
  grid.SetColCount(2);
  grid.SetCellText(1, 1, "kept");
  const sweep::RunResult r = Run();
  EXPECT_EQ(r.outcome, sweep::RunOutcome::Refused);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "RUN Error");
  EXPECT_NE(rec.messages[0].text.find("Layer 1"), std::string::npos);
  EXPECT_EQ(grid.GetCellText(1, 1), "kept");
}

TEST(Examples, CommittedFilesAreCurrentAndRun) {
  sweeptest::SetUpMaterials();
  kit::RecordingServices rec;
  for (const examples::Example& e : examples::All()) {
    SCOPED_TRACE(e.fileName);
    CNimbrelV50Doc built, loaded;
    e.build(built);
    std::string error;
    ASSERT_TRUE(loaded.OnOpenDocument(std::string(NIMBREL_EXAMPLES_DIR) + "/" + e.fileName, &error))
        << error;
    EXPECT_EQ(loaded.m_arLayers, built.m_arLayers);
    EXPECT_EQ(loaded.m_dPeriod, built.m_dPeriod);
    EXPECT_EQ(loaded.m_nOrders, built.m_nOrders);
    EXPECT_EQ(loaded.m_dAlpha, built.m_dAlpha);
    EXPECT_EQ(loaded.m_propSubstrate.m_nModelType, built.m_propSubstrate.m_nModelType);

    // Run at fewer orders to stay fast; lossless gratings conserve energy, the metal
    // absorbs part of the light.
    loaded.m_nOrders = std::min(loaded.m_nOrders, 5);
    CFormResultsListWnd grid;
    sweep::CSolver1D solver;
    sweep::RunOptions options;
    const sweep::RunResult r = sweep::CRunSweep1D(loaded, grid, solver).Run(options, {});
    ASSERT_EQ(r.outcome, sweep::RunOutcome::Completed);
    EXPECT_GT(r.nRowsCompleted, 10);
    int total = -1;
    for (int c = 1; c <= grid.GetColCount(); ++c)
      if (grid.GetCellText(0, c) == "Total") total = c;
    const bool metal = loaded.m_propSubstrate.m_nModelType == MODEL_DRUDE;
    for (int row = 1; row <= r.nRowsCompleted; ++row) {
      const double t = kit::AtoF(grid.GetCellText(row, total));
      if (metal) {
        EXPECT_GT(t, 0.5) << row;
        EXPECT_LT(t, 1.0) << row;
      } else {
        EXPECT_NEAR(t, 1.0, 1e-8) << row;
      }
    }
  }
  EXPECT_TRUE(rec.messages.empty());
}

// The points computed on several threads give the rows of one thread, bit for bit, in
// every precision and method, with the order remap of an order sweep.
TEST_F(RealRun, RowsAreTheSameOnOneAndOnSeveralThreads) {
  struct Case {
    int method, precision;
    double stop;
  };
  for (const Case& c : {Case{0, 0, 0.9}, Case{1, 0, 0.6}, Case{0, 1, 0.6}}) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " precision " << c.precision);
    doc.m_nMethod = c.method;
    doc.m_nPrecision = c.precision;
    doc.m_dTheta = 10;
    doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = c.stop, doc.m_dWavelengthInc = 0.1;
    doc.m_bVaryOrders = 1;
    doc.m_nOrdersStart = 2, doc.m_nOrdersStop = 4, doc.m_nOrdersInc = 2;
    std::vector<std::string> one;
    for (int threads : {1, 4}) {
      options.nThreads = threads;
      const sweep::RunResult r = Run();
      ASSERT_EQ(r.outcome, sweep::RunOutcome::Completed);
      EXPECT_EQ(r.nThreads, threads);
      if (threads == 1)
        one = sweeptest::GridCells(grid);
      else
        EXPECT_EQ(sweeptest::GridCells(grid), one);
    }
  }
  EXPECT_TRUE(rec.messages.empty());
}

// An integration that cannot cover a thick layer in its step limit fails at every
// point: the rows show "NAN", the user is told once, and the run has failed.
TEST_F(RealRun, IntegrationFailureAtEveryPointIsToldOnce) {
  doc.m_nOrders = 2;
  doc.m_nMethod = 1;
  doc.m_dRelError = 1e-14;
  doc.m_dMaxThickness = 1000;
  doc.m_arLayers[0].m_dThickness = 200;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.8, doc.m_dWavelengthInc = 0.1;
  for (int threads : {1, 4}) {
    rec.Clear();
    options.nThreads = threads;
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);  // no point could be computed
    EXPECT_EQ(r.nSolverFailures, 4);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Runge Kutta step size failure");
    EXPECT_EQ(rec.messages[0].caption, kit::kAppTitle);
  }
}

// Grazing incidence describes no computable point in any precision: every row shows
// "NAN" and the user is told once which argument is out of range.
TEST_F(RealRun, GrazingIncidenceIsRefusedAtEveryPoint) {
  doc.m_nOrders = 2;
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.8, doc.m_dWavelengthInc = 0.1;
  for (int precision : {0, 1, 2}) {
    for (double theta : {90.0, -90.0}) {
      SCOPED_TRACE(std::to_string(precision) + ", theta " + std::to_string(theta));
      rec.Clear();
      doc.m_nPrecision = precision;
      doc.m_dTheta = theta;
      const sweep::RunResult r = Run();
      EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);  // no point could be computed
      EXPECT_EQ(r.nSolverFailures, 4);
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, "Solver argument out of range: |theta| = 90");
      // A program error: under "NIMBREL ERROR", with the error icon.
      EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
      EXPECT_EQ(rec.messages[0].type & kit::MB_ICONMASK, kit::MB_ICONSTOP);
      int total = -1;
      for (int c = 1; c <= grid.GetColCount(); ++c)
        if (grid.GetCellText(0, c) == "Total") total = c;
      ASSERT_GT(total, 0);
      for (int row = 1; row <= 4; ++row) EXPECT_EQ(grid.GetCellText(row, total), "NAN") << row;
    }
  }
}

// A point whose period is 0 or whose layer is of negative thickness describes no grating:
// its row shows "NAN" (the period 0, reached by a period sweep whose Stop is 0, showed the
// efficiencies of a 1 um period) and the user is told once, in every precision; the other
// points of the run are computed.
TEST_F(RealRun, PointsThatDescribeNoGratingAreRefused) {
  struct Case {
    const char* name;
    double periodStop;  // of the period sweep from 0.2 by 0.1
    double thickness;   // of the layer
    const char* message;
    int refused;        // rows, from the first
  };
  const Case cases[] = {
      {"period 0", 0.0, 0.5, "Solver argument out of range: period = 0", 1},
      {"negative thickness", 0.4, -0.2,
       "Solver argument out of range: thickness of layer 1 = -0.2", 3},
  };
  doc.m_nOrders = 2;
  doc.m_bVaryWavelength = 0;
  doc.m_bVaryPeriod = 1;
  for (const Case& c : cases) {
    for (int precision : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", precision " + std::to_string(precision));
      rec.Clear();
      doc.m_nPrecision = precision;
      doc.m_dPeriodStart = 0.2, doc.m_dPeriodStop = c.periodStop, doc.m_dPeriodInc = 0.1;
      doc.m_arLayers[0].m_dThickness = c.thickness;
      const sweep::RunResult r = Run();
      EXPECT_EQ(r.nSolverFailures, c.refused);
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, c.message);
      EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
      int total = -1;
      for (int col = 1; col <= grid.GetColCount(); ++col)
        if (grid.GetCellText(0, col) == "Total") total = col;
      ASSERT_GT(total, 0);
      for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(grid.GetCellText(row, total) == "NAN", row <= c.refused) << row;
        EXPECT_NE(grid.GetCellText(row, total), "") << row;
      }
    }
  }
}

// A field file on a full disk (/dev/full: the open succeeds, every write fails): the user
// is told once, the rows are written, and the run does not count as completed. The same
// run onto a writable file completes with nothing told.
TEST_F(RealRun, FieldFileOnAFullDiskFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::filesystem::path good =
      std::filesystem::temp_directory_path() / ("fields_" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(good);
  doc.m_dWavelengthStart = 0.5, doc.m_dWavelengthStop = 0.8, doc.m_dWavelengthInc = 0.1;
  for (const std::string& name : {std::string("/dev/full"), good.string()}) {
    SCOPED_TRACE(name);
    rec.Clear();
    options.nFieldFileMode = 2;
    options.strFieldFile = name;
    const sweep::RunResult r = Run();
    EXPECT_EQ(r.nRowsCompleted, 4);
    EXPECT_EQ(options.nFieldFileMode, 0);
    if (name == "/dev/full") {
      EXPECT_EQ(r.outcome, sweep::RunOutcome::Failed);
      EXPECT_EQ(r.strMessage, fieldout::kFieldWriteError);
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, fieldout::kFieldWriteError);
      EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
    } else {
      EXPECT_EQ(r.outcome, sweep::RunOutcome::Completed);
      EXPECT_TRUE(rec.messages.empty());
      EXPECT_GT(std::filesystem::file_size(good), 0u);
    }
  }
  std::filesystem::remove(good);
}
