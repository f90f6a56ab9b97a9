// Entry of the solver for gratings periodic in one direction.
//
// SolveGrating1D solves one point: one wavelength, one set of angles of incidence and
// polarisation, one layer stack between the medium of incidence (superstrate) and the
// substrate. It exists for double, dd_real and qd_real (the real type is taken from the
// efficiency table); the arguments are, in order (0-based position, name):
//
//    0 nMaxOrder     N: orders -N..N, a = 2N + 1 of them
//    1 nLayers       number of layers (0 allowed)
//    2 layerVec      layer description vector (1-based doubles; CallLayout1D.h)
//    3 effTable      out: efficiency table [1..4][1..a+1] (Efficiencies.h)
//    4..24           work arrays (extents in CallLayout1D.h; Workspace1D allocates them)
//   25 fieldMode     field file: 0 off, 2 open and write the header, 1 append, -1 close
//   26 fieldFile     name of the field-amplitude file
//   27 method        0 eigenvalues (AE), 1 Runge-Kutta (RK), 2 Bulirsch-Stoer (BS)
//   28..31           theta, phi, alpha, beta in degrees
//   32 lambda        vacuum wavelength (um)
//   33..35           superstrate n, substrate n and k (the sign of k is not used)
//   36 period        grating period (um)
//   37 reserved      callers pass 1.0; not used
//   38, 39           relative error and maximum sub-layer thickness of the integration
//                    methods (k0 * thickness units), in the precision's type
//
// Column i of the table (i = 1..a) holds the order with integer m_i = i - N - 1 in the
// solver's x wave number. The run drivers pass the angle of incidence negated and label
// column i as order -m_i * s * v (s the document's order sign, v = +1 for method 0 and -1
// for the integration methods): with that pairing the user's profile, angle and order
// numbers come out right.
//
// Returns 0 when the table holds this point's results (and for a close request), or the
// non-zero code of the layer integration when it failed: "Runge Kutta step size failure"
// has then been shown through the solver's message hook (Efficiencies.h) and the table
// keeps what the previous call wrote, so the caller should mark the point. A negative
// nMaxOrder computes nothing and returns -3. Arguments that describe no computable problem
// (SolveArguments.h: angles or indices that are no finite numbers, grazing incidence
// (|theta| >= 90, or an angle whose incident wave has no normal wave number in the
// precision), a superstrate index not above 0, an absorbing substrate of negative
// index, a negative wavelength, a period not above 0, layers of negative thickness, too
// thick for their phase or without blocks; in TM and conical incidence a layer whose
// Toeplitz matrix is singular even in quad-double, CoupledWave1D.h) compute nothing and
// return kSolverBadArgument
// after the message hook has said which; a stop request
// seen inside the long loops of the integration methods returns kSolverStopped with no
// message (SolveCodes.h). The table keeps what the previous call wrote in both cases.
// A layer whose Toeplitz matrices this type does not carry sends the point to the next
// wider type, whose amplitudes are rounded back for this type's table and field file
// (FourierMatrixCheck.h). Fatal conditions of the kernels (nrerror) raise SolverError
// (Alloc.h).
#pragma once

#include <string>
#include <type_traits>

#include "solver/Complex.h"
#include "solver/SolveCodes.h"

// Result of SolveGrating1D for a negative order count.
inline constexpr int kSolve1DBadOrder = -3;

template <class R>
int SolveGrating1D(int nMaxOrder, int nLayers, const double* layerVec, R** effTable,
                   Complex<R>** sysMat, Complex<R>* qVec, Complex<R>** modeMat,
                   Complex<R>** epsToeplitzInv, Complex<R>** recipToeplitzInv, Complex<R>* amp,
                   Complex<R>* kzIII, Complex<R>* kzI, Complex<R>** stackMat, Complex<R>** layerMat,
                   Complex<R>** workMat, Complex<R>* workVec, Complex<R>* epsCoef,
                   Complex<R>* recipCoef, Complex<R>* toeplitzSol, Complex<R>* toeplitzWorkG,
                   Complex<R>* toeplitzWorkH, R* unitRhs, R* pivotVec, R* rowScaleVec, R* kx,
                   int fieldMode, const std::string& fieldFile, int method, double theta,
                   double phi, double alpha, double beta, double lambda, double nInc, double nSub,
                   double kSub, double period, double reserved, std::type_identity_t<R> relError,
                   std::type_identity_t<R> maxThickness);

#define NIMBREL_SOLVE1D_EXTERN(R)                                                                 \
  extern template int SolveGrating1D<R>(                                                          \
      int, int, const double*, R**, Complex<R>**, Complex<R>*, Complex<R>**, Complex<R>**,        \
      Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>**, Complex<R>**,            \
      Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, \
      R*, R*, R*, R*, int, const std::string&, int, double, double, double, double, double,       \
      double, double, double, double, double, R, R);
NIMBREL_SOLVE1D_EXTERN(double)
NIMBREL_SOLVE1D_EXTERN(dd_real)
NIMBREL_SOLVE1D_EXTERN(qd_real)
#undef NIMBREL_SOLVE1D_EXTERN
