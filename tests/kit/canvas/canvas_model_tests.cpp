#include "kit/canvas/CanvasModel.h"

#include <gtest/gtest.h>

namespace {

TEST(KitCanvasModel, StoresAVersionedLengthPrefixedDrawing) {
  kit::CanvasModel m;
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.IsModified());
  m.SetPayload({0xAA, 0xBB, 0xCC}, 0x0102);
  EXPECT_TRUE(m.IsModified());

  kit::ArchiveWriter w;
  kit::Archive out(w);
  m.Serialize(out);
  EXPECT_FALSE(m.IsModified());
  const std::vector<std::uint8_t> expected = {0x02, 0x01, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(w.Bytes(), expected);

  kit::ArchiveReader r(w.Bytes());
  kit::Archive in(r);
  kit::CanvasModel back;
  back.Serialize(in);
  EXPECT_TRUE(back == m);
  EXPECT_EQ(back.PayloadVersion(), 0x0102);
  EXPECT_TRUE(r.AtEnd());
}

TEST(KitCanvasModel, TruncatedOrOversizedBlocksAreRefused) {
  kit::CanvasModel m;
  m.SetPayload(std::vector<std::uint8_t>(10, 7));
  kit::ArchiveWriter w;
  kit::Archive out(w);
  m.Serialize(out);
  for (std::size_t n = 0; n < w.Size(); ++n) {
    std::vector<std::uint8_t> cut(w.Bytes().begin(), w.Bytes().begin() + n);
    kit::ArchiveReader r(cut);
    kit::Archive in(r);
    kit::CanvasModel back;
    EXPECT_THROW(back.Serialize(in), kit::ArchiveError) << n;
  }
  const std::vector<std::uint8_t> huge = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  kit::ArchiveReader r(huge);
  kit::Archive in(r);
  kit::CanvasModel back;
  EXPECT_THROW(back.Serialize(in), kit::ArchiveError);
}

TEST(KitCanvasModel, ResetGivesAnEmptyUnchangedDrawing) {
  kit::CanvasModel m;
  m.SetPayload({1, 2}, 9);
  m.Reset();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.IsModified());
  EXPECT_EQ(m.PayloadVersion(), kit::CanvasModel::kDefaultPayloadVersion);
}

}  // namespace
