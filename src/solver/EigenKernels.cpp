// Balancing, unitary Hessenberg reduction, shifted QR iteration and back-transformation
// of a general complex matrix (balancing with radix 2; Householder reduction; the
// single-shift complex QR iteration with Wilkinson shifts and deflation; triangular
// eigenvectors by back substitution, carried back by the accumulated unitary Q).
#include "solver/Alloc.h"
#include "solver/EigenKernels.h"

#include "solver/MessagePump.h"
#include "solver/Parallel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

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

// ---- Householder reflectors of the Hessenberg reduction ---------------------------
//
// Step m (low < m < igh) of the reduction uses P_m = I - tau_m v v^H with v_m = 1 and
// v_i (m < i <= igh) kept in a[i][m-1], below the subdiagonal; tau_m (real, 0 for no
// reflection) is kept in intv[m]. P_m is Hermitian and unitary, and Q = P_(low+1) ...
// P_(igh-1) carries the Hessenberg form H into the balanced matrix: B = Q H Q^H.

namespace {

// The reflector vector of step m, v[m..igh], into v (v[m] = 1).
template <class R>
void ReflectorVector(Complex<R>** a, int m, int igh, Complex<R>* v) {
  v[m] = Complex<R>{R(1.0), R(0.0)};
  for (int i = m + 1; i <= igh; ++i) v[i] = a[i][m - 1];
}

// Rows m..igh, columns c0..c1 of x times P (= I - tau v v^H) from the left. Columns are
// independent; each is computed in the same order on any number of cores.
template <class R>
void ReflectLeft(Complex<R>** x, int m, int igh, int c0, int c1, const R& tau,
                 const Complex<R>* v) {
  constexpr int kChunk = 32;
  const int cols = c1 - c0 + 1;
  if (cols <= 0) return;
  const int chunks = (cols + kChunk - 1) / kChunk;
  [[maybe_unused]] const bool parallel =
      chunks > 1 && SolverParallelWorth<R>(2.0 * (igh - m + 1) * static_cast<double>(cols));
  ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
  for (int c = 0; c < chunks; ++c) failure.Run(c, [&] {
    const int j0 = c0 + c * kChunk;
    const int nb = std::min(kChunk, c1 - j0 + 1);
    Complex<R> d[kChunk];
    for (int b = 0; b < nb; ++b) d[b] = Complex<R>{R(0.0), R(0.0)};
    for (int i = m; i <= igh; ++i) {
      const Complex<R> vc{v[i].re, -v[i].im};
      const Complex<R>* row = x[i] + j0;
      for (int b = 0; b < nb; ++b) d[b] = Cadd(d[b], Cmul(vc, row[b]));
    }
    for (int b = 0; b < nb; ++b) d[b] = RCmul(tau, d[b]);
    for (int i = m; i <= igh; ++i) {
      const Complex<R> vi = v[i];
      Complex<R>* row = x[i] + j0;
      for (int b = 0; b < nb; ++b) row[b] = Csub(row[b], Cmul(vi, d[b]));
    }
  });
  failure.Rethrow();
}

// Rows r0..r1, columns m..igh of x times P from the right (rows independent).
template <class R>
void ReflectRight(Complex<R>** x, int r0, int r1, int m, int igh, const R& tau,
                  const Complex<R>* v) {
  [[maybe_unused]] const bool parallel =
      SolverParallelWorth<R>(2.0 * (r1 - r0 + 1) * static_cast<double>(igh - m + 1));
  ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
  for (int i = r0; i <= r1; ++i) failure.Run(i, [&] {
    Complex<R>* row = x[i];
    Complex<R> d{R(0.0), R(0.0)};
    for (int j = m; j <= igh; ++j) d = Cadd(d, Cmul(row[j], v[j]));
    d = RCmul(tau, d);
    for (int j = m; j <= igh; ++j) row[j] = Csub(row[j], Cmul(d, Complex<R>{v[j].re, -v[j].im}));
  });
  failure.Rethrow();
}

// A vector of the reflector's length, one per thread, kept between calls.
template <class R>
Complex<R>* ReflectorScratch(int n) {
  thread_local ScratchArray<Complex<R>> store;
  return store.Reserve(static_cast<std::size_t>(n) + 1);
}

}  // namespace

template <class R>
void CHessenberg(Complex<R>** a, int n, int low, int igh, R* intv) {
  Complex<R>* v = ReflectorScratch<R>(n);
  for (int m = low + 1; m <= igh - 1; ++m) {
    intv[m] = R(0.0);
    // The column below the diagonal, scaled by the sum of its sizes.
    R scale(0.0), below(0.0);
    for (int i = m; i <= igh; ++i) scale = scale + Cabs1(a[i][m - 1]);
    for (int i = m + 1; i <= igh; ++i) below = below + Cabs1(a[i][m - 1]);
    // Nothing to annihilate (or nothing finite to work with): no reflection.
    if (below == 0.0 || !IsFiniteReal(scale)) continue;
    R h(0.0);
    for (int i = m; i <= igh; ++i) {
      v[i] = CdivR(a[i][m - 1], scale);
      h = h + Cnorm(v[i]);
    }
    const R g = RSqrt(h);
    const R f = Cabs(v[m]);
    const Complex<R> phase = f == 0.0 ? Complex<R>{R(1.0), R(0.0)} : CdivR(v[m], f);
    // u = x + phase g e_m takes x to -phase g e_m; v = u / u_m, tau = |u_m|^2 / (h + f g).
    const R fg = f + g;
    const Complex<R> um = RCmul(fg, phase);
    const R tau = (fg * fg) / (h + f * g);
    v[m] = Complex<R>{R(1.0), R(0.0)};
    for (int i = m + 1; i <= igh; ++i) v[i] = Cdiv(v[i], um);
    ReflectLeft(a, m, igh, m, n, tau, v);
    ReflectRight(a, 1, igh, m, igh, tau, v);
    a[m][m - 1] = RCmul(R(-(g * scale)), phase);
    for (int i = m + 1; i <= igh; ++i) a[i][m - 1] = v[i];
    intv[m] = tau;
  }
}

template <class R>
void HessenbergTransform(Complex<R>** a, int n, int low, int igh, const R* intv,
                         Complex<R>* x, bool adjoint) {
  Complex<R>* v = ReflectorScratch<R>(n);
  auto step = [&](int m) {
    const R tau = intv[m];
    if (tau == 0.0) return;
    ReflectorVector(a, m, igh, v);
    Complex<R> d{R(0.0), R(0.0)};
    for (int i = m; i <= igh; ++i) d = Cadd(d, Cmul(Complex<R>{v[i].re, -v[i].im}, x[i]));
    d = RCmul(tau, d);
    for (int i = m; i <= igh; ++i) x[i] = Csub(x[i], Cmul(v[i], d));
  };
  if (adjoint) {
    for (int m = low + 1; m <= igh - 1; ++m) step(m);
  } else {
    for (int m = igh - 1; m >= low + 1; --m) step(m);
  }
}

namespace {

// The plane rotation G = [[c, s], [-conj(s), c]] (c real) that takes (x, y) to (r, 0).
template <class R>
void RotationFor(const Complex<R>& x, const Complex<R>& y, R& c, Complex<R>& s) {
  const R ax = Cabs(x);
  const R ay = Cabs(y);
  if (ay == 0.0) {
    c = R(1.0);
    s = Complex<R>{R(0.0), R(0.0)};
    return;
  }
  if (ax == 0.0) {
    c = R(0.0);
    s = CdivR(Complex<R>{y.re, -y.im}, ay);
    return;
  }
  // nu = sqrt(|x|^2 + |y|^2), scaled against overflow.
  const R big = ax > ay ? ax : ay;
  const R rx = ax / big, ry = ay / big;
  const R nu = big * RSqrt(rx * rx + ry * ry);
  c = ax / nu;
  const Complex<R> px = CdivR(x, ax);
  s = CdivR(Cmul(px, Complex<R>{y.re, -y.im}), nu);
}

// Whether the subdiagonal element h[k][k-1] may be taken as 0 (deflation). The test of
// the small-bulge multishift QR codes (Ahues and Kressner): small against its diagonal
// neighbours, and its product with h[k-1][k] small against their separation. t is the
// shift accumulated in the diagonal, so the neighbours are compared unshifted.
template <class R>
bool Negligible(Complex<R>** h, int k, int l, int en, const Complex<R>& t, double ulp,
                double smlnum) {
  const R sub = Cabs1(h[k][k - 1]);
  if (sub <= smlnum) return true;
  const Complex<R> hkk = Cadd(h[k][k], t);
  const Complex<R> hpp = Cadd(h[k - 1][k - 1], t);
  R tst = Cabs1(hpp) + Cabs1(hkk);
  if (tst == 0.0) {
    if (k - 2 >= l) tst = tst + Cabs1(h[k - 1][k - 2]);
    if (k + 1 <= en) tst = tst + Cabs1(h[k + 1][k]);
  }
  if (!(sub <= ulp * tst)) return false;
  const R up = Cabs1(h[k - 1][k]);
  const R ab = sub > up ? sub : up;
  const R ba = sub > up ? up : sub;
  const R d = Cabs1(Csub(hpp, hkk));
  const R akk = Cabs1(hkk);
  const R aa = akk > d ? akk : d;
  const R bb = akk > d ? d : akk;
  const R s = aa + ab;
  const R lhs = ba * (ab / s);
  R rhs = ulp * (bb * (aa / s));
  if (rhs < smlnum) rhs = R(smlnum);
  return lhs <= rhs;
}

}  // namespace

template <class R>
int CEigenLR(Complex<R>** h, int n, int low, int igh, const R* intv, Complex<R>* w,
             Complex<R>** z) {
  using T = RealTraits<R>;
  const double eps = T::kEigenEps;
  // What counts as 0 outright: far below anything the iteration can resolve.
  const double smlnum = 1e-280 * (n > 0 ? n : 1) / eps;
  const Complex<R> zero{R(0.0), R(0.0)};

  // z = Q, the product of the reduction's reflectors, accumulated from the last.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) z[i][j] = zero;
    z[i][i].re = R(1.0);
  }
  {
    Complex<R>* v = ReflectorScratch<R>(n);
    for (int m = igh - 1; m >= low + 1; --m) {
      const R tau = intv[m];
      if (tau == 0.0) continue;
      ReflectorVector(h, m, igh, v);
      ReflectLeft(z, m, igh, m, igh, tau, v);
    }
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
      // Look for a negligible subdiagonal element.
      int l = low;
      for (int ll = en; ll >= low + 1; --ll) {
        if (Negligible(h, ll, low, en, t, eps, smlnum)) {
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
        // Wilkinson's shift: the eigenvalue of the trailing 2 x 2 block nearer h[en][en].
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
      PumpMessages();

      // QR decomposition of the block l..en: rotation i takes (h[i-1][i-1], h[i][i-1])
      // to (r, 0) over rows i-1 and i. Its c goes to w[i].re (scratch while iterating)
      // and its s below the subdiagonal, in h[i][i-2] (s2 for i = 2), which the
      // iteration does not use otherwise.
      Complex<R> s2 = zero;
      for (int i = l + 1; i <= en; ++i) {
        R c;
        Complex<R> sn;
        RotationFor(h[i - 1][i - 1], h[i][i - 1], c, sn);
        const Complex<R> snc{sn.re, -sn.im};
        Complex<R>* ra = h[i - 1];
        Complex<R>* rb = h[i];
        ra[i - 1] = Cadd(RCmul(c, ra[i - 1]), Cmul(sn, rb[i - 1]));
        rb[i - 1] = zero;
        for (int j = i; j <= n; ++j) {
          const Complex<R> x = ra[j];
          const Complex<R> y = rb[j];
          ra[j] = Cadd(RCmul(c, x), Cmul(sn, y));
          rb[j] = Csub(RCmul(c, y), Cmul(snc, x));
        }
        w[i] = Complex<R>{c, R(0.0)};
        if (i >= 3) {
          h[i][i - 2] = sn;
        } else {
          s2 = sn;
        }
      }

      // Composition R Q: rotation j (conjugate-transposed) on columns j-1 and j, over
      // rows 1..j of h and low..igh of z. Each row sees its rotations in increasing j,
      // independently of the other rows, so the rows are worked through one at a time
      // (contiguously, and on several cores).
      const int zrows = igh - low + 1;
      const int hrows = en;
      [[maybe_unused]] const bool parallel =
          SolverParallelWorth<R>(3.0 * (en - l) * static_cast<double>(hrows + zrows));
      ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 8) if (parallel)
#endif
      for (int r = 1; r <= hrows + zrows; ++r) failure.Run(r, [&] {
        Complex<R>* row;
        int jstart = l + 1;
        if (r <= hrows) {
          row = h[r];
          jstart = std::max(l + 1, r);
        } else {
          row = z[low + r - hrows - 1];
        }
        for (int j = jstart; j <= en; ++j) {
          const R c = w[j].re;
          const Complex<R>& sn = j >= 3 ? h[j][j - 2] : s2;
          const Complex<R> x = row[j - 1];
          const Complex<R> y = row[j];
          row[j - 1] = Cadd(RCmul(c, x), Cmul(Complex<R>{sn.re, -sn.im}, y));
          row[j] = Csub(RCmul(c, y), Cmul(sn, x));
        }
      });
      failure.Rethrow();
    }
  }

  // Norm of the triangular matrix, the eigenvalues standing for its diagonal.
  R norm(0.0);
  for (int i = 1; i <= n; ++i) {
    norm = norm + Cabs1(w[i]);
    for (int j = i + 1; j <= n; ++j) norm = norm + Cabs1(h[i][j]);
  }
  // Differences of eigenvalues smaller than this are replaced by it; with a zero norm
  // the precision's epsilon.
  const R tiny = norm == 0.0 ? R(eps) : R(eps * norm);

  // Back substitution for the vectors of the upper triangular matrix.
  for (int en2 = n; en2 >= 2; --en2) {
    const Complex<R> x = w[en2];
    for (int i = en2 - 1; i >= 1; --i) {
      Complex<R> q = h[i][en2];
      const Complex<R>* rowi = h[i];
      for (int j = i + 1; j <= en2 - 1; ++j) q = Cadd(q, Cmul(rowi[j], h[j][en2]));
      Complex<R> y = Csub(x, w[i]);
      if (Cabs1(y) < tiny) y = Complex<R>{tiny, R(0.0)};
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
  ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
#endif
  for (int c = 0; c < chunks; ++c) failure.Run(c, [&] {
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
  });
  failure.Rethrow();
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
  template void HessenbergTransform<R>(Complex<R>**, int, int, int, const R*,         \
                                       Complex<R>*, bool);                            \
  template int CEigenLR<R>(Complex<R>**, int, int, int, const R*, Complex<R>*,        \
                           Complex<R>**);                                             \
  template void CBalanceBack<R>(Complex<R>**, int, int, int, const R*);
NIMBREL_EIGEN_INSTANTIATE(double)
NIMBREL_EIGEN_INSTANTIATE(dd_real)
NIMBREL_EIGEN_INSTANTIATE(qd_real)
