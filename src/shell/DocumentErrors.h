// Errors of reading and writing grating documents, with the texts the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace kit {
class Archive;
}

namespace docmsg {
inline constexpr const char* kUnexpectedFileFormat = "Unexpected file format.";
inline constexpr const char* kFailedToOpen = "Failed to open document.";
inline constexpr const char* kFailedToSave = "Failed to save document.";
inline constexpr const char* kFileTooLarge = "The file is too large to be a Nimbrel document.";
inline constexpr const char* kNotEnoughMemory = "Not enough memory to open the document.";

// A message about a file as the user sees it: the message, then the file's path on a
// line of its own.
inline std::string WithFile(const std::string& message, const std::string& path) {
  return message + "\n" + path;
}
}  // namespace docmsg

// A document file that is truncated, malformed or breaks the document's invariants.
// what() is the message for the user, "Unexpected file format."; Detail() says what
// was wrong, for diagnostics.
class CFileFormatError : public std::runtime_error {
 public:
  explicit CFileFormatError(std::string detail)
      : std::runtime_error(docmsg::kUnexpectedFileFormat), m_strDetail(std::move(detail)) {}
  const std::string& Detail() const { return m_strDetail; }

 private:
  std::string m_strDetail;
};

// Reads the file at strPath and hands its archive to serialize. False with the user's
// message in *pError when the file cannot be read (also one that gives more bytes than
// the size it reports), is larger than any document (DocumentSizeFits, asked before
// anything is read), is malformed (serialize throws CFileFormatError) or does not fit in
// memory (an allocation fails anywhere on the way). head, when given, looks at the
// file's first head.nBytes bytes (fewer in a shorter file) and its size before anything
// else is read or weighed; false refuses the file as "Unexpected file format.".
struct DocumentHeadCheck {
  std::size_t nBytes = 0;
  std::function<bool(std::span<const std::uint8_t> head, std::uint64_t nSize)> fits;
};
bool ReadDocumentFile(const std::string& strPath, std::string* pError,
                      const std::function<void(kit::Archive&)>& serialize,
                      const DocumentHeadCheck& head = {});
