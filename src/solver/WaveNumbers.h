// The normal wave numbers of a diffraction order in the two boundary media, shared by the
// 1-D and the crossed entries (wave numbers in units of k0).
//
// Above the grating kz = sqrt(n^2 - kx^2 - ky^2) is formed as sqrt((n - kt)(n + kt)) with
// kt = |(kx, ky)|: near grazing, where kt is close to n, n^2 - kt^2 would lose half the
// digits of the type to the cancellation of the squares, while n - kt loses none. The
// substrate's is formed the same way, its absorption k entering as n^2 - k^2 - kt^2 with
// the imaginary part -2 n |k|. The incident order's own kz is n cos theta, which the
// entries set themselves: the efficiencies are ratios to that flux, and the two must be
// the same number.
#pragma once

#include <cmath>

#include "solver/Complex.h"

// |(kx, ky)|, exact where one of them is 0.
template <class R>
R TransverseWaveNumber(const R& kx, const R& ky) {
  if (ky == 0.0) return RAbs(kx);
  if (kx == 0.0) return RAbs(ky);
  return RSqrt(kx * kx + ky * ky);
}

// kzI: propagating orders (q > 0) real and positive, others on the negative imaginary
// axis ((0, -0) for a grazing order). kzIII: towards -z, propagating orders real and
// negative, evanescent ones on the positive imaginary axis; in an absorbing substrate
// the root of the complex permittivity, negated.
template <class R>
void OrderNormalWaveNumbers(const R& kx, const R& ky, double nInc, double nSub, double kSub,
                            Complex<R>& kzI, Complex<R>& kzIII) {
  const R kt = TransverseWaveNumber(kx, ky);
  const R q = (R(nInc) - kt) * (R(nInc) + kt);
  if (q > 0.0)
    kzI = Complex<R>{RSqrt(q), R(0.0)};
  else
    kzI = Complex<R>{R(0.0), R(-RSqrt(RAbs(q)))};  // (0, -0) for q = 0
  R w = (R(nSub) - kt) * (R(nSub) + kt);
  if (kSub != 0.0) w = w - R(kSub) * kSub;
  const R epsIm = R(-2.0 * nSub) * std::fabs(kSub);
  if (epsIm != 0.0) {
    kzIII = Cneg(Csqrt(Complex<R>{w, epsIm}));
  } else if (w >= 0.0) {
    kzIII = Complex<R>{R(-RSqrt(w)), R(0.0)};
  } else {
    kzIII = Complex<R>{R(0.0), RSqrt(R(-w))};
  }
}
