// The grid's own payload inside the document file: read into an evaluating grid or
// refused (leaving the grid as it was); a grid that was read saves and reads back, and
// the bytes it saves then are the same again (the places included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kit::GridModel grid(true);
  std::string error;
  if (!kit::LoadGridPayload(grid, bytes, &error)) return 0;
  const std::string saved = kit::SaveGridPayload(grid);
  kit::GridModel again(true);
  if (!kit::LoadGridPayload(again, saved, &error)) std::abort();  // what we write, we read
  if (kit::SaveGridPayload(again) != saved) std::abort();
  return 0;
}
