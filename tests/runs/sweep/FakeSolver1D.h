// A solver for run tests (1-D and crossed): records every call and fills the efficiency
// table with values that tell the call and the column apart.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "runs/sweep/SweepSolver1D.h"
#include "runs/sweep/SweepSolverCrossed.h"

namespace sweeptest {

template <class Args>
class FakeSolver : public std::conditional_t<std::is_same_v<Args, sweep::Solve1DArgs>,
                                              sweep::ISweepSolver1D, sweep::ISweepSolver<Args>> {
 public:
  struct Call {
    Args args;
    std::vector<double> vec;  // elements 1..vecSize of the layer vector
    int nWorkspace = 0;
  };

  // The orders of a call for m: 2m + 1, or (2m + 1)^2 for a crossed grating.
  static int Orders(int m) {
    if constexpr (std::is_same_v<Args, sweep::SolveCrossedArgs>) return (2 * m + 1) * (2 * m + 1);
    return 2 * m + 1;
  }

  // Fills the table for call number n (0-based, in the order the calls came); returns
  // the solver's code. The default writes R = 0.01 j, T = 0.02 j, r = j, t = -j into
  // columns j = 1..Orders(m) and the sums. With concurrency > 1 it is called from several
  // threads at once.
  std::function<int(const Args&, sweep::CEffTable&, int n)> fill;
  std::size_t vecSize = 0;  // how much of the layer vector each call records
  int concurrency = 1;      // what MaxConcurrentPoints answers

  std::vector<Call> calls;
  int allocs = 0, frees = 0, allocOrder = -1, allocPrecision = -1, allocWorkspaces = 0;

  void AllocWorkArrays(int nMaxOrder, int nPrecision, int nWorkspaces) override {
    ++allocs;
    allocOrder = nMaxOrder;
    allocPrecision = nPrecision;
    allocWorkspaces = nWorkspaces;
  }
  void FreeWorkArrays() override { ++frees; }
  int MaxConcurrentPoints() const override { return concurrency; }

  int Solve(const Args& a, sweep::CEffTable& eff, int nWorkspace) override {
    if (allocs == 0) throw std::logic_error("Solve without arrays");
    if (a.nOrder > allocOrder) throw std::logic_error("order above the allocated one");
    if (nWorkspace < 0 || nWorkspace >= allocWorkspaces)
      throw std::logic_error("workspace not allocated");
    Call c{a, {}, nWorkspace};
    for (std::size_t i = 1; i <= vecSize; ++i) c.vec.push_back(a.pLayerVec[i]);
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(c);
      n = static_cast<int>(calls.size()) - 1;
    }
    if (a.nFieldMode == -1) return 0;
    if (fill) return fill(a, eff, n);
    Default(a.nOrder, eff);
    return 0;
  }

  static void Default(int m, sweep::CEffTable& eff) {
    const int a = Orders(m);
    double sr = 0, st = 0;
    for (int j = 1; j <= a; ++j) {
      eff[1][j] = 0.01 * j;
      eff[2][j] = 0.02 * j;
      eff[3][j] = j;
      eff[4][j] = -j;
      sr += eff[1][j];
      st += eff[2][j];
    }
    eff[1][a + 1] = sr;
    eff[2][a + 1] = st;
    eff[3][a + 1] = 0;
    eff[4][a + 1] = 0;
  }

  // Calls that computed a point (not the closing call).
  std::vector<Call> PointCalls() const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.args.nFieldMode != -1) out.push_back(c);
    return out;
  }

  std::mutex mutex;
};

using FakeSolver1D = FakeSolver<sweep::Solve1DArgs>;
using FakeSolverCrossed = FakeSolver<sweep::SolveCrossedArgs>;

}  // namespace sweeptest
