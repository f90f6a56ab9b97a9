// The dense operations of the coupled-wave cores (DenseOps.h: BLAS/LAPACK in double, our
// loops in the extended precisions): products, the factorisation, A x = b and B A^-1,
// checked by their residuals in the three precisions, on blocks at offsets inside larger
// matrices, with exactly singular input and with rows that are not evenly spaced.
#include "KernelTestUtil.h"
#include "solver/DenseOps.h"

#include <cmath>
#include <utility>

namespace {

template <class R>
class DenseOps : public ::testing::Test {};
TYPED_TEST_SUITE(DenseOps, SolverRealTypes);

// Orders on both sides of the blocking of the libraries; smaller in quad-double.
template <class R>
std::vector<int> Orders() {
  if constexpr (std::is_same_v<R, qd_real>) return {1, 2, 7, 20};
  if constexpr (std::is_same_v<R, dd_real>) return {1, 2, 7, 40};
  return {1, 2, 7, 40, 130};
}

// |A X - B| / (|A| |X| + |B|) for X, B of nr rows as row vectors (X A - B) or columns.
template <class R>
double RightResidual(Complex<R>** X, int xr, int xc, Complex<R>** A, Complex<R>** B, int br,
                     int bc, int nr, int n) {
  R err(0.0);
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= n; ++j) {
      Complex<R> s = C<R>(0.0);
      for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(X[xr + i][xc + k], A[k][j]));
      err = err + Cnorm(Csub(s, B[br + i][bc + j]));
    }
  const R scale = FrobNorm<R>(X, nr, n, xr, xc) * FrobNorm<R>(A, n, n) +
                  FrobNorm<R>(B, nr, n, br, bc);
  return ToDouble(RSqrt(err) / scale);
}

}  // namespace

TYPED_TEST(DenseOps, ProductsMatchThePlainSums) {
  using R = TypeParam;
  for (int n : Orders<R>()) {
    SCOPED_TRACE(n);
    const int nr = n, nk = n + 3, nc = 2 * n + 1;
    CMat<R> X(nr + 2, nk + 1), Y(nk + 1, nc + 2), D(nr + 1, nc + 3), P(nr + 1, nc + 3);
    FillRandom<R>(X, nr + 2, nk + 1, 11 + n);
    FillRandom<R>(Y, nk + 1, nc + 2, 23 + n);
    FillRandom<R>(D, nr + 1, nc + 3, 37 + n);
    for (bool subtract : {false, true}) {
      Copy<R>(P, D, nr + 1, nc + 3);
      dense::MulAdd(nr, nk, nc, P.m, 0, 1, X.m, 1, 1, Y.m, 0, 2, subtract);
      R err(0.0), size(0.0);
      for (int i = 1; i <= nr + 1; ++i)
        for (int j = 1; j <= nc + 3; ++j) {
          Complex<R> s = D[i][j];
          if (i <= nr && j >= 2 && j <= nc + 1) {
            for (int k = 1; k <= nk; ++k) {
              const Complex<R> t = Cmul(X[1 + i][1 + k], Y[k][j + 1]);
              s = subtract ? Csub(s, t) : Cadd(s, t);
            }
          }
          err = err + Cnorm(Csub(s, P[i][j]));
          size = size + Cnorm(s);
        }
      EXPECT_LE(ToDouble(RSqrt(err / size)), 10.0 * nk * Eps<R>()) << "subtract " << subtract;
      // Outside the block nothing changes.
      for (int j = 1; j <= nc + 3; ++j) EXPECT_TRUE(SameBits(P[nr + 1][j], D[nr + 1][j]));
      for (int i = 1; i <= nr; ++i) EXPECT_TRUE(SameBits(P[i][1], D[i][1]));
    }
  }
}

TYPED_TEST(DenseOps, SolvesHaveSmallResiduals) {
  using R = TypeParam;
  for (int n : Orders<R>()) {
    SCOPED_TRACE(n);
    CMat<R> A(n), F(n);
    FillRandom<R>(A, n, n, 300 + n);
    if (n > 2) {
      for (int i = 1; i <= n; ++i) A[i][1] = C<R>(0.0);  // the first pivot needs an exchange
      A[n][1] = C<R>(2.0, -1.0);
    }
    Copy<R>(F, A, n, n);
    int* piv = dense::PivotScratch(n);
    DVec<R> indx(n), vv(n);
    {
      PumpCounter pumps;
      dense::Factor(F.m, n, piv, indx.v, vv.v);
      EXPECT_EQ(PumpCounter::count, 1);
    }
    // A x = b.
    CMat<R> b(1, n), x(1, n);
    FillRandom<R>(b, 1, n, 400 + n);
    Copy<R>(x, b, 1, n);
    dense::Solve(F.m, n, piv, vv.v, x[1]);
    R err(0.0);
    for (int i = 1; i <= n; ++i) {
      Complex<R> s = C<R>(0.0);
      for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(A[i][k], x[1][k]));
      err = err + Cnorm(Csub(s, b[1][i]));
    }
    EXPECT_LE(ToDouble(RSqrt(err) / (FrobNorm<R>(A, n, n) * FrobNorm<R>(x, 1, n))),
              20.0 * n * Eps<R>());
    // B A^-1 on a block of 3 rows at offset (1, 2) of a larger matrix; the rest unchanged.
    const int nr = 3;
    CMat<R> B(nr + 2, n + 3), Xm(nr + 2, n + 3);
    FillRandom<R>(B, nr + 2, n + 3, 500 + n);
    Copy<R>(Xm, B, nr + 2, n + 3);
    dense::SolveRight(F.m, n, piv, vv.v, Xm.m, 1, 2, nr);
    EXPECT_LE(RightResidual<R>(Xm, 1, 2, A, B, 1, 2, nr, n), 20.0 * n * Eps<R>());
    for (int j = 1; j <= n + 3; ++j) {
      EXPECT_TRUE(SameBits(Xm[1][j], B[1][j]));
      EXPECT_TRUE(SameBits(Xm[nr + 2][j], B[nr + 2][j]));
    }
  }
}

// An exactly singular matrix (a zero row and a zero column) gets the tiny pivot: the
// solves stay finite rather than dividing by zero.
TYPED_TEST(DenseOps, SingularMatrixGivesFiniteSolutions) {
  using R = TypeParam;
  const int n = 6;
  CMat<R> A(n);
  FillRandom<R>(A, n, n, 77);
  for (int k = 1; k <= n; ++k) A[3][k] = A[k][4] = C<R>(0.0);
  int* piv = dense::PivotScratch(n);
  DVec<R> indx(n), vv(n);
  dense::Factor(A.m, n, piv, indx.v, vv.v);
  CMat<R> B(n);
  FillRandom<R>(B, n, n, 78);
  dense::SolveRight(A.m, n, piv, vv.v, B.m, 0, 0, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      EXPECT_TRUE(std::isfinite(ToDouble(B[i][j].re)) && std::isfinite(ToDouble(B[i][j].im)))
          << i << "," << j;
}

// A matrix whose rows were exchanged by their pointers (rows no longer a fixed stride
// apart) is solved as well as one in order.
TYPED_TEST(DenseOps, RowsOutOfOrderAreSolvedAlike) {
  using R = TypeParam;
  const int n = 9;
  CMat<R> A(n), F(n), B(n), X(n);
  FillRandom<R>(A, n, n, 90);
  FillRandom<R>(B, n, n, 91);
  Copy<R>(F, A, n, n);
  std::swap(F.m[3], F.m[5]);  // the same matrix with two rows in the other's place
  for (int j = 1; j <= n; ++j) std::swap(F.m[3][j], F.m[5][j]);
  Copy<R>(X, B, n, n);
  std::swap(X.m[1], X.m[4]);
  for (int j = 1; j <= n; ++j) std::swap(X.m[1][j], X.m[4][j]);
  int* piv = dense::PivotScratch(n);
  DVec<R> indx(n), vv(n);
  dense::Factor(F.m, n, piv, indx.v, vv.v);
  dense::SolveRight(F.m, n, piv, vv.v, X.m, 0, 0, n);
  EXPECT_LE(RightResidual<R>(X, 0, 0, A, B, 0, 0, n, n), 20.0 * n * Eps<R>());
  CMat<R> P(n);
  dense::Multiply(n, n, n, P.m, 0, 0, X.m, 0, 0, A.m, 0, 0);
  R err(0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) err = err + Cnorm(Csub(P[i][j], B[i][j]));
  EXPECT_LE(ToDouble(RSqrt(err) / FrobNorm<R>(B, n, n)), 100.0 * n * Eps<R>());
}

// B A^-1 does not depend on a common scaling of the columns of A and B (the boundary
// matrices' columns carry the arbitrary scale of the eigenvectors): the rows are pivoted.
TYPED_TEST(DenseOps, RightSolveIgnoresTheScaleOfTheColumns) {
  using R = TypeParam;
  const int n = 24;
  CMat<R> A(n), B(n), As(n), Bs(n);
  FillRandom<R>(A, n, n, 120);
  FillRandom<R>(B, n, n, 121);
  for (int j = 1; j <= n; ++j) {
    const R d = R(std::ldexp(1.0, ((j * 37) % 13 - 6) * 40));  // 2^-240 .. 2^240
    for (int i = 1; i <= n; ++i) {
      As[i][j] = RCmul(d, A[i][j]);
      Bs[i][j] = RCmul(d, B[i][j]);
    }
  }
  int* piv = dense::PivotScratch(n);
  DVec<R> indx(n), vv(n);
  dense::Factor(A.m, n, piv, indx.v, vv.v);
  dense::SolveRight(A.m, n, piv, vv.v, B.m, 0, 0, n);
  dense::Factor(As.m, n, piv, indx.v, vv.v);
  dense::SolveRight(As.m, n, piv, vv.v, Bs.m, 0, 0, n);
  R err(0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) err = err + Cnorm(Csub(B[i][j], Bs[i][j]));
  EXPECT_LE(ToDouble(RSqrt(err) / FrobNorm<R>(B, n, n)), 1e3 * n * Eps<R>());
}
