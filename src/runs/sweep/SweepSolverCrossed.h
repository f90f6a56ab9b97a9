// The crossed-grating run's solver (the interface: SweepSolver.h). CSolverCrossed is the
// real one, SolveCrossedGrating through WorkspaceCrossed in the three precisions.
#pragma once

#include <memory>
#include <vector>

#include "runs/sweep/SweepSolver1D.h"
#include "runs/sweep/WorkspaceSet.h"
#include "solver/CallLayoutCrossed.h"

namespace sweep {

// The arguments of one crossed-grating call: those of a 1-D call (nOrder the order count
// M, orders -M..M along each period; nLayers and pLayerVec the crossed layer
// description vector; dPeriod the X period) and the Y period.
struct SolveCrossedArgs : Solve1DArgs {
  double dPeriodY = 1.0;  // micrometres
};

// Columns 1 .. (2m + 1)^2 + 1 of the table hold a point's results.
using ISweepSolverCrossed = ISweepSolver<SolveCrossedArgs>;

class CSolverCrossed : public ISweepSolverCrossed {
 public:
  CSolverCrossed();
  ~CSolverCrossed() override;
  void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) override;
  int Solve(const SolveCrossedArgs& args, CEffTable& eff, int nWorkspace) override;
  void FreeWorkArrays() override;
  int MaxConcurrentPoints() const override;

 private:
  CWorkspaceSet<WorkspaceCrossed> m_set;
};

// ---- memory -------------------------------------------------------------------------
// The estimate the crossed-grating run shows for order count M at precision P (0, 1, 2):
// (((3520 M + 1760) c^2 + 1120 M + 560) c + 8224)(P + 1) bytes, c = 2M + 1, exact for
// every int M.
__int128 RequiredMemoryEstimateCrossed(int M, int P);
// The bytes the solver's work arrays and tables of a crossed run at (M, P) really take.
__int128 WorkArrayBytesCrossed(int M, int P);
// The scratch the solver keeps on a thread that computes crossed points at (M, P): in 64
// bit the eigen solver's and the layer matrix's copies (eight real arrays of order
// (2N)^2, N = (2M + 1)^2), and an allowance for BLAS's buffer and the rounding of
// large blocks to whole huge pages.
__int128 ThreadScratchBytesCrossed(int M, int P);
// What one point of a crossed run at (M, P) takes while it is computed: the larger of
// the estimate and the work arrays, and its thread's scratch.
__int128 PointMemoryCrossed(int M, int P);

}  // namespace sweep
