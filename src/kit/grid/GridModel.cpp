/*
 * Holds the cells, styles, covers and named settings of a grid and carries out the edits on them.
 * Row 0 and column 0 are the headers, so the row and column tables have one entry more than the
 * grid has data lines. An undoable edit opens an AutoStep, hands the old state to the undo record,
 * changes the data and then tells the observers; inside a batch the cell changes are merged and
 * reported when it ends. Inserting, removing or moving lines and blocks also rewrites the
 * references in formulas and named ranges. Setting a text evaluates just that cell, and
 * Recalculate brings the others up to date.
 */
#include "kit/grid/GridModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/FormulaReferences.h"
#include "kit/grid/GridFormula.h"
#include "kit/grid/GridUndo.h"
#include "kit/text/CText.h"

namespace kit {

using detail::Cell;
using detail::Formula;

const char* FormulaErrorText(FormulaError e) {
  switch (e) {
    case FormulaError::None: return "";
    case FormulaError::Syntax: return "#ERROR!";
    case FormulaError::Name: return "#NAME?";
    case FormulaError::Value: return "#VALUE!";
    case FormulaError::Num: return "#NUM!";
    case FormulaError::Cycle: return "#CYCLE!";
    case FormulaError::Ref: return "#REF!";
  }
  // Reached only by a value outside the listed enumerators.
  return "#ERROR!";
}

// ---- Cell -------------------------------------------------------------------------

namespace detail {

// Packs a pointer and a 32-bit length into m_data, which is why longer texts are refused. The
// length check and the allocation come before the first write, so a throw leaves the cell
// unchanged. The old content is not released here: a cell that still owns heap text or a formula
// must go through Release first.
void Cell::SetHeapText(std::string_view t) {
  if (t.size() > 0xFFFFFFFFu) throw std::length_error("cell text too long");
  char* p = new char[t.size()];
  std::memcpy(p, t.data(), t.size());
  const auto n = static_cast<std::uint32_t>(t.size());
  std::memcpy(m_data, &p, sizeof p);
  std::memcpy(m_data + sizeof p, &n, sizeof n);
  m_tag = kHeap;
}

// Takes ownership of f, which Release deletes later. The test relies on the tags below kHeap
// standing for contents that own no memory.
void Cell::SetFormula(Formula* f) {
  if (m_tag >= kHeap) Release();
  std::memcpy(m_data, &f, sizeof f);
  m_tag = kFormula;
}

// Frees what the cell owns and sets the tag to 0, so a second call frees nothing. The style is
// left alone.
void Cell::Release() {
  if (m_tag == kHeap) {
    char* p;
    std::memcpy(&p, m_data, sizeof p);
    delete[] p;
  } else if (m_tag == kFormula) {
    delete GetFormula();
  }
  m_tag = 0;
}

// Copies the style id and the input, not the result: a cloned formula is built from its expression
// and has to be evaluated before it shows a value. The style id is an index into the model's style
// table, so it has its meaning only together with that table.
Cell Cell::Clone() const {
  Cell c;
  c.m_style = m_style;
  if (const Formula* f = GetFormula())
    c.SetFormula(new Formula(f->Expr()));
  else
    c.SetText(Text());
  return c;
}

}  // namespace detail

// ---- properties -----------------------------------------------------------------------

namespace {

void PutBool(std::map<std::string, std::string>& m, const char* k, bool v) { m[k].assign(1, v ? '1' : '0'); }
void PutInt(std::map<std::string, std::string>& m, const char* k, long long v) { m[k] = std::to_string(v); }
// A missing key keeps the default already in v; a present value other than "1" reads as false.
void GetBool(const std::map<std::string, std::string>& m, const char* k, bool& v) {
  auto it = m.find(k);
  if (it != m.end()) v = it->second == "1";
}
// Goes through double so that the range can be checked before the cast. For an int field "25" is
// stored, while "25.5" fails the trunc test and "3000000000" the upper bound; both leave v as it
// was, as does a missing key.
template <class T>
void GetInt(const std::map<std::string, std::string>& m, const char* k, T& v) {
  auto it = m.find(k);
  if (it == m.end()) return;
  // Each field against its own type's range: a negative colour or a margin beyond
  // the int range keeps the default (the conversion would be undefined).
  double d = 0;
  if (ParseDouble(it->second, d) && d == std::trunc(d) &&
      d >= static_cast<double>(std::numeric_limits<T>::min()) &&
      d <= static_cast<double>(std::numeric_limits<T>::max()))
    v = static_cast<T>(d);
}
void GetStr(const std::map<std::string, std::string>& m, const char* k, std::string& v) {
  auto it = m.find(k);
  if (it != m.end()) v = it->second;
}

// The leading number of a text as the C library reads it; 0 when there is none and
// for a text that reads as infinite or not a number ("NAN").
double TextNumber(std::string_view t) {
  // A string_view has no terminating zero, which AtoF needs, so the text is copied. Up to 63
  // characters fit into buf together with the zero; a longer text takes a std::string.
  char buf[64];
  double v;
  if (t.size() < sizeof buf) {
    std::memcpy(buf, t.data(), t.size());
    buf[t.size()] = '\0';
    v = AtoF(buf);
  } else {
    v = AtoF(std::string(t).c_str());
  }
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// Starts from the unknown keys kept in extra, so that a known property written afterwards wins
// over an entry of the same name. FromMap reads the result back.
std::map<std::string, std::string> GridProperties::ToMap() const {
  std::map<std::string, std::string> m = extra;
  PutBool(m, "showHorzLines", showHorzLines);
  PutBool(m, "showVertLines", showVertLines);
  PutBool(m, "showRowHeaders", showRowHeaders);
  PutBool(m, "showColHeaders", showColHeaders);
  PutInt(m, "gridLineColor", gridLineColor);
  PutBool(m, "printHorzLines", printHorzLines);
  PutBool(m, "printVertLines", printVertLines);
  PutBool(m, "printRowHeaders", printRowHeaders);
  PutBool(m, "printColHeaders", printColHeaders);
  PutBool(m, "printFrame", printFrame);
  PutBool(m, "printBlackWhite", printBlackWhite);
  PutBool(m, "centerHorz", centerHorz);
  PutBool(m, "centerVert", centerVert);
  PutBool(m, "landscape", landscape);
  PutInt(m, "marginLeft", marginLeft);
  PutInt(m, "marginRight", marginRight);
  PutInt(m, "marginTop", marginTop);
  PutInt(m, "marginBottom", marginBottom);
  PutInt(m, "firstPageNumber", firstPageNumber);
  m["headerLeft"] = headerLeft;
  m["headerCenter"] = headerCenter;
  m["headerRight"] = headerRight;
  m["footerLeft"] = footerLeft;
  m["footerCenter"] = footerCenter;
  m["footerRight"] = footerRight;
  return m;
}

// Starts from the defaults and overwrites what the map holds in a usable form. A new property
// needs a line in ToMap, a line here and its name in kKnown; without the name its key would be
// copied to extra as well.
GridProperties GridProperties::FromMap(const std::map<std::string, std::string>& m) {
  static const char* const kKnown[] = {
      "showHorzLines", "showVertLines", "showRowHeaders", "showColHeaders", "gridLineColor",
      "printHorzLines", "printVertLines", "printRowHeaders", "printColHeaders", "printFrame",
      "printBlackWhite", "centerHorz", "centerVert", "landscape", "marginLeft", "marginRight",
      "marginTop", "marginBottom", "firstPageNumber", "headerLeft", "headerCenter", "headerRight",
      "footerLeft", "footerCenter", "footerRight"};
  GridProperties p;
  GetBool(m, "showHorzLines", p.showHorzLines);
  GetBool(m, "showVertLines", p.showVertLines);
  GetBool(m, "showRowHeaders", p.showRowHeaders);
  GetBool(m, "showColHeaders", p.showColHeaders);
  GetInt(m, "gridLineColor", p.gridLineColor);
  GetBool(m, "printHorzLines", p.printHorzLines);
  GetBool(m, "printVertLines", p.printVertLines);
  GetBool(m, "printRowHeaders", p.printRowHeaders);
  GetBool(m, "printColHeaders", p.printColHeaders);
  GetBool(m, "printFrame", p.printFrame);
  GetBool(m, "printBlackWhite", p.printBlackWhite);
  GetBool(m, "centerHorz", p.centerHorz);
  GetBool(m, "centerVert", p.centerVert);
  GetBool(m, "landscape", p.landscape);
  GetInt(m, "marginLeft", p.marginLeft);
  GetInt(m, "marginRight", p.marginRight);
  GetInt(m, "marginTop", p.marginTop);
  GetInt(m, "marginBottom", p.marginBottom);
  GetInt(m, "firstPageNumber", p.firstPageNumber);
  GetStr(m, "headerLeft", p.headerLeft);
  GetStr(m, "headerCenter", p.headerCenter);
  GetStr(m, "headerRight", p.headerRight);
  GetStr(m, "footerLeft", p.footerLeft);
  GetStr(m, "footerCenter", p.footerCenter);
  GetStr(m, "footerRight", p.footerRight);
  // Keys that are not known here survive a round trip through extra.
  for (const auto& [k, v] : m) {
    if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* s) { return k == s; }) ==
        std::end(kKnown))
      p.extra[k] = v;
  }
  return p;
}

// ---- construction ------------------------------------------------------------------------

GridModel::GridModel(bool evaluateFormulas) {
  // Entry 0 of both tables is the header line, present even in an empty grid.
  m_rows.resize(1);
  m_cols.resize(1);
  // Style id 0 is the empty style. Intern returns 0 for it without a lookup, and code throughout
  // the model takes 0 to mean "no style of its own".
  m_styles.emplace_back();
  m_styleIndex.emplace(CellStyle(), 0);
  UpdateStandardStyles();
  // Without an engine, StoreText keeps a text starting with "=" as plain text and Recalculate does
  // nothing.
  if (evaluateFormulas) m_engine = std::make_unique<FormulaEngine>(*this);
}

GridModel::~GridModel() = default;

// The guard for the public setters, since CellRef indexes the row table without a check.
void GridModel::CheckCell(int row, int col) const {
  if (!IsValidCell(row, col)) throw std::out_of_range("grid cell outside the grid");
}

// A row stores cells only up to the last column touched, and this lengthens it as needed. With 10
// columns, the first access to column 3 reserves 11 cells and creates 4. Growing may move the
// cells, so a reference from an earlier call must not be used after one for a higher column of the
// same row.
Cell& GridModel::CellRef(int row, int col) {
  auto& cells = m_rows[static_cast<size_t>(row)].cells;
  if (static_cast<size_t>(col) >= cells.size()) {
    // Below 1024 columns the first access reserves the full width, so that filling the row does
    // not reallocate; wider grids grow step by step.
    if (cells.capacity() == 0 && ColCount() < 1024) cells.reserve(static_cast<size_t>(ColCount()) + 1);
    cells.resize(static_cast<size_t>(col) + 1);
  }
  return cells[static_cast<size_t>(col)];
}

// Gives equal styles the same id, so callers can compare ids instead of styles. The ids are 16
// bits wide, hence the limit of 65536 table entries.
std::uint16_t GridModel::Intern(const CellStyle& style) {
  if (style.IsEmpty()) return 0;
  auto it = m_styleIndex.find(style);
  if (it != m_styleIndex.end()) return it->second;
  if (m_styles.size() >= 65536) throw std::length_error("too many different cell styles");
  const auto id = static_cast<std::uint16_t>(m_styles.size());
  m_styles.push_back(style);
  m_styleIndex.emplace(style, id);
  return id;
}

// Rebuilds the three cached base styles from the style map. A named style goes on top of the
// built-in defaults, and a name missing from the map leaves just the defaults. It has to run after
// each change of m_styleMap.
void GridModel::UpdateStandardStyles() {
  auto get = [this](const char* name) {
    auto it = m_styleMap.find(name);
    return it == m_styleMap.end() ? CellStyle() : it->second;
  };
  m_standardStyle = get("Standard");
  m_standardStyle.ComposeOver(CellStyle::Standard());
  m_rowHeaderStyle = get("Row Header");
  m_rowHeaderStyle.ComposeOver(CellStyle().SetControl(CellControl::Static).SetHorzAlign(HAlign::Center));
  m_colHeaderStyle = get("Column Header");
  m_colHeaderStyle.ComposeOver(CellStyle().SetControl(CellControl::Static).SetHorzAlign(HAlign::Center));
}

// ---- structure -------------------------------------------------------------------------

void GridModel::SetRowCount(int n) {
  if (n < 0 || n > kGridMaxRows) throw std::out_of_range("grid row count out of range");
  const int r = RowCount();
  // Lines are added or dropped at the end, without remapping references: going from 10 rows to 7
  // removes rows 8 to 10, going to 12 inserts 2 rows at 11.
  if (n < r)
    RemoveRowsAt(n + 1, r, false);
  else if (n > r)
    InsertRowsAt(r + 1, n - r, false);
}

void GridModel::SetColCount(int n) {
  if (n < 0 || n > kGridMaxCols) throw std::out_of_range("grid column count out of range");
  const int c = ColCount();
  if (n < c)
    RemoveColsAt(n + 1, c, false);
  else if (n > c)
    InsertColsAt(c + 1, n - c, false);
}

// The public forms shift the references in formulas and named ranges along with the lines, unlike
// a change of the row or column count.
void GridModel::InsertRows(int at, int count) { InsertRowsAt(at, count, true); }
void GridModel::RemoveRows(int first, int last) { RemoveRowsAt(first, last, true); }
void GridModel::InsertCols(int at, int count) { InsertColsAt(at, count, true); }
void GridModel::RemoveCols(int first, int last) { RemoveColsAt(first, last, true); }

void GridModel::InsertRowsAt(int at, int count, bool remap) {
  if (count <= 0) return;
  // Position RowCount() + 1 appends. The count is compared with the room left, as adding it to
  // RowCount() could overflow. The checks come before the AutoStep, so a refused call opens no
  // undo step.
  if (at < 1 || at > RowCount() + 1 || count > kGridMaxRows - RowCount())
    throw std::out_of_range("grid row insertion out of range");
  AutoStep step(*this, "Insert Rows");
  std::vector<Row> rows(static_cast<size_t>(count));
  // With remap a new row gets a fresh number from the counter that inserted columns use too;
  // otherwise it gets its own index, so 2 rows appended at 11 get 11 and 12.
  for (int i = 0; i < count; ++i)
    rows[static_cast<size_t>(i)].place = remap ? m_nextInsertedPlace++ : static_cast<std::uint32_t>(at + i);
  RawInsertRows(at, std::move(rows));
  if (Recording()) Record(std::make_unique<RowsInsertedAction>(at, count));
  AdjustCoversForRows(at, count, true);
  // Comes last, because the rewrite goes over the rows in their new places and stores changed
  // formulas there.
  if (remap) RemapReferences(LineRemap::Inserted(at, count, kGridMaxRows), LineRemap(kGridMaxCols));
}

// Clamps to the data rows instead of throwing, so header row 0 cannot be removed and a range
// wholly outside does nothing.
void GridModel::RemoveRowsAt(int first, int last, bool remap) {
  first = std::max(first, 1);
  last = std::min(last, RowCount());
  if (first > last) return;
  AutoStep step(*this, "Remove Rows");
  auto rows = RawRemoveRows(first, last - first + 1);
  // The removed rows move into the undo action with their cells, styles and formulas. When nothing
  // is recorded they are destroyed at the end of this function.
  if (Recording()) Record(std::make_unique<RowsRemovedAction>(first, std::move(rows)));
  AdjustCoversForRows(first, last - first + 1, false);
  if (remap) RemapReferences(LineRemap::Removed(first, last, kGridMaxRows), LineRemap(kGridMaxCols));
}

void GridModel::InsertColsAt(int at, int count, bool remap) {
  if (count <= 0) return;
  if (at < 1 || at > ColCount() + 1 || count > kGridMaxCols - ColCount())
    throw std::out_of_range("grid column insertion out of range");
  AutoStep step(*this, "Insert Columns");
  std::vector<ColInfo> infos(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    infos[static_cast<size_t>(i)].place = remap ? m_nextInsertedPlace++ : static_cast<std::uint32_t>(at + i);
  // No saved cells are passed, so the new columns start blank.
  RawInsertCols(at, std::move(infos), RowCells());
  if (Recording()) Record(std::make_unique<ColsInsertedAction>(at, count));
  AdjustCoversForCols(at, count, true);
  if (remap) RemapReferences(LineRemap(kGridMaxRows), LineRemap::Inserted(at, count, kGridMaxCols));
}

// Column counterpart of RemoveRowsAt, with the same clamping. The cells come back from
// RawRemoveCols as a list of rows, since columns are not stored as units.
void GridModel::RemoveColsAt(int first, int last, bool remap) {
  first = std::max(first, 1);
  last = std::min(last, ColCount());
  if (first > last) return;
  AutoStep step(*this, "Remove Columns");
  std::vector<ColInfo> infos;
  RowCells cells;
  RawRemoveCols(first, last - first + 1, infos, cells);
  if (Recording())
    Record(std::make_unique<ColsRemovedAction>(first, std::move(infos), std::move(cells)));
  AdjustCoversForCols(first, last - first + 1, false);
  if (remap) RemapReferences(LineRemap(kGridMaxRows), LineRemap::Removed(first, last, kGridMaxCols));
}

// Does nothing without an engine, as there are then no formulas to rewrite. A name is dropped when
// its rows or columns are gone after the mapping, or when the mapped range would reach into a
// header line.
void GridModel::RemapReferences(const LineRemap& rows, const LineRemap& cols) {
  if (!m_engine || (rows.IsIdentity() && cols.IsIdentity())) return;
  RewriteReferences(
      [&](const CellRange& r) -> std::optional<CellRange> {
        const auto rs = rows.MapSpan(r.top, r.bottom);
        const auto cs = cols.MapSpan(r.left, r.right);
        if (!rs || !cs || rs->first < 1 || cs->first < 1) return std::nullopt;
        return CellRange::Cells(rs->first, cs->first, rs->second, cs->second);
      },
      [&](std::string_view formula) { return RemapFormulaReferences(formula, rows, cols); });
}

void GridModel::MoveBlockReferences(const CellRange& from, int toRow, int toCol) {
  if (toRow == from.top && toCol == from.left) return;
  // Runs before the engine check, so the move is noted in grids without formulas too.
  NoteMovedCells(from, toRow, toCol);
  if (!m_engine) return;
  RewriteReferences(
      [&](const CellRange& r) { return MovedBlockRange(r, from, toRow, toCol); },
      [&](std::string_view formula) { return kit::MoveBlockReferences(formula, from, toRow, toCol); });
}

// Applies one mapping to the named ranges and another to the formula texts, for both line changes
// and block moves. A name for which the mapping returns nothing is erased.
void GridModel::RewriteReferences(const std::function<std::optional<CellRange>(const CellRange&)>& name,
                                  const std::function<std::string(std::string_view)>& formula) {
  AutoStep step(*this, "Move References");
  GridBatch batch(*this);
  bool changed = false;
  // Named ranges first, so that the formulas are evaluated against the new table.
  FormulaEngine::NameTable names = m_engine->Table();
  for (auto it = names.begin(); it != names.end();) {
    const auto moved = name(it->second.range);
    if (!moved) {
      it = names.erase(it);
      continue;
    }
    it->second.range = *moved;
    ++it;
  }
  if (names != m_engine->Table()) {
    RecordAttr<NamesAttr>(0);
    m_engine->Table() = std::move(names);
    m_engine->TableChanged();
    changed = true;
  }
  // Starts at 0 because header cells can hold formulas too.
  for (size_t r = 0; r < m_rows.size(); ++r) {
    for (size_t c = 0; c < m_rows[r].cells.size(); ++c) {
      const Formula* f = m_rows[r].cells[c].GetFormula();
      if (!f) continue;
      // text is a string of its own, and f must not be used after SetCellText, which takes the old
      // formula out of the cell.
      std::string text = formula(f->Expr());
      if (text == f->Expr()) continue;
      SetCellText(static_cast<int>(r), static_cast<int>(c), text);
      changed = true;
    }
  }
  // SetCellText evaluated just the rewritten cells; formulas that depend on them or on a changed
  // name need this run.
  if (changed && m_autoRecalc) Recalculate();
}

void GridModel::RawInsertRows(int at, std::vector<Row>&& rows) {
  const int n = static_cast<int>(rows.size());
  // Pending changes are reported first, because their row numbers refer to the layout before the
  // insertion. The other Raw functions flush for the same reason.
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnRowsAboutToBeInserted(at, n); });
  m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin()),
                std::make_move_iterator(rows.end()));
  rows.clear();
  ForObservers([&](GridObserver* o) { o->OnRowsInserted(at, n); });
}

// Observers hear about the removal once before it, while the rows can still be read, and once
// after it. The rows are moved out, so the caller becomes the owner of their cells.
std::vector<GridModel::Row> GridModel::RawRemoveRows(int at, int count) {
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnRowsAboutToBeRemoved(at, count); });
  std::vector<Row> removed(std::make_move_iterator(m_rows.begin() + at),
                           std::make_move_iterator(m_rows.begin() + at + count));
  m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + count);
  ForObservers([&](GridObserver* o) { o->OnRowsRemoved(at, count); });
  return removed;
}

// The cells argument has the form that RawRemoveCols fills: pairs of a row index and the cells of
// the n columns. Rows without an entry get blank cells.
void GridModel::RawInsertCols(int at, std::vector<ColInfo>&& infos, RowCells&& cells) {
  const int n = static_cast<int>(infos.size());
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnColsAboutToBeInserted(at, n); });
  m_cols.insert(m_cols.begin() + at, infos.begin(), infos.end());
  for (Row& row : m_rows) {
    // A row that ends before the new columns needs no change, since cells past its stored end
    // count as blank. Inserting 2 columns at 3 leaves a row of 3 stored cells alone, while in a
    // row of 5 the cells 3 and 4 move to 5 and 6.
    if (row.cells.size() > static_cast<size_t>(at)) {
      std::vector<Cell> blank(static_cast<size_t>(n));
      row.cells.insert(row.cells.begin() + at, std::make_move_iterator(blank.begin()),
                       std::make_move_iterator(blank.end()));
    }
  }
  for (auto& [r, saved] : cells) {
    auto& rc = m_rows[static_cast<size_t>(r)].cells;
    // A row may have been too short for the loop above, so it is lengthened before the saved cells
    // are put in.
    if (rc.size() < static_cast<size_t>(at + n)) rc.resize(static_cast<size_t>(at + n));
    for (int i = 0; i < n && i < static_cast<int>(saved.size()); ++i)
      rc[static_cast<size_t>(at + i)] = std::move(saved[static_cast<size_t>(i)]);
  }
  cells.clear();
  ForObservers([&](GridObserver* o) { o->OnColsInserted(at, n); });
}

// Appends to cells only the rows with something to keep in the removed columns. Removing columns 3
// to 6 from a row with 5 stored cells saves cells 3 and 4 in slots 0 and 1, leaves slots 2 and 3
// blank and cuts the row to 3 cells.
void GridModel::RawRemoveCols(int at, int count, std::vector<ColInfo>& infos, RowCells& cells) {
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnColsAboutToBeRemoved(at, count); });
  infos.assign(m_cols.begin() + at, m_cols.begin() + at + count);
  m_cols.erase(m_cols.begin() + at, m_cols.begin() + at + count);
  for (size_t r = 0; r < m_rows.size(); ++r) {
    auto& rc = m_rows[r].cells;
    if (rc.size() <= static_cast<size_t>(at)) continue;
    const size_t end = std::min(rc.size(), static_cast<size_t>(at + count));
    bool any = false;
    for (size_t c = static_cast<size_t>(at); c < end; ++c) any = any || !rc[c].IsBlank();
    if (any) {
      std::vector<Cell> saved(static_cast<size_t>(count));
      for (size_t c = static_cast<size_t>(at); c < end; ++c)
        saved[c - static_cast<size_t>(at)] = std::move(rc[c]);
      cells.emplace_back(static_cast<int>(r), std::move(saved));
    }
    rc.erase(rc.begin() + at, rc.begin() + static_cast<std::ptrdiff_t>(end));
  }
  ForObservers([&](GridObserver* o) { o->OnColsRemoved(at, count); });
}

namespace {

// New [lo, hi] of a span after inserting (count > 0) or removing (count < 0) lines at.
bool AdjustSpan(int& lo, int& hi, int at, int count, bool inserted) {
  // count is positive in both cases; inserted gives the direction. Inserting 2 lines at 4 turns
  // [2,5] into [2,7] and shifts [4,6] to [6,8].
  if (inserted) {
    if (lo >= at)
      lo += count, hi += count;
    else if (hi >= at)
      hi += count;
    return true;
  }
  const int last = at + count - 1;
  const int nlo = lo < at ? lo : (lo > last ? lo - count : at);
  const int nhi = hi < at ? hi : (hi > last ? hi - count : at - 1);
  lo = nlo;
  hi = nhi;
  return hi >= lo;
}

}  // namespace

// Keeps the covers on the same cells when rows come or go. A cover that shrinks to a single cell
// is dropped, as it hides nothing any more: removing row 3 ends a cover over rows 2 and 3 of one
// column.
void GridModel::AdjustCoversForRows(int at, int count, bool inserted) {
  if (m_covers.empty()) return;
  std::vector<CellRange> next;
  for (CellRange c : m_covers) {
    if (AdjustSpan(c.top, c.bottom, at, count, inserted) && !c.IsSingleCell()) next.push_back(c);
  }
  // Without a change there is neither an undo record nor a notification. Otherwise the record has
  // to come before the assignment, while m_covers still has the old value.
  if (next == m_covers) return;
  RecordAttr<CoversAttr>(0);
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
}

// The same as for rows, applied to the left and right edges.
void GridModel::AdjustCoversForCols(int at, int count, bool inserted) {
  if (m_covers.empty()) return;
  std::vector<CellRange> next;
  for (CellRange c : m_covers) {
    if (AdjustSpan(c.left, c.right, at, count, inserted) && !c.IsSingleCell()) next.push_back(c);
  }
  if (next == m_covers) return;
  RecordAttr<CoversAttr>(0);
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
}

// ---- cells ---------------------------------------------------------------------------------

void GridModel::StoreText(int row, int col, std::string_view text) {
  Cell& cell = CellRef(row, col);
  // Only a leading "=" makes a formula, and only with an engine. The formula is evaluated at once
  // so that it has a value to show; cells that depend on it wait for Recalculate.
  if (m_engine && !text.empty() && text.front() == '=') {
    cell.SetFormula(new Formula(std::string(text)));
    EvaluateNewFormula(row, col);
  } else {
    cell.SetText(text);
  }
  if (!m_observers.Empty()) NotifyCells(CellRange::Cell(row, col));
}

void GridModel::EvaluateNewFormula(int row, int col) {
  if (m_engine) m_engine->EvaluateCell(row, col);
}

// Sets the text without looking at read-only state or protection, which EditCell checks, and
// without recalculating other cells.
void GridModel::SetCellText(int row, int col, std::string_view text) {
  CheckCell(row, col);
  AutoStep step(*this, "Typing");
  if (Recording()) {
    Cell& cell = CellRef(row, col);
    // Moving the whole cell out hands its heap text or formula to the undo entry without a copy,
    // and StoreText then fills the emptied cell.
    Cell old = std::move(cell);  // the cell keeps its style, loses its text
    // Consecutive text changes in a transaction share one action: filling 1000 cells gives one
    // action with 1000 entries instead of 1000 actions.
    auto* last = m_txn && !m_txn->actions.empty() && m_txn->actions.back()->IsCells()
                     ? static_cast<CellsAction*>(m_txn->actions.back().get())
                     : nullptr;
    if (last) {
      last->entries.push_back({row, col, std::move(old)});
    } else {
      auto a = std::make_unique<CellsAction>();
      a->entries.push_back({row, col, std::move(old)});
      Record(std::move(a));
    }
  }
  StoreText(row, col, text);
}

void GridModel::SetCell(int row, int col, std::string_view text, const CellStyle& style) {
  CheckCell(row, col);
  AutoStep step(*this, "Set Cell");
  SetCellText(row, col, text);
  SetCellStyle(row, col, style);
}

// Returns the result of a formula, whatever the display setting; GetCellInput returns the
// expression and DisplayTextView follows the setting. The view points into the cell or its
// formula, so it must not be used after the cell is changed.
std::string_view GridModel::CellTextView(int row, int col) const {
  const Cell* c = FindCell(row, col);
  if (!c) return std::string_view();
  if (const Formula* f = c->GetFormula()) return f->Display();
  return c->Text();
}

std::string GridModel::GetCellInput(int row, int col) const {
  const Cell* c = FindCell(row, col);
  if (!c) return std::string();
  if (const Formula* f = c->GetFormula()) return f->Expr();
  return std::string(c->Text());
}

std::string_view GridModel::DisplayTextView(int row, int col) const {
  const Cell* c = FindCell(row, col);
  if (!c) return std::string_view();
  // Expr() returns a reference to a stored string, so the view made from it does not point to a
  // temporary.
  if (const Formula* f = c->GetFormula()) return ShowFormulas() ? std::string_view(f->Expr()) : f->Display();
  return c->Text();
}

// A formula in error counts as 0, and so does a text without a leading number.
double GridModel::GetCellValue(int row, int col) const {
  const Cell* c = FindCell(row, col);
  if (!c) return 0.0;
  if (const Formula* f = c->GetFormula()) return f->error == FormulaError::None ? f->value : 0.0;
  return TextNumber(c->Text());
}

bool GridModel::IsFormulaCell(int row, int col) const {
  const Cell* c = FindCell(row, col);
  return c && c->IsFormula();
}

FormulaError GridModel::GetCellError(int row, int col) const {
  const Cell* c = FindCell(row, col);
  const Formula* f = c ? c->GetFormula() : nullptr;
  return f ? f->error : FormulaError::None;
}

// Sets aside room without creating cells. The size is limited to the full width including header
// column 0, and CellRef then skips its own first reservation.
void GridModel::ReserveRow(int row, int cells) {
  if (row < 0 || row > RowCount()) return;
  auto& v = m_rows[static_cast<size_t>(row)].cells;
  const size_t n = static_cast<size_t>(std::clamp(cells, 1, ColCount() + 1));
  if (v.capacity() < n) v.reserve(n);
}

bool GridModel::HasCellText(int row, int col) const {
  const Cell* c = FindCell(row, col);
  return c && c->HasText();
}

// ---- styles -----------------------------------------------------------------------------------

void GridModel::SetCellStyleId(int row, int col, std::uint16_t id) {
  Cell& cell = CellRef(row, col);
  // Returning before the record keeps a format that changes nothing out of the undo history.
  if (cell.Style() == id) return;
  if (Recording()) {
    auto a = std::make_unique<CellStylesAction>();
    a->entries.push_back({row, col, cell.Style()});
    Record(std::move(a));
  }
  cell.SetStyle(id);
  NotifyCells(CellRange::Cell(row, col));
}

void GridModel::SetCellStyle(int row, int col, const CellStyle& style) {
  CheckCell(row, col);
  AutoStep step(*this, "Format Cell");
  SetCellStyleId(row, col, Intern(style));
}

// Gives the cell's own style alone; EffectiveStyle adds the layers beneath it.
CellStyle GridModel::GetCellStyle(int row, int col) const {
  const Cell* c = FindCell(row, col);
  return c ? m_styles[c->Style()] : CellStyle();
}

void GridModel::SetRowStyle(int row, const CellStyle& style) {
  if (row < 0 || row > RowCount()) throw std::out_of_range("grid row outside the grid");
  // The style is interned and compared before the AutoStep, so setting the same style again opens
  // no undo step.
  const std::uint16_t id = Intern(style);
  Row& r = m_rows[static_cast<size_t>(row)];
  if (r.style == id) return;
  AutoStep step(*this, "Format Row");
  RecordAttr<RowStyleAttr>(row);
  r.style = id;
  NotifyCells(CellRange::Rows(row, row));
}

CellStyle GridModel::GetRowStyle(int row) const {
  if (row < 0 || row > RowCount()) return CellStyle();
  return m_styles[m_rows[static_cast<size_t>(row)].style];
}

void GridModel::SetColStyle(int col, const CellStyle& style) {
  if (col < 0 || col > ColCount()) throw std::out_of_range("grid column outside the grid");
  const std::uint16_t id = Intern(style);
  ColInfo& c = m_cols[static_cast<size_t>(col)];
  if (c.style == id) return;
  AutoStep step(*this, "Format Column");
  RecordAttr<ColStyleAttr>(col);
  c.style = id;
  NotifyCells(CellRange::Cols(col, col));
}

CellStyle GridModel::GetColStyle(int col) const {
  if (col < 0 || col > ColCount()) return CellStyle();
  return m_styles[m_cols[static_cast<size_t>(col)].style];
}

void GridModel::SetTableStyle(const CellStyle& style) {
  const std::uint16_t id = Intern(style);
  if (id == m_tableStyle) return;
  AutoStep step(*this, "Format Table");
  RecordAttr<TableStyleAttr>(0);
  m_tableStyle = id;
  NotifyCells(CellRange::Table());
}

CellStyle GridModel::GetTableStyle() const { return m_styles[m_tableStyle]; }

// Builds the look of a cell from the top layer down: cell, row, column, header, table, standard. A
// layer fills in what those above it leave open. RangeHasProtectedCell follows the same order for
// one attribute, so the two have to change together.
CellStyle GridModel::EffectiveStyle(int row, int col) const {
  if (!IsValidCell(row, col)) return m_standardStyle;
  const Cell* cell = FindCell(row, col);
  CellStyle s = m_styles[cell ? cell->Style() : 0];
  s.ComposeOver(m_styles[m_rows[static_cast<size_t>(row)].style]);
  s.ComposeOver(m_styles[m_cols[static_cast<size_t>(col)].style]);
  if (row == 0) s.ComposeOver(m_colHeaderStyle);
  if (col == 0) s.ComposeOver(m_rowHeaderStyle);
  s.ComposeOver(m_styles[m_tableStyle]);
  s.ComposeOver(m_standardStyle);
  return s;
}

// For each cell the topmost layer that sets the read-only attribute decides, so a cell marked as
// not read-only stays editable in a read-only column. No styles are composed, which keeps the test
// cheap for large blocks. The range must lie inside the grid, as rows and columns are indexed
// without a check.
bool GridModel::RangeHasProtectedCell(const CellRange& b) const {
  auto ro = [this](std::uint16_t id, bool& v) {
    const CellStyle& s = m_styles[id];
    if (!s.Has(CellStyle::kReadOnly)) return false;
    v = s.ReadOnly();
    return true;
  };
  for (int r = b.top; r <= b.bottom; ++r) {
    const Row& row = m_rows[static_cast<size_t>(r)];
    for (int c = b.left; c <= b.right; ++c) {
      const Cell* cell = static_cast<size_t>(c) < row.cells.size() ? &row.cells[static_cast<size_t>(c)] : nullptr;
      bool v = false;
      // The empty branches are intended: ro has already put the deciding value into v, and its
      // true result ends the chain.
      if (cell && ro(cell->Style(), v)) {
      } else if (ro(row.style, v)) {
      } else if (ro(m_cols[static_cast<size_t>(c)].style, v)) {
      } else if (r == 0 && m_colHeaderStyle.Has(CellStyle::kReadOnly)) {
        v = m_colHeaderStyle.ReadOnly();
      } else if (c == 0 && m_rowHeaderStyle.Has(CellStyle::kReadOnly)) {
        v = m_rowHeaderStyle.ReadOnly();
      } else if (ro(m_tableStyle, v)) {
      } else {
        v = m_standardStyle.ReadOnly();
      }
      if (v) return true;
    }
  }
  return false;
}

namespace {

CellRange ClampBlock(const CellRange& b, int rows, int cols) {
  CellRange r = b;
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, rows);
  r.right = std::min(r.right, cols);
  return r;
}

CellStyle ApplyMode(const CellStyle& base, const CellStyle& style, StyleMode mode) {
  CellStyle s = base;
  switch (mode) {
    case StyleMode::Override: s.Override(style); break;
    case StyleMode::Remove: s.Remove(style); break;
    case StyleMode::Replace: s = style; break;
  }
  return s;
}

}  // namespace

// False means refused, because the grid or a cell in the block is protected; a block without cells
// counts as done. Table, row and column ranges change the style of that layer and leave the cells'
// own styles as they are.
bool GridModel::ApplyStyleRange(const CellRange& range, const CellStyle& style, StyleMode mode) {
  if (m_readOnly) return false;
  AutoStep step(*this, "Format Cells");
  GridBatch batch(*this);
  switch (range.kind) {
    case CellRange::Kind::Table:
      SetTableStyle(ApplyMode(m_styles[m_tableStyle], style, mode));
      return true;
    case CellRange::Kind::Rows:
      for (int r = std::max(range.top, 0); r <= std::min(range.bottom, RowCount()); ++r)
        SetRowStyle(r, ApplyMode(GetRowStyle(r), style, mode));
      return true;
    case CellRange::Kind::Cols:
      for (int c = std::max(range.left, 0); c <= std::min(range.right, ColCount()); ++c)
        SetColStyle(c, ApplyMode(GetColStyle(c), style, mode));
      return true;
    case CellRange::Kind::Cells: break;
  }
  const CellRange b = ClampBlock(range, RowCount(), ColCount());
  if (b.IsEmpty()) return true;
  if (m_lockReadOnly && RangeHasProtectedCell(b)) return false;
  // Remembers the outcome for each style id met, so 1000 cells with 2 different styles need 2
  // calls of Intern.
  std::unordered_map<std::uint16_t, std::uint16_t> done;  // old id -> new id
  for (int r = b.top; r <= b.bottom; ++r) {
    for (int c = b.left; c <= b.right; ++c) {
      const Cell* cell = FindCell(r, c);
      const std::uint16_t old = cell ? cell->Style() : 0;
      auto it = done.find(old);
      const std::uint16_t id =
          it != done.end() ? it->second : (done[old] = Intern(ApplyMode(m_styles[old], style, mode)));
      // Skipping unchanged ids also avoids creating cells in rows whose stored part ends earlier.
      if (id != old) SetCellStyleId(r, c, id);
    }
  }
  return true;
}

// Goes through the normal setters, so that the clearing can be undone. The protection test covers
// the whole block first: one protected cell refuses the call before anything is changed.
bool GridModel::ClearRange(const CellRange& range, bool styles) {
  if (m_readOnly) return false;
  const CellRange b = ClampBlock(range.Block(RowCount(), ColCount(), 1, 1), RowCount(), ColCount());
  if (b.IsEmpty()) return true;
  if (m_lockReadOnly && RangeHasProtectedCell(b)) return false;
  {
    AutoStep step(*this, "Clear");
    GridBatch batch(*this);
    for (int r = b.top; r <= b.bottom; ++r) {
      // Only stored cells can have content, so the loop stops at the end of the row's vector. The
      // setters then find their cell without lengthening the row, which keeps the reference cell
      // valid.
      const int n = static_cast<int>(m_rows[static_cast<size_t>(r)].cells.size());
      for (int c = b.left; c <= std::min(b.right, n - 1); ++c) {
        const Cell& cell = m_rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)];
        if (styles && cell.Style() != 0) SetCellStyleId(r, c, 0);
        if (cell.HasText()) SetCellText(r, c, std::string_view());
      }
    }
    NoteOwnContent(b);
  }
  // Runs after the inner block, once the batch and the undo step are closed.
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

void GridModel::SetStyleMap(std::map<std::string, CellStyle> map) {
  m_styleMap = std::move(map);
  // The cached base styles must be rebuilt before observers are told, or they would draw with the
  // old ones. Any cell may look different, so the whole table is reported.
  UpdateStandardStyles();
  NotifyView(kChangeStyleMap);
  NotifyCells(CellRange::Table());
}

// ---- sizes -------------------------------------------------------------------------------------

int GridModel::RowHeight(int row) const {
  if (row < 0 || row > RowCount()) return 0;
  return m_rows[static_cast<size_t>(row)].height;
}

// Throws for a row outside the grid, where RowHeight returns 0.
void GridModel::SetRowHeight(int row, int pixels) {
  if (row < 0 || row > RowCount()) throw std::out_of_range("grid row outside the grid");
  SetRowHeights(row, row, pixels);
}

int GridModel::ColWidth(int col) const {
  if (col < 0 || col > ColCount()) return 0;
  return m_cols[static_cast<size_t>(col)].width;
}

void GridModel::SetColWidth(int col, int pixels) {
  if (col < 0 || col > ColCount()) throw std::out_of_range("grid column outside the grid");
  SetColWidths(col, col, pixels);
}

// ---- covered cells -----------------------------------------------------------------------------

void GridModel::SetCoveredCells(const CellRange& range) {
  // Rebuilt from its four edges, so the stored cover is a plain block of cells.
  const CellRange b = ClampBlock(CellRange::Cells(range.top, range.left, range.bottom, range.right),
                                 RowCount(), ColCount());
  if (b.IsEmpty()) return;
  // Existing covers that touch the new one are removed, so that covers do not overlap. A range of
  // one cell adds no cover and thus only uncovers what lies there.
  std::vector<CellRange> next;
  for (const CellRange& c : m_covers)
    if (!c.Intersects(b)) next.push_back(c);
  if (!b.IsSingleCell()) next.push_back(b);
  if (next == m_covers) return;
  AutoStep step(*this, "Cover Cells");
  RecordAttr<CoversAttr>(0);
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
  NotifyCells(b);
}

bool GridModel::RemoveCovering(int row, int col) {
  for (size_t i = 0; i < m_covers.size(); ++i) {
    if (!m_covers[i].Contains(row, col)) continue;
    AutoStep step(*this, "Remove Covering");
    RecordAttr<CoversAttr>(0);
    // A copy, because erase moves the later covers down and a reference would then show another
    // one.
    const CellRange b = m_covers[i];
    m_covers.erase(m_covers.begin() + static_cast<std::ptrdiff_t>(i));
    NotifyView(kChangeCovers);
    NotifyCells(b);
    return true;
  }
  return false;
}

std::optional<CellRange> GridModel::CoveringAt(int row, int col) const {
  for (const CellRange& c : m_covers)
    if (c.Contains(row, col)) return c;
  return std::nullopt;
}

// Grows the range until no cover is cut by its edge. When m_widenStep is set, it takes over the
// whole job.
void GridModel::WidenForCoveredCells(CellRange& range) const {
  if (m_widenStep) {
    m_widenStep(*this, range);
    return;
  }
  bool changed = true;
  // One pass is not enough when a cover earlier in the list is reached late. Take cells (1,1) to
  // (2,1) and the covers (2,2)-(3,2) and (1,1)-(1,2): the first pass skips the first cover and
  // widens to column 2, the second then meets it and widens to row 3. The range only grows, and
  // within the covers' bounds, so the loop ends.
  while (changed) {
    changed = false;
    for (const CellRange& c : m_covers) {
      if (!c.Intersects(range)) continue;
      const CellRange u = CellRange::Union(range, c);
      if (u.top != range.top || u.left != range.left || u.bottom != range.bottom || u.right != range.right) {
        range = u;
        changed = true;
      }
    }
  }
}

// ---- read-only state, user edits ---------------------------------------------------------------

void GridModel::SetReadOnly(bool on) {
  if (on == m_readOnly) return;
  m_readOnly = on;
  NotifyView(kChangeReadOnly);
}

// The position is checked first, because RangeHasProtectedCell needs a valid one. Protection by
// style counts only while m_lockReadOnly is on.
bool GridModel::CanEditCell(int row, int col) const {
  if (!IsValidCell(row, col) || m_readOnly) return false;
  return !(m_lockReadOnly && RangeHasProtectedCell(CellRange::Cell(row, col)));
}

// The entry point for user edits: SetCellText with the permission check before it and the
// recalculation after it. False means that nothing was changed.
bool GridModel::EditCell(int row, int col, std::string_view text) {
  if (!CanEditCell(row, col)) return false;
  {
    AutoStep step(*this, "Typing");
    SetCellText(row, col, text);
    NoteOwnContent(CellRange::Cell(row, col));
  }
  // SetCellText evaluated this cell alone, so formulas that refer to it are updated here. A caller
  // making many edits can switch automatic recalculation off and call Recalculate once, as
  // ReplaceAll does.
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

// ---- formulas, parameters ---------------------------------------------------------------------

void GridModel::Recalculate() {
  if (m_engine) m_engine->Recalculate();
}

void GridModel::RecalculateRows(int lastRow) {
  if (m_engine) m_engine->Recalculate(lastRow);
}

void GridModel::SetShowFormulas(bool on) {
  // The parameter holds 2 for formulas shown and 1 for results shown.
  const int v = on ? 2 : 1;
  if (m_params.formulaDisplay == v) return;
  m_params.formulaDisplay = v;
  NotifyView(kChangeDisplay);
  NotifyCells(CellRange::Table());
}

void GridModel::SetParams(const GridParams& params) {
  // Compared before the assignment below overwrites the old value. A changed setting alters the
  // text shown in formula cells, hence the report for the whole table.
  const bool display = params.formulaDisplay != m_params.formulaDisplay;
  m_params = params;
  NotifyView(kChangeDisplay);
  if (display) NotifyCells(CellRange::Table());
}

void GridModel::SetProperties(const GridProperties& properties) {
  m_properties = properties;
  NotifyView(kChangeDisplay);
}

// ---- observers ---------------------------------------------------------------------------------

void GridModel::AddObserver(GridObserver* observer) {
  m_observers.Add(observer);
}

void GridModel::RemoveObserver(GridObserver* observer) {
  m_observers.Remove(observer);
}

// In a batch the ranges are merged into one that encloses them: changes at (1,1) and (5,3) arrive
// as rows 1 to 5, columns 1 to 3. Observers may thus be told of cells that did not change.
void GridModel::NotifyCells(const CellRange& range) {
  if (m_observers.Empty()) return;
  if (m_batchDepth > 0) {
    m_pending = CellRange::Union(m_pending, range);
    return;
  }
  ForObservers([&](GridObserver* o) { o->OnCellsChanged(range); });
}

void GridModel::FlushBatch() {
  if (m_pending.IsEmpty()) return;
  const CellRange r = m_pending;
  // Emptied before the observers are called, so that a change made by one of them starts a new
  // pending range instead of being lost or reported twice.
  m_pending = CellRange();
  ForObservers([&](GridObserver* o) { o->OnCellsChanged(r); });
}

// Batches nest, and only the outermost end reports. A call without an open batch does nothing.
void GridModel::EndBatch() {
  if (m_batchDepth > 0 && --m_batchDepth == 0) FlushBatch();
}

// View changes are not held back by a batch, so they can reach observers before the cell changes
// that belong to them.
void GridModel::NotifyView(std::uint32_t changes) {
  if (changes == 0) return;
  ForObservers([&](GridObserver* o) { o->OnViewChanged(changes); });
}

}  // namespace kit
