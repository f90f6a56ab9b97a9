// DENimbrel: the grating optimiser's engine. Its energy is the merit function of the
// run that owns it (IGAMeritView: the "GA" grid's run), which also shows the progress.
#pragma once

#include "runs/ga/DESolver.h"

namespace runs::ga {

// What the engine asks of the run that owns it.
class IGAMeritView {
 public:
  virtual ~IGAMeritView() = default;
  // Shows the progress: the generation (counted from 1) and the best energy so far.
  virtual void ShowProgress(int generation, double bestEnergy) = 0;
  // The merit of one parameter vector (lower is better).
  virtual double EvaluateMerit(const double* vector, bool& atSolution) = 0;
  // True when the run is to end now (the "Abort" button).
  virtual bool AbortRequested() { return false; }
};

class DENimbrel : public DESolver {
 public:
  DENimbrel(int dimension, int population, IGAMeritView* view)
      : DESolver(dimension, population), m_pView(view) {}

  // Writes the progress (generation m_nGeneration + 1, m_dBestEnergy), then returns
  // the view's merit of the trial.
  double EvaluateTrial(const double* trial, bool& atSolution) override {
    m_pView->ShowProgress(m_nGeneration + 1, m_dBestEnergy);
    return m_pView->EvaluateMerit(trial, atSolution);
  }
  bool AbortRequested() override { return m_pView->AbortRequested(); }

  IGAMeritView* m_pView;
};

}  // namespace runs::ga
