// The document file (".nm5") as the program opens it: the archive encodings, every row
// of the document, the drawing and the grid tabs' payloads (formulas recalculated).
#include <cstddef>
#include <cstdint>

#include "ReadDocument.h"
#include "runs/GridParam.h"
#include "shell/NimbrelV50Doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    InstallGridParamFactory();
    return true;
  }();
  (void)installed;
  fuzz::ReadDocument<CNimbrelV50Doc>(data, size);
  return 0;
}
