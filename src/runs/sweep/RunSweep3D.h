// The 3D Run tab's sweep of a crossed grating into the results grid.
//
//   sweep::CSolverCrossed solver;
//   sweep::CRunSweep3D run(doc, grid, solver);
//   sweep::RunOptions options;               // field-file request, threads
//   sweep::RunHooks hooks;                   // stop flag, queue drain, progress, status
//   sweep::RunResult r = run.Run(M, options, hooks);
//
// The crossed-grating counterpart of the Run tab's sweep (RunSweep1D.h), built from the
// same steps (SweepSteps.h, PointRunner.h). It differs in these points:
//  - seven loops, wavelength outermost: wavelength, theta, phi, alpha, beta, total depth
//    and X period (no order loop, no Littrow option, no TracePro pass); phi continues
//    within -180..180 (LoopRules::Crossed). The order count M is the tab's, not the
//    document's;
//  - the grating is the document's crossed-grating records (m_ar3DLayers), copied when
//    the run starts; at every point each record becomes a layer with every cell evaluated
//    at the swept wavelength (CrossedLayersFromRecords), the thicknesses are scaled to a
//    swept total depth, and the crossed layer description vector is built from them
//    (BuildCrossedVector). The boundary media follow their update flags;
//  - N = (2M + 1)^2 orders per block, 4N + 10 columns; the solver's order n =
//    (p + M)(2M + 1) + (q + M) + 1 (p the order along the Y period, q along X) is
//    labelled "%i %iR " with -s p and -s q (s the document's order sign): the user's
//    orders, Y first, the angle of incidence being passed negated;
//  - efficiencies "%1.12g" (above 1.0001 or below 0: "NAN"), angles "%4.12g".
//
// Refused under "RUN Error" before anything is allocated or written: a varied variable
// with increment 0, records that do not hold m_n3DLayers whole records, an order count
// outside 0..kCrossedMaxOrder, more points or columns than the grid holds, and one
// point's memory (PointMemoryCrossed) above the open memory. The points run side by side
// on as many threads as the open memory holds (CrossedRunMemory). A point at which the solver fails gets "NAN" in its result cells; a numerical
// failure stops the run under "NIMBREL ERROR", the rows written stay. At the end the
// field file is closed by one call with mode -1 in the run's precision, the empty order
// columns are removed and the document's m_n3DNx and m_n3DNy hold the last record's
// counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runs/sweep/PointRunner.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/sweep/SweepSolverCrossed.h"
#include "runs/sweep/SweepSteps.h"

class CNimbrelV50Doc;

namespace sweep {

// The swept columns of the crossed run: the first seven of the Run tab's.
inline constexpr int kCrossedVarCount = kRealVarCount;

// The column layout of a crossed run for order count M: N = (2M + 1)^2, seven swept
// values.
RunColumns CrossedColumns(int M);
// The header label of the solver's order n (1..N) for order count M: "%i %i" of -s p and
// -s q with the suffix, p and q from n = (p + M)(2M + 1) + (q + M) + 1.
std::string CrossedOrderLabel(int n, int M, int nOrderSign, char cSuffix);

// What a crossed run for order count M takes of the memory: its points, the bytes of one
// point while it is computed (PointMemoryCrossed), the open memory, and the points that
// run at once (RunThreads: no more than the open memory holds, one when even two do not
// fit). Total() is what the run takes and what the tab shows; a run is refused when one
// point does not fit.
struct CrossedRunMemory {
  std::uint64_t nPoints = 1;
  __int128 nPerPoint = 0;
  std::int64_t nOpenMemory = -1;  // -1: unknown
  int nThreads = 1;
  __int128 Total() const { return nPerPoint * nThreads; }
};
// The figures of a run started now: the document's sweep settings and precision, the
// options (threads, field file, open memory) and the solver's nMaxConcurrent.
CrossedRunMemory PlanCrossedRunMemory(const CNimbrelV50Doc& doc, int M, const RunOptions& options,
                                      int nMaxConcurrent);

class CRunSweep3D {
 public:
  CRunSweep3D(CNimbrelV50Doc& doc, CFormResultsListWnd& grid, ISweepSolverCrossed& solver);

  // The whole run for order count M. options.nFieldFileMode is 0 afterwards
  // (options.bLittrow is not used).
  RunResult Run(int M, RunOptions& options, const RunHooks& hooks);

 private:
  struct Plan;
  struct Point;
  std::optional<Plan> PlanRun(int M, const RunOptions& options, RunResult& res);
  void PreparePoint(Plan& plan, std::uint64_t i, Point& point);
  bool FinishPoint(Plan& plan, Point& point, PointState state, RunResult& res);

  CNimbrelV50Doc& m_doc;
  CFormResultsListWnd& m_grid;
  ISweepSolverCrossed& m_solver;
};

}  // namespace sweep
