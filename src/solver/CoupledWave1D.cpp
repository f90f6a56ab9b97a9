// Coupled-wave cores of the 1-D solver (conical, TE, TM) and their amplitude solves.
//
// The three cores share one body: the conical core works with blocks of order 2a (state
// E_x, E_y, H_x, H_y of the a orders, system of order 4a), the planar ones with blocks of
// order a (state (E_y, H_x) or (E_x, H_y), system of order 2a). Per layer:
//   Fourier coefficients of eps (and 1/eps), Toeplitz inverses, the system matrix
//   G = [[0, P], [R, 0]]; then either the eigen decomposition of P*R (method 0: the
//   layer's scattering matrix from its modes, EigenLayerScattering) or the integration of
//   the unit vectors across one sub-layer (methods 1, 2: the sub-layer's scattering
//   matrix from the mixed form, MixedFormScattering); and the star product of the stack
//   with it, once per sub-layer.
//
// Products, factorisations and solves are those of DenseOps.h (BLAS and LAPACK in double,
// shared with the crossed core). No inverse is formed where a solve does: the layers'
// matrices are right solves, the amplitudes one solve of the boundary system for its
// right-hand side, and the Toeplitz inverses one factorisation solved for all columns at
// once.
#include "solver/CoupledWave1D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "solver/Alloc.h"
#include "solver/EigenKernels.h"
#include "solver/EigenRefine.h"
#include "solver/LayerIntegration.h"
#include "solver/DenseOps.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "solver/LinearKernels.h"
#include "solver/MatrixOps.h"
#include "solver/MessagePump.h"
#include "solver/MirrorFrame.h"
#include "solver/Parallel.h"
#include "solver/SolveCodes.h"
#include "solver/SolveCrossed.h"

namespace {

template <class R>
using Cx = Complex<R>;

using matops::SetIdentity;
using matops::SetZero;
using matops::Zero;

template <class R>
inline Cx<R> Phase(const R& psi) {
  if constexpr (std::is_same_v<R, double>) {
    return Cx<R>{std::cos(psi), std::sin(psi)};
  } else {
    return Cexp(Cx<R>{R(0.0), psi});
  }
}

inline double Ceil(double x) { return std::ceil(x); }
inline dd_real Ceil(const dd_real& x) { return ceil(x); }
inline qd_real Ceil(const qd_real& x) { return ceil(x); }

// ceil(q) as an int, truncated; a quotient that is not a number (a zero thickness over a
// zero maximum) gives 0, one beyond the int range the nearest int.
template <class R>
int SubLayerCount(const R& q) {
  const double c = ToDouble(Ceil(q));
  if (std::isnan(c)) return 0;
  if (c >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (c <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(c);
}

// D[dr+i][dc+j] += sum_k X[xr+i][xc+k] * Y[yr+k][yc+j], i, j, k = 1..n.
template <class R>
void AddProduct(int n, Cx<R>** D, int dr, int dc, Cx<R>** X, int xr, int xc, Cx<R>** Y, int yr,
                int yc) {
  dense::MulAdd(n, n, n, D, dr, dc, X, xr, xc, Y, yr, yc);
}

// Inverse of the Toeplitz matrix of coef (order a): the matrix t[i][j] = coef[a + i - j]
// is factored once in work (at least a x a), with its rows pivoted, and solved for all
// columns at once; indx and vv are work vectors [1..a]. The pivoting needs no non-zero
// central coefficient: a layer whose mean permittivity (or mean reciprocal) is exactly 0
// has an invertible matrix like its neighbours. Returns the matrix's condition number
// (infinity where it is singular in the precision of R, FourierMatrixCheck.h) and the norm
// of the inverse in normInverse.
template <class R>
double ToeplitzInverse(int a, const Cx<R>* coef, Cx<R>** inv, Cx<R>** work, R* indx, R* vv,
                       double* normInverse) {
  for (int i = 1; i <= a; ++i) {
    Cx<R>* row = work[i];
    for (int j = 1; j <= a; ++j) row[j] = coef[a + i - j];
  }
  return InvertFourierMatrix<R>(a, work, inv, indx, vv, normInverse);
}

enum class Kind { TE, TM, Conical };

// Everything a core reads and writes, to keep the helpers' argument lists short.
template <class R>
struct CoreData {
  int a;
  const R* kx;
  Cx<R>** sysMat;
  Cx<R>** modeMat;
  Cx<R>* qVec;
  Cx<R>** recipInv;
  Cx<R>** epsInv;
  R* pivotVec;
  R* rowScaleVec;
  Cx<R>** stackMat;
  Cx<R>** layerMat;
  Cx<R>** workMat;
  Cx<R>* workVec;
  Cx<R>* epsCoef;
  Cx<R>* recipCoef;
  R ky;
};

// i * z
template <class R>
inline Cx<R> TimesI(const R& re, const R& im) {
  return Cx<R>{-im, re};
}

// P (rows 1..nb, columns nb+1..2nb of sysMat).
template <Kind K, class R>
void WriteP(const CoreData<R>& c) {
  const int a = c.a;
  const R* kx = c.kx;
  Cx<R>** M = c.sysMat;
  if constexpr (K == Kind::TE) {
    for (int i = 1; i <= a; ++i) M[i][a + i] = Cx<R>{R(0.0), R(1.0)};  // i*I
  } else if constexpr (K == Kind::TM) {
    // i (Kx E^-1 Kx - I)
    for (int i = 1; i <= a; ++i) {
      const Cx<R>* e = c.epsInv[i];
      Cx<R>* row = M[i] + a;
      for (int j = 1; j <= a; ++j) {
        R re = kx[i] * e[j].re * kx[j];
        const R im = kx[i] * e[j].im * kx[j];
        if (i == j) re = re - 1.0;
        row[j] = TimesI(re, im);
      }
    }
  } else {
    const R ky = c.ky;
    const R ky2 = ky * ky;
    for (int i = 1; i <= a; ++i) {
      const Cx<R>* einv = c.epsInv[i];
      Cx<R>* r1 = M[i] + 2 * a;      // M13, M14
      Cx<R>* r2 = M[a + i] + 2 * a;  // M23, M24
      const R t = ky * kx[i];
      for (int j = 1; j <= a; ++j) {
        const Cx<R> eh = c.recipCoef[i - j + a];
        // M13 = -i ky Kx E^ : -i t eh
        r1[j] = Cx<R>{t * eh.im, -(t * eh.re)};
        // M14 = i (Kx E^-1 Kx - I)
        R re = kx[i] * einv[j].re * kx[j];
        const R im = kx[i] * einv[j].im * kx[j];
        if (i == j) re = re - 1.0;
        r1[a + j] = TimesI(re, im);
        // M23 = i (I - ky^2 E^-1)
        R re2 = -(ky2 * einv[j].re);
        if (i == j) re2 = 1.0 - ky2 * einv[j].re;
        r2[j] = TimesI(re2, R(-(ky2 * einv[j].im)));
        // M24 = i ky E^ Kx
        r2[a + j] = TimesI(R(ky * eh.re * kx[j]), R(ky * eh.im * kx[j]));
      }
    }
  }
}

// R into rows r0+1..r0+nb, columns 1..nb of sysMat (every element written).
template <Kind K, class R>
void WriteR(const CoreData<R>& c, int r0) {
  const int a = c.a;
  const R* kx = c.kx;
  Cx<R>** M = c.sysMat;
  if constexpr (K == Kind::TE) {
    // i (E - Kx^2)
    for (int i = 1; i <= a; ++i) {
      Cx<R>* row = M[r0 + i];
      for (int j = 1; j <= a; ++j) {
        const Cx<R> e = c.epsCoef[i - j + a];
        R re = e.re;
        if (i == j) re = e.re - kx[i] * kx[j];
        row[j] = TimesI(re, e.im);
      }
    }
  } else if constexpr (K == Kind::TM) {
    // -i E^^-1
    for (int i = 1; i <= a; ++i) {
      Cx<R>* row = M[r0 + i];
      const Cx<R>* rinv = c.recipInv[i];
      for (int j = 1; j <= a; ++j) row[j] = Cx<R>{rinv[j].im, -rinv[j].re};
    }
  } else {
    const R ky = c.ky;
    const R ky2 = ky * ky;
    for (int i = 1; i <= a; ++i) {
      Cx<R>* r3 = M[r0 + i];      // M31, M32
      Cx<R>* r4 = M[r0 + a + i];  // M41, M42
      const Cx<R>* rinv = c.recipInv[i];
      for (int j = 1; j <= a; ++j) {
        // M31 = i ky Kx (diagonal)
        r3[j] = (i == j) ? Cx<R>{R(0.0), R(ky * kx[i])} : Zero<R>();
        // M32 = i (E - Kx^2)
        const Cx<R> e = c.epsCoef[i - j + a];
        R re = e.re;
        if (i == j) re = e.re - kx[i] * kx[j];
        r3[a + j] = TimesI(re, e.im);
        // M41 = i (ky^2 I - E^^-1)
        R re4 = -rinv[j].re;
        if (i == j) re4 = ky2 - rinv[j].re;
        r4[j] = TimesI(re4, R(-rinv[j].im));
        // M42 = -i ky Kx (diagonal)
        r4[a + j] = (i == j) ? Cx<R>{R(0.0), R(-(ky * kx[j]))} : Zero<R>();
      }
    }
  }
}

// In conical mounting R = [[M31, M32], [M41, M42]] has diagonal blocks M31 and M42, so
// the products with R need two full a x a products per block row or column, not four.
// P*R into the top-left block of sysMat (zero on entry), while R is in rows 2a+1..4a.
template <class R>
void ProductConicalPR(const CoreData<R>& c) {
  const int a = c.a;
  const int nb = 2 * a;
  Cx<R>** M = c.sysMat;
  // Columns 1..a: P[:, 1..a] M31 + P[:, a+1..2a] M41; columns a+1..2a: P[:, 1..a] M32 +
  // P[:, a+1..2a] M42.
  dense::MulAdd(nb, a, a, M, 0, 0, M, 0, nb + a, M, nb + a, 0);
  dense::MulAdd(nb, a, a, M, 0, a, M, 0, nb, M, nb, a);
  for (int j = 1; j <= a; ++j) {
    const Cx<R> d31 = M[nb + j][j];
    const Cx<R> d42 = M[nb + a + j][a + j];
    for (int i = 1; i <= nb; ++i) {
      M[i][j] = Cadd(M[i][j], Cmul(M[i][nb + j], d31));
      M[i][a + j] = Cadd(M[i][a + j], Cmul(M[i][nb + a + j], d42));
    }
  }
}

// R*W into rows nb+1..2nb, columns 1..nb of modeMat (zero on entry), W in its top block and
// R in the top-left block of sysMat (written there again by WriteR).
template <class R>
void ProductConicalRW(const CoreData<R>& c) {
  const int a = c.a;
  const int nb = 2 * a;
  Cx<R>** M = c.sysMat;
  Cx<R>** Z = c.modeMat;
  // Rows 1..a: M31 W[1..a] + M32 W[a+1..2a]; rows a+1..2a: M41 W[1..a] + M42 W[a+1..2a].
  dense::MulAdd(a, a, nb, Z, nb, 0, M, 0, a, Z, a, 0);
  dense::MulAdd(a, a, nb, Z, nb + a, 0, M, a, 0, Z, 0, 0);
  for (int i = 1; i <= a; ++i) {
    const Cx<R> d31 = M[i][i];
    const Cx<R> d42 = M[a + i][a + i];
    Cx<R>* top = Z[nb + i];
    Cx<R>* bot = Z[nb + a + i];
    const Cx<R>* w1 = Z[i];
    const Cx<R>* w2 = Z[a + i];
    for (int j = 1; j <= nb; ++j) {
      top[j] = Cadd(top[j], Cmul(d31, w1[j]));
      bot[j] = Cadd(bot[j], Cmul(d42, w2[j]));
    }
  }
}

// The estimate of the rounding of the eigen problem of P R (in the top-left block of M,
// order nb) for a layer of phase thickness k0 d (FourierMatrixCheck.h).
template <class R>
double ModeProblemRounding(Cx<R>** M, int nb, double phase) {
  double norm = 0.0;
  for (int i = 1; i <= nb; ++i) {
    R row(0.0);
    for (int j = 1; j <= nb; ++j) row = row + Cabs(M[i][j]);
    const double r = ToDouble(row);
    if (!(r <= norm)) norm = r;  // a NaN stays
  }
  return ModeProblemEstimate<R>(norm, phase);
}

// A probe that a layer's root term (FourierLooseEstimate) asks for on the eigen path, left
// for the modes' own estimate to decide once they are computed (EigenModes); reciprocal:
// the refusal names the matrix of the reciprocal should the widest type's probe disagree.
struct DeferredProbe {
  bool pending = false;
  bool reciprocal = false;
  bool rootless = false;  // ToeplitzConditionBound keeps the root term below the limit
};

// Eigen path of one layer: the modes' E parts W and H parts (V / q in TE, q V otherwise)
// into modeMat, their eigenvalues q^2 into qVec; 0, kSolverStopped, or kSolverWiderType
// where the eigen problem's rounding leaves no digit in this type (layer and phase: the
// layer's number and the k0 d of its run of like layers, RunPhases).
template <Kind K, class R>
int EigenModes(const CoreData<R>& c, int nb, int layer, double phase,
               const DeferredProbe& deferred) {
  Cx<R>** M = c.sysMat;
  Cx<R>** Z = c.modeMat;
  // P*R into the top-left block (which is 0 after the system matrix was written).
  if constexpr (K == Kind::Conical) {
    ProductConicalPR(c);
  } else if constexpr (K == Kind::TE) {
    for (int i = 1; i <= nb; ++i)  // P = i I
      for (int j = 1; j <= nb; ++j) M[i][j] = TimesI(M[nb + i][j].re, M[nb + i][j].im);
  } else {
    AddProduct(nb, M, 0, 0, M, 0, nb, M, nb, 0);
  }
  // Both Toeplitz inverses meet in P R: how far its eigen problem's rounding moves the
  // modes decides whether the point is probed or goes to the wider type. The norm's
  // estimate decides alone where it carries the layer or leaves no digit; between, the
  // modes' own estimate (ModeRoundingShare) decides once they are computed, from the
  // moduli of P R kept here; so it does for a layer whose root term asked for a probe.
  double* absPR = nullptr;
  const bool reciprocal = deferred.pending && deferred.reciprocal;
  if constexpr (K != Kind::TE) {
    const double normEstimate = ModeProblemRounding(M, nb, phase);
    LayerRounding verdict = JudgeRounding<R>(0.0, normEstimate);
    if (deferred.pending && verdict == LayerRounding::kCarried) verdict = LayerRounding::kProbe;
    switch (verdict) {
      case LayerRounding::kCarried:
        break;
      case LayerRounding::kProbe:
        if (normEstimate < kHopelessEstimate) {
          thread_local ScratchArray<double> store;
          absPR = store.Reserve(static_cast<std::size_t>(nb) * nb);
          ModeProblemModuli(nb, M, absPR);
        } else {
          RequestRoundingProbe(layer, reciprocal);  // the widest type
        }
        break;
      case LayerRounding::kWider:
        return RequestWiderType(layer, false);
    }
  }
  // Balancing, Hessenberg form, LR iteration and back-transformation, with the
  // eigenvectors checked and, where the LR transformations lost their accuracy (high
  // order counts), refined; workMat (at least 3nb x nb) and workVec (3nb) are free here.
  // A failure is not looked at; a stop seen inside ends the point.
  if (CEigenSolveChecked(M, nb, c.pivotVec, c.rowScaleVec, c.qVec, Z, c.workMat, c.workVec) ==
      kSolverStopped)
    return kSolverStopped;
  if (absPR != nullptr) {
    const double estimate =
        ModeProblemEstimate<R>(ModeRoundingShare(nb, absPR, Z, c.qVec, deferred.rootless), phase);
    if (JudgeRounding<R>(0.0, estimate) != LayerRounding::kCarried)
      RequestRoundingProbe(layer, reciprocal);
  }
  // The H parts of the modes, with the eigenvalues q^2 left in qVec[1..nb]: in TE
  // incidence (P = i I) exactly V / q = -i W; otherwise q V = R W.
  if constexpr (K == Kind::TE) {
    for (int i = 1; i <= nb; ++i)
      for (int j = 1; j <= nb; ++j) Z[nb + i][j] = TimesI(R(-Z[i][j].re), R(-Z[i][j].im));
  } else {
    WriteR<K>(c, 0);
    SetZero(Z, nb, 0, nb, nb);
    if constexpr (K == Kind::Conical) {
      ProductConicalRW(c);
    } else {
      AddProduct(nb, Z, nb, 0, M, 0, 0, Z, 0, 0);
    }
  }
  return 0;
}

// The integrators' M1 (first = true) or M2 into W: for every c, M1 c = (E bottom, H top)
// and M2 c = (E top, H bottom) of the sub-layer, from the states after one sub-layer in
// the rows of modeMat.
template <Kind K, class R>
void BuildBoundaryMatrix(const CoreData<R>& c, int nb, bool first, Cx<R>** W) {
  const int ns = 2 * nb;
  const int a = c.a;
  Cx<R>** F = c.modeMat;
  SetZero(W, 0, 0, ns, ns);
  const Cx<R> one{R(1.0), R(0.0)};
  const Cx<R> minusOne{R(-1.0), R(0.0)};
  if constexpr (K == Kind::Conical) {
    for (int i = 1; i <= a; ++i) {
      if (first) {
        // rows: (-F41..-F44), (F31..F34), (0, -I, 0, 0), (I, 0, 0, 0)
        for (int j = 1; j <= ns; ++j) {
          W[i][j] = Cneg(F[3 * a + i][j]);
          W[a + i][j] = F[2 * a + i][j];
        }
        W[2 * a + i][a + i] = minusOne;
        W[3 * a + i][i] = one;
      } else {
        // rows: (0, 0, 0, -I), (0, 0, I, 0), (-F21..-F24), (F11..F14)
        W[i][3 * a + i] = minusOne;
        W[a + i][2 * a + i] = one;
        for (int j = 1; j <= ns; ++j) {
          W[2 * a + i][j] = Cneg(F[a + i][j]);
          W[3 * a + i][j] = F[i][j];
        }
      }
    }
  } else {
    for (int i = 1; i <= a; ++i) {
      if (first) {  // [[F21, F22], [-I, 0]]
        for (int j = 1; j <= ns; ++j) W[i][j] = F[a + i][j];
        W[a + i][i] = minusOne;
      } else {  // [[0, I], [-F11, -F12]]
        W[i][a + i] = one;
        for (int j = 1; j <= ns; ++j) W[a + i][j] = Cneg(F[i][j]);
      }
    }
  }
}

// The layer's Fourier coefficients into epsCoef and recipCoef and, in TM and conical
// incidence, the inverses of its Toeplitz matrices into epsInv and recipInv, with the check
// of FourierMatrixCheck.h (phase: the k0 d of the layer's run of like layers, RunPhases): 0,
// kSolverWiderType (a layer this type does not carry, not quad-double) or
// kSolverBadArgument (refused, the message shown). In 64 bit the eigen path expands a
// mirror-symmetric dielectric layer about its centre of symmetry (centre >= 0,
// MirrorFrame.h: its eigen problem is then real); -1 otherwise.
template <Kind K, class R>
int LayerMatrices(int l, const double* blocks, double blockCountLess1, double phase,
                  CoreData<R>& c, bool eigen, double& centre, DeferredProbe& deferred) {
  const int a = c.a;
  Cx<R>** W = c.workMat;
  centre = -1.0;
  deferred = DeferredProbe{};
  if constexpr (std::is_same_v<R, double>) {
    if (eigen) centre = LayerMirrorCentre(blocks, blockCountLess1);
  }
  if (centre >= 0.0) {
    if constexpr (std::is_same_v<R, double>)
      CentredFourierCoefficients(a, blocks, blockCountLess1, centre, c.epsCoef,
                                 K == Kind::TE ? nullptr : c.recipCoef);
  } else {
    LayerFourierCoefficients<R>(a, blocks, blockCountLess1, c.epsCoef,
                                K == Kind::TE ? nullptr : c.recipCoef);
  }
  // A point's probe solves it with its coefficients moved by their rounding's size
  // (FourierMatrixCheck.h).
  if (ProbingRounding()) {
    PerturbCoefficients<R>(2 * a - 1, c.epsCoef, centre >= 0.0, 2 * l);
    if (K != Kind::TE) PerturbCoefficients<R>(2 * a - 1, c.recipCoef, centre >= 0.0, 2 * l + 1);
  }
  if constexpr (K != Kind::TE) {
    // Layers that the precision does not carry (FourierMatrixCheck.h: a matrix singular
    // in it, or the estimate of its rounding beyond all digits) go to the next wider
    // type, naming the layer (1 = the one next to the substrate) should it refuse them;
    // quad-double refuses them, and every type a layer with a block of permittivity 0.
    // A layer whose estimate lies between has its point probed.
    double normEpsInverse = 0.0, normRecipInverse = 0.0;
    const double condEps =
        ToeplitzInverse(a, c.epsCoef, c.epsInv, W, c.pivotVec, c.rowScaleVec, &normEpsInverse);
    int singular = 0;  // 1: naming the matrix of eps, 2: that of 1/eps
    if (LayerHasZeroBlock(blocks, blockCountLess1)) {
      // No reciprocal: named as such unless the matrix of eps is itself beyond the widest
      // type (a sliver of eps beside blocks of 0).
      singular = std::isfinite(condEps) &&
                         LayerEpsMatrixCarriedInWidestType(a, blocks, blockCountLess1)
                     ? 2
                     : 1;
    } else {
      LayerRounding verdict = LayerRounding::kWider;
      if (std::isfinite(condEps)) {
        const double condRecip = ToeplitzInverse(a, c.recipCoef, c.recipInv, W, c.pivotVec,
                                                 c.rowScaleVec, &normRecipInverse);
        const double large = std::max(normEpsInverse, condRecip / normRecipInverse);
        const double tight = FourierTightEstimate<R>(normEpsInverse, large, phase);
        const double bound = ToeplitzConditionBound(blocks, blockCountLess1);
        deferred.rootless = FourierLooseEstimate<R>(bound, bound, phase) < FourierErrorLimit<R>();
        const double loose = FourierLooseEstimate<R>(condEps, condRecip, phase,
                                                     eigen ? 0.0 : kProductShare, bound);
        verdict = JudgeRounding<R>(tight, loose);
        // On the eigen path the root term's probe waits for the modes' own estimate
        // (EigenModes), as the norm's does, where the term's square comes from the
        // conditions alone and not from a large |E^-1| or |A|: the same term of the norms
        // stays a hundred times below the limit. Blocks of eps 1e-5 to 1e-7 beside 2.25
        // were 2e-8 to 2e-4 off with well-conditioned modes, as that term says; an
        // infrared metal at many orders reaches the term with modest norms and
        // well-conditioned modes, and every fill near a root of the truncated determinant
        // that the term's probe sent wider is probed by the modes' estimate too. Where the
        // blocks' values keep every fill from a root (ToeplitzConditionBound, a metal
        // beside air), the term takes that bound, and the modes' estimate their conditions.
        deferred.pending =
            eigen && verdict == LayerRounding::kProbe && tight < FourierErrorLimit<R>() &&
            loose < kHopelessEstimate &&
            100.0 * FourierLooseEstimate<R>(large, large, phase) < FourierErrorLimit<R>();
      }
      const bool reciprocal = std::isfinite(condEps) && RefusalNamesReciprocal<R>(condEps);
      deferred.reciprocal = reciprocal;
      if (verdict == LayerRounding::kProbe && !deferred.pending)
        RequestRoundingProbe(l, reciprocal);
      if (verdict == LayerRounding::kWider) {
        if constexpr (!std::is_same_v<R, qd_real>) return RequestWiderType(l, reciprocal);
        singular = reciprocal ? 2 : 1;  // a singular matrix: no probe
      }
    }
    if (singular != 0) {
      const std::string text = SingularLayerMessage(
          l, singular == 2 ? "reciprocal permittivity" : "permittivity", false);
      ShowSolverMessage(text.c_str(), kSolverErrorCaption);
      return kSolverBadArgument;
    }
  }
  return 0;
}

// The phase k0 d by which each layer's rounding is judged, into phase[1..nLayers]: that of
// the run of adjacent layers with the same block list, which layer l belongs to. Such layers
// have the same Fourier matrices and eigen problem and so make the same rounding error in
// their modes' wave numbers, which builds up over the run's whole depth (50 slices of 1 um
// are as wrong as one layer of 50 um). v is the core's layer vector.
void RunPhases(int nLayers, const double* v, double k0, double* phase) {
  long long start = 3LL * nLayers + 1;
  const double* prev = nullptr;
  long long prevLength = 0;
  int first = 1;  // the first layer of the current run
  double sum = 0.0;
  for (int l = 1; l <= nLayers; ++l) {
    const long long length =
        static_cast<long long>((3.0 * (v[3 * l - 1] + 1.0) + 1.0) * (1.0 + v[3 * l]));
    const double* blocks = v + start;
    const bool same = prev != nullptr && length == prevLength && v[3 * l - 1] == v[3 * l - 4] &&
                      v[3 * l] == v[3 * l - 3] &&
                      std::equal(blocks, blocks + length, prev);
    if (!same) {
      for (int k = first; k < l; ++k) phase[k] = sum;
      first = l;
      sum = 0.0;
    }
    sum += std::fabs(k0 * v[3 * l - 2]);
    prev = blocks;
    prevLength = length;
    start += length;
  }
  for (int k = first; k <= nLayers; ++k) phase[k] = sum;
}

template <Kind K, class R>
int CoreBody(int L, const double* v, CoreData<R>& c, int method, const R& k0, const R& relError,
             const R& maxThickness) {
  const int a = c.a;
  const int nb = (K == Kind::Conical) ? 2 * a : a;  // block order of S; eigen order
  const int ns = 2 * nb;                            // order of the system
  Cx<R>** W = c.workMat;

  SetIdentity(c.stackMat, ns);
  SetIdentity(c.layerMat, ns);
  for (int i = 1; i <= ns; ++i) {
    c.pivotVec[i] = R(1.0);
    c.rowScaleVec[i] = R(1.0);
  }
  if (L < 2) return 0;

  const int nLayers = L - 1;
  thread_local ScratchArray<double> phaseStore;
  double* runPhase = phaseStore.Reserve(static_cast<std::size_t>(nLayers) + 1);
  RunPhases(nLayers, v, ToDouble(k0), runPhase);
  if constexpr (K != Kind::TE) {
    // A point solved again in a wider type has its layers checked before any is computed:
    // a layer this type does not carry either is found before the layers below it cost
    // this type's time.
    if (SolvingInWiderType()) {
      long long at = 3LL * nLayers + 1;
      for (int l = 1; l <= nLayers; ++l) {
        const double count = v[3 * l - 1];
        double centre = -1.0;
        DeferredProbe deferred;
        if (const int rc = LayerMatrices<K>(l, v + at, count, runPhase[l], c, method == 0,
                                            centre, deferred);
            rc != 0)
          return rc;
        at += static_cast<long long>((3.0 * (count + 1.0) + 1.0) * (1.0 + v[3 * l]));
      }
    }
  }
  long long start = 3LL * nLayers + 1;  // leading place of the layer's block list
  for (int l = 1; l <= nLayers; ++l) {
    PumpMessages();
    if (SolverStopRequested()) return kSolverStopped;
    const double d = v[3 * l - 2];
    const double blockCountLess1 = v[3 * l - 1];
    const double z = v[3 * l];
    const double* blocks = v + start;
    start += static_cast<long long>((3.0 * (blockCountLess1 + 1.0) + 1.0) * (1.0 + z));

    const bool eigen = (method == 0);
    double centre = -1.0;
    DeferredProbe deferred;
    if (const int rc = LayerMatrices<K>(l, blocks, blockCountLess1, runPhase[l], c, eigen,
                                        centre, deferred);
        rc != 0)
      return rc;

    // System matrix G = [[0, P], [R, 0]].
    SetZero(c.sysMat, 0, 0, ns, ns);
    WriteP<K>(c);
    WriteR<K>(c, nb);

    const R kd = k0 * d;
    int n = SubLayerCount(R(kd / maxThickness));
    R h;
    if (eigen) {
      if (const int rc = EigenModes<K>(c, nb, l, runPhase[l], deferred); rc != 0) return rc;
      n = 1;
      h = kd;
    } else {
      if (n < 1) continue;  // a layer of zero thickness contributes nothing
      h = kd / static_cast<double>(n);
      // Row col of modeMat: the state after one sub-layer, started from e_col.
      for (int col = 1; col <= ns; ++col) {
        for (int i = 1; i <= ns; ++i) c.qVec[i] = Zero<R>();
        c.qVec[col] = Cx<R>{R(1.0), R(0.0)};
        if (h != 0.0) {
          const int rc =
              COdeIntegrate<R>(ns, method, c.qVec, c.pivotVec, W[1], W[2], W[3], W[4], W[5],
                               c.sysMat, W[6], W[7], W[8], W, R(0.0), h, relError, maxThickness);
          if (rc != 0) return rc;
        }
        Cx<R>* row = c.modeMat[col];
        for (int i = 1; i <= ns; ++i) row[i] = c.qVec[i];
      }
    }

    // The sub-layer's scattering matrix (the same for every sub-layer of the layer).
    constexpr PowerBasis basis = K == Kind::TE   ? PowerBasis::kTE
                                 : K == Kind::TM ? PowerBasis::kTM
                                                 : PowerBasis::kXY;
    if (eigen) {
      bool grazing = false;
      if constexpr (K == Kind::Conical) grazing = HasGrazingMode(nb, c.qVec);
      if (!grazing) {
        EigenLayerScattering(nb, c.modeMat, c.qVec, h, basis, K == Kind::TE, c.layerMat, W,
                             c.pivotVec, c.rowScaleVec);
      } else {
        // A mode grazes inside the layer (LinearKernels.h): the even part from the modes
        // of P R, the odd part from those of R P.
        const int rc = GrazingLayerScattering(
            nb, c.sysMat, c.modeMat, c.qVec, h, basis, c.layerMat, W, c.pivotVec, c.rowScaleVec,
            [&] {
              return CEigenSolveChecked(c.sysMat, nb, c.pivotVec, c.rowScaleVec, c.qVec,
                                        c.modeMat, c.workMat, c.workVec);
            });
        if (rc == kSolverStopped) return kSolverStopped;
      }
    } else {
      BuildBoundaryMatrix<K>(c, nb, true, W);
      BuildBoundaryMatrix<K>(c, nb, false, c.layerMat);
      MixedFormScattering(nb, W, c.layerMat, basis, c.pivotVec, c.rowScaleVec);
    }
    if constexpr (std::is_same_v<R, double>) {
      if (centre >= 0.0) {
        MirrorPhases1D((a - 1) / 2, centre, c.workVec);
        ShiftToPeriodFrame(c.layerMat, ns, a, c.workVec);
      }
    }

    // A thick layer or a small maximum thickness makes this loop long: it drains the
    // queue and sees a stop request at every sub-layer.
    for (long long s = 1; s <= n; ++s) {
      if (s > 1) {
        PumpMessages();
        if (SolverStopRequested()) return kSolverStopped;
      }
      if (l == 1 && s == 1) {
        for (int i = 1; i <= ns; ++i)
          for (int j = 1; j <= ns; ++j) c.stackMat[i][j] = c.layerMat[i][j];
      } else {
        LayerRecursionStep(nb, c.stackMat, c.layerMat, W, c.pivotVec, c.rowScaleVec, c.workVec);
      }
    }
  }
  return 0;
}

}  // namespace

template <class R>
void LayerFourierCoefficients(int a, const double* blocks, double blockCountLess1,
                              Complex<R>* epsCoef, Complex<R>* recipCoef) {
  const R twoPi = RealTraits<R>::TwoPi();
  for (int k = 1; k <= 2 * a - 1; ++k) {
    const int m = a - k;
    Cx<R> e = Zero<R>();
    Cx<R> r = Zero<R>();
    if (m == 0) {
      double left = 0.0;
      for (int j = 1; static_cast<double>(j - 1) <= blockCountLess1; ++j) {
        const double right = blocks[3 * j - 2];
        const Cx<R> eps{R(blocks[3 * j - 1]), R(blocks[3 * j])};
        const R w = R(right) - left;
        e = Cadd(e, Cx<R>{eps.re * w, eps.im * w});
        if (recipCoef != nullptr && Cabs(eps) != 0.0) r = Cadd(r, Cdiv(Cx<R>{w, R(0.0)}, eps));
        left = right;
      }
    } else {
      const R twoPiM = twoPi * static_cast<double>(m);
      const Cx<R> divisor{R(0.0), twoPiM};
      Cx<R> prev = Phase<R>(R(twoPiM * 0.0));
      for (int j = 1; static_cast<double>(j - 1) <= blockCountLess1; ++j) {
        const double right = blocks[3 * j - 2];
        const Cx<R> eps{R(blocks[3 * j - 1]), R(blocks[3 * j])};
        const Cx<R> cur = Phase<R>(R(twoPiM * right));
        const Cx<R> g = Cdiv(Csub(cur, prev), divisor);
        e = Cadd(e, Cmul(g, eps));
        if (recipCoef != nullptr && Cabs(eps) != 0.0) r = Cadd(r, Cdiv(g, eps));
        prev = cur;
      }
    }
    epsCoef[k] = e;
    if (recipCoef != nullptr) recipCoef[k] = r;
  }
}

template <class R>
int CoupledWaveConical(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                       Complex<R>** modeMat, Complex<R>* qVec, Complex<R>** recipToeplitzInv,
                       Complex<R>** epsToeplitzInv, R* pivotVec, R* rowScaleVec,
                       Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                       Complex<R>* workVec, Complex<R>* /*toeplitzSol*/,
                       Complex<R>* /*toeplitzWorkG*/, Complex<R>* /*toeplitzWorkH*/,
                       R* /*unitRhs*/, Complex<R>* epsCoef,
                       Complex<R>* recipCoef, int method, std::type_identity_t<R> k0,
                       std::type_identity_t<R> ky, std::type_identity_t<R> relError,
                       std::type_identity_t<R> maxThickness) {
  CoreData<R> c{
      a,           kx,       sysMat,   modeMat, qVec,    recipToeplitzInv, epsToeplitzInv, pivotVec,
      rowScaleVec, stackMat, layerMat, workMat, workVec, epsCoef,          recipCoef,      ky};
  return CoreBody<Kind::Conical>(L, layerVec, c, method, k0, relError, maxThickness);
}

template <class R>
int CoupledWaveTE(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                  Complex<R>** modeMat, Complex<R>* qVec, R* pivotVec, R* rowScaleVec,
                  Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                  Complex<R>* workVec, Complex<R>* epsCoef, int method, std::type_identity_t<R> k0,
                  std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness) {
  CoreData<R> c{a,           kx,       sysMat,   modeMat, qVec,    nullptr, nullptr, pivotVec,
                rowScaleVec, stackMat, layerMat, workMat, workVec, epsCoef, nullptr, R(0.0)};
  return CoreBody<Kind::TE, R>(L, layerVec, c, method, k0, relError, maxThickness);
}

template <class R>
int CoupledWaveTM(int L, int a, const R* kx, const double* layerVec, Complex<R>** sysMat,
                  Complex<R>** modeMat, Complex<R>* qVec, Complex<R>** recipToeplitzInv,
                  Complex<R>** epsToeplitzInv, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                  Complex<R>** layerMat, Complex<R>** workMat, Complex<R>* workVec,
                  Complex<R>* /*toeplitzSol*/, Complex<R>* /*toeplitzWorkG*/,
                  Complex<R>* /*toeplitzWorkH*/, R* /*unitRhs*/, Complex<R>* epsCoef,
                  Complex<R>* recipCoef, int method,
                  std::type_identity_t<R> k0, std::type_identity_t<R> relError,
                  std::type_identity_t<R> maxThickness) {
  CoreData<R> c{
      a,           kx,       sysMat,   modeMat, qVec,    recipToeplitzInv, epsToeplitzInv, pivotVec,
      rowScaleVec, stackMat, layerMat, workMat, workVec, epsCoef,          recipCoef,      R(0.0)};
  return CoreBody<Kind::TM>(L, layerVec, c, method, k0, relError, maxThickness);
}

// A 1-D grating in conical mounting is a crossed one with a single row of orders: the
// same amplitude system (transverse-wave rows, R_z and T_z taken out where no kz is small).
template <class R>
void AmplitudesConical(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                       const R* kx, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                       Complex<R>** workMat, Complex<R>* workVec, std::type_identity_t<R> ky) {
  const R kyRow[2] = {R(0.0), ky};  // 1-based: the one row's ky
  AmplitudesCrossed<R>(a, 1, amp, kzI, kzIII, kx, kyRow, pivotVec, rowScaleVec, stackMat, workMat,
                       workVec);
}

// Rows of the boundary system from the stack's relations (StackRelationRow): the
// relation coefficients a, b, c, d of row r in rel[0..3][1..a].
template <class R>
Cx<R>** RelationScratch(int a) {
  thread_local ScratchArray<Cx<R>> store;
  thread_local Cx<R>* rows[4];
  Cx<R>* block = store.Reserve(4 * (static_cast<std::size_t>(a) + 1));
  for (int k = 0; k < 4; ++k) rows[k] = block + k * (a + 1);
  return rows;
}

template <class R>
void AmplitudesTE(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                  R* pivotVec, R* rowScaleVec, Complex<R>** stackMat, Complex<R>** workMat,
                  Complex<R>* workVec) {
  const int N = (a - 1) / 2;
  const Cx<R> ey = amp[N + 1];
  const Cx<R> hx = amp[8 * a - 1];
  Cx<R>** Z = workMat;
  Cx<R>** rel = RelationScratch<R>(a);
  // Unknowns R_y, T_y: E_top = Ey + R, H_top = Hx - KzI R, E_bottom = T, H_bottom = -KzIII T.
  for (int r = 1; r <= 2 * a; ++r) {
    StackRelationRow(a, stackMat, PowerBasis::kTE, r, rel[0], rel[1], rel[2], rel[3]);
    Cx<R>* z = Z[r];
    for (int j = 1; j <= a; ++j) {
      z[j] = Csub(rel[0][j], Cmul(rel[1][j], kzI[j]));
      z[a + j] = Csub(rel[2][j], Cmul(rel[3][j], kzIII[j]));
    }
    amp[r] = Cneg(Cadd(Cmul(rel[0][N + 1], ey), Cmul(rel[1][N + 1], hx)));
  }
  dense::SolveSystem(Z, 2 * a, amp, 2 * a, workVec, pivotVec, rowScaleVec);
  const Cx<R>* x = workVec;
  for (int k = 1; k <= 8 * a; ++k) amp[k] = Zero<R>();
  for (int j = 1; j <= a; ++j) {
    amp[a + j] = x[j];          // R_y
    amp[4 * a + j] = x[a + j];  // T_y
  }
}

template <class R>
void AmplitudesTM(int a, Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                  const R* kx, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                  Complex<R>** workMat, Complex<R>* workVec) {
  const int N = (a - 1) / 2;
  const Cx<R> ex = amp[N + 1];
  const Cx<R> hy = amp[8 * a];
  Cx<R>** Z = workMat;
  Cx<R>** rel = RelationScratch<R>(a);
  SetZero(Z, 2 * a, 0, 2 * a, 4 * a);
  // Unknowns R_x, R_z, T_x, T_z: E_top = Ex + R_x, H_top = Hy + KzI R_x - Kx R_z,
  // E_bottom = T_x, H_bottom = KzIII T_x - Kx T_z.
  for (int r = 1; r <= 2 * a; ++r) {
    StackRelationRow(a, stackMat, PowerBasis::kTM, r, rel[0], rel[1], rel[2], rel[3]);
    Cx<R>* z = Z[r];
    for (int j = 1; j <= a; ++j) {
      const Cx<R> b = rel[1][j], d = rel[3][j];
      z[j] = Cadd(rel[0][j], Cmul(b, kzI[j]));
      z[a + j] = Cneg(Cx<R>{b.re * kx[j], b.im * kx[j]});
      z[2 * a + j] = Cadd(rel[2][j], Cmul(d, kzIII[j]));
      z[3 * a + j] = Cneg(Cx<R>{d.re * kx[j], d.im * kx[j]});
    }
    amp[r] = Cneg(Cadd(Cmul(rel[0][N + 1], ex), Cmul(rel[1][N + 1], hy)));
  }
  // The waves are transverse: kx R_x + kzI R_z = 0, kx T_x + kzIII T_z = 0.
  for (int j = 1; j <= a; ++j) {
    Z[2 * a + j][j] = Cx<R>{kx[j], R(0.0)};
    Z[2 * a + j][a + j] = kzI[j];
    Z[3 * a + j][2 * a + j] = Cx<R>{kx[j], R(0.0)};
    Z[3 * a + j][3 * a + j] = kzIII[j];
  }
  dense::SolveSystem(Z, 4 * a, amp, 2 * a, workVec, pivotVec, rowScaleVec);
  const Cx<R>* x = workVec;
  for (int k = 1; k <= 8 * a; ++k) amp[k] = Zero<R>();
  for (int j = 1; j <= a; ++j) {
    amp[j] = x[j];                  // R_x
    amp[2 * a + j] = x[a + j];      // R_z
    amp[3 * a + j] = x[2 * a + j];  // T_x
    amp[5 * a + j] = x[3 * a + j];  // T_z
  }
}

#define NIMBREL_CW1D_INSTANTIATE(R)                                                                \
  template int CoupledWaveConical<R>(                                                              \
      int, int, const R*, const double*, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>**,    \
      Complex<R>**, R*, R*, Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>*,    \
      Complex<R>*, Complex<R>*, R*, Complex<R>*, Complex<R>*, int, R, R, R, R);                    \
  template int CoupledWaveTE<R>(int, int, const R*, const double*, Complex<R>**, Complex<R>**,     \
                                Complex<R>*, R*, R*, Complex<R>**, Complex<R>**, Complex<R>**,     \
                                Complex<R>*, Complex<R>*, int, R, R, R);                           \
  template int CoupledWaveTM<R>(int, int, const R*, const double*, Complex<R>**, Complex<R>**,     \
                                Complex<R>*, Complex<R>**, Complex<R>**, R*, R*, Complex<R>**,     \
                                Complex<R>**, Complex<R>**, Complex<R>*, Complex<R>*, Complex<R>*, \
                                Complex<R>*, R*, Complex<R>*, Complex<R>*, int, R, R, R);          \
  template void AmplitudesConical<R>(int, Complex<R>*, const Complex<R>*, const Complex<R>*,       \
                                     const R*, R*, R*, Complex<R>**, Complex<R>**, Complex<R>*,    \
                                     R);                                                           \
  template void AmplitudesTE<R>(int, Complex<R>*, const Complex<R>*, const Complex<R>*, R*, R*,    \
                                Complex<R>**, Complex<R>**, Complex<R>*);                          \
  template void AmplitudesTM<R>(int, Complex<R>*, const Complex<R>*, const Complex<R>*, const R*,  \
                                R*, R*, Complex<R>**, Complex<R>**, Complex<R>*);                  \
  template void LayerFourierCoefficients<R>(int, const double*, double, Complex<R>*, Complex<R>*);
NIMBREL_CW1D_INSTANTIATE(double)
NIMBREL_CW1D_INSTANTIATE(dd_real)
NIMBREL_CW1D_INSTANTIATE(qd_real)
#undef NIMBREL_CW1D_INSTANTIATE
