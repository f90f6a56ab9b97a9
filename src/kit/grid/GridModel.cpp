#include "kit/grid/GridModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridFormula.h"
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
  }
  return "#ERROR!";
}

// ---- Cell -------------------------------------------------------------------------

namespace detail {

void Cell::SetHeapText(std::string_view t) {
  if (t.size() > 0xFFFFFFFFu) throw std::length_error("cell text too long");
  char* p = new char[t.size()];
  std::memcpy(p, t.data(), t.size());
  const auto n = static_cast<std::uint32_t>(t.size());
  std::memcpy(m_data, &p, sizeof p);
  std::memcpy(m_data + sizeof p, &n, sizeof n);
  m_tag = kHeap;
}

void Cell::SetFormula(Formula* f) {
  if (m_tag >= kHeap) Release();
  std::memcpy(m_data, &f, sizeof f);
  m_tag = kFormula;
}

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
void GetBool(const std::map<std::string, std::string>& m, const char* k, bool& v) {
  auto it = m.find(k);
  if (it != m.end()) v = it->second == "1";
}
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
  for (const auto& [k, v] : m) {
    if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* s) { return k == s; }) ==
        std::end(kKnown))
      p.extra[k] = v;
  }
  return p;
}

// ---- undo actions ---------------------------------------------------------------------
//
// Each action holds the state it replaced. Applying an action puts that state back
// and returns the action that undoes the application (swap actions return
// themselves holding the state they replaced), so one mechanism serves undo, redo
// and rollback. Structural actions apply unrecorded changes only; the side effects
// of a structural change (covers) are recorded as separate actions after it.

class GridModel::UndoAction {
 public:
  virtual ~UndoAction() = default;
  virtual std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) = 0;
  virtual bool IsCells() const { return false; }
};

struct GridModel::UndoStep {
  std::string description;
  std::vector<std::unique_ptr<UndoAction>> actions;
};

class GridModel::CellsAction : public GridModel::UndoAction {
 public:
  struct Entry {
    int row, col;
    Cell cell;
  };
  std::vector<Entry> entries;
  bool IsCells() const override { return true; }
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    GridBatch batch(g);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      Cell& c = g.CellRef(it->row, it->col);
      c.Swap(it->cell);
      if (c.IsFormula()) g.EvaluateNewFormula(it->row, it->col);
      g.NotifyCells(CellRange::Cell(it->row, it->col));
    }
    // Applying again in reverse order restores entries recorded twice for one cell.
    std::reverse(entries.begin(), entries.end());
    return self;
  }
};

class GridModel::CellStylesAction : public GridModel::UndoAction {
 public:
  struct Entry {
    int row, col;
    std::uint16_t style;
  };
  std::vector<Entry> entries;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    GridBatch batch(g);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      Cell& c = g.CellRef(it->row, it->col);
      const std::uint16_t cur = c.Style();
      c.SetStyle(it->style);
      it->style = cur;
      g.NotifyCells(CellRange::Cell(it->row, it->col));
    }
    std::reverse(entries.begin(), entries.end());
    return self;
  }
};

class GridModel::RowAttrAction : public GridModel::UndoAction {
 public:
  RowAttrAction(int r, std::uint16_t s, std::int32_t h) : row(r), style(s), height(h) {}
  int row;
  std::uint16_t style;
  std::int32_t height;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    Row& r = g.m_rows.at(static_cast<size_t>(row));
    std::swap(r.style, style);
    std::swap(r.height, height);
    g.NotifyCells(CellRange::Rows(row, row));
    g.NotifyView(kChangeSizes);
    return self;
  }
};

class GridModel::ColAttrAction : public GridModel::UndoAction {
 public:
  ColAttrAction(int c, std::uint16_t s, std::int32_t w) : col(c), style(s), width(w) {}
  int col;
  std::uint16_t style;
  std::int32_t width;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    ColInfo& c = g.m_cols.at(static_cast<size_t>(col));
    std::swap(c.style, style);
    std::swap(c.width, width);
    g.NotifyCells(CellRange::Cols(col, col));
    g.NotifyView(kChangeSizes);
    return self;
  }
};

class GridModel::TableStyleAction : public GridModel::UndoAction {
 public:
  explicit TableStyleAction(std::uint16_t s) : style(s) {}
  std::uint16_t style;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    std::swap(g.m_tableStyle, style);
    g.NotifyCells(CellRange::Table());
    return self;
  }
};

class GridModel::CoversAction : public GridModel::UndoAction {
 public:
  explicit CoversAction(std::vector<CellRange> c) : covers(std::move(c)) {}
  std::vector<CellRange> covers;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    std::swap(g.m_covers, covers);
    g.NotifyView(kChangeCovers);
    g.NotifyCells(CellRange::Table());
    return self;
  }
};

class GridModel::RowsRemovedAction : public GridModel::UndoAction {
 public:
  RowsRemovedAction(int a, std::vector<Row>&& r) : at(a), rows(std::move(r)) {}
  int at;
  std::vector<Row> rows;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

class GridModel::RowsInsertedAction : public GridModel::UndoAction {
 public:
  RowsInsertedAction(int a, int n) : at(a), count(n) {}
  int at, count;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override {
    return std::make_unique<RowsRemovedAction>(at, g.RawRemoveRows(at, count));
  }
};

std::unique_ptr<GridModel::UndoAction> GridModel::RowsRemovedAction::Apply(
    GridModel& g, std::unique_ptr<UndoAction>) {
  const int n = static_cast<int>(rows.size());
  g.RawInsertRows(at, std::move(rows));
  return std::make_unique<RowsInsertedAction>(at, n);
}

using RowCells = std::vector<std::pair<int, std::vector<Cell>>>;

class GridModel::ColsRemovedAction : public GridModel::UndoAction {
 public:
  ColsRemovedAction(int a, std::vector<ColInfo>&& i, RowCells&& c)
      : at(a), infos(std::move(i)), cells(std::move(c)) {}
  int at;
  std::vector<ColInfo> infos;
  RowCells cells;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

class GridModel::ColsInsertedAction : public GridModel::UndoAction {
 public:
  ColsInsertedAction(int a, int n) : at(a), count(n) {}
  int at, count;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override {
    std::vector<ColInfo> infos;
    RowCells cells;
    g.RawRemoveCols(at, count, infos, cells);
    return std::make_unique<ColsRemovedAction>(at, std::move(infos), std::move(cells));
  }
};

std::unique_ptr<GridModel::UndoAction> GridModel::ColsRemovedAction::Apply(
    GridModel& g, std::unique_ptr<UndoAction>) {
  const int n = static_cast<int>(infos.size());
  g.RawInsertCols(at, std::move(infos), std::move(cells));
  return std::make_unique<ColsInsertedAction>(at, n);
}

// Opens an undo step for one public operation when none is open and undo is on.
class GridModel::AutoStep {
 public:
  AutoStep(GridModel& g, const char* description) : m_g(g) {
    if (!g.m_applying && g.m_undoEnabled && g.m_txnDepth == 0) {
      g.BeginTransaction(description);
      m_open = true;
    }
  }
  ~AutoStep() {
    if (m_open) m_g.CommitTransaction();
  }
  AutoStep(const AutoStep&) = delete;
  AutoStep& operator=(const AutoStep&) = delete;

 private:
  GridModel& m_g;
  bool m_open = false;
};

// ---- construction ------------------------------------------------------------------------

GridModel::GridModel(bool evaluateFormulas) {
  m_rows.resize(1);
  m_cols.resize(1);
  m_styles.emplace_back();
  m_styleIndex.emplace(CellStyle(), 0);
  UpdateStandardStyles();
  if (evaluateFormulas) m_engine = std::make_unique<FormulaEngine>(*this);
}

GridModel::~GridModel() = default;

void GridModel::CheckCell(int row, int col) const {
  if (!IsValidCell(row, col)) throw std::out_of_range("grid cell outside the grid");
}

Cell& GridModel::CellRef(int row, int col) {
  auto& cells = m_rows[static_cast<size_t>(row)].cells;
  if (static_cast<size_t>(col) >= cells.size()) {
    if (cells.capacity() == 0 && ColCount() < 1024) cells.reserve(static_cast<size_t>(ColCount()) + 1);
    cells.resize(static_cast<size_t>(col) + 1);
  }
  return cells[static_cast<size_t>(col)];
}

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
  if (n < r)
    RemoveRows(n + 1, r);
  else if (n > r)
    InsertRows(r + 1, n - r);
}

void GridModel::SetColCount(int n) {
  if (n < 0 || n > kGridMaxCols) throw std::out_of_range("grid column count out of range");
  const int c = ColCount();
  if (n < c)
    RemoveCols(n + 1, c);
  else if (n > c)
    InsertCols(c + 1, n - c);
}

void GridModel::InsertRows(int at, int count) {
  if (count <= 0) return;
  if (at < 1 || at > RowCount() + 1 || count > kGridMaxRows - RowCount())
    throw std::out_of_range("grid row insertion out of range");
  AutoStep step(*this, "Insert Rows");
  RawInsertRows(at, std::vector<Row>(static_cast<size_t>(count)));
  if (Recording()) Record(std::make_unique<RowsInsertedAction>(at, count));
  AdjustCoversForRows(at, count, true);
  AfterStructureChange();
}

void GridModel::RemoveRows(int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, RowCount());
  if (first > last) return;
  AutoStep step(*this, "Remove Rows");
  auto rows = RawRemoveRows(first, last - first + 1);
  if (Recording()) Record(std::make_unique<RowsRemovedAction>(first, std::move(rows)));
  AdjustCoversForRows(first, last - first + 1, false);
  AfterStructureChange();
}

void GridModel::InsertCols(int at, int count) {
  if (count <= 0) return;
  if (at < 1 || at > ColCount() + 1 || count > kGridMaxCols - ColCount())
    throw std::out_of_range("grid column insertion out of range");
  AutoStep step(*this, "Insert Columns");
  RawInsertCols(at, std::vector<ColInfo>(static_cast<size_t>(count)), RowCells());
  if (Recording()) Record(std::make_unique<ColsInsertedAction>(at, count));
  AdjustCoversForCols(at, count, true);
  AfterStructureChange();
}

void GridModel::RemoveCols(int first, int last) {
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
  AfterStructureChange();
}

void GridModel::RawInsertRows(int at, std::vector<Row>&& rows) {
  const int n = static_cast<int>(rows.size());
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnRowsAboutToBeInserted(at, n); });
  m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin()),
                std::make_move_iterator(rows.end()));
  rows.clear();
  if (m_current && m_current->row >= at) m_current->row += n;
  ForObservers([&](GridObserver* o) { o->OnRowsInserted(at, n); });
}

std::vector<GridModel::Row> GridModel::RawRemoveRows(int at, int count) {
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnRowsAboutToBeRemoved(at, count); });
  std::vector<Row> removed(std::make_move_iterator(m_rows.begin() + at),
                           std::make_move_iterator(m_rows.begin() + at + count));
  m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + count);
  if (m_current) {
    if (m_current->row >= at + count)
      m_current->row -= count;
    else if (m_current->row >= at)
      m_current->row = std::min(at, RowCount());
    if (m_current->row < 1 && RowCount() == 0) m_current.reset();
  }
  ForObservers([&](GridObserver* o) { o->OnRowsRemoved(at, count); });
  return removed;
}

void GridModel::RawInsertCols(int at, std::vector<ColInfo>&& infos, RowCells&& cells) {
  const int n = static_cast<int>(infos.size());
  FlushBatch();
  ForObservers([&](GridObserver* o) { o->OnColsAboutToBeInserted(at, n); });
  m_cols.insert(m_cols.begin() + at, infos.begin(), infos.end());
  for (Row& row : m_rows) {
    if (row.cells.size() > static_cast<size_t>(at)) {
      std::vector<Cell> blank(static_cast<size_t>(n));
      row.cells.insert(row.cells.begin() + at, std::make_move_iterator(blank.begin()),
                       std::make_move_iterator(blank.end()));
    }
  }
  for (auto& [r, saved] : cells) {
    auto& rc = m_rows[static_cast<size_t>(r)].cells;
    if (rc.size() < static_cast<size_t>(at + n)) rc.resize(static_cast<size_t>(at + n));
    for (int i = 0; i < n && i < static_cast<int>(saved.size()); ++i)
      rc[static_cast<size_t>(at + i)] = std::move(saved[static_cast<size_t>(i)]);
  }
  cells.clear();
  if (m_current && m_current->col >= at) m_current->col += n;
  ForObservers([&](GridObserver* o) { o->OnColsInserted(at, n); });
}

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
  if (m_current) {
    if (m_current->col >= at + count)
      m_current->col -= count;
    else if (m_current->col >= at)
      m_current->col = std::min(at, ColCount());
    if (m_current->col < 1 && ColCount() == 0) m_current.reset();
  }
  ForObservers([&](GridObserver* o) { o->OnColsRemoved(at, count); });
}

namespace {

// New [lo, hi] of a span after inserting (count > 0) or removing (count < 0) lines at.
bool AdjustSpan(int& lo, int& hi, int at, int count, bool inserted) {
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

void GridModel::AdjustCoversForRows(int at, int count, bool inserted) {
  if (m_covers.empty()) return;
  std::vector<CellRange> next;
  for (CellRange c : m_covers) {
    if (AdjustSpan(c.top, c.bottom, at, count, inserted) && !c.IsSingleCell()) next.push_back(c);
  }
  if (next == m_covers) return;
  if (Recording()) Record(std::make_unique<CoversAction>(m_covers));
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
}

void GridModel::AdjustCoversForCols(int at, int count, bool inserted) {
  if (m_covers.empty()) return;
  std::vector<CellRange> next;
  for (CellRange c : m_covers) {
    if (AdjustSpan(c.left, c.right, at, count, inserted) && !c.IsSingleCell()) next.push_back(c);
  }
  if (next == m_covers) return;
  if (Recording()) Record(std::make_unique<CoversAction>(m_covers));
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
}

void GridModel::AfterStructureChange() {
  std::uint32_t changes = 0;
  if (!m_selection.empty()) {
    m_selection.clear();
    changes |= kChangeSelection;
  }
  if (m_frozenRows > RowCount()) m_frozenRows = RowCount(), changes |= kChangeFrozen;
  if (m_frozenCols > ColCount()) m_frozenCols = ColCount(), changes |= kChangeFrozen;
  changes |= kChangeCurrentCell;
  NotifyView(changes);
}

// ---- cells ---------------------------------------------------------------------------------

void GridModel::StoreText(int row, int col, std::string_view text) {
  Cell& cell = CellRef(row, col);
  if (m_engine && !text.empty() && text.front() == '=') {
    cell.SetFormula(new Formula(std::string(text)));
    EvaluateNewFormula(row, col);
  } else {
    cell.SetText(text);
  }
  if (!m_observers.empty()) NotifyCells(CellRange::Cell(row, col));
}

void GridModel::EvaluateNewFormula(int row, int col) {
  if (m_engine) m_engine->EvaluateCell(row, col);
}

void GridModel::SetCellText(int row, int col, std::string_view text) {
  CheckCell(row, col);
  AutoStep step(*this, "Typing");
  if (Recording()) {
    Cell& cell = CellRef(row, col);
    Cell old = std::move(cell);  // the cell keeps its style, loses its text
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
  if (const Formula* f = c->GetFormula()) return ShowFormulas() ? std::string_view(f->Expr()) : f->Display();
  return c->Text();
}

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

CellStyle GridModel::GetCellStyle(int row, int col) const {
  const Cell* c = FindCell(row, col);
  return c ? m_styles[c->Style()] : CellStyle();
}

void GridModel::SetRowStyle(int row, const CellStyle& style) {
  if (row < 0 || row > RowCount()) throw std::out_of_range("grid row outside the grid");
  const std::uint16_t id = Intern(style);
  Row& r = m_rows[static_cast<size_t>(row)];
  if (r.style == id) return;
  AutoStep step(*this, "Format Row");
  if (Recording()) Record(std::make_unique<RowAttrAction>(row, r.style, r.height));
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
  if (Recording()) Record(std::make_unique<ColAttrAction>(col, c.style, c.width));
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
  if (Recording()) Record(std::make_unique<TableStyleAction>(m_tableStyle));
  m_tableStyle = id;
  NotifyCells(CellRange::Table());
}

CellStyle GridModel::GetTableStyle() const { return m_styles[m_tableStyle]; }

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
  std::unordered_map<std::uint16_t, std::uint16_t> done;  // old id -> new id
  for (int r = b.top; r <= b.bottom; ++r) {
    for (int c = b.left; c <= b.right; ++c) {
      const Cell* cell = FindCell(r, c);
      const std::uint16_t old = cell ? cell->Style() : 0;
      auto it = done.find(old);
      const std::uint16_t id =
          it != done.end() ? it->second : (done[old] = Intern(ApplyMode(m_styles[old], style, mode)));
      if (id != old) SetCellStyleId(r, c, id);
    }
  }
  return true;
}

bool GridModel::ClearRange(const CellRange& range, bool styles) {
  if (m_readOnly) return false;
  const CellRange b = ClampBlock(range.Block(RowCount(), ColCount(), 1, 1), RowCount(), ColCount());
  if (b.IsEmpty()) return true;
  if (m_lockReadOnly && RangeHasProtectedCell(b)) return false;
  {
    AutoStep step(*this, "Clear");
    GridBatch batch(*this);
    for (int r = b.top; r <= b.bottom; ++r) {
      const int n = static_cast<int>(m_rows[static_cast<size_t>(r)].cells.size());
      for (int c = b.left; c <= std::min(b.right, n - 1); ++c) {
        const Cell& cell = m_rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)];
        if (styles && cell.Style() != 0) SetCellStyleId(r, c, 0);
        if (cell.HasText()) SetCellText(r, c, std::string_view());
      }
    }
  }
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

void GridModel::SetStyleMap(std::map<std::string, CellStyle> map) {
  m_styleMap = std::move(map);
  UpdateStandardStyles();
  NotifyView(kChangeStyleMap);
  NotifyCells(CellRange::Table());
}

// ---- sizes -------------------------------------------------------------------------------------

int GridModel::RowHeight(int row) const {
  if (row < 0 || row > RowCount()) return 0;
  return m_rows[static_cast<size_t>(row)].height;
}

void GridModel::SetRowHeight(int row, int pixels) {
  if (row < 0 || row > RowCount()) throw std::out_of_range("grid row outside the grid");
  Row& r = m_rows[static_cast<size_t>(row)];
  if (r.height == pixels) return;
  AutoStep step(*this, "Row Height");
  if (Recording()) Record(std::make_unique<RowAttrAction>(row, r.style, r.height));
  r.height = std::max(pixels, 0);
  NotifyView(kChangeSizes);
}

int GridModel::ColWidth(int col) const {
  if (col < 0 || col > ColCount()) return 0;
  return m_cols[static_cast<size_t>(col)].width;
}

void GridModel::SetColWidth(int col, int pixels) {
  if (col < 0 || col > ColCount()) throw std::out_of_range("grid column outside the grid");
  ColInfo& c = m_cols[static_cast<size_t>(col)];
  if (c.width == pixels) return;
  AutoStep step(*this, "Column Width");
  if (Recording()) Record(std::make_unique<ColAttrAction>(col, c.style, c.width));
  c.width = std::max(pixels, 0);
  NotifyView(kChangeSizes);
}

// ---- covered cells -----------------------------------------------------------------------------

void GridModel::SetCoveredCells(const CellRange& range) {
  const CellRange b = ClampBlock(CellRange::Cells(range.top, range.left, range.bottom, range.right),
                                 RowCount(), ColCount());
  if (b.IsEmpty()) return;
  std::vector<CellRange> next;
  for (const CellRange& c : m_covers)
    if (!c.Intersects(b)) next.push_back(c);
  if (!b.IsSingleCell()) next.push_back(b);
  if (next == m_covers) return;
  AutoStep step(*this, "Cover Cells");
  if (Recording()) Record(std::make_unique<CoversAction>(m_covers));
  m_covers = std::move(next);
  NotifyView(kChangeCovers);
  NotifyCells(b);
}

bool GridModel::RemoveCovering(int row, int col) {
  for (size_t i = 0; i < m_covers.size(); ++i) {
    if (!m_covers[i].Contains(row, col)) continue;
    AutoStep step(*this, "Remove Covering");
    if (Recording()) Record(std::make_unique<CoversAction>(m_covers));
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

void GridModel::WidenForCoveredCells(CellRange& range) const {
  if (m_widenStep) {
    m_widenStep(*this, range);
    return;
  }
  bool changed = true;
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

// ---- view state -------------------------------------------------------------------------------

void GridModel::SetZoom(int percent) {
  percent = std::clamp(percent, 1, 1000);
  if (percent == m_zoom) return;
  m_zoom = percent;
  NotifyView(kChangeZoom);
}

void GridModel::SetFrozenRows(int n) {
  n = std::clamp(n, 0, RowCount());
  if (n == m_frozenRows) return;
  m_frozenRows = n;
  NotifyView(kChangeFrozen);
}

void GridModel::SetFrozenCols(int n) {
  n = std::clamp(n, 0, ColCount());
  if (n == m_frozenCols) return;
  m_frozenCols = n;
  NotifyView(kChangeFrozen);
}

void GridModel::SetReadOnly(bool on) {
  if (on == m_readOnly) return;
  m_readOnly = on;
  NotifyView(kChangeReadOnly);
}

bool GridModel::CanEditCell(int row, int col) const {
  if (!IsValidCell(row, col) || m_readOnly) return false;
  return !(m_lockReadOnly && RangeHasProtectedCell(CellRange::Cell(row, col)));
}

bool GridModel::EditCell(int row, int col, std::string_view text) {
  if (!CanEditCell(row, col)) return false;
  SetCellText(row, col, text);
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

void GridModel::SetSelection(std::vector<CellRange> ranges) {
  m_selection = std::move(ranges);
  NotifyView(kChangeSelection);
}

void GridModel::SelectRange(const CellRange& range, bool add) {
  if (!add) m_selection.clear();
  m_selection.push_back(range);
  NotifyView(kChangeSelection);
}

void GridModel::SetCurrentCell(std::optional<CellPos> cell) {
  if (cell && !IsValidCell(cell->row, cell->col)) throw std::out_of_range("current cell outside the grid");
  m_current = cell;
  NotifyView(kChangeCurrentCell);
}

std::vector<int> GridModel::GetSelectedColumns() const {
  const int n = ColCount();
  std::vector<char> used(static_cast<size_t>(n) + 1, 0);
  auto mark = [&](int lo, int hi) {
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

// ---- undo ------------------------------------------------------------------------------------

void GridModel::EnableUndo(bool on) {
  m_undoEnabled = on;
  if (!on) ClearUndo();
}

void GridModel::BeginTransaction(std::string description) {
  if (m_txnDepth++ == 0) {
    m_txn = std::make_unique<UndoStep>();
    m_txn->description = std::move(description);
  }
}

void GridModel::CommitTransaction() {
  if (m_txnDepth == 0) return;
  if (--m_txnDepth > 0) return;
  std::unique_ptr<UndoStep> step = std::move(m_txn);
  if (step && !step->actions.empty() && m_undoEnabled) PushStep(std::move(step), false);
}

void GridModel::Rollback() {
  if (m_txnDepth == 0) return;
  m_txnDepth = 0;
  std::unique_ptr<UndoStep> step = std::move(m_txn);
  if (!step) return;
  m_applying = true;
  try {
    for (auto it = step->actions.rbegin(); it != step->actions.rend(); ++it) {
      UndoAction* a = it->get();
      (void)a->Apply(*this, std::move(*it));
    }
  } catch (...) {
    m_applying = false;
    throw;
  }
  m_applying = false;
  if (m_engine && m_autoRecalc) Recalculate();
}

void GridModel::PushStep(std::unique_ptr<UndoStep> step, bool redo) {
  auto& stack = redo ? m_redo : m_undo;
  stack.push_back(std::move(step));
  if (static_cast<int>(stack.size()) > m_undoLimit) stack.erase(stack.begin());
}

void GridModel::Record(std::unique_ptr<UndoAction> action) {
  if (m_undoEnabled) m_redo.clear();
  if (m_txn) {
    m_txn->actions.push_back(std::move(action));
    return;
  }
  if (m_undoEnabled) {
    auto step = std::make_unique<UndoStep>();
    step->actions.push_back(std::move(action));
    PushStep(std::move(step), false);
  }
}

bool GridModel::Undo() {
  if (!CanUndo()) return false;
  std::unique_ptr<UndoStep> step = std::move(m_undo.back());
  m_undo.pop_back();
  auto inverse = std::make_unique<UndoStep>();
  inverse->description = step->description;
  m_applying = true;
  try {
    for (auto it = step->actions.rbegin(); it != step->actions.rend(); ++it) {
      UndoAction* a = it->get();
      inverse->actions.push_back(a->Apply(*this, std::move(*it)));
    }
  } catch (...) {
    m_applying = false;
    ClearUndo();
    throw;
  }
  m_applying = false;
  PushStep(std::move(inverse), true);
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

bool GridModel::Redo() {
  if (!CanRedo()) return false;
  std::unique_ptr<UndoStep> step = std::move(m_redo.back());
  m_redo.pop_back();
  auto inverse = std::make_unique<UndoStep>();
  inverse->description = step->description;
  m_applying = true;
  try {
    for (auto it = step->actions.rbegin(); it != step->actions.rend(); ++it) {
      UndoAction* a = it->get();
      inverse->actions.push_back(a->Apply(*this, std::move(*it)));
    }
  } catch (...) {
    m_applying = false;
    ClearUndo();
    throw;
  }
  m_applying = false;
  PushStep(std::move(inverse), false);
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

std::string GridModel::UndoDescription() const {
  return m_undo.empty() ? std::string() : m_undo.back()->description;
}

std::string GridModel::RedoDescription() const {
  return m_redo.empty() ? std::string() : m_redo.back()->description;
}

void GridModel::ClearUndo() {
  m_undo.clear();
  m_redo.clear();
}

// ---- formulas, parameters ---------------------------------------------------------------------

void GridModel::Recalculate() {
  if (m_engine) m_engine->Recalculate();
}

void GridModel::SetShowFormulas(bool on) {
  const int v = on ? 2 : 1;
  if (m_params.formulaDisplay == v) return;
  m_params.formulaDisplay = v;
  NotifyView(kChangeDisplay);
  NotifyCells(CellRange::Table());
}

void GridModel::SetParams(const GridParams& params) {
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
  if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void GridModel::RemoveObserver(GridObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void GridModel::NotifyCells(const CellRange& range) {
  if (m_observers.empty()) return;
  if (m_batchDepth > 0) {
    m_pending = CellRange::Union(m_pending, range);
    return;
  }
  ForObservers([&](GridObserver* o) { o->OnCellsChanged(range); });
}

void GridModel::FlushBatch() {
  if (m_pending.IsEmpty()) return;
  const CellRange r = m_pending;
  m_pending = CellRange();
  ForObservers([&](GridObserver* o) { o->OnCellsChanged(r); });
}

void GridModel::EndBatch() {
  if (m_batchDepth > 0 && --m_batchDepth == 0) FlushBatch();
}

void GridModel::NotifyView(std::uint32_t changes) {
  if (changes == 0) return;
  ForObservers([&](GridObserver* o) { o->OnViewChanged(changes); });
}

}  // namespace kit
