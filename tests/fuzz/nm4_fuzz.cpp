// Version-4 grating files as the import reads them.
#include <cstddef>
#include <cstdint>

#include "ReadDocument.h"
#include "shell/Nimbrel40Doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadDocument<CNimbrel40Doc>(data, size);
  return 0;
}
