// Which label and button texts of a grid pane its columns cut.
#pragma once

#include <QFontMetricsF>
#include <cmath>
#include <QStringList>

#include "kit/grid/GridModel.h"
#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridView.h"

// The texts (a cell's text, or a button's or check box's caption) of columns 1..lastCol
// that do not fit their column as the pane shows it, cells covering several columns
// left out. A text needs its width and a few pixels of cell margin on each side; a
// button's caption the button's frame besides.
inline QStringList CutLabels(kitui::GridView& pane, int lastCol) {
  const kit::GridModel& grid = *pane.Grid();
  QStringList cut;
  for (int row = 1; row <= grid.RowCount(); ++row)
    for (int col = 1; col <= lastCol && col <= grid.ColCount(); ++col) {
      bool wide = false;
      for (const kit::CellRange& cover : grid.Covers())
        if (cover.left != cover.right && cover.Contains(row, col)) wide = true;
      if (wide) continue;
      const QModelIndex index = pane.IndexOf(row, col);
      const auto control = static_cast<kit::CellControl>(index.data(kitui::kControlRole).toInt());
      if (control == kit::CellControl::ProgressBar) continue;
      QString text = index.data(kitui::kCaptionRole).toString();
      if (text.isEmpty()) text = index.data(Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      const QFontMetricsF fm(index.data(Qt::FontRole).value<QFont>());
      int need = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + 7;
      if (control == kit::CellControl::PushButton) need += 8;
      if (control == kit::CellControl::CheckBox || control == kit::CellControl::CheckBox3D) need += 16;
      if (pane.columnWidth(col - 1) < need) cut << text;
    }
  return cut;
}
