// Layers of every thickness: films a quarter or three quarters of a wave thick (where a
// propagating mode's phase is an odd multiple of pi/2), stacks of them, gratings whose
// modes reach such phases, and modes that graze inside a layer (q = 0). The references
// are physics: the closed-form characteristic matrix of an unpatterned stack, energy
// balance and mirror symmetry, and the limit of the neighbouring indices.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

// Every film of the table, TE and TM, with and without orders beside the zeroth, in every
// precision, against the closed form (computed in double: 1e-12 covers its rounding).
TYPED_TEST(FilmThicknessTyped, FilmsOfQuarterWavesMatchTheClosedForm) {
  using R = TypeParam;
  Workspace1D<R> ws(2);
  for (const FilmCase& c : FilmCases()) {
    Grating g;
    g.layers = c.layers;
    g.nSub = c.nSub;
    for (bool tm : {false, true}) {
      for (int N : {0, 2}) {
        SCOPED_TRACE(testing::Message() << c.name << (tm ? ", TM" : ", TE") << ", N " << N);
        Incidence in;
        in.lambda = c.lambda;
        in.theta = c.theta;
        in.alpha = tm ? 90.0 : 0.0;
        const Result<R> r = s1d::Solve(ws, N, g, in);
        ASSERT_EQ(r.rc, 0);
        const Fresnel ref = ThinFilm(c.layers, 1.0, c.nSub, 0.0, c.lambda, c.theta, tm);
        EXPECT_NEAR(D(r.ReflByOrder(0)), ref.R, 1e-12);
        EXPECT_NEAR(D(r.TransByOrder(0)), ref.T, 1e-12);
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

// The integration methods join their sub-layers in the same form: quarter-wave films and
// the mirror to their tolerance.
TEST(FilmThickness, IntegrationMethodsGiveTheClosedForm) {
  Workspace1D<double> ws(1);
  for (const FilmCase& c : FilmCases()) {
    Grating g;
    g.layers = c.layers;
    g.nSub = c.nSub;
    for (int method : {1, 2}) {
      for (bool tm : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << " method " << method << (tm ? " TM" : " TE"));
        Incidence in;
        in.lambda = c.lambda;
        in.theta = c.theta;
        in.alpha = tm ? 90.0 : 0.0;
        const Result<double> r = s1d::Solve(ws, 1, g, in, method, 1e-10, 0.7);
        ASSERT_EQ(r.rc, 0);
        const Fresnel ref = ThinFilm(c.layers, 1.0, c.nSub, 0.0, c.lambda, c.theta, tm);
        EXPECT_NEAR(r.ReflByOrder(0), ref.R, 1e-7);
        EXPECT_NEAR(r.TransByOrder(0), ref.T, 1e-7);
      }
    }
  }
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

TEST(FilmThickness, ModeGrazingInsideAFilmGivesTheLimitOfItsNeighbours) {
  Workspace1D<double> ws(3);
  Workspace1D<dd_real> wsdd(3);
  for (double alpha : {0.0, 90.0}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    const Result<double> at = GrazingFilmGrating(ws, 2.0, alpha);
    const Result<double> below = GrazingFilmGrating(ws, 2.0 - 1e-9, alpha);
    const Result<double> above = GrazingFilmGrating(ws, 2.0 + 1e-9, alpha);
    const Result<dd_real> atdd = GrazingFilmGrating(wsdd, 2.0, alpha);
    EXPECT_NEAR(at.sumR + at.sumT, 1.0, 1e-13);
    for (int i = 1; i <= 7; ++i) {
      const double limit = 0.5 * (below.Rr[i] + above.Rr[i]);
      EXPECT_NEAR(at.Rr[i], limit, 1e-8) << i;
      EXPECT_NEAR(at.Tt[i], 0.5 * (below.Tt[i] + above.Tt[i]), 1e-8) << i;
      EXPECT_NEAR(D(atdd.Rr[i]), at.Rr[i], 1e-12) << i;
      EXPECT_NEAR(D(atdd.Tt[i]), at.Tt[i], 1e-12) << i;
    }
    for (int method : {1, 2}) {
      const Result<double> rk = GrazingFilmGrating(ws, 2.0, alpha, method);
      for (int i = 1; i <= 7; ++i) {
        EXPECT_NEAR(rk.Rr[8 - i], at.Rr[i], 1e-7) << "method " << method << " " << i;
        EXPECT_NEAR(rk.Tt[8 - i], at.Tt[i], 1e-7) << "method " << method << " " << i;
      }
    }
  }
}

// In conical incidence the grazing orders' TE-like modes have an H part that vanishes
// with q: the layer is extrapolated from its neighbours at +-GrazingShift and
// +-2 GrazingShift in E, off by the shift's fourth power (about 3e-13 in 64 bit, 2e-26 in
// double-double).
TEST(FilmThickness, ModeGrazingInsideAFilmInConicalIncidence) {
  Workspace1D<double> ws(3);
  Workspace1D<dd_real> wsdd(3);
  for (double phi : {30.0, 90.0}) {
    for (double alpha : {0.0, 45.0, 90.0}) {
      SCOPED_TRACE(testing::Message() << "phi " << phi << " alpha " << alpha);
      const Result<double> at = GrazingFilmGrating(ws, 2.0, alpha, 0, phi);
      const Result<double> below = GrazingFilmGrating(ws, 2.0 - 1e-9, alpha, 0, phi);
      const Result<double> above = GrazingFilmGrating(ws, 2.0 + 1e-9, alpha, 0, phi);
      const Result<dd_real> atdd = GrazingFilmGrating(wsdd, 2.0, alpha, 0, phi);
      EXPECT_NEAR(at.sumR + at.sumT, 1.0, 1e-12);
      EXPECT_LT(std::fabs(D(atdd.sumR + atdd.sumT - 1.0)), 1e-24);
      for (int i = 1; i <= 7; ++i) {
        EXPECT_NEAR(at.Rr[i], 0.5 * (below.Rr[i] + above.Rr[i]), 1e-12) << i;
        EXPECT_NEAR(D(atdd.Rr[i]), at.Rr[i], 1e-12) << i;
        EXPECT_NEAR(D(atdd.Tt[i]), at.Tt[i], 1e-12) << i;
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

}  // namespace
