// The colour selection dialog's logic: HLS conversions, pictures, mouse mappings and
// the number edits.
#include <gtest/gtest.h>

#include "materials/presenters/ColorSelectionPresenter.h"

namespace {

// Hue runs from 0 to 239, luminance and saturation from 0 to 240, in whole numbers. Luminance is
// (max + min) * 240 / 510: for 64, 32, 32 that is 96 * 240 / 510 = 45, with saturation 240 * 32 /
// 96 = 80. Above half luminance the saturation's divisor becomes 510 - (max + min), so 255, 128,
// 128 gives 240 * 127 / 127 = 240 and not 79.
TEST(Hls, RgbToHls) {
  struct Case {
    int r, g, b;
    int h, s, l;  // hue, saturation, luminance
  } cases[] = {
      {0, 0, 0, 160, 0, 0},           // black: undefined hue
      {255, 255, 255, 160, 0, 240},   // white
      {128, 128, 128, 160, 0, 120},   // grey
      {255, 0, 0, 0, 240, 120},       // red
      {255, 0, 10, 238, 240, 120},    // just short of red around the circle
      {0, 255, 0, 80, 240, 120},      // green
      {0, 0, 255, 160, 240, 120},     // blue
      {255, 255, 0, 40, 240, 120},    // yellow
      {0, 255, 255, 120, 240, 120},   // cyan
      {255, 0, 255, 200, 240, 120},   // magenta
      {255, 128, 128, 0, 240, 180},   // light red: the upper saturation branch
      {64, 32, 32, 0, 80, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    const HlsColor hls = RgbToHls(c.r, c.g, c.b);
    EXPECT_EQ(hls.nHue, c.h);
    EXPECT_EQ(hls.nSat, c.s);
    EXPECT_EQ(hls.nLum, c.l);
  }
}

// HlsToRgb takes hue, luminance, saturation, so the last two swap places against the h, s, l order
// of the table above. All three are plain ints, so a mixed-up call still compiles.
TEST(Hls, HlsToRgb) {
  EXPECT_EQ(HlsToRgb(0, 120, 240), (RgbColor{255, 0, 0}));
  EXPECT_EQ(HlsToRgb(80, 120, 240), (RgbColor{0, 255, 0}));
  EXPECT_EQ(HlsToRgb(160, 120, 240), (RgbColor{0, 0, 255}));
  EXPECT_EQ(HlsToRgb(40, 120, 240), (RgbColor{255, 255, 0}));
  EXPECT_EQ(HlsToRgb(0, 240, 240), (RgbColor{255, 255, 255}));
  EXPECT_EQ(HlsToRgb(0, 0, 240), (RgbColor{0, 0, 0}));
  // Saturation 0: a grey of luminance * 255 / 240, whatever the hue.
  for (int hue : {0, 77, 160, 239})
    for (int lum : {0, 1, 100, 120, 239, 240}) {
      // The division truncates: 120 gives 127 and 239 gives 253. A grey of 128 has luminance 120
      // and so comes back from HLS as 127.
      const int grey = lum * 255 / 240;
      EXPECT_EQ(HlsToRgb(hue, lum, 0), (RgbColor{grey, grey, grey})) << hue << " " << lum;
    }
}

// Steps of 17 reach both 0 and 255, 16 levels per channel. Both conversions work in whole numbers,
// on a scale of 240 against one of 255, so an exact return cannot be asked for; 4 levels is the
// drift allowed.
TEST(Hls, RoundTripOfSaturatedColoursIsClose) {
  for (int r = 0; r <= 255; r += 17)
    for (int g = 0; g <= 255; g += 17)
      for (int b = 0; b <= 255; b += 17) {
        const HlsColor hls = RgbToHls(r, g, b);
        const RgbColor back = HlsToRgb(hls.nHue, hls.nLum, hls.nSat);
        EXPECT_NEAR(back.nRed, r, 4);
        EXPECT_NEAR(back.nGreen, g, 4);
        EXPECT_NEAR(back.nBlue, b, 4);
      }
}

// The field starts at (14, 13) in dialog coordinates and spans 190 steps each way, with the far
// edges 204 and 203 still inside. Cross hair positions count from that corner. Hue grows to the
// right and saturation falls downwards.
TEST(Mapping, FieldCornersAndCrossHair) {
  EXPECT_TRUE(InField(14, 13));
  EXPECT_TRUE(InField(204, 203));
  EXPECT_FALSE(InField(13, 13));
  EXPECT_FALSE(InField(14, 204));
  EXPECT_EQ(HueFromCrossX(0), 0);
  EXPECT_EQ(SatFromCrossY(0), 240);
  EXPECT_EQ(HueFromCrossX(190), 239);
  EXPECT_EQ(SatFromCrossY(190), 0);
  // 95 * 239 / 190 is 119.5, truncated.
  EXPECT_EQ(HueFromCrossX(95), 119);
  EXPECT_EQ(SatFromCrossY(95), 120);
  EXPECT_EQ(CrossXFromHue(0), 0);
  EXPECT_EQ(CrossXFromHue(239), 190);
  EXPECT_EQ(CrossXFromHue(240), 190);  // limited
  // 160 * 190 / 239 is 127.2, truncated.
  EXPECT_EQ(CrossXFromHue(160), 127);
  EXPECT_EQ(CrossYFromSat(240), 0);
  EXPECT_EQ(CrossYFromSat(0), 190);
  EXPECT_EQ(CrossYFromSat(120), 95);
}

// Luminance falls from 240 at y 13 to 0 at y 203, as 240 - (y - 13) * 240 / 190: y 108 is 95 steps
// down and gives 120. The marker sits one pixel below the row that yields the same luminance, 109
// against 108.
TEST(Mapping, LuminanceBarAndMarker) {
  EXPECT_TRUE(InLumBar(218, 13));
  EXPECT_TRUE(InLumBar(245, 203));
  EXPECT_FALSE(InLumBar(217, 100));
  EXPECT_FALSE(InLumBar(246, 100));
  EXPECT_EQ(LumFromBarY(13), 240);
  EXPECT_EQ(LumFromBarY(203), 0);
  EXPECT_EQ(LumFromBarY(108), 120);
  EXPECT_EQ(LumFromBarY(0), 240);   // above the bar while dragging: limited
  EXPECT_EQ(LumFromBarY(400), 0);
  EXPECT_EQ(LumMarkerY(240), 14);
  EXPECT_EQ(LumMarkerY(0), 204);
  EXPECT_EQ(LumMarkerY(120), 109);
}

TEST(Pictures, FieldAndBar) {
  const std::vector<COLORREF>& field = FieldPixels();
  // Rows are stored bottom first, so 189 * 190 is the start of the top row.
  ASSERT_EQ(field.size(), 190u * 190u);
  // Bottom row: luminance 0 whitened by 125; top row: luminance 127 whitened by 30.
  EXPECT_EQ(field[0], MakeColorRef(125, 125, 125));
  const RgbColor top = HlsToRgb(0, 127, 240);
  EXPECT_EQ(field[189 * 190 + 0],
            MakeColorRef(std::min(top.nRed + 30, 255), top.nGreen + 30, top.nBlue + 30));
  // Column x stands for hue 1.3 * x, truncated: column 123 gives 159.
  const RgbColor c = HlsToRgb(static_cast<int>(1.3 * 123), 127, 240);
  EXPECT_EQ(field[189 * 190 + 123],
            MakeColorRef(std::min(c.nRed + 30, 255), std::min(c.nGreen + 30, 255),
                         std::min(c.nBlue + 30, 255)));
  // The bar at the red corner runs from black at the bottom to near white at the top.
  const auto bar = LumBarRows(0, 0);
  // Row i has luminance i * 240 / 190, truncated, so the last row, 189, stops at 238 and is not
  // quite white.
  EXPECT_EQ(bar[0], 0u);
  EXPECT_EQ(bar[95], MakeColorRef(255, 0, 0));  // luminance 120
  EXPECT_EQ(bar[189], MakeColorRef(255, 251, 251));  // luminance 238
}

// Other characters are dropped before the number is read, which turns "2x5" into 25 and loses the
// sign of "-7". The text shown is rebuilt from the limited value, so leading zeros go too. Twenty
// nines must end at the limit and not wrap round.
TEST(Edits, OnlyDigitsCountAndTheValueIsLimited) {
  struct Case {
    const char* text;
    int max;
    bool digits;
    int value;
    const char* shown;
  } cases[] = {
      {"2x5", 255, true, 25, "25"},   {"300", 255, true, 255, "255"},
      {"240", 239, true, 239, "239"}, {"-7", 255, true, 7, "7"},
      {"abc", 255, false, 0, ""},     {"", 240, false, 0, ""},
      {"007", 255, true, 7, "7"},     {"99999999999999999999", 255, true, 255, "255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DigitEdit e = ReadDigitEdit(c.text, c.max);
    EXPECT_EQ(e.bHasDigits, c.digits);
    // Without digits the value is left unchecked; bHasDigits has to be tested first.
    if (c.digits) {
      EXPECT_EQ(e.nValue, c.value);
    }
    EXPECT_EQ(e.strText, c.shown);
  }
}

using P = CColorSelectionPresenter;

TEST(Presenter, StartsFromTheCallersColour) {
  P p(255, 0, 10);
  EXPECT_EQ(p.m_nHue, 238);
  EXPECT_EQ(p.m_nSat, 240);
  EXPECT_EQ(p.m_nLum, 120);
  EXPECT_EQ(p.m_cx, 189);  // trunc(238 / 239 * 190)
  EXPECT_EQ(p.m_cy, 0);
  EXPECT_EQ(p.m_strRef, "(255, 0, 10)");
  EXPECT_EQ(p.m_crStart, MakeColorRef(255, 0, 10));
  // Opening the dialog must not alter the caller's colour, although the HLS values beside it are
  // rounded.
  EXPECT_EQ(p.NewColor(), p.m_crStart);
  EXPECT_FALSE(p.IsDragging());
}

// A click in the field sets hue and saturation and keeps the luminance, so the top left corner
// gives pure red at the grey's 120. Once the button is released, moves return false and change
// nothing. The start colour stays the caller's throughout.
TEST(Presenter, ClickAndDragInTheField) {
  P p(128, 128, 128);  // luminance 120
  EXPECT_TRUE(p.OnLButtonDown(14, 13));
  EXPECT_EQ(p.m_nDragMode, P::DRAG_FIELD);
  EXPECT_EQ(p.m_nHue, 0);
  EXPECT_EQ(p.m_nSat, 240);
  EXPECT_EQ(p.NewColor(), MakeColorRef(255, 0, 0));
  EXPECT_EQ(p.m_strRef, "(255, 0, 0)");
  // The bar's colours depend on hue and saturation, so a new cross hair position must rebuild
  // them.
  EXPECT_EQ(p.m_lumBar, LumBarRows(0, 0));

  EXPECT_TRUE(p.OnMouseMove(500, 500));  // dragged past the corner: limited
  EXPECT_EQ(p.m_cx, 190);
  EXPECT_EQ(p.m_cy, 190);
  EXPECT_EQ(p.m_nHue, 239);
  EXPECT_EQ(p.m_nSat, 0);
  EXPECT_EQ(p.NewColor(), MakeColorRef(127, 127, 127));
  p.OnLButtonUp();
  EXPECT_FALSE(p.IsDragging());
  EXPECT_FALSE(p.OnMouseMove(100, 100));
  EXPECT_EQ(p.m_nHue, 239);
  EXPECT_EQ(p.m_crStart, MakeColorRef(128, 128, 128));
}

TEST(Presenter, ClickAndDragInTheLuminanceBar) {
  P p(255, 0, 0);
  EXPECT_TRUE(p.OnLButtonDown(230, 13));
  EXPECT_EQ(p.m_nDragMode, P::DRAG_BAR);
  EXPECT_EQ(p.m_nLum, 240);
  EXPECT_EQ(p.NewColor(), MakeColorRef(255, 255, 255));
  p.OnMouseMove(0, 203);  // x does not matter while dragging the bar
  EXPECT_EQ(p.m_nLum, 0);
  EXPECT_EQ(p.NewColor(), 0u);
  // The right button ends a drag as well.
  p.OnRButtonDown();
  EXPECT_FALSE(p.IsDragging());
  EXPECT_FALSE(p.OnLButtonDown(210, 100));  // between field and bar
  EXPECT_FALSE(p.IsDragging());
}

// OnEditChanged takes the texts of the edits and the index of the one typed in, and returns what
// they should show. Each further edit starts from the texts last returned.
TEST(Presenter, TypingRedGreenBlueUpdatesHls) {
  P p(0, 0, 0);
  auto texts = p.EditTexts();
  texts[P::EDIT_RED] = "2x5";
  auto shown = p.OnEditChanged(P::EDIT_RED, texts);
  EXPECT_EQ(p.m_nRed, 25);
  EXPECT_EQ(shown[P::EDIT_RED], "25");
  texts = shown;
  texts[P::EDIT_RED] = "300";
  shown = p.OnEditChanged(P::EDIT_RED, texts);
  EXPECT_EQ(p.m_nRed, 255);
  EXPECT_EQ(shown[P::EDIT_RED], "255");
  EXPECT_EQ(p.m_nHue, 0);
  EXPECT_EQ(p.m_nSat, 240);
  EXPECT_EQ(p.m_nLum, 120);
  EXPECT_EQ(shown[P::EDIT_HUE], "0");
  EXPECT_EQ(shown[P::EDIT_LUM], "120");
  EXPECT_EQ(p.m_cx, 0);
  EXPECT_EQ(p.m_cy, 0);
  EXPECT_EQ(p.m_strRef, "(255, 0, 0)");
}

TEST(Presenter, TypingHueSaturationLuminanceUpdatesRgb) {
  P p(255, 0, 0);
  auto texts = p.EditTexts();
  texts[P::EDIT_HUE] = "80";
  auto shown = p.OnEditChanged(P::EDIT_HUE, texts);
  EXPECT_EQ(p.NewColor(), MakeColorRef(0, 255, 0));
  // 80 * 190 / 239 is 63.6, truncated.
  EXPECT_EQ(p.m_cx, 63);
  EXPECT_EQ(shown[P::EDIT_GREEN], "255");
  texts = shown;
  texts[P::EDIT_SAT] = "0";
  shown = p.OnEditChanged(P::EDIT_SAT, texts);
  EXPECT_EQ(p.m_cy, 190);
  EXPECT_EQ(p.NewColor(), MakeColorRef(127, 127, 127));
  texts = shown;
  texts[P::EDIT_LUM] = "240";
  shown = p.OnEditChanged(P::EDIT_LUM, texts);
  EXPECT_EQ(p.NewColor(), MakeColorRef(255, 255, 255));
  EXPECT_EQ(shown[P::EDIT_BLUE], "255");
  EXPECT_EQ(p.m_strRef, "(255, 255, 255)");
}

// An emptied edit must not be refilled with 20, or a new number could not be typed from scratch.
TEST(Presenter, AnEditWithoutDigitsStaysEmptyAndKeepsItsValue) {
  P p(10, 20, 30);
  auto texts = p.EditTexts();
  texts[P::EDIT_GREEN] = "";
  const auto shown = p.OnEditChanged(P::EDIT_GREEN, texts);
  EXPECT_EQ(p.m_nGreen, 20);
  EXPECT_EQ(shown[P::EDIT_GREEN], "");
  EXPECT_EQ(shown[P::EDIT_RED], "10");
}

}  // namespace
