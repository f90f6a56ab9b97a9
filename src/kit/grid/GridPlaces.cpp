// Where the cells of a grid stand since its last layout: the marks of its lines and the
// blocks of cells a drag moved.
#include <algorithm>

#include "kit/grid/GridUndo.h"

namespace kit {

namespace {

using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The marks of lines first..last as runs of consecutive marks.
template <class Lines>
Runs PlaceRuns(const Lines& lines, int first, int last) {
  Runs runs;
  for (int i = first; i <= last; ++i) {
    const std::uint32_t p = lines[static_cast<size_t>(i)].place;
    if (!runs.empty() && runs.back().second + 1 == p)
      runs.back().second = p;
    else
      runs.emplace_back(p, p);
  }
  return runs;
}

bool Meets(const Runs& runs, int first, int last) {
  for (const auto& [lo, hi] : runs)
    if (static_cast<std::int64_t>(lo) <= last && static_cast<std::int64_t>(hi) >= first) return true;
  return false;
}

}  // namespace

std::unique_ptr<GridModel::UndoAction> GridModel::LinePlacesAction::Apply(GridModel& g,
                                                                          std::unique_ptr<UndoAction> self) {
  for (size_t i = 0; i < rows.size() && i < g.m_rows.size(); ++i) std::swap(rows[i], g.m_rows[i].place);
  for (size_t i = 0; i < cols.size() && i < g.m_cols.size(); ++i) std::swap(cols[i], g.m_cols[i].place);
  std::swap(moved, g.m_moved);
  return self;
}

void GridModel::ResetLinePlaces() {
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].place = static_cast<std::uint32_t>(i);
  for (size_t i = 0; i < m_cols.size(); ++i) m_cols[i].place = static_cast<std::uint32_t>(i);
  m_moved.clear();
}

void GridModel::MarkLayout() {
  if (Recording()) {
    auto action = std::make_unique<LinePlacesAction>();
    action->rows.reserve(m_rows.size());
    for (const Row& r : m_rows) action->rows.push_back(r.place);
    action->cols.reserve(m_cols.size());
    for (const ColInfo& c : m_cols) action->cols.push_back(c.place);
    action->moved = m_moved;
    AutoStep step(*this, "Layout");
    Record(std::move(action));
  }
  ResetLinePlaces();
}

void GridModel::NoteMovedCells(const CellRange& from, int toRow, int toCol) {
  if (!from.IsCells() || from.IsEmpty()) return;
  const int dr = toRow - from.top, dc = toCol - from.left;
  auto note = [this](int top, int left, int bottom, int right, std::vector<MovedCells>& into) {
    top = std::max(top, 1);
    left = std::max(left, 1);
    bottom = std::min(bottom, RowCount());
    right = std::min(right, ColCount());
    if (top > bottom || left > right) return;
    into.push_back({PlaceRuns(m_rows, top, bottom), PlaceRuns(m_cols, left, right)});
  };
  std::vector<MovedCells> next = m_moved;
  note(from.top, from.left, from.bottom, from.right, next);
  note(from.top + dr, from.left + dc, from.bottom + dr, from.right + dc, next);
  if (next == m_moved) return;
  AutoStep step(*this, "Move Cells");
  RecordAttr<MovedCellsAttr>(0);
  m_moved = std::move(next);
}

bool GridModel::InLayoutPlace(const CellRange& cells) const {
  if (!cells.IsCells() || cells.IsEmpty()) return true;
  if (cells.top < 0 || cells.left < 0 || cells.bottom > RowCount() || cells.right > ColCount()) return false;
  for (int r = cells.top; r <= cells.bottom; ++r)
    if (m_rows[static_cast<size_t>(r)].place != static_cast<std::uint32_t>(r)) return false;
  for (int c = cells.left; c <= cells.right; ++c)
    if (m_cols[static_cast<size_t>(c)].place != static_cast<std::uint32_t>(c)) return false;
  // The lines stand at their marks: the block's marks are its positions.
  for (const MovedCells& m : m_moved)
    if (Meets(m.rows, cells.top, cells.bottom) && Meets(m.cols, cells.left, cells.right)) return false;
  return true;
}

}  // namespace kit
