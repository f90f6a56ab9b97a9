// Eigenvectors of a general complex matrix with a residual check and, where needed,
// refinement by inverse iteration.
//
// The LR method of CEigenLR transforms with stabilised elementary (not unitary)
// similarities. Their accumulated product grows with the order and with the number of
// iterations (for the coupled-wave matrix Kx^2 - E of a lamellar grating its condition
// number is about 1e3 at order 21 and 1e11 at order 161), and with it the error of the
// eigenvectors: their residuals ||A z - w z|| / (||A|| ||z||) go from 1e-14 at order 21
// to 1e-3 at order 161, and grow by the same factor in the extended precisions; the
// eigenvalues lose far less (2e-11 of ||A|| at order 161). A metallic grating in TM
// then gives R + T = 3.5. The mend: after the four kernel calls the residual of every
// eigenvector is measured against the matrix as it was given; an eigenvector whose
// residual exceeds 1e3 n eps (eps of the precision) is recomputed by inverse iteration
// with its own eigenvalue as the shift, on the Hessenberg form (order n^2 per vector),
// and taken over only when its residual is smaller. Where every residual passes,
// nothing is changed: the results are those of the four calls, bit for bit. The
// eigenvalues are never changed.
//
// One call in place of the four kernel calls:
//
//   int refined = 0;
//   CEigenSolveChecked(a, n, scale, intv, w, z, work, workVec, &refined);
//
// a (order n) is destroyed as by the kernels; scale and intv are the kernels' real
// vectors [1..n]; w[1..n] the eigenvalues and column j of z the eigenvector of w[j] (not
// normalised). work is a complex matrix of at least 3n rows and n columns and workVec a
// complex vector of at least 3n elements, both the caller's (contents destroyed); nothing
// is allocated. Templates over the real type R, instantiated for double, dd_real, qd_real.
#pragma once

#include "solver/Complex.h"

// The four kernel calls (CBalance, CHessenberg, CEigenLR, CBalanceBack) with the copies
// RefineEigenvectors needs, then RefineEigenvectors. Returns the result of CEigenLR;
// when that is not 0 (no convergence) z is left as CEigenLR and CBalanceBack left it
// and nothing is refined. refined (optional) receives the number of eigenvectors
// replaced.
template <class R>
int CEigenSolveChecked(Complex<R>** a, int n, R* scale, R* intv, Complex<R>* w,
                       Complex<R>** z, Complex<R>** work, Complex<R>* workVec,
                       int* refined = nullptr);

// The residual size of column j of z as an eigenvector of a for w:
//   sum_i |(a z_j - w z_j)_i|_1 / (||a||_1 sum_i |z_ij|_1),
// |x|_1 = |Re x| + |Im x| and ||a||_1 the largest column sum of |a_ij|_1 (anorm).
template <class R>
R EigenvectorResidual(Complex<R>** a, int n, const R& anorm, const Complex<R>& w,
                      Complex<R>** z, int j);

// The threshold above which an eigenvector of order n is refined: 1e3 n eps.
template <class R>
double EigenResidualThreshold(int n);

// Refines the eigenvectors (columns of z, as CBalanceBack left them) whose residual
// exceeds EigenResidualThreshold(n). orig is the matrix as given to CBalance; hess the
// matrix as CHessenberg left it (before CEigenLR); low, igh, scale and intv those of
// the kernel calls; w the eigenvalues. work: complex matrix of at least n rows and n
// columns; workVec: complex vector of at least 3n. Returns the number of eigenvectors
// replaced.
template <class R>
int RefineEigenvectors(Complex<R>** orig, Complex<R>** hess, int n, int low, int igh,
                       const R* scale, const R* intv, const Complex<R>* w, Complex<R>** z,
                       Complex<R>** work, Complex<R>* workVec);

#define NIMBREL_EIGEN_REFINE_EXTERN(R)                                                     \
  extern template int CEigenSolveChecked<R>(Complex<R>**, int, R*, R*, Complex<R>*,        \
                                            Complex<R>**, Complex<R>**, Complex<R>*, int*); \
  extern template R EigenvectorResidual<R>(Complex<R>**, int, const R&, const Complex<R>&, \
                                           Complex<R>**, int);                             \
  extern template double EigenResidualThreshold<R>(int);                                   \
  extern template int RefineEigenvectors<R>(Complex<R>**, Complex<R>**, int, int, int,     \
                                            const R*, const R*, const Complex<R>*,         \
                                            Complex<R>**, Complex<R>**, Complex<R>*);
NIMBREL_EIGEN_REFINE_EXTERN(double)
NIMBREL_EIGEN_REFINE_EXTERN(dd_real)
NIMBREL_EIGEN_REFINE_EXTERN(qd_real)
#undef NIMBREL_EIGEN_REFINE_EXTERN
