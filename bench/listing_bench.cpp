// The cost of the grid listing's sweep around the solver: 1,000 steps of a two-layer
// lamellar grating at 21 orders (TM, eigenvalue method, 64-bit), the wavelength cell
// B6 holding "=D5" and the first thickness "=0.3+D5*0.01", timed as the bare
// SolveGrating1D calls and as the whole sweep on one thread (pre-pass, recalculation
// and listing reads per step, layer vector and materials, results rows, column removal),
// and the sweep alone with a solver that computes nothing (its own work: the overhead).
// Run: build/bench/bench_listing [steps]   (OMP_NUM_THREADS=1 for one core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "BenchGratings.h"
#include "materials/Materials.h"
#include "runs/GratingListing.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/ListingSweep.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/CallLayout1D.h"

namespace {

constexpr int kOrders = 10;  // 21 orders
constexpr double kStart = 0.5, kInc = 0.001;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double SolverAlone(int steps) {
  Workspace1D<double> ws(kOrders);
  const auto t0 = std::chrono::steady_clock::now();
  double sink = 0;
  for (int i = 0; i < steps; ++i) {
    const double lambda = kStart + i * kInc;
    const std::vector<Layer1D> layers = {
        Layer1D{0.3 + lambda * 0.01, {BlockFromIndex(0.5, 1.5, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}},
        Layer1D{0.2, {BlockFromIndex(0.3, 2.0, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}}};
    const std::vector<double> v = BuildLayerVector(layers);
    ws.Solve(kOrders, 2, v.data(), 0, "", 0, -20.0, 0.0, 90.0, 0.0, lambda, 1.0, 1.5, 0.0, 1.0, 1e-3, 0.7);
    sink += ws.effTable[1][2 * kOrders + 2];
  }
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  if (sink < 0) std::puts("");
  return s;
}

using bench::Lamella;

// A solver that computes nothing: the sweep's own work alone.
class NullSolver : public sweep::ISweepSolver1D {
 public:
  void AllocWorkArrays(int, int, int) override {}
  int Solve(const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) override {
    for (int j = 1; j <= 2 * a.nOrder + 1; ++j) eff[1][j] = eff[2][j] = 0.01;
    return 0;
  }
  void FreeWorkArrays() override {}
};

double WholeSweep(int steps, int& rows, sweep::ISweepSolver1D* pSolver = nullptr) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_arLayers = {Lamella(0.3, 0.5, 2), Lamella(0.2, 0.3, 3)};
  doc.m_dTheta = 20.0;
  doc.m_dAlpha = 90.0;
  doc.m_dPeriod = 1.0;
  doc.m_nOrders = kOrders;
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  kit::GridModel grid(true);
  listing::RowLinks links;
  listing::LayoutListing(grid, doc, links);
  grid.SetCellText(6, 2, "=D5");
  grid.SetCellText(12, 2, "=0.3+D5*0.01");
  grid.SetCellText(5, 4, kit::FormatNumber("%.15g", kStart));
  grid.SetCellText(5, 5, kit::FormatNumber("%.15g", kInc));
  grid.SetCellText(5, 6, kit::FormatNumber("%.15g", kStart + kInc * (steps - 1)));
  CFormResultsListWnd results;
  sweep::CSolver1D realSolver;
  sweep::ISweepSolver1D& solver = pSolver ? *pSolver : realSolver;
  sweep::ListingSweepOptions options;
  options.nThreads = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const sweep::RunResult r = sweep::RunListingSweep(doc, grid, results, solver, options, {});
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  rows = r.nRowsCompleted;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  g_materials.RemoveAll();
  g_materials.AddDefaults();                              // 0 "Ones" 1.0, 2 "One.5" 1.5
  g_materials.m_arConstant.push_back({"Two", 2.0, 0.0});  // 3
  double alone = 1e300, sweepTime = 1e300, own = 1e300;
  int rows = 0;
  NullSolver null;
  for (int rep = 0; rep < 3; ++rep) {
    alone = std::min(alone, SolverAlone(steps));
    sweepTime = std::min(sweepTime, WholeSweep(steps, rows));
    own = std::min(own, WholeSweep(steps, rows, &null));
  }
  std::printf("steps %d (%d rows), orders %d, one thread\n", steps, rows, 2 * kOrders + 1);
  std::printf("solver alone  %8.3f s  (%.3f ms per step)\n", alone, 1e3 * alone / steps);
  std::printf("whole sweep   %8.3f s  (%.3f ms per step)\n", sweepTime, 1e3 * sweepTime / steps);
  std::printf("sweep's own    %8.3f s  (%.3f ms per step, no solver)\n", own, 1e3 * own / steps);
  // On a busy machine the difference of the first two is noise; the sweep's own work
  // timed without a solver is the overhead.
  const double overhead = 100.0 * own / alone;
  std::printf("sweep overhead %7.2f %% of the solver's time\n", overhead);
  return overhead < 10.0 ? 0 : 1;
}
