// Moving rows and columns of the grid model, and sizes set for many lines at once.
#include <algorithm>
#include <stdexcept>

#include "kit/grid/FormulaReferences.h"
#include "kit/grid/GridUndo.h"

namespace kit {

namespace {

// Where line x stands after count lines from `from` were taken out and put back so
// that the first of them stands at `at`.
int MovedLine(int x, int from, int count, int at) {
  if (x >= from && x < from + count) return at + (x - from);
  const int y = x >= from + count ? x - count : x;
  return y >= at ? y + count : y;
}

}  // namespace

void GridModel::SetRowHeights(int first, int last, int pixels) {
  first = std::max(first, 0);
  last = std::min(last, RowCount());
  pixels = std::max(pixels, 0);
  AutoStep step(*this, "Row Height");
  bool changed = false;
  for (int r = first; r <= last; ++r) {
    Row& row = m_rows[static_cast<size_t>(r)];
    if (row.height == pixels) continue;
    RecordAttr<RowHeightAttr>(r);
    row.height = pixels;
    changed = true;
  }
  if (changed) NotifyView(kChangeSizes);
}

void GridModel::SetColWidths(int first, int last, int pixels) {
  first = std::max(first, 0);
  last = std::min(last, ColCount());
  pixels = std::max(pixels, 0);
  AutoStep step(*this, "Column Width");
  bool changed = false;
  for (int c = first; c <= last; ++c) {
    ColInfo& col = m_cols[static_cast<size_t>(c)];
    if (col.width == pixels) continue;
    RecordAttr<ColWidthAttr>(c);
    col.width = pixels;
    changed = true;
  }
  if (changed) NotifyView(kChangeSizes);
}

void GridModel::MoveRows(int first, int last, int before) { MoveLines(true, first, last, before); }

void GridModel::MoveCols(int first, int last, int before) { MoveLines(false, first, last, before); }

void GridModel::MoveLines(bool rows, int first, int last, int before) {
  const int limit = rows ? RowCount() : ColCount();
  if (first < 1 || last < first || last > limit || before < 1 || before > limit + 1)
    throw std::out_of_range(rows ? "grid row move out of range" : "grid column move out of range");
  if (before >= first && before <= last + 1) return;
  const int count = last - first + 1;
  const int at = before > last ? before - count : before;
  AutoStep step(*this, rows ? "Move Rows" : "Move Columns");
  RawMoveLines(rows, first, count, at);
  if (Recording()) Record(std::make_unique<LinesMovedAction>(rows, first, count, at));
  // Covered blocks go with their lines when they stay in one piece.
  std::vector<CellRange> next;
  for (CellRange c : m_covers) {
    int& lo = rows ? c.top : c.left;
    int& hi = rows ? c.bottom : c.right;
    int nlo = MovedLine(lo, first, count, at), nhi = nlo;
    for (int x = lo + 1; x <= hi; ++x) {
      const int y = MovedLine(x, first, count, at);
      nlo = std::min(nlo, y);
      nhi = std::max(nhi, y);
    }
    if (nhi - nlo != hi - lo) continue;
    lo = nlo;
    hi = nhi;
    next.push_back(c);
  }
  if (next != m_covers) {
    RecordAttr<CoversAttr>(0);
    m_covers = std::move(next);
    NotifyView(kChangeCovers);
  }
  const LineRemap moved = LineRemap::Moved(first, last, before, rows ? kGridMaxRows : kGridMaxCols);
  RemapReferences(rows ? moved : LineRemap(kGridMaxRows), rows ? LineRemap(kGridMaxCols) : moved);
  if (m_engine && m_autoRecalc) Recalculate();
}

void GridModel::RawMoveLines(bool rows, int from, int count, int at) {
  if (rows) {
    RawInsertRows(at, RawRemoveRows(from, count));
    return;
  }
  std::vector<ColInfo> infos;
  RowCells cells;
  RawRemoveCols(from, count, infos, cells);
  RawInsertCols(at, std::move(infos), std::move(cells));
}

std::unique_ptr<GridModel::UndoAction> GridModel::LinesMovedAction::Apply(GridModel& g,
                                                                          std::unique_ptr<UndoAction>) {
  g.RawMoveLines(rows, at, count, from);
  return std::make_unique<LinesMovedAction>(rows, at, count, from);
}

}  // namespace kit
