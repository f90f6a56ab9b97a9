// Eigenvalues and eigenvectors of a general complex matrix of order n, in four calls on
// the same 1-based matrix a (destroyed on the way):
//
//   int low, igh;
//   CBalance(a, n, low, igh, scale);          // permute and balance (radix 2)
//   CHessenberg(a, n, low, igh, intv);        // unitary reduction to Hessenberg form
//   CEigenLR(a, n, low, igh, intv, w, z);     // shifted QR: eigenvalues w, vectors z
//   CBalanceBack(z, n, low, igh, scale);      // vectors of the matrix given to CBalance
//
// Afterwards w[1..n] holds the eigenvalues and column j of z (not normalised) an
// eigenvector belonging to w[j]. scale and intv are real vectors [1..n] of the copy's
// real type: scale holds whole numbers (exchanges) and scale factors, intv the real
// factors of the reduction's reflectors. Templates over the real type R (double,
// dd_real, qd_real), instantiated for those three in EigenKernels.cpp.
//
// Every transformation after the balancing is unitary (Householder reflectors, plane
// rotations), so the eigenvectors' residuals stay at a modest multiple of n eps ||A||
// whatever the order. The solvers call CEigenSolveChecked (EigenRefine.h), which in
// 64 bit hands the whole problem to LAPACK and in every precision checks the result.
#pragma once

#include "solver/Complex.h"

// Permutes rows and columns to isolate eigenvalues, then balances rows and columns
// low..igh by powers of two. Sets low and igh (igh may end below low) and scale.
template <class R>
void CBalance(Complex<R>** a, int n, int& low, int& igh, R* scale);

// Exchanges columns j and m over rows 1..l, then rows j and m over columns k..n;
// nothing when j == m.
template <class R>
void CBalanceExchange(Complex<R>** a, int m, int j, int l, int k, int n);

// Reduces rows and columns low..igh of a to upper Hessenberg form H by Householder
// reflectors P_m = I - tau_m v v^H (low < m < igh; v_m = 1): v_i (m < i <= igh) is kept
// below the subdiagonal in a[i][m-1], and the real tau_m in intv[m] (0: no reflection).
// With Q = P_(low+1) ... P_(igh-1) the balanced matrix is Q H Q^H.
template <class R>
void CHessenberg(Complex<R>** a, int n, int low, int igh, R* intv);

// x[1..n] := Q x (adjoint = false) or Q^H x (adjoint = true), Q that of the reduction
// CHessenberg left in a and intv. Only x[low+1..igh] changes.
template <class R>
void HessenbergTransform(Complex<R>** a, int n, int low, int igh, const R* intv,
                         Complex<R>* x, bool adjoint);

// Eigenvalues w and eigenvectors z of the Hessenberg matrix left by CHessenberg (with
// its reflectors below the subdiagonal), by the shifted QR iteration: plane rotations,
// Wilkinson shifts, exceptional shifts at the 11th and 21st iteration of an eigenvalue;
// then the eigenvectors of the triangular form by back substitution (differences of
// eigenvalues below eps times its norm replaced by that), times the accumulated unitary
// transformation. Returns 0 on success, or the iteration limit (30 for double, 40 for
// the extended types) when an eigenvalue does not converge; w and z then hold partial
// results (z the accumulated transformation). Drains the message queue.
template <class R>
int CEigenLR(Complex<R>** a, int n, int low, int igh, const R* intv, Complex<R>* w,
             Complex<R>** z);

// Back-transforms all n columns of z with the scale factors and exchanges of CBalance.
template <class R>
void CBalanceBack(Complex<R>** z, int n, int low, int igh, const R* scale);

#define NIMBREL_EIGEN_EXTERN(R)                                                         \
  extern template void CBalance<R>(Complex<R>**, int, int&, int&, R*);                  \
  extern template void CBalanceExchange<R>(Complex<R>**, int, int, int, int, int);      \
  extern template void CHessenberg<R>(Complex<R>**, int, int, int, R*);                 \
  extern template void HessenbergTransform<R>(Complex<R>**, int, int, int, const R*,    \
                                              Complex<R>*, bool);                       \
  extern template int CEigenLR<R>(Complex<R>**, int, int, int, const R*, Complex<R>*,   \
                                  Complex<R>**);                                        \
  extern template void CBalanceBack<R>(Complex<R>**, int, int, int, const R*);
NIMBREL_EIGEN_EXTERN(double)
NIMBREL_EIGEN_EXTERN(dd_real)
NIMBREL_EIGEN_EXTERN(qd_real)
#undef NIMBREL_EIGEN_EXTERN
