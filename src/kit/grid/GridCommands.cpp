/*
 * Turns menu commands and cell drops into calls on a GridModel and a GridViewState, keeping no
 * state between calls. A command on the selection first works out its cells or lines, usually from
 * the selected ranges or else the current cell, and then changes the grid. Where one command makes
 * several changes, a transaction groups them, so that they are undone together and a failure part
 * way can roll back the earlier ones. Several commands repeat their own Can... test before acting,
 * and DropCells does the same with CheckDrop. The user action boxes are converted in both
 * directions through one table.
 */
#include "kit/grid/GridCommands.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kit {

namespace {

// An empty result means there is neither a selection nor a current cell, which callers treat as
// nothing to do. The ranges are returned as a copy, so a caller's loop does not depend on the
// view's selection while the grid changes.
std::vector<CellRange> SelectionOrCurrent(const GridViewState& v) {
  if (!v.Selection().empty()) return v.Selection();
  if (const auto c = v.CurrentCell()) return {CellRange::Cell(c->row, c->col)};
  return {};
}

}  // namespace

std::optional<CellPos> AnchorCell(const GridViewState& v) {
  const GridModel& g = v.Grid();
  CellPos p;
  if (!v.Selection().empty()) {
    const CellRange& r = v.Selection().front();
    // Whole columns and the table have no top row of their own, so row 0 stands in; whole rows and
    // the table likewise take column 0. Columns 3 to 5 give the anchor (0, 3).
    p = {r.kind == CellRange::Kind::Cols || r.kind == CellRange::Kind::Table ? 0 : r.top,
         r.kind == CellRange::Kind::Rows || r.kind == CellRange::Kind::Table ? 0 : r.left};
  } else if (const auto c = v.CurrentCell()) {
    p = *c;
  } else {
    return std::nullopt;
  }
  if (p.row < 0 || p.col < 0 || p.row > g.RowCount() || p.col > g.ColCount()) return std::nullopt;
  return p;
}

bool AnchorHasAlignment(const GridViewState& v, HAlign align) {
  const GridModel& g = v.Grid();
  const auto a = AnchorCell(v);
  // The effective style is compared, not just the cell's own, so the check mark also reflects
  // formatting that the cell does not carry itself.
  return a && g.EffectiveStyle(a->row, a->col).HorzAlign() == align;
}

bool AnchorHasFont(const GridViewState& v, FontAttr attr) {
  const GridModel& g = v.Grid();
  const auto a = AnchorCell(v);
  if (!a) return false;
  const CellStyle s = g.EffectiveStyle(a->row, a->col);
  switch (attr) {
    case FontAttr::Bold: return s.Bold();
    case FontAttr::Italic: return s.Italic();
    case FontAttr::Underline: return s.Underline();
  }
  return false;
}

bool ApplyStyleToSelection(GridViewState& v, const CellStyle& style, StyleMode mode, bool widen) {
  GridModel& g = v.Grid();
  const std::vector<CellRange> ranges = SelectionOrCurrent(v);
  if (ranges.empty()) return false;
  const bool several = ranges.size() > 1;
  // Only several ranges need a transaction here: if the third fails, the rollback also takes back
  // the first two.
  if (several) g.BeginTransaction("Format");
  for (CellRange r : ranges) {
    // Replaces the loop's own copy of the range, so the selection stays as it was. With widen,
    // rows 2 to 4 of a grid with 5 columns become the cells (2, 1) to (4, 5).
    if (widen && !r.IsCells()) r = r.Block(g.RowCount(), g.ColCount(), 1, 1);
    if (!g.ApplyStyleRange(r, style, mode)) {
      if (several) g.Rollback();
      return false;
    }
  }
  if (several) g.CommitTransaction();
  return true;
}

bool AlignSelection(GridViewState& v, HAlign align) {
  return ApplyStyleToSelection(v, CellStyle().SetHorzAlign(align), StyleMode::Override, false);
}

bool ToggleFont(GridViewState& v, FontAttr attr) {
  if (!AnchorCell(v)) return false;
  // The anchor alone decides for the whole selection, so a mixed selection ends up uniform: with a
  // bold anchor and plain cells beside it, bold is switched off everywhere.
  const bool on = !AnchorHasFont(v, attr);
  CellStyle s;
  switch (attr) {
    case FontAttr::Bold: s.SetBold(on); break;
    case FontAttr::Italic: s.SetItalic(on); break;
    case FontAttr::Underline: s.SetUnderline(on); break;
  }
  return ApplyStyleToSelection(v, s, StyleMode::Override, false);
}

bool ClearSelectedCells(GridViewState& v) {
  GridModel& g = v.Grid();
  const std::vector<CellRange> ranges = SelectionOrCurrent(v);
  if (ranges.empty()) return false;
  const bool several = ranges.size() > 1;
  if (several) g.BeginTransaction("Clear");
  for (const CellRange& r : ranges) {
    if (!g.ClearRange(r, true)) {
      if (several) g.Rollback();
      return false;
    }
  }
  if (several) g.CommitTransaction();
  return true;
}

// ---- rows and columns ------------------------------------------------------------------

int InsertRowAtSelection(GridViewState& v) {
  GridModel& g = v.Grid();
  // Taken before the insertion, since the position, and later the column to return to, come from
  // where the current cell was.
  const auto current = v.CurrentCell();
  int pos;
  if (!v.Selection().empty())
    pos = v.Selection().front().top;
  else if (current)
    pos = current->row;
  else
    pos = g.RowCount() + 1;
  // A range that starts at the header row has top 0 and is raised to 1; the upper limit,
  // RowCount() + 1, means appending after the last row.
  pos = std::clamp(pos, 1, g.RowCount() + 1);
  g.InsertRows(pos, 1);
  // RowCount() is read after the insertion here. With 5 rows and an insertion at 3, the current
  // cell goes to row 4; an insertion at 6 would give 7, which is cut to the new last row, 6. The
  // row follows the insertion even when the selection, not the current cell, set the position.
  if (current) v.SetCurrentCell(CellPos{std::min(pos + 1, g.RowCount()), std::min(current->col, g.ColCount())});
  return pos;
}

int InsertColAtSelection(GridViewState& v) {
  GridModel& g = v.Grid();
  const auto current = v.CurrentCell();
  int pos;
  if (!v.Selection().empty())
    pos = v.Selection().front().left;
  else if (current)
    pos = current->col;
  else
    pos = g.ColCount() + 1;
  // The same limits as for rows: column 0 is the header, so 1 is the first place for a new column.
  pos = std::clamp(pos, 1, g.ColCount() + 1);
  g.InsertCols(pos, 1);
  if (current) v.SetCurrentCell(CellPos{std::min(current->row, g.RowCount()), std::min(pos + 1, g.ColCount())});
  return pos;
}

bool CanRemoveSelectedRows(const GridViewState& v) {
  return v.Selection().size() == 1 && v.Selection().front().HoldsWholeRows();
}

int RemoveSelectedRows(GridViewState& v) {
  GridModel& g = v.Grid();
  if (!CanRemoveSelectedRows(v)) return 0;
  const CellRange b = v.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  // The limits are fixed before the removal changes the row count, and they keep header row 0 out:
  // a block over rows 0 to 3 removes rows 1 to 3 and returns 3. A block holding only row 0 leaves
  // first above last, and nothing is removed.
  const int first = std::max(b.top, 1), last = std::min(b.bottom, g.RowCount());
  if (first > last) return 0;
  g.RemoveRows(first, last);
  return last - first + 1;
}

bool CanRemoveSelectedCols(const GridViewState& v) {
  return v.Selection().size() == 1 && v.Selection().front().HoldsWholeCols();
}

int RemoveSelectedCols(GridViewState& v) {
  GridModel& g = v.Grid();
  if (!CanRemoveSelectedCols(v)) return 0;
  const CellRange b = v.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  const int first = std::max(b.left, 1), last = std::min(b.right, g.ColCount());
  if (first > last) return 0;
  g.RemoveCols(first, last);
  return last - first + 1;
}

// Unlike RemoveSelectedRows, this accepts a range of any kind: a block of cells in rows 2 to 4
// removes those three rows entirely, including the cells outside the block.
int RemoveRowsOfSelection(GridViewState& v) {
  GridModel& g = v.Grid();
  if (v.Selection().size() != 1) return 0;
  const CellRange b = v.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  const int first = std::max(b.top, 1), last = std::min(b.bottom, g.RowCount());
  if (first > last) return 0;
  g.RemoveRows(first, last);
  return last - first + 1;
}

void ClearGridRows(GridModel& g) {
  GridTransaction txn(g, "Clear Grid");
  // Going down to 1 first is what discards the old row 2; setting the count straight to 2 would
  // keep its cells.
  g.SetRowCount(1);
  g.SetRowCount(2);
}

bool FitSelection(GridViewState& v, bool rows, const std::function<std::optional<int>(int)>& fit) {
  GridModel& g = v.Grid();
  // A pending edit has to be stored before measuring, and a refused commit stops the command
  // before any size changes.
  if (!v.CommitCurrentCell()) return false;
  const std::vector<CellRange> ranges = SelectionOrCurrent(v);
  if (ranges.empty()) return false;
  GridTransaction txn(g, rows ? "Resize Rows" : "Resize Columns");
  for (const CellRange& range : ranges) {
    CellRange b = range.Block(g.RowCount(), g.ColCount(), 0, 0);
    // Changes b in place, so the limits below must be computed after it.
    g.WidenForCoveredCells(b);
    // The header row and column are the view's to size: only data lines are fitted.
    const int lo = std::max(rows ? b.top : b.left, 1);
    const int hi = std::min(rows ? b.bottom : b.right, rows ? g.RowCount() : g.ColCount());
    for (int i = lo; i <= hi; ++i) {
      const std::optional<int> size = fit(i);
      if (!size) {
        // Also takes back the sizes already set for earlier lines and earlier ranges.
        txn.Rollback();
        return false;
      }
      if (rows)
        g.SetRowHeight(i, *size);
      else
        g.SetColWidth(i, *size);
    }
  }
  return true;
}

namespace {

// The covered blocks (of more than one cell) that touch range.
std::vector<CellRange> CoversTouching(const GridModel& g, const CellRange& range) {
  std::vector<CellRange> found;
  for (const CellRange& c : g.Covers())
    if (!c.IsSingleCell() && c.Intersects(range)) found.push_back(c);
  return found;
}

// Testing two opposite corners is enough because both ranges are rectangles.
bool ContainsRange(const CellRange& outer, const CellRange& inner) {
  return outer.Contains(inner.top, inner.left) && outer.Contains(inner.bottom, inner.right);
}

}  // namespace

DropCheck CheckDrop(const GridModel& g, const CellRange& block, int toRow, int toCol, bool copy) {
  if (!block.IsCells() || block.IsEmpty() || block.top < 1 || block.left < 1 || block.bottom > g.RowCount() ||
      block.right > g.ColCount())
    return DropCheck::Refused;
  // The target has the block's size, shifted by (dr, dc): the block (2, 2) to (3, 4) dropped at
  // (5, 1) gives dr = 3, dc = -1 and the target (5, 1) to (6, 3).
  const int dr = toRow - block.top, dc = toCol - block.left;
  const CellRange target = CellRange::Cells(toRow, toCol, block.bottom + dr, block.right + dc);
  if ((dr == 0 && dc == 0) || target.top < 1 || target.left < 1 || target.bottom > g.RowCount() ||
      target.right > g.ColCount())
    return DropCheck::Refused;
  // A covered block travels whole or not at all; the cells it hides take no drop.
  for (const CellRange& c : CoversTouching(g, block))
    if (!ContainsRange(block, c)) return DropCheck::Refused;
  // A move lifts the covered blocks inside the block first, so those may overlap the target. A
  // copy leaves them standing, so any covered block touching the target refuses it.
  for (const CellRange& c : CoversTouching(g, target))
    if (copy || !ContainsRange(block, c)) return DropCheck::Refused;
  auto editable = [&g](const CellRange& r) {
    for (int row = r.top; row <= r.bottom; ++row)
      for (int col = r.left; col <= r.right; ++col)
        if (!g.CanEditCell(row, col)) return false;
    return true;
  };
  // The source cells must be editable only for a move, which empties them; a copy just reads them.
  if (!editable(target) || (!copy && !editable(block))) return DropCheck::Refused;
  // In a move, target cells inside the block are skipped because their contents travel along.
  // Moving (1, 1) to (1, 3) one column right tests only (1, 4).
  for (int row = target.top; row <= target.bottom; ++row)
    for (int col = target.left; col <= target.right; ++col)
      if ((copy || !block.Contains(row, col)) && !g.GetCellInput(row, col).empty()) return DropCheck::Replaces;
  return DropCheck::Free;
}

bool DropCells(GridModel& g, const CellRange& block, int toRow, int toCol, bool copy) {
  if (CheckDrop(g, block, toRow, toCol, copy) == DropCheck::Refused) return false;
  const int dr = toRow - block.top, dc = toCol - block.left;
  const CellRange target = CellRange::Cells(toRow, toCol, block.bottom + dr, block.right + dc);
  struct Content {
    std::string input;
    CellStyle style;
  };
  // Everything is read before anything is written, because block and target may overlap and
  // writing directly would overwrite cells not yet read.
  std::vector<Content> contents;
  contents.reserve(static_cast<size_t>(block.RowSpan()) * static_cast<size_t>(block.ColSpan()));
  for (int row = block.top; row <= block.bottom; ++row)
    for (int col = block.left; col <= block.right; ++col)
      contents.push_back({g.GetCellInput(row, col), g.GetCellStyle(row, col)});
  const std::vector<CellRange> covers = CoversTouching(g, block);
  GridTransaction txn(g, copy ? "Copy Cells" : "Move Cells");
  GridBatch batch(g);
  if (!copy) {
    // The old covered blocks go before the cells are rewritten; the saved list puts them back,
    // shifted, once the target is filled.
    for (const CellRange& c : covers) g.RemoveCovering(c.top, c.left);
    for (int row = block.top; row <= block.bottom; ++row)
      for (int col = block.left; col <= block.right; ++col)
        if (!target.Contains(row, col)) g.SetCell(row, col, "", CellStyle());
  }
  // The contents were stored row by row, so this loop must run in the same order for each cell to
  // get its own entry.
  auto it = contents.begin();
  for (int row = target.top; row <= target.bottom; ++row)
    for (int col = target.left; col <= target.right; ++col, ++it) g.SetCell(row, col, it->input, it->style);
  for (const CellRange& c : covers) g.SetCoveredCells(CellRange::Cells(c.top + dr, c.left + dc, c.bottom + dr, c.right + dc));
  // References are adjusted only after the cells stand in their new places. A copy leaves existing
  // references alone, since the original cells remain.
  if (copy)
    g.NoteOwnContent(target);
  else
    g.MoveBlockReferences(block, toRow, toCol);
  // Recalculating comes last, so formulas are evaluated with the final cells and references.
  if (g.IsEvaluating() && g.AutoRecalc()) g.Recalculate();
  return true;
}

// ---- covering, freezing ------------------------------------------------------------------

bool CanCoverCells(const GridViewState& v) {
  if (v.Selection().empty()) return false;
  const CellRange& r = v.Selection().front();
  return r.IsCells() && !r.IsEmpty();
}

bool CoverSelection(GridViewState& v) {
  GridModel& g = v.Grid();
  if (!CanCoverCells(v)) return false;
  // The range must be handed over before ClearSelection empties the list it comes from.
  g.SetCoveredCells(v.Selection().front());
  v.ClearSelection();
  return true;
}

bool CanRemoveCovering(const GridViewState& v) {
  const GridModel& g = v.Grid();
  const auto c = v.CurrentCell();
  return c && g.CoveringAt(c->row, c->col).has_value();
}

bool RemoveCoveringAtCurrent(GridViewState& v) {
  GridModel& g = v.Grid();
  const auto c = v.CurrentCell();
  return c && g.RemoveCovering(c->row, c->col);
}

namespace {

// Whole rows, columns or the table are resolved to actual line numbers, so the freeze commands can
// read bottom and right for any kind of range.
std::optional<CellRange> FirstRangeOrCurrent(const GridViewState& v) {
  const GridModel& g = v.Grid();
  if (!v.Selection().empty()) return v.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  if (const auto c = v.CurrentCell()) return CellRange::Cell(c->row, c->col);
  return std::nullopt;
}

}  // namespace

bool CanFreezeRows(const GridViewState& v) {
  const GridModel& g = v.Grid();
  const auto r = FirstRangeOrCurrent(v);
  // Accepts a bottom row from 1 to RowCount(); a range holding only the header row gives nothing
  // to freeze.
  return r && r->bottom >= 1 && r->bottom < g.RowCount() + 1;
}

bool FreezeRows(GridViewState& v) {
  GridModel& g = v.Grid();
  if (!CanFreezeRows(v)) return false;
  // Dereferencing relies on CanFreezeRows having just found a range. A selection of rows 3 to 4
  // freezes 4 rows, including those above it.
  v.SetFrozenRows(std::min(FirstRangeOrCurrent(v)->bottom, g.RowCount()));
  return true;
}

bool CanUnfreezeRows(const GridViewState& v) { return v.FrozenRows() > 0; }
void UnfreezeRows(GridViewState& v) { v.SetFrozenRows(0); }

bool CanFreezeCols(const GridViewState& v) {
  const GridModel& g = v.Grid();
  const auto r = FirstRangeOrCurrent(v);
  return r && r->right >= 1 && r->right < g.ColCount() + 1;
}

bool FreezeCols(GridViewState& v) {
  GridModel& g = v.Grid();
  if (!CanFreezeCols(v)) return false;
  v.SetFrozenCols(std::min(FirstRangeOrCurrent(v)->right, g.ColCount()));
  return true;
}

bool CanUnfreezeCols(const GridViewState& v) { return v.FrozenCols() > 0; }
void UnfreezeCols(GridViewState& v) { v.SetFrozenCols(0); }

// ---- zoom and read-only -------------------------------------------------------------------

bool CanZoomIn(const GridViewState& v) { return v.Zoom() < 300; }
bool CanZoomOut(const GridViewState& v) { return v.Zoom() > 40; }

void ZoomIn(GridViewState& v) {
  // The limit is tested before the step, so the result may pass it: 299 becomes 328. Multiplying
  // first matters, as 11 / 10 alone would be 1 in integers.
  if (v.Zoom() <= 299) v.SetZoom(v.Zoom() * 11 / 10);
}

void ZoomOut(GridViewState& v) {
  // Rounding down means that zooming out does not always undo zooming in: 121 goes up to 133, but
  // 133 comes back to 120. The last step can end below 40, as 41 gives 37.
  if (v.Zoom() >= 41) v.SetZoom(v.Zoom() * 10 / 11);
}

void Unzoom(GridViewState& v) { v.SetZoom(100); }

void ToggleReadOnly(GridModel& g) { g.SetReadOnly(!g.IsReadOnly()); }

namespace {

// The member pointer names the settings field that holds the bit, so reading and writing the boxes
// can share one table.
struct BoxBit {
  int id;
  int GridParams::*setting;
  int bit;
};
// Bits do not rise with the ids (175 is 8, 176 is 4), so keep the pairs as they are. Ids 171 and
// 172 are absent because they map to whole fields rather than bits, and both functions below
// handle them separately.
const BoxBit kBoxBits[] = {
    {169, &GridParams::rowHeightTracking, 1}, {181, &GridParams::rowHeightTracking, 2},
    {185, &GridParams::rowHeightTracking, 4}, {170, &GridParams::colWidthTracking, 1},
    {180, &GridParams::colWidthTracking, 2},  {184, &GridParams::colWidthTracking, 4},
    {173, &GridParams::selectionMode, 1},     {174, &GridParams::selectionMode, 2},
    {175, &GridParams::selectionMode, 8},     {176, &GridParams::selectionMode, 4},
    {177, &GridParams::selectionMode, 16},    {178, &GridParams::selectionMode, 32},
    {179, &GridParams::selectionMode, 64},    {182, &GridParams::specialMode, 1},
    {183, &GridParams::specialMode, 2},
};

}  // namespace

std::map<int, bool> UserActionBoxes(const GridParams& p) {
  std::map<int, bool> boxes;
  // With rowHeightTracking at 5, boxes 169 (bit 1) and 185 (bit 4) are checked and 181 (bit 2) is
  // not.
  for (const BoxBit& b : kBoxBits) boxes[b.id] = (p.*b.setting & b.bit) != 0;
  boxes[171] = p.moveRows;
  boxes[172] = p.moveCols;
  return boxes;
}

// Works on its own copy of the settings, so fields without a box pass through unchanged and the
// caller decides whether to use the result.
GridParams ApplyUserActionBoxes(GridParams p, const std::map<int, bool>& boxes) {
  for (const BoxBit& b : kBoxBits) {
    auto it = boxes.find(b.id);
    if (it == boxes.end()) continue;
    if (it->second)
      p.*b.setting |= b.bit;
    else
      p.*b.setting &= ~b.bit;
  }
  if (auto it = boxes.find(171); it != boxes.end()) p.moveRows = it->second;
  if (auto it = boxes.find(172); it != boxes.end()) p.moveCols = it->second;
  // Must follow the loop, since it depends on the updated specialMode: clearing the last set bit
  // there switches the display from 1 to 2.
  p.currentCellDisplay = p.specialMode != 0 ? 1 : 2;
  return p;
}

void ToggleFormulaDisplay(GridModel& g) { g.SetShowFormulas(!g.ShowFormulas()); }

void ToggleConstraintCheck(GridModel& g) {
  // The full settings are copied and written back, so that flipping the one flag leaves the others
  // as they were.
  GridParams p = g.Params();
  p.constraintCheck = !p.constraintCheck;
  g.SetParams(p);
}

}  // namespace kit
