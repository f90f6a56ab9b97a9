// The crossed layers several benchmarks share: a square pillar of index n in the middle
// half of a unit cell of vacuum, and in general a square middle cell of one permittivity
// in another.
#pragma once

#include "solver/CallLayoutCrossed.h"

namespace bench {

// A layer whose middle cell, half the period on a side, is `inside` and the rest `outside`.
inline CrossedLayer SquareCell(double thickness, CrossedCell inside, CrossedCell outside) {
  CrossedLayer l;
  l.thickness = thickness;
  l.xEdges = {0.25, 0.75, 1.0};
  l.yEdges = {0.25, 0.75, 1.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) l.cells.push_back(i == 1 && j == 1 ? inside : outside);
  return l;
}

inline CrossedLayer Pillar(double thickness, double n) {
  return SquareCell(thickness, CellFromIndex(n, 0.0), CellFromIndex(1.0, 0.0));
}

}  // namespace bench
