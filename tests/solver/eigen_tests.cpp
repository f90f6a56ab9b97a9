// Balancing, Hessenberg reduction, LR iteration and back-transformation.
#include "KernelTestUtil.h"

#include "solver/EigenKernels.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

template <class R>
class Eigen : public ::testing::Test {};
TYPED_TEST_SUITE(Eigen, SolverRealTypes);

// The four calls on a copy of a; returns the result of CEigenLR.
template <class R>
struct EigenRun {
  explicit EigenRun(Complex<R>** a0, int n_)
      : n(n_), a(n_), z(n_), w(n_), scale(n_), intv(n_) {
    Copy<R>(a, a0, n, n);
    CBalance<R>(a, n, low, igh, scale);
    CHessenberg<R>(a, n, low, igh, intv);
    rc = CEigenLR<R>(a, n, low, igh, intv, w, z);
    CBalanceBack<R>(z, n, low, igh, scale);
  }
  int n;
  CMat<R> a, z;
  CVec<R> w;
  DVec<R> scale, intv;
  int low = 0, igh = 0, rc = -1;
};

// max over j of ||A z_j - w_j z_j|| / (n ||A|| ||z_j||), in units of the type's eps.
template <class R>
double ResidualInEps(Complex<R>** a, const EigenRun<R>& e) {
  const int n = e.n;
  const R anorm = FrobNorm<R>(a, n, n);
  double worst = 0.0;
  for (int j = 1; j <= n; ++j) {
    R rnorm(0.0), znorm(0.0);
    for (int i = 1; i <= n; ++i) {
      Complex<R> s = C<R>(0.0);
      for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(a[i][k], e.z[k][j]));
      s = Csub(s, Cmul(e.w[j], e.z[i][j]));
      rnorm = rnorm + Cnorm(s);
      znorm = znorm + Cnorm(e.z[i][j]);
    }
    const double ratio = ToDouble(RSqrt(rnorm) / (RSqrt(znorm) * anorm)) / n / Eps<R>();
    worst = std::max(worst, ratio);
  }
  return worst;
}

// The LR transformations are not unitary: the accumulated transformation grows with the
// order (for random matrices of order 60 its norm is some 200 times that of a unitary
// one), and the eigenvector residuals grow with it. The bound below holds with room for
// the orders used here; larger orders are checked through their eigenvalues.
TYPED_TEST(Eigen, RandomMatricesGiveEigenpairsToThePrecision) {
  using R = TypeParam;
  const std::vector<int> orders = std::is_same_v<R, qd_real> ? std::vector<int>{1, 2, 5, 10}
                                  : std::is_same_v<R, dd_real> ? std::vector<int>{1, 3, 8, 16}
                                                               : std::vector<int>{1, 2, 7, 16};
  for (int n : orders) {
    for (std::uint64_t seed : {11u, 12u}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " seed=" << seed);
      CMat<R> a(n);
      FillRandom<R>(a, n, n, seed * 1000 + n);
      EigenRun<R> e(a, n);
      EXPECT_EQ(e.rc, 0);
      EXPECT_LE(ResidualInEps<R>(a, e), 50.0);
      // The eigenvalues sum to the trace.
      Complex<R> tr = C<R>(0.0), sw = C<R>(0.0);
      for (int i = 1; i <= n; ++i) {
        tr = Cadd(tr, a[i][i]);
        sw = Cadd(sw, e.w[i]);
      }
      EXPECT_LE(ToDouble(Cabs(Csub(tr, sw))),
                100.0 * n * Eps<R>() * ToDouble(FrobNorm<R>(a, n, n)));
    }
  }
}

// Order 60 in 64 bit against the same matrix in double-double: every eigenvalue found
// in both, to the accuracy of the 64-bit run.
TEST(EigenOrder60, EigenvaluesAgreeWithDoubleDouble) {
  const int n = 60;
  CMat<double> a(n);
  FillRandom<double>(a, n, n, 4242);
  CMat<dd_real> add(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) add[i][j] = Complex<dd_real>{dd_real(a[i][j].re), dd_real(a[i][j].im)};
  EigenRun<double> e(a, n);
  EigenRun<dd_real> edd(add, n);
  ASSERT_EQ(e.rc, 0);
  ASSERT_EQ(edd.rc, 0);
  const double anorm = FrobNorm<double>(a, n, n);
  for (int j = 1; j <= n; ++j) {
    double best = 1e300;
    for (int k = 1; k <= n; ++k)
      best = std::min(best, Cabs(Csub(e.w[j], ToComplex(edd.w[k]))));
    EXPECT_LE(best, 1e-13 * anorm) << j;
  }
}

TYPED_TEST(Eigen, BadlyScaledMatrixIsBalancedByPowersOfTwo) {
  using R = TypeParam;
  const int n = 6;
  CMat<R> a(n);
  FillRandom<R>(a, n, n, 77);
  // Rows and columns scaled over 2^-30 .. 2^30 (a similarity, same eigenvalues).
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double f = std::ldexp(1.0, 12 * (i - j));
      a[i][j] = RCmul(f, a[i][j]);
    }
  EigenRun<R> e(a, n);
  EXPECT_EQ(e.rc, 0);
  EXPECT_EQ(e.low, 1);
  EXPECT_EQ(e.igh, n);
  bool scaled = false;
  for (int i = 1; i <= n; ++i) {
    int ex = 0;
    EXPECT_EQ(std::frexp(ToDouble(e.scale[i]), &ex), 0.5);  // a power of two
    if (e.scale[i] != 1.0) scaled = true;
  }
  EXPECT_TRUE(scaled);
  EXPECT_LE(ResidualInEps<R>(a, e), 10.0);
}

TYPED_TEST(Eigen, TwoByTwoBalancedToEqualNorms) {
  using R = TypeParam;
  CMat<R> a(2);
  a[1][1] = C<R>(1.0);
  a[1][2] = C<R>(1024.0);
  a[2][1] = C<R>(1.0 / 1024.0);
  a[2][2] = C<R>(1.0);
  int low = 0, igh = 0;
  DVec<R> scale(2);
  CBalance<R>(a, 2, low, igh, scale);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(igh, 2);
  EXPECT_EQ(scale[1], 1024.0);
  EXPECT_EQ(scale[2], 1.0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_TRUE(SameBits(a[i][j], C<R>(1.0)));
}

TYPED_TEST(Eigen, BalancedBlockKeepsUnitScales) {
  using R = TypeParam;
  CMat<R> a(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = C<R>(1.0 + i + j, 0.5);
  CMat<R> a0(3);
  Copy<R>(a0, a, 3, 3);
  int low = 0, igh = 0;
  DVec<R> scale(3);
  CBalance<R>(a, 3, low, igh, scale);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(igh, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(scale[i], 1.0);
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(SameBits(a[i][j], a0[i][j]));
  }
}

TYPED_TEST(Eigen, DiagonalAndTriangularMatricesNeedNoIteration) {
  using R = TypeParam;
  struct Case {
    int n;
    std::vector<double> a;  // row by row, real parts
  };
  const Case cases[] = {
      {1, {3.5}},
      {3, {4, 0, 0, 0, -2, 0, 0, 0, 7}},
      {3, {1, 2, 3, 0, 4, 5, 0, 0, 6}},
      {4, {1, 0, 0, 0, 2, 3, 0, 0, 4, 5, 6, 0, 7, 8, 9, 10}},  // lower triangular
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const int n = c.n;
    CMat<R> a(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) a[i][j] = C<R>(c.a[(i - 1) * n + (j - 1)], 0.0);
    PumpCounter pumps;
    EigenRun<R> e(a, n);
    EXPECT_EQ(e.rc, 0);
    EXPECT_EQ(e.low, 1);  // every row isolated
    EXPECT_EQ(e.igh, 0);
    EXPECT_EQ(PumpCounter::count, 2);  // search (nothing left) and after the back substitution
    std::vector<double> want, got;
    for (int i = 1; i <= n; ++i) {
      want.push_back(c.a[(i - 1) * n + (i - 1)]);
      got.push_back(ToDouble(e.w[i].re));
      EXPECT_EQ(e.w[i].im, 0.0);
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_LE(ResidualInEps<R>(a, e), 10.0);
    if (n == 1) {
      EXPECT_TRUE(SameBits(e.z[1][1], C<R>(1.0)));
    }
  }
}

TYPED_TEST(Eigen, IsolatedColumnMovesToTheFront) {
  using R = TypeParam;
  const double v[3][3] = {{1, 0, 2}, {3, 5, 4}, {6, 0, 7}};
  CMat<R> a(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = C<R>(v[i - 1][j - 1], 0.25 * v[i - 1][j - 1]);
  EigenRun<R> e(a, 3);
  EXPECT_EQ(e.scale[1], 2.0);
  EXPECT_EQ(e.low, 2);
  EXPECT_EQ(e.igh, 3);
  EXPECT_TRUE(SameBits(e.w[1], a[2][2]));
  EXPECT_LE(ResidualInEps<R>(a, e), 10.0);
}

TYPED_TEST(Eigen, HessenbergPivotTieTakesTheUpperRow) {
  using R = TypeParam;
  struct Case {
    Complex<R> a31;
    int pivot;
  };
  const Case cases[] = {{C<R>(0.0, 1.0), 2},   // |1|1 = |i|1: no exchange
                        {C<R>(0.0, -1.5), 3}};  // strictly larger: row 3
  for (const auto& c : cases) {
    CMat<R> a(3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) a[i][j] = C<R>(i + 2.0 * j);
    a[2][1] = C<R>(1.0);
    a[3][1] = c.a31;
    DVec<R> intv(3);
    CHessenberg<R>(a, 3, 1, 3, intv);
    EXPECT_EQ(ToIndex(intv[2]), c.pivot);
    EXPECT_TRUE(SameBits(a[2][1], c.pivot == 2 ? C<R>(1.0) : c.a31));  // the pivot
  }
}

TYPED_TEST(Eigen, EqualEigenvaluesDivideByEpsTimesNorm) {
  using R = TypeParam;
  CMat<R> a(2);
  a[1][1] = C<R>(2.0);
  a[1][2] = C<R>(1.0);
  a[2][2] = C<R>(2.0);
  EigenRun<R> e(a, 2);
  EXPECT_EQ(e.rc, 0);
  EXPECT_EQ(e.w[1].re, 2.0);
  EXPECT_EQ(e.w[2].re, 2.0);
  // norm = |2| + |1| + |2|; z[1][2] = 1 / (eps * 5).
  const R denom = RealTraits<R>::kEigenEps * R(5.0);
  EXPECT_TRUE(SameBits(e.z[1][2], Cdiv(C<R>(1.0), Complex<R>{denom, R(0.0)})));
  EXPECT_TRUE(SameBits(e.z[1][1], C<R>(1.0)));
  EXPECT_TRUE(SameBits(e.z[2][2], C<R>(1.0)));
}

TYPED_TEST(Eigen, ZeroMatrixGivesFiniteVectors) {
  using R = TypeParam;
  CMat<R> a(3);
  EigenRun<R> e(a, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(CisZero(e.w[i]));
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(SameBits(e.z[i][j], C<R>(i == j ? 1.0 : 0.0)));
  }
}

TYPED_TEST(Eigen, NonConvergenceReturnsTheIterationLimit) {
  using R = TypeParam;
  CMat<R> a(2);
  a[1][1] = C<R>(1.0);
  a[1][2] = C<R>(std::numeric_limits<double>::quiet_NaN());
  a[2][1] = C<R>(1.0);
  a[2][2] = C<R>(1.0);
  PumpCounter pumps;
  EigenRun<R> e(a, 2);
  EXPECT_EQ(e.rc, RealTraits<R>::kEigenMaxIter);
  const int limit = std::is_same_v<R, double> ? 30 : 40;
  EXPECT_EQ(e.rc, limit);
  // Per iteration: after the small-element search and after the two-element search.
  EXPECT_EQ(PumpCounter::count, 1 + 2 * e.rc + 1);
}

TYPED_TEST(Eigen, BalanceBackOnlyPermutesWithUnitScales) {
  using R = TypeParam;
  const int n = 4;
  CMat<R> z(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) z[i][j] = C<R>(10.0 * i + j);
  DVec<R> scale(n);
  scale[1] = R(3.0);
  scale[2] = R(1.0);
  scale[3] = R(1.0);
  scale[4] = R(2.0);
  CBalanceBack<R>(z, n, 2, 3, scale);
  const int rowFrom[5] = {0, 3, 4, 1, 2};  // row 1 <-> 3, then row 4 <-> 2
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_EQ(z[i][j].re, 10.0 * rowFrom[i] + j);
}

TYPED_TEST(Eigen, ExchangeSwapsColumnsThenRowParts) {
  using R = TypeParam;
  CMat<R> a(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = C<R>(10.0 * i + j);
  CBalanceExchange<R>(a, 3, 3, 3, 1, 3);  // j == m: nothing
  EXPECT_EQ(a[1][3].re, 13.0);
  CBalanceExchange<R>(a, 1, 3, 2, 2, 3);  // columns 3 and 1 over rows 1..2, rows over 2..3
  const double want[3][3] = {{13, 32, 33}, {23, 22, 21}, {31, 12, 11}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(a[i][j].re, want[i - 1][j - 1]) << i << j;
}

}  // namespace
