// Eigenvalues and eigenvectors of a general complex matrix of order n, in four calls on
// the same 1-based matrix a (destroyed on the way):
//
//   int low, igh;
//   CBalance(a, n, low, igh, scale);          // permute and balance (radix 2)
//   CHessenberg(a, n, low, igh, intv);        // reduce to upper Hessenberg form
//   CEigenLR(a, n, low, igh, intv, w, z);     // modified LR: eigenvalues w, vectors z
//   CBalanceBack(z, n, low, igh, scale);      // vectors of the matrix given to CBalance
//
// Afterwards w[1..n] holds the eigenvalues and column j of z (not normalised) an
// eigenvector belonging to w[j]. scale and intv are real vectors [1..n] of the copy's
// real type holding whole numbers and scale factors. Templates over the real type R
// (double, dd_real, qd_real), instantiated for those three in EigenKernels.cpp.
//
// The LR transformations are not unitary, and at high orders the eigenvectors lose
// accuracy with their growth: CEigenSolveChecked (EigenRefine.h) makes the four calls,
// checks every eigenvector against the given matrix and refines those that fail.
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

// Reduces rows and columns low..igh of a to upper Hessenberg form by stabilised
// elementary similarity transformations; intv[m] records the row exchanged with row m.
template <class R>
void CHessenberg(Complex<R>** a, int n, int low, int igh, R* intv);

// Eigenvalues w and eigenvectors z of the Hessenberg matrix left by CHessenberg (with
// its multipliers below the subdiagonal). Returns 0 on success, or the iteration limit
// (30 for double, 40 for the extended types) when an eigenvalue does not converge; w
// and z then hold partial results. Drains the message queue.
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
  extern template int CEigenLR<R>(Complex<R>**, int, int, int, const R*, Complex<R>*,   \
                                  Complex<R>**);                                        \
  extern template void CBalanceBack<R>(Complex<R>**, int, int, int, const R*);
NIMBREL_EIGEN_EXTERN(double)
NIMBREL_EIGEN_EXTERN(dd_real)
NIMBREL_EIGEN_EXTERN(qd_real)
#undef NIMBREL_EIGEN_EXTERN
