// The optimised kernels that keep the loops of their plain form give that form's
// numbers bit for bit: the tiled products (matops::ProductAdd, ProductSub), CLUDecomp
// (Crout's column-by-column factorisation computed a panel at a time) and CLUBackSub,
// in the three precisions, on one core and on many. Each is held here against a plain
// transcription of its loops; the solver as a whole is held by the physics tests.
#include "KernelTestUtil.h"
#include "solver/LinearKernels.h"
#include "solver/MatrixOps.h"
#include "solver/Parallel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

template <class R>
class KernelLoops : public ::testing::Test {};
TYPED_TEST_SUITE(KernelLoops, SolverRealTypes);

template <class R>
int Sizes(int i) {
  // Sizes that straddle the tiles (4 terms, 32-row blocks, 32-column panels, 16 columns
  // per pass); smaller in quad-double.
  static const int d[] = {1, 2, 5, 33, 70};
  static const int q[] = {1, 2, 5, 9};
  if constexpr (std::is_same_v<R, qd_real>)
    return i < 4 ? q[i] : 0;
  else
    return i < 5 ? d[i] : 0;
}

}  // namespace

TYPED_TEST(KernelLoops, ProductsAreThePlainSums) {
  using R = TypeParam;
  for (int t = 0; Sizes<R>(t) != 0; ++t) {
    const int nr = Sizes<R>(t), nk = nr + 3, nc = 2 * nr + 1;
    CMat<R> X(nr + 2, nk + 1), Y(nk + 1, nc + 2), D(nr + 1, nc + 3), P(nr + 1, nc + 3);
    FillRandom<R>(X, nr + 2, nk + 1, 11 + t);
    FillRandom<R>(Y, nk + 1, nc + 2, 23 + t);
    FillRandom<R>(D, nr + 1, nc + 3, 37 + t);
    Copy<R>(P, D, nr + 1, nc + 3);
    for (int sub = 0; sub <= 1; ++sub) {
      // Plain loops: D at offsets (0, 1), X at (1, 1), Y at (0, 2).
      for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nc; ++j)
          for (int k = 1; k <= nk; ++k) {
            const Complex<R> p = Cmul(X[1 + i][1 + k], Y[k][2 + j]);
            P[i][1 + j] = sub ? Csub(P[i][1 + j], p) : Cadd(P[i][1 + j], p);
          }
      for (int threads : {1, 4}) {
        CMat<R> E(nr + 1, nc + 3);
        Copy<R>(E, D, nr + 1, nc + 3);
        Threads th(threads, 0.0);
        if (sub)
          matops::ProductSub(nr, nk, nc, E.m, 0, 1, X.m, 1, 1, Y.m, 0, 2);
        else
          matops::ProductAdd(nr, nk, nc, E.m, 0, 1, X.m, 1, 1, Y.m, 0, 2);
        for (int i = 1; i <= nr + 1; ++i)
          for (int j = 1; j <= nc + 3; ++j)
            ASSERT_TRUE(SameBits(E[i][j], P[i][j])) << nr << " " << i << "," << j << " sub " << sub;
      }
      Copy<R>(P, D, nr + 1, nc + 3);
    }
  }
}

// ---- The factorisation and the solve against the plain loops -------------------------
//
// Inputs that take every branch: ties of scaled pivot candidates, exactly zero pivots
// (all-zero rows and columns, a singular matrix), rows of wildly different scales whose
// multipliers overflow to inf, inf and NaN entries, and orders on both sides of the
// panels (32 columns) and of the four-term updates.

namespace {

// Every component (the one double, or the two or four of an extended value) has the same
// bits in both, or is NaN in both: C++ fixes neither the sign nor the payload of a NaN
// (the compiler may swap the operands of a product, and with them which NaN goes on).
template <class R>
bool SameOrBothNaN(const R& a, const R& b) {
  constexpr int kParts = static_cast<int>(sizeof(R) / sizeof(double));
  double x[kParts], y[kParts];
  std::memcpy(x, &a, sizeof(R));
  std::memcpy(y, &b, sizeof(R));
  for (int k = 0; k < kParts; ++k)
    if (!SameBits(x[k], y[k]) && !(std::isnan(x[k]) && std::isnan(y[k]))) return false;
  return true;
}
template <class R>
bool SameOrBothNaN(const Complex<R>& a, const Complex<R>& b) {
  return SameOrBothNaN(a.re, b.re) && SameOrBothNaN(a.im, b.im);
}

// Crout's method, column by column, written out plainly.
template <class R>
void PlainCrout(Complex<R>** a, int n, R* indx, R* vv) {
  for (int i = 1; i <= n; ++i) {
    R big(0.0);
    for (int j = 1; j <= n; ++j) {
      const R temp = Cabs(a[i][j]);
      if (temp > big) big = temp;
    }
    vv[i] = big == 0.0 ? R(1.0) : R(1.0 / big);
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      Complex<R> sum = a[i][j];
      for (int k = 1; k < i; ++k) sum = Csub(sum, Cmul(a[i][k], a[k][j]));
      a[i][j] = sum;
    }
    R big(0.0);
    int imax = j;
    for (int i = j; i <= n; ++i) {
      Complex<R> sum = a[i][j];
      for (int k = 1; k < j; ++k) sum = Csub(sum, Cmul(a[i][k], a[k][j]));
      a[i][j] = sum;
      const R dum = vv[i] * Cabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      std::swap(vv[imax], vv[j]);
    }
    indx[j] = R(static_cast<double>(imax));
    if (a[j][j].re == 0.0 && a[j][j].im == 0.0) a[j][j] = C<R>(1e-40);
    if (j != n) {
      const Complex<R> dum = Cdiv(C<R>(1.0), a[j][j]);
      for (int i = j + 1; i <= n; ++i) a[i][j] = Cmul(a[i][j], dum);
    }
  }
}

// The substitution for one right-hand side, written out plainly.
template <class R>
void PlainBackSub(Complex<R>** a, int n, const R* indx, Complex<R>* b) {
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = static_cast<int>(ToDouble(indx[i]));
    Complex<R> sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      for (int j = ii; j <= i - 1; ++j) sum = Csub(sum, Cmul(a[i][j], b[j]));
    } else if (Cabs(sum) != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    Complex<R> sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum = Csub(sum, Cmul(a[i][j], b[j]));
    b[i] = Cdiv(sum, a[i][i]);
  }
}

enum class Input { Random, Ties, ZeroRowAndColumn, Singular, AllZero, Scales, Inf, NaN };

const char* Name(Input k) {
  static const char* names[] = {"random", "ties",   "zero row and column", "singular",
                                "all zero", "scales", "inf",                 "NaN"};
  return names[static_cast<int>(k)];
}

template <class R>
void MakeInput(CMat<R>& a, int n, Input kind, std::uint64_t seed) {
  FillRandom<R>(a, n, n, seed);
  const double inf = std::numeric_limits<double>::infinity();
  switch (kind) {
    case Input::Random:
      break;
    case Input::Ties:
      // Rows that are multiples of row 1 by powers of two: their scaled candidates tie
      // in every column until they are eliminated.
      for (int i = 2; i <= n; i += 3)
        for (int j = 1; j <= n; ++j)
          a[i][j] = RCmul(R(static_cast<double>(1 << (i % 5))), a[1][j]);
      break;
    case Input::ZeroRowAndColumn:
      for (int k = 1; k <= n; ++k) a[(n + 1) / 2][k] = a[k][n / 2 + 1] = C<R>(0.0);
      break;
    case Input::Singular:
      for (int j = 1; j <= n; ++j) a[n][j] = Cadd(a[1][j], a[2 % n + 1][j]);
      break;
    case Input::AllZero:
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = C<R>(0.0);
      break;
    case Input::Scales:
      // Row 1 of size 1e-155 with its largest element first, the others of size 1e154
      // with a larger element last: row 1 wins the first pivot, and the multipliers of
      // the others (1e154 / 1e-155) overflow.
      for (int j = 1; j <= n; ++j) a[1][j] = RCmul(R(0.5e-155), a[1][j]);
      a[1][1] = C<R>(1e-155, 0.5e-155);
      for (int i = 2; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[i][j] = RCmul(R(1e154), a[i][j]);
        a[i][n] = C<R>(3e154);
      }
      break;
    case Input::Inf:
      a[n][1] = C<R>(inf, 0.0);
      if (n > 2) a[2][n - 1] = C<R>(-1.0, -inf);
      break;
    case Input::NaN:
      a[(n + 1) / 2][1] = C<R>(std::nan(""), 1.0);
      break;
  }
}

template <class R>
int Order(int i) {
  static const int d[] = {1, 2, 3, 5, 31, 32, 33, 47, 65, 80};
  static const int e[] = {1, 2, 5, 17, 33, 36};
  static const int q[] = {1, 3, 6, 17};
  if constexpr (std::is_same_v<R, double>) return i < 10 ? d[i] : 0;
  if constexpr (std::is_same_v<R, dd_real>) return i < 6 ? e[i] : 0;
  return i < 4 ? q[i] : 0;
}

}  // namespace

TYPED_TEST(KernelLoops, FactorsAndSolvesAreThePlainLoops) {
  using R = TypeParam;
  for (int t = 0; Order<R>(t) != 0; ++t) {
    const int n = Order<R>(t);
    for (Input kind : {Input::Random, Input::Ties, Input::ZeroRowAndColumn, Input::Singular,
                       Input::AllZero, Input::Scales, Input::Inf, Input::NaN}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " " << Name(kind));
      CMat<R> A(n), ref(n);
      MakeInput(A, n, kind, 500 + 13 * t + static_cast<int>(kind));
      Copy<R>(ref, A, n, n);
      DVec<R> rindx(n), rvv(n);
      PlainCrout<R>(ref, n, rindx, rvv);
      // Every column of the inverse by the plain substitution.
      CMat<R> rinv(n);
      CVec<R> b(n);
      for (int col = 1; col <= n; ++col) {
        for (int i = 1; i <= n; ++i) b[i] = C<R>(0.0);
        b[col] = C<R>(1.0);
        PlainBackSub<R>(ref, n, rindx, b);
        for (int i = 1; i <= n; ++i) rinv[i][col] = b[i];
      }
      for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Threads th(threads, threads == 1 ? SolverParallelThreshold() : 0.0);
        CMat<R> F(n);
        Copy<R>(F, A, n, n);
        DVec<R> indx(n), vv(n);
        {
          PumpCounter pumps;
          CLUDecomp<R>(F, n, indx, vv);
          EXPECT_EQ(PumpCounter::count, 1);
        }
        int differing = 0;
        for (int i = 1; i <= n; ++i) {
          if (!SameBits(indx[i], rindx[i]) || !SameOrBothNaN(vv[i], rvv[i])) ++differing;
          for (int j = 1; j <= n; ++j)
            if (!SameOrBothNaN(F[i][j], ref[i][j])) ++differing;
        }
        EXPECT_EQ(differing, 0) << "factors";
        // The solve for every unit right-hand side.
        differing = 0;
        for (int col = 1; col <= n; ++col) {
          for (int i = 1; i <= n; ++i) b[i] = C<R>(0.0);
          b[col] = C<R>(1.0);
          CLUBackSub<R>(F, n, indx, b);
          for (int i = 1; i <= n; ++i)
            if (!SameOrBothNaN(b[i], rinv[i][col])) ++differing;
        }
        EXPECT_EQ(differing, 0) << "solves";
      }
    }
  }
}

