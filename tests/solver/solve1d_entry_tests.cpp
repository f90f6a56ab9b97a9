// The 1-D solver entry: guards, wave numbers, the close request, failures and degenerate
// layers (without a Toeplitz inverse, of mean permittivity 0, without blocks).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <type_traits>

#include "solve1d_util.h"
#include "solver/SolveCodes.h"

using namespace s1d;

namespace {

Grating Lamellar1() {
  Grating g;
  g.layers = {Lamellar(0.25, 0.4, 1.6, 0.0, 1.0, 0.0)};
  g.nSub = 1.45;
  g.period = 1.0;
  return g;
}

bool AllFinite(const Result<double>& r) {
  for (std::size_t i = 1; i < r.Rr.size(); ++i)
    if (!std::isfinite(r.Rr[i]) || !std::isfinite(r.Tt[i]) || !std::isfinite(r.ar[i]) ||
        !std::isfinite(r.at[i]))
      return false;
  return std::isfinite(r.sumR) && std::isfinite(r.sumT);
}

void ExpectSameResult(const Result<double>& x, const Result<double>& y, double tol,
                      const char* what) {
  ASSERT_EQ(x.Rr.size(), y.Rr.size());
  for (std::size_t i = 1; i < x.Rr.size(); ++i) {
    EXPECT_NEAR(x.Rr[i], y.Rr[i], tol) << what << " " << i;
    EXPECT_NEAR(x.Tt[i], y.Tt[i], tol) << what << " " << i;
    EXPECT_NEAR(x.ar[i], y.ar[i], 1e3 * tol) << what << " " << i;
    EXPECT_NEAR(x.at[i], y.at[i], 1e3 * tol) << what << " " << i;
  }
}

}  // namespace

// Zero wavelength and superstrate index are taken as 1; a substrate of n = k = 0 as n = 1;
// the sign of the substrate's k is not used. A period of 0 describes no grating and is
// refused (it was taken as 1).
TEST(Solve1DEntry, Guards) {
  Workspace1D<double> ws(2);
  Incidence in;
  in.lambda = 1.0;
  Grating g = Lamellar1();
  g.period = 1.0;
  g.nInc = 1.0;
  const Result<double> ref = Solve(ws, 2, g, in);

  Incidence zeroLambda = in;
  zeroLambda.lambda = 0.0;
  ExpectSameResult(Solve(ws, 2, g, zeroLambda), ref, 0.0, "lambda");
  Grating zeroPeriod = g;
  zeroPeriod.period = 0.0;
  {
    MessageRecorder rec;
    EXPECT_EQ(Solve(ws, 2, zeroPeriod, in).rc, kSolverBadArgument);
    ASSERT_EQ(rec.Log().size(), 1u);
    EXPECT_EQ(rec.Log()[0].first, "Solver argument out of range: period = 0");
  }
  Grating zeroInc = g;
  zeroInc.nInc = 0.0;
  ExpectSameResult(Solve(ws, 2, zeroInc, in), ref, 0.0, "n_inc");

  Grating vacuum = g;
  vacuum.nSub = 1.0;
  Grating zeroSub = g;
  zeroSub.nSub = 0.0;
  zeroSub.kSub = 0.0;
  ExpectSameResult(Solve(ws, 2, zeroSub, in), Solve(ws, 2, vacuum, in), 0.0, "substrate");

  Grating lossy = g;
  lossy.kSub = 0.2;
  Grating gain = g;
  gain.kSub = -0.2;
  ExpectSameResult(Solve(ws, 2, gain, in), Solve(ws, 2, lossy, in), 0.0, "k sign");
}

// The integration methods see the angle with the opposite sign: kx of the one is the
// negated kx of the other in reversed order.
TEST(Solve1DEntry, IntegrationMethodsMirrorTheWaveNumbers) {
  const int N = 2, a = 5;
  Workspace1D<double> ws(N);
  Incidence in;
  in.theta = 25.0;
  Solve(ws, N, Lamellar1(), in, 0);
  const std::vector<double> kxAE(ws.kx + 1, ws.kx + a + 1);
  Solve(ws, N, Lamellar1(), in, 1, 1e-6);
  for (int i = 1; i <= a; ++i) EXPECT_DOUBLE_EQ(ws.kx[i], -kxAE[a - i]) << i;
}

// kz in both media: propagating orders real (positive above, negative below), a grazing
// order (0, -0) with no reflected efficiency, evanescent orders on the imaginary axis.
TEST(Solve1DEntry, ZWaveNumbers) {
  const int N = 2;
  Workspace1D<double> ws(N);
  Grating g = Lamellar1();
  g.nSub = 1.5;
  Incidence in;
  in.lambda = 1.0;  // lambda = period, normal incidence: orders +-1 graze in air
  in.theta = 0.0;
  const Result<double> r = Solve(ws, N, g, in);
  for (int i : {2, 4}) {
    EXPECT_EQ(ws.kzI[i].re, 0.0);
    EXPECT_EQ(ws.kzI[i].im, 0.0);
    EXPECT_TRUE(std::signbit(ws.kzI[i].im));
    EXPECT_EQ(r.Rr[i], 0.0);
    EXPECT_LT(ws.kzIII[i].re, 0.0);  // propagating in glass
  }
  EXPECT_DOUBLE_EQ(ws.kzI[3].re, 1.0);
  EXPECT_DOUBLE_EQ(ws.kzIII[3].re, -1.5);
  // Orders +-2: kx = +-2, evanescent on both sides.
  EXPECT_DOUBLE_EQ(ws.kzI[1].im, -std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(ws.kzIII[1].im, std::sqrt(4.0 - 2.25));
  EXPECT_EQ(ws.kzIII[1].re, 0.0);
  // The slightest absorption: the root lies in the second quadrant.
  g.kSub = 1e-9;
  Solve(ws, N, g, in);
  EXPECT_LT(ws.kzIII[1].re, 0.0);
  EXPECT_GT(ws.kzIII[1].im, 0.0);
}

TEST(Solve1DEntry, CloseRequestTouchesNothing) {
  const int N = 1, a = 3;
  Workspace1D<double> ws(N);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= a + 1; ++c) ws.effTable[r][c] = 100.0 * r + c;
  for (int i = 1; i <= 8 * a; ++i) ws.amp[i] = complex{1.0 * i, 0.0};
  const std::vector<double> v = BuildLayerVector(Lamellar1().layers);
  EXPECT_EQ(ws.Solve(N, 1, v.data(), -1, "", 0, 10, 0, 0, 0, 0.8, 1, 1.5, 0, 1, 1e-8, 0.7), 0);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= a + 1; ++c) EXPECT_EQ(ws.effTable[r][c], 100.0 * r + c);
  for (int i = 1; i <= 8 * a; ++i) EXPECT_EQ(ws.amp[i].re, 1.0 * i);
}

// An integration that cannot advance: the caller is told, the message is shown, the
// table keeps the previous point's values.
TEST(Solve1DEntry, IntegrationFailureIsReported) {
  MessageRecorder rec;
  const int N = 1, a = 3;
  Workspace1D<double> ws(N);
  for (int method : {1, 2}) {
    for (int alpha : {0, 90, 45}) {
      rec.Log().clear();
      for (int c = 1; c <= a + 1; ++c) ws.effTable[1][c] = -7.0;
      Incidence in;
      in.alpha = alpha;
      const Result<double> r = Solve(ws, N, Lamellar1(), in, method, 1e-300);
      EXPECT_NE(r.rc, 0) << method << " " << alpha;
      ASSERT_EQ(rec.Log().size(), 1u);
      EXPECT_EQ(rec.Log()[0].first, "Runge Kutta step size failure");
      for (int c = 1; c <= a + 1; ++c) EXPECT_EQ(ws.effTable[1][c], -7.0);
    }
  }
  // A zero maximum thickness cannot advance either.
  rec.Log().clear();
  EXPECT_NE(Solve(ws, N, Lamellar1(), Incidence{}, 1, 1e-8, 0.0).rc, 0);
  EXPECT_EQ(rec.Log().size(), 1u);
}

TEST(Solve1DEntry, LayerOfZeroThicknessChangesNothing) {
  Workspace1D<double> ws(3);
  Grating g = Lamellar1();
  Grating with = g;
  with.layers.insert(with.layers.begin(), Lamellar(0.0, 0.7, 3.0, 0.1, 1.0, 0.0));
  for (int method : {0, 1}) {
    for (double alpha : {0.0, 90.0, 30.0}) {
      Incidence in;
      in.alpha = alpha;
      ExpectSameResult(Solve(ws, 3, with, in, method, 1e-8), Solve(ws, 3, g, in, method, 1e-8),
                       1e-12, "zero thickness");
    }
  }
}

// Degenerate layers. A layer whose Toeplitz matrix is singular (permittivity 0 throughout,
// or +eps on one half of the period and -eps on the other, whose coefficients of even
// order vanish) cannot be computed in TM or conical incidence, which invert it: the point
// is refused with a message naming the layer (singular in every precision, so not "in
// this precision"), while TE, which needs no inverse, computes it. A layer without blocks describes no medium and is refused in every incidence. A
// block of permittivity 0 beside another has no reciprocal: TM and conical incidence refuse
// it, naming the matrix of 1/eps (before, the block was left out of the reciprocal
// coefficients, which in conical incidence at N = 8 gave R + T = 91); TE computes it.
TEST(Solve1DEntry, DegenerateLayers) {
  const std::string singularEps =
      "Layer 1 cannot be computed: the Fourier matrix of its permittivity is singular";
  const std::string singularRecip =
      "Layer 1 cannot be computed: the Fourier matrix of its reciprocal permittivity is singular";
  const std::string noBlocks = "Solver argument out of range: blocks of layer 1 = 0";
  struct Case {
    const char* name;
    Layer1D layer;
    int N;
    std::string te, others;  // the refusal in TE and in TM and conical ("": computed)
  } cases[] = {
      {"mean eps 0", Layer1D{0.2, {Block1D{0.5, 2.25, 0.0}, Block1D{1.0, -2.25, 0.0}}}, 3, "",
       singularEps},
      {"mean eps and 1/eps 0", Layer1D{0.2, {Block1D{0.5, 2.0, 0.0}, Block1D{1.0, -2.0, 0.0}}}, 3,
       "", singularEps},
      {"eps 0", Layer1D{0.2, {Block1D{1.0, 0.0, 0.0}}}, 3, "", singularEps},
      {"no blocks", Layer1D{0.2, {}}, 3, noBlocks, noBlocks},
      // eps 1 on [-2^-30, 2^-30], 0 elsewhere: the coefficients are 2^-29 to the last bit
      // for every order in 64 bit, and they differ too little for quad-double as well.
      {"a sliver of eps 1",
       Layer1D{0.3,
               {Block1D{-std::ldexp(1.0, -30), 0.0, 0.0}, Block1D{std::ldexp(1.0, -30), 1.0, 0.0},
                Block1D{1.0, 0.0, 0.0}}},
       3, "", singularEps},
      {"a block of eps 0", Layer1D{0.2, {Block1D{0.5, 0.0, 0.0}, Block1D{1.0, 2.25, 0.0}}}, 1, "",
       singularRecip},
  };
  Workspace1D<double> ws(3);
  MessageRecorder rec;
  for (const Case& c : cases) {
    Grating g;
    g.layers = {c.layer, Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0)};
    for (double alpha : {0.0, 90.0, 30.0}) {
      Incidence in;
      in.alpha = alpha;
      const std::string& refusal = alpha == 0.0 ? c.te : c.others;
      for (int method : {0, 1}) {
        SCOPED_TRACE(std::string(c.name) + ", alpha " + std::to_string(alpha) + ", method " +
                     std::to_string(method));
        rec.Log().clear();
        const Result<double> r = Solve(ws, c.N, g, in, method, 1e-6);
        if (refusal.empty()) {
          EXPECT_EQ(r.rc, 0);
          EXPECT_TRUE(AllFinite(r));
          EXPECT_TRUE(rec.Log().empty());
        } else {
          EXPECT_EQ(r.rc, kSolverBadArgument);
          ASSERT_EQ(rec.Log().size(), 1u);
          EXPECT_EQ(rec.Log()[0].first, refusal);
          EXPECT_EQ(rec.Log()[0].second, "NIMBREL ERROR");
        }
      }
    }
  }
}

template <class R>
class Solve1DEntryTyped : public ::testing::Test {};
using EntryTypes = ::testing::Types<double, dd_real>;
TYPED_TEST_SUITE(Solve1DEntryTyped, EntryTypes);

// A layer whose mean permittivity is exactly 0 (eps 1 | 49 | -25 over 1/4, 1/4, 1/2: n = 1,
// n = 7 and n = 0, k = 5) has an invertible Toeplitz matrix with a zero diagonal. It gives
// the limit of its neighbours (n = 7 -+ 1e-9 in the middle block), in every incidence and
// by the eigenvalue and an integration method; R + T = 1 would not tell a wrong value, so
// every order is compared.
TYPED_TEST(Solve1DEntryTyped, LayerOfMeanPermittivityZeroGivesTheLimitOfItsNeighbours) {
  using R = TypeParam;
  const int N = 3;
  auto grating = [](double n) {
    Grating g;
    g.layers = {Layer1D{0.1,
                        {BlockFromIndex(0.25, 1.0, 0.0), BlockFromIndex(0.5, n, 0.0),
                         BlockFromIndex(1.0, 0.0, 5.0)}}};
    g.nSub = 1.0;
    g.period = 1.0;
    return g;
  };
  struct Mount {
    const char* name;
    double theta, phi, alpha;
  };
  const Mount mounts[] = {{"TE", 0.0, 0.0, 0.0},
                          {"TM", 0.0, 0.0, 90.0},
                          {"TM oblique", 20.0, 0.0, 90.0},
                          {"conical, alpha 45", 0.0, 0.0, 45.0},
                          {"conical, phi 30", 10.0, 30.0, 45.0}};
  Workspace1D<R> ws(N);
  MessageRecorder rec;
  // Runge-Kutta in double only: in double-double it takes seconds.
  const int methods = std::is_same_v<R, double> ? 2 : 1;
  for (const Mount& m : mounts) {
    for (int method = 0; method < methods; ++method) {
      SCOPED_TRACE(std::string(m.name) + ", method " + std::to_string(method));
      Incidence in;
      in.lambda = 1.0;
      in.theta = m.theta, in.phi = m.phi, in.alpha = m.alpha;
      const Result<R> at = Solve(ws, N, grating(7.0), in, method, 1e-8, 0.5);
      const Result<R> below = Solve(ws, N, grating(7.0 - 1e-9), in, method, 1e-8, 0.5);
      const Result<R> above = Solve(ws, N, grating(7.0 + 1e-9), in, method, 1e-8, 0.5);
      ASSERT_EQ(at.rc, 0);
      ASSERT_EQ(below.rc, 0);
      ASSERT_EQ(above.rc, 0);
      for (int i = 1; i <= 2 * N + 1; ++i) {
        EXPECT_NEAR(D(at.Rr[i]), 0.5 * (D(below.Rr[i]) + D(above.Rr[i])), 1e-6) << i;
        EXPECT_NEAR(D(at.Tt[i]), 0.5 * (D(below.Tt[i]) + D(above.Tt[i])), 1e-6) << i;
      }
      EXPECT_GT(D(at.ReflByOrder(0)), 0.5);
    }
  }
  EXPECT_TRUE(rec.Log().empty());
}

TEST(Solve1DEntry, SingleOrder) {
  Workspace1D<double> ws(0);
  for (double alpha : {0.0, 90.0, 30.0}) {
    Incidence in;
    in.alpha = alpha;
    const Result<double> r = Solve(ws, 0, Lamellar1(), in);
    EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-13) << alpha;
    EXPECT_GT(r.Rr[1], 0.0);
  }
  // The integration methods need a work matrix larger than 6a x 6a here.
  for (int method : {1, 2}) {
    const Result<double> r = Solve(ws, 0, Lamellar1(), Incidence{}, method, 1e-8);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-9);
  }
  const std::vector<double> v = BuildLayerVector({});
  EXPECT_EQ(SolveGrating1D<double>(-1, 0, v.data(), ws.effTable, ws.sysMat, ws.qVec, ws.modeMat,
                                   ws.epsToeplitzInv, ws.recipToeplitzInv, ws.amp, ws.kzIII, ws.kzI,
                                   ws.stackMat, ws.layerMat, ws.workMat, ws.workVec, ws.epsCoef,
                                   ws.recipCoef, ws.toeplitzSol, ws.toeplitzWorkG, ws.toeplitzWorkH,
                                   ws.unitRhs, ws.pivotVec, ws.rowScaleVec, ws.kx, 0, "", 0, 0, 0,
                                   0, 0, 1, 1, 1.5, 0, 1, 1, 1e-8, 0.7),
            kSolve1DBadOrder);
}

// The field file of a run through the entry: mode 2 opens, 1 appends, -1 closes.
TEST(Solve1DEntry, FieldFileThroughTheEntry) {
  const std::string name = ::testing::TempDir() + "solve1d_entry_fields.txt";
  std::remove(name.c_str());
  Workspace1D<double> ws(1);
  Solve(ws, 1, Lamellar1(), Incidence{}, 0, 1e-8, 0.7, 2, name);
  Solve(ws, 1, Lamellar1(), Incidence{}, 0, 1e-8, 0.7, 1, name);
  Solve(ws, 1, Lamellar1(), Incidence{}, 0, 1e-8, 0.7, -1, name);
  std::ifstream in(name);
  std::string line;
  int orderLines = 0;
  std::vector<std::string> labels;
  while (std::getline(in, line)) {
    if (line.rfind("\t[", 0) == 0) {
      ++orderLines;
      labels.push_back(line.substr(0, line.find(']') + 1));
    }
  }
  EXPECT_EQ(orderLines, 6);
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "\t[1]");
  EXPECT_EQ(labels[1], "\t[0]");
  EXPECT_EQ(labels[2], "\t[-1]");
  std::remove(name.c_str());
}
