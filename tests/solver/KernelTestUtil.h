// Shared helpers of the solver kernel tests: owned 1-based arrays, random matrices with
// fixed seeds, norms, and a counting message pump.
#pragma once

#include "solver/Alloc.h"
#include "solver/Complex.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#ifdef _OPENMP
#include <omp.h>
#endif

using SolverRealTypes = ::testing::Types<double, dd_real, qd_real>;

// Owned complex matrix [1..nr][1..nc].
template <class R>
struct CMat {
  CMat(int nr_, int nc_) : nr(nr_), nc(nc_), m(cmatrix<R>(nr_, nc_)) {}
  explicit CMat(int n) : CMat(n, n) {}
  ~CMat() { free_cmatrix(nr, m); }
  CMat(const CMat&) = delete;
  CMat& operator=(const CMat&) = delete;
  Complex<R>* operator[](int i) const { return m[i]; }
  operator Complex<R>**() const { return m; }
  int nr, nc;
  Complex<R>** m;
};

template <class R>
struct CVec {
  explicit CVec(int n_) : n(n_), v(cvector<R>(n_)) {}
  ~CVec() { free_cvector(v); }
  CVec(const CVec&) = delete;
  CVec& operator=(const CVec&) = delete;
  Complex<R>& operator[](int i) const { return v[i]; }
  operator Complex<R>*() const { return v; }
  int n;
  Complex<R>* v;
};

template <class R>
struct DVec {
  explicit DVec(int n_) : n(n_), v(dvector<R>(n_)) {}
  ~DVec() { free_dvector(v); }
  DVec(const DVec&) = delete;
  DVec& operator=(const DVec&) = delete;
  R& operator[](int i) const { return v[i]; }
  operator R*() const { return v; }
  int n;
  R* v;
};

template <class R>
inline Complex<R> C(double re, double im = 0.0) {
  return Complex<R>{R(re), R(im)};
}

// z + x for a real x.
template <class R>
inline Complex<R> CaddR(const Complex<R>& z, double x) {
  return Complex<R>{z.re + x, z.im};
}

// A random real of the type: for the extended types the lower components are filled
// too, so the data really needs the extended precision.
template <class R>
R RandomReal(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if constexpr (std::is_same_v<R, double>) {
    return u(rng);
  } else {
    R x(u(rng));
    double scale = 1.0;
    for (int c = 1; c < static_cast<int>(sizeof(R) / sizeof(double)); ++c) {
      scale *= 0x1p-53;
      x = x + u(rng) * scale;
    }
    return x;
  }
}

template <class R>
void FillRandom(Complex<R>** a, int nr, int nc, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) a[i][j] = Complex<R>{RandomReal<R>(rng), RandomReal<R>(rng)};
}

template <class R>
void Copy(Complex<R>** dst, Complex<R>** src, int nr, int nc) {
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) dst[i][j] = src[i][j];
}

// Frobenius norm of a block.
template <class R>
R FrobNorm(Complex<R>** a, int nr, int nc, int r0 = 0, int c0 = 0) {
  R s(0.0);
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) s = s + Cnorm(a[r0 + i][c0 + j]);
  return RSqrt(s);
}

// Naive product D = X Y of n x n blocks (for reference values).
template <class R>
void NaiveProduct(int n, Complex<R>** D, Complex<R>** X, int xr, int xc, Complex<R>** Y,
                  int yr, int yc) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      Complex<R> s = C<R>(0.0);
      for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(X[xr + i][xc + k], Y[yr + k][yc + j]));
      D[i][j] = s;
    }
}

// Bitwise equality of two values of a solver type (all components).
template <class R>
bool SameBits(const R& a, const R& b) {
  return std::memcmp(&a, &b, sizeof(R)) == 0;
}
template <class R>
bool SameBits(const Complex<R>& a, const Complex<R>& b) {
  return SameBits(a.re, b.re) && SameBits(a.im, b.im);
}

template <class R>
double Eps() {
  return RealTraits<R>::kEps;
}

// Counts the drains of the message queue while alive.
struct PumpCounter {
  static inline int count = 0;
  PumpCounter() {
    count = 0;
    SetMessagePump([] { ++count; });
  }
  ~PumpCounter() { SetMessagePump(nullptr); }
};

// While alive: n OpenMP threads with the given sharing threshold (0 shares every loop
// that can be shared); restores both settings afterwards.
struct Threads {
  Threads(int n, double threshold) : old(SetSolverParallelThreshold(threshold)) {
#ifdef _OPENMP
    saved = omp_get_max_threads();
    omp_set_num_threads(n);
#endif
  }
  ~Threads() {
    SetSolverParallelThreshold(old);
#ifdef _OPENMP
    omp_set_num_threads(saved);
#endif
  }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
  double old;
  int saved = 1;
};
