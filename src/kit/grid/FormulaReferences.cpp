/*
 * Rewrites the cell references in a formula's text after grid lines are inserted, removed or
 * moved, or after a block of cells moves. A line map holds sorted, non-overlapping segments of old
 * line numbers, each with the new number of its first line; an old line in no segment is gone. One
 * scanner walks the text and copies whatever is not a reference. For each reference it asks a
 * callback where the cell or the range corners go, so both kinds of move share the same parsing.
 * References that did not move keep their spelling, and lost ones become the reference error text.
 */
#include "kit/grid/FormulaReferences.h"

#include <algorithm>
#include <climits>

#include "kit/grid/CellRange.h"

namespace kit {

// ---- LineRemap ----------------------------------------------------------------------------

LineRemap::LineRemap(int limit) : m_limit(std::max(limit, 0)) { m_segments.push_back({0, m_limit, 0}); }

// Brings segments in any order into the form Map, MapSpan and IsIdentity rely on: clipped to
// 0..limit, sorted by oldFirst and free of overlaps. Segments that are empty or wholly outside the
// limits drop out, so the callers below may pass ones such as {0, -1, 0}.
LineRemap LineRemap::FromSegments(std::vector<Segment> segments, int limit) {
  LineRemap map(limit);
  map.m_segments.clear();
  for (const Segment& s : segments) {
    Segment t = s;
    t.oldFirst = std::max(t.oldFirst, 0);
    t.oldLast = std::min(t.oldLast, map.m_limit);
    if (t.oldFirst > t.oldLast) continue;
    // Clipping the front must move the target by as much, or the remaining lines would shift: {-2,
    // 4, 10} becomes {0, 4, 12}.
    t.newFirst += t.oldFirst - s.oldFirst;
    map.m_segments.push_back(t);
  }
  std::sort(map.m_segments.begin(), map.m_segments.end(),
            [](const Segment& a, const Segment& b) { return a.oldFirst < b.oldFirst; });
  // Overlapping segments: the earlier one keeps the lines they share.
  std::vector<Segment> kept;
  for (Segment s : map.m_segments) {
    if (!kept.empty() && s.oldFirst <= kept.back().oldLast) {
      // With {0, 4, 0} kept, {3, 6, 10} skips 2 lines and becomes {5, 6, 12}; a segment wholly
      // covered is dropped.
      const int skip = kept.back().oldLast + 1 - s.oldFirst;
      s.oldFirst += skip;
      s.newFirst += skip;
      if (s.oldFirst > s.oldLast) continue;
    }
    kept.push_back(s);
  }
  map.m_segments = std::move(kept);
  return map;
}

LineRemap LineRemap::Inserted(int at, int count, int limit) {
  if (count <= 0) return LineRemap(limit);
  // Added in 64 bits and capped, because a large count could overflow int here or in the later
  // segment arithmetic.
  const long long shifted = static_cast<long long>(at) + count;
  return FromSegments({{0, at - 1, 0}, {at, limit, static_cast<int>(std::min<long long>(shifted, INT_MAX / 2))}},
                      limit);
}

LineRemap LineRemap::Removed(int first, int last, int limit) {
  if (first > last) return LineRemap(limit);
  // The removed lines get no segment, which is what makes Map report them as gone. Removed(3, 4,
  // 10) sends 5..10 to 3..8.
  return FromSegments({{0, first - 1, 0}, {last + 1, limit, first}}, limit);
}

// The block goes before old line "to", counted before the move. A target from first to last + 1
// therefore leaves everything in place.
LineRemap LineRemap::Moved(int first, int last, int to, int limit) {
  if (first > last || (to >= first && to <= last + 1)) return LineRemap(limit);
  const int n = last - first + 1;
  if (to < first)
    return FromSegments({{0, to - 1, 0}, {to, first - 1, to + n}, {first, last, to}, {last + 1, limit, last + 1}},
                        limit);
  // Moving down, the block ends just before "to" and the lines between close the gap: Moved(2, 3,
  // 6, 10) sends 2..3 to 4..5 and 4..5 to 2..3.
  return FromSegments({{0, first - 1, 0}, {first, last, to - n}, {last + 1, to - 1, first}, {to, limit, to}},
                      limit);
}

std::optional<int> LineRemap::Map(int line) const {
  // Finds the first segment starting after the line; only the one before it can hold the line,
  // since segments are sorted and do not overlap.
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), line,
                             [](int l, const Segment& s) { return l < s.oldFirst; });
  if (it == m_segments.begin()) return std::nullopt;
  --it;
  if (line > it->oldLast) return std::nullopt;
  const long long to = static_cast<long long>(it->newFirst) + (line - it->oldFirst);
  if (to < 0 || to > m_limit) return std::nullopt;
  return static_cast<int>(to);
}

// Maps the first and last lines of the span that survive, so a range shrinks when its edge is
// removed. After Removed(3, 4, 10), span 2..4 becomes 2..2 and 3..6 becomes 3..4. Nothing is
// returned only when no line survives.
std::optional<std::pair<int, int>> LineRemap::MapSpan(int lo, int hi) const {
  if (lo > hi) std::swap(lo, hi);
  std::optional<int> first, last;
  for (const Segment& s : m_segments) {
    if (s.oldLast < lo) continue;
    if (s.oldFirst > hi) break;
    // The part of the span this segment holds, without lines it moves past the limit
    // or before line 0.
    long long a = std::max(lo, s.oldFirst);
    long long b = std::min(hi, s.oldLast);
    // Solves 0 <= newFirst + (line - oldFirst) <= m_limit for the line, in 64 bits.
    a = std::max<long long>(a, static_cast<long long>(s.oldFirst) - s.newFirst);
    b = std::min<long long>(b, static_cast<long long>(s.oldFirst) + m_limit - s.newFirst);
    if (a > b) continue;
    if (!first) first = static_cast<int>(a);
    last = static_cast<int>(b);
  }
  if (!first) return std::nullopt;
  // Both lines were clipped to what Map accepts, so neither lookup can be empty. A move can
  // reverse their order, hence the min and max.
  const int x = *Map(*first), y = *Map(*last);
  return std::make_pair(std::min(x, y), std::max(x, y));
}

// Requires the segments to cover 0..m_limit without a gap as well as not to shift, since a gap
// means removed lines. An unmoved map split into several segments still counts.
bool LineRemap::IsIdentity() const {
  int next = 0;
  for (const Segment& s : m_segments) {
    if (s.oldFirst != next || s.newFirst != s.oldFirst) return false;
    next = s.oldLast + 1;
  }
  return next == m_limit + 1;
}

// ---- formulas -------------------------------------------------------------------------------

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One corner of a reference as written: its cell and which parts carry "$".
struct Corner {
  CellPos pos;
  bool colAbs = false;
  bool rowAbs = false;
};

// text is a cell name ParseCellName takes (no blanks).
Corner ReadCorner(std::string_view text, CellPos pos) {
  Corner c;
  c.pos = pos;
  c.colAbs = !text.empty() && text.front() == '$';
  const size_t digits = text.find_first_of("0123456789");
  // The row's "$" stands right before the first digit: in "$B$12" that is index 2, while "$B12"
  // has a letter there.
  c.rowAbs = digits != std::string_view::npos && digits > 0 && text[digits - 1] == '$';
  return c;
}

std::string WriteCorner(const Corner& c) {
  std::string s;
  if (c.colAbs) s += '$';
  s += ColumnLetters(c.pos.col);
  if (c.rowAbs) s += '$';
  s += std::to_string(c.pos.row);
  return s;
}

// The two corners of a written range moved along one direction: the span they make
// is mapped, and each corner takes the end of the new span it stood at.
bool MoveSpan(int& a, int& b, const LineRemap& map) {
  const auto span = map.MapSpan(std::min(a, b), std::max(a, b));
  if (!span || span->first < 1) return false;
  if (a <= b) {
    a = span->first;
    b = span->second;
  } else {
    a = span->second;
    b = span->first;
  }
  return true;
}

}  // namespace

namespace {

// Rewrites every cell and range reference of a formula: cell(pos) gives where a
// one-cell reference goes (nothing: gone), range(a, b) moves the written corners of a
// range in place (false: gone).
template <class CellFn, class RangeFn>
std::string RewriteReferences(std::string_view s, const CellFn& cell, const RangeFn& range) {
  std::string out;
  out.reserve(s.size() + 8);
  const size_t n = s.size();
  auto skip = [&](size_t j) {
    while (j < n && IsSpace(s[j])) ++j;
    return j;
  };
  size_t i = 0;
  while (i < n) {
    const char ch = s[i];
    // A number, with whatever letters follow it (such a text does not read as a formula,
    // and none of it is a reference): "1E5", "2.5e-3".
    if (IsDigit(ch) || (ch == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
      size_t j = i;
      while (j < n && (IsDigit(s[j]) || s[j] == '.')) ++j;
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        // The exponent is taken only when a digit follows, so in "2E+A1" the number ends before
        // "+" and A1 is still read as a reference.
        if (k < n && IsDigit(s[k])) j = k;
      }
      while (j < n && (IsAlpha(s[j]) || IsDigit(s[j]) || s[j] == '_' || s[j] == '$' || s[j] == '.')) ++j;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (!(IsAlpha(ch) || ch == '_' || ch == '$')) {
      out += ch;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && (IsAlpha(s[j]) || IsDigit(s[j]) || s[j] == '_' || s[j] == '$')) ++j;
    const std::string_view id = s.substr(i, j - i);
    // Looks past blanks for "(" or ":" without consuming them; they are copied later as written.
    const size_t k = skip(j);
    // A function ("LOG10(") or a name: as written.
    const auto p = k < n && s[k] == '(' ? std::nullopt : ParseCellName(id);
    if (!p) {
      out.append(id);
      i = j;
      continue;
    }
    Corner a = ReadCorner(id, *p);
    if (k < n && s[k] == ':') {
      const size_t m = skip(k + 1);
      size_t e = m;
      while (e < n && (IsAlpha(s[e]) || IsDigit(s[e]) || s[e] == '$')) ++e;
      const std::string_view second = s.substr(m, e - m);
      if (const auto q = ParseCellName(second)) {
        Corner b = ReadCorner(second, *q);
        if (!range(a.pos, b.pos)) {
          out += kRefErrorText;
        } else if (a.pos == *p && b.pos == *q) {
          out.append(s.substr(i, e - i));
        } else {
          out += WriteCorner(a);
          out.append(s.substr(j, m - j));  // the colon and the blanks around it
          out += WriteCorner(b);
        }
        i = e;
        continue;
      }
    }
    // Also reached when the text after ":" is no cell name; the first cell is then handled alone
    // and the colon copied on a later pass.
    const auto moved = cell(a.pos);
    if (!moved) {
      out += kRefErrorText;
    } else if (*moved == a.pos) {
      out.append(id);
    } else {
      a.pos = *moved;
      out += WriteCorner(a);
    }
    i = j;
  }
  return out;
}

}  // namespace

// Rows and columns are mapped independently, and a reference is lost if either is. "$" marks do
// not hold a reference in place; they are only written back.
std::string RemapFormulaReferences(std::string_view s, const LineRemap& rows, const LineRemap& cols) {
  if (rows.IsIdentity() && cols.IsIdentity()) return std::string(s);
  return RewriteReferences(
      s,
      [&](CellPos p) -> std::optional<CellPos> {
        const auto row = rows.Map(p.row);
        const auto col = cols.Map(p.col);
        if (!row || !col || *row < 1 || *col < 1) return std::nullopt;
        return CellPos{*row, *col};
      },
      [&](CellPos& a, CellPos& b) { return MoveSpan(a.row, b.row, rows) && MoveSpan(a.col, b.col, cols); });
}

// Moving B2:C3 to row 5, column 5 shifts a range wholly inside it by 3 and 3, so B2 becomes E5. A
// single cell in the target block, such as F6, is lost because the block overwrites it. Larger
// ranges not wholly inside the source stay as they are. The source is tested first, so where the
// blocks overlap a cell of the source moves along.
std::optional<CellRange> MovedBlockRange(const CellRange& range, const CellRange& from, int toRow, int toCol) {
  const int dr = toRow - from.top, dc = toCol - from.left;
  if (from.Contains(range.top, range.left) && from.Contains(range.bottom, range.right))
    return CellRange::Cells(range.top + dr, range.left + dc, range.bottom + dr, range.right + dc);
  const CellRange to = CellRange::Cells(toRow, toCol, from.bottom + dr, from.right + dc);
  if (range.IsSingleCell() && to.Contains(range.top, range.left)) return std::nullopt;
  return range;
}

std::string MoveBlockReferences(std::string_view s, const CellRange& from, int toRow, int toCol) {
  if (toRow == from.top && toCol == from.left) return std::string(s);
  return RewriteReferences(
      s,
      [&](CellPos p) -> std::optional<CellPos> {
        const auto moved = MovedBlockRange(CellRange::Cell(p.row, p.col), from, toRow, toCol);
        if (!moved) return std::nullopt;
        return CellPos{moved->top, moved->left};
      },
      [&](CellPos& a, CellPos& b) {
        const CellRange r = CellRange::Cells(a.row, a.col, b.row, b.col);
        const CellRange m = *MovedBlockRange(r, from, toRow, toCol);
        // Each corner gets the same shift instead of the new top left or bottom right, so a range
        // written backwards, such as "C3:B2", keeps its order.
        a = CellPos{a.row + m.top - r.top, a.col + m.left - r.left};
        b = CellPos{b.row + m.top - r.top, b.col + m.left - r.left};
        return true;
      });
}

}  // namespace kit
