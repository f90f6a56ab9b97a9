// Balancing, Hessenberg reduction, modified LR iteration and back-transformation of a
// general complex matrix (after EISPACK's cbal, comhes, comlr2 and cbabk2, with radix
// 2 in the balancing). Sizes are |Re x| + |Im x| throughout.
#include "solver/EigenKernels.h"

#include "solver/MessagePump.h"
#include "solver/Parallel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

template <class R>
inline void SwapRowParts(Complex<R>* a, Complex<R>* b, int from, int to) {
  for (int j = from; j <= to; ++j) std::swap(a[j], b[j]);
}

template <class R>
inline bool IsFiniteReal(const R& x) {
  return std::isfinite(ToDouble(x));
}

}  // namespace

template <class R>
void CBalanceExchange(Complex<R>** a, int m, int j, int l, int k, int n) {
  if (j == m) return;
  for (int i = 1; i <= l; ++i) std::swap(a[i][j], a[i][m]);
  SwapRowParts(a[j], a[m], k, n);
}

template <class R>
void CBalance(Complex<R>** a, int n, int& low, int& igh, R* scale) {
  int k = 1;
  int l = n;

  // Rows isolating an eigenvalue go to the bottom.
  for (bool found = true; found && l >= 1;) {
    found = false;
    for (int j = l; j >= 1; --j) {
      R sum(0.0);
      for (int i = 1; i <= l; ++i) {
        if (i == j) continue;
        sum = sum + Cabs1(a[j][i]);
      }
      if (sum == 0.0) {
        scale[l] = R(static_cast<double>(j));
        CBalanceExchange(a, l, j, l, 1, n);
        l = l - 1;
        found = true;
        break;
      }
    }
  }

  // Columns isolating an eigenvalue go to the left.
  for (bool found = true; found;) {
    found = false;
    for (int j = k; j <= l; ++j) {
      R sum(0.0);
      for (int i = k; i <= l; ++i) {
        if (i == j) continue;
        sum = sum + Cabs1(a[i][j]);
      }
      if (sum == 0.0) {
        scale[k] = R(static_cast<double>(j));
        CBalanceExchange(a, k, j, l, k, n);
        k = k + 1;
        found = true;
        break;
      }
    }
  }

  low = k;
  igh = l;
  for (int i = k; i <= l; ++i) scale[i] = R(1.0);

  // Balance the norms of rows and columns k..l by powers of two.
  for (bool noconv = true; noconv;) {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      R c(0.0);
      R r(0.0);
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c = c + Cabs1(a[j][i]);
        r = r + Cabs1(a[i][j]);
      }
      // A row whose column or row norm vanished (only through underflow) stays as it
      // is, and so does one with an infinite norm (the scaling loops would not end).
      if (c == 0.0 || r == 0.0 || !IsFiniteReal(c) || !IsFiniteReal(R(r * 2.0))) continue;
      const R s = c + r;
      R f(1.0);
      const R g1 = r / 2.0;
      while (c < g1) {
        c = c * 4.0;
        f = f * 2.0;
      }
      const R g2 = r * 2.0;
      while (c >= g2) {
        c = c / 4.0;
        f = f / 2.0;
      }
      if ((c + r) / f < 0.95 * s) {
        const R g = 1.0 / f;
        scale[i] = scale[i] * f;
        noconv = true;
        Complex<R>* row = a[i];
        for (int j = k; j <= n; ++j) row[j] = RCmul(g, row[j]);
        for (int j = 1; j <= l; ++j) a[j][i] = RCmul(f, a[j][i]);
      }
    }
  }
}

template <class R>
void CHessenberg(Complex<R>** a, int n, int low, int igh, R* intv) {
  for (int m = low + 1; m <= igh - 1; ++m) {
    Complex<R> x{R(0.0), R(0.0)};
    int i = m;
    R xsize(0.0);
    for (int j = m; j <= igh; ++j) {
      const R size = Cabs1(a[j][m - 1]);
      if (size > xsize) {
        x = a[j][m - 1];
        xsize = size;
        i = j;
      }
    }
    intv[m] = R(static_cast<double>(i));
    if (i != m) {
      SwapRowParts(a[i], a[m], m - 1, n);
      for (int j = 1; j <= igh; ++j) std::swap(a[j][i], a[j][m]);
    }
    if (CisZero(x)) continue;
    for (i = m + 1; i <= igh; ++i) {
      Complex<R> y = a[i][m - 1];
      if (CisZero(y)) continue;
      y = Cdiv(y, x);
      a[i][m - 1] = y;
      Complex<R>* rowi = a[i];
      const Complex<R>* rowm = a[m];
      for (int j = m; j <= n; ++j) rowi[j] = Csub(rowi[j], Cmul(y, rowm[j]));
      for (int j = 1; j <= igh; ++j) a[j][m] = Cadd(a[j][m], Cmul(y, a[j][i]));
    }
  }
}

template <class R>
int CEigenLR(Complex<R>** h, int n, int low, int igh, const R* intv, Complex<R>* w,
             Complex<R>** z) {
  using T = RealTraits<R>;
  const double eps = T::kEigenEps;
  const Complex<R> zero{R(0.0), R(0.0)};

  // z = identity.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) z[i][j] = zero;
    z[i][i].re = R(1.0);
  }

  // Accumulate the transformations of the Hessenberg reduction.
  for (int i = igh - 1; i >= low + 1; --i) {
    for (int k = i + 1; k <= igh; ++k) z[k][i] = h[k][i - 1];
    const int j = ToIndex(intv[i]);
    if (j == i) continue;
    for (int k = i; k <= igh; ++k) {
      z[i][k] = z[j][k];
      z[j][k] = zero;
    }
    z[j][i] = Complex<R>{R(1.0), R(0.0)};
  }

  // Eigenvalues isolated by the balancing.
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= igh) continue;
    w[i] = h[i][i];
  }

  int en = igh;
  Complex<R> t = zero;

  for (;;) {
    PumpMessages();
    if (en < low) break;
    int its = 0;
    for (;;) {
      // Look for a single small subdiagonal element.
      int l = low;
      for (int ll = en; ll >= low + 1; --ll) {
        if (Cabs1(h[ll][ll - 1]) <= eps * (Cabs1(h[ll - 1][ll - 1]) + Cabs1(h[ll][ll]))) {
          l = ll;
          break;
        }
      }
      PumpMessages();
      if (l == en) {
        w[en] = Cadd(h[en][en], t);
        en = en - 1;
        PumpMessages();
        break;
      }
      if (its == T::kEigenMaxIter) return T::kEigenMaxIter;

      Complex<R> s;
      if (its == 10 || its == 20) {
        // Exceptional shift. With en = 2 the element h[1][0] lies outside the matrix
        // and counts as 0.
        Complex<R> other = zero;
        if (en - 2 >= 1) other = h[en - 1][en - 2];
        s.re = RAbs(h[en][en - 1].re) + RAbs(other.re);
        s.im = RAbs(h[en][en - 1].im) + RAbs(other.im);
      } else {
        s = h[en][en];
        const Complex<R> x = Cmul(h[en - 1][en], h[en][en - 1]);
        if (!CisZero(x)) {
          const Complex<R> y = CdivR(Csub(h[en - 1][en - 1], s), 2.0);
          Complex<R> q = Csqrt(Cadd(Cmul(y, y), x));
          if (y.re * q.re + y.im * q.im < 0.0) q = Cneg(q);
          s = Csub(s, Cdiv(x, Cadd(y, q)));
        }
      }
      for (int i = low; i <= en; ++i) h[i][i] = Csub(h[i][i], s);
      t = Cadd(t, s);
      its = its + 1;

      // Look for two consecutive small subdiagonal elements.
      R xr = Cabs1(h[en - 1][en - 1]);
      R yr = Cabs1(h[en][en - 1]);
      R zr = Cabs1(h[en][en]);
      int m = l;
      for (int mm = en - 1; mm >= l + 1; --mm) {
        const R yi = yr;
        yr = Cabs1(h[mm][mm - 1]);
        const R xi = zr;
        zr = xr;
        xr = Cabs1(h[mm - 1][mm - 1]);
        if (yr <= eps * zr / yi * (zr + xr + xi)) {
          m = mm;
          break;
        }
      }
      PumpMessages();

      // Triangular decomposition h = L * R.
      for (int i = m + 1; i <= en; ++i) {
        const Complex<R> x = h[i - 1][i - 1];
        const Complex<R> y = h[i][i - 1];
        Complex<R> q;
        if (Cabs1(x) < Cabs1(y)) {
          SwapRowParts(h[i - 1], h[i], i - 1, n);
          q = Cdiv(x, y);
          w[i] = Complex<R>{R(1.0), R(0.0)};
        } else {
          q = Cdiv(y, x);
          w[i] = Complex<R>{R(-1.0), R(0.0)};
        }
        h[i][i - 1] = q;
        Complex<R>* rowi = h[i];
        const Complex<R>* rowp = h[i - 1];
        for (int j = i; j <= n; ++j) rowi[j] = Csub(rowi[j], Cmul(q, rowp[j]));
      }

      // Composition R * L = h. Step j exchanges columns j-1 and j (when the
      // decomposition exchanged rows) and adds x_j times column j to column j-1, over
      // rows 1..j of h and low..igh of z. Each row sees its steps in increasing j,
      // independently of the other rows, so the rows are worked through one at a time
      // (contiguously, and on several cores). x_j = h[j][j-1] is read and cleared first
      // (nothing before step j touches row j) and kept in h[j][j-2], below the
      // subdiagonal, which the iteration no longer uses and no row operation touches.
      Complex<R> x2 = zero;
      for (int j = m + 1; j <= en; ++j) {
        const Complex<R> x = h[j][j - 1];
        h[j][j - 1] = zero;
        if (j >= 3) {
          h[j][j - 2] = x;
        } else {
          x2 = x;
        }
      }
      const int zrows = igh - low + 1;
      const int hrows = en;
      [[maybe_unused]] const bool parallel =
          SolverParallelWorth<R>(static_cast<double>(en - m) * (hrows + zrows));
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 8) if (parallel)
#endif
      for (int r = 1; r <= hrows + zrows; ++r) {
        Complex<R>* row;
        int jstart = m + 1;
        if (r <= hrows) {
          row = h[r];
          jstart = std::max(m + 1, r);
        } else {
          row = z[low + r - hrows - 1];
        }
        for (int j = jstart; j <= en; ++j) {
          if (w[j].re > 0.0) std::swap(row[j - 1], row[j]);
          const Complex<R>& x = j >= 3 ? h[j][j - 2] : x2;
          row[j - 1] = Cadd(row[j - 1], Cmul(x, row[j]));
        }
      }
    }
  }

  // Norm of the triangular matrix, the eigenvalues standing for its diagonal.
  R norm(0.0);
  for (int i = 1; i <= n; ++i) {
    norm = norm + Cabs1(w[i]);
    for (int j = i + 1; j <= n; ++j) norm = norm + Cabs1(h[i][j]);
  }
  // Replacement of a zero denominator; with a zero norm the precision's epsilon.
  const R tiny = norm == 0.0 ? R(eps) : R(eps * norm);

  // Back substitution for the vectors of the upper triangular matrix.
  for (int en2 = n; en2 >= 2; --en2) {
    const Complex<R> x = w[en2];
    for (int i = en2 - 1; i >= 1; --i) {
      Complex<R> q = h[i][en2];
      const Complex<R>* rowi = h[i];
      for (int j = i + 1; j <= en2 - 1; ++j) q = Cadd(q, Cmul(rowi[j], h[j][en2]));
      Complex<R> y = Csub(x, w[i]);
      if (CisZero(y)) y = Complex<R>{tiny, R(0.0)};
      h[i][en2] = Cdiv(q, y);
    }
  }
  PumpMessages();

  // Vectors of the isolated eigenvalues.
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= igh) continue;
    for (int j = i + 1; j <= n; ++j) z[i][j] = h[i][j];
  }

  // Multiply by the transformation matrix: the vectors of the full matrix,
  // z[i][j] += sum over k of z[i][k] h[k][j], for j from n down (so the z[i][k], k < j,
  // are still the old ones). Rows are independent; a few rows at a time share each
  // column of h.
  constexpr int kChunk = 8;
  const int zrows = igh - low + 1;
  const int chunks = zrows > 0 ? (zrows + kChunk - 1) / kChunk : 0;
  [[maybe_unused]] const bool parallel =
      chunks > 1 && SolverParallelWorth<R>(0.5 * zrows * static_cast<double>(n) * n);
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
#endif
  for (int c = 0; c < chunks; ++c) {
    const int i0 = low + c * kChunk;
    const int nb = std::min(kChunk, igh - i0 + 1);
    Complex<R> acc[kChunk];
    for (int j = n; j >= low; --j) {
      const int mlim = std::min(j - 1, igh);
      for (int b = 0; b < nb; ++b) acc[b] = zero;
      for (int k = low; k <= mlim; ++k) {
        const Complex<R> hkj = h[k][j];
        for (int b = 0; b < nb; ++b) acc[b] = Cadd(acc[b], Cmul(z[i0 + b][k], hkj));
      }
      for (int b = 0; b < nb; ++b) z[i0 + b][j] = Cadd(z[i0 + b][j], acc[b]);
    }
  }
  return 0;
}

template <class R>
void CBalanceBack(Complex<R>** z, int n, int low, int igh, const R* scale) {
  for (int i = low; i <= igh; ++i) {
    const R s = scale[i];
    Complex<R>* row = z[i];
    for (int j = 1; j <= n; ++j) row[j] = RCmul(s, row[j]);
  }
  for (int i = low - 1; i >= 1; --i) {
    const int k = ToIndex(scale[i]);
    if (k != i) SwapRowParts(z[i], z[k], 1, n);
  }
  for (int i = igh + 1; i <= n; ++i) {
    const int k = ToIndex(scale[i]);
    if (k != i) SwapRowParts(z[i], z[k], 1, n);
  }
}

#define NIMBREL_EIGEN_INSTANTIATE(R)                                                  \
  template void CBalance<R>(Complex<R>**, int, int&, int&, R*);                       \
  template void CBalanceExchange<R>(Complex<R>**, int, int, int, int, int);           \
  template void CHessenberg<R>(Complex<R>**, int, int, int, R*);                      \
  template int CEigenLR<R>(Complex<R>**, int, int, int, const R*, Complex<R>*,        \
                           Complex<R>**);                                             \
  template void CBalanceBack<R>(Complex<R>**, int, int, int, const R*);
NIMBREL_EIGEN_INSTANTIATE(double)
NIMBREL_EIGEN_INSTANTIATE(dd_real)
NIMBREL_EIGEN_INSTANTIATE(qd_real)
