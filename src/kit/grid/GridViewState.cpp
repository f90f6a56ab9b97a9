/*
 * Keeps one view's zoom, frozen counts, selection and current cell in step with its grid, and
 * tells the view's observers what changed. Setters store a value and notify at once. The grid's
 * callbacks first adjust the current cell, then pass through AfterStructureChange, which settles
 * the rest and sends a single combined notification. The removal callbacks rely on the grid
 * already reporting its new row or column count.
 */
#include "kit/grid/GridViewState.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kit {

namespace {

// The line of the current cell after count lines were inserted at `at`.
void ShiftInserted(int& line, int at, int count) {
  if (line >= at) line += count;
}

// The line of the current cell after count lines from `at` were removed; last is
// the new last line. False when no line is left for it.
bool ShiftRemoved(int& line, int at, int count, int last) {
  if (line >= at + count)
    line -= count;
  else if (line >= at)
    line = std::min(at, last);
  return !(line < 1 && last == 0);
}

}  // namespace

GridViewState::GridViewState(GridModel& grid) : m_grid(grid) { m_grid.AddObserver(this); }

GridViewState::~GridViewState() { m_grid.RemoveObserver(this); }

void GridViewState::SetZoom(int percent) {
  percent = std::clamp(percent, 1, 1000);
  // Comparing after the clamp keeps a request for 5000 silent when the zoom is already 1000.
  if (percent == m_zoom) return;
  m_zoom = percent;
  Notify(kChangeZoom);
}

void GridViewState::SetFrozenRows(int n) {
  n = std::clamp(n, 0, m_grid.RowCount());
  if (n == m_frozenRows) return;
  m_frozenRows = n;
  Notify(kChangeFrozen);
}

void GridViewState::SetFrozenCols(int n) {
  n = std::clamp(n, 0, m_grid.ColCount());
  if (n == m_frozenCols) return;
  m_frozenCols = n;
  Notify(kChangeFrozen);
}

void GridViewState::SetSelection(std::vector<CellRange> ranges) {
  m_selection = std::move(ranges);
  Notify(kChangeSelection);
}

void GridViewState::SelectRange(const CellRange& range, bool add) {
  if (!add) m_selection.clear();
  m_selection.push_back(range);
  Notify(kChangeSelection);
}

void GridViewState::SetCurrentCell(std::optional<CellPos> cell) {
  // The check comes before the assignment, so a throw leaves the old cell in place and notifies
  // nobody; an empty value skips it and clears the cell.
  if (cell && !m_grid.IsValidCell(cell->row, cell->col)) throw std::out_of_range("current cell outside the grid");
  m_current = cell;
  Notify(kChangeCurrentCell);
}

std::vector<int> GridViewState::GetSelectedColumns() const {
  const int n = m_grid.ColCount();
  // Columns count from 1, so the extra slot lets a column number index directly. Flags also merge
  // overlapping ranges and yield ascending order.
  std::vector<char> used(static_cast<size_t>(n) + 1, 0);
  auto mark = [&](int lo, int hi) {
    // Limits stale or oversized ranges: in a grid of 5 columns, 4..9 marks only 4 and 5.
    for (int c = std::max(lo, 1); c <= std::min(hi, n); ++c) used[static_cast<size_t>(c)] = 1;
  };
  if (!m_selection.empty()) {
    for (const CellRange& r : m_selection) {
      if (r.HoldsWholeRows())
        mark(1, n);
      else
        mark(r.left, r.right);
    }
  } else if (m_current) {
    mark(m_current->col, m_current->col);
  }
  std::vector<int> cols;
  for (int c = 1; c <= n; ++c)
    if (used[static_cast<size_t>(c)]) cols.push_back(c);
  return cols;
}

// ---- the grid's structure ---------------------------------------------------------------

void GridViewState::OnRowsInserted(int first, int count) {
  if (m_current) ShiftInserted(m_current->row, first, count);
  AfterStructureChange(kChangeCurrentCell);
}

void GridViewState::OnRowsRemoved(int first, int count) {
  if (m_current && !ShiftRemoved(m_current->row, first, count, m_grid.RowCount())) m_current.reset();
  AfterStructureChange(kChangeCurrentCell);
}

void GridViewState::OnColsInserted(int first, int count) {
  if (m_current) ShiftInserted(m_current->col, first, count);
  AfterStructureChange(kChangeCurrentCell);
}

void GridViewState::OnColsRemoved(int first, int count) {
  if (m_current && !ShiftRemoved(m_current->col, first, count, m_grid.ColCount())) m_current.reset();
  AfterStructureChange(kChangeCurrentCell);
}

void GridViewState::OnReset() {
  std::uint32_t changes = 0;
  if (m_current) {
    m_current.reset();
    changes |= kChangeCurrentCell;
  }
  AfterStructureChange(changes);
}

void GridViewState::AfterStructureChange(std::uint32_t changes) {
  if (!m_selection.empty()) {
    m_selection.clear();
    changes |= kChangeSelection;
  }
  // Counts are only lowered here: 5 frozen rows become 3 when 3 rows remain, and later insertions
  // do not raise them again.
  if (m_frozenRows > m_grid.RowCount()) m_frozenRows = m_grid.RowCount(), changes |= kChangeFrozen;
  if (m_frozenCols > m_grid.ColCount()) m_frozenCols = m_grid.ColCount(), changes |= kChangeFrozen;
  Notify(changes);
}

// ---- observers ------------------------------------------------------------------------------

void GridViewState::AddObserver(GridObserver* observer) {
  m_observers.Add(observer);
}

void GridViewState::RemoveObserver(GridObserver* observer) {
  m_observers.Remove(observer);
}

void GridViewState::Notify(std::uint32_t changes) {
  // A reset that found no cell, no selection and no excess frozen lines arrives with an empty mask
  // and stays silent.
  if (changes == 0) return;
  m_observers.ForEach([&](GridObserver* o) { o->OnViewChanged(changes); });
}

}  // namespace kit
