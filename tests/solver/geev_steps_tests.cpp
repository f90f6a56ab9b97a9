// The step-by-step eigen problems against LAPACK's drivers: the same eigenvalues and
// eigenvectors bit for bit, for small and blocked orders, defective and clustered
// spectra, complex pairs of real matrices, scaled matrices and both workspace lengths
// (the query's and the least the drivers accept).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "solver/Lapack.h"
#include "solver/LapackGeevSteps.h"
#include "solver/Parallel.h"

namespace {

enum class Shape { Random, Jordan, Clustered, Rotations, Tiny, Huge };

struct GeevCase {
  const char* name;
  int n;
  Shape shape;
  bool minimalWork;  // the least lwork the driver accepts instead of the query's
};

// A complex n x n matrix of the shape, column by column as pairs (re, im).
std::vector<double> ComplexMatrix(const GeevCase& c, unsigned seed) {
  const int n = c.n;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<double> re(nn, 0.0), im(nn, 0.0);
  auto at = [n](int i, int j) { return static_cast<std::size_t>(j) * n + i; };
  switch (c.shape) {
    case Shape::Random:
    case Shape::Tiny:
    case Shape::Huge: {
      const double f = c.shape == Shape::Tiny ? 1e-300 : c.shape == Shape::Huge ? 1e300 : 1.0;
      for (std::size_t k = 0; k < nn; ++k) {
        re[k] = f * u(gen);
        im[k] = f * u(gen);
      }
      break;
    }
    case Shape::Jordan:
      // One Jordan block per eigenvalue 0.5 and 2: defective, with vectors nearly parallel.
      for (int i = 0; i < n; ++i) {
        re[at(i, i)] = i < n / 2 ? 0.5 : 2.0;
        if (i + 1 < n && i + 1 != n / 2) re[at(i, i + 1)] = 1.0;
      }
      break;
    case Shape::Clustered:
      // Eigenvalues 1 and 1 + 1e-12 k: upper triangular with a random upper part, then
      // rows mixed downwards (a similarity keeps the spectrum) to fill the lower part.
      for (int i = 0; i < n; ++i) {
        re[at(i, i)] = 1.0 + (i % 3 == 0 ? 0.0 : 1e-12 * (i % 5));
        for (int j = i + 1; j < n; ++j) {
          re[at(i, j)] = u(gen);
          im[at(i, j)] = u(gen);
        }
      }
      for (int i = 1; i < n; ++i) {
        const double f = 0.25 * (1.0 + 0.01 * i);
        for (int j = 0; j < n; ++j) {
          re[at(i, j)] += f * re[at(i - 1, j)];
          im[at(i, j)] += f * im[at(i - 1, j)];
        }
      }
      break;
    case Shape::Rotations:
      // 2 x 2 rotation blocks (eigenvalues cos t +- i sin t) coupled weakly.
      for (int i = 0; i + 1 < n; i += 2) {
        const double t = 0.3 + 0.1 * i;
        re[at(i, i)] = std::cos(t);
        re[at(i, i + 1)] = -std::sin(t);
        re[at(i + 1, i)] = std::sin(t);
        re[at(i + 1, i + 1)] = std::cos(t);
      }
      if (n % 2 == 1) re[at(n - 1, n - 1)] = 0.75;
      for (std::size_t k = 0; k < nn; ++k) {
        re[k] += 1e-3 * u(gen);
        im[k] += 1e-3 * u(gen);
      }
      break;
  }
  std::vector<double> a(2 * nn);
  for (std::size_t k = 0; k < nn; ++k) {
    a[2 * k] = re[k];
    a[2 * k + 1] = im[k];
  }
  return a;
}

// The real parts of the same matrix.
std::vector<double> RealMatrix(const GeevCase& c, unsigned seed) {
  const std::vector<double> z = ComplexMatrix(c, seed);
  std::vector<double> a(z.size() / 2);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = z[2 * k];
  return a;
}

void PrintTo(const GeevCase& c, std::ostream* os) { *os << c.name; }

bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

const GeevCase kCases[] = {
    {"random5", 5, Shape::Random, false},     {"random37", 37, Shape::Random, false},
    {"random37min", 37, Shape::Random, true}, {"random230", 230, Shape::Random, false},
    {"random290min", 290, Shape::Random, true}, {"jordan37", 37, Shape::Jordan, false},
    {"jordan200", 200, Shape::Jordan, false}, {"cluster41", 41, Shape::Clustered, false},
    {"cluster260", 260, Shape::Clustered, false}, {"rot36", 36, Shape::Rotations, false},
    {"rot251", 251, Shape::Rotations, false}, {"tiny30", 30, Shape::Tiny, false},
    {"huge30", 30, Shape::Huge, false},
};

class GeevSteps : public ::testing::TestWithParam<GeevCase> {};

TEST_P(GeevSteps, ComplexStepsGiveTheDriversBits) {
  const GeevCase& c = GetParam();
  const int n = c.n;
  const BlasCallThreads threads;  // as the solver calls them
  const std::vector<double> a0 = ComplexMatrix(c, 11u + static_cast<unsigned>(n));
  const int one = 1;
  int info = 0, lwork = -1;
  std::vector<double> a = a0, w(2 * n), vr(2 * static_cast<std::size_t>(n) * n), rwork(2 * n);
  double query[2] = {0.0, 0.0};
  zgeev_("N", "V", &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &n, query, &lwork,
         rwork.data(), &info, 1, 1);
  ASSERT_EQ(info, 0);
  lwork = c.minimalWork ? 2 * n : static_cast<int>(query[0]);
  std::vector<double> work(2 * static_cast<std::size_t>(lwork));
  zgeev_("N", "V", &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &n, work.data(),
         &lwork, rwork.data(), &info, 1, 1);
  ASSERT_EQ(info, 0);

  std::vector<double> a2 = a0, w2(w.size(), -1.0), vr2(vr.size(), -1.0), rwork2(2 * n);
  std::vector<double> work2(work.size(), -1.0);
  ASSERT_EQ(ZgeevSteps(n, a2.data(), w2.data(), vr2.data(), work2.data(), lwork, rwork2.data(),
                       nullptr),
            0);
  EXPECT_TRUE(SameBits(w, w2));
  EXPECT_TRUE(SameBits(vr, vr2));
  EXPECT_TRUE(SameBits(a, a2));  // the Schur form left in a
}

TEST_P(GeevSteps, RealStepsGiveTheDriversBits) {
  const GeevCase& c = GetParam();
  const int n = c.n;
  const BlasCallThreads threads;  // as the solver calls them
  const std::vector<double> a0 = RealMatrix(c, 7u + static_cast<unsigned>(n));
  const int one = 1;
  int info = 0, lwork = -1;
  std::vector<double> a = a0, wr(n), wi(n), vr(static_cast<std::size_t>(n) * n);
  double query = 0.0;
  dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, vr.data(), &n,
         &query, &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  lwork = c.minimalWork ? 4 * n : static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, vr.data(), &n,
         work.data(), &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  if (c.shape == Shape::Rotations || c.shape == Shape::Random) {
    EXPECT_TRUE(std::any_of(wi.begin(), wi.end(), [](double x) { return x != 0.0; }));
  }

  std::vector<double> a2 = a0, wr2(n, -1.0), wi2(n, -1.0), vr2(vr.size(), -1.0);
  std::vector<double> work2(work.size(), -1.0);
  ASSERT_EQ(DgeevSteps(n, a2.data(), wr2.data(), wi2.data(), vr2.data(), work2.data(), lwork,
                       nullptr),
            0);
  EXPECT_TRUE(SameBits(wr, wr2));
  EXPECT_TRUE(SameBits(wi, wi2));
  EXPECT_TRUE(SameBits(vr, vr2));
  EXPECT_TRUE(SameBits(a, a2));
}

INSTANTIATE_TEST_SUITE_P(Matrices, GeevSteps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GeevCase>& i) {
                           return std::string(i.param.name);
                         });

int g_lastStep = 0;
int g_stopAfter = 0;
void RecordStep(int step) { g_lastStep = step; }
bool StopFromStep() { return g_lastStep == g_stopAfter; }

// A stop test that says yes after step k ends the problem there: no later step runs.
TEST(GeevStepsStop, StopAfterAnyStepEndsTheProblemThere) {
  const GeevCase c{"r", 40, Shape::Random, false};
  const int n = c.n;
  SetGeevStepHook(RecordStep);
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    g_stopAfter = k;
    std::vector<double> a = ComplexMatrix(c, 3u), w(2 * n), vr(2 * n * n), rwork(2 * n);
    std::vector<double> work(2 * 64 * n);
    g_lastStep = 0;
    EXPECT_EQ(ZgeevSteps(n, a.data(), w.data(), vr.data(), work.data(), 64 * n, rwork.data(),
                         StopFromStep),
              kGeevStepsStopped);
    EXPECT_EQ(g_lastStep, k);
    std::vector<double> ar = RealMatrix(c, 3u), wr(n), wi(n), vrr(n * n);
    std::vector<double> workr(64 * n);
    g_lastStep = 0;
    EXPECT_EQ(DgeevSteps(n, ar.data(), wr.data(), wi.data(), vrr.data(), workr.data(), 64 * n,
                         StopFromStep),
              kGeevStepsStopped);
    EXPECT_EQ(g_lastStep, k);
  }
  SetGeevStepHook(nullptr);
}

}  // namespace
