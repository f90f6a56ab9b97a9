// One optimisation run of the "GA" grid ("RUN GA"): the differential-evolution engine
// (DENimbrel) on the bounds of the free parameters, its energy the merit function.
//
//   sweep::CSolver1D solver;
//   runs::ga::CGARun run(doc, grid, ranges, solver, hooks);
//   run.Run();
//
// Before anything runs the listing must match the document's layers, the method must be
// one of the ten, every goal's type 1..4 and the population large enough for the
// method (a smaller one is raised in the document and shown in the settings lines).
// Only a run that passed these checks switches the grid's undo recording off (which
// forgets its history): a refused run keeps it.
//
// The merit of a vector: the vector written into F ("%g"), the grid recalculated, the
// grating read back from column B (orders: B10's integer part, 0 when negative); for
// every point of the checked ranges (wavelength outermost, beta innermost; a range
// with equal ends, or a wavelength starting at 0, has its flag cleared) one solver call
// with the boundary media and the blocks' materials at the point's wavelength; each
// table re-centred into the run's allocated order count; the sum over points and goals
// of weight * (efficiency - goal)^2. An abort makes the evaluation NaN (never taken by
// the engine) and ends the search at once: the engine builds no further trial and an
// evaluation stops before it writes the grid. A point the solver could not compute makes
// its evaluation NaN too. When the search ends the best vector evaluated stands in F
// (F keeps its values when none was), the result rows are emptied, and, unless the run
// was aborted or failed, the best vector's merit is evaluated once more and its
// efficiencies are listed in the result rows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runs/SolverMessages.h"
#include "runs/ga/DENimbrel.h"
#include "runs/ga/GAGrid.h"
#include "runs/sweep/RunSweep1D.h"

namespace kit {
class GridModel;
}
class CNimbrelV50Doc;

namespace sweep {
class ISweepSolver1D;
class CEffTable;
class CLayerVector1D;
}  // namespace sweep

namespace runs::ga {

struct GARunHooks {
  std::function<bool()> abortRequested;  // the "Abort" button, tested in every pass
  std::function<void()> pump;            // drains the event queue (twice per pass)
  // Repaints the grid: while the run goes at most every kRefreshInterval (the progress
  // cells change with every trial), and once at its end.
  std::function<void()> refresh;
  std::int64_t nOpenMemory = -1;         // bytes the work arrays may take; -1: ask
};

// The shortest time between two repaints of the grid during a run.
inline constexpr std::chrono::milliseconds kRefreshInterval{250};

enum class GARunOutcome { Refused, Completed, Aborted, Failed };

class CGARun : public IGAMeritView {
 public:
  CGARun(CNimbrelV50Doc& doc, kit::GridModel& grid, MeritRanges& ranges,
         sweep::ISweepSolver1D& solver, GARunHooks hooks);
  ~CGARun() override;

  // The whole run; messages go through the services.
  GARunOutcome Run();

  // The engine's questions.
  void ShowProgress(int generation, double bestEnergy) override;
  double EvaluateMerit(const double* vector, bool& atSolution) override;
  // The "Abort" button (hooks.abortRequested), asked before every trial, at the start of
  // every evaluation and before every solver call; once it has answered yes the run is
  // aborted and the solver's stop request set.
  bool AbortRequested() override;

  // After a run: evaluations made, solver calls made.
  int m_nEvaluations = 0;
  int m_nSolverCalls = 0;
  // The order count of the last evaluation and the one the arrays are sized for.
  int m_nMaxOrder = 0;
  int m_nAllocMaxOrder = 0;
  // The run's efficiency table (rows 1..4, columns 1..2M+2 for the allocated M).
  const sweep::CEffTable* EffTable() const { return m_point.eff.get(); }

 private:
  std::optional<std::string> Refusal();
  void Allocate(int M);
  // The refresh hook, when kRefreshInterval has passed since the last one (or bForce).
  void Refresh(bool bForce);
  // Rows R and R + 1 emptied from column D on (every run that started).
  void ClearResultRows();
  void WriteResults();

  CNimbrelV50Doc& m_doc;
  kit::GridModel& m_grid;
  MeritRanges& m_ranges;
  sweep::ISweepSolver1D& m_solver;
  GARunHooks m_hooks;
  int m_nPrecision = 0;
  bool m_bAllocated = false;
  bool m_bAborted = false;
  sweep::SolverPoint m_point;  // the solver call of the current pass
  runs::CSolverMessageLog m_messages;
  std::unique_ptr<sweep::CLayerVector1D> m_pLayerVec;
  DENimbrel* m_pEngine = nullptr;
  std::chrono::steady_clock::time_point m_lastRefresh;
};

}  // namespace runs::ga
