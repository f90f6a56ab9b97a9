// Timing of the eigenvalue and LU kernels on random dense complex matrices of order 50,
// 100, 200 and 400 in 64 bit, double-double and quad-double. Only the kernel itself is
// timed; the copy of the matrix (and for CEigenLR the balancing and Hessenberg
// reduction that must precede it) runs with the clock stopped. EigenSolve times the
// whole eigen step of the cores (CEigenSolveChecked: LAPACK in 64 bit, the four kernel
// calls otherwise, and the residual check), also at order 882 (21 x 21 crossed orders).
#include "solver/Alloc.h"
#include "solver/EigenKernels.h"
#include "solver/EigenRefine.h"
#include "solver/LinearKernels.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

template <class R>
Complex<R>** RandomMatrix(int n, unsigned seed) {
  Complex<R>** a = cmatrix<R>(n, n);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = Complex<R>{R(u(rng)), R(u(rng))};
  return a;
}

template <class R>
void Copy(Complex<R>** dst, Complex<R>** src, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) dst[i][j] = src[i][j];
}

template <class R>
void BM_CEigenLR(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Complex<R>** a0 = RandomMatrix<R>(n, 1234);
  Complex<R>** a = cmatrix<R>(n, n);
  Complex<R>** z = cmatrix<R>(n, n);
  Complex<R>* w = cvector<R>(n);
  R* scale = dvector<R>(n);
  R* intv = dvector<R>(n);
  for (auto _ : state) {
    state.PauseTiming();
    Copy(a, a0, n);
    int low = 0, igh = 0;
    CBalance(a, n, low, igh, scale);
    CHessenberg(a, n, low, igh, intv);
    state.ResumeTiming();
    const int rc = CEigenLR(a, n, low, igh, intv, w, z);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(z[n][n]);
  }
  free_dvector(intv);
  free_dvector(scale);
  free_cvector(w);
  free_cmatrix(n, z);
  free_cmatrix(n, a);
  free_cmatrix(n, a0);
}

template <class R>
void BM_EigenSolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Complex<R>** a0 = RandomMatrix<R>(n, 1234);
  Complex<R>** a = cmatrix<R>(n, n);
  Complex<R>** z = cmatrix<R>(n, n);
  Complex<R>** work = cmatrix<R>(3 * n, 2 * n);
  Complex<R>* w = cvector<R>(n);
  Complex<R>* workVec = cvector<R>(3 * n);
  R* scale = dvector<R>(n);
  R* intv = dvector<R>(n);
  int refined = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Copy(a, a0, n);
    state.ResumeTiming();
    const int rc = CEigenSolveChecked(a, n, scale, intv, w, z, work, workVec, &refined);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(z[n][n]);
  }
  state.counters["refined"] = refined;
  free_dvector(intv);
  free_dvector(scale);
  free_cvector(workVec);
  free_cvector(w);
  free_cmatrix(3 * n, work);
  free_cmatrix(n, z);
  free_cmatrix(n, a);
  free_cmatrix(n, a0);
}

template <class R>
void BM_CLUDecomp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Complex<R>** a0 = RandomMatrix<R>(n, 99);
  Complex<R>** a = cmatrix<R>(n, n);
  R* indx = dvector<R>(n);
  R* vv = dvector<R>(n);
  for (auto _ : state) {
    state.PauseTiming();
    Copy(a, a0, n);
    state.ResumeTiming();
    CLUDecomp(a, n, indx, vv);
    benchmark::DoNotOptimize(a[n][n]);
  }
  free_dvector(vv);
  free_dvector(indx);
  free_cmatrix(n, a);
  free_cmatrix(n, a0);
}

// Slow cases (extended precision at large orders) run a fixed, small number of
// iterations so that the whole run stays within a few minutes.
void Register(const char* name, void (*fn)(benchmark::State&), int slowFrom, int slowIterations) {
  for (int n : {50, 100, 200, 400}) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (n >= slowFrom) b->Iterations(slowIterations);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register("CLUDecomp/double", BM_CLUDecomp<double>, 1000, 1);
  Register("CLUDecomp/dd_real", BM_CLUDecomp<dd_real>, 400, 3);
  Register("CLUDecomp/qd_real", BM_CLUDecomp<qd_real>, 200, 1);
  Register("CEigenLR/double", BM_CEigenLR<double>, 400, 3);
  Register("CEigenLR/dd_real", BM_CEigenLR<dd_real>, 200, 1);
  Register("CEigenLR/qd_real", BM_CEigenLR<qd_real>, 100, 1);
  Register("EigenSolve/double", BM_EigenSolve<double>, 400, 3);
  benchmark::RegisterBenchmark("EigenSolve/double", BM_EigenSolve<double>)
      ->Arg(882)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(2);
  Register("EigenSolve/dd_real", BM_EigenSolve<dd_real>, 200, 1);
  Register("EigenSolve/qd_real", BM_EigenSolve<qd_real>, 100, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
