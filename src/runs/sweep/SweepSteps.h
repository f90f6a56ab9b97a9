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
#include <optional>
#include <string>
#include <vector>

#include "runs/sweep/SweepRanges.h"

class CFormResultsListWnd;

namespace sweep {

class CEffTable;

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

// ---- one point's row --------------------------------------------------------------------
// How a sweep writes its results: number formats and the out-of-range rule.
struct ResultFormats {
  const char* efficiency = "%1.9g";  // R, T and the sums
  const char* angle = "%4.13g";      // r and t
  bool bTracePro = false;            // "%1.15g", and "1.0001" for out-of-range values
};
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

}  // namespace sweep
