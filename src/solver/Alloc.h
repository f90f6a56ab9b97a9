// 1-based vectors and matrices of the solver, and its fatal-error exit.
//
// A vector v of n elements is indexed v[1..n]; index 0 is part of the block but never
// used. A matrix m is a table of row pointers over ONE contiguous block, indexed
// m[1..nr][1..nc]; a row m[i] is itself a 1-based vector and may be handed on wherever a
// vector is expected. Rows may be exchanged by exchanging m[i] and m[j]; m[0] is
// reserved (it holds the block) and must not be changed. Every new array is filled with
// zeros; large ones lie on huge pages (AllocateZeroed). Sizes are never stored with an array: every routine receives them separately.
//
// Whoever allocates an array releases it with the matching free_ function. A failed
// allocation calls nrerror with the allocator's text.
#pragma once

#include "solver/Complex.h"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

// The error that nrerror raises. The run drivers catch it: the run stops with the
// message, and nothing else is lost.
struct SolverError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Work arrays that would not fit in the available memory (Memory.h): refused before
// anything is allocated.
struct SolverMemoryError : SolverError {
  using SolverError::SolverError;
};

// Fatal error of the numerical code: writes the message unchanged to standard error
// (no prefix, no line end) and throws SolverError carrying the same text.
[[noreturn]] void nrerror(const char* message);
[[noreturn]] void nrerror(const std::string& message);

// Requests for more than this many bytes in one block fail like an exhausted memory
// (0, the default, means no limit besides the address space). For tests and for
// guarding against absurd sizes; returns the previous limit.
std::size_t SetAllocationLimit(std::size_t bytes);

// ---- raw blocks ------------------------------------------------------------------
// bytes of zeros, or nullptr (over the limit, or the system has no memory). Blocks of
// 1 MB or more are pages of their own, 2 MB-aligned and marked for huge pages
// (madvise(MADV_HUGEPAGE): with transparent huge pages in "madvise" mode only such
// blocks get them), so that the first touch of a large work array costs one fault per
// 2 MB rather than per 4 KB; they are zero because fresh pages are, and nothing is
// written to them here. Released with ReleaseZeroed (any thread).
void* AllocateZeroed(std::size_t bytes);
void ReleaseZeroed(void* p);

// A scratch array kept by a thread between calls: grows to the largest size asked for
// (in blocks of AllocateZeroed) and keeps nothing of its contents when it grows. Use as
//   thread_local ScratchArray<double> store;  double* w = store.Reserve(n);
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ScratchArray() = default;
  ~ScratchArray() { ReleaseZeroed(p_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  // At least n elements; throws std::bad_alloc when they cannot be had.
  T* Reserve(std::size_t n) {
    if (n > n_) {
      if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
      void* q = AllocateZeroed(n * sizeof(T));
      if (q == nullptr) throw std::bad_alloc();
      ReleaseZeroed(p_);
      p_ = static_cast<T*>(q);
      n_ = n;
    }
    return p_;
  }
  std::size_t size() const { return n_; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// ---- vectors -------------------------------------------------------------------
// complex vector [1..n]               "allocation failure in cvector()"
template <class R = double>
Complex<R>* cvector(int n);
// real vector [1..n]                  "allocation failure in dvector()"
template <class R = double>
R* dvector(int n);
// integer vector: n ints, usable as [0..n-1] and as [1..n]   "allocation failure in ivector()"
int* ivector(int n);

template <class R>
void free_cvector(Complex<R>* v);
template <class R>
void free_dvector(R* v);
void free_ivector(int* v);

// ---- matrices ------------------------------------------------------------------
// complex matrix [1..nr][1..nc]
//   "allocation failure 1 in cmatrix()" (row table), "allocation failure 2 in cmatrix()"
template <class R = double>
Complex<R>** cmatrix(int nr, int nc);
template <class R>
void free_cmatrix(int nr, Complex<R>** m);

// 64-bit real matrix [nrl..nrh][ncl..nch]
//   "allocation failure in dmatrix()" (row table), "allocation failure 2 in dmatrix()"
double** dmatrix(int nrl, int nrh, int ncl, int nch);
void free_dmatrix(double** m, int nrl, int nrh, int ncl, int nch);

// Extended real matrix [1..4][1..nc] (the efficiency table of an extended solver
// call): dmatrix<dd_real>(nc), dmatrix<qd_real>(nc); same texts as the 64-bit one.
template <class R>
  requires(!std::is_same_v<R, double>)
R** dmatrix(int nc);
template <class R>
  requires(!std::is_same_v<R, double>)
void free_dmatrix(R** m);

// integer matrix [1..nr][1..nc]
//   "allocation failure in imatrix()" (row table), "allocation failure 2 in imatrix()"
int** imatrix(int nr, int nc);
void free_imatrix(int nr, int** m);

extern template Complex<double>* cvector<double>(int);
extern template Complex<dd_real>* cvector<dd_real>(int);
extern template Complex<qd_real>* cvector<qd_real>(int);
extern template double* dvector<double>(int);
extern template dd_real* dvector<dd_real>(int);
extern template qd_real* dvector<qd_real>(int);
extern template void free_cvector<double>(Complex<double>*);
extern template void free_cvector<dd_real>(Complex<dd_real>*);
extern template void free_cvector<qd_real>(Complex<qd_real>*);
extern template void free_dvector<double>(double*);
extern template void free_dvector<dd_real>(dd_real*);
extern template void free_dvector<qd_real>(qd_real*);
extern template Complex<double>** cmatrix<double>(int, int);
extern template Complex<dd_real>** cmatrix<dd_real>(int, int);
extern template Complex<qd_real>** cmatrix<qd_real>(int, int);
extern template void free_cmatrix<double>(int, Complex<double>**);
extern template void free_cmatrix<dd_real>(int, Complex<dd_real>**);
extern template void free_cmatrix<qd_real>(int, Complex<qd_real>**);
extern template dd_real** dmatrix<dd_real>(int);
extern template qd_real** dmatrix<qd_real>(int);
extern template void free_dmatrix<dd_real>(dd_real**);
extern template void free_dmatrix<qd_real>(qd_real**);
