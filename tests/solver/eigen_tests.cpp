// Balancing, Householder reduction, shifted QR iteration and back-transformation; the
// checked solve (LAPACK in 64 bit) on the same matrices.
#include "KernelTestUtil.h"

#include "solver/EigenKernels.h"
#include "solver/EigenRefine.h"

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
double ResidualInEps(Complex<R>** a, int n, const Complex<R>* w, Complex<R>** z) {
  const R anorm = FrobNorm<R>(a, n, n);
  double worst = 0.0;
  for (int j = 1; j <= n; ++j) {
    R rnorm(0.0), znorm(0.0);
    for (int i = 1; i <= n; ++i) {
      Complex<R> s = C<R>(0.0);
      for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(a[i][k], z[k][j]));
      s = Csub(s, Cmul(w[j], z[i][j]));
      rnorm = rnorm + Cnorm(s);
      znorm = znorm + Cnorm(z[i][j]);
    }
    const double ratio = ToDouble(RSqrt(rnorm) / (RSqrt(znorm) * anorm)) / n / Eps<R>();
    worst = std::max(worst, ratio);
  }
  return worst;
}

template <class R>
double ResidualInEps(Complex<R>** a, const EigenRun<R>& e) {
  return ResidualInEps<R>(a, e.n, e.w, e.z);
}

// Test matrices of order n.
enum class Kind {
  kRandom,     // dense, random complex elements
  kReal,       // dense, random real elements (complex pairs of eigenvalues)
  kRepeated,   // S D S^-1, D with eigenvalues of multiplicity 3 and 2, S non-unitary
  kDefective,  // S J S^-1, J with Jordan blocks of order 3 and 2
};

template <class R>
void BuildKind(Kind kind, Complex<R>** a, int n, std::uint64_t seed) {
  if (kind == Kind::kRandom || kind == Kind::kReal) {
    FillRandom<R>(a, n, n, seed);
    if (kind == Kind::kReal)
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[i][j].im = R(0.0);
    return;
  }
  // S unit upper triangular with random elements of size up to 1/2, and its inverse
  // column by column by back substitution.
  std::mt19937_64 rng(seed);
  CMat<R> S(n), Sinv(n), D(n), t(n);
  for (int i = 1; i <= n; ++i) {
    S[i][i] = C<R>(1.0);
    for (int j = i + 1; j <= n; ++j)
      S[i][j] = Complex<R>{RandomReal<R>(rng) * 0.5, RandomReal<R>(rng) * 0.5};
  }
  for (int c = 1; c <= n; ++c)
    for (int i = n; i >= 1; --i) {
      Complex<R> x = C<R>(i == c ? 1.0 : 0.0);
      for (int k = i + 1; k <= n; ++k) x = Csub(x, Cmul(S[i][k], Sinv[k][c]));
      Sinv[i][c] = x;
    }
  // Diagonal: blocks of 3 and 2 equal values, then distinct ones.
  const Complex<R> values[] = {C<R>(1.0, 0.5), C<R>(-2.0), C<R>(0.5, -1.0), C<R>(3.0),
                               C<R>(-0.25, 2.0), C<R>(1.5, 1.5)};
  int pos = 1;
  for (int b = 0; pos <= n; ++b) {
    const int size = b < 2 ? 3 - b : 1;
    const Complex<R> v = values[b % 6];
    for (int k = 0; k < size && pos <= n; ++k, ++pos) {
      D[pos][pos] = b < 6 ? v : CaddR(v, 0.1 * b);
      if (kind == Kind::kDefective && k > 0) D[pos - 1][pos] = C<R>(1.0);
    }
  }
  NaiveProduct<R>(n, t, S, 0, 0, D, 0, 0);
  NaiveProduct<R>(n, a, t, 0, 0, Sinv, 0, 0);
}

// Every transformation after the balancing is unitary: the eigenpairs have residuals of
// a small multiple of n eps ||A||, whatever the matrix, through the four kernel calls
// and through the checked solve (LAPACK in 64 bit).
TYPED_TEST(Eigen, EigenpairsHaveResidualsOfTheOrderOfTheRounding) {
  using R = TypeParam;
  const std::vector<int> orders = std::is_same_v<R, qd_real> ? std::vector<int>{1, 2, 5, 9}
                                  : std::is_same_v<R, dd_real> ? std::vector<int>{1, 3, 8, 20}
                                                               : std::vector<int>{1, 2, 7, 16, 60};
  const Kind kinds[] = {Kind::kRandom, Kind::kReal, Kind::kRepeated, Kind::kDefective};
  for (Kind kind : kinds) {
    for (int n : orders) {
      for (std::uint64_t seed : {11u, 12u}) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " n=" << n
                                        << " seed=" << seed);
        CMat<R> a(n);
        BuildKind<R>(kind, a, n, seed * 1000 + n);
        EigenRun<R> e(a, n);
        EXPECT_EQ(e.rc, 0);
        EXPECT_LE(ResidualInEps<R>(a, e), 5.0);
        // The eigenvalues sum to the trace.
        Complex<R> tr = C<R>(0.0), sw = C<R>(0.0);
        for (int i = 1; i <= n; ++i) {
          tr = Cadd(tr, a[i][i]);
          sw = Cadd(sw, e.w[i]);
        }
        EXPECT_LE(ToDouble(Cabs(Csub(tr, sw))),
                  100.0 * n * Eps<R>() * ToDouble(FrobNorm<R>(a, n, n)));

        CMat<R> b(n), z(n), work(3 * n, 2 * n);
        CVec<R> w(n), wv(3 * n);
        DVec<R> scale(n), intv(n);
        Copy<R>(b, a, n, n);
        int refined = -1;
        EXPECT_EQ(CEigenSolveChecked<R>(b, n, scale, intv, w, z, work, wv, &refined), 0);
        EXPECT_EQ(refined, 0);
        EXPECT_LE(ResidualInEps<R>(a, n, w, z), 5.0);
      }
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

// The reduction is a unitary similarity: Q^H Q = I and Q^H B Q = H for the balanced
// matrix B, with H zero below its subdiagonal.
TYPED_TEST(Eigen, HessenbergReductionIsAUnitarySimilarity) {
  using R = TypeParam;
  const int n = 7;
  CMat<R> a(n), b(n), q(n), t(n), h(n), qh(n);
  FillRandom<R>(a, n, n, 5150);
  int low = 0, igh = 0;
  DVec<R> scale(n), intv(n);
  CBalance<R>(a, n, low, igh, scale);
  ASSERT_EQ(low, 1);
  ASSERT_EQ(igh, n);
  Copy<R>(b, a, n, n);
  CHessenberg<R>(a, n, low, igh, intv);
  // The columns of Q, and Q^H.
  CVec<R> x(n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) x[i] = C<R>(i == j ? 1.0 : 0.0);
    HessenbergTransform<R>(a, n, low, igh, intv, x, false);
    for (int i = 1; i <= n; ++i) {
      q[i][j] = x[i];
      qh[j][i] = Complex<R>{x[i].re, -x[i].im};
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) h[i][j] = j >= i - 1 ? a[i][j] : C<R>(0.0);
  CMat<R> qq(n), bq(n), qbq(n);
  NaiveProduct<R>(n, qq, qh, 0, 0, q, 0, 0);
  NaiveProduct<R>(n, bq, b, 0, 0, q, 0, 0);
  NaiveProduct<R>(n, qbq, qh, 0, 0, bq, 0, 0);
  const double tol = 20.0 * n * Eps<R>();
  const double bn = ToDouble(FrobNorm<R>(b, n, n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      EXPECT_LE(ToDouble(Cabs(CaddR(qq[i][j], i == j ? -1.0 : 0.0))), tol) << i << j;
      EXPECT_LE(ToDouble(Cabs(Csub(qbq[i][j], h[i][j]))), tol * bn) << i << j;
    }
  // The adjoint transform undoes the transform.
  for (int i = 1; i <= n; ++i) x[i] = C<R>(0.5 * i, -1.0 / i);
  HessenbergTransform<R>(a, n, low, igh, intv, x, false);
  HessenbergTransform<R>(a, n, low, igh, intv, x, true);
  for (int i = 1; i <= n; ++i)
    EXPECT_LE(ToDouble(Cabs(Csub(x[i], C<R>(0.5 * i, -1.0 / i)))), tol) << i;
}

// A matrix already in Hessenberg form (and a column with nothing below the subdiagonal)
// needs no reflection: intv stays 0 and the matrix unchanged, bit for bit.
TYPED_TEST(Eigen, HessenbergMatrixIsLeftAsItIs) {
  using R = TypeParam;
  const int n = 5;
  CMat<R> a(n), a0(n);
  FillRandom<R>(a, n, n, 99);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i - 1; ++j) a[i][j] = C<R>(0.0);
  Copy<R>(a0, a, n, n);
  DVec<R> intv(n);
  CHessenberg<R>(a, n, 1, n, intv);
  for (int m = 2; m <= n - 1; ++m) EXPECT_EQ(intv[m], 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) EXPECT_TRUE(SameBits(a[i][j], a0[i][j]));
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
  // Per iteration: after the search for a negligible subdiagonal element and after the
  // shift.
  EXPECT_EQ(PumpCounter::count, 1 + 2 * e.rc + 1);
  // The checked solve (which in 64 bit leaves a matrix with a non-finite element to the
  // kernels) returns the same limit.
  CMat<R> b(2), z(2), work(6, 4);
  CVec<R> w(2), wv(6);
  DVec<R> scale(2), intv(2);
  Copy<R>(b, a, 2, 2);
  EXPECT_EQ(CEigenSolveChecked<R>(b, 2, scale, intv, w, z, work, wv), limit);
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
