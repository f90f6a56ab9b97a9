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

constexpr const char* kRunErrorCaption = "RUN Error";
constexpr const char* kNimbrelError = "NIMBREL ERROR";
constexpr double kPi = 3.141592653589793;

// The angle of incidence of the first-order Littrow mount for lambda / (2 p).
double LittrowTheta(double dLambda, double dPeriod) {
  const double s = dLambda / (2 * dPeriod);
  if (s > 0.999) return 89.99;
  if (s < -0.999) return -89.999;
  return std::asin(s) * 180 / kPi;
}

}  // namespace

int OrderLabelNumber(int k, int nOrderSign, int nMethod) {
  const int v = nMethod == 0 ? 1 : -1;
  return -k * nOrderSign * v;
}

std::string OrderLabel(int nNumber, char cSuffix) {
  std::string s = CountText(nNumber);
  s.insert(s.size() - 1, 1, cSuffix);
  return s;
}

void SolverPoint::Prepare(const CLayerVector1D& vec, const Solve1DArgs& run, double dTheta,
                          double dPhi, double dAlpha, double dBeta, double dLambda, double dPeriod,
                          const BoundaryMedia& media, int nOrder, int nCols) {
  layerVec.assign(vec.Data(), vec.Data() + vec.AllocatedSize() + 1);
  args = run;
  args.nOrder = nOrder;
  args.nLayers = vec.LayerCount();
  args.pLayerVec = layerVec.data();
  args.dTheta = -dTheta;
  args.dPhi = dPhi;
  args.dAlpha = dAlpha;
  args.dBeta = dBeta;
  args.dLambda = dLambda;
  args.dSuperN = media.dSuperN;
  args.dSubN = media.dSubN;
  args.dSubK = media.dSubK;
  args.dPeriod = dPeriod;
  if (!eff || eff->Cols() != nCols) eff = std::make_unique<CEffTable>(nCols);
  eff->ClearColumns(nCols);
  rc = 0;
  bStoppedInSolver = false;
  messages.clear();
}

void SolverPoint::Compute(ISweepSolver1D& solver, int nWorkspace) {
  SolverMessageCapture capture;
  rc = solver.Solve(args, *eff, nWorkspace);
  // An integration that the stop request broke off has no results.
  bStoppedInSolver = rc == kSolverStopped || (rc != 0 && SolverStopRequested());
  messages = capture.Take();
}

std::optional<std::string> AllocateWorkArrays(ISweepSolver1D& solver, int M, int nPrecision,
                                              int nWorkspaces) {
  try {
    solver.AllocWorkArrays(M, nPrecision, nWorkspaces);
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    solver.FreeWorkArrays();
    return "allocation failure of the work arrays for ORDERS = " + std::to_string(M);
  } catch (const std::exception& e) {
    solver.FreeWorkArrays();
    return std::string(e.what());
  }
}

void CloseFieldFile(ISweepSolver1D& solver, Solve1DArgs args, const double* pLayerVec, int nCols,
                    runs::CSolverMessageLog& messages) {
  args.pLayerVec = pLayerVec;
  args.nFieldMode = -1;
  CEffTable eff(nCols);
  SolverMessageCapture capture;
  try {
    solver.Solve(args, eff, 0);
  } catch (const std::exception&) {
    // Closing computes nothing; there is nothing to report.
  }
  messages.Show(capture.Take());
}

void ClearSolverStop() { SetSolverStopRequested(false); }

void ShowRunFailure(const std::string& text) {
  kit::MessageBox(text, kNimbrelError, kit::MB_OK | kit::MB_ICONSTOP);
}

void WriteRunHeader(CFormResultsListWnd& grid, const RunColumns& cols, int M, int nOrderSign,
                    int nMethod) {
  kit::GridBatch batch(grid);
  for (int j = 1; j <= cols.N; ++j) {
    const int number = OrderLabelNumber(j - M - 1, nOrderSign, nMethod);
    grid.SetCellText(0, cols.R(j), OrderLabel(number, 'R'));
    grid.SetCellText(0, cols.T(j), OrderLabel(number, 'T'));
    grid.SetCellText(0, cols.r(j), OrderLabel(number, 'r'));
    grid.SetCellText(0, cols.t(j), OrderLabel(number, 't'));
  }
  grid.SetCellText(0, cols.SumR(), "SumR");
  grid.SetCellText(0, cols.SumT(), "SumT");
  grid.SetCellText(0, cols.Total(), "Total");
  static const char* const kVarNames[] = {"lambda", "theta",  "phi",    "alpha",
                                          "beta",   "Tdepth", "Period", "Orders"};
  for (int v = 0; v < kVarCount && v < cols.nVars; ++v) grid.SetCellText(0, cols.Var(v), kVarNames[v]);
}

// ---------------------------------------------------------------------------------
// The run

// What the refusals leave: everything a run reads, taken from the document once, so
// that edits and commands reachable while the run drains the queue cannot change it.
struct CRunSweep1D::Plan {
  SweepRanges ranges;
  SweepPoints points;
  std::uint64_t nCount = 0;
  int M = 0;
  int nPrecision = 0;
  int nThreads = 1;
  RunColumns cols = RunColumns::For1D(0);
  std::vector<bool> varied;
  double f = 1.0;  // the unit factor
  double dDocLambda = 1.0;
  int nMethod = 0;
  int nOrderSign = 1;
  double dRelError = 0.001;
  double dMaxThickness = 0.7;
  CRefractiveIndexProp superstrate, substrate;
  bool bLittrow = false;
  bool bTracePro = false;
  bool bOrderRemap = false;
  std::optional<CLayerVector1D> vec;
  // Changing during the run (on the run's thread).
  int nFieldMode = 0;
  std::string strFieldFile;
  Solve1DArgs lastArgs;  // of the last point prepared: the closing call takes them
  runs::CSolverMessageLog messages;
};

// One point on its way: inputs, then the solver's output.
struct CRunSweep1D::Point : SolverPoint {
  std::uint64_t nIndex = 0;
  int m = 0;
  double dTheta = 0.0;  // after the Littrow rule
  bool bGain = false;
  std::vector<std::string> swept;  // the texts of the swept-value columns
};

CRunSweep1D::CRunSweep1D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolver1D& solver)
    : m_doc(doc), m_grid(grid), m_solver(solver) {}

std::optional<CRunSweep1D::Plan> CRunSweep1D::PlanRun(const RunOptions& options, RunResult& res) {
  auto refuse = [&](const std::string& text) {
    kit::MessageBox(text, kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    res.outcome = RunOutcome::Refused;
    res.strMessage = text;
    return std::nullopt;
  };
  Plan plan;
  plan.bTracePro = m_doc.m_bTraceProRun != 0;
  plan.ranges = LoadSweepRanges(m_doc);
  if (std::optional<std::string> bad = CheckIncrements(plan.ranges)) return refuse(*bad);
  if (plan.ranges.orders.iStart < 0) return refuse("0 > Orders, the run needs order counts >= 0");
  RaiseStops(plan.ranges);
  plan.points = MakeSweepPoints(
      plan.ranges, plan.bTracePro ? LoopRules::TracePro : LoopRules::Run, MaxRunCount() + 1);
  plan.nCount = plan.points.Count();
  plan.M = plan.ranges.orders.iStop;
  plan.nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  RunDemand demand;
  demand.nPoints = plan.nCount;
  demand.nColumns = 4 * (2 * static_cast<std::int64_t>(plan.M) + 1) + 11;
  demand.nMaxOrder = plan.M;
  demand.nOpenMemory = options.nOpenMemory >= 0 ? options.nOpenMemory : AvailablePhysicalMemory();
  if (demand.nPoints <= MaxRunCount() && demand.nColumns <= kit::kGridMaxCols)
    demand.nWorkBytes = std::max(RequiredMemoryEstimate(plan.M, plan.nPrecision),
                                 WorkArrayBytes(plan.M, plan.nPrecision));
  if (std::optional<std::string> bad = RefuseRun(demand)) return refuse(*bad);
  if (std::optional<std::string> bad = CheckSubLayerCounts(m_doc, plan.points))
    return refuse(*bad);

  plan.cols = RunColumns::For1D(plan.M);
  plan.varied.assign(plan.ranges.bVaried.begin(), plan.ranges.bVaried.end());
  plan.f = m_doc.m_dUnitFactor;
  plan.dDocLambda = m_doc.m_dWavelength;
  plan.nMethod = m_doc.m_nMethod;
  plan.nOrderSign = m_doc.m_nOrderSign;
  plan.dRelError = m_doc.m_dRelError;
  plan.dMaxThickness = m_doc.m_dMaxThickness;
  plan.superstrate = m_doc.m_propSuperstrate;
  plan.substrate = m_doc.m_propSubstrate;
  plan.bLittrow = options.bLittrow;
  plan.bOrderRemap =
      plan.ranges.bVaried[kOrders] && plan.ranges.orders.iStart != plan.ranges.orders.iStop;
  plan.nFieldMode = options.nFieldFileMode;
  plan.strFieldFile = options.strFieldFile;
  try {
    plan.vec.emplace(m_doc.m_arLayers);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  // The points go to several threads when the solver allows it and no field file is
  // written: the solver writes that file itself, one point after the other.
  int threads = std::min(SweepThreadCount(options.nThreads), m_solver.MaxConcurrentPoints());
  if (plan.nFieldMode > 0) threads = 1;
  plan.nThreads = AffordableThreads(threads, demand);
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
  const double T = vec.Pass1();
  point.dTheta = plan.bLittrow ? LittrowTheta(dLambda, dPeriod) : at.real[kTheta];
  point.swept = {ValueText(dLambda * plan.f),
                 ValueText(point.dTheta),
                 ValueText(at.real[kPhi]),
                 ValueText(at.real[kAlpha]),
                 ValueText(at.real[kBeta]),
                 ValueText((plan.ranges.bVaried[kTDepth] ? dDepth : T) * plan.f),
                 ValueText(dPeriod * plan.f),
                 CountText(at.nOrders)};
  if (plan.ranges.bVaried[kTDepth]) vec.ScaleToDepth(dDepth, T);
  point.bGain = vec.Pass2(g_materials, dLambda, plan.dDocLambda);
  const BoundaryMedia media =
      EvaluateMedia(g_materials, plan.superstrate, plan.substrate, dLambda, plan.dDocLambda);
  Solve1DArgs run;
  run.nFieldMode = plan.nFieldMode;
  run.strFieldFile = plan.strFieldFile;
  run.nMethod = plan.nMethod;
  run.dRelError = plan.dRelError;
  run.dMaxThickness = plan.dMaxThickness;
  point.Prepare(vec, run, point.dTheta, at.real[kPhi], at.real[kAlpha], at.real[kBeta], dLambda,
                dPeriod, media, at.nOrders, plan.cols.N + 1);
  plan.lastArgs = point.args;
}

void CRunSweep1D::ComputePoint(Point& point, int nWorkspace) {
  point.Compute(m_solver, nWorkspace);
}

bool CRunSweep1D::FinishPoint(Plan& plan, Point& point, PointState state, RunResult& res) {
  const int row = static_cast<int>(point.nIndex) + 1;
  const bool bResults = state == PointState::Computed && !point.bStoppedInSolver;
  {
    kit::GridBatch batch(m_grid);
    WriteSweptValues(m_grid, plan.cols, row, point.swept, plan.varied);
    if (bResults) {
      if (point.rc == 0 && plan.bOrderRemap && point.m < plan.M)
        RemapOrders(*point.eff, point.m, plan.M);
      ResultFormats formats;
      formats.bTracePro = plan.bTracePro;
      WritePointResults(m_grid, plan.cols, row, *point.eff, point.rc, point.bGain, formats);
    }
  }
  if (state == PointState::NotComputed || point.bStoppedInSolver) return false;
  if (plan.nFieldMode == 2) plan.nFieldMode = 1;
  if (bResults) {
    res.nRowsCompleted = row;
    if (point.rc != 0) ++res.nSolverFailures;
  }
  plan.messages.Show(point.messages);
  return true;
}

RunResult CRunSweep1D::Run(RunOptions& options, const RunHooks& hooks) {
  RunResult res;
  res.bTracePro = m_doc.m_bTraceProRun != 0;
  std::optional<Plan> planned = PlanRun(options, res);
  if (!planned) return res;
  Plan& plan = *planned;
  res.nRunCount = static_cast<int>(plan.nCount);
  res.nThreads = plan.nThreads;

  // ---- arrays ------------------------------------------------------------------------
  if (std::optional<std::string> bad =
          AllocateWorkArrays(m_solver, plan.M, plan.nPrecision, plan.nThreads)) {
    res.outcome = RunOutcome::Failed;
    res.strMessage = *bad;
    ShowRunFailure(res.strMessage);
    return res;
  }
  const RunColumns& cols = plan.cols;
  const int N = cols.N;

  // ---- grid and header ---------------------------------------------------------------
  m_grid.EnableUndo(false);
  m_grid.SetRowCount(res.nRunCount);
  m_grid.SetColCount(cols.Count());
  // Rows this run does not reach (after a stop) hold nothing of an earlier run.
  ClearRows(m_grid, 1, res.nRunCount);
  WriteRunHeader(m_grid, cols, plan.M, plan.nOrderSign, plan.nMethod);

  // ---- the points ----------------------------------------------------------------------
  SetSolverStopRequested(false);
  bool stopped = false;
  bool failed = false;
  PointSteps<Point> steps;
  steps.prepare = [&](std::uint64_t i, Point& p) { PreparePoint(plan, i, p); };
  steps.compute = [&](Point& p, int nWorkspace) { ComputePoint(p, nWorkspace); };
  steps.finish = [&](std::uint64_t, Point& p, PointState state) {
    return FinishPoint(plan, p, state, res);
  };
  stopped = RunSweepPoints(plan.nCount, plan.nThreads, steps, hooks, failed, res.strMessage);

  // ---- finish --------------------------------------------------------------------------
  // The last point's arguments (its layer vector is still the run's).
  if (plan.nFieldMode > 0) CloseFieldFile(m_solver, plan.lastArgs, plan.vec->Data(), N + 1, plan.messages);
  SetSolverStopRequested(false);
  if (hooks.progress) hooks.progress(-1);
  if (hooks.status) hooks.status("");
  options.nFieldFileMode = 0;
  m_solver.FreeWorkArrays();
  res.outcome = failed ? RunOutcome::Failed : stopped ? RunOutcome::Stopped : RunOutcome::Completed;
  if (res.bTracePro) return res;
  RemoveEmptyOrderColumns(m_grid, cols, res.nRowsCompleted);
  m_grid.EnableUndo(true);
  return res;
}

}  // namespace sweep
