/*
 * Searches and replaces text in what the data cells show. FindNext walks the cells with Step in
 * the order the options ask for and tests them with CellMatches; Find and Replace then move the
 * current cell and the selection to the result, while ReplaceAll works on the model alone. All
 * three store their options in the per-thread state first, and FindAgain reads that state to
 * choose between Find and Replace.
 */
#include "kit/grid/GridFind.h"

#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"

namespace kit {

namespace {

// Folds A to Z only, so bytes outside ASCII, such as those of accented letters in UTF-8, must
// match exactly even when case is ignored.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualAt(std::string_view hay, size_t pos, std::string_view needle, bool matchCase) {
  if (pos + needle.size() > hay.size()) return false;
  for (size_t i = 0; i < needle.size(); ++i) {
    const char a = hay[pos + i], b = needle[i];
    if (matchCase ? a != b : Fold(a) != Fold(b)) return false;
  }
  return true;
}

size_t FindIn(std::string_view hay, std::string_view needle, size_t from, bool matchCase) {
  if (needle.empty()) return std::string_view::npos;
  for (size_t p = from; p + needle.size() <= hay.size(); ++p)
    if (EqualAt(hay, p, needle, matchCase)) return p;
  return std::string_view::npos;
}

// The position after p in search order; false past the end.
bool Step(const GridModel& g, const FindOptions& o, CellPos& p) {
  // With 3 rows and 2 columns, a forward step by rows leads from (1,2) to (2,1), and from (3,2) to
  // row 4, which ends the search. After false, p lies outside the data cells.
  const int rows = g.RowCount(), cols = g.ColCount();
  if (!o.byColumns) {
    if (!o.backwards) {
      if (++p.col > cols) p.col = 1, ++p.row;
      return p.row <= rows;
    }
    if (--p.col < 1) p.col = cols, --p.row;
    return p.row >= 1;
  }
  if (!o.backwards) {
    if (++p.row > rows) p.row = 1, ++p.col;
    return p.col <= cols;
  }
  if (--p.row < 1) p.row = rows, --p.col;
  return p.col >= 1;
}

}  // namespace

FindState& ThreadFindState() {
  thread_local FindState state;
  return state;
}

bool CellMatches(std::string_view cell, const FindOptions& o) {
  if (o.text.empty()) return false;
  if (o.wholeCell) return cell.size() == o.text.size() && EqualAt(cell, 0, o.text, o.matchCase);
  return FindIn(cell, o.text, 0, o.matchCase) != std::string_view::npos;
}

std::string ReplaceMatches(std::string_view cell, const FindOptions& o) {
  if (!CellMatches(cell, o)) return std::string(cell);
  if (o.wholeCell) return o.replacement;
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t p = FindIn(cell, o.text, from, o.matchCase);
    if (p == std::string_view::npos) break;
    out.append(cell.substr(from, p - from));
    out += o.replacement;
    // Go on behind the match, so matches do not overlap: replacing "aa" by "b" in "aaa" gives
    // "ba".
    from = p + o.text.size();
  }
  out.append(cell.substr(from));
  return out;
}

std::optional<CellPos> FindNext(const GridModel& g, const FindOptions& o, std::optional<CellPos> after) {
  if (o.text.empty() || g.RowCount() < 1 || g.ColCount() < 1) return std::nullopt;
  CellPos p;
  // A position on a header or outside the grid counts as none: the search then starts at the first
  // cell, or at the last one when going backwards.
  if (after && after->row >= 1 && after->col >= 1 && after->row <= g.RowCount() && after->col <= g.ColCount()) {
    p = *after;
    if (!Step(g, o, p)) return std::nullopt;
  } else {
    p = o.backwards ? CellPos{g.RowCount(), g.ColCount()} : CellPos{1, 1};
  }
  do {
    if (CellMatches(g.DisplayTextView(p.row, p.col), o)) return p;
  } while (Step(g, o, p));
  return std::nullopt;
}

static bool MoveTo(GridViewState& v, std::optional<CellPos> p) {
  if (!p) return false;
  v.SetCurrentCell(p);
  v.SelectRange(CellRange::Cell(p->row, p->col));
  return true;
}

bool Find(GridViewState& v, const FindOptions& o) {
  FindState& st = ThreadFindState();
  st.options = o;
  st.valid = true;
  st.replacing = false;
  return MoveTo(v, FindNext(v.Grid(), o, v.CurrentCell()));
}

bool Replace(GridViewState& v, const FindOptions& o) {
  GridModel& g = v.Grid();
  FindState& st = ThreadFindState();
  st.options = o;
  st.valid = true;
  st.replacing = true;
  bool replaced = false;
  if (const auto cur = v.CurrentCell()) {
    const std::string_view text = g.DisplayTextView(cur->row, cur->col);
    if (CellMatches(text, o) && g.CanEditCell(cur->row, cur->col))
      replaced = g.EditCell(cur->row, cur->col, ReplaceMatches(text, o));
  }
  // The search starts after the current cell, so the text just written there is not matched again.
  const bool found = MoveTo(v, FindNext(g, o, v.CurrentCell()));
  return replaced || found;
}

int ReplaceAll(GridModel& g, const FindOptions& o) {
  FindState& st = ThreadFindState();
  st.options = o;
  st.valid = true;
  st.replacing = true;
  int count = 0;
  const bool recalc = g.AutoRecalc();
  // With automatic recalculation on, EditCell would recalculate the grid after every changed cell;
  // one run at the end replaces these.
  g.SetAutoRecalc(false);
  {
    GridTransaction txn(g, "Replace All");
    GridBatch batch(g);
    std::optional<CellPos> p;
    // p advances past each match, changed or not, so a replacement that contains the search text
    // cannot loop.
    while ((p = FindNext(g, o, p))) {
      if (!g.CanEditCell(p->row, p->col)) continue;
      if (g.EditCell(p->row, p->col, ReplaceMatches(g.DisplayTextView(p->row, p->col), o))) ++count;
    }
  }
  g.SetAutoRecalc(recalc);
  if (count > 0 && recalc) g.Recalculate();
  return count;
}

bool FindAgain(GridViewState& v) {
  // A copy, because Find and Replace assign their options argument to the thread's state, which
  // would otherwise be the same object.
  const FindState st = ThreadFindState();
  if (!st.valid) return false;
  return st.replacing ? Replace(v, st.options) : Find(v, st.options);
}

}  // namespace kit
