// Layers at the edge of what a precision carries, in 64 bit, double-double and quad-double:
// for each family and precision, how many points come back right, are refused, or come
// back wrong with success.
//   halves         eps 1 | -(1 +- e), e 1e-2 .. 1e-14, N 3, 7, 10, 15 (0.3 um, period 1,
//                  lambda 0.6328), lossless and with a loss of 2e-9
//   roots          eps -2, -4 | air at fills 1e-3 .. 1e-12 from a root of the determinant of
//                  the truncated Toeplitz matrix of eps or of 1/eps at N 3, 5 (0.2 um,
//                  period 1, lambda 0.8), as two blocks and as eps | air | eps (this one
//                  also with a loss of 1e-6)
//   blocks         |eps| 1e-5 .. 1e-12 and 0, of either sign, beside 2.25 (fill 0.5, 0.2 um,
//                  period 1, lambda 0.8, N 8; N 10 conical), lossless and with a loss of 1e-4
//   films          a uniform layer of eps +-1e-14 .. +-1e-6, lossless and with a loss of
//                  |eps|, 0.05 .. 0.5 um, TM at theta 0 and conical at theta 40, N 3
//   films-crossed  the same films in the crossed solver, conical at theta 40, N 1
//   films-grating  the same films under a lamellar grating (2.25 | air, fill 0.5, 0.2 um),
//                  N 8
//   crossed        crossed halves 1 | -(1 +- e) split along x or along y, checkerboards of
//                  1 and -(1 +- e), and blocks e | 2.25, e 1e-2 .. 1e-14, N 1, 2
//   metals         layers that must be computed: metals and the contrasts -2, -0.5, -1.2
//   thick          halves 1 | -(1 +- e), e 1e-3 and 1e-2, 10 .. 1000 um, N 5 .. 30 (64 bit)
//   thick-dd       halves 1 | -(1 +- 1e-8), 200 .. 1000 um, N 5, 8 (double-double)
//   sliced         halves 1 | -(1 +- 1e-3) and 1 | -0.998, 50 um typed as 1 to 200 like
//                  layers, N 8 (64 bit)
// Substrate 1.5, superstrate 1; TM, conical (phi 30, alpha 45) and TE at theta 10 unless
// said otherwise.
//
// The reference of a point is the closed-form thin film (the characteristic matrix, in
// quad-double; conical incidence as cos^2 alpha of TE plus sin^2 alpha of TM) for the
// films in the 1-D and the crossed solver, else quad-double at the same order count. A
// point returned with success is right when every efficiency (the films: R and T) is
// within 1e-6 of the reference in 64 bit, 1e-12 in double-double and 1e-24 in quad-double,
// and wrong otherwise; an order that one precision's results show as 0 below its writer's
// threshold and the other below 1e-11 is left out, with its share of the sum. Quad-double is judged only where the closed form exists; elsewhere
// it is the reference, counted as unchecked, and a point it refuses leaves the narrower
// precisions' results unchecked as well. "wider computes" counts the refused points that a
// wider precision computes right (quad-double: returns). "probed" counts the points
// solved a second time with their rounding perturbed (FourierMatrixCheck.h), in the
// precision itself or in the wider one it went to; a point probed and then sent wider
// counts in both columns.
//
// Run: build/bench/bench_singular_sweep [--quick] [--cases] [--jobs N] [family ...]
//   --quick  a subset that runs in about a minute
//   --cases  one tab-separated line per point before the table (with the condition
//            numbers of the layer's two Toeplitz matrices, maximum row sums, from quad-double)
//   --jobs   points computed on N threads (default 1)
// The table per family and precision goes to stdout, the time per family to stderr.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/CoupledWave1D.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "../tests/solver/ToeplitzDet.h"

namespace {

thread_local std::string t_message;
void Hook(const char* text, const char*) { t_message = text; }

struct Pol {
  const char* name;
  double theta, phi, alpha;
};
const Pol kTM{"TM", 10.0, 0.0, 90.0}, kConical{"conical", 10.0, 30.0, 45.0},
    kTE{"TE", 10.0, 0.0, 0.0}, kTMNormal{"TM theta 0", 0.0, 0.0, 90.0},
    kConical40{"conical theta 40", 40.0, 30.0, 45.0};

constexpr int kPrecisions = 3;
const char* const kPrecisionName[kPrecisions] = {"64 bit", "double-double", "quad-double"};
const double kTolerance[kPrecisions] = {1e-6, 1e-12, 1e-24};

struct Outcome {
  int rc = 0;
  std::string message;
  std::vector<qd_real> eff;  // R and T by order, the sums last
  bool widened = false;      // solved again in a wider type
  bool probed = false;       // solved a second time with its rounding perturbed
};

// The closed-form film's R and T.
struct Film {
  qd_real R, T;
};

struct Case {
  std::string family, label;
  int N = 0;
  Pol pol;
  std::function<Outcome(int precision)> run;
  std::function<Film()> closed;        // empty: none
  std::function<std::string()> conds;  // condition numbers for --cases; empty: none
};

enum class Verdict { kRight, kRefused, kWrong, kUnchecked };

struct Judged {
  Verdict verdict[kPrecisions];
  double diff[kPrecisions];  // -1 where not measured
  Outcome out[kPrecisions];
};

template <class R>
qd_real Q(const R& x) {
  return qd_real(x);
}

template <class R>
void ReadTable(R** table, int columns, Outcome& o) {
  for (int p = 1; p <= columns; ++p) {
    o.eff.push_back(Q(table[1][p]));
    o.eff.push_back(Q(table[2][p]));
  }
}

template <class R>
Outcome Run1D(const std::vector<Layer1D>& layers, int N, const Pol& pol, double lambda) {
  Workspace1D<R> ws(N);
  const std::vector<double> v = BuildLayerVector(layers);
  t_message.clear();
  Outcome o;
  const long long wider = WiderTypeSolveCount(), probes = RoundingProbeCount();
  o.rc = ws.Solve(N, static_cast<int>(layers.size()), v.data(), 0, std::string(), 0, -pol.theta,
                  pol.phi, pol.alpha, 0.0, lambda, 1.0, 1.5, 0.0, 1.0, R(1e-10), R(0.7));
  o.widened = WiderTypeSolveCount() != wider;
  o.probed = RoundingProbeCount() != probes;
  o.message = t_message;
  ReadTable(ws.effTable, 2 * N + 2, o);
  return o;
}

template <class R>
Outcome RunCrossed(const CrossedLayer& layer, int N, const Pol& pol, double lambda) {
  WorkspaceCrossed<R> ws(N);
  const std::vector<double> v = BuildCrossedVector({layer});
  t_message.clear();
  Outcome o;
  const long long wider = WiderTypeSolveCount(), probes = RoundingProbeCount();
  o.rc = ws.Solve(N, 1, v.data(), 0, std::string(), 0, -pol.theta, pol.phi, pol.alpha, 0.0,
                  lambda, 1.0, 1.5, 0.0, 1.0, 1.0, R(1e-8), R(0.7));
  o.widened = WiderTypeSolveCount() != wider;
  o.probed = RoundingProbeCount() != probes;
  o.message = t_message;
  ReadTable(ws.effTable, (2 * N + 1) * (2 * N + 1) + 1, o);
  return o;
}

std::function<Outcome(int)> Solver1D(std::vector<Layer1D> layers, int N, Pol pol, double lambda) {
  return [=](int precision) {
    return precision == 0   ? Run1D<double>(layers, N, pol, lambda)
           : precision == 1 ? Run1D<dd_real>(layers, N, pol, lambda)
                            : Run1D<qd_real>(layers, N, pol, lambda);
  };
}

std::function<Outcome(int)> SolverCrossed(CrossedLayer layer, int N, Pol pol, double lambda) {
  return [=](int precision) {
    return precision == 0   ? RunCrossed<double>(layer, N, pol, lambda)
           : precision == 1 ? RunCrossed<dd_real>(layer, N, pol, lambda)
                            : RunCrossed<qd_real>(layer, N, pol, lambda);
  };
}

// R and T of a film of permittivity eps and thickness d (um) between air and n = 1.5 by
// its characteristic matrix, in quad-double (fields e^{i(wt - k.r)}): TE and TM weighted
// by cos^2 alpha and sin^2 alpha, as the solvers split a wave on an isotropic stack. The
// constants are the solvers' own, so that quad-double can be held to 1e-24: angles in
// radians as the exact product of the degrees and the double pi / 180, alpha 90 in planar
// incidence as exactly TM, and 2 pi as the double (the 1-D solver) or quad-double's.
Film ClosedFormFilm(double epsRe, double epsIm, double d, double lambda, const Pol& pol,
                    bool doubleTwoPi) {
  using C = Complex<qd_real>;
  const auto radians = [](double degrees) {
    return qd_real(dd_real::mul(degrees, 0.017453292519943295));
  };
  const qd_real s0 = sin(radians(pol.theta));
  const qd_real twoPi = doubleTwoPi ? qd_real(6.283185307179586) : qd_real::_2pi;
  const bool tmOnly = pol.phi == 0.0 && pol.alpha == 90.0;
  const C eps{qd_real(epsRe), qd_real(epsIm)};
  const C one{qd_real(1.0), qd_real(0.0)};
  const C sub{qd_real(2.25), qd_real(0.0)};
  const C i{qd_real(0.0), qd_real(1.0)};
  const auto normal = [&](const C& e) { return Csqrt(Csub(e, C{s0 * s0, qd_real(0.0)})); };
  Film out{qd_real(0.0), qd_real(0.0)};
  for (int tm = 0; tm < 2; ++tm) {
    const auto admittance = [&](const C& e) { return tm != 0 ? Cdiv(e, normal(e)) : normal(e); };
    const C eta0 = admittance(one), etaS = admittance(sub), eta = admittance(eps);
    const C delta = RCmul(twoPi / qd_real(lambda) * qd_real(d), normal(eps));
    const C ePlus = Cexp(Cmul(i, delta)), eMinus = Cexp(Cneg(Cmul(i, delta)));
    const C cosD = RCmul(0.5, Cadd(ePlus, eMinus));
    const C iSinD = RCmul(0.5, Csub(ePlus, eMinus));  // i sin(delta)
    const C m12 = Cdiv(iSinD, eta), m21 = Cmul(iSinD, eta);
    const C B = Cadd(cosD, Cmul(m12, etaS));
    const C Cc = Cadd(m21, Cmul(cosD, etaS));
    const C den = Cadd(Cmul(eta0, B), Cc);
    const C r = Cdiv(Csub(Cmul(eta0, B), Cc), den);
    const qd_real R = Cnorm(r);
    const qd_real T = 4.0 * eta0.re * etaS.re / Cnorm(den);
    const qd_real w = tmOnly ? qd_real(tm != 0 ? 1.0 : 0.0)
                      : tm != 0 ? sqr(sin(radians(pol.alpha)))
                                : sqr(cos(radians(pol.alpha)));
    out.R += w * R;
    out.T += w * T;
  }
  return out;
}

// Condition number (maximum row sum of |re| + |im|) of the Toeplitz matrix of eps (or of
// 1/eps) of the layer at N, in quad-double.
double Condition(const Layer1D& layer, int N, bool reciprocal) {
  const int a = 2 * N + 1;
  std::vector<double> blocks(1);  // LayerFourierCoefficients reads blocks from index 1
  for (const Block1D& b : layer.blocks) {
    blocks.push_back(b.rightEdge);
    blocks.push_back(b.epsRe);
    blocks.push_back(b.epsIm);
  }
  std::vector<Complex<qd_real>> eps(2 * a + 1), recip(2 * a + 1);
  LayerFourierCoefficients<qd_real>(a, blocks.data(), double(layer.blocks.size()) - 1.0,
                                    eps.data(), recip.data());
  const Complex<qd_real>* coef = reciprocal ? recip.data() : eps.data();
  Complex<qd_real>** m = cmatrix<qd_real>(a, a);
  Complex<qd_real>** inv = cmatrix<qd_real>(a, a);
  std::vector<qd_real> indx(a + 1), vv(a + 1);
  double norm = 0.0;
  for (int i = 1; i <= a; ++i) {
    double row = 0.0;
    for (int j = 1; j <= a; ++j) {
      m[i][j] = coef[a + i - j];
      row += std::abs(to_double(m[i][j].re)) + std::abs(to_double(m[i][j].im));
    }
    norm = std::max(norm, row);
  }
  InvertFourierMatrix<qd_real>(a, m, inv, indx.data(), vv.data());
  double normInv = 0.0;
  for (int i = 1; i <= a; ++i) {
    double row = 0.0;
    for (int j = 1; j <= a; ++j)
      row += std::abs(to_double(inv[i][j].re)) + std::abs(to_double(inv[i][j].im));
    normInv = std::max(normInv, row);
  }
  free_cmatrix(a, m);
  free_cmatrix(a, inv);
  return norm * normInv;
}

std::function<std::string()> Conditions(Layer1D layer, int N) {
  return [=] {
    char text[64];
    std::snprintf(text, sizeof text, "%.3e\t%.3e", Condition(layer, N, false),
                  Condition(layer, N, true));
    return std::string(text);
  };
}

// Each precision's results show an order's efficiency as 0 where its |R|^2 or |T|^2 is
// below that writer's threshold, which differs between them (the crossed double-double
// writer's transmitted one is 1e-12, quad-double's 1e-18): an order one shows as exactly 0
// and the other as below kZeroedBelow is not a difference of the computation.
constexpr double kZeroedBelow = 1e-11;

// The largest difference of x from the reference: from the closed form over the sums R
// and T, else from ref over every efficiency, an order zeroed by one writer's threshold
// (above) left out of its row and of that row's sum. NaN where any is not a number.
double Difference(const Outcome& x, const Film* film, const Outcome& ref) {
  const auto worse = [](double m, const qd_real& d) {
    const double v = std::abs(to_double(d));
    return std::isnan(v) || std::isnan(m) ? std::nan("") : std::max(m, v);
  };
  double m = 0.0;
  const std::size_t n = x.eff.size();
  if (film != nullptr) {
    m = worse(m, x.eff[n - 2] - film->R);
    return worse(m, x.eff[n - 1] - film->T);
  }
  qd_real zeroed[2] = {qd_real(0.0), qd_real(0.0)};  // R and T: what x shows less for that
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const qd_real d = x.eff[i] - ref.eff[i];
    if ((x.eff[i] == 0.0) != (ref.eff[i] == 0.0) && std::abs(to_double(d)) < kZeroedBelow) {
      zeroed[i % 2] -= d;
      continue;
    }
    m = worse(m, d);
  }
  m = worse(m, x.eff[n - 2] + zeroed[0] - ref.eff[n - 2]);
  return worse(m, x.eff[n - 1] + zeroed[1] - ref.eff[n - 1]);
}

Judged Judge(const Case& c) {
  Judged j;
  for (int p = kPrecisions - 1; p >= 0; --p) j.out[p] = c.run(p);
  Film film{};
  const bool closed = static_cast<bool>(c.closed);
  if (closed) film = c.closed();
  for (int p = 0; p < kPrecisions; ++p) {
    j.diff[p] = -1.0;
    if (j.out[p].rc != 0) {
      j.verdict[p] = Verdict::kRefused;
      continue;
    }
    if (!closed && (p == 2 || j.out[2].rc != 0)) {
      j.verdict[p] = Verdict::kUnchecked;
      continue;
    }
    j.diff[p] = Difference(j.out[p], closed ? &film : nullptr, j.out[2]);
    j.verdict[p] = j.diff[p] <= kTolerance[p] ? Verdict::kRight : Verdict::kWrong;
  }
  return j;
}

// A refused point that a wider precision computes right (quad-double: returns).
bool WiderComputes(const Judged& j, int p) {
  for (int q = p + 1; q < kPrecisions; ++q)
    if (j.verdict[q] == Verdict::kRight || (q == 2 && j.verdict[q] == Verdict::kUnchecked))
      return true;
  return false;
}

Layer1D Two(double thickness, double fill, double e1re, double e1im, double e2re, double e2im) {
  return Layer1D{thickness, {Block1D{fill, e1re, e1im}, Block1D{1.0, e2re, e2im}}};
}

// eps | air | eps with eps over a fraction fill of the period, symmetric about 0.5.
Layer1D Symmetric(double thickness, double fill, double re, double im) {
  const double edge = 0.5 * fill;
  return Layer1D{thickness,
                 {Block1D{edge, re, im}, Block1D{1.0 - edge, 1.0, 0.0}, Block1D{1.0, re, im}}};
}

// A crossed layer of 2 x 2 cells split at 0.5 in x and y (cells listed y-major: the
// x intervals of the first y interval, then of the second).
CrossedLayer Quarters(double thickness, const CrossedCell (&cells)[4]) {
  CrossedLayer l;
  l.thickness = thickness;
  l.xEdges = {0.5, 1.0};
  l.yEdges = {0.5, 1.0};
  l.cells = {cells[0], cells[1], cells[2], cells[3]};
  return l;
}

// The roots of det in fill 0.02 .. 0.98 (bisection to the spacing of double).
std::vector<double> DetRoots(double eps, int a, bool reciprocal) {
  std::vector<double> roots;
  const int steps = 2000;
  double f0 = 0.02;
  long double d0 = ToeplitzDet(eps, f0, a, reciprocal);
  for (int s = 1; s <= steps; ++s) {
    const double f1 = 0.02 + 0.96 * s / steps;
    const long double d1 = ToeplitzDet(eps, f1, a, reciprocal);
    if ((d0 < 0) != (d1 < 0)) {
      double lo = f0, hi = f1;
      long double dlo = d0;
      for (int it = 0; it < 200 && hi - lo > 0.0; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        const long double dm = ToeplitzDet(eps, mid, a, reciprocal);
        if ((dm < 0) == (dlo < 0)) {
          lo = mid;
          dlo = dm;
        } else {
          hi = mid;
        }
      }
      roots.push_back(0.5 * (lo + hi));
    }
    f0 = f1;
    d0 = d1;
  }
  return roots;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void Halves(bool quick, std::vector<Case>& out) {
  for (int N : {3, 7, 10, 15}) {
    if (quick && N > 7) continue;
    for (const Pol& pol : {kTM, kConical}) {
      if (N == 10 && std::strcmp(pol.name, kConical.name) != 0) continue;  // double-double's edge, conical
      for (double loss : {0.0, -2e-9}) {
        if (quick && loss != 0.0) continue;
        for (int s : {+1, -1})
          for (int k = 2; k <= 14; ++k) {
            const double e = std::pow(10.0, -k);
            const Layer1D layer = Two(0.3, 0.5, 1.0, 0.0, -(1.0 + s * e), loss);
            out.push_back(Case{"halves",
                               Format("1|-(1%c1e-%d)%s", s > 0 ? '+' : '-', k,
                                      loss != 0.0 ? " lossy" : ""),
                               N, pol, Solver1D({layer}, N, pol, 0.6328), {},
                               Conditions(layer, N)});
          }
      }
    }
  }
}

// Thick halves, whose modes' rounding grows with the phase along the layer: 1 | -(1 +- e),
// e 1e-3 and 1e-2, 10 to 1000 um, lambda / period 3.1 (the 1.55 over 0.5), TM at
// theta 10 (N 5 to 30) and conical (phi 60, alpha 20; N 5 to 15); judged in 64 bit.
void Thick(bool quick, std::vector<Case>& out) {
  const Pol conical{"conical phi 60", 10.0, 60.0, 20.0};
  for (const Pol& pol : {kTM, conical})
    for (int N : {5, 8, 15, 30}) {
      if ((quick && N > 8) || (pol.phi != 0.0 && N > 15)) continue;
      for (double e : {1e-3, -1e-3, 1e-2, -1e-2})
        for (double d : {10.0, 50.0, 200.0, 1000.0}) {
          if (quick && (d == 10.0 || d == 200.0)) continue;
          const Layer1D layer = Two(d, 0.5, 1.0, 0.0, -(1.0 + e), 0.0);
          out.push_back(Case{"thick", Format("1|-(1%+g) %g um", e, d), N, pol,
                             Solver1D({layer}, N, pol, 3.1), {}, {}});
        }
    }
}

// Thick halves cut into like layers, which share one eigen problem and so one rounding
// error in their modes: 1 | -(1 +- 1e-3) and 1 | -0.998, 50 um as 1, 2, 20, 50 and 200
// layers, N 8, TM and conical (judged in 64 bit).
void Sliced(bool quick, std::vector<Case>& out) {
  const Pol conical{"conical phi 60", 10.0, 60.0, 20.0};
  for (const Pol& pol : {kTM, conical})
    for (double e : {1e-3, -1e-3, -2e-3})
      for (int slices : {1, 2, 20, 50, 200}) {
        if (quick && (slices == 2 || slices == 200)) continue;
        const std::vector<Layer1D> layers(slices,
                                          Two(50.0 / slices, 0.5, 1.0, 0.0, -(1.0 + e), 0.0));
        out.push_back(Case{"sliced", Format("1|-(1%+g) 50 um in %d", e, slices), 8, pol,
                           Solver1D(layers, 8, pol, 3.1), {}, {}});
      }
}

// The same in double-double's range: e 1e-8, 200 to 1000 um.
void ThickDD(bool quick, std::vector<Case>& out) {
  const Pol conical{"conical phi 60", 10.0, 60.0, 20.0};
  for (const Pol& pol : {kTM, conical})
    for (int N : {5, 8}) {
      if (quick && N > 5) continue;
      for (double e : {1e-8, -1e-8})
        for (double d : {200.0, 500.0, 1000.0}) {
          const Layer1D layer = Two(d, 0.5, 1.0, 0.0, -(1.0 + e), 0.0);
          out.push_back(Case{"thick-dd", Format("1|-(1%+g) %g um", e, d), N, pol,
                             Solver1D({layer}, N, pol, 3.1), {}, {}});
        }
    }
}

void Roots(bool quick, std::vector<Case>& out) {
  const std::vector<int> all{3, 7, 8, 9, 10, 12};
  const std::vector<int> few{3, 8, 9, 12};
  for (int N : {3, 5}) {
    if (quick && N == 3) continue;
    for (double eps : {-2.0, -4.0})
      for (bool reciprocal : {false, true})
        for (double root : DetRoots(eps, 2 * N + 1, reciprocal))
          for (int k : quick ? few : all)
            for (int s : {+1, -1})
              for (bool symmetric : {true, false}) {
                if (quick && !symmetric) continue;
                for (const Pol& pol : {kTM, kConical})
                  for (double loss : {0.0, -1e-6}) {
                    if ((quick || !symmetric) && loss != 0.0) continue;
                    const double f = root + s * std::pow(10.0, -k);
                    const Layer1D layer = symmetric ? Symmetric(0.2, f, eps, loss)
                                                    : Two(0.2, f, eps, loss, 1.0, 0.0);
                    out.push_back(Case{
                        "roots",
                        Format("%g|air%s %s root %.14f %c1e-%d%s", eps, symmetric ? "|eps" : "",
                               reciprocal ? "1/eps" : "eps", root, s > 0 ? '+' : '-', k,
                               loss != 0.0 ? " lossy" : ""),
                        N, pol, Solver1D({layer}, N, pol, 0.8), {}, Conditions(layer, N)});
                  }
              }
  }
}

void Blocks(bool quick, std::vector<Case>& out) {
  struct Setting {
    Pol pol;
    int N;
  };
  for (const Setting& set : {Setting{kTM, 8}, Setting{kConical, 8}, Setting{kTE, 8},
                             Setting{kConical, 10}}) {
    if (quick && (set.N != 8 || std::strcmp(set.pol.name, kTE.name) == 0)) continue;
    for (int s : {+1, -1})
      for (int k = 5; k <= 13; ++k) {
        if (k == 13 && s < 0) continue;
        const double e = k == 13 ? 0.0 : s * std::pow(10.0, -k);
        for (double loss : {0.0, -1e-4}) {
          if (quick && loss != 0.0) continue;
          const Layer1D layer = Two(0.2, 0.5, e, loss, 2.25, 0.0);
          out.push_back(Case{"blocks", Format("%g%s|2.25", e, loss != 0.0 ? "-1e-4i" : ""),
                             set.N, set.pol, Solver1D({layer}, set.N, set.pol, 0.8), {},
                             Conditions(layer, set.N)});
        }
      }
  }
}

void Films(bool quick, std::vector<Case>& out) {
  const std::vector<double> all{0.05, 0.1, 0.2, 0.5};
  const std::vector<double> few{0.05, 0.5};
  for (int s : {+1, -1})
    for (int k = 6; k <= 14; ++k)
      for (bool lossy : {false, true}) {
        const double re = s * std::pow(10.0, -k), im = lossy ? -std::abs(re) : 0.0;
        const std::string name = Format("%g%s", re, lossy ? " lossy" : "");
        for (double d : quick ? few : all) {
          const Layer1D film{d, {Block1D{1.0, re, im}}};
          for (const Pol& pol : {kTMNormal, kConical40})
            out.push_back(Case{"films", Format("%s %g um", name.c_str(), d), 3, pol,
                               Solver1D({film}, 3, pol, 0.8),
                               [=] { return ClosedFormFilm(re, im, d, 0.8, pol, true); },
                               {}});
          if (quick && lossy) continue;
          CrossedLayer cross = UniformCrossedLayer(d, 1.0);
          cross.cells[0] = CrossedCell{re, im};
          out.push_back(Case{"films-crossed", Format("%s %g um", name.c_str(), d), 1, kConical40,
                             SolverCrossed(cross, 1, kConical40, 0.8),
                             [=] { return ClosedFormFilm(re, im, d, 0.8, kConical40, false); },
                             {}});
          if (d != 0.05 && d != 0.5) continue;
          const Layer1D grating = Two(0.2, 0.5, 2.25, 0.0, 1.0, 0.0);
          for (const Pol& pol : {kTMNormal, kConical40})
            out.push_back(Case{"films-grating", Format("%s %g um", name.c_str(), d), 8, pol,
                               Solver1D({film, grating}, 8, pol, 0.8), {}, {}});
        }
      }
}

void Crossed(bool quick, std::vector<Case>& out) {
  const char* const kinds[] = {"halves x", "halves y", "checkerboard", "block x"};
  for (int N : {1, 2}) {
    if (quick && N > 1) continue;
    for (const Pol& pol : {kTM, kConical})
      for (int kind = 0; kind < 4; ++kind)
        for (int s : {+1, -1})
          for (int k = 2; k <= 14; ++k) {
            if (quick && k % 2 != 0) continue;
            const double e = s * std::pow(10.0, -k);
            const CrossedCell one{1.0, 0.0}, neg{-(1.0 + e), 0.0}, small{e, 0.0},
                glass{2.25, 0.0};
            CrossedLayer layer;
            switch (kind) {
              case 0: layer = Quarters(0.2, {one, neg, one, neg}); break;
              case 1: layer = Quarters(0.2, {one, one, neg, neg}); break;
              case 2: layer = Quarters(0.2, {one, neg, neg, one}); break;
              default: layer = Quarters(0.2, {small, glass, small, glass}); break;
            }
            out.push_back(Case{"crossed",
                               kind == 3 ? Format("block %g|2.25", e)
                                         : Format("%s 1|-(1%+g)", kinds[kind], e),
                               N, pol, SolverCrossed(layer, N, pol, 0.8), {}, {}});
          }
  }
}

void Metals(bool quick, std::vector<Case>& out) {
  struct M {
    double re, im;
    int N;
  };
  for (const M& m : {M{-20, -1, 7}, M{-5, -0.5, 7}, M{-15, -0.4, 40}, M{-2, 0, 7},
                     M{-0.5, 0, 7}, M{-1.2, 0, 7}, M{-2, 0, 3}, M{-1.2, 0, 15}}) {
    if (quick && m.N > 7) continue;
    for (double fill : {0.3, 0.5, 0.7})
      for (const Pol& pol : {kTM, kConical}) {
        const Layer1D layer = Two(0.2, fill, m.re, m.im, 1.0, 0.0);
        out.push_back(Case{"metals", Format("%g%+gi|air fill %g", m.re, m.im, fill), m.N, pol,
                           Solver1D({layer}, m.N, pol, 0.8), {}, Conditions(layer, m.N)});
      }
  }
}

struct Tally {
  int cases = 0, right = 0, refused = 0, widerComputes = 0, wrong = 0, unchecked = 0, wider = 0,
      probed = 0;
  double worstWrong = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  SetSolverMessageHook(&Hook);
  bool quick = false, printCases = false;
  int jobs = 1;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--cases") == 0) {
      printCases = true;
    } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else {
      only.push_back(argv[i]);
    }
  }
  struct Family {
    const char* name;
    void (*make)(bool, std::vector<Case>&);
  };
  const Family families[] = {{"halves", Halves}, {"roots", Roots},     {"blocks", Blocks},
                             {"films", Films},   {"crossed", Crossed}, {"metals", Metals},
                             {"thick", Thick},   {"thick-dd", ThickDD}, {"sliced", Sliced}};
  if (printCases)
    std::printf("family\tcase\tpol\tN\tcondE\tcondA\trc64\tdiff64\trcDD\tdiffDD\trcQD\tdiffQD\t"
                "messages\n");
  std::vector<std::string> order;
  std::map<std::string, Tally[kPrecisions]> tallies;
  for (const Family& family : families) {
    if (!only.empty() && std::find(only.begin(), only.end(), family.name) == only.end())
      continue;
    const auto start = std::chrono::steady_clock::now();
    std::vector<Case> cases;
    family.make(quick, cases);
    std::vector<Judged> judged(cases.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next++) < cases.size();) judged[i] = Judge(cases[i]);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const Judged& j = judged[i];
      if (std::find(order.begin(), order.end(), c.family) == order.end())
        order.push_back(c.family);
      for (int p = 0; p < kPrecisions; ++p) {
        Tally& t = tallies[c.family][p];
        ++t.cases;
        if (j.out[p].widened) ++t.wider;
        if (j.out[p].probed) ++t.probed;
        switch (j.verdict[p]) {
          case Verdict::kRight: ++t.right; break;
          case Verdict::kRefused:
            ++t.refused;
            if (WiderComputes(j, p)) ++t.widerComputes;
            break;
          case Verdict::kWrong:
            ++t.wrong;
            if (!(j.diff[p] <= t.worstWrong)) t.worstWrong = j.diff[p];
            break;
          case Verdict::kUnchecked: ++t.unchecked; break;
        }
      }
      if (printCases)
        std::printf("%s\t%s\t%s\t%d\t%s\t%d\t%.3e\t%d\t%.3e\t%d\t%.3e\t%s|%s|%s\n",
                    c.family.c_str(), c.label.c_str(), c.pol.name, c.N,
                    c.conds ? c.conds().c_str() : "-\t-", j.out[0].rc, j.diff[0], j.out[1].rc,
                    j.diff[1], j.out[2].rc, j.diff[2], j.out[0].message.c_str(),
                    j.out[1].message.c_str(), j.out[2].message.c_str());
    }
    std::fflush(stdout);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s: %zu points, %.1f s\n", family.name, cases.size(), seconds);
  }
  std::printf("\nfamily\tprecision\tpoints\tright\trefused\t(wider computes)\twrong\t"
              "(worst)\tunchecked\tsent wider\tprobed\n");
  for (const std::string& name : order)
    for (int p = 0; p < kPrecisions; ++p) {
      const Tally& t = tallies[name][p];
      std::printf("%s\t%s\t%d\t%d\t%d\t(%d)\t%d\t(%.2g)\t%d\t%d\t%d\n", name.c_str(),
                  kPrecisionName[p], t.cases, t.right, t.refused, t.widerComputes, t.wrong,
                  t.worstWrong, t.unchecked, t.wider, t.probed);
    }
  return 0;
}
