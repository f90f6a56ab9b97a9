// The solver as a run sees it, for the call arguments Args of one kind of grating:
// allocate for the run's largest order count in the run's precision, solve one point
// into a double efficiency table, release.
//
// A run calls AllocWorkArrays once with the number of workspaces it wants (one per
// thread that computes points), Solve once per point with the workspace of the calling
// thread (and once more with field-file mode -1 to close a field file), and
// FreeWorkArrays once, also after a stop or an error. Calls with different workspaces
// may run at the same time on different threads when MaxConcurrentPoints() allows it.
// The real solvers are CSolver1D (SweepSolver1D.h) and CSolverCrossed
// (SweepSolverCrossed.h); tests give a run a fake.
#pragma once

namespace sweep {

class CEffTable;

template <class Args>
class ISweepSolver {
 public:
  virtual ~ISweepSolver() = default;
  // Allocates nWorkspaces sets of work arrays for order counts up to nMaxOrder in
  // precision nPrecision (0 double, 1 double-double, 2 quad-double); throws on failure
  // (SolverError, std::bad_alloc).
  virtual void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) = 0;
  // Solves one point with workspace nWorkspace (0 .. nWorkspaces - 1). On success the
  // four rows of eff hold the point's results (the extended precisions are copied back,
  // values of magnitude 1e-16 or less as 0). Returns 0, or non-zero when the solver
  // failed and left the table unfilled. Numerical failures may throw SolverError.
  virtual int Solve(const Args& args, CEffTable& eff, int nWorkspace) = 0;
  virtual void FreeWorkArrays() = 0;
  // How many points may be solved at once (on distinct workspaces); 1: one at a time,
  // on the run's own thread.
  virtual int MaxConcurrentPoints() const { return 1; }
};

}  // namespace sweep
