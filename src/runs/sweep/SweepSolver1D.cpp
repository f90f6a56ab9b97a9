/*
 * Solves points of a 1-D grating on work arrays that are allocated once per run. The precision
 * given at allocation decides the path of a call: in double the solver writes straight into the
 * caller's table, in the extended precisions it fills the workspace's own table, which is copied
 * back after a successful solve. AllocWorkArrays has to come before Solve, because the order limit
 * and the workspace are both taken from the set it fills.
 */
#include "runs/sweep/SweepSolver1D.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "solver/CallLayout1D.h"
#include "solver/Solve1D.h"

namespace sweep {

CSolver1D::CSolver1D() = default;

CSolver1D::~CSolver1D() = default;

void CSolver1D::AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) {
  m_set.Alloc(nMaxOrder, nPrecision, nWorkspaces);
}

void CSolver1D::FreeWorkArrays() { m_set.Free(); }

int CSolver1D::MaxConcurrentPoints() const { return 1 << 16; }

namespace {

template <class R>
int SolveExtended(Workspace1D<R>& ws, const Solve1DArgs& a, CEffTable& eff, int nMaxOrder) {
  // Only the two integration controls are converted to R here; the wavelength, angles, indices and
  // period are passed as doubles.
  const int rc = ws.Solve(a.nOrder, a.nLayers, a.pLayerVec, a.nFieldMode, a.strFieldFile,
                          a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta, a.dLambda, a.dSuperN,
                          a.dSubN, a.dSubK, a.dPeriod, R(a.dRelError), R(a.dMaxThickness));
  // A close request computes nothing; a failed call leaves the table as it was.
  if (rc == 0 && a.nFieldMode != -1) CopyBack(ws.effTable, eff, 2 * nMaxOrder + 2);
  return rc;
}

}  // namespace

int CSolver1D::Solve(const Solve1DArgs& a, CEffTable& eff, int nWorkspace) {
  const int nMaxOrder = m_set.MaxOrder();
  // A point needs a column for each of its 2m + 1 orders and one for their sum, so m = 3 needs 8
  // columns.
  if (a.nOrder > nMaxOrder || eff.Cols() < 2 * a.nOrder + 2)
    throw std::invalid_argument("order count above the allocated one");
  return m_set.Visit(nWorkspace, [&](auto& ws) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(ws)>, Workspace1D<double>>) {
      // The 64-bit solver fills the run's table directly.
      return SolveGrating1D<double>(
          a.nOrder, a.nLayers, a.pLayerVec, eff.Rows(), ws.sysMat, ws.qVec, ws.modeMat,
          ws.epsToeplitzInv, ws.recipToeplitzInv, ws.amp, ws.kzIII, ws.kzI, ws.stackMat,
          ws.layerMat, ws.workMat, ws.workVec, ws.epsCoef, ws.recipCoef, ws.toeplitzSol,
          ws.toeplitzWorkG, ws.toeplitzWorkH, ws.unitRhs, ws.pivotVec, ws.rowScaleVec, ws.kx,
          a.nFieldMode, a.strFieldFile, a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta,
          a.dLambda, a.dSuperN, a.dSubN, a.dSubK, a.dPeriod, 1.0, a.dRelError,
          a.dMaxThickness);
    } else {
      return SolveExtended(ws, a, eff, nMaxOrder);
    }
  });
}

}  // namespace sweep
