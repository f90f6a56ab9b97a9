// The Run tab's solver (the interface: SweepSolver.h). CSolver1D is the real one,
// SolveGrating1D in the three precisions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runs/sweep/CallData1D.h"
#include "runs/sweep/SweepSolver.h"
#include "runs/sweep/WorkspaceSet.h"
#include "solver/CallLayout1D.h"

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

// Columns 1 .. 2m + 2 of the table hold a point's results (the extended precisions copy
// the full width N + 1 back).
class ISweepSolver1D : public ISweepSolver<Solve1DArgs> {};

// SolveGrating1D of the precision chosen at allocation.
class CSolver1D : public ISweepSolver1D {
 public:
  CSolver1D();
  ~CSolver1D() override;
  void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) override;
  int Solve(const Solve1DArgs& args, CEffTable& eff, int nWorkspace) override;
  void FreeWorkArrays() override;
  int MaxConcurrentPoints() const override;
  int Precision() const { return m_set.Precision(); }

 private:
  CWorkspaceSet<Workspace1D> m_set;
};

}  // namespace sweep
