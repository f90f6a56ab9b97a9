// Runge-Kutta and Bulirsch-Stoer integration of y' = A y.
#include "KernelTestUtil.h"

#include "solver/LayerIntegration.h"

#include <vector>

namespace {

template <class R>
class Integration : public ::testing::Test {};
TYPED_TEST_SUITE(Integration, SolverRealTypes);

constexpr int kRK = 1;
constexpr int kBS = 2;
const int kSeq[12] = {0, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96};

// The caller's work: W with n + 8 rows of max(n, 7) elements, and the scale vector.
template <class R>
struct OdeWork {
  explicit OdeWork(int n_) : n(n_), W(n_ + 8, std::max(n_, 7)), yscal(n_) {}
  int Integrate(int method, Complex<R>* ystart, Complex<R>** A, R x1, R x2, R eps, R h1) {
    return COdeIntegrate<R>(n, method, ystart, yscal, W[1], W[2], W[3], W[4], W[5], A, W[6],
                            W[7], W[8], W, x1, x2, eps, h1);
  }
  int n;
  CMat<R> W;
  DVec<R> yscal;
};

template <class R>
void Derive(int n, Complex<R>** A, const Complex<R>* y, Complex<R>* f) {
  for (int i = 1; i <= n; ++i) {
    Complex<R> s = C<R>(0.0);
    for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(A[i][k], y[k]));
    f[i] = s;
  }
}

// A = P M P^-1 with M = diag([[a, b], [0, c]], [[d, e], [0, f]]) and P = I + E, E^2 = 0,
// so that exp(xA) = P exp(xM) (I - E) is known in closed form.
template <class R>
struct KnownSystem {
  static constexpr int n = 4;
  Complex<R> a = C<R>(0.0, 1.3), b = C<R>(0.8), c = C<R>(0.1, -0.7);
  Complex<R> d = C<R>(-0.2, 2.0), e = C<R>(0.0, 0.5), f = C<R>(0.3, -1.1);
  CMat<R> P{n}, Pinv{n}, A{n};

  KnownSystem() {
    for (int i = 1; i <= n; ++i) P[i][i] = Pinv[i][i] = C<R>(1.0);
    P[1][3] = C<R>(0.5);
    P[2][4] = C<R>(0.0, -0.25);
    Pinv[1][3] = Cneg(P[1][3]);
    Pinv[2][4] = Cneg(P[2][4]);
    CMat<R> M(n), t(n);
    Block(M, 0.0, true);
    NaiveProduct<R>(n, t, P, 0, 0, M, 0, 0);
    NaiveProduct<R>(n, A, t, 0, 0, Pinv, 0, 0);
  }
  // M itself (generator) or exp(xM).
  void Block(CMat<R>& m, double x, bool generator) const {
    auto fill = [&](int o, Complex<R> p, Complex<R> q, Complex<R> r) {
      if (generator) {
        m[o + 1][o + 1] = p;
        m[o + 1][o + 2] = q;
        m[o + 2][o + 2] = r;
        return;
      }
      const Complex<R> ep = Cexp(RCmul(R(x), p)), er = Cexp(RCmul(R(x), r));
      m[o + 1][o + 1] = ep;
      m[o + 2][o + 2] = er;
      m[o + 1][o + 2] = Cdiv(Cmul(q, Csub(ep, er)), Csub(p, r));
    };
    fill(0, a, b, c);
    fill(2, d, e, f);
  }
  // exp(xA).
  void Exp(double x, CMat<R>& out) const {
    CMat<R> m(n), t(n);
    Block(m, x, false);
    NaiveProduct<R>(n, t, P, 0, 0, m, 0, 0);
    NaiveProduct<R>(n, out, t, 0, 0, Pinv, 0, 0);
  }
};

// Integrates every unit start vector over [0, x] and returns the largest relative
// error against exp(xA); the columns go to cols.
template <class R>
double IntegrateColumns(const KnownSystem<R>& sys, int method, double x, R eps, double h1,
                        CMat<R>& cols, int* rc) {
  const int n = sys.n;
  OdeWork<R> work(n);
  CMat<R> ex(n);
  sys.Exp(x, ex);
  double worst = 0.0;
  *rc = 0;
  for (int k = 1; k <= n; ++k) {
    CVec<R> y(n);
    y[k] = C<R>(1.0);
    const int r = work.Integrate(method, y, sys.A, R(0.0), R(x), eps, R(h1));
    if (r != 0) *rc = r;
    R err(0.0), norm(0.0);
    for (int i = 1; i <= n; ++i) {
      cols[i][k] = y[i];
      err = err + Cnorm(Csub(y[i], ex[i][k]));
      norm = norm + Cnorm(ex[i][k]);
    }
    worst = std::max(worst, ToDouble(RSqrt(err / norm)));
  }
  return worst;
}

TYPED_TEST(Integration, BothMethodsReachTheRequestedErrorAndAgree) {
  using R = TypeParam;
  KnownSystem<R> sys;
  struct Case {
    int method;
    double eps;
  };
  // Runge-Kutta needs of the order of eps^(-1/5) steps: moderate requests only.
  const std::vector<Case> cases = std::is_same_v<R, double>
      ? std::vector<Case>{{kRK, 1e-9}, {kBS, 1e-9}, {kBS, 1e-13}}
      : std::is_same_v<R, dd_real>
          ? std::vector<Case>{{kRK, 1e-13}, {kBS, 1e-13}, {kBS, 1e-28}}
          : std::vector<Case>{{kRK, 1e-11}, {kBS, 1e-11}, {kBS, 1e-34}};
  for (double x : {1.5, -0.75}) {
    CMat<R> rk(sys.n), bs(sys.n);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "method " << c.method << " eps " << c.eps << " x " << x);
      CMat<R>& cols = c.method == kRK ? rk : bs;
      int rc = -9;
      const double err = IntegrateColumns(sys, c.method, x, R(c.eps), 0.5, cols, &rc);
      EXPECT_EQ(rc, 0);
      EXPECT_LE(err, c.eps);
      EXPECT_GT(err, 0.0);
      if (c.method == kBS && c.eps == cases[1].eps) {
        // Runge-Kutta and Bulirsch-Stoer at the same request agree.
        double diff = 0.0;
        for (int i = 1; i <= sys.n; ++i)
          for (int j = 1; j <= sys.n; ++j)
            diff = std::max(diff, ToDouble(Cabs(Csub(rk[i][j], bs[i][j]))));
        EXPECT_LE(diff, 2 * c.eps);
      }
    }
  }
}

TYPED_TEST(Integration, ZeroMatrixAcceptsTheFirstStep) {
  using R = TypeParam;
  const int n = 3;
  CMat<R> A(n), W(n + 8, 7);
  DVec<R> yscal(n);
  for (int i = 1; i <= n; ++i) yscal[i] = R(1.0);
  CVec<R> y(n), dydx(n);
  for (int i = 1; i <= n; ++i) y[i] = C<R>(i, -i);
  const R htry(0.25);

  R x(0.0), hnext(0.0);
  EXPECT_EQ(CRKStepControl<R>(n, y, dydx, x, yscal, W[3], W[4], W[5], hnext, A, W[6], W[7],
                              W[8], htry, R(1e-8)),
            0);
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(hnext, 1.0);  // errmax = 0: 4h
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], C<R>(i, -i)));

  x = R(0.0);
  EXPECT_EQ(CBSStep<R>(n, y, dydx, x, yscal, W[3], W[4], hnext, A, W[6], W[7], W, htry,
                       R(1e-8)),
            0);
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(hnext, 0.5);  // accepted after the fourth sequence: 2h
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], C<R>(i, -i)));

  // The driver clamps the first trial step (10) to the interval: one step.
  for (int method : {kRK, kBS}) {
    OdeWork<R> work(n);
    PumpCounter pumps;
    EXPECT_EQ(work.Integrate(method, y, A, R(0.0), R(0.5), R(1e-8), R(10.0)), 0);
    EXPECT_EQ(PumpCounter::count, 1);
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], C<R>(i, -i)));
  }
}

// A small oscillating system for the step-control cases.
template <class R>
void SmallSystem(CMat<R>& A, CVec<R>& y, DVec<R>& yscal) {
  A[1][1] = C<R>(0.0, 2.0);
  A[1][2] = C<R>(0.5);
  A[2][1] = C<R>(-0.5, 0.25);
  A[2][2] = C<R>(-0.1, -1.0);
  y[1] = C<R>(1.0);
  y[2] = C<R>(0.0, 1.0);
  yscal[1] = R(1.0);
  yscal[2] = R(1.5);
}

template <class R>
R MaxScaled(int n, const Complex<R>* e, const R* yscal) {
  R m(0.0);
  for (int i = 1; i <= n; ++i) {
    const R t = Cabs(CdivR(e[i], yscal[i]));
    if (t > m) m = t;
  }
  return m;
}

TYPED_TEST(Integration, RungeKuttaStepControl) {
  using R = TypeParam;
  const int n = 2;
  CMat<R> A(n), W(8, n);
  CVec<R> y0(n), d0(n), half(n), dhalf(n), two(n), full(n), diff(n);
  DVec<R> yscal(n);
  SmallSystem(A, y0, yscal);
  Derive<R>(n, A, y0, d0);
  const R h(0.4);
  const R hh = 0.5 * h;
  // Two half steps and one full step, as the step control takes them.
  CRK4Step<R>(n, y0, d0, half, A, W[6], W[7], W[8], hh);
  Derive<R>(n, A, half, dhalf);
  CRK4Step<R>(n, half, dhalf, two, A, W[6], W[7], W[8], hh);
  CRK4Step<R>(n, y0, d0, full, A, W[6], W[7], W[8], h);
  for (int i = 1; i <= n; ++i) diff[i] = Csub(two[i], full[i]);
  const R err = MaxScaled<R>(n, diff, yscal);
  ASSERT_GT(err, 0.0);

  struct Case {
    const char* what;
    R eps;
    bool accepted;
    R hnext;
  };
  const R fcor(0.066666666666);
  const R above = err / R(0.0007);  // errmax just above 0.0006
  const Case cases[] = {
      {"errmax exactly 1 is accepted", err, true, R(0.9 * h * RExp(-0.2 * RLog(R(err / err))))},
      {"errmax above 1 is rejected", R(err * (R(1.0) - 8 * Eps<R>())), false, R(0.0)},
      {"errmax below 0.0006 grows 4x", R(err / R(0.0005)), true, R(4.0 * h)},
      {"errmax above 0.0006", above, true, R(0.9 * h * RExp(-0.2 * RLog(R(err / above))))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CVec<R> y(n), dydx(n);
    for (int i = 1; i <= n; ++i) {
      y[i] = y0[i];
      dydx[i] = d0[i];
    }
    R x(0.0), hnext(0.0);
    ASSERT_EQ(CRKStepControl<R>(n, y, dydx, x, yscal, W[3], W[4], W[5], hnext, A, W[6], W[7],
                                W[8], h, c.eps),
              0);
    if (c.accepted) {
      EXPECT_TRUE(SameBits(x, h));
      EXPECT_TRUE(SameBits(hnext, c.hnext));
      // The accepted state carries the correction 0.066666666666 (two halves - one full).
      for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], Cadd(two[i], RCmul(fcor, diff[i]))));
    } else {
      EXPECT_LT(x, h);  // the step was shrunk and retried
      EXPECT_GT(x, 0.0);
    }
  }
}

TYPED_TEST(Integration, BulirschStoerAcceptanceAndNextStep) {
  using R = TypeParam;
  const int n = 2;
  CMat<R> A(n), Wt(n + 8, 7), W(n + 8, 7);
  CVec<R> y0(n), d0(n), yseq(n), yz(n), yerr(n);
  DVec<R> yscal(n);
  SmallSystem(A, y0, yscal);
  Derive<R>(n, A, y0, d0);
  const R h(1.2);
  // The scaled error estimate after each sequence of the first attempt.
  R err[12];
  for (int i = 1; i <= 11; ++i) {
    CMidpointSteps<R>(n, y0, d0, kSeq[i], yseq, A, h);
    const R q = h / static_cast<double>(kSeq[i]);
    CRationalExtrap<R>(i, yseq, n, Wt, q * q, yz, yerr);
    err[i] = MaxScaled<R>(n, yerr, yscal);
  }
  struct Case {
    int accept;  // sequence that first passes
    R hnext;
  };
  const Case cases[] = {{4, R(h * 16.0 / 8.0)}, {5, R(h * 16.0 / 12.0)}, {6, h},
                        {7, R(0.95 * h)},       {8, R(h * 16.0 / 32.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    R prevMin = err[4];
    for (int i = 4; i < c.accept; ++i) prevMin = prevMin < err[i] ? prevMin : err[i];
    if (c.accept > 4) {
      ASSERT_LT(err[c.accept], prevMin) << "errors must fall for this case";
    }
    // errmax = err / eps: exactly 1 at the earlier sequences is not accepted.
    const R eps = c.accept == 4 ? R(err[4] * (R(1.0) + 8 * Eps<R>())) : prevMin;
    CVec<R> y(n), dydx(n);
    for (int i = 1; i <= n; ++i) {
      y[i] = y0[i];
      dydx[i] = d0[i];
    }
    R x(0.0), hnext(0.0);
    ASSERT_EQ(CBSStep<R>(n, y, dydx, x, yscal, W[3], W[4], hnext, A, W[6], W[7], W, h, eps), 0);
    EXPECT_TRUE(SameBits(x, h));
    EXPECT_TRUE(SameBits(hnext, c.hnext));
  }
}

// With a zero relative error no Bulirsch-Stoer sequence passes (errmax is infinite or
// not a number): the step is divided by 8 until x + h = x, and the result is -1.
TYPED_TEST(Integration, BulirschStoerStepSizeUnderflowLeavesTheStartVector) {
  using R = TypeParam;
  const int n = 2;
  CMat<R> A(n);
  CVec<R> y0(n), y(n);
  DVec<R> yscal(n);
  SmallSystem(A, y0, yscal);
  for (int i = 1; i <= n; ++i) y[i] = y0[i];
  OdeWork<R> work(n);
  EXPECT_EQ(work.Integrate(kBS, y, A, R(0.0), R(1.0), R(0.0), R(1.0)), -1);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], y0[i]));
}

// Far from 0, a 64-bit h is lost against x long before the error meets the request.
// (An extended x + h keeps a tiny h in its lower components, so there the test only
// fires when h itself vanishes.)
TEST(Integration64, StepSizeUnderflowLeavesTheStartVector) {
  using R = double;
  const int n = 2;
  CMat<R> A(n);
  CVec<R> y0(n), y(n);
  DVec<R> yscal(n);
  SmallSystem(A, y0, yscal);
  for (int method : {kRK, kBS}) {
    SCOPED_TRACE(method);
    for (int i = 1; i <= n; ++i) y[i] = y0[i];
    OdeWork<R> work(n);
    EXPECT_EQ(work.Integrate(method, y, A, 1e10, 1e10 + 1.0, 1e-300, 1.0), -1);
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(y[i], y0[i]));
  }
}

TYPED_TEST(Integration, TooManyStepsReturnsTwo) {
  using R = TypeParam;
  const int n = 1;
  CMat<R> A(n);
  A[1][1] = C<R>(0.0, 1000.0);
  CVec<R> y(n);
  y[1] = C<R>(1.0, 0.5);
  OdeWork<R> work(n);
  PumpCounter pumps;
  EXPECT_EQ(work.Integrate(kRK, y, A, R(0.0), R(100.0), R(1e-10), R(1.0)), 2);
  EXPECT_EQ(PumpCounter::count, 9999);
  EXPECT_TRUE(SameBits(y[1], C<R>(1.0, 0.5)));
}

TYPED_TEST(Integration, MidpointAndExtrapolation) {
  using R = TypeParam;
  // One midpoint substep on y' = a y: y (1 + ah + (ah)^2 / 2).
  CMat<R> A(1);
  A[1][1] = C<R>(0.5, 1.0);
  CVec<R> y(1), d(1), out(1);
  y[1] = C<R>(2.0);
  d[1] = Cmul(A[1][1], y[1]);
  const R h(0.125);
  CMidpointSteps<R>(1, y, d, 1, out, A, h);
  const Complex<R> ah = RCmul(h, A[1][1]);
  const Complex<R> want =
      Cmul(y[1], Cadd(Cadd(C<R>(1.0), ah), RCmul(0.5, Cmul(ah, ah))));
  EXPECT_LE(ToDouble(Cabs(Csub(out[1], want))), 8 * Eps<R>());

  // The rational extrapolation of f(x) = (1 + 2x) / (1 + 3x) at the Bulirsch-Stoer
  // points reaches f(0) = 1.
  CMat<R> W(9, 7);
  CVec<R> yz(1), dy(1), est(1);
  for (int i = 1; i <= 6; ++i) {
    const R x = R(1.0 / kSeq[i]) * R(1.0 / kSeq[i]);
    est[1] = Complex<R>{(1.0 + 2.0 * x) / (1.0 + 3.0 * x), R(0.0)};
    CRationalExtrap<R>(i, est, 1, W, x, yz, dy);
    if (i == 1) {
      EXPECT_TRUE(SameBits(yz[1], est[1]));
      EXPECT_TRUE(SameBits(dy[1], est[1]));
      EXPECT_TRUE(SameBits(W[9][1], est[1]));
    }
  }
  EXPECT_LE(ToDouble(Cabs(Csub(yz[1], C<R>(1.0)))), 16 * Eps<R>());
}

}  // namespace
