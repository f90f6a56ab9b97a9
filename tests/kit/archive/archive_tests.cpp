/*
 * Checks the binary archive format byte by byte and the file reading beneath it. Most format tests
 * write values with an ArchiveWriter, compare the bytes with a hand-written sequence and read them
 * back in the same order with an ArchiveReader, since the stream carries no field names to
 * resynchronise on. Refusal tests feed crafted or truncated streams and expect kit::ArchiveError,
 * with the replaced global operator new recording how much memory a read asked for. The file tests
 * at the end work on temporary directories, FIFOs and system files, and check when the size and
 * head callbacks are called as well as what is read.
 */
#include "kit/archive/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The largest single allocation made while the probe is armed. Replacing the global
// operator new lets the hostile-stream tests see that no claimed count is trusted.
namespace probe {
// Plain variables without a lock: only ExpectRefused arms the probe, and its reads run on the
// test's own thread. Armed code that starts threads would need atomics here.
bool g_armed = false;
// The largest request, not the sum: many small allocations stay unnoticed, while one sized from a
// claimed count shows.
std::size_t g_largest = 0;
}  // namespace probe

// GCC takes malloc/free inside replaced global operators for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Recorded before the allocation is tried, so a huge request counts even when malloc refuses it.
  if (probe::g_armed && size > probe::g_largest) probe::g_largest = size;
  // malloc(0) may return null, but operator new must return a valid pointer or throw, so a request
  // for zero bytes takes one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both the plain and the sized form go to free, because the memory above comes from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

// Arms the probe for one scope and resets the record at its start. Scopes must not nest: the inner
// one would clear the outer one's record and disarm it on leaving.
struct AllocationProbe {
  AllocationProbe() {
    probe::g_largest = 0;
    probe::g_armed = true;
  }
  ~AllocationProbe() { probe::g_armed = false; }
  std::size_t Largest() const { return probe::g_largest; }
};

// Takes ints so that a list can mix hex values, decimals and character literals without narrowing
// errors; each value must fit a byte, as the cast drops the rest.
Bytes Hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// n must not exceed b.size(): the iterator range is not checked.
Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); }

// The expected bytes pin the width as well as the order: -2 is FE FF FF FF, 1.0 is six zero bytes
// and then F0 3F, and a bool takes four bytes like a 32-bit integer, which makes 1 + 2 + 4 + 8 + 4
// + 4 = 23 bytes in all.
TEST(KitArchive, ScalarsAreLittleEndian) {
  kit::ArchiveWriter w;
  w.WriteU8(0xAB);
  w.WriteU16(0x1234);
  w.WriteI32(-2);
  w.WriteDouble(1.0);
  w.WriteBool(true);
  w.WriteBool(false);
  const Bytes expected = Hex({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                              0xF0, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(w.Bytes(), expected);

  kit::ArchiveReader r(w.Bytes());
  EXPECT_EQ(r.ReadU8(), 0xAB);
  EXPECT_EQ(r.ReadU16(), 0x1234);
  EXPECT_EQ(r.ReadI32(), -2);
  EXPECT_EQ(r.ReadDouble(), 1.0);
  EXPECT_TRUE(r.ReadBool());
  EXPECT_FALSE(r.ReadBool());
  EXPECT_TRUE(r.AtEnd());
}

// Compared with memcmp, because == takes 0.0 and -0.0 as equal and would miss a lost sign. 1e-310
// is subnormal, so flushing it to zero would show too.
TEST(KitArchive, DoublesKeepEveryBit) {
  const double values[] = {0.0, -0.0, 1e-310, -1.5e300, 0.1, std::numeric_limits<double>::infinity()};
  kit::ArchiveWriter w;
  for (double v : values) w.WriteDouble(v);
  kit::ArchiveReader r(w.Bytes());
  for (double v : values) {
    const double got = r.ReadDouble();
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
  }
}

struct CountCase {
  std::uint64_t count;
  Bytes prefix;
};

// A count takes two bytes up to 65534. FFFF there is the escape to a 32-bit count, so 65535 itself
// already needs the longer form; in the same way FFFFFFFF in the 32-bit field is the escape to 64
// bits, so 0xFFFFFFFF takes 2 + 4 + 8 = 14 bytes.
TEST(KitArchive, CountEncodingAtItsBoundaries) {
  const CountCase cases[] = {
      {0, Hex({0x00, 0x00})},
      {1, Hex({0x01, 0x00})},
      {65534, Hex({0xFE, 0xFF})},
      {65535, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {65536, Hex({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
      {0xFFFFFFFEu, Hex({0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF})},
      {0xFFFFFFFFu, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    kit::ArchiveWriter w;
    w.WriteCount(c.count);
    EXPECT_EQ(w.Bytes(), c.prefix) << c.count;
    // The reader accepts the count when that many one-byte elements follow.
    if (c.count <= 70000) {
      // The two counts near 2^32 are left out of this part, as their elements would take about 4
      // GB.
      Bytes stream = w.Bytes();
      stream.resize(stream.size() + c.count, 0x55);
      kit::ArchiveReader r(stream);
      // The argument is the size of one element in bytes, and the count is checked against what is
      // left. Only the prefix is consumed, so Remaining() then equals the count.
      EXPECT_EQ(r.ReadCount(1), c.count);
      EXPECT_EQ(r.Remaining(), c.count);
      // ...and refuses it when one byte is missing.
      if (c.count > 0) {
        stream.pop_back();
        kit::ArchiveReader shortReader(stream);
        EXPECT_THROW(shortReader.ReadCount(1), kit::ArchiveError) << c.count;
      }
    }
  }
}

TEST(KitArchive, ArraysAtTheCountBoundary) {
  for (std::size_t n : {std::size_t(0), std::size_t(65534), std::size_t(65535)}) {
    std::vector<std::int32_t> ints(n);
    std::vector<double> doubles(n);
    for (std::size_t i = 0; i < n; ++i) {
      ints[i] = static_cast<std::int32_t>(i) - 7;
      doubles[i] = 0.5 * static_cast<double>(i);
    }
    kit::ArchiveWriter w;
    w.WriteArray(ints);
    w.WriteArray(doubles);
    // Each index adds 4 bytes of int and 8 of double, and each array has its own prefix: 65534
    // elements give 2 * 2 + 12 * 65534 = 786412 bytes, 65535 give 2 * 6 + 12 * 65535 = 786432.
    const std::size_t countBytes = n < 0xFFFF ? 2 : 6;
    EXPECT_EQ(w.Size(), 2 * countBytes + 12 * n);
    kit::ArchiveReader r(w.Bytes());
    EXPECT_EQ(r.ReadIntArray(), ints);
    EXPECT_EQ(r.ReadDoubleArray(), doubles);
    EXPECT_TRUE(r.AtEnd());
  }
}

struct StringCase {
  std::size_t length;
  Bytes prefix;
};

// A string length has its own escapes: one byte up to 254, then FF and 16 bits, then FF FF FF and
// 32 bits. The 16-bit form stops at 65533, not 65534, because FF followed by FE FF marks a 16-bit
// character string, which the reader refuses (see the hostile values below).
TEST(KitArchive, StringLengthPrefixAtItsBoundaries) {
  const StringCase cases[] = {
      {0, Hex({0x00})},
      {1, Hex({0x01})},
      {254, Hex({0xFE})},
      {255, Hex({0xFF, 0xFF, 0x00})},
      {256, Hex({0xFF, 0x00, 0x01})},
      {65533, Hex({0xFF, 0xFD, 0xFF})},
      {65534, Hex({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {65535, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {65536, Hex({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
  };
  for (const auto& c : cases) {
    std::string s(c.length, 'x');
    // A running alphabet instead of one repeated letter, so that a string read from a wrong offset
    // differs.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    kit::ArchiveWriter w;
    w.WriteString(s);
    // An assertion that ends the test, since Prefix below would run past the end of a shorter
    // output.
    ASSERT_EQ(w.Size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Prefix(w.Bytes(), c.prefix.size()), c.prefix) << c.length;
    kit::ArchiveReader r(w.Bytes());
    EXPECT_EQ(r.ReadString(), s) << c.length;
    EXPECT_TRUE(r.AtEnd());
  }
}

// Classes and objects draw their map indices from one sequence starting at 1: class 1, objects 2
// and 3, class 4, object 5; a null takes none. WriteObject returns true when the caller must write
// the object's data next, and false for a null or an object already written, recognised by its
// address.
TEST(KitArchive, ObjectTagsForNewClassesClassReferencesAndEarlierObjects) {
  int a = 0, b = 0, c = 0;
  kit::ArchiveWriter w;
  EXPECT_TRUE(w.WriteObject(&a, "CGXGridParam", 1));
  w.WriteI32(11);
  EXPECT_TRUE(w.WriteObject(&b, "CGXGridParam", 1));
  w.WriteI32(22);
  EXPECT_FALSE(w.WriteObject(nullptr, "CGXGridParam", 1));
  EXPECT_TRUE(w.WriteObject(&c, "COther", 3));
  w.WriteI32(33);
  EXPECT_FALSE(w.WriteObject(&a, "CGXGridParam", 1));

  // A new class is FFFF, its 16-bit schema, the 16-bit length of its name (0x0C for 12 letters)
  // and the name.
  Bytes expected = Hex({0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00});
  for (char ch : std::string("CGXGridParam")) expected.push_back(static_cast<std::uint8_t>(ch));
  // The top bit tells the two kinds of reference apart: 0x8001 is a new object of class 1, while
  // 0x0002 is object 2 itself.
  const Bytes rest = Hex({11, 0, 0, 0,                     // object 2's data
                          0x01, 0x80, 22, 0, 0, 0,         // class 1, object 3
                          0x00, 0x00,                      // null
                          0xFF, 0xFF, 0x03, 0x00, 0x06, 0x00, 'C', 'O', 't', 'h', 'e', 'r',
                          33, 0, 0, 0,                     // class 4, object 5
                          0x02, 0x00});                    // object 2 again
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(w.Bytes(), expected);

  kit::ArchiveReader r(w.Bytes());
  auto t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::New);
  EXPECT_EQ(t.className, "CGXGridParam");
  EXPECT_EQ(t.schema, 1);
  EXPECT_EQ(t.objectIndex, 2u);
  // The reader does not know how long an object's data is, so it must be read here before the next
  // tag.
  EXPECT_EQ(r.ReadI32(), 11);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::New);
  EXPECT_EQ(t.className, "CGXGridParam");
  EXPECT_EQ(t.objectIndex, 3u);
  EXPECT_EQ(r.ReadI32(), 22);
  EXPECT_EQ(r.ReadObjectTag().kind, kit::ObjectTag::Kind::Null);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.className, "COther");
  EXPECT_EQ(t.schema, 3);
  EXPECT_EQ(r.ReadI32(), 33);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::Earlier);
  EXPECT_EQ(t.objectIndex, 2u);
  EXPECT_TRUE(r.AtEnd());
}

TEST(KitArchive, MapIndicesBeyondFifteenBitsUseTheBigTag) {
  // 40000 objects of one class take map indices 2..40001. A class registered after
  // them (index 40002) and references to objects from index 0x7FFF on need the 32-bit
  // form; the first class keeps its 16-bit class tag.
  std::vector<char> objects(40000);
  char late1 = 0, late2 = 0;
  kit::ArchiveWriter w;
  // No data follows the tags, so everything after the first item is a run of two-byte class tags;
  // the addresses of the vector's elements make the objects distinct.
  for (char& o : objects) ASSERT_TRUE(w.WriteObject(&o, "CItem", 1));
  const std::size_t tail = w.Size();
  ASSERT_TRUE(w.WriteObject(&late1, "CLate", 2));  // class 40002, object 40003
  ASSERT_TRUE(w.WriteObject(&late2, "CLate", 2));  // object 40004
  ASSERT_FALSE(w.WriteObject(&objects[39999], "CItem", 1));  // object 40001
  ASSERT_FALSE(w.WriteObject(&objects[5], "CItem", 1));      // object 7
  const Bytes& bytes = w.Bytes();
  EXPECT_EQ(Prefix(bytes, 2), Hex({0xFF, 0xFF}));
  EXPECT_EQ(Bytes(bytes.begin() + tail - 2, bytes.begin() + tail), Hex({0x01, 0x80}));
  // 0x7FFF is the escape to a 32-bit tag, whose top bit marks a class: 40002 is 0x9C42, so the
  // second CLate is written as 0x80009C42, and object 40001 as 0x00009C41. A new class still
  // starts with FFFF whatever its index, and object 7 keeps the short form although it is written
  // last.
  const Bytes expectedTail = Hex({0xFF, 0xFF, 0x02, 0x00, 0x05, 0x00, 'C', 'L', 'a', 't', 'e',
                                  0xFF, 0x7F, 0x42, 0x9C, 0x00, 0x80,
                                  0xFF, 0x7F, 0x41, 0x9C, 0x00, 0x00,
                                  0x07, 0x00});
  EXPECT_EQ(Bytes(bytes.begin() + tail, bytes.end()), expectedTail);

  kit::ArchiveReader r(bytes);
  kit::ObjectTag t;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    t = r.ReadObjectTag();
    // Assertions in the loop end the test at the first wrong tag instead of reporting up to 40000
    // of them.
    ASSERT_EQ(t.kind, kit::ObjectTag::Kind::New);
    ASSERT_EQ(t.className, "CItem");
    ASSERT_EQ(t.objectIndex, i + 2);
  }
  t = r.ReadObjectTag();
  EXPECT_EQ(t.className, "CLate");
  EXPECT_EQ(t.objectIndex, 40003u);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::New);
  EXPECT_EQ(t.className, "CLate");
  EXPECT_EQ(t.schema, 2);
  EXPECT_EQ(t.objectIndex, 40004u);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::Earlier);
  EXPECT_EQ(t.objectIndex, 40001u);
  t = r.ReadObjectTag();
  EXPECT_EQ(t.kind, kit::ObjectTag::Kind::Earlier);
  EXPECT_EQ(t.objectIndex, 7u);
  EXPECT_TRUE(r.AtEnd());
}

// Reads a stream with a hostile value and expects a clear error without a large
// allocation.
void ExpectRefused(const Bytes& stream, const std::function<void(kit::ArchiveReader&)>& read,
                   const char* what) {
  // Armed before the reader is made, so its own allocations count. The stream and the callable
  // were built by the caller and do not.
  AllocationProbe probe;
  kit::ArchiveReader r(stream);
  EXPECT_THROW(read(r), kit::ArchiveError) << what;
  // Leaves room for small allocations such as an error text; a buffer for 2^31-1 doubles would be
  // about 16 GB.
  EXPECT_LE(probe.Largest(), 4096u) << what;
}

TEST(KitArchive, HostileValuesAreRefusedWithoutLargeAllocations) {
  const Bytes tenBytes(10, 0);
  // Puts ten zero bytes behind the crafted head, so the head itself is complete and the claimed
  // length is measured against exactly ten bytes.
  auto with = [&](Bytes head) {
    head.insert(head.end(), tenBytes.begin(), tenBytes.end());
    return head;
  };
  ExpectRefused(with(Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
                [](auto& r) { r.ReadDoubleArray(); }, "count 2^31-1 of doubles");
  ExpectRefused(with(Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF})),
                [](auto& r) { r.ReadIntArray(); }, "64-bit count");
  ExpectRefused(with(Hex({0x03, 0x00})), [](auto& r) { r.ReadDoubleArray(); },
                "three doubles in ten bytes");
  ExpectRefused(with(Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
                [](auto& r) { r.ReadString(); }, "string of 2^31 bytes");
  // One byte more than the ten that follow, the smallest excess.
  ExpectRefused(with(Hex({0x0B})), [](auto& r) { r.ReadString(); }, "string of 11 bytes");
  ExpectRefused(with(Hex({0xFF, 0xFE, 0xFF, 0x02})), [](auto& r) { r.ReadString(); },
                "16-bit character string");
  // A plain count is always four bytes, without the escapes of ReadCount; FFFFFFFF is -1 as a
  // signed value.
  ExpectRefused(with(Hex({0xFF, 0xFF, 0xFF, 0xFF})), [](auto& r) { r.ReadPlainCount(1); },
                "negative plain count");
  ExpectRefused(with(Hex({0x0B, 0x00, 0x00, 0x00})), [](auto& r) { r.ReadPlainCount(1); },
                "plain count past the end");
  // A count of 2 would pass against ten bytes if the record size were ignored; 2 * 8 = 16 does
  // not.
  ExpectRefused(with(Hex({0x02, 0x00, 0x00, 0x00})), [](auto& r) { r.ReadPlainCount(8); },
                "two records of eight bytes in ten");
  ExpectRefused(with(Hex({0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF})),
                [](auto& r) { r.ReadObjectTag(); }, "class name of 65535 bytes");
  ExpectRefused(with(Hex({0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00})),
                [](auto& r) { r.ReadObjectTag(); }, "class name of 64 bytes");
  ExpectRefused(with(Hex({0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00})),
                [](auto& r) { r.ReadObjectTag(); }, "empty class name");
  // 0x8005 asks for class 5 when nothing has been registered yet.
  ExpectRefused(with(Hex({0x05, 0x80})), [](auto& r) { r.ReadObjectTag(); },
                "class index never read");
  ExpectRefused(with(Hex({0x01, 0x00})), [](auto& r) { r.ReadObjectTag(); },
                "object index never read");
  // The 32-bit form again: its top bit is clear, so 0x7FFFFFFF is an object index.
  ExpectRefused(with(Hex({0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F})),
                [](auto& r) { r.ReadObjectTag(); }, "big object index never read");
  // An object tag that names a class index is refused, and so is a class tag that names
  // an object.
  Bytes named = Hex({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0x01, 0x00});
  // The first read registers class A as index 1 and its object as index 2, so the second tag,
  // 0x0001, names an index that exists but is of the wrong kind.
  ExpectRefused(named, [](auto& r) { r.ReadObjectTag(); r.ReadObjectTag(); },
                "object tag naming a class");
  // The reverse: 0x8002 has the class bit set, but index 2 is the object.
  named = Hex({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A', 0x02, 0x80});
  ExpectRefused(named, [](auto& r) { r.ReadObjectTag(); r.ReadObjectTag(); },
                "class tag naming an object");
}

TEST(KitArchive, EveryTruncationOfAStreamIsAClearError) {
  int obj = 0;
  kit::ArchiveWriter w;
  w.WriteU8(7);
  w.WriteI16(-3);
  w.WriteI32(123456);
  w.WriteDouble(2.5);
  // Longer than 254, so that cuts also fall inside the three-byte length prefix.
  w.WriteString(std::string(300, 'q'));
  w.WriteCount(5);
  // Raw bytes carry no length of their own; the count written before them is what lets
  // ReadCount(1) check that five bytes follow.
  w.WriteBytes("hello", 5);
  w.WriteArray(std::vector<double>{1, 2, 3});
  w.WriteArray(std::vector<std::int32_t>{4, 5});
  w.WriteObject(&obj, "CThing", 1);
  w.WriteObject(&obj, "CThing", 1);
  w.WriteBool(true);
  const Bytes full = w.Bytes();

  // Must mirror the writes above in order and type. The expectations hold for a cut stream as
  // well, since the fields before the cut are whole and the first incomplete one throws.
  auto readAll = [](kit::ArchiveReader& r) {
    EXPECT_EQ(r.ReadU8(), 7);
    EXPECT_EQ(r.ReadI16(), -3);
    EXPECT_EQ(r.ReadI32(), 123456);
    EXPECT_EQ(r.ReadDouble(), 2.5);
    EXPECT_EQ(r.ReadString(), std::string(300, 'q'));
    EXPECT_EQ(r.ReadCount(1), 5u);
    EXPECT_EQ(r.ReadBytes(5), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(r.ReadDoubleArray(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r.ReadIntArray(), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(r.ReadObjectTag().kind, kit::ObjectTag::Kind::New);
    EXPECT_EQ(r.ReadObjectTag().kind, kit::ObjectTag::Kind::Earlier);
    EXPECT_TRUE(r.ReadBool());
  };
  {
    kit::ArchiveReader r(full);
    readAll(r);
    EXPECT_TRUE(r.AtEnd());
  }
  // Stops at full.size() - 1: the last field ends the stream, so losing a single byte must already
  // be an error.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut = Prefix(full, n);
    kit::ArchiveReader r(cut);
    try {
      readAll(r);
      ADD_FAILURE() << "prefix of " << n << " bytes read without error";
    } catch (const kit::ArchiveError& e) {
      // Only ArchiveError is caught, so another exception type fails the test by itself.
      EXPECT_NE(std::string(e.what()).find("archive:"), std::string::npos);
    }
  }
}

TEST(KitArchive, SubReaderAndSkipStayInsideTheirBlock) {
  kit::ArchiveWriter w;
  w.WriteI32(1);
  w.WriteI32(2);
  w.WriteI32(3);
  kit::ArchiveReader r(w.Bytes());
  // Hands out the next four bytes and moves r past them: the sub-reader ends after the 1, the skip
  // below passes the 2, and r goes on with the 3.
  kit::ArchiveReader sub = r.SubReader(4);
  EXPECT_EQ(sub.ReadI32(), 1);
  EXPECT_THROW(sub.ReadU8(), kit::ArchiveError);
  r.Skip(4);
  EXPECT_EQ(r.ReadI32(), 3);
  EXPECT_THROW(r.Skip(1), kit::ArchiveError);
  EXPECT_THROW(r.SubReader(1), kit::ArchiveError);
}

// Asking an archive for the side it was not built with is a programming error, std::logic_error,
// and not the ArchiveError of a bad stream.
TEST(KitArchive, ArchiveKnowsItsDirection) {
  kit::ArchiveWriter w;
  kit::Archive storing(w);
  EXPECT_TRUE(storing.IsStoring());
  EXPECT_FALSE(storing.IsLoading());
  EXPECT_THROW(storing.Reader(), std::logic_error);
  kit::ArchiveReader r(w.Bytes());
  kit::Archive loading(r);
  EXPECT_TRUE(loading.IsLoading());
  EXPECT_THROW(loading.Writer(), std::logic_error);
}

TEST(KitArchive, FilesAreWrittenWholeAndReadBack) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("kit_archive_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a.bin").string();
  Bytes data(100000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(kit::WriteFileBytes(path, data));
  Bytes back;
  ASSERT_TRUE(kit::ReadFileBytes(path, back));
  EXPECT_EQ(back, data);
  // Overwriting replaces the whole file.
  ASSERT_TRUE(kit::WriteFileBytes(path, Hex({1, 2, 3})));
  ASSERT_TRUE(kit::ReadFileBytes(path, back));
  EXPECT_EQ(back, Hex({1, 2, 3}));
  // A directory cannot be written; a missing file cannot be read; neither leaves debris.
  EXPECT_FALSE(kit::WriteFileBytes(dir.string(), data));
  EXPECT_FALSE(kit::WriteFileBytes((dir / "missing" / "x.bin").string(), data));
  EXPECT_FALSE(kit::ReadFileBytes((dir / "nothing.bin").string(), back));
  // Only a.bin may be left: a partial or temporary file from a failed write inside the directory
  // would be a second entry.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  fs::remove_all(dir);
}

// The size is asked about before anything is read, once, with the size the open file
// reports. A refusal leaves nothing read.
TEST(KitArchive, FilesAreReadOnlyWhenTheirSizeIsAccepted) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kit_archive_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a.bin").string();
  const Bytes data(100000, 0x5A);
  ASSERT_TRUE(kit::WriteFileBytes(path, data));
  std::vector<std::uint64_t> asked;
  // Makes a size check that records the size it is given and accepts up to max inclusive. max is
  // captured by value because it is gone when the check runs.
  auto upTo = [&asked](std::uint64_t max) {
    return [&asked, max](std::uint64_t size) {
      asked.push_back(size);
      return size <= max;
    };
  };
  // Filled beforehand, so that an empty vector afterwards shows that the call cleared it.
  Bytes back{1, 2, 3};
  // One byte under the file's size here and exactly the size below, which puts the limit on both
  // sides of 100000.
  EXPECT_EQ(kit::ReadFileBytesIf(path, back, upTo(99999)), kit::FileRead::Refused);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(asked, std::vector<std::uint64_t>{100000});
  asked.clear();
  EXPECT_EQ(kit::ReadFileBytesIf(path, back, upTo(100000)), kit::FileRead::Ok);
  EXPECT_EQ(back, data);
  EXPECT_EQ(asked, std::vector<std::uint64_t>{100000});
  EXPECT_EQ(kit::ReadFileBytesIf((dir / "nothing.bin").string(), back, upTo(100)),
            kit::FileRead::CannotRead);

  // An endless device, a FIFO nobody writes to: no regular file, refused at the open
  // without waiting, nothing asked and nothing read.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& device : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(device);
    asked.clear();
    back = {1, 2, 3};
    // The limit would let a small size through, so the result comes from the kind of file and not
    // from the size check.
    EXPECT_EQ(kit::ReadFileBytesIf(device, back, upTo(200000)), kit::FileRead::CannotRead);
    EXPECT_TRUE(back.empty());
    EXPECT_TRUE(asked.empty());
  }
  fs::remove_all(dir);
}

// A file that has no bytes to give yet is refused at once: neither the open nor a read
// waits for it (/proc/kmsg, read as root, looks like a regular file and would hold the
// program until the next kernel message). A FIFO with a writer that says nothing, or
// not enough, stands in for it; should a read wait, the writer ends the wait after
// thirty seconds (long, so that a busy machine never lets a read go that did not
// wait), and that it had to tells.
TEST(KitArchive, AFileWithNoBytesToGiveIsRefusedWithoutWaiting) {
  namespace fs = std::filesystem;
  struct Row {
    const char* what;
    std::size_t headBytes;
    std::string waiting;  // what the writer has written before the read
  };
  const Row rows[] = {
      {"nothing written", 0, ""},
      {"nothing written, a head asked for", 6, ""},
      {"less than the head written", 6, "abc"},
      {"bytes beyond the size it reports", 0, "abc"},
  };
  const fs::path dir = fs::temp_directory_path() / ("kit_stall_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "stream").string();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new FIFO for each row, unlinked at its end, so no bytes of one row reach the next.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: the FIFO has a writer without waiting for a reader.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, row.waiting.data(), row.waiting.size()),
              ssize_t(row.waiting.size()));
    // done tells the helper thread that the read has returned; released tells the test that the
    // helper had to step in.
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread release([&] {
      // 3000 waits of 10 ms are the thirty seconds; the short steps let join return soon after a
      // read that did not wait.
      for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done) return;
      // More than the six bytes of the longest head, and the close that follows ends the stream,
      // so a waiting read gets out either way.
      const std::string late(64, 'x');
      (void)!::write(writer, late.data(), late.size());
      ::close(writer);
      released = true;
    });
    int heads = 0;
    int sizes = 0;
    kit::FileHeadCheck head;
    // Both callbacks would accept, so a refusal cannot come from them; they only count their
    // calls.
    if (row.headBytes) {
      head.nBytes = row.headBytes;
      head.accept = [&heads](std::span<const std::uint8_t>, std::uint64_t) { return ++heads > 0; };
    }
    Bytes back{1, 2, 3};
    // AnyButFolders lets a FIFO past the check of the file kind, which refuses it in the test
    // before; without it the reading itself would not be reached.
    const kit::FileRead read = kit::ReadFileBytesIf(
        fifo, back, [&sizes](std::uint64_t) { return ++sizes > 0; }, head,
        kit::FileKinds::AnyButFolders);
    done = true;
    release.join();
    // Read after the join, so exactly one side closes the descriptor.
    if (!released) ::close(writer);
    EXPECT_FALSE(released);
    EXPECT_EQ(read, kit::FileRead::CannotRead);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(heads, 0);
    // The size is asked only once the head has been read and accepted. With a head asked for,
    // three bytes of six never reach that point, so the expected count is 0, and 1 without a head.
    EXPECT_EQ(sizes, row.headBytes ? 0 : 1);
    ::unlink(fifo.c_str());
  }
  fs::remove_all(dir);
}

// The system's files report a size of 0 and yet give bytes: a few (status), or without
// end (pagemap, hundreds of GB). Nothing beyond the reported size is read or held: such
// a file is CannotRead after one byte more than it reported (after its head, when a head
// is asked for), with no further size asked, at once.
TEST(KitArchive, AFileIsNeverReadBeyondTheSizeItReports) {
  struct Row {
    const char* path;
    std::size_t headBytes;
  };
  const Row rows[] = {
      {"/proc/self/status", 0},
      {"/proc/self/pagemap", 0},
      {"/proc/self/pagemap", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " head " + std::to_string(row.headBytes));
    struct stat st {};
    // Depends on the system the test runs on. The skip leaves the whole test, so rows after an
    // unsuitable path do not run either.
    if (::stat(row.path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
      GTEST_SKIP() << row.path << " is not a regular file of size 0 here";
    std::vector<std::uint64_t> asked;
    int heads = 0;
    kit::FileHeadCheck head;
    if (row.headBytes) {
      head.nBytes = row.headBytes;
      head.accept = [&heads](std::span<const std::uint8_t>, std::uint64_t) {
        ++heads;
        return true;
      };
    }
    Bytes back{1, 2, 3};
    // The size check takes up to 256 MiB and so accepts the reported 0; CannotRead must come from
    // the bytes found beyond it.
    const kit::FileRead read = kit::ReadFileBytesIf(
        row.path, back,
        [&asked](std::uint64_t size) {
          asked.push_back(size);
          return size <= (std::uint64_t{256} << 20);
        },
        head);
    EXPECT_EQ(read, kit::FileRead::CannotRead);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(heads, 0);
    // Without a head the reported 0 is asked about once; with one, neither callback is called,
    // since the head comes before the size question and is never handed over.
    EXPECT_EQ(asked, (row.headBytes ? std::vector<std::uint64_t>{}
                                    : std::vector<std::uint64_t>{0}));
  }
}

}  // namespace
