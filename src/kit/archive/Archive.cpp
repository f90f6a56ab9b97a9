/*
 * Turns values into a little-endian byte stream and back, and moves whole files between disk and
 * memory. The writer appends to its own buffer; the reader advances a position over borrowed bytes
 * and checks what is left before it takes or allocates anything. Both sides number classes and
 * objects in the order they appear in the stream, so data must be read in exactly the order it was
 * written. Archive wraps one of the two for code that serves both directions. The file functions
 * open without waiting, check the open file, and replace a file on writing.
 */
#include "kit/archive/Archive.h"

#include "kit/archive/ReplacingFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace kit {

// ---------------------------------------------------------------------------------
// Writer

void ArchiveWriter::WriteU8(std::uint8_t v) { m_bytes.push_back(v); }

// The shifts put the low byte first whatever the machine's own byte order: 0x1234 is stored as 34
// 12.
void ArchiveWriter::WriteU16(std::uint16_t v) {
  m_bytes.push_back(static_cast<std::uint8_t>(v));
  m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ArchiveWriter::WriteU32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::WriteU64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ArchiveWriter::WriteDouble(double v) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  WriteU64(bits);
}

void ArchiveWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::WriteBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + size);
}

// The largest value of each width announces the next wider one, so it cannot stand for a count
// itself: 65534 is FE FF, but 65535 is FF FF followed by FF FF 00 00.
void ArchiveWriter::WriteCount(std::uint64_t count) {
  if (count < 0xFFFF) {
    WriteU16(static_cast<std::uint16_t>(count));
    return;
  }
  WriteU16(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    WriteU32(static_cast<std::uint32_t>(count));
    return;
  }
  WriteU32(0xFFFFFFFFu);
  WriteU64(count);
}

// The 16-bit form stops below 0xFFFE because ReadString takes that value as the mark of a string
// of 16-bit characters. A length of 255 is therefore FF, FF 00, and one of 65534 is FF, FF FF, FE
// FF 00 00.
void ArchiveWriter::WriteString(std::string_view s) {
  const std::uint64_t n = s.size();
  if (n < 0xFF) {
    WriteU8(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    WriteU8(0xFF);
    WriteU16(static_cast<std::uint16_t>(n));
  } else if (n < 0xFFFFFFFFu) {
    WriteU8(0xFF);
    WriteU16(0xFFFF);
    WriteU32(static_cast<std::uint32_t>(n));
  } else {
    WriteU8(0xFF);
    WriteU16(0xFFFF);
    WriteU32(0xFFFFFFFFu);
    WriteU64(n);
  }
  WriteBytes(s.data(), s.size());
}

void ArchiveWriter::WriteArray(std::span<const std::int32_t> values) {
  WriteCount(values.size());
  for (std::int32_t v : values) WriteI32(v);
}

void ArchiveWriter::WriteArray(std::span<const double> values) {
  WriteCount(values.size());
  for (double v : values) WriteDouble(v);
}

// Index 0x7FFF must already use the long form: as a plain tag it is the escape itself, and with
// the class bit added it would be 0xFFFF, the tag of a new class. Class index 5 gives 0x8005.
void ArchiveWriter::WriteMapIndexTag(std::uint32_t index, bool isClass) {
  if (index < kBigObjectTag) {
    WriteU16(static_cast<std::uint16_t>(index | (isClass ? kClassTag : 0)));
  } else {
    WriteU16(kBigObjectTag);
    WriteU32(index | (isClass ? kBigClassTag : 0));
  }
}

// Objects are told apart by address alone, so an object must stay alive until the whole archive is
// written; another one created at its address would be stored as a reference to it. With an empty
// map, the first object's class gets index 1 and the object 2; a second object of that class
// writes tag 0x8001 and gets 3. The schema is stored only with a class's first use.
bool ArchiveWriter::WriteObject(const void* object, std::string_view className,
                                std::uint16_t schema) {
  if (object == nullptr) {
    WriteNullObject();
    return false;
  }
  if (auto it = m_objectIndex.find(object); it != m_objectIndex.end()) {
    WriteMapIndexTag(it->second, false);
    return false;
  }
  if (className.empty() || className.size() > kMaxClassNameLength)
    throw std::invalid_argument("archive: class name must have 1 to 63 characters");
  const std::string name(className);
  if (auto it = m_classIndex.find(name); it != m_classIndex.end()) {
    WriteMapIndexTag(it->second, true);
  } else {
    WriteU16(kNewClassTag);
    WriteU16(schema);
    WriteU16(static_cast<std::uint16_t>(name.size()));
    WriteBytes(name.data(), name.size());
    m_classIndex.emplace(name, m_mapCount++);
  }
  // The object gets its index before the caller writes its data, so data that points back to the
  // object becomes a reference instead of recursing without end.
  m_objectIndex.emplace(object, m_mapCount++);
  return true;
}

// ---------------------------------------------------------------------------------
// Reader

void ArchiveReader::Fail(const std::string& what) const {
  // Require fails before the position moves, so its offset is the start of the value; a bad count
  // or tag is reported at the offset after its bytes.
  throw ArchiveError("archive: " + what + " at offset " + std::to_string(m_pos));
}

void ArchiveReader::Require(std::size_t size, const char* what) const {
  // Comparing with the bytes left, rather than adding size to the position, cannot overflow for a
  // huge size.
  if (size > Remaining())
    Fail(std::string("stream ends early reading ") + what + " (" + std::to_string(size) +
         " bytes needed, " + std::to_string(Remaining()) + " left)");
}

std::uint8_t ArchiveReader::ReadU8() {
  Require(1, "an 8-bit value");
  return m_bytes[m_pos++];
}

std::uint16_t ArchiveReader::ReadU16() {
  Require(2, "a 16-bit value");
  std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
  m_pos += 2;
  return v;
}

std::uint32_t ArchiveReader::ReadU32() {
  Require(4, "a 32-bit value");
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(m_bytes[m_pos + i]) << (8 * i);
  m_pos += 4;
  return v;
}

std::uint64_t ArchiveReader::ReadU64() {
  Require(8, "a 64-bit value");
  std::uint64_t v = 0;
  // The byte is widened before the shift, since a plain int could not be shifted by 32 bits or
  // more.
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
  m_pos += 8;
  return v;
}

double ArchiveReader::ReadDouble() {
  // Checked here as well as in ReadU64 so that the error message names a double.
  Require(8, "a double");
  const std::uint64_t bits = ReadU64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::vector<std::uint8_t> ArchiveReader::ReadBytes(std::size_t size) {
  Require(size, "a block of bytes");
  std::vector<std::uint8_t> out(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + size));
  m_pos += size;
  return out;
}

void ArchiveReader::Skip(std::size_t size) {
  Require(size, "a block of bytes");
  m_pos += size;
}

// The new reader starts with an empty object map and position 0: tags inside the block cannot
// refer to objects read outside it, and its error offsets count from the block's start.
ArchiveReader ArchiveReader::SubReader(std::size_t size) {
  Require(size, "an embedded block");
  ArchiveReader sub(m_bytes.subspan(m_pos, size));
  m_pos += size;
  return sub;
}

std::uint64_t ArchiveReader::ReadCount(std::size_t minElementSize) {
  std::uint64_t count = ReadU16();
  if (count == 0xFFFF) {
    count = ReadU32();
    if (count == 0xFFFFFFFFu) count = ReadU64();
  }
  const std::size_t each = std::max<std::size_t>(minElementSize, 1);
  // Dividing the bytes left avoids the overflow that count times size could have: with 10 bytes
  // left and 4-byte elements, 2 pass and 3 fail.
  if (count > Remaining() / each)
    Fail("count " + std::to_string(count) + " exceeds the " + std::to_string(Remaining()) +
         " bytes left");
  return count;
}

std::int32_t ArchiveReader::ReadPlainCount(std::size_t minElementSize) {
  const std::int32_t count = ReadI32();
  if (count < 0) Fail("negative count " + std::to_string(count));
  const std::size_t each = std::max<std::size_t>(minElementSize, 1);
  if (static_cast<std::uint64_t>(count) > Remaining() / each)
    Fail("count " + std::to_string(count) + " exceeds the " + std::to_string(Remaining()) +
         " bytes left");
  return count;
}

std::string ArchiveReader::ReadString() {
  std::uint64_t n = ReadU8();
  if (n == 0xFF) {
    n = ReadU16();
    if (n == 0xFFFE) Fail("a string of 16-bit characters is not supported");
    if (n == 0xFFFF) {
      n = ReadU32();
      if (n == 0xFFFFFFFFu) n = ReadU64();
    }
  }
  if (n > Remaining())
    Fail("string length " + std::to_string(n) + " exceeds the " +
         std::to_string(Remaining()) + " bytes left");
  std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos),
                static_cast<std::size_t>(n));
  m_pos += static_cast<std::size_t>(n);
  return s;
}

std::vector<std::int32_t> ArchiveReader::ReadIntArray() {
  const std::uint64_t n = ReadCount(4);
  // The check at 4 bytes per element bounds the allocation and means the loop cannot run out of
  // bytes.
  std::vector<std::int32_t> out(static_cast<std::size_t>(n));
  for (auto& v : out) v = ReadI32();
  return out;
}

std::vector<double> ArchiveReader::ReadDoubleArray() {
  const std::uint64_t n = ReadCount(8);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (auto& v : out) v = ReadDouble();
  return out;
}

// Short tags are widened to the long form, with the class bit moved from bit 15 to bit 31, so that
// both forms share the checks below: 0x8005 becomes 0x80000005. A new object enters the map before
// its data is read, as in WriteObject.
ObjectTag ArchiveReader::ReadObjectTag() {
  const std::uint16_t wTag = ReadU16();
  std::uint32_t tag;
  if (wTag == kBigObjectTag)
    tag = ReadU32();
  else
    tag = (static_cast<std::uint32_t>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFFu);

  ObjectTag result;
  if (!(tag & kBigClassTag)) {
    // A null pointer or an object read before.
    if (tag == 0) return result;
    if (tag >= m_map.size() || m_map[tag].isClass)
      Fail("object tag " + std::to_string(tag) + " refers to no object read before");
    result.kind = ObjectTag::Kind::Earlier;
    result.objectIndex = tag;
    return result;
  }

  MapEntry cls;
  // The test must use the 16-bit tag: 0xFFFF widens to 0x80007FFF, which is also the long form of
  // class index 0x7FFF.
  if (wTag == kNewClassTag) {
    cls.isClass = true;
    cls.schema = ReadU16();
    const std::uint16_t len = ReadU16();
    if (len == 0 || len > kMaxClassNameLength)
      Fail("class name length " + std::to_string(len) + " out of range");
    Require(len, "a class name");
    cls.className.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), len);
    m_pos += len;
    m_map.push_back(cls);
  } else {
    const std::uint32_t index = tag & ~kBigClassTag;
    if (index == 0 || index >= m_map.size() || !m_map[index].isClass)
      Fail("class tag " + std::to_string(index) + " refers to no class read before");
    cls = m_map[index];
  }
  result.kind = ObjectTag::Kind::New;
  result.className = cls.className;
  result.schema = cls.schema;
  // The map's size is the next free index, because entry 0 stands for null. A new class was added
  // just before, so it takes 1 and its first object 2, matching the writer.
  result.objectIndex = static_cast<std::uint32_t>(m_map.size());
  m_map.push_back(MapEntry{false, cls.className, cls.schema});
  return result;
}

// ---------------------------------------------------------------------------------
// Archive

ArchiveWriter& Archive::Writer() {
  // Each constructor sets one of the two pointers, so a call in the wrong direction is a
  // programming error and not a fault of the data.
  if (!m_writer) throw std::logic_error("archive: storing on a loading archive");
  return *m_writer;
}

ArchiveReader& Archive::Reader() {
  if (!m_reader) throw std::logic_error("archive: loading from a storing archive");
  return *m_reader;
}

// ---------------------------------------------------------------------------------
// Files

// Opens path for reading when it is a regular file. Neither the open nor a read waits
// (a FIFO would hold the open until somebody writes, /proc/kmsg every read until the
// kernel says something): the descriptor stays non-blocking, which changes nothing for
// a file on a disk. A FIFO or a device (/dev/zero never ends) is refused before
// anything is read.
std::FILE* OpenRegularFileForReading(const std::string& path, FileKinds kinds) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Asking the descriptor rather than the path checks the very file that was opened, even if the
  // path is replaced meanwhile. Folders are refused for both kinds, since opening one for reading
  // can succeed.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
      (kinds == FileKinds::Regular && !S_ISREG(st.st_mode))) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here.
  if (!f) ::close(fd);
  return f;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  return ReadFileBytesIf(path, bytes, {}) == FileRead::Ok;
}

namespace {

// The size of an open regular file; 0 when the file has no size known in advance.
std::uint64_t SizeOfOpenFile(std::FILE* f) {
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

FileRead ReadFileBytesIf(const std::string& path, std::vector<std::uint8_t>& bytes,
                         const std::function<bool(std::uint64_t)>& acceptSize,
                         const FileHeadCheck& acceptHead, FileKinds kinds) {
  bytes.clear();
  // Closes the file on each return below and when a check or an allocation throws.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      OpenRegularFileForReading(path, kinds), &std::fclose);
  std::FILE* f = file.get();
  if (!f) return FileRead::CannotRead;
  // Nothing beyond this size is read: a file that gives more bytes than it reported
  // (one of the system's files, which report 0 and may give data without end, or a file
  // growing while it is read) is CannotRead, found after at most one byte too many.
  const std::uint64_t size = SizeOfOpenFile(f);
  // The head is read on its own, so that a file it refuses costs no more than that.
  std::vector<std::uint8_t> head(acceptHead.accept ? acceptHead.nBytes : 0);
  head.resize(head.empty() ? 0 : std::fread(head.data(), 1, head.size(), f));
  // A file with no bytes to give at once fails its read (it is not waited for).
  if (head.size() > size || std::ferror(f)) return FileRead::CannotRead;
  if (acceptHead.accept && !acceptHead.accept(head, size)) return FileRead::Refused;
  if (acceptSize && !acceptSize(size)) return FileRead::Refused;
  if (size > bytes.max_size()) throw std::length_error("file too large for memory");
  bytes.resize(static_cast<std::size_t>(size));
  std::copy(head.begin(), head.end(), bytes.begin());
  // The head has already moved the file's position, so reading goes on behind it: a 100-byte file
  // with a 16-byte head has 84 bytes to come.
  const std::size_t rest = bytes.size() - head.size();
  const std::size_t got =
      head.size() + (rest > 0 ? std::fread(bytes.data() + head.size(), 1, rest, f) : 0);
  // A file that shrank meanwhile leaves fewer bytes than its size; the buffer is cut to what came
  // and the result is still Ok.
  bytes.resize(got);
  std::uint8_t more = 0;
  // One more byte is tried only when the full size has arrived. An end of file is the expected
  // answer; a byte, or a read error such as no data yet, gives CannotRead.
  const bool bLonger = got == size && std::fread(&more, 1, 1, f) == 1;
  if (bLonger || std::ferror(f)) {
    bytes.clear();
    return FileRead::CannotRead;
  }
  return FileRead::Ok;
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    ReplacingFile::Links links) {
  ReplacingFile file;
  if (!file.Open(path, links)) return false;
  // An empty span skips fwrite, as its pointer may be null, and still commits an empty file. A
  // short write returns before Commit, which is the step that finishes the replacement.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size())
    return false;
  return file.Commit();
}

}  // namespace kit
