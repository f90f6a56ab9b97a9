#include "runs/sweep/RunSweep1D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <optional>

#include "kit/grid/CellRange.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweep {

namespace {

constexpr const char* kRunErrorCaption = "RUN Error";
constexpr const char* kNimbrelError = "NIMBREL ERROR";
constexpr const char* kNan = "NAN";
constexpr double kPi = 3.141592653589793;

// " %i " without printf.
std::string IntText(int n) {
  char buf[16];
  buf[0] = ' ';
  char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, n).ptr;
  *end++ = ' ';
  return std::string(buf, end);
}

std::string FixedText(double v) { return kit::FormatNumber(" %f ", v); }

// The angle of incidence of the first-order Littrow mount for lambda / (2 p).
double LittrowTheta(double dLambda, double dPeriod) {
  const double s = dLambda / (2 * dPeriod);
  if (s > 0.999) return 89.99;
  if (s < -0.999) return -89.999;
  return std::asin(s) * 180 / kPi;
}

// The text of an efficiency (R, T or a sum).
std::string EfficiencyText(double v, bool bGain, bool bTracePro) {
  if (bTracePro) {
    if (!std::isfinite(v) || v > 1.0001 || v < 0) return "1.0001";
    return kit::FormatNumber("%1.15g", v);
  }
  if (!std::isfinite(v)) return kNan;
  if ((v > 1.0001 || v < 0) && !bGain) return kNan;
  return kit::FormatNumber("%1.9g", v);
}

std::string NumberText(const char* fmt, double v) {
  return std::isfinite(v) ? kit::FormatNumber(fmt, v) : std::string(kNan);
}

// Whether a cell's text reads as a number above 0 (texts that are no numbers read 0).
double CellNumber(std::string_view text) {
  std::string s(text);
  const char* end = nullptr;
  const double v = kit::StrToD(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

std::uint64_t MaxRunCount() { return static_cast<std::uint64_t>(kit::kGridMaxRows); }

int OrderLabelNumber(int k, int nOrderSign, int nMethod) {
  const int v = nMethod == 0 ? 1 : -1;
  return -k * nOrderSign * v;
}

std::string OrderLabel(int nNumber, char cSuffix) {
  std::string s = IntText(nNumber);
  s.insert(s.size() - 1, 1, cSuffix);
  return s;
}

int RemoveEmptyOrderColumns(CFormResultsListWnd& grid, int N, int nRows) {
  const RunColumns c((N - 1) / 2);
  auto isEmpty = [&](int col) {
    double sum = 0.0;
    for (int row = 1; row <= nRows; ++row) {
      sum += CellNumber(grid.CellTextView(row, col));
      if (sum > 0) break;
    }
    return sum == 0.0;
  };
  // The columns to remove, found on the grid as the run left it; removed from the
  // right so that no removal moves a column still to be removed.
  std::vector<int> remove;
  for (int j = N; j >= 1; --j)
    if (isEmpty(c.T(j))) {
      remove.push_back(c.T(j));
      remove.push_back(c.t(j));
    }
  for (int j = N; j >= 1; --j)
    if (isEmpty(c.R(j))) {
      remove.push_back(c.R(j));
      remove.push_back(c.r(j));
    }
  std::sort(remove.begin(), remove.end());
  int removed = 0;
  for (std::size_t i = remove.size(); i > 0;) {
    // A run of consecutive columns goes in one step.
    std::size_t first = i - 1;
    while (first > 0 && remove[first - 1] == remove[first] - 1) --first;
    if (remove[i - 1] <= grid.GetColCount()) {
      grid.RemoveColumns(remove[first], remove[i - 1]);
      removed += remove[i - 1] - remove[first] + 1;
    }
    i = first;
  }
  return removed;
}

CRunSweep1D::CRunSweep1D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolver1D& solver)
    : m_doc(doc), m_grid(grid), m_solver(solver) {}

RunResult CRunSweep1D::Run(RunOptions& options, const RunHooks& hooks) {
  RunResult res;
  const bool bTracePro = m_doc.m_bTraceProRun != 0;
  res.bTracePro = bTracePro;
  auto refuse = [&](const std::string& text) {
    kit::MessageBox(text, kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    res.outcome = RunOutcome::Refused;
    res.strMessage = text;
    return res;
  };

  // ---- ranges and counting --------------------------------------------------------
  SweepRanges ranges = LoadSweepRanges(m_doc);
  if (std::optional<std::string> bad = CheckIncrements(ranges)) return refuse(*bad);
  if (ranges.orders.iStart < 0) return refuse("0 > Orders, the run needs order counts >= 0");
  RaiseStops(ranges);
  const SweepPoints points = MakeSweepPoints(ranges, bTracePro, MaxRunCount() + 1);
  const std::uint64_t count = points.Count();
  if (count > MaxRunCount())
    return refuse("Too many points: the results grid holds at most " +
                  std::to_string(MaxRunCount()) + " rows");
  const int M = ranges.orders.iStop;
  if (4 * (2 * static_cast<std::int64_t>(M) + 1) + 11 > kit::kGridMaxCols)
    return refuse(kit::Format("Too many orders: %i orders need %lli columns, the results grid "
                              "holds at most %i",
                              M, static_cast<long long>(4 * (2 * std::int64_t(M) + 1) + 11),
                              kit::kGridMaxCols));
  const int nPrecision = std::clamp(m_doc.m_nPrecision, 0, 2);
  const __int128 need =
      std::max(RequiredMemoryEstimate(M, nPrecision), WorkArrayBytes(M, nPrecision));
  const std::int64_t open =
      options.nOpenMemory >= 0 ? options.nOpenMemory : AvailablePhysicalMemory();
  if (open >= 0 && need > open)
    return refuse("Not enough memory for ORDERS = " + std::to_string(M) +
                  ": Required memory: " + FormatBytes(need) + " bytes, Open memory: " +
                  FormatBytes(open) + " bytes");
  if (std::optional<std::string> bad = CheckSubLayerCounts(m_doc, points)) return refuse(*bad);
  res.nRunCount = static_cast<int>(count);

  // What the run reads of the document, taken once: edits and commands reachable while
  // the run drains the queue cannot change it under the run.
  const double f = m_doc.m_dUnitFactor;
  const double dDocLambda = m_doc.m_dWavelength;
  const int nMethod = m_doc.m_nMethod;
  const int nOrderSign = m_doc.m_nOrderSign;
  const double dRelError = m_doc.m_dRelError;
  const double dMaxThickness = m_doc.m_dMaxThickness;
  const CRefractiveIndexProp superstrate = m_doc.m_propSuperstrate;
  const CRefractiveIndexProp substrate = m_doc.m_propSubstrate;
  const bool bLittrow = options.bLittrow;
  const bool bOrderRemap = ranges.bVaried[kOrders] && ranges.orders.iStart != ranges.orders.iStop;
  std::optional<CLayerVector1D> vec;
  try {
    vec.emplace(m_doc.m_arLayers);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }

  // ---- arrays ------------------------------------------------------------------------
  try {
    m_solver.AllocWorkArrays(M, nPrecision);
  } catch (const std::bad_alloc&) {
    m_solver.FreeWorkArrays();
    res.outcome = RunOutcome::Failed;
    res.strMessage = "allocation failure of the work arrays for ORDERS = " + std::to_string(M);
    kit::MessageBox(res.strMessage, kNimbrelError, kit::MB_OK | kit::MB_ICONSTOP);
    return res;
  } catch (const std::exception& e) {
    m_solver.FreeWorkArrays();
    res.outcome = RunOutcome::Failed;
    res.strMessage = e.what();
    kit::MessageBox(res.strMessage, kNimbrelError, kit::MB_OK | kit::MB_ICONSTOP);
    return res;
  }
  const RunColumns cols(M);
  const int N = cols.N;
  CEffTable eff(N + 1);
  eff.ClearColumns(N);

  // ---- grid and header ---------------------------------------------------------------
  m_grid.EnableUndo(false);
  m_grid.SetRowCount(res.nRunCount);
  m_grid.SetColCount(cols.Count());
  {
    kit::GridBatch batch(m_grid);
    for (int j = 1; j <= N; ++j) {
      const int number = OrderLabelNumber(j - M - 1, nOrderSign, nMethod);
      m_grid.SetCellText(0, cols.R(j), OrderLabel(number, 'R'));
      m_grid.SetCellText(0, cols.T(j), OrderLabel(number, 'T'));
      m_grid.SetCellText(0, cols.r(j), OrderLabel(number, 'r'));
      m_grid.SetCellText(0, cols.t(j), OrderLabel(number, 't'));
    }
    m_grid.SetCellText(0, cols.SumR(), "SumR");
    m_grid.SetCellText(0, cols.SumT(), "SumT");
    m_grid.SetCellText(0, cols.Total(), "Total");
    static const char* const kVarNames[] = {"lambda", "theta",  "phi",    "alpha",
                                            "beta",   "Tdepth", "Period", "Orders"};
    for (int v = 0; v < kVarCount; ++v) m_grid.SetCellText(0, cols.Var(v), kVarNames[v]);
  }

  // ---- the points ----------------------------------------------------------------------
  int row = 1;
  bool stopped = false;
  bool failed = false;
  Solve1DArgs args;
  args.nLayers = vec->LayerCount();
  args.pLayerVec = vec->Data();
  args.strFieldFile = options.strFieldFile;
  args.nMethod = nMethod;
  args.dRelError = dRelError;
  args.dMaxThickness = dMaxThickness;
  int nFieldMode = options.nFieldFileMode;

  auto writeVar = [&](int v, const std::string& text) {
    m_grid.SetCellText(row, cols.Var(v), text);
    if (ranges.bVaried[static_cast<std::size_t>(v)]) m_grid.SetCellText(row, 0, text);
  };

  // One point; false ends the loops.
  auto point = [&](double dLambda, double dThetaLoop, double dPhi, double dAlpha, double dBeta,
                   double dDepth, double dPeriod, int m) -> bool {
    const double T = vec->Pass1();
    const double dTheta = bLittrow ? LittrowTheta(dLambda, dPeriod) : dThetaLoop;
    {
      kit::GridBatch batch(m_grid);
      m_grid.SetCellText(row, 0, IntText(row));
      writeVar(kLambda, FixedText(dLambda * f));
      writeVar(kTheta, FixedText(dTheta));
      writeVar(kPhi, FixedText(dPhi));
      writeVar(kAlpha, FixedText(dAlpha));
      writeVar(kBeta, FixedText(dBeta));
      writeVar(kTDepth, FixedText((ranges.bVaried[kTDepth] ? dDepth : T) * f));
      writeVar(kPeriod, FixedText(dPeriod * f));
      writeVar(kOrders, IntText(m));
    }
    if (ranges.bVaried[kTDepth]) vec->ScaleToDepth(dDepth, T);
    const bool bGain = vec->Pass2(g_materials, dLambda, dDocLambda);
    const BoundaryMedia media = EvaluateMedia(g_materials, superstrate, substrate, dLambda,
                                              dDocLambda);
    if (hooks.stopRequested && hooks.stopRequested()) {
      stopped = true;
      return false;
    }
    if (hooks.progress && res.nRunCount > 0)
      hooks.progress(static_cast<int>(static_cast<std::int64_t>(row) * 100 / res.nRunCount));
    if (hooks.pump) hooks.pump();

    args.nOrder = m;
    args.nFieldMode = nFieldMode;
    args.dTheta = -dTheta;
    args.dPhi = dPhi;
    args.dAlpha = dAlpha;
    args.dBeta = dBeta;
    args.dLambda = dLambda;
    args.dSuperN = media.dSuperN;
    args.dSubN = media.dSubN;
    args.dSubK = media.dSubK;
    args.dPeriod = dPeriod;
    const int rc = m_solver.Solve(args, eff);
    if (rc == kSolverStopped) {  // STOP inside the point's long loops
      stopped = true;
      return false;
    }
    if (nFieldMode == 2) nFieldMode = 1;

    {
      kit::GridBatch batch(m_grid);
      if (rc != 0) {
        ++res.nSolverFailures;
        for (int c = 1; c <= cols.Total(); ++c) m_grid.SetCellText(row, c, kNan);
        for (int j = 1; j <= N; ++j) {
          m_grid.SetCellText(row, cols.r(j), kNan);
          m_grid.SetCellText(row, cols.t(j), kNan);
        }
      } else {
        if (bOrderRemap && m < M) RemapOrders(eff, m, M);
        for (int j = 1; j <= N + 1; ++j) {
          m_grid.SetCellText(row, j, EfficiencyText(eff[1][j], bGain, bTracePro));
          m_grid.SetCellText(row, N + 1 + j, EfficiencyText(eff[2][j], bGain, bTracePro));
        }
        for (int j = 1; j <= N; ++j) {
          m_grid.SetCellText(row, cols.r(j), NumberText("%4.13g", eff[3][j]));
          m_grid.SetCellText(row, cols.t(j), NumberText("%4.13g", eff[4][j]));
        }
        m_grid.SetCellText(row, cols.Total(), NumberText("%1.12g", eff[1][N + 1] + eff[2][N + 1]));
      }
    }
    res.nRowsCompleted = row;
    ++row;
    if (hooks.pump) hooks.pump();
    return true;
  };

  {
    kit::WaitCursor wait;
    SetSolverStopRequested(false);
    try {
      const auto& P = points.real;
      bool go = true;
      for (double l : P[kLambda]) {
        for (double th : P[kTheta]) {
          for (double ph : P[kPhi]) {
            for (double al : P[kAlpha]) {
              for (double be : P[kBeta]) {
                for (double d : P[kTDepth]) {
                  for (double p : P[kPeriod]) {
                    for (int m : points.orders) {
                      go = point(l, th, ph, al, be, d, p, m);
                      if (!go) break;
                    }
                    if (!go) break;
                  }
                  if (!go) break;
                }
                if (!go) break;
              }
              if (!go) break;
            }
            if (!go) break;
          }
          if (!go) break;
        }
        if (!go) break;
      }
    } catch (const std::bad_alloc&) {
      failed = true;
      res.strMessage = "allocation failure during the run";
    } catch (const std::exception& e) {
      failed = true;
      res.strMessage = e.what();
    }
  }
  SetSolverStopRequested(false);
  if (failed) kit::MessageBox(res.strMessage, kNimbrelError, kit::MB_OK | kit::MB_ICONSTOP);

  // ---- finish --------------------------------------------------------------------------
  if (nFieldMode > 0) {
    args.nFieldMode = -1;
    try {
      m_solver.Solve(args, eff);
    } catch (const std::exception&) {
      // Closing computes nothing; there is nothing to report.
    }
  }
  if (hooks.progress) hooks.progress(-1);
  options.nFieldFileMode = 0;
  m_solver.FreeWorkArrays();
  res.outcome = failed ? RunOutcome::Failed : stopped ? RunOutcome::Stopped : RunOutcome::Completed;
  if (bTracePro) return res;
  RemoveEmptyOrderColumns(m_grid, N, res.nRowsCompleted);
  m_grid.EnableUndo(true);
  return res;
}

}  // namespace sweep
