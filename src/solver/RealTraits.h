// The solver's three real number types and their constants.
//
// The solver exists once per precision: double (precision 0, 64 bit), dd_real
// (precision 1, double-double) and qd_real (precision 2, quad-double). Every kernel is
// a template over the real type R; what differs between the copies is collected in
// RealTraits<R>. Constants that all three copies share (0.5, 0.9, 1e-30, ...) are
// written as double literals in the kernels, so that the extended copies combine them
// with the extended values through QD's mixed operators.
#pragma once

#include <qd/dd_real.h>
#include <qd/qd_real.h>

#include <cmath>
#include <type_traits>

template <class R>
struct RealTraits;

template <>
struct RealTraits<double> {
  static constexpr int kPrecision = 0;
  // Convergence tolerance of CEigenLR (2^-52) and its iteration limit per eigenvalue.
  static constexpr double kEigenEps = 2.220446049250313e-16;
  static constexpr int kEigenMaxIter = 30;
  // What an exactly zero LU pivot is replaced by.
  static constexpr double kZeroPivot = 1e-40;
  // Relative precision of the type (about the spacing of its numbers near 1).
  static constexpr double kEps = 2.220446049250313e-16;
  static double Pi() { return 3.141592653589793; }
  static double TwoPi() { return 6.283185307179586; }
};

template <>
struct RealTraits<dd_real> {
  static constexpr int kPrecision = 1;
  static constexpr double kEigenEps = 1.23259516440783e-32;  // just below 2^-106
  static constexpr int kEigenMaxIter = 40;
  static constexpr double kZeroPivot = 1e-40;
  static constexpr double kEps = 4.93038065763132e-32;  // 2^-104
  static const dd_real& Pi() { return dd_real::_pi; }
  static const dd_real& TwoPi() { return dd_real::_2pi; }
};

template <>
struct RealTraits<qd_real> {
  static constexpr int kPrecision = 2;
  static constexpr double kEigenEps = 1.51929083932157e-64;  // just above 2^-212
  static constexpr int kEigenMaxIter = 40;
  static constexpr double kZeroPivot = 1e-40;
  static constexpr double kEps = 1.21543267145725e-63;  // 2^-209
  static const qd_real& Pi() { return qd_real::_pi; }
  static const qd_real& TwoPi() { return qd_real::_2pi; }
};

// True for the three solver real types.
template <class R>
inline constexpr bool kIsSolverReal =
    std::is_same_v<R, double> || std::is_same_v<R, dd_real> || std::is_same_v<R, qd_real>;

// Elementary functions under one name for the three types. An extended value becomes a
// double by its leading component; a double enters an extended type with zero lower
// components (the constructors from double do exactly that).
inline double RAbs(double x) { return std::fabs(x); }
inline dd_real RAbs(const dd_real& x) { return abs(x); }
inline qd_real RAbs(const qd_real& x) { return abs(x); }

inline double RSqrt(double x) { return std::sqrt(x); }
inline dd_real RSqrt(const dd_real& x) { return sqrt(x); }
inline qd_real RSqrt(const qd_real& x) { return sqrt(x); }

inline double RExp(double x) { return std::exp(x); }
inline dd_real RExp(const dd_real& x) { return exp(x); }
inline qd_real RExp(const qd_real& x) { return exp(x); }

inline double RLog(double x) { return std::log(x); }
inline dd_real RLog(const dd_real& x) { return log(x); }
inline qd_real RLog(const qd_real& x) { return log(x); }

inline double RSin(double x) { return std::sin(x); }
inline dd_real RSin(const dd_real& x) { return sin(x); }
inline qd_real RSin(const qd_real& x) { return sin(x); }

inline double RCos(double x) { return std::cos(x); }
inline dd_real RCos(const dd_real& x) { return cos(x); }
inline qd_real RCos(const qd_real& x) { return cos(x); }

inline double RAcos(double x) { return std::acos(x); }
inline dd_real RAcos(const dd_real& x) { return acos(x); }
inline qd_real RAcos(const qd_real& x) { return acos(x); }

inline double ToDouble(double x) { return x; }
inline double ToDouble(const dd_real& x) { return x.x[0]; }
inline double ToDouble(const qd_real& x) { return x.x[0]; }

// A whole number held in a real index vector (pivot rows, exchange indices), read back
// from its leading component and truncated.
template <class R>
inline int ToIndex(const R& x) {
  return static_cast<int>(ToDouble(x));
}
