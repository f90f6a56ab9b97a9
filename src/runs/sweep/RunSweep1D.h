// The Run tab's sweep of a 1-D grating into the results grid.
//
//   sweep::CSolver1D solver;
//   sweep::CRunSweep1D run(doc, grid, solver);
//   sweep::RunOptions options;               // Littrow, field-file request, threads
//   sweep::RunHooks hooks;                   // stop flag, queue drain, progress, status
//   sweep::RunResult r = run.Run(options, hooks);
//
// A run has three parts:
//
//  - the refusals before anything runs: the ranges from the document, the points
//    counted, and a run that cannot start (an increment of 0, a negative order count,
//    more points or columns than the grid holds, work arrays larger than the open
//    memory) refused with a message under "RUN Error" before anything is allocated or
//    written (RefuseRun, shared by every sweep: SweepSteps.h);
//  - the points as one sequence (SweepPoints::At: the eight nested loops, wavelength
//    outermost and the order count innermost), visited by RunPoints, several at a time
//    on the cores when the solver allows it and no field file is written;
//  - one point: pass 1 of the layer vector, the Littrow angle, depth scaling, pass 2
//    and the boundary media on the run's thread; the solver call on a worker; then, in
//    point order, the row (number, swept values, results; the order remap before), the
//    field-file mode 2 becoming 1, and the solver's messages (the row writers are
//    shared by every sweep: SweepSteps.h).
//
// Before the points the work arrays are allocated once (one set per thread) for the
// largest order count, the grid is sized (rows = points, 4N + 11 columns, N = 2M + 1),
// every cell of its rows is cleared (so that every row under the header belongs to this
// run) and the header row is written. At the end the field file is closed by one more
// call with mode -1, the arrays are released and (except in a TracePro run) the columns
// of orders whose R (or T) is 0 in every completed row are removed with their r (or t)
// columns.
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
// A point at which the solver reports a failure gets "NAN" in all its result cells; the
// solver's messages (SolverMessageCapture) are shown after the point's row, each
// distinct one once per run. A point that the stop request ended inside the solver
// (SolverStopRequested) is the stopped point: its row holds its number and swept
// values. A numerical failure (SolverError) or any other error stops the run with its
// message under "NIMBREL ERROR"; the rows written stay. The rows are the same for any
// thread count.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/Services.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/PointRunner.h"
#include "runs/sweep/SweepSolver1D.h"
#include "solver/Efficiencies.h"
#include "runs/sweep/SweepRanges.h"
#include "runs/sweep/SweepSteps.h"

class CNimbrelV50Doc;
namespace runs {
class CSolverMessageLog;
}

namespace sweep {

class ISweepSolver1D;

class CRunSweep1D {
 public:
  CRunSweep1D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolver1D& solver);

  // The whole run. options.nFieldFileMode is 0 afterwards.
  RunResult Run(RunOptions& options, const RunHooks& hooks);

 private:
  struct Plan;
  struct Point;
  // The refusals: the plan of a run that can start, or the refusal (message shown).
  std::optional<Plan> PlanRun(const RunOptions& options, RunResult& res);
  // One point: its inputs (run's thread) and its row (the solver call: RunPlannedPoints).
  void PreparePoint(Plan& plan, std::uint64_t i, Point& point);
  bool FinishPoint(Plan& plan, Point& point, PointState state, RunResult& res);

  CNimbrelV50Doc& m_doc;
  CFormResultsListWnd& m_grid;
  ISweepSolver1D& m_solver;
};

}  // namespace sweep
