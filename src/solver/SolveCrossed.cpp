// Solver for crossed gratings: the entry, the coupled-wave core and the boundary solve.
//
// Per layer the core expands eps and 1/eps in two-dimensional Fourier series over the
// cells, writes the system matrix G = [[0, U], [R, 0]] of the tangential fields
// (E_x, E_y, H_x, H_y of the M orders), takes the eigen decomposition of U R (order 2M),
// forms the modes' H parts q V = R W, the layer's scattering matrix of power waves
// (EigenLayerScattering, LinearKernels.h) and joins it to the stack by a star product.
//
// The blocks G31 and G42 of R are diagonal: the products U R and R W skip their zero
// terms. Dense products and solves are those of DenseOps.h (BLAS and LAPACK in double);
// the layer's matrix comes from right solves, and the amplitudes are one solve of the
// boundary system for its right-hand side (no inverse is formed).
#include "solver/SolveCrossed.h"


#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/Alloc.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/DenseOps.h"
#include "solver/EfficienciesCrossed.h"
#include "solver/EigenRefine.h"
#include "solver/FourierMatrixCheck.h"
#include "solver/LinearKernels.h"
#include "solver/MatrixOps.h"
#include "solver/MessagePump.h"
#include "solver/MirrorFrame.h"
#include "solver/Parallel.h"
#include "solver/SolveArguments.h"
#include "solver/WaveNumbers.h"

namespace {

template <class R>
using Cx = Complex<R>;
using matops::Zero;

// The degree value times c: in the extended types the exact product of the two doubles.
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

// (cos psi, sin psi)
template <class R>
inline Cx<R> Phase(const R& psi) {
  return Cx<R>{RCos(psi), RSin(psi)};
}

// The integral of e^(i 2 pi m t) over t0..t1: t1 - t0 for m = 0, otherwise
// (e^(i 2 pi m t1) - e^(i 2 pi m t0)) / (i 2 pi m).
template <class R>
Cx<R> Gamma(int m, double t0, double t1, const R& twoPi) {
  if (m == 0) return Cx<R>{R(R(t1) - t0), R(0.0)};
  const R twoPiM = twoPi * static_cast<double>(m);
  const Cx<R> hi = Phase<R>(R(twoPiM * t1));
  const Cx<R> lo = Phase<R>(R(twoPiM * t0));
  return Cdiv(Csub(hi, lo), Cx<R>{R(0.0), twoPiM});
}

// The number of counter values 0, 1, ... that do not exceed the count c (a double).
long long CellCount(double c) {
  if (!(c >= 0.0)) return 0;
  return static_cast<long long>(std::floor(c)) + 1;
}

// A scratch vector of the calling thread that grows to the largest size asked for and is
// kept for the life of the thread (a run obtains it once, not per point).
template <class T, int kSlot>
T* Scratch(std::size_t n) {
  thread_local ScratchArray<T> store;
  return store.Reserve(n);
}

// What the helpers of the core read.
template <class R>
struct Layer {
  int nx, ny, M;
  const R* kx;
  const R* ky;
  const Cx<R>* eps;    // epsCoef
  const Cx<R>* recip;  // recipCoef
  // The coefficient of the order difference of rows (ir, jr) and columns (ic, jc):
  // coef[(ir - ic + nx) + (jr - jc + ny - 1)(2nx - 1)]. Row returns the pointer from which
  // the element of column ic is found at index -ic.
  const Cx<R>* Row(const Cx<R>* coef, int ir, int jr, int jc) const {
    return coef + (jr - jc + ny - 1) * (2 * nx - 1) + ir + nx;
  }
};

// U = [[G13, G14], [G23, G24]] into rows 1..2M, columns 2M+1..4M of S.
template <class R>
void WriteU(const Layer<R>& c, Cx<R>** S) {
  const int nx = c.nx, ny = c.ny, M = c.M;
  for (int jr = 1; jr <= ny; ++jr) {
    for (int ir = 1; ir <= nx; ++ir) {
      const int r = ir + (jr - 1) * nx;
      Cx<R>* g1 = S[r] + 2 * M;      // G13 at [col], G14 at [M + col]
      Cx<R>* g2 = S[M + r] + 2 * M;  // G23, G24
      const R kxr = c.kx[ir], kyr = c.ky[jr];
      for (int jc = 1; jc <= ny; ++jc) {
        const Cx<R>* F = c.Row(c.recip, ir, jr, jc);
        const R kyc = c.ky[jc];
        for (int ic = 1; ic <= nx; ++ic) {
          const int col = ic + (jc - 1) * nx;
          const Cx<R> f = F[-ic];
          const R kxc = c.kx[ic];
          // G13 = -i kx_r F ky_c
          const R a = kxr * f.re * kyc, b = kxr * f.im * kyc;
          g1[col] = Cx<R>{b, R(-a)};
          // G14 = i (kx_r F kx_c - delta)
          R re = kxr * f.re * kxc;
          const R im = kxr * f.im * kxc;
          if (col == r) re = re - 1.0;
          g1[M + col] = Cx<R>{R(-im), re};
          // G23 = i (delta - ky_r F ky_c)
          const R t = kyr * f.re * kyc, u = kyr * f.im * kyc;
          const R re2 = (col == r) ? R(1.0 - t) : R(-t);
          g2[col] = Cx<R>{u, re2};
          // G24 = i ky_r F kx_c
          const R v = kyr * f.re * kxc, w = kyr * f.im * kxc;
          g2[M + col] = Cx<R>{R(-w), v};
        }
      }
    }
  }
}

// R = [[G31, G32], [G41, G42]] into rows r0+1..r0+2M, columns 1..2M of S.
template <class R>
void WriteR(const Layer<R>& c, Cx<R>** S, int r0) {
  const int nx = c.nx, ny = c.ny, M = c.M;
  for (int jr = 1; jr <= ny; ++jr) {
    for (int ir = 1; ir <= nx; ++ir) {
      const int r = ir + (jr - 1) * nx;
      Cx<R>* g3 = S[r0 + r];      // G31 at [col], G32 at [M + col]
      Cx<R>* g4 = S[r0 + M + r];  // G41, G42
      const R kxr = c.kx[ir], kyr = c.ky[jr];
      for (int jc = 1; jc <= ny; ++jc) {
        const Cx<R>* E = c.Row(c.eps, ir, jr, jc);
        for (int ic = 1; ic <= nx; ++ic) {
          const int col = ic + (jc - 1) * nx;
          const Cx<R> e = E[-ic];
          if (col == r) {
            g3[col] = Cx<R>{R(0.0), R(kxr * kyr)};                  // G31 = i Kx Ky
            g3[M + col] = Cx<R>{R(-e.im), R(e.re - kxr * kxr)};     // G32 = i (E - Kx^2)
            g4[col] = Cx<R>{e.im, R(kyr * kyr - e.re)};             // G41 = i (Ky^2 - E)
            g4[M + col] = Cx<R>{R(0.0), R(-(kyr * kxr))};           // G42 = -i Ky Kx
          } else {
            g3[col] = Zero<R>();
            g3[M + col] = Cx<R>{R(-e.im), e.re};
            g4[col] = Cx<R>{e.im, R(-e.re)};
            g4[M + col] = Zero<R>();
          }
        }
      }
    }
  }
}

// U R into the top-left block of order 2M of S (U and R as WriteU and WriteR left them):
//   columns 1..M:     U[r][c] G31[c][c], then the terms of G14/G24 times G41;
//   columns M+1..2M:  the terms of G13/G23 times G32, then U[r][M+c] G42[c][c].
template <class R>
void ProductUR(int M, Cx<R>** S) {
  for (int r = 1; r <= 2 * M; ++r) {
    Cx<R>* d = S[r];
    const Cx<R>* u = S[r] + 2 * M;
    for (int c = 1; c <= M; ++c) d[c] = Cadd(Zero<R>(), Cmul(u[c], S[2 * M + c][c]));
    for (int c = 1; c <= M; ++c) d[M + c] = Zero<R>();
  }
  dense::MulAdd(2 * M, M, M, S, 0, 0, S, 0, 3 * M, S, 3 * M, 0);
  dense::MulAdd(2 * M, M, M, S, 0, M, S, 0, 2 * M, S, 2 * M, M);
  for (int r = 1; r <= 2 * M; ++r) {
    Cx<R>* d = S[r];
    const Cx<R>* u = S[r] + 2 * M;
    for (int c = 1; c <= M; ++c) d[M + c] = Cadd(d[M + c], Cmul(u[M + c], S[3 * M + c][M + c]));
  }
}

// The modes' H parts q V = R W (R in the top-left block of S) into rows 2M+1..4M of Z,
// below W; the eigenvalues q^2 stay in q.
template <class R>
void CompleteModes(int M, Cx<R>** S, Cx<R>** Z) {
  const int nb = 2 * M;
  // Rows 1..M of R: G31 (diagonal), then G32.
  for (int r = 1; r <= M; ++r) {
    Cx<R>* v = Z[nb + r];
    const Cx<R> g = S[r][r];
    const Cx<R>* w = Z[r];
    for (int j = 1; j <= nb; ++j) v[j] = Cadd(Zero<R>(), Cmul(g, w[j]));
  }
  dense::MulAdd(M, M, nb, Z, nb, 0, S, 0, M, Z, M, 0);
  // Rows M+1..2M of R: G41, then G42 (diagonal).
  matops::SetZero(Z, nb + M, 0, M, nb);
  dense::MulAdd(M, M, nb, Z, nb + M, 0, S, M, 0, Z, 0, 0);
  for (int r = 1; r <= M; ++r) {
    Cx<R>* v = Z[nb + M + r];
    const Cx<R> g = S[M + r][M + r];
    const Cx<R>* w = Z[M + r];
    for (int j = 1; j <= nb; ++j) v[j] = Cadd(v[j], Cmul(g, w[j]));
  }
}

// The amplitude system of AmplitudesCrossed (rows 1..4M of Z, columns R_x, R_y, R_z, T_x,
// T_y, T_z of 1..6M) with R_z = -(kx R_x + ky R_y) / kzI and T_z = -(kx T_x + ky T_y) /
// kzIII substituted, into rows and columns 1..4M of Z (unknowns R_x, R_y, T_x, T_y).
// False, Z unchanged, when some |kz| is below 1e-6 of its order's |kx| + |ky| + 1 (near a
// grazing order the full system, with its pivoting, is kept).
template <class R>
bool ReduceAmplitudeSystem(int M, int nx, const R* kx, const R* ky, const Cx<R>* kzI,
                           const Cx<R>* kzIII, Cx<R>** Z) {
  for (int j = 1; j <= M; ++j) {
    const R size = RAbs(kx[(j - 1) % nx + 1]) + RAbs(ky[(j - 1) / nx + 1]) + 1.0;
    const R least = R(1e-6) * size;
    if (!(Cabs(kzI[j]) >= least) || !(Cabs(kzIII[j]) >= least)) return false;
  }
  Cx<R>* f = Scratch<Cx<R>, 4>(4 * static_cast<std::size_t>(M) + 1);
  Cx<R>* ax = f;          // kx / kzI
  Cx<R>* ay = f + M;      // ky / kzI
  Cx<R>* bx = f + 2 * M;  // kx / kzIII
  Cx<R>* by = f + 3 * M;  // ky / kzIII
  for (int j = 1; j <= M; ++j) {
    const R kxj = kx[(j - 1) % nx + 1];
    const R kyj = ky[(j - 1) / nx + 1];
    ax[j] = Cdiv(Cx<R>{kxj, R(0.0)}, kzI[j]);
    ay[j] = Cdiv(Cx<R>{kyj, R(0.0)}, kzI[j]);
    bx[j] = Cdiv(Cx<R>{kxj, R(0.0)}, kzIII[j]);
    by[j] = Cdiv(Cx<R>{kyj, R(0.0)}, kzIII[j]);
  }
  for (int r = 1; r <= 4 * M; ++r) {
    Cx<R>* z = Z[r];
    for (int j = 1; j <= M; ++j) {
      const Cx<R> rz = z[2 * M + j], tz = z[5 * M + j];
      z[j] = Csub(z[j], Cmul(rz, ax[j]));
      z[M + j] = Csub(z[M + j], Cmul(rz, ay[j]));
      z[2 * M + j] = Csub(z[3 * M + j], Cmul(tz, bx[j]));
      z[3 * M + j] = Csub(z[4 * M + j], Cmul(tz, by[j]));
    }
  }
  return true;
}

}  // namespace

template <class R>
void CrossedFourierCoefficients(int nx, int ny, const double* list, double P, double Q,
                                Complex<R>* epsCoef, Complex<R>* recipCoef) {
  const int ns = 2 * nx - 1;
  const int nt = 2 * ny - 1;
  const long long nf = CellCount(P);
  const long long ng = CellCount(Q);
  if (nf == 0 || ng == 0) {
    for (int k = 1; k <= ns * nt; ++k) {
      epsCoef[k] = Zero<R>();
      recipCoef[k] = Zero<R>();
    }
    return;
  }
  const R twoPi = RealTraits<R>::TwoPi();
  const long long stride = static_cast<long long>(3.0 * (P + 1.0) + 1.0);
  // group(g)[1] = y_g; group(g)[3f + 2] = x_f; group(g)[3f + 3], [3f + 4] = eps of (f, g).
  auto group = [&](long long g) { return list + g * stride; };
  const double* last = group(ng - 1);
  const std::size_t cells = static_cast<std::size_t>(nf * ng);

  // Factors of y (per t and g), the cells' permittivities (per f and g).
  Cx<R>* gy = Scratch<Cx<R>, 0>(static_cast<std::size_t>(nt) * ng);
  Cx<R>* eps = Scratch<Cx<R>, 1>(cells);
  char* skip = Scratch<char, 2>(cells);
  for (int t = 1; t <= nt; ++t) {
    const int my = ny - t;
    for (long long g = 0; g < ng; ++g) {
      const double lo = g == 0 ? 0.0 : group(g - 1)[1];
      gy[(t - 1) * ng + g] = Gamma<R>(my, lo, group(g)[1], twoPi);
    }
  }
  for (long long f = 0; f < nf; ++f) {
    for (long long g = 0; g < ng; ++g) {
      const double* grp = group(g);
      const Cx<R> e{R(grp[3 * f + 3]), R(grp[3 * f + 4])};
      eps[f * ng + g] = e;
      skip[f * ng + g] = Cabs(e) == 0.0;  // a cell of permittivity 0 has no 1/eps
    }
  }

  [[maybe_unused]] const bool parallel =
      SolverParallelWorth<R>(10.0 * static_cast<double>(ns) * nt * static_cast<double>(cells));
  ParallelFailure failure;
#pragma omp parallel for schedule(static) if (parallel)
  for (int s = 1; s <= ns; ++s) failure.Run(s, [&] {
    const int mx = nx - s;
    Cx<R>* gx = Scratch<Cx<R>, 3>(cells);  // factors of x of this s, per f and g
    for (long long f = 0; f < nf; ++f) {
      const double lo = f == 0 ? 0.0 : last[3 * (f - 1) + 2];
      for (long long g = 0; g < ng; ++g) gx[f * ng + g] = Gamma<R>(mx, lo, group(g)[3 * f + 2], twoPi);
    }
    for (int t = 1; t <= nt; ++t) {
      const Cx<R>* fy = gy + (t - 1) * ng;
      Cx<R> e = Zero<R>();
      Cx<R> r = Zero<R>();
      for (long long f = 0; f < nf; ++f) {
        for (long long g = 0; g < ng; ++g) {
          const std::size_t c = static_cast<std::size_t>(f * ng + g);
          const Cx<R> factor = Cmul(gx[c], fy[g]);
          e = Cadd(e, Cmul(factor, eps[c]));
          if (!skip[c]) r = Cadd(r, Cdiv(factor, eps[c]));
        }
      }
      const int k = s + (t - 1) * ns;
      epsCoef[k] = e;
      recipCoef[k] = r;
    }
  });
  failure.Rethrow();
}

template <class R>
int CoupledWaveCrossed(int L, int nx, int ny, const R* kx, const R* ky,
                       const double* crossedLayerVec, Complex<R>** sysMat, Complex<R>** modeMat,
                       Complex<R>* qVec, R* pivotVec, R* rowScaleVec, Complex<R>** stackMat,
                       Complex<R>** layerMat, Complex<R>** workMat, Complex<R>* workVec,
                       Complex<R>* epsCoef, Complex<R>* recipCoef, std::type_identity_t<R> k0,
                       std::type_identity_t<R> /*relError*/,
                       std::type_identity_t<R> /*maxThickness*/) {
  const int M = nx * ny;
  const int nb = 2 * M;  // order of the eigen problem and of the blocks of S
  const int ns = 4 * M;  // order of the system
  const double* v = crossedLayerVec;

  for (int i = 1; i <= 6 * M; ++i) {
    pivotVec[i] = R(1.0);
    rowScaleVec[i] = R(1.0);
  }
  for (int k = 1; k <= (2 * nx - 1) * (2 * ny - 1); ++k) {
    epsCoef[k] = Zero<R>();
    recipCoef[k] = Zero<R>();
  }
  if (L < 2) {
    matops::SetIdentity(stackMat, ns);
    matops::SetIdentity(layerMat, ns);
    return 0;
  }

  const Layer<R> layer{nx, ny, M, kx, ky, epsCoef, recipCoef};
  const int nLayers = L - 1;
  // A point solved again in a wider type has its layers checked before any is computed:
  // a layer this type does not carry either is found before the layers below it cost
  // this type's time (the wider types expand no layer about a centre).
  if (SolvingInWiderType()) {
    long long at = 3LL * nLayers + 1;
    for (int l = 1; l <= nLayers; ++l) {
      if (DrainAndTestStop()) return kSolverStopped;
      const double P = v[3 * l - 1], Q = v[3 * l];
      const double* list = v + at - 1;
      at += static_cast<long long>((Q + 1.0) * (3.0 * (P + 1.0) + 1.0));
      CrossedFourierCoefficients<R>(nx, ny, list, P, Q, epsCoef, recipCoef);
      if (const int rc =
              CrossedLayerCheck<R>(l, ToDouble(k0 * v[3 * l - 2]), nx, ny, list, P, Q, epsCoef,
                                   recipCoef, sysMat, workMat, pivotVec, rowScaleVec);
          rc != 0)
        return rc;
    }
  }
  long long start = 3LL * nLayers + 1;  // first place of the layer's cell list
  for (int l = 1; l <= nLayers; ++l) {
    // The queue is drained and the stop request seen before every layer and between the
    // large steps of a layer (each of them seconds at thousands of orders).
    if (DrainAndTestStop()) return kSolverStopped;
    const double d = v[3 * l - 2];
    const double P = v[3 * l - 1];
    const double Q = v[3 * l];
    const double* list = v + start - 1;
    start += static_cast<long long>((Q + 1.0) * (3.0 * (P + 1.0) + 1.0));

    // In 64 bit a dielectric layer mirror-symmetric in x and in y is expanded about its
    // centres of symmetry, which makes its eigen problem real (MirrorFrame.h); its layer
    // matrix is moved back to the period's frame below.
    double cx = 0.0, cy = 0.0;
    bool centred = false;
    if constexpr (std::is_same_v<R, double>) {
      centred = CrossedMirrorCentres(list, P, Q, &cx, &cy);
      if (centred) CentredCrossedCoefficients(nx, ny, list, P, Q, cx, cy, epsCoef, recipCoef);
    }
    if (!centred) CrossedFourierCoefficients<R>(nx, ny, list, P, Q, epsCoef, recipCoef);
    if (ProbingRounding()) {
      // The point's probe (FourierMatrixCheck.h): the coefficients moved by their rounding.
      const int count = (2 * nx - 1) * (2 * ny - 1);
      PerturbCoefficients<R>(count, epsCoef, centred, 2 * l);
      PerturbCoefficients<R>(count, recipCoef, centred, 2 * l + 1);
    }
    if (const int rc = CrossedLayerCheck<R>(l, ToDouble(k0 * d), nx, ny, list, P, Q, epsCoef,
                                            recipCoef, sysMat, workMat, pivotVec, rowScaleVec);
        rc != 0)
      return rc;  // refused, or for the wider type
    if (DrainAndTestStop()) return kSolverStopped;

    // G = [[0, U], [R, 0]]: only U and R are written; the top-left block receives U R
    // and the bottom-right block is never read.
    WriteU(layer, sysMat);
    WriteR(layer, sysMat, nb);
    ProductUR(M, sysMat);
    if (DrainAndTestStop()) return kSolverStopped;

    // Eigenvalues mu_j and eigenvectors W of U R: balancing, Hessenberg form, LR
    // iteration and back-transformation, with the eigenvectors checked and refined where
    // the LR transformations lost their accuracy (the same path as the 1-D core; the
    // failure result is not looked at; a stop seen inside ends the point). workMat
    // (6M x 6M) and workVec (6M) are free here.
    if (CEigenSolveChecked(sysMat, nb, pivotVec, rowScaleVec, qVec, modeMat, workMat,
                           workVec) == kSolverStopped ||
        DrainAndTestStop())
      return kSolverStopped;

    WriteR(layer, sysMat, 0);
    CompleteModes(M, sysMat, modeMat);

    // The layer's scattering matrix, h = k0 d. The first layer's is the stack's matrix: it
    // is formed there (every element written), with no copy.
    const R h = k0 * d;
    Cx<R>** T = l == 1 ? stackMat : layerMat;
    if (DrainAndTestStop()) return kSolverStopped;
    if (!HasGrazingMode(nb, qVec)) {
      EigenLayerScattering(nb, modeMat, qVec, h, PowerBasis::kXY, false, T, workMat, pivotVec,
                           rowScaleVec);
    } else {
      // A mode grazes inside the layer (LinearKernels.h): the even part from the modes of
      // U R, the odd part from those of R U (H parts normalised), a second eigen problem.
      const int rc = GrazingLayerScattering(
          nb, sysMat, modeMat, qVec, h, PowerBasis::kXY, T, workMat, pivotVec, rowScaleVec, [&] {
            if (DrainAndTestStop() ||
                CEigenSolveChecked(sysMat, nb, pivotVec, rowScaleVec, qVec, modeMat, workMat,
                                   workVec) == kSolverStopped ||
                DrainAndTestStop())
              return kSolverStopped;
            return 0;
          });
      if (rc == kSolverStopped) return kSolverStopped;
    }
    if constexpr (std::is_same_v<R, double>) {
      if (centred) {
        MirrorPhasesCrossed(nx, ny, cx, cy, workVec);
        ShiftToPeriodFrame(T, ns, M, workVec);
      }
    }
    if (l > 1) {
      if (DrainAndTestStop()) return kSolverStopped;
      LayerRecursionStep(nb, stackMat, layerMat, workMat, pivotVec, rowScaleVec, workVec);
    }
  }
  return 0;
}

template <class R>
void AmplitudesCrossed(int nx, int ny, Complex<R>* amp, const Complex<R>* kzI,
                       const Complex<R>* kzIII, const R* kx, const R* ky, R* pivotVec,
                       R* rowScaleVec, Complex<R>** stackMat, Complex<R>** workMat,
                       Complex<R>* workVec) {
  const int M = nx * ny;
  const int nb = 2 * M;
  const int c = (M + 1) / 2;
  const Cx<R> ex = amp[c], ey = amp[M + c];
  const Cx<R> hx = amp[8 * M - 1], hy = amp[8 * M];
  Cx<R>** Z = workMat;
  matops::SetZero(Z, 4 * M, 0, 2 * M, 6 * M);
  Cx<R>* rel = Scratch<Cx<R>, 6>(4 * (static_cast<std::size_t>(nb) + 1));
  Cx<R>* ra = rel;
  Cx<R>* rb = rel + nb + 1;
  Cx<R>* rc = rel + 2 * (nb + 1);
  Cx<R>* rd = rel + 3 * (nb + 1);

  // The stack's relations a.E_top + b.H_top + c.E_bottom + d.H_bottom = 0 with the fields
  // of the orders: E_top = E_inc + R, H_top = H_inc + (-kzI R_y + ky R_z, kzI R_x - kx R_z),
  // E_bottom = T, H_bottom = (-kzIII T_y + ky T_z, kzIII T_x - kx T_z).
  for (int r = 1; r <= 4 * M; ++r) {
    StackRelationRow(nb, stackMat, PowerBasis::kXY, r, ra, rb, rc, rd);
    Cx<R>* z = Z[r];
    for (int j = 1; j <= M; ++j) {
      const R kxj = kx[(j - 1) % nx + 1];
      const R kyj = ky[(j - 1) / nx + 1];
      const Cx<R> bx = rb[j], by = rb[M + j], dx = rd[j], dy = rd[M + j];
      z[j] = Cadd(ra[j], Cmul(by, kzI[j]));                                        // R_x
      z[M + j] = Csub(ra[M + j], Cmul(bx, kzI[j]));                                // R_y
      z[2 * M + j] = Cx<R>{bx.re * kyj - by.re * kxj, bx.im * kyj - by.im * kxj};  // R_z
      z[3 * M + j] = Cadd(rc[j], Cmul(dy, kzIII[j]));                              // T_x
      z[4 * M + j] = Csub(rc[M + j], Cmul(dx, kzIII[j]));                          // T_y
      z[5 * M + j] = Cx<R>{dx.re * kyj - dy.re * kxj, dx.im * kyj - dy.im * kxj};  // T_z
    }
    amp[r] = Cneg(Cadd(Cadd(Cmul(ra[c], ex), Cmul(ra[M + c], ey)),
                       Cadd(Cmul(rb[c], hx), Cmul(rb[M + c], hy))));
  }
  for (int j = 1; j <= M; ++j) {
    const R kxj = kx[(j - 1) % nx + 1];
    const R kyj = ky[(j - 1) / nx + 1];
    Z[4 * M + j][j] = Cx<R>{kxj, R(0.0)};          // Z51
    Z[4 * M + j][M + j] = Cx<R>{kyj, R(0.0)};      // Z52
    Z[4 * M + j][2 * M + j] = kzI[j];              // Z53
    Z[5 * M + j][3 * M + j] = Cx<R>{kxj, R(0.0)};  // Z64
    Z[5 * M + j][4 * M + j] = Cx<R>{kyj, R(0.0)};  // Z65
    Z[5 * M + j][5 * M + j] = kzIII[j];            // Z66
  }

  // The last 2M rows say that the waves are transverse: kx R_x + ky R_y + kzI R_z = 0 and
  // kx T_x + ky T_y + kzIII T_z = 0 per order. Where no kz is small, R_z and T_z are taken
  // out through them and the system is of order 4M (about a third of the work of 6M).
  if (ReduceAmplitudeSystem(M, nx, kx, ky, kzI, kzIII, Z)) {
    dense::SolveSystem(Z, 4 * M, amp, 4 * M, workVec, pivotVec, rowScaleVec);
    for (int j = 1; j <= M; ++j) {
      const R kxj = kx[(j - 1) % nx + 1];
      const R kyj = ky[(j - 1) / nx + 1];
      const Cx<R> rx = workVec[j], ry = workVec[M + j];
      const Cx<R> tx = workVec[2 * M + j], ty = workVec[3 * M + j];
      amp[j] = rx;
      amp[M + j] = ry;
      amp[2 * M + j] = Cneg(Cdiv(Cadd(RCmul(kxj, rx), RCmul(kyj, ry)), kzI[j]));
      amp[3 * M + j] = tx;
      amp[4 * M + j] = ty;
      amp[5 * M + j] = Cneg(Cdiv(Cadd(RCmul(kxj, tx), RCmul(kyj, ty)), kzIII[j]));
    }
    return;
  }
  // Z x = (amp[1..4M], 0): one factorisation, one solve.
  dense::SolveSystem(Z, 6 * M, amp, 4 * M, workVec, pivotVec, rowScaleVec);
  for (int k = 1; k <= 6 * M; ++k) amp[k] = workVec[k];
}

template <class R>
int SolveCrossedGrating(int nMaxOrder, int nLayers, const double* crossedLayerVec, R** effTable,
                        Complex<R>** sysMat, Complex<R>* qVec, Complex<R>** modeMat,
                        Complex<R>* amp, Complex<R>* kzIII, Complex<R>* kzI,
                        Complex<R>** stackMat, Complex<R>** layerMat, Complex<R>** workMat,
                        Complex<R>* workVec, Complex<R>* epsCoef, Complex<R>* recipCoef,
                        R* pivotVec, R* rowScaleVec, R* kx, R* ky, int fieldMode,
                        const std::string& fieldFile, int /*method*/, double theta, double phi,
                        double alpha, double beta, double lambda, double nInc, double nSub,
                        double kSub, double periodX, double periodY,
                        std::type_identity_t<R> relError, std::type_identity_t<R> maxThickness) {
  using C = Complex<R>;
  const int N = nMaxOrder;
  const int n = 2 * N + 1;  // orders along x and along y
  const int M = n * n;

  // Angles. There is only the eigenvalue method, so the angle of incidence keeps its sign
  // whatever the document's method.
  const double c0 = 0.017453292519943295;
  const R th = Radians<R>(theta, c0);
  const R ph = Radians<R>(phi, c0);
  const R al = Radians<R>(alpha, c0);
  const R be = Radians<R>(beta, c0);

  // Guards and constants.
  if (lambda == 0.0) lambda = 1.0;
  const R k0 = RealTraits<R>::TwoPi() / lambda;
  if (nSub == 0.0 && kSub == 0.0) nSub = 1.0;
  if (nInc == 0.0) nInc = 1.0;

  if (fieldMode == -1) {
    EfficienciesCrossed<R>(n, n, amp, kzI, kzIII, effTable, -1, fieldFile, R(1.0));
    return 0;
  }
  if (N < 0) return kSolveCrossedBadOrder;

  // The point's arguments are checked before anything is computed. The layer vector is
  // trusted as it stands (only the run drivers build it, from the checked document);
  // only its thicknesses are read, for the layers' phases.
  {
    SolveArguments args;
    args.nMaxOrder = N;
    args.nLayers = nLayers;
    args.layerVec = crossedLayerVec;
    args.theta = theta, args.phi = phi, args.alpha = alpha, args.beta = beta;
    args.lambda = lambda;
    args.nInc = nInc, args.nSub = nSub, args.kSub = kSub;
    args.periodX = periodX, args.periodY = periodY;
    args.bCrossed = true;
    const std::string problem = SolveArgumentProblem(args);
    if (!problem.empty()) {
      ShowSolverMessage(problem.c_str(), kSolverErrorCaption);
      return kSolverBadArgument;
    }
  }

  const R sinT = RSin(th), cosT = RCos(th);
  const R sinP = RSin(ph), cosP = RCos(ph);

  // Wave numbers.
  const R kx0 = nInc * sinT * cosP;
  const R ky0 = nInc * sinT * sinP;
  const R ratioX = R(lambda) / periodX;
  const R ratioY = R(lambda) / periodY;
  for (int i = 1; i <= n; ++i) kx[i] = kx0 + static_cast<double>(i - N - 1) * ratioX;
  for (int j = 1; j <= n; ++j) ky[j] = ky0 + static_cast<double>(j - N - 1) * ratioY;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      OrderNormalWaveNumbers(kx[i], ky[j], nInc, nSub, kSub, kzI[i + (j - 1) * n],
                             kzIII[i + (j - 1) * n]);
  // The incident order's (0, 0) is n cos theta, the flux the efficiencies are ratios to.
  // An incident wave without a normal wave number is refused as 90 degrees is.
  kzI[(M + 1) / 2] = C{R(nInc * cosT), R(0.0)};
  if (!(kzI[(M + 1) / 2].re > 0.0)) {
    ShowSolverMessage(GrazingIncidenceProblem(theta).c_str(), kSolverErrorCaption);
    return kSolverBadArgument;
  }

  // Incident field of unit amplitude, travelling towards -z; H = k x E.
  const C tA = PolarizationTermA<R>(al, be);
  const C tB = PolarizationTermB<R>(al, be);
  const C Ex = Cadd(RCmul(cosP, RCmul(cosT, tA)), RCmul(sinP, tB));
  const C Ey = Csub(RCmul(sinP, RCmul(cosT, tA)), RCmul(cosP, tB));
  const C Ez = RCmul(sinT, tA);
  const R nCos = nInc * cosT;
  const R kxc = kx[N + 1], kyc = ky[N + 1];
  const C Hx = Cadd(RCmul(kyc, Ez), RCmul(nCos, Ey));
  const C Hy = Csub(Cneg(RCmul(nCos, Ex)), RCmul(kxc, Ez));
  const int c = (M + 1) / 2;
  // The core and the amplitudes from the incident fields: 0, or the core's code.
  auto solveOnce = [&]() -> int {
    for (int i = 1; i <= 8 * M; ++i) amp[i] = C{R(0.0), R(0.0)};
    amp[c] = Ex;
    amp[M + c] = Ey;
    amp[8 * M - 1] = Hx;
    amp[8 * M] = Hy;
    const int rc = CoupledWaveCrossed<R>(nLayers + 1, n, n, kx, ky, crossedLayerVec, sysMat,
                                         modeMat, qVec, pivotVec, rowScaleVec, stackMat, layerMat,
                                         workMat, workVec, epsCoef, recipCoef, k0, relError,
                                         maxThickness);
    if (rc != 0) return rc;
    if (DrainAndTestStop()) return kSolverStopped;
    AmplitudesCrossed<R>(n, n, amp, kzI, kzIII, kx, ky, pivotVec, rowScaleVec, stackMat, workMat,
                         workVec);
    return 0;
  };

  // A layer whose rounding the type may not carry (FourierMatrixCheck.h) has the point
  // solved again with its rounding perturbed, and where the two disagree (or at once) in
  // the wider type, which reports its own refusal or stop; its amplitudes are rounded back
  // for this type's efficiencies and field file.
  const R D = -(nInc * cosT);
  const int rc = SolveCheckingRounding<R>(M, 8 * M, amp, kzI, kzIII, D, solveOnce, [&] {
    using W = WiderReal<R>;
    return SolvePointInWiderType<WorkspaceCrossed, R>(
        N, 6 * M, amp, [&](WorkspaceCrossed<W>& ws) {
          return ws.Solve(N, nLayers, crossedLayerVec, 0, std::string(), 0, theta, phi, alpha,
                          beta, lambda, nInc, nSub, kSub, periodX, periodY, W(relError),
                          W(maxThickness));
        });
  });
  if (rc != 0) return rc;  // a stop, or a layer refused (it has been said why)
  EfficienciesCrossed<R>(n, n, amp, kzI, kzIII, effTable, fieldMode, fieldFile, D);
  return 0;
}

#define NIMBREL_SOLVEX_INSTANTIATE(R)                                                              \
  template int SolveCrossedGrating<R>(                                                             \
      int, int, const double*, R**, Complex<R>**, Complex<R>*, Complex<R>**, Complex<R>*,          \
      Complex<R>*, Complex<R>*, Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*,             \
      Complex<R>*, Complex<R>*, R*, R*, R*, R*, int, const std::string&, int, double, double,      \
      double, double, double, double, double, double, double, double, R, R);                       \
  template int CoupledWaveCrossed<R>(int, int, int, const R*, const R*, const double*,             \
                                     Complex<R>**, Complex<R>**, Complex<R>*, R*, R*,              \
                                     Complex<R>**, Complex<R>**, Complex<R>**, Complex<R>*,        \
                                     Complex<R>*, Complex<R>*, R, R, R);                           \
  template void AmplitudesCrossed<R>(int, int, Complex<R>*, const Complex<R>*, const Complex<R>*,  \
                                     const R*, const R*, R*, R*, Complex<R>**, Complex<R>**,       \
                                     Complex<R>*);                                                 \
  template void CrossedFourierCoefficients<R>(int, int, const double*, double, double,             \
                                              Complex<R>*, Complex<R>*);
NIMBREL_SOLVEX_INSTANTIATE(double)
NIMBREL_SOLVEX_INSTANTIATE(dd_real)
NIMBREL_SOLVEX_INSTANTIATE(qd_real)
#undef NIMBREL_SOLVEX_INSTANTIATE
