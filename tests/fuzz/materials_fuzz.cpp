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

namespace {

// The text with the words after each section's count on lines of nWords words each
// (0: all on one line), whatever entry they belong to; eol ends those lines.
std::string Reflow(const std::string& text, int nWords, const std::string& eol) {
  std::istringstream in(text);
  std::string line, out;
  bool bEntries = false;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.rfind("total = ", 0) == 0) {
      out += line;
      bEntries = true;
      n = 0;
      continue;
    }
    if (!bEntries || line.empty() || line[0] == '[') {
      if (bEntries) out += "\n";
      bEntries = false;
      out += line + "\n";
      continue;
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) out += ((nWords > 0 && n++ % nWords == 0) ? eol : std::string(" ")) + w;
  }
  if (bEntries) out += "\n";
  return out;
}

}  // namespace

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
  // One word a line, two, three (a value and the next name share one), five, all.
  for (const int nWords : {1, 2, 3, 5, 0}) {
    std::istringstream reflowed(Reflow(text, nWords, nWords == 2 ? "\r\n  " : "\n"));
    CMaterials same;
    const MaterialsReadResult rr = ReadMaterialsStream(same, reflowed);
    if (rr.IsDamaged() || FormatMaterialsFile(same) != text) __builtin_trap();
  }
  return 0;
}
