#include "solver/Solve1D.h"

#include <cmath>

#include "solver/CallLayout1D.h"
#include "solver/CoupledWave1D.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "solver/SolveArguments.h"
#include "solver/SolveCodes.h"
#include "solver/WaveNumbers.h"

namespace {

// The degree value times c (or -c): in the extended types the exact product of the two
// doubles.
template <class R>
R Radians(double degrees, double c) {
  if constexpr (std::is_same_v<R, double>) {
    return degrees * c;
  } else if constexpr (std::is_same_v<R, dd_real>) {
    return dd_real::mul(degrees, c);
  } else {
    return qd_real(dd_real::mul(degrees, c));
  }
}

}  // namespace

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
                   double kSub, double period, double /*reserved*/,
                   std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness) {
  using C = Complex<R>;
  const int N = nMaxOrder;
  const int a = 2 * N + 1;

  // Angles: the integration methods see the angle of incidence with the opposite sign.
  const double c = 0.017453292519943295;
  const R th = Radians<R>(theta, method == 0 ? c : -c);
  R ph = Radians<R>(phi, c);
  R al = Radians<R>(alpha, c);
  const R be = Radians<R>(beta, c);

  // Planar incidence, TE and TM: in double by exact comparison of the converted angles;
  // in the extended types by the angles in degrees, since there 90 x (pi/180) is not the
  // type's pi/2 (nor 180 x (pi/180) its pi), and TM or planar incidence would take the
  // conical core. There the converted angles are then taken as the type's own 0, pi and
  // +-pi/2, so that TM incidence carries no TE part of the size of the double's rounding.
  bool planar, te, tm;
  if constexpr (std::is_same_v<R, double>) {
    const R pi(3.141592653589793);
    const R halfPi(1.5707963267948966);
    planar = (ph == 0.0 || ph == pi);
    te = al == 0.0 && be == 0.0;
    tm = RAbs(al) == halfPi && be == 0.0;
  } else {
    planar = (phi == 0.0 || phi == 180.0);
    te = alpha == 0.0 && beta == 0.0;
    tm = std::fabs(alpha) == 90.0 && beta == 0.0;
    const R pi = RealTraits<R>::TwoPi() * 0.5;
    if (planar) ph = phi == 0.0 ? R(0.0) : pi;
    if (planar && tm) al = alpha > 0.0 ? R(pi * 0.5) : R(-(pi * 0.5));
  }

  // Guards and constants.
  if (lambda == 0.0) lambda = 1.0;
  const R k0 = R(6.283185307179586) / lambda;
  if (nSub == 0.0 && kSub == 0.0) nSub = 1.0;
  if (nInc == 0.0) nInc = 1.0;

  if (fieldMode == -1) {
    Efficiencies1D<R>(a, amp, kzI, kzIII, effTable, -1, fieldFile, R(0.0));
    return 0;
  }
  if (N < 0) return kSolve1DBadOrder;

  // The point's arguments are checked before anything is computed. The layer vector is
  // trusted as it stands (only the run drivers build it, from the checked document);
  // only its thicknesses are read, for the layers' phases.
  {
    SolveArguments args;
    args.nMaxOrder = N;
    args.nLayers = nLayers;
    args.layerVec = layerVec;
    args.bIntegration = method != 0;
    args.theta = theta, args.phi = phi, args.alpha = alpha, args.beta = beta;
    args.lambda = lambda;
    args.nInc = nInc, args.nSub = nSub, args.kSub = kSub;
    args.periodX = args.periodY = period;
    args.relError = ToDouble(relError), args.maxThickness = ToDouble(maxThickness);
    const std::string problem = SolveArgumentProblem(args);
    if (!problem.empty()) {
      ShowSolverMessage(problem.c_str(), kSolverErrorCaption);
      return kSolverBadArgument;
    }
  }

  const R sinT = RSin(th), cosT = RCos(th);
  const R sinP = RSin(ph), cosP = RCos(ph);

  // Wave numbers.
  const R ratio = R(lambda) / period;
  const R kx0 = nInc * sinT * cosP;
  for (int i = 1; i <= a; ++i) kx[i] = static_cast<double>(i - N - 1) * ratio + kx0;
  const R ky = nInc * sinT * sinP;
  for (int i = 1; i <= a; ++i) OrderNormalWaveNumbers(kx[i], ky, nInc, nSub, kSub, kzI[i], kzIII[i]);
  // The incident order's is n cos theta, the flux the efficiencies are ratios to (formed
  // from kx it would lose half its digits near grazing). An incident wave without a
  // normal wave number brings no energy to the grating, and is refused as 90 degrees is.
  kzI[N + 1] = C{R(nInc * cosT), R(0.0)};
  if (!(kzI[N + 1].re > 0.0)) {
    ShowSolverMessage(GrazingIncidenceProblem(theta).c_str(), kSolverErrorCaption);
    return kSolverBadArgument;
  }

  // Incident field of unit amplitude, travelling towards -z; H = k x E.
  const C P = PolarizationTermA<R>(al, be);
  const C S = Cneg(PolarizationTermB<R>(al, be));
  const C Ex = Csub(RCmul(cosP, RCmul(cosT, P)), RCmul(sinP, S));
  const C Ey = Cadd(RCmul(sinP, RCmul(cosT, P)), RCmul(cosP, S));
  const R sin2 = sinT * sinT;
  const R nCos = nInc * cosT;
  const C Pn = RCmul(R(nInc), P);
  const C Hx = Cadd(RCmul(sinP, RCmul(sin2, Pn)), RCmul(nCos, Ey));
  const C Hy = Cneg(Cadd(RCmul(nCos, Ex), RCmul(cosP, RCmul(sin2, Pn))));
  enum { kTE, kTM, kConical } kind;
  if (planar && te)
    kind = kTE;
  else if (planar && tm)
    kind = kTM;
  else
    kind = kConical;

  // The core and the amplitudes from the incident fields: 0, or the core's code.
  const int L = nLayers + 1;
  auto solveOnce = [&]() -> int {
    for (int i = 1; i <= 8 * a; ++i) amp[i] = C{R(0.0), R(0.0)};
    amp[8 * a - 1] = Hx;
    amp[8 * a] = Hy;
    int rc = 0;
    switch (kind) {
      case kTE:
        amp[N + 1] = Ey;
        rc = CoupledWaveTE<R>(L, a, kx, layerVec, sysMat, modeMat, qVec, pivotVec, rowScaleVec,
                              stackMat, layerMat, workMat, workVec, epsCoef, method, k0, relError,
                              maxThickness);
        break;
      case kTM:
        amp[N + 1] = Ex;
        rc = CoupledWaveTM<R>(L, a, kx, layerVec, sysMat, modeMat, qVec, recipToeplitzInv,
                              epsToeplitzInv, pivotVec, rowScaleVec, stackMat, layerMat, workMat,
                              workVec, toeplitzSol, toeplitzWorkG, toeplitzWorkH, unitRhs,
                              epsCoef, recipCoef, method, k0, relError, maxThickness);
        break;
      case kConical:
        amp[N + 1] = Ex;
        amp[a + N + 1] = Ey;
        rc = CoupledWaveConical<R>(L, a, kx, layerVec, sysMat, modeMat, qVec, recipToeplitzInv,
                                   epsToeplitzInv, pivotVec, rowScaleVec, stackMat, layerMat,
                                   workMat, workVec, toeplitzSol, toeplitzWorkG, toeplitzWorkH,
                                   unitRhs, epsCoef, recipCoef, method, k0, ky, relError,
                                   maxThickness);
        break;
    }
    if (rc != 0) return rc;
    switch (kind) {
      case kTE:
        AmplitudesTE<R>(a, amp, kzI, kzIII, pivotVec, rowScaleVec, stackMat, workMat, workVec);
        break;
      case kTM:
        AmplitudesTM<R>(a, amp, kzI, kzIII, kx, pivotVec, rowScaleVec, stackMat, workMat,
                        workVec);
        break;
      case kConical:
        AmplitudesConical<R>(a, amp, kzI, kzIII, kx, pivotVec, rowScaleVec, stackMat, workMat,
                             workVec, ky);
        break;
    }
    return 0;
  };

  // A layer whose rounding the type may not carry (FourierMatrixCheck.h) has the point
  // solved again with its rounding perturbed, and where the two disagree (or at once) in
  // the wider type, which reports its own refusal, stop or failure; its amplitudes are
  // rounded back for this type's efficiencies and field file.
  const R D = -(nInc * cosT);
  const int rc = SolveCheckingRounding<R>(a, 8 * a, amp, kzI, kzIII, D, solveOnce, [&] {
    using W = WiderReal<R>;
    return SolvePointInWiderType<Workspace1D, R>(N, 6 * a, amp, [&](Workspace1D<W>& ws) {
      return ws.Solve(N, nLayers, layerVec, 0, std::string(), method, theta, phi, alpha, beta,
                      lambda, nInc, nSub, kSub, period, W(relError), W(maxThickness));
    });
  });
  // A stop, or a layer refused (it has been said why).
  if (rc == kSolverStopped || rc == kSolverBadArgument) return rc;
  if (rc != 0) {
    ShowSolverMessage("Runge Kutta step size failure", "");
    return rc;
  }
  Efficiencies1D<R>(a, amp, kzI, kzIII, effTable, fieldMode, fieldFile, D);
  return 0;
}

#define NIMBREL_SOLVE1D_INSTANTIATE(R)                                                            \
  template int SolveGrating1D<R>(                                                                 \
      int, int, const double*, R**, Complex<R>**, Complex<R>*, Complex<R>**, Complex<R>**,        \
      Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>**, Complex<R>**,            \
      Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, Complex<R>*, \
      R*, R*, R*, R*, int, const std::string&, int, double, double, double, double, double,       \
      double, double, double, double, double, R, R);
NIMBREL_SOLVE1D_INSTANTIATE(double)
NIMBREL_SOLVE1D_INSTANTIATE(dd_real)
NIMBREL_SOLVE1D_INSTANTIATE(qd_real)
#undef NIMBREL_SOLVE1D_INSTANTIATE
