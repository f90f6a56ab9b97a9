#include "runs/sweep/SweepSolverCrossed.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "solver/CallLayoutCrossed.h"

namespace sweep {

struct CSolverCrossed::Arrays {
  std::unique_ptr<WorkspaceCrossed<double>> ws64;
  std::unique_ptr<WorkspaceCrossed<dd_real>> ws128;
  std::unique_ptr<WorkspaceCrossed<qd_real>> ws256;
};

CSolverCrossed::CSolverCrossed() = default;

CSolverCrossed::~CSolverCrossed() = default;

void CSolverCrossed::AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) {
  FreeWorkArrays();
  m_nMaxOrder = nMaxOrder;
  for (int w = 0; w < std::max(nWorkspaces, 1); ++w) {
    auto arrays = std::make_unique<Arrays>();
    switch (nPrecision) {
      case 1: arrays->ws128 = std::make_unique<WorkspaceCrossed<dd_real>>(nMaxOrder); break;
      case 2: arrays->ws256 = std::make_unique<WorkspaceCrossed<qd_real>>(nMaxOrder); break;
      default: arrays->ws64 = std::make_unique<WorkspaceCrossed<double>>(nMaxOrder); break;
    }
    m_p.push_back(std::move(arrays));
  }
}

void CSolverCrossed::FreeWorkArrays() { m_p.clear(); }

int CSolverCrossed::MaxConcurrentPoints() const { return 1 << 16; }

namespace {

int OrderCount(int M) { return (2 * M + 1) * (2 * M + 1); }

template <class R>
int SolveWith(WorkspaceCrossed<R>& ws, const SolveCrossedArgs& a, CEffTable& eff, int nMaxOrder) {
  const int rc = ws.Solve(a.nOrder, a.nLayers, a.pLayerVec, a.nFieldMode, a.strFieldFile,
                          a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta, a.dLambda, a.dSuperN,
                          a.dSubN, a.dSubK, a.dPeriod, a.dPeriodY, R(a.dRelError),
                          R(a.dMaxThickness));
  // A close request computes nothing; a failed call leaves the table as it was.
  if (rc != 0 || a.nFieldMode == -1) return rc;
  const int nCols = OrderCount(nMaxOrder) + 1;
  if constexpr (std::is_same_v<R, double>) {
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= nCols; ++c) eff[r][c] = ws.effTable[r][c];
  } else {
    CopyBack(ws.effTable, eff, nCols);
  }
  return rc;
}

}  // namespace

int CSolverCrossed::Solve(const SolveCrossedArgs& a, CEffTable& eff, int nWorkspace) {
  if (a.nOrder < 0 || a.nOrder > m_nMaxOrder || eff.Cols() < OrderCount(m_nMaxOrder) + 1)
    throw std::invalid_argument("order count above the allocated one");
  if (nWorkspace < 0 || static_cast<std::size_t>(nWorkspace) >= m_p.size())
    throw std::logic_error("solver called without work arrays");
  Arrays& arrays = *m_p[static_cast<std::size_t>(nWorkspace)];
  if (arrays.ws64) return SolveWith(*arrays.ws64, a, eff, m_nMaxOrder);
  if (arrays.ws128) return SolveWith(*arrays.ws128, a, eff, m_nMaxOrder);
  if (arrays.ws256) return SolveWith(*arrays.ws256, a, eff, m_nMaxOrder);
  throw std::logic_error("solver called without work arrays");
}

__int128 RequiredMemoryEstimateCrossed(int M, int P) {
  const __int128 m = M;
  const __int128 c = 2 * m + 1;
  return (((3520 * m + 1760) * c * c + 1120 * m + 560) * c + 8224) * (P + 1);
}

namespace {

// The solver's work arrays and table (WorkspaceCrossed) and the run's double table.
template <class R>
__int128 BytesOf(int M) {
  const std::int64_t solver = WorkspaceCrossed<R>::Bytes(M);
  if (solver == INT64_MAX) return solver;
  const __int128 a = 2 * static_cast<__int128>(M) + 1;
  return static_cast<__int128>(solver) + 5 * (a * a + 1) * 8;
}

}  // namespace

__int128 WorkArrayBytesCrossed(int M, int P) {
  if (M < 0) return 0;
  switch (P) {
    case 1: return BytesOf<dd_real>(M);
    case 2: return BytesOf<qd_real>(M);
    default: return BytesOf<double>(M);
  }
}

}  // namespace sweep
