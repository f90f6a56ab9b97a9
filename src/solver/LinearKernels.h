// Linear-system kernels of the solver on 1-based arrays. Templates over the real type R
// (double, dd_real, qd_real), instantiated for those three in LinearKernels.cpp. The
// kernels allocate nothing; every vector and matrix comes from the caller.
//
// Columns of an inverse of M (order n):
//   CLUDecomp(M, n, indx, vv);
//   for k: b[1..n] = 0, b[k] = 1; CLUBackSub(M, n, indx, b); column k = b.
// CLUDecomp and CLUBackSub are matops::LUDecompose and matops::LUSolve (MatrixOps.h).
// Inverse of a Toeplitz matrix with coefficients r[1..2n-1]:
//   for k: y[1..n] = 0, y[k] = 1; CToeplz(r, x, y, n, g, h); column k = x.
#pragma once

#include "solver/Complex.h"

// Solves the Toeplitz system sum_j r[n + i - j] x[j] = y[i] (i = 1..n) by the Levinson
// recursion; r[n] is the diagonal, r[n+1..2n-1] lie below it. y is real. g and h are
// work vectors [1..n]. A zero r[n] returns at once with x untouched. n < 1 calls
// nrerror("CToeplz - failure"); a vanishing denominator nrerror("CToeplz-1 fails with
// singularity") or nrerror("CToeplz-2 fails with singularity").
template <class R>
void CToeplz(const Complex<R>* r, Complex<R>* x, const R* y, int n, Complex<R>* g,
             Complex<R>* h);

// Crout LU factorisation with implicit partial pivoting, in place on a[1..n][1..n]
// (only the first n columns of the rows are touched). indx[j] holds, as a whole number,
// the row exchanged with row j; vv is work (left holding the row scales). An exactly
// zero pivot becomes 1e-40. Drains the message queue on entry.
template <class R>
void CLUDecomp(Complex<R>** a, int n, R* indx, R* vv);

// Solves with the factors of CLUDecomp for one right-hand side b (solution out in b).
template <class R>
void CLUBackSub(Complex<R>** a, int n, const R* indx, Complex<R>* b);

// Redheffer star product: replaces the 2n x 2n scattering matrix A (blocks A11 A12 /
// A21 A22 of order n) by the join of A with the next layer's B:
//   A11' = B11 P A11          A12' = B12 + B11 P A12 B22
//   A21' = A21 + A22 Q B21 A11  A22' = A22 Q B22
// with P = (I - A12 B21)^-1 and Q = (I - B21 A12)^-1. B is unchanged. C is work of at
// least 3n x 3n; indx and vv are work vectors [1..n], b is not used. B11 P and A22 Q are
// solved from the right against the factors of I - A12 B21 and I - B21 A12 (no inverse is
// formed); products and solves are those of DenseOps.h (BLAS/LAPACK in double). Drains
// the message queue.
template <class R>
void LayerRecursionStep(int n, Complex<R>** A, Complex<R>** B, Complex<R>** C, R* indx,
                        R* vv, Complex<R>* b);

// The layer matrix T = M2 M1^-1 (order 2 nb) of a layer of modes Z = [[W, W], [V, -V]]
// (Z of at least 2 nb x nb; only its first nb columns are read) and phase factors
// X = diag(X[1..nb]), where M1 = [[W X, W], [V, -V X]] and M2 = [[W, W X], [V X, -V]].
// With D = diag(W, V): M1 = D [[X, I], [I, -X]], M2 = D [[I, X], [X, -I]], and as
// [[X, I], [I, -X]]^2 = (I + X^2) I,
//   T = D [[P, Q], [-Q, P]] D^-1,  P = 2X / (I + X^2),  Q = (I - X^2) / (I + X^2),
// P and Q diagonal: T's column blocks are W and V scaled by columns and solved from the
// right against the factors of W and of V. Two factorisations of order nb replace one of
// 2 nb, and the solves take half the work. M1 is singular exactly when W, V or some
// I + X_j^2 is; an exactly zero I + X_j^2 becomes the tiny pivot, as a zero pivot does.
// In 64 bit, modes of a real eigen problem (W real but for exactly conjugate column
// pairs, V's columns matching) are factored and solved in real arithmetic.
// T: rows 1..2nb, columns 1..2nb, all written. F: work of at least 2 nb x nb (the
// factors); p: work [1..2nb]; indx and rowScale: work [1..2nb].
template <class R>
void EigenLayerMatrix(int nb, Complex<R>** Z, const Complex<R>* X, Complex<R>** T,
                      Complex<R>** F, Complex<R>* p, R* indx, R* rowScale);

#define NIMBREL_LINEAR_EXTERN(R)                                                        \
  extern template void CToeplz<R>(const Complex<R>*, Complex<R>*, const R*, int,        \
                                  Complex<R>*, Complex<R>*);                            \
  extern template void CLUDecomp<R>(Complex<R>**, int, R*, R*);                         \
  extern template void CLUBackSub<R>(Complex<R>**, int, const R*, Complex<R>*);         \
  extern template void LayerRecursionStep<R>(int, Complex<R>**, Complex<R>**,           \
                                             Complex<R>**, R*, R*, Complex<R>*);        \
  extern template void EigenLayerMatrix<R>(int, Complex<R>**, const Complex<R>*,        \
                                           Complex<R>**, Complex<R>**, Complex<R>*, R*, R*);
NIMBREL_LINEAR_EXTERN(double)
NIMBREL_LINEAR_EXTERN(dd_real)
NIMBREL_LINEAR_EXTERN(qd_real)
#undef NIMBREL_LINEAR_EXTERN
