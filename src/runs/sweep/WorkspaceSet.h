// The work arrays of a sweep's solver: one workspace per thread, each of the precision
// chosen at allocation (0 double, 1 double-double, 2 quad-double), for a workspace
// template W<R> constructed from the largest order count (Workspace1D, WorkspaceCrossed).
//
//   CWorkspaceSet<Workspace1D> set;
//   set.Alloc(M, nPrecision, nThreads);
//   int rc = set.Visit(nWorkspace, [&](auto& ws) { return ...; });
//   set.Free();
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "solver/RealTraits.h"

namespace sweep {

// Calls fn with a value of the real type of precision nPrecision (0 double, 1 dd_real,
// 2 quad-double; anything else double) and returns its result.
template <class Fn>
decltype(auto) WithPrecision(int nPrecision, Fn&& fn) {
  switch (nPrecision) {
    case 1: return fn(dd_real());
    case 2: return fn(qd_real());
    default: return fn(double());
  }
}

template <template <class> class W>
class CWorkspaceSet {
 public:
  // Releases the workspaces held, then allocates nWorkspaces (at least 1) for order
  // counts up to nMaxOrder; throws on failure (the workspaces made so far stay until
  // Free).
  void Alloc(int nMaxOrder, int nPrecision, int nWorkspaces) {
    Free();
    m_nPrecision = nPrecision;
    m_nMaxOrder = nMaxOrder;
    for (int w = 0; w < std::max(nWorkspaces, 1); ++w) {
      auto arrays = std::make_unique<Arrays>();
      switch (nPrecision) {
        case 1: arrays->ws128 = std::make_unique<W<dd_real>>(nMaxOrder); break;
        case 2: arrays->ws256 = std::make_unique<W<qd_real>>(nMaxOrder); break;
        default: arrays->ws64 = std::make_unique<W<double>>(nMaxOrder); break;
      }
      m_p.push_back(std::move(arrays));
    }
  }
  void Free() { m_p.clear(); }
  int Precision() const { return m_nPrecision; }
  int MaxOrder() const { return m_nMaxOrder; }

  // Calls fn with workspace nWorkspace (W<double>&, W<dd_real>& or W<qd_real>&); throws
  // std::logic_error when there is no such workspace.
  template <class Fn>
  int Visit(int nWorkspace, Fn&& fn) {
    if (nWorkspace < 0 || static_cast<std::size_t>(nWorkspace) >= m_p.size())
      throw std::logic_error("solver called without work arrays");
    Arrays& arrays = *m_p[static_cast<std::size_t>(nWorkspace)];
    if (arrays.ws64) return fn(*arrays.ws64);
    if (arrays.ws128) return fn(*arrays.ws128);
    if (arrays.ws256) return fn(*arrays.ws256);
    throw std::logic_error("solver called without work arrays");
  }

 private:
  struct Arrays {
    std::unique_ptr<W<double>> ws64;
    std::unique_ptr<W<dd_real>> ws128;
    std::unique_ptr<W<qd_real>> ws256;
  };
  std::vector<std::unique_ptr<Arrays>> m_p;
  int m_nPrecision = 0;
  int m_nMaxOrder = 0;
};

}  // namespace sweep
