// Layers expanded about their centre of mirror symmetry: which profiles are found
// symmetric, the coefficients about the centre against those about 0, and whole solves
// in 64 bit (centred) against double-double (which never centres).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/CoupledWave1D.h"
#include "solver/MirrorFrame.h"
#include "solver/SolveCrossed.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The layer vector of one 1-D layer; blocks() and count() as the core reads them.
struct OneLayer {
  explicit OneLayer(std::vector<Block1D> b) : v(BuildLayerVector({Layer1D{0.1, std::move(b)}})) {}
  const double* blocks() const { return v.data() + 4; }
  double count() const { return v[2]; }
  std::vector<double> v;
};

// True when c is one of the centres (within 1e-15, on the circle of the period).
bool OneOf(double c, const std::vector<double>& centres) {
  for (double x : centres) {
    const double d = std::fabs(c - x);
    if (std::fmin(d, 1.0 - d) <= 1e-15) return true;
  }
  return false;
}

struct CentreCase {
  const char* name;
  std::vector<Block1D> blocks;
  std::vector<double> centres;  // every centre of symmetry in [0, 1); none: not symmetric
};

std::vector<CentreCase> CentreCases() {
  const auto B = [](double edge, double eps, double im = 0.0) { return Block1D{edge, eps, im}; };
  return {
      {"RidgeAtStart", {B(0.5, 4.0), B(1.0, 1.0)}, {0.25, 0.75}},
      {"RidgeInside", {B(0.1, 1.0), B(0.6, 4.0), B(1.0, 1.0)}, {0.35, 0.85}},
      {"RidgeAcrossTheEnd", {B(0.2, 4.0), B(0.9, 1.0), B(1.0, 4.0)}, {0.05, 0.55}},
      {"Uniform", {B(1.0, 2.25)}, {0.5}},
      {"SplitUniform", {B(0.3, 2.25), B(1.0, 2.25)}, {0.5}},
      {"ZeroWidthBlockIgnored", {B(0.25, 1.0), B(0.25, 9.0), B(0.75, 4.0), B(1.0, 1.0)}, {0.0, 0.5}},
      {"ThreeMaterialsMirrored",
       {B(0.1, 1.0), B(0.2, 2.0), B(0.4, 4.0), B(0.5, 2.0), B(1.0, 1.0)},
       {0.3, 0.8}},
      {"ThreeMaterialsNotMirrored", {B(0.1, 1.0), B(0.2, 2.0), B(0.4, 4.0), B(1.0, 1.0)}, {}},
      {"TwoRidgesOfOtherWidths", {B(0.2, 4.0), B(0.5, 1.0), B(0.6, 4.0), B(1.0, 1.0)}, {}},
      // 0.3 - 0.1 and 0.9 - 0.7 differ in the last bit
      {"WidthsWithinRounding",
       {B(0.1, 1.0), B(0.3, 4.0), B(0.7, 2.0), B(0.9, 4.0), B(1.0, 1.0)},
       {0.0, 0.5}},
      {"WidthsApartByMore",
       {B(0.1, 1.0), B(0.3, 4.0), B(0.7, 2.0), B(0.9 + 1e-12, 4.0), B(1.0, 1.0)},
       {}},
      {"Absorbing", {B(0.5, 4.0, -0.1), B(1.0, 1.0)}, {}},
      {"LastEdgeShort", {B(0.5, 4.0), B(0.9, 1.0)}, {}},
      {"EdgesFalling", {B(0.6, 4.0), B(0.4, 1.0), B(1.0, 4.0)}, {}},
      {"NotANumber", {B(0.5, std::nan("")), B(1.0, 1.0)}, {}},
  };
}

class MirrorCentre1D : public ::testing::TestWithParam<CentreCase> {};

TEST_P(MirrorCentre1D, FoundWhereTheProfileIsMirrored) {
  const CentreCase& c = GetParam();
  const OneLayer layer(c.blocks);
  const double centre = LayerMirrorCentre(layer.blocks(), layer.count());
  if (c.centres.empty()) {
    EXPECT_LT(centre, 0.0);
  } else {
    EXPECT_GE(centre, 0.0);
    EXPECT_LT(centre, 1.0);
    EXPECT_TRUE(OneOf(centre, c.centres)) << centre;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, MirrorCentre1D, ::testing::ValuesIn(CentreCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// About the centre c the coefficients are e^(-i 2 pi m c) times those about 0, for eps and
// for 1/eps, and real.
TEST(MirrorFrame, CentredCoefficientsAreTheShiftedOnes) {
  const OneLayer layer({Block1D{0.1, 1.0, 0.0}, Block1D{0.2, 2.25, 0.0}, Block1D{0.4, 6.25, 0.0},
                        Block1D{0.5, 2.25, 0.0}, Block1D{1.0, 1.0, 0.0}});
  const double c = LayerMirrorCentre(layer.blocks(), layer.count());
  ASSERT_TRUE(OneOf(c, {0.3, 0.8})) << c;
  const int a = 21;
  std::vector<Complex<double>> e(2 * a), r(2 * a), ec(2 * a), rc(2 * a);
  LayerFourierCoefficients<double>(a, layer.blocks(), layer.count(), e.data(), r.data());
  CentredFourierCoefficients(a, layer.blocks(), layer.count(), c, ec.data(), rc.data());
  for (int k = 1; k <= 2 * a - 1; ++k) {
    const int m = a - k;
    const std::complex<double> shift = std::polar(1.0, -kTwoPi * m * c);
    const std::complex<double> es = shift * std::complex<double>(e[k].re, e[k].im);
    const std::complex<double> rs = shift * std::complex<double>(r[k].re, r[k].im);
    EXPECT_NEAR(ec[k].re, es.real(), 1e-14) << "m = " << m;
    EXPECT_NEAR(es.imag(), 0.0, 1e-14) << "m = " << m;
    EXPECT_NEAR(rc[k].re, rs.real(), 1e-14) << "m = " << m;
    EXPECT_EQ(ec[k].im, 0.0);
    EXPECT_EQ(rc[k].im, 0.0);
  }
}

// The crossed layer's list as the core reads it.
struct OneCrossedLayer {
  explicit OneCrossedLayer(const CrossedLayer& l) : v(BuildCrossedVector(std::vector<CrossedLayer>{l})) {}
  const double* list() const { return v.data() + 3; }
  double P() const { return v[2]; }
  double Q() const { return v[3]; }
  std::vector<double> v;
};

// A pillar of eps 4 over x0..x1, y0..y1 of the period, in air.
CrossedLayer Pillar(double x0, double x1, double y0, double y1) {
  return sx::EdgeLayer(0.3, {x0, x1, 1.0}, {y0, y1, 1.0}, [](int i, int j) {
    return i == 1 && j == 1 ? CellFromIndex(2.0, 0.0) : CellFromIndex(1.0, 0.0);
  });
}

TEST(MirrorFrame, CrossedCentres) {
  struct Row {
    const char* name;
    CrossedLayer layer;
    std::vector<double> xs, ys;  // the centres in x and in y; none: not symmetric
  };
  const std::vector<Row> rows = {
      {"CentredPillar", Pillar(0.25, 0.75, 0.25, 0.75), {0.0, 0.5}, {0.0, 0.5}},
      {"OffCentrePillar", Pillar(0.1, 0.6, 0.3, 0.55), {0.35, 0.85}, {0.425, 0.925}},
      // on the lattice an L of whole rows and columns is a cross, which is symmetric
      {"Cross", sx::GridLayer(0.3, 3, 3, [](int i, int j) { return i == 0 || j == 0; }, 2.0, 0.0),
       {1.0 / 6.0, 2.0 / 3.0}, {1.0 / 6.0, 2.0 / 3.0}},
      {"LOfThreeCells",
       sx::GridLayer(0.3, 3, 3, [](int i, int j) { return i + j <= 1; }, 2.0, 0.0), {}, {}},
      {"AbsorbingPillar",
       sx::EdgeLayer(0.3, {0.25, 0.75, 1.0}, {0.25, 0.75, 1.0},
                     [](int i, int j) {
                       return i == 1 && j == 1 ? CellFromIndex(2.0, 0.1) : CellFromIndex(1.0, 0.0);
                     }),
       {},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OneCrossedLayer l(row.layer);
    double cx = -1.0, cy = -1.0;
    const bool symmetric = CrossedMirrorCentres(l.list(), l.P(), l.Q(), &cx, &cy);
    EXPECT_EQ(symmetric, !row.xs.empty());
    if (!symmetric) continue;
    EXPECT_TRUE(OneOf(cx, row.xs)) << cx;
    EXPECT_TRUE(OneOf(cy, row.ys)) << cy;
  }
}

// Profiles of many pieces: symmetric ones are found up to kMirrorMaxPieces pieces, beyond
// that (and for crossed layers beyond kMirrorMaxCells cells) they are not looked at.
TEST(MirrorFrame, PieceLimits) {
  auto comb = [](int blocks) {  // equal blocks of alternating eps 1 and 4: symmetric
    std::vector<Block1D> b;
    for (int j = 1; j <= blocks; ++j)
      b.push_back(Block1D{j == blocks ? 1.0 : double(j) / blocks, j % 2 ? 1.0 : 4.0, 0.0});
    return b;
  };
  const OneLayer atLimit(comb(kMirrorMaxPieces));
  EXPECT_GE(LayerMirrorCentre(atLimit.blocks(), atLimit.count()), 0.0);
  const OneLayer beyond(comb(kMirrorMaxPieces + 2));
  EXPECT_LT(LayerMirrorCentre(beyond.blocks(), beyond.count()), 0.0);

  const int side = 257;  // 257 x 257 cells, past kMirrorMaxCells
  ASSERT_GT(static_cast<long long>(side) * side, kMirrorMaxCells);
  const OneCrossedLayer big(
      sx::GridLayer(0.3, side, side, [](int i, int j) { return i == 0 && j == 0; }, 2.0, 0.0));
  double cx = 0.0, cy = 0.0;
  EXPECT_FALSE(CrossedMirrorCentres(big.list(), big.P(), big.Q(), &cx, &cy));
}

// Groups with x edges of their own are not taken for a grid.
TEST(MirrorFrame, CrossedGroupsWithOwnEdgesAreNotCentred) {
  OneCrossedLayer l(Pillar(0.25, 0.75, 0.25, 0.75));
  const long long stride = static_cast<long long>(3.0 * (l.P() + 1.0) + 1.0);
  l.v[3 + stride + 2] = 0.3;  // group 1's first x edge
  double cx = 0.0, cy = 0.0;
  EXPECT_FALSE(CrossedMirrorCentres(l.list(), l.P(), l.Q(), &cx, &cy));
}

TEST(MirrorFrame, CentredCrossedCoefficientsAreTheShiftedOnes) {
  const OneCrossedLayer l(Pillar(0.1, 0.6, 0.3, 0.55));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(CrossedMirrorCentres(l.list(), l.P(), l.Q(), &cx, &cy));
  const int nx = 5, ny = 5, count = (2 * nx - 1) * (2 * ny - 1);
  std::vector<Complex<double>> e(count + 1), r(count + 1), ec(count + 1), rc(count + 1);
  CrossedFourierCoefficients<double>(nx, ny, l.list(), l.P(), l.Q(), e.data(), r.data());
  CentredCrossedCoefficients(nx, ny, l.list(), l.P(), l.Q(), cx, cy, ec.data(), rc.data());
  for (int t = 1; t <= 2 * ny - 1; ++t)
    for (int s = 1; s <= 2 * nx - 1; ++s) {
      const int k = s + (t - 1) * (2 * nx - 1);
      const int mx = nx - s, my = ny - t;
      const std::complex<double> shift = std::polar(1.0, -kTwoPi * (mx * cx + my * cy));
      const std::complex<double> es = shift * std::complex<double>(e[k].re, e[k].im);
      const std::complex<double> rs = shift * std::complex<double>(r[k].re, r[k].im);
      EXPECT_NEAR(ec[k].re, es.real(), 1e-14) << mx << "," << my;
      EXPECT_NEAR(es.imag(), 0.0, 1e-14) << mx << "," << my;
      EXPECT_NEAR(rc[k].re, rs.real(), 1e-14) << mx << "," << my;
      EXPECT_EQ(ec[k].im, 0.0);
    }
}

// Whole solves: 64 bit expands the symmetric layers about their centres, double-double
// about 0; every order agrees to 1e-13 (the ridges sit off the origin, so the phases of
// the shift are far from 1).
struct Mount {
  const char* name;
  double phi, alpha;
};

class MirrorFrameSolve1D : public ::testing::TestWithParam<Mount> {};

TEST_P(MirrorFrameSolve1D, CentredDoubleAgreesWithDoubleDouble) {
  s1d::Grating g;
  g.layers = {Layer1D{0.35, {BlockFromIndex(0.1, 1.0, 0.0), BlockFromIndex(0.6, 2.0, 0.0),
                             BlockFromIndex(1.0, 1.0, 0.0)}},
              Layer1D{0.2, {BlockFromIndex(0.15, 1.5, 0.0), BlockFromIndex(0.85, 1.0, 0.0),
                            BlockFromIndex(1.0, 1.5, 0.0)}},
              // not symmetric: expanded about 0 in both precisions
              Layer1D{0.1, {BlockFromIndex(0.2, 1.3, 0.0), BlockFromIndex(0.3, 1.7, 0.0),
                            BlockFromIndex(1.0, 1.0, 0.0)}}};
  s1d::Incidence inc;
  inc.lambda = 0.7;
  inc.theta = 25.0;
  inc.phi = GetParam().phi;
  inc.alpha = GetParam().alpha;
  const int N = 10;
  Workspace1D<double> wd(N);
  Workspace1D<dd_real> wq(N);
  const auto d = s1d::Solve<double>(wd, N, g, inc);
  const auto q = s1d::Solve<dd_real>(wq, N, g, inc);
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(q.rc, 0);
  for (int p = 1; p <= 2 * N + 1; ++p) {
    EXPECT_NEAR(d.Rr[p], to_double(q.Rr[p]), 1e-13) << "R column " << p;
    EXPECT_NEAR(d.Tt[p], to_double(q.Tt[p]), 1e-13) << "T column " << p;
  }
  EXPECT_NEAR(d.sumR + d.sumT, 1.0, 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Mounts, MirrorFrameSolve1D,
                         ::testing::Values(Mount{"TE", 0.0, 0.0}, Mount{"TM", 0.0, 90.0},
                                           Mount{"Conical", 30.0, 20.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MirrorFrameSolveCrossed, CentredDoubleAgreesWithDoubleDouble) {
  sx::Grating g;
  g.layers = {Pillar(0.1, 0.6, 0.3, 0.55)};
  s1d::Incidence inc;
  inc.lambda = 0.7;
  inc.theta = 20.0;
  inc.phi = 30.0;
  inc.alpha = 45.0;
  const int N = 2;
  const int M = (2 * N + 1) * (2 * N + 1);
  WorkspaceCrossed<double> wd(N);
  WorkspaceCrossed<dd_real> wq(N);
  const auto d = sx::Solve<double>(wd, N, g, inc);
  const auto q = sx::Solve<dd_real>(wq, N, g, inc);
  for (int p = 1; p <= M; ++p) {
    EXPECT_NEAR(d.Rr[p], to_double(q.Rr[p]), 1e-13) << "R column " << p;
    EXPECT_NEAR(d.Tt[p], to_double(q.Tt[p]), 1e-13) << "T column " << p;
  }
  EXPECT_NEAR(d.sumR + d.sumT, 1.0, 1e-13);
}

}  // namespace
