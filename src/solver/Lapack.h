// The few LAPACK and BLAS routines the solver calls in 64 bit (OpenBLAS provides both),
// declared with the Fortran calling convention: every argument by address, complex
// numbers as pairs of doubles (re, im), matrices column by column, and the hidden
// lengths of the character arguments last.
#pragma once

#include <cstddef>

extern "C" {

// Eigenvalues and (right and left) eigenvectors of a general complex matrix.
void zgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* w, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
            const int* lwork, double* rwork, int* info, std::size_t jobvlLen,
            std::size_t jobvrLen);

// Eigenvalues and eigenvectors of a general real matrix; a complex pair j, j + 1 has
// the vectors vr(:, j) +- i vr(:, j + 1).
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t jobvlLen,
            std::size_t jobvrLen);

// The steps of zgeev and dgeev, called one by one where a long eigen problem must be
// interruptible between them (LapackGeevSteps.h).

// Machine parameters ("P": eps * base, "S": the safe minimum).
double dlamch_(const char* cmach, std::size_t cmachLen);

// Norms of a general matrix ("M": the largest |a_ij|).
double zlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, std::size_t normLen);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, std::size_t normLen);

// a := a * (cto / cfrom) without overflow.
void zlascl_(const char* type, const int* kl, const int* ku, const double* cfrom,
             const double* cto, const int* m, const int* n, double* a, const int* lda,
             int* info, std::size_t typeLen);
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom,
             const double* cto, const int* m, const int* n, double* a, const int* lda,
             int* info, std::size_t typeLen);

// Balancing (permutation and scaling) and its undo on eigenvectors.
void zgebal_(const char* job, const int* n, double* a, const int* lda, int* ilo, int* ihi,
             double* scale, int* info, std::size_t jobLen);
void dgebal_(const char* job, const int* n, double* a, const int* lda, int* ilo, int* ihi,
             double* scale, int* info, std::size_t jobLen);
void zgebak_(const char* job, const char* side, const int* n, const int* ilo, const int* ihi,
             const double* scale, const int* m, double* v, const int* ldv, int* info,
             std::size_t jobLen, std::size_t sideLen);
void dgebak_(const char* job, const char* side, const int* n, const int* ilo, const int* ihi,
             const double* scale, const int* m, double* v, const int* ldv, int* info,
             std::size_t jobLen, std::size_t sideLen);

// Hessenberg reduction and the unitary (orthogonal) matrix it applied.
void zgehrd_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda,
             double* tau, double* work, const int* lwork, int* info);
void dgehrd_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda,
             double* tau, double* work, const int* lwork, int* info);
void zunghr_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);
void dorghr_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);

// b := the part uplo of a.
void zlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda,
             double* b, const int* ldb, std::size_t uploLen);
void dlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda,
             double* b, const int* ldb, std::size_t uploLen);

// Schur form of a Hessenberg matrix, the Schur vectors accumulated into z.
void zhseqr_(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi,
             double* h, const int* ldh, double* w, double* z, const int* ldz, double* work,
             const int* lwork, int* info, std::size_t jobLen, std::size_t compzLen);
void dhseqr_(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi,
             double* h, const int* ldh, double* wr, double* wi, double* z, const int* ldz,
             double* work, const int* lwork, int* info, std::size_t jobLen,
             std::size_t compzLen);

// Eigenvectors of a (quasi-)triangular Schur form, back-transformed by the Schur vectors.
void ztrevc3_(const char* side, const char* howmny, const int* select, const int* n,
              double* t, const int* ldt, double* vl, const int* ldvl, double* vr,
              const int* ldvr, const int* mm, int* m, double* work, const int* lwork,
              double* rwork, const int* lrwork, int* info, std::size_t sideLen,
              std::size_t howmnyLen);
void dtrevc3_(const char* side, const char* howmny, const int* select, const int* n,
              double* t, const int* ldt, double* vl, const int* ldvl, double* vr,
              const int* ldvr, const int* mm, int* m, double* work, const int* lwork,
              int* info, std::size_t sideLen, std::size_t howmnyLen);

// Vector kernels of the eigenvector normalisation.
double dznrm2_(const int* n, const double* x, const int* incx);
double dnrm2_(const int* n, const double* x, const int* incx);
void zdscal_(const int* n, const double* da, double* x, const int* incx);
void dscal_(const int* n, const double* da, double* x, const int* incx);
void zscal_(const int* n, const double* za, double* x, const int* incx);
int idamax_(const int* n, const double* x, const int* incx);
double dlapy2_(const double* x, const double* y);
void dlartg_(const double* f, const double* g, double* cs, double* sn, double* r);
void drot_(const int* n, double* x, const int* incx, double* y, const int* incy,
           const double* c, const double* s);

// c := alpha op(a) op(b) + beta c, real.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc,
            std::size_t transaLen, std::size_t transbLen);

// c := alpha op(a) op(b) + beta c, complex.
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc,
            std::size_t transaLen, std::size_t transbLen);

// The same in single precision (complex), for estimates that need a digit or two.
void cgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void cgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, std::size_t transLen);
// The inverse from the factors of cgetrf, in place (work: lwork complex numbers).
void cgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork,
             int* info);
// The same for a real matrix.
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork,
             int* info);

// LU factorisation with partial pivoting of a general complex matrix.
void zgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

// Solves op(A) X = B with the factors of zgetrf ("N": A, "T": A^T).
void zgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLen);

// LU factorisation with partial pivoting of a general real matrix.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

// Solves op(A) X = B with the factors of dgetrf ("N": A, "T": A^T).
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLen);

// OpenBLAS: the number of threads of its own pool.
void openblas_set_num_threads(int threads);

}  // extern "C"
