#include "runs/sweep/SweepSolver1D.h"

#include <algorithm>
#include <stdexcept>

#include "solver/CallLayout1D.h"
#include "solver/Solve1D.h"

namespace sweep {

struct CSolver1D::Arrays {
  std::unique_ptr<Workspace1D<double>> ws64;
  std::unique_ptr<Workspace1D<dd_real>> ws128;
  std::unique_ptr<Workspace1D<qd_real>> ws256;
};

CSolver1D::CSolver1D() = default;

CSolver1D::~CSolver1D() = default;

void CSolver1D::AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) {
  FreeWorkArrays();
  m_nPrecision = nPrecision;
  m_nMaxOrder = nMaxOrder;
  for (int w = 0; w < std::max(nWorkspaces, 1); ++w) {
    auto arrays = std::make_unique<Arrays>();
    switch (nPrecision) {
      case 1: arrays->ws128 = std::make_unique<Workspace1D<dd_real>>(nMaxOrder); break;
      case 2: arrays->ws256 = std::make_unique<Workspace1D<qd_real>>(nMaxOrder); break;
      default: arrays->ws64 = std::make_unique<Workspace1D<double>>(nMaxOrder); break;
    }
    m_p.push_back(std::move(arrays));
  }
}

void CSolver1D::FreeWorkArrays() { m_p.clear(); }

int CSolver1D::MaxConcurrentPoints() const { return 1 << 16; }

namespace {

template <class R>
int SolveExtended(Workspace1D<R>& ws, const Solve1DArgs& a, CEffTable& eff, int nMaxOrder) {
  const int rc = ws.Solve(a.nOrder, a.nLayers, a.pLayerVec, a.nFieldMode, a.strFieldFile,
                          a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta, a.dLambda, a.dSuperN,
                          a.dSubN, a.dSubK, a.dPeriod, R(a.dRelError), R(a.dMaxThickness));
  // A close request computes nothing; a failed call leaves the table as it was.
  if (rc == 0 && a.nFieldMode != -1) CopyBack(ws.effTable, eff, 2 * nMaxOrder + 2);
  return rc;
}

}  // namespace

int CSolver1D::Solve(const Solve1DArgs& a, CEffTable& eff, int nWorkspace) {
  if (a.nOrder > m_nMaxOrder || eff.Cols() < 2 * a.nOrder + 2)
    throw std::invalid_argument("order count above the allocated one");
  if (nWorkspace < 0 || static_cast<std::size_t>(nWorkspace) >= m_p.size())
    throw std::logic_error("solver called without work arrays");
  Arrays& arrays = *m_p[static_cast<std::size_t>(nWorkspace)];
  if (Workspace1D<double>* ws = arrays.ws64.get()) {
    // The 64-bit solver fills the run's table directly.
    return SolveGrating1D<double>(
        a.nOrder, a.nLayers, a.pLayerVec, eff.Rows(), ws->sysMat, ws->qVec, ws->modeMat,
        ws->epsToeplitzInv, ws->recipToeplitzInv, ws->amp, ws->kzIII, ws->kzI, ws->stackMat,
        ws->layerMat, ws->workMat, ws->workVec, ws->epsCoef, ws->recipCoef, ws->toeplitzSol,
        ws->toeplitzWorkG, ws->toeplitzWorkH, ws->unitRhs, ws->pivotVec, ws->rowScaleVec,
        ws->kx, a.nFieldMode, a.strFieldFile, a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta,
        a.dLambda, a.dSuperN, a.dSubN, a.dSubK, a.dPeriod, 1.0, a.dRelError, a.dMaxThickness);
  }
  if (arrays.ws128) return SolveExtended(*arrays.ws128, a, eff, m_nMaxOrder);
  if (arrays.ws256) return SolveExtended(*arrays.ws256, a, eff, m_nMaxOrder);
  throw std::logic_error("solver called without work arrays");
}

}  // namespace sweep
