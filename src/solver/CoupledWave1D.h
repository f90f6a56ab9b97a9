// Coupled-wave cores of the 1-D solver and their boundary-amplitude solves.
//
// A core turns the layers of the layer description vector into the stack's scattering
// matrix S of power waves (in stackMat; LinearKernels.h), which maps the waves entering
// the stack (up at its bottom, down at its top) to those leaving it; bounded for every
// thickness. Layer 1 lies next to the substrate and is joined first. Method 0 solves every layer by an eigen decomposition;
// 1 (Runge-Kutta) and 2 (Bulirsch-Stoer) integrate the coupled-wave system across thin
// sub-layers. The amplitude routines then match the medium of incidence and the
// substrate to S and leave the reflected and transmitted field components of every order
// in amp (layout in Efficiencies.h).
//
//   CoupledWaveConical / AmplitudesConical: any incidence; system of order 4a.
//   CoupledWaveTE / AmplitudesTE: planar TE (E_y, H_x); system of order 2a.
//   CoupledWaveTM / AmplitudesTM: planar TM (E_x, H_y); system of order 2a.
//
// L is the number of layers plus one; a = 2N + 1 orders, order index i standing for
// m_i = i - N - 1. All arrays are the caller's (1-based, extents as in CallLayout1D.h);
// nothing is allocated. The cores return 0, or the non-zero code of the integrator, or
// kSolverBadArgument for a layer they cannot compute (after saying why through the
// solver's message hook), or kSolverWiderType for a layer their type does not carry but a
// wider one may (FourierMatrixCheck.h), in which case the amplitude routine must not be
// called. They
// drain the message queue at
// every layer and sub-layer and return kSolverStopped (SolveCodes.h) there, and at every
// integration step, once a stop request is seen.
//
// The Toeplitz inverses are one LU factorisation each, with its rows pivoted, solved for
// all columns at once (the Toeplitz work vectors toeplitzSol, toeplitzWorkG,
// toeplitzWorkH and unitRhs are no longer used and may be null). A layer whose mean
// permittivity (or mean reciprocal permittivity) is exactly 0 is inverted like any
// other; a layer whose matrices the precision of the call does not carry (singular in it,
// or beyond the estimate of FourierMatrixCheck.h) makes the TM and conical cores return
// kSolverWiderType, and quad-double refuse the layer: "Layer 1 cannot be computed: the
// Fourier matrix of its permittivity is singular" (or "of its reciprocal permittivity").
// A block of permittivity 0 adds nothing to the reciprocal coefficients.
#pragma once

#include <type_traits>

#include "solver/Complex.h"

template <class R>
int CoupledWaveConical(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                       Complex<R>** modeMat, Complex<R>* qVec, Complex<R>** recipToeplitzInv,
                       Complex<R>** epsToeplitzInv, R* pivotVec, R* rowScaleVec,
                       Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                       Complex<R>* workVec, Complex<R>* toeplitzSol, Complex<R>* toeplitzWorkG,
                       Complex<R>* toeplitzWorkH, R* unitRhs, Complex<R>* epsCoef,
                       Complex<R>* recipCoef, int method, std::type_identity_t<R> k0,
                       std::type_identity_t<R> ky, std::type_identity_t<R> relError,
                       std::type_identity_t<R> maxThickness);

template <class R>
int CoupledWaveTE(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                  Complex<R>** modeMat, Complex<R>* qVec, R* pivotVec, R* rowScaleVec,
                  Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                  Complex<R>* workVec, Complex<R>* epsCoef, int method, std::type_identity_t<R> k0,
                  std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness);

template <class R>
int CoupledWaveTM(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                  Complex<R>** modeMat, Complex<R>* qVec, Complex<R>** recipToeplitzInv,
                  Complex<R>** epsToeplitzInv, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                  Complex<R>** layerMat, Complex<R>** workMat, Complex<R>* workVec,
                  Complex<R>* toeplitzSol, Complex<R>* toeplitzWorkG, Complex<R>* toeplitzWorkH,
                  R* unitRhs, Complex<R>* epsCoef, Complex<R>* recipCoef, int method,
                  std::type_identity_t<R> k0, std::type_identity_t<R> relError,
                  std::type_identity_t<R> maxThickness);

// The amplitude routines solve the relations S imposes on the fields at the stack's faces
// (StackRelationRow) together with the fields of the two media.
// amp: incident terms in (E at N+1 (and a+N+1 for conical), H_x at 8a-1, H_y at 8a);
// amplitudes out.
template <class R>
void AmplitudesConical(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                       const R* kx, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                       Complex<R>** workMat, Complex<R>* workVec, std::type_identity_t<R> ky);

template <class R>
void AmplitudesTE(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                  R* pivotVec, R* rowScaleVec, Complex<R>** stackMat, Complex<R>** workMat,
                  Complex<R>* workVec);

template <class R>
void AmplitudesTM(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                  const R* kx, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                  Complex<R>** workMat, Complex<R>* workVec);

// Fourier coefficients of one layer: coef[k] holds the coefficient of order a - k
// (k = 1..2a-1) of the permittivity (epsCoef) and, when recipCoef is not null, of its
// reciprocal. blocks points at the layer's leading place in the layer description vector
// (block j at blocks[3j-2..3j]: right edge, eps', eps''), blockCountLess1 is the layer's
// block count less one.
template <class R>
void LayerFourierCoefficients(int a, const double* blocks, double blockCountLess1,
                              Complex<R>* epsCoef, Complex<R>* recipCoef);

#define NIMBREL_CW1D_EXTERN(R)                                                                     \
  extern template int CoupledWaveConical<R>(                                                       \
      int, int, const R*, const double*, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>**,    \
      Complex<R>**, R*, R*, Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>*,    \
      Complex<R>*, Complex<R>*, R*, Complex<R>*, Complex<R>*, int, R, R, R, R);                    \
  extern template int CoupledWaveTE<R>(                                                            \
      int, int, const R*, const double*, Complex<R>**, Complex<R>**, Complex<R>*, R*, R*,          \
      Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>*, int, R, R, R);           \
  extern template int CoupledWaveTM<R>(                                                            \
      int, int, const R*, const double*, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>**,    \
      Complex<R>**, R*, R*, Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>*,    \
      Complex<R>*, Complex<R>*, R*, Complex<R>*, Complex<R>*, int, R, R, R);                       \
  extern template void AmplitudesConical<R>(int, Complex<R>*, const Complex<R>*,                   \
                                            const Complex<R>*, const R*, R*, R*, Complex<R>**,     \
                                            Complex<R>**, Complex<R>*, R);                         \
  extern template void AmplitudesTE<R>(int, Complex<R>*, const Complex<R>*, const Complex<R>*, R*, \
                                       R*, Complex<R>**, Complex<R>**, Complex<R>*);               \
  extern template void AmplitudesTM<R>(int, Complex<R>*, const Complex<R>*, const Complex<R>*,     \
                                       const R*, R*, R*, Complex<R>**, Complex<R>**, Complex<R>*); \
  extern template void LayerFourierCoefficients<R>(int, const double*, double, Complex<R>*,        \
                                                   Complex<R>*);
NIMBREL_CW1D_EXTERN(double)
NIMBREL_CW1D_EXTERN(dd_real)
NIMBREL_CW1D_EXTERN(qd_real)
#undef NIMBREL_CW1D_EXTERN
