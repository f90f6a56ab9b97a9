/*
 * Plans a crossed-grating sweep and hands it to the shared point runner as a set of callbacks. Run
 * first has PlanRun turn the document into a Plan or a refusal, then RunPlannedPoints calls back
 * into PreparePoint, which fills a Point with the solver's arguments, and FinishPoint, which
 * writes its row. The Plan is the state shared by the whole run, and it also keeps the last
 * prepared arguments for the call that closes the field file. PlanCrossedRunMemory works out its
 * figures with the same range and demand helpers as PlanRun, so a change to either helper reaches
 * both.
 */
#include "runs/sweep/RunSweep3D.h"

#include <algorithm>
#include <exception>

#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/CallData1D.h"
#include "shell/LayerRecordCheck.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweep {

RunColumns CrossedColumns(int M) {
  // For M = 2, c is 5, which gives 25 orders per block.
  const int c = 2 * M + 1;
  return RunColumns(c * c, kCrossedVarCount);
}

// The n - 1 makes the count zero-based before it is split into row and column. For M = 1 and n =
// 6, c is 3, so p = 5 / 3 - 1 = 0 and q = 5 % 3 - 1 = 1; with order sign 1 and suffix 'R' the
// label is "0 -1R ".
std::string CrossedOrderLabel(int n, int M, int nOrderSign, char cSuffix) {
  const int c = 2 * M + 1;
  const int p = (n - 1) / c - M;  // along the Y period
  const int q = (n - 1) % c - M;  // along the X period
  std::string s = kit::Format("%i %i", -nOrderSign * p, -nOrderSign * q);
  s.push_back(cSuffix);
  s.push_back(' ');
  return s;
}

// What the refusals leave: everything a run reads, taken from the document once.
struct CRunSweep3D::Plan : RunPlan {
  double dPeriodY = 1.0;
  std::vector<double> records;  // the document's crossed-grating records
  int L = 0;
  SolveCrossedArgs lastArgs;    // of the last point prepared, with its vector: the
  std::vector<double> lastVec;  // closing call takes them
};

// One point's own storage: args holds a pointer into layerVec, so the two must live together until
// the solver call is over.
struct CRunSweep3D::Point : PointOutput {
  std::vector<double> layerVec;
  SolveCrossedArgs args;
};

namespace {

// The ranges of a crossed run for order count M: the document's, without an order loop.
SweepRanges CrossedRanges(const CNimbrelV50Doc& doc, int M) {
  // The document's order settings are replaced whole, so a zero order increment there cannot
  // refuse a crossed run.
  SweepRanges ranges = LoadSweepRanges(doc);
  ranges.bVaried[kOrders] = false;
  ranges.orders = OrderRange{M, M, 1};
  return ranges;
}

RunDemand CrossedDemand(int M, int nPrecision, std::uint64_t nPoints, const RunOptions& options) {
  RunDemand demand;
  demand.nPoints = nPoints;
  demand.nColumns = CrossedColumns(M).Count();
  demand.nMaxOrder = M;
  // A negative nOpenMemory in the options means not given, and the machine is asked instead.
  demand.nOpenMemory = options.nOpenMemory >= 0 ? options.nOpenMemory : AvailablePhysicalMemory();
  // The memory estimate is made only for a run whose points and columns fit the grid; otherwise
  // nWorkBytes keeps its default.
  if (demand.nPoints <= MaxRunCount() && demand.nColumns <= kit::kGridMaxCols)
    demand.nWorkBytes = PointMemoryCrossed(M, nPrecision);
  return demand;
}

}  // namespace

// Estimates without refusing: a negative M counts as 0, and with a zero increment the loops are
// not expanded, so nPoints stays at its default of 1.
CrossedRunMemory PlanCrossedRunMemory(const CNimbrelV50Doc& doc, int M, const RunOptions& options,
                                      int nMaxConcurrent) {
  CrossedRunMemory mem;
  const int P = std::clamp(doc.m_nPrecision, 0, 2);
  SweepRanges ranges = CrossedRanges(doc, std::max(M, 0));
  if (!CheckIncrements(ranges)) {
    RaiseStops(ranges);
    mem.nPoints = MakeSweepPoints(ranges, LoopRules::Crossed, MaxRunCount() + 1).Count();
  }
  const RunDemand demand = CrossedDemand(std::max(M, 0), P, mem.nPoints, options);
  mem.nPerPoint = PointMemoryCrossed(std::max(M, 0), P);
  mem.nOpenMemory = demand.nOpenMemory;
  mem.nThreads = RunThreads(options, nMaxConcurrent, demand);
  return mem;
}

CRunSweep3D::CRunSweep3D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid,
                         ISweepSolverCrossed& solver)
    : m_doc(doc), m_grid(grid), m_solver(solver) {}

// The checks run in dependency order: M is bounded before it sizes the columns, and the records
// are checked before they are read. The document is written only after the last refusal, so a
// refused run leaves its counts as they were.
std::optional<CRunSweep3D::Plan> CRunSweep3D::PlanRun(int M, const RunOptions& options,
                                                      RunResult& res) {
  auto refuse = [&](const std::string& text) {
    RefuseRun(res, text);
    return std::nullopt;
  };
  Plan plan;
  plan.ranges = CrossedRanges(m_doc, M);  // no order loop: the tab's order count, once
  if (std::optional<std::string> bad = CheckIncrements(plan.ranges)) return refuse(*bad);
  if (M < 0 || M > kCrossedMaxOrder)
    return refuse(kit::Format("ORDERS = %i: the crossed-grating run takes 0 to %i orders", M,
                              kCrossedMaxOrder));
  std::string why;
  if (m_doc.m_n3DLayers < 0 || !CheckLayerRecords(m_doc.m_ar3DLayers, m_doc.m_n3DLayers, false, &why))
    return refuse("The crossed-grating layers cannot be read: " + why);
  RaiseStops(plan.ranges);
  // The cap is one above the largest run, so a loop that is too long still yields a count over the
  // limit and is refused, without its full list being built.
  plan.points = MakeSweepPoints(plan.ranges, LoopRules::Crossed, MaxRunCount() + 1);
  plan.nCount = plan.points.Count();
  plan.M = M;
  plan.nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  plan.cols = CrossedColumns(M);
  const RunDemand demand = CrossedDemand(M, plan.nPrecision, plan.nCount, options);
  if (std::optional<std::string> bad = RefuseRun(demand)) return refuse(*bad);

  TakeRunSettings(plan, m_doc, options, m_solver.MaxConcurrentPoints(), demand);
  plan.dPeriodY = m_doc.m_dPeriodY;
  plan.L = m_doc.m_n3DLayers;
  plan.records = m_doc.m_ar3DLayers;
  // The counts of the last record, as the record walk leaves them.
  if (plan.L > 0) {
    // Only the cell counts are wanted here, so the index callback does nothing and no material is
    // evaluated.
    const CrossedLayer last = CrossedLayerFromRecord(
        plan.records, CrossedRecordStart(plan.records, plan.L), [](int, int, double&, double&) {});
    m_doc.m_n3DNy = last.Ny();
    m_doc.m_n3DNx = last.Nx();
  }
  return plan;
}

// The layers are rebuilt from the untouched records at every point, because the indices depend on
// the wavelength and because depth scaling must start from the original thicknesses, not from
// those of the previous point.
void CRunSweep3D::PreparePoint(Plan& plan, std::uint64_t i, Point& point) {
  const SweepPoint at = plan.points.At(i);
  const double dLambda = at.real[kLambda];
  const double dDepth = at.real[kTDepth];
  point.nIndex = i;
  std::vector<CrossedLayer> layers = CrossedLayersFromRecords(
      plan.records, plan.L, [dLambda](int nType, int nEntry, double& n, double& k) {
        EvaluateIndex(g_materials, nType, nEntry, dLambda, n, k);
      });
  double T = 0.0;
  for (const CrossedLayer& l : layers) T += l.thickness;
  const bool bDepth = plan.ranges.bVaried[kTDepth];
  // Taken before the scaling: without a depth sweep the row shows T, the sum of the record
  // thicknesses, otherwise the swept depth.
  point.swept = SweptTexts(plan, at, at.real[kTheta], bDepth ? dDepth : T);
  // Layers of 0.2 and 0.3 with a swept depth of 1.0 have T = 0.5 and become 0.4 and 0.6. The T > 0
  // test avoids dividing by zero when there are no layers or all have zero thickness.
  if (bDepth && T > 0)
    for (CrossedLayer& l : layers) l.thickness = l.thickness * dDepth / T;
  point.layerVec = BuildCrossedVector(layers);

  SolveCrossedArgs& a = point.args;
  FillPointArgs(a, plan, at, at.real[kTheta]);
  a.nOrder = plan.M;
  a.nLayers = plan.L;
  // This borrows the vector's buffer, so layerVec must not be resized or rebuilt after this line.
  a.pLayerVec = point.layerVec.data();
  a.dPeriodY = plan.dPeriodY;
  // The vector is copied along with the arguments because the pointer in lastArgs still refers to
  // this point's buffer, which the closing call cannot count on.
  if (plan.nFieldMode > 0) {
    plan.lastArgs = a;
    plan.lastVec = point.layerVec;
  }

  point.Reset(plan.cols.N + 1);
}

bool CRunSweep3D::FinishPoint(Plan& plan, Point& point, PointState state, RunResult& res) {
  RowWriter writer{m_grid, plan.cols, plan.varied, ResultFormats{"%1.12g", "%4.12g", false},
                   plan.nFieldMode, plan.messages, res};
  return FinishPointRow(writer, point, state, false, nullptr);
}

// The callbacks capture plan and res by reference, so both have to stay in this frame until
// RunPlannedPoints returns.
RunResult CRunSweep3D::Run(int M, RunOptions& options, const RunHooks& hooks) {
  RunResult res;
  std::optional<Plan> planned = PlanRun(M, options, res);
  if (!planned) return res;
  Plan& plan = *planned;
  PointSteps<Point> steps;
  steps.prepare = [&](std::uint64_t i, Point& p) { PreparePoint(plan, i, p); };
  steps.finish = [&](std::uint64_t, Point& p, PointState state) {
    return FinishPoint(plan, p, state, res);
  };
  RunPlannedPoints<SolveCrossedArgs, Point>(
      plan, m_solver, m_grid,
      [&](int j, char cSuffix) { return CrossedOrderLabel(j, plan.M, plan.nOrderSign, cSuffix); },
      steps,
      [&] {
        // Evaluated when the runner asks for it, not when the lambda is made, so it sees the last
        // point prepared. The pointer is redirected to the Plan's own copy of the vector.
        SolveCrossedArgs args = plan.lastArgs;
        args.pLayerVec = plan.lastVec.data();
        return args;
      },
      false, options, hooks, res);
  return res;
}

}  // namespace sweep
