// Residual check and inverse-iteration refinement of the LR eigenvectors, and what it
// does for the 1-D solver at high order counts.
#include "KernelTestUtil.h"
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
// case in which the LR eigenvectors lose their accuracy fastest with the order.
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

// The four kernel calls on a copy of a0, and the checked solve on another copy.
template <class R>
struct BothSolves {
  BothSolves(Complex<R>** a0, int n_)
      : n(n_), a(n_), z(n_), zc(n_), work(3 * n_, n_), w(n_), wc(n_), wv(3 * n_), scale(n_),
        intv(n_) {
    Copy<R>(a, a0, n, n);
    int low = 0, igh = 0;
    CBalance<R>(a, n, low, igh, scale);
    CHessenberg<R>(a, n, low, igh, intv);
    rc = CEigenLR<R>(a, n, low, igh, intv, w, z);
    CBalanceBack<R>(z, n, low, igh, scale);
    Copy<R>(a, a0, n, n);
    rcChecked = CEigenSolveChecked<R>(a, n, scale, intv, wc, zc, work, wv, &refined);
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
  int rc = -1, rcChecked = -1, refined = -1;
};

template <class R>
class EigenRefine : public ::testing::Test {};
TYPED_TEST_SUITE(EigenRefine, SolverRealTypes);

// Where the LR eigenvectors pass the check (small orders, and the lamellar matrix at 21
// orders), the checked solve gives the kernels' results bit for bit.
TYPED_TEST(EigenRefine, AccurateEigenvectorsAreLeftAsTheKernelsGaveThem) {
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

// The lamellar matrix at 81 to 161 orders: the LR eigenvectors fail the check (at 161
// orders by eight orders of magnitude); the refined ones pass it, or at 161 orders come
// within the error of the LR eigenvalues themselves (some 1e-10 of the norm), which the
// refinement does not change.
TEST(EigenRefineOrders, LamellarMatrixEigenvectorsAreRefinedAtHighOrders) {
  struct Case {
    int N;
    double plainAbove;    // the LR vectors' worst residual exceeds this
    double refinedBelow;  // the refined ones stay below this (0: the threshold)
  };
  for (const Case& c : {Case{40, 1e-10, 0.0}, Case{60, 1e-7, 0.0}, Case{80, 1e-4, 1e-9}}) {
    const int n = 2 * c.N + 1;
    SCOPED_TRACE(testing::Message() << "orders " << n);
    CMat<double> a(n);
    LamellarTE<double>(a, c.N);
    BothSolves<double> s(a, n);
    const double bound = c.refinedBelow > 0.0 ? c.refinedBelow : EigenResidualThreshold<double>(n);
    EXPECT_GT(WorstResidual<double>(a, n, s.w, s.z), c.plainAbove);
    EXPECT_LT(WorstResidual<double>(a, n, s.wc, s.zc), bound);
    EXPECT_GT(s.refined, 0);
    EXPECT_TRUE(s.SameEigenvalues());
  }
}

TEST(EigenRefineOrders, DoubleDoubleEigenvectorsAreRefinedToThePrecision) {
  const int N = 40, n = 2 * N + 1;
  CMat<dd_real> a(n);
  LamellarTE<dd_real>(a, N);
  BothSolves<dd_real> s(a, n);
  EXPECT_GT(WorstResidual<dd_real>(a, n, s.w, s.z), EigenResidualThreshold<dd_real>(n));
  EXPECT_LT(WorstResidual<dd_real>(a, n, s.wc, s.zc), EigenResidualThreshold<dd_real>(n));
  EXPECT_GT(s.refined, 0);
  EXPECT_TRUE(s.SameEigenvalues());
}

// The residual check may share its product among cores: the results do not depend on it.
TEST(EigenRefineOrders, ResultsDoNotDependOnTheParallelThreshold) {
  const int N = 40, n = 2 * N + 1;
  CMat<double> a(n);
  LamellarTE<double>(a, N);
  BothSolves<double> serial(a, n);
  // Low enough for the check's product (81^3 multiply-adds), not for the LR's loops.
  const double previous = SetSolverParallelThreshold(3e5);
  BothSolves<double> shared(a, n);
  SetSolverParallelThreshold(previous);
  ASSERT_GT(serial.refined, 0);
  EXPECT_EQ(serial.refined, shared.refined);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) ASSERT_TRUE(SameBits(serial.zc[i][j], shared.zc[i][j]));
}

// Eigenvectors spoilt on purpose (relative error 1e-5) are refined back through every
// path of the transformations: eigenvalues isolated by the balancing above and below
// the block, exchanges, power-of-two scales and the Hessenberg reduction's exchanges.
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
  CMat<R> a(n), z(n), work(3 * n, n);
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

}  // namespace

// The 1-D solver at 121 and 161 orders in 64 bit. Before the refinement the metallic
// lamellar grating gave R + T = 3.5 in TM at 161 orders.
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
