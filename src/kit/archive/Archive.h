// Binary archive with the framework's encodings.
//
// Every value is little-endian: 8/16/32-bit integers, IEEE 754 doubles, BOOL as a
// 32-bit integer. On top of these come the framework's compound encodings:
//   count   a 16-bit value below 0xFFFF; otherwise 0xFFFF followed by a 32-bit count
//           (and, for counts of 0xFFFFFFFF and more, 0xFFFFFFFF and a 64-bit count);
//   string  the CString prefix: an 8-bit length below 0xFF; else 0xFF and a 16-bit
//           length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; then the bytes;
//   object  a 16-bit tag: 0 for a null pointer; 0xFFFF (new class) followed by the
//           class's 16-bit schema, the 16-bit length of its name and the name, then the
//           object's data; 0x8000 | i for a new object of the class registered at map
//           index i; a plain index i (below 0x7FFF) for an object read before; 0x7FFF
//           followed by a 32-bit tag for indices too large for 15 bits. Classes and
//           objects share one index space that starts at 1.
//
// The reader works on a byte buffer that it does not own. Every read checks the bytes
// left: a truncated or malformed stream throws kit::ArchiveError and nothing is ever
// allocated for more elements than the remaining bytes can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/archive/ReplacingFile.h"

namespace kit {

// A stream that ends early or holds something that cannot be read.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Object tags of the framework's archive.
inline constexpr std::uint16_t kNullTag = 0x0000;
inline constexpr std::uint16_t kNewClassTag = 0xFFFF;
inline constexpr std::uint16_t kClassTag = 0x8000;
inline constexpr std::uint16_t kBigObjectTag = 0x7FFF;
inline constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Class names are shorter than this (the framework's limit).
inline constexpr std::size_t kMaxClassNameLength = 63;

class ArchiveWriter {
 public:
  ArchiveWriter() = default;

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(m_bytes); }
  std::size_t Size() const { return m_bytes.size(); }

  void WriteU8(std::uint8_t v);
  void WriteU16(std::uint16_t v);
  void WriteU32(std::uint32_t v);
  void WriteU64(std::uint64_t v);
  void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
  void WriteI16(std::int16_t v) { WriteU16(static_cast<std::uint16_t>(v)); }
  void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
  void WriteDouble(double v);
  // BOOL: 1 or 0 as a 32-bit integer.
  void WriteBool(bool v) { WriteI32(v ? 1 : 0); }
  void WriteBytes(std::span<const std::uint8_t> bytes);
  void WriteBytes(const void* data, std::size_t size);

  // The framework's count encoding.
  void WriteCount(std::uint64_t count);
  // A CString: length prefix, then the bytes (no terminator).
  void WriteString(std::string_view s);

  // Typed arrays: a count, then the raw elements in index order.
  void WriteArray(std::span<const std::int32_t> values);
  void WriteArray(std::span<const double> values);

  // A null object pointer.
  void WriteNullObject() { WriteU16(kNullTag); }
  // Starts an object reference. `object` identifies the object (nullptr writes the
  // null tag). The first time an object is written this writes its class (the full
  // class record on the class's first use, a class index afterwards) and returns true:
  // the caller then writes the object's data. An object written before is written as
  // a reference to it, and false is returned.
  bool WriteObject(const void* object, std::string_view className, std::uint16_t schema);

 private:
  void WriteMapIndexTag(std::uint32_t index, bool isClass);

  std::vector<std::uint8_t> m_bytes;
  std::unordered_map<std::string, std::uint32_t> m_classIndex;
  std::unordered_map<const void*, std::uint32_t> m_objectIndex;
  std::uint32_t m_mapCount = 1;
};

// What an object tag announced.
struct ObjectTag {
  enum class Kind {
    Null,     // a null pointer
    New,      // a new object of className follows; its data comes next
    Earlier,  // a reference to the object read at map index objectIndex
  };
  Kind kind = Kind::Null;
  std::string className;      // New: the class of the object
  std::uint16_t schema = 0;   // New: the class's schema as stored
  std::uint32_t objectIndex = 0;  // New: the index given to it; Earlier: the index referred to
};

class ArchiveReader {
 public:
  explicit ArchiveReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::size_t Position() const { return m_pos; }
  std::size_t Remaining() const { return m_bytes.size() - m_pos; }
  std::size_t Size() const { return m_bytes.size(); }
  bool AtEnd() const { return m_pos == m_bytes.size(); }

  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::uint64_t ReadU64();
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
  std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  double ReadDouble();
  // BOOL: any non-zero 32-bit value is true.
  bool ReadBool() { return ReadI32() != 0; }
  // Copies the next `size` bytes (throws when fewer are left).
  std::vector<std::uint8_t> ReadBytes(std::size_t size);
  // Skips `size` bytes (throws when fewer are left).
  void Skip(std::size_t size);
  // A reader over the next `size` bytes, which this reader then skips.
  ArchiveReader SubReader(std::size_t size);

  // The framework's count encoding, checked against the bytes left: a count of
  // elements that take at least `minElementSize` bytes each must fit in what is left.
  std::uint64_t ReadCount(std::size_t minElementSize = 1);
  // A plain 32-bit count: negative counts and counts that the bytes left cannot hold
  // (at `minElementSize` bytes per element) throw.
  std::int32_t ReadPlainCount(std::size_t minElementSize = 1);
  // A CString.
  std::string ReadString();

  std::vector<std::int32_t> ReadIntArray();
  std::vector<double> ReadDoubleArray();

  // Reads an object tag. For a new object the caller reads its data next.
  ObjectTag ReadObjectTag();

 private:
  void Require(std::size_t size, const char* what) const;
  [[noreturn]] void Fail(const std::string& what) const;

  struct MapEntry {
    bool isClass = false;
    std::string className;
    std::uint16_t schema = 0;
  };

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  // Index 0 is the null pointer; every entry costs the stream at least two bytes, so
  // the map never outgrows the stream.
  std::vector<MapEntry> m_map{MapEntry{}};
};

// Which way an archive goes, as the framework's Serialize(CArchive&) functions see it:
// one function serves both directions and asks IsStoring().
class Archive {
 public:
  explicit Archive(ArchiveWriter& writer) : m_writer(&writer) {}
  explicit Archive(ArchiveReader& reader) : m_reader(&reader) {}

  bool IsStoring() const { return m_writer != nullptr; }
  bool IsLoading() const { return m_reader != nullptr; }
  // The writer of a storing archive (std::logic_error on a loading one).
  ArchiveWriter& Writer();
  // The reader of a loading archive (std::logic_error on a storing one).
  ArchiveReader& Reader();

 private:
  ArchiveWriter* m_writer = nullptr;
  ArchiveReader* m_reader = nullptr;
};

// Which files a reader takes. Every reader of a file the user names takes regular
// files only; AnyButFolders lets a FIFO or a device through as well, which is how tests
// stand in for a system file that looks regular and has no bytes to give yet
// (/proc/kmsg, read as root, waits for the next kernel message).
enum class FileKinds { Regular, AnyButFolders };

// Opens path for reading ("rb") when it is a file of the kinds asked for (a regular
// file); null otherwise. Neither the open nor any read of the file waits: it stays
// non-blocking, so a file that has no bytes to give at once fails the read (EAGAIN, an
// error of the stream) instead of holding the program until it has some. A FIFO or a
// device (/dev/zero never ends) is refused before anything is read. Every reader of a
// file the user names opens it through this.
std::FILE* OpenRegularFileForReading(const std::string& path,
                                     FileKinds kinds = FileKinds::Regular);

// Reads a whole file into `bytes`; false when it cannot be opened or read, or is no
// regular file (a FIFO or a device is refused without waiting on it), or gives more
// bytes than the size it reports (see ReadFileBytesIf).
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// What ReadFileBytesIf did.
enum class FileRead { Ok, CannotRead, Refused };
// A reader's look at the first bytes of a file before the rest is read: nBytes of them
// (fewer when the file is shorter) and the file's size; false refuses the file.
struct FileHeadCheck {
  std::size_t nBytes = 0;
  std::function<bool(std::span<const std::uint8_t> head, std::uint64_t size)> accept;
};
// Reads a whole file into `bytes` when acceptHead agrees to its first bytes and
// acceptSize to its size, asked in that order. The size is the one the open file has
// before anything is read, and the bytes are read into one allocation of that size:
// no more than that is ever read or held. A file that gives more bytes than that size
// (the system's files under /proc report 0 and may give data without end; a file may
// grow while it is read) is CannotRead, found after one byte more than its size (or
// after its head, when the head is longer than the size). Only regular files are read
// (unless kinds says otherwise): a FIFO or a device is CannotRead, found without waiting
// on it, and so is a file that has no bytes to give at once. When a check says no,
// nothing more is read, `bytes` is empty and the result is Refused. Empty checks accept
// every file. Allocation failures are thrown (the file is closed).
FileRead ReadFileBytesIf(const std::string& path, std::vector<std::uint8_t>& bytes,
                         const std::function<bool(std::uint64_t)>& acceptSize,
                         const FileHeadCheck& acceptHead = {},
                         FileKinds kinds = FileKinds::Regular);
// Writes `bytes` to `path` through a temporary file in the same directory that then
// replaces it, so that a failed write leaves the old file as it was; false on failure.
// A link at path is followed, or replaced itself (ReplacingFile::Links).
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    ReplacingFile::Links links = ReplacingFile::Links::Follow);

}  // namespace kit
