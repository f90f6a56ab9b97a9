// Which crossed points a precision computes itself and which it leaves to the wider type
// (FourierMatrixCheck.h): the crossed core inverts neither Fourier matrix, so layers of like
// contrast, whose matrix of the permittivity is near-singular (halves, ridges, bars and
// checkerboards 1 | -(1 +- e)), are computed once in 64 bit, while near-zero films and
// blocks, whose matrix of the reciprocal is large, still come back right from a wider type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/FourierMatrixCheck.h"

namespace {

using s1d::MessageRecorder;
using sx::D;
using sx::Incidence;

// What a row's precision must do with the point.
enum class Path {
  kPlain,  // computed in the precision itself, without a probe
  kAny,    // right by any path
};

struct CrossedRow {
  const char* name;
  CrossedLayer layer;
  int N;
  Incidence in;
  bool doubleDouble;  // the row's precision: double-double, else 64 bit
  Path path;
  double tolerance;  // against quad-double at the same order count
};

Incidence At(double lambda, double theta, double phi, double alpha) {
  Incidence in;
  in.lambda = lambda, in.theta = theta, in.phi = phi, in.alpha = alpha;
  return in;
}

CrossedCell Eps(double re, double im = 0.0) { return CrossedCell{re, im}; }

// Cells a | b split at half the period along x, uniform in y.
CrossedLayer Bar(double thickness, CrossedCell a, CrossedCell b) {
  return sx::EdgeLayer(thickness, {0.5, 1.0}, {1.0}, [=](int, int j) { return j == 0 ? a : b; });
}

// 2 x 2 cells: halves along x, halves along y or a checkerboard of a and b.
enum class Split { kAlongX, kAlongY, kChecker };
CrossedLayer Quarters(double thickness, Split split, CrossedCell a, CrossedCell b) {
  return sx::EdgeLayer(thickness, {0.5, 1.0}, {0.5, 1.0}, [=](int i, int j) {
    const int k = split == Split::kAlongX ? j : split == Split::kAlongY ? i : (i + j) % 2;
    return k == 0 ? a : b;
  });
}

// A ridge of b over the middle half of the period along x, between a.
CrossedLayer Ridge(double thickness, CrossedCell a, CrossedCell b) {
  return sx::EdgeLayer(thickness, {0.25, 0.75, 1.0}, {1.0},
                       [=](int, int j) { return j == 1 ? b : a; });
}

// A square pillar of b, half the period on a side, in a.
CrossedLayer Pillar(double thickness, CrossedCell a, CrossedCell b) {
  return sx::EdgeLayer(thickness, {0.25, 0.75, 1.0}, {0.25, 0.75, 1.0},
                       [=](int i, int j) { return i == 1 && j == 1 ? b : a; });
}

std::vector<CrossedRow> Rows() {
  const Incidence tm = At(0.8, 10.0, 0.0, 90.0), conical = At(0.8, 10.0, 30.0, 45.0);
  const CrossedCell one = Eps(1.0);
  return {
      // Like contrast: E near-singular, A not large. 64 bit is within 1e-13 of quad-double;
      // before, these went to double-double at 10 to 100 times a plain solve.
      {"bar -(1 + 1e-10) beside 1, TM, theta -10, N 2", Bar(0.5, Eps(-(1.0 + 1e-10)), one), 2,
       At(0.8, -10.0, 0.0, 90.0), false, Path::kPlain, 1e-8},
      {"halves along x 1 | -(1 + 1e-8), conical, N 2",
       Quarters(0.2, Split::kAlongX, one, Eps(-(1.0 + 1e-8))), 2, conical, false, Path::kPlain,
       1e-8},
      {"halves along y 1 | -(1 - 1e-8), 1 um, TM, N 2",
       Quarters(1.0, Split::kAlongY, one, Eps(-(1.0 - 1e-8))), 2, tm, false, Path::kPlain, 1e-8},
      {"checkerboard 1 | -(1 + 1e-12), conical, N 1",
       Quarters(0.1, Split::kChecker, one, Eps(-(1.0 + 1e-12))), 1, conical, false, Path::kPlain,
       1e-8},
      {"ridge -(1 - 1e-10) between 1, 1 um, conical, N 2", Ridge(1.0, one, Eps(-(1.0 - 1e-10))),
       2, conical, false, Path::kPlain, 1e-8},
      {"halves along x 1 | -(1 + 1e-12), double-double, TM, N 1",
       Quarters(0.2, Split::kAlongX, one, Eps(-(1.0 + 1e-12))), 1, tm, true, Path::kPlain,
       1e-12},
      // Ordinary pillars stay plain.
      {"pillar -20 - 1i in air, conical, N 2", Pillar(0.2, one, Eps(-20.0, -1.0)), 2, conical,
       false, Path::kPlain, 1e-8},
      {"pillar 2.25 in air, TM, N 2", Pillar(1.0, one, Eps(2.25)), 2, tm, false, Path::kPlain,
       1e-8},
      // Edges that must still come back right: near-zero films and blocks (64 bit alone was
      // 2.7e-5 and 5.3e-6 off) and halves within a few roundings of a singular matrix.
      {"film eps 1e-13, conical theta 40, N 1",
       sx::EdgeLayer(0.05, {1.0}, {1.0}, [](int, int) { return Eps(1e-13); }), 1,
       At(0.8, 40.0, 30.0, 45.0), false, Path::kAny, 1e-6},
      {"block eps 1e-9 beside 2.25, conical, N 2", Bar(0.2, Eps(1e-9), Eps(2.25)), 2, conical,
       false, Path::kAny, 1e-6},
      {"halves along x 1 | -(1 + 1e-15), TM, N 1",
       Quarters(0.2, Split::kAlongX, one, Eps(-(1.0 + 1e-15))), 1, tm, false, Path::kAny, 1e-6},
  };
}

void PrintTo(const CrossedRow& row, std::ostream* os) { *os << row.name; }

template <class R>
sx::Result<R> SolveRow(const CrossedRow& row) {
  WorkspaceCrossed<R> ws(row.N);
  sx::Grating g;
  g.layers = {row.layer};
  return sx::Solve(ws, row.N, g, row.in);
}

template <class R>
void ExpectRow(const CrossedRow& row) {
  MessageRecorder rec;
  const long long wider = WiderTypeSolveCount(), probes = RoundingProbeCount();
  const sx::Result<R> r = SolveRow<R>(row);
  const bool widened = WiderTypeSolveCount() != wider, probed = RoundingProbeCount() != probes;
  EXPECT_TRUE(rec.Log().empty()) << (rec.Log().empty() ? "" : rec.Log()[0].first);
  const sx::Result<qd_real> ref = SolveRow<qd_real>(row);
  ASSERT_EQ(r.Rr.size(), ref.Rr.size());
  double worst = 0.0;
  for (std::size_t p = 1; p < r.Rr.size(); ++p)
    for (const double d : {D(r.Rr[p]) - D(ref.Rr[p]), D(r.Tt[p]) - D(ref.Tt[p])})
      if (!(std::fabs(d) <= worst)) worst = std::fabs(d);
  EXPECT_LE(worst, row.tolerance);
  if (row.path == Path::kPlain) {
    EXPECT_FALSE(widened) << "solved in the wider type";
    EXPECT_FALSE(probed) << "probed";
  }
}

class CrossedRounding : public ::testing::TestWithParam<CrossedRow> {};

}  // namespace

// Every row comes back from its precision within its tolerance of quad-double, by the path
// the row names.
TEST_P(CrossedRounding, ComesBackRightByTheCheapestPathThatIsRight) {
  const CrossedRow& row = GetParam();
  if (row.doubleDouble)
    ExpectRow<dd_real>(row);
  else
    ExpectRow<double>(row);
}

INSTANTIATE_TEST_SUITE_P(Layers, CrossedRounding, ::testing::ValuesIn(Rows()));
