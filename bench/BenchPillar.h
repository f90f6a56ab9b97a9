// The crossed layer several benchmarks share: a square pillar of index n in the middle
// half of a unit cell of vacuum.
#pragma once

#include "solver/CallLayoutCrossed.h"

namespace bench {

inline CrossedLayer Pillar(double thickness, double n) {
  CrossedLayer l;
  l.thickness = thickness;
  l.xEdges = {0.25, 0.75, 1.0};
  l.yEdges = {0.25, 0.75, 1.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) l.cells.push_back(CellFromIndex(i == 1 && j == 1 ? n : 1.0, 0.0));
  return l;
}

}  // namespace bench
