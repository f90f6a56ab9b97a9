// Toeplitz solve, LU factorisation and substitution, and the star product of layers.
#include "KernelTestUtil.h"

#include "solver/LinearKernels.h"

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

// T = M2 M1^-1 by the direct formula, M1 = [[W X, W], [V, -V X]] and
// M2 = [[W, W X], [V X, -V]], W and V the blocks of z (2n x n), into want (2n x 2n).
template <class R>
void DirectLayerMatrix(int n, const CMat<R>& z, const CVec<R>& x, CMat<R>& want) {
  CMat<R> m1(2 * n), m2(2 * n), inv(2 * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const Complex<R> w = z[i][j], v = z[n + i][j];
      m1[i][j] = Cmul(w, x[j]);
      m1[i][n + j] = w;
      m1[n + i][j] = v;
      m1[n + i][n + j] = Cneg(Cmul(v, x[j]));
      m2[i][j] = w;
      m2[i][n + j] = Cmul(w, x[j]);
      m2[n + i][j] = Cmul(v, x[j]);
      m2[n + i][n + j] = Cneg(v);
    }
  GaussJordanInverse(m1, 2 * n, inv);
  NaiveProduct<R>(2 * n, want, m2, 0, 0, inv, 0, 0);
}

// T = M2 M1^-1 against the direct formula, M1 = [[W X, W], [V, -V X]] and
// M2 = [[W, W X], [V X, -V]], for phase factors of every kind a layer gives: evanescent
// (|X| << 1), propagating (|X| = 1), lossy, and a very thin layer (X near 1).
TYPED_TEST(Linear, LayerMatrixOfTheModesMatchesTheDirectFormula) {
  using R = TypeParam;
  const int n = PropertyOrder<R>(8, 5, 3);
  struct Case {
    const char* name;
    double re, im;  // X_j: this value turned by 0.01 j radians
  };
  const Case cases[] = {{"evanescent", 1e-6, 0.0},
                        {"propagating", 0.6, 0.8},
                        {"lossy", 0.3, -0.5},
                        {"near no thickness", 0.999, 0.0}};
  CMat<R> z(2 * n, n);
  FillRandom<R>(z, 2 * n, n, 901);
  for (int i = 1; i <= n; ++i) {  // W and V well conditioned
    z[i][i] = Cadd(z[i][i], C<R>(2.0 * n));
    z[n + i][i] = Cadd(z[n + i][i], C<R>(-1.5 * n));
  }
  // The largest deviation of the routine's T from want.
  auto deviation = [&](const CVec<R>& x, const CMat<R>& want) {
    CMat<R> t(2 * n), f(2 * n, n);
    CVec<R> p(2 * n);
    DVec<R> indx(2 * n), scale(2 * n);
    EigenLayerMatrix<R>(n, z, x, t, f, p, indx, scale);
    double worst = 0.0;
    for (int i = 1; i <= 2 * n; ++i)
      for (int j = 1; j <= 2 * n; ++j)
        worst = std::max(worst, ToDouble(Cabs(Csub(t[i][j], want[i][j]))));
    return worst;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVec<R> x(n);
    for (int j = 1; j <= n; ++j) {
      // Distinct values of the kind: rotated a little per j, modulus kept.
      const double t = 0.01 * j;
      x[j] = Cmul(Complex<R>{R(c.re), R(c.im)}, Complex<R>{R(std::cos(t)), R(std::sin(t))});
    }
    CMat<R> want(2 * n);
    DirectLayerMatrix<R>(n, z, x, want);
    EXPECT_LE(deviation(x, want),
              100.0 * n * Eps<R>() * ToDouble(FrobNorm<R>(want, 2 * n, 2 * n)));
  }
  // A layer of no thickness (X = 1 exactly) is the identity.
  CVec<R> one(n);
  CMat<R> identity(2 * n);
  for (int j = 1; j <= n; ++j) one[j] = C<R>(1.0);
  for (int i = 1; i <= 2 * n; ++i)
    for (int j = 1; j <= 2 * n; ++j) identity[i][j] = C<R>(i == j ? 1.0 : 0.0);
  EXPECT_LE(deviation(one, identity), 100.0 * n * Eps<R>());
}

// In 64 bit the modes of a real eigen problem (real columns, and conjugate pairs w,
// conj(w) whose V columns are v, -conj(v); V's other columns real or imaginary) take a
// path in real arithmetic; modes of any other kind the complex one. Either gives the
// direct formula's T.
TEST(LinearDouble, LayerMatrixOfRealModesMatchesTheDirectFormula) {
  using R = double;
  const int n = 8;
  struct Case {
    const char* name;
    bool mixedV;       // one V column neither real nor imaginary
    bool brokenPair;   // a pair whose second W column is not the conjugate
  };
  const Case cases[] = {{"real modes and conjugate pairs", false, false},
                        {"a V column neither real nor imaginary", true, false},
                        {"a pair that is not conjugate", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Columns 1, 2 real (V real, imaginary), 3-4 and 5-6 pairs, 7, 8 real (V imaginary, real).
    CMat<R> z(2 * n, n);
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 1; i <= n; ++i) {
      for (int j : {1, 2, 7, 8}) {
        z[i][j] = Complex<R>{u(rng) + (i == j ? 2.0 * n : 0.0), 0.0};
        const double v = u(rng) + (i == j ? -1.5 * n : 0.0);
        z[n + i][j] = (j == 2 || j == 7) ? Complex<R>{0.0, v} : Complex<R>{v, 0.0};
      }
      for (int j : {3, 5}) {
        const double a = u(rng) + (i == j ? 2.0 * n : 0.0), b = u(rng) + (i == j + 1 ? 2.0 * n : 0.0);
        const double x = u(rng) + (i == j ? -1.5 * n : 0.0), y = u(rng) + (i == j + 1 ? -1.5 * n : 0.0);
        z[i][j] = Complex<R>{a, b};
        z[i][j + 1] = Complex<R>{a, -b};
        z[n + i][j] = Complex<R>{x, y};
        z[n + i][j + 1] = Complex<R>{-x, y};
      }
    }
    if (c.mixedV) z[n + 3][2].re = 0.25;
    if (c.brokenPair) z[2][4].im = z[2][4].im * 1.5;
    CVec<R> x(n);
    for (int j = 1; j <= n; ++j) x[j] = Complex<R>{0.6 * std::cos(0.1 * j), 0.8 * std::sin(0.3 * j)};
    CMat<R> want(2 * n);
    DirectLayerMatrix<R>(n, z, x, want);
    CMat<R> t(2 * n), f(2 * n, n);
    CVec<R> p(2 * n);
    DVec<R> indx(2 * n), scale(2 * n);
    EigenLayerMatrix<R>(n, z, x, t, f, p, indx, scale);
    double worst = 0.0;
    for (int i = 1; i <= 2 * n; ++i)
      for (int j = 1; j <= 2 * n; ++j) worst = std::max(worst, Cabs(Csub(t[i][j], want[i][j])));
    EXPECT_LE(worst, 100.0 * n * Eps<R>() * FrobNorm<R>(want, 2 * n, 2 * n));
  }
}

}  // namespace
