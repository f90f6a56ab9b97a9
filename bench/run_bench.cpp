// The cost of the Run tab's sweep around the solver: a wavelength sweep of 1,000 points
// of a two-layer lamellar grating at 21 orders (TM, eigenvalue method, 64-bit), timed
// as the bare SolveGrating1D calls and as the whole run (layer vector and materials per
// point, results grid rows, column removal).
// Run: build/bench/bench_run [points]   (OMP_NUM_THREADS=1 for one core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/CallLayout1D.h"

namespace {

constexpr int kOrders = 10;  // 21 orders
constexpr double kStart = 0.5, kInc = 0.001;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double SolverAlone(int points) {
  const std::vector<Layer1D> layers = {
      Layer1D{0.3, {BlockFromIndex(0.5, 1.5, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}},
      Layer1D{0.2, {BlockFromIndex(0.3, 2.0, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}}};
  Workspace1D<double> ws(kOrders);
  const std::vector<double> v = BuildLayerVector(layers);
  const auto t0 = std::chrono::steady_clock::now();
  double lambda = kStart;
  double sink = 0;
  for (int i = 0; i < points; ++i, lambda += kInc) {
    ws.Solve(kOrders, 2, v.data(), 0, "", 0, -20.0, 0.0, 90.0, 0.0, lambda, 1.0, 1.5, 0.0, 1.0,
             1e-3, 0.7);
    sink += ws.effTable[1][2 * kOrders + 2];
  }
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  if (sink < 0) std::puts("");
  return s;
}

CGratingLayerStructure Lamella(double thickness, double edge, int ridge) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = {edge, 1.0 - edge};
  l.m_arModelType = {MODEL_CONSTANT, MODEL_CONSTANT};
  l.m_arModelEntry = {ridge, 0};
  l.m_arUpdateIndex = {1, 1};
  return l;
}

double WholeRun(int points, int& rows) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_arLayers = {Lamella(0.3, 0.5, 2), Lamella(0.2, 0.3, 3)};
  doc.m_dTheta = 20.0;
  doc.m_dAlpha = 90.0;
  doc.m_nOrders = kOrders;
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = kStart;
  doc.m_dWavelengthInc = kInc;
  doc.m_dWavelengthStop = kStart + kInc * (points - 1);
  CFormResultsListWnd grid;
  sweep::CSolver1D solver;
  sweep::RunOptions options;
  const auto t0 = std::chrono::steady_clock::now();
  const sweep::RunResult r = sweep::CRunSweep1D(doc, grid, solver).Run(options, {});
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  rows = r.nRowsCompleted;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  g_materials.RemoveAll();
  g_materials.AddDefaults();                        // 0 "Ones" 1.0, 2 "One.5" 1.5
  g_materials.m_arConstant.push_back({"Two", 2.0, 0.0});  // 3
  double alone = 1e300, run = 1e300;
  int rows = 0;
  for (int rep = 0; rep < 3; ++rep) {
    alone = std::min(alone, SolverAlone(points));
    run = std::min(run, WholeRun(points, rows));
  }
  std::printf("points %d (%d rows), orders %d\n", points, rows, 2 * kOrders + 1);
  std::printf("solver alone  %8.3f s  (%.3f ms per point)\n", alone, 1e3 * alone / points);
  std::printf("whole run     %8.3f s  (%.3f ms per point)\n", run, 1e3 * run / points);
  std::printf("run overhead  %8.2f %%\n", 100.0 * (run - alone) / alone);
  return 0;
}
