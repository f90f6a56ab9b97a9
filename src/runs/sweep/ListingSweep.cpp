/*
 * Runs the grating solver once for each value of the listing's D5 cell and writes one results row
 * per value. A pre-pass recalculates the listing for every value and keeps the numbers read back,
 * so the largest order number is known before anything is allocated. The main pass recalculates
 * again, because the cell list is read from the live grid, and passes each step through the
 * prepare, compute and finish callbacks. Scope objects put the document's flags, D5's text and
 * undo recording back on the way out.
 */
#include "runs/sweep/ListingSweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/GratingListing.h"
#include "runs/ResultsGrid.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/ListingValues.h"
#include "runs/sweep/SweepSteps.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweep {

namespace {

constexpr const char* kRunErrorCaption = "RUN Error";

// The document's eight vary flags, 0 while the sweep runs and restored at its end.
class ScopedVaryFlags {
 public:
  // Keeps the addresses of the flags, so the document must outlive this object.
  explicit ScopedVaryFlags(CNimbrelV50Doc& doc)
      : m_flags{&doc.m_bVaryWavelength, &doc.m_bVaryTheta, &doc.m_bVaryPhi,   &doc.m_bVaryAlpha,
                &doc.m_bVaryBeta,       &doc.m_bVaryDepth, &doc.m_bVaryPeriod, &doc.m_bVaryOrders} {
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
      m_saved[i] = *m_flags[i];
      *m_flags[i] = 0;
    }
  }
  ~ScopedVaryFlags() {
    for (std::size_t i = 0; i < m_flags.size(); ++i) *m_flags[i] = m_saved[i];
  }
  // A copy would write the saved values back a second time when it was destroyed.
  ScopedVaryFlags(const ScopedVaryFlags&) = delete;
  ScopedVaryFlags& operator=(const ScopedVaryFlags&) = delete;

 private:
  std::array<int*, 8> m_flags;
  std::array<int, 8> m_saved{};
};

// The listing's undo recording off for a sweep that runs (every check passed); on
// again, and D5's own text back, at its end.
class ScopedListingSweep {
 public:
  ScopedListingSweep(kit::GridModel& grid, std::string strCurrent)
      : m_grid(grid), m_strCurrent(std::move(strCurrent)) {
    m_grid.EnableUndo(false);
  }
  // D5's text goes back while recording is still off, so the restore does not become an undo step.
  ~ScopedListingSweep() {
    RestoreCurrent();
    m_grid.EnableUndo(true);
  }
  void RestoreCurrent() {
    listing::ScopedListingWrite write(m_grid);
    m_grid.SetCellText(listing::kRowSweepValues, listing::kColCurrent, m_strCurrent);
  }
  ScopedListingSweep(const ScopedListingSweep&) = delete;
  ScopedListingSweep& operator=(const ScopedListingSweep&) = delete;

 private:
  kit::GridModel& m_grid;
  std::string m_strCurrent;
};

// One step on its way: inputs, then the solver's output.
// swept (PointOutput's) holds lambda .. Orders.
struct Step : SolverPoint {
  // The step's own order number, at most F; finish compares the two to decide whether the columns
  // must move.
  int K = 0;
  // Taken in prepare, since the grid may already hold a later step's values when this row is
  // written.
  std::vector<std::string> cells;   // the cell list's values
};

}  // namespace

// Builds the values by repeated addition. From 0 by 0.3 to 1 the limit is 1.03, which gives 0,
// 0.3, 0.6 and 0.9; the next sum, 1.2, is past it.
std::vector<double> ListingStepValues(double dCurrent, double dIncrement, double dStop,
                                      std::uint64_t nMax) {
  std::vector<double> values;
  if (!std::isfinite(dCurrent) || !std::isfinite(dIncrement) || !std::isfinite(dStop)) return values;
  if (dIncrement == 0.0) {
    if (dCurrent == dStop) values.push_back(dCurrent);
    return values;
  }
  // The tenth absorbs rounding: 0.1 added three times gives slightly more than 0.3, yet stays
  // under 0.31, so a Stop of 0.3 is still reached. With a negative increment the limit lies below
  // Stop.
  const double limit = dStop + 0.1 * dIncrement;
  double v = dCurrent;
  while (dIncrement > 0 ? v <= limit : v >= limit) {
    values.push_back(v);
    // One value too many is enough for the caller to see the overrun. This also ends a loop whose
    // increment is too small to change v, such as 1 added to 1e16.
    if (values.size() > nMax) break;
    v += dIncrement;
  }
  return values;
}

// Every return leaves options.nFieldFileMode at 0, so a field-file request serves one call.
RunResult RunListingSweep(CNimbrelV50Doc& doc, kit::GridModel& grid, CFormResultsListWnd& results,
                          ISweepSolver1D& solver, ListingSweepOptions& options,
                          const RunHooks& hooks) {
  using namespace listing;
  RunResult res;
  ScopedVaryFlags varyFlags(doc);
  auto refuse = [&](const std::string& text, const char* caption, unsigned type) {
    kit::MessageBox(text, caption, type);
    res.outcome = RunOutcome::Refused;
    res.strMessage = text;
    options.nFieldFileMode = 0;
    return res;
  };
  const std::vector<CGratingLayerStructure> layers = doc.m_arLayers;
  // Every cell below is read and written where the layout put it.
  if (!MatchesDocument(grid, layers) || !SweepBlockInPlace(grid))
    return refuse(kStructureMessage, kit::kAppTitle, kit::MB_OKCANCEL);
  // Until every check has passed the listing keeps its undo history: what the checks
  // write (the pre-pass's step values in D5) they take back themselves.
  const std::string strCurrent = grid.GetCellInput(kRowSweepValues, kColCurrent);
  const std::vector<CellListEntry> cellList = ReadCellList(grid);
  const int Q = static_cast<int>(cellList.size());
  // Cleared here and again after the sweep, so a stop request made for one run does not carry over
  // into the next.
  SetSolverStopRequested(false);

  const double dCurrent = grid.GetCellValue(kRowSweepValues, kColCurrent);
  const double dIncrement = grid.GetCellValue(kRowSweepValues, kColIncrement);
  const double dStop = grid.GetCellValue(kRowSweepValues, kColStop);
  if (dStop > dCurrent && dIncrement <= 0)
    return refuse(kStartBelowStopMessage, kRunErrorCaption, kit::MB_OK);
  if (dStop < dCurrent && dIncrement >= 0)
    return refuse(kStartAboveStopMessage, kRunErrorCaption, kit::MB_OK);
  // With Stop above or below Current, the tests above have already refused a zero increment. Stop
  // equal to Current with any other finite increment goes on and gives a single step.
  if (dIncrement == 0) {
    res.outcome = RunOutcome::Refused;
    options.nFieldFileMode = 0;
    return res;
  }
  const std::vector<double> values = ListingStepValues(dCurrent, dIncrement, dStop, MaxRunCount());
  // Past the direction tests, an empty list means that Current, Increment or Stop is not finite.
  if (values.empty() || values.size() > MaxRunCount())
    return refuse("Too many points: the results grid holds at most " + std::to_string(MaxRunCount()) +
                      " rows",
                  kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
  const std::uint64_t nSteps = values.size();

  // ---- pre-pass ------------------------------------------------------------------------
  std::vector<ListingValues> steps;
  steps.reserve(nSteps);
  // Starts from the listing as it stands and grows with the steps. The sign and fraction are
  // dropped, so -7.9 counts as 7.
  int F = TruncToInt(std::fabs(grid.GetCellValue(kRowOrders, kColValue)));
  {
    // Covers the loop and the write that puts D5's text back, so a refusal further down leaves
    // neither a changed D5 nor undo entries.
    kit::GridUnrecorded unrecorded(grid);
    for (double v : values) {
      grid.SetCellText(kRowSweepValues, kColCurrent, CurrentText(v));
      UpdateStep(grid, doc);
      steps.push_back(ReadListingValues(grid, layers));
      F = std::max(F, steps.back().nOrders);
      if (hooks.pump && steps.size() % 64 == 0) hooks.pump();
    }
    grid.SetCellText(kRowSweepValues, kColCurrent, strCurrent);
  }

  const int nPrecision = std::clamp(doc.m_nPrecision, 0, 2);
  RunDemand demand;
  demand.nPoints = nSteps;
  // Four columns per order: Q = 2 and F = 5 give 2 + 4 * 11 + 11 = 57. The cast keeps a huge F
  // from overflowing int before RefuseRun sees the count.
  demand.nColumns = Q + 4 * (2 * static_cast<std::int64_t>(F) + 1) + 11;
  demand.nMaxOrder = F;
  demand.nOpenMemory = options.nOpenMemory >= 0 ? options.nOpenMemory : AvailablePhysicalMemory();
  // Work bytes are figured just for a run whose columns fit; otherwise the field keeps its
  // default.
  if (demand.nColumns <= kit::kGridMaxCols)
    demand.nWorkBytes = std::max(RequiredMemoryEstimate(F, nPrecision), WorkArrayBytes(F, nPrecision));
  if (std::optional<std::string> bad = RefuseRun(demand))
    return refuse(*bad, kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);

  // The sweep runs: its writes into the listing are not recorded.
  ScopedListingSweep listingScope(grid, strCurrent);
  {
    ScopedListingWrite write(grid);
    grid.SetCellText(kRowProgress, kColCurrent, "0");
  }

  // The limits apply in turn: the requested count, the solver's own, one thread for a field file,
  // then the memory figures in demand.
  int nThreads = std::min(SweepThreadCount(options.nThreads), solver.MaxConcurrentPoints());
  if (options.nFieldFileMode > 0) nThreads = 1;
  nThreads = AffordableThreads(nThreads, demand);
  res.nThreads = nThreads;
  res.nRunCount = static_cast<int>(nSteps);

  // Sized for F, so steps with fewer orders use the same arrays. A failure returns before the
  // results grid is touched.
  if (!AllocateRunArrays([&] { solver.AllocWorkArrays(F, nPrecision, nThreads); },
                         [&] { solver.FreeWorkArrays(); }, F, res)) {
    options.nFieldFileMode = 0;
    return res;
  }

  // ---- results grid ----------------------------------------------------------------------
  const RunColumns cols(2 * F + 1, kVarCount, Q);
  const int N = cols.N;
  std::vector<std::string> cellNames;
  for (const CellListEntry& e : cellList) cellNames.push_back(e.name);
  BeginRunGrid(results, cols, res.nRunCount, OrderLabels1D(F, doc.m_nOrderSign, doc.m_nMethod),
               cellNames);

  // ---- the steps -----------------------------------------------------------------------------
  const double f = doc.m_dUnitFactor;
  const double dDocLambda = doc.m_dWavelength;
  const CRefractiveIndexProp superstrate = doc.m_propSuperstrate;
  const CRefractiveIndexProp substrate = doc.m_propSubstrate;
  CLayerVector1D vec(layers);
  int nFieldMode = options.nFieldFileMode;
  Solve1DArgs lastArgs;
  runs::CSolverMessageLog messages;

  PointSteps<Step> pointSteps;
  // Writes the shared grid, vec and lastArgs, so steps must be prepared one at a time; compute
  // works on its own step and workspace.
  pointSteps.prepare = [&](std::uint64_t i, Step& step) {
    {
      ScopedListingWrite write(grid);
      grid.SetCellText(kRowSweepValues, kColCurrent, CurrentText(values[i]));
    }
    UpdateStep(grid, doc);
    const ListingValues& s = steps[i];
    const double theta = LimitListingTheta(s.dTheta);
    const double beta = LimitListingBeta(s.dBeta);
    // Dividing by f turns the listing's unit into um: with f = 1000, 633 becomes 0.633. The limit
    // follows the division, so its fallback means 1 um.
    const double lambda = LimitListingWavelength(s.dLambda / f);
    const double period = s.dPeriod / f;
    const double total = BuildListingLayerVector(vec, s, f, lambda, dDocLambda);
    const BoundaryMedia media = EvaluateMedia(g_materials, superstrate, substrate, lambda, dDocLambda);
    step.nIndex = i;
    step.K = s.nOrders;
    // The row shows what the solver was given, in the listing's unit: a theta of 95 appears here
    // as 89.99999.
    step.swept = {ValueText(lambda * f), ValueText(theta),     ValueText(s.dPhi),
                  ValueText(s.dAlpha),   ValueText(beta),      ValueText(total * f),
                  ValueText(period * f), CountText(s.nOrders)};
    // Without this, a Step object used again would keep the earlier values in front.
    step.cells.clear();
    for (const CellListEntry& e : cellList)
      step.cells.push_back(kit::FormatNumber("%4.12g", grid.GetCellValue(e.row, e.col)));
    Solve1DArgs run;
    run.nFieldMode = nFieldMode;
    run.strFieldFile = options.strFieldFile;
    run.nMethod = doc.m_nMethod;
    run.dRelError = doc.m_dRelError;
    run.dMaxThickness = doc.m_dMaxThickness;
    step.Prepare(vec, run, theta, s.dPhi, s.dAlpha, beta, lambda, period, media, s.nOrders, N + 1);
    lastArgs = step.args;
  };
  pointSteps.compute = [&](Step& step, int nWorkspace) { step.Compute(solver, nWorkspace); };
  pointSteps.bytes = [](const Step& step) {
    return PointBytes(step) + TextBytes(step.cells);
  };
  ResultFormats formats;
  formats.efficiency = "%1.12g";
  formats.angle = "%4.12g";
  const std::vector<bool> noVaried;  // column 0 holds the swept value of the step
  RowWriter writer{results, cols, noVaried, formats, nFieldMode, messages, res};
  pointSteps.finish = [&](std::uint64_t i, Step& step, PointState state) {
    return FinishPointRow(
        writer, step, state, false,
        [&](CEffTable& eff) {
          // For K = 2 and F = 3, the sums move from column 6 to 8, columns 5..1 move to 6..2, and
          // columns 1 and 7 become 0.
          if (step.K < F) RemapOrders(eff, step.K, F);
        },
        [&](int row, bool bResults) {
          // The swept value is written even when the step has no results; the cell list's values
          // are not.
          results.SetCellText(row, 0, kit::FormatNumber(" %g ", values[i]));
          if (bResults)
            for (int q = 0; q < Q; ++q)
              results.SetCellText(row, cols.Lead(q + 1), step.cells[std::size_t(q)]);
        });
  };

  RunHooks stepHooks = PointHooks(hooks);
  // A negative percentage shows as 0 in the listing, while the caller's hook gets it unchanged.
  stepHooks.progress = [&](int percent) {
    {
      ScopedListingWrite write(grid);
      grid.SetCellText(kRowProgress, kColCurrent, std::to_string(std::max(percent, 0)));
    }
    if (hooks.progress) hooks.progress(percent);
  };
  const PointsOutcome points = RunPointsReported(
      [&] { return RunPoints(nSteps, nThreads, pointSteps, stepHooks).bStopped; });
  const bool stopped = points.bStopped;
  const bool failed = points.bFailed;
  if (failed) res.strMessage = points.strMessage;

  // ---- finish ----------------------------------------------------------------------------------
  if (options.nFieldFileMode > 0)
    CloseFieldFile(
        N + 1,
        [&](CEffTable& eff) {
          // The last step's arguments with the run's layer vector.
          Solve1DArgs args = lastArgs;
          // vec still holds the geometry of the last step prepared, which matches the other values
          // in lastArgs.
          args.pLayerVec = vec.Data();
          args.nFieldMode = -1;
          solver.Solve(args, eff, 0);
        },
        messages);
  SetSolverStopRequested(false);
  if (hooks.status) hooks.status("");
  options.nFieldFileMode = 0;
  // Must follow the closing solver call above, which still uses workspace 0.
  solver.FreeWorkArrays();
  EndRunGrid(results, cols);
  SetRunOutcome(failed, stopped, messages, res);
  // The scope objects now unwind in reverse order: the listing first, then the vary flags.
  return res;
}

}  // namespace sweep
