// The eigen problem of the coupled-wave cores: eigenvalues and eigenvectors of a general
// complex matrix, checked against the matrix and, where needed, refined.
//
// In 64 bit the problem goes to LAPACK (dgeev for a matrix whose elements are all real,
// zgeev otherwise: balancing, Householder reduction, Francis QR, triangular eigenvectors;
// each vector of 2-norm 1); in double-double and quad-double (and in 64 bit when the
// matrix holds a non-finite element or LAPACK does not converge) it takes the four
// kernel calls of EigenKernels.h, whose transformations after the balancing are unitary
// as well. Either way the eigenvectors' residuals ||A z - w z|| / (||A|| ||z||) stay at
// a modest multiple of n eps. (The elimination-based LR method used before let them grow
// with the order, to 1e-3 at 161 orders, so that a metallic grating in TM gave
// R + T = 3.5.)
//
// The check is kept as a guard: the residual of every eigenvector is measured against
// the matrix as it was given (in 64 bit from one BLAS product); an eigenvector whose
// residual exceeds 1e3 n eps (eps of the precision) is recomputed by inverse iteration
// with its own eigenvalue as the shift, on the Hessenberg form (order n^2 per vector),
// and taken over only when its residual is smaller.
//
// A multiple eigenvalue (a uniform layer has one for the two polarisations of each
// order, and for the orders (X, Y) and (X, -Y) in the plane x-z) may leave vectors of
// the back substitution that are nearly parallel to one another. So, second, the
// eigenvalues closer than sqrt(eps) ||A||_1 are grouped in clusters, and the vectors of
// each cluster are taken in turn: one of which at least 1e-3 is left when it is made
// orthogonal to the ones accepted before it (each scaled to 2-norm 1) is accepted as it
// stands; the others are recomputed by inverse iteration on the Hessenberg form, with a
// shift just beside their eigenvalue and start vectors kept orthogonal to the accepted
// ones, and taken over when independent in the same sense and passing the residual
// check. All vectors of a cluster where that was needed (or whose sizes differ by more
// than 1/sqrt(eps)) are scaled to a largest |.|_1 of 1.
//
// Where every residual passes and every cluster's vectors are independent and of
// comparable size, nothing is changed. The eigenvalues are never changed. Checking a
// cluster of k vectors costs O(n k^2); each recomputed vector about 6 n^2 complex
// multiply-adds. After LAPACK the Hessenberg form is made only when a vector needs it.
//
// One call in place of the four kernel calls:
//
//   int refined = 0, separated = 0;
//   CEigenSolveChecked(a, n, scale, intv, w, z, work, workVec, &refined, &separated);
//
// a (order n) may be destroyed as by the kernels; scale and intv are the kernels' real
// vectors [1..n]; w[1..n] the eigenvalues and column j of z the eigenvector of w[j] (not
// normalised). work is a complex matrix of at least 3n rows and 2n columns and workVec a
// complex vector of at least 3n elements, both the caller's (contents destroyed). Besides
// them only LAPACK's column-major copies are allocated, once per thread for the largest
// order. Templates over the real type R, instantiated for double, dd_real, qd_real.
#pragma once

#include "solver/Complex.h"

// The eigen problem as described above (LAPACK in 64 bit, else the four kernel calls),
// then the residual check with refinement and the cluster step. Returns 0, or the
// result of CEigenLR when the kernels did not converge; z is then left as CEigenLR and
// CBalanceBack left it and nothing is refined. In 64 bit the stop request
// (DrainAndTestStop, MessagePump.h) is seen between the large steps of LAPACK's eigen
// problem: kSolverStopped (SolveCodes.h), with w and z holding no result. refined and
// separated (optional) receive the numbers of eigenvectors replaced by the two steps.
template <class R>
int CEigenSolveChecked(Complex<R>** a, int n, R* scale, R* intv, Complex<R>* w,
                       Complex<R>** z, Complex<R>** work, Complex<R>* workVec,
                       int* refined = nullptr, int* separated = nullptr);

// The eigen problem alone, without the check: what CEigenSolveChecked starts from
// (kSolverStopped as there). workVec: at least 3n elements.
template <class R>
int EigenSolveUnchecked(Complex<R>** a, int n, R* scale, R* intv, Complex<R>* w,
                        Complex<R>** z, Complex<R>* workVec);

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

// Eigenvalues closer than this times ||a||_1 form a cluster (one multiple eigenvalue):
// sqrt(eps) of the precision. Eigenvalues equal but for rounding lie far closer (up to
// 1e-11 of the norm in 64 bit at 162 orders).
template <class R>
double EigenClusterTolerance();

// How much of a cluster's eigenvector (scaled to 2-norm 1) must be left when it is made
// orthogonal to the accepted vectors of its cluster: 1e-3, so that the cluster adds at
// most a factor 1e3 to the condition of the eigenvector matrix.
double EigenClusterIndependence();

// The second step: makes the eigenvectors of each cluster independent of one another,
// as described above. orig, hess, low, igh, scale, intv and w as for RefineEigenvectors;
// z the eigenvectors (columns, as RefineEigenvectors left them). work: complex matrix of
// at least n rows and 2n columns; workVec: complex vector of at least 3n. Returns the
// number of eigenvectors replaced. A cluster where that is needed but not possible (a
// defective eigenvalue) keeps its vectors, scaled.
template <class R>
int SeparateClusteredEigenvectors(Complex<R>** orig, Complex<R>** hess, int n, int low,
                                  int igh, const R* scale, const R* intv,
                                  const Complex<R>* w, Complex<R>** z, Complex<R>** work,
                                  Complex<R>* workVec);

#define NIMBREL_EIGEN_REFINE_EXTERN(R)                                                     \
  extern template int EigenSolveUnchecked<R>(Complex<R>**, int, R*, R*, Complex<R>*,        \
                                             Complex<R>**, Complex<R>*);                    \
  extern template int CEigenSolveChecked<R>(Complex<R>**, int, R*, R*, Complex<R>*,        \
                                            Complex<R>**, Complex<R>**, Complex<R>*, int*,  \
                                            int*);                                          \
  extern template double EigenClusterTolerance<R>();                                       \
  extern template int SeparateClusteredEigenvectors<R>(                                    \
      Complex<R>**, Complex<R>**, int, int, int, const R*, const R*, const Complex<R>*,    \
      Complex<R>**, Complex<R>**, Complex<R>*);                                            \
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
