#include "kit/grid/GridCommands.h"

#include <algorithm>

namespace kit {

namespace {

std::vector<CellRange> SelectionOrCurrent(const GridModel& g) {
  if (!g.Selection().empty()) return g.Selection();
  if (const auto c = g.CurrentCell()) return {CellRange::Cell(c->row, c->col)};
  return {};
}

}  // namespace

std::optional<CellPos> AnchorCell(const GridModel& g) {
  CellPos p;
  if (!g.Selection().empty()) {
    const CellRange& r = g.Selection().front();
    p = {r.kind == CellRange::Kind::Cols || r.kind == CellRange::Kind::Table ? 0 : r.top,
         r.kind == CellRange::Kind::Rows || r.kind == CellRange::Kind::Table ? 0 : r.left};
  } else if (const auto c = g.CurrentCell()) {
    p = *c;
  } else {
    return std::nullopt;
  }
  if (p.row < 0 || p.col < 0 || p.row > g.RowCount() || p.col > g.ColCount()) return std::nullopt;
  return p;
}

bool AnchorHasAlignment(const GridModel& g, HAlign align) {
  const auto a = AnchorCell(g);
  return a && g.EffectiveStyle(a->row, a->col).HorzAlign() == align;
}

bool AnchorHasFont(const GridModel& g, FontAttr attr) {
  const auto a = AnchorCell(g);
  if (!a) return false;
  const CellStyle s = g.EffectiveStyle(a->row, a->col);
  switch (attr) {
    case FontAttr::Bold: return s.Bold();
    case FontAttr::Italic: return s.Italic();
    case FontAttr::Underline: return s.Underline();
  }
  return false;
}

bool ApplyStyleToSelection(GridModel& g, const CellStyle& style, StyleMode mode, bool widen) {
  const std::vector<CellRange> ranges = SelectionOrCurrent(g);
  if (ranges.empty()) return false;
  const bool several = ranges.size() > 1;
  if (several) g.BeginTransaction("Format");
  for (CellRange r : ranges) {
    if (widen && !r.IsCells()) r = r.Block(g.RowCount(), g.ColCount(), 1, 1);
    if (!g.ApplyStyleRange(r, style, mode)) {
      if (several) g.Rollback();
      return false;
    }
  }
  if (several) g.CommitTransaction();
  return true;
}

bool AlignSelection(GridModel& g, HAlign align) {
  return ApplyStyleToSelection(g, CellStyle().SetHorzAlign(align), StyleMode::Override, false);
}

bool ToggleFont(GridModel& g, FontAttr attr) {
  if (!AnchorCell(g)) return false;
  const bool on = !AnchorHasFont(g, attr);
  CellStyle s;
  switch (attr) {
    case FontAttr::Bold: s.SetBold(on); break;
    case FontAttr::Italic: s.SetItalic(on); break;
    case FontAttr::Underline: s.SetUnderline(on); break;
  }
  return ApplyStyleToSelection(g, s, StyleMode::Override, false);
}

bool ClearSelectedCells(GridModel& g) {
  const std::vector<CellRange> ranges = SelectionOrCurrent(g);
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

int InsertRowAtSelection(GridModel& g) {
  const auto current = g.CurrentCell();
  int pos;
  if (!g.Selection().empty())
    pos = g.Selection().front().top;
  else if (current)
    pos = current->row;
  else
    pos = g.RowCount() + 1;
  pos = std::clamp(pos, 1, g.RowCount() + 1);
  g.InsertRows(pos, 1);
  if (current) g.SetCurrentCell(CellPos{std::min(pos + 1, g.RowCount()), std::min(current->col, g.ColCount())});
  return pos;
}

int InsertColAtSelection(GridModel& g) {
  const auto current = g.CurrentCell();
  int pos;
  if (!g.Selection().empty())
    pos = g.Selection().front().left;
  else if (current)
    pos = current->col;
  else
    pos = g.ColCount() + 1;
  pos = std::clamp(pos, 1, g.ColCount() + 1);
  g.InsertCols(pos, 1);
  if (current) g.SetCurrentCell(CellPos{std::min(current->row, g.RowCount()), std::min(pos + 1, g.ColCount())});
  return pos;
}

bool CanRemoveSelectedRows(const GridModel& g) {
  return g.Selection().size() == 1 && g.Selection().front().HoldsWholeRows();
}

int RemoveSelectedRows(GridModel& g) {
  if (!CanRemoveSelectedRows(g)) return 0;
  const CellRange b = g.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  const int first = std::max(b.top, 1), last = std::min(b.bottom, g.RowCount());
  if (first > last) return 0;
  g.RemoveRows(first, last);
  return last - first + 1;
}

bool CanRemoveSelectedCols(const GridModel& g) {
  return g.Selection().size() == 1 && g.Selection().front().HoldsWholeCols();
}

int RemoveSelectedCols(GridModel& g) {
  if (!CanRemoveSelectedCols(g)) return 0;
  const CellRange b = g.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  const int first = std::max(b.left, 1), last = std::min(b.right, g.ColCount());
  if (first > last) return 0;
  g.RemoveCols(first, last);
  return last - first + 1;
}

int RemoveRowsOfSelection(GridModel& g) {
  if (g.Selection().size() != 1) return 0;
  const CellRange b = g.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  const int first = std::max(b.top, 1), last = std::min(b.bottom, g.RowCount());
  if (first > last) return 0;
  g.RemoveRows(first, last);
  return last - first + 1;
}

void ClearGridRows(GridModel& g) {
  GridTransaction txn(g, "Clear Grid");
  g.SetRowCount(1);
  g.SetRowCount(2);
}

bool FitSelection(GridModel& g, bool rows, const std::function<std::optional<int>(int)>& fit) {
  if (!g.CommitCurrentCell()) return false;
  const std::vector<CellRange> ranges = SelectionOrCurrent(g);
  if (ranges.empty()) return false;
  GridTransaction txn(g, rows ? "Resize Rows" : "Resize Columns");
  for (const CellRange& range : ranges) {
    CellRange b = range.Block(g.RowCount(), g.ColCount(), 0, 0);
    g.WidenForCoveredCells(b);
    // The header row and column are the view's to size: only data lines are fitted.
    const int lo = std::max(rows ? b.top : b.left, 1);
    const int hi = std::min(rows ? b.bottom : b.right, rows ? g.RowCount() : g.ColCount());
    for (int i = lo; i <= hi; ++i) {
      const std::optional<int> size = fit(i);
      if (!size) {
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

// ---- covering, freezing ------------------------------------------------------------------

bool CanCoverCells(const GridModel& g) {
  if (g.Selection().empty()) return false;
  const CellRange& r = g.Selection().front();
  return r.IsCells() && !r.IsEmpty();
}

bool CoverSelection(GridModel& g) {
  if (!CanCoverCells(g)) return false;
  g.SetCoveredCells(g.Selection().front());
  g.ClearSelection();
  return true;
}

bool CanRemoveCovering(const GridModel& g) {
  const auto c = g.CurrentCell();
  return c && g.CoveringAt(c->row, c->col).has_value();
}

bool RemoveCoveringAtCurrent(GridModel& g) {
  const auto c = g.CurrentCell();
  return c && g.RemoveCovering(c->row, c->col);
}

namespace {

std::optional<CellRange> FirstRangeOrCurrent(const GridModel& g) {
  if (!g.Selection().empty()) return g.Selection().front().Block(g.RowCount(), g.ColCount(), 1, 1);
  if (const auto c = g.CurrentCell()) return CellRange::Cell(c->row, c->col);
  return std::nullopt;
}

}  // namespace

bool CanFreezeRows(const GridModel& g) {
  const auto r = FirstRangeOrCurrent(g);
  return r && r->bottom >= 1 && r->bottom < g.RowCount() + 1;
}

bool FreezeRows(GridModel& g) {
  if (!CanFreezeRows(g)) return false;
  g.SetFrozenRows(std::min(FirstRangeOrCurrent(g)->bottom, g.RowCount()));
  return true;
}

bool CanUnfreezeRows(const GridModel& g) { return g.FrozenRows() > 0; }
void UnfreezeRows(GridModel& g) { g.SetFrozenRows(0); }

bool CanFreezeCols(const GridModel& g) {
  const auto r = FirstRangeOrCurrent(g);
  return r && r->right >= 1 && r->right < g.ColCount() + 1;
}

bool FreezeCols(GridModel& g) {
  if (!CanFreezeCols(g)) return false;
  g.SetFrozenCols(std::min(FirstRangeOrCurrent(g)->right, g.ColCount()));
  return true;
}

bool CanUnfreezeCols(const GridModel& g) { return g.FrozenCols() > 0; }
void UnfreezeCols(GridModel& g) { g.SetFrozenCols(0); }

// ---- zoom and read-only -------------------------------------------------------------------

bool CanZoomIn(const GridModel& g) { return g.Zoom() < 300; }
bool CanZoomOut(const GridModel& g) { return g.Zoom() > 40; }

void ZoomIn(GridModel& g) {
  if (g.Zoom() <= 299) g.SetZoom(g.Zoom() * 11 / 10);
}

void ZoomOut(GridModel& g) {
  if (g.Zoom() >= 41) g.SetZoom(g.Zoom() * 10 / 11);
}

void Unzoom(GridModel& g) { g.SetZoom(100); }

void ToggleReadOnly(GridModel& g) { g.SetReadOnly(!g.IsReadOnly()); }

namespace {

struct BoxBit {
  int id;
  int GridParams::*setting;
  int bit;
};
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
  for (const BoxBit& b : kBoxBits) boxes[b.id] = (p.*b.setting & b.bit) != 0;
  boxes[171] = p.moveRows;
  boxes[172] = p.moveCols;
  return boxes;
}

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
  p.currentCellDisplay = p.specialMode != 0 ? 1 : 2;
  return p;
}

void ToggleFormulaDisplay(GridModel& g) { g.SetShowFormulas(!g.ShowFormulas()); }

void ToggleConstraintCheck(GridModel& g) {
  GridParams p = g.Params();
  p.constraintCheck = !p.constraintCheck;
  g.SetParams(p);
}

}  // namespace kit
