#include "solver/Alloc.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

void nrerror(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  throw SolverError(message);
}

void nrerror(const std::string& message) { nrerror(message.c_str()); }

namespace {

std::size_t g_limit = 0;

// Blocks of kHugeThreshold bytes or more are mapped by themselves, 2 MB-aligned and
// marked for huge pages; the map remembers their lengths for the release.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeThreshold = std::size_t(1) << 20;

std::mutex& HugeMutex() {
  static auto* m = new std::mutex;  // outlives every thread's scratch
  return *m;
}
std::unordered_map<void*, std::size_t>& HugeBlocks() {
  static auto* blocks = new std::unordered_map<void*, std::size_t>;  // outlives every thread
  return *blocks;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

void* MapHuge(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) return nullptr;
  const std::size_t len = RoundUp(bytes, kHugePage);
  // Map one huge page more than needed and trim both ends to a 2 MB boundary.
  void* raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > base) munmap(raw, aligned - base);
  const std::uintptr_t end = base + len + kHugePage;
  if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p, len, MADV_HUGEPAGE);  // advice only: without huge pages the block still works
#endif
  try {
    std::lock_guard<std::mutex> lock(HugeMutex());
    HugeBlocks().emplace(p, len);
  } catch (...) {
    munmap(p, len);
    return nullptr;
  }
  return p;
}

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (g_limit != 0 && bytes > g_limit) return nullptr;
  if (bytes >= kHugeThreshold) return MapHuge(bytes);
  return std::calloc(1, bytes);
}

void ReleaseZeroed(void* p) {
  if (p == nullptr) return;
  // Mapped blocks start on a 2 MB boundary: a block that does not came from calloc, and
  // its release takes no lock (small work arrays come and go inside the integration).
  if (reinterpret_cast<std::uintptr_t>(p) % kHugePage != 0) {
    std::free(p);
    return;
  }
  std::size_t len = 0;
  {
    std::lock_guard<std::mutex> lock(HugeMutex());
    auto it = HugeBlocks().find(p);
    if (it != HugeBlocks().end()) {
      len = it->second;
      HugeBlocks().erase(it);
    }
  }
  if (len != 0)
    munmap(p, len);
  else
    std::free(p);
}

namespace {

// Bytes for count elements of size elem, or 0 when the request cannot be met (negative
// count, overflow, over the limit).
std::size_t RequestBytes(long long count, std::size_t elem) {
  if (count < 0) return 0;
  const auto c = static_cast<unsigned long long>(count);
  if (c > std::numeric_limits<std::size_t>::max() / elem) return 0;
  const std::size_t bytes = static_cast<std::size_t>(c) * elem;
  if (g_limit != 0 && bytes > g_limit) return 0;
  return bytes;
}

// A zero-filled block of count elements, or nullptr. Every solver type is zero with all
// its bytes zero, so the block comes zeroed from calloc or from the system's fresh pages
// (AllocateZeroed): the parts of a work array a solve never touches cost neither time
// nor memory.
template <class T>
T* NewBlock(long long count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  const std::size_t bytes = RequestBytes(count, sizeof(T));
  if (bytes == 0) return nullptr;
  return static_cast<T*>(AllocateZeroed(bytes));
}

// Row-table matrix over one block. The table has a slot below the first row, m[nrl-1],
// that holds the block (its first row m[nrl] may later be exchanged). Element (i, j)
// lives at block[off + (i - nrl) * ncols + j] with off chosen so that every index is
// >= 0 (and the unused index ncl - 1 of a 1-based row stays inside the block).
//
// The table: when nrl >= 1 it is allocated with nrl + nrows entries and indexed
// directly; otherwise with nrows + 1 entries and shifted by 1 - nrl.
template <class T>
T** NewMatrix(int nrl, int nrh, int ncl, int nch, const char* msg1, const char* msg2) {
  const long long nrows = static_cast<long long>(nrh) - nrl + 1;
  const long long ncols = static_cast<long long>(nch) - ncl + 1;
  if (nrows < 0 || ncols < 0) nrerror(msg1);
  const long long lead = nrl >= 1 ? nrl : 1;  // table entries below row nrl
  const long long tableCount = lead + nrows;
  if (RequestBytes(tableCount, sizeof(T*)) == 0) nrerror(msg1);
  T** table = new (std::nothrow) T*[static_cast<std::size_t>(tableCount)];
  if (table == nullptr) nrerror(msg1);
  T** m = nrl >= 1 ? table : table + (1 - nrl);

  const long long off = ncl >= 1 ? 0 : 1 - static_cast<long long>(ncl);
  const long long span = nrows * ncols;
  if (ncols != 0 && span / ncols != nrows) {
    delete[] table;
    nrerror(msg2);
  }
  const long long count = off + (nrows > 0 ? (nrows - 1) * ncols + nch + 1 : 1);
  T* block = NewBlock<T>(count < 1 ? 1 : count);
  if (block == nullptr) {
    delete[] table;  // released here: the run goes on after the error
    nrerror(msg2);
  }
  for (long long i = 0; i < lead; ++i) table[i] = nullptr;
  m[nrl - 1] = block;
  for (long long i = 0; i < nrows; ++i) m[nrl + i] = block + off + i * ncols;
  return m;
}

template <class T>
void FreeMatrix(T** m, int nrl) {
  if (m == nullptr) return;
  ReleaseZeroed(m[nrl - 1]);
  delete[] (nrl >= 1 ? m : m - (1 - nrl));
}

}  // namespace

std::size_t SetAllocationLimit(std::size_t bytes) {
  const std::size_t old = g_limit;
  g_limit = bytes;
  return old;
}

template <class R>
Complex<R>* cvector(int n) {
  Complex<R>* v = NewBlock<Complex<R>>(static_cast<long long>(n) + 1);
  if (v == nullptr) nrerror("allocation failure in cvector()");
  return v;
}

template <class R>
R* dvector(int n) {
  R* v = NewBlock<R>(static_cast<long long>(n) + 1);
  if (v == nullptr) nrerror("allocation failure in dvector()");
  return v;
}

int* ivector(int n) {
  int* v = NewBlock<int>(static_cast<long long>(n) + 1);
  if (v == nullptr) nrerror("allocation failure in ivector()");
  return v;
}

template <class R>
void free_cvector(Complex<R>* v) {
  ReleaseZeroed(v);
}

template <class R>
void free_dvector(R* v) {
  ReleaseZeroed(v);
}

void free_ivector(int* v) { ReleaseZeroed(v); }

template <class R>
Complex<R>** cmatrix(int nr, int nc) {
  return NewMatrix<Complex<R>>(1, nr, 1, nc, "allocation failure 1 in cmatrix()",
                               "allocation failure 2 in cmatrix()");
}

template <class R>
void free_cmatrix(int /*nr*/, Complex<R>** m) {
  FreeMatrix(m, 1);
}

double** dmatrix(int nrl, int nrh, int ncl, int nch) {
  return NewMatrix<double>(nrl, nrh, ncl, nch, "allocation failure in dmatrix()",
                           "allocation failure 2 in dmatrix()");
}

void free_dmatrix(double** m, int nrl, int /*nrh*/, int /*ncl*/, int /*nch*/) {
  FreeMatrix(m, nrl);
}

template <class R>
  requires(!std::is_same_v<R, double>)
R** dmatrix(int nc) {
  return NewMatrix<R>(1, 4, 1, nc, "allocation failure in dmatrix()",
                      "allocation failure 2 in dmatrix()");
}

template <class R>
  requires(!std::is_same_v<R, double>)
void free_dmatrix(R** m) {
  FreeMatrix(m, 1);
}

int** imatrix(int nr, int nc) {
  return NewMatrix<int>(1, nr, 1, nc, "allocation failure in imatrix()",
                        "allocation failure 2 in imatrix()");
}

void free_imatrix(int /*nr*/, int** m) { FreeMatrix(m, 1); }

template Complex<double>* cvector<double>(int);
template Complex<dd_real>* cvector<dd_real>(int);
template Complex<qd_real>* cvector<qd_real>(int);
template double* dvector<double>(int);
template dd_real* dvector<dd_real>(int);
template qd_real* dvector<qd_real>(int);
template void free_cvector<double>(Complex<double>*);
template void free_cvector<dd_real>(Complex<dd_real>*);
template void free_cvector<qd_real>(Complex<qd_real>*);
template void free_dvector<double>(double*);
template void free_dvector<dd_real>(dd_real*);
template void free_dvector<qd_real>(qd_real*);
template Complex<double>** cmatrix<double>(int, int);
template Complex<dd_real>** cmatrix<dd_real>(int, int);
template Complex<qd_real>** cmatrix<qd_real>(int, int);
template void free_cmatrix<double>(int, Complex<double>**);
template void free_cmatrix<dd_real>(int, Complex<dd_real>**);
template void free_cmatrix<qd_real>(int, Complex<qd_real>**);
template dd_real** dmatrix<dd_real>(int);
template qd_real** dmatrix<qd_real>(int);
template void free_dmatrix<dd_real>(dd_real**);
template void free_dmatrix<qd_real>(qd_real**);
