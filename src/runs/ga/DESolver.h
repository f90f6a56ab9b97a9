// DESolver: a differential-evolution minimiser over a real vector of fixed dimension.
//
//   MySolver s(dimension, population);   // a subclass that defines EvaluateTrial
//   s.Setup(min, max, scale, probability, strategy);
//   s.Solve(generations);
//   ...read s.m_pBest and s.m_dBestEnergy...
//
// Setup draws the initial population inside [min, max] from the optimiser's random
// source (RandomSource.h); every candidate starts with the energy 1e20 and is not
// evaluated. Each generation builds one trial per candidate with the selected strategy
// and keeps it when its energy is strictly lower (a NaN never is). Trials are never
// clipped to the bounds. The same random state at Setup gives the same trials.
//
// An abort request (AbortRequested, asked before every trial) ends the search at once.
//
// Strategy codes: 0 Best1Exp, 1 Rand1Exp, 2 RandToBest1Exp, 3 Best2Exp, 4 Rand2Exp,
// 5 Best1Bin, 6 Rand1Bin, 7 RandToBest1Bin, 8 Best2Bin, 9 Rand2Bin. Solve evaluates
// nothing and returns false when the code was outside 0..9 or the population is
// smaller than the strategy's MinimumPopulation (its samples could never be drawn).
#pragma once

#include <cstddef>
#include <vector>

namespace runs::ga {

class DESolver {
 public:
  DESolver(int dimension, int population);
  virtual ~DESolver() = default;
  DESolver(const DESolver&) = delete;
  DESolver& operator=(const DESolver&) = delete;

  void Setup(const double* min, const double* max, double scale, double probability,
             int strategy);
  // Runs up to `generations` generations; true when an evaluation reported the solution
  // (the generation in which that happened still runs to its last candidate).
  virtual bool Solve(int generations);
  // The energy of a trial (lower is better); may set atSolution to end the search after
  // the current generation.
  virtual double EvaluateTrial(const double* trial, bool& atSolution) = 0;
  // Asked before each trial is built: true ends the search there and then (m_bAborted),
  // without the rest of the generation.
  virtual bool AbortRequested() { return false; }

  // The smallest population the strategy's sample drawing can serve (3, 4, 5 or 6);
  // 0 for a code outside 0..9.
  static int MinimumPopulation(int strategy);
  // True when Setup selected a strategy routine.
  bool HasStrategy() const { return m_pfnStrategy != nullptr; }

  void Best1Exp(int candidate);
  void Rand1Exp(int candidate);
  void RandToBest1Exp(int candidate);
  void Best2Exp(int candidate);
  void Rand2Exp(int candidate);
  void Best1Bin(int candidate);
  void Rand1Bin(int candidate);
  void RandToBest1Bin(int candidate);
  void Best2Bin(int candidate);
  void Rand2Bin(int candidate);
  // Draws the requested sample indices, each different from the candidate and from
  // those drawn before it; a null pointer is not drawn.
  void SelectSamples(int candidate, int* r1, int* r2 = nullptr, int* r3 = nullptr,
                     int* r4 = nullptr, int* r5 = nullptr);

  int m_nDim;
  int m_nPop;
  int m_nGeneration = 0;
  int m_nStrategy = 1;
  void (DESolver::*m_pfnStrategy)(int) = nullptr;
  double m_dScale = 0.7;
  double m_dProbability = 0.5;
  double m_dTrialEnergy = 0.0;
  double m_dBestEnergy = 0.0;
  bool m_bAborted = false;  // the last Solve ended at an abort request
  std::vector<double> m_pTrial;       // D
  std::vector<double> m_pBest;        // D
  std::vector<double> m_pPopEnergy;   // P
  std::vector<double> m_pPopulation;  // P x D, candidate i at i * D

 private:
  enum class Base { Best1, Rand1, RandToBest1, Best2, Rand2 };
  void BuildTrial(int candidate, Base base, bool binomial);
  double X(int k, int n) const { return m_pPopulation[static_cast<std::size_t>(k * m_nDim + n)]; }
};

}  // namespace runs::ga
