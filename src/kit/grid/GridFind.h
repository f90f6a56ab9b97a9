// Find and replace in a grid.
//
// The search looks at what the data cells show (rows 1..RowCount(), columns
// 1..ColCount()), row by row (or column by column), starting after the current
// cell, and does not wrap around. The last search of each thread is kept so that
// "Find again" / "Replace again" can repeat it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/grid/CellRange.h"

namespace kit {

class GridModel;
class GridViewState;

struct FindOptions {
  std::string text;
  std::string replacement;
  bool matchCase = false;
  bool wholeCell = false;  // the whole cell text must match
  bool backwards = false;
  bool byColumns = false;  // search down each column before the next
};

struct FindState {
  FindOptions options;
  bool valid = false;      // a search was made on this thread
  bool replacing = false;  // the last search was a replace
};
FindState& ThreadFindState();

bool CellMatches(std::string_view cellText, const FindOptions& options);
// The next matching cell after `after` (from the first cell when there is none).
std::optional<CellPos> FindNext(const GridModel& grid, const FindOptions& options,
                                std::optional<CellPos> after);
// Moves the current cell (and the selection) of a window to the next match; false
// when there is none (the view beeps). Remembers the search.
bool Find(GridViewState& view, const FindOptions& options);
// Replaces the matches in the current cell when it matches (cells the user may not
// change are skipped), then moves on to the next match. False when nothing was
// replaced and no further match exists. Remembers the search.
bool Replace(GridViewState& view, const FindOptions& options);
// Replaces every match in one undo step; returns the number of cells changed.
int ReplaceAll(GridModel& grid, const FindOptions& options);
// Repeats the last search of this thread (a replace when it was one).
bool FindAgain(GridViewState& view);
// The cell text with every match replaced.
std::string ReplaceMatches(std::string_view cellText, const FindOptions& options);

}  // namespace kit
