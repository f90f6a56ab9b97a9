/*
 * Turns a grid model into a compact string of bytes and builds a grid from such bytes again.
 * Saving picks the lowest payload version that can express where the read cells stand, then writes
 * the sections in a fixed order through Writer. Loading reads them in the same order through
 * Reader, which checks bounds as it goes and throws on bad data. The results are gathered in local
 * variables, and the grid is replaced only after the last byte was accepted. LoadGridPayload turns
 * the errors of reading into a false result with a message.
 */
#include "kit/grid/GridSerial.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>
#include <stdexcept>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridFormula.h"
#include "kit/grid/GridModel.h"

namespace kit {

namespace {

constexpr char kMagic[] = "NMGRID";
// Leaves out the terminating zero, which is not part of the payload.
constexpr size_t kMagicLen = 6;

class Writer {
 public:
  void Bytes(const void* p, size_t n) { m_out.append(static_cast<const char*>(p), n); }
  // Seven bits per byte, the lowest first, with the high bit set while more follow: 300 becomes
  // the bytes AC 02 in hex. Small numbers take one byte.
  void U(std::uint64_t v) {
    while (v >= 0x80) {
      m_out += static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    m_out += static_cast<char>(v);
  }
  // The sign is folded into the lowest bit so that small negative numbers stay short too: 0, -1,
  // 1, -2 become 0, 1, 2, 3.
  void I(std::int64_t v) { U((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
  void B(bool v) { m_out += v ? '\1' : '\0'; }
  void Str(std::string_view s) {
    U(s.size());
    m_out.append(s);
  }
  std::string& Out() { return m_out; }

 private:
  std::string m_out;
};

// A type of its own, so that LoadGridPayload can tell bad data from other runtime errors, which
// pass through to the caller.
struct PayloadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads what Writer wrote, checking the bytes left before taking any. The views returned by Str
// and Raw point into the input, so the input must outlive them.
class Reader {
 public:
  explicit Reader(std::string_view in) : m_in(in) {}
  size_t Left() const { return m_in.size() - m_pos; }
  std::uint64_t U() {
    std::uint64_t v = 0;
    // Shifts run from 0 to 63, so a number takes at most ten bytes. One that still announces more
    // after that is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (m_pos >= m_in.size()) throw PayloadError("the grid data ends early");
      const auto b = static_cast<unsigned char>(m_in[m_pos++]);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    throw PayloadError("a number in the grid data is malformed");
  }
  std::int64_t I() {
    const std::uint64_t u = U();
    // Undoes the folding of Writer::I: 3 has the half 1 and the low bit set, and 1 ^ -1 gives -2.
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
  }
  // An unsigned number not above max.
  std::uint64_t UMax(std::uint64_t max, const char* what) {
    const std::uint64_t v = U();
    if (v > max) throw PayloadError(std::string("the grid data holds an invalid ") + what);
    return v;
  }
  // lo and hi must lie within int, or the cast at the end would change the value.
  int IRange(std::int64_t lo, std::int64_t hi, const char* what) {
    const std::int64_t v = I();
    if (v < lo || v > hi) throw PayloadError(std::string("the grid data holds an invalid ") + what);
    return static_cast<int>(v);
  }
  bool B() {
    // Writer::B puts out a single byte 0 or 1, which reads back as a number of one byte.
    const std::uint64_t v = U();
    if (v > 1) throw PayloadError("the grid data holds an invalid flag");
    return v == 1;
  }
  std::string_view Str() {
    const std::uint64_t n = U();
    // Compared as 64 bits before the length is narrowed to size_t.
    if (n > Left()) throw PayloadError("the grid data ends early");
    const std::string_view s = m_in.substr(m_pos, static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return s;
  }
  std::string_view Raw(size_t n) {
    if (n > Left()) throw PayloadError("the grid data ends early");
    const std::string_view s = m_in.substr(m_pos, n);
    m_pos += n;
    return s;
  }
  // A count of items each taking at least minBytes bytes.
  size_t Count(size_t max, size_t minBytes, const char* what) {
    const std::uint64_t n = UMax(max, what);
    // Refuses a count the remaining bytes cannot hold before a caller reserves memory for it. With
    // 50 bytes left and 2 per item, at most 25 items pass.
    if (n > Left() / minBytes) throw PayloadError("the grid data ends early");
    return static_cast<size_t>(n);
  }

 private:
  std::string_view m_in;
  size_t m_pos = 0;
};

// The mask goes first and tells which attributes follow. There are no separators, so the order of
// these lines is part of the format and must match ReadStyle.
void WriteStyle(Writer& w, const CellStyle& s) {
  const std::uint32_t m = s.Mask();
  w.U(m);
  if (m & CellStyle::kControl) w.U(static_cast<unsigned>(s.Control()));
  if (m & CellStyle::kReadOnly) w.B(s.ReadOnly());
  if (m & CellStyle::kHAlign) w.U(static_cast<unsigned>(s.HorzAlign()));
  if (m & CellStyle::kVAlign) w.U(static_cast<unsigned>(s.VertAlign()));
  if (m & CellStyle::kFontFace) w.Str(s.FontFace());
  if (m & CellStyle::kFontSize) w.I(s.FontSize());
  if (m & CellStyle::kBold) w.B(s.Bold());
  if (m & CellStyle::kItalic) w.B(s.Italic());
  if (m & CellStyle::kUnderline) w.B(s.Underline());
  if (m & CellStyle::kTextColor) w.U(s.TextColor());
  if (m & CellStyle::kInterior) w.U(s.Interior());
  if (m & CellStyle::kBorderColor) w.U(s.BorderColor());
  if (m & CellStyle::kCaption) w.Str(s.Caption());
  if (m & CellStyle::kProgressRange) {
    w.I(s.ProgressMin());
    w.I(s.ProgressMax());
  }
  if (m & CellStyle::kWrapText) w.B(s.WrapText());
}

CellStyle ReadStyle(Reader& r) {
  // A mask above kAllAttrs is refused, as the reader would not know what follows it.
  const auto m = static_cast<std::uint32_t>(r.UMax(CellStyle::kAllAttrs, "style"));
  CellStyle s;
  if (m & CellStyle::kControl)
    s.SetControl(static_cast<CellControl>(r.UMax(static_cast<unsigned>(CellControl::ProgressBar), "control")));
  if (m & CellStyle::kReadOnly) s.SetReadOnly(r.B());
  if (m & CellStyle::kHAlign) s.SetHorzAlign(static_cast<HAlign>(r.UMax(2, "alignment")));
  if (m & CellStyle::kVAlign) s.SetVertAlign(static_cast<VAlign>(r.UMax(2, "alignment")));
  if (m & CellStyle::kFontFace) s.SetFontFace(std::string(r.Str()));
  if (m & CellStyle::kFontSize) s.SetFontSize(r.IRange(0, 1000, "font size"));
  if (m & CellStyle::kBold) s.SetBold(r.B());
  if (m & CellStyle::kItalic) s.SetItalic(r.B());
  if (m & CellStyle::kUnderline) s.SetUnderline(r.B());
  if (m & CellStyle::kTextColor) s.SetTextColor(static_cast<std::uint32_t>(r.UMax(0xFFFFFF, "colour")));
  if (m & CellStyle::kInterior) s.SetInterior(static_cast<std::uint32_t>(r.UMax(0xFFFFFF, "colour")));
  if (m & CellStyle::kBorderColor) s.SetBorderColor(static_cast<std::uint32_t>(r.UMax(0xFFFFFF, "colour")));
  if (m & CellStyle::kCaption) s.SetCaption(std::string(r.Str()));
  if (m & CellStyle::kProgressRange) {
    // Read into two variables because C++ does not fix the order in which call arguments are
    // evaluated, and the lower end comes first in the data.
    const int lo = r.IRange(INT32_MIN, INT32_MAX, "progress range");
    const int hi = r.IRange(INT32_MIN, INT32_MAX, "progress range");
    s.SetProgressRange(lo, hi);
  }
  if (m & CellStyle::kWrapText) s.SetWrapText(r.B());
  return s;
}

void WriteRange(Writer& w, const CellRange& c) {
  w.U(static_cast<std::uint64_t>(c.top));
  w.U(static_cast<std::uint64_t>(c.left));
  w.U(static_cast<std::uint64_t>(c.bottom));
  w.U(static_cast<std::uint64_t>(c.right));
}

CellRange ReadBlock(Reader& r, int rows, int cols, const char* what) {
  const int top = static_cast<int>(r.UMax(static_cast<std::uint64_t>(rows), what));
  const int left = static_cast<int>(r.UMax(static_cast<std::uint64_t>(cols), what));
  const int bottom = static_cast<int>(r.UMax(static_cast<std::uint64_t>(rows), what));
  const int right = static_cast<int>(r.UMax(static_cast<std::uint64_t>(cols), what));
  if (bottom < top || right < left) throw PayloadError(std::string("the grid data holds an invalid ") + what);
  return CellRange::Cells(top, left, bottom, right);
}

}  // namespace

// The sections carry no tags, and their order alone gives them meaning. A change in Save needs the
// same change in Load, and a new version if older payloads are still to be read.
struct GridSerialAccess {
  template <class Lines>
  static void WriteLineMarks(Writer& w, const Lines& lines) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first mark, count
    for (const auto& line : lines) {
      // Lines with consecutive marks share one entry: marks 0, 1, 2, 7, 8 become (0, 3) and (7,
      // 2). A grid whose lines stand in their layout order needs a single run.
      if (!runs.empty() && runs.back().first + runs.back().second == line.place)
        ++runs.back().second;
      else
        runs.emplace_back(line.place, 1u);
    }
    w.U(runs.size());
    for (const auto& [first, count] : runs) {
      w.U(first);
      w.U(count);
    }
  }

  static void WriteRuns(Writer& w, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
    w.U(runs.size());
    for (const auto& [lo, hi] : runs) {
      w.U(lo);
      w.U(hi);
    }
  }

  static std::vector<std::uint32_t> ReadLineMarks(Reader& r, size_t lines) {
    std::vector<std::uint32_t> marks;
    marks.reserve(lines);
    // A run covers at least one line and takes at least two bytes, which bounds the number of runs
    // both ways.
    const size_t nruns = r.Count(lines, 2, "line marks");
    for (size_t k = 0; k < nruns; ++k) {
      const std::uint64_t first = r.UMax(0xFFFFFFFFull, "line mark");
      // The limit is the number of lines still without a mark, so the list cannot outgrow the
      // grid.
      const std::uint64_t count = r.UMax(lines - marks.size(), "line marks");
      // An empty run is refused, and so is one reaching kNoOrigin, which is kept free to mean no
      // origin.
      if (count == 0 || first + count - 1 >= GridModel::kNoOrigin)
        throw PayloadError("the grid data holds invalid line marks");
      for (std::uint64_t i = 0; i < count; ++i) marks.push_back(static_cast<std::uint32_t>(first + i));
    }
    // Every line needs a mark, since Load hands them out by index.
    if (marks.size() != lines) throw PayloadError("the grid data holds invalid line marks");
    return marks;
  }

  static std::vector<std::pair<std::uint32_t, std::uint32_t>> ReadRuns(Reader& r) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    const size_t n = r.Count(1u << 20, 2, "moved cells");
    for (size_t i = 0; i < n; ++i) {
      const auto lo = static_cast<std::uint32_t>(r.UMax(0xFFFFFFFFull, "moved cells"));
      const auto hi = static_cast<std::uint32_t>(r.UMax(0xFFFFFFFFull, "moved cells"));
      // Both ends are inclusive. The order of the runs among themselves is not checked; Meets and
      // Split do not need it for the runs of a moved block.
      if (hi < lo) throw PayloadError("the grid data holds invalid moved cells");
      runs.emplace_back(lo, hi);
    }
    return runs;
  }

  static void WriteOrigins(Writer& w, const GridModel::CellOrigins& origins) {
    w.U(origins.size());
    for (const auto& [key, run] : origins) {
      w.U(key >> 32);
      w.U(key & 0xFFFFFFFFu);
      w.U(run.count);
      // One number tells both cases apart: 0 for no origin, else the origin's row plus 1, followed
      // by its column. A run therefore takes three or four numbers after which the next begins.
      if (run.first.row == GridModel::kNoOrigin) {
        w.U(0);
      } else {
        w.U(static_cast<std::uint64_t>(run.first.row) + 1);
        w.U(run.first.col);
      }
    }
  }

  // Runs in order, apart from each other, none holding its own cells, every mark below
  // kNoOrigin.
  static GridModel::CellOrigins ReadOrigins(Reader& r) {
    constexpr std::uint64_t kLast = GridModel::kNoOrigin - 1;  // the highest mark
    const auto bad = [] { return PayloadError("the grid data holds invalid cell origins"); };
    GridModel::CellOrigins origins;
    // The smallest run has four numbers, row, column, count and a 0 tag, so at least four bytes.
    const size_t n = r.Count(1u << 24, 4, "cell origins");
    std::uint64_t next = 0;  // the first key a run may begin at
    for (size_t i = 0; i < n; ++i) {
      const std::uint64_t row = r.UMax(kLast, "cell origins");
      const std::uint64_t col = r.UMax(kLast, "cell origins");
      // Keeps the last column of the run at or below kLast; the origin's column below is bounded
      // the same way.
      const std::uint64_t count = r.UMax(kLast + 1 - col, "cell origins");
      const std::uint64_t tag = r.UMax(kLast + 1, "cell origins");
      GridModel::OriginRun run{static_cast<std::uint32_t>(count), {GridModel::kNoOrigin, GridModel::kNoOrigin}};
      if (tag != 0) {
        const std::uint64_t ocol = r.UMax(kLast + 1 - count, "cell origins");
        // A run that maps cells to themselves is refused, because such cells must have no run at
        // all.
        if (tag - 1 == row && ocol == col) throw bad();
        run.first = {static_cast<std::uint32_t>(tag - 1), static_cast<std::uint32_t>(ocol)};
      }
      const std::uint64_t key = (row << 32) | col;
      if (count == 0 || key < next) throw bad();
      // The next run must begin at or after the end of this one, which keeps the runs sorted and
      // apart. A run at column 3 with 2 cells lets the next in that row begin at column 5.
      next = key + count;
      // The keys only grow, so each run belongs at the end of the map.
      origins.emplace_hint(origins.end(), key, run);
    }
    return origins;
  }

  // The version a grid is written in: 1 where the cells its readers read stand where the
  // layout put them; 3 where one of those cells holds content a drag brought or lost its
  // own to one; else 2 (lines away from their marks, or blocks a version-2 payload
  // brought), which builds that know no cell origins read as well. Origins of cells no
  // reader reads are left out of a version-2 payload.
  static unsigned VersionOf(const GridModel& g) {
    if (!g.ReadCellsOutOfPlace()) return 1;
    return g.ReadCellsHoldDraggedContent() ? kGridPayloadVersion : 2;
  }

  static std::string Save(const GridModel& g) {
    Writer w;
    w.Bytes(kMagic, kMagicLen);
    const unsigned version = VersionOf(g);
    w.U(version);

    const GridParams& p = g.m_params;
    w.I(p.rowHeightTracking);
    w.I(p.colWidthTracking);
    w.B(p.moveRows);
    w.B(p.moveCols);
    w.I(p.selectionMode);
    w.I(p.specialMode);
    w.I(p.currentCellDisplay);
    w.I(p.formulaDisplay);
    w.B(p.constraintCheck);

    const auto props = g.m_properties.ToMap();
    w.U(props.size());
    for (const auto& [k, v] : props) {
      w.Str(k);
      w.Str(v);
    }

    w.U(g.m_styles.size() - 1);  // style 0 (no style) is implied
    for (size_t i = 1; i < g.m_styles.size(); ++i) WriteStyle(w, g.m_styles[i]);
    w.U(g.m_styleMap.size());
    for (const auto& [name, style] : g.m_styleMap) {
      w.Str(name);
      WriteStyle(w, style);
    }
    w.U(g.m_tableStyle);

    // The count leaves out column 0, yet m_cols holds it, so one entry more than the count
    // follows. The rows are written the same way.
    w.U(static_cast<std::uint64_t>(g.ColCount()));
    for (const auto& c : g.m_cols) {
      w.U(c.style);
      w.I(c.width);
    }
    w.U(static_cast<std::uint64_t>(g.RowCount()));
    for (const auto& row : g.m_rows) {
      w.U(row.style);
      w.I(row.height);
      // Trailing blank cells are not written.
      size_t n = row.cells.size();
      while (n > 0 && row.cells[n - 1].IsBlank()) --n;
      w.U(n);
      for (size_t c = 0; c < n; ++c) {
        const detail::Cell& cell = row.cells[c];
        const detail::Formula* f = cell.GetFormula();
        // A formula is saved as its expression and not as its result; Load recalculates when the
        // grid has an engine.
        const std::string_view text = f ? std::string_view(f->Expr()) : cell.Text();
        // Text length and style flag share one number: 5 bytes with a style give 11, and an empty
        // cell without one gives a single 0 byte.
        w.U((static_cast<std::uint64_t>(text.size()) << 1) | (cell.Style() != 0 ? 1u : 0u));
        w.Bytes(text.data(), text.size());
        if (cell.Style() != 0) w.U(cell.Style());
      }
    }

    w.U(g.m_covers.size());
    for (const CellRange& c : g.m_covers) WriteRange(w, c);

    // A grid without an engine has no names and writes a count of 0, so the section is there
    // either way.
    const auto names = g.m_engine ? g.m_engine->Names() : std::vector<FormulaEngine::NamedRange>();
    w.U(names.size());
    for (const auto& nr : names) {
      w.Str(nr.name);
      WriteRange(w, nr.range);
    }

    // Version 1 ends here, and Load then takes the lines as standing at their marks.
    if (version >= 2) {
      // Columns before rows, as Load reads them.
      WriteLineMarks(w, g.m_cols);
      WriteLineMarks(w, g.m_rows);
      w.U(g.m_moved.size());
      for (const GridModel::MovedCells& m : g.m_moved) {
        WriteRuns(w, m.rows);
        WriteRuns(w, m.cols);
      }
      if (version >= 3) WriteOrigins(w, g.m_origins);
    }
    return std::move(w.Out());
  }

  static void Load(GridModel& g, std::string_view bytes) {
    // The length is tested first, so that short input is reported as no grid.
    if (bytes.size() < kMagicLen || bytes.substr(0, kMagicLen) != std::string_view(kMagic, kMagicLen))
      throw PayloadError("the data is not a grid");
    Reader r(bytes.substr(kMagicLen));
    const std::uint64_t version = r.U();
    if (version < 1 || version > kGridPayloadVersion)
      throw PayloadError("the grid data has an unknown version");

    // From here to the check for trailing bytes only local variables are filled. An error thrown
    // on the way leaves the grid as it was.
    GridParams p;
    p.rowHeightTracking = r.IRange(0, 7, "parameter");
    p.colWidthTracking = r.IRange(0, 7, "parameter");
    p.moveRows = r.B();
    p.moveCols = r.B();
    p.selectionMode = r.IRange(0, 127, "parameter");
    p.specialMode = r.IRange(0, 3, "parameter");
    p.currentCellDisplay = r.IRange(0, 2, "parameter");
    p.formulaDisplay = r.IRange(1, 2, "parameter");
    p.constraintCheck = r.B();

    std::map<std::string, std::string> props;
    const size_t nprops = r.Count(4096, 2, "property count");
    for (size_t i = 0; i < nprops; ++i) {
      std::string k(r.Str());
      // When a key comes twice the later value wins.
      props[k] = std::string(r.Str());
    }

    // Index 0 is the empty style and is not in the data, so the styles read take the indexes 1 to
    // nstyles.
    std::vector<CellStyle> styles(1);
    // Style indexes are held in 16 bits, which is why no more than 65535 are accepted.
    const size_t nstyles = r.Count(65535, 1, "style count");
    styles.reserve(nstyles + 1);
    for (size_t i = 0; i < nstyles; ++i) {
      styles.push_back(ReadStyle(r));
      // Save writes no empty style here, since index 0 already stands for it.
      if (styles.back().IsEmpty()) throw PayloadError("the grid data holds an invalid style");
    }
    std::map<std::string, CellStyle> styleMap;
    const size_t nmap = r.Count(4096, 2, "style count");
    for (size_t i = 0; i < nmap; ++i) {
      std::string name(r.Str());
      styleMap[name] = ReadStyle(r);
    }
    auto styleId = [&](const char* what) {
      // Bounded by the number of styles read, so an index that passes has an entry in styles and
      // fits in 16 bits.
      return static_cast<std::uint16_t>(r.UMax(nstyles, what));
    };
    const std::uint16_t tableStyle = styleId("style index");

    const int ncols = static_cast<int>(r.UMax(kGridMaxCols, "column count"));
    // Checked before the vector is allocated: a column takes at least two bytes, one for the style
    // and one for the width, so 10 columns and column 0 need 22 bytes.
    if (static_cast<size_t>(ncols) + 1 > r.Left() / 2) throw PayloadError("the grid data ends early");
    std::vector<GridModel::ColInfo> cols(static_cast<size_t>(ncols) + 1);
    for (auto& c : cols) {
      c.style = styleId("style index");
      c.width = r.IRange(0, 100000, "column width");
    }
    const int nrows = static_cast<int>(r.UMax(kGridMaxRows, "row count"));
    // A row takes at least three bytes: style, height and cell count.
    if (static_cast<size_t>(nrows) + 1 > r.Left() / 3) throw PayloadError("the grid data ends early");
    std::vector<GridModel::Row> rows(static_cast<size_t>(nrows) + 1);
    // Without an engine, text beginning with '=' is kept as plain text and not made into a
    // formula.
    const bool evaluate = g.m_engine != nullptr;
    for (auto& row : rows) {
      row.style = styleId("style index");
      row.height = r.IRange(0, 100000, "row height");
      const size_t ncells = r.Count(static_cast<size_t>(ncols) + 1, 1, "cell count");
      row.cells.resize(ncells);
      for (auto& cell : row.cells) {
        const std::uint64_t head = r.U();
        // A length past the end is cut to one more than what is left, so that Raw refuses it and
        // the cast to size_t cannot turn it into a small valid one.
        const std::string_view text = r.Raw(static_cast<size_t>(std::min<std::uint64_t>(head >> 1, r.Left() + 1)));
        if (evaluate && !text.empty() && text.front() == '=')
          cell.SetFormula(new detail::Formula(std::string(text)));
        else
          cell.SetText(text);
        if (head & 1) {
          const std::uint16_t s = styleId("style index");
          // The flag promises a style, so index 0 contradicts it.
          if (s == 0) throw PayloadError("the grid data holds an invalid style index");
          cell.SetStyle(s);
        }
      }
    }

    std::vector<CellRange> covers;
    const size_t ncovers = r.Count(1u << 20, 4, "cover count");
    for (size_t i = 0; i < ncovers; ++i) covers.push_back(ReadBlock(r, nrows, ncols, "covered range"));

    std::vector<FormulaEngine::NamedRange> names;
    // A name takes at least five bytes: its length and the four edges of its range.
    const size_t nnames = r.Count(1u << 20, 5, "name count");
    for (size_t i = 0; i < nnames; ++i) {
      std::string name(r.Str());
      if (!FormulaEngine::IsValidName(name)) throw PayloadError("the grid data holds an invalid name");
      // Bounded by the largest grid and not by this one, so a named range may reach past the
      // present rows and columns. Row 0 and column 0 are refused below.
      CellRange range = ReadBlock(r, kGridMaxRows, kGridMaxCols, "named range");
      if (range.top < 1 || range.left < 1) throw PayloadError("the grid data holds an invalid named range");
      names.push_back({std::move(name), range});
    }
    // Where the cells stand since the layout (version 2 on); else as they stand.
    std::vector<std::uint32_t> colMarks, rowMarks;
    std::vector<GridModel::MovedCells> moved;
    GridModel::CellOrigins origins;
    if (version >= 2) {
      colMarks = ReadLineMarks(r, static_cast<size_t>(ncols) + 1);
      rowMarks = ReadLineMarks(r, static_cast<size_t>(nrows) + 1);
      const size_t nmoved = r.Count(1u << 20, 2, "moved cells");
      for (size_t i = 0; i < nmoved; ++i) {
        GridModel::MovedCells m;
        m.rows = ReadRuns(r);
        m.cols = ReadRuns(r);
        moved.push_back(std::move(m));
      }
      if (version >= 3) origins = ReadOrigins(r);
    }
    // Leftover bytes mean that the data and this reader disagree about the layout, so the whole
    // payload is refused.
    if (r.Left() != 0) throw PayloadError("the grid data has trailing bytes");

    // Everything was read: replace the grid's contents.
    g.FlushBatch();
    // Observers hear of the reset while the old contents still stand, and OnReset comes last, once
    // names and results are up to date as well.
    g.ForObservers([](GridObserver* o) { o->OnAboutToReset(); });
    g.m_rows = std::move(rows);
    g.m_cols = std::move(cols);
    // Must follow the new rows and columns, as it marks them by index. It also drops the old moved
    // blocks and origins, and for version 1 this is the final state.
    g.ResetLinePlaces();
    // The list belonged to the replaced contents; with it unset, the checks for moved cells look
    // at the whole grid.
    g.m_readCells.reset();
    if (version >= 2) {
      std::uint32_t highest = 0;
      // The mark is stored and compared in one go, so highest ends up as the largest mark of
      // either axis.
      for (size_t i = 0; i < colMarks.size(); ++i) highest = std::max(highest, g.m_cols[i].place = colMarks[i]);
      for (size_t i = 0; i < rowMarks.size(); ++i) highest = std::max(highest, g.m_rows[i].place = rowMarks[i]);
      g.m_moved = std::move(moved);
      g.m_origins = std::move(origins);
      // New lines must get marks above those just loaded, or an inserted line would share a mark,
      // and with it the origins, of another.
      if (highest >= GridModel::kInsertedPlace) g.m_nextInsertedPlace = highest + 1;
    }
    g.m_styles = std::move(styles);
    // The index from style to number is rebuilt from the new table; for equal styles emplace keeps
    // the lowest number.
    g.m_styleIndex.clear();
    for (size_t i = 0; i < g.m_styles.size(); ++i)
      g.m_styleIndex.emplace(g.m_styles[i], static_cast<std::uint16_t>(i));
    g.m_tableStyle = tableStyle;
    g.m_styleMap = std::move(styleMap);
    g.UpdateStandardStyles();
    g.m_covers = std::move(covers);
    g.m_params = p;
    g.m_properties = GridProperties::FromMap(props);
    // The recorded actions describe lines and cells that no longer exist.
    g.ClearUndo();
    if (g.m_engine) {
      // Names are defined before the recalculation, so that formulas using them find their ranges.
      g.m_engine->ClearNames();
      for (const auto& nr : names) g.m_engine->DefineName(nr.name, nr.range);
      g.m_engine->Recalculate();
    }
    g.ForObservers([](GridObserver* o) { o->OnReset(); });
  }
};

std::string SaveGridPayload(const GridModel& grid) { return GridSerialAccess::Save(grid); }

unsigned GridPayloadVersionOf(const GridModel& grid) { return GridSerialAccess::VersionOf(grid); }

// Returns false on malformed data or when memory runs out, and then fills error if it is not null.
// Malformed data is found before the grid is touched.
bool LoadGridPayload(GridModel& grid, std::string_view bytes, std::string* error) {
  try {
    GridSerialAccess::Load(grid, bytes);
    return true;
  } catch (const PayloadError& e) {
    // The message is the text given where the reader stopped, naming the kind of value it refused.
    if (error) *error = e.what();
  } catch (const std::bad_alloc&) {
    if (error) *error = "the grid data is too large";
  } catch (const std::length_error&) {
    if (error) *error = "the grid data is too large";
  }
  return false;
}

}  // namespace kit
