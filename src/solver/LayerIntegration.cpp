// Adaptive integration of dy/dx = A y across a sub-layer: Runge-Kutta with step doubling
// and Bulirsch-Stoer with rational extrapolation, on complex states. The constants are
// the system's own (for example the correction 0.066666666666, not 1/15).
#include "solver/LayerIntegration.h"

#include "solver/Alloc.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"
#include "solver/RealTraits.h"
#include "solver/SolveCodes.h"

namespace {

// Carries a complex state vector from x1 to x2 one accepted step at a time. COdeIntegrate
// refreshes the derivative and the error scales, then hands the step to CRKStepControl or CBSStep,
// which retries with smaller h until the scaled error passes and proposes the next h. Both work
// from a saved copy of the state, so a rejected attempt leaves no trace in the next one. Vectors
// and matrix rows are indexed from 1, and the work arrays belong to the caller. A does not depend
// on x, so x serves only for step control.
constexpr int kMaxSteps = 9999;
constexpr int kBSSequences = 11;
// An extrapolation uses at most the newest 7 estimates, even when 11 sequences are run.
constexpr int kBSTableauColumns = 7;
// Substep counts, read from index 1; the leading 0 only fills the unused slot.
constexpr double kBSSequence[kBSSequences + 1] = {0,  2,  4,  6,  8,  12,
                                                  16, 24, 32, 48, 64, 96};

// f = A y, the sum over k in increasing order. Rows are independent.
template <class R>
void Derivative(int n, Complex<R>** A, const Complex<R>* y, Complex<R>* f) {
  [[maybe_unused]] const bool parallel = SolverParallelWorth<R>(static_cast<double>(n) * n);
  ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
  // Each row writes only f[i] but reads all of y, so f must not overlap y. An exception may not
  // leave an OpenMP region, hence the wrapper here and the rethrow after the loop.
  for (int i = 1; i <= n; ++i) failure.Run(i, [&] {
    const Complex<R>* a = A[i];
    Complex<R> sum{R(0.0), R(0.0)};
    for (int k = 1; k <= n; ++k) sum = Cadd(sum, Cmul(a[k], y[k]));
    f[i] = sum;
  });
  failure.Rethrow();
}

// The extrapolation points of the current Bulirsch-Stoer attempt (one table per
// precision; each attempt writes an entry before reading it).
template <class R>
R* ExtrapolationPoints() {
  // Thread-local, so integrations on different threads do not overwrite each other's points.
  static thread_local R points[kBSSequences + 1];
  return points;
}

// Two complex vectors obtained for one call and released on every way out.
template <class R>
struct TempVector {
  explicit TempVector(int n) : v(cvector<R>(n)) {}
  ~TempVector() { free_cvector(v); }
  TempVector(const TempVector&) = delete;
  TempVector& operator=(const TempVector&) = delete;
  Complex<R>* v;
};

// Raises every scale to at least kEps / eps times the largest one (at most to the
// largest), so that the tolerance eps * yscal[i] of a component is never below the
// rounding level of the whole state. A component that is zero up to rounding (coupled
// to the others only through a residue such as cos 90 degrees in the type) carries
// rounding noise that no step size removes; measured against its own size and the
// absolute 1e-30 alone, it made the step shrink until 9999 steps could not cover the
// interval. A request below the type's precision (eps < kEps) stays out of reach.
template <class R>
void ScaleAtRoundingLevel(int n, R* yscal, const R& eps) {
  // Also true for an eps that is not a number; it keeps the division below away from zero.
  if (!(eps > 0.0)) return;
  R big(0.0);
  for (int i = 1; i <= n; ++i)
    if (yscal[i] > big) big = yscal[i];
  // With eps at 100 times kEps the ratio is 0.01, so scales under 1 % of the largest are raised to
  // that. With eps below kEps the ratio exceeds 1 and every scale becomes the largest.
  const R ratio = R(RealTraits<R>::kEps) / eps;
  const R floor = ratio < 1.0 ? R(big * ratio) : big;
  for (int i = 1; i <= n; ++i)
    if (yscal[i] < floor) yscal[i] = floor;
}

// max over i of |e[i] / yscal[i]| / eps; a term that is not a number is skipped.
template <class R>
R ScaledError(int n, const Complex<R>* e, const R* yscal, const R& eps) {
  R errmax(0.0);
  for (int i = 1; i <= n; ++i) {
    const R temp = Cabs(CdivR(e[i], yscal[i]));
    if (temp > errmax) errmax = temp;
  }
  return errmax / eps;
}

}  // namespace

// Classical fourth-order Runge-Kutta step; dydx is the first slope, supplied by the caller. The
// type_identity_t parameters take no part in deduction, so R comes from the pointers alone.
template <class R>
void CRK4Step(int n, const Complex<R>* y, const Complex<R>* dydx, Complex<R>* yout,
              Complex<R>** A, Complex<R>* dym, Complex<R>* dyt, Complex<R>* yt,
              std::type_identity_t<R> h) {
  const R hh = 0.5 * h;
  const R h6 = h / 6.0;
  for (int i = 1; i <= n; ++i) yt[i] = Cadd(y[i], RCmul(hh, dydx[i]));
  Derivative(n, A, yt, dyt);
  for (int i = 1; i <= n; ++i) yt[i] = Cadd(y[i], RCmul(hh, dyt[i]));
  Derivative(n, A, yt, dym);
  for (int i = 1; i <= n; ++i) {
    yt[i] = Cadd(y[i], RCmul(h, dym[i]));
    // dym now holds the sum of the second and third slopes, which frees dyt for the fourth. The
    // line above must read dym first, since it needs the third slope alone.
    dym[i] = Cadd(dym[i], dyt[i]);
  }
  Derivative(n, A, yt, dyt);
  for (int i = 1; i <= n; ++i) {
    const Complex<R> s = Cadd(Cadd(dydx[i], dyt[i]), RCmul(2.0, dym[i]));
    yout[i] = Cadd(y[i], RCmul(h6, s));
  }
}

// Takes the interval once as two half steps (into y) and once as a full step (into ytemp) and uses
// the difference as the error. Returns 0 with x, y and hnext set, or -1 when h is too small to
// move x; y then holds an unaccepted trial.
template <class R>
int CRKStepControl(int n, Complex<R>* y, Complex<R>* dydx, R& x, const R* yscal,
                   Complex<R>* dysav, Complex<R>* ysav, Complex<R>* ytemp, R& hnext,
                   Complex<R>** A, Complex<R>* dym, Complex<R>* dyt, Complex<R>* yt,
                   std::type_identity_t<R> htry, std::type_identity_t<R> eps) {
  const R xsav = x;
  for (int i = 1; i <= n; ++i) {
    ysav[i] = y[i];
    dysav[i] = dydx[i];
  }
  R h = htry;
  for (;;) {
    const R hh = 0.5 * h;
    CRK4Step(n, ysav, dysav, ytemp, A, dym, dyt, yt, hh);
    x = xsav + hh;
    // Overwrites the caller's dydx with the midpoint slope, which is why a retry starts from
    // dysav.
    Derivative(n, A, ytemp, dydx);
    CRK4Step(n, ytemp, dydx, y, A, dym, dyt, yt, hh);
    x = xsav + h;
    if (x == xsav) return -1;
    CRK4Step(n, ysav, dysav, ytemp, A, dym, dyt, yt, h);
    for (int i = 1; i <= n; ++i) ytemp[i] = Csub(y[i], ytemp[i]);
    const R errmax = ScaledError(n, ytemp, yscal, eps);
    if (errmax > 1.0) {
      // The error of one step is taken to shrink at least as h^4: errmax = 16 gives 0.9 * 0.5 =
      // 0.45 of the old h.
      h = 0.9 * h * RExp(-0.25 * RLog(errmax));
      continue;
    }
    // At 0.0006 the formula gives about 3.97 h, so the cap of 4 h joins on almost smoothly; it
    // also keeps a zero error out of the logarithm. An accepted errmax near 1 still shortens the
    // next step to about 0.9 h.
    hnext = errmax > 0.0006 ? R(0.9 * h * RExp(-0.2 * RLog(errmax))) : R(4.0 * h);
    const R fcor(0.066666666666);
    // ytemp holds half-step result minus full-step result; adding about 1/15 of it cancels the
    // leading error term of the fourth-order method.
    for (int i = 1; i <= n; ++i) y[i] = Cadd(y[i], RCmul(fcor, ytemp[i]));
    return 0;
  }
}

// Modified midpoint rule: crosses htot in nstep substeps with one derivative each. Its error
// contains only even powers of the substep, which is why CBSStep extrapolates in the squared
// substep.
template <class R>
void CMidpointSteps(int n, const Complex<R>* y, const Complex<R>* dydx, int nstep,
                    Complex<R>* yout, Complex<R>** A, std::type_identity_t<R> htot) {
  TempVector<R> tm(n);
  TempVector<R> tn(n);
  Complex<R>* ym = tm.v;
  Complex<R>* yn = tn.v;
  const R h = htot / static_cast<double>(nstep);
  for (int i = 1; i <= n; ++i) {
    ym[i] = y[i];
    yn[i] = Cadd(y[i], RCmul(h, dydx[i]));
  }
  Derivative(n, A, yn, yout);
  const R h2 = 2.0 * h;
  for (int step = 2; step <= nstep; ++step) {
    for (int i = 1; i <= n; ++i) {
      // Leapfrog: the new point starts two substeps back, at ym, and uses the slope at yn, which
      // yout holds until the end.
      const Complex<R> swap = Cadd(ym[i], RCmul(h2, yout[i]));
      ym[i] = yn[i];
      yn[i] = swap;
    }
    Derivative(n, A, yn, yout);
  }
  // Final smoothing: the mean of the last point and of the previous point advanced by the slope at
  // the end.
  for (int i = 1; i <= n; ++i)
    yout[i] = RCmul(0.5, Cadd(Cadd(ym[i], yn[i]), RCmul(h, yout[i])));
}

// Extrapolates the estimates to substep zero with a rational function, one component at a time.
// Calls must run iest = 1, 2, 3 and so on, on one thread, because the points and the tableau W
// (rows 9 to n + 8, columns 1 to 7) carry over between them. yz receives the extrapolated value
// and dy the last correction, used as the error estimate.
template <class R>
void CRationalExtrap(int iest, const Complex<R>* yest, int n, Complex<R>** W,
                     std::type_identity_t<R> xest, Complex<R>* yz, Complex<R>* dy) {
  R* x = ExtrapolationPoints<R>();
  x[iest] = xest;
  if (iest == 1) {
    for (int j = 1; j <= n; ++j) {
      yz[j] = yest[j];
      W[8 + j][1] = yest[j];
      // With a single estimate there is no correction yet, so dy is just the value itself.
      dy[j] = yest[j];
    }
    return;
  }
  const int m1 = iest < kBSTableauColumns ? iest : kBSTableauColumns;
  R fx[kBSTableauColumns + 1];
  // Ratios of earlier points to the newest: squared substeps (h/2)^2 and (h/4)^2 give fx[2] = 4.
  for (int k = 1; k <= m1 - 1; ++k) fx[k + 1] = x[iest - k] / xest;
  for (int j = 1; j <= n; ++j) {
    Complex<R>* d = W[8 + j];
    Complex<R> yy = yest[j];
    Complex<R> v = d[1];
    Complex<R> c = yy;
    d[1] = yy;
    Complex<R> ddy = yy;
    for (int k = 2; k <= m1; ++k) {
      const Complex<R> b1 = RCmul(fx[k], v);
      Complex<R> b = Csub(b1, c);
      // For old estimate 0.9, new 1.0 and fx = 4: b1 = 3.6, b = 0.1 / 2.6, and the correction
      // 0.0385 moves the value to 1.0385. A zero denominator, as for a component that stays zero,
      // takes the old entry instead of dividing.
      if (Cabs(b) > 0.0) {
        b = Cdiv(Csub(c, v), b);
        ddy = Cmul(c, b);
        c = Cmul(b1, b);
      } else {
        ddy = v;
      }
      // While iest is at most 7, the last column has not been written in this attempt, so it must
      // not be read.
      if (k != m1) v = d[k];
      d[k] = ddy;
      yy = Cadd(yy, ddy);
    }
    dy[j] = ddy;
    yz[j] = yy;
  }
}

// Tries up to 11 ever finer midpoint estimates of the same step h and stops at the first whose
// extrapolation error passes. Returns 0 with x advanced, or -1 when h no longer changes x.
template <class R>
int CBSStep(int n, Complex<R>* y, Complex<R>* dydx, R& x, const R* yscal,
            Complex<R>* dysav, Complex<R>* ysav, R& hnext, Complex<R>** A,
            Complex<R>* yseq, Complex<R>* yerr, Complex<R>** W,
            std::type_identity_t<R> htry, std::type_identity_t<R> eps) {
  const R xsav = x;
  for (int i = 1; i <= n; ++i) {
    ysav[i] = y[i];
    dysav[i] = dydx[i];
  }
  R h = htry;
  for (;;) {
    for (int i = 1; i <= kBSSequences; ++i) {
      CMidpointSteps(n, ysav, dysav, static_cast<int>(kBSSequence[i]), yseq, A, h);
      const R q = h / kBSSequence[i];
      const R xest = q * q;
      CRationalExtrap(i, yseq, n, W, xest, y, yerr);
      // The first three estimates only fill the tableau; their error is not tested.
      if (i <= 3) continue;
      const R errmax = ScaledError(n, yerr, yscal, eps);
      if (errmax < 1.0) {
        x = xsav + h;
        // Early success lengthens the next step, late success shortens it: i = 4 (8 substeps)
        // gives 2 h, i = 8 (32 substeps) gives 0.5 h.
        hnext = i == 7 ? R(0.95 * h) : R(h * 16.0 / kBSSequence[i]);
        return 0;
      }
    }
    // x still equals xsav here, and the next attempt restarts from ysav and rebuilds the tableau
    // from i = 1.
    h = h / 8.0;
    if (x + h == x) return -1;
  }
}

// Returns 0 on arrival at x2, -1 when the step vanishes, 2 when the step limit is used up, or
// kSolverStopped. ystart is overwritten only on success. Method 1 selects Runge-Kutta, any other
// value Bulirsch-Stoer.
template <class R>
int COdeIntegrate(int n, int method, Complex<R>* ystart, R* yscal, Complex<R>* y,
                  Complex<R>* dydx, Complex<R>* dydxsav, Complex<R>* ysav,
                  Complex<R>* ytemp, Complex<R>** A, Complex<R>* w6, Complex<R>* w7,
                  Complex<R>* w8, Complex<R>** W, std::type_identity_t<R> x1,
                  std::type_identity_t<R> x2, std::type_identity_t<R> eps,
                  std::type_identity_t<R> h1) {
  // Only the size of h1 counts; the direction follows from x1 and x2.
  R h = x1 < x2 ? RAbs(h1) : R(-RAbs(h1));
  for (int i = 1; i <= n; ++i) y[i] = ystart[i];
  R x = x1;
  for (int s = 1;; ++s) {
    PumpMessages();
    // Tested once per accepted step, so a stop request waits for the running step to finish.
    if (SolverStopRequested()) return kSolverStopped;
    Derivative(n, A, y, dydx);
    for (int i = 1; i <= n; ++i)
      yscal[i] = Cabs(y[i]) + Cabs(RCmul(h, dydx[i])) + 1e-30;
    ScaleAtRoundingLevel(n, yscal, eps);
    // Positive when x + h lies outside the interval, in either direction. From 0 to 1 with x = 0.8
    // and h = 0.5 the product is 0.3 * 1.3, so h is cut to 0.2.
    if ((x + h - x2) * (x + h - x1) > 0.0) h = x2 - x;
    R hnext(0.0);
    const int rc = method == 1
                       ? CRKStepControl(n, y, dydx, x, yscal, dydxsav, ysav, ytemp, hnext,
                                        A, w6, w7, w8, h, eps)
                       : CBSStep(n, y, dydx, x, yscal, dydxsav, ysav, hnext, A, w6, w7, W,
                                 h, eps);
    if (rc != 0) return rc;
    if ((x - x2) * (x2 - x1) >= 0.0) {
      for (int i = 1; i <= n; ++i) ystart[i] = y[i];
      return 0;
    }
    h = hnext;
    // Comes after the arrival test, so reaching x2 on step 9999 still succeeds.
    if (s >= kMaxSteps) return 2;
  }
}

// The template bodies live in this source file, so other sources can link only the precisions
// instantiated below; a further type needs its own line.
#define NIMBREL_ODE_INSTANTIATE(R)                                                      \
  template int COdeIntegrate<R>(int, int, Complex<R>*, R*, Complex<R>*, Complex<R>*,    \
                                Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>**,    \
                                Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>**, R, \
                                R, R, R);                                               \
  template int CRKStepControl<R>(int, Complex<R>*, Complex<R>*, R&, const R*,           \
                                 Complex<R>*, Complex<R>*, Complex<R>*, R&,             \
                                 Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*,   \
                                 R, R);                                                 \
  template void CRK4Step<R>(int, const Complex<R>*, const Complex<R>*, Complex<R>*,     \
                            Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, R);    \
  template int CBSStep<R>(int, Complex<R>*, Complex<R>*, R&, const R*, Complex<R>*,     \
                          Complex<R>*, R&, Complex<R>**, Complex<R>*, Complex<R>*,      \
                          Complex<R>**, R, R);                                          \
  template void CMidpointSteps<R>(int, const Complex<R>*, const Complex<R>*, int,       \
                                  Complex<R>*, Complex<R>**, R);                        \
  template void CRationalExtrap<R>(int, const Complex<R>*, int, Complex<R>**, R,        \
                                   Complex<R>*, Complex<R>*);
NIMBREL_ODE_INSTANTIATE(double)
NIMBREL_ODE_INSTANTIATE(dd_real)
NIMBREL_ODE_INSTANTIATE(qd_real)
