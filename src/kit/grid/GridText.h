// The grid text format: the "Save Grid" and "Load Grid" files and the clipboard.
//
// Cells of a row are separated by one tab, rows by carriage return and line feed;
// when more than one row or more than one column is written a line break also
// follows the last row, a single cell is written without one. Texts are written
// as they are. A text holding a tab, a line break, or beginning with a double
// quote (no text the program writes does) is written in double quotes with its
// quotes doubled, so that every grid reads back as it was saved.
//
// Reading cuts the text into rows at every CR, LF or CR LF and each row into cells
// at every tab; a cell that begins with a double quote and ends with one before
// the next tab or line break is unquoted. A text in any other shape is read all
// the same: every line is a row and every tab-separated piece a cell.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/grid/CellRange.h"

namespace kit {

class GridModel;

enum class GridTextContent {
  Display,  // what the cells show (values, or formulas when formulas are displayed)
  Input,    // what was typed (formulas as formulas)
};

// Appends the block of cells (rows top..bottom, columns left..right) to out.
void WriteGridText(const GridModel& grid, const CellRange& block, std::string& out,
                   GridTextContent content = GridTextContent::Display);
// Writes the block to an open file; false when writing failed.
bool SaveGridText(const GridModel& grid, const CellRange& block, std::FILE* file,
                  GridTextContent content = GridTextContent::Display);
bool SaveGridText(const GridModel& grid, const CellRange& block, std::ostream& out,
                  GridTextContent content = GridTextContent::Display);

// The rows of cells of a text in the grid text format.
std::vector<std::vector<std::string>> ParseGridText(std::string_view text);

struct PasteResult {
  int rows = 0;            // rows of the text
  int cols = 0;            // cells of its longest row
  bool truncated = false;  // cells beyond the largest grid were left out
};

// Stores the text's cells from (top, left) rightwards and downwards (one undo
// step). The grid grows to every row and column index the text reaches and never
// shrinks; cells outside the pasted area keep their values. With respectReadOnly
// (the user's paste), cells that the user may not change are left as they are, and
// the cells written hold the user's own content (GridModel::NoteOwnContent).
PasteResult PasteGridText(GridModel& grid, std::string_view text, int top, int left,
                          bool respectReadOnly = false);

}  // namespace kit
