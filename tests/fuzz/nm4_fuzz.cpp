// Version-4 grating files as the import reads them: read, or refused with the
// document's format error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/DocumentErrors.h"
#include "shell/Nimbrel40Doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CNimbrel40Doc doc;
  try {
    kit::ArchiveReader reader(std::span<const std::uint8_t>(data, size));
    kit::Archive ar(reader);
    doc.Serialize(ar);
  } catch (const CFileFormatError&) {
  }
  return 0;
}
