// The loops that run on several cores give bit for bit the one-core results.
#include "KernelTestUtil.h"

#include "solver/EigenKernels.h"
#include "solver/EigenRefine.h"
#include "solver/LayerIntegration.h"
#include "solver/LinearKernels.h"
#include "solver/Parallel.h"

#include <cstdlib>
#include <thread>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

template <class R>
class Parallel : public ::testing::Test {};
TYPED_TEST_SUITE(Parallel, SolverRealTypes);

// Runs f once on one thread and once on four, with every loop that can be shared
// shared, whatever its size.
template <class F>
void OneAndFourThreads(F&& f) {
#ifdef _OPENMP
  const int saved = omp_get_max_threads();
  const double threshold = SetSolverParallelThreshold(0.0);
  omp_set_num_threads(1);
  f(0);
  omp_set_num_threads(4);
  f(1);
  omp_set_num_threads(saved);
  SetSolverParallelThreshold(threshold);
#else
  (void)f;
  GTEST_SKIP() << "built without OpenMP";
#endif
}

template <class R>
void ExpectSameBits(Complex<R>** a, Complex<R>** b, int nr, int nc) {
  int differing = 0;
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j)
      if (!SameBits(a[i][j], b[i][j])) ++differing;
  EXPECT_EQ(differing, 0);
}

TYPED_TEST(Parallel, StarProduct) {
  using R = TypeParam;
  const int n = 24;
  CMat<R> a0(2 * n), b(2 * n);
  FillRandom<R>(a0, 2 * n, 2 * n, 1);
  FillRandom<R>(b, 2 * n, 2 * n, 2);
  CMat<R> out0(2 * n), out1(2 * n);
  OneAndFourThreads([&](int run) {
    CMat<R>& a = run == 0 ? out0 : out1;
    Copy<R>(a, a0, 2 * n, 2 * n);
    CMat<R> c(3 * n);
    DVec<R> indx(n), vv(n);
    CVec<R> w(n);
    LayerRecursionStep<R>(n, a, b, c, indx, vv, w);
  });
  ExpectSameBits<R>(out0, out1, 2 * n, 2 * n);
}

TYPED_TEST(Parallel, LUDecomposition) {
  using R = TypeParam;
  const int n = 60;
  CMat<R> a0(n);
  FillRandom<R>(a0, n, n, 3);
  CMat<R> out0(n), out1(n);
  DVec<R> p0(n), p1(n);
  OneAndFourThreads([&](int run) {
    CMat<R>& a = run == 0 ? out0 : out1;
    Copy<R>(a, a0, n, n);
    DVec<R> vv(n);
    CLUDecomp<R>(a, n, run == 0 ? p0 : p1, vv);
  });
  ExpectSameBits<R>(out0, out1, n, n);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(p0[i], p1[i]));
}

TYPED_TEST(Parallel, Eigenvectors) {
  using R = TypeParam;
  const int n = std::is_same_v<R, qd_real> ? 20 : 40;
  CMat<R> a0(n);
  FillRandom<R>(a0, n, n, 4);
  CMat<R> z0(n), z1(n);
  CVec<R> w0(n), w1(n);
  OneAndFourThreads([&](int run) {
    CMat<R> a(n);
    Copy<R>(a, a0, n, n);
    DVec<R> scale(n), intv(n);
    int low = 0, igh = 0;
    CBalance<R>(a, n, low, igh, scale);
    CHessenberg<R>(a, n, low, igh, intv);
    EXPECT_EQ(CEigenLR<R>(a, n, low, igh, intv, run == 0 ? w0 : w1, run == 0 ? z0 : z1), 0);
    CBalanceBack<R>(run == 0 ? z0 : z1, n, low, igh, scale);
  });
  ExpectSameBits<R>(z0, z1, n, n);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(w0[i], w1[i]));
}

// The 64-bit eigen step (LAPACK) starts on one BLAS thread and gives the same bits with
// one and four OpenMP threads. (OpenBLAS's own threads do change the last bits of
// LAPACK's results: a point computed with several BLAS threads is not bit-identical to
// one computed with one.)
TEST(ParallelBlas, EigenSolveDoesNotDependOnTheThreadCounts) {
  const int n = 120;
  CMat<double> a0(n);
  FillRandom<double>(a0, n, n, 6);
  CMat<double> z0(n), z1(n);
  CVec<double> w0(n), w1(n);
  const int blas = SetSolverBlasThreads(1);
  EXPECT_EQ(blas, 1);
  OneAndFourThreads([&](int run) {
    CMat<double> a(n), work(3 * n, 2 * n);
    CVec<double> wv(3 * n);
    DVec<double> scale(n), intv(n);
    Copy<double>(a, a0, n, n);
    EXPECT_EQ(CEigenSolveChecked<double>(a, n, scale, intv, run == 0 ? w0 : w1,
                                         run == 0 ? z0 : z1, work, wv),
              0);
  });
  SetSolverBlasThreads(blas);
  ExpectSameBits<double>(z0, z1, n, n);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(w0[i], w1[i]));
}

TYPED_TEST(Parallel, Integration) {
  using R = TypeParam;
  const int n = 24;
  CMat<R> A(n);
  FillRandom<R>(A, n, n, 5);
  CVec<R> y0(n), y1(n);
  OneAndFourThreads([&](int run) {
    CVec<R>& y = run == 0 ? y0 : y1;
    y[1] = C<R>(1.0);
    y[n] = C<R>(0.0, 1.0);
    CMat<R> W(n + 8, n);
    DVec<R> yscal(n);
    for (int method : {1, 2})
      EXPECT_EQ(COdeIntegrate<R>(n, method, y, yscal, W[1], W[2], W[3], W[4], W[5], A, W[6],
                                 W[7], W[8], W, R(0.0), R(0.05), R(1e-8), R(0.05)),
                0);
  });
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y0[i], y1[i]));
}

#ifdef _OPENMP
// Setting the BLAS's thread count (which OpenBLAS's OpenMP build passes on to OpenMP)
// leaves the thread count of the solver's own loops as it was, also at start-up.
TEST(ParallelBlas, BlasThreadCountLeavesTheLoopsThreadsAlone) {
  if (std::getenv("OMP_NUM_THREADS") == nullptr) {
    EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
  }
  const int omp = omp_get_max_threads();
  const int blas = SetSolverBlasThreads(3);
  EXPECT_EQ(omp_get_max_threads(), omp);
  SetSolverBlasThreads(1);
  EXPECT_EQ(omp_get_max_threads(), omp);
  SetSolverBlasThreads(blas);
  EXPECT_EQ(omp_get_max_threads(), omp);
}
#endif

// A point computed beside others keeps its loops on its own thread, the guards nest,
// and other threads are not affected.
TEST(SerialKernels, GuardKeepsTheCallingThreadsLoopsSerial) {
  const double threshold = SetSolverParallelThreshold(0.0);
  const int blasThreads = SetSolverBlasThreads(3);
  EXPECT_TRUE(SolverParallelWorth<double>(1.0));
  {
    ScopedSerialKernels outer;
    EXPECT_EQ(SetSolverBlasThreads(1), 1);  // the BLAS is on one thread meanwhile
    EXPECT_FALSE(SolverParallelWorth<qd_real>(1e12));
    {
      ScopedSerialKernels inner;
      EXPECT_FALSE(SolverParallelWorth<double>(1e12));
    }
    EXPECT_FALSE(SolverParallelWorth<double>(1e12));
    bool otherThread = false;
    std::thread([&] { otherThread = SolverParallelWorth<double>(1.0); }).join();
    EXPECT_TRUE(otherThread);
#ifdef _OPENMP
    int team = 0;
#pragma omp parallel
    {
#pragma omp single
      team = omp_get_num_threads();
    }
    EXPECT_EQ(team, 1);
#endif
  }
  EXPECT_TRUE(SolverParallelWorth<double>(1.0));
  EXPECT_EQ(SetSolverBlasThreads(blasThreads), 3);  // and has its threads back after
  SetSolverParallelThreshold(threshold);
}

}  // namespace
