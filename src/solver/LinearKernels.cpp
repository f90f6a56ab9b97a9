// Toeplitz solve (Levinson recursion), LU factorisation and substitution, the star
// product of two scattering matrices and the power-wave scattering matrices of layers.
#include "solver/LinearKernels.h"

#include <cmath>
#include <vector>

#include "solver/Alloc.h"
#include "solver/DenseOps.h"
#include "solver/MatrixOps.h"
#include "solver/MessagePump.h"

namespace {

using matops::CopyBlock;

// D(i, j) = S(i, j) + sum_k X(i, k) Y(k, j) for i, j = 1..n on n x n blocks given by their
// row and column offsets; S is zero when S is null.
template <class R>
void BlockProduct(int n, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr, int xc,
                  Complex<R>** Y, int yr, int yc, Complex<R>** S = nullptr, int sr = 0,
                  int sc = 0) {
  if (S != nullptr) {
    CopyBlock(n, D, dr, dc, S, sr, sc);
    dense::MulAdd(n, n, n, D, dr, dc, X, xr, xc, Y, yr, yc);
  } else {
    dense::Multiply(n, n, n, D, dr, dc, X, xr, xc, Y, yr, yc);
  }
}

// C11 = I - X Y.
template <class R>
void IdentityMinusProduct(int n, Complex<R>** C, Complex<R>** X, int xr, int xc,
                          Complex<R>** Y, int yr, int yc) {
  matops::SetIdentity(C, n);
  dense::MulAdd(n, n, n, C, 0, 0, X, xr, xc, Y, yr, yc, true);
}

// C12 = Y (I - ...)^-1 with C11 holding I - ...: C11 is factored and C12 = Y solved
// against it from the right.
template <class R>
void RightQuotientIntoC12(int n, Complex<R>** C, Complex<R>** Y, int yr, int yc, R* indx,
                          R* vv) {
  int* piv = dense::PivotScratch(n);
  dense::Factor(C, n, piv, indx, vv);
  CopyBlock(n, C, 0, n, Y, yr, yc);
  dense::SolveRight(C, n, piv, vv, C, 0, n, n);
}

}  // namespace

template <class R>
void CToeplz(const Complex<R>* r, Complex<R>* x, const R* y, int n, Complex<R>* g,
             Complex<R>* h) {
  if (n < 1) nrerror("CToeplz - failure");
  if (Cabs(r[n]) == 0.0) return;
  x[1] = Cdiv(Creal(y[1]), r[n]);
  if (n == 1) return;
  g[1] = Cdiv(r[n - 1], r[n]);
  h[1] = Cdiv(r[n + 1], r[n]);
  for (int m = 1;; ++m) {
    const int m1 = m + 1;
    Complex<R> sxn = Cneg(Creal(y[m1]));
    Complex<R> sd = Cneg(r[n]);
    for (int j = 1; j <= m; ++j) {
      sxn = Cadd(sxn, Cmul(r[n + m1 - j], x[j]));
      sd = Cadd(sd, Cmul(r[n + m1 - j], g[m - j + 1]));
    }
    if (Cabs1(sd) == 0.0) nrerror("CToeplz-1 fails with singularity");
    x[m1] = Cdiv(sxn, sd);
    for (int j = 1; j <= m; ++j) x[j] = Csub(x[j], Cmul(x[m1], g[m - j + 1]));
    if (m1 == n) return;
    Complex<R> sgn = Cneg(r[n - m1]);
    Complex<R> shn = Cneg(r[n + m1]);
    Complex<R> sgd = Cneg(r[n]);
    for (int j = 1; j <= m; ++j) {
      sgn = Cadd(sgn, Cmul(r[n + j - m1], g[j]));
      shn = Cadd(shn, Cmul(r[n + m1 - j], h[j]));
      sgd = Cadd(sgd, Cmul(r[n + j - m1], h[m - j + 1]));
    }
    if (Cabs1(sgd) == 0.0) nrerror("CToeplz-2 fails with singularity");
    g[m1] = Cdiv(sgn, sgd);
    h[m1] = Cdiv(shn, sd);
    const Complex<R> pp = g[m1];
    const Complex<R> qq = h[m1];
    int k = m;
    const int m2 = (m + 1) >> 1;
    for (int j = 1; j <= m2; ++j) {
      const Complex<R> pt1 = g[j];
      const Complex<R> pt2 = g[k];
      const Complex<R> qt1 = h[j];
      const Complex<R> qt2 = h[k];
      g[j] = Csub(pt1, Cmul(pp, qt2));
      g[k] = Csub(pt2, Cmul(pp, qt1));
      h[j] = Csub(qt1, Cmul(qq, pt2));
      h[k] = Csub(qt2, Cmul(qq, pt1));
      k -= 1;
    }
  }
}

// The factorisation and the solve are those of MatrixOps.h, which the crossed core calls
// directly: Crout's numbers, bit for bit, computed a panel of columns at a time.
template <class R>
void CLUDecomp(Complex<R>** a, int n, R* indx, R* vv) {
  matops::LUDecompose(a, n, indx, vv);
}

template <class R>
void CLUBackSub(Complex<R>** a, int n, const R* indx, Complex<R>* b) {
  matops::LUSolve(a, n, indx, b);
}

template <class R>
void LayerRecursionStep(int n, Complex<R>** A, Complex<R>** B, Complex<R>** C, R* indx,
                        R* vv, Complex<R>* /*b: unused, the solves work in C*/) {
  const int n2 = 2 * n;
  // C12 = B11 P, P = (I - A12 B21)^-1, by a solve.
  IdentityMinusProduct(n, C, A, 0, n, B, n, 0);
  RightQuotientIntoC12(n, C, B, 0, 0, indx, vv);
  // C22 = C12 A11.
  BlockProduct(n, C, n, n, C, 0, n, A, 0, 0);
  PumpMessages();
  // C13 = C12 A12; C23 = B12 + C13 B22.
  BlockProduct(n, C, 0, n2, C, 0, n, A, 0, n);
  BlockProduct(n, C, n, n2, C, 0, n2, B, n, n, B, 0, n);
  // C12 = A22 Q, Q = (I - B21 A12)^-1, by a solve.
  IdentityMinusProduct(n, C, B, n, 0, A, 0, n);
  RightQuotientIntoC12(n, C, A, n, n, indx, vv);
  // C11 = C12 B22.
  BlockProduct(n, C, 0, 0, C, 0, n, B, n, n);
  PumpMessages();
  // C13 = C12 B21; C31 = A21 + C13 A11.
  BlockProduct(n, C, 0, n2, C, 0, n, B, n, 0);
  BlockProduct(n, C, n2, 0, C, 0, n2, A, 0, 0, A, n, 0);
  // A11 = C22, A12 = C23, A21 = C31, A22 = C11.
  CopyBlock(n, A, 0, 0, C, n, n);
  CopyBlock(n, A, 0, n, C, n, n2);
  CopyBlock(n, A, n, 0, C, n2, 0);
  CopyBlock(n, A, n, n, C, 0, 0);
}

namespace {

template <class R>
using Cx = Complex<R>;

// Terms of Lambert's continued fraction for tanh that give the precision's last digit
// for |z| <= 1 (the tail after k terms is below |z|^(2k) / ((2k + 1)!!)^2).
template <class R>
constexpr int TanhFractionTerms() {
  if constexpr (std::is_same_v<R, double>) return 12;
  if constexpr (std::is_same_v<R, dd_real>) return 20;
  return 34;
}

// The weights of a mode in the columns of the even (+) and odd (-) parts of a layer:
// column = alpha W - beta C (H part). With t = tanh(h q / 2), for the H part q V:
//   |t| <= 1:  (+) alpha 1, beta t / q;   (-) alpha q t, beta 1;
//   |t| > 1:   (+) alpha 1 / t, beta 1 / q;   (-) alpha 1, beta 1 / (q t);
// for the H part V / q the betas are multiplied by q^2 (and the odd part's column
// divided by q^2 in the first case: alpha t / q, beta 1). t / q and q t are even in q and
// taken from the continued fraction of tanh(z) / z in z^2 = (h / 2)^2 q^2 where |z| <= 1,
// so they need q^2 only and are exact at q = 0; elsewhere t = (1 - X) / (1 + X), X =
// e^(-h q), Re q >= 0, and the branch that keeps the weights bounded is taken.
template <class R>
struct ModeWeights {
  Cx<R> plusAlpha, plusBeta, minusAlpha, minusBeta;
};

template <class R>
ModeWeights<R> WeightsOf(const Cx<R>& lambda, const R& h, bool vOverQ) {
  const Cx<R> one{R(1.0), R(0.0)};
  const R hh = h * 0.5;
  const Cx<R> s = RCmul(R(hh * hh), lambda);
  Cx<R> tq, qt, u, q;
  bool small = false;  // |t| <= 1
  if (Cabs(s) <= 1.0) {
    const int K = TanhFractionTerms<R>();
    Cx<R> f{R(2.0 * K + 1.0), R(0.0)};
    for (int k = K; k >= 1; --k) f = Cadd(Cx<R>{R(2.0 * k - 1.0), R(0.0)}, Cdiv(s, f));
    tq = Cdiv(Cx<R>{hh, R(0.0)}, f);
    qt = Cmul(lambda, tq);
    if (Cabs(tq) * Cabs(qt) <= 1.0) {
      small = true;
    } else {
      q = Csqrt(lambda);
      u = Cdiv(one, Cmul(tq, q));
    }
  } else {
    q = Csqrt(lambda);
    const Cx<R> X = Cexp(RCmul(R(-h), q));
    const Cx<R> num = Csub(one, X);
    const Cx<R> den = Cadd(one, X);
    if (Cabs(num) <= Cabs(den)) {
      small = true;
      const Cx<R> t = Cdiv(num, den);
      tq = Cdiv(t, q);
      qt = Cmul(t, q);
    } else {
      u = Cdiv(den, num);
    }
  }
  if (small) {
    if (vOverQ) return {one, qt, tq, one};
    return {one, tq, qt, one};
  }
  if (vOverQ) return {u, q, one, Cmul(q, u)};
  const Cx<R> invQ = Cdiv(one, q);
  return {u, invQ, one, Cmul(u, invQ)};
}

// x[1..nb] := C x.
template <class R>
void ApplyC(PowerBasis basis, int nb, Cx<R>* x) {
  if (basis == PowerBasis::kTM) return;
  if (basis == PowerBasis::kTE) {
    for (int i = 1; i <= nb; ++i) x[i] = Cneg(x[i]);
    return;
  }
  const int half = nb / 2;
  for (int i = 1; i <= half; ++i) {
    const Cx<R> top = x[i];
    x[i] = x[half + i];
    x[half + i] = Cneg(top);
  }
}

// The element k of the row vector x C.
template <class R>
Cx<R> RowTimesC(PowerBasis basis, int nb, const Cx<R>* x, int k) {
  if (basis == PowerBasis::kTM) return x[k];
  if (basis == PowerBasis::kTE) return Cneg(x[k]);
  const int half = nb / 2;
  return k <= half ? Cneg(x[k + half]) : x[k - half];
}

}  // namespace

namespace {

// The columns of the layer's even part (into evenIn, the incoming waves, and evenOut) and
// of its odd part (oddIn, oddOut), rows 1..nb of each, from the modes in Z; a null pair
// is not formed.
template <class R>
void LayerPartColumns(int nb, Cx<R>** Z, const Cx<R>* lambda, const R& h, PowerBasis basis,
                      bool vOverQ, Cx<R>** evenIn, Cx<R>** evenOut, Cx<R>** oddIn,
                      Cx<R>** oddOut, int oddCol0) {
  // C times the H parts, column by column.
  thread_local ScratchArray<Cx<R>> store;
  Cx<R>* col = store.Reserve(static_cast<std::size_t>(nb) + 1);
  thread_local std::vector<ModeWeights<R>> weights;
  weights.resize(static_cast<std::size_t>(nb) + 1);
  for (int j = 1; j <= nb; ++j) weights[static_cast<std::size_t>(j)] = WeightsOf(lambda[j], h, vOverQ);
  for (int j = 1; j <= nb; ++j) {
    for (int i = 1; i <= nb; ++i) col[i] = Z[nb + i][j];
    ApplyC(basis, nb, col);
    const ModeWeights<R>& m = weights[static_cast<std::size_t>(j)];
    for (int i = 1; i <= nb; ++i) {
      const Cx<R> w = Z[i][j];
      if (evenIn != nullptr) {
        const Cx<R> pw = Cmul(m.plusAlpha, w), ph = Cmul(m.plusBeta, col[i]);
        evenIn[i][j] = Csub(pw, ph);
        evenOut[i][j] = Cadd(pw, ph);
      }
      if (oddIn != nullptr) {
        const Cx<R> mw = Cmul(m.minusAlpha, w), mh = Cmul(m.minusBeta, col[i]);
        oddIn[i][j] = Csub(mw, mh);
        oddOut[i][oddCol0 + j] = Cadd(mw, mh);
      }
    }
  }
}

}  // namespace

template <class R>
void EigenLayerScattering(int nb, Complex<R>** Z, const Complex<R>* lambda,
                          std::type_identity_t<R> h, PowerBasis basis, bool vOverQ,
                          Complex<R>** T, Complex<R>** F, R* indx, R* rowScale) {
  const int ns = 2 * nb;
  if (h == 0.0) {  // no thickness: everything passes through
    matops::SetIdentity(T, ns);
    return;
  }
  // Even part: incoming in F's upper rows, outgoing in T's first columns; odd part:
  // incoming in F's lower rows, outgoing in T's last columns.
  LayerPartColumns(nb, Z, lambda, R(h), basis, vOverQ, F, T, F + nb, T, nb);
  int* pivPlus = dense::PivotScratch(nb, 0);
  int* pivMinus = dense::PivotScratch(nb, 1);
  dense::Factor(F, nb, pivPlus, indx, rowScale);
  dense::Factor(F + nb, nb, pivMinus, indx + nb, rowScale + nb);
  dense::SolveRight(F, nb, pivPlus, rowScale, T, 0, 0, nb);
  dense::SolveRight(F + nb, nb, pivMinus, rowScale + nb, T, 0, nb, nb);
  JoinLayerParts(nb, T);
}

template <class R>
void EigenLayerPart(int nb, Complex<R>** Z, const Complex<R>* lambda,
                    std::type_identity_t<R> h, PowerBasis basis, bool vOverQ, LayerPart part,
                    Complex<R>** T, Complex<R>** F, R* indx, R* rowScale) {
  const bool even = part == LayerPart::kEven;
  const int c0 = even ? 0 : nb;  // the part's columns of T
  if (h == 0.0) {  // no thickness: the even part I, the odd part -I
    const Cx<R> d{R(even ? 1.0 : -1.0), R(0.0)};
    for (int i = 1; i <= nb; ++i)
      for (int j = 1; j <= nb; ++j) T[i][c0 + j] = i == j ? d : matops::Zero<R>();
    return;
  }
  if (even)
    LayerPartColumns<R>(nb, Z, lambda, R(h), basis, vOverQ, F, T, nullptr, nullptr, 0);
  else
    LayerPartColumns<R>(nb, Z, lambda, R(h), basis, vOverQ, nullptr, nullptr, F, T, nb);
  int* piv = dense::PivotScratch(nb, 0);
  dense::Factor(F, nb, piv, indx, rowScale);
  dense::SolveRight(F, nb, piv, rowScale, T, 0, c0, nb);
}

template <class R>
void JoinLayerParts(int nb, Complex<R>** T) {
  // S11 = S22 = (even - odd) / 2, S12 = S21 = (even + odd) / 2.
  for (int i = 1; i <= nb; ++i) {
    Cx<R>* top = T[i];
    Cx<R>* bot = T[nb + i];
    for (int j = 1; j <= nb; ++j) {
      const Cx<R> even = top[j], odd = top[nb + j];
      const Cx<R> through = RCmul(0.5, Csub(even, odd));
      const Cx<R> back = RCmul(0.5, Cadd(even, odd));
      top[j] = through;
      top[nb + j] = back;
      bot[j] = back;
      bot[nb + j] = through;
    }
  }
}

template <class R>
void ProductRPWithDiagonalBlocks(int nb, Complex<R>** S) {
  const int a = nb / 2;
  // Rows 1..a: R11 P[1..a] + R12 P[a+1..2a]; rows a+1..2a: R21 P[1..a] + R22 P[a+1..2a],
  // R11 and R22 diagonal; P in columns nb+1..2nb of rows 1..nb, R in rows nb+1..2nb.
  for (int i = 1; i <= a; ++i) {
    const Cx<R> d11 = S[nb + i][i];
    const Cx<R> d22 = S[nb + a + i][a + i];
    const Cx<R>* p1 = S[i] + nb;
    const Cx<R>* p2 = S[a + i] + nb;
    Cx<R>* b1 = S[i];
    Cx<R>* b2 = S[a + i];
    for (int j = 1; j <= nb; ++j) {
      b1[j] = Cmul(d11, p1[j]);
      b2[j] = Cmul(d22, p2[j]);
    }
  }
  // The diagonal terms read P's rows, which the blocks below do not overwrite.
  dense::MulAdd(a, a, nb, S, 0, 0, S, nb, a, S, a, nb);
  dense::MulAdd(a, a, nb, S, a, 0, S, nb + a, 0, S, 0, nb);
}

template <class R>
void HNormalisedModes(int nb, Complex<R>** S, Complex<R>** Z) {
  matops::CopyBlock(nb, Z, nb, 0, Z, 0, 0);
  dense::Multiply(nb, nb, nb, Z, 0, 0, S, 0, nb, Z, nb, 0);
}

template <class R>
void MixedFormScattering(int nb, Complex<R>** A, Complex<R>** T, PowerBasis basis, R* indx,
                         R* rowScale) {
  const int ns = 2 * nb;
  // C times the H rows of both.
  if (basis == PowerBasis::kTE) {
    for (int i = nb + 1; i <= ns; ++i)
      for (int j = 1; j <= ns; ++j) {
        A[i][j] = Cneg(A[i][j]);
        T[i][j] = Cneg(T[i][j]);
      }
  } else if (basis == PowerBasis::kXY) {
    const int half = nb / 2;
    for (Complex<R>** M : {A, T})
      for (int i = 1; i <= half; ++i) {
        Cx<R>* x = M[nb + i];
        Cx<R>* y = M[nb + half + i];
        for (int j = 1; j <= ns; ++j) {
          const Cx<R> hx = x[j];
          x[j] = y[j];
          y[j] = Cneg(hx);
        }
      }
  }
  // A: (u bottom, d top) = (E_b + C H_b, E_t - C H_t); T: (u top, d bottom).
  for (int i = 1; i <= nb; ++i) {
    for (int j = 1; j <= ns; ++j) {
      const Cx<R> eb = A[i][j], cht = A[nb + i][j];
      const Cx<R> et = T[i][j], chb = T[nb + i][j];
      A[i][j] = Cadd(eb, chb);
      A[nb + i][j] = Csub(et, cht);
      T[i][j] = Cadd(et, cht);
      T[nb + i][j] = Csub(eb, chb);
    }
  }
  int* piv = dense::PivotScratch(ns);
  dense::Factor(A, ns, piv, indx, rowScale);
  dense::SolveRight(A, ns, piv, rowScale, T, 0, 0, ns);
}

template <class R>
void StackRelationRow(int nb, Complex<R>** S, PowerBasis basis, int r, Complex<R>* a,
                      Complex<R>* b, Complex<R>* c, Complex<R>* d) {
  const Cx<R> one{R(1.0), R(0.0)};
  thread_local ScratchArray<Cx<R>> store;
  Cx<R>* bb = store.Reserve(2 * static_cast<std::size_t>(nb) + 2);
  Cx<R>* dd = bb + nb + 1;
  // Row r of S is (S11 S12) for u_top = S11 u_bottom + S12 d_top (r <= nb), (S21 S22) for
  // d_bottom = S21 u_bottom + S22 d_top; with u = E + C H and d = E - C H both give
  // a = -S.2, b = S.2 C, c = -S.1, d = -S.1 C, plus the wave the row names itself.
  const Cx<R>* row = S[r];
  for (int k = 1; k <= nb; ++k) {
    const Cx<R> s1 = row[k], s2 = row[nb + k];
    a[k] = Cneg(s2);
    bb[k] = s2;
    c[k] = Cneg(s1);
    dd[k] = Cneg(s1);
  }
  if (r <= nb) {  // + u_top = E_top + C H_top
    a[r] = Cadd(a[r], one);
    bb[r] = Cadd(bb[r], one);
  } else {  // + d_bottom = E_bottom - C H_bottom
    const int i = r - nb;
    c[i] = Cadd(c[i], one);
    dd[i] = Csub(dd[i], one);
  }
  for (int k = 1; k <= nb; ++k) {
    b[k] = RowTimesC(basis, nb, bb, k);
    d[k] = RowTimesC(basis, nb, dd, k);
  }
}

#define NIMBREL_LINEAR_INSTANTIATE(R)                                                 \
  template void CToeplz<R>(const Complex<R>*, Complex<R>*, const R*, int, Complex<R>*, \
                           Complex<R>*);                                              \
  template void CLUDecomp<R>(Complex<R>**, int, R*, R*);                              \
  template void CLUBackSub<R>(Complex<R>**, int, const R*, Complex<R>*);              \
  template void LayerRecursionStep<R>(int, Complex<R>**, Complex<R>**, Complex<R>**,  \
                                      R*, R*, Complex<R>*);                           \
  template void EigenLayerScattering<R>(int, Complex<R>**, const Complex<R>*, R,       \
                                        PowerBasis, bool, Complex<R>**, Complex<R>**,    \
                                        R*, R*);                                         \
  template void EigenLayerPart<R>(int, Complex<R>**, const Complex<R>*, R, PowerBasis, \
                                  bool, LayerPart, Complex<R>**, Complex<R>**, R*, R*); \
  template void JoinLayerParts<R>(int, Complex<R>**);                                  \
  template void ProductRPWithDiagonalBlocks<R>(int, Complex<R>**);                     \
  template void HNormalisedModes<R>(int, Complex<R>**, Complex<R>**);                  \
  template void MixedFormScattering<R>(int, Complex<R>**, Complex<R>**, PowerBasis, R*, \
                                       R*);                                            \
  template void StackRelationRow<R>(int, Complex<R>**, PowerBasis, int, Complex<R>*,   \
                                    Complex<R>*, Complex<R>*, Complex<R>*);
NIMBREL_LINEAR_INSTANTIATE(double)
NIMBREL_LINEAR_INSTANTIATE(dd_real)
NIMBREL_LINEAR_INSTANTIATE(qd_real)
