#include "runs/sweep/SweepSolver1D.h"

#include <stdexcept>

#include "solver/CallLayout1D.h"
#include "solver/Solve1D.h"

namespace sweep {

struct CSolver1D::Arrays {
  std::unique_ptr<Workspace1D<double>> ws64;
  std::unique_ptr<Workspace1D<dd_real>> ws128;
  std::unique_ptr<Workspace1D<qd_real>> ws256;
};

CSolver1D::CSolver1D() : m_p(std::make_unique<Arrays>()) {}

CSolver1D::~CSolver1D() = default;

void CSolver1D::AllocWorkArrays(int nMaxOrder, int nPrecision) {
  FreeWorkArrays();
  m_nPrecision = nPrecision;
  m_nMaxOrder = nMaxOrder;
  switch (nPrecision) {
    case 1: m_p->ws128 = std::make_unique<Workspace1D<dd_real>>(nMaxOrder); break;
    case 2: m_p->ws256 = std::make_unique<Workspace1D<qd_real>>(nMaxOrder); break;
    default: m_p->ws64 = std::make_unique<Workspace1D<double>>(nMaxOrder); break;
  }
}

void CSolver1D::FreeWorkArrays() {
  m_p->ws64.reset();
  m_p->ws128.reset();
  m_p->ws256.reset();
}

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

int CSolver1D::Solve(const Solve1DArgs& a, CEffTable& eff) {
  if (a.nOrder > m_nMaxOrder || eff.Cols() < 2 * a.nOrder + 2)
    throw std::invalid_argument("order count above the allocated one");
  if (Workspace1D<double>* ws = m_p->ws64.get()) {
    // The 64-bit solver fills the run's table directly.
    return SolveGrating1D<double>(
        a.nOrder, a.nLayers, a.pLayerVec, eff.Rows(), ws->sysMat, ws->qVec, ws->modeMat,
        ws->epsToeplitzInv, ws->recipToeplitzInv, ws->amp, ws->kzIII, ws->kzI, ws->stackMat,
        ws->layerMat, ws->workMat, ws->workVec, ws->epsCoef, ws->recipCoef, ws->toeplitzSol,
        ws->toeplitzWorkG, ws->toeplitzWorkH, ws->unitRhs, ws->pivotVec, ws->rowScaleVec,
        ws->kx, a.nFieldMode, a.strFieldFile, a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta,
        a.dLambda, a.dSuperN, a.dSubN, a.dSubK, a.dPeriod, 1.0, a.dRelError, a.dMaxThickness);
  }
  if (m_p->ws128) return SolveExtended(*m_p->ws128, a, eff, m_nMaxOrder);
  if (m_p->ws256) return SolveExtended(*m_p->ws256, a, eff, m_nMaxOrder);
  throw std::logic_error("solver called without work arrays");
}

}  // namespace sweep
