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
#include "solver/SolveCodes.h"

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

// The layer's matrix in two steps, for a layer whose modes are taken twice: its even part
// (T's columns 1..nb, rows 1..nb) or its odd part (columns nb+1..2nb) from the modes in
// Z as EigenLayerScattering takes them (F: work of at least nb x nb here; a part leaves
// T's other columns alone), and then the two parts joined into the matrix
// (JoinLayerParts). EigenLayerScattering is these three calls on one set of modes.
enum class LayerPart { kEven, kOdd };

template <class R>
void EigenLayerPart(int nb, Complex<R>** Z, const Complex<R>* lambda,
                    std::type_identity_t<R> h, PowerBasis basis, bool vOverQ, LayerPart part,
                    Complex<R>** T, Complex<R>** F, R* indx, R* rowScale);

template <class R>
void JoinLayerParts(int nb, Complex<R>** T);

// A mode grazing inside its layer (q^2 near 0). With E = W normalised, the modes of
// A = P R, the odd part's columns are q t W -+ C R W: for a TE-like mode (E finite, H of
// the order of q) both terms vanish as q^2 and the column is left to rounding (the
// relative error of R W is eps / |q^2|). With g(s) = tanh(h sqrt(s) / 2) / sqrt(s) the
// odd part's matrix is also
//   (A g(A) + C R)(A g(A) - C R)^-1 = (P g(B) + C)(P g(B) - C)^-1
// with B = R P (as A g(A) = P g(B) R): its columns (t / q) P V -+ C V from the modes V of
// B (their H parts normalised, E = P V / q), the V / q form of EigenLayerScattering with
// Z = [P V; V]. There a TE-like grazing mode has P V finite and a TM-like one (H finite,
// E of the order of q) a column led by C V: neither is 0 / 0, at any thickness. The even
// part keeps the modes of A, whose columns W -+ (t / q) C R W have no such loss. So a
// layer with a mode this close to grazing (|q^2| below the fifth root of the precision's
// spacing, beyond which the loss stays below about 3e-13 in 64 bit) takes its even part from W
// and its odd part from a second eigen problem, that of B; every other layer is formed
// from W alone.
template <class R>
R GrazingWindow() {
  return R(std::pow(RealTraits<R>::kEps, 0.2));
}

template <class R>
bool HasGrazingMode(int nb, const Complex<R>* lambda) {
  const R window = GrazingWindow<R>();
  for (int j = 1; j <= nb; ++j)
    if (!(Cabs(lambda[j]) >= window)) return true;
  return false;
}

// B = R P into the top-left block (order nb) of S, for the layout the conical and crossed
// cores leave after their first eigen problem: P in rows 1..nb, columns nb+1..2nb, and R
// in rows nb+1..2nb, columns 1..nb, whose diagonal blocks of order nb / 2 are diagonal
// (R11 = i Kx Ky, R22 = -i Ky Kx). The top-left block is overwritten; P and R are read.
template <class R>
void ProductRPWithDiagonalBlocks(int nb, Complex<R>** S);

// The modes of B in the form the odd part takes them: V (the eigenvectors, in Z's rows
// 1..nb) moved to rows nb+1..2nb and P V (P as above in S) written into rows 1..nb.
template <class R>
void HNormalisedModes(int nb, Complex<R>** S, Complex<R>** Z);

// The matrix (order 2 nb, into T) of a layer with a grazing mode, in the cores' layout:
// the even part from the modes of P R that the first eigen problem left in Z and lambda
// (W and R W), then B = R P formed in S's top-left block, solveOdd() solving its eigen
// problem into Z's rows 1..nb and lambda, and the odd part from [P V; V]. F, indx and
// rowScale as EigenLayerPart takes them. Returns 0, or kSolverStopped when solveOdd()
// returns it (a stop request: T is then not the layer's). Any other result of solveOdd()
// is an eigen solve that did not converge, which is taken as the cores take the first
// one's: not looked at, the layer built whole from what the solve left.
template <class R, class SolveOdd>
int GrazingLayerScattering(int nb, Complex<R>** S, Complex<R>** Z, const Complex<R>* lambda,
                           std::type_identity_t<R> h, PowerBasis basis, Complex<R>** T,
                           Complex<R>** F, R* indx, R* rowScale, SolveOdd solveOdd) {
  EigenLayerPart(nb, Z, lambda, h, basis, false, LayerPart::kEven, T, F, indx, rowScale);
  ProductRPWithDiagonalBlocks(nb, S);
  if (solveOdd() == kSolverStopped) return kSolverStopped;
  HNormalisedModes(nb, S, Z);
  EigenLayerPart(nb, Z, lambda, h, basis, true, LayerPart::kOdd, T, F, indx, rowScale);
  JoinLayerParts(nb, T);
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
  extern template void EigenLayerPart<R>(int, Complex<R>**, const Complex<R>*, R,          \
                                         PowerBasis, bool, LayerPart, Complex<R>**,        \
                                         Complex<R>**, R*, R*);                            \
  extern template void JoinLayerParts<R>(int, Complex<R>**);                               \
  extern template void ProductRPWithDiagonalBlocks<R>(int, Complex<R>**);                  \
  extern template void HNormalisedModes<R>(int, Complex<R>**, Complex<R>**);               \
  extern template void MixedFormScattering<R>(int, Complex<R>**, Complex<R>**, PowerBasis, \
                                              R*, R*);                                       \
  extern template void StackRelationRow<R>(int, Complex<R>**, PowerBasis, int, Complex<R>*, \
                                           Complex<R>*, Complex<R>*, Complex<R>*);
NIMBREL_LINEAR_EXTERN(double)
NIMBREL_LINEAR_EXTERN(dd_real)
NIMBREL_LINEAR_EXTERN(qd_real)
#undef NIMBREL_LINEAR_EXTERN
