// Complex numbers of the solver: a plain pair (re, im) of the copy's real type, passed
// and returned by value, and the handful of operations the solver uses.
//
//   complex   = Complex<double>    (64 bit)
//   complexdd = Complex<dd_real>   (double-double)
//   complexqd = Complex<qd_real>   (quad-double)
//
// Every operation has one formula for all three; its order of operations is fixed
// (the results must not depend on the compiler), so sums and products are written out
// part by part. Real constants given as double (RCmul(0.5, z), CdivR(z, 2.0)) enter the
// extended copies through QD's mixed double/extended operators.
#pragma once

#include "solver/RealTraits.h"

#include <type_traits>

template <class R>
struct Complex {
  R re;
  R im;
};

using complex = Complex<double>;
using complexdd = Complex<dd_real>;
using complexqd = Complex<qd_real>;

// The real type of a complex type.
template <class C>
struct ComplexReal;
template <class R>
struct ComplexReal<Complex<R>> {
  using type = R;
};

// Principal square root (the real part is never negative). 0 gives exactly +0 + 0i; for
// a negative real part the imaginary part takes the sign of z.im, a zero z.im counting
// as non-negative whatever its sign bit.
template <class R>
inline Complex<R> Csqrt(const Complex<R>& z) {
  if (z.re == 0.0 && z.im == 0.0) return Complex<R>{R(0.0), R(0.0)};
  const R x = RAbs(z.re);
  const R y = RAbs(z.im);
  R w;
  if (y <= x) {
    const R r = y / x;
    w = RSqrt(x) * RSqrt(0.5 * (1.0 + RSqrt(1.0 + r * r)));
  } else {
    const R r = x / y;
    w = RSqrt(y) * RSqrt(0.5 * (r + RSqrt(1.0 + r * r)));
  }
  if (z.re >= 0.0) return Complex<R>{w, z.im / (2.0 * w)};
  const R c = (z.im >= 0.0) ? w : R(-w);
  return Complex<R>{z.im / (2.0 * c), c};
}

// a / b by Smith's method; the tie |b.im| = |b.re| takes the first branch. No test for
// a zero divisor.
template <class R>
inline Complex<R> Cdiv(const Complex<R>& a, const Complex<R>& b) {
  if (RAbs(b.im) <= RAbs(b.re)) {
    const R r = b.im / b.re;
    const R den = b.re + r * b.im;
    return Complex<R>{(a.re + r * a.im) / den, (a.im - r * a.re) / den};
  }
  const R r = b.re / b.im;
  const R den = b.im + r * b.re;
  return Complex<R>{(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

template <class R>
inline Complex<R> Cmul(const Complex<R>& a, const Complex<R>& b) {
  return Complex<R>{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// x * z with x of the copy's real type ...
template <class R>
inline Complex<R> RCmul(const std::type_identity_t<R>& x, const Complex<R>& z) {
  return Complex<R>{x * z.re, x * z.im};
}
// ... or a double constant, through the mixed operators in the extended copies.
template <class R>
  requires(!std::is_same_v<R, double>)
inline Complex<R> RCmul(double x, const Complex<R>& z) {
  return Complex<R>{x * z.re, x * z.im};
}

template <class R>
inline Complex<R> CdivR(const Complex<R>& z, const std::type_identity_t<R>& x) {
  return Complex<R>{z.re / x, z.im / x};
}
template <class R>
  requires(!std::is_same_v<R, double>)
inline Complex<R> CdivR(const Complex<R>& z, double x) {
  return Complex<R>{z.re / x, z.im / x};
}

template <class R>
inline Complex<R> Cadd(const Complex<R>& a, const Complex<R>& b) {
  return Complex<R>{a.re + b.re, a.im + b.im};
}

template <class R>
inline Complex<R> Csub(const Complex<R>& a, const Complex<R>& b) {
  return Complex<R>{a.re - b.re, a.im - b.im};
}

template <class R>
inline Complex<R> Cneg(const Complex<R>& z) {
  return Complex<R>{-z.re, -z.im};
}

template <class R>
inline Complex<R> Cexp(const Complex<R>& z) {
  const R e = RExp(z.re);
  return Complex<R>{e * RCos(z.im), e * RSin(z.im)};
}

// The squared modulus re^2 + im^2 (not the modulus).
template <class R>
inline R Cnorm(const Complex<R>& z) {
  return z.re * z.re + z.im * z.im;
}

// The modulus sqrt(re^2 + im^2), taken directly without scaling against overflow.
template <class R>
inline R Cabs(const Complex<R>& z) {
  return RSqrt(z.re * z.re + z.im * z.im);
}

// |Re z| + |Im z|, the size measure of the eigenvalue kernels.
template <class R>
inline R Cabs1(const Complex<R>& z) {
  return RAbs(z.re) + RAbs(z.im);
}

// Both parts exactly zero (every component, in the extended copies).
template <class R>
inline bool CisZero(const Complex<R>& z) {
  return z.re == 0.0 && z.im == 0.0;
}

template <class R>
inline void CaddAssign(Complex<R>& z, const Complex<R>& w) {
  z.re = z.re + w.re;
  z.im = z.im + w.im;
}

template <class R>
inline void CmulAssign(Complex<R>& z, const Complex<R>& w) {
  z = Cmul(z, w);
}

template <class R>
inline void CdivAssign(Complex<R>& z, const Complex<R>& w) {
  z = Cdiv(z, w);
}

// A real number used as a complex one.
template <class R>
inline Complex<R> Creal(const R& x) {
  return Complex<R>{x, R(0.0)};
}

// The leading components of an extended complex number.
template <class R>
inline complex ToComplex(const Complex<R>& z) {
  return complex{ToDouble(z.re), ToDouble(z.im)};
}
