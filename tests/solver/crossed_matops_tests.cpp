// The tiled dense operations of the crossed core (MatrixOps.h) give the numbers of the
// plain loops and kernels bit for bit, in the three precisions, on one core and on many.
#include "KernelTestUtil.h"
#include "crossed_util.h"
#include "solver/LinearKernels.h"
#include "solver/MatrixOps.h"
#include "solver/Parallel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

template <class R>
class CrossedMatOpsTyped : public ::testing::Test {};
TYPED_TEST_SUITE(CrossedMatOpsTyped, SolverRealTypes);

// Every thread count and threshold gives the same bits; restores both afterwards.
struct Threads {
  explicit Threads(int n, double threshold) : old(SetSolverParallelThreshold(threshold)) {
#ifdef _OPENMP
    saved = omp_get_max_threads();
    omp_set_num_threads(n);
#else
    (void)n;
#endif
  }
  ~Threads() {
    SetSolverParallelThreshold(old);
#ifdef _OPENMP
    omp_set_num_threads(saved);
#endif
  }
  double old;
  int saved = 1;
};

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

TYPED_TEST(CrossedMatOpsTyped, ProductsAreThePlainSums) {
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

// The blocked factorisation is CLUDecomp, and the block solve is CLUBackSub column by
// column, bit for bit; also with a zero pivot and with rows that need exchanging.
TYPED_TEST(CrossedMatOpsTyped, FactorsAndInverseColumnsAreTheKernels) {
  using R = TypeParam;
  for (int t = 0; Sizes<R>(t) != 0; ++t) {
    for (int kind = 0; kind < 3; ++kind) {
      const int n = Sizes<R>(t) + (kind == 2 ? 1 : 0);
      CMat<R> A(n, n + 2), B(n, n + 2);
      FillRandom<R>(A, n, n, 101 + 7 * t + kind);
      if (kind == 1 && n > 2) {
        // A singular matrix: two equal rows give an exactly zero pivot.
        for (int j = 1; j <= n; ++j) A[n][j] = A[1][j];
      }
      if (kind == 2) {
        // Large entries low in the first column force row exchanges.
        for (int i = 1; i <= n; ++i) A[i][1] = C<R>(0.0);
        A[n][1] = C<R>(3.0, 1.0);
      }
      Copy<R>(B, A, n, n);
      DVec<R> ia(n), va(n), ib(n), vb(n);
      CLUDecomp(A.m, n, ia.v, va.v);
      for (int threads : {1, 4}) {
        CMat<R> F(n, n + 2);
        Copy<R>(F, B, n, n);
        Threads th(threads, 0.0);
        matops::LUDecompose(F.m, n, ib.v, vb.v);
        for (int i = 1; i <= n; ++i) {
          ASSERT_TRUE(SameBits(ia[i], ib[i])) << n << " kind " << kind << " pivot " << i;
          ASSERT_TRUE(SameBits(va[i], vb[i])) << n << " kind " << kind << " scale " << i;
          for (int j = 1; j <= n; ++j)
            ASSERT_TRUE(SameBits(A[i][j], F[i][j])) << n << " kind " << kind << " " << i << "," << j;
        }
        // Inverse columns 1..n-1 (all but the last) into columns 3.. of G.
        const int ncols = std::max(1, n - 1);
        CMat<R> G(n, ncols + 2);
        matops::LUInverseColumns(F.m, n, ib.v, ncols, G.m, 2);
        CVec<R> b(n);
        for (int col = 1; col <= ncols; ++col) {
          for (int i = 1; i <= n; ++i) b[i] = C<R>(0.0);
          b[col] = C<R>(1.0);
          CLUBackSub(A.m, n, ia.v, b.v);
          for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(SameBits(G[i][2 + col], b[i])) << n << " kind " << kind << " col " << col;
        }
      }
    }
  }
}

// The whole solver: one core and four, every shareable loop shared, the same table.
TEST(CrossedMatOps, SolverResultsDoNotDependOnTheThreadCount) {
  sx::Grating g;
  g.layers = {sx::GridLayer(0.3, 3, 2, [](int i, int j) { return i != j; }, 1.8, 0.01),
              sx::GridLayer(0.2, 2, 2, [](int i, int j) { return i == 0 && j == 1; }, 2.2, 0.0)};
  const int N = 2, M = 25;
  WorkspaceCrossed<double> ws(N);
  std::vector<double> one;
  for (int threads : {1, 4}) {
    Threads th(threads, 0.0);
    sx::Solve<double>(ws, N, g, sx::Incidence{0.7, 15.0, 20.0, 30.0, 5.0});
    for (int r = 1; r <= 4; ++r)
      for (int p = 1; p <= M + 1; ++p) {
        if (threads == 1)
          one.push_back(ws.effTable[r][p]);
        else
          ASSERT_TRUE(SameBits(one[(r - 1) * (M + 1) + p - 1], ws.effTable[r][p])) << r << "," << p;
      }
  }
}

// ---- The factorisation and the solves against the plain loops ------------------------
//
// CLUDecomp and CLUBackSub are LUDecompose and LUSolve, and the cores take the columns
// of their inverses from LUInverseColumns; here all three meet the plain loops of Crout's
// column-by-column form and of the substitution for one right-hand side, written out,
// on inputs that take every branch: ties of scaled pivot candidates, exactly zero pivots
// (all-zero rows and columns, a singular matrix), rows of wildly different scales whose
// multipliers overflow to inf, inf and NaN entries, and orders on both sides of the
// panels (32 columns), of the four-term updates and of the 16-column blocks.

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

// Crout's method, column by column, as it is specified.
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

// The substitution for one right-hand side, as it is specified.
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

TYPED_TEST(CrossedMatOpsTyped, FactorsAndSolvesAreThePlainLoops) {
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
        CMat<R> F(n), G(n, n + 3);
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
        // All columns at an offset of 2, and the solve for one right-hand side.
        {
          PumpCounter pumps;
          matops::LUInverseColumns<R>(F, n, indx, n, G, 2);
          EXPECT_EQ(PumpCounter::count, 0);
        }
        differing = 0;
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j)
            if (!SameOrBothNaN(G[i][2 + j], rinv[i][j])) ++differing;
        EXPECT_EQ(differing, 0) << "inverse columns";
        const int col = (n + 1) / 2;
        for (int i = 1; i <= n; ++i) b[i] = C<R>(0.0);
        b[col] = C<R>(1.0);
        CLUBackSub<R>(F, n, indx, b);
        differing = 0;
        for (int i = 1; i <= n; ++i)
          if (!SameOrBothNaN(b[i], rinv[i][col])) ++differing;
        EXPECT_EQ(differing, 0) << "one right-hand side";
      }
    }
  }
}

// The blocked solve starts a block of columns at the first start of any of them; with a
// multiplier that is not finite ahead of a later column's start that would bring NaN
// into it, which the one-column solve never sees. Such factors are solved column by
// column.
TEST(CrossedMatOps, NonFiniteMultipliersAreSolvedColumnByColumn) {
  const int n = 20;
  CMat<double> F(n), G(n);
  DVec<double> indx(n);
  for (int i = 1; i <= n; ++i) {
    indx[i] = i;  // no exchanges
    for (int j = 1; j <= n; ++j) F[i][j] = C<double>(i == j ? 2.0 : (j > i ? 0.5 : 0.25));
  }
  F[5][2] = C<double>(std::numeric_limits<double>::infinity(), 0.0);  // ahead of column 3's start
  matops::LUInverseColumns<double>(F, n, indx, n, G);
  CVec<double> b(n);
  for (int col = 1; col <= n; ++col) {
    for (int i = 1; i <= n; ++i) b[i] = C<double>(0.0);
    b[col] = C<double>(1.0);
    PlainBackSub<double>(F, n, indx, b);
    for (int i = 1; i <= n; ++i)
      ASSERT_TRUE(SameOrBothNaN(G[i][col], b[i])) << i << "," << col;
  }
  // Columns 3 and on never meet the inf: they stay finite.
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isfinite(G[i][3].re)) << i;
}
