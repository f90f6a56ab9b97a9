// The materials file ("Nimbrel.ini"): any text is read up to its damage, never more;
// what was read must write out again, and that file must read back whole and write out
// the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "materials/Materials.h"
#include "materials/MaterialsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CMaterials db;
  ReadMaterialsStream(db, in);
  const std::string text = FormatMaterialsFile(db);
  // What was written reads back whole and writes out the same.
  std::istringstream again(text);
  CMaterials back;
  const MaterialsReadResult r = ReadMaterialsStream(back, again);
  if (r.IsDamaged() || FormatMaterialsFile(back) != text) __builtin_trap();
  return 0;
}
