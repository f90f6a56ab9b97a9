// The optimiser's random source and the differential-evolution engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "runs/ga/DENimbrel.h"
#include "runs/ga/DESolver.h"
#include "runs/ga/RandomSource.h"

using namespace runs::ga;

namespace {

// An engine whose energy is a function of the trial; counts its evaluations.
class FunctionSolver : public DESolver {
 public:
  // The base class takes the number of elements per vector and the number of candidates; f stands
  // in for the energy and may set the flag that ends the search.
  FunctionSolver(int d, int p, std::function<double(const double*, bool&)> f)
      : DESolver(d, p), m_f(std::move(f)) {}
  double EvaluateTrial(const double* trial, bool& atSolution) override {
    ++m_nCalls;
    // Stores the index current while the trial is evaluated, so a test can tell whether the engine
    // advances it before or after the evaluation.
    m_arGenerationSeen.push_back(m_nGeneration);
    return m_f(trial, atSolution);
  }
  int m_nCalls = 0;
  std::vector<int> m_arGenerationSeen;

 private:
  std::function<double(const double*, bool&)> m_f;
};

// Zero at (1, -2) and positive elsewhere; the flag is left untouched, so a search over it runs all
// its generations. It reads x[0] and x[1], so solvers with one element may only be used here for
// their sampling, not for evaluation.
double Sphere(const double* x, bool&) { return (x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2); }

const std::vector<std::vector<double>> kPopulation = {
    {1.0, 2.0, 3.0}, {0.5, -1.0, 4.0}, {2.0, 0.25, -3.0},
    {-1.5, 1.0, 0.5}, {3.0, -2.0, 1.0}, {0.75, 0.5, 2.5}};

// Six candidates of three elements and the best vector (0.1, 0.2, 0.3).
void LoadPopulation(DESolver& s) {
  // Vectors lie one after another in a flat array: element j of candidate i is at i * 3 + j, so
  // the solver must have been built with 3 elements and at least 6 candidates.
  for (size_t i = 0; i < kPopulation.size(); ++i)
    for (size_t j = 0; j < 3; ++j) s.m_pPopulation[i * 3 + j] = kPopulation[i][j];
  // Must come after Setup, which redraws the population and sets the best vector to zeros.
  s.m_pBest = {0.1, 0.2, 0.3};
}

}  // namespace

TEST(RandomSource, FirstValuesFromStateOne) {
  // The source is global state, so each test that depends on its values seeds it first.
  SeedRandom(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(NextRandom(), e);
}

TEST(RandomSource, DrawsStayInsideTheirRanges) {
  SeedRandom(99);
  for (int i = 0; i < 20000; ++i) {
    const double u = RandomUniform(1.0, 3.0);
    EXPECT_GE(u, 1.0);
    // The largest raw value is 32767, so the top of the range is not reached: (32767 / 32768) * 2
    // + 1 = 3 - 2 / 32768.
    EXPECT_LE(u, 3.0 - 2.0 / 32768);
    const int k = RandomIndex(6);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 6);
    EXPECT_LT(RandomUnit(), 1.0);
  }
  // U(lo, hi) from one value r: (r / 32768) * (hi - lo) + lo.
  SeedRandom(1);
  // The first value after seeding with 1 is 41, which gives about -1.995.
  EXPECT_DOUBLE_EQ(RandomUniform(-2.0, 2.0), (41.0 / 32768) * 4.0 - 2.0);
}

// Trials computed by hand from the recurrence for every strategy and both crossovers:
// strategy, candidate, state before the trial, the trial, the state after it.
struct HandTrial {
  int strategy;
  int candidate;
  unsigned seed;
  double trial[3];
  // The trial alone would not reveal a surplus or missing draw; the state afterwards does, and
  // such a draw would shift every later trial of a search.
  unsigned after;
};

TEST(DESolver, TrialsOfEveryStrategy) {
  // First row worked out: samples 3 and 2, scale 0.5, so element 0 is 0.1 + 0.5 * (-1.5 - 2.0) =
  // -1.65 and element 1 is 0.2 + 0.5 * (1.0 - 0.25) = 0.575. Crossover ends there, and element 2
  // keeps the candidate's 3.0.
  const HandTrial table[] = {
      {0, 0, 7u, {-1.65, 0.575, 3.0}, 1976090332u},  // Best1Exp samples [3, 2]
      {0, 2, 12345u, {2.0, 0.25, -3.0}, 1449997005u},  // Best1Exp samples [1, 3]
      {1, 0, 7u, {1.0, 1.625, 3.0}, 1976090332u},  // Rand1Exp samples [3, 2, 1]
      {1, 2, 12345u, {2.0, 0.25, 3.75}, 3681394607u},  // Rand1Exp samples [1, 3, 4]
      {2, 0, 7u, {-1.2000000000000002, 1.475, 3.0}, 1976090332u},  // RandToBest1Exp samples [3, 2]
      {2, 2, 12345u, {2.0, 0.25, -3.0}, 1449997005u},  // RandToBest1Exp samples [1, 3]
      {3, 0, 7u, {1.0, 2.0, 3.0}, 3964642358u},  // Best2Exp samples [3, 2, 1, 5]
      {3, 2, 12345u, {2.0, 0.25, -3.0}, 1905301472u},  // Best2Exp samples [1, 3, 4, 5]
      {4, 0, 7u, {-2.125, 1.375, -0.75}, 1585313417u},  // Rand2Exp samples [3, 2, 1, 5, 4]
      {4, 2, 12345u, {2.0, 0.25, -3.0}, 3681310499u},  // Rand2Exp samples [1, 3, 4, 5, 0]
      {5, 0, 7u, {-1.65, 0.575, 2.05}, 1976090332u},  // Best1Bin samples [3, 2]
      {5, 2, 12345u, {1.1, -0.8, -3.0}, 3681394607u},  // Best1Bin samples [1, 3]
      {6, 0, 7u, {-0.75, 1.625, 3.0}, 772985391u},  // Rand1Bin samples [3, 2, 1]
      {6, 2, 12345u, {2.0, 0.5, 3.75}, 1800747958u},  // Rand1Bin samples [1, 3, 4]
      {7, 0, 7u, {-1.2000000000000002, 1.475, 3.4}, 1976090332u},  // RandToBest1Bin samples [3, 2]
      {7, 2, 12345u, {2.05, -0.7749999999999999, -3.0}, 3681394607u},  // RandToBest1Bin samples [1, 3]
      {8, 0, 7u, {-0.275, 2.0, 3.0}, 315769952u},  // Best2Bin samples [3, 2, 1, 5]
      {8, 2, 12345u, {2.0, 0.25, 0.8}, 980411738u},  // Best2Bin samples [1, 3, 4, 5]
      {9, 0, 7u, {-2.125, 1.375, -0.75}, 2151615166u},  // Rand2Bin samples [3, 2, 1, 5, 4]
      {9, 2, 12345u, {0.375, -2.75, -3.0}, 3117471413u},  // Rand2Bin samples [1, 3, 4, 5, 0]
  };
  for (const HandTrial& row : table) {
    SCOPED_TRACE(::testing::Message() << "strategy " << row.strategy << " candidate "
                                      << row.candidate);
    FunctionSolver s(3, 6, Sphere);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    s.Setup(lo, hi, 0.5, 0.6, row.strategy);
    LoadPopulation(s);
    // Seeded only now because Setup has used up draws for the population; the strategy that Setup
    // selected is then called directly, without an evaluation or a replacement.
    SeedRandom(row.seed);
    (s.*(s.m_pfnStrategy))(row.candidate);
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(s.m_pTrial[j], row.trial[j]) << j;
    EXPECT_EQ(RandomState(), row.after);
  }
}

TEST(DESolver, SetupDrawsThePopulationInOrder) {
  SeedRandom(1);
  FunctionSolver s(2, 3, Sphere);
  const double lo[2] = {0.0, 10.0}, hi[2] = {1.0, 20.0};
  s.Setup(lo, hi, 0.7, 0.5, 6);
  // One value per element, candidate by candidate, so i % 2 picks the limits. The second draw, for
  // example, gives 18467 / 32768 * 10 + 10, about 15.64.
  const int r[6] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(s.m_pPopulation[i], (r[i] / 32768.0) * (hi[i % 2] - lo[i % 2]) + lo[i % 2]);
  // The starting energy is huge so that the first ordinary energy evaluated for a candidate beats
  // it.
  for (double e : s.m_pPopEnergy) EXPECT_EQ(e, 1e20);
  for (double b : s.m_pBest) EXPECT_EQ(b, 0.0);
}

TEST(DESolver, CrossoverProbabilityZeroAndOne) {
  for (int strategy = 0; strategy < 10; ++strategy) {
    SCOPED_TRACE(strategy);
    const bool binomial = strategy >= 5;
    for (double cr : {0.0, 1.0}) {
      FunctionSolver s(3, 6, Sphere);
      const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
      s.Setup(lo, hi, 0.5, cr, strategy);
      LoadPopulation(s);
      s.m_pBest = {100.0, 200.0, 300.0};  // every mutant value differs from the candidates
      SeedRandom(2024);
      (s.*(s.m_pfnStrategy))(1);
      int changed = 0;
      for (int j = 0; j < 3; ++j) changed += s.m_pTrial[j] != kPopulation[1][j];
      // Unit draws stay below 1, so a probability of 1 takes every element from the mutant. At 0
      // the exponential strategies return the candidate unchanged, while the binomial ones still
      // take exactly one element.
      if (cr == 1.0) EXPECT_EQ(changed, 3);
      else EXPECT_EQ(changed, binomial ? 1 : 0);
    }
  }
}

TEST(DESolver, ScaleZero) {
  // Best: the best vector's values; Rand: candidate r1's; RandToBest: the candidate's.
  for (int strategy : {5, 6, 7, 8, 9}) {
    FunctionSolver s(3, 6, Sphere);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // Scale 0 cancels the difference terms and crossover 1 copies the whole mutant, so the trial
    // is exactly the strategy's base vector.
    s.Setup(lo, hi, 0.0, 1.0, strategy);
    LoadPopulation(s);
    SeedRandom(31);
    const unsigned before = RandomState();
    (s.*(s.m_pfnStrategy))(0);
    SeedRandom(before);
    int r1 = -1;
    // Repeats the strategy's first draw from the same state. Asking for r1 alone is enough, as it
    // is drawn before the other samples.
    s.SelectSamples(0, &r1);
    for (int j = 0; j < 3; ++j) {
      double expected = kPopulation[0][j];
      if (strategy == 5 || strategy == 8) expected = s.m_pBest[j];
      if (strategy == 6 || strategy == 9) expected = kPopulation[r1][j];
      EXPECT_EQ(s.m_pTrial[j], expected) << strategy << " " << j;
    }
  }
}

TEST(DESolver, SamplesDifferFromCandidateAndEachOther) {
  FunctionSolver s(1, 6, Sphere);
  SeedRandom(5);
  for (int c = 0; c < 6; ++c)
    for (int k = 0; k < 50; ++k) {
      int r[5];
      // Five samples out of six candidates is the tightest case: they must be exactly the five
      // others, in some order.
      s.SelectSamples(c, &r[0], &r[1], &r[2], &r[3], &r[4]);
      for (int i = 0; i < 5; ++i) {
        EXPECT_NE(r[i], c);
        for (int j = 0; j < i; ++j) EXPECT_NE(r[i], r[j]);
      }
    }
  // An index that is not requested draws nothing.
  SeedRandom(5);
  int a = -1, b = -1;
  // With the second slot null, the third receives what the second would have got from the same
  // seed, hence b equals b2 below.
  s.SelectSamples(0, &a, nullptr, &b);
  SeedRandom(5);
  int a2 = -1, b2 = -1;
  s.SelectSamples(0, &a2, &b2);
  EXPECT_EQ(a, a2);
  EXPECT_EQ(b, b2);
}

TEST(DESolver, FirstGenerationReplacesEveryCandidate) {
  SeedRandom(11);
  FunctionSolver s(2, 5, [](const double*, bool&) { return 5.0; });
  const double lo[2] = {-1, -1}, hi[2] = {1, 1};
  s.Setup(lo, hi, 0.7, 0.9, 0);
  // False means that no evaluation set the flag, not that the search failed.
  EXPECT_FALSE(s.Solve(1));
  for (double e : s.m_pPopEnergy) EXPECT_EQ(e, 5.0);
  EXPECT_EQ(s.m_dBestEnergy, 5.0);
  // A second search: equal energies replace nothing and the best restarts at 1e20.
  const std::vector<double> population = s.m_pPopulation;
  EXPECT_FALSE(s.Solve(3));
  EXPECT_EQ(s.m_pPopulation, population);
  // The best is updated only when a trial replaces its candidate; 5.0 is not below 5.0, so it
  // keeps its restart value.
  EXPECT_EQ(s.m_dBestEnergy, 1e20);
  // Five candidates for one generation, then five for each of three more.
  EXPECT_EQ(s.m_nCalls, 5 + 15);
  EXPECT_EQ(s.m_nGeneration, 2);
}

TEST(DESolver, NaNIsNeverTaken) {
  SeedRandom(11);
  FunctionSolver s(2, 4, [](const double*, bool&) { return std::numeric_limits<double>::quiet_NaN(); });
  const double lo[2] = {-1, -1}, hi[2] = {1, 1};
  s.Setup(lo, hi, 0.7, 0.9, 6);
  const std::vector<double> population = s.m_pPopulation;
  s.Solve(2);
  // A comparison with NaN is false, so no trial counts as lower than the starting energy.
  EXPECT_EQ(s.m_pPopulation, population);
  EXPECT_EQ(s.m_dBestEnergy, 1e20);
}

TEST(DESolver, GenerationsAndAtSolution) {
  struct Row {
    int generations;
    int stopAtCall;  // the evaluation (from 1) that sets the flag; 0 never
    int calls;
    bool result;
    int lastGeneration;
  };
  // The flag does not cut a generation short: set at call 2 of 6, all 6 evaluations still run; set
  // at call 9, the search ends after call 12, in generation 1. Zero or negative counts evaluate
  // nothing.
  const Row rows[] = {{0, 0, 0, false, 0}, {-3, 0, 0, false, 0}, {4, 0, 24, false, 3},
                      {4, 2, 6, true, 0},  {4, 9, 12, true, 1}};
  for (const Row& row : rows) {
    SeedRandom(3);
    int call = 0;
    FunctionSolver s(2, 6, [&](const double* x, bool& at) {
      if (++call == row.stopAtCall) at = true;
      bool unused = false;
      return Sphere(x, unused);
    });
    const double lo[2] = {-5, -5}, hi[2] = {5, 5};
    s.Setup(lo, hi, 0.7, 0.9, 9);
    EXPECT_EQ(s.Solve(row.generations), row.result);
    EXPECT_EQ(s.m_nCalls, row.calls);
    EXPECT_EQ(s.m_nGeneration, row.lastGeneration);
    if (row.calls == 0) {
      EXPECT_EQ(s.m_dBestEnergy, 1e20);
    }
    // During a trial the generation is that of the previous evaluation.
    for (int i = 1; i < s.m_nCalls; ++i) EXPECT_EQ(s.m_arGenerationSeen[i], (i - 1) / 6);
  }
}

TEST(DESolver, FindsTheMinimumWithEveryStrategy) {
  for (int strategy = 0; strategy < 10; ++strategy) {
    // A seed for each strategy keeps its result independent of the strategies run before it.
    SeedRandom(static_cast<unsigned>(100 + strategy));
    FunctionSolver s(2, 20, Sphere);
    const double lo[2] = {-5, -5}, hi[2] = {5, 5};
    s.Setup(lo, hi, 0.7, 0.9, strategy);
    s.Solve(200);
    EXPECT_NEAR(s.m_pBest[0], 1.0, 1e-3) << strategy;
    EXPECT_NEAR(s.m_pBest[1], -2.0, 1e-3) << strategy;
    // An energy below 1e-6 puts both elements within 1e-3 of the minimum, which matches the
    // tolerances above.
    EXPECT_LT(s.m_dBestEnergy, 1e-6) << strategy;
  }
}

TEST(DESolver, RefusesUnknownStrategyAndTooSmallPopulation) {
  struct Row {
    int strategy;
    int population;
    bool runs;
  };
  // A strategy needs the candidate plus its distinct samples: 3 for strategy 0 (two samples), 4
  // for 6 (three), 5 for 8 (four) and 6 for 9 (five).
  const Row rows[] = {{10, 10, false}, {-1, 10, false}, {0, 2, false}, {0, 3, true},
                      {6, 3, false},   {6, 4, true},    {8, 4, false}, {9, 5, false},
                      {9, 6, true}};
  for (const Row& row : rows) {
    FunctionSolver s(2, row.population, Sphere);
    const double lo[2] = {-1, -1}, hi[2] = {1, 1};
    s.Setup(lo, hi, 0.7, 0.9, row.strategy);
    EXPECT_FALSE(s.Solve(2));
    // Solve returns false for a refused setup and for a finished search alike, so the evaluation
    // count has to tell them apart.
    EXPECT_EQ(s.m_nCalls > 0, row.runs) << row.strategy << " " << row.population;
    EXPECT_EQ(DESolver::MinimumPopulation(row.strategy) <= row.population &&
                  DESolver::MinimumPopulation(row.strategy) > 0,
              row.runs);
  }
  FunctionSolver s(1, 2, Sphere);
  int a, b;
  // Candidate 0 of two leaves a single other index, so two distinct samples cannot exist.
  EXPECT_THROW(s.SelectSamples(0, &a, &b), std::logic_error);
}

namespace {
class RecordingView : public IGAMeritView {
 public:
  void ShowProgress(int generation, double best) override {
    progress.push_back({generation, best});
  }
  double EvaluateMerit(const double* v, bool& at) override { return Sphere(v, at); }
  std::vector<std::pair<int, double>> progress;
};
}  // namespace

TEST(DENimbrel, ShowsProgressBeforeEachEvaluation) {
  SeedRandom(8);
  RecordingView view;
  DENimbrel s(2, 4, &view);
  const double lo[2] = {-1, -1}, hi[2] = {1, 1};
  s.Setup(lo, hi, 0.7, 0.9, 6);
  s.Solve(2);
  // Two generations of four candidates, one report for each evaluation.
  ASSERT_EQ(view.progress.size(), 8u);
  // The view gets the generation counted from 1, and 1e20 as best because nothing has been
  // evaluated yet.
  EXPECT_EQ(view.progress[0], std::make_pair(1, 1e20));
  EXPECT_EQ(view.progress[4].first, 1);  // still the first generation's index at its end
  EXPECT_EQ(view.progress[5].first, 2);
  EXPECT_LT(view.progress[7].second, 1e20);
}

// An abort request ends the search before the next trial is built: no further
// evaluation, no further draw from the random source, whatever is left of the
// generation; the best vector stays the best evaluated one.
TEST(DENimbrel, AbortEndsTheSearchBeforeTheNextTrial) {
  class AbortingView : public RecordingView {
   public:
    // Each evaluated trial adds one entry, so the request turns true after the third.
    bool AbortRequested() override { return progress.size() >= 3; }
  };
  SeedRandom(8);
  AbortingView view;
  // With 50 candidates the abort falls well inside the first generation.
  DENimbrel s(2, 50, &view);
  const double lo[2] = {-1, -1}, hi[2] = {1, 1};
  s.Setup(lo, hi, 0.7, 0.9, 6);
  EXPECT_FALSE(s.Solve(10));
  EXPECT_TRUE(s.m_bAborted);
  EXPECT_EQ(view.progress.size(), 3u);
  EXPECT_LT(s.m_dBestEnergy, 1e20);
  // The random source is where the third trial left it.
  SeedRandom(8);
  DENimbrel replay(2, 50, &view);
  replay.Setup(lo, hi, 0.7, 0.9, 6);
  // Rebuilds the three trials without evaluating them. The population is not updated in between,
  // which does not matter: the draws depend on the seed and the crossover probability, not on the
  // vectors' values.
  for (int c = 0; c < 3; ++c) replay.Rand1Bin(c);
  const int next = RandomIndex(1000);
  SeedRandom(8);
  // Without this the three old entries would request the abort before the first trial.
  view.progress.clear();
  DENimbrel again(2, 50, &view);
  again.Setup(lo, hi, 0.7, 0.9, 6);
  again.Solve(10);
  EXPECT_EQ(RandomIndex(1000), next);
  // A search that is not aborted says so.
  RecordingView plain;
  DENimbrel full(2, 4, &plain);
  full.Setup(lo, hi, 0.7, 0.9, 6);
  full.Solve(1);
  EXPECT_FALSE(full.m_bAborted);
  EXPECT_EQ(plain.progress.size(), 4u);
}
