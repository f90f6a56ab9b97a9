#include "kit/grid/GridText.h"

#include <algorithm>
#include <optional>

#include "kit/grid/GridModel.h"

namespace kit {

namespace {

bool NeedsQuotes(std::string_view t) {
  if (!t.empty() && t.front() == '"') return true;
  return t.find_first_of("\t\r\n") != std::string_view::npos;
}

void AppendCell(std::string& out, std::string_view t) {
  if (!NeedsQuotes(t)) {
    out.append(t);
    return;
  }
  out += '"';
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

CellRange ClampBlock(const GridModel& g, const CellRange& range) {
  CellRange b = range.Block(g.RowCount(), g.ColCount(), 0, 0);
  b.top = std::max(b.top, 0);
  b.left = std::max(b.left, 0);
  b.bottom = std::min(b.bottom, g.RowCount());
  b.right = std::min(b.right, g.ColCount());
  return b;
}

std::string_view CellFor(const GridModel& g, int r, int c, GridTextContent content, std::string& scratch) {
  if (content == GridTextContent::Input && g.IsFormulaCell(r, c)) {
    scratch = g.GetCellInput(r, c);
    return scratch;
  }
  return content == GridTextContent::Display ? g.DisplayTextView(r, c) : g.CellTextView(r, c);
}

// Writes rows of the block through sink(out) whenever the buffer is large.
template <class Sink>
bool WriteBlock(const GridModel& g, const CellRange& range, GridTextContent content, Sink&& sink) {
  const CellRange b = ClampBlock(g, range);
  if (b.IsEmpty()) return true;
  const bool breakAfterLast = b.RowSpan() > 1 || b.ColSpan() > 1;
  std::string out, scratch;
  out.reserve(1 << 20);
  for (int r = b.top; r <= b.bottom; ++r) {
    for (int c = b.left; c <= b.right; ++c) {
      if (c > b.left) out += '\t';
      AppendCell(out, CellFor(g, r, c, content, scratch));
    }
    if (r < b.bottom || breakAfterLast) out += "\r\n";
    if (out.size() >= (1 << 20) - 4096) {
      if (!sink(out)) return false;
      out.clear();
    }
  }
  return out.empty() || sink(out);
}

// Reads cells one by one: Next gives the cell and whether a row ends after it.
class CellReader {
 public:
  explicit CellReader(std::string_view t) : m_t(t) {}
  bool AtEnd() const { return m_i >= m_t.size(); }
  // Reads one cell into cell; rowEnds tells whether a line break (or the end) follows.
  void Next(std::string& cell, bool& rowEnds) {
    cell.clear();
    const size_t n = m_t.size();
    if (m_i < n && m_t[m_i] == '"' && TryQuoted(cell)) {
    } else {
      const size_t start = m_i;
      while (m_i < n && m_t[m_i] != '\t' && m_t[m_i] != '\r' && m_t[m_i] != '\n') ++m_i;
      cell.assign(m_t.substr(start, m_i - start));
    }
    rowEnds = true;
    if (m_i >= n) return;
    const char c = m_t[m_i++];
    if (c == '\t') {
      rowEnds = false;
    } else if (c == '\r' && m_i < n && m_t[m_i] == '\n') {
      ++m_i;
    }
  }

 private:
  // A cell in quotes: reads it when its closing quote is followed by a tab, a line
  // break or the end; otherwise leaves the position unchanged.
  bool TryQuoted(std::string& cell) {
    const size_t n = m_t.size();
    size_t j = m_i + 1;
    std::string s;
    while (j < n) {
      if (m_t[j] == '"') {
        if (j + 1 < n && m_t[j + 1] == '"') {
          s += '"';
          j += 2;
          continue;
        }
        ++j;
        if (j < n && m_t[j] != '\t' && m_t[j] != '\r' && m_t[j] != '\n') return false;
        cell = std::move(s);
        m_i = j;
        return true;
      }
      s += m_t[j++];
    }
    return false;
  }

  std::string_view m_t;
  size_t m_i = 0;
};

}  // namespace

void WriteGridText(const GridModel& grid, const CellRange& block, std::string& out, GridTextContent content) {
  WriteBlock(grid, block, content, [&out](const std::string& chunk) {
    out += chunk;
    return true;
  });
}

bool SaveGridText(const GridModel& grid, const CellRange& block, std::FILE* file, GridTextContent content) {
  if (!file) return false;
  const bool ok = WriteBlock(grid, block, content, [file](const std::string& chunk) {
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  });
  return ok && std::fflush(file) == 0;
}

bool SaveGridText(const GridModel& grid, const CellRange& block, std::ostream& out, GridTextContent content) {
  const bool ok = WriteBlock(grid, block, content, [&out](const std::string& chunk) {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return static_cast<bool>(out);
  });
  return ok && static_cast<bool>(out.flush());
}

std::vector<std::vector<std::string>> ParseGridText(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  CellReader reader(text);
  std::vector<std::string> row;
  std::string cell;
  while (!reader.AtEnd()) {
    bool rowEnds = false;
    reader.Next(cell, rowEnds);
    row.push_back(cell);
    if (rowEnds) rows.push_back(std::move(row)), row.clear();
  }
  // A tab at the very end leaves an empty last cell.
  if (!row.empty()) row.emplace_back(), rows.push_back(std::move(row));
  return rows;
}

PasteResult PasteGridText(GridModel& grid, std::string_view text, int top, int left, bool respectReadOnly) {
  PasteResult res;
  top = std::max(top, 0);
  left = std::max(left, 0);
  // First pass: the size of the text, so that the grid grows once.
  {
    CellReader reader(text);
    std::string cell;
    int cols = 0;
    while (!reader.AtEnd()) {
      bool rowEnds = false;
      reader.Next(cell, rowEnds);
      ++cols;
      if (rowEnds || reader.AtEnd()) {
        if (!rowEnds) ++cols;  // trailing tab: an empty last cell
        res.cols = std::max(res.cols, cols);
        ++res.rows;
        cols = 0;
      }
    }
  }
  if (res.rows == 0) return res;
  const long long lastRow = static_cast<long long>(top) + res.rows - 1;
  const long long lastCol = static_cast<long long>(left) + res.cols - 1;
  const int maxRow = static_cast<int>(std::min<long long>(lastRow, kGridMaxRows));
  const int maxCol = static_cast<int>(std::min<long long>(lastCol, kGridMaxCols));
  res.truncated = lastRow > kGridMaxRows || lastCol > kGridMaxCols;

  // Recorded as one undo step when undo is on (a load with undo off keeps no copy).
  std::optional<GridTransaction> txn;
  if (grid.IsUndoEnabled()) txn.emplace(grid, "Paste");
  GridBatch batch(grid);
  if (maxRow > grid.RowCount()) grid.SetRowCount(maxRow);
  if (maxCol > grid.ColCount()) grid.SetColCount(maxCol);
  // Second pass, one line at a time: each row gets room for exactly its cells.
  CellReader reader(text);
  const size_t width = static_cast<size_t>(std::max(maxCol - left + 1, 0));  // cells kept per line
  std::vector<std::string> line;
  std::string cell;
  int r = top;
  bool open = false;  // a line has begun
  auto keep = [&](const std::string& t) {
    if (line.size() < width) line.push_back(t);
  };
  auto store = [&]() {
    if (r <= maxRow && !line.empty()) {
      const int n = static_cast<int>(line.size());
      grid.ReserveRow(r, left + n);
      for (int i = 0; i < n; ++i) {
        if (!respectReadOnly) {
          grid.SetCellText(r, left + i, line[static_cast<size_t>(i)]);
        } else if (grid.CanEditCell(r, left + i)) {  // the user's own content
          grid.SetCellText(r, left + i, line[static_cast<size_t>(i)]);
          grid.NoteOwnContent(CellRange::Cell(r, left + i));
        }
      }
    }
    line.clear();
    open = false;
    ++r;
  };
  while (!reader.AtEnd()) {
    bool rowEnds = false;
    reader.Next(cell, rowEnds);
    keep(cell);
    open = true;
    if (rowEnds) store();
  }
  if (open) {  // a tab at the very end: an empty last cell
    keep(std::string());
    store();
  }
  if (grid.IsEvaluating() && grid.AutoRecalc()) grid.Recalculate();
  return res;
}

}  // namespace kit
