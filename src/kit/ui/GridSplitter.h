// GridSplitter: a grid in a 2 x 2 splitter window, four GridView panes on one grid.
//
// The panes share one adaptor, so they show the same cells, selection and current
// cell; panes in one row scroll together vertically and panes in one column
// horizontally. At first the top-left pane fills the window; the user drags the
// splitter handles at the right and bottom edges to open the others.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "kit/grid/GridModel.h"

class QSplitter;

namespace kitui {

class GridTableModel;
class GridView;

class GridSplitter : public QWidget {
  Q_OBJECT
 public:
  explicit GridSplitter(QWidget* parent = nullptr);
  ~GridSplitter() override;

  // Shows grid in every pane (null: nothing); the grid must outlive the splitter or
  // be taken away first.
  void SetGrid(kit::GridModel* grid);
  kit::GridModel* Grid() const;
  GridTableModel* Adaptor() const { return m_adaptor; }

  // Pane (row, col), each 0 or 1.
  GridView* Pane(int row, int col) const { return m_panes[size_t(row * 2 + col)]; }
  // The pane that has (or last had) the keyboard focus; the top-left one at first.
  GridView* ActivePane() const;
  void ForEachPane(const std::function<void(GridView&)>& f) const;

  // The same hooks for every pane (see GridView).
  void SetButtonHandler(std::function<void(int row, int col)> handler);
  void SetDoubleClickHandler(std::function<bool(int row, int col)> handler);

  // Opens the panes: the top row gets height pixels and the left column width
  // pixels (0 closes the split).
  void Split(int width, int height);

  QSplitter* RowSplitter() const { return m_rows; }

  // After a layout: columns 1..lastCol widen to what their labels, values and button
  // captions need in the panes' fonts (GridView::TextColWidth); none gets narrower and
  // nothing is recorded for undo. The undo history goes only when a column widens, so
  // that calling this where every column fits (after a cell button) keeps it. A
  // splitter not shown yet does it when it is first shown (its fonts are known then).
  void FitTextColumns(int lastCol);
  // True while FitTextColumns changes the widths (a watcher of the grid's document
  // data can leave those changes out).
  bool FittingText() const { return m_bFitting; }

 signals:
  void buttonClicked(int row, int col);

 private:
  std::array<GridView*, 4> m_panes{};
  QSplitter* m_rows = nullptr;
  std::array<QSplitter*, 2> m_cols{};
  GridTableModel* m_adaptor = nullptr;
  int m_active = 0;
  int m_nFitPendingCols = 0;  // FitTextColumns waiting to be shown, 0 for none
  bool m_bFitting = false;

  void showEvent(QShowEvent* event) override;
};

}  // namespace kitui
