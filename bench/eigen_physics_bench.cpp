// Accuracy of the solver at high order counts, with its time: figures for the eigen
// step, too slow (or too large) for ctest. Run: build/bench/bench_eigen_physics [case]
// (OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 for one core); without a case every case
// but "conical-dd" and "conical-qd" runs.
//
//   pillars       lossless square pillars, 21 x 21 orders (N = 10), normal and oblique
//                 incidence: |R + T - 1|
//   metal-tm      metallic lamellar grating in TM at 161 orders: 64 bit against
//                 double-double, largest difference of an efficiency
//   conical       metallic lamellar grating on a metal substrate in conical incidence
//                 at 641 orders (64 bit): sum R + T
//   conical-dd    the same in double-double (slow): the largest difference to 64 bit
//   conical-qd N  the same at 2N + 1 orders in double-double and quad-double
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "BenchPillar.h"

namespace {

double ToD(const dd_real& x) { return x.x[0]; }

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Efficiencies of a 1-D call (angle of incidence negated, as the Run tab passes it):
// R and T of every order, then the sums.
template <class R>
struct Table1D {
  std::vector<R> r, t;
  R sumR, sumT;
  double seconds = 0.0;
};

template <class R>
Table1D<R> Solve1D(int N, const std::vector<Layer1D>& layers, double lambda, double period,
                   double theta, double phi, double alpha, double nSub, double kSub) {
  Workspace1D<R> ws(N);
  const std::vector<double> v = BuildLayerVector(layers);
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = ws.Solve(N, static_cast<int>(layers.size()), v.data(), 0, "", 0, -theta, phi,
                          alpha, 0.0, lambda, 1.0, nSub, kSub, period, R(1e-8), R(0.7));
  Table1D<R> tab;
  tab.seconds = Seconds(t0);
  if (rc != 0) std::printf("  solver returned %d\n", rc);
  const int a = 2 * N + 1;
  for (int p = 1; p <= a; ++p) {
    tab.r.push_back(ws.effTable[1][p]);
    tab.t.push_back(ws.effTable[2][p]);
  }
  tab.sumR = ws.effTable[1][a + 1];
  tab.sumT = ws.effTable[2][a + 1];
  return tab;
}

double LargestDifference(const Table1D<double>& x, const Table1D<dd_real>& y) {
  double d = 0.0;
  for (std::size_t p = 0; p < x.r.size(); ++p) {
    d = std::max(d, std::fabs(x.r[p] - ToD(y.r[p])));
    d = std::max(d, std::fabs(x.t[p] - ToD(y.t[p])));
  }
  return d;
}

double LargestDifference(const Table1D<dd_real>& x, const Table1D<qd_real>& y) {
  double d = 0.0;
  for (std::size_t p = 0; p < x.r.size(); ++p) {
    const dd_real yr(y.r[p].x[0], y.r[p].x[1]), yt(y.t[p].x[0], y.t[p].x[1]);
    d = std::max(d, std::fabs(ToD(x.r[p] - yr)));
    d = std::max(d, std::fabs(ToD(x.t[p] - yt)));
  }
  return d;
}

void Pillars() {
  const CrossedLayer l = bench::Pillar(0.5, 1.5);
  const std::vector<CrossedLayer> layers{l};
  const std::vector<double> v = BuildCrossedVector(layers);
  for (int N : {3, 10}) {
    WorkspaceCrossed<double> ws(N);
    const int M = (2 * N + 1) * (2 * N + 1);
    struct Inc {
      const char* name;
      double theta, phi, alpha;
    };
    for (const Inc& in : {Inc{"normal", 0.0, 0.0, 0.0}, Inc{"oblique", 20.0, 30.0, 45.0}}) {
      const auto t0 = std::chrono::steady_clock::now();
      ws.Solve(N, 1, v.data(), 0, "", 0, -in.theta, in.phi, in.alpha, 0.0, 0.8, 1.0, 1.5, 0.0,
               1.0, 1.0, 1e-8, 0.7);
      const double s = Seconds(t0);
      const double sum = ws.effTable[1][M + 1] + ws.effTable[2][M + 1];
      std::printf("pillars N = %d (%d orders) %-8s |R + T - 1| = %.2e   %.2f s\n", N, M, in.name,
                  std::fabs(sum - 1.0), s);
    }
  }
}

std::vector<Layer1D> MetalLamellar() {
  return {Layer1D{0.1, {BlockFromIndex(0.5, 0.2, 4.5), BlockFromIndex(1.0, 1.0, 0.0)}}};
}

void MetalTM() {
  const int N = 80;
  const auto layers = MetalLamellar();
  const auto d = Solve1D<double>(N, layers, 0.633, 0.5, 20.0, 0.0, 90.0, 1.5, 0.0);
  std::printf("metal TM 161 orders, 64 bit: R + T = %.15f   %.2f s\n", d.sumR + d.sumT, d.seconds);
  const auto dd = Solve1D<dd_real>(N, layers, 0.633, 0.5, 20.0, 0.0, 90.0, 1.5, 0.0);
  std::printf("metal TM 161 orders, dd:     R + T = %.15f   %.2f s\n", ToD(dd.sumR + dd.sumT),
              dd.seconds);
  std::printf("metal TM 161 orders: largest |64 bit - dd| = %.2e\n", LargestDifference(d, dd));
}

// A silver-like lamellar grating (n = 0.13 + 3.9i against air) on a gold-like substrate
// (n = 0.2 + 3.4i), lit at 30 degrees, azimuth 40 degrees.
std::vector<Layer1D> ConicalMetal() {
  return {Layer1D{0.05, {BlockFromIndex(0.5, 0.13, 3.9), BlockFromIndex(1.0, 1.0, 0.0)}}};
}

void Conical(int N, bool dd, bool qd) {
  const auto layers = ConicalMetal();
  const double lambda = 0.633, period = 0.6, theta = 30.0, phi = 40.0, alpha = 30.0;
  const auto d = Solve1D<double>(N, layers, lambda, period, theta, phi, alpha, 0.2, 3.4);
  std::printf("conical metal %d orders, 64 bit: R = %.15f T = %.3e R + T = %.15f   %.2f s\n",
              2 * N + 1, d.sumR, d.sumT, d.sumR + d.sumT, d.seconds);
  if (!dd) return;
  const auto e = Solve1D<dd_real>(N, layers, lambda, period, theta, phi, alpha, 0.2, 3.4);
  std::printf("conical metal %d orders, dd:     R + T = %.15f   %.2f s; |64 bit - dd| = %.2e\n",
              2 * N + 1, ToD(e.sumR + e.sumT), e.seconds, LargestDifference(d, e));
  if (!qd) return;
  const auto q = Solve1D<qd_real>(N, layers, lambda, period, theta, phi, alpha, 0.2, 3.4);
  std::printf("conical metal %d orders, qd:     %.2f s; |dd - qd| = %.2e\n", 2 * N + 1, q.seconds,
              LargestDifference(e, q));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  if (which.empty() || which == "pillars") Pillars();
  if (which.empty() || which == "metal-tm") MetalTM();
  if (which.empty() || which == "conical") Conical(320, false, false);
  if (which == "conical-dd") Conical(320, true, false);
  if (which == "conical-qd") Conical(argc > 2 ? std::atoi(argv[2]) : 20, true, true);
  return 0;
}
