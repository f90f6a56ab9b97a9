/*
 * Carries out a sweep of the 1D solver from the document's settings to the rows of the results
 * grid. PlanRun comes first and either refuses the run with a message or gathers its settings in a
 * Plan. For each point PreparePoint then derives the solver's inputs from the plan, and
 * FinishPoint writes the outcome as a row. The plan is shared by all points, and its layer vector
 * is reworked for each one, so a point has to take its own layer data while it is prepared.
 */
#include "runs/sweep/RunSweep1D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweep {

namespace {

constexpr double kPi = 3.141592653589793;

// The angle of incidence of the first-order Littrow mount for lambda / (2 p).
double LittrowTheta(double dLambda, double dPeriod) {
  // For a wavelength of 1 and a period of 1, s is 0.5 and the angle 30 degrees. Near or beyond 1 a
  // fixed angle just short of grazing is used, since asin has no value there.
  const double s = dLambda / (2 * dPeriod);
  if (s > 0.999) return 89.99;
  if (s < -0.999) return -89.999;
  return std::asin(s) * 180 / kPi;
}

}  // namespace

// ---------------------------------------------------------------------------------
// The run

// What the refusals leave: everything a run reads, taken from the document once, so
// that edits and commands reachable while the run drains the queue cannot change it.
struct CRunSweep1D::Plan : RunPlan {
  bool bLittrow = false;
  bool bTracePro = false;
  bool bOrderRemap = false;
  // Empty until PlanRun's checks have passed, because it is built from the document's layers and
  // that can throw.
  std::optional<CLayerVector1D> vec;
  Solve1DArgs lastArgs;  // of the last point prepared: the closing call takes them
};

// One point on its way: inputs, then the solver's output.
struct CRunSweep1D::Point : SolverPoint {
  int m = 0;
  bool bGain = false;
};

CRunSweep1D::CRunSweep1D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolver1D& solver)
    : m_doc(doc), m_grid(grid), m_solver(solver) {}

// The order of the steps matters: increments are checked before points are counted, and the cost
// of the run is judged before the layer vector is built. Each refusal leaves its text through
// RefuseRun and returns no plan.
std::optional<CRunSweep1D::Plan> CRunSweep1D::PlanRun(const RunOptions& options, RunResult& res) {
  auto refuse = [&](const std::string& text) {
    RefuseRun(res, text);
    return std::nullopt;
  };
  Plan plan;
  plan.bTracePro = m_doc.m_bTraceProRun != 0;
  plan.ranges = LoadSweepRanges(m_doc);
  if (std::optional<std::string> bad = CheckIncrements(plan.ranges)) return refuse(*bad);
  if (plan.ranges.orders.iStart < 0) return refuse("0 > Orders, the run needs order counts >= 0");
  // Must come before the points are made and before M is read, as both use the raised stops.
  RaiseStops(plan.ranges);
  // The cap lies one above the limit, so a sweep that is too long still counts as more than
  // MaxRunCount().
  plan.points = MakeSweepPoints(
      plan.ranges, plan.bTracePro ? LoopRules::TracePro : LoopRules::Run, MaxRunCount() + 1);
  plan.nCount = plan.points.Count();
  plan.M = plan.ranges.orders.iStop;
  plan.nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  RunDemand demand;
  demand.nPoints = plan.nCount;
  // For M = 5 this is 4 * 11 + 11 = 55 columns. The 64-bit arithmetic keeps a huge order from
  // overflowing before it can be refused.
  demand.nColumns = 4 * (2 * static_cast<std::int64_t>(plan.M) + 1) + 11;
  demand.nMaxOrder = plan.M;
  demand.nOpenMemory = options.nOpenMemory >= 0 ? options.nOpenMemory : AvailablePhysicalMemory();
  // Memory is estimated only for a run whose points and columns are within their limits, and the
  // larger of the two estimates counts.
  if (demand.nPoints <= MaxRunCount() && demand.nColumns <= kit::kGridMaxCols)
    demand.nWorkBytes = std::max(RequiredMemoryEstimate(plan.M, plan.nPrecision),
                                 WorkArrayBytes(plan.M, plan.nPrecision));
  if (std::optional<std::string> bad = RefuseRun(demand)) return refuse(*bad);
  if (std::optional<std::string> bad = CheckSubLayerCounts(m_doc, plan.points))
    return refuse(*bad);

  plan.cols = RunColumns::For1D(plan.M);
  TakeRunSettings(plan, m_doc, options, m_solver.MaxConcurrentPoints(), demand);
  plan.bLittrow = options.bLittrow;
  // With equal start and stop each point has M orders already, and nothing needs moving.
  plan.bOrderRemap =
      plan.ranges.bVaried[kOrders] && plan.ranges.orders.iStart != plan.ranges.orders.iStop;
  try {
    plan.vec.emplace(m_doc.m_arLayers);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  return plan;
}

void CRunSweep1D::PreparePoint(Plan& plan, std::uint64_t i, Point& point) {
  const SweepPoint at = plan.points.At(i);
  const double dLambda = at.real[kLambda];
  const double dPeriod = at.real[kPeriod];
  const double dDepth = at.real[kTDepth];
  CLayerVector1D& vec = *plan.vec;
  point.nIndex = i;
  point.m = at.nOrders;
  // T is needed twice: ScaleToDepth takes it as the present depth, and it is the depth reported
  // when the depth is not swept.
  const double T = vec.Pass1();
  const double dTheta = plan.bLittrow ? LittrowTheta(dLambda, dPeriod) : at.real[kTheta];
  point.swept = SweptTexts(plan, at, dTheta, plan.ranges.bVaried[kTDepth] ? dDepth : T);
  point.swept.push_back(CountText(at.nOrders));
  if (plan.ranges.bVaried[kTDepth]) vec.ScaleToDepth(dDepth, T);
  // Comes after the scaling, so that this pass sees the final thicknesses, and before TakeLayers,
  // which takes its result.
  point.bGain = vec.Pass2(g_materials, dLambda, plan.dDocLambda);
  FillPointArgs(point.args, plan, at, dTheta);
  point.TakeLayers(vec, at.nOrders, plan.cols.N + 1);
  plan.lastArgs = point.args;
}

bool CRunSweep1D::FinishPoint(Plan& plan, Point& point, PointState state, RunResult& res) {
  ResultFormats formats;
  formats.bTracePro = plan.bTracePro;
  RowWriter writer{m_grid, plan.cols, plan.varied, formats, plan.nFieldMode, plan.messages, res};
  return FinishPointRow(writer, point, state, point.bGain, [&](CEffTable& eff) {
    // The columns are laid out for M orders; a point solved with fewer, say 2 of 5, has its
    // efficiencies moved to that layout before the row is written.
    if (plan.bOrderRemap && point.m < plan.M) RemapOrders(eff, point.m, plan.M);
  });
}

RunResult CRunSweep1D::Run(RunOptions& options, const RunHooks& hooks) {
  RunResult res;
  res.bTracePro = m_doc.m_bTraceProRun != 0;
  std::optional<Plan> planned = PlanRun(options, res);
  if (!planned) return res;
  // The steps below hold references to the plan and to res, so both must live until
  // RunPlannedPoints returns.
  Plan& plan = *planned;
  PointSteps<Point> steps;
  steps.prepare = [&](std::uint64_t i, Point& p) { PreparePoint(plan, i, p); };
  steps.finish = [&](std::uint64_t, Point& p, PointState state) {
    return FinishPoint(plan, p, state, res);
  };
  RunPlannedPoints<Solve1DArgs, Point>(
      plan, m_solver, m_grid, OrderLabels1D(plan.M, plan.nOrderSign, plan.nMethod), steps,
      [&] {
        // The last point's arguments with the run's layer vector.
        Solve1DArgs args = plan.lastArgs;
        // Set only here, when the closing call asks for it: it points into the plan's own vector,
        // as the last prepared point left it.
        args.pLayerVec = plan.vec->Data();
        return args;
      },
      plan.bTracePro, options, hooks, res);
  return res;
}

}  // namespace sweep
