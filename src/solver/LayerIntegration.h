// Integration of dy/dx = A y (complex, n components, constant A) across a sub-layer:
// adaptive Runge-Kutta (classical fourth-order steps with step doubling and the
// fifth-order correction) or Bulirsch-Stoer (modified midpoint steps with rational
// extrapolation). Templates over the real type R (double, dd_real, qd_real),
// instantiated for those three in LayerIntegration.cpp. Real scalar arguments are
// non-deduced, so doubles may be passed to the extended copies.
//
// The work matrix W: rows 1..8 of at least n elements are the work vectors W[1]..W[8];
// for Bulirsch-Stoer rows 9..n+8 (at least 7 elements) hold the extrapolation tableau,
// so W needs n + 8 rows for Bulirsch-Stoer and 8 for Runge-Kutta.
#pragma once

#include "solver/Complex.h"

#include <type_traits>

// Integrates ystart from x1 to x2 (ystart is overwritten only on success). method 1:
// Runge-Kutta, any other value: Bulirsch-Stoer. eps is the relative accuracy and h1
// the first trial step (taken with the sign of x2 - x1). Returns 0 on success, -1 on
// step size underflow, 2 when 9999 steps do not cover the interval, kSolverStopped
// (SolveCodes.h) when a stop request is seen after a step's drain of the message queue.
// Every error is measured against at least the rounding level of the whole state (the
// largest scale times the type's epsilon over eps), so that a component that is zero up
// to rounding cannot hold the step size down.
//   Call: COdeIntegrate(n, method, ystart, yscal, W[1], W[2], W[3], W[4], W[5], A,
//                       W[6], W[7], W[8], W, x1, x2, eps, h1)
template <class R>
int COdeIntegrate(int n, int method, Complex<R>* ystart, R* yscal, Complex<R>* y,
                  Complex<R>* dydx, Complex<R>* dydxsav, Complex<R>* ysav,
                  Complex<R>* ytemp, Complex<R>** A, Complex<R>* w6, Complex<R>* w7,
                  Complex<R>* w8, Complex<R>** W, std::type_identity_t<R> x1,
                  std::type_identity_t<R> x2, std::type_identity_t<R> eps,
                  std::type_identity_t<R> h1);

// One adaptive Runge-Kutta step by step doubling from (x, y) with derivative dydx
// (overwritten); dym, dyt, yt are the work of CRK4Step. Returns 0, or -1 when x cannot
// advance.
template <class R>
int CRKStepControl(int n, Complex<R>* y, Complex<R>* dydx, R& x, const R* yscal,
                   Complex<R>* dysav, Complex<R>* ysav, Complex<R>* ytemp, R& hnext,
                   Complex<R>** A, Complex<R>* dym, Complex<R>* dyt, Complex<R>* yt,
                   std::type_identity_t<R> htry, std::type_identity_t<R> eps);

// One classical fourth-order step h from y (derivative dydx) into yout.
template <class R>
void CRK4Step(int n, const Complex<R>* y, const Complex<R>* dydx, Complex<R>* yout,
              Complex<R>** A, Complex<R>* dym, Complex<R>* dyt, Complex<R>* yt,
              std::type_identity_t<R> h);

// One adaptive Bulirsch-Stoer step. Returns 0, or -1 when x cannot advance.
template <class R>
int CBSStep(int n, Complex<R>* y, Complex<R>* dydx, R& x, const R* yscal,
            Complex<R>* dysav, Complex<R>* ysav, R& hnext, Complex<R>** A,
            Complex<R>* yseq, Complex<R>* yerr, Complex<R>** W,
            std::type_identity_t<R> htry, std::type_identity_t<R> eps);

// Modified midpoint rule: nstep substeps over htot from y (derivative dydx) into yout.
// Obtains and releases two vectors of n elements.
template <class R>
void CMidpointSteps(int n, const Complex<R>* y, const Complex<R>* dydx, int nstep,
                    Complex<R>* yout, Complex<R>** A, std::type_identity_t<R> htot);

// Rational extrapolation to zero step size of the iest-th estimate yest at point xest;
// the tableau of component j is row 8 + j of W (columns 1..7). Writes the
// extrapolated value into yz and the last correction (error estimate) into dy.
template <class R>
void CRationalExtrap(int iest, const Complex<R>* yest, int n, Complex<R>** W,
                     std::type_identity_t<R> xest, Complex<R>* yz, Complex<R>* dy);

#define NIMBREL_ODE_EXTERN(R)                                                           \
  extern template int COdeIntegrate<R>(int, int, Complex<R>*, R*, Complex<R>*,          \
                                       Complex<R>*, Complex<R>*, Complex<R>*,           \
                                       Complex<R>*, Complex<R>**, Complex<R>*,          \
                                       Complex<R>*, Complex<R>*, Complex<R>**, R, R, R, \
                                       R);                                              \
  extern template int CRKStepControl<R>(int, Complex<R>*, Complex<R>*, R&, const R*,    \
                                        Complex<R>*, Complex<R>*, Complex<R>*, R&,      \
                                        Complex<R>**, Complex<R>*, Complex<R>*,         \
                                        Complex<R>*, R, R);                             \
  extern template void CRK4Step<R>(int, const Complex<R>*, const Complex<R>*,           \
                                   Complex<R>*, Complex<R>**, Complex<R>*, Complex<R>*, \
                                   Complex<R>*, R);                                     \
  extern template int CBSStep<R>(int, Complex<R>*, Complex<R>*, R&, const R*,           \
                                 Complex<R>*, Complex<R>*, R&, Complex<R>**,            \
                                 Complex<R>*, Complex<R>*, Complex<R>**, R, R);         \
  extern template void CMidpointSteps<R>(int, const Complex<R>*, const Complex<R>*, int, \
                                         Complex<R>*, Complex<R>**, R);                 \
  extern template void CRationalExtrap<R>(int, const Complex<R>*, int, Complex<R>**, R, \
                                          Complex<R>*, Complex<R>*);
NIMBREL_ODE_EXTERN(double)
NIMBREL_ODE_EXTERN(dd_real)
NIMBREL_ODE_EXTERN(qd_real)
#undef NIMBREL_ODE_EXTERN
