// Linear-system kernels of the solver on 1-based arrays. Templates over the real type R
// (double, dd_real, qd_real), instantiated for those three in LinearKernels.cpp. The
// kernels allocate nothing; every vector and matrix comes from the caller.
//
// Columns of an inverse of M (order n):
//   CLUDecomp(M, n, indx, vv);
//   for k: b[1..n] = 0, b[k] = 1; CLUBackSub(M, n, indx, b); column k = b.
// CLUDecomp and CLUBackSub are matops::LUDecompose and matops::LUSolve (MatrixOps.h).
// Inverse of a Toeplitz matrix with coefficients r[1..2n-1]:
//   for k: y[1..n] = 0, y[k] = 1; CToeplz(r, x, y, n, g, h); column k = x.
#pragma once

#include <cmath>
#include <type_traits>

#include "solver/Complex.h"

// Solves the Toeplitz system sum_j r[n + i - j] x[j] = y[i] (i = 1..n) by the Levinson
// recursion; r[n] is the diagonal, r[n+1..2n-1] lie below it. y is real. g and h are
// work vectors [1..n]. A zero r[n] returns at once with x untouched. n < 1 calls
// nrerror("CToeplz - failure"); a vanishing denominator nrerror("CToeplz-1 fails with
// singularity") or nrerror("CToeplz-2 fails with singularity").
template <class R>
void CToeplz(const Complex<R>* r, Complex<R>* x, const R* y, int n, Complex<R>* g,
             Complex<R>* h);

// Crout LU factorisation with implicit partial pivoting, in place on a[1..n][1..n]
// (only the first n columns of the rows are touched). indx[j] holds, as a whole number,
// the row exchanged with row j; vv is work (left holding the row scales). An exactly
// zero pivot becomes 1e-40. Drains the message queue on entry.
template <class R>
void CLUDecomp(Complex<R>** a, int n, R* indx, R* vv);

// Solves with the factors of CLUDecomp for one right-hand side b (solution out in b).
template <class R>
void CLUBackSub(Complex<R>** a, int n, const R* indx, Complex<R>* b);

// Redheffer star product: replaces the 2n x 2n scattering matrix A (blocks A11 A12 /
// A21 A22 of order n) by the join of A with the next layer's B:
//   A11' = B11 P A11          A12' = B12 + B11 P A12 B22
//   A21' = A21 + A22 Q B21 A11  A22' = A22 Q B22
// with P = (I - A12 B21)^-1 and Q = (I - B21 A12)^-1. B is unchanged. C is work of at
// least 3n x 3n; indx and vv are work vectors [1..n], b is not used. B11 P and A22 Q are
// solved from the right against the factors of I - A12 B21 and I - B21 A12 (no inverse is
// formed); products and solves are those of DenseOps.h (BLAS/LAPACK in double). Drains
// the message queue.
template <class R>
void LayerRecursionStep(int n, Complex<R>** A, Complex<R>** B, Complex<R>** C, R* indx,
                        R* vv, Complex<R>* b);

// Layers and stacks are joined as scattering matrices of power waves. A state of the
// tangential fields (E, H) of nb components each (E and H in the cores' normalisation)
// splits into the waves u = E + C H (travelling up, towards the medium of incidence) and
// d = E - C H (travelling down), C a fixed real operator on H chosen so that |u|^2 - |d|^2
// is 4 times the power flowing up (the sum over the orders of the normal component of
// the Poynting vector). For a passive layer or stack the outgoing power is then at most
// the incoming, whatever its thickness: its scattering matrix
//   [u_top; d_bottom] = [[S11, S12], [S21, S22]] [u_bottom; d_top]
// has norm at most 1, so no thickness (a quarter wave, a mode grazing inside) makes it
// blow up, as the matrix of the mixed form (E bottom, H top) -> (E top, H bottom) does.
// The star product (LayerRecursionStep) joins these matrices as it stands: u_bottom and
// d_top are the inputs, u_top and d_bottom the outputs, the stack below being A.
enum class PowerBasis {
  kTE,  // state (E_y, H_x) of the orders: C H = -H
  kTM,  // state (E_x, H_y): C H = H
  kXY,  // state (E_x, E_y) and (H_x, H_y), each the x components then the y ones:
        // C (H_x, H_y) = (H_y, -H_x)
};

// The scattering matrix (order 2 nb, into T) of a layer of modes, h = k0 d its thickness
// times the vacuum wave number. Z's first nb rows hold the modes' E parts W (columns
// 1..nb), the next nb rows their H parts in one of two forms: Y = q V (for the cores, R W
// with the R of G = [[0, P], [R, 0]]; vOverQ false) or V / q (vOverQ true; in TE
// incidence exactly -i W). lambda[1..nb] holds the eigenvalues q^2 of P R. The matrix is
// formed from the even functions tanh(h q / 2) / q and q tanh(h q / 2) of q, so it depends
// on q^2 alone: a mode with q = 0 (grazing inside the layer) gives the limit its
// neighbours converge to, and no phase makes a division by zero. The layer is symmetric:
// S11 = S22 and S12 = S21, from the layer's even and odd parts, each one factorisation
// of order nb. F: work of at least 2 nb x nb; indx and rowScale: work [1..2nb].
template <class R>
void EigenLayerScattering(int nb, Complex<R>** Z, const Complex<R>* lambda,
                          std::type_identity_t<R> h, PowerBasis basis, bool vOverQ,
                          Complex<R>** T, Complex<R>** F, R* indx, R* rowScale);

// A mode with q^2 this small (below the fifth root of the precision's spacing) grazes
// inside its layer: in conical and crossed incidence its H part, q V = R W, is then lost
// to rounding for the polarisation whose R W vanishes with q. The layer's matrix is then
// taken from layers whose permittivity (the E of R) is shifted by +-GrazingShift and
// +-2 GrazingShift (GrazingLayerMean): analytic in the shift, the means of each pair are
// off by the shift squared, and their extrapolation (4 m1 - m2) / 3 by its fourth power;
// the shifted layers' modes lose about the shift's digits to rounding. Measured: about
// 1e-13 in 64 bit, below 1e-25 in double-double.
template <class R>
R GrazingShift() {
  return R(std::pow(RealTraits<R>::kEps, 0.2));
}

template <class R>
bool HasGrazingMode(int nb, const Complex<R>* lambda) {
  const R shift = GrazingShift<R>();
  for (int j = 1; j <= nb; ++j)
    if (!(Cabs(lambda[j]) >= shift)) return true;
  return false;
}

// The matrix (order n, into T) of a layer with a grazing mode, from layerAt(shift, T),
// which writes the matrix of the layer with E shifted by shift into T and returns
// kSolverStopped when a stop request broke it off (returned as it is). work: a plain
// row-major block of at least 2 n^2 elements.
template <class R, class LayerAt>
int GrazingLayerMean(int n, Complex<R>** T, Complex<R>* work, LayerAt layerAt) {
  const R shift = GrazingShift<R>();
  const long long nn = static_cast<long long>(n) * n;
  Complex<R>* near = work;
  Complex<R>* far = work + nn;
  const double steps[4][2] = {{1.0, 0.0}, {-1.0, 0.0}, {2.0, 1.0}, {-2.0, 1.0}};
  for (int s = 0; s < 4; ++s) {
    const int rc = layerAt(R(shift * steps[s][0]), T);
    if (rc != 0) return rc;
    Complex<R>* sum = steps[s][1] == 0.0 ? near : far;
    const bool first = s % 2 == 0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        Complex<R>& e = sum[static_cast<long long>(i - 1) * n + (j - 1)];
        e = first ? T[i][j] : Cadd(e, T[i][j]);
      }
  }
  // (4 (near / 2) - far / 2) / 3 = (2 near - far / 2) / 3
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const long long k = static_cast<long long>(i - 1) * n + (j - 1);
      T[i][j] = CdivR(Csub(RCmul(2.0, near[k]), RCmul(0.5, far[k])), 3.0);
    }
  return 0;
}

// The scattering matrix of a layer given by the two matrices of the mixed form: for
// every vector c, M1 c = (E bottom, H top) and M2 c = (E top, H bottom) (M1 in A, M2 in T,
// order 2 nb). The outputs of M1 and M2 together must span the layer's states (the
// integrators' matrices do, and neither M1 nor M2 need be invertible). A is factored in
// place; T receives the scattering matrix.
template <class R>
void MixedFormScattering(int nb, Complex<R>** A, Complex<R>** T, PowerBasis basis, R* indx,
                         R* rowScale);

// The coefficients of row r (1..2 nb) of the linear relations that a stack's scattering
// matrix S imposes on the fields at its faces:
//   a . E_top + b . H_top + c . E_bottom + d . H_bottom = 0,
// rows 1..nb from u_top, rows nb+1..2nb from d_bottom; a, b, c, d [1..nb] out.
template <class R>
void StackRelationRow(int nb, Complex<R>** S, PowerBasis basis, int r, Complex<R>* a,
                      Complex<R>* b, Complex<R>* c, Complex<R>* d);

#define NIMBREL_LINEAR_EXTERN(R)                                                        \
  extern template void CToeplz<R>(const Complex<R>*, Complex<R>*, const R*, int,        \
                                  Complex<R>*, Complex<R>*);                            \
  extern template void CLUDecomp<R>(Complex<R>**, int, R*, R*);                         \
  extern template void CLUBackSub<R>(Complex<R>**, int, const R*, Complex<R>*);         \
  extern template void LayerRecursionStep<R>(int, Complex<R>**, Complex<R>**,           \
                                             Complex<R>**, R*, R*, Complex<R>*);        \
  extern template void EigenLayerScattering<R>(int, Complex<R>**, const Complex<R>*, R,    \
                                               PowerBasis, bool, Complex<R>**, Complex<R>**, \
                                               R*, R*);                                      \
  extern template void MixedFormScattering<R>(int, Complex<R>**, Complex<R>**, PowerBasis, \
                                              R*, R*);                                       \
  extern template void StackRelationRow<R>(int, Complex<R>**, PowerBasis, int, Complex<R>*, \
                                           Complex<R>*, Complex<R>*, Complex<R>*);
NIMBREL_LINEAR_EXTERN(double)
NIMBREL_LINEAR_EXTERN(dd_real)
NIMBREL_LINEAR_EXTERN(qd_real)
#undef NIMBREL_LINEAR_EXTERN
