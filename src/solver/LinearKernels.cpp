// Toeplitz solve (Levinson recursion), LU factorisation and substitution, and the star
// product of two scattering matrices.
#include "solver/LinearKernels.h"

#include "solver/Alloc.h"
#include "solver/MatrixOps.h"
#include "solver/MessagePump.h"

namespace {

// D(i, j) = S(i, j) + sum_k X(i, k) Y(k, j) for i, j = 1..n on n x n blocks given by their
// row and column offsets; S is zero when S is null. D starts as S (or 0) and receives the
// terms in increasing k, one multiply and one add at a time (matops::ProductAdd).
template <class R>
void BlockProduct(int n, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr, int xc,
                  Complex<R>** Y, int yr, int yc, Complex<R>** S = nullptr, int sr = 0,
                  int sc = 0) {
  if (S != nullptr) {
    for (int i = 1; i <= n; ++i) {
      Complex<R>* d = D[dr + i] + dc;
      const Complex<R>* s = S[sr + i] + sc;
      for (int j = 1; j <= n; ++j) d[j] = s[j];
    }
  } else {
    matops::SetZero(D, dr, dc, n, n);
  }
  matops::ProductAdd(n, n, n, D, dr, dc, X, xr, xc, Y, yr, yc);
}

// C11 = I - X Y: the product is formed, negated, and 1 is added on the diagonal.
template <class R>
void IdentityMinusProduct(int n, Complex<R>** C, Complex<R>** X, int xr, int xc,
                          Complex<R>** Y, int yr, int yc) {
  BlockProduct(n, C, 0, 0, X, xr, xc, Y, yr, yc);
  const Complex<R> one{R(1.0), R(0.0)};
  for (int i = 1; i <= n; ++i) {
    Complex<R>* c = C[i];
    for (int j = 1; j <= n; ++j) c[j] = Cneg(c[j]);
    c[i] = Cadd(c[i], one);
  }
}

// Factors C11 and writes its inverse into C21, column k being the solution for the k-th
// unit vector as CLUBackSub gives it.
template <class R>
void InvertIntoC21(int n, Complex<R>** C, R* indx, R* vv) {
  CLUDecomp(C, n, indx, vv);
  matops::LUInverseColumns(C, n, indx, n, C + n);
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
                        R* vv, Complex<R>* /*b: the columns are solved inside C*/) {
  const int n2 = 2 * n;
  // 1, 2: P = (I - A12 B21)^-1 into C21.
  IdentityMinusProduct(n, C, A, 0, n, B, n, 0);
  InvertIntoC21(n, C, indx, vv);
  // 3: C12 = B11 P.
  BlockProduct(n, C, 0, n, B, 0, 0, C, n, 0);
  // 4: C22 = C12 A11.
  BlockProduct(n, C, n, n, C, 0, n, A, 0, 0);
  PumpMessages();
  // 6: C13 = C12 A12.
  BlockProduct(n, C, 0, n2, C, 0, n, A, 0, n);
  // 7: C23 = B12 + C13 B22.
  BlockProduct(n, C, n, n2, C, 0, n2, B, n, n, B, 0, n);
  // 8, 9: Q = (I - B21 A12)^-1 into C21.
  IdentityMinusProduct(n, C, B, n, 0, A, 0, n);
  InvertIntoC21(n, C, indx, vv);
  // 10: C12 = A22 Q.
  BlockProduct(n, C, 0, n, A, n, n, C, n, 0);
  // 11: C11 = C12 B22.
  BlockProduct(n, C, 0, 0, C, 0, n, B, n, n);
  PumpMessages();
  // 13: C13 = C12 B21.
  BlockProduct(n, C, 0, n2, C, 0, n, B, n, 0);
  // 14: C31 = A21 + C13 A11.
  BlockProduct(n, C, n2, 0, C, 0, n2, A, 0, 0, A, n, 0);
  // 15: A11 = C22, A12 = C23, A21 = C31, A22 = C11.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      A[i][j] = C[n + i][n + j];
      A[i][n + j] = C[n + i][n2 + j];
      A[n + i][j] = C[n2 + i][j];
      A[n + i][n + j] = C[i][j];
    }
  }
}

#define NIMBREL_LINEAR_INSTANTIATE(R)                                                 \
  template void CToeplz<R>(const Complex<R>*, Complex<R>*, const R*, int, Complex<R>*, \
                           Complex<R>*);                                              \
  template void CLUDecomp<R>(Complex<R>**, int, R*, R*);                              \
  template void CLUBackSub<R>(Complex<R>**, int, const R*, Complex<R>*);              \
  template void LayerRecursionStep<R>(int, Complex<R>**, Complex<R>**, Complex<R>**,  \
                                      R*, R*, Complex<R>*);
NIMBREL_LINEAR_INSTANTIATE(double)
NIMBREL_LINEAR_INSTANTIATE(dd_real)
NIMBREL_LINEAR_INSTANTIATE(qd_real)
