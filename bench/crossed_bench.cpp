// SolveCrossedGrating on one layer of square pillars (n = 2 in air, half the period wide,
// on glass) at conical incidence, with the work arrays allocated once as a run does.
// Run: build/bench/bench_crossed (OMP_NUM_THREADS=1 for one core). Argument: the order
// count N ((2N + 1)^2 orders).
//
//   Pillars/N       64-bit, N = 2, 3, 4, 5, 7, 10 (25 to 441 orders)
//   PillarsDD/2, PillarsQD/2   double-double and quad-double at N = 2
//   Oblique/N       square pillars 0.5 um wide of n = 1.5 on a 1 um lattice, 0.5 um high,
//                   lit at 20 degrees from the normal: N = 7 (15 x 15 orders) and 10 (21 x 21)
//
// Counters: orders, |R + T - 1| of the lossless grating, the bytes of the work arrays
// (WorkspaceCrossed::Bytes) and the growth of the resident set when they were allocated
// and first used (by one solve before the timed ones, as a run's first point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchPillar.h"
#include "solver/CallLayoutCrossed.h"

namespace {

// One layer of square pillars half the period wide, of index n in air.
std::vector<CrossedLayer> SquarePillars(double thickness, double n) {
  return {bench::Pillar(thickness, n)};
}

// Resident set size in bytes (Linux).
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0;
}

double ToD(double x) { return x; }
double ToD(const dd_real& x) { return x.x[0]; }
double ToD(const qd_real& x) { return x.x[0]; }

template <class R>
void Solve(benchmark::State& state, const std::vector<CrossedLayer>& layers, double lambda,
           double phi) {
  const int N = static_cast<int>(state.range(0));
  const double before = ResidentBytes();
  WorkspaceCrossed<R> ws(N);
  const std::vector<double> v = BuildCrossedVector(layers);
  const int M = (2 * N + 1) * (2 * N + 1);
  double balance = 0.0;
  auto solve = [&] {
    const int rc = ws.Solve(N, static_cast<int>(layers.size()), v.data(), 0, "", 0, -20.0, phi,
                            45.0, 0.0, lambda, 1.0, 1.5, 0.0, 1.0, 1.0, R(1e-8), R(0.7));
    benchmark::DoNotOptimize(rc);
    balance = std::fabs(ToD(ws.effTable[1][M + 1] + ws.effTable[2][M + 1]) - 1.0);
  };
  // A run's first point also touches the arrays' pages and the kernels' scratch for the
  // first time; the points after it, what the figure is about, find them in place.
  solve();
  const double used = ResidentBytes() - before;
  for (auto _ : state) solve();
  state.counters["orders"] = M;
  state.counters["balance"] = balance;
  state.counters["arrayMB"] = WorkspaceCrossed<R>::Bytes(N) / 1e6;
  state.counters["rssMB"] = used / 1e6;
}

template <class R>
void Run(benchmark::State& state) {
  Solve<R>(state, SquarePillars(0.3, 2.0), 0.8, 30.0);
}

void Oblique(benchmark::State& state) {
  Solve<double>(state, SquarePillars(0.5, 1.5), 0.6328, 0.0);
}

}  // namespace

BENCHMARK(Run<double>)
    ->Name("Pillars")
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(7)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(Run<dd_real>)
    ->Name("PillarsDD")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Run<qd_real>)
    ->Name("PillarsQD")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(Oblique)
    ->Name("Oblique")
    ->Arg(7)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
