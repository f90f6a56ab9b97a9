// Physics of the crossed-grating solver: energy balance, the 1-D solver as reference for
// gratings uniform along one direction (which also fixes the orientation of x, y, the
// angles and the order labels), thin films, rotation symmetry, agreement of the three
// precisions. Every call passes the angle of incidence negated, as the 3D Run tab does,
// and reads the orders by the field file's labels (CrossedOrderColumn).
#include <cmath>
#include <cstdio>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/LapackGeevSteps.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

using sx::D;

namespace {

// Cells of two materials in a 3 x 3 grid without any mirror or rotation symmetry.
bool Asymmetric(int i, int j) { return (i == 0 && j != 2) || (i == 1 && j == 0) || (i == 2 && j == 1); }

sx::Grating AsymmetricGrating() {
  sx::Grating g;
  g.layers = {sx::GridLayer(0.25, 3, 3, Asymmetric, 1.8, 0.0),
              sx::EdgeLayer(0.15, {0.2, 0.65, 1.0}, {0.4, 1.0}, [](int i, int j) {
                return (i == 0 && j == 1) ? CellFromIndex(2.1, 0.0) : CellFromIndex(1.0, 0.0);
              })};
  g.nSub = 1.5;
  g.periodX = 1.1;
  g.periodY = 0.9;
  return g;
}

sx::Incidence Conical() {
  sx::Incidence in;
  in.lambda = 0.8;
  in.theta = 25.0;
  in.phi = 35.0;
  in.alpha = 30.0;
  in.beta = 10.0;
  return in;
}

template <class R>
struct Precision;
template <>
struct Precision<double> {
  static constexpr int kOrders = 3;
  static constexpr double kBalance = 1e-12;
};
template <>
struct Precision<dd_real> {
  static constexpr int kOrders = 1;
  static constexpr double kBalance = 1e-24;
};
template <>
struct Precision<qd_real> {
  static constexpr int kOrders = 1;
  static constexpr double kBalance = 1e-40;
};

template <class R>
class CrossedPhysicsTyped : public ::testing::Test {};
using PhysicsTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(CrossedPhysicsTyped, PhysicsTypes);

TYPED_TEST(CrossedPhysicsTyped, LosslessGratingConservesEnergy) {
  using R = TypeParam;
  const int N = Precision<R>::kOrders;
  WorkspaceCrossed<R> ws(N);
  std::vector<sx::Incidence> incidences = {Conical()};
  if (!std::is_same_v<R, qd_real>) incidences.push_back(sx::Incidence{0.8, 0.0, 0.0, 90.0, 0.0});
  for (const sx::Incidence& in : incidences) {
    const auto r = sx::Solve<R>(ws, N, AsymmetricGrating(), in);
    const R total = r.sumR + r.sumT;
    EXPECT_LT(std::fabs(D(total - 1.0)), Precision<R>::kBalance) << D(total);
    EXPECT_GT(D(r.sumR), 0.01);
    for (std::size_t p = 1; p < r.Rr.size(); ++p) {
      EXPECT_GE(D(r.Rr[p]), 0.0);
      EXPECT_GE(D(r.Tt[p]), 0.0);
    }
  }
}

// At a wavelength equal to the period an order grazes the incidence medium (its kz is
// exactly 0) and the amplitudes come from the full system; a little away from it, from
// the system with the z components taken out. Both sides conserve energy and agree.
TEST(CrossedPhysics, GrazingOrderOnBothSidesOfTheReducedSystem) {
  const sx::Grating g = AsymmetricGrating();
  WorkspaceCrossed<double> ws(2);
  struct Case {
    const char* name;
    double factor;  // lambda = periodX times this
  };
  const Case cases[] = {{"grazing", 1.0}, {"within 1e-13", 1.0 + 1e-13}, {"within 1e-9", 1.0 + 1e-9}};
  std::vector<double> zeroth;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = sx::Solve<double>(ws, 2, g, sx::Incidence{g.periodX * c.factor, 0.0, 0.0, 90.0, 0.0});
    EXPECT_LT(std::fabs(r.sumR + r.sumT - 1.0), 1e-12);
    EXPECT_GT(r.sumR, 0.001);
    zeroth.push_back(r.sumT);
  }
  for (double t : zeroth) EXPECT_NEAR(t, zeroth.front(), 1e-3);
}

TEST(CrossedPhysics, AbsorbingGratingLosesEnergy) {
  sx::Grating g = AsymmetricGrating();
  g.layers[0] = sx::GridLayer(0.05, 2, 2, [](int i, int j) { return i == 0 && j == 0; }, 0.2, 4.5);
  WorkspaceCrossed<double> ws(2);
  const auto r = sx::Solve<double>(ws, 2, g, Conical());
  EXPECT_LT(r.sumR + r.sumT, 0.99);
  EXPECT_GT(r.sumR + r.sumT, 0.1);
}

// A stack of uniform layers: the zeroth orders are the thin-film values and nothing is
// diffracted, for s and p polarisation at oblique incidence.
void CheckThinFilm(const std::vector<double>& azimuths) {
  sx::Grating g;
  g.layers = {UniformCrossedLayer(0.21, 2.0), UniformCrossedLayer(0.13, 1.38),
              UniformCrossedLayer(0.05, 1.7, 0.3)};
  g.nSub = 1.52;
  g.kSub = 0.01;
  std::vector<Layer1D> film;
  for (const CrossedLayer& l : g.layers)
    film.push_back(Layer1D{l.thickness, {Block1D{1.0, l.cells[0].epsRe, l.cells[0].epsIm}}});
  WorkspaceCrossed<double> ws(1);
  for (double phi : azimuths) {
    for (bool tm : {false, true}) {
      const sx::Incidence in{0.633, 35.0, phi, tm ? 90.0 : 0.0, 0.0};
      const auto r = sx::Solve<double>(ws, 1, g, in);
      const s1d::Fresnel f = s1d::ThinFilm(film, 1.0, 1.52, 0.01, 0.633, 35.0, tm);
      EXPECT_NEAR(r.Refl(0, 0), f.R, 1e-12) << "phi " << phi << " tm " << tm;
      EXPECT_NEAR(r.Trans(0, 0), f.T, 1e-12) << "phi " << phi << " tm " << tm;
      EXPECT_NEAR(r.sumR, f.R, 1e-12) << "phi " << phi << " tm " << tm;
      EXPECT_NEAR(r.sumT, f.T, 1e-12) << "phi " << phi << " tm " << tm;
    }
  }
}

TEST(CrossedPhysics, UniformStackGivesTheThinFilmResult) { CheckThinFilm({25.0, 40.0, 120.0}); }

// The same in the plane of incidence x-z (phi = 0): each eigenvalue of a uniform layer is
// then fourfold (two polarisations of the orders (i, j) and (i, -j)), and some of the
// eigenvectors the LR iteration returns for such a cluster are parallel to the others to
// rounding; unless the eigen stage replaces them, light goes into orders that do not
// exist (2e-5 of it for N = 1).
TEST(CrossedPhysics, UniformStackInThePlaneXZ) { CheckThinFilm({0.0}); }

// No layers: the bare interface (Fresnel), and a layer of zero thickness changes nothing.
TEST(CrossedPhysics, BareInterfaceAndEmptyLayer) {
  sx::Grating g;
  g.nInc = 1.2;
  g.nSub = 1.7;
  sx::Incidence in;
  in.theta = 30.0;
  in.phi = 20.0;
  in.alpha = 45.0;
  WorkspaceCrossed<double> ws(1);
  const auto bare = sx::Solve<double>(ws, 1, g, in);
  const s1d::Fresnel s = s1d::ThinFilm({}, 1.2, 1.7, 0.0, in.lambda, 30.0, false);
  const s1d::Fresnel p = s1d::ThinFilm({}, 1.2, 1.7, 0.0, in.lambda, 30.0, true);
  EXPECT_NEAR(bare.Refl(0, 0), 0.5 * (s.R + p.R), 1e-14);
  EXPECT_NEAR(bare.Trans(0, 0), 0.5 * (s.T + p.T), 1e-14);

  g.layers = {sx::GridLayer(0.0, 2, 2, Asymmetric, 2.5, 0.0)};
  const auto empty = sx::Solve<double>(ws, 1, g, in);
  for (int p = 1; p <= 9; ++p) {
    EXPECT_NEAR(empty.Rr[p], bare.Rr[p], 1e-13);
    EXPECT_NEAR(empty.Tt[p], bare.Tt[p], 1e-13);
  }
}

// A grating uniform along y against the 1-D solver at the same incidence. For TE
// incidence (E along the lines) the two formulations are the same equations and agree to
// rounding; for TM and conical incidence the crossed formulation expands 1/eps directly
// where the 1-D one inverts Toeplitz matrices, so they agree to the truncation difference,
// which shrinks as the order count grows.
TEST(CrossedPhysics, UniformAlongYMatchesTheOneDimensionalSolver) {
  const double fill = 0.35;
  const double n = 1.9;
  sx::Grating g;
  g.layers = {sx::EdgeLayer(0.3, {0.15, 0.15 + fill, 1.0}, {1.0}, [&](int, int j) {
    return j == 1 ? CellFromIndex(n, 0.0) : CellFromIndex(1.0, 0.0);
  })};
  g.periodX = 1.0;
  g.periodY = 0.7;
  s1d::Grating g1;
  g1.layers = {Layer1D{0.3,
                       {BlockFromIndex(0.15, 1.0, 0.0), BlockFromIndex(0.15 + fill, n, 0.0),
                        BlockFromIndex(1.0, 1.0, 0.0)}}};
  g1.nSub = g.nSub;
  g1.period = g.periodX;

  struct Case {
    const char* name;
    double theta, phi, alpha, beta;
    double tolerance;  // largest difference of any efficiency
  };
  const Case cases[] = {{"TE", 20.0, 0.0, 0.0, 0.0, 1e-11},
                        {"TM", 20.0, 0.0, 90.0, 0.0, 2e-2},
                        {"conical", 20.0, 30.0, 40.0, 15.0, 2e-2}};
  const int N = 4;
  WorkspaceCrossed<double> wx(N);
  Workspace1D<double> w1(N);
  for (const Case& c : cases) {
    const sx::Incidence in{0.75, c.theta, c.phi, c.alpha, c.beta};
    const auto rx = sx::Solve<double>(wx, N, g, in);
    const auto r1 = s1d::Solve<double>(w1, N, g1, s1d::Incidence{0.75, c.theta, c.phi, c.alpha, c.beta});
    double worst = 0.0;
    for (int X = -N; X <= N; ++X) {
      worst = std::max(worst, std::fabs(rx.Refl(X, 0) - r1.ReflByOrder(X)));
      worst = std::max(worst, std::fabs(rx.Trans(X, 0) - r1.TransByOrder(X)));
      for (int Y = -N; Y <= N; ++Y) {
        if (Y == 0) continue;
        EXPECT_EQ(rx.Refl(X, Y), 0.0);
        EXPECT_EQ(rx.Trans(X, Y), 0.0);
      }
    }
    EXPECT_LT(worst, c.tolerance) << c.name;
    std::printf("[ info ] uniform along y, %s, N = %d: largest difference from 1-D %.3g\n", c.name,
                N, worst);
  }
}

// The same profile along y, lit in the y-z plane (phi = 90), is the 1-D grating lit at
// phi = 0 turned by 90 degrees: order (0, q) of the crossed grating is order q of the 1-D
// one. With an asymmetric profile and oblique incidence this fixes the sense of y, of the
// angles and of the Y labels.
TEST(CrossedPhysics, UniformAlongXMatchesTheTurnedOneDimensionalSolver) {
  // An asymmetric staircase: material n from the edge upwards, higher steps to the right.
  const std::vector<double> edges = {0.1, 0.45, 0.6, 1.0};
  const double idx[] = {1.0, 1.6, 2.2, 1.0};
  sx::Grating g;
  g.layers = {sx::EdgeLayer(0.35, {1.0}, edges, [&](int i, int) { return CellFromIndex(idx[i], 0.0); })};
  g.periodX = 0.6;
  g.periodY = 1.3;
  s1d::Grating g1;
  std::vector<Block1D> blocks;
  for (std::size_t b = 0; b < edges.size(); ++b) blocks.push_back(BlockFromIndex(edges[b], idx[b], 0.0));
  g1.layers = {Layer1D{0.35, blocks}};
  g1.nSub = g.nSub;
  g1.period = g.periodY;

  const int N = 4;
  WorkspaceCrossed<double> wx(N);
  Workspace1D<double> w1(N);
  const auto rx = sx::Solve<double>(wx, N, g, sx::Incidence{0.7, 25.0, 90.0, 0.0, 0.0});
  const auto r1 = s1d::Solve<double>(w1, N, g1, s1d::Incidence{0.7, 25.0, 0.0, 0.0, 0.0});
  double asym = 0.0;
  for (int q = -N; q <= N; ++q) {
    EXPECT_NEAR(rx.Refl(0, q), r1.ReflByOrder(q), 1e-11) << q;
    EXPECT_NEAR(rx.Trans(0, q), r1.TransByOrder(q), 1e-11) << q;
    asym = std::max(asym, std::fabs(r1.TransByOrder(q) - r1.TransByOrder(-q)));
  }
  EXPECT_GT(asym, 0.01);  // the profile and the incidence do tell +q from -q
}

// The asymmetric grating along x at oblique conical incidence: the crossed solver with a
// profile that is uniform along y gives the 1-D solver's asymmetric split of the orders
// (to the truncation difference), so x, the angles and the X labels are the user's.
TEST(CrossedPhysics, BlazedStaircaseAlongXSendsLightWhereTheOneDimensionalSolverDoes) {
  const int K = 3;
  std::vector<CrossedLayer> layers;
  std::vector<Layer1D> layers1;
  for (int l = 1; l <= K; ++l) {
    const double edge = (l - 0.5) / K;
    layers.push_back(sx::EdgeLayer(0.45 / K, {edge, 1.0}, {1.0}, [](int, int j) {
      return j == 0 ? CellFromIndex(1.0, 0.0) : CellFromIndex(1.5, 0.0);
    }));
    layers1.push_back(Layer1D{0.45 / K, {BlockFromIndex(edge, 1.0, 0.0), BlockFromIndex(1.0, 1.5, 0.0)}});
  }
  sx::Grating g;
  g.layers = layers;
  g.nSub = 1.5;
  g.periodX = 1.6;
  g.periodY = 1.0;
  s1d::Grating g1;
  g1.layers = layers1;
  g1.nSub = 1.5;
  g1.period = 1.6;
  const int N = 4;
  WorkspaceCrossed<double> wx(N);
  Workspace1D<double> w1(N);
  const sx::Incidence in{0.6, 12.0, 0.0, 0.0, 0.0};
  const auto rx = sx::Solve<double>(wx, N, g, in);
  const auto r1 = s1d::Solve<double>(w1, N, g1, s1d::Incidence{0.6, 12.0, 0.0, 0.0, 0.0});
  for (int X = -N; X <= N; ++X) EXPECT_NEAR(rx.Trans(X, 0), r1.TransByOrder(X), 1e-11) << X;
  // The blaze favours one side by a wide margin.
  EXPECT_GT(std::fabs(rx.Trans(1, 0) - rx.Trans(-1, 0)), 0.05);
}

// Square pillars in a square lattice at normal incidence: the order (X, Y) with incidence
// polarised along x has the efficiency of the order turned by 90 degrees, (-Y, X), with
// incidence polarised along y; circular polarisation gives equal efficiencies to all four
// orders of a turn.
TEST(CrossedPhysics, SquarePillarsAreSymmetricUnderAQuarterTurn) {
  sx::Grating g;
  g.layers = {sx::EdgeLayer(0.4, {0.3, 0.7, 1.0}, {0.3, 0.7, 1.0}, [](int i, int j) {
    return (i == 1 && j == 1) ? CellFromIndex(2.0, 0.0) : CellFromIndex(1.0, 0.0);
  })};
  g.periodX = g.periodY = 1.2;
  const int N = 3;
  WorkspaceCrossed<double> ws(N);
  const auto px = sx::Solve<double>(ws, N, g, sx::Incidence{0.7, 0.0, 0.0, 90.0, 0.0});
  const auto py = sx::Solve<double>(ws, N, g, sx::Incidence{0.7, 0.0, 0.0, 0.0, 0.0});
  const auto pc = sx::Solve<double>(ws, N, g, sx::Incidence{0.7, 0.0, 0.0, 0.0, 45.0});
  double worst = 0.0;
  for (int X = -N; X <= N; ++X) {
    for (int Y = -N; Y <= N; ++Y) {
      worst = std::max({worst, std::fabs(px.Refl(X, Y) - py.Refl(-Y, X)),
                        std::fabs(px.Trans(X, Y) - py.Trans(-Y, X)),
                        std::fabs(pc.Refl(X, Y) - pc.Refl(-Y, X)),
                        std::fabs(pc.Trans(X, Y) - pc.Trans(-Y, X))});
    }
  }
  std::printf("[ info ] square pillars, quarter turn, N = %d: largest difference %.2g\n", N, worst);
  EXPECT_LT(worst, 1e-10);
  EXPECT_GT(px.Trans(1, 1), 1e-4);  // the diagonal orders carry light
  EXPECT_GT(px.Trans(1, 0), 1e-3);
  EXPECT_GT(std::fabs(px.Trans(1, 0) - px.Trans(0, 1)), 1e-3);  // and x and y differ
}

// The three precisions compute the same grating: the extended ones agree with the 64-bit
// one to its accuracy, and with each other far beyond it.
TEST(CrossedPhysics, ThreePrecisionsAgree) {
  const sx::Grating g = AsymmetricGrating();
  const sx::Incidence in = Conical();
  const int N = 1;
  WorkspaceCrossed<double> w64(N);
  WorkspaceCrossed<dd_real> wdd(N);
  WorkspaceCrossed<qd_real> wqd(N);
  const auto r64 = sx::Solve<double>(w64, N, g, in);
  const auto rdd = sx::Solve<dd_real>(wdd, N, g, in);
  const auto rqd = sx::Solve<qd_real>(wqd, N, g, in);
  double d64 = 0.0, dAngle = 0.0, dqd = 0.0;
  for (int p = 1; p <= 9; ++p) {
    d64 = std::max({d64, std::fabs(r64.Rr[p] - D(rdd.Rr[p])), std::fabs(r64.Tt[p] - D(rdd.Tt[p]))});
    dAngle = std::max({dAngle, std::fabs(r64.ar[p] - D(rdd.ar[p])), std::fabs(r64.at[p] - D(rdd.at[p]))});
    const dd_real qR(rqd.Rr[p].x[0], rqd.Rr[p].x[1]), qT(rqd.Tt[p].x[0], rqd.Tt[p].x[1]);
    dqd = std::max({dqd, std::fabs(D(rdd.Rr[p] - qR)), std::fabs(D(rdd.Tt[p] - qT))});
  }
  std::printf("[ info ] precisions, N = 1: |64 - dd| = %.2g (angles %.2g deg), |dd - qd| = %.2g\n", d64,
              dAngle, dqd);
  EXPECT_LT(d64, 1e-12);
  EXPECT_LT(dAngle, 1e-8);
  EXPECT_LT(dqd, 1e-25);
  EXPECT_GT(D(rdd.sumR), 0.01);
}

// The document's layer method changes nothing: the crossed solver has one method and the
// angle of incidence keeps its sign for every method; the sign of the substrate's k does
// not matter.
TEST(CrossedPhysics, MethodAndSignOfKChangeNothing) {
  sx::Grating g = AsymmetricGrating();
  g.kSub = 0.2;
  const int N = 1;
  WorkspaceCrossed<double> ws(N);
  const auto r0 = sx::Solve<double>(ws, N, g, Conical(), 0);
  const auto r1 = sx::Solve<double>(ws, N, g, Conical(), 1);
  const auto r2 = sx::Solve<double>(ws, N, g, Conical(), 2);
  g.kSub = -0.2;
  const auto rk = sx::Solve<double>(ws, N, g, Conical(), 0);
  for (int p = 1; p <= 9; ++p) {
    EXPECT_EQ(r0.Rr[p], r1.Rr[p]);
    EXPECT_EQ(r0.Rr[p], r2.Rr[p]);
    EXPECT_EQ(r0.Tt[p], r2.Tt[p]);
    EXPECT_EQ(r0.Rr[p], rk.Rr[p]);
    EXPECT_EQ(r0.Tt[p], rk.Tt[p]);
  }
}

// Energy balance and convergence with the order count (64-bit), for the record.
TEST(CrossedPhysics, EnergyBalanceOverOrderCounts) {
  sx::Grating g;
  g.layers = {sx::EdgeLayer(0.3, {0.25, 0.75, 1.0}, {0.25, 0.75, 1.0}, [](int i, int j) {
    return (i == 1 && j == 1) ? CellFromIndex(2.0, 0.0) : CellFromIndex(1.0, 0.0);
  })};
  g.periodX = g.periodY = 1.0;
  for (int N : {1, 2, 3, 4}) {
    WorkspaceCrossed<double> ws(N);
    const auto r = sx::Solve<double>(ws, N, g, Conical());
    const double err = std::fabs(r.sumR + r.sumT - 1.0);
    EXPECT_LT(err, 1e-10) << N;
    std::printf("[ info ] square pillars N = %d: |R + T - 1| = %.2g, R00 = %.10f, T00 = %.10f\n",
                N, err, r.Refl(0, 0), r.Trans(0, 0));
  }
}

}  // namespace

namespace {

// The asymmetric grating at N = 2, solved into a table first filled with -7.
struct StopCall {
  sx::Grating g = AsymmetricGrating();
  std::vector<double> v = BuildCrossedVector(g.layers);
  WorkspaceCrossed<double> ws{2};
  int operator()() {
    for (int c = 1; c <= 26; ++c) ws.effTable[1][c] = -7.0;
    return ws.Solve(2, 2, v.data(), 0, "", 0, -20.0, 30.0, 10.0, 0.0, 0.6, g.nInc, g.nSub,
                    g.kSub, g.periodX, g.periodY, 1e-3, 0.7);
  }
};

int g_drains = 0;
int g_stopAtDrain = 0;
void CountDrain() {
  ++g_drains;
  if (g_drains == g_stopAtDrain) SetSolverStopRequested(true);
}

}  // namespace

// A stop request seen at any drain of the message queue inside the layers (the start of
// a layer, between its large steps) or before the boundary solve ends the call with
// kSolverStopped and leaves the table as it was; without a request the same call
// completes. Every drain but the last two (inside the boundary solve) is followed by a
// test of the request.
TEST(CrossedStop, StopRequestAtAnyDrainOfTheLayersEndsTheCall) {
  StopCall solve;
  WorkspaceCrossed<double>& ws = solve.ws;
  SetMessagePump(CountDrain);
  g_drains = 0;
  g_stopAtDrain = 0;
  ASSERT_EQ(solve(), 0);
  const int drains = g_drains;
  ASSERT_GE(drains, 10);
  for (int k = 1; k <= drains - 2; ++k) {
    SCOPED_TRACE(k);
    g_drains = 0;
    g_stopAtDrain = k;
    EXPECT_EQ(solve(), kSolverStopped);
    EXPECT_EQ(ws.effTable[1][26], -7.0);
    SetSolverStopRequested(false);
  }
  // A request made before the call: nothing is computed.
  g_stopAtDrain = 0;
  SetSolverStopRequested(true);
  EXPECT_EQ(solve(), kSolverStopped);
  SetSolverStopRequested(false);
  SetMessagePump(nullptr);
  EXPECT_EQ(solve(), 0);
  EXPECT_NE(ws.effTable[1][26], -7.0);
}

namespace {

int g_stopAtEigenStep = 0;
int g_eigenStepsSeen = 0;
int g_eigenStepsAfterStop = 0;
void StopAtEigenStep(int step) {
  ++g_eigenStepsSeen;
  if (SolverStopRequested()) ++g_eigenStepsAfterStop;
  if (step == g_stopAtEigenStep) SetSolverStopRequested(true);
}

}  // namespace

// A stop request made while LAPACK's eigen problem of a layer runs, after any of its
// steps, is seen before the next step: the call ends with kSolverStopped, no further step
// runs and the table is left as it was.
TEST(CrossedStop, StopRequestDuringTheEigenProblemEndsTheCall) {
  StopCall solve;
  WorkspaceCrossed<double>& ws = solve.ws;
  SetGeevStepHook(StopAtEigenStep);
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    g_stopAtEigenStep = k;
    g_eigenStepsSeen = 0;
    g_eigenStepsAfterStop = 0;
    EXPECT_EQ(solve(), kSolverStopped);
    EXPECT_EQ(g_eigenStepsSeen, k);
    EXPECT_EQ(g_eigenStepsAfterStop, 0);
    EXPECT_EQ(ws.effTable[1][26], -7.0);
    SetSolverStopRequested(false);
  }
  // Without a request every step of every layer runs and the call completes.
  g_stopAtEigenStep = 0;
  g_eigenStepsSeen = 0;
  EXPECT_EQ(solve(), 0);
  EXPECT_GE(g_eigenStepsSeen, 5);
  EXPECT_NE(ws.effTable[1][26], -7.0);
  SetGeevStepHook(nullptr);
}
