// Layers whose Fourier matrix of the permittivity (or of its reciprocal) is singular: the
// cores that need it regular refuse them in every precision, naming the layer, and a zero
// pivot that the factorisation replaced does not pass for a regular matrix; their
// neighbours are computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <type_traits>
#include <vector>

#include "crossed_util.h"
#include "ToeplitzDet.h"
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

// A layer close to a singular one (eps 1 | -(1 + 1e-14)) has Toeplitz matrices too close
// to singular for 64 bit and for double-double (whose own result was 9.6e-5 off
// quad-double): both solve the point in quad-double and return its efficiencies (they were
// refused as singular in this precision before).
TYPED_TEST(SingularLayers, NearlySingularLayerIsComputedInTheWidestType) {
  using R = TypeParam;
  MessageRecorder rec;
  const int N = 3;
  Grating g;
  g.layers = {Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0),
              Layer1D{0.2, {Block1D{0.5, 1.0, 0.0}, Block1D{1.0, -1.00000000000001, 0.0}}}};
  Incidence in;
  in.alpha = 90.0;
  Workspace1D<qd_real> wq(N);
  const Result<qd_real> ref = Solve(wq, N, g, in);
  ASSERT_EQ(ref.rc, 0);
  Workspace1D<R> ws(N);
  const Result<R> r = Solve(ws, N, g, in);
  ASSERT_EQ(r.rc, 0);
  const double tol = std::is_same_v<R, double> ? 1e-15 : 1e-30;
  for (int p = 1; p <= 2 * N + 1; ++p) {
    EXPECT_NEAR(D(r.Rr[p]), D(ref.Rr[p]), tol);
    EXPECT_NEAR(D(r.Tt[p]), D(ref.Tt[p]), tol);
  }
  EXPECT_TRUE(rec.Log().empty());
}

// Layers close to singular: every point is returned, within 1e-6 (64 bit) or 1e-12
// (double-double) of quad-double, by the precision itself or by a wider type (they were
// refused as singular in this precision where the estimate reached the limit before). Before the check followed
// u cond(E) cond(A), halves 1 | -(1 + 1e-8) gave efficiencies off by 0.3 (TM) and 2.4
// (conical) with success, a fill 1e-12 from a root of det of the Toeplitz matrix of eps
// -4 | air at N 5 gave R + T = 921, a block of eps 1e-10 beside 2.25 was off by 0.93 in TM,
// and halves 1 | -(1 + 1e-10) in double-double by 1.8e-12.
namespace {

struct NearRow {
  const char* name;
  Layer1D layer;
  int N;
  Polarisation pol;
  double lambda;
};

// The root of that determinant in [lo, hi] (a change of sign there), by bisection to the
// spacing of double.
double DetRoot(double eps, int N, bool reciprocal, double lo, double hi) {
  const bool negativeLo = ToeplitzDet(eps, lo, 2 * N + 1, reciprocal) < 0.0L;
  EXPECT_NE(negativeLo, ToeplitzDet(eps, hi, 2 * N + 1, reciprocal) < 0.0L);
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    ((ToeplitzDet(eps, mid, 2 * N + 1, reciprocal) < 0.0L) == negativeLo ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

Layer1D Pair(double thickness, double fill, double re1, double im1, double re2, double im2) {
  return Layer1D{thickness, {Block1D{fill, re1, im1}, Block1D{1.0, re2, im2}}};
}

const Polarisation kTM{"TM", 0.0, 90.0}, kConical{"conical", 30.0, 45.0}, kTE{"TE", 0.0, 0.0};

std::vector<NearRow> NearSingularRows() {
  std::vector<NearRow> rows;
  // Halves eps 1 | -(1 +- e), 0.3 um, lambda 0.6328.
  struct H {
    double e;
    int N;
    Polarisation pol;
    double loss;
  };
  for (const H& h : {H{1e-3, 3, kTM, 0.0}, H{-1e-3, 7, kConical, 0.0}, H{1e-5, 7, kTM, 0.0},
                     H{1e-6, 3, kConical, 0.0}, H{1e-8, 3, kTM, 0.0}, H{-1e-8, 7, kTM, 0.0},
                     H{1e-8, 3, kConical, 0.0}, H{1e-10, 3, kTM, 0.0}, H{-1e-10, 3, kConical, 0.0},
                     H{1e-13, 3, kTM, 0.0}, H{1e-10, 3, kTM, -2e-9}, H{-1e-7, 3, kConical, -2e-9}})
    rows.push_back(NearRow{"halves", Pair(0.3, 0.5, 1.0, 0.0, -(1.0 + h.e), h.loss), h.N, h.pol,
                           0.6328});
  // eps -4 | air at fills near the root 0.0901... of det of the matrix of eps at N 5, and
  // -2 | air near the root 0.1108 of that of 1/eps at N 3 (0.2 um, lambda 0.8).
  const double root4 = DetRoot(-4.0, 5, false, 0.085, 0.095);
  const double root2 = DetRoot(-2.0, 3, true, 0.105, 0.115);
  struct F {
    double eps, root, offset, loss;
    int N;
    Polarisation pol;
  };
  for (const F& f : {F{-4.0, root4, 1e-3, 0.0, 5, kTM}, F{-4.0, root4, 1e-12, 0.0, 5, kTM},
                     F{-4.0, root4, -1e-9, 0.0, 5, kTM}, F{-4.0, root4, 1e-11, 0.0, 5, kConical},
                     F{-4.0, root4, 0.0, -1e-8, 5, kTM}, F{-2.0, root2, 1e-12, 0.0, 3, kTM},
                     F{-2.0, root2, -1e-11, 0.0, 3, kConical}, F{-2.0, root2, 1e-6, 0.0, 3, kTM}})
    rows.push_back(NearRow{"fill near a root", Pair(0.2, f.root + f.offset, f.eps, f.loss, 1.0, 0.0),
                           f.N, f.pol, 0.8});
  // Blocks of near-zero eps beside 2.25 (fill 0.5, 0.2 um, lambda 0.8, N 8).
  struct B {
    double eps;
    Polarisation pol;
  };
  for (const B& b : {B{1e-10, kTM}, B{-1e-8, kTM}, B{1e-6, kTM}, B{1e-12, kConical},
                     B{-1e-7, kConical}, B{1e-10, kTE}, B{-1e-12, kTE}})
    rows.push_back(NearRow{"near-zero block", Pair(0.2, 0.5, b.eps, 0.0, 2.25, 0.0), 8, b.pol, 0.8});
  // Layers that every precision carries: metals and negative contrasts at ordinary fills.
  struct M {
    double re, im, fill;
    Polarisation pol;
  };
  for (const M& m : {M{-20.0, -1.0, 0.5, kTM}, M{-5.0, -0.5, 0.3, kConical}, M{-2.0, 0.0, 0.3, kTM},
                     M{-0.5, 0.0, 0.5, kConical}, M{-1.2, 0.0, 0.7, kTM}})
    rows.push_back(NearRow{"metal or contrast", Pair(0.2, m.fill, m.re, m.im, 1.0, 0.0), 5, m.pol,
                           0.8});
  return rows;
}

void PrintTo(const NearRow& row, std::ostream* os) {
  *os << row.name << ", " << row.pol.name << ", N " << row.N;
}

class NearSingularLayers : public ::testing::TestWithParam<NearRow> {};

template <class R>
Result<R> SolveRow(const NearRow& row) {
  Workspace1D<R> ws(row.N);
  Grating g;
  g.layers = {row.layer};
  Incidence in;
  in.lambda = row.lambda;
  in.phi = row.pol.phi, in.alpha = row.pol.alpha;
  return Solve(ws, row.N, g, in);
}

// The point returned, within tol of the reference, with no message.
template <class R>
void ExpectRight(const NearRow& row, const Result<qd_real>& ref, double tol) {
  SCOPED_TRACE((std::is_same_v<R, double> ? "64 bit" : "double-double"));
  MessageRecorder rec;
  const Result<R> r = SolveRow<R>(row);
  EXPECT_TRUE(rec.Log().empty());
  ASSERT_EQ(r.rc, 0);
  double worst = 0.0;
  for (int p = 1; p <= 2 * row.N + 1; ++p) {
    worst = std::max(worst, std::abs(D(r.Rr[p]) - D(ref.Rr[p])));
    worst = std::max(worst, std::abs(D(r.Tt[p]) - D(ref.Tt[p])));
  }
  EXPECT_LE(worst, tol) << "R + T " << D(r.sumR + r.sumT) << " against " << D(ref.sumR + ref.sumT);
}

}  // namespace

TEST_P(NearSingularLayers, AreRightInEveryPrecision) {
  const NearRow& row = GetParam();
  SCOPED_TRACE(std::string(row.name) + ", " + row.pol.name + ", N " + std::to_string(row.N));
  const Result<qd_real> ref = SolveRow<qd_real>(row);
  ASSERT_EQ(ref.rc, 0);
  ExpectRight<double>(row, ref, 1e-6);
  ExpectRight<dd_real>(row, ref, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Families, NearSingularLayers, ::testing::ValuesIn(NearSingularRows()));

// A block of permittivity exactly 0 has no reciprocal: TM and conical incidence refuse the
// layer in every precision, naming the matrix of 1/eps, with no precision said to be short
// (before, its 1/eps was taken as 0 and conical incidence returned R + T = 91). TE, which
// needs no reciprocal, computes it.
TYPED_TEST(SingularLayers, BlockOfZeroPermittivityIsRefusedWhereTheReciprocalIsNeeded) {
  using R = TypeParam;
  MessageRecorder rec;
  const int N = 8;
  Workspace1D<R> ws(N);
  Grating g;
  g.layers = {Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0),
              Layer1D{0.2, {Block1D{0.5, 0.0, 0.0}, Block1D{1.0, 2.25, 0.0}}}};
  for (const Polarisation& pol : {Polarisation{"TM", 0.0, 90.0}, Polarisation{"conical", 30.0, 45.0}}) {
    SCOPED_TRACE(pol.name);
    Incidence in;
    in.phi = pol.phi, in.alpha = pol.alpha;
    ExpectRefusedCall([&] { return Solve(ws, N, g, in).rc; }, ws.effTable, 2 * N + 2,
                      "Layer 2 cannot be computed: the Fourier matrix of its reciprocal "
                      "permittivity is singular");
  }
  Incidence te;
  const Result<R> r = Solve(ws, N, g, te);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NEAR(D(r.sumR + r.sumT), 1.0, 1e-10);
}

// The crossed core, which uses the matrix of 1/eps itself: a block of eps 1e-12 beside 2.25
// (uniform in y) in conical incidence at N 2 was 1.3e-2 off double-double with success; 64
// bit solves it in double-double (it refused it, naming the matrix of 1/eps, before). A
// cell of eps exactly 0 is refused in every precision, and a metal pillar is computed.
TYPED_TEST(SingularLayers, CrossedNearZeroBlocksAreRefusedAndMetalsComputed) {
  using R = TypeParam;
  MessageRecorder rec;
  const int N = 2, M = 25;
  WorkspaceCrossed<R> ws(N);
  Incidence in;
  in.phi = 30.0, in.alpha = 45.0;
  const auto block = [](double eps) {
    return sx::EdgeLayer(0.2, {0.5, 1.0}, {1.0}, [eps](int, int j) {
      return j == 0 ? CrossedCell{eps, 0.0} : CrossedCell{2.25, 0.0};
    });
  };
  const auto call = [&](const CrossedLayer& layer) {
    return [&ws, &in, layer] {
      const std::vector<double> v = BuildCrossedVector({layer});
      return ws.Solve(N, 1, v.data(), 0, std::string(), 0, -in.theta, in.phi, in.alpha, in.beta,
                      in.lambda, 1.0, 1.5, 0.0, 1.0, 1.0, R(1e-8), R(0.7));
    };
  };
  if constexpr (std::is_same_v<R, double>) {
    WorkspaceCrossed<dd_real> wdd(N);
    const std::vector<double> v = BuildCrossedVector({block(1e-12)});
    ASSERT_EQ(call(block(1e-12))(), 0);
    ASSERT_EQ(wdd.Solve(N, 1, v.data(), 0, std::string(), 0, -in.theta, in.phi, in.alpha, in.beta,
                        in.lambda, 1.0, 1.5, 0.0, 1.0, 1.0, dd_real(1e-8), dd_real(0.7)),
              0);
    for (int p = 1; p <= M + 1; ++p) {
      EXPECT_NEAR(ws.effTable[1][p], D(wdd.effTable[1][p]), 1e-6);
      EXPECT_NEAR(ws.effTable[2][p], D(wdd.effTable[2][p]), 1e-6);
    }
    EXPECT_TRUE(rec.Log().empty());
  }
  ExpectRefusedCall(call(block(0.0)), ws.effTable, M + 1,
                    "Layer 1 cannot be computed: the Fourier matrix of its reciprocal "
                    "permittivity is singular");
  sx::Grating metal;
  metal.layers = {sx::GridLayer(0.1, 2, 2, [](int i, int j) { return i == 0 && j == 0; }, 0.2, 4.5)};
  rec.Log().clear();
  const sx::Result<R> r = sx::Solve(ws, N, metal, in);
  EXPECT_TRUE(rec.Log().empty());
  EXPECT_LT(D(r.sumR + r.sumT), 1.0);
  EXPECT_GT(D(r.sumR + r.sumT), 0.1);
}

// The crossed core inverts neither Fourier matrix, so the product of their conditions that
// the 1-D cores pay does not arise there: halves 1 | -(1 + e) split along x or along y
// come out of 64 bit as double-double gives them, down to e = 1e-8, and are computed (they
// were refused once the 1-D rule was applied to the crossed core).
TEST(SingularLayersCrossed, NearlySingularHalvesAreComputedInSixtyFourBit) {
  MessageRecorder rec;
  const int N = 2, M = 25;
  WorkspaceCrossed<double> ws(N);
  WorkspaceCrossed<dd_real> wsdd(N);
  for (const double e : {1e-5, 1e-6, 1e-8}) {
    for (const bool alongX : {true, false}) {
      sx::Grating g;
      const double other = -(1.0 + e);
      g.layers = {alongX ? sx::EdgeLayer(0.1, {0.5, 1.0}, {1.0},
                                         [other](int, int j) {
                                           return j == 0 ? CrossedCell{1.0, 0.0}
                                                         : CrossedCell{other, 0.0};
                                         })
                         : sx::EdgeLayer(0.1, {1.0}, {0.5, 1.0}, [other](int i, int) {
                             return i == 0 ? CrossedCell{1.0, 0.0} : CrossedCell{other, 0.0};
                           })};
      for (const Polarisation& pol : {kTE, kTM, kConical}) {
        SCOPED_TRACE(testing::Message() << "e " << e << (alongX ? ", along x, " : ", along y, ")
                                        << pol.name);
        Incidence in;
        in.phi = pol.phi, in.alpha = pol.alpha;
        rec.Log().clear();
        const sx::Result<double> r = sx::Solve(ws, N, g, in);
        EXPECT_TRUE(rec.Log().empty());
        const sx::Result<dd_real> rdd = sx::Solve(wsdd, N, g, in);
        double worst = 0.0;
        for (int p = 1; p <= M; ++p)
          for (const double d : {r.Rr[p] - D(rdd.Rr[p]), r.Tt[p] - D(rdd.Tt[p])})
            if (!(std::fabs(d) <= worst)) worst = std::fabs(d);
        EXPECT_LT(worst, 1e-10);
      }
    }
  }
}
