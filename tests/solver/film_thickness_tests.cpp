// Layers of every thickness: films a quarter or three quarters of a wave thick (where a
// propagating mode's phase is an odd multiple of pi/2), stacks of them, gratings whose
// modes reach such phases, and modes that graze inside a layer (q = 0). The references
// are physics: the closed-form characteristic matrix of an unpatterned stack, energy
// balance and mirror symmetry, and the limit of the neighbouring indices.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <type_traits>
#include <string>
#include <vector>

#include "crossed_util.h"
#include "solve1d_util.h"

namespace {

using s1d::Fresnel;
using s1d::Grating;
using s1d::Homogeneous;
using s1d::Lamellar;
using s1d::Result;
using s1d::ThinFilm;
using solvetest::D;
using solvetest::Incidence;

// d = m lambda / (4 n cos theta_n): m quarter waves at the angle theta (degrees) in air.
double QuarterWaves(double m, double n, double lambda, double thetaDeg = 0.0) {
  const double s = std::sin(thetaDeg * 3.141592653589793 / 180.0);
  return m * lambda / (4.0 * std::sqrt(n * n - s * s));
}

struct FilmCase {
  std::string name;
  std::vector<Layer1D> layers;  // [0] next to the substrate
  double lambda;
  double theta;
  double nSub;
};

std::vector<FilmCase> FilmCases() {
  std::vector<FilmCase> cases = {
      {"quarter wave of 1.5 at 0.633", {Homogeneous(0.1055, 1.5)}, 0.633, 0.0, 1.52},
      {"0.3 um of 1.5 at 0.6", {Homogeneous(0.3, 1.5)}, 0.6, 0.0, 1.52},
      {"quarter wave of 1.38 at 0.55", {Homogeneous(QuarterWaves(1, 1.38, 0.55), 1.38)}, 0.55,
       0.0, 1.52},
      {"three quarters of 2.3 at 0.6", {Homogeneous(QuarterWaves(3, 2.3, 0.6), 2.3)}, 0.6, 0.0,
       1.52},
      {"half wave of 2 at 0.8", {Homogeneous(QuarterWaves(2, 2.0, 0.8), 2.0)}, 0.8, 0.0, 1.52},
      {"quarter wave typed as two films", {Homogeneous(0.1, 2.0), Homogeneous(0.05, 2.0)}, 1.2,
       0.0, 1.52},
      {"quarter wave at 30 degrees", {Homogeneous(QuarterWaves(1, 1.5, 0.633, 30.0), 1.5)}, 0.633,
       30.0, 1.52},
      {"three quarters at 60 degrees", {Homogeneous(QuarterWaves(3, 2.0, 0.8, 60.0), 2.0)}, 0.8,
       60.0, 1.45},
      {"antireflection pair",
       {Homogeneous(QuarterWaves(1, 1.7, 0.55), 1.7), Homogeneous(QuarterWaves(1, 1.38, 0.55), 1.38)},
       0.55, 0.0, 1.52},
      {"absorbing quarter wave", {Homogeneous(QuarterWaves(1, 2.0, 0.633), 2.0, 0.05)}, 0.633, 0.0,
       1.52},
  };
  FilmCase mirror{"mirror (HL)^6 H of quarter waves", {}, 0.633, 0.0, 1.52};
  for (int k = 0; k < 13; ++k) {
    const double n = k % 2 == 0 ? 2.3 : 1.38;
    mirror.layers.push_back(Homogeneous(QuarterWaves(1, n, 0.633), n));
  }
  cases.push_back(mirror);
  FilmCase mirror30 = mirror;
  mirror30.name = "mirror at 30 degrees, tuned there";
  mirror30.theta = 30.0;
  for (std::size_t k = 0; k < mirror30.layers.size(); ++k) {
    const double n = k % 2 == 0 ? 2.3 : 1.38;
    mirror30.layers[k] = Homogeneous(QuarterWaves(1, n, 0.633, 30.0), n);
  }
  cases.push_back(mirror30);
  return cases;
}

template <class R>
class FilmThicknessTyped : public ::testing::Test {};
using FilmTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(FilmThicknessTyped, FilmTypes);

// The methods of the 1-D cores: the modes (method 0, with and without orders beside the
// zeroth, to the rounding: the closed form is computed in double, 1e-12 covers it) and
// Runge-Kutta and Bulirsch-Stoer (to their tolerance, in 64 bit), which join their
// sub-layers in the same form.
struct MethodCase {
  int method;
  int N;
  double tolerance;
  bool extendedToo;  // in double-double and quad-double as well
};
const MethodCase kFilmMethods[] = {
    {0, 0, 1e-12, true}, {0, 2, 1e-12, true}, {1, 1, 1e-7, false}, {2, 1, 1e-7, false}};

// Every film of the table, TE and TM, by every method in every precision, against the
// closed form.
TYPED_TEST(FilmThicknessTyped, FilmsOfQuarterWavesMatchTheClosedForm) {
  using R = TypeParam;
  Workspace1D<R> ws(2);
  for (const FilmCase& c : FilmCases()) {
    Grating g;
    g.layers = c.layers;
    g.nSub = c.nSub;
    for (bool tm : {false, true}) {
      const Fresnel ref = ThinFilm(c.layers, 1.0, c.nSub, 0.0, c.lambda, c.theta, tm);
      for (const MethodCase& m : kFilmMethods) {
        if (!std::is_same_v<R, double> && !m.extendedToo) continue;
        SCOPED_TRACE(testing::Message() << c.name << (tm ? ", TM" : ", TE") << ", method "
                                        << m.method << ", N " << m.N);
        Incidence in;
        in.lambda = c.lambda;
        in.theta = c.theta;
        in.alpha = tm ? 90.0 : 0.0;
        const Result<R> r = s1d::Solve(ws, m.N, g, in, m.method, 1e-10, 0.7);
        ASSERT_EQ(r.rc, 0);
        EXPECT_NEAR(D(r.ReflByOrder(0)), ref.R, m.tolerance);
        EXPECT_NEAR(D(r.TransByOrder(0)), ref.T, m.tolerance);
      }
    }
  }
}

// The family the quarter-wave coatings come from, and a sweep of the thickness through
// the quarter wave: the error stays at the rounding everywhere, not only away from it.
TEST(FilmThickness, QuarterAndThreeQuarterWaveFamilyAndItsNeighbours) {
  Workspace1D<double> ws(0);
  double worst = 0.0;
  std::string where;
  for (double lambda : {0.4, 0.55, 0.633, 1.064, 1.55}) {
    for (int k = 0; k <= 14; ++k) {
      const double n = 1.1 + 0.1 * k;
      for (double m : {1.0, 3.0}) {
        for (double rel : {0.0, 1e-12, -1e-12, 1e-8, -1e-8, 1e-4, -1e-4}) {
          for (bool tm : {false, true}) {
            Grating g;
            g.layers = {Homogeneous(QuarterWaves(m, n, lambda) * (1.0 + rel), n)};
            g.nSub = 1.52;
            Incidence in;
            in.lambda = lambda;
            in.theta = 0.0;
            in.alpha = tm ? 90.0 : 0.0;
            const Result<double> r = s1d::Solve(ws, 0, g, in);
            const Fresnel ref = ThinFilm(g.layers, 1.0, 1.52, 0.0, lambda, 0.0, tm);
            const double err =
                std::max(std::fabs(r.ReflByOrder(0) - ref.R), std::fabs(r.TransByOrder(0) - ref.T));
            if (!(err <= worst)) {
              worst = err;
              where = testing::PrintToString(std::vector<double>{lambda, n, m, rel});
            }
          }
        }
      }
    }
  }
  EXPECT_LT(worst, 1e-13) << "lambda, n, quarter waves, relative offset: " << where;
}

// Unpatterned stacks in conical incidence (the conical core) and in the crossed solver.
TEST(FilmThickness, ConicalAndCrossedQuarterWaveFilmsMatchTheClosedForm) {
  Workspace1D<double> ws(2);
  WorkspaceCrossed<double> wsx(2);
  for (const FilmCase& c : FilmCases()) {
    for (bool tm : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (tm ? ", TM" : ", TE"));
      const Fresnel ref = ThinFilm(c.layers, 1.0, c.nSub, 0.0, c.lambda, c.theta, tm);
      Grating g;
      g.layers = c.layers;
      g.nSub = c.nSub;
      Incidence in;
      in.lambda = c.lambda;
      in.theta = c.theta;
      in.phi = 40.0;
      in.alpha = tm ? 90.0 : 0.0;
      const Result<double> r = s1d::Solve(ws, 2, g, in);
      EXPECT_NEAR(r.sumR, ref.R, 1e-12);
      EXPECT_NEAR(r.sumT, ref.T, 1e-12);
      sx::Grating gx;
      for (const Layer1D& l : c.layers) {
        const std::complex<double> nk = std::sqrt(std::complex<double>(l.blocks[0].epsRe, l.blocks[0].epsIm));
        gx.layers.push_back(UniformCrossedLayer(l.thickness, nk.real(), -nk.imag()));
      }
      gx.nSub = c.nSub;
      const sx::Incidence inx{c.lambda, c.theta, 40.0, tm ? 90.0 : 0.0, 0.0};
      const auto rx = sx::Solve<double>(wsx, 1, gx, inx);
      EXPECT_NEAR(rx.sumR, ref.R, 1e-12);
      EXPECT_NEAR(rx.sumT, ref.T, 1e-12);
    }
  }
}

// 25 orders of a crossed quarter-wave film at normal incidence: every order but the
// zeroth evanescent or propagating in the film, none lost.
TEST(FilmThickness, CrossedQuarterWaveFilmAtTwentyFiveOrders) {
  WorkspaceCrossed<double> ws(2);
  sx::Grating g;
  g.layers = {UniformCrossedLayer(QuarterWaves(1, 1.38, 0.55), 1.38)};
  g.nSub = 1.52;
  g.periodX = g.periodY = 1.0;
  for (double alpha : {0.0, 90.0}) {
    const auto r = sx::Solve<double>(ws, 2, g, sx::Incidence{0.55, 0.0, 0.0, alpha, 0.0});
    const Fresnel ref = ThinFilm({Homogeneous(QuarterWaves(1, 1.38, 0.55), 1.38)}, 1.0, 1.52, 0.0,
                                 0.55, 0.0, alpha != 0.0);
    EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-13);
    EXPECT_NEAR(r.Refl(0, 0), ref.R, 1e-12);
  }
}

template <class R>
double Balance() {
  if constexpr (std::is_same_v<R, double>) return 1e-13;
  if constexpr (std::is_same_v<R, dd_real>) return 1e-28;
  return 1e-55;
}

// A symmetric lamellar grating (n = 1.5 in air, half the period, on 1.5) at normal
// incidence, period 2, 0.5 um: at 0.5 um the odd mode has q = 1.25 exactly, a phase of
// 2.5 pi across the layer. Lossless: R + T = 1 to the precision; symmetric: the orders +1
// and -1 alike, in every core.
TYPED_TEST(FilmThicknessTyped, LamellarGratingWithAModeOfOddQuarterWavesIsBalanced) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  struct Polar {
    const char* name;
    double phi, alpha;
  };
  for (double depth : {0.1, 0.3, 0.5, 0.7}) {
    for (const Polar& p : {Polar{"TE", 0.0, 0.0}, Polar{"TM", 0.0, 90.0},
                           Polar{"conical", 30.0, 45.0}}) {
      SCOPED_TRACE(testing::Message() << p.name << ", depth " << depth);
      Grating g;
      g.layers = {Lamellar(depth, 0.5, 1.5, 0.0, 1.0, 0.0)};
      g.nSub = 1.5;
      g.period = 2.0;
      Incidence in;
      in.lambda = 0.5;
      in.theta = 0.0;
      in.phi = p.phi;
      in.alpha = p.alpha;
      const Result<R> r = s1d::Solve(ws, 1, g, in);
      ASSERT_EQ(r.rc, 0);
      EXPECT_LT(std::fabs(D(R(r.sumR + r.sumT - 1.0))), Balance<R>());
      EXPECT_LT(std::fabs(D(R(r.ReflByOrder(1) - r.ReflByOrder(-1)))), Balance<R>());
      EXPECT_LT(std::fabs(D(R(r.TransByOrder(1) - r.TransByOrder(-1)))), Balance<R>());
    }
  }
}

// The same grating by Runge-Kutta and Bulirsch-Stoer: balanced to their tolerance.
TEST(FilmThickness, LamellarGratingByTheIntegrationMethodsIsBalanced) {
  Workspace1D<double> ws(1);
  for (int method : {1, 2}) {
    for (double alpha : {0.0, 90.0}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " alpha " << alpha);
      Grating g;
      g.layers = {Lamellar(0.5, 0.5, 1.5, 0.0, 1.0, 0.0)};
      g.nSub = 1.5;
      g.period = 2.0;
      Incidence in;
      in.lambda = 0.5;
      in.theta = 0.0;
      in.alpha = alpha;
      const Result<double> r = s1d::Solve(ws, 1, g, in, method, 1e-10, 0.7);
      ASSERT_EQ(r.rc, 0);
      EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-8);
      EXPECT_NEAR(r.ReflByOrder(1), r.ReflByOrder(-1), 1e-8);
    }
  }
}

// A lamellar grating over a film whose index equals the kx of the orders +-1 (n = 2,
// lambda / period = 2 at normal incidence): those orders graze inside the film (q = 0).
// Its efficiencies are the limit of films of index 2 -+ delta, which agree with each
// other to the digits the precision gives there.
template <class R>
Result<R> GrazingFilmGrating(Workspace1D<R>& ws, double nFilm, double alpha, int method = 0,
                             double phi = 0.0) {
  Grating g;
  g.layers = {Homogeneous(0.15, nFilm), Lamellar(0.2, 0.5, 2.25, 0.0, 1.0, 0.0)};
  g.nSub = 1.5;
  g.period = 0.3;
  Incidence in;
  in.lambda = 0.6;
  in.theta = 0.0;
  in.phi = phi;
  in.alpha = alpha;
  return s1d::Solve(ws, 3, g, in, method, 1e-10, 0.7);
}

// In planar incidence (phi 0) and in conical incidence, where the grazing orders' TE-like
// modes have an H part that vanishes with q (the layer's odd part is then taken from the
// modes of R P, LinearKernels.h). The neighbours' mean is the limit to the rounding of
// the neighbours themselves; the integration methods (planar rows) to their tolerance.
TEST(FilmThickness, ModeGrazingInsideAFilmGivesTheLimitOfItsNeighbours) {
  struct Case {
    double phi, alpha;
    double balance;    // |R + T - 1| in 64 bit
    double limit;      // against the neighbours' mean
    double ddBalance;  // |R + T - 1| in double-double (0: not asked)
    bool methods;      // Runge-Kutta and Bulirsch-Stoer too
  };
  const Case cases[] = {
      {0.0, 0.0, 1e-13, 1e-8, 0.0, true},     {0.0, 90.0, 1e-13, 1e-8, 0.0, true},
      {30.0, 0.0, 1e-12, 1e-12, 1e-24, false}, {30.0, 45.0, 1e-12, 1e-12, 1e-24, false},
      {30.0, 90.0, 1e-12, 1e-12, 1e-24, false}, {90.0, 0.0, 1e-12, 1e-12, 1e-24, false},
      {90.0, 45.0, 1e-12, 1e-12, 1e-24, false}, {90.0, 90.0, 1e-12, 1e-12, 1e-24, false},
  };
  Workspace1D<double> ws(3);
  Workspace1D<dd_real> wsdd(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phi " << c.phi << " alpha " << c.alpha);
    const Result<double> at = GrazingFilmGrating(ws, 2.0, c.alpha, 0, c.phi);
    const Result<double> below = GrazingFilmGrating(ws, 2.0 - 1e-9, c.alpha, 0, c.phi);
    const Result<double> above = GrazingFilmGrating(ws, 2.0 + 1e-9, c.alpha, 0, c.phi);
    const Result<dd_real> atdd = GrazingFilmGrating(wsdd, 2.0, c.alpha, 0, c.phi);
    EXPECT_NEAR(at.sumR + at.sumT, 1.0, c.balance);
    if (c.ddBalance > 0.0) {
      EXPECT_LT(std::fabs(D(atdd.sumR + atdd.sumT - 1.0)), c.ddBalance);
    }
    for (int i = 1; i <= 7; ++i) {
      EXPECT_NEAR(at.Rr[i], 0.5 * (below.Rr[i] + above.Rr[i]), c.limit) << i;
      EXPECT_NEAR(at.Tt[i], 0.5 * (below.Tt[i] + above.Tt[i]), c.limit) << i;
      EXPECT_NEAR(D(atdd.Rr[i]), at.Rr[i], 1e-12) << i;
      EXPECT_NEAR(D(atdd.Tt[i]), at.Tt[i], 1e-12) << i;
    }
    if (!c.methods) continue;
    for (int method : {1, 2}) {
      const Result<double> rk = GrazingFilmGrating(ws, 2.0, c.alpha, method, c.phi);
      for (int i = 1; i <= 7; ++i) {
        EXPECT_NEAR(rk.Rr[8 - i], at.Rr[i], 1e-7) << "method " << method << " " << i;
        EXPECT_NEAR(rk.Tt[8 - i], at.Tt[i], 1e-7) << "method " << method << " " << i;
      }
    }
  }
}

// The same in a crossed grating: a block in one quarter of the cell over a film of n = 2
// whose orders (+-1, 0) and (0, +-1) graze inside it.
TEST(FilmThickness, ModeGrazingInsideAFilmOfACrossedGrating) {
  WorkspaceCrossed<double> ws(2);
  auto solve = [&](double nFilm, double alpha) {
    sx::Grating g;
    g.layers = {UniformCrossedLayer(0.15, nFilm),
                sx::GridLayer(0.2, 2, 2, [](int i, int j) { return i == 0 && j == 0; }, 2.25, 0.0)};
    g.nSub = 1.5;
    g.periodX = g.periodY = 0.3;
    return sx::Solve<double>(ws, 2, g, sx::Incidence{0.6, 0.0, 0.0, alpha, 0.0});
  };
  for (double alpha : {0.0, 90.0}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    const auto at = solve(2.0, alpha), below = solve(2.0 - 1e-9, alpha), above = solve(2.0 + 1e-9, alpha);
    EXPECT_NEAR(at.sumR + at.sumT, 1.0, 1e-12);
    for (int X = -2; X <= 2; ++X)
      for (int Y = -2; Y <= 2; ++Y) {
        EXPECT_NEAR(at.Refl(X, Y), 0.5 * (below.Refl(X, Y) + above.Refl(X, Y)), 1e-12);
        EXPECT_NEAR(at.Trans(X, Y), 0.5 * (below.Trans(X, Y) + above.Trans(X, Y)), 1e-12);
      }
  }
}

// ---- A mode grazing inside a thick layer, conical and crossed ----------------------------
// The layer's matrix is the exact limit at q = 0 (its odd part from the modes of R P), so
// no thickness brings an error that grows with it.

template <class R>
class GrazingThickness : public ::testing::Test {};
using GrazingTypes = ::testing::Types<double, dd_real>;
TYPED_TEST_SUITE(GrazingThickness, GrazingTypes);

const double kThicknesses[] = {0.15, 1.0, 2.0, 5.0, 10.0, 100.0, 200.0, 1000.0};

// A film of n = 2 (and one with a little loss) alone on 1.5, lambda 0.6, period 0.3,
// normal incidence: the orders +-1 (and in the crossed solver (+-1, 0), (0, +-1)) graze
// inside it. Conical core (phi 30, alpha 45) and crossed solver (TE, TM, and phi 30,
// alpha 45) against the closed-form film at every thickness from 0.15 um to 1 mm (1e-10:
// the closed form is computed in 64 bit), and the lossless film balanced to the
// precision.
TYPED_TEST(GrazingThickness, FilmWithGrazingOrdersMatchesTheClosedFormAtEveryThickness) {
  using R = TypeParam;
  Workspace1D<R> ws(3);
  WorkspaceCrossed<R> wsx(1);
  for (double k : {0.0, 1e-4}) {
    for (double d : kThicknesses) {
      SCOPED_TRACE(testing::Message() << "k " << k << ", " << d << " um");
      const std::vector<Layer1D> film = {Homogeneous(d, 2.0, k)};
      const Fresnel ref = ThinFilm(film, 1.0, 1.5, 0.0, 0.6, 0.0, false);
      Grating g;
      g.layers = film;
      g.nSub = 1.5;
      g.period = 0.3;
      Incidence in;
      in.lambda = 0.6;
      in.theta = 0.0;
      in.phi = 30.0;
      in.alpha = 45.0;
      const Result<R> r = s1d::Solve(ws, 3, g, in);
      ASSERT_EQ(r.rc, 0);
      EXPECT_NEAR(D(r.sumR), ref.R, 1e-10);
      EXPECT_NEAR(D(r.sumT), ref.T, 1e-10);
      if (k == 0.0) {
        EXPECT_LT(std::fabs(D(R(r.sumR + r.sumT - 1.0))), Balance<R>());
      }
      sx::Grating gx;
      gx.layers = {UniformCrossedLayer(d, 2.0, k)};
      gx.nSub = 1.5;
      gx.periodX = gx.periodY = 0.3;
      for (const sx::Incidence& inx : {sx::Incidence{0.6, 0.0, 0.0, 0.0, 0.0},
                                       sx::Incidence{0.6, 0.0, 0.0, 90.0, 0.0},
                                       sx::Incidence{0.6, 0.0, 30.0, 45.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "crossed, phi " << inx.phi << " alpha " << inx.alpha);
        const auto rx = sx::Solve<R>(wsx, 1, gx, inx);
        EXPECT_NEAR(D(rx.sumR), ref.R, 1e-10);
        EXPECT_NEAR(D(rx.sumT), ref.T, 1e-10);
        if (k == 0.0) {
          EXPECT_LT(std::fabs(D(R(rx.sumR + rx.sumT - 1.0))), Balance<R>());
        }
      }
    }
  }
}

// Every efficiency of a 64-bit result within tolerance of the double-double one, and the
// 64-bit result balanced to it.
template <class Res, class ResDD>
void ExpectAgrees(const Res& r, const ResDD& rdd, int orders, double tolerance) {
  EXPECT_NEAR(r.sumR + r.sumT, 1.0, tolerance);
  double worst = 0.0;
  for (int p = 1; p <= orders; ++p)
    for (double e : {r.Rr[p] - D(rdd.Rr[p]), r.Tt[p] - D(rdd.Tt[p])})
      if (!(std::fabs(e) <= worst)) worst = std::fabs(e);
  EXPECT_LT(worst, tolerance);
}

// Gratings whose layers have a mode in the window, over thickness tables: the film of
// eps 4 under a 0.2 um lamellar grating of n 2.25 (orders +-1 graze in the film), the
// film of eps 4.0001 (|q^2| = 1e-4) at 10 um, a 10 um lamellar grating whose own modes
// come near grazing, and a crossed pillar layer (eps 5.0625, 0.3 x 0.3 of a period of
// 0.5) at 0.5 and 10 um: at lambda 0.5925 its own mode has q^2 = 5.5e-4, in the window;
// at 0.55 none is. 64 bit within 1e-12 of double-double.
TEST(GrazingThickness, GratingsWithAGrazingModeAgreeWithDoubleDouble) {
  struct Case {
    double filmEps;  // 0: no film
    double film;     // um
    double theta, phi;
  };
  Workspace1D<double> ws(3);
  Workspace1D<dd_real> wsdd(3);
  std::vector<Case> cases;
  for (double d : {0.15, 1.0, 2.0, 5.0, 10.0}) cases.push_back({4.0, d, 0.0, 30.0});
  cases.push_back({4.0001, 10.0, 0.0, 30.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "film eps " << c.filmEps << ", " << c.film << " um");
    Grating g;
    g.layers = {Layer1D{c.film, {Block1D{1.0, c.filmEps, 0.0}}},
                Lamellar(0.2, 0.5, 2.25, 0.0, 1.0, 0.0)};
    g.nSub = 1.5;
    g.period = 0.3;
    Incidence in;
    in.lambda = 0.6;
    in.theta = c.theta;
    in.phi = c.phi;
    in.alpha = 45.0;
    const Result<double> r = s1d::Solve(ws, 3, g, in);
    const Result<dd_real> rdd = s1d::Solve(wsdd, 3, g, in);
    ASSERT_EQ(r.rc, 0);
    ExpectAgrees(r, rdd, 7, 1e-12);
  }
  {
    SCOPED_TRACE("10 um lamellar grating, N = 10");
    Workspace1D<double> ws10(10);
    Workspace1D<dd_real> ws10dd(10);
    Grating g;
    g.layers = {Lamellar(10.0, 0.5, 1.5, 0.0, 1.0, 0.0)};
    g.nSub = 1.5;
    g.period = 1.0;
    Incidence in;
    in.lambda = 0.5508;
    in.theta = 30.0;
    in.phi = 30.0;
    in.alpha = 45.0;
    const Result<double> r = s1d::Solve(ws10, 10, g, in);
    ASSERT_EQ(r.rc, 0);
    ExpectAgrees(r, s1d::Solve(ws10dd, 10, g, in), 21, 1e-12);
  }
  WorkspaceCrossed<double> wsx(1);
  WorkspaceCrossed<dd_real> wsxdd(1);
  for (double lambda : {0.55, 0.5925}) {
    for (double d : {0.5, 10.0}) {
      SCOPED_TRACE(testing::Message() << "crossed pillars, lambda " << lambda << ", " << d << " um");
      sx::Grating g;
      g.layers = {sx::EdgeLayer(d, {0.3, 1.0}, {0.3, 1.0}, [](int i, int j) {
        return i == 0 && j == 0 ? CellFromIndex(2.25, 0.0) : CellFromIndex(1.0, 0.0);
      })};
      g.nSub = 1.5;
      g.periodX = g.periodY = 0.5;
      const sx::Incidence in{lambda, 0.0, 0.0, 90.0, 0.0};
      ExpectAgrees(sx::Solve<double>(wsx, 1, g, in), sx::Solve<dd_real>(wsxdd, 1, g, in), 9,
                   1e-12);
    }
  }
}

// Uniform numbers in [lo, hi) from a seeded generator (the same on every platform).
struct Draw {
  std::mt19937 gen;
  explicit Draw(unsigned seed) : gen(seed) {}
  double operator()(double lo, double hi) { return lo + (hi - lo) * (gen() / 4294967296.0); }
};

// |R + T - 1| of the lossless gratings below, and the largest |q^2| of the grazing order
// in their films (within the window where the layer's odd part is taken from the modes of
// R P: 7.4e-4 in 64 bit, 4.6e-7 in double-double).
template <class R>
double BalanceOfThickFilms() {
  return std::is_same_v<R, double> ? 1e-12 : 1e-26;
}
template <class R>
double GrazingOffset() {
  return std::is_same_v<R, double> ? 5e-4 : 2e-7;
}

// Random conical gratings over a 5 um film whose permittivity puts an order within the
// window of grazing (and exactly at q = 0 for some), lossless: balanced.
TYPED_TEST(GrazingThickness, RandomConicalGratingsOverAThickGrazingFilmAreBalanced) {
  using R = TypeParam;
  Workspace1D<R> ws(3);
  Draw draw(20261217);
  const int count = std::is_same_v<R, double> ? 36 : 12;
  for (int t = 0; t < count; ++t) {
    Grating g;
    g.period = draw(0.3, 1.2);
    Incidence in;
    in.lambda = draw(0.4, 1.0);
    in.theta = draw(0.0, 60.0);
    in.phi = draw(0.0, 90.0);
    in.alpha = draw(0.0, 90.0);
    const int N = 1 + t % 3;
    const double deg = 3.141592653589793 / 180.0;
    const double ky = std::sin(in.theta * deg) * std::sin(in.phi * deg);
    double epsFilm = 0.0;
    for (int m : {1, -1, 2, -2}) {
      const double kx = std::sin(in.theta * deg) * std::cos(in.phi * deg) + m * in.lambda / g.period;
      const double eps = kx * kx + ky * ky;
      if (m <= N && -m <= N && eps > 1.2 && eps < 9.0) {
        epsFilm = eps;
        break;
      }
    }
    if (epsFilm == 0.0) epsFilm = 4.0;  // no order fits: an ordinary film
    const double delta = t % 4 == 0 ? 0.0 : draw(-1.0, 1.0) * GrazingOffset<R>();
    g.layers = {Layer1D{5.0, {Block1D{1.0, epsFilm + delta, 0.0}}},
                Lamellar(draw(0.05, 0.5), draw(0.2, 0.8), draw(1.3, 2.5), 0.0, 1.0, 0.0)};
    g.nSub = draw(1.4, 1.7);
    SCOPED_TRACE(testing::Message() << "case " << t << ", film eps " << epsFilm + delta);
    const Result<R> r = s1d::Solve(ws, N, g, in);
    ASSERT_EQ(r.rc, 0);
    EXPECT_LT(std::fabs(D(R(r.sumR + r.sumT - 1.0))), BalanceOfThickFilms<R>());
  }
}

// Random crossed gratings (a pillar in a 2 x 2 cell) over a 2 um film whose permittivity
// puts the order (1, 0) or (0, 1) within the window of grazing: balanced.
TYPED_TEST(GrazingThickness, RandomCrossedGratingsOverAThickGrazingFilmAreBalanced) {
  using R = TypeParam;
  WorkspaceCrossed<R> ws(1);
  Draw draw(4931);
  const int count = std::is_same_v<R, double> ? 16 : 4;
  for (int t = 0; t < count; ++t) {
    sx::Grating g;
    g.periodX = draw(0.3, 0.8);
    g.periodY = draw(0.3, 0.8);
    sx::Incidence in{draw(0.4, 1.0), draw(0.0, 50.0), draw(0.0, 90.0), draw(0.0, 90.0), 0.0};
    const double deg = 3.141592653589793 / 180.0;
    const double s = std::sin(in.theta * deg);
    // The solver's kx, ky of the order (1, 0) or (0, 1), up to the sign of the angle.
    double kx = s * std::cos(in.phi * deg), ky = s * std::sin(in.phi * deg);
    if (t % 2 == 0)
      kx = -kx + in.lambda / g.periodX;
    else
      ky = -ky + in.lambda / g.periodY;
    double epsFilm = kx * kx + ky * ky;
    if (!(epsFilm > 1.2 && epsFilm < 9.0)) epsFilm = 4.0;
    const double delta = t % 4 == 0 ? 0.0 : draw(-1.0, 1.0) * GrazingOffset<R>();
    const double nPillar = draw(1.3, 2.5);
    const double xEdge = draw(0.2, 0.8), yEdge = draw(0.2, 0.8);
    CrossedLayer film = UniformCrossedLayer(2.0, 1.0);
    film.cells[0] = CrossedCell{epsFilm + delta, 0.0};
    g.layers = {film, sx::EdgeLayer(draw(0.05, 0.4), {xEdge, 1.0}, {yEdge, 1.0}, [&](int i, int j) {
                  return i == 0 && j == 0 ? CellFromIndex(nPillar, 0.0) : CellFromIndex(1.0, 0.0);
                })};
    g.nSub = draw(1.4, 1.7);
    SCOPED_TRACE(testing::Message() << "case " << t << ", film eps " << epsFilm + delta);
    const auto r = sx::Solve<R>(ws, 1, g, in);
    EXPECT_LT(std::fabs(D(R(r.sumR + r.sumT - 1.0))), BalanceOfThickFilms<R>());
  }
}

}  // namespace
