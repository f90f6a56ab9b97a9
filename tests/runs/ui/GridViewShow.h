// A small grid and a grid view showing it, for the grid view's tests.
#pragma once

#include <QPoint>
#include <QTest>
#include <string>

#include "kit/grid/GridModel.h"
#include "kit/ui/GridView.h"

// A grid of rows x cols data cells holding "r,c".
inline void Fill(kit::GridModel& g, int rows, int cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

inline QPoint Center(kitui::GridView& v, int row, int col) { return v.CellRect(row, col).center(); }

// The view showing g at the given size, exposed on the screen.
inline bool ShowOn(kitui::GridView& v, kit::GridModel& g, int width, int height) {
  v.SetGrid(&g);
  v.resize(width, height);
  v.show();
  return QTest::qWaitForWindowExposed(&v);
}
