// Layers close to a singular Fourier matrix, against quad-double: every case of three
// families in 64 bit and double-double, with the condition numbers of the layer's two
// Toeplitz matrices (of eps and of 1/eps, maximum row-sum norm, from quad-double), whether
// the point was refused, and its largest difference from quad-double over the efficiencies.
//   halves   eps 1 | -(1 +- e), e 1e-2 .. 1e-14, N 3, 7, 15 (0.3 um, period 1, lambda 0.6328)
//   roots    eps -2, -4, -9 | air at fills 1e-3 .. 1e-12 from a root of det of the
//            Toeplitz matrix of eps or of 1/eps at N 3, 5 (0.2 um, period 1, lambda 0.8)
//   blocks   eps of |eps| 1e-5 .. 1e-12 and 0, of either sign, beside 2.25 (fill 0.5,
//            0.2 um, period 1, lambda 0.8, N 8)
//   metals   layers that must be computed: metals, contrasts -2, -0.5, -1.2
//   crossed  (only when named) the crossed solver on layers uniform in y: eps x | 2.25 and
//            halves 1 | -(1 + x), x 1e-2 .. 1e-13, N 1..3, with |E| |A| in the last column
// TM, conical (phi 30, alpha 45) and TE; lossless and with a little loss; theta 10.
// Run: build/bench/bench_singular_sweep [family] > table.tsv   (a summary goes to stderr)
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/CoupledWave1D.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "../tests/solver/ToeplitzDet.h"

namespace {

std::string g_message;
double g_norm = 0.0;
void Hook(const char* text, const char*) { g_message = text; }

struct Pol {
  const char* name;
  double phi, alpha;
};
const Pol kTM{"TM", 0.0, 90.0}, kConical{"conical", 30.0, 45.0}, kTE{"TE", 0.0, 0.0};

struct Case {
  std::string family, label;
  Layer1D layer;
  int N;
  Pol pol;
  double lambda;
  double thickness;
};

struct Outcome {
  int rc = 0;
  std::string message;
  std::vector<double> eff;  // R and T by order, then the sums
};

inline double D(double x) { return x; }
inline double D(const dd_real& x) { return x.x[0]; }
inline double D(const qd_real& x) { return x.x[0]; }

template <class R>
Outcome Run(const Case& c) {
  Workspace1D<R> ws(c.N);
  std::vector<Layer1D> layers{c.layer};
  const std::vector<double> v = BuildLayerVector(layers);
  g_message.clear();
  Outcome o;
  o.rc = ws.Solve(c.N, 1, v.data(), 0, std::string(), 0, -10.0, c.pol.phi, c.pol.alpha, 0.0,
                  c.lambda, 1.0, 1.5, 0.0, 1.0, R(1e-10), R(0.7));
  o.message = g_message;
  const int a = 2 * c.N + 1;
  for (int p = 1; p <= a + 1; ++p) {
    o.eff.push_back(D(ws.effTable[1][p]));
    o.eff.push_back(D(ws.effTable[2][p]));
  }
  return o;
}

// Condition number (maximum row sum of |re| + |im|) of the Toeplitz matrix of eps (or of
// 1/eps) of the layer at N, in quad-double.
double Condition(const Layer1D& layer, int N, bool reciprocal) {
  const int a = 2 * N + 1;
  std::vector<double> blocks;
  for (const Block1D& b : layer.blocks) {
    blocks.push_back(b.rightEdge);
    blocks.push_back(b.epsRe);
    blocks.push_back(b.epsIm);
  }
  std::vector<Complex<qd_real>> eps(2 * a + 1), recip(2 * a + 1);
  // LayerFourierCoefficients reads blocks from index 1.
  std::vector<double> b1(blocks.size() + 1);
  std::copy(blocks.begin(), blocks.end(), b1.begin() + 1);
  LayerFourierCoefficients<qd_real>(a, b1.data() + 0, double(layer.blocks.size()) - 1.0,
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
      row += std::abs(D(m[i][j].re)) + std::abs(D(m[i][j].im));
    }
    norm = std::max(norm, row);
  }
  InvertFourierMatrix<qd_real>(a, m, inv, indx.data(), vv.data());
  double normInv = 0.0;
  for (int i = 1; i <= a; ++i) {
    double row = 0.0;
    for (int j = 1; j <= a; ++j) row += std::abs(D(inv[i][j].re)) + std::abs(D(inv[i][j].im));
    normInv = std::max(normInv, row);
  }
  free_cmatrix(a, m);
  free_cmatrix(a, inv);
  g_norm = norm;
  return norm * normInv;
}

double MaxDiff(const Outcome& x, const Outcome& ref) {
  if (x.rc != 0 || ref.rc != 0) return -1.0;
  double m = 0.0;
  for (std::size_t i = 0; i < x.eff.size(); ++i) {
    const double d = std::abs(x.eff[i] - ref.eff[i]);
    if (!(d <= m)) m = d;
  }
  return m;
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

void Emit(const Case& c) {
  const Outcome q = Run<qd_real>(c);
  const Outcome d = Run<double>(c);
  const Outcome dd = Run<dd_real>(c);
  const double kE = Condition(c.layer, c.N, false), kA = Condition(c.layer, c.N, true);
  std::printf("%s\t%s\t%s\t%d\t%.3e\t%.3e\t%d\t%.3e\t%d\t%.3e\t%d\t%.6g\t%s|%s\n",
              c.family.c_str(), c.label.c_str(), c.pol.name, c.N, kE, kA, d.rc, MaxDiff(d, q),
              dd.rc, MaxDiff(dd, q), q.rc, q.rc == 0 ? q.eff[q.eff.size() - 2] + q.eff.back() : -1.0,
              d.message.c_str(), dd.message.c_str());
  std::fflush(stdout);
}

Layer1D Two(double thickness, double fill, double e1re, double e1im, double e2re, double e2im) {
  return Layer1D{thickness, {Block1D{fill, e1re, e1im}, Block1D{1.0, e2re, e2im}}};
}

}  // namespace

int main(int argc, char** argv) {
  SetSolverMessageHook(&Hook);
  const std::string only = argc > 1 ? argv[1] : "";
  std::printf(
      "family\tcase\tpol\tN\tcondE\tcondA\trc64\tdiff64\trcDD\tdiffDD\trcQD\tRT_QD\tmessages\n");
  char buf[200];
  if (only.empty() || only == "halves") {
    for (int N : {3, 7, 15})
      for (const Pol& pol : {kTM, kConical})
        for (double loss : {0.0, -2e-9})
          for (int s : {+1, -1})
            for (int k = 2; k <= 14; ++k) {
              const double e = std::pow(10.0, -k);
              std::snprintf(buf, sizeof buf, "1|-(1%c1e-%d)%s", s > 0 ? '+' : '-', k,
                            loss != 0.0 ? " lossy" : "");
              Emit(Case{"halves", buf, Two(0.3, 0.5, 1.0, 0.0, -(1.0 + s * e), loss), N, pol,
                        0.6328, 0.3});
            }
  }
  if (only.empty() || only == "roots") {
    for (int N : {3, 5})
      for (double eps : {-2.0, -4.0, -9.0})
        for (bool reciprocal : {false, true}) {
          const std::vector<double> roots = DetRoots(eps, 2 * N + 1, reciprocal);
          for (double root : roots)
            for (int k : {3, 6, 9, 10, 11, 12})
              for (int s : {+1, -1})
                for (const Pol& pol : {kTM, kConical})
                  for (double loss : {0.0, -1e-8}) {
                    const double f = root + s * std::pow(10.0, -k);
                    std::snprintf(buf, sizeof buf, "%g|air %s root %.14f %c1e-%d%s", eps,
                                  reciprocal ? "1/eps" : "eps", root, s > 0 ? '+' : '-', k,
                                  loss != 0.0 ? " lossy" : "");
                    Emit(Case{"roots", buf, Two(0.2, f, eps, loss, 1.0, 0.0), N, pol, 0.8, 0.2});
                  }
        }
  }
  if (only.empty() || only == "blocks") {
    for (const Pol& pol : {kTM, kConical, kTE})
      for (int s : {+1, -1})
        for (int k = 5; k <= 13; ++k) {
          const double e = k == 13 ? 0.0 : s * std::pow(10.0, -k);
          if (k == 13 && s < 0) continue;
          std::snprintf(buf, sizeof buf, "%g|2.25", e);
          Emit(Case{"blocks", buf, Two(0.2, 0.5, e, 0.0, 2.25, 0.0), 8, pol, 0.8, 0.2});
          std::snprintf(buf, sizeof buf, "%g-1e-4i|2.25", e);
          Emit(Case{"blocks", buf, Two(0.2, 0.5, e, -1e-4, 2.25, 0.0), 8, pol, 0.8, 0.2});
        }
  }
  if (only == "crossed") {
    // Layers uniform in y: eps x | 2.25 (fill 0.5) and halves 1 | -(1 + e), N 1..3.
    for (int N : {1, 2, 3})
      for (const Pol& pol : {kTM, kConical})
        for (int kind = 0; kind < 2; ++kind)
          for (int k = 2; k <= 13; ++k) {
            const double x = std::pow(10.0, -k);
            Layer1D l1 = kind == 0 ? Two(0.2, 0.5, x, 0.0, 2.25, 0.0)
                                   : Two(0.2, 0.5, 1.0, 0.0, -(1.0 + x), 0.0);
            CrossedLayer cl;
            cl.thickness = 0.2;
            cl.xEdges = {0.5, 1.0};
            cl.yEdges = {1.0};
            cl.cells = {CrossedCell{l1.blocks[0].epsRe, l1.blocks[0].epsIm},
                        CrossedCell{l1.blocks[1].epsRe, l1.blocks[1].epsIm}};
            const auto run = [&](auto tag, Outcome& o) {
              using R = decltype(tag);
              WorkspaceCrossed<R> ws(N);
              const std::vector<double> v = BuildCrossedVector({cl});
              g_message.clear();
              o.rc = ws.Solve(N, 1, v.data(), 0, std::string(), 0, -10.0, pol.phi, pol.alpha, 0.0,
                              0.8, 1.0, 1.5, 0.0, 1.0, 1.0, R(1e-8), R(0.7));
              o.message = g_message;
              const int M = (2 * N + 1) * (2 * N + 1);
              for (int p = 1; p <= M + 1; ++p) {
                o.eff.push_back(D(ws.effTable[1][p]));
                o.eff.push_back(D(ws.effTable[2][p]));
              }
            };
            Outcome q, d, dd;
            run(qd_real(), q);
            run(double(), d);
            run(dd_real(), dd);
            const double kE = Condition(l1, N, false);
            const double nE = g_norm;
            const double kA = Condition(l1, N, true);
            const double nA = g_norm;
            std::printf("crossed\t%s %g\t%s\t%d\t%.3e\t%.3e\t%d\t%.3e\t%d\t%.3e\t%d\t%.6g\t%.3e\t%s|%s\n",
                        kind == 0 ? "block" : "halves", x, pol.name, N, kE, kA, d.rc, MaxDiff(d, q),
                        dd.rc, MaxDiff(dd, q), q.rc, q.eff[q.eff.size() - 2] + q.eff.back(), nE * nA,
                        d.message.c_str(), dd.message.c_str());
            std::fflush(stdout);
          }
  }
  if (only.empty() || only == "metals") {
    struct M {
      double re, im;
      int N;
    };
    for (const M& m : {M{-20, -1, 7}, M{-5, -0.5, 7}, M{-15, -0.4, 40}, M{-2, 0, 7},
                       M{-0.5, 0, 7}, M{-1.2, 0, 7}, M{-2, 0, 3}, M{-1.2, 0, 15}})
      for (double fill : {0.3, 0.5, 0.7})
        for (const Pol& pol : {kTM, kConical}) {
          std::snprintf(buf, sizeof buf, "%g%+gi|air fill %g", m.re, m.im, fill);
          Emit(Case{"metals", buf, Two(0.2, fill, m.re, m.im, 1.0, 0.0), m.N, pol, 0.8, 0.2});
        }
  }
  return 0;
}
