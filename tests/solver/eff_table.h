// The efficiency table of one solver call (4 rows by orders + 1 columns) in the
// precision's type, allocated and released like the run drivers do.
#pragma once

#include <type_traits>

#include "solver/Alloc.h"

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
