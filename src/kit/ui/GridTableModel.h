// GridTableModel: a kit::GridModel as a Qt table model, for GridView.
//
// Model row r and column c stand for the grid's data cell (r + 1, c + 1); the grid's
// header row 0 and row-header column 0 are the header data of the two orientations
// (a header cell without text shows the column letters "A", "B", ... or the row
// number, so that a formula's references can be read off the headers).
//
// The adaptor observes the grid: a change of cells reaches the views as one
// dataChanged per notification (a run that writes its rows inside a kit::GridBatch
// therefore costs one notification per row), rows and columns inserted and removed
// as the matching begin/end calls, and everything else (zoom, frozen panes,
// covered cells, sizes, display) as gridViewChanged.
//
// The adaptor shows the grid through a kit::GridViewState (zoom, frozen panes,
// selection, current cell): its own, or one the caller keeps beside the grid.
// Several views may show one adaptor (the panes of a GridSplitter): they share its
// selection model, which the adaptor keeps equal to the state's selection and
// current cell in both directions.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QItemSelection>
#include <functional>
#include <vector>

#include <memory>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"

class QItemSelectionModel;

namespace kitui {

// Data roles beyond Qt's own.
enum GridRole : int {
  kControlRole = Qt::UserRole + 1,  // int(kit::CellControl)
  kCaptionRole,                     // QString: the style's caption
  kProgressMinRole,                 // int
  kProgressMaxRole,                 // int
  kValueRole,                       // double: the cell's number
  kLockedRole,                      // bool: the user may not change the cell
  kWrapRole,                        // bool
  kBorderColorRole,                 // QColor
};

// How the current selection was started; decides whether a range that spans every
// column (row) stands for whole rows (columns).
enum class SelectionOrigin { Cells, RowHeader, ColHeader, Table };

QColor ToQColor(std::uint32_t rgb);

class GridTableModel : public QAbstractTableModel, public kit::GridObserver {
  Q_OBJECT
 public:
  // The adaptor observes grid until it is destroyed or detached; grid must outlive
  // it otherwise. With a grid, the adaptor keeps a view state of its own; with a
  // state, the state's (which must outlive the adaptor in the same way).
  explicit GridTableModel(kit::GridModel* grid, QObject* parent = nullptr);
  explicit GridTableModel(kit::GridViewState* state, QObject* parent = nullptr);
  ~GridTableModel() override;

  kit::GridModel* Grid() const { return m_grid; }
  kit::GridViewState* ViewState() const { return m_state; }
  // Stops observing the grid; the model is then empty.
  void Detach();

  // The selection model every view of this adaptor uses.
  QItemSelectionModel* SelectionModel() const { return m_selection; }

  // Grid cell <-> model index.
  QModelIndex IndexOf(int row, int col) const { return index(row - 1, col - 1); }
  static kit::CellPos CellOf(const QModelIndex& index) { return {index.row() + 1, index.column() + 1}; }

  // The font of a cell of this style at the grid's zoom; base is the view's font at 100 %.
  QFont CellFont(const kit::CellStyle& style) const;
  void SetBaseFont(const QFont& font);
  const QFont& BaseFont() const { return m_baseFont; }

  // ---- selection ------------------------------------------------------------------
  void SetSelectionOrigin(SelectionOrigin origin) { m_origin = origin; }
  SelectionOrigin Origin() const { return m_origin; }
  // The grid ranges of a Qt selection, and back.
  std::vector<kit::CellRange> RangesOf(const QItemSelection& selection) const;
  QItemSelection SelectionOf(const std::vector<kit::CellRange>& ranges) const;

  // ---- the views of the adaptor ----------------------------------------------------
  // A view registers a function that commits its open editor (false when the grid
  // refused the value); the grid's commit hook runs them all. A registered view also
  // says when it is shown: while every registered view is hidden (the Results tab
  // behind the Run tab during a run), changed cells are only noted, and one
  // dataChanged covers them all when a view is shown again.
  int AddView(std::function<bool()> commit);
  void RemoveView(int id);
  void SetViewShown(int id, bool shown);

  // ---- QAbstractTableModel --------------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // All roles of a cell with its style composed once (the delegate asks for many).
  void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // EditRole: the user's edit (kit::GridModel::EditCell), refused for a locked cell.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // Zoom, frozen panes, read-only, covers, sizes, display (kit::GridChange bits).
  void gridViewChanged(quint32 changes);
  // Rows or columns were inserted or removed, or the grid was reset.
  void gridStructureChanged();
  // Texts of the row-header column 0 changed (model rows first..last). A run writes
  // one row header per point; Qt's header view would repaint itself and its table
  // for each headerDataChanged, so these changes come this way and GridView repaints
  // only what is in view. (Whole-grid changes still send headerDataChanged.)
  void rowHeadersChanged(int first, int last);

 private:
  // kit::GridObserver
  void OnCellsChanged(const kit::CellRange& range) override;
  void OnRowsAboutToBeInserted(int first, int count) override;
  void OnRowsInserted(int first, int count) override;
  void OnRowsAboutToBeRemoved(int first, int count) override;
  void OnRowsRemoved(int first, int count) override;
  void OnColsAboutToBeInserted(int first, int count) override;
  void OnColsInserted(int first, int count) override;
  void OnColsAboutToBeRemoved(int first, int count) override;
  void OnColsRemoved(int first, int count) override;
  void OnAboutToReset() override;
  void OnReset() override;
  void OnViewChanged(std::uint32_t changes) override;

  void EndStructureChange();
  void PushSelectionToGrid();
  void PullSelectionFromGrid();
  // style: the cell's effective style when the caller has it (composed here otherwise).
  QVariant CellData(int row, int col, int role, bool header, const kit::CellStyle* style = nullptr) const;

  void Attach();

  kit::GridModel* m_grid = nullptr;
  kit::GridViewState* m_state = nullptr;
  std::unique_ptr<kit::GridViewState> m_ownState;
  QItemSelectionModel* m_selection = nullptr;
  QFont m_baseFont;
  SelectionOrigin m_origin = SelectionOrigin::Cells;
  int m_syncing = 0;           // selection being copied (either way)
  int m_structure = 0;         // inside a structure change
  struct ViewEntry {
    int id;
    std::function<bool()> commit;
    bool shown;
  };
  int m_nextView = 1;
  std::vector<ViewEntry> m_views;
  bool m_dirty = false;  // cells changed while no view was shown
  bool Deferring() const;
  void FlushDeferred();
};

}  // namespace kitui
