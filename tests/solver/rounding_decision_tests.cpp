// Which points a precision computes itself, probes (solves a second time with its rounding
// perturbed) or leaves to the wider type (FourierMatrixCheck.h): ordinary infrared metals
// stay in 64 bit without a probe, while thick halves 1 | -(1 +- e), whose modes' rounding
// grows with the layer's phase, and films of permittivity down to 1e-40 come back right in
// every precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "KernelTestUtil.h"
#include "solve1d_util.h"
#include "solver/CoupledWave1D.h"
#include "solver/EigenRefine.h"
#include "solver/FourierMatrixCheck.h"

using namespace s1d;

namespace {

// What a row's precision must do with the point.
enum class Path {
  kPlain,  // computed in the precision itself, without a probe
  kKept,   // probed, and computed in the precision itself
  kAny,    // right by any path
};

// The reference a row is judged against.
enum class Reference { kDoubleDouble, kQuadDouble, kFilm };

struct DecisionRow {
  const char* name;
  std::vector<Layer1D> layers;
  int N;
  Incidence in;
  double period, nSub;
  bool doubleDouble;  // the row's precision: double-double, else 64 bit
  Reference ref;
  Path path;
};

Incidence At(double lambda, double theta, double phi, double alpha) {
  Incidence in;
  in.lambda = lambda, in.theta = theta, in.phi = phi, in.alpha = alpha;
  return in;
}

// A metal's free-electron permittivity as the materials' Drude model gives it (damping
// and plasma frequency in cm^-1, no background term).
std::complex<double> Drude(double lambda, double damping, double plasma) {
  const double nu = 1e4 / lambda, wp2 = plasma * plasma;
  return {-wp2 / (damping * damping + nu * nu), wp2 * damping / (nu * (nu * nu + damping * damping))};
}

Layer1D Ridge(double thickness, std::complex<double> eps) {
  return Layer1D{thickness, {Block1D{0.5, eps.real(), eps.imag()}, Block1D{1.0, 1.0, 0.0}}};
}

Layer1D Halves(double thickness, double e) {
  return Layer1D{thickness, {Block1D{0.5, 1.0, 0.0}, Block1D{1.0, -(1.0 + e), 0.0}}};
}

// depth um of halves cut into count like layers, which share one eigen problem.
std::vector<Layer1D> SlicedHalves(double depth, int count, double e) {
  return std::vector<Layer1D>(count, Halves(depth / count, e));
}

Layer1D Film(double thickness, double eps) { return Layer1D{thickness, {Block1D{1.0, eps, 0.0}}}; }

const std::complex<double> kGold10 = Drude(10.1, 472.0, 61500.0);
const std::complex<double> kAluminium5 = Drude(5.0, 647.0, 119000.0);
const std::complex<double> kSilver20 = Drude(20.0, 145.0, 72700.0);
const std::complex<double> kAluminium40 = Drude(40.0, 647.0, 119000.0);

std::vector<DecisionRow> DecisionRows() {
  using P = Path;
  using F = Reference;
  const Incidence tm20_10 = At(10.1, 20.0, 0.0, 90.0);
  const Incidence tm155 = At(1.55, 10.0, 0.0, 90.0), conical155 = At(1.55, 10.0, 60.0, 20.0);
  return {
      // Infrared metals on a metal substrate: the conditions of their Toeplitz matrices
      // multiply to 1e9, and 64 bit is within 1e-11 of double-double. Before, they went to
      // double-double at 20 to 90 times the time.
      {"gold 10.1 um, TM, N 41", {Ridge(1.0, kGold10)}, 41, tm20_10, 1000.0 / 600, 1.5, false,
       F::kDoubleDouble, P::kPlain},
      {"gold 10.1 um, conical, N 41", {Ridge(1.0, kGold10)}, 41, At(10.1, 20.0, 30.0, 45.0),
       1000.0 / 600, 1.5, false, F::kDoubleDouble, P::kPlain},
      {"aluminium 5 um, TM, N 41", {Ridge(0.5, kAluminium5)}, 41, At(5.0, 20.0, 0.0, 90.0),
       1000.0 / 300, 1.5, false, F::kDoubleDouble, P::kPlain},
      // Ordinary gratings at high order counts, whose |P R| the strongly evanescent orders
      // make large while the modes that carry the field stay well conditioned: 64 bit is
      // right to 1e-12 without a probe. Before, each was probed (a second solve).
      {"gold 10.1 um, conical, N 81", {Ridge(1.0, kGold10)}, 81, At(10.1, 20.0, 30.0, 45.0),
       1000.0 / 600, 1.5, false, F::kDoubleDouble, P::kPlain},
      // Silver in the far infrared: the conditions of its Toeplitz matrices (above 3e5)
      // put the root term at the limit, while its modes stay well conditioned. Before, it
      // was probed (as at 14 to 16 um at N 200, whose reference takes too long here).
      {"silver 20 um, TM, N 81", {Ridge(1.0, kSilver20)}, 81, At(20.0, 20.0, 0.0, 90.0),
       1000.0 / 600, 1.5, false, F::kDoubleDouble, P::kPlain},
      // Aluminium in the far infrared in conical incidence: its wave through the air gap
      // (q^2 about -1, a mode as well conditioned as any) meets elements of P R of the
      // metal's size, which put the modes' estimate at the limit. No fill brings its
      // Toeplitz matrices near a root, and the estimate takes the mode's condition. Before,
      // it was probed (as at 20 um at N 200, whose reference takes too long here).
      {"aluminium 40 um, conical, N 61", {Ridge(1.0, kAluminium40)}, 61,
       At(40.0, 20.0, 30.0, 45.0), 1000.0 / 600, 1.5, false, F::kDoubleDouble, P::kPlain},
      {"glass ridge, period 0.05, conical, N 41", {Ridge(0.3, 2.25)}, 41,
       At(1.55, 20.0, 30.0, 45.0), 0.05, 1.5, false, F::kDoubleDouble, P::kPlain},
      {"glass ridge over 1000 um of glass, TM, N 30",
       {Layer1D{1000.0, {Block1D{1.0, 2.25, 0.0}}}, Ridge(0.3, 2.25)}, 30,
       At(1.55, 20.0, 0.0, 90.0), 0.3, 1.5, false, F::kDoubleDouble, P::kPlain},
      {"glass ridge over 1000 um of glass, conical, N 30",
       {Layer1D{1000.0, {Block1D{1.0, 2.25, 0.0}}}, Ridge(0.3, 2.25)}, 30,
       At(1.55, 20.0, 30.0, 45.0), 0.3, 1.5, false, F::kDoubleDouble, P::kPlain},
      // Thick halves, whose modes' rounding grows with the phase along the layer, and thin
      // ones at many orders: 64 bit returned them 2e-6 to 1e-5 off with success.
      {"halves 1 | -0.999, 50 um, TM, N 8", {Halves(50.0, -1e-3)}, 8, tm155, 0.5, 1.5, false,
       F::kQuadDouble, P::kAny},
      {"halves 1 | -1.001, 1000 um, conical, N 8", {Halves(1000.0, 1e-3)}, 8, conical155, 0.5,
       1.5, false, F::kQuadDouble, P::kAny},
      {"halves 1 | -0.999, 0.2 um, TM, N 30, lambda 1.064", {Halves(0.2, -1e-3)}, 30,
       At(1.064, 10.0, 0.0, 90.0), 0.5, 1.5, false, F::kQuadDouble, P::kAny},
      // The same depth cut into like layers: their modes' rounding builds up over the whole
      // depth as in one layer. 50 to 200 slices came back 5e-6 off with success.
      {"halves 1 | -0.998, 50 um in 2 layers", SlicedHalves(50.0, 2, -2e-3), 8, tm155, 0.5, 1.5,
       false, F::kQuadDouble, P::kAny},
      {"halves 1 | -0.998, 50 um in 20 layers", SlicedHalves(50.0, 20, -2e-3), 8, tm155, 0.5,
       1.5, false, F::kQuadDouble, P::kAny},
      {"halves 1 | -0.998, 50 um in 50 layers", SlicedHalves(50.0, 50, -2e-3), 8, tm155, 0.5,
       1.5, false, F::kQuadDouble, P::kAny},
      {"halves 1 | -0.998, 50 um in 100 layers", SlicedHalves(50.0, 100, -2e-3), 8, tm155, 0.5,
       1.5, false, F::kQuadDouble, P::kAny},
      {"halves 1 | -0.998, 50 um in 200 layers", SlicedHalves(50.0, 200, -2e-3), 8, tm155, 0.5,
       1.5, false, F::kQuadDouble, P::kAny},
      // Halves whose probe finds 64 bit right (3e-10 off): computed in it, not in
      // double-double, which it went to before.
      {"halves 1 | -0.999, 0.2 um, TM, N 30", {Halves(0.2, -1e-3)}, 30, tm155, 0.5, 1.5, false,
       F::kDoubleDouble, P::kKept},
      // Double-double returned these 1.5e-11, 2e-12 and 1.1e-11 off quad-double with success.
      {"halves 1 | -(1 + 1e-8), 200 um, TM, N 8", {Halves(200.0, 1e-8)}, 8, tm155, 0.5, 1.5, true,
       F::kQuadDouble, P::kAny},
      {"halves 1 | -(1 - 1e-8), 1000 um, TM, N 8", {Halves(1000.0, -1e-8)}, 8, tm155, 0.5, 1.5,
       true, F::kQuadDouble, P::kAny},
      {"halves 1 | -(1 + 1e-8), 1000 um, conical, N 7", {Halves(1000.0, 1e-8)}, 7, conical155,
       0.5, 1.5, true, F::kQuadDouble, P::kAny},
      // Films of permittivity near 0, refused in every precision before.
      {"film eps 1e-40, TM", {Film(0.05, 1e-40)}, 3, At(0.8, 0.0, 0.0, 90.0), 1.0, 3.48, false,
       F::kFilm, P::kAny},
      {"film eps 1e-40, alpha 45", {Film(0.05, 1e-40)}, 3, At(0.8, 0.0, 0.0, 45.0), 1.0, 3.48,
       false, F::kFilm, P::kAny},
      {"film eps -1e-37, TM", {Film(0.2, -1e-37)}, 3, At(1.55, 0.0, 0.0, 90.0), 1.0, 3.48, false,
       F::kFilm, P::kAny},
  };
}

void PrintTo(const DecisionRow& row, std::ostream* os) { *os << row.name; }

template <class R>
Result<R> SolveRow(const DecisionRow& row) {
  Workspace1D<R> ws(row.N);
  Grating g;
  g.layers = row.layers;
  g.period = row.period;
  g.nSub = row.nSub;
  return Solve(ws, row.N, g, row.in);
}

// The largest difference between the efficiencies of a and b, every order.
template <class R, class S>
double WorstDifference(const Result<R>& a, const Result<S>& b) {
  double worst = 0.0;
  for (std::size_t p = 1; p < a.Rr.size(); ++p) {
    for (const double d : {std::fabs(D(a.Rr[p]) - D(b.Rr[p])), std::fabs(D(a.Tt[p]) - D(b.Tt[p]))})
      if (!(d <= worst)) worst = d;
  }
  return worst;
}

template <class R>
void ExpectDecision(const DecisionRow& row, double tolerance) {
  MessageRecorder rec;
  const long long wider = WiderTypeSolveCount(), probes = RoundingProbeCount();
  const Result<R> r = SolveRow<R>(row);
  const bool widened = WiderTypeSolveCount() != wider, probed = RoundingProbeCount() != probes;
  ASSERT_EQ(r.rc, 0) << (rec.Log().empty() ? "" : rec.Log()[0].first);
  EXPECT_TRUE(rec.Log().empty());
  double worst = 0.0;
  if (row.ref == Reference::kFilm) {
    Grating g;
    g.layers = row.layers;
    const Fresnel f = ThinFilm(g.layers, 1.0, row.nSub, 0.0, row.in.lambda, row.in.theta,
                               row.in.alpha == 90.0);
    worst = std::max(std::fabs(D(r.ReflByOrder(0)) - f.R), std::fabs(D(r.TransByOrder(0)) - f.T));
  } else if (row.ref == Reference::kDoubleDouble) {
    worst = WorstDifference(r, SolveRow<dd_real>(row));
  } else {
    worst = WorstDifference(r, SolveRow<qd_real>(row));
  }
  EXPECT_LE(worst, tolerance);
  if (row.path != Path::kAny) {
    EXPECT_FALSE(widened) << "solved in the wider type";
    EXPECT_EQ(probed, row.path == Path::kKept) << (probed ? "probed" : "not probed");
  }
}

class RoundingDecision : public ::testing::TestWithParam<DecisionRow> {};

}  // namespace

// Every row comes back right from its precision (64 bit within 1e-8 of the reference where
// it is computed without a probe, else 1e-6; double-double within 1e-12), by the path the
// row names.
TEST_P(RoundingDecision, ComesBackRightByTheCheapestPathThatIsRight) {
  const DecisionRow& row = GetParam();
  if (row.doubleDouble)
    ExpectDecision<dd_real>(row, 1e-12);
  else
    ExpectDecision<double>(row, row.path == Path::kPlain ? 1e-8 : 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Families, RoundingDecision, ::testing::ValuesIn(DecisionRows()));

namespace {

// Two orders' amplitudes, laid out as Efficiencies1D reads them (reflected x, y, z, then
// transmitted), each the first solve's value plus shift.
void WriteAmplitudes(std::vector<Complex<double>>& amp, double shift) {
  for (std::size_t k = 1; k < amp.size(); ++k)
    amp[k] = Complex<double>{0.1 * static_cast<double>(k) + shift, 0.03};
}

}  // namespace

// A probed point whose probe agrees keeps the amplitudes of its first solve, bit for bit,
// not the probe's, which are as near but another rounding; one whose probe disagrees goes
// to the wider type.
TEST(RoundingProbe, KeptPointHasItsFirstSolvesAmplitudesBitForBit) {
  constexpr int count = 2, ampCount = 6 * count;
  const Complex<double> kzI[count + 1] = {{}, {-1.0, 0.0}, {-0.5, 0.0}};
  const Complex<double> kzIII[count + 1] = {{}, {1.2, 0.0}, {0.7, 0.0}};
  std::vector<Complex<double>> first(ampCount + 1);
  WriteAmplitudes(first, 0.0);
  for (const double probeShift : {1e-12, 1e-3}) {
    SCOPED_TRACE(probeShift);
    std::vector<Complex<double>> amp(ampCount + 1);
    int solves = 0, widerSolves = 0;
    const auto solveOnce = [&] {
      ++solves;
      WriteAmplitudes(amp, ProbingRounding() ? probeShift : 0.0);
      if (!ProbingRounding()) RequestRoundingProbe(1, false);
      return 0;
    };
    const auto solveWider = [&] {
      ++widerSolves;
      return 0;
    };
    const int rc = SolveCheckingRounding<double>(count, ampCount, amp.data(), kzI, kzIII, 1.0,
                                                 solveOnce, solveWider);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(solves, 2);
    const bool agrees = probeShift < ProbeGapLimit<double>();
    EXPECT_EQ(widerSolves, agrees ? 0 : 1);
    if (agrees) {
      for (int k = 1; k <= ampCount; ++k) {
        EXPECT_EQ(amp[k].re, first[k].re) << "amplitude " << k;
        EXPECT_EQ(amp[k].im, first[k].im) << "amplitude " << k;
      }
    }
  }
}

namespace {

// The layer of blocks as the solver's layer vector holds it: its blocks from v.data() + 4,
// their count less one at v[2].
std::vector<double> LayerVector(const std::vector<Block1D>& blocks) {
  return BuildLayerVector({Layer1D{1.0, blocks}});
}

using CVector = std::vector<std::complex<double>>;

// M x or, with adjoint, M^H x (M of order n, from 1).
CVector Apply(Complex<double>** m, int n, const CVector& x, bool adjoint) {
  CVector y(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const Complex<double>& e = adjoint ? m[j][i] : m[i][j];
      const std::complex<double> mij(e.re, adjoint ? -e.im : e.im);
      y[static_cast<std::size_t>(i - 1)] += mij * x[static_cast<std::size_t>(j - 1)];
    }
  return y;
}

// The largest singular value of m (order n), by the power method on m^H m (from below).
double LargestSingularValue(Complex<double>** m, int n) {
  CVector x(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = {1.0 + 0.1 * i, 0.3 * std::sin(i + 1.0)};
  double sigma = 0.0;
  for (int it = 0; it < 400; ++it) {
    double norm = 0.0;
    for (const auto& v : x) norm += std::norm(v);
    norm = std::sqrt(norm);
    for (auto& v : x) v /= norm;
    x = Apply(m, n, Apply(m, n, x, false), true);
    double grown = 0.0;
    for (const auto& v : x) grown += std::norm(v);
    sigma = std::sqrt(std::sqrt(grown));
  }
  return sigma;
}

}  // namespace

// The bound on the conditions of a layer's two Toeplitz matrices from its blocks' values:
// finite where 0 lies outside the hull of the permittivities and of their reciprocals,
// max |f| / dist(0, hull) of the worse of the two.
TEST(ToeplitzConditionBound, IsFiniteOnlyWhereNoFillCanReachARoot) {
  const double inf = HUGE_VAL;
  const std::complex<double> al = Drude(20.0, 647.0, 119000.0);
  const struct {
    const char* name;
    std::vector<Block1D> blocks;
    double bound;  // expected, within 1e-9 relative; inf: infinite
  } rows[] = {
      {"glass ridge 2.25 | 1", {{0.5, 2.25, 0.0}, {1.0, 1.0, 0.0}}, 2.25},
      {"a uniform metal", {{1.0, -5.0, 1.0}}, 1.0},
      // Two values z1, z2: the segment between them passes 0 at |Im(conj(z1) z2)| / |z2 - z1|.
      {"halves 1 | -1.001 with a loss of 0.002", {{0.5, 1.0, 0.0}, {1.0, -1.001, 0.002}},
       std::abs(std::complex<double>(-1.001, 0.002)) /
           (0.002 / std::abs(std::complex<double>(-2.001, 0.002)))},
      {"aluminium at 20 um beside air", {{0.5, al.real(), al.imag()}, {1.0, 1.0, 0.0}},
       std::abs(al) / (al.imag() / std::abs(al - 1.0))},
      {"halves 1 | -1.001", {{0.5, 1.0, 0.0}, {1.0, -1.001, 0.0}}, inf},
      {"three values around 0", {{0.3, 1.0, 0.0}, {0.6, -0.5, 0.9}, {1.0, -0.5, -0.9}}, inf},
      {"a block of 0", {{0.5, 2.25, 0.0}, {1.0, 0.0, 0.0}}, inf},
      {"a sliver of no width beside halves", {{0.5, 1.0, 0.0}, {0.5, -1.0, 0.0}, {1.0, 2.0, 0.0}},
       2.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<double> v = LayerVector(row.blocks);
    const double bound = ToeplitzConditionBound(v.data() + 4, v[2]);
    if (std::isinf(row.bound))
      EXPECT_TRUE(std::isinf(bound)) << bound;
    else
      EXPECT_NEAR(bound, row.bound, 1e-9 * row.bound);
  }
}

// No order count or fill passes the bound: the 2-norm conditions of the Toeplitz matrices
// of eps and 1/eps of infrared metals beside air stay below it.
TEST(ToeplitzConditionBound, HoldsForEveryFillAndOrderCount) {
  for (const std::complex<double> metal :
       {Drude(20.0, 647.0, 119000.0), Drude(10.1, 472.0, 61500.0), Drude(0.6, 472.0, 61500.0)}) {
    for (const double fill : {0.1, 0.5, 0.83}) {
      const std::vector<double> v =
          LayerVector({{fill, metal.real(), metal.imag()}, {1.0, 1.0, 0.0}});
      const double bound = ToeplitzConditionBound(v.data() + 4, v[2]);
      ASSERT_TRUE(std::isfinite(bound));
      for (const int a : {3, 21, 61}) {
        SCOPED_TRACE(testing::Message() << metal << " fill " << fill << " orders " << a);
        std::vector<Complex<double>> eps(2 * a + 1), recip(2 * a + 1);
        LayerFourierCoefficients<double>(a, v.data() + 4, v[2], eps.data(), recip.data());
        for (const auto* coef : {&eps, &recip}) {
          CMat<double> t(a), factors(a), inv(a);
          DVec<double> indx(a), vv(a);
          for (int i = 1; i <= a; ++i)
            for (int j = 1; j <= a; ++j) t[i][j] = factors[i][j] = (*coef)[a + i - j];
          ASSERT_TRUE(std::isfinite(InvertFourierMatrix<double>(a, factors, inv, indx, vv)));
          const double cond = LargestSingularValue(t, a) * LargestSingularValue(inv, a);
          EXPECT_LE(cond, bound * (1.0 + 1e-9));
        }
      }
    }
  }
}

// The modes' estimate of a real eigen problem, whose modes are real or pairs of complex
// conjugates, comes from the inverse of their real form; the same modes turned by one
// common phase (no longer real or in pairs) take the complex inverse. Both give the
// same estimate, to single precision.
TEST(ModeRoundingShare, RealFormOfConjugatePairsGivesWhatTheComplexInverseGives) {
  const int n = 40;
  std::mt19937_64 rng(62);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  CMat<double> a0(n), a(n), z(n), work(3 * n, 2 * n);
  CVec<double> q2(n), wv(3 * n);
  DVec<double> scale(n), intv(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a[i][j] = a0[i][j] = Complex<double>{uniform(rng), 0.0};
  ASSERT_EQ(CEigenSolveChecked<double>(a, n, scale, intv, q2, z, work, wv), 0);
  // The modes as the real eigen problem gives them: some real, some in conjugate pairs.
  int real = 0, pairs = 0;
  for (int j = 1; j <= n; ++j) {
    if (q2[j].im == 0.0) {
      ++real;
      continue;
    }
    ASSERT_LT(j, n);
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(z[i][j + 1].re, z[i][j].re);
      ASSERT_EQ(z[i][j + 1].im, -z[i][j].im);
    }
    ++pairs;
    ++j;
  }
  ASSERT_GT(real, 0);
  ASSERT_GT(pairs, 0);
  std::vector<double> absPR(static_cast<std::size_t>(n) * n);
  ModeProblemModuli<double>(n, a0, absPR.data());
  const double fixedShare = ModeRoundingShare<double>(n, absPR.data(), z, q2, false);
  const double ownShare = ModeRoundingShare<double>(n, absPR.data(), z, q2, true);
  const Complex<double> turn{std::cos(0.3), std::sin(0.3)};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) z[i][j] = Cmul(z[i][j], turn);
  EXPECT_NEAR(ModeRoundingShare<double>(n, absPR.data(), z, q2, false), fixedShare,
              1e-4 * fixedShare);
  EXPECT_NEAR(ModeRoundingShare<double>(n, absPR.data(), z, q2, true), ownShare,
              1e-4 * ownShare);
  EXPECT_LE(ownShare, fixedShare);
}
