// Shared helpers of the 1-D and crossed solver tests: the incidence of a call, the
// efficiency table of one call, and the table read into vectors after a solve.
#pragma once

#include <type_traits>
#include <vector>

#include "solver/Alloc.h"

namespace solvetest {

struct Incidence {
  double lambda = 0.8;
  double theta = 10.0;  // the user's angle; the call passes it negated
  double phi = 0.0;
  double alpha = 0.0;
  double beta = 0.0;
};

// The efficiency table of one solver call (4 rows by orders + 1 columns) in the
// precision's type, allocated and released like the run drivers do.
template <class R>
struct Table {
  explicit Table(int orders) : n(orders) {
    if constexpr (std::is_same_v<R, double>)
      m = dmatrix(1, 4, 1, n + 1);
    else
      m = dmatrix<R>(n + 1);
  }
  ~Table() {
    if constexpr (std::is_same_v<R, double>)
      free_dmatrix(m, 1, 4, 1, n + 1);
    else
      free_dmatrix<R>(m);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  int n;
  R** m;
};

// The rows of an efficiency table of `orders` columns (and the sums after them), by
// column 1..orders.
template <class R>
struct Efficiencies {
  int N = 0;
  std::vector<R> Rr, Tt, ar, at;  // [0] unused
  R sumR, sumT;
  void Read(R** table, int orders) {
    Rr.assign(orders + 1, R(0.0));
    Tt.assign(orders + 1, R(0.0));
    ar.assign(orders + 1, R(0.0));
    at.assign(orders + 1, R(0.0));
    for (int p = 1; p <= orders; ++p) {
      Rr[p] = table[1][p];
      Tt[p] = table[2][p];
      ar[p] = table[3][p];
      at[p] = table[4][p];
    }
    sumR = table[1][orders + 1];
    sumT = table[2][orders + 1];
  }
};

inline double D(double x) { return x; }
inline double D(const dd_real& x) { return x.x[0]; }
inline double D(const qd_real& x) { return x.x[0]; }

}  // namespace solvetest

using solvetest::Table;
