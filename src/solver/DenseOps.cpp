// Dense products, factorisation and solves: BLAS/LAPACK in double, templated loops in the
// extended precisions (and in double for a matrix whose rows are not evenly spaced).
#include "solver/DenseOps.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "solver/Lapack.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"
#include "solver/RealTraits.h"

namespace dense {

namespace {

template <class R>
using Cx = Complex<R>;

// The loops of every precision.

template <class R>
int FactorLoops(Cx<R>** a, int n, int* piv, R* indx, R* rowScale) {
  const int replaced = matops::LUDecompose(a, n, indx, rowScale);  // drains the message queue
  for (int j = 1; j <= n; ++j) piv[j] = ToIndex(indx[j]);
  return replaced;
}

// The factors of FactorLoops: P A = L U, P the exchanges j <-> piv[j] in increasing j, L
// unit lower (below the diagonal), U upper.
template <class R>
void SolveLoops(Cx<R>** a, int n, const int* piv, Cx<R>* b) {
  for (int i = 1; i <= n; ++i) std::swap(b[i], b[piv[i]]);
  for (int i = 2; i <= n; ++i) {
    const Cx<R>* row = a[i];
    Cx<R> sum = b[i];
    for (int j = 1; j < i; ++j) sum = Csub(sum, Cmul(row[j], b[j]));
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    const Cx<R>* row = a[i];
    Cx<R> sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum = Csub(sum, Cmul(row[j], b[j]));
    b[i] = Cdiv(sum, row[i]);
  }
}

// x A = b for one row: x = b U^-1 L^-1 P.
template <class R>
void SolveRowLoops(Cx<R>** a, int n, const int* piv, Cx<R>* x) {
  for (int j = 1; j <= n; ++j) {
    x[j] = Cdiv(x[j], a[j][j]);
    if (j < n) matops::detail::RowUpdate1<true>(n - j, x + j, x[j], a[j] + j);
  }
  for (int j = n; j >= 2; --j) matops::detail::RowUpdate1<true>(j - 1, x, x[j], a[j]);
  for (int j = n; j >= 1; --j) std::swap(x[j], x[piv[j]]);
}

template <class R>
void SolveRightLoops(Cx<R>** a, int n, const int* piv, Cx<R>** B, int br, int bc, int nr) {
  [[maybe_unused]] const bool parallel =
      SolverParallelWorth<R>(static_cast<double>(nr) * n * n) && nr > 1;
#pragma omp parallel for schedule(static) if (parallel)
  for (int i = 1; i <= nr; ++i) SolveRowLoops(a, n, piv, B[br + i] + bc);
}

// The distance between the rows r0+1..r0+nr of m when it is the same for all of them and
// at least cols, else 0.
int Stride(Cx<double>** m, int r0, int nr, int cols) {
  if (nr <= 1) return cols > 1 ? cols : 1;
  const std::ptrdiff_t ld = m[r0 + 2] - m[r0 + 1];
  if (ld < cols || ld > 0x7fffffff) return 0;
  for (int i = 3; i <= nr; ++i)
    if (m[r0 + i] - m[r0 + i - 1] != ld) return 0;
  return static_cast<int>(ld);
}

// Row i of a[1..n][1..n] times a power of two that brings its largest element (by
// modulus) into [1, 2); the factor goes to scale[i] (1 for a row of zeros or one that is
// not finite).
void ScaleRows(Cx<double>** a, int n, double* scale) {
  for (int i = 1; i <= n; ++i) {
    Cx<double>* row = a[i];
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = Cabs(row[j]);
      if (t > big) big = t;
    }
    const double s = RowScaleFor(big);
    scale[i] = s;
    if (s != 1.0)
      for (int j = 1; j <= n; ++j) row[j] = Cx<double>{row[j].re * s, row[j].im * s};
  }
}

// a[1..n][1..n] transposed in place.
void TransposeInPlace(Cx<double>** a, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) std::swap(a[i][j], a[j][i]);
}

// A complex array as the (re, im) pairs of doubles the Fortran routines take.
double* Ptr(Cx<double>* p) { return reinterpret_cast<double*>(p); }

// Exactly zero pivots of the factors become the tiny pivot; returns how many did.
int MendZeroPivots(Cx<double>** a, int n) {
  int replaced = 0;
  for (int i = 1; i <= n; ++i) {
    if (CisZero(a[i][i])) {
      a[i][i] = Cx<double>{RealTraits<double>::kZeroPivot, 0.0};
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace

double RowScaleFor(double largest) {
  double s = 1.0;
  if (largest > 0.0 && std::isfinite(largest)) s = std::ldexp(1.0, -std::ilogb(largest));
  if (!std::isfinite(s) || s == 0.0) s = 1.0;
  return s;
}

int* PivotScratch(int n, int slot) {
  thread_local std::vector<int> store[3];
  std::vector<int>& v = store[slot];
  if (v.size() < static_cast<std::size_t>(n) + 1) v.resize(static_cast<std::size_t>(n) + 1);
  return v.data();
}

template <class R>
void MulAdd(int nr, int nk, int nc, Cx<R>** D, int dr, int dc, Cx<R>** X, int xr, int xc,
            Cx<R>** Y, int yr, int yc, bool subtract) {
  if (nr <= 0 || nk <= 0 || nc <= 0) return;
  if constexpr (std::is_same_v<R, double>) {
    const int ldd = Stride(D, dr, nr, nc);
    const int ldx = Stride(X, xr, nr, nk);
    const int ldy = Stride(Y, yr, nk, nc);
    if (ldd != 0 && ldx != 0 && ldy != 0) {
      // Row-major D = X Y is column-major D^T = Y^T X^T.
      const Cx<double> alpha{subtract ? -1.0 : 1.0, 0.0};
      const Cx<double> beta{1.0, 0.0};
      const BlasCallThreads threads;
      zgemm_("N", "N", &nc, &nr, &nk, &alpha.re, Ptr(Y[yr + 1] + yc + 1), &ldy,
             Ptr(X[xr + 1] + xc + 1), &ldx, &beta.re, Ptr(D[dr + 1] + dc + 1), &ldd, 1, 1);
      return;
    }
  }
  if (subtract)
    matops::ProductSub(nr, nk, nc, D, dr, dc, X, xr, xc, Y, yr, yc);
  else
    matops::ProductAdd(nr, nk, nc, D, dr, dc, X, xr, xc, Y, yr, yc);
}

template <class R>
int Factor(Cx<R>** a, int n, int* piv, R* indx, R* rowScale) {
  if (n <= 0) return 0;
  if constexpr (std::is_same_v<R, double>) {
    const int lda = Stride(a, 0, n, n);
    if (lda != 0) {
      PumpMessages();
      // The factors of S A, S the row scales, with the block holding S A column-major.
      ScaleRows(a, n, rowScale);
      TransposeInPlace(a, n);
      int info = 0;
      const BlasCallThreads threads;
      zgetrf_(&n, &n, Ptr(a[1] + 1), &lda, piv + 1, &info);
      return info != 0 ? MendZeroPivots(a, n) : 0;
    }
  }
  return FactorLoops(a, n, piv, indx, rowScale);
}

template <class R>
void Solve(Cx<R>** a, int n, const int* piv, const R* rowScale, Cx<R>* b) {
  if (n <= 0) return;
  if constexpr (std::is_same_v<R, double>) {
    const int lda = Stride(a, 0, n, n);
    if (lda != 0) {
      // A x = b is (S A) x = S b.
      for (int i = 1; i <= n; ++i) b[i] = Cx<double>{b[i].re * rowScale[i], b[i].im * rowScale[i]};
      const int one = 1;
      int info = 0;
      const BlasCallThreads threads;
      zgetrs_("N", &n, &one, Ptr(a[1] + 1), &lda, piv + 1, Ptr(b + 1), &n, &info, 1);
      return;
    }
  }
  SolveLoops(a, n, piv, b);
}

template <class R>
void SolveRight(Cx<R>** a, int n, const int* piv, const R* rowScale, Cx<R>** B, int br, int bc,
                int nr) {
  if (n <= 0 || nr <= 0) return;
  if constexpr (std::is_same_v<R, double>) {
    const int lda = Stride(a, 0, n, n);
    const int ldb = Stride(B, br, nr, n);
    if (lda != 0) {
      // X A = B is Y (S A) = B with X = Y S, that is (S A)^T Y^T = B^T, and B read
      // column-major is B^T (a row of B alone is a column of B^T).
      int info = 0;
      const BlasCallThreads threads;
      if (ldb != 0) {
        zgetrs_("T", &n, &nr, Ptr(a[1] + 1), &lda, piv + 1, Ptr(B[br + 1] + bc + 1), &ldb, &info,
                1);
      } else {
        const int one = 1;
        for (int i = 1; i <= nr; ++i)
          zgetrs_("T", &n, &one, Ptr(a[1] + 1), &lda, piv + 1, Ptr(B[br + i] + bc + 1), &n, &info,
                  1);
      }
      for (int i = 1; i <= nr; ++i) {
        Cx<double>* x = B[br + i] + bc;
        for (int j = 1; j <= n; ++j) x[j] = Cx<double>{x[j].re * rowScale[j], x[j].im * rowScale[j]};
      }
      return;
    }
  }
  SolveRightLoops(a, n, piv, B, br, bc, nr);
}

#define NIMBREL_DENSE_INSTANTIATE(R)                                                           \
  template void MulAdd<R>(int, int, int, Complex<R>**, int, int, Complex<R>**, int, int,       \
                          Complex<R>**, int, int, bool);                                       \
  template int Factor<R>(Complex<R>**, int, int*, R*, R*);                                        \
  template void Solve<R>(Complex<R>**, int, const int*, const R*, Complex<R>*);                \
  template void SolveRight<R>(Complex<R>**, int, const int*, const R*, Complex<R>**, int, int,  \
                              int);
NIMBREL_DENSE_INSTANTIATE(double)
NIMBREL_DENSE_INSTANTIATE(dd_real)
NIMBREL_DENSE_INSTANTIATE(qd_real)
#undef NIMBREL_DENSE_INSTANTIATE

}  // namespace dense
