// Where the cells of a grid stand since its last layout: the marks of its lines and the
// origins of the cells whose content a drag moved.
#include <algorithm>
#include <optional>

#include "kit/grid/GridUndo.h"

namespace kit {

// Works on the map of origin runs. A run covers neighbouring cells of one row whose origins also
// follow each other, or which all have none. Runs do not overlap, and a cell without a run holds
// its own content.
struct GridModel::Origins {
  // With the row in the high half, keys sort by row and then by column, so the runs of one row lie
  // together in the map.
  static std::uint64_t Key(std::uint32_t row, std::uint32_t col) { return (static_cast<std::uint64_t>(row) << 32) | col; }
  static std::uint32_t RowOf(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
  static std::uint32_t ColOf(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

  // The origin of the cell `offset` cells right of a run's first.
  static CellOrigin Shifted(const CellOrigin& first, std::uint64_t offset) {
    // Cells without an origin all carry the same marker, which must not be shifted or it would
    // turn into a real column.
    if (first.row == kNoOrigin) return first;
    return {first.row, static_cast<std::uint32_t>(first.col + offset)};
  }

  // The run holding cell (row, col), or end().
  static CellOrigins::const_iterator RunAt(const CellOrigins& origins, std::uint32_t row, std::uint32_t col) {
    // Runs are keyed by their first cell and do not overlap, so the last run beginning at or
    // before the cell is the one candidate.
    auto it = origins.upper_bound(Key(row, col));
    if (it == origins.begin()) return origins.end();
    --it;
    // Within one row the candidate begins at or left of col, so the difference cannot wrap.
    if (RowOf(it->first) != row || static_cast<std::uint64_t>(col) - ColOf(it->first) >= it->second.count)
      return origins.end();
    return it;
  }

  static CellOrigin OriginAt(const CellOrigins& origins, std::uint32_t row, std::uint32_t col) {
    const auto it = RunAt(origins, row, col);
    // No run means the cell still holds its own content.
    if (it == origins.end()) return {row, col};
    return Shifted(it->second.first, col - ColOf(it->first));
  }

  // Cell (row, col) takes origin o (its own: no run); returns the origin it had.
  static CellOrigin SetOrigin(CellOrigins& origins, std::uint32_t row, std::uint32_t col, const CellOrigin& o) {
    CellOrigin old{row, col};
    if (const auto at = RunAt(origins, row, col); at != origins.end()) {
      const std::uint32_t start = ColOf(at->first);
      // Copied because the erase below ends the life of the map's entry.
      const OriginRun run = at->second;
      const std::uint32_t offset = col - start;
      old = Shifted(run.first, offset);
      if (old == o) return old;
      origins.erase(at);
      // What is left of the run on either side of the cell goes back in. A run at column 3 of 5
      // cells with first origin (9, 10), cut at column 5, leaves 2 cells at column 3 from (9, 10)
      // and 2 cells at column 6 from (9, 13).
      if (offset > 0) origins.emplace(Key(row, start), OriginRun{offset, run.first});
      if (offset + 1u < run.count)
        origins.emplace(Key(row, col + 1), OriginRun{run.count - offset - 1, Shifted(run.first, offset + 1u)});
    }
    // A cell's own origin is stored as the absence of a run; the lookups and the payload reader
    // count on that.
    if (o == CellOrigin{row, col}) return old;
    auto it = origins.emplace(Key(row, col), OriginRun{1, o}).first;
    // Joined with the runs beside it when the origins continue.
    if (it != origins.begin()) {
      const auto before = std::prev(it);
      // The run before is extended only if it ends right at this cell, in the same row, and its
      // next origin would be o. A block dragged cell by cell thus folds into one run per row.
      if (RowOf(before->first) == row && static_cast<std::uint64_t>(ColOf(before->first)) + before->second.count == col &&
          Shifted(before->second.first, before->second.count) == o) {
        ++before->second.count;
        origins.erase(it);
        it = before;
      }
    }
    // `it` may by now be the longer run on the left, so a single cell can close the gap between
    // two runs and leave one.
    const auto after = std::next(it);
    if (after != origins.end() && RowOf(after->first) == row &&
        static_cast<std::uint64_t>(ColOf(it->first)) + it->second.count == ColOf(after->first) &&
        Shifted(it->second.first, it->second.count) == after->second.first) {
      it->second.count += after->second.count;
      origins.erase(after);
    }
    return old;
  }

  // Whether a cell of row `row`, columns lo..hi, holds content not its own.
  static bool AnyMovedIn(const CellOrigins& origins, std::uint32_t row, std::uint32_t lo, std::uint32_t hi) {
    // A run beginning inside lo..hi settles it. Otherwise only the run just before lo can still
    // reach in: one at column 2 with 4 cells covers 2..5 and meets lo 5.
    auto it = origins.lower_bound(Key(row, lo));
    if (it != origins.end() && RowOf(it->first) == row && ColOf(it->first) <= hi) return true;
    if (it == origins.begin()) return false;
    --it;
    return RowOf(it->first) == row && static_cast<std::uint64_t>(ColOf(it->first)) + it->second.count > lo;
  }
};

namespace {

using MarkRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // [first, last]

// Compared as signed 64-bit numbers, since marks are unsigned and may lie above the int range.
bool Meets(const MarkRuns& runs, int first, int last) {
  for (const auto& [lo, hi] : runs)
    if (static_cast<std::int64_t>(lo) <= last && static_cast<std::int64_t>(hi) >= first) return true;
  return false;
}

// The marks as runs, in order and apart.
MarkRuns RunsOf(std::vector<std::uint32_t> marks) {
  // Sorting brings neighbours together, and equal marks fold into one: 5, 3, 4, 9 become [3, 5]
  // and [9, 9].
  std::sort(marks.begin(), marks.end());
  MarkRuns runs;
  for (const std::uint32_t m : marks)
    if (!runs.empty() && m <= static_cast<std::uint64_t>(runs.back().second) + 1)
      runs.back().second = m;
    else
      runs.emplace_back(m, m);
  return runs;
}

// The parts of the runs of a that lie within the runs of b (in order, apart), or outside
// them.
MarkRuns Split(const MarkRuns& a, const MarkRuns& b, bool within) {
  // For a = [1, 10] and b = [3, 4], [8, 12] the parts within are [3, 4] and [8, 10], and those
  // outside are [1, 2] and [5, 7].
  MarkRuns out;
  for (const auto& [lo, hi] : a) {
    // 64 bits wide, so that stepping past a run ending at the highest 32-bit mark does not wrap to
    // 0.
    std::uint64_t at = lo;  // the first mark of the run not yet taken
    for (const auto& [blo, bhi] : b) {
      if (bhi < at) continue;
      if (blo > hi) break;
      if (!within && blo > at) out.emplace_back(static_cast<std::uint32_t>(at), blo - 1);
      const std::uint32_t to = std::min(hi, bhi);
      if (within) out.emplace_back(static_cast<std::uint32_t>(std::max<std::uint64_t>(at, blo)), to);
      at = static_cast<std::uint64_t>(to) + 1;
      if (at > hi) break;
    }
    if (!within && at <= hi) out.emplace_back(static_cast<std::uint32_t>(at), hi);
  }
  return out;
}

// A read block cut to the grid: where it reaches past it, its readers refuse by the
// labels they find, and no line stands there to be out of place.
std::optional<CellRange> WithinGrid(CellRange block, int rows, int cols) {
  // Only the far edges are cut; a block lying wholly past them comes out empty and gives nullopt.
  block.bottom = std::min(block.bottom, rows);
  block.right = std::min(block.right, cols);
  if (block.top > block.bottom || block.left > block.right) return std::nullopt;
  return block;
}

}  // namespace

std::unique_ptr<GridModel::UndoAction> GridModel::LinePlacesAction::Apply(GridModel& g,
                                                                          std::unique_ptr<UndoAction> self) {
  // The swap leaves the replaced marks in the action, so the same object is its own inverse and is
  // handed back for the other direction.
  for (size_t i = 0; i < rows.size() && i < g.m_rows.size(); ++i) std::swap(rows[i], g.m_rows[i].place);
  for (size_t i = 0; i < cols.size() && i < g.m_cols.size(); ++i) std::swap(cols[i], g.m_cols[i].place);
  std::swap(moved, g.m_moved);
  std::swap(origins, g.m_origins);
  return self;
}

std::unique_ptr<GridModel::UndoAction> GridModel::OriginsAction::Apply(GridModel& g,
                                                                       std::unique_ptr<UndoAction> self) {
  // Taken back last first; the inverse goes forward again.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) it->origin = Origins::SetOrigin(g.m_origins, it->row, it->col, it->origin);
  // SetOrigin returned the origin each cell had, and that is now stored in the change. Reversing
  // the list makes the next Apply, which also runs from the back, replay the changes in the right
  // order.
  std::reverse(changes.begin(), changes.end());
  if (moved) std::swap(*moved, g.m_moved);
  return self;
}

// Makes the present arrangement the layout: a line's mark is its index again, and no cell counts
// as moved.
void GridModel::ResetLinePlaces() {
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].place = static_cast<std::uint32_t>(i);
  for (size_t i = 0; i < m_cols.size(); ++i) m_cols[i].place = static_cast<std::uint32_t>(i);
  m_moved.clear();
  m_origins.clear();
}

void GridModel::MarkLayout() {
  // The old marks must be copied before the reset below overwrites them. The reset happens whether
  // or not undo is recording.
  if (Recording()) {
    auto action = std::make_unique<LinePlacesAction>();
    action->rows.reserve(m_rows.size());
    for (const Row& r : m_rows) action->rows.push_back(r.place);
    action->cols.reserve(m_cols.size());
    for (const ColInfo& c : m_cols) action->cols.push_back(c.place);
    action->moved = m_moved;
    action->origins = m_origins;
    AutoStep step(*this, "Layout");
    Record(std::move(action));
  }
  ResetLinePlaces();
}

// Notes a drag of block `from` to a new top left corner. It changes only the origins, not the
// cells' content.
void GridModel::NoteMovedCells(const CellRange& from, int toRow, int toCol) {
  if (!from.IsCells() || from.IsEmpty()) return;
  const int dr = toRow - from.top, dc = toCol - from.left;
  // The block and where it lands, within the grid (a drop keeps both inside).
  const int top = std::max({from.top, 1, 1 - dr}), left = std::max({from.left, 1, 1 - dc});
  // The far edges are cut so that both source and target stay in the grid. In a grid of 10 rows,
  // rows 1..3 dropped at row 9 give dr 8 and bottom 2, so rows 1..2 land on 9..10.
  const int bottom = std::min({from.bottom, RowCount(), RowCount() - dr});
  const int right = std::min({from.right, ColCount(), ColCount() - dc});
  if (top > bottom || left > right) return;
  const CellRange block = CellRange::Cells(top, left, bottom, right);
  const CellRange target = CellRange::Cells(top + dr, left + dc, bottom + dr, right + dc);
  // Origins are kept by the marks of the lines, not by their positions.
  auto mark = [this](int row, int col) {
    return std::pair(m_rows[static_cast<size_t>(row)].place, m_cols[static_cast<size_t>(col)].place);
  };
  // The origins the block's cells hold before the move.
  std::vector<CellOrigin> carried;
  // All origins are read before any is set, since source and target may overlap. A cell carries
  // the origin it already had, so content dragged away and later dragged back finds its own place
  // and needs no run.
  carried.reserve(static_cast<size_t>(block.RowSpan()) * static_cast<size_t>(block.ColSpan()));
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      const auto [r, c] = mark(row, col);
      carried.push_back(Origins::OriginAt(m_origins, r, c));
    }
  auto action = std::make_unique<OriginsAction>();
  // Only real changes enter the action, with the origin the cell had before.
  auto set = [&](int row, int col, const CellOrigin& o) {
    const auto [r, c] = mark(row, col);
    const CellOrigin old = Origins::SetOrigin(m_origins, r, c, o);
    if (!(old == o)) action->changes.push_back({r, c, old});
  };
  // Source cells the target does not cover are left without content of their own, which is marked
  // by kNoOrigin.
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col)
      if (!target.Contains(row, col)) set(row, col, CellOrigin{kNoOrigin, kNoOrigin});
  // carried was filled row by row in this same order, so one iterator keeps the two in step.
  auto it = carried.begin();
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, ++it) set(row + dr, col + dc, *it);
  // The origins are updated even when undo is not recording; then just the action is dropped.
  if (action->changes.empty() || !Recording()) return;
  AutoStep step(*this, "Move Cells");
  Record(std::move(action));
}

// True when each line of the block stands at its mark and no cell in it holds moved content. An
// empty range, or one that is not a cell range, counts as in place; one reaching past the grid
// does not.
bool GridModel::InLayoutPlace(const CellRange& cells) const {
  if (!cells.IsCells() || cells.IsEmpty()) return true;
  if (cells.top < 0 || cells.left < 0 || cells.bottom > RowCount() || cells.right > ColCount()) return false;
  // The lines come first because the tests after them use positions as marks, which holds only
  // once both are known to be equal.
  for (int r = cells.top; r <= cells.bottom; ++r)
    if (m_rows[static_cast<size_t>(r)].place != static_cast<std::uint32_t>(r)) return false;
  for (int c = cells.left; c <= cells.right; ++c)
    if (m_cols[static_cast<size_t>(c)].place != static_cast<std::uint32_t>(c)) return false;
  // The lines stand at their marks: the block's marks are its positions.
  for (const MovedCells& m : m_moved)
    if (Meets(m.rows, cells.top, cells.bottom) && Meets(m.cols, cells.left, cells.right)) return false;
  for (int r = cells.top; r <= cells.bottom; ++r)
    if (Origins::AnyMovedIn(m_origins, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(cells.left),
                   static_cast<std::uint32_t>(cells.right)))
      return false;
  return true;
}

void GridModel::NoteOwnContent(const CellRange& cells) {
  // With no moved content noted there is nothing to give back, which spares the work on an
  // untouched grid.
  if ((m_origins.empty() && m_moved.empty()) || !cells.IsCells() || cells.IsEmpty()) return;
  const int top = std::max(cells.top, 0), left = std::max(cells.left, 0);
  const int bottom = std::min(cells.bottom, RowCount()), right = std::min(cells.right, ColCount());
  if (top > bottom || left > right) return;
  std::vector<std::uint32_t> rowMarks, colMarks;
  for (int r = top; r <= bottom; ++r) rowMarks.push_back(m_rows[static_cast<size_t>(r)].place);
  for (int c = left; c <= right; ++c) colMarks.push_back(m_cols[static_cast<size_t>(c)].place);
  // Moved lines can bring the marks out of order, and the search below needs them sorted and
  // without repeats.
  std::sort(rowMarks.begin(), rowMarks.end());
  rowMarks.erase(std::unique(rowMarks.begin(), rowMarks.end()), rowMarks.end());
  std::sort(colMarks.begin(), colMarks.end());
  colMarks.erase(std::unique(colMarks.begin(), colMarks.end()), colMarks.end());

  auto action = std::make_unique<OriginsAction>();
  // The cells of the block holding content not their own, by their marks; each takes
  // its own.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
  // The cells are collected first and changed afterwards, because SetOrigin splits and erases runs
  // of the very map walked here.
  for (const std::uint32_t r : rowMarks)
    for (auto it = m_origins.lower_bound(Origins::Key(r, 0)); it != m_origins.end() && Origins::RowOf(it->first) == r;
         ++it) {
      // Picks the block's columns inside the run: a run at column 4 with 3 cells ends before 7, so
      // of the marks 2, 5 and 9 only 5 is held.
      const std::uint64_t first = Origins::ColOf(it->first), end = first + it->second.count;
      for (auto c = std::lower_bound(colMarks.begin(), colMarks.end(), first); c != colMarks.end() && *c < end; ++c)
        held.emplace_back(r, *c);
    }
  for (const auto& [r, c] : held) action->changes.push_back({r, c, Origins::SetOrigin(m_origins, r, c, {r, c})});

  // A block a version-2 payload noted keeps the cells outside these: its rows outside
  // them with all its columns, and its rows among them with its columns outside.
  const MarkRuns rows = RunsOf(std::move(rowMarks)), cols = RunsOf(std::move(colMarks));
  std::vector<MovedCells> kept;
  bool split = false;
  for (const MovedCells& m : m_moved) {
    MarkRuns rowsWithin = Split(m.rows, rows, true);
    // A moved block that misses the cells on either axis stays whole.
    if (rowsWithin.empty() || Split(m.cols, cols, true).empty()) {
      kept.push_back(m);
      continue;
    }
    split = true;
    // With rows 1..4 and columns 1..4 moved and cell (2, 3) now its own, this part keeps rows 1
    // and 3..4 with all columns, and the next keeps row 2 with columns 1..2 and 4.
    if (MovedCells outside{Split(m.rows, rows, false), m.cols}; !outside.rows.empty()) kept.push_back(std::move(outside));
    if (MovedCells beside{std::move(rowsWithin), Split(m.cols, cols, false)}; !beside.cols.empty())
      kept.push_back(std::move(beside));
  }
  if (split) {
    // The old list goes to the action for undo before the new one takes its place. When nothing
    // was split, moved stays unset and Apply leaves the list alone.
    action->moved = std::move(m_moved);
    m_moved = std::move(kept);
  }
  if ((action->changes.empty() && !action->moved) || !Recording()) return;
  AutoStep step(*this, "Typing");
  Record(std::move(action));
}

bool GridModel::ReadCellsHoldDraggedContent() const {
  // Without a list of read cells any cell may be read, so a single origin run is enough.
  if (!m_readCells) return !m_origins.empty();
  for (const auto& [key, run] : m_origins) {
    const std::int64_t row = Origins::RowOf(key), first = Origins::ColOf(key);
    // The last column is inclusive, and in 64 bits the sum cannot wrap.
    const std::int64_t last = first + run.count - 1;
    for (const CellRange& read : *m_readCells)
      if (const auto block = WithinGrid(read, RowCount(), ColCount());
          block && row >= block->top && row <= block->bottom && first <= block->right && last >= block->left)
        return true;
  }
  return false;
}

bool GridModel::ReadCellsOutOfPlace() const {
  if (m_readCells) {
    // With a list, only the blocks it names matter; moves elsewhere in the grid do not count.
    for (const CellRange& read : *m_readCells)
      if (const auto block = WithinGrid(read, RowCount(), ColCount()); block && !InLayoutPlace(*block)) return true;
    return false;
  }
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].place != static_cast<std::uint32_t>(i)) return true;
  for (size_t i = 0; i < m_cols.size(); ++i)
    if (m_cols[i].place != static_cast<std::uint32_t>(i)) return true;
  return !m_moved.empty() || !m_origins.empty();
}

}  // namespace kit
