// Helpers of the 1-D solver tests: gratings, a call in the run drivers' orientation, and
// a closed-form thin-film reference.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "solve_util.h"
#include "solver/CallLayout1D.h"
#include "solver/Efficiencies.h"
#include "solver/Solve1D.h"
#include "solver/SolveCodes.h"

namespace s1d {

struct Grating {
  std::vector<Layer1D> layers;  // layers[0] next to the substrate
  double nInc = 1.0;
  double nSub = 1.5;
  double kSub = 0.0;
  double period = 1.0;
};

using solvetest::D;
using solvetest::Incidence;

// Efficiencies of one call, by column (index 1..a) in the precision's type.
template <class R>
struct Result : solvetest::Efficiencies<R> {
  using solvetest::Efficiencies<R>::N;
  using solvetest::Efficiencies<R>::Rr;
  using solvetest::Efficiencies<R>::Tt;
  int method = 0;
  int rc = 0;
  // Column of the order that the run drivers label `order` (order sign +1).
  int Column(int order) const { return method == 0 ? N + 1 - order : N + 1 + order; }
  R ReflByOrder(int order) const { return Rr[Column(order)]; }
  R TransByOrder(int order) const { return Tt[Column(order)]; }
};

// Calls the solver as the run drivers do: the angle of incidence negated.
template <class R>
Result<R> Solve(Workspace1D<R>& ws, int N, const Grating& g, const Incidence& inc, int method = 0,
                double relError = 1e-10, double maxThickness = 0.7, int fieldMode = 0,
                const std::string& fieldFile = std::string()) {
  const std::vector<double> v = BuildLayerVector(g.layers);
  Result<R> r;
  r.N = N;
  r.method = method;
  r.rc = ws.Solve(N, static_cast<int>(g.layers.size()), v.data(), fieldMode, fieldFile, method,
                  -inc.theta, inc.phi, inc.alpha, inc.beta, inc.lambda, g.nInc, g.nSub, g.kSub,
                  g.period, R(relError), R(maxThickness));
  r.Read(ws.effTable, 2 * N + 1);
  return r;
}

inline Layer1D Homogeneous(double thickness, double n, double k = 0.0) {
  return Layer1D{thickness, {BlockFromIndex(1.0, n, k)}};
}

// A lamellar layer: material (n1, k1) from 0 to fill, (n2, k2) from fill to 1.
inline Layer1D Lamellar(double thickness, double fill, double n1, double k1, double n2, double k2) {
  return Layer1D{thickness, {BlockFromIndex(fill, n1, k1), BlockFromIndex(1.0, n2, k2)}};
}

// A staircase approximation of a ramp of the given height rising with x: layer l of K
// (from the substrate up) is air (n = 1) from 0 to (l - 0.5)/K and material n from there
// to 1, so the material's height grows with x.
inline std::vector<Layer1D> RampStaircase(int K, double height, double n) {
  std::vector<Layer1D> layers;
  for (int l = 1; l <= K; ++l) {
    const double edge = (l - 0.5) / K;
    layers.push_back(
        Layer1D{height / K, {BlockFromIndex(edge, 1.0, 0.0), BlockFromIndex(1.0, n, 0.0)}});
  }
  return layers;
}

// Reflectance and transmittance of the zeroth order of an unpatterned stack by the
// characteristic-matrix method (fields e^{i(wt - k.r)}, indices n - ik), TE (s) or TM (p).
struct Fresnel {
  double R, T;
};

inline Fresnel ThinFilm(const std::vector<Layer1D>& layers, double n0, double nSub, double kSub,
                        double lambda, double thetaDeg, bool tm) {
  using cd = std::complex<double>;
  const double s0 = n0 * std::sin(thetaDeg * 3.141592653589793 / 180.0);
  auto ncos = [&](cd N) {
    cd r = std::sqrt(N * N - s0 * s0);
    if (r.imag() > 0.0) r = -r;  // decaying branch
    if (r.real() < 0.0) r = -r;
    return r;
  };
  auto admittance = [&](cd N) { return tm ? N * N / ncos(N) : ncos(N); };
  const cd eta0 = admittance(cd(n0, 0.0));
  const cd etaS = admittance(cd(nSub, -std::abs(kSub)));
  // Medium of incidence on top, layers[0] next to the substrate.
  cd m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
  for (int l = static_cast<int>(layers.size()) - 1; l >= 0; --l) {
    const Block1D& b = layers[l].blocks.at(0);
    const cd eps(b.epsRe, b.epsIm);
    const cd N = std::sqrt(eps);  // n - ik with n > 0
    const cd eta = admittance(N);
    const cd delta = 2.0 * 3.141592653589793 / lambda * ncos(N) * layers[l].thickness;
    const cd c = std::cos(delta), s = std::sin(delta);
    const cd a11 = c, a12 = cd(0, 1) * s / eta, a21 = cd(0, 1) * eta * s, a22 = c;
    const cd n11 = m11 * a11 + m12 * a21, n12 = m11 * a12 + m12 * a22;
    const cd n21 = m21 * a11 + m22 * a21, n22 = m21 * a12 + m22 * a22;
    m11 = n11;
    m12 = n12;
    m21 = n21;
    m22 = n22;
  }
  const cd B = m11 + m12 * etaS;
  const cd C = m21 + m22 * etaS;
  const cd den = eta0 * B + C;
  const cd r = (eta0 * B - C) / den;
  return Fresnel{std::norm(r), 4.0 * eta0.real() * etaS.real() / std::norm(den)};
}

// Records what the solver shows to the user.
struct MessageRecorder {
  static std::vector<std::pair<std::string, std::string>>& Log() {
    static std::vector<std::pair<std::string, std::string>> log;
    return log;
  }
  static void Hook(const char* text, const char* caption) { Log().emplace_back(text, caption); }
  MessageRecorder() {
    Log().clear();
    previous = SetSolverMessageHook(&Hook);
  }
  ~MessageRecorder() { SetSolverMessageHook(previous); }
  SolverMessageHook previous;
};

// Fills the efficiency table with a mark that no call writes.
template <class R>
void Mark(R** table, int cols) {
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= cols; ++c) table[r][c] = R(-7.0);
}
template <class R>
bool Marked(R** table, int cols) {
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= cols; ++c)
      if (!(table[r][c] == -7.0)) return false;
  return true;
}

// One call (of either entry) that must be refused: kSolverBadArgument, exactly the message
// given under the program's error caption, and the efficiency table (cols columns) as it
// was.
template <class R, class Call>
void ExpectRefusedCall(const Call& call, R** table, int cols, const std::string& message) {
  MessageRecorder::Log().clear();
  Mark(table, cols);
  EXPECT_EQ(call(), kSolverBadArgument);
  const auto& log = MessageRecorder::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, message);
  EXPECT_EQ(log[0].second, kSolverErrorCaption);
  EXPECT_TRUE(Marked(table, cols));
}

}  // namespace s1d
