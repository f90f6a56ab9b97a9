// Cell positions and ranges of the grid kit, and the A1 notation of the formula engine.
//
// Rows and columns are counted as the grid counts them: row 0 holds the column
// headers, column 0 the row headers, data cells start at (1, 1). In A1 notation
// column 1 is "A", 26 "Z", 27 "AA"; "B12" is row 12, column 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Largest row and column counts a grid accepts (data rows/columns, headers not counted).
constexpr int kGridMaxRows = 1048576;
constexpr int kGridMaxCols = 16384;

struct CellPos {
  int row = 0;
  int col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// A block of cells, whole rows, whole columns or the whole table.
// For Rows only top/bottom count, for Cols only left/right; Table spans everything.
class CellRange {
 public:
  enum class Kind : std::uint8_t { Cells, Rows, Cols, Table };

  CellRange() = default;
  // Corners in any order; the range is normalised.
  static CellRange Cells(int top, int left, int bottom, int right);
  static CellRange Cell(int row, int col) { return Cells(row, col, row, col); }
  static CellRange Rows(int top, int bottom);
  static CellRange Cols(int left, int right);
  static CellRange Table();

  Kind kind = Kind::Cells;
  int top = 0, left = 0, bottom = -1, right = -1;  // default: empty block

  bool IsCells() const { return kind == Kind::Cells; }
  bool IsEmpty() const { return kind == Kind::Cells && (bottom < top || right < left); }
  // Whole rows: a Rows or Table range, or a block that includes the row-header column 0.
  bool HoldsWholeRows() const;
  // Whole columns: a Cols or Table range, or a block that includes the header row 0.
  bool HoldsWholeCols() const;
  bool IsSingleCell() const { return kind == Kind::Cells && top == bottom && left == right; }

  bool Contains(int row, int col) const;
  bool Intersects(const CellRange& other) const;  // both taken as blocks of cells
  // The block of cells the range stands for in a grid of rowCount x colCount data
  // cells: whole rows span columns firstCol..colCount, whole columns rows firstRow..rowCount.
  CellRange Block(int rowCount, int colCount, int firstRow = 0, int firstCol = 0) const;
  // The smallest block holding both (both taken as blocks).
  static CellRange Union(const CellRange& a, const CellRange& b);

  int RowSpan() const { return bottom - top + 1; }
  int ColSpan() const { return right - left + 1; }

  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// "A", "B", ..., "Z", "AA", ...; empty for col < 1.
std::string ColumnLetters(int col);
// "B12" for (12, 2).
std::string CellName(int row, int col);
// Parses "B12", "$B$12", "b12" (whole text, surrounding blanks allowed).
std::optional<CellPos> ParseCellName(std::string_view text);
// The engine's text form of a range: "B12" for one cell, "A1:C3" for a block,
// "3:5" for whole rows, "B:D" for whole columns, "*" for the table.
std::string RangeText(const CellRange& range);
// Parses the forms RangeText writes ("$" signs and lower case allowed) into a range.
std::optional<CellRange> ParseRangeText(std::string_view text);

}  // namespace kit
