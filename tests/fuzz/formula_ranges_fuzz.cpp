// The formula engine with named ranges: the input's lines are named-range choices as
// the Named Ranges dialog hands them over ("!" OK, "~" Remove, then the "name=range"
// text), range texts to parse ("?") and cell texts (anything else, formulas when
// they begin with "="), written into a small evaluating grid row by row; the grid is
// recalculated after every change of the names and at the end, and every cell's
// value and the dialog's list are read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/grid/CellRange.h"
#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridModel.h"

namespace {

constexpr int kRows = 12;
constexpr int kCols = 6;
constexpr std::size_t kMaxLines = 200;

void ReadAll(const kit::GridModel& grid) {
  std::size_t length = 0;
  for (int r = 0; r <= grid.RowCount(); ++r)
    for (int c = 0; c <= grid.ColCount(); ++c) {
      length += grid.CellTextView(r, c).size();
      (void)grid.GetCellValue(r, c);
      (void)grid.GetCellError(r, c);
    }
  (void)length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kit::GridModel grid(true);
  grid.SetRowCount(kRows);
  grid.SetColCount(kCols);
  kit::FormulaEngine* engine = grid.Formulas();
  if (!engine) return 0;
  int cell = 0;
  std::size_t lines = 0;
  std::size_t pos = 0;
  while (pos < text.size() && lines++ < kMaxLines) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && (line[0] == '!' || line[0] == '~')) {
      if (engine->ApplyNamedRangeChoice(std::string(line.substr(1)), line[0] == '~'))
        grid.Recalculate();
    } else if (!line.empty() && line[0] == '?') {
      const std::string_view rest = line.substr(1);
      if (const auto range = kit::ParseRangeText(rest)) (void)kit::RangeText(*range);
      (void)engine->LookupName(rest);
      (void)kit::FormulaEngine::IsValidName(rest);
    } else {
      const int row = 1 + (cell / kCols) % kRows;
      const int col = 1 + cell % kCols;
      ++cell;
      grid.SetCellText(row, col, line);
    }
  }
  grid.Recalculate();
  ReadAll(grid);
  for (const std::string& entry : engine->NamedRangeList()) (void)entry.size();
  // The names go, and the formulas that used them show their error.
  engine->ClearNames();
  grid.Recalculate();
  ReadAll(grid);
  return 0;
}
