// Dense complex linear algebra of the coupled-wave cores on the solver's 1-based matrices:
// block products, an LU factorisation for solves, the solution of A x = b and the right
// solve B A^-1.
//
// In double everything goes through BLAS and LAPACK (zgemm, zgetrf, zgetrs), which use
// the machine's vector units; the extended precisions use the templated loops of
// MatrixOps.h and the solves below. The solver's matrices are row tables over one block
// with rows a fixed stride apart, so a row-major block is handed to the column-major
// routines as its transpose: the product D = X Y is D^T = Y^T X^T. The factorisation is
// that of A with its rows pivoted, as CLUDecomp's: its rows are first scaled by powers
// of two to a largest element near 1 (exactly; CLUDecomp compares its candidates scaled
// the same way), then the block is transposed in place so that it holds A column-major.
// Pivoting on the columns instead (the factors of A^T) would depend on the scale of the
// columns, which for the boundary matrices is the arbitrary scale of the eigenvectors.
//
// These operations do not follow a fixed order of terms: their results agree with the
// plain loops to rounding, not bit for bit (the kernels that keep the plain order are
// CLUDecomp, CLUBackSub and matops::ProductAdd).
#pragma once

#include <vector>

#include "solver/Complex.h"
#include "solver/MatrixOps.h"

namespace dense {

// The power of two that brings a row whose largest element (by modulus) is largest into
// [1, 2): the row scale of the factorisations. 1 for a row of zeros or one that is not
// finite.
double RowScaleFor(double largest);

// The pivot record of a factorisation (row exchanges in the order they were made),
// owned by the calling thread and kept for the life of the thread, so a run obtains it
// once. slot tells apart the records one thread needs at once.
int* PivotScratch(int n, int slot = 0);

// D[dr+i][dc+j] += (or -=) sum over k = 1..nk of X[xr+i][xc+k] Y[yr+k][yc+j], i = 1..nr,
// j = 1..nc. D must not overlap X or Y.
template <class R>
void MulAdd(int nr, int nk, int nc, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr,
            int xc, Complex<R>** Y, int yr, int yc, bool subtract = false);

// D = X Y (D overwritten).
template <class R>
void Multiply(int nr, int nk, int nc, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr,
              int xc, Complex<R>** Y, int yr, int yc) {
  matops::SetZero(D, dr, dc, nr, nc);
  MulAdd(nr, nk, nc, D, dr, dc, X, xr, xc, Y, yr, yc);
}

// LU factorisation with partial pivoting of the rows of a[1..n][1..n], in place. An
// exactly zero pivot becomes the precision's tiny pivot (1e-40), so the solves below
// never divide by zero. piv[1..n] and rowScale[1..n] receive the pivot record and the
// row scales, which the solves need with the factors; indx [1..n] is work of the
// extended precisions, whose factorisation is CLUDecomp's. Drains the message queue.
// Returns the number of zero pivots replaced: a check of the matrix's condition that
// reads the factors must not take the tiny pivot for a value of the matrix.
template <class R>
int Factor(Complex<R>** a, int n, int* piv, R* indx, R* rowScale);

// Solves A x = b with the factors of Factor; b[1..n] is replaced by x.
template <class R>
void Solve(Complex<R>** a, int n, const int* piv, const R* rowScale, Complex<R>* b);

// B := B A^-1 for the block B[br+1..br+nr][bc+1..bc+n], with the factors of Factor. B
// must not overlap the factors.
template <class R>
void SolveRight(Complex<R>** a, int n, const int* piv, const R* rowScale, Complex<R>** B, int br,
                int bc, int nr);

// Solves Z x = (b[1..nrhs], 0, ..., 0) for Z of order n, which is factored in place;
// x[1..n] receives the solution (x must not be b). indx and vv: work as for Factor.
template <class R>
void SolveSystem(Complex<R>** Z, int n, const Complex<R>* b, int nrhs, Complex<R>* x, R* indx,
                 R* vv) {
  int* piv = PivotScratch(n);
  Factor(Z, n, piv, indx, vv);
  for (int k = 1; k <= nrhs; ++k) x[k] = b[k];
  for (int k = nrhs + 1; k <= n; ++k) x[k] = matops::Zero<R>();
  Solve(Z, n, piv, vv, x);
}

#define NIMBREL_DENSE_EXTERN(R)                                                              \
  extern template void MulAdd<R>(int, int, int, Complex<R>**, int, int, Complex<R>**, int, int, \
                                 Complex<R>**, int, int, bool);                              \
  extern template int Factor<R>(Complex<R>**, int, int*, R*, R*);                           \
  extern template void Solve<R>(Complex<R>**, int, const int*, const R*, Complex<R>*);       \
  extern template void SolveRight<R>(Complex<R>**, int, const int*, const R*, Complex<R>**,  \
                                     int, int, int);
NIMBREL_DENSE_EXTERN(double)
NIMBREL_DENSE_EXTERN(dd_real)
NIMBREL_DENSE_EXTERN(qd_real)
#undef NIMBREL_DENSE_EXTERN

}  // namespace dense
