// The material property of shapes and of the boundary media.
#include <gtest/gtest.h>

#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"

namespace {

// Covers the property that stores a material choice as three integers: model type, entry and
// update flag. The tests go through its defaults, the ids it answers to, copying by mask,
// comparison and cloning, access by sub-id, and the 16-byte record it is saved as. Refused input
// must leave both the property and the caller's variables as they were.
TEST(RefractiveIndexProp, NewPropertyIsConstantEntryOneWithUpdate) {
  const CRefractiveIndexProp p;
  EXPECT_EQ(p.GetPropertyId(), 65546);
  EXPECT_EQ(p.m_nModelType, MODEL_CONSTANT);
  EXPECT_EQ(p.m_nModelEntry, 1);
  EXPECT_EQ(p.m_bUpdateRefractiveIndex, 1);
}

TEST(RefractiveIndexProp, OwnsItsIdAndItsThreeSubIds) {
  const CRefractiveIndexProp p;
  EXPECT_FALSE(p.OwnsPropertyId(65545));
  // The property's own id is 65546 and the sub-ids 1 to 3 follow it directly, up to 65549; the
  // neighbours on both sides are refused.
  for (int id = 65546; id <= 65549; ++id) EXPECT_TRUE(p.OwnsPropertyId(id)) << id;
  EXPECT_FALSE(p.OwnsPropertyId(65550));
}

TEST(RefractiveIndexProp, AssignValuesByMask) {
  // Differs from the default (1, 1, 1) in all three fields, so each copied field shows.
  const CRefractiveIndexProp src(MODEL_TABLE, 7, 0);
  const struct {
    int mask;
    int type, entry, update;
  } cases[] = {
      {0, 1, 1, 1}, {1, 2, 1, 1}, {2, 1, 7, 1}, {4, 1, 1, 0}, {7, 2, 7, 0}, {8, 1, 1, 1},
  };
  // Bit 1 copies the type, 2 the entry and 4 the flag. Mask 2 turns (1, 1, 1) into (1, 7, 1), and
  // the unknown bit 8 changes nothing.
  for (const auto& c : cases) {
    CRefractiveIndexProp p;
    p.AssignValues(&src, c.mask);
    EXPECT_EQ(p.m_nModelType, c.type) << c.mask;
    EXPECT_EQ(p.m_nModelEntry, c.entry) << c.mask;
    EXPECT_EQ(p.m_bUpdateRefractiveIndex, c.update) << c.mask;
  }
  CRefractiveIndexProp p(MODEL_DRUDE, 3, 1);
  // A null source is accepted and ignored, even with the full mask.
  p.AssignValues(nullptr, 7);
  EXPECT_EQ(p, CRefractiveIndexProp(MODEL_DRUDE, 3, 1));
}

TEST(RefractiveIndexProp, EqualityAndClone) {
  const CRefractiveIndexProp a(MODEL_SCHOTT, 0, 1);
  EXPECT_TRUE(a.IsEqual(CRefractiveIndexProp(MODEL_SCHOTT, 0, 1)));
  EXPECT_FALSE(a.IsEqual(CRefractiveIndexProp(MODEL_SCHOTT, 0, 0)));  // only the flag differs
  EXPECT_FALSE(a.IsEqual(CRefractiveIndexProp(MODEL_SCHOTT, 1, 1)));
  EXPECT_FALSE(a.IsEqual(CRefractiveIndexProp(MODEL_SELLMEIER, 0, 1)));
  const std::unique_ptr<CRefractiveIndexProp> c = a.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c.get(), &a);
  EXPECT_TRUE(c->IsEqual(a));
}

TEST(RefractiveIndexProp, IntegerAccessBySubId) {
  CRefractiveIndexProp p;
  EXPECT_TRUE(p.SetValue(CRefractiveIndexProp::kSubModelType, MODEL_POLYNOMIAL));
  EXPECT_TRUE(p.SetValue(CRefractiveIndexProp::kSubModelEntry, 4));
  EXPECT_TRUE(p.SetValue(CRefractiveIndexProp::kSubUpdate, 0));
  // Sub-ids run from 1 to 3; 4 and 0 lie just outside and must not store the 9.
  EXPECT_FALSE(p.SetValue(4, 9));
  EXPECT_FALSE(p.SetValue(0, 9));
  EXPECT_EQ(p, CRefractiveIndexProp(MODEL_POLYNOMIAL, 4, 0));
  int v = -5;
  EXPECT_TRUE(p.GetValue(2, v));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(p.GetValue(4, v));
  // A refused read leaves the output variable at its last value.
  EXPECT_EQ(v, 4);

  const CRefractiveIndexProp::SubProperty* subs = CRefractiveIndexProp::GetSubProperties();
  EXPECT_EQ(subs[1].nSubId, 2);
  EXPECT_STREQ(subs[1].pszName, "RefractiveIndexModelEntry");
  EXPECT_STREQ(subs[1].pszDescription, "Refractive index model entry");
  EXPECT_STREQ(subs[2].pszName, "updateRefractiveIndex");
  EXPECT_TRUE(subs[2].bBoolean);
  EXPECT_FALSE(subs[0].bBoolean);
}

TEST(RefractiveIndexProp, RecordIsFourLittleEndianInts) {
  const CRefractiveIndexProp p(MODEL_HERZBERGER, 258, -1);
  const std::string rec = p.GetRecord();
  // The explicit length of 16 is needed because the text holds zero bytes, at which a plain C
  // string would end. 258 is 0x0102, stored low byte first as 02 01 00 00, and -1 is four ff
  // bytes.
  const std::string expected("\x01\x00\x00\x00"
                             "\x06\x00\x00\x00"
                             "\x02\x01\x00\x00"
                             "\xff\xff\xff\xff",
                             16);
  EXPECT_EQ(rec, expected);

  // Loading ignores the schema integer and reads the three values.
  std::string data = "ab" + rec;
  // Overwrites the low byte of the leading integer, turning 1 into 7.
  data[2] = '\x07';
  CRefractiveIndexProp q;
  size_t pos = 2;
  ASSERT_TRUE(q.ReadRecord(data, pos));
  // Reading starts after "ab" and moves the position by one record: 2 + 16 = 18.
  EXPECT_EQ(pos, 18u);
  EXPECT_EQ(q, p);

  // A short record changes nothing.
  CRefractiveIndexProp r;
  // From position 3 there are 15 bytes left, one too few.
  pos = 3;
  EXPECT_FALSE(r.ReadRecord(data, pos));
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(r, CRefractiveIndexProp());
  // A position past the end must be refused as well; with unsigned sizes, 18 - 100 would wrap to a
  // huge remainder.
  pos = 100;
  EXPECT_FALSE(r.ReadRecord(data, pos));
}

}  // namespace
