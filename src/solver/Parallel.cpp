#include "solver/Parallel.h"

#include "solver/Lapack.h"

#include <atomic>
#include <mutex>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
double g_threshold = 1e7;

// OpenBLAS's thread count. Its OpenMP build sets OpenMP's thread count of the calling
// thread to the same number, which would keep the solver's own OpenMP loops on as many
// threads: that count is put back.
void SetOpenBlasThreads(int threads) {
#ifdef _OPENMP
  const int omp = omp_get_max_threads();
  openblas_set_num_threads(threads);
  omp_set_num_threads(omp);
#else
  openblas_set_num_threads(threads);
#endif
}

// The solver's BLAS and LAPACK calls start on one thread (see SetSolverBlasThreads).
std::atomic<int> g_blasThreads{[] {
  SetOpenBlasThreads(1);
  return 1;
}()};

thread_local bool t_serialKernels = false;

// The serial-kernel guards alive in the process and the BLAS thread count they saved.
std::mutex g_guardMutex;
int g_nGuards = 0;
int g_nSavedBlasThreads = 1;
}  // namespace

int SetSolverBlasThreads(int threads) {
  if (threads < 1) threads = 1;
  const int old = g_blasThreads.exchange(threads);
  SetOpenBlasThreads(threads);
  return old;
}

BlasCallThreads::BlasCallThreads() : m_nOmpThreads(0) {
#ifdef _OPENMP
  const int blas = g_blasThreads.load();
  const int omp = omp_get_max_threads();
  if (omp != blas) {
    m_nOmpThreads = omp;
    omp_set_num_threads(blas);
  }
#endif
}

BlasCallThreads::~BlasCallThreads() {
#ifdef _OPENMP
  if (m_nOmpThreads > 0) omp_set_num_threads(m_nOmpThreads);
#endif
}

double SetSolverParallelThreshold(double work) {
  const double old = g_threshold;
  g_threshold = work;
  return old;
}

double SolverParallelThreshold() { return g_threshold; }

bool SolverKernelsSerial() { return t_serialKernels; }

ScopedSerialKernels::ScopedSerialKernels()
    : m_bPreviousSerial(t_serialKernels), m_nPreviousOmpThreads(0) {
  t_serialKernels = true;
#ifdef _OPENMP
  // Also regions that do not ask SolverParallelWorth run on this thread alone.
  m_nPreviousOmpThreads = omp_get_max_threads();
  omp_set_num_threads(1);
#endif
  std::lock_guard<std::mutex> lock(g_guardMutex);
  if (g_nGuards++ == 0) g_nSavedBlasThreads = SetSolverBlasThreads(1);
}

ScopedSerialKernels::~ScopedSerialKernels() {
  t_serialKernels = m_bPreviousSerial;
#ifdef _OPENMP
  if (m_nPreviousOmpThreads > 0) omp_set_num_threads(m_nPreviousOmpThreads);
#endif
  std::lock_guard<std::mutex> lock(g_guardMutex);
  if (--g_nGuards == 0) SetSolverBlasThreads(g_nSavedBlasThreads);
}

namespace parallel_detail {
std::atomic<ParallelIterationHook> g_iterationHook{nullptr};
}

ParallelIterationHook SetParallelIterationHook(ParallelIterationHook hook) {
  return parallel_detail::g_iterationHook.exchange(hook);
}
