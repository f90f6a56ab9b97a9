// Toeplitz solve (Levinson recursion), LU factorisation and substitution, and the star
// product of two scattering matrices.
#include "solver/LinearKernels.h"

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

template <class R>
void EigenLayerMatrix(int nb, Complex<R>** Z, const Complex<R>* X, Complex<R>** T,
                      Complex<R>** F, Complex<R>* p, R* indx, R* rowScale) {
  Complex<R>* q = p + nb;
  for (int j = 1; j <= nb; ++j) {
    const Complex<R> x2 = Cmul(X[j], X[j]);
    Complex<R> den = Cadd(Complex<R>{R(1.0), R(0.0)}, x2);
    if (CisZero(den)) den = Complex<R>{R(RealTraits<R>::kZeroPivot), R(0.0)};
    p[j] = Cdiv(RCmul(R(2.0), X[j]), den);
    q[j] = Cdiv(Csub(Complex<R>{R(1.0), R(0.0)}, x2), den);
  }
  for (int i = 1; i <= nb; ++i) {
    const Complex<R>* w = Z[i];
    const Complex<R>* v = Z[nb + i];
    Complex<R>* top = T[i];
    Complex<R>* bot = T[nb + i];
    Complex<R>* fw = F[i];
    Complex<R>* fv = F[nb + i];
    for (int j = 1; j <= nb; ++j) {
      fw[j] = w[j];
      fv[j] = v[j];
      top[j] = Cmul(w[j], p[j]);
      top[nb + j] = Cmul(w[j], q[j]);
      bot[j] = Cneg(Cmul(v[j], q[j]));
      bot[nb + j] = Cmul(v[j], p[j]);
    }
  }
  int* pivW = dense::PivotScratch(nb, 0);
  int* pivV = dense::PivotScratch(nb, 1);
  dense::Factor(F, nb, pivW, indx, rowScale);
  dense::Factor(F + nb, nb, pivV, indx + nb, rowScale + nb);
  dense::SolveRight(F, nb, pivW, rowScale, T, 0, 0, 2 * nb);
  dense::SolveRight(F + nb, nb, pivV, rowScale + nb, T, 0, nb, 2 * nb);
}

#define NIMBREL_LINEAR_INSTANTIATE(R)                                                 \
  template void CToeplz<R>(const Complex<R>*, Complex<R>*, const R*, int, Complex<R>*, \
                           Complex<R>*);                                              \
  template void CLUDecomp<R>(Complex<R>**, int, R*, R*);                              \
  template void CLUBackSub<R>(Complex<R>**, int, const R*, Complex<R>*);              \
  template void LayerRecursionStep<R>(int, Complex<R>**, Complex<R>**, Complex<R>**,  \
                                      R*, R*, Complex<R>*);                           \
  template void EigenLayerMatrix<R>(int, Complex<R>**, const Complex<R>*,            \
                                    Complex<R>**, Complex<R>**, Complex<R>*, R*, R*);
NIMBREL_LINEAR_INSTANTIATE(double)
NIMBREL_LINEAR_INSTANTIATE(dd_real)
NIMBREL_LINEAR_INSTANTIATE(qd_real)
