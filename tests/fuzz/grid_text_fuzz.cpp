// The grid text format (Load Grid, the clipboard) pasted into an evaluating grid, so
// that formulas in the text are compiled and recalculated; the pasted block is then
// written out again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kit::GridModel grid(true);
  const kit::PasteResult pasted = kit::PasteGridText(grid, text, 1, 1);
  // Writing takes a buffer of a megabyte, slow under the sanitizers: one input in 16
  // (by its first byte) is written back. The written block holds one tab per cell:
  // keep it in proportion to the input.
  if (size > 0 && (data[0] & 0x0F) == 0 && pasted.rows > 0 && pasted.cols > 0 &&
      static_cast<double>(pasted.rows) * pasted.cols <= 64.0 * static_cast<double>(size) + 64) {
    std::string out;
    kit::WriteGridText(grid, kit::CellRange::Cells(1, 1, pasted.rows, pasted.cols), out,
                       kit::GridTextContent::Input);
  }
  return 0;
}
