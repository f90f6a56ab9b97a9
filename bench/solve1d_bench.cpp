// SolveGrating1D (eigenvalue method) on lamellar gratings, with the work arrays
// allocated once as a run does. Run: build/bench/bench_solve1d (OMP_NUM_THREADS=1 for
// one core). Argument: the order count N (2N + 1 orders).
//
//   TwoLayer/TM, TwoLayer/Conical   two-layer dielectric lamellar grating, 64-bit (its
//                                   mirror-symmetric layers take the real eigen problem)
//   Steps/Conical                   the same two layers as staircases of three blocks, not
//                                   mirror-symmetric: the complex eigen problem
//   Metal/TM                        one-layer metallic lamellar grating, 64-bit
//   TwoLayerDD/..., TwoLayerQD/...  the two-layer grating in double-double and
//                                   quad-double
#include <benchmark/benchmark.h>

#include <vector>

#include "solver/CallLayout1D.h"

namespace {

std::vector<Layer1D> TwoLayers() {
  return {Layer1D{0.3, {BlockFromIndex(0.5, 1.5, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}},
          Layer1D{0.2, {BlockFromIndex(0.3, 2.0, 0.0), BlockFromIndex(1.0, 1.0, 0.0)}}};
}

std::vector<Layer1D> Steps() {
  return {Layer1D{0.3, {BlockFromIndex(0.25, 1.5, 0.0), BlockFromIndex(0.5, 1.25, 0.0),
                        BlockFromIndex(1.0, 1.0, 0.0)}},
          Layer1D{0.2, {BlockFromIndex(0.15, 2.0, 0.0), BlockFromIndex(0.3, 1.5, 0.0),
                        BlockFromIndex(1.0, 1.0, 0.0)}}};
}

std::vector<Layer1D> Metal() {
  return {Layer1D{0.1, {BlockFromIndex(0.5, 0.2, 4.5), BlockFromIndex(1.0, 1.0, 0.0)}}};
}

template <class R>
void Run(benchmark::State& state, const std::vector<Layer1D>& layers, double lambda, double period,
         double phi, double alpha) {
  const int N = static_cast<int>(state.range(0));
  Workspace1D<R> ws(N);
  const std::vector<double> v = BuildLayerVector(layers);
  auto solve = [&] {
    const int rc = ws.Solve(N, static_cast<int>(layers.size()), v.data(), 0, "", 0, -20.0, phi,
                            alpha, 0.0, lambda, 1.0, 1.5, 0.0, period, R(1e-8), R(0.7));
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(ws.effTable[1][1]);
  };
  solve();  // first touch of the arrays and scratch, as a run's first point
  for (auto _ : state) solve();
  state.counters["orders"] = 2 * N + 1;
}

void TwoLayerTM(benchmark::State& s) { Run<double>(s, TwoLayers(), 0.8, 1.0, 0.0, 90.0); }
void TwoLayerConical(benchmark::State& s) { Run<double>(s, TwoLayers(), 0.8, 1.0, 30.0, 20.0); }
void StepsConical(benchmark::State& s) { Run<double>(s, Steps(), 0.8, 1.0, 30.0, 20.0); }
void MetalTM(benchmark::State& s) { Run<double>(s, Metal(), 0.633, 0.5, 0.0, 90.0); }
void TwoLayerDDTM(benchmark::State& s) { Run<dd_real>(s, TwoLayers(), 0.8, 1.0, 0.0, 90.0); }
void TwoLayerDDConical(benchmark::State& s) { Run<dd_real>(s, TwoLayers(), 0.8, 1.0, 30.0, 20.0); }
void TwoLayerQDTM(benchmark::State& s) { Run<qd_real>(s, TwoLayers(), 0.8, 1.0, 0.0, 90.0); }
void TwoLayerQDConical(benchmark::State& s) { Run<qd_real>(s, TwoLayers(), 0.8, 1.0, 30.0, 20.0); }

}  // namespace

BENCHMARK(TwoLayerTM)
    ->Name("TwoLayer/TM")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TwoLayerConical)
    ->Name("TwoLayer/Conical")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StepsConical)
    ->Name("Steps/Conical")
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MetalTM)->Name("Metal/TM")->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwoLayerDDTM)
    ->Name("TwoLayerDD/TM")
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TwoLayerDDConical)
    ->Name("TwoLayerDD/Conical")
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TwoLayerQDTM)
    ->Name("TwoLayerQD/TM")
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(TwoLayerQDConical)
    ->Name("TwoLayerQD/Conical")
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
