// The cost of the 3D Run tab's sweep around the crossed-grating solver: a wavelength
// sweep of 200 points of one layer of square pillars at M = 2 (25 orders), 64-bit, on
// one thread, timed as the bare solver calls (one description vector built beforehand)
// and as the whole run (the records read and every cell evaluated at each point, the
// vector rebuilt, rows written, empty columns removed). Best of three.
// Run: build/bench/bench_run3d [points]   (OMP_NUM_THREADS=1 for one core)
//
// build/bench/bench_run3d memory [M [points [stop]]] (default 12, 81): the 3D Run of the
// same pillars at order count M, run as the tab runs it, with the memory the tab shows
// beside the growth of the peak resident set; with stop (seconds), the time from a STOP
// pressed then to the run's end. Exits 1 when the peak exceeds the figure shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/RunSweep3D.h"
#include "runs/sweep/SweepSolverCrossed.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/MessagePump.h"

namespace {

constexpr int kOrders = 2;
constexpr double kStart = 0.6, kInc = 0.001;
constexpr double kTheta = 10.0, kPhi = 20.0, kAlpha = 30.0;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One record: square pillars of constant entry 2 (n 1.5) in entry 0 (n 1), 0.3 um high.
std::vector<double> PillarRecords() {
  std::vector<double> r = {0.0, 0.3, 2, 0, 0.25, 0.75, 1.0, 2, 0, 0.25, 0.75, 1.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r.push_back(MODEL_CONSTANT);
      r.push_back(i == 1 && j == 1 ? 2 : 0);
    }
  r[0] = double(r.size());
  r.insert(r.begin(), 0.0);          // element 0
  r.insert(r.end(), 6, 0.0);         // the tail
  return r;
}

double SolverAlone(int points) {
  CrossedLayer pillars;
  pillars.thickness = 0.3;
  pillars.xEdges = pillars.yEdges = {0.25, 0.75, 1.0};
  for (int i = 0; i < 9; ++i) pillars.cells.push_back(CellFromIndex(i == 4 ? 1.5 : 1.0, 0.0));
  const std::vector<double> v = BuildCrossedVector({pillars});
  WorkspaceCrossed<double> ws(kOrders);
  // One solve before the timed ones, as a run's first point (scratch that grows once).
  ws.Solve(kOrders, 1, v.data(), 0, "", 0, -kTheta, kPhi, kAlpha, 0.0, kStart, 1.0, 1.5, 0.0, 1.0,
           1.0, 1e-3, 0.7);
  const auto t0 = std::chrono::steady_clock::now();
  double lambda = kStart, sink = 0;
  for (int i = 0; i < points; ++i, lambda += kInc) {
    ws.Solve(kOrders, 1, v.data(), 0, "", 0, -kTheta, kPhi, kAlpha, 0.0, lambda, 1.0, 1.5, 0.0,
             1.0, 1.0, 1e-3, 0.7);
    sink += ws.effTable[1][26];
  }
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  if (sink < 0) std::puts("");
  return s;
}

// The document of the runs: the pillars swept over `points` wavelengths.
void SetUpPillars(CNimbrelV50Doc& doc, int points) {
  doc.OnNewDocument();
  doc.m_ar3DLayers = PillarRecords();
  doc.m_n3DLayers = 1;
  doc.m_dTheta = kTheta;
  doc.m_dPhi = kPhi;
  doc.m_dAlpha = kAlpha;
  doc.m_dPeriod = 1.0;
  doc.m_dPeriodY = 1.0;
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = kStart;
  doc.m_dWavelengthInc = kInc;
  doc.m_dWavelengthStop = kStart + kInc * (points - 1);
}

double WholeRun(int points, int& rows) {
  CNimbrelV50Doc doc;
  SetUpPillars(doc, points);
  CFormResultsListWnd grid;
  sweep::CSolverCrossed solver;
  sweep::RunOptions options;
  options.nThreads = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const sweep::RunResult r = sweep::CRunSweep3D(doc, grid, solver).Run(kOrders, options, {});
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  rows = r.nRowsCompleted;
  return s;
}

// Peak resident set (VmHWM) and current resident set (VmRSS) in bytes.
double StatusBytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) kb = std::atof(line + n);
  std::fclose(f);
  return kb * 1024.0;
}

// The 3D Run of the pillars at order count M over `points` wavelengths, as the tab runs
// it (one thread per core, as many as the open memory holds): the memory the tab shows
// beside the growth of the peak resident set, and, when stopAfter > 0, the time from a
// STOP pressed stopAfter seconds into the run to its end.
int MemoryAndStop(int M, int points, double stopAfter) {
  CNimbrelV50Doc doc;
  SetUpPillars(doc, points);
  CFormResultsListWnd grid;
  sweep::CSolverCrossed solver;
  sweep::RunOptions options;
  const sweep::CrossedRunMemory mem =
      sweep::PlanCrossedRunMemory(doc, M, options, solver.MaxConcurrentPoints());
  std::printf("M = %d (%d orders), %d points: the tab shows %.0f bytes (%d points at once, "
              "%.0f bytes each; open %.0f)\n",
              M, (2 * M + 1) * (2 * M + 1), points, double(mem.Total()), mem.nThreads,
              double(mem.nPerPoint), double(mem.nOpenMemory));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point stopAt{};
  bool stopped = false;
  sweep::RunHooks hooks;
  hooks.pump = [&] {
    if (stopAfter > 0 && !stopped && Seconds(Clock::now() - start) >= stopAfter) {
      stopped = true;
      stopAt = Clock::now();
      SetSolverStopRequested(true);
    }
  };
  hooks.stopRequested = [&] { return stopped; };
  const double base = StatusBytes("VmRSS:");
  const sweep::RunResult r = sweep::CRunSweep3D(doc, grid, solver).Run(M, options, hooks);
  const double peak = StatusBytes("VmHWM:") - base;
  std::printf("rows %d of %d on %d threads in %.1f s; peak growth %.0f bytes (%.1f %% of the "
              "figure shown)\n",
              r.nRowsCompleted, r.nRunCount, r.nThreads, Seconds(Clock::now() - start), peak,
              100.0 * peak / double(mem.Total()));
  if (stopped)
    std::printf("STOP at %.1f s: the run ended %.2f s later\n", stopAfter,
                Seconds(Clock::now() - stopAt));
  return peak <= double(mem.Total()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "memory") == 0) {
    g_materials.RemoveAll();
    g_materials.AddDefaults();
    const int M = argc > 2 ? std::atoi(argv[2]) : 12;
    const int points = argc > 3 ? std::max(1, std::atoi(argv[3])) : 81;
    const double stopAfter = argc > 4 ? std::atof(argv[4]) : 0.0;
    return MemoryAndStop(M, points, stopAfter);
  }
  const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  g_materials.RemoveAll();
  g_materials.AddDefaults();  // 0 "Ones" 1.0, 2 "One.5" 1.5
  double alone = 1e300, run = 1e300;
  int rows = 0;
  for (int rep = 0; rep < 3; ++rep) {
    alone = std::min(alone, SolverAlone(points));
    run = std::min(run, WholeRun(points, rows));
  }
  std::printf("points %d (%d rows), M = %d (%d orders), one thread\n", points, rows, kOrders,
              (2 * kOrders + 1) * (2 * kOrders + 1));
  std::printf("solver alone  %8.3f s  (%.3f ms per point)\n", alone, 1e3 * alone / points);
  std::printf("whole run     %8.3f s  (%.3f ms per point)\n", run, 1e3 * run / points);
  std::printf("run overhead  %8.2f %%\n", 100.0 * (run - alone) / alone);
  return rows == points ? 0 : 1;
}
