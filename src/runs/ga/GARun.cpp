/*
 * Looks for the parameter vector with the smallest merit and leaves it in the grid. Run checks the
 * input, prepares the run's state and hands itself to the engine, which calls back into
 * EvaluateMerit, AbortRequested and ShowProgress while it searches. An evaluation goes through the
 * grid: the vector is written, the cells recalculated and the grating read back before the solver
 * is called. The efficiency table stays in m_point, overwritten by each solver call, so Run
 * evaluates the best vector again before WriteResults lists it. The solver's work arrays grow when
 * an evaluation needs more orders and are freed at the end.
 */
#include "runs/ga/GARun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/ListingValues.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/sweep/SweepSteps.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace runs::ga {

namespace {

constexpr const char* kGAErrorCaption = "GA Error";
constexpr const char* kRunErrorCaption = "RUN Error";
constexpr const char* kNimbrelError = "NIMBREL ERROR";
// Candidates times parameters the engine holds at most.
constexpr double kMaxPopulationValues = 5e7;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The points one merit range gives: unused (one pass, the grid's value), or n values
// start + i h.
struct RangeLoop {
  bool bUsed = false;
  double dStart = 0.0;
  double dStep = 0.0;
  long long n = 1;
  double Value(long long i) const { return dStart + static_cast<double>(i) * dStep; }
};

// Prepares one range (its flag cleared in the view when its ends are equal, or for the
// wavelength when it starts at 0).
template <class Limit>
RangeLoop PrepareRange(MeritRange& r, bool bAbsolute, bool bWavelength, Limit limit) {
  // The limits are applied before the ends are compared, so a theta range from 90 to 95 becomes
  // 89.999 at both ends and its flag is cleared. The flag is cleared in the caller's range, not in
  // a copy.
  double start = bAbsolute ? std::fabs(r.dStart) : r.dStart;
  double stop = bAbsolute ? std::fabs(r.dStop) : r.dStop;
  start = limit(start);
  stop = limit(stop);
  if (start == stop || (bWavelength && start == 0)) r.bFlag = 0;
  // Ends given in falling order are swapped, so the step is never negative.
  if (start > stop) std::swap(start, stop);
  RangeLoop loop;
  if (r.bFlag == 0) return loop;
  loop.bUsed = true;
  loop.dStart = start;
  // Both ends are sampled: 1.0 to 1.5 with 11 samples gives a step of 0.5 / 10 = 0.05, and value
  // 10 is 1.5. With one sample or fewer the loop keeps n = 1 and step 0 and gives the lower end
  // alone.
  if (r.nSamples > 1) {
    loop.n = r.nSamples;
    loop.dStep = (stop - start) / static_cast<double>(r.nSamples - 1);
  }
  return loop;
}

double LimitThetaEnd(double v) {
  if (v >= 90) return 89.999;
  if (v <= -90) return -89.999;
  return v;
}

}  // namespace

CGARun::CGARun(CNimbrelV50Doc& doc, kit::GridModel& grid, MeritRanges& ranges,
               sweep::ISweepSolver1D& solver, GARunHooks hooks)
    : m_doc(doc), m_grid(grid), m_ranges(ranges), m_solver(solver), m_hooks(std::move(hooks)) {
  // Run sets the precision and the layer vector again from the document as it stands when the run
  // starts.
  m_nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  m_pLayerVec = std::make_unique<sweep::CLayerVector1D>(m_doc.m_arLayers);
}

CGARun::~CGARun() {
  if (m_bAllocated) m_solver.FreeWorkArrays();
}

std::optional<std::string> CGARun::Refusal() {
  if (!listing::MatchesDocument(m_grid, m_doc.m_arLayers) || !GABlockInPlace(m_grid, m_doc))
    return std::string(listing::kStructureMessage);
  // A minimum population of 0 stands for a method the engine does not have.
  if (DESolver::MinimumPopulation(m_doc.m_nStrategy) == 0)
    return std::string("Method Error: choose one of the ten methods under Options");
  // The type is later used as a row index into the efficiency table, whose result rows are 1 to 4.
  for (int type : m_doc.m_arGoalType)
    if (type < 1 || type > 4) return std::string("Goal type Error: a goal must be of kind R, T, r or t");
  // EvaluateMerit walks all four lists with one index bounded by the value list, so their lengths
  // must agree.
  const std::size_t G = m_doc.m_arGoalValue.size();
  if (m_doc.m_arGoalOrder.size() != G || m_doc.m_arGoalType.size() != G ||
      m_doc.m_arGoalWeight.size() != G)
    return std::string("Goal Error: the goal lists differ in length");
  return std::nullopt;
}

GARunOutcome CGARun::Run() {
  if (std::optional<std::string> bad = Refusal()) {
    const bool structure = *bad == listing::kStructureMessage;
    kit::MessageBox(*bad, structure ? kit::kAppTitle : kGAErrorCaption,
                    structure ? kit::MB_OKCANCEL : kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return GARunOutcome::Refused;
  }
  const int P = ParamCount(m_doc);
  const int need = DESolver::MinimumPopulation(m_doc.m_nStrategy);
  const int Q = std::max(m_doc.m_nPopulation, need);
  // The product is formed in double, so two large ints cannot overflow before the comparison. Ten
  // parameters with 5000000 candidates give exactly 5e7 and still pass.
  if (static_cast<double>(P) * Q > kMaxPopulationValues) {
    kit::MessageBox(kit::Format("Population x number of parameters too large (at most %g values)",
                                kMaxPopulationValues),
                    kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return GARunOutcome::Refused;
  }
  // The run's writes into the grid are not recorded; a refused run keeps the history.
  m_grid.EnableUndo(false);
  // The document is changed only after both refusals, so a refused run leaves its population
  // alone.
  if (m_doc.m_nPopulation < need) {
    m_doc.m_nPopulation = need;
    m_doc.SetModifiedFlag(true);
    LayoutSettings(m_grid, m_doc);
  }

  // The parameter cells as they were, for a run that takes no vector.
  std::vector<std::string> saved;
  // This has to come before the search, because every evaluation that is not aborted at its start
  // overwrites these cells.
  for (int k = 0; k < P; ++k) saved.push_back(m_grid.GetCellInput(kRowFirstParam + k, kColParam));

  // A parameter with no bound in the document is searched between 0 and 1.
  std::vector<double> lo(static_cast<std::size_t>(P), 0.0), hi(static_cast<std::size_t>(P), 1.0);
  for (std::size_t k = 0; k < lo.size(); ++k) {
    if (k < m_doc.m_arParamMin.size()) lo[k] = m_doc.m_arParamMin[k];
    if (k < m_doc.m_arParamMax.size()) hi[k] = m_doc.m_arParamMax[k];
  }
  m_nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  // With the counts at 0 and no arrays held, the first evaluation sizes the arrays for its own
  // order count.
  m_nMaxOrder = m_nAllocMaxOrder = 0;
  m_bAllocated = false;
  // The vector works on its own copy of the layers, so it is rebuilt to follow changes made to the
  // document since construction.
  m_pLayerVec = std::make_unique<sweep::CLayerVector1D>(m_doc.m_arLayers);
  // A stop request left set would act on this run's first solver call.
  SetSolverStopRequested(false);
  m_lastRefresh = std::chrono::steady_clock::now();

  GARunOutcome outcome = GARunOutcome::Completed;
  DENimbrel engine(P, Q, this);
  m_pEngine = &engine;
  std::string failure;
  // Allocate reports a refusal by throwing, so its text can arrive here as the failure message.
  // Catching it lets the clean-up below run in every case.
  try {
    engine.Setup(lo.data(), hi.data(), m_doc.m_dWeight, m_doc.m_dCrossOver, m_doc.m_nStrategy);
    engine.Solve(m_doc.m_nMaxIterations);
  } catch (const std::bad_alloc&) {
    failure = "allocation failure during the run";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const bool aborted = m_bAborted || engine.m_bAborted;
  // A failure outranks an abort when both happened.
  if (!failure.empty()) outcome = GARunOutcome::Failed;
  else if (aborted) outcome = GARunOutcome::Aborted;

  // A best energy of 1e20 or more is read as no vector having been taken, and then the saved cells
  // are put back.
  const bool bTaken = engine.m_dBestEnergy < 1e20;
  bool bResults = false;
  if (bTaken && outcome == GARunOutcome::Completed) {
    try {
      bool at = false;
      // The table in m_point belongs to the last trial, which need not be the best one. With
      // ranges in use the rows then show the last point of the loops, not a sum or mean over them.
      // A NaN leaves the result rows empty.
      bResults = !std::isnan(EvaluateMerit(engine.m_pBest.data(), at));
    } catch (const std::bad_alloc&) {
      failure = "allocation failure during the run";
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) outcome = GARunOutcome::Failed;
    else if (m_bAborted) outcome = GARunOutcome::Aborted;
  }
  {
    // The cells hold the last trial at this point, so they are written again whatever the outcome
    // was.
    listing::ScopedListingWrite write(m_grid);
    for (int k = 0; k < P; ++k)
      m_grid.SetCellText(kRowFirstParam + k, kColParam,
                         bTaken ? kit::Format("%g", engine.m_pBest[std::size_t(k)])
                                : saved[std::size_t(k)]);
  }
  m_grid.Recalculate();
  ShowProgress(engine.m_nGeneration + 1, engine.m_dBestEnergy);
  // Whatever ended the run, the result rows hold nothing of an earlier one.
  ClearResultRows();
  if (bResults) WriteResults();
  // Forced, because a repaint less than kRefreshInterval ago would otherwise hide the final cells.
  Refresh(true);
  // The engine is a local of this method, so the pointer must not outlive it.
  m_pEngine = nullptr;
  if (m_bAllocated) m_solver.FreeWorkArrays();
  // The flag goes down with the arrays, which keeps the destructor from freeing them a second
  // time.
  m_bAllocated = false;
  SetSolverStopRequested(false);
  // The box comes last, when the grid, the work arrays and the stop request are already settled.
  if (!failure.empty()) kit::MessageBox(failure, kNimbrelError, kit::MB_OK | kit::MB_ICONSTOP);
  return outcome;
}

void CGARun::ShowProgress(int generation, double bestEnergy) {
  WriteProgress(m_grid, m_doc, generation, bestEnergy);
  Refresh(false);
}

void CGARun::Refresh(bool bForce) {
  if (!m_hooks.refresh) return;
  const auto now = std::chrono::steady_clock::now();
  // After a repaint at 1000 ms a call at 1200 ms is dropped and one at 1250 ms repaints. A dropped
  // call is not made up later, hence the forced one at the end of Run.
  if (!bForce && now - m_lastRefresh < kRefreshInterval) return;
  m_lastRefresh = now;
  m_hooks.refresh();
}

void CGARun::Allocate(int M) {
  sweep::RunDemand demand;
  demand.nPoints = 1;
  // The width WriteResults will need: M = 5 gives 2 * 11 + 8 = 30 columns.
  demand.nColumns = 2 * (2 * static_cast<std::int64_t>(M) + 1) + 8;
  demand.nMaxOrder = M;
  demand.nOpenMemory = m_hooks.nOpenMemory >= 0 ? m_hooks.nOpenMemory : sweep::AvailablePhysicalMemory();
  // Byte counts are worked out only for a width the grid can hold, and the larger of the two
  // estimates is the one tested.
  if (demand.nColumns <= kit::kGridMaxCols)
    demand.nWorkBytes = std::max(sweep::RequiredMemoryEstimate(M, m_nPrecision),
                                 sweep::WorkArrayBytes(M, m_nPrecision));
  // The refusal is thrown before the old arrays are touched, so they and their flag still agree.
  if (std::optional<std::string> bad = sweep::RefuseRun(demand)) throw std::runtime_error(*bad);
  if (m_bAllocated) m_solver.FreeWorkArrays();
  // Cleared between freeing and allocating: if the allocation throws, nothing is marked as held
  // and nothing is freed twice.
  m_bAllocated = false;
  m_solver.AllocWorkArrays(M, m_nPrecision, 1);
  m_bAllocated = true;
}

bool CGARun::AbortRequested() {
  // The answer is latched: after the first yes the hook is not asked again and the stop request is
  // set once.
  if (!m_bAborted && m_hooks.abortRequested && m_hooks.abortRequested()) {
    m_bAborted = true;
    SetSolverStopRequested(true);
  }
  return m_bAborted;
}

double CGARun::EvaluateMerit(const double* vector, bool& atSolution) {
  // An abort ends the evaluation before the grid is written and recalculated: after it,
  // nothing of the generation costs time.
  if (AbortRequested()) {
    // Setting atSolution tells the engine to end the search, while the NaN keeps this vector from
    // being taken.
    atSolution = true;
    return kNaN;
  }
  ++m_nEvaluations;
  const int P = ParamCount(m_doc);
  {
    listing::ScopedListingWrite write(m_grid);
    // The merit belongs to the rounded text, not to the engine's number: 0.123456789 is written
    // and evaluated as 0.123457.
    for (int k = 0; k < P; ++k)
      m_grid.SetCellText(kRowFirstParam + k, kColParam, kit::Format("%g", vector[k]));
  }
  m_grid.Recalculate();
  Refresh(false);

  const double b10 = m_grid.GetCellValue(listing::kRowOrders, listing::kColValue);
  const int M = std::max(listing::TruncToInt(b10), 0);
  m_nMaxOrder = M;
  // The arrays only grow during a run. Order counts 3, 5, 4 allocate for 3, then for 5, and the
  // third evaluation uses the arrays for 5.
  if (M > m_nAllocMaxOrder || !m_bAllocated) {
    m_nAllocMaxOrder = std::max(M, m_nAllocMaxOrder);
    Allocate(m_nAllocMaxOrder);
  }
  const int N = 2 * m_nAllocMaxOrder + 1;

  const std::vector<CGratingLayerStructure>& layers = m_doc.m_arLayers;
  const sweep::ListingValues values = sweep::ReadListingValues(m_grid, layers);
  // Lengths read from the grid are divided by this factor; wavelengths from the range are used as
  // they are.
  const double f = m_doc.m_dUnitFactor;

  const RangeLoop lambdaLoop = PrepareRange(m_ranges.lambda, true, true, [](double v) { return v; });
  const RangeLoop thetaLoop = PrepareRange(m_ranges.theta, false, false, LimitThetaEnd);
  const RangeLoop phiLoop = PrepareRange(m_ranges.phi, false, false, [](double v) { return v; });
  const RangeLoop alphaLoop =
      PrepareRange(m_ranges.alpha, false, false, [](double v) { return std::clamp(v, -90.0, 90.0); });
  const RangeLoop betaLoop =
      PrepareRange(m_ranges.beta, false, false, [](double v) { return std::clamp(v, -45.0, 45.0); });

  const int sign = m_doc.m_nOrderSign;
  const int v = m_doc.m_nMethod != 0 ? -1 : 1;
  double merit = 0.0;
  for (long long il = 0; il < lambdaLoop.n; ++il)
    for (long long it = 0; it < thetaLoop.n; ++it)
      for (long long ip = 0; ip < phiLoop.n; ++ip)
        for (long long ia = 0; ia < alphaLoop.n; ++ia)
          for (long long ib = 0; ib < betaLoop.n; ++ib) {
            const double theta =
                sweep::LimitListingTheta(thetaLoop.bUsed ? thetaLoop.Value(it) : values.dTheta);
            const double phi = phiLoop.bUsed ? phiLoop.Value(ip) : values.dPhi;
            const double alpha = alphaLoop.bUsed ? alphaLoop.Value(ia) : values.dAlpha;
            const double beta =
                sweep::LimitListingBeta(betaLoop.bUsed ? betaLoop.Value(ib) : values.dBeta);
            const double lambda = sweep::LimitListingWavelength(
                lambdaLoop.bUsed ? lambdaLoop.Value(il) : values.dLambda / f);
            const double period = values.dPeriod / f;
            sweep::BuildListingLayerVector(*m_pLayerVec, values, f, lambda, lambda);
            // Run and document wavelength are the same here, so the media's update flags make no
            // difference to the index.
            const sweep::BoundaryMedia media = sweep::EvaluateMedia(
                g_materials, m_doc.m_propSuperstrate, m_doc.m_propSubstrate, lambda, lambda);
            if (AbortRequested()) {
              atSolution = true;
              return kNaN;
            }
            // Events are drained before and after the solver call, which lets a press of the abort
            // button be noticed between points.
            if (m_hooks.pump) m_hooks.pump();
            Refresh(false);

            sweep::Solve1DArgs controls;
            controls.nMethod = m_doc.m_nMethod;
            controls.dRelError = m_doc.m_dRelError;
            controls.dMaxThickness = m_doc.m_dMaxThickness;
            // The solver computes M orders, while the table is sized for the allocated count: N
            // order columns and one for the sum.
            m_point.Prepare(*m_pLayerVec, controls, theta, phi, alpha, beta, lambda, period, media, M, N + 1);
            ++m_nSolverCalls;
            m_point.Compute(m_solver, 0);
            m_messages.Show(m_point.messages);
            if (m_hooks.pump) m_hooks.pump();
            if (m_point.rc != 0) {
              // Only a stop inside the solver ends the search. Any other error code spoils this
              // vector alone, and atSolution stays as it was.
              if (m_point.bStoppedInSolver) {
                m_bAborted = true;
                atSolution = true;
              }
              return kNaN;
            }
            sweep::CEffTable& eff = *m_point.eff;
            if (M < m_nAllocMaxOrder) sweep::RemapOrders(eff, M, m_nAllocMaxOrder);
            for (std::size_t j = 0; j < m_doc.m_arGoalValue.size(); ++j) {
              const int k = listing::TruncToInt(m_doc.m_arGoalOrder[j]);
              // Order 0 sits in column m_nAllocMaxOrder + 1. With 5 allocated and a sign of 1,
              // order 1 is column 5 for method 0 and column 7 for the others. The arithmetic is in
              // long long so that a huge order cannot overflow.
              const long long col = static_cast<long long>(m_nAllocMaxOrder) -
                                    static_cast<long long>(k) * sign * v + 1;
              // An order outside the table counts as efficiency 0, so a goal for it still adds its
              // full distance.
              const double e = col >= 1 && col <= N ? eff[m_doc.m_arGoalType[j]][col] : 0.0;
              const double d = e - m_doc.m_arGoalValue[j];
              // Efficiency 0.9 against goal 1 with weight 2 adds 0.02. The sum is not divided by
              // the number of points, so more samples raise the merit.
              merit += (d * d) * m_doc.m_arGoalWeight[j];
            }
          }
  return merit;
}

void CGARun::ClearResultRows() {
  const int R = ResultRow(ParamCount(m_doc), GoalCount(m_doc));
  listing::ScopedListingWrite write(m_grid);
  if (R + 1 > m_grid.RowCount()) return;
  for (int row = R; row <= R + 1; ++row)
    for (int col = kColMin; col <= m_grid.ColCount(); ++col)
      if (m_grid.HasCellText(row, col) || !m_grid.GetCellStyle(row, col).IsEmpty())
        m_grid.SetCell(row, col, "", kit::CellStyle());
}

void CGARun::WriteResults() {
  const int P = ParamCount(m_doc);
  const int G = GoalCount(m_doc);
  const int R = ResultRow(P, G);
  // The allocated count, not the last M, because smaller tables were re-centred to it.
  const int M = m_nAllocMaxOrder;
  const int N = 2 * M + 1;
  listing::ScopedListingWrite write(m_grid);
  if (R + 1 > m_grid.RowCount()) return;
  // Two kinds of N + 1 entries each must fit to the right of the starting column.
  if (m_grid.ColCount() < 2 * N + 8) m_grid.SetColCount(2 * N + 8);
  // Listed side by side from D, the reflected orders first, each kind with its sum.
  int col = kColMin;
  const sweep::CEffTable& eff = *m_point.eff;
  for (int kind = 1; kind <= 2; ++kind) {
    const char letter = kind == 1 ? 'R' : 'T';
    for (int i = 1; i <= N + 1; ++i) {
      const double e = eff[kind][i];
      // Written as a negation so that NaN is skipped along with zero, negative values and values
      // from 1.0001 up. A skipped entry takes no column, so the listed ones stand without gaps.
      if (!(e > 0 && e < 1.0001)) continue;
      // Entry N + 1 is the sum. With M = 5, entry 6 is order 0 and entry 12 the sum.
      const std::string label =
          i == N + 1 ? std::string("Sum") + letter
                     : kit::Format("%i%c", sweep::OrderLabelNumber(i - M - 1, m_doc.m_nOrderSign,
                                                                   m_doc.m_nMethod),
                                   letter);
      m_grid.SetCell(R, col, label, listing::NameStyle());
      m_grid.SetCell(R + 1, col, kit::Format("%1.12g", e), listing::NameStyle());
      ++col;
    }
  }
}

}  // namespace runs::ga
