// The cells of a grid that are out of place since its layout, for the tests of the
// places (GridModel::InLayoutPlace).
#pragma once

#include <string>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"

namespace kit {

// The cells of block (columns up to Z) that are out of place, row by row, as "B2 H2".
inline std::string OutOfPlace(const GridModel& g, const CellRange& block) {
  std::string out;
  for (int r = block.top; r <= block.bottom; ++r)
    for (int c = block.left; c <= block.right && c <= 26; ++c)
      if (!g.InLayoutPlace(CellRange::Cell(r, c))) {
        if (!out.empty()) out += ' ';
        out += static_cast<char>('A' + c - 1);
        out += std::to_string(r);
      }
  return out;
}

// The cells out of place among rows 1..rows and columns 1..cols.
inline std::string OutOfPlace(const GridModel& g, int rows, int cols) {
  return OutOfPlace(g, CellRange::Cells(1, 1, rows, cols));
}

}  // namespace kit
