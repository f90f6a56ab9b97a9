// Toeplitz solve, LU factorisation and substitution, the star product of layers and the
// layers' scattering matrices.
#include "KernelTestUtil.h"

#include "solver/EigenRefine.h"
#include "solver/LinearKernels.h"
#include "solver/SolveCodes.h"

#include <string>
#include <vector>

namespace {

template <class R>
class Linear : public ::testing::Test {};
TYPED_TEST_SUITE(Linear, SolverRealTypes);

template <class R>
int PropertyOrder(int d, int dd, int qd) {
  return std::is_same_v<R, double> ? d : std::is_same_v<R, dd_real> ? dd : qd;
}

// ---- Toeplitz --------------------------------------------------------------------

// Inverse of the Toeplitz matrix T[i][j] = r[n + i - j], column by column.
template <class R>
void ToeplitzInverse(const CVec<R>& r, int n, CMat<R>& x) {
  CVec<R> col(n), g(n), h(n);
  DVec<R> y(n);
  for (int k = 1; k <= n; ++k) {
    for (int i = 1; i <= n; ++i) y[i] = R(0.0);
    y[k] = R(1.0);
    CToeplz<R>(r, col, y, n, g, h);
    for (int i = 1; i <= n; ++i) x[i][k] = col[i];
  }
}

TYPED_TEST(Linear, ToeplitzInverseReproducesTheIdentity) {
  using R = TypeParam;
  for (int n : {1, 2, 3, PropertyOrder<R>(25, 12, 7)}) {
    SCOPED_TRACE(n);
    CVec<R> r(2 * n - 1);
    std::mt19937_64 rng(900 + n);
    for (int k = 1; k <= 2 * n - 1; ++k) r[k] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
    r[n] = CaddR(r[n], 2.0 * n);  // well away from singular leading minors
    CMat<R> x(n), t(n), p(n);
    ToeplitzInverse(r, n, x);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) t[i][j] = r[n + i - j];
    NaiveProduct<R>(n, p, t, 0, 0, x, 0, 0);
    double worst = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        worst = std::max(worst, ToDouble(Cabs(Csub(p[i][j], C<R>(i == j ? 1.0 : 0.0)))));
    EXPECT_LE(worst, 10.0 * n * Eps<R>());
  }
}

TYPED_TEST(Linear, ToeplitzOfOrderOneLeavesTheWorkVectors) {
  using R = TypeParam;
  CVec<R> r(1), x(1), g(1), h(1);
  DVec<R> y(1);
  r[1] = C<R>(0.0, 4.0);
  y[1] = R(2.0);
  g[1] = C<R>(7.0);
  h[1] = C<R>(8.0);
  CToeplz<R>(r, x, y, 1, g, h);
  EXPECT_EQ(x[1].re, 0.0);
  EXPECT_EQ(x[1].im, -0.5);
  EXPECT_EQ(g[1].re, 7.0);
  EXPECT_EQ(h[1].re, 8.0);
}

TYPED_TEST(Linear, ToeplitzWithZeroDiagonalReturnsSilently) {
  using R = TypeParam;
  const int n = 3;
  CVec<R> r(2 * n - 1), x(n), g(n), h(n);
  DVec<R> y(n);
  for (int k = 1; k <= 2 * n - 1; ++k) r[k] = C<R>(k);
  r[n] = C<R>(0.0);
  y[1] = R(1.0);
  for (int i = 1; i <= n; ++i) x[i] = C<R>(-1.0, i);
  testing::internal::CaptureStderr();
  CToeplz<R>(r, x, y, n, g, h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(SameBits(x[i], C<R>(-1.0, i)));
}

TYPED_TEST(Linear, ToeplitzFatalErrors) {
  using R = TypeParam;
  struct Case {
    int n;
    const char* text;
  };
  const Case cases[] = {{0, "CToeplz - failure"},
                        {-1, "CToeplz - failure"},
                        {3, "CToeplz-1 fails with singularity"},
                        {2, "CToeplz-1 fails with singularity"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const int m = std::max(c.n, 1);
    CVec<R> r(2 * m - 1), x(m), g(m), h(m);
    DVec<R> y(m);
    for (int k = 1; k <= 2 * m - 1; ++k) r[k] = C<R>(1.0);  // r[n-1] = r[n] = r[n+1] = 1
    y[1] = R(1.0);
    testing::internal::CaptureStderr();
    try {
      CToeplz<R>(r, x, y, c.n, g, h);
      ADD_FAILURE() << "no error";
    } catch (const SolverError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
  }
}

// ---- LU ------------------------------------------------------------------------

// Inverse columns of a (factored in place) into x.
template <class R>
void LUInverse(CMat<R>& a, int n, CMat<R>& x) {
  DVec<R> indx(n), vv(n);
  CVec<R> b(n);
  CLUDecomp<R>(a, n, indx, vv);
  for (int k = 1; k <= n; ++k) {
    for (int i = 1; i <= n; ++i) b[i] = C<R>(0.0);
    b[k] = C<R>(1.0);
    CLUBackSub<R>(a, n, indx, b);
    for (int i = 1; i <= n; ++i) x[i][k] = b[i];
  }
}

TYPED_TEST(Linear, LUInverseReproducesTheIdentity) {
  using R = TypeParam;
  for (int n : {1, 2, 5, PropertyOrder<R>(40, 20, 10)}) {
    SCOPED_TRACE(n);
    CMat<R> a(n), f(n), x(n), p(n);
    FillRandom<R>(a, n, n, 300 + n);
    Copy<R>(f, a, n, n);
    PumpCounter pumps;
    LUInverse(f, n, x);
    EXPECT_EQ(PumpCounter::count, 1);
    NaiveProduct<R>(n, p, a, 0, 0, x, 0, 0);
    R err(0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) err = err + Cnorm(Csub(p[i][j], C<R>(i == j ? 1.0 : 0.0)));
    const double rel = ToDouble(RSqrt(err) / (FrobNorm<R>(a, n, n) * FrobNorm<R>(x, n, n)));
    EXPECT_LE(rel, 10.0 * n * Eps<R>());
  }
}

TYPED_TEST(Linear, LUOfZeroMatrixPivotsOnTheLastRowsWithTinyPivots) {
  using R = TypeParam;
  const int n = 3;
  CMat<R> a(n);
  DVec<R> indx(n), vv(n);
  testing::internal::CaptureStderr();
  CLUDecomp<R>(a, n, indx, vv);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int j = 1; j <= n; ++j) {
    EXPECT_EQ(vv[j], 1.0);
    EXPECT_TRUE(SameBits(indx[j], R(3.0)));
    EXPECT_TRUE(SameBits(a[j][j], C<R>(1e-40)));
  }
  // A zero right-hand side gives zeros.
  CVec<R> b(n);
  CLUBackSub<R>(a, n, indx, b);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(CisZero(b[i]));
}

TYPED_TEST(Linear, LUTiesGoToTheLaterRowAndSingularStaysFinite) {
  using R = TypeParam;
  struct Case {
    double a11, a12, a21, a22;
    int indx1;
  };
  const Case cases[] = {{1, 1, 1, 1, 2},    // equal scaled candidates: later row
                        {1, 2, 2, 4, 2},    // singular, tie again
                        {4, 1, 1, 2, 1}};   // 4 * 1/4 = 1 > 1 * 1/2: first row
  for (const auto& c : cases) {
    CMat<R> a(2);
    a[1][1] = C<R>(c.a11);
    a[1][2] = C<R>(c.a12);
    a[2][1] = C<R>(c.a21);
    a[2][2] = C<R>(c.a22);
    DVec<R> indx(2), vv(2);
    CLUDecomp<R>(a, 2, indx, vv);
    EXPECT_EQ(ToIndex(indx[1]), c.indx1);
    CVec<R> b(2);
    b[1] = C<R>(1.0);
    CLUBackSub<R>(a, 2, indx, b);
    for (int i = 1; i <= 2; ++i) EXPECT_TRUE(std::isfinite(ToDouble(b[i].re)));
  }
}

// ---- star product ----------------------------------------------------------------

template <class R>
void FillLayer(CMat<R>& s, int n, std::uint64_t seed, double scale) {
  FillRandom<R>(s, 2 * n, 2 * n, seed);
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) s[i][j] = RCmul(scale, s[i][j]);
}

template <class R>
void StarStep(CMat<R>& a, CMat<R>& b, int n) {
  CMat<R> c(3 * n);
  DVec<R> indx(n), vv(n);
  CVec<R> w(n);
  LayerRecursionStep<R>(n, a, b, c, indx, vv, w);
}

// Gauss-Jordan inverse with partial pivoting (an independent reference).
template <class R>
void GaussJordanInverse(CMat<R>& m, int n, CMat<R>& inv) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) inv[i][j] = C<R>(i == j ? 1.0 : 0.0);
  for (int c = 1; c <= n; ++c) {
    int p = c;
    for (int i = c + 1; i <= n; ++i)
      if (Cabs(m[i][c]) > Cabs(m[p][c])) p = i;
    std::swap(m.m[p], m.m[c]);
    std::swap(inv.m[p], inv.m[c]);
    const Complex<R> d = m[c][c];
    for (int j = 1; j <= n; ++j) {
      m[c][j] = Cdiv(m[c][j], d);
      inv[c][j] = Cdiv(inv[c][j], d);
    }
    for (int i = 1; i <= n; ++i) {
      if (i == c) continue;
      const Complex<R> f = m[i][c];
      for (int j = 1; j <= n; ++j) {
        m[i][j] = Csub(m[i][j], Cmul(f, m[c][j]));
        inv[i][j] = Csub(inv[i][j], Cmul(f, inv[c][j]));
      }
    }
  }
}

TYPED_TEST(Linear, StarProductMatchesTheDirectFormula) {
  using R = TypeParam;
  const int n = PropertyOrder<R>(10, 6, 4);
  CMat<R> a(2 * n), b(2 * n), a0(2 * n), b0(2 * n);
  FillLayer(a, n, 501, 0.3);
  FillLayer(b, n, 502, 0.3);
  Copy<R>(a0, a, 2 * n, 2 * n);
  Copy<R>(b0, b, 2 * n, 2 * n);
  PumpCounter pumps;
  StarStep(a, b, n);
  EXPECT_EQ(PumpCounter::count, 4);  // two factorisations and two of its own
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) EXPECT_TRUE(SameBits(b[i][j], b0[i][j]));  // B unchanged

  // P = (I - A12 B21)^-1, Q = (I - B21 A12)^-1.
  CMat<R> m(n), p(n), q(n), t1(n), t2(n), t3(n);
  auto identityMinus = [&](Complex<R>** x, int xr, int xc, Complex<R>** y, int yr, int yc) {
    NaiveProduct<R>(n, m, x, xr, xc, y, yr, yc);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) m[i][j] = Csub(C<R>(i == j ? 1.0 : 0.0), m[i][j]);
  };
  identityMinus(a0, 0, n, b0, n, 0);
  GaussJordanInverse(m, n, p);
  identityMinus(b0, n, 0, a0, 0, n);
  GaussJordanInverse(m, n, q);
  double worst = 0.0;
  auto compare = [&](Complex<R>** want, int r0, int c0, Complex<R>** add, int ar, int ac) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        Complex<R> w = want[i][j];
        if (add) w = Cadd(w, add[ar + i][ac + j]);
        worst = std::max(worst, ToDouble(Cabs(Csub(a[r0 + i][c0 + j], w))));
      }
  };
  NaiveProduct<R>(n, t1, b0, 0, 0, p, 0, 0);  // B11 P
  NaiveProduct<R>(n, t2, t1, 0, 0, a0, 0, 0);  // B11 P A11
  compare(t2, 0, 0, nullptr, 0, 0);
  NaiveProduct<R>(n, t2, t1, 0, 0, a0, 0, n);  // B11 P A12
  NaiveProduct<R>(n, t3, t2, 0, 0, b0, n, n);  // B11 P A12 B22
  compare(t3, 0, n, b0, 0, n);
  NaiveProduct<R>(n, t1, a0, n, n, q, 0, 0);  // A22 Q
  NaiveProduct<R>(n, t2, t1, 0, 0, b0, n, 0);  // A22 Q B21
  NaiveProduct<R>(n, t3, t2, 0, 0, a0, 0, 0);  // A22 Q B21 A11
  compare(t3, n, 0, a0, n, 0);
  NaiveProduct<R>(n, t2, t1, 0, 0, b0, n, n);  // A22 Q B22
  compare(t2, n, n, nullptr, 0, 0);
  EXPECT_LE(worst, 20.0 * n * Eps<R>());
}

TYPED_TEST(Linear, StarProductWithoutReflectionsMultipliesTransmissions) {
  using R = TypeParam;
  const int n = 5;
  CMat<R> a(2 * n), b(2 * n), a0(2 * n);
  FillLayer(a, n, 601, 1.0);
  FillLayer(b, n, 602, 1.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      a[i][n + j] = C<R>(0.0);  // A12 = 0
      b[n + i][j] = C<R>(0.0);  // B21 = 0
    }
  Copy<R>(a0, a, 2 * n, 2 * n);
  StarStep(a, b, n);
  CMat<R> t(n);
  // The products to rounding (BLAS may fuse and reorder), the copies exactly.
  const double tol = 10.0 * n * Eps<R>();
  NaiveProduct<R>(n, t, b, 0, 0, a0, 0, 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      EXPECT_LE(ToDouble(Cabs(Csub(a[i][j], t[i][j]))), tol);  // A11' = B11 A11
      EXPECT_TRUE(SameBits(a[i][n + j], b[i][n + j]));  // A12' = B12
      EXPECT_TRUE(SameBits(a[n + i][j], a0[n + i][j]));  // A21' = A21
    }
  NaiveProduct<R>(n, t, a0, n, n, b, n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      EXPECT_LE(ToDouble(Cabs(Csub(a[n + i][n + j], t[i][j]))), tol);  // A22' = A22 B22
    }
}

TYPED_TEST(Linear, StarProductWithAnEmptyLayerKeepsTheStack) {
  using R = TypeParam;
  const int n = 4;
  CMat<R> a(2 * n), id(2 * n), a0(2 * n);
  FillLayer(a, n, 701, 0.5);
  Copy<R>(a0, a, 2 * n, 2 * n);
  for (int i = 1; i <= 2 * n; ++i) id[i][i] = C<R>(1.0);  // full transmission, no reflection
  StarStep(a, id, n);
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) {
      EXPECT_EQ(a[i][j].re, a0[i][j].re);
      EXPECT_EQ(a[i][j].im, a0[i][j].im);
    }
}

TYPED_TEST(Linear, StarProductIsAssociative) {
  using R = TypeParam;
  const int n = PropertyOrder<R>(8, 5, 3);
  CMat<R> a(2 * n), b(2 * n), c(2 * n), left(2 * n), bc(2 * n);
  FillLayer(a, n, 801, 0.4);
  FillLayer(b, n, 802, 0.4);
  FillLayer(c, n, 803, 0.4);
  Copy<R>(left, a, 2 * n, 2 * n);
  StarStep(left, b, n);
  StarStep(left, c, n);  // (A * B) * C
  Copy<R>(bc, b, 2 * n, 2 * n);
  StarStep(bc, c, n);
  StarStep(a, bc, n);  // A * (B * C)
  double worst = 0.0;
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) worst = std::max(worst, ToDouble(Cabs(Csub(a[i][j], left[i][j]))));
  EXPECT_LE(worst, 50.0 * n * Eps<R>());
}

// ---- layer matrix of the modes ---------------------------------------------------

// ---- Layers as scattering matrices of power waves -----------------------------------

// C applied to a vector of H components (see PowerBasis).
template <class R>
Complex<R> CTimes(PowerBasis basis, int n, const CMat<R>& h, int i, int j) {
  if (basis == PowerBasis::kTE) return Cneg(h[i][j]);
  if (basis == PowerBasis::kTM) return h[i][j];
  const int half = n / 2;
  return i <= half ? h[half + i][j] : Cneg(h[i - half][j]);
}

// The scattering matrix by its definition: the modes (W, V) with amplitudes c1 (down,
// amplitude 1 at the top) and c2 (up, 1 at the bottom), X = e^(-h q); the fields at both
// faces, their waves u = E + C H and d = E - C H, and S = (u_top, d_bottom) (u_bottom,
// d_top)^-1, by Gauss-Jordan.
template <class R>
void DirectLayerScattering(int n, const CMat<R>& w, const CMat<R>& v, const CVec<R>& x,
                           PowerBasis basis, CMat<R>& want) {
  // Faces: E_top = W c1 + W X c2, H_top = V c1 - V X c2,
  //        E_bottom = W X c1 + W c2, H_bottom = V X c1 - V c2.
  CMat<R> et(n, 2 * n), ht(n, 2 * n), eb(n, 2 * n), hb(n, 2 * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      et[i][j] = w[i][j];
      et[i][n + j] = Cmul(w[i][j], x[j]);
      ht[i][j] = v[i][j];
      ht[i][n + j] = Cneg(Cmul(v[i][j], x[j]));
      eb[i][j] = Cmul(w[i][j], x[j]);
      eb[i][n + j] = w[i][j];
      hb[i][j] = Cmul(v[i][j], x[j]);
      hb[i][n + j] = Cneg(v[i][j]);
    }
  CMat<R> in(2 * n), out(2 * n), inv(2 * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 2 * n; ++j) {
      in[i][j] = Cadd(eb[i][j], CTimes(basis, n, hb, i, j));       // u bottom
      in[n + i][j] = Csub(et[i][j], CTimes(basis, n, ht, i, j));   // d top
      out[i][j] = Cadd(et[i][j], CTimes(basis, n, ht, i, j));      // u top
      out[n + i][j] = Csub(eb[i][j], CTimes(basis, n, hb, i, j));  // d bottom
    }
  GaussJordanInverse(in, 2 * n, inv);
  NaiveProduct<R>(2 * n, want, out, 0, 0, inv, 0, 0);
}

// The layer's matrix from its modes (W, and the H part as q V or as V / q, with the
// eigenvalues q^2) against the definition, for phases of every kind a layer gives:
// evanescent, propagating (below and beyond a quarter wave, where the other branch of
// the weights is taken), lossy, very thin; in every power basis.
TYPED_TEST(Linear, LayerScatteringMatchesItsDefinition) {
  using R = TypeParam;
  const int n = PropertyOrder<R>(8, 6, 4);
  struct Case {
    const char* name;
    double re, im;  // q_j: this value turned by 0.01 j radians
    double h;
  };
  const Case cases[] = {{"evanescent", 3.0, 0.0, 5.0},
                        {"propagating, short of a quarter wave", 0.0, 1.0, 0.8},
                        {"propagating, beyond a quarter wave", 0.0, 1.0, 2.5},
                        {"lossy", 0.3, 1.5, 1.7},
                        {"very thin", 1.0, 1.0, 1e-7}};
  CMat<R> w(n), v(n);
  FillRandom<R>(w, n, n, 901);
  FillRandom<R>(v, n, n, 902);
  for (int i = 1; i <= n; ++i) {  // W and V well conditioned
    w[i][i] = Cadd(w[i][i], C<R>(2.0 * n));
    v[i][i] = Cadd(v[i][i], C<R>(-1.5 * n));
  }
  for (PowerBasis basis : {PowerBasis::kTE, PowerBasis::kTM, PowerBasis::kXY}) {
    for (const Case& c : cases) {
      for (bool vOverQ : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << ", basis " << static_cast<int>(basis)
                                        << (vOverQ ? ", V / q" : ", q V"));
        CVec<R> q(n), lambda(n), x(n);
        CMat<R> z(2 * n, n);
        for (int j = 1; j <= n; ++j) {
          const double t = 0.01 * j;
          q[j] = Cmul(Complex<R>{R(c.re), R(c.im)}, Complex<R>{R(std::cos(t)), R(std::sin(t))});
          lambda[j] = Cmul(q[j], q[j]);
          x[j] = Cexp(RCmul(R(-c.h), q[j]));
          for (int i = 1; i <= n; ++i) {
            z[i][j] = w[i][j];
            z[n + i][j] = vOverQ ? Cdiv(v[i][j], q[j]) : Cmul(v[i][j], q[j]);
          }
        }
        CMat<R> want(2 * n), t(2 * n), f(2 * n, n);
        DVec<R> indx(2 * n), scale(2 * n);
        DirectLayerScattering<R>(n, w, v, x, basis, want);
        EigenLayerScattering<R>(n, z, lambda, R(c.h), basis, vOverQ, t, f, indx, scale);
        double worst = 0.0;
        for (int i = 1; i <= 2 * n; ++i)
          for (int j = 1; j <= 2 * n; ++j)
            worst = std::max(worst, ToDouble(Cabs(Csub(t[i][j], want[i][j]))));
        EXPECT_LE(worst, 1e4 * n * Eps<R>() * ToDouble(FrobNorm<R>(want, 2 * n, 2 * n)));
      }
    }
  }
}

// A mode with q = 0 (H part q V = R W fixed, as for a mode grazing inside its layer) gives
// the limit of its neighbours q^2 = +-1e-12 (1 + i), and a layer of no thickness passes
// everything through.
TYPED_TEST(Linear, LayerScatteringIsContinuousAtAGrazingModeAndEmptyAtNoThickness) {
  using R = TypeParam;
  const int n = 4;
  CMat<R> z(2 * n, n);
  FillRandom<R>(z, 2 * n, n, 31);
  for (int i = 1; i <= n; ++i) {
    z[i][i] = Cadd(z[i][i], C<R>(2.0 * n));
    z[n + i][i] = Cadd(z[n + i][i], C<R>(-1.5 * n));
  }
  auto layer = [&](const Complex<R>& lambda1, double h, CMat<R>& t) {
    CVec<R> lambda(n);
    lambda[1] = lambda1;
    for (int j = 2; j <= n; ++j) lambda[j] = Complex<R>{R(-1.0 - 0.3 * j), R(0.1 * j)};
    CMat<R> f(2 * n, n);
    DVec<R> indx(2 * n), scale(2 * n);
    EigenLayerScattering<R>(n, z, lambda, R(h), PowerBasis::kXY, false, t, f, indx, scale);
  };
  CMat<R> at(2 * n), below(2 * n), above(2 * n), empty(2 * n);
  layer(Complex<R>{R(0.0), R(0.0)}, 1.3, at);
  layer(Complex<R>{R(-1e-12), R(-1e-12)}, 1.3, below);
  layer(Complex<R>{R(1e-12), R(1e-12)}, 1.3, above);
  layer(Complex<R>{R(0.0), R(0.0)}, 0.0, empty);
  double jump = 0.0, notEmpty = 0.0;
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) {
      const Complex<R> mean = RCmul(0.5, Cadd(below[i][j], above[i][j]));
      // Not std::max: a NaN must not be passed over.
      const double d = ToDouble(Cabs(Csub(at[i][j], mean)));
      if (!(d <= jump)) jump = d;
      const Complex<R> id = C<R>((i == j) ? 1.0 : 0.0);
      const double e = ToDouble(Cabs(Csub(empty[i][j], id)));
      if (!(e <= notEmpty)) notEmpty = e;
    }
  EXPECT_LT(jump, 1e-20 + 1e3 * Eps<R>());
  EXPECT_EQ(notEmpty, 0.0);
}

// The layer's matrix from two sets of modes (LinearKernels.h): the even part from the
// modes W of A = P R (H parts R W), the odd part from the modes V of B = R P (as [P V; V]
// in the V / q form), for P and R in the cores' layout (R with diagonal blocks R11, R22).
// It is the one-set matrix for a random layer, and where R W = 0 for a mode of A with
// q = 0 (a TE-like mode grazing inside the layer, whose odd column from W alone is
// 0 / 0) it is finite and the limit of its neighbours, thin or thick.
TYPED_TEST(Linear, LayerPartsFromTheModesOfRPGiveTheLayerAndItsGrazingLimit) {
  using R = TypeParam;
  const int n = 6, a = 3;
  CMat<R> s(2 * n), t1(2 * n), t2(2 * n), f(3 * n, 2 * n), z(2 * n, n), rw(n), pr(n);
  CVec<R> w(n), work(3 * n);
  DVec<R> indx(2 * n), scale(2 * n);
  auto system = [&](double firstColumn) {
    FillRandom<R>(s, 2 * n, 2 * n, 77);
    for (int i = 1; i <= a; ++i)
      for (int j = 1; j <= a; ++j)
        if (i != j) s[n + i][j] = s[n + a + i][a + j] = C<R>(0.0);  // R11, R22 diagonal
    if (firstColumn != 1.0)
      for (int i = 1; i <= n; ++i) s[n + i][1] = RCmul(R(firstColumn), s[n + i][1]);
  };
  auto modesOfPR = [&]() {  // W and R W into z, q^2 into w
    NaiveProduct<R>(n, pr, s, 0, n, s, n, 0);
    CEigenSolveChecked<R>(pr, n, indx, scale, w, z, f, work);
    NaiveProduct<R>(n, rw, s, n, 0, z, 0, 0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) z[n + i][j] = rw[i][j];
  };
  auto twoSets = [&](double h, CMat<R>& t) {
    modesOfPR();
    GrazingLayerScattering<R>(n, s, z, w, R(h), PowerBasis::kXY, t, f, indx, scale, [&] {
      CEigenSolveChecked<R>(s, n, indx, scale, w, z, f, work);
      return 0;
    });
  };
  auto worstDifference = [&](const CMat<R>& x, const CMat<R>& y) {
    double worst = 0.0;
    for (int i = 1; i <= 2 * n; ++i)
      for (int j = 1; j <= 2 * n; ++j) {
        const double d = ToDouble(Cabs(Csub(x[i][j], y[i][j])));
        if (!(d <= worst)) worst = d;
      }
    return worst;
  };
  const double eps = Eps<R>();
  for (double h : {1.3, 200.0}) {
    SCOPED_TRACE(testing::Message() << "h " << h);
    system(1.0);
    modesOfPR();
    EigenLayerScattering<R>(n, z, w, R(h), PowerBasis::kXY, false, t1, f, indx, scale);
    twoSets(h, t2);
    EXPECT_LT(worstDifference(t1, t2), 1e4 * n * eps);
    // R's first column 0: A e_1 = 0 with R e_1 = 0; its neighbours scale that column by
    // -+ delta, small enough that their mean is the limit to the rounding (the layer's
    // matrix varies with q^2 on the scale of (h / 2)^-2).
    CMat<R> below(2 * n), above(2 * n);
    const double delta = std::sqrt(eps) / (1.0 + 0.25 * h * h);
    system(0.0);
    twoSets(h, t2);
    system(-delta);
    twoSets(h, below);
    system(delta);
    twoSets(h, above);
    for (int i = 1; i <= 2 * n; ++i)
      for (int j = 1; j <= 2 * n; ++j) t1[i][j] = RCmul(0.5, Cadd(below[i][j], above[i][j]));
    EXPECT_LT(worstDifference(t1, t2), 1e4 * n * eps);
  }
}

// An eigen step that does not converge is not looked at, the second solve's (that of
// R P, inside GrazingLayerScattering) as the cores take the first one's: the layer is
// built whole from what the step left, the same matrix as when the same step reports
// success. Only a stop request breaks off, and is returned.
TYPED_TEST(Linear, GrazingLayerTakesASecondEigenSolveThatDidNotConvergeAsTheFirst) {
  using R = TypeParam;
  const int n = 6, a = 3;
  const double h = 1.3;
  const int notConverged = RealTraits<R>::kEigenMaxIter;
  CMat<R> s(2 * n), f(3 * n, 2 * n), z(2 * n, n), rw(n), pr(n);
  CVec<R> w(n), work(3 * n);
  DVec<R> indx(2 * n), scale(2 * n);
  // The layer through one eigen step that the test counts: the first call (the modes of
  // P R) and the second (those of R P) solve; the second reports secondResult.
  auto layer = [&](int secondResult, CMat<R>& t) {
    FillRandom<R>(s, 2 * n, 2 * n, 77);
    for (int i = 1; i <= a; ++i)
      for (int j = 1; j <= a; ++j)
        if (i != j) s[n + i][j] = s[n + a + i][a + j] = C<R>(0.0);  // R11, R22 diagonal
    for (int i = 1; i <= 2 * n; ++i)
      for (int j = 1; j <= 2 * n; ++j) t[i][j] = C<R>(-7.0);
    int calls = 0;
    auto step = [&](CMat<R>& m) {
      ++calls;
      CEigenSolveChecked<R>(m, n, indx, scale, w, z, f, work);
      return calls == 2 ? secondResult : 0;
    };
    NaiveProduct<R>(n, pr, s, 0, n, s, n, 0);
    EXPECT_EQ(step(pr), 0);
    NaiveProduct<R>(n, rw, s, n, 0, z, 0, 0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) z[n + i][j] = rw[i][j];
    const int rc = GrazingLayerScattering<R>(n, s, z, w, R(h), PowerBasis::kXY, t, f, indx,
                                             scale, [&] { return step(s); });
    EXPECT_EQ(calls, 2);
    return rc;
  };
  CMat<R> converged(2 * n), failed(2 * n), stopped(2 * n);
  ASSERT_EQ(layer(0, converged), 0);
  EXPECT_EQ(layer(notConverged, failed), 0);
  double worst = 0.0;
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) {
      const double d = ToDouble(Cabs(Csub(failed[i][j], converged[i][j])));
      if (!(d <= worst)) worst = d;
    }
  EXPECT_EQ(worst, 0.0);
  EXPECT_EQ(layer(kSolverStopped, stopped), kSolverStopped);
}

}  // namespace
