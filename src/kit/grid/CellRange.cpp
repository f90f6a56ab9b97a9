/*
 * Builds, tests, combines and names rectangular selections of a grid whose rows and columns are
 * numbered from 1 in text, with 0 used as a lower bound for whole rows and columns. The factories
 * put corners in order and fill all four bounds whatever the kind, so later tests can compare
 * plain numbers. Text goes the other way through small scanners that advance a shared index and
 * return 0 for failure; the parsers accept a text only when the scan has used it up.
 */
#include "kit/grid/CellRange.h"

#include <algorithm>

namespace kit {

CellRange CellRange::Cells(int top, int left, int bottom, int right) {
  CellRange r;
  r.kind = Kind::Cells;
  r.top = std::min(top, bottom);
  r.bottom = std::max(top, bottom);
  r.left = std::min(left, right);
  r.right = std::max(left, right);
  return r;
}

// The column bounds run from 0 to the grid limit, so overlap tests and unions need no special case
// for whole rows.
CellRange CellRange::Rows(int top, int bottom) {
  CellRange r;
  r.kind = Kind::Rows;
  r.top = std::min(top, bottom);
  r.bottom = std::max(top, bottom);
  r.left = 0;
  r.right = kGridMaxCols;
  return r;
}

CellRange CellRange::Cols(int left, int right) {
  CellRange r;
  r.kind = Kind::Cols;
  r.left = std::min(left, right);
  r.right = std::max(left, right);
  r.top = 0;
  r.bottom = kGridMaxRows;
  return r;
}

CellRange CellRange::Table() {
  CellRange r;
  r.kind = Kind::Table;
  r.top = 0;
  r.left = 0;
  r.bottom = kGridMaxRows;
  r.right = kGridMaxCols;
  return r;
}

// A Cells range that starts at column 0 counts as whole rows, whatever its right bound.
bool CellRange::HoldsWholeRows() const {
  return kind == Kind::Rows || kind == Kind::Table || (kind == Kind::Cells && left == 0 && !IsEmpty());
}

bool CellRange::HoldsWholeCols() const {
  return kind == Kind::Cols || kind == Kind::Table || (kind == Kind::Cells && top == 0 && !IsEmpty());
}

// Whole rows ignore col and whole columns ignore row, so positions past the grid limits still
// match there.
bool CellRange::Contains(int row, int col) const {
  switch (kind) {
    case Kind::Table: return true;
    case Kind::Rows: return row >= top && row <= bottom;
    case Kind::Cols: return col >= left && col <= right;
    case Kind::Cells: break;
  }
  return row >= top && row <= bottom && col >= left && col <= right;
}

// Bounds are inclusive: ranges that share just an edge row or column intersect.
bool CellRange::Intersects(const CellRange& o) const {
  if (IsEmpty() || o.IsEmpty()) return false;
  return top <= o.bottom && o.top <= bottom && left <= o.right && o.left <= right;
}

// Replaces the open direction of a whole-row, whole-column or table range with the given first and
// last index. With 20 columns and firstCol 1, Rows(3, 5) becomes rows 3 to 5, columns 1 to 20. A
// Cells range comes back unchanged.
CellRange CellRange::Block(int rowCount, int colCount, int firstRow, int firstCol) const {
  switch (kind) {
    case Kind::Table: return Cells(firstRow, firstCol, rowCount, colCount);
    case Kind::Rows: return Cells(top, firstCol, bottom, colCount);
    case Kind::Cols: return Cells(firstRow, left, rowCount, right);
    case Kind::Cells: break;
  }
  return *this;
}

// The bounding box, which may take in cells of neither range. Two non-empty inputs give kind Cells
// even when both are whole rows; the left bound of 0 then still makes HoldsWholeRows true.
CellRange CellRange::Union(const CellRange& a, const CellRange& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Cells(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
               std::max(a.right, b.right));
}

std::string ColumnLetters(int col) {
  std::string s;
  while (col > 0) {
    // Letters have no zero digit, hence the shift by one: 28 gives 27 % 26 = 1, "B", then 27 / 26
    // = 1 gives "A", so "AB". A col of 0 or less yields an empty string.
    const int d = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + d));
    col = (col - 1) / 26;
  }
  return s;
}

std::string CellName(int row, int col) { return ColumnLetters(col) + std::to_string(row); }

namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Column letters at s[i..] (optional "$"); 0 when none or out of range.
int ScanColumn(std::string_view s, size_t& i) {
  if (i < s.size() && s[i] == '$') ++i;
  int col = 0;
  size_t n = 0;
  while (i < s.size() && IsAlpha(s[i])) {
    // Stopping at the fourth letter also keeps col from overflowing.
    if (++n > 3) return 0;
    // Clearing bit 0x20 turns lower case into upper case; IsAlpha has already ruled out other
    // characters.
    const char c = static_cast<char>(s[i] & ~0x20);
    col = col * 26 + (c - 'A' + 1);
    ++i;
  }
  return (n == 0 || col > kGridMaxCols) ? 0 : col;
}

// Row digits at s[i..] (optional "$"); 0 when none or out of range.
int ScanRow(std::string_view s, size_t& i) {
  if (i < s.size() && s[i] == '$') ++i;
  long row = 0;
  size_t n = 0;
  while (i < s.size() && IsDigit(s[i])) {
    row = row * 10 + (s[i] - '0');
    // Tested per digit, so a long run of digits ends here before row can overflow.
    if (row > kGridMaxRows) return 0;
    ++i;
    ++n;
  }
  return n == 0 ? 0 : static_cast<int>(row);
}

}  // namespace

std::optional<CellPos> ParseCellName(std::string_view text) {
  const std::string_view s = TrimView(text);
  size_t i = 0;
  const int col = ScanColumn(s, i);
  if (col == 0) return std::nullopt;
  const int row = ScanRow(s, i);
  // Refuses row 0 and trailing characters, as in "B3x".
  if (row == 0 || i != s.size()) return std::nullopt;
  return CellPos{row, col};
}

std::string RangeText(const CellRange& r) {
  switch (r.kind) {
    case CellRange::Kind::Table: return "*";
    case CellRange::Kind::Rows: return std::to_string(r.top) + ":" + std::to_string(r.bottom);
    case CellRange::Kind::Cols: return ColumnLetters(r.left) + ":" + ColumnLetters(r.right);
    case CellRange::Kind::Cells: break;
  }
  if (r.IsSingleCell()) return CellName(r.top, r.left);
  return CellName(r.top, r.left) + ":" + CellName(r.bottom, r.right);
}

// Without a colon only "*" or a single cell is accepted, so "B" or "3" alone fails. Reversed ends
// are fine: "5:3" gives rows 3 to 5.
std::optional<CellRange> ParseRangeText(std::string_view text) {
  const std::string_view s = TrimView(text);
  if (s == "*") return CellRange::Table();
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) {
    const auto p = ParseCellName(s);
    if (!p) return std::nullopt;
    return CellRange::Cell(p->row, p->col);
  }
  const std::string_view a = TrimView(s.substr(0, colon));
  const std::string_view b = TrimView(s.substr(colon + 1));
  if (const auto pa = ParseCellName(a)) {
    const auto pb = ParseCellName(b);
    if (!pb) return std::nullopt;
    return CellRange::Cells(pa->row, pa->col, pb->row, pb->col);
  }
  // Whole rows "3:5" or whole columns "B:D".
  size_t i = 0, j = 0;
  const int ra = ScanRow(a, i), rb = ScanRow(b, j);
  if (ra > 0 && rb > 0 && i == a.size() && j == b.size()) return CellRange::Rows(ra, rb);
  // The row attempt may have moved the indices past a "$", as in "$B:$D", so the column attempt
  // starts afresh.
  i = j = 0;
  const int ca = ScanColumn(a, i), cb = ScanColumn(b, j);
  if (ca > 0 && cb > 0 && i == a.size() && j == b.size()) return CellRange::Cols(ca, cb);
  return std::nullopt;
}

}  // namespace kit
