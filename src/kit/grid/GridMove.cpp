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

template <class Attr>
void GridModel::SetLineSizes(int first, int last, int count, int pixels, const char* description) {
  first = std::max(first, 0);
  last = std::min(last, count);
  pixels = std::max(pixels, 0);
  AutoStep step(*this, description);
  bool changed = false;
  for (int line = first; line <= last; ++line) {
    // Lines that already have the size are skipped, so they leave no undo record and cause no view
    // notice.
    if (Attr::Ref(*this, line) == pixels) continue;
    // Recorded before the write, while the old size still stands in the line.
    RecordAttr<Attr>(line);
    Attr::Ref(*this, line) = pixels;
    changed = true;
  }
  if (changed) NotifyView(kChangeSizes);
}

void GridModel::SetRowHeights(int first, int last, int pixels) {
  SetLineSizes<RowHeightAttr>(first, last, RowCount(), pixels, "Row Height");
}

void GridModel::SetColWidths(int first, int last, int pixels) {
  SetLineSizes<ColWidthAttr>(first, last, ColCount(), pixels, "Column Width");
}

void GridModel::MoveRows(int first, int last, int before) { MoveLines(true, first, last, before); }

void GridModel::MoveCols(int first, int last, int before) { MoveLines(false, first, last, before); }

void GridModel::MoveLines(bool rows, int first, int last, int before) {
  const int limit = rows ? RowCount() : ColCount();
  if (first < 1 || last < first || last > limit || before < 1 || before > limit + 1)
    throw std::out_of_range(rows ? "grid row move out of range" : "grid column move out of range");
  // These targets leave the order as it is: rows 2..3 before 2, 3 or 4 stay where they are.
  if (before >= first && before <= last + 1) return;
  const int count = last - first + 1;
  // at counts lines with the block already taken out: rows 2..3 before 6 give at 4.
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
    // An unchanged span means the lines are still side by side, perhaps reordered. Cover 2..4 with
    // row 3 moved before 6 maps to 2, 5 and 3; its span grows from 2 to 3 and the cover is
    // dropped.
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
    // The argument is evaluated first, so the rows are out before at is used.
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
  // Moves the lines back from at to from; the returned action has the two swapped, so applying it
  // repeats the first move.
  g.RawMoveLines(rows, at, count, from);
  return std::make_unique<LinesMovedAction>(rows, at, count, from);
}

}  // namespace kit
