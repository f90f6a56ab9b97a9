// The solver under hostile conditions: failures inside shared loops, stop requests in
// long integrations, work arrays larger than the memory, arguments that are no numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/Alloc.h"
#include "solver/Memory.h"
#include "solver/Parallel.h"
#include "solver/SolveCodes.h"

#ifdef _OPENMP
#include <omp.h>
#endif

using namespace s1d;

namespace {

template <class R>
class SolverRobustness : public ::testing::Test {};
using RealTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(SolverRobustness, RealTypes);

// Sets the thread count and the parallel threshold while alive.
class ThreadSetting {
 public:
  ThreadSetting(int threads, double threshold) {
#ifdef _OPENMP
    m_threads = omp_get_max_threads();
    omp_set_num_threads(threads);
#else
    (void)threads;
#endif
    m_threshold = SetSolverParallelThreshold(threshold);
  }
  ~ThreadSetting() {
#ifdef _OPENMP
    omp_set_num_threads(m_threads);
#endif
    SetSolverParallelThreshold(m_threshold);
  }
  ThreadSetting(const ThreadSetting&) = delete;
  ThreadSetting& operator=(const ThreadSetting&) = delete;

 private:
  int m_threads = 1;
  double m_threshold = 0.0;
};

// A layer whose mean permittivity is exactly 0 (eps 1 | 49 | -25 over 1/4, 1/4, 1/2), so
// that its Toeplitz matrix has a zero diagonal and the Levinson recursion meets an exact
// zero at its first step, though the matrix is well conditioned.
Layer1D ZeroDiagonalToeplitzLayer() {
  return Layer1D{0.3, {BlockFromIndex(0.25, 1.0, 0.0), BlockFromIndex(0.5, 7.0, 0.0),
                       BlockFromIndex(1.0, 0.0, 5.0)}};
}

}  // namespace

// ---- failures inside shared loops ---------------------------------------------------

// Run keeps the exception of the lowest failing iteration and skips the later ones;
// Rethrow raises it after the loop, on any number of threads.
TEST(ParallelFailureTest, KeepsTheLowestFailingIteration) {
  for (int threads : {1, 4}) {
    ThreadSetting setting(threads, 0.0);
    ParallelFailure failure;
    std::vector<int> ran(200, 0);
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < 200; ++i) failure.Run(i, [&] {
      ran[static_cast<std::size_t>(i)] = 1;
      if (i == 37 || i == 150) throw std::runtime_error("iteration " + std::to_string(i));
    });
    try {
      failure.Rethrow();
      ADD_FAILURE() << "no exception after the loop";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "iteration 37") << threads << " threads";
    }
    for (int i = 0; i <= 37; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], 1) << i;
  }
  ParallelFailure none;
  for (int i = 0; i < 3; ++i) none.Run(i, [] {});
  EXPECT_NO_THROW(none.Rethrow());
}

// A layer whose Toeplitz system has vanishing leading minors (which stopped the
// Levinson recursion with "CToeplz-1 fails with singularity") is factored with pivoting
// and solved, with the same numbers whether the loops are shared among threads or not.
TYPED_TEST(SolverRobustness, VanishingToeplitzMinorsAreSolvedOnAnyThreadCount) {
  using R = TypeParam;
  Grating g;
  g.layers = {ZeroDiagonalToeplitzLayer()};
  Workspace1D<R> ws(2);
  struct Case {
    double alpha, phi;
  };
  for (const Case c : {Case{90.0, 0.0}, Case{45.0, 30.0}}) {
    Incidence in;
    in.alpha = c.alpha;
    in.phi = c.phi;
    std::vector<double> first;
    for (int threads : {1, 4}) {
      for (double threshold : {1e300, 0.0}) {
        ThreadSetting setting(threads, threshold);
        Result<R> r;
        ASSERT_NO_THROW(r = Solve(ws, 2, g, in)) << "alpha " << c.alpha << ", " << threads;
        ASSERT_EQ(r.rc, 0);
        std::vector<double> values;
        for (int j = 1; j <= r.N + 1; ++j) {
          values.push_back(ToDouble(r.Rr[j]));
          values.push_back(ToDouble(r.Tt[j]));
        }
        for (double v : values) EXPECT_TRUE(std::isfinite(v)) << "alpha " << c.alpha;
        if (first.empty()) {
          first = values;
        } else {
          EXPECT_EQ(0, std::memcmp(values.data(), first.data(), values.size() * sizeof(double)))
              << "alpha " << c.alpha << ", " << threads << " threads";
        }
      }
    }
  }
}

namespace {

std::atomic<int> g_iterations{0};
void FailAtIterationTwo(long long iteration) {
  g_iterations.fetch_add(1);
  if (iteration == 2) throw SolverError("failure inside a shared loop");
}

// Installs the iteration hook while alive.
class IterationHook {
 public:
  explicit IterationHook(ParallelIterationHook hook) : m_old(SetParallelIterationHook(hook)) {}
  ~IterationHook() { SetParallelIterationHook(m_old); }
  IterationHook(const IterationHook&) = delete;
  IterationHook& operator=(const IterationHook&) = delete;

 private:
  ParallelIterationHook m_old;
};

}  // namespace

// A failure inside a parallel region of the real solver (the crossed Fourier
// coefficients; the derivatives of a Runge-Kutta step) leaves the region as the error of
// one core and reaches the caller, on one thread and on four, loops shared or not; the
// process goes on, and the next call without the failure completes.
TYPED_TEST(SolverRobustness, FailureInsideASolverParallelRegionReachesTheCaller) {
  using R = TypeParam;
  // An L of cells, without a mirror symmetry (a symmetric layer's coefficients take
  // another path in 64 bit).
  const std::vector<CrossedLayer> crossed = {
      sx::GridLayer(0.3, 3, 3, [](int i, int j) { return (i == 0 && j != 2) || (i == 1 && j == 0); },
                    1.5, 0.0)};
  const std::vector<double> v = BuildCrossedVector(crossed);
  WorkspaceCrossed<R> wsX(1);
  Workspace1D<R> ws1(1);
  Grating g;
  g.layers = {Lamellar(0.3, 0.4, 1.5, 0.0, 1.0, 0.0)};
  auto solveCrossed = [&] {
    return wsX.Solve(1, 1, v.data(), 0, "", 0, -10.0, 20.0, 30.0, 0.0, 0.8, 1.0, 1.5, 0.0, 1.0,
                     1.0, R(1e-3), R(0.7));
  };
  auto solve1D = [&] { return Solve(ws1, 1, g, Incidence{}, 1, 1e-4).rc; };
  for (int threads : {1, 4}) {
    for (double threshold : {1e300, 0.0}) {
      ThreadSetting setting(threads, threshold);
      for (const auto& [name, solve] :
           {std::pair<const char*, std::function<int()>>{"crossed", solveCrossed},
            std::pair<const char*, std::function<int()>>{"Runge-Kutta", solve1D}}) {
        SCOPED_TRACE(std::string(name) + ", " + std::to_string(threads) + " threads");
        {
          IterationHook hook(&FailAtIterationTwo);
          g_iterations = 0;
          try {
            solve();
            ADD_FAILURE() << "no error";
          } catch (const SolverError& e) {
            EXPECT_STREQ(e.what(), "failure inside a shared loop");
          }
          EXPECT_GE(g_iterations.load(), 2);
        }
        EXPECT_EQ(solve(), 0);
      }
    }
  }
}

// ---- the step control of the integration methods ------------------------------------

// At phi = 90 degrees some components of the integrated states are coupled to the rest
// only through cos(90 degrees), a rounding residue, and stay at about 1e-29: measured
// against their own size the step shrank until 9999 steps could not cover a sub-layer
// (the example grating's row at 90 degrees was all NAN with Runge-Kutta). Every method
// now gives the eigenvalue method's numbers there, as at 89.5 degrees.
TEST(SolverIntegration, ConicalIncidenceAtNinetyDegrees) {
  Grating g;  // the conical example: two lamellar layers of n = 1.5 on n = 1.5
  g.layers = {Lamellar(0.3, 0.5, 1.5, 0.0, 1.0, 0.0), Lamellar(0.2, 0.3, 1.5, 0.0, 1.0, 0.0)};
  const int N = 5;
  Workspace1D<double> ws(N);
  MessageRecorder rec;
  for (double phi : {89.5, 90.0}) {
    Incidence in;
    in.theta = 20.0;
    in.alpha = 45.0;
    in.phi = phi;
    const Result<double> ae = Solve(ws, N, g, in, 0);
    for (int method : {1, 2}) {
      const Result<double> r = Solve(ws, N, g, in, method, 1e-3, 0.7);
      ASSERT_EQ(r.rc, 0) << "phi " << phi << " method " << method;
      for (int order = -N; order <= N; ++order) {
        EXPECT_NEAR(r.ReflByOrder(order), ae.ReflByOrder(order), 1e-6) << phi << " " << order;
        EXPECT_NEAR(r.TransByOrder(order), ae.TransByOrder(order), 1e-6) << phi << " " << order;
      }
      EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-6);
    }
  }
  EXPECT_TRUE(rec.Log().empty());
}

// ---- arguments that describe no computable problem -----------------------------------

namespace {

// The scalar arguments of a call.
struct PointArgs {
  double theta = 10.0, phi = 0.0, alpha = 0.0, beta = 0.0;
  double lambda = 0.8, nInc = 1.0, nSub = 1.5, kSub = 0.0, periodX = 1.0, periodY = 1.0;
  double thickness = 0.3;  // of the one layer
  double relError = 1e-6, maxThickness = 0.5;
  int method = 0;
};

struct HostileCase {
  const char* name;  // the argument the message names
  double PointArgs::*field;
  double value;
  int method;  // 0, or 1 and 2 for the integration-only arguments
  int solvers;  // 1: the 1-D solver, 2: the crossed one, 3: both
};

const double kNan = std::nan("");
const double kInf = INFINITY;

// clang-format off
const HostileCase kHostile[] = {
    {"theta",              &PointArgs::theta,        kNan,    0, 3},
    {"theta",              &PointArgs::theta,        kInf,    0, 3},
    {"phi",                &PointArgs::phi,          -kInf,   0, 3},
    {"alpha",              &PointArgs::alpha,        kNan,    0, 3},
    {"beta",               &PointArgs::beta,         kInf,    0, 3},
    {"wavelength",         &PointArgs::lambda,       kNan,    0, 3},
    {"wavelength",         &PointArgs::lambda,       kInf,    0, 3},
    {"wavelength",         &PointArgs::lambda,       -0.8,    0, 3},
    {"wavelength",         &PointArgs::lambda,       4e-324,  0, 3},  // 2 pi / lambda = inf
    {"thickness of layer 1", &PointArgs::lambda,     1e-300,  0, 3},  // R + T was 4.5e8
    {"period",             &PointArgs::periodX,      kNan,    0, 3},
    {"period",             &PointArgs::periodX,      -1.0,    0, 3},
    {"period",             &PointArgs::periodX,      kInf,    0, 3},
    {"period",             &PointArgs::periodX,      0.0,     0, 3},  // was taken as 1
    {"period",             &PointArgs::periodX,      0.0,     1, 1},
    {"period",             &PointArgs::periodX,      -0.0,    0, 3},
    {"Y period",           &PointArgs::periodY,      0.0,     0, 2},
    {"Y period",           &PointArgs::periodY,      -2.0,    0, 2},
    {"wavelength / period", &PointArgs::periodX,     1e-300,  0, 3},
    {"Y period",           &PointArgs::periodY,      kNan,    0, 2},
    {"superstrate n",      &PointArgs::nInc,         kNan,    0, 3},
    {"superstrate n",      &PointArgs::nInc,         1e200,   0, 3},
    {"superstrate n",      &PointArgs::nInc,         -1.0,    0, 3},  // sumR was -1
    {"superstrate n",      &PointArgs::nInc,         -1.0,    1, 1},
    {"superstrate n",      &PointArgs::nInc,         -1e-3,   0, 3},
    {"superstrate n",      &PointArgs::nInc,         1e-200,  0, 3},
    {"substrate n",        &PointArgs::nSub,         kInf,    0, 3},
    {"substrate k",        &PointArgs::kSub,         kNan,    0, 3},
    {"thickness of layer 1", &PointArgs::thickness,  kNan,    0, 3},
    {"thickness of layer 1", &PointArgs::thickness,  1e300,   0, 3},
    {"thickness of layer 1", &PointArgs::thickness,  -0.2,    0, 3},
    {"thickness of layer 1", &PointArgs::thickness,  -0.2,    2, 1},
    {"thickness of layer 1", &PointArgs::thickness,  -1e-300, 0, 3},
    {"relative error",     &PointArgs::relError,     0.0,     1, 1},
    {"relative error",     &PointArgs::relError,     kNan,    2, 1},
    {"maximum thickness",  &PointArgs::maxThickness, -0.5,    1, 1},
    {"maximum thickness",  &PointArgs::maxThickness, kInf,    1, 1},
    {"maximum thickness",  &PointArgs::maxThickness, 0.0,     2, 1},
};
// clang-format on

template <class R>
int Solve1DWith(Workspace1D<R>& ws, const PointArgs& p) {
  const std::vector<Layer1D> layers = {Lamellar(p.thickness, 0.5, 1.5, 0.0, 1.0, 0.0)};
  const std::vector<double> v = BuildLayerVector(layers);
  return ws.Solve(1, 1, v.data(), 0, std::string(), p.method, p.theta, p.phi, p.alpha, p.beta,
                  p.lambda, p.nInc, p.nSub, p.kSub, p.periodX, R(p.relError),
                  R(p.maxThickness));
}

template <class R>
int SolveCrossedWith(WorkspaceCrossed<R>& ws, const PointArgs& p) {
  const std::vector<CrossedLayer> layers = {sx::GridLayer(
      p.thickness, 2, 2, [](int i, int j) { return i == j; }, 1.5, 0.0)};
  const std::vector<double> v = BuildCrossedVector(layers);
  return ws.Solve(1, 1, v.data(), 0, std::string(), p.method, p.theta, p.phi, p.alpha, p.beta,
                  p.lambda, p.nInc, p.nSub, p.kSub, p.periodX, p.periodY, R(p.relError),
                  R(p.maxThickness));
}

}  // namespace

// Every hostile argument of the table ends the call with kSolverBadArgument and one
// message naming the argument, before anything is computed (the efficiency table keeps
// what it held); the plain arguments, the guard of a zero wavelength and a layer of
// thickness 0 (or -0) still solve. A period of 0 describes no grating: it was taken as 1,
// and a sweep's row "Period 0.000000" showed a 1 um grating's efficiencies.
TYPED_TEST(SolverRobustness, HostileArgumentsOfThe1DEntryAreRefused) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  MessageRecorder rec;
  for (const HostileCase& c : kHostile) {
    if (!(c.solvers & 1)) continue;
    PointArgs p;
    p.*c.field = c.value;
    p.method = c.method;
    rec.Log().clear();
    Mark(ws.effTable, 4);
    EXPECT_EQ(Solve1DWith(ws, p), kSolverBadArgument) << c.name << " = " << c.value;
    ASSERT_EQ(rec.Log().size(), 1u) << c.name << " = " << c.value;
    EXPECT_NE(rec.Log()[0].first.find(std::string(c.name) + " = "), std::string::npos)
        << rec.Log()[0].first;
    EXPECT_TRUE(Marked(ws.effTable, 4)) << c.name << " = " << c.value;
  }
  rec.Log().clear();
  for (auto [field, value] : {std::pair{&PointArgs::lambda, 0.0},
                               std::pair{&PointArgs::thickness, 0.0},
                               std::pair{&PointArgs::thickness, -0.0}}) {
    PointArgs p;
    p.*field = value;
    EXPECT_EQ(Solve1DWith(ws, p), 0);
  }
  PointArgs rk;
  rk.method = 1;
  EXPECT_EQ(Solve1DWith(ws, rk), 0);
  EXPECT_TRUE(rec.Log().empty());
}

TEST(SolverRobustnessCrossed, HostileArgumentsOfTheCrossedEntryAreRefused) {
  WorkspaceCrossed<double> ws(1);
  const int M = 9;
  MessageRecorder rec;
  for (const HostileCase& c : kHostile) {
    if (!(c.solvers & 2)) continue;
    PointArgs p;
    p.*c.field = c.value;
    rec.Log().clear();
    Mark(ws.effTable, M + 1);
    EXPECT_EQ(SolveCrossedWith(ws, p), kSolverBadArgument) << c.name << " = " << c.value;
    ASSERT_EQ(rec.Log().size(), 1u) << c.name << " = " << c.value;
    EXPECT_NE(rec.Log()[0].first.find(std::string(c.name) + " = "), std::string::npos)
        << rec.Log()[0].first;
    EXPECT_TRUE(Marked(ws.effTable, M + 1)) << c.name << " = " << c.value;
  }
  rec.Log().clear();
  EXPECT_EQ(SolveCrossedWith(ws, PointArgs{}), 0);
  EXPECT_NEAR(ws.effTable[1][M + 1] + ws.effTable[2][M + 1], 1.0, 1e-9);
  EXPECT_TRUE(rec.Log().empty());
}

// ---- grazing incidence -----------------------------------------------------------------

namespace {

// The incidences that take each of the 1-D cores: planar TE, planar TM (alpha 90) and
// conical (phi off the plane), by the eigenvalue method and by an integration method.
struct Polarisation {
  const char* name;
  double phi, alpha;
  int method;
};
const Polarisation kPolarisations[] = {
    {"TE", 0.0, 0.0, 0},
    {"TM", 0.0, 90.0, 0},
    {"conical", 30.0, 20.0, 0},
    {"TE, Runge-Kutta", 0.0, 0.0, 1},
    {"TM, Bulirsch-Stoer", 0.0, 90.0, 2},
};

// Exactly at grazing incidence, either way, and beyond it.
struct Grazing {
  double theta;
  const char* message;
};
const Grazing kGrazing[] = {
    {90.0, "Solver argument out of range: |theta| = 90"},
    {-90.0, "Solver argument out of range: |theta| = 90"},
    {120.0, "Solver argument out of range: |theta| = 120"},
};

}  // namespace

// An absorbing substrate of negative index is a gain medium (its permittivity's imaginary
// part changes sign with n, while the sign of k is not used): n = -1.5, k = 1e-6 gave
// R = 0.42 where 1.5 gives 0.975. Both entries refuse it in every precision, as they refuse
// a negative superstrate; without absorption only n^2 enters, and -1.5 computes as 1.5.
TYPED_TEST(SolverRobustness, AbsorbingSubstrateOfNegativeIndexIsRefused) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  WorkspaceCrossed<R> wx(1);
  MessageRecorder rec;
  const std::string message = "Solver argument out of range: substrate n = -1.5";
  for (double k : {1e-6, -1e-6, 2.0}) {
    for (int method : {0, 1}) {
      SCOPED_TRACE("k " + std::to_string(k) + ", method " + std::to_string(method));
      PointArgs p;
      p.nSub = -1.5, p.kSub = k, p.method = method;
      ExpectRefusedCall([&] { return Solve1DWith(ws, p); }, ws.effTable, 4, message);
      if (method == 0)
        ExpectRefusedCall([&] { return SolveCrossedWith(wx, p); }, wx.effTable, 10, message);
    }
  }
  rec.Log().clear();
  PointArgs positive, negative;
  positive.nSub = 1.5;
  negative.nSub = -1.5;
  ASSERT_EQ(Solve1DWith(ws, positive), 0);
  const R sumR = ws.effTable[1][4];
  ASSERT_EQ(Solve1DWith(ws, negative), 0);
  EXPECT_EQ(D(ws.effTable[1][4]), D(sumR));
  ASSERT_EQ(SolveCrossedWith(wx, positive), 0);
  const R sumRx = wx.effTable[1][10];
  ASSERT_EQ(SolveCrossedWith(wx, negative), 0);
  EXPECT_EQ(D(wx.effTable[1][10]), D(sumRx));
  EXPECT_TRUE(rec.Log().empty());
}

// At grazing incidence the incident wave brings no energy to the grating and every
// efficiency is 0/0: both entries refuse the angle the same way in every precision and
// for every core, with the message naming it, and leave the table as it was.
TYPED_TEST(SolverRobustness, GrazingIncidenceIsRefused) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  WorkspaceCrossed<R> wx(1);
  MessageRecorder rec;
  for (const Grazing& g : kGrazing) {
    for (const Polarisation& pol : kPolarisations) {
      SCOPED_TRACE(std::string(pol.name) + ", theta " + std::to_string(g.theta));
      PointArgs p;
      p.theta = g.theta, p.phi = pol.phi, p.alpha = pol.alpha, p.method = pol.method;
      ExpectRefusedCall([&] { return Solve1DWith(ws, p); }, ws.effTable, 4, g.message);
    }
    for (double phi : {0.0, 30.0}) {
      SCOPED_TRACE("crossed, phi " + std::to_string(phi) + ", theta " + std::to_string(g.theta));
      PointArgs p;
      p.theta = g.theta, p.phi = phi, p.alpha = 20.0;
      ExpectRefusedCall([&] { return SolveCrossedWith(wx, p); }, wx.effTable, 10, g.message);
    }
  }
}

// An angle a rounding short of 90 degrees, as a sweep accumulates it (0 to 90 by 0.1 ends
// at 89.99999999999916, 45 to 90 by 0.1 at 89.99999999999879): in 64 bit its sine is 1,
// and the incident wave's normal wave number, formed as sqrt(n^2 - kx^2), was 0, so the
// angle was refused. Formed as n cos theta it keeps its value (1.5e-14), and the point is
// an angle of incidence like any other in every precision, by every core, both
// integration methods and the crossed solver: the grating reflects nearly everything and
// energy is conserved (in double-double conical incidence was off by 2.6e-5).
TYPED_TEST(SolverRobustness, GrazingWithinThePrecisionIsComputed) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  WorkspaceCrossed<R> wx(1);
  MessageRecorder rec;
  const Polarisation polarisations[] = {
      {"TE", 0.0, 0.0, 0},           {"TM", 0.0, 90.0, 0},
      {"conical", 30.0, 20.0, 0},    {"TE, Runge-Kutta", 0.0, 0.0, 1},
      {"TM, Runge-Kutta", 0.0, 90.0, 1}, {"conical, Bulirsch-Stoer", 30.0, 20.0, 2},
      {"TM, Bulirsch-Stoer", 0.0, 90.0, 2}};
  for (double theta : {89.99999999999916, -89.99999999999916, 89.99999999999879}) {
    // Computed, with the sums in the last column of the table (cols).
    auto expect = [&](const auto& call, R** table, int cols) {
      rec.Log().clear();
      ASSERT_EQ(call(), 0);
      EXPECT_TRUE(rec.Log().empty());
      EXPECT_GT(D(table[1][cols]), 0.99);
      EXPECT_NEAR(D(table[1][cols] + table[2][cols]), 1.0, 1e-10);
    };
    for (const Polarisation& pol : polarisations) {
      SCOPED_TRACE(std::string(pol.name) + ", theta " + std::to_string(theta));
      PointArgs p;
      p.theta = theta, p.phi = pol.phi, p.alpha = pol.alpha, p.method = pol.method;
      expect([&] { return Solve1DWith(ws, p); }, ws.effTable, 4);
    }
    for (double phi : {0.0, 30.0}) {
      SCOPED_TRACE("crossed, phi " + std::to_string(phi) + ", theta " + std::to_string(theta));
      PointArgs p;
      p.theta = theta, p.phi = phi, p.alpha = 20.0;
      expect([&] { return SolveCrossedWith(wx, p); }, wx.effTable, 10);
    }
  }
}

// Near grazing the incident order's normal wave number was formed as sqrt(n^2 - kx^2),
// which loses half the digits of the type to the cancellation while the efficiencies are
// ratios to n cos theta: in 64 bit the lamellar grating's specular order came out 0.854 at
// 89.999999 degrees with R + T - 1 = -0.146, and -6.8e-4 at 89.99999. Every precision now
// gives the specular efficiency of quad-double, and R + T is 1 but for what the cut-off
// of the efficiencies leaves out (orders whose |amplitude|^2 is below 1e-12 count as 0:
// about 1e-6 at these angles).
TYPED_TEST(SolverRobustness, NearGrazingIncidenceKeepsItsDigits) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  Workspace1D<qd_real> wq(1);
  WorkspaceCrossed<R> wx(1);
  WorkspaceCrossed<qd_real> wxq(1);
  MessageRecorder rec;
  for (double theta : {89.99999, 89.999999, 89.9999999}) {
    for (const Polarisation& pol : {kPolarisations[0], kPolarisations[1], kPolarisations[2]}) {
      SCOPED_TRACE(std::string(pol.name) + ", theta " + std::to_string(theta));
      PointArgs p;
      p.theta = theta, p.phi = pol.phi, p.alpha = pol.alpha;
      ASSERT_EQ(Solve1DWith(ws, p), 0);
      ASSERT_EQ(Solve1DWith(wq, p), 0);
      EXPECT_NEAR(D(ws.effTable[1][2]), D(wq.effTable[1][2]), 1e-9);  // the specular order
      EXPECT_NEAR(D(ws.effTable[1][4] + ws.effTable[2][4]), 1.0, 1e-5);
    }
    SCOPED_TRACE("crossed, theta " + std::to_string(theta));
    PointArgs p;
    p.theta = theta, p.phi = 30.0, p.alpha = 20.0;
    ASSERT_EQ(SolveCrossedWith(wx, p), 0);
    ASSERT_EQ(SolveCrossedWith(wxq, p), 0);
    EXPECT_NEAR(D(wx.effTable[1][5]), D(wxq.effTable[1][5]), 1e-9);  // the order (0, 0)
    EXPECT_NEAR(D(wx.effTable[1][10] + wx.effTable[2][10]), 1.0, 1e-5);
  }
  EXPECT_TRUE(rec.Log().empty());
}

// A layer without blocks (1-D) or without cells along x or y (crossed) describes no
// medium (a layer of a 1-D document without blocks gave sumR 5.2e79 in conical incidence):
// every entry refuses it, naming the layer, before anything is computed.
TYPED_TEST(SolverRobustness, LayersWithoutBlocksAreRefused) {
  using R = TypeParam;
  Workspace1D<R> ws(1);
  WorkspaceCrossed<R> wx(1);
  MessageRecorder rec;
  const std::vector<double> v =
      BuildLayerVector({Lamellar(0.3, 0.5, 1.5, 0.0, 1.0, 0.0), Layer1D{0.2, {}}});
  for (const Polarisation& pol : kPolarisations) {
    SCOPED_TRACE(pol.name);
    ExpectRefusedCall(
        [&] {
          return ws.Solve(1, 2, v.data(), 0, std::string(), pol.method, -20.0, pol.phi, pol.alpha,
                          0.0, 0.8, 1.0, 1.5, 0.0, 1.0, R(1e-6), R(0.5));
        },
        ws.effTable, 4, "Solver argument out of range: blocks of layer 2 = 0");
  }
  const std::vector<double> crossed = BuildCrossedVector({sx::GridLayer(
      0.3, 2, 2, [](int i, int j) { return i == j; }, 1.5, 0.0)});
  struct Count {
    int place;  // of the layer's head: 2 the X cells less one, 3 the Y cells
    const char* message;
  };
  for (const Count c : {Count{2, "Solver argument out of range: X cells of layer 1 = 0"},
                        Count{3, "Solver argument out of range: Y cells of layer 1 = 0"}}) {
    std::vector<double> w = crossed;
    w[static_cast<std::size_t>(c.place)] = -1.0;
    ExpectRefusedCall(
        [&] {
          return wx.Solve(1, 1, w.data(), 0, std::string(), 0, -20.0, 30.0, 20.0, 0.0, 0.8, 1.0,
                          1.5, 0.0, 1.0, 1.0, R(1e-6), R(0.5));
        },
        wx.effTable, 10, c.message);
  }
}

// A tenth of a degree from grazing is still an angle of incidence: the lossless grating
// reflects nearly all of the light and conserves energy, in every precision, through
// every core and in the crossed solver.
TYPED_TEST(SolverRobustness, NearGrazingIncidenceStillConservesEnergy) {
  using R = TypeParam;
  const double tol = std::is_same_v<R, double> ? 1e-9 : 1e-12;
  Workspace1D<R> ws(1);
  WorkspaceCrossed<R> wx(1);
  MessageRecorder rec;
  for (double theta : {89.9, -89.9}) {
    for (const Polarisation& pol : kPolarisations) {
      SCOPED_TRACE(std::string(pol.name) + ", theta " + std::to_string(theta));
      PointArgs p;
      p.theta = theta, p.phi = pol.phi, p.alpha = pol.alpha, p.method = pol.method;
      p.relError = 1e-10;
      ASSERT_EQ(Solve1DWith(ws, p), 0);
      EXPECT_NEAR(D(ws.effTable[1][4] + ws.effTable[2][4]), 1.0, tol);
      EXPECT_GT(D(ws.effTable[1][4]), 0.98);
    }
    PointArgs p;
    p.theta = theta, p.phi = 30.0, p.alpha = 20.0;
    ASSERT_EQ(SolveCrossedWith(wx, p), 0);
    EXPECT_NEAR(D(wx.effTable[1][10] + wx.effTable[2][10]), 1.0, tol);
    EXPECT_GT(D(wx.effTable[1][10]), 0.98);
  }
  EXPECT_TRUE(rec.Log().empty());
}

// ---- work arrays and the available memory -------------------------------------------

namespace {

// Replaces the system's available memory while alive.
class MemoryOverride {
 public:
  explicit MemoryOverride(std::int64_t bytes) : m_old(SetAvailableMemoryOverride(bytes)) {}
  ~MemoryOverride() { SetAvailableMemoryOverride(m_old); }
  MemoryOverride(const MemoryOverride&) = delete;
  MemoryOverride& operator=(const MemoryOverride&) = delete;

 private:
  std::int64_t m_old;
};

template <class W>
void ExpectRefused(int order, const char* what) {
  try {
    W w(order);
    ADD_FAILURE() << what << " " << order << " allocated";
  } catch (const SolverMemoryError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Not enough memory for the work arrays of order count " +
                             std::to_string(order) + ": " + std::to_string(W::Bytes(order)) +
                             " bytes needed, ",
                         0),
              0u)
        << text;
  }
}

}  // namespace

// Every workspace compares its size with the available memory before it allocates and
// says so; order counts outside the accepted range are refused before any product of
// them is formed (2N + 1 overflows an int for INT_MAX and INT_MIN).
TYPED_TEST(SolverRobustness, WorkspacesCheckTheMemoryBeforeAllocating) {
  using R = TypeParam;
  using W1 = Workspace1D<R>;
  using WX = WorkspaceCrossed<R>;
  // Sizes: 64-bit integers, growing with the order count, saturated out of range.
  EXPECT_EQ(W1::Bytes(INT_MIN), 0);
  EXPECT_EQ(WX::Bytes(-1), 0);
  EXPECT_EQ(W1::Bytes(INT_MAX), INT64_MAX);
  EXPECT_EQ(WX::Bytes(INT_MAX), INT64_MAX);
  EXPECT_LT(W1::Bytes(10), W1::Bytes(11));
  EXPECT_LT(W1::Bytes(kWorkspace1DMaxOrder), INT64_MAX);
  EXPECT_LT(WX::Bytes(kCrossedMaxOrder), INT64_MAX);
  EXPECT_LT(WX::Bytes(3), WX::Bytes(4));
  for (int order : {INT_MIN, -1, INT_MAX, kWorkspace1DMaxOrder + 1})
    EXPECT_THROW(W1 w(order), std::invalid_argument) << order;
  for (int order : {INT_MIN, -1, INT_MAX, kCrossedMaxOrder + 1})
    EXPECT_THROW(WX w(order), std::invalid_argument) << order;

  {
    MemoryOverride limit(std::int64_t{4} << 30);  // 4 GiB available
    ExpectRefused<WX>(25, "crossed");             // 11.7 GB in 64-bit
    ExpectRefused<W1>(2000, "1-D");
    EXPECT_NO_THROW(W1 w(5));
    EXPECT_NO_THROW(WX w(1));
  }
  {
    MemoryOverride limit(W1::Bytes(4));  // exactly the arrays of N = 4
    EXPECT_NO_THROW(W1 w(4));
    ExpectRefused<W1>(5, "1-D");
  }
}
