// The cost of the Run tab's sweep around the solver: a wavelength sweep of 1,000 points
// of a two-layer lamellar grating at 21 orders (TM, eigenvalue method, 64-bit), timed
// as the bare SolveGrating1D calls and as the whole run (layer vector and materials per
// point, results grid rows, column removal), on one thread. Then the sweep on several
// threads: 81 points at 41 orders on one thread and on every core, with the rows of
// both compared cell by cell, and what the cores allow for in-cache work.
// Run: build/bench/bench_run [points] [threads]   (OMP_NUM_THREADS=1 for one core)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchGratings.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"
#include "solver/DenseOps.h"
#include "solver/Parallel.h"

namespace {

constexpr int kOrders = 10;  // 21 orders
constexpr double kStart = 0.5, kInc = 0.001;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Processor time of the process so far (every thread), in seconds.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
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

using bench::Lamella;

// The run of points wavelengths from kStart by inc at M = orders on threads threads;
// its grid's cells go to cells when given.
double WholeRun(int points, int orders, double inc, int threads, int& rows,
                std::vector<std::string>* cells = nullptr) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_arLayers = {Lamella(0.3, 0.5, 2), Lamella(0.2, 0.3, 3)};
  doc.m_dTheta = 20.0;
  doc.m_dAlpha = 90.0;
  doc.m_nOrders = orders;
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  doc.m_bVaryWavelength = 1;
  doc.m_dWavelengthStart = kStart;
  doc.m_dWavelengthInc = inc;
  doc.m_dWavelengthStop = kStart + inc * (points - 1);
  CFormResultsListWnd grid;
  sweep::CSolver1D solver;
  sweep::RunOptions options;
  options.nThreads = threads;
  const auto t0 = std::chrono::steady_clock::now();
  const sweep::RunResult r = sweep::CRunSweep1D(doc, grid, solver).Run(options, {});
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  rows = r.nRowsCompleted;
  if (cells) {
    cells->clear();
    for (int row = 0; row <= grid.GetRowCount(); ++row)
      for (int col = 0; col <= grid.GetColCount(); ++col)
        cells->push_back(grid.GetCellText(row, col));
  }
  return s;
}

// The time per product of order n (a BLAS kernel, the solver's kind of work, with no
// solver code around it) when threads threads compute such products at once, over the
// time on one thread alone.
double MachineFactor(int threads, int n) {
  auto perProduct = [n](int count) {
    std::vector<double> seconds(static_cast<std::size_t>(count));
    std::vector<std::thread> pool;
    for (int t = 0; t < count; ++t)
      pool.emplace_back([n, &seconds, t] {
        ScopedSerialKernels serial;
        Complex<double>** a = cmatrix<double>(n, n);
        Complex<double>** b = cmatrix<double>(n, n);
        Complex<double>** c = cmatrix<double>(n, n);
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) a[i][j] = b[i][j] = Complex<double>{1.0 / (i + j), 0.5};
        const int reps = 200000000 / (n * n * n) + 1;
        dense::MulAdd(n, n, n, c, 0, 0, a, 0, 0, b, 0, 0);
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r) dense::MulAdd(n, n, n, c, 0, 0, a, 0, 0, b, 0, 0);
        seconds[static_cast<std::size_t>(t)] = Seconds(std::chrono::steady_clock::now() - t0) / reps;
        free_cmatrix(n, a);
        free_cmatrix(n, b);
        free_cmatrix(n, c);
      });
    for (std::thread& th : pool) th.join();
    double sum = 0.0;
    for (double x : seconds) sum += x;
    return sum / count;
  };
  double one = 1e300, many = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    one = std::min(one, perProduct(1));
    many = std::min(many, perProduct(threads));
  }
  return many / one;
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int threads = sweep::SweepThreadCount(argc > 2 ? std::atoi(argv[2]) : 0);
  g_materials.RemoveAll();
  g_materials.AddDefaults();                        // 0 "Ones" 1.0, 2 "One.5" 1.5
  g_materials.m_arConstant.push_back({"Two", 2.0, 0.0});  // 3
  double alone = 1e300, run = 1e300;
  int rows = 0;
  for (int rep = 0; rep < 3; ++rep) {
    alone = std::min(alone, SolverAlone(points));
    run = std::min(run, WholeRun(points, kOrders, kInc, 1, rows));
  }
  std::printf("points %d (%d rows), orders %d, one thread\n", points, rows, 2 * kOrders + 1);
  std::printf("solver alone  %8.3f s  (%.3f ms per point)\n", alone, 1e3 * alone / points);
  std::printf("whole run     %8.3f s  (%.3f ms per point)\n", run, 1e3 * run / points);
  std::printf("run overhead  %8.2f %%\n", 100.0 * (run - alone) / alone);

  // 81 wavelengths from 0.5 um by 0.005 at 41 orders, on one thread and on threads.
  constexpr int kSweepPoints = 81, kSweepOrders = 20;
  std::vector<std::string> cellsOne, cellsMany;
  double one = 1e300, many = 1e300, cpuOne = 1e300, cpuMany = 1e300;
  int rowsOne = 0, rowsMany = 0;
  for (int rep = 0; rep < 3; ++rep) {
    double c0 = CpuSeconds();
    one = std::min(one, WholeRun(kSweepPoints, kSweepOrders, 0.005, 1, rowsOne, &cellsOne));
    double c1 = CpuSeconds();
    cpuOne = std::min(cpuOne, c1 - c0);
    many = std::min(many,
                    WholeRun(kSweepPoints, kSweepOrders, 0.005, threads, rowsMany, &cellsMany));
    cpuMany = std::min(cpuMany, CpuSeconds() - c1);
  }
  std::printf("\nsweep of %d points (%d and %d rows) at %d orders\n", kSweepPoints, rowsOne,
              rowsMany, 2 * kSweepOrders + 1);
  std::printf("1 thread      %8.3f s  (processor time %.3f s)\n", one, cpuOne);
  std::printf("%-2d threads    %8.3f s  (processor time %.3f s)  speed-up %.2fx\n", threads, many,
              cpuMany, one / many);
  // On a machine whose cores are busy with other work the wall-clock speed-up falls
  // short. The processor time tells what the run itself spent: with the points shared
  // in rounds of one point per thread, idle cores would give this speed-up.
  const int rounds = (kSweepPoints + threads - 1) / threads;
  std::printf("expected on %d idle cores: %.2fx (%d rounds, processor time x%.3f)\n", threads,
              double(kSweepPoints) / rounds * cpuOne / cpuMany, rounds, cpuMany / cpuOne);
  // What the cores allow for work that stays in cache: a product of the solver's order on
  // every thread at once, no solver code around it. The processor-time factor of the run
  // above that this one leaves unexplained is the points' own memory traffic.
  const double machine = MachineFactor(threads, 2 * (2 * kSweepOrders + 1));
  std::printf("in-cache bound: %.2fx (%d rounds; a BLAS product on each of %d threads at once "
              "takes x%.3f its time alone)\n",
              double(kSweepPoints) / rounds / machine, rounds, threads, machine);
  std::printf("rows          %s\n", cellsOne == cellsMany ? "identical" : "DIFFERENT");
  return cellsOne == cellsMany ? 0 : 1;
}
