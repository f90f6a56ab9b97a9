// The solver as a run sees it: allocate for the run's largest order count in the run's
// precision, solve one point into a double efficiency table, release.
//
// CSolver1D is the real one (SolveGrating1D in the three precisions); tests give a run
// a fake. A run calls AllocWorkArrays once with the number of workspaces it wants (one
// per thread that computes points), Solve once per point with the workspace of the
// calling thread (and once more with field-file mode -1 to close a field file), and
// FreeWorkArrays once, also after a stop or an error. Calls with different workspaces
// may run at the same time on different threads when MaxConcurrentPoints() allows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runs/sweep/CallData1D.h"

namespace sweep {

// The scalar arguments of one call, in the solver's order.
struct Solve1DArgs {
  int nOrder = 0;             // m: orders -m..m
  int nLayers = 0;            // L
  const double* pLayerVec = nullptr;  // 1-based layer description vector
  int nFieldMode = 0;         // 0 none, 2 create, 1 append, -1 close
  std::string strFieldFile;
  int nMethod = 0;            // 0 eigenvalues, 1 Runge-Kutta, 2 Bulirsch-Stoer
  double dTheta = 0.0;        // the point's angle of incidence, already negated
  double dPhi = 0.0, dAlpha = 0.0, dBeta = 0.0;  // degrees
  double dLambda = 1.0;       // micrometres
  double dSuperN = 1.0;       // superstrate n
  double dSubN = 1.0, dSubK = 0.0;
  double dPeriod = 1.0;       // micrometres
  double dRelError = 0.001;   // integration controls, converted to the precision's type
  double dMaxThickness = 0.7;
};

class ISweepSolver1D {
 public:
  virtual ~ISweepSolver1D() = default;
  // Allocates nWorkspaces sets of work arrays for order counts up to nMaxOrder in
  // precision nPrecision (0 double, 1 double-double, 2 quad-double); throws on failure
  // (SolverError, std::bad_alloc).
  virtual void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) = 0;
  // Solves one point with workspace nWorkspace (0 .. nWorkspaces - 1). On success
  // columns 1 .. 2m + 2 of the four rows of eff hold the point's results (the extended
  // precisions copy the full width N + 1 back, values of magnitude 1e-16 or less as 0).
  // Returns 0, or non-zero when the solver failed and left the table unfilled.
  // Numerical failures may throw SolverError.
  virtual int Solve(const Solve1DArgs& args, CEffTable& eff, int nWorkspace) = 0;
  virtual void FreeWorkArrays() = 0;
  // How many points may be solved at once (on distinct workspaces); 1: one at a time,
  // on the run's own thread.
  virtual int MaxConcurrentPoints() const { return 1; }
};

// SolveGrating1D of the precision chosen at allocation.
class CSolver1D : public ISweepSolver1D {
 public:
  CSolver1D();
  ~CSolver1D() override;
  void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) override;
  int Solve(const Solve1DArgs& args, CEffTable& eff, int nWorkspace) override;
  void FreeWorkArrays() override;
  int MaxConcurrentPoints() const override;
  int Precision() const { return m_nPrecision; }

 private:
  struct Arrays;
  std::vector<std::unique_ptr<Arrays>> m_p;
  int m_nPrecision = 0;
  int m_nMaxOrder = 0;
};

}  // namespace sweep
