// Writes the import samples into a directory:  write_import_examples <dir>
#include <cstdio>
#include <fstream>
#include <string>

#include "ImportExamples.h"

// Builds both samples in memory, then writes each into the directory, which must already exist,
// and prints its path; the first failed write returns 1 and leaves earlier files in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const v4fix::Bytes v4 = importexamples::V4File().Write();
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{importexamples::kTextFileName, importexamples::kText},
               {importexamples::kV4FileName, std::string(v4.begin(), v4.end())}};
  for (const auto& f : files) {
    const std::string path = dir + "/" + f.name;
    // Binary mode stops newline translation from altering the version-4 bytes; an existing file is
    // overwritten.
    std::ofstream out(path, std::ios::binary);
    out << f.bytes;
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
