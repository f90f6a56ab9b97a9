// A materials file's text with the words after each section's count laid out again on
// lines of nWords words each (0: all on one line), whatever entry they belong to; eol
// ends those lines. The reader takes words, so the result must read as the original.
#pragma once

#include <sstream>
#include <string>

inline std::string ReflowEntryWords(const std::string& text, int nWords, const std::string& eol) {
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
