// Reads materials files with ReadMaterialsStream and prints, per file, what the read
// found and the database as the writer writes it; with --time, the seconds a read of
// each file takes (best of three). Built against this checkout (bench target
// bench_materials) and, by bench/materials_compare.sh, against an older commit, so that
// two builds' readers can be compared file by file. Not part of the program.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "materials/MaterialsFile.h"

namespace {

std::string Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  bool bTime = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--time") == 0) {
    bTime = true;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::string text = Slurp(argv[i]);
    if (bTime) {
      double best = 1e300;
      for (int k = 0; k < 3; ++k) {
        std::istringstream in(text);
        CMaterials db;
        const auto t0 = std::chrono::steady_clock::now();
        ReadMaterialsStream(db, in);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (dt.count() < best) best = dt.count();
      }
      std::printf("%s %.3f s (%zu bytes)\n", argv[i], best, text.size());
      continue;
    }
    std::istringstream in(text);
    CMaterials db;
    const MaterialsReadResult r = ReadMaterialsStream(db, in);
    std::printf("=== %s\n", argv[i]);
    std::printf("complete %d damaged %d line %d: %s\n", r.bComplete ? 1 : 0, r.bDamaged ? 1 : 0,
                r.nLine, r.strError.c_str());
    const std::string out = FormatMaterialsFile(db);
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
