/*
 * Carries a sweep of the results grid from its refusals to its final outcome, whichever grating
 * supplies the points. Limits of grid and memory are checked before anything runs, and the
 * settings are copied into a plan that the points draw on. Each point is solved into its own
 * PointOutput and then written to its row, and that same step updates the field-file mode, the
 * counters in RunResult and the message log. After the points the field file is closed while the
 * arrays still exist, and the outcome is settled from those counters and messages.
 */
#include "runs/sweep/SweepSteps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <map>
#include <new>
#include <string_view>
#include <utility>

#include "kit/grid/CellRange.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/PointRunner.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/RunFields.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweep {

namespace {

// CellNumber reads this text as 0, so an order column that holds nothing else counts as empty and
// is removed after the run.
constexpr const char* kNan = "NAN";
constexpr const char* kRunErrorCaption = "RUN Error";

std::string NumberText(const char* fmt, double v) {
  return std::isfinite(v) ? kit::FormatNumber(fmt, v) : std::string(kNan);
}

// Whether a cell's text reads as a number above 0 (texts that are no numbers read 0).
double CellNumber(std::string_view text) {
  // StrToD needs a terminated string, which a view need not be, hence the copy.
  std::string s(text);
  const char* end = nullptr;
  const double v = kit::StrToD(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

std::string CountText(int n) {
  // " %i " without printf.
  char buf[16];
  buf[0] = ' ';
  // An int takes at most 11 characters, so the buffer holds it with both blanks: 7 becomes a 7
  // between two blanks. std::to_chars writes no terminator, so the end pointer gives the length.
  char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, n).ptr;
  *end++ = ' ';
  return std::string(buf, end);
}

std::string ValueText(double v) { return kit::FormatNumber(" %f ", v); }

std::uint64_t MaxRunCount() { return static_cast<std::uint64_t>(kit::kGridMaxRows); }

int RemoveEmptyOrderColumns(CFormResultsListWnd& grid, const RunColumns& c, int nRows) {
  const int N = c.N;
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
  // T and R are judged separately: an order can lose its T and t columns and keep R and r. An
  // angle column has no say of its own; it goes with its efficiency column.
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
  // The T and R finds are mixed, so they are sorted to bring neighbours together. With N = 3,
  // eight swept columns and T orders 1 and 2 empty, the list is 5, 6, 21, 22: columns 21 to 22 go
  // first, then 5 to 6.
  std::sort(remove.begin(), remove.end());
  int removed = 0;
  for (std::size_t i = remove.size(); i > 0;) {
    // A run of consecutive columns goes in one step.
    std::size_t first = i - 1;
    while (first > 0 && remove[first - 1] == remove[first] - 1) --first;
    // A run of columns that reaches past the grid's last column is skipped whole and not counted.
    if (remove[i - 1] <= grid.GetColCount()) {
      grid.RemoveColumns(remove[first], remove[i - 1]);
      removed += remove[i - 1] - remove[first] + 1;
    }
    i = first;
  }
  return removed;
}

// ---------------------------------------------------------------------------------
// The refusals before anything runs

std::optional<std::string> RefuseRun(const RunDemand& d) {
  if (d.nPoints > MaxRunCount())
    return "Too many points: the results grid holds at most " + std::to_string(MaxRunCount()) +
           " rows";
  if (d.nColumns > kit::kGridMaxCols)
    return kit::Format("Too many orders: %i orders need %lli columns, the results grid "
                       "holds at most %i",
                       d.nMaxOrder, static_cast<long long>(d.nColumns), kit::kGridMaxCols);
  // Only one set of arrays has to fit, since AffordableThreads lowers the thread count to what the
  // memory holds. A set exactly as large as the open memory passes.
  if (d.nOpenMemory >= 0 && d.nWorkBytes > d.nOpenMemory)
    return "Not enough memory for ORDERS = " + std::to_string(d.nMaxOrder) +
           ": Required memory: " + FormatBytes(d.nWorkBytes) + " bytes, Open memory: " +
           FormatBytes(d.nOpenMemory) + " bytes";
  return std::nullopt;
}

// With 8 threads requested, 100 points, 1000 bytes open and 300 bytes a set, the answer is 3. The
// result never exceeds the request (or 1), so the cast back to int loses nothing.
int AffordableThreads(int nRequested, const RunDemand& d) {
  __int128 n = std::max(nRequested, 1);
  n = std::min<__int128>(n, static_cast<__int128>(std::max<std::uint64_t>(d.nPoints, 1)));
  if (d.nOpenMemory >= 0 && d.nWorkBytes > 0)
    n = std::min<__int128>(n, std::max<__int128>(d.nOpenMemory / d.nWorkBytes, 1));
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------------
// The steps around the points

void TakeRunSettings(RunPlan& plan, const CNimbrelV50Doc& doc, const RunOptions& options,
                     int nMaxConcurrent, const RunDemand& demand) {
  // The plan's cols and ranges must be set before this call. The flags are cut to the swept
  // columns the rows have, so that flag v belongs to column Var(v) when WriteSweptValues reads
  // them.
  const auto nVars = static_cast<std::ptrdiff_t>(std::min(plan.cols.nVars, kVarCount));
  plan.varied.assign(plan.ranges.bVaried.begin(), plan.ranges.bVaried.begin() + nVars);
  plan.f = doc.m_dUnitFactor;
  plan.dDocLambda = doc.m_dWavelength;
  plan.nMethod = doc.m_nMethod;
  plan.nOrderSign = doc.m_nOrderSign;
  plan.dRelError = doc.m_dRelError;
  plan.dMaxThickness = doc.m_dMaxThickness;
  plan.superstrate = doc.m_propSuperstrate;
  plan.substrate = doc.m_propSubstrate;
  plan.nFieldMode = options.nFieldFileMode;
  plan.strFieldFile = options.strFieldFile;
  plan.nThreads = RunThreads(options, nMaxConcurrent, demand);
}

int RunThreads(const RunOptions& options, int nMaxConcurrent, const RunDemand& demand) {
  int threads = std::min(SweepThreadCount(options.nThreads), nMaxConcurrent);
  // A point's mode, 2 or 1, depends on whether an earlier point was solved (FieldModeAfter), so
  // points computed side by side could not know theirs.
  if (options.nFieldFileMode > 0) threads = 1;
  return AffordableThreads(threads, demand);
}

void FillPointArgs(Solve1DArgs& a, const RunPlan& plan, const SweepPoint& at, double dTheta) {
  const double dLambda = at.real[kLambda];
  // The indices are evaluated anew for the wavelength of this point; the document's own wavelength
  // is passed along beside it.
  const BoundaryMedia media =
      EvaluateMedia(g_materials, plan.superstrate, plan.substrate, dLambda, plan.dDocLambda);
  a.nFieldMode = plan.nFieldMode;
  a.strFieldFile = plan.strFieldFile;
  a.nMethod = plan.nMethod;
  a.dTheta = -dTheta;
  a.dPhi = at.real[kPhi];
  a.dAlpha = at.real[kAlpha];
  a.dBeta = at.real[kBeta];
  a.dLambda = dLambda;
  a.dSuperN = media.dSuperN;
  a.dSubN = media.dSubN;
  a.dSubK = media.dSubK;
  a.dPeriod = at.real[kPeriod];
  a.dRelError = plan.dRelError;
  a.dMaxThickness = plan.dMaxThickness;
}

// The order must match the names in RunHeader, because WriteSweptValues puts text v under Var(v).
// Theta appears with the sign the sweep gave it, not negated as for the solver. Lengths are
// multiplied by plan.f: 0.5 with f = 1000 shows as 500. The eighth name, Orders, has no text here.
std::vector<std::string> SweptTexts(const RunPlan& plan, const SweepPoint& at, double dTheta,
                                    double dDepth) {
  return {ValueText(at.real[kLambda] * plan.f), ValueText(dTheta),
          ValueText(at.real[kPhi]),             ValueText(at.real[kAlpha]),
          ValueText(at.real[kBeta]),            ValueText(dDepth * plan.f),
          ValueText(at.real[kPeriod] * plan.f)};
}

void RefuseRun(RunResult& res, const std::string& text) {
  kit::MessageBox(text, kRunErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
  res.outcome = RunOutcome::Refused;
  res.strMessage = text;
}

bool AllocateRunArrays(const std::function<void()>& alloc, const std::function<void()>& release,
                       int nMaxOrder, RunResult& res) {
  // std::bad_alloc derives from std::exception, so its handler has to come first; only there can
  // the message name the order count.
  try {
    alloc();
    return true;
  } catch (const std::bad_alloc&) {
    res.strMessage = "allocation failure of the work arrays for ORDERS = " + std::to_string(nMaxOrder);
  } catch (const std::exception& e) {
    res.strMessage = e.what();
  }
  // Released before the message box opens, so a partly finished allocation is not held while the
  // box waits for the user.
  release();
  res.outcome = RunOutcome::Failed;
  kit::MessageBox(res.strMessage, kNimbrelErrorCaption, kit::MB_OK | kit::MB_ICONSTOP);
  return false;
}

std::vector<std::string> RunHeader(const RunColumns& cols,
                                   const std::function<std::string(int j, char cSuffix)>& label,
                                   const std::vector<std::string>& lead) {
  // Element 0 stands for the row-number column, which makes an element's index its grid column.
  std::vector<std::string> header(static_cast<std::size_t>(cols.Count()) + 1);
  auto at = [&](int col) -> std::string& { return header[static_cast<std::size_t>(col)]; };
  for (int q = 1; q <= cols.nLead && q <= static_cast<int>(lead.size()); ++q)
    at(cols.Lead(q)) = lead[static_cast<std::size_t>(q - 1)];
  for (int j = 1; j <= cols.N; ++j) {
    at(cols.R(j)) = label(j, 'R');
    at(cols.T(j)) = label(j, 'T');
    at(cols.r(j)) = label(j, 'r');
    at(cols.t(j)) = label(j, 't');
  }
  at(cols.SumR()) = "SumR";
  at(cols.SumT()) = "SumT";
  at(cols.Total()) = "Total";
  // These texts also serve as keys: KeepRowsUnderHeaders matches old columns to new ones by header
  // text, so cells shown under a name that changes here would be emptied at the next run. The
  // order is that of the swept values.
  static const char* const kVarNames[] = {"lambda", "theta",  "phi",    "alpha",
                                          "beta",   "Tdepth", "Period", "Orders"};
  for (int v = 0; v < cols.nVars && v < kVarCount; ++v) at(cols.Var(v)) = kVarNames[v];
  return header;
}

// Builds a map from old to new columns out of the grid's present header row, then moves the cells
// row by row. With old headers A, B, C and new ones B, C, D the map is 0, 1, 2: A's cells are
// emptied, B's and C's move one column to the left, and D starts empty.
void KeepRowsUnderHeaders(CFormResultsListWnd& grid, const std::vector<std::string>& header) {
  const int newCols = static_cast<int>(header.size()) - 1;
  const int oldCols = grid.GetColCount();
  // Where each present column's cells go: the k-th column of a header text to the k-th
  // column of that text in the new header; 0 where the new header has none.
  std::map<std::string_view, std::deque<int>> columnsOf;
  for (int c = 1; c <= newCols; ++c)
    if (!header[static_cast<std::size_t>(c)].empty())
      columnsOf[header[static_cast<std::size_t>(c)]].push_back(c);
  std::vector<int> to(static_cast<std::size_t>(std::max(oldCols, 0)) + 1, 0);
  bool bInPlace = true;
  for (int c = 1; c <= oldCols; ++c) {
    const auto it = columnsOf.find(grid.CellTextView(0, c));
    if (it != columnsOf.end() && !it->second.empty()) {
      // Each target is handed out once, so two columns with the same header text cannot end up in
      // one.
      to[static_cast<std::size_t>(c)] = it->second.front();
      it->second.pop_front();
    }
    bInPlace = bInPlace && to[static_cast<std::size_t>(c)] == c;
  }
  if (!bInPlace) {
    // Wide enough for both layouts while cells move, so that neither an old column nor a new one
    // is missing.
    grid.SetColCount(std::max(oldCols, newCols));
    kit::GridBatch batch(grid);
    // A row is read and emptied completely before anything is written back. Moving cell by cell
    // would overwrite a cell not yet read, for instance when two columns change places.
    std::vector<std::pair<int, std::string>> kept;
    for (int row = 1; row <= grid.GetRowCount(); ++row) {
      kept.clear();
      for (int c = 1; c <= oldCols; ++c) {
        if (!grid.HasCellText(row, c)) continue;
        if (to[static_cast<std::size_t>(c)] > 0)
          kept.emplace_back(to[static_cast<std::size_t>(c)], grid.GetCellText(row, c));
        grid.SetCellText(row, c, "");
      }
      // A row number with nothing beside it labels nothing.
      if (kept.empty() && grid.HasCellText(row, 0)) grid.SetCellText(row, 0, "");
      for (const auto& [c, text] : kept) grid.SetCellText(row, c, text);
    }
  }
  // Nothing filled is cut off here. Columns beyond the new header were emptied above, and when
  // every column stayed in place there are none, since no column maps beyond newCols.
  grid.SetColCount(newCols);
}

void BeginRunGrid(CFormResultsListWnd& grid, const RunColumns& cols, int nRows,
                  const std::function<std::string(int j, char cSuffix)>& label,
                  const std::vector<std::string>& lead) {
  const std::vector<std::string> header = RunHeader(cols, label, lead);
  grid.NoteUserColumnWidths();
  // Recording stays off during the run, until EndRunGrid switches it on again.
  grid.EnableUndo(false);
  // The rows are set first, so that only rows the run keeps are moved.
  grid.SetRowCount(nRows);
  // This reads the old header texts from row 0, so the new header may only be written afterwards.
  KeepRowsUnderHeaders(grid, header);
  kit::GridBatch batch(grid);
  for (int c = 1; c <= cols.Count(); ++c) grid.SetCellText(0, c, header[static_cast<std::size_t>(c)]);
}

PointsOutcome RunPointsReported(const std::function<bool()>& runPoints) {
  PointsOutcome out;
  {
    // The inner scope ends the wait cursor before a failure's message box opens.
    kit::WaitCursor wait;
    // A request left over from before would otherwise stop this run at its first point.
    SetSolverStopRequested(false);
    try {
      out.bStopped = runPoints();
    } catch (const std::bad_alloc&) {
      out.bFailed = true;
      out.strMessage = "allocation failure during the run";
    } catch (const std::exception& e) {
      out.bFailed = true;
      out.strMessage = e.what();
    }
  }
  SetSolverStopRequested(false);
  if (out.bFailed) kit::MessageBox(out.strMessage, kNimbrelErrorCaption, kit::MB_OK | kit::MB_ICONSTOP);
  return out;
}

RunHooks PointHooks(const RunHooks& hooks) {
  RunHooks points = hooks;
  // The lambda holds its own copy of the view's hook, so it does not depend on the lifetime of the
  // argument. A null hook counts as not raised.
  points.stopRequested = [stop = hooks.stopRequested] {
    return (stop && stop()) || SolverStopRequested();
  };
  return points;
}

void CloseFieldFile(int nCols, const std::function<void(CEffTable& eff)>& close,
                    runs::CSolverMessageLog& messages) {
  CEffTable eff(nCols);
  // Declared outside the try block, so that messages given before an exception are still taken and
  // shown.
  SolverMessageCapture capture;
  try {
    close(eff);
  } catch (const std::exception&) {
    // Closing computes nothing; there is nothing to report.
  }
  messages.Show(capture.Take());
}

void EndPoints(const PointsOutcome& points, int nFieldMode, int nCols,
               const std::function<void(CEffTable& eff)>& close,
               const std::function<void()>& release, runs::CSolverMessageLog& messages,
               const RunHooks& hooks, RunResult& res) {
  if (points.bFailed) res.strMessage = points.strMessage;
  // This also happens after a stop or a failure. It has to precede release, because the closing
  // call goes through the solver and its workspace, and SetRunOutcome, so that a file error
  // reported on closing still counts.
  if (nFieldMode > 0) CloseFieldFile(nCols, close, messages);
  SetSolverStopRequested(false);
  if (hooks.progress) hooks.progress(-1);
  if (hooks.status) hooks.status("");
  release();
  SetRunOutcome(points.bFailed, points.bStopped, messages, res);
}

void SetRunOutcome(bool bFailed, bool bStopped, const runs::CSolverMessageLog& messages,
                   RunResult& res) {
  // A failure outranks a stop.
  res.outcome = bFailed ? RunOutcome::Failed : bStopped ? RunOutcome::Stopped : RunOutcome::Completed;
  // Five rows with five failures make the run Failed; with four it stays Completed. A stopped run
  // is not judged this way, nor is one without a completed row.
  if (res.outcome == RunOutcome::Completed && res.nRowsCompleted > 0 &&
      res.nSolverFailures >= res.nRowsCompleted) {
    res.outcome = RunOutcome::Failed;
    res.strMessage = kNoPointComputed;
  }
  const std::string fieldFailure = messages.FieldFileFailure();
  // This turns a Stopped run into a Failed one too. A run that has failed already keeps its first
  // message.
  if (!fieldFailure.empty() && res.outcome != RunOutcome::Failed) {
    res.outcome = RunOutcome::Failed;
    res.strMessage = fieldFailure;
  }
}

void EndRunGrid(CFormResultsListWnd& grid, const RunColumns& cols) {
  // Rows the run did not reach hold nothing, or an earlier run's cells: those keep
  // their columns too.
  RemoveEmptyOrderColumns(grid, cols, grid.GetRowCount());
  // Switched on after the removal, so that removing the columns is not recorded as an undo step.
  grid.EnableUndo(true);
}

// ---------------------------------------------------------------------------------
// One point on its way

void PointOutput::Reset(int nCols) {
  // A table of the right width is used again, which spares an allocation for each point.
  if (!eff || eff->Cols() != nCols) eff = std::make_unique<CEffTable>(nCols);
  eff->ClearColumns(nCols);
  // An rc of 0 alone does not mean that there are results; until the solver call, bSolved says
  // that there are none.
  rc = 0;
  bSolved = false;
  bStoppedInSolver = false;
  messages.clear();
}

std::size_t PointOutput::HeapBytes() const {
  std::size_t n = TextBytes(swept) + messages.capacity() * sizeof(SolverMessage);
  for (const SolverMessage& m : messages) n += m.text.capacity() + m.caption.capacity();
  if (eff) n += sizeof(CEffTable) + eff->HeapBytes();
  return n;
}

// Capacities are counted, not lengths, since they are what is allocated. A text short enough to
// sit inside its std::string object is counted as well, so the sum tends to err high.
std::size_t TextBytes(const std::vector<std::string>& texts) {
  std::size_t n = texts.capacity() * sizeof(std::string);
  for (const std::string& t : texts) n += t.capacity();
  return n;
}

void TakeSolverCall(PointOutput& out, const std::function<int()>& call) {
  SolverMessageCapture capture;
  out.rc = call();
  // Set before the finite check below, which changes rc but not this flag: the solver returned
  // normally, so the next point appends to the field file.
  out.bSolved = out.rc == 0;
  // A call that the stop request broke off has no results.
  out.bStoppedInSolver = out.rc == kSolverStopped || (out.rc != 0 && SolverStopRequested());
  out.messages = capture.Take();
  if (out.rc != 0 || !out.eff) return;
  const CEffTable& eff = *out.eff;
  // Only R, T and their sums are checked. Angles that are not finite do not fail the point;
  // WritePointResults shows them as NAN. The first bad value ends the scan, so the message is
  // added once.
  for (int row = 1; row <= 2; ++row)
    for (int j = 1; j <= eff.Cols(); ++j)
      if (!std::isfinite(eff[row][j])) {
        out.rc = kResultsNotFinite;
        out.messages.push_back({kResultsNotFiniteMessage, kNimbrelErrorCaption});
        return;
      }
}

void SolverPoint::TakeLayers(const CLayerVector1D& vec, int nOrder, int nCols) {
  // The point gets its own copy, so the run's vector may change for the next point while a worker
  // still reads this one. The extra element is there because the vector is 1-based and element 0
  // is copied too.
  layerVec.assign(vec.Data(), vec.Data() + vec.AllocatedSize() + 1);
  args.nOrder = nOrder;
  args.nLayers = vec.LayerCount();
  // The pointer goes into this point's own layerVec and holds until that is assigned again. Moving
  // the point keeps it valid, since a moved std::vector hands over its buffer.
  args.pLayerVec = layerVec.data();
  Reset(nCols);
}

void SolverPoint::Prepare(const CLayerVector1D& vec, const Solve1DArgs& run, double dTheta,
                          double dPhi, double dAlpha, double dBeta, double dLambda, double dPeriod,
                          const BoundaryMedia& media, int nOrder, int nCols) {
  // This also copies the order count and layer pointer of run, which TakeLayers replaces at the
  // end.
  args = run;
  args.dTheta = -dTheta;
  args.dPhi = dPhi;
  args.dAlpha = dAlpha;
  args.dBeta = dBeta;
  args.dLambda = dLambda;
  args.dSuperN = media.dSuperN;
  args.dSubN = media.dSubN;
  args.dSubK = media.dSubK;
  args.dPeriod = dPeriod;
  TakeLayers(vec, nOrder, nCols);
}

// With sign 1, k = 2 is labelled -2 for method 0 and 2 for the other methods.
int OrderLabelNumber(int k, int nOrderSign, int nMethod) {
  const int v = nMethod == 0 ? 1 : -1;
  return -k * nOrderSign * v;
}

std::string OrderLabel(int nNumber, char cSuffix) {
  std::string s = CountText(nNumber);
  // The suffix goes before the closing blank, directly behind the number.
  s.insert(s.size() - 1, 1, cSuffix);
  return s;
}

// Column j stands for k = j - M - 1. With M = 2, sign 1 and method 0, columns 1 to 5 are labelled
// 2, 1, 0, -1, -2. The values are captured by copy, so the function may outlive this call.
std::function<std::string(int j, char cSuffix)> OrderLabels1D(int M, int nOrderSign, int nMethod) {
  return [=](int j, char cSuffix) {
    return OrderLabel(OrderLabelNumber(j - M - 1, nOrderSign, nMethod), cSuffix);
  };
}

// A failed point that was not broken off still counts as Results, and its row shows NAN. Points
// beyond the stopped one get a full row or none at all, never swept values alone.
PointRow PointRowFor(const PointOutput& out, PointState state) {
  if (state == PointState::AfterStop)
    return out.bStoppedInSolver ? PointRow::Untouched : PointRow::Results;
  if (state == PointState::Computed && !out.bStoppedInSolver) return PointRow::Results;
  return PointRow::SweptOnly;
}

bool FinishPointRow(RowWriter& w, PointOutput& out, PointState state, bool bGain,
                    const std::function<void(CEffTable&)>& beforeWrite,
                    const std::function<void(int row, bool bResults)>& ownCells) {
  const int row = static_cast<int>(out.nIndex) + 1;
  const PointRow kind = PointRowFor(out, state);
  if (kind == PointRow::Untouched) return false;
  const bool bResults = kind == PointRow::Results;
  {
    kit::GridBatch batch(w.grid);
    // No result of an earlier run stays beside this point's values.
    if (!bResults) ClearRows(w.grid, row, row);
    WriteSweptValues(w.grid, w.cols, row, out.swept, w.varied);
    if (bResults) {
      // A failed solve may have left the table unfilled, so beforeWrite is not shown it.
      if (out.rc == 0 && beforeWrite) beforeWrite(*out.eff);
      WritePointResults(w.grid, w.cols, row, *out.eff, out.rc, bGain, w.formats);
    }
    if (ownCells) ownCells(row, bResults);
  }
  // The stopped point leaves before the counters and the log are touched: it is not a completed
  // row, and its messages are not shown.
  if (state == PointState::NotComputed || out.bStoppedInSolver) return false;
  // Must happen before the next point is prepared, which takes its mode from here.
  w.nFieldMode = FieldModeAfter(w.nFieldMode, out);
  if (bResults) {
    ++w.res.nRowsCompleted;
    if (out.rc != 0) ++w.res.nSolverFailures;
  }
  w.messages.Show(out.messages);
  return true;
}

// ---------------------------------------------------------------------------------
// One point's row

void WritePointResults(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                       const CEffTable& eff, int rc, bool bGain, const ResultFormats& formats) {
  const int N = cols.N;
  if (rc != 0) {
    // R, SumR, T, SumT and the total lie side by side, so one loop covers them. The r and t blocks
    // follow the swept values, which must stay, and need their own loop: with N = 3 and eight
    // swept columns, 1 to 9 here and 18 to 23 below.
    for (int c = cols.R(1); c <= cols.Total(); ++c) grid.SetCellText(row, c, kNan);
    for (int j = 1; j <= N; ++j) {
      grid.SetCellText(row, cols.r(j), kNan);
      grid.SetCellText(row, cols.t(j), kNan);
    }
    return;
  }
  // The limit lies slightly above 1: 1.00005 is written as a number, while 1.0002 becomes NAN
  // unless bGain is set. The TracePro rule comes first and ignores bGain.
  auto efficiency = [&](double v) {
    if (formats.bTracePro) {
      if (!std::isfinite(v) || v > 1.0001 || v < 0) return std::string("1.0001");
      return kit::FormatNumber("%1.15g", v);
    }
    if (!std::isfinite(v)) return std::string(kNan);
    if ((v > 1.0001 || v < 0) && !bGain) return std::string(kNan);
    return kit::FormatNumber(formats.efficiency, v);
  };
  // One step past N reaches the sums, since R(N + 1) is SumR() and T(N + 1) is SumT(), and table
  // column N + 1 holds them.
  for (int j = 1; j <= N + 1; ++j) {
    grid.SetCellText(row, cols.R(j), efficiency(eff[1][j]));
    grid.SetCellText(row, cols.T(j), efficiency(eff[2][j]));
  }
  for (int j = 1; j <= N; ++j) {
    grid.SetCellText(row, cols.r(j), NumberText(formats.angle, eff[3][j]));
    grid.SetCellText(row, cols.t(j), NumberText(formats.angle, eff[4][j]));
  }
  // Added from the table's values, not the rounded texts, and without the range rule: the total
  // can be a number where a sum shows NAN.
  grid.SetCellText(row, cols.Total(), NumberText("%1.12g", eff[1][N + 1] + eff[2][N + 1]));
}

void WriteSweptValues(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                      const std::vector<std::string>& texts, const std::vector<bool>& varied) {
  grid.SetCellText(row, 0, CountText(row));
  for (std::size_t v = 0; v < texts.size(); ++v) {
    grid.SetCellText(row, cols.Var(static_cast<int>(v)), texts[v]);
    // Each varied value overwrites the one before, so the last in column order labels the row:
    // with lambda and phi swept, column 0 shows phi.
    if (v < varied.size() && varied[v]) grid.SetCellText(row, 0, texts[v]);
  }
}

void ClearRows(CFormResultsListWnd& grid, int first, int last) {
  // Row 0 is the header and stays out of reach. A range that lies wholly outside the grid empties
  // nothing.
  first = std::max(first, 1);
  last = std::min(last, grid.GetRowCount());
  const int cols = grid.GetColCount();
  kit::GridBatch batch(grid);
  for (int row = first; row <= last; ++row)
    for (int col = 0; col <= cols; ++col)
      if (grid.HasCellText(row, col)) grid.SetCellText(row, col, "");
}

}  // namespace sweep
