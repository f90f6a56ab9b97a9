// Solver for crossed gratings: a layer stack periodic in x (period Lx) and in y (period
// Ly), each layer a grid of rectangular cells of constant permittivity, between the
// medium of incidence (superstrate) and the substrate. The layers are always solved by
// the eigenvalue method.
//
// SolveCrossedGrating solves one point; it exists for double, dd_real and qd_real (the
// real type is taken from the efficiency table). Arguments, in order (0-based position):
//
//    0 nMaxOrder        N: orders -N..N along x and along y, M = (2N + 1)^2 in all
//    1 nLayers          number of layers (0 allowed)
//    2 crossedLayerVec  crossed layer description vector (CallLayoutCrossed.h)
//    3 effTable         out: efficiency table [1..4][1..M+1] (Efficiencies.h)
//    4..19              work arrays sysMat, qVec, modeMat, amp, kzIII, kzI, stackMat,
//                       layerMat, workMat, workVec, epsCoef, recipCoef, pivotVec,
//                       rowScaleVec, kx, ky (extents in CallLayoutCrossed.h;
//                       WorkspaceCrossed allocates them)
//   20 fieldMode        field file: 0 off, 2 open and write the header, 1 append, -1 close
//   21 fieldFile        name of the field-amplitude file
//   22 method           the document's layer method; it changes nothing here
//   23..26              theta, phi, alpha, beta in degrees
//   27 lambda           vacuum wavelength (um)
//   28..30              superstrate n, substrate n and k (the sign of k is not used)
//   31, 32              X period and Y period (um)
//   33, 34              relative error and maximum sub-layer thickness of the document, in
//                       the precision's type; not used by the crossed solver
//
// Column p = i + (j - 1)(2N + 1) of the table holds the order with the integers i - N - 1
// and j - N - 1 in the solver's x and y wave numbers. The 3D Run tab passes the angle of
// incidence negated; the order in column p is then the user's order (N + 1 - i, N + 1 - j),
// as the field file labels it (CrossedOrderColumn in CallLayoutCrossed.h).
//
// Returns 0 (also for a close request), kSolveCrossedBadOrder for a negative order
// count, or kSolverBadArgument (SolveCodes.h) for arguments that describe no computable
// problem (SolveArguments.h; the message hook has said which) and for a layer whose
// Fourier matrix of the permittivity or of its reciprocal is singular even in quad-double
// (FourierMatrixCheck.h: "Layer 1 cannot be computed: ..."); both compute nothing. A layer
// whose matrices this type does not carry sends the point to the next wider type, whose
// amplitudes are rounded back for this type's table and field file.
// The stop request (MessagePump.h), tested before every layer, between the large steps
// of a layer and before the boundary solve, ends the call with kSolverStopped, the table
// not written and no message shown.
// There is no other failure: a singular system gives large but finite numbers. Allocates
// nothing per call beyond per-thread scratch that grows once (and, for a point sent to a
// wider type, that type's workspace).
#pragma once

#include <string>
#include <type_traits>

#include "solver/Complex.h"
#include "solver/SolveCodes.h"

inline constexpr int kSolveCrossedBadOrder = -3;

template <class R>
int SolveCrossedGrating(int nMaxOrder, int nLayers, const double* crossedLayerVec, R** effTable,
                        Complex<R>** sysMat, Complex<R>* qVec, Complex<R>** modeMat,
                        Complex<R>* amp, Complex<R>* kzIII, Complex<R>* kzI,
                        Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                        Complex<R>* workVec, Complex<R>* epsCoef, Complex<R>* recipCoef,
                        R* pivotVec, R* rowScaleVec, R* kx, R* ky, int fieldMode,
                        const std::string& fieldFile, int method, double theta, double phi,
                        double alpha, double beta, double lambda, double nInc, double nSub,
                        double kSub, double periodX, double periodY,
                        std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness);

// The core: turns the layers into the stack's scattering matrix S of power waves (stackMat
// rows and columns 1..4M; LinearKernels.h, basis kXY), the waves' components the x
// components of the M orders followed by the y components. L is the number of layers plus one. Returns 0, or kSolverStopped
// when the stop request broke it off (S is then not the stack's).
template <class R>
int CoupledWaveCrossed(int L, int nx, int ny, const R* kx, const R* ky,
                       const double* crossedLayerVec, Complex<R>** sysMat, Complex<R>** modeMat,
                       Complex<R>* qVec, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                       Complex<R>** layerMat, Complex<R>** workMat, Complex<R>* workVec,
                       Complex<R>* epsCoef, Complex<R>* recipCoef, std::type_identity_t<R> k0,
                       std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness);

// Matches the medium of incidence and the substrate to S. amp holds the incident terms
// (E_x at c, E_y at M + c, H_x at 8M - 1, H_y at 8M, c the zeroth order) and receives the
// reflected and transmitted x, y, z components of every order in amp[1..6M].
template <class R>
void AmplitudesCrossed(int nx, int ny, Complex<R>* amp, const Complex<R>* kzI,
                       const Complex<R>* kzIII, const R* kx, const R* ky, R* pivotVec,
                       R* rowScaleVec, Complex<R>** stackMat, Complex<R>** workMat,
                       Complex<R>* workVec);

// Two-dimensional Fourier coefficients of one layer. list[1] is the layer's first place
// after the heads (its first group), P and Q its counts (cells along x and y less one).
// coef[k], k = s + (t - 1)(2nx - 1), s = 1..2nx - 1, t = 1..2ny - 1, holds the integral of
// eps (recipCoef: of 1/eps) times e^(i 2 pi (mx xi + my eta)) over the cell lattice, with
// (mx, my) = (nx - s, ny - t). A cell of permittivity 0 adds nothing to recipCoef.
template <class R>
void CrossedFourierCoefficients(int nx, int ny, const double* list, double P, double Q,
                                Complex<R>* epsCoef, Complex<R>* recipCoef);

#define NIMBREL_SOLVEX_EXTERN(R)                                                                   \
  extern template int SolveCrossedGrating<R>(                                                      \
      int, int, const double*, R**, Complex<R>**, Complex<R>*, Complex<R>**, Complex<R>*,          \
      Complex<R>*, Complex<R>*, Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*,             \
      Complex<R>*, Complex<R>*, R*, R*, R*, R*, int, const std::string&, int, double, double,      \
      double, double, double, double, double, double, double, double, R, R);                       \
  extern template int CoupledWaveCrossed<R>(int, int, int, const R*, const R*, const double*,      \
                                            Complex<R>**, Complex<R>**, Complex<R>*, R*, R*,       \
                                            Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*, \
                                            Complex<R>*, Complex<R>*, R, R, R);                    \
  extern template void AmplitudesCrossed<R>(int, int, Complex<R>*, const Complex<R>*,              \
                                            const Complex<R>*, const R*, const R*, R*, R*,         \
                                            Complex<R>**, Complex<R>**, Complex<R>*);              \
  extern template void CrossedFourierCoefficients<R>(int, int, const double*, double, double,      \
                                                     Complex<R>*, Complex<R>*);
NIMBREL_SOLVEX_EXTERN(double)
NIMBREL_SOLVEX_EXTERN(dd_real)
NIMBREL_SOLVEX_EXTERN(qd_real)
#undef NIMBREL_SOLVEX_EXTERN
