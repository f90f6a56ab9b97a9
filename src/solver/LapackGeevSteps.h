// The right eigen problems of LAPACK's zgeev and dgeev (jobvl "N", jobvr "V"), done step
// by step as the drivers do them: scaling check, balancing, Hessenberg reduction, its
// unitary (orthogonal) matrix, Schur form, triangular eigenvectors, balancing undone,
// each vector normalised. Between the long steps a stop test is made, so that a caller
// can give up on an eigen problem of high order within a fraction of its time.
//
// Every step is the library's own routine with the arguments, workspace parts and
// workspace lengths the driver passes, so the results are the driver's bit for bit for
// the same lwork (the blocked or unblocked choices inside depend on it). lwork must be
// what the driver's workspace query (lwork = -1) returns, or more, as for the driver.
//
// Matrices are column by column with leading dimension n; complex numbers are pairs of
// doubles (re, im).
#pragma once

// Returned by the steps when the stop test said yes: nothing further was computed and
// the outputs hold no result.
inline constexpr int kGeevStepsStopped = -1;

// The stop test made between the steps (true: give up); nullptr makes none.
using GeevStopTest = bool (*)();

// a (n x n complex, destroyed): eigenvalues into w (n complex), eigenvectors into the
// columns of vr (n x n complex). work: lwork complex elements; rwork: 2n doubles. Returns
// the driver's info (0, or > 0 when the Schur form did not converge) or kGeevStepsStopped.
int ZgeevSteps(int n, double* a, double* w, double* vr, double* work, int lwork,
               double* rwork, GeevStopTest stop);

// a (n x n real, destroyed): eigenvalues into wr, wi; eigenvectors into the columns of vr
// (a complex pair j, j + 1 has the vectors vr(:, j) +- i vr(:, j + 1)). work: lwork
// doubles. Returns as ZgeevSteps.
int DgeevSteps(int n, double* a, double* wr, double* wi, double* vr, double* work, int lwork,
               GeevStopTest stop);

// For tests: a function called with the number of the step just done (1 balancing,
// 2 Hessenberg reduction, 3 its matrix, 4 Schur form, 5 triangular eigenvectors) on the
// calling thread, just before the stop test. nullptr removes it.
using GeevStepHook = void (*)(int step);
void SetGeevStepHook(GeevStepHook hook);
