// GridView: the grid kit's window, a QTableView over a kit::GridModel.
//
//   kitui::GridView* view = new kitui::GridView(parent);
//   view->SetGrid(&grid);   // or SetViewState(&state), or SetAdaptor(shared) for splitter panes
//   view->SetButtonHandler([](int row, int col) { ... });   // push buttons, check boxes
//   view->SetDoubleClickHandler([](int row, int col) { return false; });
//
// The view shows the grid's data cells with its header row and row-header column as
// the headers, draws the cell controls (GridCellDelegate), covered cells as spans,
// frozen rows and columns as panes that stay in place while the rest scrolls, and
// follows the zoom of its view state and the grid's row heights and column widths
// (stored at 100 % in the grid). Rows share one default height, so a grid of
// 100,000 rows scrolls as fast as a small one. Everything the view changes goes into the grid (edits through
// kit::GridModel::EditCell, sizes the user drags), selection and current cell go
// into its kit::GridViewState, and every change of either reaches the view through
// its GridTableModel.
//
// What the user may do with the mouse and the keys follows the grid's parameters
// (kit::GridParams, the "User Actions" dialog): which selections the cells, the
// headers, the corner button, SHIFT with a click and SHIFT with the arrow keys make,
// whether several ranges may be selected, the two list-box modes; whether rows and
// columns are resized one by one or all together, from the headers only or also from
// the grid lines between cells; whether a selected block of rows or columns moves when
// its header is dragged. A press inside the selection selects anew, as anywhere; the
// selected block of cells (or the current cell) moves when it is dragged by its border,
// where the pointer shows the move cursor (copied with Ctrl held at the drop). A drop
// lands where the pointer is, in whichever pane of the window that is; one that would
// write over cells holding something asks first, one onto covered or protected cells
// beeps. Ctrl+Z and Ctrl+Y undo and redo the grid's last steps.
//
// The view's code sits in three files: GridView.cpp (showing the grid, editing, the
// clipboard, the routing of input), GridViewSelection.cpp (the selection gate) and
// GridViewDrag.cpp (resizing from grid lines, moving lines by their headers, dragging
// cells, the drop markers).
//
// Row and column numbers of the public functions are the grid's (row 0 = header row).
#pragma once

#include <QPointer>
#include <QTableView>
#include <array>
#include <functional>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <utility>

#include "kit/grid/GridModel.h"
#include "kit/ui/GridTableModel.h"

namespace kitui {

class GridCellDelegate;
class GridRowHeader;

class GridView : public QTableView {
  Q_OBJECT
 public:
  explicit GridView(QWidget* parent = nullptr);
  ~GridView() override;

  // Shows grid through an adaptor that the view owns (null: shows nothing). The grid
  // must outlive the view, or be taken away with SetGrid(nullptr) first.
  void SetGrid(kit::GridModel* grid);
  // Shows a grid through a view state kept beside it (the state must outlive the
  // view, or be taken away with SetViewState(nullptr) first).
  void SetViewState(kit::GridViewState* state);
  // Shows the grid of a shared adaptor (the panes of a GridSplitter); the adaptor
  // must outlive the view.
  void SetAdaptor(GridTableModel* adaptor);
  kit::GridModel* Grid() const;
  // The zoom, frozen panes, selection and current cell the view shows (null
  // without a grid).
  kit::GridViewState* ViewState() const;
  GridTableModel* Adaptor() const { return m_adaptor; }

  // ---- hooks -----------------------------------------------------------------------
  // A push button or check box of a cell was clicked (a check box has already
  // toggled); also the signal buttonClicked.
  void SetButtonHandler(std::function<void(int row, int col)> handler) { m_onButton = std::move(handler); }
  // A double-click on a cell; return true when handled (no in-place editing then).
  void SetDoubleClickHandler(std::function<bool(int row, int col)> handler) {
    m_onDoubleClick = std::move(handler);
  }

  // ---- clipboard (tab-separated text, kit/grid/GridText.h) --------------------------
  // The block copied: the first selected range (whole rows, columns or the table as
  // their data cells), or the current cell.
  std::optional<kit::CellRange> ClipboardBlock() const;
  bool CanCopy() const;
  bool CanCut() const;
  bool CanPaste() const;
  bool Copy();
  bool Cut();    // copies, then clears the values of the cells the user may change
  bool Paste();  // at the top-left cell of the first selected range, or the current cell

  // Commits the cell being edited (in this view or an overlay); false when refused.
  bool CommitEdit();
  // Whether a cell is being edited in place.
  bool IsEditing() const;

  // ---- sizes ---------------------------------------------------------------------------
  // The default row height and column width at 100 %.
  int DefaultRowHeight() const;
  int DefaultColWidth() const;
  // What "Resize Rows" / "Resize Columns" fit a row (column) to, in pixels at 100 %.
  std::optional<int> FitRowHeight(int row) const;
  std::optional<int> FitColWidth(int col) const;
  // What the texts of column col need in every row, in pixels at 100 %: a cell's text,
  // a button's or a check box's caption with its frame or box; cells that cover
  // several columns and progress bars are left out. 0 for an empty column.
  int TextColWidth(int col) const;

  // The panes that stay in place: frozen rows, frozen columns and their corner
  // (null while nothing is frozen).
  QTableView* FrozenRowsPane() const { return m_overlays[0]; }
  QTableView* FrozenColsPane() const { return m_overlays[1]; }
  QTableView* FrozenCornerPane() const { return m_overlays[2]; }

  // The model index of a grid cell, and the rectangle it occupies in the viewport.
  QModelIndex IndexOf(int row, int col) const;
  QRect CellRect(int row, int col) const;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  // The selection a gesture makes under the grid's settings: Qt's answer for the
  // event with the modifiers the settings do not allow taken off (every pane of the
  // view asks here).
  QItemSelectionModel::SelectionFlags GatedSelectionCommand(
      const QModelIndex& index, const QEvent* event,
      const std::function<QItemSelectionModel::SelectionFlags(const QModelIndex&, const QEvent*)>& base) const;

 public slots:
  void selectAll() override;

 signals:
  void buttonClicked(int row, int col);
  void cellDoubleClicked(int row, int col);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void updateGeometries() override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  void Attach(GridTableModel* adaptor, bool own);
  void Configure(QTableView* view);
  void SyncAll();
  void SyncSpans(QTableView* view);
  void SyncSizes(QTableView* view);
  void SyncParams(QTableView* view);
  void SyncFrozen();
  // Empties an overlay slot, then deletes the pane it held.
  void DeleteOverlay(QTableView*& slot);
  void LayoutOverlays();
  void OnGridViewChanged(quint32 changes);
  void OnSectionResized(QTableView* source, Qt::Orientation orientation, int logical, int newSize);
  void FlushSizes();
  void WatchHeaders(QTableView* view);
  void ScheduleGeometryUpdate();
  void OnRowHeadersChanged(int first, int last);
  bool HandleDoubleClick(QTableView* view, QMouseEvent* event);
  int Zoom() const;
  int FrozenRows() const;
  int FrozenCols() const;
  int FrozenHeight() const;
  int FrozenWidth() const;
  GridCellDelegate* DelegateOf(QTableView* view) const;
  // ---- drags (GridViewDrag.cpp) -------------------------------------------------------
  // Extended hit-testing: the grid line under pos in a pane's cell area that the
  // settings let the user drag, and the drag of it (press, move, release).
  std::optional<std::pair<Qt::Orientation, int>> EdgeAt(QTableView* view, QPoint pos) const;
  bool HandleEdgeDrag(QTableView* view, QMouseEvent* event);
  // Moving the selected rows (columns) by dragging their header.
  bool HandleHeaderMove(QHeaderView* header, QEvent* event);
  // Dragging the selected block of cells by its border.
  bool HandleCellDrag(QTableView* view, QMouseEvent* event);
  // The block a press on its border drags: the one selected range of cells, or the
  // current cell when nothing is selected, widened for covered cells.
  std::optional<kit::CellRange> DragBlock() const;
  // Whether pos (in view's viewport) lies on the border of the drag block.
  bool OnBlockBorder(QTableView* view, QPoint pos) const;
  // The cursor over a pane's cells while no button is held: the resize cursors over
  // the grid lines that may be dragged, the move cursor over the block's border.
  void UpdateHoverCursor(QTableView* view, QPoint pos);
  // Every visible pane showing this grid in this window (the panes of a splitter, the
  // frozen panes of each), the frozen ones before the pane they lie on.
  std::vector<QTableView*> PanesOfGrid() const;
  // The pane whose cell area (with its headers when withHeaders) holds the global point.
  QTableView* PaneAt(QPoint global, bool withHeaders) const;
  // Where a block of cells dropped at the global point would go: the pane under the
  // pointer and the block's new top-left cell.
  std::optional<std::pair<QTableView*, kit::CellPos>> DropTargetAt(QPoint global) const;
  // Shows the drop marks (parent widget, rectangle), hiding the others.
  void ShowMarkers(const std::vector<std::pair<QWidget*, QRect>>& marks);
  void HideMarker();

  QPointer<GridTableModel> m_adaptor;
  bool m_ownAdaptor = false;
  int m_viewId = 0;  // registration with the adaptor
  std::array<QTableView*, 3> m_overlays{};  // frozen rows, frozen columns, corner
  std::function<void(int, int)> m_onButton;
  std::function<bool(int, int)> m_onDoubleClick;
  int m_syncingSizes = 0;
  bool m_geometryPending = false;
  // Sizes the user dragged, written into the grid when the mouse is released:
  // (orientation, section) -> pixels at the current zoom.
  std::map<std::pair<int, int>, int> m_pendingSizes;
  std::vector<QMetaObject::Connection> m_connections;
  struct EdgeDrag {
    QPointer<QTableView> view;
    Qt::Orientation orientation = Qt::Vertical;
    int section = -1;
    int origin = 0;  // the mouse position along the orientation at the press
    int size = 0;    // the section's size at the press
  };
  std::optional<EdgeDrag> m_edge;
  struct HeaderMove {
    QPointer<QHeaderView> header;
    int first = 0, last = 0;  // the selected lines (grid numbers)
    int pressed = 0;          // the line pressed
    int origin = 0;
    bool active = false;
    int before = 0;           // where the lines go (grid numbers)
  };
  std::optional<HeaderMove> m_move;
  struct CellDrag {
    QPointer<QTableView> view;
    kit::CellRange block;
    kit::CellPos grabbed;  // the cell of the block nearest to the press
    QPoint origin;
    Qt::KeyboardModifiers modifiers;  // at the press
    bool active = false;
  };
  std::optional<CellDrag> m_drag;
  // A press on the border that did not become a drag is given to Qt as a click.
  bool m_replaying = false;
  std::vector<QPointer<QWidget>> m_markers;  // the drop place shown while dragging
};

}  // namespace kitui
