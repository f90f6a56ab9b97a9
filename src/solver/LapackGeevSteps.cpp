#include "solver/LapackGeevSteps.h"

#include "solver/Lapack.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<GeevStepHook> g_stepHook{nullptr};

// After step number step: the hook, then the stop test.
bool StopAfter(int step, GeevStopTest stop) {
  if (const GeevStepHook hook = g_stepHook.load(std::memory_order_acquire)) hook(step);
  return stop != nullptr && stop();
}

// The drivers' range outside which the matrix is scaled before the reduction (a largest
// element below smlnum or above bignum).
struct ScaleRange {
  double smlnum;
  double bignum;
};

ScaleRange DriverScaleRange() {
  const double eps = dlamch_("P", 1);
  const double smlnum = std::sqrt(dlamch_("S", 1)) / eps;
  return {smlnum, 1.0 / smlnum};
}

// Whether a matrix of largest element anrm is scaled, and to what.
bool ScaleTarget(double anrm, double* cscale) {
  const ScaleRange r = DriverScaleRange();
  if (anrm > 0.0 && anrm < r.smlnum) {
    *cscale = r.smlnum;
    return true;
  }
  if (anrm > r.bignum) {
    *cscale = r.bignum;
    return true;
  }
  return false;
}

}  // namespace

void SetGeevStepHook(GeevStepHook hook) { g_stepHook.store(hook, std::memory_order_release); }

int ZgeevSteps(int n, double* a, double* w, double* vr, double* work, int lwork,
               double* rwork, GeevStopTest stop) {
  const int zero = 0, one = 1;
  int ierr = 0, info = 0;
  double dum[1] = {0.0};
  const double anrm = zlange_("M", &n, &n, a, &n, dum, 1);
  double cscale = 0.0;
  const bool scalea = ScaleTarget(anrm, &cscale);
  if (scalea) zlascl_("G", &zero, &zero, &anrm, &cscale, &n, &n, a, &n, &ierr, 1);

  // Workspace as the driver lays it out: the balancing's scale in rwork(1..n), the
  // reflectors' tau in work(1..n), the steps' own workspace behind them; the Schur form
  // and the vectors start again at work(1).
  int ilo = 0, ihi = 0;
  double* const scale = rwork;
  zgebal_("B", &n, a, &n, &ilo, &ihi, scale, &ierr, 1);
  if (StopAfter(1, stop)) return kGeevStepsStopped;
  double* const tau = work;
  double* const rest = work + 2 * static_cast<long>(n);
  const int restLen = lwork - n;
  zgehrd_(&n, &ilo, &ihi, a, &n, tau, rest, &restLen, &ierr);
  if (StopAfter(2, stop)) return kGeevStepsStopped;
  zlacpy_("L", &n, &n, a, &n, vr, &n, 1);
  zunghr_(&n, &ilo, &ihi, vr, &n, tau, rest, &restLen, &ierr);
  if (StopAfter(3, stop)) return kGeevStepsStopped;
  zhseqr_("S", "V", &n, &ilo, &ihi, a, &n, w, vr, &n, work, &lwork, &info, 1, 1);
  if (info == 0) {
    if (StopAfter(4, stop)) return kGeevStepsStopped;
    const int select = 0;  // not referenced for all vectors
    int nout = 0;
    double* const rwork2 = rwork + n;
    ztrevc3_("R", "B", &select, &n, a, &n, nullptr, &one, vr, &n, &n, &nout, work, &lwork,
             rwork2, &n, &ierr, 1, 1);
    if (StopAfter(5, stop)) return kGeevStepsStopped;
    zgebak_("B", "R", &n, &ilo, &ihi, scale, &n, vr, &n, &ierr, 1, 1);
    // Each vector to 2-norm 1, then turned so that its largest component is real.
    for (int i = 0; i < n; ++i) {
      double* const col = vr + 2 * static_cast<long>(i) * n;
      const double scl = 1.0 / dznrm2_(&n, col, &one);
      zdscal_(&n, &scl, col, &one);
      for (int k = 0; k < n; ++k)
        rwork2[k] = col[2 * k] * col[2 * k] + col[2 * k + 1] * col[2 * k + 1];
      const int k = idamax_(&n, rwork2, &one) - 1;
      const double size = std::sqrt(rwork2[k]);
      const double turn[2] = {col[2 * k] / size, -col[2 * k + 1] / size};
      zscal_(&n, turn, col, &one);
      col[2 * k + 1] = 0.0;
    }
  }
  if (scalea) {
    const int m = n - info;
    const int ld = m > 1 ? m : 1;
    zlascl_("G", &zero, &zero, &cscale, &anrm, &m, &one, w + 2 * static_cast<long>(info), &ld,
            &ierr, 1);
    if (info > 0) {
      const int lead = ilo - 1;
      zlascl_("G", &zero, &zero, &cscale, &anrm, &lead, &one, w, &n, &ierr, 1);
    }
  }
  return info;
}

int DgeevSteps(int n, double* a, double* wr, double* wi, double* vr, double* work, int lwork,
               GeevStopTest stop) {
  const int zero = 0, one = 1;
  int ierr = 0, info = 0;
  double dum[1] = {0.0};
  const double anrm = dlange_("M", &n, &n, a, &n, dum, 1);
  double cscale = 0.0;
  const bool scalea = ScaleTarget(anrm, &cscale);
  if (scalea) dlascl_("G", &zero, &zero, &anrm, &cscale, &n, &n, a, &n, &ierr, 1);

  // Workspace as the driver lays it out: the balancing's scale in work(1..n), tau in
  // work(n+1..2n), the steps' own workspace behind; from the Schur form on, everything
  // behind the scale is workspace.
  int ilo = 0, ihi = 0;
  double* const scale = work;
  dgebal_("B", &n, a, &n, &ilo, &ihi, scale, &ierr, 1);
  if (StopAfter(1, stop)) return kGeevStepsStopped;
  double* const tau = work + n;
  double* const rest = work + 2 * static_cast<long>(n);
  const int restLen = lwork - 2 * n;
  dgehrd_(&n, &ilo, &ihi, a, &n, tau, rest, &restLen, &ierr);
  if (StopAfter(2, stop)) return kGeevStepsStopped;
  dlacpy_("L", &n, &n, a, &n, vr, &n, 1);
  dorghr_(&n, &ilo, &ihi, vr, &n, tau, rest, &restLen, &ierr);
  if (StopAfter(3, stop)) return kGeevStepsStopped;
  double* const after = work + n;
  const int afterLen = lwork - n;
  dhseqr_("S", "V", &n, &ilo, &ihi, a, &n, wr, wi, vr, &n, after, &afterLen, &info, 1, 1);
  if (info == 0) {
    if (StopAfter(4, stop)) return kGeevStepsStopped;
    const int select = 0;  // not referenced for all vectors
    int nout = 0;
    dtrevc3_("R", "B", &select, &n, a, &n, nullptr, &one, vr, &n, &n, &nout, after, &afterLen,
             &ierr, 1, 1);
    if (StopAfter(5, stop)) return kGeevStepsStopped;
    dgebak_("B", "R", &n, &ilo, &ihi, scale, &n, vr, &n, &ierr, 1, 1);
    // Real vectors to 2-norm 1; a complex pair to 2-norm 1 and turned so that its
    // largest component is real.
    for (int i = 0; i < n; ++i) {
      double* const c0 = vr + static_cast<long>(i) * n;
      if (wi[i] == 0.0) {
        const double scl = 1.0 / dnrm2_(&n, c0, &one);
        dscal_(&n, &scl, c0, &one);
      } else if (wi[i] > 0.0) {
        double* const c1 = c0 + n;
        const double n0 = dnrm2_(&n, c0, &one);
        const double n1 = dnrm2_(&n, c1, &one);
        const double scl = 1.0 / dlapy2_(&n0, &n1);
        dscal_(&n, &scl, c0, &one);
        dscal_(&n, &scl, c1, &one);
        for (int k = 0; k < n; ++k) after[k] = c0[k] * c0[k] + c1[k] * c1[k];
        const int k = idamax_(&n, after, &one) - 1;
        double cs = 0.0, sn = 0.0, r = 0.0;
        dlartg_(&c0[k], &c1[k], &cs, &sn, &r);
        drot_(&n, c0, &one, c1, &one, &cs, &sn);
        c1[k] = 0.0;
      }
    }
  }
  if (scalea) {
    const int m = n - info;
    const int ld = m > 1 ? m : 1;
    dlascl_("G", &zero, &zero, &cscale, &anrm, &m, &one, wr + info, &ld, &ierr, 1);
    dlascl_("G", &zero, &zero, &cscale, &anrm, &m, &one, wi + info, &ld, &ierr, 1);
    if (info > 0) {
      const int lead = ilo - 1;
      dlascl_("G", &zero, &zero, &cscale, &anrm, &lead, &one, wr, &n, &ierr, 1);
      dlascl_("G", &zero, &zero, &cscale, &anrm, &lead, &one, wi, &n, &ierr, 1);
    }
  }
  return info;
}
