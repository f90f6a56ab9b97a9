// Layers whose Fourier matrix of the permittivity (or of its reciprocal) is singular: the
// cores that need it regular refuse them in every precision, naming the layer, and a zero
// pivot that the factorisation replaced does not pass for a regular matrix; their
// neighbours are computed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/SolveCodes.h"

using namespace s1d;

namespace {

template <class R>
class SingularLayers : public ::testing::Test {};
using RealTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(SingularLayers, RealTypes);

const std::string kSingularEps =
    "Layer 2 cannot be computed: the Fourier matrix of its permittivity is singular";

struct Polarisation {
  const char* name;
  double phi, alpha;
};

}  // namespace

// eps 1 on one half of the period and -1 on the other: the coefficients of even order
// vanish and the Toeplitz matrix is skew of odd order, singular at every order count. In
// quad-double its factorisation meets an exactly zero pivot, whose replacement bounded
// the computed inverse and let the layer through (R + T = 2.05, 3.53 and 77.7 at 3, 7
// and 15 orders). TM and conical incidence, which invert the matrix, refuse it in every
// precision; no precision would compute it, so the message says "is singular". The layer
// is layer 2, above a regular one.
TYPED_TEST(SingularLayers, OneDLayerOfOppositeHalvesIsRefused) {
  using R = TypeParam;
  MessageRecorder rec;
  for (int N : {3, 7, 15}) {
    Workspace1D<R> ws(N);
    Grating g;
    g.layers = {Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0),
                Layer1D{0.2, {Block1D{0.5, 1.0, 0.0}, Block1D{1.0, -1.0, 0.0}}}};
    for (const Polarisation& pol : {Polarisation{"TM", 0.0, 90.0}, Polarisation{"conical", 30.0, 20.0}}) {
      SCOPED_TRACE(std::string(pol.name) + ", N " + std::to_string(N));
      Incidence in;
      in.phi = pol.phi, in.alpha = pol.alpha;
      ExpectRefusedCall([&] { return Solve(ws, N, g, in).rc; }, ws.effTable, 2 * N + 2, kSingularEps);
    }
  }
}

// The crossed core needs both matrices regular in every incidence. A layer uniform in y
// with halves eps 1 | -1 (R + T was off by 1.2 in TE, 0.11 in TM, 0.76 in conical
// incidence), one of permittivity 0 throughout (R + T = 1.8e79 in double-double) and a
// ridge of eps 1 centred between halves of -1 (off by 2.6e-2) are refused, naming the
// layer, in every precision.
TYPED_TEST(SingularLayers, CrossedLayersOfSingularMatricesAreRefused) {
  using R = TypeParam;
  MessageRecorder rec;
  const CrossedCell plus{1.0, 0.0}, minus{-1.0, 0.0}, zero{0.0, 0.0};
  struct Case {
    const char* name;
    CrossedLayer layer;
  };
  const Case cases[] = {
      {"halves 1 | -1",
       sx::EdgeLayer(0.2, {0.5, 1.0}, {1.0}, [&](int, int j) { return j == 0 ? plus : minus; })},
      {"eps 0", sx::EdgeLayer(0.2, {1.0}, {1.0}, [&](int, int) { return zero; })},
      {"ridge -1 | 1 | -1", sx::EdgeLayer(0.2, {0.25, 0.75, 1.0}, {1.0},
                                           [&](int, int j) { return j == 1 ? plus : minus; })},
  };
  const int N = 1, M = 9;
  WorkspaceCrossed<R> ws(N);
  for (const Case& c : cases) {
    sx::Grating g;
    g.layers = {sx::GridLayer(0.1, 2, 2, [](int i, int j) { return i == j; }, 1.5, 0.0), c.layer};
    for (const Polarisation& pol : {Polarisation{"TE", 0.0, 0.0}, Polarisation{"TM", 0.0, 90.0},
                                    Polarisation{"conical", 30.0, 20.0}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + pol.name);
      Incidence in;
      in.phi = pol.phi, in.alpha = pol.alpha;
      ExpectRefusedCall(
          [&] {
            const std::vector<double> v = BuildCrossedVector(g.layers);
            return ws.Solve(N, 2, v.data(), 0, std::string(), 0, -in.theta, in.phi, in.alpha,
                            in.beta, in.lambda, g.nInc, g.nSub, g.kSub, g.periodX, g.periodY,
                            R(1e-8), R(0.7));
          },
          ws.effTable, M + 1, kSingularEps);
    }
  }
}

// The neighbours of a singular layer are layers like any other: halves 1 | -1.2 give a
// regular matrix, computed in every core with energy conserved (lossless).
TYPED_TEST(SingularLayers, NeighboursOfASingularLayerAreComputed) {
  using R = TypeParam;
  MessageRecorder rec;
  const double tol = std::is_same_v<R, double> ? 1e-10 : 1e-20;
  const int N = 2;
  Workspace1D<R> ws(N);
  Grating g;
  g.layers = {Layer1D{0.2, {Block1D{0.5, 1.0, 0.0}, Block1D{1.0, -1.2, 0.0}}}};
  for (const Polarisation& pol : {Polarisation{"TE", 0.0, 0.0}, Polarisation{"TM", 0.0, 90.0},
                                  Polarisation{"conical", 30.0, 20.0}}) {
    SCOPED_TRACE(pol.name);
    Incidence in;
    in.phi = pol.phi, in.alpha = pol.alpha;
    const Result<R> r = Solve(ws, N, g, in);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(D(r.sumR + r.sumT), 1.0, tol);
  }
  WorkspaceCrossed<R> wx(1);
  sx::Grating gx;
  gx.layers = {sx::EdgeLayer(0.2, {0.5, 1.0}, {1.0}, [](int, int j) {
    return j == 0 ? CrossedCell{1.0, 0.0} : CrossedCell{-1.2, 0.0};
  })};
  Incidence in;
  in.phi = 30.0, in.alpha = 20.0;
  const sx::Result<R> r = sx::Solve(wx, 1, gx, in);
  EXPECT_NEAR(D(r.sumR + r.sumT), 1.0, tol);
  EXPECT_TRUE(rec.Log().empty());
}

// A layer close to a singular one (eps 1 | -(1 + 1e-14)) has a Toeplitz matrix too close
// to singular for 64 bit, which refuses it saying so ("in this precision"); the extended
// precisions compute it.
TYPED_TEST(SingularLayers, NearlySingularLayerIsRefusedOnlyWhereThePrecisionIsShort) {
  using R = TypeParam;
  MessageRecorder rec;
  const int N = 3;
  Workspace1D<R> ws(N);
  Grating g;
  g.layers = {Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0),
              Layer1D{0.2, {Block1D{0.5, 1.0, 0.0}, Block1D{1.0, -1.00000000000001, 0.0}}}};
  Incidence in;
  in.alpha = 90.0;
  if (std::is_same_v<R, double>) {
    ExpectRefusedCall([&] { return Solve(ws, N, g, in).rc; }, ws.effTable, 2 * N + 2,
                  kSingularEps + " in this precision");
  } else {
    EXPECT_EQ(Solve(ws, N, g, in).rc, 0);
    EXPECT_TRUE(rec.Log().empty());
  }
}
