// The materials file ("Nimbrel.ini"): any text is read up to its damage, never more;
// what was read must write out again, and that file must read back whole and write out
// the same, also with the words of its entries spread over lines in other ways (every
// word on a line of its own, lines of a few words whatever entry they belong to, all
// of a section on one line).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "materials/Materials.h"
#include "materials/MaterialsFile.h"
#include "../materials/ReflowEntryWords.h"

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
  // One word a line, two, three (a value and the next name share one), up to six, all
  // (six: whole table rows two to a line).
  for (const int nWords : {1, 2, 3, 4, 5, 6, 0}) {
    std::istringstream reflowed(ReflowEntryWords(text, nWords, nWords == 2 ? "\r\n  " : "\n"));
    CMaterials same;
    const MaterialsReadResult rr = ReadMaterialsStream(same, reflowed);
    if (rr.IsDamaged() || FormatMaterialsFile(same) != text) __builtin_trap();
  }
  return 0;
}
