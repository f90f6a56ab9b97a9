// Truncated and corrupted document files: every one is either read or refused with
// "Unexpected file format.", and the work of reading it stays in proportion to the file:
// the largest allocation, the bytes allocated in all and the number of allocations are
// bounded by the file's size (a count read from the file never drives a loop or an
// allocation beyond what the file holds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "DocumentFixtures.h"
#include "V4Writer.h"
#include "shell/Nimbrel40Doc.h"

namespace probe {
bool g_armed = false;
std::size_t g_largest = 0;
std::size_t g_total = 0;
std::size_t g_count = 0;
}  // namespace probe

// GCC takes malloc/free inside replaced global operators for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (probe::g_armed) {
    if (size > probe::g_largest) probe::g_largest = size;
    probe::g_total += size;
    ++probe::g_count;
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using docfix::Bytes;

// A record in memory is larger than its smallest form in the file (a layer takes 16
// bytes in the file and about a hundred in memory): the largest single allocation may
// be a small multiple of the file's size, never more.
constexpr std::size_t kBytesPerFileByte = 16;
constexpr std::size_t kSlack = 4096;
// All the allocations of one read together: a few bytes per byte of the file, and one
// allocation for every few bytes at most (a record takes at least a few bytes in the
// file; the readers stay well inside these bounds).
constexpr std::size_t kTotalBytesPerFileByte = 8;
constexpr std::size_t kTotalSlack = 8192;
constexpr std::size_t kFileBytesPerAllocation = 4;
constexpr std::size_t kAllocationSlack = 64;

struct Outcome {
  bool accepted = false;
  std::size_t largest = 0;
  std::size_t total = 0;
  std::size_t count = 0;
};

template <class Doc>
Outcome TryRead(const Bytes& bytes) {
  Outcome out;
  Doc doc;
  probe::g_largest = 0;
  probe::g_total = 0;
  probe::g_count = 0;
  probe::g_armed = true;
  try {
    kit::ArchiveReader r(bytes);
    kit::Archive ar(r);
    doc.Serialize(ar);
    out.accepted = true;
  } catch (const CFileFormatError& e) {
    EXPECT_STREQ(e.what(), "Unexpected file format.");
  }
  probe::g_armed = false;
  out.largest = probe::g_largest;
  out.total = probe::g_total;
  out.count = probe::g_count;
  return out;
}

// The work of one read of a file of the valid file's size stays within the bounds.
void ExpectBoundedWork(const Outcome& o, std::size_t fileSize, const std::string& what) {
  EXPECT_LE(o.largest, kBytesPerFileByte * fileSize + kSlack) << what;
  EXPECT_LE(o.total, kTotalBytesPerFileByte * fileSize + kTotalSlack) << what;
  EXPECT_LE(o.count, fileSize / kFileBytesPerAllocation + kAllocationSlack) << what;
}

template <class Doc>
void RunCorpus(const Bytes& valid, int flips, const char* name) {
  const Outcome whole = TryRead<Doc>(valid);
  ASSERT_TRUE(whole.accepted) << name;
  ExpectBoundedWork(whole, valid.size(), std::string(name) + ": the valid file");

  for (std::size_t n = 0; n < valid.size(); ++n) {
    const Bytes cut(valid.begin(), valid.begin() + n);
    const Outcome o = TryRead<Doc>(cut);
    EXPECT_FALSE(o.accepted) << name << ": prefix of " << n << " bytes accepted";
    ExpectBoundedWork(o, valid.size(), std::string(name) + ": prefix of " + std::to_string(n));
  }

  std::mt19937 rng(20240607u);
  int accepted = 0;
  for (int i = 0; i < flips; ++i) {
    Bytes b = valid;
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = rng() % b.size();
      // Half the changes flip one bit, half write a byte that often makes huge counts.
      if (rng() % 2)
        b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      else
        b[at] = (rng() % 2) ? 0xFF : static_cast<std::uint8_t>(rng());
    }
    const Outcome o = TryRead<Doc>(b);
    accepted += o.accepted;
    ExpectBoundedWork(o, valid.size(), std::string(name) + ": flip case " + std::to_string(i));
  }
  // Most flips land in values that are not checked (doubles); some must be refused.
  EXPECT_GT(accepted, 0) << name;
  EXPECT_LT(accepted, flips) << name;
}

TEST(DocumentCorpus, TruncatedAndCorruptedGratingDocuments) {
  CNimbrelV50Doc d;
  docfix::Populate(d);
  RunCorpus<CNimbrelV50Doc>(docfix::Save(d), 4000, "nm5");
}

TEST(DocumentCorpus, TruncatedAndCorruptedVersion4Files) {
  RunCorpus<CNimbrel40Doc>(v4fix::V4File().Write(), 4000, "nm4");
}

TEST(DocumentCorpus, HugeClaimedCountsAllocateNothingLarge) {
  // A new document whose layer count claims 2^31 - 1 layers, and one whose first colour
  // map claims as many stops, each followed by a few hundred bytes.
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const Bytes good = docfix::Save(d);
  for (std::size_t at : {std::size_t(6), std::size_t(378)}) {
    Bytes b = good;
    b[at] = 0xFF, b[at + 1] = 0xFF, b[at + 2] = 0xFF, b[at + 3] = 0x7F;
    const Outcome o = TryRead<CNimbrelV50Doc>(b);
    EXPECT_FALSE(o.accepted);
    EXPECT_LE(o.largest, good.size());
    ExpectBoundedWork(o, good.size(), "claimed count at " + std::to_string(at));
  }
}

}  // namespace
