#include "solver/Parallel.h"

#include "solver/Lapack.h"

#include <atomic>

namespace {
double g_threshold = 1e7;

// The solver's BLAS and LAPACK calls start on one thread (see SetSolverBlasThreads).
std::atomic<int> g_blasThreads{[] {
  openblas_set_num_threads(1);
  return 1;
}()};
}  // namespace

int SetSolverBlasThreads(int threads) {
  if (threads < 1) threads = 1;
  const int old = g_blasThreads.exchange(threads);
  openblas_set_num_threads(threads);
  return old;
}

double SetSolverParallelThreshold(double work) {
  const double old = g_threshold;
  g_threshold = work;
  return old;
}

double SolverParallelThreshold() { return g_threshold; }
