// What a grid window shows of a grid beyond its cells: the zoom, the frozen rows and
// columns, the selected ranges and the current cell, and the hook that commits the
// cell being edited. None of it is stored with the grid.
//
// Each grid window holds one (the panes of a splitter share theirs); the commands
// that act on "the selection" take it, and reach the grid through it. It follows the
// grid's structure: rows or columns inserted or removed move the current cell with
// its cell, clear the selection and limit the frozen counts; a grid whose contents
// are replaced (a loaded payload) loses its selection and current cell.
//
// Observers (a grid window's item model) receive its changes as
// GridObserver::OnViewChanged with kChangeZoom, kChangeFrozen, kChangeSelection and
// kChangeCurrentCell. The state observes its grid, which must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"

namespace kit {

class GridViewState : private GridObserver {
 public:
  explicit GridViewState(GridModel& grid);
  ~GridViewState() override;
  GridViewState(const GridViewState&) = delete;
  GridViewState& operator=(const GridViewState&) = delete;

  GridModel& Grid() { return m_grid; }
  const GridModel& Grid() const { return m_grid; }

  // ---- zoom and frozen panes ----------------------------------------------------------
  int Zoom() const { return m_zoom; }
  void SetZoom(int percent);  // limited to 1..1000
  int FrozenRows() const { return m_frozenRows; }
  int FrozenCols() const { return m_frozenCols; }
  void SetFrozenRows(int n);  // limited to 0..RowCount()
  void SetFrozenCols(int n);

  // ---- selection and current cell -------------------------------------------------------
  const std::vector<CellRange>& Selection() const { return m_selection; }
  void SetSelection(std::vector<CellRange> ranges);
  void SelectRange(const CellRange& range, bool add = false);
  void ClearSelection() { SetSelection({}); }
  std::optional<CellPos> CurrentCell() const { return m_current; }
  // Throws std::out_of_range for a cell outside the grid.
  void SetCurrentCell(std::optional<CellPos> cell);
  // Every column touched by a selected range, ascending, each once (whole rows or
  // the table give 1..ColCount()); with no selection the current cell's column.
  std::vector<int> GetSelectedColumns() const;
  // Commits the cell being edited in a window (the window installs the hook); false
  // when the edited value is refused.
  bool CommitCurrentCell() { return m_commitHook ? m_commitHook() : true; }
  void SetCommitHook(std::function<bool()> hook) { m_commitHook = std::move(hook); }

  // ---- observers --------------------------------------------------------------------------
  void AddObserver(GridObserver* observer);
  void RemoveObserver(GridObserver* observer);

 private:
  // GridObserver: the grid's structure changes.
  void OnRowsInserted(int first, int count) override;
  void OnRowsRemoved(int first, int count) override;
  void OnColsInserted(int first, int count) override;
  void OnColsRemoved(int first, int count) override;
  void OnReset() override;
  void AfterStructureChange(std::uint32_t changes);
  void Notify(std::uint32_t changes);

  GridModel& m_grid;
  int m_zoom = 100;
  int m_frozenRows = 0, m_frozenCols = 0;
  std::vector<CellRange> m_selection;
  std::optional<CellPos> m_current;
  std::function<bool()> m_commitHook;
  GridObserverList m_observers;
};

}  // namespace kit
