// When the solver's independent loops (rows of a product, columns of an inverse, rows
// of a transformation) are shared among cores. Every element is computed by one thread
// in the same order as on one core, so the results do not depend on the thread count;
// the threshold only keeps small loops (where starting threads costs more than it
// saves, or where a busy machine would make the cores wait for each other) on one core.
#pragma once

#include "solver/RealTraits.h"

#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <type_traits>

// Rough cost of one complex multiply-add in the type, relative to double (measured on
// x86-64: about 2 ns, 40 ns and 600 ns).
template <class R>
inline constexpr double kSolverArithmeticCost = std::is_same_v<R, double>    ? 1.0
                                                : std::is_same_v<R, dd_real> ? 25.0
                                                                             : 350.0;

// The work, in 64-bit complex multiply-adds, from which a loop runs on several cores
// (default 1e7, about 20 ms on one core: shorter loops lose more than they gain when
// the machine is busy and a core of the team has to wait for its turn). Returns the previous value. For tests and
// benchmarks; 0 shares every loop that can be shared.
double SetSolverParallelThreshold(double work);
double SolverParallelThreshold();

// True on a thread that holds a ScopedSerialKernels.
bool SolverKernelsSerial();

// True when a loop of ops multiply-adds in type R is worth sharing (never on a thread
// that keeps its kernels serial).
template <class R>
inline bool SolverParallelWorth(double ops) {
  return ops * kSolverArithmeticCost<R> >= SolverParallelThreshold() && !SolverKernelsSerial();
}

// The threads of the 64-bit BLAS and LAPACK calls (OpenBLAS, whose threads wait for work
// by spinning: while its pool spins, the OpenMP loops above stall, and the other way
// round, by a factor of ten or more). They run on one thread from the start, which keeps
// the two pools from ever running at once; a caller that computes one large point alone
// may give them more and must set 1 again before OpenMP loops run. Returns the previous
// value.
int SetSolverBlasThreads(int threads);

// Held around every BLAS or LAPACK call: the call runs on the solver's BLAS thread count
// (SetSolverBlasThreads). OpenBLAS's OpenMP build takes its thread count for a call from
// OpenMP's count of the calling thread, which the solver's own loops want larger; the
// guard sets that count for the call and puts it back after.
class BlasCallThreads {
 public:
  BlasCallThreads();
  ~BlasCallThreads();
  BlasCallThreads(const BlasCallThreads&) = delete;
  BlasCallThreads& operator=(const BlasCallThreads&) = delete;

 private:
  int m_nOmpThreads;
};

// Keeps the solver's kernels on the calling thread for the life of the object. A sweep
// that computes its points on several threads holds one in each of them: a point's
// loops then share no work among cores (its OpenMP regions run on one thread), and the
// BLAS runs on one thread (SetSolverBlasThreads) while any guard is alive in the
// process, since its threads wait by spinning and would stall every call made beside
// busy point threads. Guards nest and may live on any number of threads at once.
class ScopedSerialKernels {
 public:
  ScopedSerialKernels();
  ~ScopedSerialKernels();
  ScopedSerialKernels(const ScopedSerialKernels&) = delete;
  ScopedSerialKernels& operator=(const ScopedSerialKernels&) = delete;

 private:
  bool m_bPreviousSerial;
  int m_nPreviousOmpThreads;
};

// A function called at the start of every iteration of the solver's shared loops, inside
// the parallel region, with the iteration (nullptr, the default: none). For tests: what
// it throws is carried out of the region like a failure of the loop's body. Returns the
// previous hook.
using ParallelIterationHook = void (*)(long long iteration);
ParallelIterationHook SetParallelIterationHook(ParallelIterationHook hook);
namespace parallel_detail {
extern std::atomic<ParallelIterationHook> g_iterationHook;
}

// Carries a failure out of a shared loop. An exception must not leave an OpenMP region
// (the process would end), so every iteration runs its body through Run, which catches
// what the body throws; after the region, Rethrow raises the exception of the lowest
// iteration that failed, the one the loop raises on one core, and the caller sees the
// same error however many threads ran. Iterations after a failed one are skipped.
//
//   ParallelFailure failure;
//   #pragma omp parallel for if (parallel)
//   for (int i = 1; i <= n; ++i) failure.Run(i, [&] { ... });
//   failure.Rethrow();
class ParallelFailure {
 public:
  template <class F>
  void Run(long long iteration, F&& body) noexcept {
    if (iteration > m_first.load(std::memory_order_relaxed)) return;
    try {
      if (const ParallelIterationHook hook =
              parallel_detail::g_iterationHook.load(std::memory_order_relaxed))
        hook(iteration);
      body();
    } catch (...) {
      Keep(iteration, std::current_exception());
    }
  }
  // Raises the kept exception, if any.
  void Rethrow() {
    if (m_error) std::rethrow_exception(m_error);
  }

 private:
  void Keep(long long iteration, std::exception_ptr error) noexcept {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (iteration < m_first.load(std::memory_order_relaxed)) {
      m_first.store(iteration, std::memory_order_relaxed);
      m_error = std::move(error);
    }
  }
  std::atomic<long long> m_first{LLONG_MAX};
  std::mutex m_mutex;
  std::exception_ptr m_error;
};
