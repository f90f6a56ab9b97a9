// Small pieces the files of the grid view share (GridView.cpp, GridViewSelection.cpp,
// GridViewDrag.cpp); not for use outside the view.
#pragma once

#include <QModelIndex>

#include "kit/grid/GridModel.h"
#include "kit/ui/GridTableModel.h"

namespace kitui::gridview {

inline kit::CellControl ControlAt(const QModelIndex& index) {
  return static_cast<kit::CellControl>(index.data(kControlRole).toInt());
}

inline bool IsButtonControl(kit::CellControl c) {
  return c == kit::CellControl::PushButton || c == kit::CellControl::CheckBox ||
         c == kit::CellControl::CheckBox3D;
}

}  // namespace kitui::gridview
