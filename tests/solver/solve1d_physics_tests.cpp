// Physics of the 1-D solver: energy balance, thin-film reference, agreement of the three
// methods, of the cores and of the precisions, convergence, and the orientation of
// angles, profiles and order labels. Every call passes the angle of incidence negated
// and reads the orders with the run drivers' labels (s1d::Solve, Result::Column).
#include <cmath>

#include "solve1d_util.h"
#include "solver/LapackGeevSteps.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

using namespace s1d;

namespace {

// A two-layer dielectric grating without mirror symmetry: a lamellar layer on the
// substrate and an off-centre ridge of n = 2 on top of it.
Grating DielectricGrating() {
  Grating g;
  g.layers = {Lamellar(0.3, 0.6, 1.5, 0.0, 1.0, 0.0),
              Layer1D{0.2,
                      {BlockFromIndex(0.2, 1.0, 0.0), BlockFromIndex(0.7, 2.0, 0.0),
                       BlockFromIndex(1.0, 1.0, 0.0)}}};
  g.nSub = 1.5;
  g.period = 1.0;
  return g;
}

// A metallic lamellar grating (n = 0.2, k = 4.5) on glass.
Grating MetallicGrating() {
  Grating g;
  g.layers = {Lamellar(0.1, 0.5, 0.2, 4.5, 1.0, 0.0)};
  g.nSub = 1.5;
  g.period = 0.5;
  return g;
}

enum class Pol { TE, TM, Conical };

Incidence Polarised(Pol p) {
  Incidence in;  // lambda 0.8, theta 10
  if (p == Pol::TM) in.alpha = 90.0;
  if (p == Pol::Conical) {
    in.phi = 30.0;
    in.alpha = 20.0;
    in.beta = 10.0;
  }
  return in;
}

const char* Name(Pol p) { return p == Pol::TE ? "TE" : p == Pol::TM ? "TM" : "conical"; }

template <class R>
struct Precision;
template <>
struct Precision<double> {
  static constexpr int kOrders = 6;
  static constexpr double kBalance = 1e-12;
};
template <>
struct Precision<dd_real> {
  static constexpr int kOrders = 3;
  static constexpr double kBalance = 1e-24;
};
template <>
struct Precision<qd_real> {
  static constexpr int kOrders = 2;
  static constexpr double kBalance = 1e-40;
};

}  // namespace

int g_stopAtEigenStep = 0;
int g_eigenStepsSeen = 0;
void StopAtEigenStep(int step) {
  ++g_eigenStepsSeen;
  if (step == g_stopAtEigenStep) SetSolverStopRequested(true);
}

// A stop request made between the steps of LAPACK's eigen problem of a layer ends the
// 1-D call with kSolverStopped before the next step, in every polarisation.
TEST(Solve1DStop, StopRequestDuringTheEigenProblemEndsTheCall) {
  Workspace1D<double> ws(6);
  SetGeevStepHook(StopAtEigenStep);
  for (Pol p : {Pol::TE, Pol::TM, Pol::Conical}) {
    SCOPED_TRACE(Name(p));
    g_stopAtEigenStep = 3;
    g_eigenStepsSeen = 0;
    EXPECT_EQ(Solve(ws, 6, DielectricGrating(), Polarised(p)).rc, kSolverStopped);
    EXPECT_EQ(g_eigenStepsSeen, 3);
    SetSolverStopRequested(false);
    g_stopAtEigenStep = 0;
    EXPECT_EQ(Solve(ws, 6, DielectricGrating(), Polarised(p)).rc, 0);
  }
  SetGeevStepHook(nullptr);
}

template <class R>
class Solve1DPhysicsTyped : public ::testing::Test {};
using PhysicsTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(Solve1DPhysicsTyped, PhysicsTypes);

TYPED_TEST(Solve1DPhysicsTyped, LosslessGratingsConserveEnergy) {
  using R = TypeParam;
  const int N = Precision<R>::kOrders;
  Workspace1D<R> ws(N);
  for (Pol p : {Pol::TE, Pol::TM, Pol::Conical}) {
    const Result<R> r = Solve(ws, N, DielectricGrating(), Polarised(p));
    ASSERT_EQ(r.rc, 0);
    const R balance = r.sumR + r.sumT - 1.0;
    EXPECT_LT(std::fabs(D(balance)), Precision<R>::kBalance) << Name(p) << " " << D(balance);
    EXPECT_GT(D(r.sumR), 0.01) << Name(p);
  }
}

TYPED_TEST(Solve1DPhysicsTyped, AbsorbingGratingLosesEnergy) {
  using R = TypeParam;
  Workspace1D<R> ws(2);
  Incidence in;
  in.lambda = 0.633;
  in.theta = 20.0;
  for (double alpha : {0.0, 90.0}) {
    in.alpha = alpha;
    const Result<R> r = Solve(ws, 2, MetallicGrating(), in);
    EXPECT_GT(D(r.sumR + r.sumT), 0.5) << alpha;
    EXPECT_LT(D(r.sumR + r.sumT), 0.99) << alpha;
  }
}

// An unpatterned stack against the characteristic-matrix result, TE and TM at oblique
// incidence, with an absorbing layer; and the bare interface without layers.
TEST(Solve1DPhysics, UnpatternedStackMatchesThinFilmTheory) {
  const std::vector<Layer1D> stack = {Homogeneous(0.1, 2.0), Homogeneous(0.2, 1.38),
                                      Homogeneous(0.05, 1.2, 0.1)};
  Workspace1D<double> ws(2);
  for (const std::vector<Layer1D>& layers : {stack, std::vector<Layer1D>{}}) {
    Grating g;
    g.layers = layers;
    g.nSub = 1.52;
    for (bool tm : {false, true}) {
      for (int N : {0, 2}) {
        Incidence in;
        in.lambda = 0.633;
        in.theta = 35.0;
        in.alpha = tm ? 90.0 : 0.0;
        const Result<double> r = Solve(ws, N, g, in);
        const Fresnel ref = ThinFilm(layers, 1.0, 1.52, 0.0, 0.633, 35.0, tm);
        EXPECT_NEAR(r.ReflByOrder(0), ref.R, 1e-12) << tm << " " << layers.size() << " " << N;
        EXPECT_NEAR(r.TransByOrder(0), ref.T, 1e-12) << tm << " " << layers.size() << " " << N;
      }
    }
  }
}

// Runge-Kutta and Bulirsch-Stoer against the eigenvalue method on a blazed staircase:
// index i of the integration methods is index a + 1 - i of the eigenvalue method, which
// the run drivers' labels (order -m_i for AE, m_i for RK and BS) take into account.
TEST(Solve1DPhysics, ThreeMethodsAgree) {
  Grating g;
  g.layers = RampStaircase(3, 0.3, 1.5);
  g.nSub = 1.5;
  const int N = 3;
  Workspace1D<double> ws(N);
  for (Pol p : {Pol::TE, Pol::TM, Pol::Conical}) {
    const Result<double> ae = Solve(ws, N, g, Polarised(p), 0);
    for (int method : {1, 2}) {
      const Result<double> r = Solve(ws, N, g, Polarised(p), method, 1e-8);
      ASSERT_EQ(r.rc, 0);
      const int a = 2 * N + 1;
      for (int i = 1; i <= a; ++i) {
        EXPECT_NEAR(r.Rr[a + 1 - i], ae.Rr[i], 1e-9) << Name(p) << method << " " << i;
        EXPECT_NEAR(r.Tt[a + 1 - i], ae.Tt[i], 1e-9) << Name(p) << method << " " << i;
        EXPECT_NEAR(r.at[a + 1 - i], ae.at[i], 1e-6) << Name(p) << method << " " << i;
      }
      EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-9);
    }
  }
}

// phi = -180 degrees goes to the conical core (ky is a rounding residue), phi = 180
// to the planar ones; both describe the same incidence.
TEST(Solve1DPhysics, ConicalCoreAtPlanarIncidenceGivesThePlanarResults) {
  const int N = 4;
  Workspace1D<double> ws(N);
  Workspace1D<dd_real> wsdd(N);
  for (double alpha : {0.0, 90.0}) {
    Incidence planar = Polarised(Pol::TE);
    planar.alpha = alpha;
    planar.phi = 180.0;
    Incidence conical = planar;
    conical.phi = -180.0;
    const Result<double> p = Solve(ws, N, DielectricGrating(), planar);
    const Result<double> c = Solve(ws, N, DielectricGrating(), conical);
    // In double-double phi = -180 degrees takes the conical core as well.
    const Result<dd_real> cdd = Solve(wsdd, N, DielectricGrating(), conical);
    for (int i = 1; i <= 2 * N + 1; ++i) {
      EXPECT_NEAR(c.Rr[i], p.Rr[i], 1e-12) << alpha << " " << i;
      EXPECT_NEAR(c.Tt[i], p.Tt[i], 1e-12) << alpha << " " << i;
      EXPECT_NEAR(D(cdd.Rr[i]), p.Rr[i], 1e-12) << alpha << " " << i;
      EXPECT_NEAR(D(cdd.Tt[i]), p.Tt[i], 1e-12) << alpha << " " << i;
    }
  }
}

TEST(Solve1DPhysics, ThreePrecisionsAgree) {
  const int N = 2;
  Workspace1D<double> w64(N);
  Workspace1D<dd_real> wdd(N);
  Workspace1D<qd_real> wqd(N);
  for (Pol p : {Pol::TE, Pol::TM, Pol::Conical}) {
    const Incidence in = Polarised(p);
    const Result<double> r64 = Solve(w64, N, DielectricGrating(), in);
    const Result<dd_real> rdd = Solve(wdd, N, DielectricGrating(), in);
    const Result<qd_real> rqd = Solve(wqd, N, DielectricGrating(), in);
    for (int i = 1; i <= 2 * N + 1; ++i) {
      EXPECT_NEAR(D(rdd.Rr[i]), r64.Rr[i], 1e-13) << Name(p) << i;
      EXPECT_NEAR(D(rdd.Tt[i]), r64.Tt[i], 1e-13) << Name(p) << i;
      EXPECT_LT(std::fabs(D(qd_real(rdd.Rr[i]) - rqd.Rr[i])), 1e-28) << Name(p) << i;
      EXPECT_LT(std::fabs(D(qd_real(rdd.Tt[i]) - rqd.Tt[i])), 1e-28) << Name(p) << i;
      EXPECT_LT(std::fabs(D(qd_real(rdd.ar[i]) - rqd.ar[i])), 1e-24) << Name(p) << i;
    }
  }
}

// The reciprocal (inverse) rule of the TM formulation makes a metallic lamellar grating
// converge with the order count.
TEST(Solve1DPhysics, MetallicGratingConvergesInTM) {
  Workspace1D<double> ws(40);
  Incidence in;
  in.lambda = 0.633;
  in.theta = 20.0;
  in.alpha = 90.0;
  const double ref = Solve(ws, 40, MetallicGrating(), in).ReflByOrder(0);
  double previous = 1.0;
  for (int N : {5, 10, 20}) {
    const double err = std::fabs(Solve(ws, N, MetallicGrating(), in).ReflByOrder(0) - ref);
    EXPECT_LT(err, previous) << N;
    previous = err;
  }
  EXPECT_LT(previous, 1e-3);
}

// theta = 30 degrees, lambda = period, n = 1 above and 1.2 below: order +1 (kx = 1.5) is
// evanescent on both sides, order -1 (kx = -0.5) propagates.
TEST(Solve1DPhysics, AngleSignAndOrderLabelsFollowTheUsersFrame) {
  Grating g;
  g.layers = {Lamellar(0.2, 0.5, 1.5, 0.0, 1.0, 0.0)};
  g.nSub = 1.2;
  Incidence in;
  in.lambda = 1.0;
  in.theta = 30.0;
  Workspace1D<double> ws(3);
  for (int method : {0, 1, 2}) {
    const Result<double> r = Solve(ws, 3, g, in, method, 1e-8);
    EXPECT_EQ(r.ReflByOrder(1), 0.0) << method;
    EXPECT_EQ(r.TransByOrder(1), 0.0) << method;
    EXPECT_GT(r.ReflByOrder(-1), 1e-3) << method;
    EXPECT_GT(r.TransByOrder(-1), 1e-3) << method;
  }
}

// A staircase ramp of glass rising with x, one wave of optical path high, sends the
// transmitted light into order +1 at normal incidence (thin-element picture:
// t(x) = exp(-i 2 pi x / period)); a mirrored profile would favour order -1.
TEST(Solve1DPhysics, BlazedProfileFavoursItsOrder) {
  Grating g;
  g.layers = RampStaircase(8, 2.0, 1.5);
  g.nSub = 1.5;
  g.period = 6.0;
  Incidence in;
  in.lambda = 1.0;
  in.theta = 0.0;
  const int N = 12;
  Workspace1D<double> ws(N);
  const Result<double> r = Solve(ws, N, g, in);
  EXPECT_GT(r.TransByOrder(1), 0.6);
  EXPECT_LT(r.TransByOrder(-1), 0.05);
  EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-9);
}
