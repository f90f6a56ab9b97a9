// How formulas follow their cells when a grid's rows or columns are inserted, removed
// or moved, as a spreadsheet does it.
//
// A structural change is described per direction by a LineRemap: where every old row
// (or column) goes, or that it is gone. RemapFormulaReferences rewrites one formula's
// text for a pair of them (rows, columns): a cell reference follows its cell; a range
// follows its corners (a corner whose line is gone moves inwards to the nearest line
// of the range that stays, so a range shrinks when lines inside it are removed and
// grows when lines are inserted inside it); a reference whose cell is gone, or a
// range all of whose rows or columns are gone, becomes "#REF!", which the formula
// engine shows as the cell's error value.
//
// GridModel's InsertRows, RemoveRows, InsertCols and RemoveCols apply it to every
// formula of an evaluating grid (and to the named ranges) in the same undo step as the
// change; a move of rows or columns is one LineRemap::Moved. A block of cells dragged
// elsewhere (kit::DropCells) moves its references with MoveBlockReferences.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/grid/CellRange.h"

namespace kit {

// The text that stands for a reference whose cell is gone.
inline constexpr const char* kRefErrorText = "#REF!";

class LineRemap {
 public:
  // Old lines oldFirst..oldLast go to newFirst.. in order.
  struct Segment {
    int oldFirst = 0;
    int oldLast = 0;
    int newFirst = 0;
  };

  // Nothing moves; lines 0..limit exist (limit: kGridMaxRows or kGridMaxCols).
  explicit LineRemap(int limit);
  // count new lines before line at.
  static LineRemap Inserted(int at, int count, int limit);
  // Lines first..last are gone; the lines after them move up.
  static LineRemap Removed(int first, int last, int limit);
  // Lines first..last are taken out and put back before old line `to` (to outside
  // first..last + 1; otherwise nothing moves).
  static LineRemap Moved(int first, int last, int to, int limit);
  // Any remapping: segments that do not overlap in their old lines; a line that no
  // segment holds is gone.
  static LineRemap FromSegments(std::vector<Segment> segments, int limit);

  // Where old line goes; nothing when it is gone (or would pass the limit).
  std::optional<int> Map(int line) const;
  // The new first and last line of the old span lo..hi (lo <= hi): where its first and
  // last lines that stay go (in ascending order); nothing when none stays.
  std::optional<std::pair<int, int>> MapSpan(int lo, int hi) const;
  bool IsIdentity() const;
  int Limit() const { return m_limit; }

 private:
  int m_limit;
  std::vector<Segment> m_segments;  // ascending by oldFirst
};

// formula: a formula's text ("=" first, or the expression alone). Returns the text
// with every cell and range reference moved as rows and cols say; the text is returned
// unchanged when no reference moves. Function names, numbers and named ranges are left
// as they are; the "$" signs of a reference stay.
std::string RemapFormulaReferences(std::string_view formula, const LineRemap& rows, const LineRemap& cols);

// A block of cells moved (dragged) so that its top-left cell stands at (toRow, toCol),
// the rest of the grid in place: a reference to a cell of the block, and a range
// wholly inside it, go with the block; a one-cell reference to a cell the block now
// covers (whose contents are gone) becomes "#REF!"; other ranges stay as written.
// MovedBlockRange gives where a range (a block of cells) goes, nothing when it is gone.
std::optional<CellRange> MovedBlockRange(const CellRange& range, const CellRange& from, int toRow, int toCol);
std::string MoveBlockReferences(std::string_view formula, const CellRange& from, int toRow, int toCol);

}  // namespace kit
