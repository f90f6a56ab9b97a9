// The checked eigen solve: eigenvectors that pass the residual check at every order,
// inverse-iteration refinement of spoilt ones, independent eigenvectors for multiple
// eigenvalues, and what they do for the 1-D solver at high order counts and for uniform
// stacks in both solvers.
#include "KernelTestUtil.h"
#include "crossed_util.h"
#include "solve1d_util.h"

#include "solver/CoupledWave1D.h"
#include "solver/EigenKernels.h"
#include "solver/EigenRefine.h"
#include "solver/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Kx^2 - E, the TE matrix of a lamellar layer (eps 2.25 over half the period, air over
// the other half) at normal incidence, lambda / period = 0.7, a = 2N + 1 orders. It is
// real symmetric with nearly equal pairs of eigenvalues (the orders +m and -m): the
// case in which the eigenvectors of a non-unitary method lost their accuracy fastest
// with the order.
template <class R>
void LamellarTE(Complex<R>** m, int N) {
  const int a = 2 * N + 1;
  const double blocks[] = {0.0, 0.5, 2.25, 0.0, 1.0, 1.0, 0.0};
  std::vector<Complex<R>> coef(2 * a + 1);
  LayerFourierCoefficients<R>(a, blocks, 1.0, coef.data(), nullptr);
  for (int i = 1; i <= a; ++i)
    for (int j = 1; j <= a; ++j) {
      m[i][j] = Cneg(coef[i - j + a]);
      const double kx = 0.7 * (i - N - 1);
      if (i == j) m[i][j].re = m[i][j].re + kx * kx;
    }
}

template <class R>
R Norm1(Complex<R>** a, int n) {
  R norm(0.0);
  for (int j = 1; j <= n; ++j) {
    R s(0.0);
    for (int i = 1; i <= n; ++i) s = s + Cabs1(a[i][j]);
    norm = std::max(norm, s);
  }
  return norm;
}

template <class R>
double WorstResidual(Complex<R>** a, int n, const Complex<R>* w, Complex<R>** z) {
  const R anorm = Norm1<R>(a, n);
  double worst = 0.0;
  for (int j = 1; j <= n; ++j)
    worst = std::max(worst, ToDouble(EigenvectorResidual<R>(a, n, anorm, w[j], z, j)));
  return worst;
}

// The eigen solve without the check on a copy of a0 (LAPACK in 64 bit, the four kernel
// calls otherwise), and the checked solve on another copy.
template <class R>
struct BothSolves {
  BothSolves(Complex<R>** a0, int n_)
      : n(n_), a(n_), z(n_), zc(n_), work(3 * n_, 2 * n_), w(n_), wc(n_), wv(3 * n_), scale(n_),
        intv(n_) {
    Copy<R>(a, a0, n, n);
    rc = EigenSolveUnchecked<R>(a, n, scale, intv, w, z, wv);
    Copy<R>(a, a0, n, n);
    rcChecked = CEigenSolveChecked<R>(a, n, scale, intv, wc, zc, work, wv, &refined, &separated);
  }
  bool Identical() const {
    for (int i = 1; i <= n; ++i) {
      if (!SameBits(w[i], wc[i])) return false;
      for (int j = 1; j <= n; ++j)
        if (!SameBits(z[i][j], zc[i][j])) return false;
    }
    return true;
  }
  bool SameEigenvalues() const {
    for (int i = 1; i <= n; ++i)
      if (!SameBits(w[i], wc[i])) return false;
    return true;
  }
  int n;
  CMat<R> a, z, zc, work;
  CVec<R> w, wc, wv;
  DVec<R> scale, intv;
  int rc = -1, rcChecked = -1, refined = -1, separated = -1;
};

template <class R>
class EigenRefine : public ::testing::Test {};
TYPED_TEST_SUITE(EigenRefine, SolverRealTypes);

// Where the eigenvectors pass the check (random matrices, and the lamellar matrix at
// 21 orders), the checked solve gives the unchecked solve's results bit for bit.
TYPED_TEST(EigenRefine, AccurateEigenvectorsAreLeftAsTheSolveGaveThem) {
  using R = TypeParam;
  for (int n : {1, 4, 12}) {
    SCOPED_TRACE(testing::Message() << "random n=" << n);
    CMat<R> a(n);
    FillRandom<R>(a, n, n, 900 + n);
    BothSolves<R> s(a, n);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.rcChecked, 0);
    EXPECT_EQ(s.refined, 0);
    EXPECT_TRUE(s.Identical());
  }
  const int N = 10;
  CMat<R> a(2 * N + 1);
  LamellarTE<R>(a, N);
  BothSolves<R> s(a, 2 * N + 1);
  EXPECT_EQ(s.refined, 0);
  EXPECT_TRUE(s.Identical());
}

// The lamellar matrix at 81 to 161 orders: the eigenvectors of the unitary methods pass
// the check as they come, in 64 bit (LAPACK) and through the kernels (the LR method's
// failed it there by up to eight orders of magnitude).
TEST(EigenRefineOrders, LamellarMatrixEigenvectorsPassTheCheckAtHighOrders) {
  for (int N : {40, 60, 80}) {
    const int n = 2 * N + 1;
    SCOPED_TRACE(testing::Message() << "orders " << n);
    CMat<double> a(n);
    LamellarTE<double>(a, N);
    BothSolves<double> s(a, n);
    EXPECT_LT(WorstResidual<double>(a, n, s.w, s.z), 0.1 * EigenResidualThreshold<double>(n));
    EXPECT_EQ(s.refined, 0);
    EXPECT_TRUE(s.Identical());
    // The kernels' own QR in 64 bit.
    CMat<double> k(n), zk(n);
    CVec<double> wk(n);
    DVec<double> scale(n), intv(n);
    Copy<double>(k, a, n, n);
    int low = 0, igh = 0;
    CBalance<double>(k, n, low, igh, scale);
    CHessenberg<double>(k, n, low, igh, intv);
    ASSERT_EQ(CEigenLR<double>(k, n, low, igh, intv, wk, zk), 0);
    CBalanceBack<double>(zk, n, low, igh, scale);
    EXPECT_LT(WorstResidual<double>(a, n, wk, zk), 0.1 * EigenResidualThreshold<double>(n));
  }
}

TEST(EigenRefineOrders, DoubleDoubleEigenvectorsPassTheCheckAtHighOrders) {
  const int N = 40, n = 2 * N + 1;
  CMat<dd_real> a(n);
  LamellarTE<dd_real>(a, N);
  BothSolves<dd_real> s(a, n);
  EXPECT_LT(WorstResidual<dd_real>(a, n, s.w, s.z), 0.1 * EigenResidualThreshold<dd_real>(n));
  EXPECT_EQ(s.refined, 0);
  EXPECT_TRUE(s.Identical());
}

// The kernels may share their loops among cores: the results do not depend on it.
TEST(EigenRefineOrders, ResultsDoNotDependOnTheParallelThreshold) {
  const int N = 12, n = 2 * N + 1;
  CMat<dd_real> a(n);
  LamellarTE<dd_real>(a, N);
  BothSolves<dd_real> serial(a, n);
  // Low enough for the reduction's and the iteration's larger loops.
  const double previous = SetSolverParallelThreshold(5e4);
  BothSolves<dd_real> shared(a, n);
  SetSolverParallelThreshold(previous);
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(SameBits(serial.wc[i], shared.wc[i]));
    for (int j = 1; j <= n; ++j) ASSERT_TRUE(SameBits(serial.zc[i][j], shared.zc[i][j]));
  }
}

// Eigenvectors spoilt on purpose (relative error 1e-5) are refined back through every
// path of the transformations: eigenvalues isolated by the balancing above and below
// the block, exchanges, power-of-two scales and the Hessenberg reduction's reflectors.
TYPED_TEST(EigenRefine, SpoiltEigenvectorsAreRestored) {
  using R = TypeParam;
  const int n = 9;
  CMat<R> a0(n);
  FillRandom<R>(a0, n, n, 4711);
  // Row 3 is zero off the diagonal (an isolated row) and so is column 6 (an isolated
  // column); then rows and columns are scaled over powers of two from 2^-32 to 2^32.
  for (int j = 1; j <= n; ++j)
    if (j != 3) a0[3][j] = C<R>(0.0);
  for (int i = 1; i <= n; ++i)
    if (i != 6) a0[i][6] = C<R>(0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a0[i][j] = RCmul(std::ldexp(1.0, 4 * (i - j)), a0[i][j]);

  CMat<R> a(n), orig(n), hess(n), z(n), good(n), work(n);
  CVec<R> w(n), wv(3 * n);
  DVec<R> scale(n), intv(n);
  Copy<R>(a, a0, n, n);
  Copy<R>(orig, a0, n, n);
  int low = 0, igh = 0;
  CBalance<R>(a, n, low, igh, scale);
  ASSERT_GT(low, 1);
  ASSERT_LT(igh, n);
  CHessenberg<R>(a, n, low, igh, intv);
  Copy<R>(hess, a, n, n);
  ASSERT_EQ(CEigenLR<R>(a, n, low, igh, intv, w, z), 0);
  CBalanceBack<R>(z, n, low, igh, scale);
  Copy<R>(good, z, n, n);
  ASSERT_LT(WorstResidual<R>(orig, n, w, z), EigenResidualThreshold<R>(n));

  std::mt19937_64 rng(99);
  for (int j = 1; j <= n; ++j) {
    R size(0.0);
    for (int i = 1; i <= n; ++i) size = std::max(size, Cabs1(z[i][j]));
    for (int i = 1; i <= n; ++i) {
      const Complex<R> noise{RandomReal<R>(rng) * 1e-5, RandomReal<R>(rng) * 1e-5};
      z[i][j] = Cadd(z[i][j], RCmul(size, noise));
    }
  }
  ASSERT_GT(WorstResidual<R>(orig, n, w, z), 1e-8);

  EXPECT_EQ(RefineEigenvectors<R>(orig, hess, n, low, igh, scale, intv, w, z, work, wv), n);
  EXPECT_LT(WorstResidual<R>(orig, n, w, z), EigenResidualThreshold<R>(n));
  // Each refined vector points where the kernels' one did.
  for (int j = 1; j <= n; ++j) {
    Complex<R> dot = C<R>(0.0);
    R nz(0.0), ng(0.0);
    for (int i = 1; i <= n; ++i) {
      dot = Cadd(dot, Cmul(Complex<R>{z[i][j].re, -z[i][j].im}, good[i][j]));
      nz = nz + Cnorm(z[i][j]);
      ng = ng + Cnorm(good[i][j]);
    }
    EXPECT_NEAR(ToDouble(Cabs(dot) / RSqrt(nz * ng)), 1.0, 1e-12) << j;
  }
}

TYPED_TEST(EigenRefine, NothingToRefineForTheZeroMatrix) {
  using R = TypeParam;
  const int n = 3;
  CMat<R> a(n), z(n), work(3 * n, 2 * n);
  CVec<R> w(n), wv(3 * n);
  DVec<R> scale(n), intv(n);
  int refined = -1;
  EXPECT_EQ(CEigenSolveChecked<R>(a, n, scale, intv, w, z, work, wv, &refined), 0);
  EXPECT_EQ(refined, 0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(CisZero(w[i]));
    for (int j = 1; j <= n; ++j) EXPECT_EQ(ToDouble(z[i][j].re), i == j ? 1.0 : 0.0);
  }
}

// What is left of the least independent eigenvector: the columns of z scaled to 2-norm
// 1 and made orthogonal to those before them in turn (Gram-Schmidt), the smallest
// remaining 2-norm (the smallest diagonal element of R in z = QR, columns normalised).
// 0 for dependent columns; well-conditioned eigenvector matrices keep it near 1.
template <class R>
double SmallestIndependentPart(Complex<R>** z, int n, int nc) {
  CMat<R> q(n, nc);
  double smallest = 1.0;
  for (int c = 1; c <= nc; ++c) {
    R size(0.0);
    for (int i = 1; i <= n; ++i) size = size + Cnorm(z[i][c]);
    if (size == 0.0) return 0.0;
    size = RSqrt(size);
    for (int i = 1; i <= n; ++i) q[i][c] = CdivR(z[i][c], size);
    for (int pass = 0; pass < 2; ++pass)
      for (int b = 1; b < c; ++b) {
        Complex<R> d = C<R>(0.0);
        for (int i = 1; i <= n; ++i)
          d = Cadd(d, Cmul(Complex<R>{q[i][b].re, -q[i][b].im}, q[i][c]));
        for (int i = 1; i <= n; ++i) q[i][c] = Csub(q[i][c], Cmul(d, q[i][b]));
      }
    R part(0.0);
    for (int i = 1; i <= n; ++i) part = part + Cnorm(q[i][c]);
    part = RSqrt(part);
    smallest = std::min(smallest, ToDouble(part));
    for (int i = 1; i <= n; ++i) q[i][c] = CdivR(q[i][c], part);
  }
  return smallest;
}

// SmallestIndependentPart within each cluster of eigenvalues closer than tol ||a||_1
// (the eigenvalues of one multiple eigenvalue): the smallest over the clusters.
template <class R>
double SmallestClusterPart(Complex<R>** a, int n, const Complex<R>* w, Complex<R>** z) {
  const R tol = EigenClusterTolerance<R>() * Norm1<R>(a, n);
  double smallest = 1.0;
  std::vector<bool> done(n + 1, false);
  for (int j = 1; j <= n; ++j) {
    if (done[j]) continue;
    std::vector<int> members;
    for (int i = j; i <= n; ++i)
      if (!done[i] && Cabs1(Csub(w[i], w[j])) <= tol) {
        members.push_back(i);
        done[i] = true;
      }
    const int k = static_cast<int>(members.size());
    if (k < 2) continue;
    CMat<R> c(n, k);
    for (int i = 1; i <= n; ++i)
      for (int m = 0; m < k; ++m) c[i][m + 1] = z[i][members[m]];
    smallest = std::min(smallest, SmallestIndependentPart<R>(c, n, k));
  }
  return smallest;
}

// The largest number of eigenvalues closer than tol ||a||_1 to one of them.
template <class R>
int LargestMultiplicity(Complex<R>** a, int n, const Complex<R>* w) {
  const R tol = EigenClusterTolerance<R>() * Norm1<R>(a, n);
  int largest = 0;
  for (int j = 1; j <= n; ++j) {
    int k = 0;
    for (int i = 1; i <= n; ++i)
      if (Cabs1(Csub(w[i], w[j])) <= tol) ++k;
    largest = std::max(largest, k);
  }
  return largest;
}

// Matrices with multiple eigenvalues (all diagonalisable), of order n.
enum class Repeated {
  // A diagonal matrix with the eigenvalues 4, 4, 2, 1 and 1 times, and couplings of the
  // size of the precision's rounding between all elements: the matrix of a uniform layer
  // in the crossed solver lit in the plane x-z, whose Fourier coefficients of the
  // permittivity are rounding residues.
  kNearlyDiagonal,
  // S D S^-1, D diagonal with the eigenvalues 3, 2, 2 and 1 times, S = (I + u v^H)
  // (I + x y^H) with random vectors and its inverse by the Sherman-Morrison formula:
  // dense, its eigenvalues split by rounding.
  kSimilarity,
  // Three copies of each of two random 2 x 2 blocks along the diagonal, rows and
  // columns then permuted (as the couplings of the two polarisations of orders with
  // equal wave numbers).
  kRepeatedBlocks,
};

constexpr int kRepeatedOrder = 12;

template <class R>
void BuildRepeated(Repeated kind, Complex<R>** a, std::uint64_t seed) {
  const int n = kRepeatedOrder;
  std::mt19937_64 rng(seed);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = C<R>(0.0);
  switch (kind) {
    case Repeated::kNearlyDiagonal: {
      // 12 = 4 + 4 + 2 + 1 + 1, in a mixed order.
      const double values[] = {-2.14, -3.6,  -2.14, 1.5,  -3.6, -2.14,
                               0.75,  -3.6, -2.14, 4.0, -3.6, 1.5};
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          const R noise = RandomReal<R>(rng);
          a[i][j] = i == j ? C<R>(values[i - 1]) : Complex<R>{R(Eps<R>()) * noise, R(0.0)};
        }
      break;
    }
    case Repeated::kSimilarity: {
      // 12 = 3 + 2 + 2 + 5 x 1.
      const double values[] = {1.0, 1.0, 1.0, -0.5, -0.5, 2.0, 2.0, 3.0, -1.0, 0.25, 4.0, -2.0};
      CVec<R> u(n), v(n), x(n), y(n);
      for (int i = 1; i <= n; ++i) {
        u[i] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
        v[i] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
        x[i] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
        y[i] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
      }
      // (I + u v^H)^-1 = I - u v^H / (1 + v^H u).
      auto dot = [&](const CVec<R>& p, const CVec<R>& q) {
        Complex<R> s = C<R>(0.0);
        for (int i = 1; i <= n; ++i) s = Cadd(s, Cmul(Complex<R>{p[i].re, -p[i].im}, q[i]));
        return s;
      };
      const Complex<R> cu = Cdiv(C<R>(-1.0), CaddR(dot(v, u), 1.0));
      const Complex<R> cx = Cdiv(C<R>(-1.0), CaddR(dot(y, x), 1.0));
      CMat<R> S(n), Sinv(n), S1(n), S2(n), I1(n), I2(n), t(n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          const Complex<R> e = C<R>(i == j ? 1.0 : 0.0);
          S1[i][j] = Cadd(e, Cmul(u[i], Complex<R>{v[j].re, -v[j].im}));
          S2[i][j] = Cadd(e, Cmul(x[i], Complex<R>{y[j].re, -y[j].im}));
          I1[i][j] = Cadd(e, Cmul(cu, Cmul(u[i], Complex<R>{v[j].re, -v[j].im})));
          I2[i][j] = Cadd(e, Cmul(cx, Cmul(x[i], Complex<R>{y[j].re, -y[j].im})));
        }
      NaiveProduct<R>(n, S, S1, 0, 0, S2, 0, 0);
      NaiveProduct<R>(n, Sinv, I2, 0, 0, I1, 0, 0);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) t[i][j] = RCmul(R(values[j - 1]), S[i][j]);
      NaiveProduct<R>(n, a, t, 0, 0, Sinv, 0, 0);
      break;
    }
    case Repeated::kRepeatedBlocks: {
      Complex<R> b[2][2][2];
      for (auto& block : b)
        for (auto& row : block)
          for (auto& e : row) e = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
      // Blocks B0, B1, B0, B1, B0, B1 (each eigenvalue of B0 and B1 three times).
      CMat<R> d(n);
      for (int k = 0; k < n / 2; ++k)
        for (int r = 0; r < 2; ++r)
          for (int c = 0; c < 2; ++c) d[2 * k + 1 + r][2 * k + 1 + c] = b[k % 2][r][c];
      // Rows and columns in the order 6, 11, 4, 9, 2, 7, 12, 5, 10, 3, 8, 1.
      auto perm = [&](int i) { return (5 * i) % n + 1; };
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = d[perm(i)][perm(j)];
      break;
    }
  }
}

// Largest |z_ij|_1 of the matrix.
template <class R>
double LargestElement(Complex<R>** z, int n) {
  double big = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) big = std::max(big, ToDouble(Cabs1(z[i][j])));
  return big;
}

// The matrix of a uniform layer (nearly diagonal), over many random couplings: the
// checked solve gives independent eigenvectors of moderate size for every multiple
// eigenvalue, passing the residual check. (The LR method gave dependent vectors larger
// than the rest by powers of 1/eps for some of them, in every precision.)
TYPED_TEST(EigenRefine, MultipleEigenvaluesOfNearlyDiagonalMatricesGetIndependentVectors) {
  using R = TypeParam;
  const int n = kRepeatedOrder;
  const int seeds = std::is_same_v<R, qd_real> ? 6 : 40;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    CMat<R> a(n);
    BuildRepeated<R>(Repeated::kNearlyDiagonal, a, seed);
    BothSolves<R> s(a, n);
    ASSERT_EQ(s.rcChecked, 0);
    ASSERT_EQ(LargestMultiplicity<R>(a, n, s.wc), 4);
    EXPECT_GT(SmallestClusterPart<R>(a, n, s.wc, s.zc), EigenClusterIndependence());
    EXPECT_LT(WorstResidual<R>(a, n, s.wc, s.zc), EigenResidualThreshold<R>(n));
    EXPECT_LT(LargestElement<R>(s.zc, n), 1e2);
    EXPECT_TRUE(s.SameEigenvalues());
  }
}

// Where the eigenvectors of multiple eigenvalues are independent, the checked solve
// leaves them as they are, bit for bit.
TYPED_TEST(EigenRefine, IndependentEigenvectorsOfMultipleEigenvaluesAreKept) {
  using R = TypeParam;
  const int n = kRepeatedOrder;
  for (Repeated kind : {Repeated::kSimilarity, Repeated::kRepeatedBlocks}) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind));
    CMat<R> a(n);
    BuildRepeated<R>(kind, a, 12);
    BothSolves<R> s(a, n);
    ASSERT_EQ(LargestMultiplicity<R>(a, n, s.w), 3);
    ASSERT_GT(SmallestClusterPart<R>(a, n, s.w, s.z), EigenClusterIndependence());
    EXPECT_EQ(s.separated, 0);
    EXPECT_TRUE(s.Identical());
  }
}

// Eigenvectors of an eigenvalue of multiplicity 3 made identical to another one or
// zero are recomputed, independent of the others and passing the residual check.
TYPED_TEST(EigenRefine, IdenticalOrZeroEigenvectorsOfAMultipleEigenvalueAreRecomputed) {
  using R = TypeParam;
  const int n = kRepeatedOrder;
  CMat<R> a0(n);
  BuildRepeated<R>(Repeated::kSimilarity, a0, 12);
  struct Case {
    const char* name;
    int copyTo, copyFrom, zero;  // positions 0..2 in the cluster; -1: none
  };
  const Case cases[] = {{"second a copy of the first, third zero", 1, 0, 2},
                        {"first zero, third a copy of the second", 2, 1, 0},
                        {"all three the same", 1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMat<R> a(n), orig(n), hess(n), z(n), work(n, 2 * n);
    CVec<R> w(n), wv(3 * n);
    DVec<R> scale(n), intv(n);
    Copy<R>(a, a0, n, n);
    Copy<R>(orig, a0, n, n);
    int low = 0, igh = 0;
    CBalance<R>(a, n, low, igh, scale);
    CHessenberg<R>(a, n, low, igh, intv);
    Copy<R>(hess, a, n, n);
    ASSERT_EQ(CEigenLR<R>(a, n, low, igh, intv, w, z), 0);
    CBalanceBack<R>(z, n, low, igh, scale);
    // The eigenvalue 1 (three times).
    std::vector<int> cluster;
    for (int j = 1; j <= n; ++j)
      if (ToDouble(Cabs1(CaddR(w[j], -1.0))) < 1e-6) cluster.push_back(j);
    ASSERT_EQ(cluster.size(), 3u);
    const int to = cluster[c.copyTo], from = cluster[c.copyFrom];
    for (int i = 1; i <= n; ++i) z[i][to] = z[i][from];
    if (c.zero >= 0)
      for (int i = 1; i <= n; ++i) z[i][cluster[c.zero]] = C<R>(0.0);
    else
      for (int i = 1; i <= n; ++i) z[i][cluster[2]] = z[i][from];
    ASSERT_LT(SmallestClusterPart<R>(orig, n, w, z), 1e-12);

    EXPECT_EQ(SeparateClusteredEigenvectors<R>(orig, hess, n, low, igh, scale, intv, w, z,
                                                work, wv),
              2);
    EXPECT_GT(SmallestClusterPart<R>(orig, n, w, z), 0.1);
    EXPECT_LT(WorstResidual<R>(orig, n, w, z), EigenResidualThreshold<R>(n));
  }
}

// A defective eigenvalue (a Jordan block of order 3 under a similarity) has one
// eigenvector: nearly parallel vectors for it cannot be made independent, and the
// checked solve returns vectors that still pass the residual check.
TYPED_TEST(EigenRefine, DefectiveEigenvalueKeepsResidualsSmall) {
  using R = TypeParam;
  const int n = 6;
  CMat<R> j(n), t(n), a(n);
  for (int i = 1; i <= n; ++i) j[i][i] = C<R>(i <= 3 ? 2.0 : 0.5 * i);
  j[1][2] = C<R>(1.0);
  j[2][3] = C<R>(1.0);
  // S = I + e_1 x^T (x_1 = 0) with S^-1 = I - e_1 x^T.
  CMat<R> S(n), Sinv(n);
  for (int i = 1; i <= n; ++i) {
    S[i][i] = C<R>(1.0);
    Sinv[i][i] = C<R>(1.0);
  }
  for (int c = 2; c <= n; ++c) {
    S[1][c] = C<R>(0.25 * c);
    Sinv[1][c] = C<R>(-0.25 * c);
  }
  NaiveProduct<R>(n, t, S, 0, 0, j, 0, 0);
  NaiveProduct<R>(n, a, t, 0, 0, Sinv, 0, 0);
  BothSolves<R> s(a, n);
  ASSERT_EQ(s.rcChecked, 0);
  EXPECT_EQ(s.separated, 0);
  EXPECT_TRUE(s.SameEigenvalues());
  EXPECT_LE(WorstResidual<R>(a, n, s.wc, s.zc),
            std::max(WorstResidual<R>(a, n, s.w, s.z), EigenResidualThreshold<R>(n)));
}

}  // namespace

// The 1-D solver at 121 and 161 orders in 64 bit. With the LR method's eigenvectors the
// metallic lamellar grating gave R + T = 3.5 in TM at 161 orders.
namespace {

using namespace s1d;

Grating Metallic(double n, double k) {
  Grating g;
  g.layers = {Layer1D{0.1, {BlockFromIndex(0.5, n, k), BlockFromIndex(1.0, 1.0, 0.0)}}};
  g.nSub = 1.5;
  g.period = 0.5;
  return g;
}

Grating LosslessMetal() {
  Grating g = Metallic(1.0, 0.0);
  g.layers[0].blocks[0] = Block1D{0.5, -10.0, 0.0};  // eps = -10 exactly
  return g;
}

Incidence At(double alpha) {
  Incidence in;
  in.lambda = 0.633;
  in.theta = 20.0;
  in.alpha = alpha;
  return in;
}

}  // namespace

TEST(EigenRefineSolver, MetallicGratingsBehaveAtHighOrders) {
  Workspace1D<double> ws(80);
  const double ref = Solve(ws, 40, Metallic(0.2, 4.5), At(90.0)).ReflByOrder(0);
  for (int N : {60, 80}) {
    SCOPED_TRACE(testing::Message() << "N=" << N);
    const Result<double> absorbing = Solve(ws, N, Metallic(0.2, 4.5), At(90.0));
    EXPECT_GT(absorbing.sumR + absorbing.sumT, 0.9);
    EXPECT_LT(absorbing.sumR + absorbing.sumT, 1.0);
    EXPECT_NEAR(absorbing.ReflByOrder(0), ref, 5e-3);  // converging with the order
    const Result<double> lossless = Solve(ws, N, LosslessMetal(), At(90.0));
    EXPECT_NEAR(lossless.sumR + lossless.sumT, 1.0, 1e-10);
  }
  // TE, symmetric dielectric lamellar grating at normal incidence (before: 1 + 7e-8).
  Grating dielectric;
  dielectric.layers = {Lamellar(0.5, 0.5, 1.5, 0.0, 1.0, 0.0)};
  Incidence normal;
  normal.lambda = 0.7;
  normal.theta = 0.0;
  const Result<double> te = Solve(ws, 80, dielectric, normal);
  EXPECT_NEAR(te.sumR + te.sumT, 1.0, 1e-10);
}

// The conical core's eigenproblem (order 2a) uses the whole of its work vector for the
// check. A lossless grating in conical incidence, where the LR eigenvectors were off
// by 1e-7 of R + T at 21 and 31 orders.
TEST(EigenRefineSolver, ConicalLosslessGratingConservesEnergy) {
  Workspace1D<double> ws(15);
  Incidence in = At(20.0);
  in.phi = 30.0;
  in.beta = 10.0;
  for (int N : {10, 15}) {
    const Result<double> r = Solve(ws, N, LosslessMetal(), in);
    EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-11) << N;
  }
}

// Unpatterned stacks in conical incidence: every eigenvalue of a uniform layer is
// multiple (the two polarisations of each order, and at phi = 90 degrees the orders +m
// and -m), and the kernels' eigenvectors of some were dependent and of sizes up to
// 1e50: R and T were off by up to 1e41 before the checked solve separated them.
TEST(EigenRefineSolver, ConicalUniformStackGivesTheThinFilmResult) {
  Grating g;
  g.layers = {Homogeneous(0.21, 2.0), Homogeneous(0.13, 1.38), Homogeneous(0.05, 1.7, 0.3)};
  g.nSub = 1.52;
  g.kSub = 0.01;
  struct Case {
    double phi;
    int N;
  };
  Workspace1D<double> ws(7);
  const Case cases[] = {{15.0, 4}, {45.0, 3}, {89.0, 3}, {90.0, 5}, {120.0, 7}};
  for (const Case& c : cases) {
    for (bool tm : {false, true}) {
      SCOPED_TRACE(testing::Message() << "phi " << c.phi << " N " << c.N << " tm " << tm);
      Incidence in;
      in.lambda = 0.633;
      in.theta = 35.0;
      in.phi = c.phi;
      in.alpha = tm ? 90.0 : 0.0;
      const Result<double> r = Solve(ws, c.N, g, in);
      const Fresnel f = ThinFilm(g.layers, 1.0, 1.52, 0.01, 0.633, 35.0, tm);
      EXPECT_NEAR(r.ReflByOrder(0), f.R, 1e-12);
      EXPECT_NEAR(r.TransByOrder(0), f.T, 1e-12);
      EXPECT_NEAR(r.sumR, f.R, 1e-12);
      EXPECT_NEAR(r.sumT, f.T, 1e-12);
    }
  }
}

// The same in the crossed solver at azimuths where the orders (X, Y) and (X, -Y), or
// (X, Y) and (-X, Y), have equal eigenvalues (before: off by up to 6e21 at 45 degrees).
TEST(EigenRefineSolver, CrossedUniformStackGivesTheThinFilmResultAtSymmetricAzimuths) {
  sx::Grating g;
  g.layers = {UniformCrossedLayer(0.21, 2.0), UniformCrossedLayer(0.13, 1.38),
              UniformCrossedLayer(0.05, 1.7, 0.3)};
  g.nSub = 1.52;
  g.kSub = 0.01;
  const std::vector<Layer1D> film = {Homogeneous(0.21, 2.0), Homogeneous(0.13, 1.38),
                                     Homogeneous(0.05, 1.7, 0.3)};
  struct Case {
    double phi;
    int N;
  };
  WorkspaceCrossed<double> ws(3);
  for (const Case& c : {Case{45.0, 2}, Case{90.0, 3}, Case{180.0, 2}}) {
    for (bool tm : {false, true}) {
      SCOPED_TRACE(testing::Message() << "phi " << c.phi << " N " << c.N << " tm " << tm);
      const sx::Incidence in{0.633, 35.0, c.phi, tm ? 90.0 : 0.0, 0.0};
      const auto r = sx::Solve<double>(ws, c.N, g, in);
      const Fresnel f = ThinFilm(film, 1.0, 1.52, 0.01, 0.633, 35.0, tm);
      EXPECT_NEAR(r.Refl(0, 0), f.R, 1e-12);
      EXPECT_NEAR(r.Trans(0, 0), f.T, 1e-12);
      EXPECT_NEAR(r.sumR, f.R, 1e-12);
      EXPECT_NEAR(r.sumT, f.T, 1e-12);
    }
  }
}

// Lossless square pillars (0.5 um of n = 1.5, half the period wide, on a 1 um lattice)
// at 49 orders: at normal incidence 25 eigenvalues are double (the orders (X, Y) and
// (Y, X)); the LR method's nearly parallel vectors for them lost energy at 4e-11.
TEST(EigenRefineSolver, LosslessCrossedPillarsConserveEnergy) {
  sx::Grating g;
  g.layers = {sx::EdgeLayer(0.5, {0.25, 0.75, 1.0}, {0.25, 0.75, 1.0}, [](int i, int j) {
    return (i == 1 && j == 1) ? CellFromIndex(1.5, 0.0) : CellFromIndex(1.0, 0.0);
  })};
  g.periodX = g.periodY = 1.0;
  const int N = 3;
  WorkspaceCrossed<double> ws(N);
  for (const sx::Incidence& in :
       {sx::Incidence{0.8, 0.0, 0.0, 0.0, 0.0}, sx::Incidence{0.8, 20.0, 30.0, 45.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "theta " << in.theta);
    const auto r = sx::Solve<double>(ws, N, g, in);
    EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-13);
    EXPECT_GT(r.sumR, 1e-3);
  }
}

