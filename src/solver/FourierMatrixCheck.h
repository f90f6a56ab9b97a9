// Whether a layer's Fourier matrices (the Toeplitz matrices of its permittivity E and of
// its reciprocal A, of a 1-D or a crossed layer) can be carried in the precision of a call,
// and the message that refuses a layer whose matrices cannot.
//
// The 1-D cores in TM and conical incidence invert both matrices, and both inverses enter
// the eigen problem of the layer (P R, one factor from each). Rounding in the precision of
// R (spacing u) then moves their efficiencies by about u cond(E) cond(A), the condition
// numbers in the maximum row-sum norm (moduli, so that the mirror frame's phases leave
// them alone): a layer close to singular has both
// near-singular (halves 1 | -(1 + e): both about 4/e) and the error grows as the square of
// either; one whose fill sits at a root of the determinant of one of them has the other's
// condition small, the error first grows as the first's condition and then as its square
// (kQuadraticShare below). Measured against quad-double over such families (halves across
// e and N, negative permittivities at fills near the roots, near-zero blocks beside a
// dielectric, TM and conical, lossless and lossy) the efficiencies' largest error was at
// most 0.3 u cond(E) cond(A) (most often below a hundredth of it) or 2.5e-7 u cond^2.
//
// A layer is refused when the estimate reaches FourierErrorLimit<R>() (1e-6 in 64 bit,
// 1e-12 in double-double, 1e-24 in quad-double), so that a result that is returned is
// within about that of the exact truncated problem; when a factorisation met an
// exactly zero pivot (replaced by a tiny one to go on: the inverse it gives is bounded by
// that replacement and says nothing about the matrix) or the matrix is 0 or not finite;
// and when a block (cell) of the layer has permittivity exactly 0, whose reciprocal has no
// value (its matrix A is unbounded). Layers of permittivity 0 throughout, or whose profile
// makes a matrix singular exactly (+eps on one half of the period and -eps on the other, or
// a ridge of +eps between two halves of -eps), are of this kind; ordinary metals and
// dielectrics stay far below the limit (cond(E) cond(A) of 1e4 to 1e7).
//
// The refusal names the matrix of the permittivity, or that of the reciprocal where the
// first alone would be carried (u cond(E)^2 below the limit, so that cond(A) is the
// larger; for a 1-D block of permittivity 0, where quad-double would carry the first).
// It says "is singular in this precision" where the widest type (quad-double), given the
// layer's own data, would carry the layer, and "is singular" where no type would (judged
// on a bounded number of orders, kWidestJudgeOrders1D and ...Crossed).
#pragma once

#include <algorithm>
#include <string>

#include "solver/Complex.h"
#include "solver/RealTraits.h"

// Where one matrix alone is near-singular (a fill at a root of its determinant) the error
// grows as the square of its condition number, with a coefficient measured at 2.5e-7 at
// most: the estimate is the larger of u cond(E) cond(A) and kQuadraticShare u cond^2.
inline constexpr double kQuadraticShare = 1e-6;

// The largest estimate that the type R carries (see above).
template <class R>
constexpr double FourierErrorLimit() {
  return RealTraits<R>::kPrecision == 0 ? 1e-6 : RealTraits<R>::kPrecision == 1 ? 1e-12 : 1e-24;
}

// The widest type judges a refused layer on at most this many orders (1-D: -7..7; crossed:
// -3..3 along x and along y): its factorisation costs the cube of the order count in
// quad-double, which at a run's high order counts would hold up every refused point for
// seconds or minutes. The judgement decides only the message's words.
inline constexpr int kWidestJudgeOrders1D = 15;
inline constexpr int kWidestJudgeOrdersCrossed = 7;

// A^-1 into inv[1..n][1..n]; a (rows 1..n, columns 1..n) is overwritten by its factors.
// indx and vv are work vectors [1..n]. Returns the condition number of A from the inverse
// computed, or infinity when A is singular in the precision of R (a zero pivot, A = 0,
// elements that are not finite; the inverse is then not to be used).
template <class R>
double InvertFourierMatrix(int n, Complex<R>** a, Complex<R>** inv, R* indx, R* vv);

// Whether R carries a layer whose matrices have the condition numbers condEps and
// condRecip (infinity for a singular one).
template <class R>
bool FourierMatricesCarried(double condEps, double condRecip) {
  const double larger = condEps > condRecip ? condEps : condRecip;
  const double estimate = RealTraits<R>::kEps *
                          std::max(condEps * condRecip, kQuadraticShare * larger * larger);
  return estimate < FourierErrorLimit<R>();  // false for infinity and NaN
}

// Whether the refusal of a layer not carried names the matrix of the reciprocal: where the
// matrix of the permittivity alone would be carried.
template <class R>
bool RefusalNamesReciprocal(double condEps) {
  return RealTraits<R>::kEps * condEps * condEps < FourierErrorLimit<R>();
}

// Whether a 1-D layer (blocks and blockCountLess1 as LayerFourierCoefficients takes them)
// has a block of non-zero width and permittivity exactly 0.
bool LayerHasZeroBlock(const double* blocks, double blockCountLess1);

// "Layer 2 cannot be computed: the Fourier matrix of its permittivity is singular" (what:
// "permittivity" or "reciprocal permittivity"), with " in this precision" appended when
// inThisPrecision.
std::string SingularLayerMessage(int layer, const char* what, bool inThisPrecision);

// Whether quad-double carries a 1-D layer (blocks and blockCountLess1 as
// LayerFourierCoefficients takes them; a the order count 2N + 1, judged on at most
// kWidestJudgeOrders1D).
bool LayerCarriedInWidestType(int a, const double* blocks, double blockCountLess1);

// Whether quad-double carries the Toeplitz matrix of the 1-D layer's permittivity alone (u
// cond(E)^2 below its limit), judged on the same orders.
bool LayerEpsMatrixCarriedInWidestType(int a, const double* blocks, double blockCountLess1);

// The check of a crossed layer (number layer, 1 next to the substrate) whose coefficients
// CrossedFourierCoefficients (or the centred ones) has just written into epsCoef and
// recipCoef: false, after the message hook has been told which matrix is singular, when
// the precision of R does not carry the layer. list, P and Q are the layer's cell list and
// counts as CrossedFourierCoefficients takes them. work and inv are matrices of at least
// nx ny rows and columns, indx and vv vectors of nx ny, all free. The core uses no inverse
// and builds its eigen problem from E and A themselves, so the product of the conditions
// does not arise there (halves 1 | -(1 + e) come out right down to e = 1e-8 in 64 bit):
// each matrix is carried when u cond is below 1e-3, and the product u |E| |A| (large
// where a cell's permittivity is near 0: A is then large while E is not small; the error
// measured on such blocks reached 7 times it at N = 2), taken ten times, must stay below
// FourierErrorLimit. The condition numbers come from the inverses computed here (an
// estimator of the inverse's norm from the factors alone, Hager's, misjudged the mirror-
// centred real matrices of 64 bit by a factor of 7).
template <class R>
bool CrossedFourierMatricesRegular(int layer, int nx, int ny, const double* list, double P,
                                   double Q, const Complex<R>* epsCoef,
                                   const Complex<R>* recipCoef, Complex<R>** work,
                                   Complex<R>** inv, R* indx, R* vv);

#define NIMBREL_FOURIER_CHECK_EXTERN(R)                                                        \
  extern template double InvertFourierMatrix<R>(int, Complex<R>**, Complex<R>**, R*, R*);      \
  extern template bool CrossedFourierMatricesRegular<R>(int, int, int, const double*, double,  \
                                                        double, const Complex<R>*,             \
                                                        const Complex<R>*, Complex<R>**,       \
                                                        Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_EXTERN(double)
NIMBREL_FOURIER_CHECK_EXTERN(dd_real)
NIMBREL_FOURIER_CHECK_EXTERN(qd_real)
#undef NIMBREL_FOURIER_CHECK_EXTERN
