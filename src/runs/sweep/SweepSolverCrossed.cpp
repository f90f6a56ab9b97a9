/*
 * Solves points of a crossed grating and tells how much memory such a point takes. Each precision
 * solves into the workspace's table first, and the results reach the caller's table only after a
 * successful call that was not a close request. The memory functions are plain arithmetic on M and
 * P, so they can be asked before anything is allocated.
 */
#include "runs/sweep/SweepSolverCrossed.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "solver/CallLayoutCrossed.h"

namespace sweep {

CSolverCrossed::CSolverCrossed() = default;

CSolverCrossed::~CSolverCrossed() = default;

void CSolverCrossed::AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) {
  m_set.Alloc(nMaxOrder, nPrecision, nWorkspaces);
}

void CSolverCrossed::FreeWorkArrays() { m_set.Free(); }

int CSolverCrossed::MaxConcurrentPoints() const { return 1 << 16; }

namespace {

// Orders run from -M to M along both periods: M = 2 gives 5 * 5 = 25.
int OrderCount(int M) { return (2 * M + 1) * (2 * M + 1); }

template <class R>
int SolveWith(WorkspaceCrossed<R>& ws, const SolveCrossedArgs& a, CEffTable& eff, int nMaxOrder) {
  const int rc = ws.Solve(a.nOrder, a.nLayers, a.pLayerVec, a.nFieldMode, a.strFieldFile,
                          a.nMethod, a.dTheta, a.dPhi, a.dAlpha, a.dBeta, a.dLambda, a.dSuperN,
                          a.dSubN, a.dSubK, a.dPeriod, a.dPeriodY, R(a.dRelError),
                          R(a.dMaxThickness));
  // A close request computes nothing; a failed call leaves the table as it was.
  if (rc != 0 || a.nFieldMode == -1) return rc;
  // The width follows the allocated order count, not the point's, which is why Solve checks the
  // table against nMaxOrder.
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
  const int nMaxOrder = m_set.MaxOrder();
  if (a.nOrder < 0 || a.nOrder > nMaxOrder || eff.Cols() < OrderCount(nMaxOrder) + 1)
    throw std::invalid_argument("order count above the allocated one");
  return m_set.Visit(nWorkspace, [&](auto& ws) { return SolveWith(ws, a, eff, nMaxOrder); });
}

// For M = 1 and P = 0, c is 3: (5280 * 9 + 1680) * 3 + 8224 = 155824 bytes.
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
  // INT64_MAX is handed on as it is, without the table's bytes.
  if (solver == INT64_MAX) return solver;
  const __int128 a = 2 * static_cast<__int128>(M) + 1;
  // The run's table counts as five rows of N + 1 doubles; M = 1 adds 5 * 10 * 8 = 400 bytes.
  return static_cast<__int128>(solver) + 5 * (a * a + 1) * 8;
}

}  // namespace

__int128 WorkArrayBytesCrossed(int M, int P) {
  if (M < 0) return 0;
  return WithPrecision(P, [M](auto r) { return BytesOf<decltype(r)>(M); });
}

}  // namespace sweep

namespace sweep {

__int128 ThreadScratchBytesCrossed(int M, int P) {
  if (M < 0) return 0;
  const __int128 a = 2 * static_cast<__int128>(M) + 1;
  const __int128 n = 2 * a * a;  // order of the eigen problem
  constexpr __int128 kAllowance = __int128(16) << 20;
  // The extended precisions leave out the term in n * n. For M = 1, n is 18, and double adds 64 *
  // 324 = 20736 bytes for it.
  if (P == 1 || P == 2) return 4096 * n + kAllowance;
  return 64 * n * n + 4096 * n + kAllowance;
}

__int128 PointMemoryCrossed(int M, int P) {
  return std::max(RequiredMemoryEstimateCrossed(M, P), WorkArrayBytesCrossed(M, P)) +
         ThreadScratchBytesCrossed(M, P);
}

}  // namespace sweep
