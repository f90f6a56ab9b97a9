// The index-transition and peak-profile generators, the blaze calculator and the
// field exchange of the NM4 editor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "editors/nm4/DataExchange.h"
#include "editors/nm4/IndexTools.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"

namespace {

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

const CRefractiveIndexProp kSubstrate{MODEL_SCHOTT, 4, 0};
const CRefractiveIndexProp kSuperstrate{MODEL_CONSTANT, 1, 0};

TEST(NM4IndexTransitions, EqualBlocksAlternateFromTheSubstrate) {
  struct Case {
    int transitions;
    int blocks;
  };
  for (const Case c : {Case{2, 3}, Case{0, 1}, Case{1, 2}, Case{100, 101}, Case{-3, 1}}) {
    const CGratingLayerStructure l =
        MakeIndexTransitionLayer(c.transitions, 1.0, kSubstrate, kSuperstrate);
    ASSERT_EQ(l.GetBlockCount(), c.blocks);
    ASSERT_TRUE(l.HasConsistentBlocks());
    EXPECT_EQ(l.m_dThickness, 1.0);
    for (int j = 0; j < c.blocks; ++j) {
      const CRefractiveIndexProp& p = j % 2 == 0 ? kSubstrate : kSuperstrate;
      EXPECT_EQ(l.m_arModelType[j], p.m_nModelType);
      EXPECT_EQ(l.m_arModelEntry[j], p.m_nModelEntry);
      EXPECT_EQ(l.m_arUpdateIndex[j], 1);
      EXPECT_DOUBLE_EQ(l.m_arWidth[j], 1.0 / c.blocks);
    }
    EXPECT_NEAR(Sum(l.m_arWidth), 1.0, 1e-13);
  }
}

CPeakProfile StartProfile(int handles, double w = 294, double h = 194) {
  CPeakProfile p;
  p.m_nHandles = handles;
  ResetPeakHandles(p, w, h);
  return p;
}

TEST(NM4PeakProfile, StartPositions) {
  struct Case {
    int handles;
    double pts[5][2];
  };
  const Case cases[] = {
      {1, {{0.05, 0.95}, {0.6, 0.25}, {0.95, 0.95}, {0.95, 0.95}, {0.95, 0.95}}},
      {2, {{0.05, 0.95}, {0.375, 0.56}, {0.62, 0.15}, {0.95, 0.95}, {0.95, 0.95}}},
      {3, {{0.05, 0.95}, {0.3, 0.4}, {0.5, 0.3}, {0.7, 0.05}, {0.95, 0.95}}},
  };
  for (const Case& c : cases) {
    const CPeakProfile p = StartProfile(c.handles, 200, 100);
    EXPECT_EQ(p.EndPoint(), c.handles + 2);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_DOUBLE_EQ(p.m_dHandleX[i], c.pts[i - 1][0] * 200) << c.handles << " P" << i;
      EXPECT_DOUBLE_EQ(p.m_dHandleY[i], c.pts[i - 1][1] * 100) << c.handles << " P" << i;
    }
  }
}

// One handle at its start position, five levels of total thickness 1: five layers of
// 0.2, each top / bottom / top, the middle block narrowing upward. For level k the
// profile's share of the height is u = 0.2 (k - 0.5); the left facet spans 0.55 and
// the right 0.35 of the 0.9 wide base.
TEST(NM4PeakProfile, FiveLevelsUnderOneHandle) {
  for (const double scale : {1.0, 3.7}) {
    const CPeakProfile p = StartProfile(1, 294 * scale, 194 / scale);
    const auto layers = MakePeakProfileLayers(p, 5, 1.0, MODEL_CONSTANT, 0, MODEL_SCHOTT, 0);
    ASSERT_EQ(layers.size(), 5u);
    for (int k = 1; k <= 5; ++k) {
      const CGratingLayerStructure& l = layers[k - 1];
      ASSERT_EQ(l.GetBlockCount(), 3);
      EXPECT_DOUBLE_EQ(l.m_dThickness, 0.2);
      EXPECT_EQ(l.m_arModelType, (std::vector<int>{MODEL_CONSTANT, MODEL_SCHOTT, MODEL_CONSTANT}));
      EXPECT_EQ(l.m_arUpdateIndex, (std::vector<int>{1, 1, 1}));
      const double u = 0.2 * (k - 0.5);
      EXPECT_NEAR(l.m_arWidth[0], u * 0.55 / 0.9, 1e-12) << k;
      EXPECT_NEAR(l.m_arWidth[1], 1 - u, 1e-12) << k;
      EXPECT_NEAR(l.m_arWidth[2], u * 0.35 / 0.9, 1e-12) << k;
      EXPECT_NEAR(Sum(l.m_arWidth), 1.0, 1e-12);
    }
  }
}

TEST(NM4PeakProfile, NoLevelsMakeNothing) {
  const CPeakProfile p = StartProfile(2);
  EXPECT_TRUE(MakePeakProfileLayers(p, 0, 1.0, 1, 0, 1, 2).empty());
  EXPECT_TRUE(MakePeakProfileLayers(p, -4, 1.0, 1, 0, 1, 2).empty());
}

TEST(NM4PeakProfile, FlatProfileGivesOneTopBlockPerLevel) {
  CPeakProfile p = StartProfile(3, 100, 100);
  for (int i = 2; i <= 4; ++i) p.m_dHandleY[i] = p.m_dHandleY[1];
  const auto layers = MakePeakProfileLayers(p, 3, 0.9, MODEL_CONSTANT, 0, MODEL_SCHOTT, 0);
  ASSERT_EQ(layers.size(), 3u);
  for (const auto& l : layers) {
    EXPECT_EQ(l.m_arWidth, (std::vector<double>{1.0}));
    EXPECT_EQ(l.m_arModelType, (std::vector<int>{MODEL_CONSTANT}));
    EXPECT_DOUBLE_EQ(l.m_dThickness, 0.3);
  }
}

// A profile of three handles in a 100 by 100 rectangle with nine levels of 10 pixels,
// whose mid-heights are y = 90, 80, ..., 10: levels through vertices.
TEST(NM4PeakProfile, LevelsThroughVerticesKeepTheRowConsistent) {
  struct Case {
    const char* what;
    double pts[3][2];  // P2, P3, P4
  };
  const Case cases[] = {
      // P2 at y = 50 on the way up: the level through it crosses once there.
      {"pass-through", {{30, 50}, {50, 20}, {70, 5}}},
      // P2 a peak at y = 50 with P3 lower: the level touches it.
      {"peak", {{30, 50}, {50, 70}, {70, 5}}},
      // P3 a valley at y = 50 between higher points.
      {"valley", {{30, 20}, {50, 50}, {70, 5}}},
      // Every tie point on a level.
      {"all", {{30, 40}, {50, 60}, {70, 5 + 0.0}}},
  };
  for (const Case& c : cases) {
    CPeakProfile p = StartProfile(3, 100, 100);
    for (int i = 0; i < 3; ++i) {
      p.m_dHandleX[i + 2] = c.pts[i][0];
      p.m_dHandleY[i + 2] = c.pts[i][1];
    }
    // B = 95, T = 5: step 10, mid-heights 90 .. 10.
    ASSERT_DOUBLE_EQ(GetLevelBand(p, 9, 5).dMid, 50.0);
    const auto layers = MakePeakProfileLayers(p, 9, 0.9, MODEL_CONSTANT, 0, MODEL_SCHOTT, 0);
    ASSERT_EQ(layers.size(), 9u);
    for (int k = 1; k <= 9; ++k) {
      const auto crossings = SliceLevel(p, 9, k);
      EXPECT_EQ(crossings.size() % 2, 0u) << c.what << " level " << k;
      const auto& l = layers[k - 1];
      // The row begins and ends outside the profile, with no block of no width.
      EXPECT_EQ(l.GetBlockCount() % 2, 1) << c.what << " level " << k;
      EXPECT_EQ(l.m_arModelType.front(), MODEL_CONSTANT);
      EXPECT_EQ(l.m_arModelType.back(), MODEL_CONSTANT);
      for (double w : l.m_arWidth) EXPECT_GT(w, 0.0) << c.what << " level " << k;
      EXPECT_NEAR(Sum(l.m_arWidth), 1.0, 1e-12);
    }
  }
  // The pass-through level: inside from x = 30 to the crossing of P4P5 at y = 50.
  CPeakProfile p = StartProfile(3, 100, 100);
  p.m_dHandleX[2] = 30, p.m_dHandleY[2] = 50;
  p.m_dHandleX[3] = 50, p.m_dHandleY[3] = 20;
  p.m_dHandleX[4] = 70, p.m_dHandleY[4] = 5;
  const auto cross = SliceLevel(p, 9, 5);
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_DOUBLE_EQ(cross[0], 30.0);
  EXPECT_DOUBLE_EQ(cross[1], 70 + (50.0 - 5) * (95 - 70) / (95 - 5));
  // The peak level: the touch at P2 cancels, leaving the P3P4 and P4P5 crossings.
  p.m_dHandleY[3] = 70;
  EXPECT_EQ(SliceLevel(p, 9, 5).size(), 2u);
}

TEST(NM4PeakProfile, InsidePieces) {
  const CPeakProfile p = StartProfile(1, 100, 100);  // P1 x = 5, P5 x = 95
  using Pieces = std::vector<std::pair<double, double>>;
  EXPECT_EQ(InsidePieces(p, {}), Pieces{});
  EXPECT_EQ(InsidePieces(p, {20, 60}), (Pieces{{20, 60}}));
  EXPECT_EQ(InsidePieces(p, {20, 30, 50, 60}), (Pieces{{20, 30}, {50, 60}}));
  // One crossing: both pieces are drawn.
  EXPECT_EQ(InsidePieces(p, {40}), (Pieces{{5, 40}, {40, 95}}));
}

TEST(NM4PeakProfile, PickingAndSnappingTiePoints) {
  CPeakProfile p = StartProfile(2, 200, 100);  // P2 (75, 56), P3 (124, 15)
  struct Pick {
    double x, y;
    int picked;
  };
  for (const Pick& c : {Pick{75, 56, 2}, Pick{79, 52, 2}, Pick{80, 56, 0}, Pick{75, 62, 0},
                        Pick{124, 15, 3}, Pick{10, 95, 0} /* P1 is fixed */}) {
    EXPECT_EQ(PickPeakHandle(p, c.x, c.y, 5), c.picked) << c.x << "," << c.y;
  }
  // Two points in reach: the last one wins.
  p.m_dHandleX[3] = 77, p.m_dHandleY[3] = 57;
  EXPECT_EQ(PickPeakHandle(p, 76, 56, 5), 3);
  // Points past the draggable ones are never picked.
  p.m_dHandleX[3] = 150, p.m_dHandleY[3] = 50;
  EXPECT_EQ(PickPeakHandle(p, 150, 50, 5), 3);
  p.m_nHandles = 1;
  EXPECT_EQ(PickPeakHandle(p, 150, 50, 5), 0);

  struct Snap {
    double x, y, sx, sy;
  };
  for (const Snap& s : {Snap{19, 50, 10, 50}, Snap{21, 50, 21, 50}, Snap{181, 9, 190, 5},
                        Snap{100, 91, 100, 95}, Snap{-40, 200, 10, 95}}) {
    double x = s.x, y = s.y;
    SnapDraggedPoint(x, y, 200, 100);
    EXPECT_DOUBLE_EQ(x, s.sx);
    EXPECT_DOUBLE_EQ(y, s.sy);
  }
  EXPECT_EQ(HandleLocationText(10, 5, 200, 100, 1), "X: 0,\r\nY: 1,\r\nPt: 1");
  EXPECT_EQ(HandleLocationText(100, 50, 200, 100, 2), "X: 0.5,\r\nY: 0.5,\r\nPt: 2");
}

// With period 1: h = sin a cos a and pct = sin^2 a.
TEST(NM4BlazeCalculator, HeightAndShare) {
  for (double deg : {0.0, 15.0, 30.0, 45.0, 60.0, 89.0}) {
    const double a = deg * 0.01745329;
    const CBlazeResult r = CalcBlaze(deg, 1.0);
    EXPECT_NEAR(r.dHeight, std::sin(a) * std::cos(a), 1e-15) << deg;
    EXPECT_NEAR(r.dPct, std::sin(a) * std::sin(a), 1e-14) << deg;
    EXPECT_EQ(r.dPeriod, 1.0);
    // The height scales with the period, the share does not.
    const CBlazeResult r2 = CalcBlaze(deg, 2.5);
    EXPECT_NEAR(r2.dHeight, 2.5 * r.dHeight, 1e-14);
    EXPECT_NEAR(r2.dPct, r.dPct, 1e-14);
  }
  EXPECT_EQ(CalcBlaze(30, -3).dPeriod, 1.0);
  EXPECT_EQ(CalcBlaze(30, 0).dPeriod, 1.0);
  const CBlazeResult r = CalcBlaze(15, 1.0);
  EXPECT_EQ(BlazeText(r), "h: 0.249999967265,\r\npct: 0.0669872792082,\r\nPeriod: 1");
}

TEST(NM4FieldExchange, RangesAndParsing) {
  struct Case {
    const char* text;
    bool isInt;
    bool ok;
    double value;
    const char* message;
  };
  const Case cases[] = {
      {"5", true, true, 5, ""},
      {"  12\t", true, true, 12, ""},
      {"0", true, true, 0, ""},
      {"1001", true, false, 0, "Enter an integer between 0 and 1000."},
      {"-1", true, false, 0, "Enter an integer between 0 and 1000."},
      {"99999999999999999999", true, false, 0, "Enter an integer between 0 and 1000."},
      {"", true, false, 0, "Enter an integer."},
      {"abc", true, false, 0, "Enter an integer."},
      {"3.5", true, false, 0, "Enter an integer."},
      {"-0", true, false, 0, "Enter an integer."},
      {"0.5", false, true, 0.5, ""},
      {".5", false, true, 0.5, ""},
      {"1e-3", false, true, 0.001, ""},
      {"1.5", false, false, 0, "Enter a number between 0 and 1."},
      {"", false, false, 0, "Enter a number."},
      // One whole decimal word: what strtod would also read is no number.
      {"  0.25 ", false, true, 0.25, ""},
      {"0,5", false, false, 0, "Enter a number."},
      {"0x10", false, false, 0, "Enter a number."},
      {"0x1p-3", false, false, 0, "Enter a number."},
      {"0.8um", false, false, 0, "Enter a number."},
      {"nan", false, false, 0, "Enter a number."},
      {"inf", false, false, 0, "Enter a number."},
      // Digits beyond a double's range are a number out of the field's range.
      {"1e400", false, false, 0, "Enter a number between 0 and 1."},
      {"1e-400", false, true, std::numeric_limits<double>::denorm_min(), ""},
      {"0x10", true, false, 0, "Enter an integer."},
  };
  for (const Case& c : cases) {
    kit::RecordingServices rec;
    bool ok;
    double got;
    if (c.isInt) {
      int v = -7;
      ok = nm4::ExchangeInt(c.text, 0, 1000, v);
      got = ok ? v : (v == -7 ? 0 : 999);
    } else {
      double v = -7;
      ok = nm4::ExchangeDouble(c.text, 0, 1, v);
      got = ok ? v : (v == -7 ? 0 : 999);
    }
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(got, c.value) << c.text;  // a refused value leaves the member alone
    if (c.ok) {
      EXPECT_TRUE(rec.messages.empty()) << c.text;
    } else {
      ASSERT_EQ(rec.messages.size(), 1u) << c.text;
      EXPECT_EQ(rec.messages[0].text, c.message);
      EXPECT_EQ(rec.messages[0].caption, kit::kAppTitle);
    }
  }
  kit::RecordingServices rec;
  double v = 0;
  EXPECT_FALSE(nm4::ExchangeDouble("2e35", 0, 1e35, v));
  EXPECT_EQ(rec.LastText(), "Enter a number between 0 and 1e+35.");
  // A field without a range takes no digits beyond a double's, nor what is no decimal
  // word; its value stays.
  for (const char* text : {"1e400", "-1e400", "0x10", "1,5", "0.8um", "inf"}) {
    SCOPED_TRACE(text);
    v = 3;
    EXPECT_FALSE(nm4::ExchangeDouble(text, v));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(rec.LastText(), "Enter a number.");
  }
  EXPECT_TRUE(nm4::ExchangeDouble(" -2.5e3\t", v));
  EXPECT_EQ(v, -2500);
  EXPECT_EQ(nm4::FieldText(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(nm4::FieldText(0.2), "0.2");
  EXPECT_EQ(nm4::FieldText(42), "42");
}

}  // namespace
