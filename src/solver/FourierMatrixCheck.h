// Whether a layer's Fourier matrices (the Toeplitz matrices of its permittivity and of its
// reciprocal, of a 1-D or a crossed layer) can be inverted in the precision of a call, and
// the message that refuses a layer whose matrix cannot.
//
// A matrix is singular in the precision of R when its factorisation met an exactly zero
// pivot (which the factorisation replaces by a tiny one to go on: the inverse it then
// gives is bounded by that replacement, not by the matrix, and says nothing about it),
// when it is 0, or when its condition number (maximum row-sum norm, |re| + |im| per
// element, from the inverse computed) times the spacing of the type's numbers is
// kSingularFourierMatrix or more, so that the inverse has fewer than three correct digits.
// Layers of permittivity 0 throughout, or whose profile makes the matrix singular exactly
// (+eps on one half of the period and -eps on the other, or a ridge of +eps between two
// halves of -eps), are of this kind; every layer of a usable grating measured far below
// the threshold (1e-11 at most).
//
// The refusal says "is singular in this precision" where the widest type (quad-double),
// given the layer's own data, would invert the matrix, and "is singular" where no type
// would (judged on a bounded number of orders, kWidestJudgeOrders1D and ...Crossed).
#pragma once

#include <string>

#include "solver/Complex.h"

inline constexpr double kSingularFourierMatrix = 1e-3;

// The widest type judges a refused layer on at most this many orders (1-D: -7..7; crossed:
// -3..3 along x and along y): its factorisation costs the cube of the order count in
// quad-double, which at a run's high order counts would hold up every refused point for
// seconds or minutes. The judgement decides only the message's words.
inline constexpr int kWidestJudgeOrders1D = 15;
inline constexpr int kWidestJudgeOrdersCrossed = 7;

// A^-1 into inv[1..n][1..n]; a (rows 1..n, columns 1..n) is overwritten by its factors.
// indx and vv are work vectors [1..n]. False when A is singular in the precision of R (the
// inverse is then not to be used).
template <class R>
bool InvertFourierMatrix(int n, Complex<R>** a, Complex<R>** inv, R* indx, R* vv);

// "Layer 2 cannot be computed: the Fourier matrix of its permittivity is singular" (what:
// "permittivity" or "reciprocal permittivity"), with " in this precision" appended when
// inThisPrecision.
std::string SingularLayerMessage(int layer, const char* what, bool inThisPrecision);

// Whether the Toeplitz matrix of a 1-D layer's permittivity (or, with reciprocal, of its
// reciprocal) is singular in quad-double too (blocks and blockCountLess1 as
// LayerFourierCoefficients takes them; a the order count 2N + 1).
bool LayerMatrixSingularInWidestType(int a, const double* blocks, double blockCountLess1,
                                     bool reciprocal);

// The check of a crossed layer (number layer, 1 next to the substrate) whose coefficients
// CrossedFourierCoefficients (or the centred ones) has just written into epsCoef and
// recipCoef: false, after the message hook has been told which matrix is singular, when
// either matrix of order nx ny is singular in the precision of R. list, P and Q are the
// layer's cell list and counts as CrossedFourierCoefficients takes them. work and inv are
// matrices of at least nx ny rows and columns, indx and vv vectors of nx ny, all free.
template <class R>
bool CrossedFourierMatricesRegular(int layer, int nx, int ny, const double* list, double P,
                                   double Q, const Complex<R>* epsCoef,
                                   const Complex<R>* recipCoef, Complex<R>** work,
                                   Complex<R>** inv, R* indx, R* vv);

#define NIMBREL_FOURIER_CHECK_EXTERN(R)                                                        \
  extern template bool InvertFourierMatrix<R>(int, Complex<R>**, Complex<R>**, R*, R*);        \
  extern template bool CrossedFourierMatricesRegular<R>(int, int, int, const double*, double,  \
                                                        double, const Complex<R>*,             \
                                                        const Complex<R>*, Complex<R>**,       \
                                                        Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_EXTERN(double)
NIMBREL_FOURIER_CHECK_EXTERN(dd_real)
NIMBREL_FOURIER_CHECK_EXTERN(qd_real)
#undef NIMBREL_FOURIER_CHECK_EXTERN
