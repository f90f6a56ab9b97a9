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

// c := alpha op(a) op(b) + beta c, complex.
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc,
            std::size_t transaLen, std::size_t transbLen);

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
