// The sweep of the grid listing ("Listing/RUN"): one free parameter, the Current cell
// D5, stepped from its value to Stop (F5) by Increment (E5). Any value cell of the
// listing may hold a formula that uses D5, so one step may change the angles,
// wavelength, period, order number, thicknesses and widths together; materials always
// come from the document.
//
//   sweep::CSolver1D solver;
//   sweep::ListingSweepOptions options;  // field-file request, threads
//   sweep::RunHooks hooks;               // abort flag, queue drain, progress
//   sweep::RunResult r = sweep::RunListingSweep(doc, listing, results, solver, options, hooks);
//
// Before anything runs: the listing must still match the document's layers, its
// labels and the sweep block's where the layout put them (the structure message
// otherwise, listing::MatchesDocument, listing::SweepBlockInPlace), the direction of the steps must reach Stop ("Parameter
// Start<Stop with Inc<=0", "Parameter Start>Stop with Inc>=0" under "RUN Error"; an
// increment of 0 with Stop = Current ends silently), the steps (Current + i Increment
// while within a tenth of an increment past Stop) must fit the results grid's rows, and
// the columns and work arrays must fit (RefuseRun).
//
// A pre-pass writes each step value into D5 ("%.15g"), recalculates and records the
// grating's values; F is the largest |B10| of all steps, and the arrays are allocated
// once for N = 2F + 1 orders. Each step then writes its value again, recalculates, builds
// its layer vector and boundary media (theta within +-89.99999, beta within -45..45, a
// wavelength <= 0 as 1 um; a period of 0 is passed on, and the solver refuses the point)
// and its row: column 0 " %g " of the
// value, columns 1..Q the cell list's values ("%4.12g", read after the step's
// recalculation), then the Run tab's columns (efficiencies "%1.12g", angles "%4.12g"),
// the results of a step with K < F orders moved to the columns of the same orders.
// Rows the sweep does not reach stay empty; a step where the solver failed reads "NAN".
//
// The eight vary flags of the document read 0 during the sweep and are restored on every
// way out; D5 gets its own text back. The listing's undo recording goes off (which
// forgets its history) only when every check has passed, and is switched on again at
// the end: a refused sweep keeps the history, and the pre-pass writes D5 with recording
// paused. Steps are computed on several threads when the solver allows it and no field
// file is written; the rows are the same for any thread count.
#pragma once

#include <cstdint>
#include <string>

#include "runs/sweep/PointRunner.h"
#include "runs/sweep/SweepSteps.h"

namespace kit {
class GridModel;
}
class CNimbrelV50Doc;

namespace sweep {

class ISweepSolver1D;

inline constexpr const char* kStartBelowStopMessage = "Parameter Start<Stop with Inc<=0";
inline constexpr const char* kStartAboveStopMessage = "Parameter Start>Stop with Inc>=0";

struct ListingSweepOptions {
  int nFieldFileMode = 0;          // 2 when a field file is requested; 0 afterwards
  std::string strFieldFile = "default.txt";
  std::int64_t nOpenMemory = -1;   // bytes the work arrays may take; -1: ask the system
  int nThreads = 0;                // threads computing steps; 0: one per core
};

// The step values from Current to Stop by Increment: each the previous one plus
// Increment, while it has not passed Stop by more than a tenth of the increment. At most
// nMax + 1 values are made (more means the sweep is refused). Empty when the increment
// does not lead towards Stop.
std::vector<double> ListingStepValues(double dCurrent, double dIncrement, double dStop,
                                      std::uint64_t nMax);

// The whole sweep. The progress hook is called with the step's percentage (also
// written into the listing's progress cell D11).
RunResult RunListingSweep(CNimbrelV50Doc& doc, kit::GridModel& listing,
                          CFormResultsListWnd& results, ISweepSolver1D& solver,
                          ListingSweepOptions& options, const RunHooks& hooks);

}  // namespace sweep
