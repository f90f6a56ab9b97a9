// What every sweep of the results grid shares (the Run tab's, and those of the crossed
// gratings and of the grid listing): the outcome of a run, the refusals before anything
// runs, and the writing of one point's row, for a layout of columns given by the sweep.
//
// A row: column 0 the point's number (or the innermost swept value), then the R block
// of N orders and its sum, the T block and its sum, the total, the swept values, the
// r block and the t block. The points themselves are visited by RunPoints
// (PointRunner.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "materials/RefractiveIndexProp.h"
#include "runs/SolverMessages.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/PointRunner.h"
#include "runs/sweep/SweepRanges.h"
#include "runs/sweep/SweepSolver.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/Efficiencies.h"

class CFormResultsListWnd;
class CNimbrelV50Doc;

namespace sweep {


enum class RunOutcome {
  Refused,    // not started (message shown); grid untouched
  Completed,  // every point ran
  Stopped,    // the stop request ended it
  Failed,     // an error ended it (message shown), or no point could be computed
              // (kNoPointComputed; the points' own messages were shown)
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Refused;
  int nRunCount = 0;       // points counted (rows of the grid)
  int nRowsCompleted = 0;  // rows that received results (after a stop, also those of
                           // points the workers computed beyond the stopped one)
  int nSolverFailures = 0; // points at which the solver reported a failure
  std::string strMessage;  // the message shown for Refused and Failed
  bool bTracePro = false;  // a TracePro pass: no column removal, undo left off
  int nThreads = 0;        // threads that computed the points
};

// The largest number of points a run may have: the rows of the results grid.
std::uint64_t MaxRunCount();

// " %i " and " %f ": a count and a swept value as the rows show them.
std::string CountText(int n);
std::string ValueText(double v);

// The columns of a sweep's rows: nLead columns of the sweep's own (the grid listing's
// cell list), the R block with its sum, the T block with its sum, the total, the swept
// values, then the r and t blocks; N orders per block.
struct RunColumns {
  int N;
  int nVars;  // swept-value columns
  int nLead;  // columns 1..nLead before the R block
  RunColumns(int nOrdersPerBlock, int nSweptColumns, int nLeadColumns = 0)
      : N(nOrdersPerBlock), nVars(nSweptColumns), nLead(nLeadColumns) {}
  // The Run tab's layout for M: N = 2M + 1, eight swept values.
  static RunColumns For1D(int M) { return RunColumns(2 * M + 1, kVarCount); }
  int Lead(int q) const { return q; }                      // q = 1..nLead
  int R(int j) const { return nLead + j; }                 // order column j = 1..N
  int SumR() const { return nLead + N + 1; }
  int T(int j) const { return nLead + N + 1 + j; }
  int SumT() const { return nLead + 2 * N + 2; }
  int Total() const { return nLead + 2 * N + 3; }
  int Var(int v) const { return nLead + 2 * N + 4 + v; }   // v: loop index 0..nVars-1
  int r(int j) const { return nLead + 2 * N + 3 + nVars + j; }
  int t(int j) const { return nLead + 3 * N + 3 + nVars + j; }
  int Count() const { return nLead + 4 * N + 3 + nVars; }
};

// ---- the refusals before anything runs ------------------------------------------------
// What a sweep needs of the machine and the grid.
struct RunDemand {
  std::uint64_t nPoints = 0;     // rows of the grid
  std::int64_t nColumns = 0;     // columns of the grid
  int nMaxOrder = 0;             // M, for the messages
  __int128 nWorkBytes = 0;       // one set of work arrays
  std::int64_t nOpenMemory = -1; // bytes available; -1: unknown (no memory refusal)
};
// The message that refuses a run that cannot start (more points than the grid has
// rows, more columns than it has, work arrays larger than the open memory); nothing
// when it can. Shown under "RUN Error" by the caller.
std::optional<std::string> RefuseRun(const RunDemand& demand);
// How many threads the run may use: at most nRequested and nPoints, and as many sets
// of work arrays as the open memory holds (at least 1).
int AffordableThreads(int nRequested, const RunDemand& demand);

// What the view keeps and passes to a run.
struct RunOptions {
  bool bLittrow = false;           // the Run tab's "1st order Littrow constraint" option
  int nFieldFileMode = 0;          // 2 when a field file is requested; 0 after every run
  std::string strFieldFile = "default.txt";
  std::int64_t nOpenMemory = -1;   // bytes the work arrays may take; -1: ask the system
  int nThreads = 0;                // threads computing points; 0: one per core
};

// What a sweep takes from the document and the view when it starts, so that edits and
// commands reachable while the run drains the queue cannot change it; each sweep's plan
// adds its grating.
struct RunPlan {
  SweepRanges ranges;
  SweepPoints points;
  std::uint64_t nCount = 0;
  int M = 0;               // the largest order count
  int nPrecision = 0;
  int nThreads = 1;
  RunColumns cols = RunColumns(1, 0);
  std::vector<bool> varied;  // the swept variables, in column order
  double f = 1.0;          // the unit factor
  double dDocLambda = 1.0;
  int nMethod = 0;
  int nOrderSign = 1;
  double dRelError = 0.001;
  double dMaxThickness = 0.7;
  CRefractiveIndexProp superstrate, substrate;
  // Changing during the run (on the run's thread).
  int nFieldMode = 0;
  std::string strFieldFile;
  runs::CSolverMessageLog messages;
};
// The threads of a run: at most nRequested (options.nThreads; 0: one per core) and
// nMaxConcurrent, one when a field file is written (the solver writes it point after
// point), and no more than the open memory of demand holds.
int RunThreads(const RunOptions& options, int nMaxConcurrent, const RunDemand& demand);

// Fills the settings of plan that every sweep takes alike (unit factor, wavelength,
// method, order sign, controls, boundary media, field-file request, the varied flags of
// the cols.nVars swept columns) and the threads (RunThreads).
void TakeRunSettings(RunPlan& plan, const CNimbrelV50Doc& doc, const RunOptions& options,
                     int nMaxConcurrent, const RunDemand& demand);

// The arguments of a point's solver call that every sweep fills alike: the field-file
// request, the method, theta (negated: the angle of incidence is passed so), phi, alpha,
// beta, the wavelength and the X period of at (the swept values; theta as dTheta, the
// Run tab's Littrow angle), the boundary media (evaluated at the point by the caller,
// EvaluateMedia) and the controls. The order count and the layers are the caller's.
void FillPointArgs(Solve1DArgs& a, const RunPlan& plan, const SweepPoint& at, double dTheta);
// The texts of a point's seven real swept values (" %f "; lengths in display units):
// theta as dTheta, the total depth as dDepth (the swept one, or the layers' sum).
std::vector<std::string> SweptTexts(const RunPlan& plan, const SweepPoint& at, double dTheta,
                                    double dDepth);

// ---- the steps around the points ------------------------------------------------------

// Shows a refusal under "RUN Error" and records it in res (Refused).
void RefuseRun(RunResult& res, const std::string& text);

// Allocates the run's work arrays with alloc; when that throws, calls release, shows the
// failure under "NIMBREL ERROR", records it in res (Failed) and returns false.
bool AllocateRunArrays(const std::function<void()>& alloc, const std::function<void()>& release,
                       int nMaxOrder, RunResult& res);

// The header row of a run's columns 1..cols.Count() (element 0 empty): lead[q - 1] for
// lead column q (empty beyond the list), the four labels of order column j
// (label(j, 'R'), 'T', 'r', 't'), "SumR", "SumT", "Total" and the names of the swept
// values ("lambda", "theta", "phi", "alpha", "beta", "Tdepth", "Period", "Orders", the
// first cols.nVars of them).
std::vector<std::string> RunHeader(const RunColumns& cols,
                                   const std::function<std::string(int j, char cSuffix)>& label,
                                   const std::vector<std::string>& lead = {});
// Gives the grid the columns of header (element c: column c's header text), keeping what
// rows 1.. hold under their headers: each cell moves to the column whose new header is
// the text its own column's header has now (the k-th column of a text to the k-th),
// a cell whose header text the new header lacks is emptied, and so is the row number of
// a row that keeps no other cell. The header row itself is left to the caller.
void KeepRowsUnderHeaders(CFormResultsListWnd& grid, const std::vector<std::string>& header);
// Prepares the grid for a run of nRows points: undo recording off, nRows rows, the
// columns of RunHeader(cols, label, lead) with what the rows held before kept under
// their headers (KeepRowsUnderHeaders: the rows a run does not reach keep an earlier
// run's cells where they were shown, never under another header), and that header row.
void BeginRunGrid(CFormResultsListWnd& grid, const RunColumns& cols, int nRows,
                  const std::function<std::string(int j, char cSuffix)>& label,
                  const std::vector<std::string>& lead = {});

// How the points of a run ended (the message: "NIMBREL ERROR", kNimbrelErrorCaption of
// RunFields.h).
struct PointsOutcome {
  bool bStopped = false;
  bool bFailed = false;
  std::string strMessage;  // of a failure, shown under "NIMBREL ERROR"
};
// Runs the points (runPoints returns whether they stopped early) under the wait cursor
// with the solver's stop request cleared before and after; an exception ends the run
// with its message shown under "NIMBREL ERROR".
PointsOutcome RunPointsReported(const std::function<bool()>& runPoints);
// The hooks of a run's points: those of the view, whose stop request is also the
// solver's (which STOP raises with the view's, and which a worker may see first), so
// that no point is handed out once either is up.
RunHooks PointHooks(const RunHooks& hooks);

// After the points: when a field file was written (nFieldMode > 0) the closing call
// (close: the solver called with mode -1 into a table of nCols columns), its messages
// shown through messages; then the stop request cleared, the progress bar and the status
// text reset, the arrays released and res.outcome set from points (SetRunOutcome).
void EndPoints(const PointsOutcome& points, int nFieldMode, int nCols,
               const std::function<void(CEffTable& eff)>& close,
               const std::function<void()>& release, runs::CSolverMessageLog& messages,
               const RunHooks& hooks, RunResult& res);

// The outcome of a run that went through its points: Failed when bFailed, Stopped when
// bStopped, else Completed. A run that reached its end although the solver failed at
// every point it computed (refused arguments, or results that are no numbers) has failed
// too, with kNoPointComputed as its message (the points' own messages were shown; this
// one is not shown again). So has a run whose field file could not be opened or not be
// written completely (the error shown through messages), with that message, unless it
// failed already.
inline constexpr const char* kNoPointComputed = "No point of the run could be computed.";
void SetRunOutcome(bool bFailed, bool bStopped, const runs::CSolverMessageLog& messages,
                   RunResult& res);
// The end of a run: removes the order columns empty in every row (those the run wrote,
// and those it did not reach, which may hold an earlier run's cells) and switches undo
// recording back on.
void EndRunGrid(CFormResultsListWnd& grid, const RunColumns& cols);


// How a sweep writes its results: number formats and the out-of-range rule.
struct ResultFormats {
  const char* efficiency = "%1.9g";  // R, T and the sums
  const char* angle = "%4.13g";      // r and t
  bool bTracePro = false;            // "%1.15g", and "1.0001" for out-of-range values
};

// ---- one point on its way --------------------------------------------------------------
// What a sweep's point holds besides its solver arguments: its row's texts and, after
// the solver call, its results.
struct PointOutput {
  std::uint64_t nIndex = 0;        // 0-based; row nIndex + 1
  std::vector<std::string> swept;  // the texts of the swept-value columns
  std::unique_ptr<CEffTable> eff;
  int rc = 0;
  bool bSolved = false;            // the solver call returned its results (before the
                                   // finite check): its field-file block was written
  bool bStoppedInSolver = false;   // the stop request broke the call off
  std::vector<SolverMessage> messages;
  // Before the solver call: a zeroed table of nCols columns, no results yet.
  void Reset(int nCols);
  // What the table, the texts and the messages hold beyond the object itself.
  std::size_t HeapBytes() const;
};

// What a list of texts holds beyond the list object itself.
std::size_t TextBytes(const std::vector<std::string>& texts);

// What a point on its way holds (PointSteps::bytes): the object, its table, texts and
// messages, and its copy of the layer vector.
template <class Point>
std::size_t PointBytes(const Point& p) {
  return sizeof(Point) + p.HeapBytes() + p.layerVec.capacity() * sizeof(double);
}

// The field-file mode of the point after out: 2 (open the file, write its header) stays
// until a solver call has returned results, since the solver writes a call's block, and
// opens the file in the first such call, only when it computed the point: a point it
// refused leaves the file unopened for the next one. Then 1 (append).
inline int FieldModeAfter(int nFieldMode, const PointOutput& out) {
  return nFieldMode == 2 && out.bSolved ? 1 : nFieldMode;
}

// A point whose efficiencies (R, T and their sums) the solver returned as NaN or infinite
// values has failed like a point the solver refused: its rc becomes kResultsNotFinite and
// kResultsNotFiniteMessage, under "NIMBREL ERROR", joins its messages (shown once a run).
inline constexpr int kResultsNotFinite = -100;
inline constexpr const char* kResultsNotFiniteMessage =
    "The efficiencies of a point came out as no finite number (check the refractive indices "
    "and the lengths of the grating); its row holds NAN.";

// The solver call of a point (on any thread): its results, its messages, and whether
// the stop request broke it off; results that are no finite numbers make it a failed
// point (kResultsNotFinite).
void TakeSolverCall(PointOutput& out, const std::function<int()>& call);
template <class Args>
void ComputePointOutput(ISweepSolver<Args>& solver, const Args& args, PointOutput& out,
                        int nWorkspace) {
  TakeSolverCall(out, [&] { return solver.Solve(args, *out.eff, nWorkspace); });
}

// A 1-D grating's point: its own copy of the run's layer vector and its arguments.
struct SolverPoint : PointOutput {
  std::vector<double> layerVec;
  Solve1DArgs args;

  // Copies the run's layer vector into the point, points args at it (order count nOrder)
  // and readies a zeroed table of nCols columns.
  void TakeLayers(const CLayerVector1D& vec, int nOrder, int nCols);
  // Takes the run's controls from run and the point's values into the arguments (theta
  // as the point has it; the solver gets it negated), then the layers as TakeLayers.
  void Prepare(const CLayerVector1D& vec, const Solve1DArgs& run, double dTheta, double dPhi,
               double dAlpha, double dBeta, double dLambda, double dPeriod,
               const BoundaryMedia& media, int nOrder, int nCols);
  // The solver call (on any thread).
  void Compute(ISweepSolver<Solve1DArgs>& solver, int nWorkspace) {
    ComputePointOutput(solver, args, *this, nWorkspace);
  }
};

// The header texts of a 1-D sweep's order columns: " %iR " and so on, the label number
// of solver order index k (-M..M) being -k s v (s the order sign, v = +1 for the
// eigenvalue method and -1 for the integration methods).
std::string OrderLabel(int nNumber, char cSuffix);
int OrderLabelNumber(int k, int nOrderSign, int nMethod);
// The labels of order column j = 1..2M+1 (BeginRunGrid's label).
std::function<std::string(int j, char cSuffix)> OrderLabels1D(int M, int nOrderSign, int nMethod);

// The closing call of a field file into a table of nCols columns (close: the solver
// called with mode -1); its messages shown through messages, its errors ignored.
void CloseFieldFile(int nCols, const std::function<void(CEffTable& eff)>& close,
                    runs::CSolverMessageLog& messages);

// How a sweep's rows are written and what the finish of a point changes.
struct RowWriter {
  CFormResultsListWnd& grid;
  const RunColumns& cols;
  const std::vector<bool>& varied;  // the swept variables, in column order
  ResultFormats formats;
  int& nFieldMode;                  // FieldModeAfter each finished point
  runs::CSolverMessageLog& messages;
  RunResult& res;
};
// What the finish of a point does with its row.
enum class PointRow {
  Results,    // computed (its solver call returned, also with a failure: NAN): the row
              // gets its number, its swept values and its results
  SweptOnly,  // the point at which the run stopped (or whose compute threw): the row is
              // emptied, then gets its number and swept values
  Untouched,  // computed beyond the stopped point but broken off by the stop request:
              // the row keeps what it held
};
PointRow PointRowFor(const PointOutput& out, PointState state);
// The finish of a point in point order (and, after a stop, of the points computed beyond
// the stopped one): its row as PointRowFor says, the results after beforeWrite (may be
// null) has seen the table, then ownCells (may be null) writes the sweep's own cells of
// the row (bResults: the results were written). Returns false when the run ends there
// (the stopped point) and for an untouched row.
bool FinishPointRow(RowWriter& w, PointOutput& out, PointState state, bool bGain,
                    const std::function<void(CEffTable&)>& beforeWrite,
                    const std::function<void(int row, bool bResults)>& ownCells = nullptr);

// ---- one point's row --------------------------------------------------------------------
// Writes the results of a point into row: R, T and the sums from table rows 1 and 2
// (an efficiency above 1.0001 or below 0 as "NAN" unless bGain), r and t from rows 3
// and 4, the total. rc != 0 (the solver failed) writes "NAN" in every result cell.
void WritePointResults(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                       const CEffTable& eff, int rc, bool bGain, const ResultFormats& formats);
// Writes the point's number into column 0, then each swept value into its column and,
// when that variable is swept, into column 0 too.
void WriteSweptValues(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                      const std::vector<std::string>& texts, const std::vector<bool>& varied);
// Empties every cell of rows first..last (columns 0..ColCount()).
void ClearRows(CFormResultsListWnd& grid, int first, int last);

// Removes the columns of the orders whose T (then R) text reads as 0 in each of rows
// 1..nRows, with their t (r) columns. Texts that are not numbers ("NAN") read as 0.
// Returns the number of columns removed.
int RemoveEmptyOrderColumns(CFormResultsListWnd& grid, const RunColumns& cols, int nRows);

// ---- the run ----------------------------------------------------------------------------
// The run of a plan that passed the refusals: the arrays allocated once, the grid set up
// with the order labels of label, the points (steps.prepare and steps.finish; each point
// solved through its args on a worker), the closing call of a field file with the
// arguments closing() gives, the arrays released, the empty order columns removed
// (unless bKeepColumns). options.nFieldFileMode is 0 afterwards.
template <class Args, class Point>
void RunPlannedPoints(RunPlan& plan, ISweepSolver<Args>& solver, CFormResultsListWnd& grid,
                      const std::function<std::string(int j, char cSuffix)>& label,
                      PointSteps<Point> steps, const std::function<Args()>& closing,
                      bool bKeepColumns, RunOptions& options, const RunHooks& hooks,
                      RunResult& res) {
  res.nRunCount = static_cast<int>(plan.nCount);
  res.nThreads = plan.nThreads;
  if (!AllocateRunArrays([&] { solver.AllocWorkArrays(plan.M, plan.nPrecision, plan.nThreads); },
                         [&] { solver.FreeWorkArrays(); }, plan.M, res))
    return;
  BeginRunGrid(grid, plan.cols, res.nRunCount, label);
  steps.compute = [&](Point& p, int nWorkspace) {
    ComputePointOutput(solver, p.args, p, nWorkspace);
  };
  steps.bytes = [](const Point& p) { return PointBytes(p); };
  const PointsOutcome points = RunPointsReported(
      [&] { return RunPoints(plan.nCount, plan.nThreads, steps, PointHooks(hooks)).bStopped; });
  EndPoints(
      points, plan.nFieldMode, plan.cols.N + 1,
      [&](CEffTable& eff) {
        Args args = closing();
        args.nFieldMode = -1;
        solver.Solve(args, eff, 0);
      },
      [&] { solver.FreeWorkArrays(); }, plan.messages, hooks, res);
  options.nFieldFileMode = 0;
  if (!bKeepColumns) EndRunGrid(grid, plan.cols);
}

}  // namespace sweep
