// The document file (".nm5") as the program opens it: the archive encodings, every row
// of the document, the drawing and the grid tabs' payloads (formulas recalculated).
// A file is either read or refused with the document's format error; anything else
// (another exception, a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runs/GridParam.h"
#include "shell/DocumentErrors.h"
#include "shell/NimbrelV50Doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    InstallGridParamFactory();
    return true;
  }();
  (void)installed;
  CNimbrelV50Doc doc;
  try {
    kit::ArchiveReader reader(std::span<const std::uint8_t>(data, size));
    kit::Archive ar(reader);
    doc.Serialize(ar);
  } catch (const CFileFormatError&) {
  }
  return 0;
}
