// The Run tab's sweep of a 1-D grating into the results grid.
//
//   sweep::CSolver1D solver;
//   sweep::CRunSweep1D run(doc, grid, solver);
//   sweep::RunOptions options;               // Littrow, field-file request
//   sweep::RunHooks hooks;                   // stop flag, queue drain, progress
//   sweep::RunResult r = run.Run(options, hooks);
//
// Run takes the ranges from the document, counts the points, allocates the solver's
// work arrays once for the largest order count, sizes the grid (rows = points, 4N + 11
// columns, N = 2M + 1) and writes its header row, then visits every point with the
// wavelength outermost and the order count innermost:
//
//   pass 1 of the layer vector; the Littrow angle; the row's number and swept values;
//   depth scaling, pass 2 and the boundary media; the stop test; progress; drain;
//   the solver call; field-file mode 2 becomes 1; the order remap; the row's results;
//   next row; drain.
//
// and finishes: the field file is closed by one more call with mode -1, the arrays are
// released and (except in a TracePro run) the columns of orders whose R (or T) is 0 in
// every completed row are removed with their r (or t) columns.
//
// Header: columns 1..N " %iR ", N+1 "SumR", N+2..2N+1 " %iT ", 2N+2 "SumT", 2N+3 "Total",
// 2N+4.. "lambda", "theta", "phi", "alpha", "beta", "Tdepth", "Period", "Orders", then
// " %ir " and " %it "; the number of the column of solver index k is -k s v (s the
// document's order sign, v = +1 for the eigenvalue method and -1 for the integration
// methods). Rows: R, T and the sums "%1.9g" ("%1.15g" in a TracePro run), a value above
// 1.0001 or below 0 written "NAN" unless a material with gain took part ("1.0001" in a
// TracePro run); angles "%4.13g"; the total "%1.12g"; swept values " %f " in display
// units, counts " %i ". Column 0 holds the row number, overwritten by the value of
// every swept variable in turn (so it ends with the innermost one).
//
// A point at which the solver reports a failure gets "NAN" in all its result cells. A
// numerical failure (SolverError) or any other error stops the run with its message
// under "NIMBREL ERROR"; the rows written stay. A run that cannot be started (an
// increment of 0, a negative order count, more points or columns than the grid holds,
// work arrays larger than the open memory) is refused with a message under "RUN Error"
// before anything is allocated or written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runs/sweep/SweepRanges.h"

class CNimbrelV50Doc;
class CFormResultsListWnd;

namespace sweep {

class ISweepSolver1D;

// What the view keeps and passes to a run.
struct RunOptions {
  bool bLittrow = false;           // the "1st order Littrow constraint" option
  int nFieldFileMode = 0;          // 2 when a field file is requested; 0 after every run
  std::string strFieldFile = "default.txt";
  std::int64_t nOpenMemory = -1;   // bytes the work arrays may take; -1: ask the system
};

// How a run reaches its view.
struct RunHooks {
  std::function<bool()> stopRequested;        // tested once per point
  std::function<void()> pump;                 // drains the event queue (twice per point)
  std::function<void(int percent)> progress;  // per point; -1 resets the bar
};

enum class RunOutcome {
  Refused,    // not started (message shown); grid untouched
  Completed,  // every point ran
  Stopped,    // the stop request ended it
  Failed,     // an error ended it (message shown)
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Refused;
  int nRunCount = 0;       // points counted (rows of the grid)
  int nRowsCompleted = 0;  // rows that received results
  int nSolverFailures = 0; // points at which the solver reported a failure
  std::string strMessage;  // the message shown for Refused and Failed
  bool bTracePro = false;  // a TracePro pass: no column removal, undo left off
};

// Texts of the header and of a label number.
std::string OrderLabel(int nNumber, char cSuffix);
// The label number of solver order index k (−M..M).
int OrderLabelNumber(int k, int nOrderSign, int nMethod);

// The columns of a run for M: the R/T block, swept values and angles.
struct RunColumns {
  int N;
  explicit RunColumns(int M) : N(2 * M + 1) {}
  int R(int j) const { return j; }                 // order column j = 1..N
  int SumR() const { return N + 1; }
  int T(int j) const { return N + 1 + j; }
  int SumT() const { return 2 * N + 2; }
  int Total() const { return 2 * N + 3; }
  int Var(int v) const { return 2 * N + 4 + v; }   // v: loop index 0..7
  int r(int j) const { return 2 * N + 11 + j; }
  int t(int j) const { return 3 * N + 11 + j; }
  int Count() const { return 4 * N + 11; }
};

// Removes the columns of the orders whose T (then R) text reads as 0 in each of rows
// 1..nRows, with their t (r) columns; N orders per block. Texts that are not numbers
// ("NAN") read as 0. Returns the number of columns removed.
int RemoveEmptyOrderColumns(CFormResultsListWnd& grid, int N, int nRows);

class CRunSweep1D {
 public:
  CRunSweep1D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolver1D& solver);

  // The whole run. options.nFieldFileMode is 0 afterwards.
  RunResult Run(RunOptions& options, const RunHooks& hooks);

 private:
  CNimbrelV50Doc& m_doc;
  CFormResultsListWnd& m_grid;
  ISweepSolver1D& m_solver;
};

// The largest number of points a run may have: the rows of the results grid.
std::uint64_t MaxRunCount();

}  // namespace sweep
