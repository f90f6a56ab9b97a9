#include "solver/Parallel.h"

namespace {
double g_threshold = 1e7;
}

double SetSolverParallelThreshold(double work) {
  const double old = g_threshold;
  g_threshold = work;
  return old;
}

double SolverParallelThreshold() { return g_threshold; }
