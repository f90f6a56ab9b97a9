// The solver under hostile conditions: failures inside shared loops, stop requests in
// long integrations, work arrays larger than the memory, arguments that are no numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "solve1d_util.h"
#include "solver/Alloc.h"
#include "solver/Parallel.h"

#ifdef _OPENMP
#include <omp.h>
#endif

using namespace s1d;

namespace {

template <class R>
class SolverRobustness : public ::testing::Test {};
using RealTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(SolverRobustness, RealTypes);

// Sets the thread count and the parallel threshold while alive.
class ThreadSetting {
 public:
  ThreadSetting(int threads, double threshold) {
#ifdef _OPENMP
    m_threads = omp_get_max_threads();
    omp_set_num_threads(threads);
#else
    (void)threads;
#endif
    m_threshold = SetSolverParallelThreshold(threshold);
  }
  ~ThreadSetting() {
#ifdef _OPENMP
    omp_set_num_threads(m_threads);
#endif
    SetSolverParallelThreshold(m_threshold);
  }
  ThreadSetting(const ThreadSetting&) = delete;
  ThreadSetting& operator=(const ThreadSetting&) = delete;

 private:
  int m_threads = 1;
  double m_threshold = 0.0;
};

// A layer whose Fourier coefficients of orders -1, 0 and 1 are one and the same real
// number, so that the Levinson recursion of its Toeplitz matrix meets an exact zero at
// its first step. A block of permittivity 1 spans [-w, w] (the blocks around it have
// permittivity 0); for a w so small that sin(2 pi w) = 2 pi w in the type, the
// coefficients of orders +-1 equal the mean 2w exactly.
template <class R>
Layer1D SingularToeplitzLayer() {
  const double w = std::is_same_v<R, double> ? std::ldexp(1.0, -30)
                   : std::is_same_v<R, dd_real> ? std::ldexp(1.0, -60)
                                                : std::ldexp(1.0, -110);
  return Layer1D{0.3, {Block1D{-w, 0.0, 0.0}, Block1D{w, 1.0, 0.0}, Block1D{1.0, 0.0, 0.0}}};
}

}  // namespace

// ---- failures inside shared loops ---------------------------------------------------

// Run keeps the exception of the lowest failing iteration and skips the later ones;
// Rethrow raises it after the loop, on any number of threads.
TEST(ParallelFailureTest, KeepsTheLowestFailingIteration) {
  for (int threads : {1, 4}) {
    ThreadSetting setting(threads, 0.0);
    ParallelFailure failure;
    std::vector<int> ran(200, 0);
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < 200; ++i) failure.Run(i, [&] {
      ran[static_cast<std::size_t>(i)] = 1;
      if (i == 37 || i == 150) throw std::runtime_error("iteration " + std::to_string(i));
    });
    try {
      failure.Rethrow();
      ADD_FAILURE() << "no exception after the loop";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "iteration 37") << threads << " threads";
    }
    for (int i = 0; i <= 37; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], 1) << i;
  }
  ParallelFailure none;
  for (int i = 0; i < 3; ++i) none.Run(i, [] {});
  EXPECT_NO_THROW(none.Rethrow());
}

// A singular Toeplitz system (TM and conical incidence) reaches the caller as the
// SolverError of one core, whether the Toeplitz columns are shared among threads or not.
TYPED_TEST(SolverRobustness, ToeplitzFailureInASharedLoopReachesTheCaller) {
  using R = TypeParam;
  Grating g;
  g.layers = {SingularToeplitzLayer<R>()};
  Workspace1D<R> ws(2);
  struct Case {
    double alpha, phi;
  };
  for (const Case c : {Case{90.0, 0.0}, Case{45.0, 30.0}}) {
    Incidence in;
    in.alpha = c.alpha;
    in.phi = c.phi;
    for (int threads : {1, 4}) {
      for (double threshold : {1e300, 0.0}) {
        ThreadSetting setting(threads, threshold);
        try {
          Solve(ws, 2, g, in);
          ADD_FAILURE() << "no error: alpha " << c.alpha << ", " << threads << " threads";
        } catch (const SolverError& e) {
          EXPECT_STREQ(e.what(), "CToeplz-1 fails with singularity");
        }
      }
    }
  }
}
