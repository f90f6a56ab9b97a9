/*
 * Minimises an energy by differential evolution. Setup fills the population and picks a strategy
 * routine, so it must run before Solve. Solve then takes the candidates in turn: the routine
 * passes its base vector and crossover kind to BuildTrial, which leaves the new vector in
 * m_pTrial, and EvaluateTrial rates it. A better trial overwrites its candidate at once, so later
 * candidates of the same generation already draw on it.
 */
#include "runs/ga/DESolver.h"

#include <algorithm>
#include <stdexcept>

#include "runs/ga/RandomSource.h"

namespace runs::ga {

// Negative sizes become 0. The vectors are sized from m_nDim and m_nPop, so those two members must
// stay declared ahead of them.
DESolver::DESolver(int dimension, int population)
    : m_nDim(std::max(dimension, 0)),
      m_nPop(std::max(population, 0)),
      m_pTrial(static_cast<size_t>(m_nDim)),
      m_pBest(static_cast<size_t>(m_nDim)),
      m_pPopEnergy(static_cast<size_t>(m_nPop)),
      m_pPopulation(static_cast<size_t>(m_nDim) * static_cast<size_t>(m_nPop)) {}

int DESolver::MinimumPopulation(int strategy) {
  switch (strategy) {
    case 0: case 2: case 5: case 7: return 3;
    case 1: case 6: return 4;
    case 3: case 8: return 5;
    case 4: case 9: return 6;
    default: return 0;
  }
}

void DESolver::Setup(const double* min, const double* max, double scale, double probability,
                     int strategy) {
  m_nStrategy = strategy;
  m_dScale = scale;
  m_dProbability = probability;
  for (int i = 0; i < m_nPop; ++i) {
    for (int j = 0; j < m_nDim; ++j)
      m_pPopulation[static_cast<size_t>(i * m_nDim + j)] = RandomUniform(min[j], max[j]);
    m_pPopEnergy[static_cast<size_t>(i)] = 1e20;
  }
  std::fill(m_pBest.begin(), m_pBest.end(), 0.0);
  static constexpr void (DESolver::*kRoutines[10])(int) = {
      &DESolver::Best1Exp, &DESolver::Rand1Exp,    &DESolver::RandToBest1Exp,
      &DESolver::Best2Exp, &DESolver::Rand2Exp,    &DESolver::Best1Bin,
      &DESolver::Rand1Bin, &DESolver::RandToBest1Bin, &DESolver::Best2Bin,
      &DESolver::Rand2Bin};
  // The table index is the strategy code, so the order of the routines is fixed. Any other code
  // leaves a null pointer, which Solve tests before calling through it.
  m_pfnStrategy = (strategy >= 0 && strategy <= 9) ? kRoutines[strategy] : nullptr;
}

bool DESolver::Solve(int generations) {
  m_dBestEnergy = 1e20;
  bool atSolution = false;
  m_bAborted = false;
  if (m_pfnStrategy == nullptr || m_nPop < MinimumPopulation(m_nStrategy)) return false;
  for (int g = 0; g < generations && !atSolution; ++g) {
    for (int c = 0; c < m_nPop; ++c) {
      if (AbortRequested()) {
        m_bAborted = true;
        return atSolution;
      }
      (this->*m_pfnStrategy)(c);
      const double e = EvaluateTrial(m_pTrial.data(), atSolution);
      m_dTrialEnergy = e;
      if (e < m_pPopEnergy[static_cast<size_t>(c)]) {
        m_pPopEnergy[static_cast<size_t>(c)] = e;
        std::copy(m_pTrial.begin(), m_pTrial.end(),
                  m_pPopulation.begin() + static_cast<std::ptrdiff_t>(c) * m_nDim);
        // Tested only for a trial that has already beaten its own candidate; m_pBest keeps its own
        // copy, so later replacements in the population do not alter it.
        if (e < m_dBestEnergy) {
          m_dBestEnergy = e;
          m_pBest = m_pTrial;
        }
      }
      m_nGeneration = g;
    }
  }
  return atSolution;
}

void DESolver::SelectSamples(int candidate, int* r1, int* r2, int* r3, int* r4, int* r5) {
  int* const slots[5] = {r1, r2, r3, r4, r5};
  // Each sample needs a member of its own besides the candidate: Rand2 asks for five, so it needs
  // a population of 6, as MinimumPopulation says.
  const int wanted = static_cast<int>(std::count_if(slots, slots + 5, [](int* p) { return p; }));
  // Fewer other candidates than samples: the drawing below would never end.
  if (m_nPop < wanted + 1) throw std::logic_error("population too small for the strategy");
  int drawn[5];
  int count = 0;
  for (int* slot : slots) {
    if (slot == nullptr) continue;
    int r;
    for (;;) {
      r = RandomIndex(m_nPop);
      if (r == candidate) continue;
      if (std::find(drawn, drawn + count, r) != drawn + count) continue;
      break;
    }
    drawn[count++] = r;
    *slot = r;
  }
}

void DESolver::BuildTrial(int candidate, Base base, bool binomial) {
  int r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0;
  switch (base) {
    case Base::Best1:
    case Base::RandToBest1: SelectSamples(candidate, &r1, &r2); break;
    case Base::Rand1: SelectSamples(candidate, &r1, &r2, &r3); break;
    case Base::Best2: SelectSamples(candidate, &r1, &r2, &r3, &r4); break;
    case Base::Rand2: SelectSamples(candidate, &r1, &r2, &r3, &r4, &r5); break;
  }
  int n = RandomIndex(m_nDim);
  // The trial starts as a copy of the candidate, and crossover then replaces some components. No
  // component is visited twice, so mutant still finds the candidate's own value in t.
  std::copy(m_pPopulation.begin() + static_cast<std::ptrdiff_t>(candidate) * m_nDim,
            m_pPopulation.begin() + static_cast<std::ptrdiff_t>(candidate + 1) * m_nDim,
            m_pTrial.begin());
  const double f = m_dScale;
  auto mutant = [&](int k) {
    const double b = m_pBest[static_cast<size_t>(k)];
    const double t = m_pTrial[static_cast<size_t>(k)];
    switch (base) {
      case Base::Best1: return (X(r1, k) - X(r2, k)) * f + b;
      case Base::Rand1: return (X(r2, k) - X(r3, k)) * f + X(r1, k);
      // Moves the candidate towards the best and adds a scaled difference: with f = 0.5, samples 4
      // and 2, b = 10 and t = 6 the result is 1 + 2 + 6 = 9.
      case Base::RandToBest1: return ((X(r1, k) - X(r2, k)) * f + (b - t) * f) + t;
      case Base::Best2: return (((X(r1, k) + X(r2, k)) - X(r3, k)) - X(r4, k)) * f + b;
      case Base::Rand2: return (((X(r2, k) + X(r3, k)) - X(r4, k)) - X(r5, k)) * f + X(r1, k);
    }
    return t;
  };
  if (!binomial) {
    int l = 0;
    double u = RandomUnit();
    // Exponential crossover replaces one unbroken run of components from n on, wrapping at the
    // end, until a draw reaches the probability. If the first draw does, the trial stays equal to
    // the candidate.
    while (u < m_dProbability && l < m_nDim) {
      m_pTrial[static_cast<size_t>(n)] = mutant(n);
      n = (n + 1) % m_nDim;
      ++l;
      u = RandomUnit();
    }
  } else {
    for (int l = 0; l < m_nDim; ++l) {
      const double u = RandomUnit();
      // Binomial crossover decides for each component separately. The last one visited is always
      // replaced, so at least one comes from the mutant: with 4 components and n = 2 the order is
      // 2, 3, 0, 1 and component 1 is the forced one.
      if (u < m_dProbability || l == m_nDim - 1) m_pTrial[static_cast<size_t>(n)] = mutant(n);
      n = (n + 1) % m_nDim;
    }
  }
}

void DESolver::Best1Exp(int c) { BuildTrial(c, Base::Best1, false); }
void DESolver::Rand1Exp(int c) { BuildTrial(c, Base::Rand1, false); }
void DESolver::RandToBest1Exp(int c) { BuildTrial(c, Base::RandToBest1, false); }
void DESolver::Best2Exp(int c) { BuildTrial(c, Base::Best2, false); }
void DESolver::Rand2Exp(int c) { BuildTrial(c, Base::Rand2, false); }
void DESolver::Best1Bin(int c) { BuildTrial(c, Base::Best1, true); }
void DESolver::Rand1Bin(int c) { BuildTrial(c, Base::Rand1, true); }
void DESolver::RandToBest1Bin(int c) { BuildTrial(c, Base::RandToBest1, true); }
void DESolver::Best2Bin(int c) { BuildTrial(c, Base::Best2, true); }
void DESolver::Rand2Bin(int c) { BuildTrial(c, Base::Rand2, true); }

}  // namespace runs::ga
