// Writes the sample gratings into a directory:  write_examples <dir>
#include <cstdio>
#include <string>

#include "ExampleGratings.h"

// Builds each sample in a fresh document, saves it and prints its path; the first failed save ends
// the run with 1, a wrong argument count with 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  for (const examples::Example& e : examples::All()) {
    CNimbrelV50Doc doc;
    e.build(doc);
    const std::string path = std::string(argv[1]) + "/" + e.fileName;
    std::string error;
    if (!doc.OnSaveDocument(path, &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
