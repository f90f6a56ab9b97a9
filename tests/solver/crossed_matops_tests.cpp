// The tiled dense operations of the crossed core (MatrixOps.h) give the numbers of the
// plain loops and kernels bit for bit, in the three precisions, on one core and on many.
#include "KernelTestUtil.h"
#include "crossed_util.h"
#include "solver/LinearKernels.h"
#include "solver/MatrixOps.h"
#include "solver/Parallel.h"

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
