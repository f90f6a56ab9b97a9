// Toeplitz solve (Levinson recursion), LU factorisation and substitution, and the star
// product of two scattering matrices.
#include "solver/LinearKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/Alloc.h"
#include "solver/DenseOps.h"
#include "solver/Lapack.h"
#include "solver/MatrixOps.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"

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

// The real path of EigenLayerMatrix's solves in 64 bit. After a real eigen problem the
// modes are real or come in exactly conjugate pairs: W = Wr K with Wr real and K block
// diagonal, 1 for a real column and [[1, 1], [i, -i]] for a pair w, conj(w) (Wr holding
// its real and imaginary parts). R being i times a real matrix there, V = R W / q has a
// real or an imaginary column for a real mode and the pair v, -conj(v) for a conjugate
// pair: V = Vr Kv with Kv of blocks 1 or i, and [[1, -1], [i, i]]. T's column blocks are
// then B W^-1 = (B K^-1) Wr^-1 and B V^-1 = (B Kv^-1) Vr^-1: a mixing of column pairs and
// right solves against real factors, in real arithmetic (about 2.3 times fewer
// operations than the complex factorisations and solves). False, T untouched, when the
// modes are not of that kind. The factorisations are those of DenseOps' Factor: rows
// scaled by powers of two to a largest element near 1, rows pivoted, an exactly zero
// pivot made the tiny pivot.
bool RealModesRightSolve(int nb, Complex<double>** Z, Complex<double>** T, int* pivW,
                         int* pivV) {
  using Cx = Complex<double>;
  enum : char { kReal = 0, kImag = 1, kFirst = 2, kSecond = 3 };  // kImag: V's column
  thread_local ScratchArray<double> store;
  thread_local std::vector<char> kind;
  kind.assign(static_cast<std::size_t>(nb) + 2, kReal);
  auto at = [&](int j) -> char& { return kind[static_cast<std::size_t>(j)]; };
  for (int j = 1; j <= nb; ++j) {
    bool complexW = false;
    for (int i = 1; i <= nb && !complexW; ++i) complexW = Z[i][j].im != 0.0;
    if (!complexW) {
      bool re = false, im = false;
      for (int i = 1; i <= nb; ++i) {
        re = re || Z[nb + i][j].re != 0.0;
        im = im || Z[nb + i][j].im != 0.0;
      }
      if (re && im) return false;
      at(j) = im ? kImag : kReal;
      continue;
    }
    if (j == nb) return false;
    for (int i = 1; i <= nb; ++i) {
      const Cx w = Z[i][j], w2 = Z[i][j + 1];
      const Cx v = Z[nb + i][j], v2 = Z[nb + i][j + 1];
      if (w2.re != w.re || w2.im != -w.im || v2.re != -v.re || v2.im != v.im) return false;
    }
    at(j) = kFirst;
    at(j + 1) = kSecond;
    ++j;
  }
  constexpr int kChunk = 64;  // rows of T per solve (2 kChunk real right-hand sides)
  const std::size_t n = static_cast<std::size_t>(nb);
  const std::size_t need = 2 * n * n + 2 * n * kChunk + 2 * n;
  double* w = store.Reserve(need);
  double* v = w + n * n;
  double* rhs = v + n * n;
  double* sw = rhs + 2 * n * kChunk;
  double* sv = sw + n;
  // Element j of a row of Wr (isV false) or Vr (isV true).
  auto realPart = [&](const Cx* row, int j, bool isV) {
    switch (at(j)) {
      case kImag:  // W's column is real, V's imaginary
        return isV ? row[j].im : row[j].re;
      case kSecond:
        return row[j - 1].im;
      default:
        return row[j].re;
    }
  };
  // S F column by column, S the row scales, then its factors.
  auto factor = [&](double* f, double* scale, int r0, bool isV, int* piv) {
    for (int i = 1; i <= nb; ++i) {
      const Cx* row = Z[r0 + i];
      double big = 0.0;
      for (int j = 1; j <= nb; ++j) big = std::max(big, std::fabs(realPart(row, j, isV)));
      const double s = dense::RowScaleFor(big);
      scale[i - 1] = s;
      for (int j = 1; j <= nb; ++j)
        f[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n] =
            realPart(row, j, isV) * s;
    }
    int info = 0;
    const BlasCallThreads threads;
    dgetrf_(&nb, &nb, f, &nb, piv + 1, &info);
    if (info != 0)
      for (std::size_t k = 0; k < n; ++k)
        if (f[k + k * n] == 0.0) f[k + k * n] = RealTraits<double>::kZeroPivot;
  };
  // A row b of B times K^-1 (W block) or Kv^-1 (V block), into re[0..nb-1], im[...].
  auto mix = [&](const Cx* b, bool isV, double* re, double* im) {
    for (int j = 1; j <= nb; ++j) {
      Cx z = b[j];
      switch (at(j)) {
        case kImag:  // z / i
          if (isV) z = Cx{z.im, -z.re};
          break;
        case kFirst:  // W: (b1 + b2) / 2; V: (b1 - b2) / 2
          z = isV ? Cx{0.5 * (b[j].re - b[j + 1].re), 0.5 * (b[j].im - b[j + 1].im)}
                  : Cx{0.5 * (b[j].re + b[j + 1].re), 0.5 * (b[j].im + b[j + 1].im)};
          break;
        case kSecond: {  // W: i (b2 - b1) / 2; V: -i (b1 + b2) / 2
          const Cx d = isV ? Cx{0.5 * (b[j - 1].re + b[j].re), 0.5 * (b[j - 1].im + b[j].im)}
                           : Cx{0.5 * (b[j].re - b[j - 1].re), 0.5 * (b[j].im - b[j - 1].im)};
          z = isV ? Cx{d.im, -d.re} : Cx{-d.im, d.re};
          break;
        }
        default:
          break;
      }
      re[j - 1] = z.re;
      im[j - 1] = z.im;
    }
  };
  // B := B A^-1 for T's columns c0+1..c0+nb, A = Fr K: (B K^-1) = Y S with
  // (S Fr)^T Y^T = (B K^-1)^T, the real and imaginary parts of a row two right-hand sides.
  auto solve = [&](const double* f, const double* scale, int c0, const int* piv, bool isV) {
    for (int r0 = 0; r0 < 2 * nb; r0 += kChunk) {
      const int rows = std::min(kChunk, 2 * nb - r0);
      for (int k = 0; k < rows; ++k) {
        double* re = rhs + static_cast<std::size_t>(2 * k) * n;
        mix(T[r0 + k + 1] + c0, isV, re, re + n);
      }
      const int nrhs = 2 * rows;
      int info = 0;
      const BlasCallThreads threads;
      dgetrs_("T", &nb, &nrhs, f, &nb, piv + 1, rhs, &nb, &info, 1);
      for (int k = 0; k < rows; ++k) {
        Cx* row = T[r0 + k + 1] + c0;
        const double* re = rhs + static_cast<std::size_t>(2 * k) * n;
        const double* im = re + n;
        for (int j = 1; j <= nb; ++j) row[j] = Cx{re[j - 1] * scale[j - 1], im[j - 1] * scale[j - 1]};
      }
    }
  };
  factor(w, sw, 0, false, pivW);
  factor(v, sv, nb, true, pivV);
  solve(w, sw, 0, pivW, false);
  solve(v, sv, nb, pivV, true);
  return true;
}

}  // namespace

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
    for (int j = 1; j <= nb; ++j) {
      top[j] = Cmul(w[j], p[j]);
      top[nb + j] = Cmul(w[j], q[j]);
      bot[j] = Cneg(Cmul(v[j], q[j]));
      bot[nb + j] = Cmul(v[j], p[j]);
    }
  }
  int* pivW = dense::PivotScratch(nb, 0);
  int* pivV = dense::PivotScratch(nb, 1);
  if constexpr (std::is_same_v<R, double>) {
    if (RealModesRightSolve(nb, Z, T, pivW, pivV)) return;
  }
  // W and V into F, factored there.
  for (int i = 1; i <= 2 * nb; ++i)
    for (int j = 1; j <= nb; ++j) F[i][j] = Z[i][j];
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
