// Reads a document file's bytes as the program opens them: read, or refused with the
// document's format error. Anything else escapes to the fuzzer as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kit/archive/Archive.h"
#include "shell/DocumentErrors.h"

namespace fuzz {

// Reads into doc; false when the file was refused.
template <class Doc>
bool ReadDocumentInto(Doc& doc, const std::uint8_t* data, std::size_t size) {
  try {
    kit::ArchiveReader reader(std::span<const std::uint8_t>(data, size));
    kit::Archive ar(reader);
    doc.Serialize(ar);
  } catch (const CFileFormatError&) {
    return false;
  }
  return true;
}

template <class Doc>
void ReadDocument(const std::uint8_t* data, std::size_t size) {
  Doc doc;
  ReadDocumentInto(doc, data, size);
}

}  // namespace fuzz
