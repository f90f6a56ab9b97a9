// The materials file ("Nimbrel.ini"): any text is read up to its damage, never more;
// what was read must write out again.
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
  (void)FormatMaterialsFile(db);
  return 0;
}
