// The eigen problem of the cores (LAPACK in 64 bit, the unitary kernels otherwise), the
// residual check of its eigenvectors and their refinement by inverse iteration on the
// Hessenberg form.
#include "solver/EigenRefine.h"

#include "solver/Alloc.h"
#include "solver/EigenKernels.h"
#include "solver/Lapack.h"
#include "solver/LapackGeevSteps.h"
#include "solver/MessagePump.h"
#include "solver/Parallel.h"
#include "solver/SolveCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

template <class R>
using Cx = Complex<R>;

template <class R>
inline bool IsFiniteReal(const R& x) {
  return std::isfinite(ToDouble(x));
}

// Largest column sum of |a_ij|_1.
template <class R>
R MatrixNorm1(Cx<R>** a, int n) {
  R norm(0.0);
  for (int j = 1; j <= n; ++j) {
    R s(0.0);
    for (int i = 1; i <= n; ++i) s = s + Cabs1(a[i][j]);
    if (s > norm) norm = s;
  }
  return norm;
}

// The residual size of the vector v[1..n] (see EigenvectorResidual).
template <class R>
R VectorResidual(Cx<R>** a, int n, const R& anorm, const Cx<R>& w, const Cx<R>* v) {
  R res(0.0), vn(0.0);
  for (int i = 1; i <= n; ++i) {
    const Cx<R>* row = a[i];
    Cx<R> s{R(0.0), R(0.0)};
    for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(row[k], v[k]));
    s = Csub(s, Cmul(w, v[i]));
    res = res + Cabs1(s);
    vn = vn + Cabs1(v[i]);
  }
  return res / (anorm * vn);
}

// Divides v by its largest |v_i|_1; false when that is 0 or not finite.
template <class R>
bool NormaliseMax(Cx<R>* v, int n) {
  R big(0.0);
  for (int i = 1; i <= n; ++i) {
    const R s = Cabs1(v[i]);
    if (s > big) big = s;
  }
  if (big == 0.0 || !IsFiniteReal(big)) return false;
  for (int i = 1; i <= n; ++i) v[i] = CdivR(v[i], big);
  return true;
}

// A vector of the given matrix into the coordinates of the Hessenberg form: the
// exchanges and scales of the balancing undone, then Q^H of the reduction applied.
template <class R>
void ToHessenberg(Cx<R>** hess, int n, int low, int igh, const R* scale, const R* intv,
                  Cx<R>* v) {
  for (int i = n; i >= igh + 1; --i) {
    const int k = ToIndex(scale[i]);
    if (k != i) std::swap(v[i], v[k]);
  }
  for (int i = 1; i <= low - 1; ++i) {
    const int k = ToIndex(scale[i]);
    if (k != i) std::swap(v[i], v[k]);
  }
  for (int i = low; i <= igh; ++i) v[i] = CdivR(v[i], scale[i]);
  HessenbergTransform(hess, n, low, igh, intv, v, true);
}

// The inverse of ToHessenberg: Q of the reduction, then the balancing's scales and
// exchanges (as CBalanceBack).
template <class R>
void FromHessenberg(Cx<R>** hess, int n, int low, int igh, const R* scale, const R* intv,
                    Cx<R>* v) {
  HessenbergTransform(hess, n, low, igh, intv, v, false);
  for (int i = low; i <= igh; ++i) v[i] = RCmul(scale[i], v[i]);
  for (int i = low - 1; i >= 1; --i) {
    const int k = ToIndex(scale[i]);
    if (k != i) std::swap(v[i], v[k]);
  }
  for (int i = igh + 1; i <= n; ++i) {
    const int k = ToIndex(scale[i]);
    if (k != i) std::swap(v[i], v[k]);
  }
}

// Factors H - lambda I, H the upper Hessenberg part of hess (the elements below its
// subdiagonal, the reduction's multipliers, are not read), by elimination with the
// larger of two adjacent rows as pivot: the triangular factor into u (n x n) on and
// above the diagonal, the multiplier of step k into u[k+1][k] and in flags[k].re 1 when
// step k exchanged rows k and k+1, else 0.
template <class R>
void ShiftedHessenbergFactor(Cx<R>** hess, int n, const Cx<R>& lambda, Cx<R>** u,
                             Cx<R>* flags) {
  const Cx<R> zero{R(0.0), R(0.0)};
  for (int j = 1; j <= n; ++j) u[1][j] = hess[1][j];
  u[1][1] = Csub(u[1][1], lambda);
  for (int k = 1; k <= n - 1; ++k) {
    Cx<R>* cur = u[k];
    Cx<R>* next = u[k + 1];
    const Cx<R>* src = hess[k + 1];
    for (int j = k; j <= n; ++j) next[j] = src[j];
    next[k + 1] = Csub(next[k + 1], lambda);
    flags[k] = zero;
    if (Cabs1(cur[k]) < Cabs1(next[k])) {
      for (int j = k; j <= n; ++j) std::swap(cur[j], next[j]);
      flags[k].re = R(1.0);
    }
    // Nothing to eliminate when next[k] is 0 (cur[k] is then 0 only if both were).
    const Cx<R> m = CisZero(next[k]) ? zero : Cdiv(next[k], cur[k]);
    for (int j = k + 1; j <= n; ++j) next[j] = Csub(next[j], Cmul(m, cur[j]));
    next[k] = m;
  }
}

// Solves with the factors of ShiftedHessenbergFactor, in place in x; a zero diagonal
// element of the triangular factor is replaced by tiny.
template <class R>
void ShiftedHessenbergSolve(Cx<R>** u, int n, const Cx<R>* flags, const R& tiny, Cx<R>* x) {
  for (int k = 1; k <= n - 1; ++k) {
    if (flags[k].re != 0.0) std::swap(x[k], x[k + 1]);
    x[k + 1] = Csub(x[k + 1], Cmul(u[k + 1][k], x[k]));
  }
  for (int i = n; i >= 1; --i) {
    const Cx<R>* row = u[i];
    Cx<R> s = x[i];
    for (int j = i + 1; j <= n; ++j) s = Csub(s, Cmul(row[j], x[j]));
    Cx<R> d = row[i];
    if (CisZero(d)) d = Cx<R>{tiny, R(0.0)};
    x[i] = Cdiv(s, d);
  }
}

template <class R>
R SumAbs1(const Cx<R>* v, int n) {
  R s(0.0);
  for (int i = 1; i <= n; ++i) s = s + Cabs1(v[i]);
  return s;
}

// Entries of the start vectors of the cluster step: fixed pseudo-random numbers in
// [-1, 1) (splitmix64 of the seed), the same in every precision.
inline double StartValue(std::uint64_t seed) {
  std::uint64_t x = seed + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<double>(x >> 11) * 0x1p-52 - 1.0;
}

// v[1..n] made orthogonal to the orthonormal columns c0 + 1 .. c0 + p of q (classical
// Gram-Schmidt, twice).
template <class R>
void Orthogonalise(Cx<R>** q, int n, int c0, int p, Cx<R>* v) {
  for (int pass = 0; pass < 2; ++pass)
    for (int b = c0 + 1; b <= c0 + p; ++b) {
      Cx<R> d{R(0.0), R(0.0)};
      for (int i = 1; i <= n; ++i) d = Cadd(d, Cmul(Cx<R>{q[i][b].re, -q[i][b].im}, v[i]));
      for (int i = 1; i <= n; ++i) v[i] = Csub(v[i], Cmul(d, q[i][b]));
    }
}

template <class R>
R Norm2(const Cx<R>* v, int n) {
  R s(0.0);
  for (int i = 1; i <= n; ++i) s = s + Cnorm(v[i]);
  return RSqrt(s);
}

// What is left of v[1..n], scaled to 2-norm 1, after it is made orthogonal to the
// orthonormal columns c0 + 1 .. c0 + p of q: a number from 0 (v in their span, or v 0
// or not finite) to 1. u receives the orthogonal part, scaled to 2-norm 1 when the
// result is not 0.
template <class R>
R IndependentPart(Cx<R>** q, int n, int c0, int p, const Cx<R>* v, Cx<R>* u) {
  const R size = Norm2(v, n);
  if (size == 0.0 || !IsFiniteReal(size)) return R(0.0);
  for (int i = 1; i <= n; ++i) u[i] = CdivR(v[i], size);
  Orthogonalise(q, n, c0, p, u);
  const R part = Norm2(u, n);
  if (part == 0.0 || !IsFiniteReal(part)) return R(0.0);
  for (int i = 1; i <= n; ++i) u[i] = CdivR(u[i], part);
  return part;
}

// The size of the Hessenberg form: the largest column sum of |.|_1 of its upper
// Hessenberg part.
template <class R>
R HessenbergNorm(Cx<R>** hess, int n) {
  R hnorm(0.0);
  for (int jj = 1; jj <= n; ++jj) {
    R sum(0.0);
    for (int i = 1; i <= std::min(jj + 1, n); ++i) sum = sum + Cabs1(hess[i][jj]);
    if (sum > hnorm) hnorm = sum;
  }
  return hnorm;
}

}  // namespace

template <class R>
double EigenResidualThreshold(int n) {
  return 1e3 * n * RealTraits<R>::kEps;
}

template <class R>
R EigenvectorResidual(Complex<R>** a, int n, const R& anorm, const Complex<R>& w,
                      Complex<R>** z, int j) {
  R res(0.0), zn(0.0);
  for (int i = 1; i <= n; ++i) {
    const Cx<R>* row = a[i];
    Cx<R> s{R(0.0), R(0.0)};
    for (int k = 1; k <= n; ++k) s = Cadd(s, Cmul(row[k], z[k][j]));
    s = Csub(s, Cmul(w, z[i][j]));
    res = res + Cabs1(s);
    zn = zn + Cabs1(z[i][j]);
  }
  return res / (anorm * zn);
}

namespace {

// The Hessenberg form the refinement works on, with the balancing and reduction that
// lead to it.
template <class R>
struct HessForm {
  Cx<R>** hess;
  int low;
  int igh;
  const R* scale;
  const R* intv;
};

// Per column j of z: the residual sum |orig z_j - w_j z_j|_1 into acc[j].re and the
// size sum |z_j|_1 into acc[j].im. work: n x n, destroyed.
template <class R>
void ResidualSums(Cx<R>** orig, int n, const Cx<R>* w, Cx<R>** z, Cx<R>** work, Cx<R>* acc) {
  // The product orig z into work (rows independent, the sums over k in increasing
  // order), then per column the sums of |.|_1.
  const Cx<R> zero{R(0.0), R(0.0)};
  [[maybe_unused]] const bool parallel = SolverParallelWorth<R>(1.0 * n * n * n);
  ParallelFailure failure;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
  for (int i = 1; i <= n; ++i) failure.Run(i, [&] {
    Cx<R>* p = work[i];
    const Cx<R>* row = orig[i];
    for (int j = 1; j <= n; ++j) p[j] = zero;
    for (int k = 1; k <= n; ++k) {
      const Cx<R> aik = row[k];
      const Cx<R>* zk = z[k];
      for (int j = 1; j <= n; ++j) p[j] = Cadd(p[j], Cmul(aik, zk[j]));
    }
  });
  failure.Rethrow();
  for (int j = 1; j <= n; ++j) acc[j] = zero;
  for (int i = 1; i <= n; ++i) {
    const Cx<R>* p = work[i];
    const Cx<R>* zi = z[i];
    for (int j = 1; j <= n; ++j) {
      acc[j].re = acc[j].re + Cabs1(Csub(p[j], Cmul(w[j], zi[j])));
      acc[j].im = acc[j].im + Cabs1(zi[j]);
    }
  }
}

// The refinement proper, with the residual sums of ResidualSums in workVec[2n+1..3n].
// form() gives the Hessenberg form; it is asked for only when a vector needs work.
template <class R, class Form>
int RefineWithSums(Cx<R>** orig, Form&& form, int n, const Cx<R>* w, Cx<R>** z,
                   Cx<R>** work, Cx<R>* workVec) {
  const R anorm = MatrixNorm1(orig, n);
  if (anorm == 0.0 || !IsFiniteReal(anorm)) return 0;
  const double threshold = EigenResidualThreshold<R>(n);
  Cx<R>* x = workVec;            // [1..n]: the iterate, Hessenberg coordinates
  Cx<R>* v = workVec + n;        // [1..n]: the iterate, the given matrix's coordinates
  const Cx<R>* acc = workVec + 2 * n;  // [1..n]: the residual sums
  const Cx<R> zero{R(0.0), R(0.0)};

  // The size of the Hessenberg form, for the residuals of the iterates, and what
  // replaces a zero pivot.
  R hnorm(-1.0), tiny(0.0);
  constexpr int kMaxSteps = 6;

  int replaced = 0;
  for (int j = 1; j <= n; ++j) {
    const R before = acc[j].re / (anorm * acc[j].im);  // not finite for a zero column
    if (IsFiniteReal(before) && before <= threshold) continue;
    const HessForm<R>& f = form();
    Cx<R>** hess = f.hess;
    const int low = f.low, igh = f.igh;
    const R* scale = f.scale;
    const R* intv = f.intv;
    if (hnorm < 0.0) {
      hnorm = HessenbergNorm(hess, n);
      tiny = RealTraits<R>::kEps * hnorm;
    }
    // Inverse iteration on the Hessenberg form, from the vector found. The residual of
    // an iterate there is known from the step: (H - w I) x_new = x_old / |y|, y the
    // solution before scaling. Steps go on while they at least halve it (what is left
    // then is the error of the eigenvalue itself, which no step removes).
    for (int i = 1; i <= n; ++i) x[i] = z[i][j];
    ToHessenberg(hess, n, low, igh, scale, intv, x);
    if (!NormaliseMax(x, n))
      for (int i = 1; i <= n; ++i) x[i] = Cx<R>{R(1.0), R(0.0)};
    ShiftedHessenbergFactor(hess, n, w[j], work, v);
    bool ok = true;
    R previous(0.0);
    for (int it = 0; it < kMaxSteps; ++it) {
      const R oldSize = SumAbs1(x, n);
      ShiftedHessenbergSolve(work, n, v, tiny, x);
      R big(0.0);
      for (int i = 1; i <= n; ++i)
        if (Cabs1(x[i]) > big) big = Cabs1(x[i]);
      if (big == 0.0 || !IsFiniteReal(big)) {
        ok = false;
        break;
      }
      for (int i = 1; i <= n; ++i) x[i] = CdivR(x[i], big);
      const R rh = oldSize / (big * hnorm * SumAbs1(x, n));
      if (rh <= 0.01 * threshold || (it > 0 && rh > 0.5 * previous)) break;
      previous = rh;
    }
    if (!ok) continue;
    // Back in the coordinates of the given matrix, checked there; taken over only when
    // better than the vector found.
    for (int i = 1; i <= n; ++i) v[i] = x[i];
    FromHessenberg(hess, n, low, igh, scale, intv, v);
    const R r = VectorResidual(orig, n, anorm, w[j], v);
    if (!IsFiniteReal(r) || (IsFiniteReal(before) && !(r < before))) continue;
    // Keep the scale and phase of the vector it replaces: v times (v^H z_j)/(v^H v).
    Cx<R> num = zero;
    R den(0.0);
    for (int i = 1; i <= n; ++i) {
      const Cx<R> vc{v[i].re, -v[i].im};
      num = Cadd(num, Cmul(vc, z[i][j]));
      den = den + Cnorm(v[i]);
    }
    Cx<R> c = CdivR(num, den);
    if (CisZero(c) || !IsFiniteReal(c.re) || !IsFiniteReal(c.im)) c = Cx<R>{R(1.0), R(0.0)};
    for (int i = 1; i <= n; ++i) z[i][j] = Cmul(c, v[i]);
    ++replaced;
  }
  return replaced;
}

}  // namespace

template <class R>
int RefineEigenvectors(Complex<R>** orig, Complex<R>** hess, int n, int low, int igh,
                       const R* scale, const R* intv, const Complex<R>* w, Complex<R>** z,
                       Complex<R>** work, Complex<R>* workVec) {
  ResidualSums(orig, n, w, z, work, workVec + 2 * n);
  const HessForm<R> f{hess, low, igh, scale, intv};
  return RefineWithSums(orig, [&]() -> const HessForm<R>& { return f; }, n, w, z, work,
                        workVec);
}

template <class R>
double EigenClusterTolerance() {
  return std::sqrt(RealTraits<R>::kEps);
}

double EigenClusterIndependence() { return 1e-3; }

namespace {

// The cluster step; form() gives the Hessenberg form, asked for only when a cluster's
// vectors have to be recomputed.
template <class R, class Form>
int SeparateWithForm(Cx<R>** orig, Form&& form, int n, const Cx<R>* w, Cx<R>** z,
                     Cx<R>** work, Cx<R>* workVec) {
  if (n < 2) return 0;
  const R anorm = MatrixNorm1(orig, n);
  if (anorm == 0.0 || !IsFiniteReal(anorm)) return 0;
  const R tolW = EigenClusterTolerance<R>() * anorm;
  const double minPart = EigenClusterIndependence();
  const double threshold = EigenResidualThreshold<R>(n);
  const double maxSpread = 1.0 / std::sqrt(RealTraits<R>::kEps);
  auto near = [&](int i, int j) { return Cabs1(Csub(w[i], w[j])) <= tolW; };
  auto size = [&](int i) {
    R big(0.0);
    for (int r = 1; r <= n; ++r) big = std::max(big, Cabs1(z[r][i]));
    return big;
  };

  Cx<R>** lu = work;           // columns 1..n: the factors of H - sigma I
  const int q0 = n;            // columns n+1..2n: orthonormal basis of the accepted vectors
  Cx<R>* x = workVec;          // [1..n]: the iterate in Hessenberg coordinates
  Cx<R>* flags = workVec + n;  // [1..n]: the factors' row exchanges
  Cx<R>* v = workVec + 2 * n;  // [1..n]: the iterate in the given matrix's coordinates

  R hnorm(-1.0);  // the size of the Hessenberg form, once needed
  int replaced = 0;
  for (int j = 1; j <= n; ++j) {
    // j leads a cluster when no eigenvalue before it is near w_j; the members are j and
    // the later eigenvalues near w_j.
    bool leader = true;
    for (int i = 1; i < j && leader; ++i) leader = !near(i, j);
    if (!leader) continue;
    int members = 0;
    R smallest(-1.0), largest(0.0);
    for (int i = j; i <= n; ++i) {
      if (!near(i, j)) continue;
      ++members;
      const R s = size(i);
      if (smallest < 0.0 || s < smallest) smallest = s;
      if (s > largest) largest = s;
    }
    if (members < 2) continue;
    // Sizes far apart are a mark of the LR method's division by the difference of two
    // equal eigenvalues, as are dependent vectors; either makes the cluster degenerate.
    bool degenerate = !(largest <= maxSpread * smallest);

    // The members in turn: a vector of which at least minPart is left when it is made
    // orthogonal to the accepted ones is accepted as it is; the others are recomputed.
    int p = 0;
    for (int i = j; i <= n; ++i) {
      if (!near(i, j)) continue;
      for (int r = 1; r <= n; ++r) v[r] = z[r][i];
      const R part = IndependentPart(work, n, q0, p, v, x);
      if (part >= minPart) {
        ++p;
        for (int r = 1; r <= n; ++r) work[r][q0 + p] = x[r];
        continue;
      }
      degenerate = true;
      const HessForm<R>& f = form();
      Cx<R>** hess = f.hess;
      const int low = f.low, igh = f.igh;
      const R* scale = f.scale;
      const R* intv = f.intv;
      if (hnorm < 0.0) hnorm = HessenbergNorm(hess, n);
      const R oldRes = VectorResidual(orig, n, anorm, w[i], v);  // not finite for 0
      // Inverse iteration on the Hessenberg form with the shift a little beside w_i:
      // far enough (1e3 n eps of the norm) for the cluster's eigenvalues, which rounding
      // sets apart by far less, to be amplified alike, so that the iterate keeps its
      // direction among their vectors, and close enough for all other components to
      // fade. It starts from a fixed pseudo-random vector made orthogonal to the
      // accepted vectors, and is made so again after each step but the last; the last
      // step takes out what that brought in from the accepted vectors' own errors. Two
      // start vectors are tried.
      const Cx<R> sigma{w[i].re + threshold * hnorm, w[i].im};
      ShiftedHessenbergFactor(hess, n, sigma, lu, flags);
      const R tiny = RealTraits<R>::kEps * hnorm;
      constexpr int kSteps = 3;
      for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t seed = (static_cast<std::uint64_t>(i) << 32) + 2u * n * attempt;
        for (int r = 1; r <= n; ++r)
          v[r] = Cx<R>{R(StartValue(seed + 2 * r)), R(StartValue(seed + 2 * r + 1))};
        Orthogonalise(work, n, q0, p, v);
        bool ok = true;
        for (int step = 0; step < kSteps && ok; ++step) {
          for (int r = 1; r <= n; ++r) x[r] = v[r];
          ToHessenberg(hess, n, low, igh, scale, intv, x);
          ok = NormaliseMax(x, n);
          if (!ok) break;
          ShiftedHessenbergSolve(lu, n, flags, tiny, x);
          ok = NormaliseMax(x, n);
          if (!ok) break;
          for (int r = 1; r <= n; ++r) v[r] = x[r];
          FromHessenberg(hess, n, low, igh, scale, intv, v);
          if (step + 1 < kSteps) Orthogonalise(work, n, q0, p, v);
          ok = NormaliseMax(v, n);
        }
        if (!ok) continue;
        // Taken over when its residual passes (or is no worse than the old one's) and
        // it is independent of the accepted vectors; then it joins them.
        const R res = VectorResidual(orig, n, anorm, w[i], v);
        if (!IsFiniteReal(res)) continue;
        if (res > threshold && !(IsFiniteReal(oldRes) && res <= oldRes)) continue;
        if (!(IndependentPart(work, n, q0, p, v, x) >= minPart)) continue;
        for (int r = 1; r <= n; ++r) z[r][i] = v[r];
        ++replaced;
        ++p;
        for (int r = 1; r <= n; ++r) work[r][q0 + p] = x[r];
        break;
      }
    }
    // All vectors of a degenerate cluster with the largest |.|_1 1, as the recomputed
    // ones are: the LR method's vectors there may be larger than the others by powers
    // of 1/eps, and columns of such sizes spoil the row-scaled elimination of the
    // boundary matrices the solvers build from them.
    if (!degenerate) continue;
    for (int i = j; i <= n; ++i) {
      if (!near(i, j)) continue;
      for (int r = 1; r <= n; ++r) v[r] = z[r][i];
      if (!NormaliseMax(v, n)) continue;
      for (int r = 1; r <= n; ++r) z[r][i] = v[r];
    }
  }
  return replaced;
}

}  // namespace

template <class R>
int SeparateClusteredEigenvectors(Complex<R>** orig, Complex<R>** hess, int n, int low,
                                  int igh, const R* scale, const R* intv,
                                  const Complex<R>* w, Complex<R>** z, Complex<R>** work,
                                  Complex<R>* workVec) {
  const HessForm<R> f{hess, low, igh, scale, intv};
  return SeparateWithForm(orig, [&]() -> const HessForm<R>& { return f; }, n, w, z, work,
                          workVec);
}

namespace {

// The eigen problem of a (order n, not changed) by LAPACK: dgeev when every element is
// real, zgeev otherwise; eigenvalues into w[1..n], eigenvectors (2-norm 1) into the
// columns of z, and the residual sums of ResidualSums into acc[1..n] (from one BLAS
// product). Failed when a holds a non-finite element or LAPACK did not converge; z is
// then not written. The column-by-column copies LAPACK works on are kept per thread
// between calls (three complex n x n arrays). The drivers' steps are made one by one with
// the stop test (DrainAndTestStop) between them: Stopped when it said yes.
enum class LapackResult { Done, Failed, Stopped };

LapackResult LapackEigen(Cx<double>** a, int n, Cx<double>* w, Cx<double>** z,
                         Cx<double>* acc) {
  if (n < 1) return LapackResult::Failed;
  bool real = true;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (!std::isfinite(a[i][j].re) || !std::isfinite(a[i][j].im))
        return LapackResult::Failed;
      if (a[i][j].im != 0.0) real = false;
    }
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  thread_local ScratchArray<double> orig, work2, vecs, lwk, small;
  double* ac = orig.Reserve(2 * nn);  // a, column by column
  double* const work = work2.Reserve(2 * nn);
  double* const sm = small.Reserve(4 * static_cast<std::size_t>(n));
  for (int j = 1; j <= n; ++j) {
    double* col = ac + 2 * static_cast<std::size_t>(j - 1) * n;
    for (int i = 1; i <= n; ++i) {
      col[2 * (i - 1)] = a[i][j].re;
      col[2 * (i - 1) + 1] = a[i][j].im;
    }
  }
  double* v = vecs.Reserve(2 * nn);  // the eigenvectors, complex, column by column
  const BlasCallThreads threads;  // for every LAPACK and BLAS call below
  const int one = 1;
  int info = 0;
  int lwork = -1;
  double query[2] = {0.0, 0.0};
  if (real) {
    double* ar = work;
    double* vr = work + nn;
    for (std::size_t k = 0; k < nn; ++k) ar[k] = ac[2 * k];
    double* wr = sm;
    double* wi = sm + n;
    dgeev_("N", "V", &n, ar, &n, wr, wi, nullptr, &one, vr, &n, query, &lwork, &info, 1, 1);
    lwork = std::max(static_cast<int>(query[0]), 4 * n);
    double* const lw = lwk.Reserve(static_cast<std::size_t>(lwork));
    info = DgeevSteps(n, ar, wr, wi, vr, lw, lwork, &DrainAndTestStop);
    if (info == kGeevStepsStopped) return LapackResult::Stopped;
    if (info != 0) return LapackResult::Failed;
    for (int j = 0; j < n; ++j) {
      const double* c0 = vr + static_cast<std::size_t>(j) * n;
      double* d0 = v + 2 * static_cast<std::size_t>(j) * n;
      if (wi[j] == 0.0 || j + 1 >= n) {
        w[j + 1] = Cx<double>{wr[j], wi[j]};
        for (int i = 0; i < n; ++i) {
          d0[2 * i] = c0[i];
          d0[2 * i + 1] = 0.0;
        }
        continue;
      }
      // A complex pair: vr(:, j) +- i vr(:, j + 1).
      const double* c1 = c0 + n;
      double* d1 = d0 + 2 * static_cast<std::size_t>(n);
      w[j + 1] = Cx<double>{wr[j], wi[j]};
      w[j + 2] = Cx<double>{wr[j + 1], wi[j + 1]};
      for (int i = 0; i < n; ++i) {
        d0[2 * i] = c0[i];
        d0[2 * i + 1] = c1[i];
        d1[2 * i] = c0[i];
        d1[2 * i + 1] = -c1[i];
      }
      ++j;
    }
  } else {
    double* aw = work;
    std::copy(ac, ac + 2 * nn, aw);
    double* rwork = sm;
    double* wout = reinterpret_cast<double*>(w + 1);
    zgeev_("N", "V", &n, aw, &n, wout, nullptr, &one, v, &n, query, &lwork, rwork, &info, 1,
           1);
    lwork = std::max(static_cast<int>(query[0]), 2 * n);
    double* const lw = lwk.Reserve(2 * static_cast<std::size_t>(lwork));
    info = ZgeevSteps(n, aw, wout, v, lw, lwork, rwork, &DrainAndTestStop);
    if (info == kGeevStepsStopped) return LapackResult::Stopped;
    if (info != 0) return LapackResult::Failed;
  }
  // The residuals: a v - v diag(w), with a v from one product.
  double* p = work;
  const double alpha[2] = {1.0, 0.0};
  const double beta[2] = {0.0, 0.0};
  zgemm_("N", "N", &n, &n, &n, alpha, ac, &n, v, &n, beta, p, &n, 1, 1);
  for (int j = 1; j <= n; ++j) {
    const double* pc = p + 2 * static_cast<std::size_t>(j - 1) * n;
    const double* vc = v + 2 * static_cast<std::size_t>(j - 1) * n;
    double res = 0.0, size = 0.0;
    for (int i = 0; i < n; ++i) {
      const Cx<double> vi{vc[2 * i], vc[2 * i + 1]};
      res += Cabs1(Csub(Cx<double>{pc[2 * i], pc[2 * i + 1]}, Cmul(w[j], vi)));
      size += Cabs1(vi);
    }
    acc[j] = Cx<double>{res, size};
  }
  for (int i = 1; i <= n; ++i) {
    Cx<double>* row = z[i];
    for (int j = 1; j <= n; ++j) {
      const double* e = v + 2 * (static_cast<std::size_t>(j - 1) * n + (i - 1));
      row[j] = Cx<double>{e[0], e[1]};
    }
  }
  return LapackResult::Done;
}

// The four kernel calls on a (destroyed); the Hessenberg form they pass through is
// copied into hess, and low and igh into form.
template <class R>
int KernelEigen(Cx<R>** a, int n, R* scale, R* intv, Cx<R>* w, Cx<R>** z, HessForm<R>* form) {
  int low = 1, igh = n;
  CBalance(a, n, low, igh, scale);
  CHessenberg(a, n, low, igh, intv);
  if (form != nullptr) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) form->hess[i][j] = a[i][j];
    form->low = low;
    form->igh = igh;
  }
  const int rc = CEigenLR(a, n, low, igh, intv, w, z);
  CBalanceBack(z, n, low, igh, scale);
  return rc;
}

}  // namespace

template <class R>
int EigenSolveUnchecked(Complex<R>** a, int n, R* scale, R* intv, Complex<R>* w,
                        Complex<R>** z, Complex<R>* workVec) {
  if constexpr (std::is_same_v<R, double>) {
    switch (LapackEigen(a, n, w, z, workVec + 2 * n)) {
      case LapackResult::Done: return 0;
      case LapackResult::Stopped: return kSolverStopped;
      case LapackResult::Failed: break;
    }
  } else {
    (void)workVec;
  }
  return KernelEigen<R>(a, n, scale, intv, w, z, nullptr);
}

template <class R>
int CEigenSolveChecked(Complex<R>** a, int n, R* scale, R* intv, Complex<R>* w,
                       Complex<R>** z, Complex<R>** work, Complex<R>* workVec, int* refined,
                       int* separated) {
  Cx<R>** orig = work;
  Cx<R>** scratch = work + 2 * n;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) orig[i][j] = a[i][j];
  // The Hessenberg form for the refinement: the one the kernels passed through, or
  // (after LAPACK) made from the given matrix when first needed.
  HessForm<R> form{work + n, 1, n, scale, intv};
  bool haveForm = false;
  auto getForm = [&]() -> const HessForm<R>& {
    if (!haveForm) {
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) form.hess[i][j] = orig[i][j];
      CBalance(form.hess, n, form.low, form.igh, scale);
      CHessenberg(form.hess, n, form.low, form.igh, intv);
      haveForm = true;
    }
    return form;
  };
  Cx<R>* acc = workVec + 2 * n;
  bool summed = false;
  if constexpr (std::is_same_v<R, double>) {
    const LapackResult lapack = LapackEigen(orig, n, w, z, acc);
    if (lapack == LapackResult::Stopped) {
      if (refined != nullptr) *refined = 0;
      if (separated != nullptr) *separated = 0;
      return kSolverStopped;
    }
    summed = lapack == LapackResult::Done;
  }
  if (!summed) {
    const int rc = KernelEigen<R>(a, n, scale, intv, w, z, &form);
    haveForm = true;
    if (rc != 0) {
      if (refined != nullptr) *refined = 0;
      if (separated != nullptr) *separated = 0;
      return rc;
    }
    ResidualSums(orig, n, w, z, scratch, acc);
  }
  const int count = RefineWithSums(orig, getForm, n, w, z, scratch, workVec);
  const int apart = SeparateWithForm(orig, getForm, n, w, z, scratch, workVec);
  if (refined != nullptr) *refined = count;
  if (separated != nullptr) *separated = apart;
  return 0;
}

#define NIMBREL_EIGEN_REFINE_INSTANTIATE(R)                                                 \
  template int EigenSolveUnchecked<R>(Complex<R>**, int, R*, R*, Complex<R>*, Complex<R>**, \
                                      Complex<R>*);                                         \
  template int CEigenSolveChecked<R>(Complex<R>**, int, R*, R*, Complex<R>*, Complex<R>**,  \
                                     Complex<R>**, Complex<R>*, int*, int*);                \
  template double EigenClusterTolerance<R>();                                               \
  template int SeparateClusteredEigenvectors<R>(Complex<R>**, Complex<R>**, int, int, int,  \
                                                const R*, const R*, const Complex<R>*,      \
                                                Complex<R>**, Complex<R>**, Complex<R>*);   \
  template R EigenvectorResidual<R>(Complex<R>**, int, const R&, const Complex<R>&,         \
                                    Complex<R>**, int);                                     \
  template double EigenResidualThreshold<R>(int);                                           \
  template int RefineEigenvectors<R>(Complex<R>**, Complex<R>**, int, int, int, const R*,   \
                                     const R*, const Complex<R>*, Complex<R>**,             \
                                     Complex<R>**, Complex<R>*);
NIMBREL_EIGEN_REFINE_INSTANTIATE(double)
NIMBREL_EIGEN_REFINE_INSTANTIATE(dd_real)
NIMBREL_EIGEN_REFINE_INSTANTIATE(qd_real)
