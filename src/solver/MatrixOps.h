// Dense complex matrix operations on the solver's 1-based matrices: zeroing, copies and
// identity blocks, block products, the LU factorisation behind CLUDecomp and the solve
// behind CLUBackSub. (The coupled-wave cores use them through DenseOps.h in the extended
// precisions.)
//
// The products and solves keep the arithmetic of the plain loops exactly: every element
// receives its terms one complex multiply and one add (or subtract) at a time, in
// increasing order of the inner index, starting from the element's current value. They
// only walk memory in tiles (a tile of Y is reused by many rows, several terms are added
// to an element while it sits in a register), so their results are bit for bit those of the plain loops, of
// Crout's column-by-column factorisation, and of one core.
// (The 64-bit terms are formed two lanes at a time as x.re y.re + (-x.im) y.im, which is
// x.re y.re - x.im y.im in every bit; only the sign of a NaN, which C++ leaves open
// anyway, may differ.)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "solver/Complex.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The inner loops take the arithmetic of Complex.h inline, also in the extended types,
// whose operations the compiler would otherwise call out of line there.
#if defined(__GNUC__)
#define NIMBREL_MATOPS_FLATTEN [[gnu::flatten]]
#else
#define NIMBREL_MATOPS_FLATTEN
#endif

namespace matops {

template <class R>
inline Complex<R> Zero() {
  return Complex<R>{R(0.0), R(0.0)};
}

// m[r0+i][c0+j] = 0 for i = 1..nr, j = 1..nc.
template <class R>
void SetZero(Complex<R>** m, int r0, int c0, int nr, int nc) {
  for (int i = 1; i <= nr; ++i) {
    Complex<R>* row = m[r0 + i] + c0;
    for (int j = 1; j <= nc; ++j) row[j] = Zero<R>();
  }
}

// D[dr+i][dc+j] = S[sr+i][sc+j] for i, j = 1..n.
template <class R>
void CopyBlock(int n, Complex<R>** D, int dr, int dc, Complex<R>** S, int sr, int sc) {
  for (int i = 1; i <= n; ++i) {
    Complex<R>* d = D[dr + i] + dc;
    const Complex<R>* s = S[sr + i] + sc;
    for (int j = 1; j <= n; ++j) d[j] = s[j];
  }
}

// m[1..n][1..n] = identity.
template <class R>
void SetIdentity(Complex<R>** m, int n) {
  SetZero(m, 0, 0, n, n);
  for (int i = 1; i <= n; ++i) m[i][i] = Complex<R>{R(1.0), R(0.0)};
}

namespace detail {

// d[j] = ((((d[j] op x0 y0[j]) op x1 y1[j]) op x2 y2[j]) op x3 y3[j]), j = 1..n, op being
// + (kSub false) or - (kSub true), each product formed as Cmul forms it.
template <bool kSub, class R>
NIMBREL_MATOPS_FLATTEN inline void RowUpdate4(int n, Complex<R>* d, const Complex<R>* x,
                                              const Complex<R>* y0, const Complex<R>* y1,
                                              const Complex<R>* y2, const Complex<R>* y3) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<R, double>) {
    // (re, im) pairs; x re broadcast, and (-x.im, x.im) against the swapped y: the real
    // part is x.re*y.re + (-(x.im*y.im)) = x.re*y.re - x.im*y.im, the imaginary part
    // x.re*y.im + x.im*y.re, as Cmul forms them.
    const __m128d a0 = _mm_set1_pd(x[0].re), b0 = _mm_set_pd(x[0].im, -x[0].im);
    const __m128d a1 = _mm_set1_pd(x[1].re), b1 = _mm_set_pd(x[1].im, -x[1].im);
    const __m128d a2 = _mm_set1_pd(x[2].re), b2 = _mm_set_pd(x[2].im, -x[2].im);
    const __m128d a3 = _mm_set1_pd(x[3].re), b3 = _mm_set_pd(x[3].im, -x[3].im);
    double* dp = reinterpret_cast<double*>(d + 1);
    const double* p0 = reinterpret_cast<const double*>(y0 + 1);
    const double* p1 = reinterpret_cast<const double*>(y1 + 1);
    const double* p2 = reinterpret_cast<const double*>(y2 + 1);
    const double* p3 = reinterpret_cast<const double*>(y3 + 1);
    auto term = [](__m128d a, __m128d b, __m128d y) {
      return _mm_add_pd(_mm_mul_pd(a, y), _mm_mul_pd(b, _mm_shuffle_pd(y, y, 1)));
    };
    auto apply = [](__m128d acc, __m128d t) {
      if constexpr (kSub)
        return _mm_sub_pd(acc, t);
      else
        return _mm_add_pd(acc, t);
    };
    for (int j = 0; j < n; ++j) {
      __m128d acc = _mm_loadu_pd(dp + 2 * j);
      acc = apply(acc, term(a0, b0, _mm_loadu_pd(p0 + 2 * j)));
      acc = apply(acc, term(a1, b1, _mm_loadu_pd(p1 + 2 * j)));
      acc = apply(acc, term(a2, b2, _mm_loadu_pd(p2 + 2 * j)));
      acc = apply(acc, term(a3, b3, _mm_loadu_pd(p3 + 2 * j)));
      _mm_storeu_pd(dp + 2 * j, acc);
    }
    return;
  }
#endif
  for (int j = 1; j <= n; ++j) {
    Complex<R> acc = d[j];
    if constexpr (kSub) {
      acc = Csub(acc, Cmul(x[0], y0[j]));
      acc = Csub(acc, Cmul(x[1], y1[j]));
      acc = Csub(acc, Cmul(x[2], y2[j]));
      acc = Csub(acc, Cmul(x[3], y3[j]));
    } else {
      acc = Cadd(acc, Cmul(x[0], y0[j]));
      acc = Cadd(acc, Cmul(x[1], y1[j]));
      acc = Cadd(acc, Cmul(x[2], y2[j]));
      acc = Cadd(acc, Cmul(x[3], y3[j]));
    }
    d[j] = acc;
  }
}

// d[j] = d[j] op x * y[j], j = 1..n.
template <bool kSub, class R>
NIMBREL_MATOPS_FLATTEN inline void RowUpdate1(int n, Complex<R>* d, const Complex<R>& x,
                                              const Complex<R>* y) {
  if constexpr (kSub) {
    for (int j = 1; j <= n; ++j) d[j] = Csub(d[j], Cmul(x, y[j]));
  } else {
    for (int j = 1; j <= n; ++j) d[j] = Cadd(d[j], Cmul(x, y[j]));
  }
}

// The element loop of ProductAdd and ProductSub over tiles.
template <bool kSub, class R>
NIMBREL_MATOPS_FLATTEN void ProductUpdate(int nr, int nk, int nc, Complex<R>** D, int dr, int dc,
                                          Complex<R>** X, int xr, int xc, Complex<R>** Y, int yr,
                                          int yc) {
  if (nr <= 0 || nk <= 0 || nc <= 0) return;
  // A tile of Y (kTileK rows by kTileJ columns) stays in the core's cache while every
  // row of the block passes over it.
  constexpr int kTileK = std::is_same_v<R, double> ? 64 : 32;
  constexpr int kTileJ = std::is_same_v<R, double> ? 128 : 64;
  constexpr int kRowBlock = 32;
  const int nBlocks = (nr + kRowBlock - 1) / kRowBlock;
  [[maybe_unused]] const bool parallel =
      SolverParallelWorth<R>(static_cast<double>(nr) * nk * nc) && nBlocks > 1;
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
  for (int b = 0; b < nBlocks; ++b) {
    const int i0 = b * kRowBlock + 1;
    const int i1 = std::min(nr, i0 + kRowBlock - 1);
    for (int j0 = 1; j0 <= nc; j0 += kTileJ) {
      const int nj = std::min(kTileJ, nc - j0 + 1);
      for (int k0 = 1; k0 <= nk; k0 += kTileK) {
        const int k1 = std::min(nk, k0 + kTileK - 1);
        for (int i = i0; i <= i1; ++i) {
          Complex<R>* d = D[dr + i] + dc + j0 - 1;
          const Complex<R>* x = X[xr + i] + xc;
          int k = k0;
          for (; k + 3 <= k1; k += 4) {
            RowUpdate4<kSub>(nj, d, x + k, Y[yr + k] + yc + j0 - 1, Y[yr + k + 1] + yc + j0 - 1,
                             Y[yr + k + 2] + yc + j0 - 1, Y[yr + k + 3] + yc + j0 - 1);
          }
          for (; k <= k1; ++k) RowUpdate1<kSub>(nj, d, x[k], Y[yr + k] + yc + j0 - 1);
        }
      }
    }
  }
}

}  // namespace detail

// D[dr+i][dc+j] += sum over k = 1..nk of X[xr+i][xc+k] * Y[yr+k][yc+j], for i = 1..nr and
// j = 1..nc, the terms of every element added one by one in increasing k. D must not
// overlap X or Y. With D zeroed first this is the plain product.
template <class R>
void ProductAdd(int nr, int nk, int nc, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr,
                int xc, Complex<R>** Y, int yr, int yc) {
  detail::ProductUpdate<false>(nr, nk, nc, D, dr, dc, X, xr, xc, Y, yr, yc);
}

// The same with every term subtracted.
template <class R>
void ProductSub(int nr, int nk, int nc, Complex<R>** D, int dr, int dc, Complex<R>** X, int xr,
                int xc, Complex<R>** Y, int yr, int yc) {
  detail::ProductUpdate<true>(nr, nk, nc, D, dr, dc, X, xr, xc, Y, yr, yc);
}

// Crout LU factorisation with implicit partial pivoting, in place on a[1..n][1..n] (the
// body of CLUDecomp): the pivots, row exchanges, pivot records (indx, whole numbers in
// the real type), row scales (vv) and numbers of Crout's column-by-column form, bit for
// bit; a later row wins a tie of scaled pivot candidates, and an exactly zero pivot
// becomes the precision's tiny pivot. Every element receives its subtractions
// a[i][k] -= a[i][j] a[j][k] in increasing j, as in Crout's form (where column k is
// completed just before its pivot is chosen); they are only applied a panel of columns
// at a time: the panel's columns are brought up to date one after another (each complete
// before its pivot is chosen), then the rows of the panel to the right of it, then
// everything below and to the right at once in tiles. Drains the message queue on entry
// (and nowhere else). Returns the number of zero pivots it replaced (0 for a matrix that
// is regular in the precision's arithmetic).
template <class R>
NIMBREL_MATOPS_FLATTEN int LUDecompose(Complex<R>** a, int n, R* indx, R* vv) {
  PumpMessages();
  int replaced = 0;
  for (int i = 1; i <= n; ++i) {
    R big(0.0);
    const Complex<R>* row = a[i];
    for (int j = 1; j <= n; ++j) {
      const R temp = Cabs(row[j]);
      if (temp > big) big = temp;
    }
    vv[i] = big == 0.0 ? R(1.0) : R(1.0 / big);
  }
  constexpr int kPanel = 32;
  for (int j0 = 1; j0 <= n; j0 += kPanel) {
    const int j1 = std::min(n, j0 + kPanel - 1);
    for (int j = j0; j <= j1; ++j) {
      // Column j receives the terms of the panel's earlier columns (rows in increasing
      // order, so that a[jp][j] is complete before row jp's term is used below it).
      if (j > j0) {
        for (int i = j0 + 1; i <= n; ++i) {
          Complex<R>* ri = a[i];
          const int last = std::min(i - 1, j - 1);
          Complex<R> v = ri[j];
          for (int jp = j0; jp <= last; ++jp) v = Csub(v, Cmul(ri[jp], a[jp][j]));
          ri[j] = v;
        }
      }
      R big(0.0);
      int imax = j;
      for (int i = j; i <= n; ++i) {
        const R dum = vv[i] * Cabs(a[i][j]);
        if (dum >= big) {
          big = dum;
          imax = i;
        }
      }
      if (imax != j) {
        Complex<R>* ri = a[imax];
        Complex<R>* rj = a[j];
        for (int k = 1; k <= n; ++k) std::swap(ri[k], rj[k]);
        std::swap(vv[imax], vv[j]);
      }
      indx[j] = R(static_cast<double>(imax));
      if (CisZero(a[j][j])) {
        a[j][j] = Complex<R>{R(RealTraits<R>::kZeroPivot), R(0.0)};
        ++replaced;
      }
      if (j == n) break;
      const Complex<R> dum = Cdiv(Complex<R>{R(1.0), R(0.0)}, a[j][j]);
      for (int i = j + 1; i <= n; ++i) a[i][j] = Cmul(a[i][j], dum);
    }
    if (j1 == n) break;
    // The panel's rows right of the panel, row after row.
    const int nc = n - j1;
    {
      constexpr int kChunk = 256;
      const int nChunks = (nc + kChunk - 1) / kChunk;
      [[maybe_unused]] const bool parallel =
          SolverParallelWorth<R>(0.5 * kPanel * kPanel * static_cast<double>(nc)) && nChunks > 1;
#pragma omp parallel for schedule(static) if (parallel)
      for (int ch = 0; ch < nChunks; ++ch) {
        const int k0 = j1 + ch * kChunk;  // columns k0+1 .. k0+len
        const int len = std::min(kChunk, n - k0);
        for (int r = j0 + 1; r <= j1; ++r) {
          Complex<R>* d = a[r] + k0;
          for (int jp = j0; jp < r; ++jp) detail::RowUpdate1<true>(len, d, a[r][jp], a[jp] + k0);
        }
      }
    }
    // Everything below and right of the panel.
    ProductSub(n - j1, j1 - j0 + 1, nc, a, j1, j1, a, j1, j0 - 1, a, j0 - 1, j1);
  }
  return replaced;
}

namespace detail {

// sum[c] -= ai[j] * out[j][off + c] for j = j0..j1 in increasing j, c = 1..nb.
template <class R>
inline void SubtractRows(const Complex<R>* ai, int j0, int j1, Complex<R>** out, int off, int nb,
                         Complex<R>* sum) {
  int j = j0;
  for (; j + 3 <= j1; j += 4)
    RowUpdate4<true>(nb, sum, ai + j, out[j] + off, out[j + 1] + off, out[j + 2] + off,
                     out[j + 3] + off);
  for (; j <= j1; ++j) RowUpdate1<true>(nb, sum, ai[j], out[j] + off);
}

// LUSolve on the vector whose element i is b(i).
template <class R, class B>
NIMBREL_MATOPS_FLATTEN void LUSolveAt(Complex<R>** a, int n, const R* indx, B&& b) {
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = ToIndex(indx[i]);
    Complex<R> sum = b(ip);
    b(ip) = b(i);
    if (ii != 0) {
      const Complex<R>* row = a[i];
      for (int j = ii; j <= i - 1; ++j) sum = Csub(sum, Cmul(row[j], b(j)));
    } else if (Cabs(sum) != 0.0) {
      ii = i;
    }
    b(i) = sum;
  }
  for (int i = n; i >= 1; --i) {
    Complex<R> sum = b(i);
    const Complex<R>* row = a[i];
    for (int j = i + 1; j <= n; ++j) sum = Csub(sum, Cmul(row[j], b(j)));
    b(i) = Cdiv(sum, row[i]);
  }
}

}  // namespace detail

// Solves with the factors of LUDecompose (a, indx) for one right-hand side b[1..n], the
// solution replacing it: the forward substitution with the row exchanges, started at the
// first place whose sum is non-zero (the places before it are skipped), then the back
// substitution, every sum taking its terms in increasing order of the inner index.
template <class R>
void LUSolve(Complex<R>** a, int n, const R* indx, Complex<R>* b) {
  detail::LUSolveAt(a, n, indx, [b](int i) -> Complex<R>& { return b[i]; });
}

}  // namespace matops
