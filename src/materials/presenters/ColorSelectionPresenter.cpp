/*
 * Keeps one colour in two descriptions, red-green-blue and hue-luminance-saturation, in step with
 * a cross-hair, a luminance bar and six number edits. Mouse input sets hue and saturation or
 * luminance, from which NewColorFromHls derives the channels; typed channels go the other way
 * through RgbToHls. The bar is computed from the cross-hair, so the cross-hair must be updated
 * first. The conversions use integers and lose a little in each direction, so a change is
 * converted one way only and never back.
 */
#include "materials/presenters/ColorSelectionPresenter.h"

#include <algorithm>
#include <cctype>

#include "kit/text/CText.h"

namespace {

int Limit(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// The channel helper of the HLS to RGB conversion.
int HueToChannel(int m1, int m2, int h) {
  // The callers pass a hue shifted by up to a third of the circle, so it is brought back into
  // 0..240 before the sector tests.
  if (h < 0) h += kHlsMax;
  if (h > kHlsMax) h -= kHlsMax;
  // Sectors are 40 wide, and adding 20 rounds the interpolation: with m1 = 0, m2 = 240 and h = 20
  // the result is (4800 + 20) / 40 = 120.
  if (h < kHlsMax / 6) return m1 + ((m2 - m1) * h + kHlsMax / 12) / (kHlsMax / 6);
  if (h < kHlsMax / 2) return m2;
  if (h < kHlsMax * 2 / 3)
    return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - h) + kHlsMax / 12) / (kHlsMax / 6);
  return m1;
}

}  // namespace

HlsColor RgbToHls(int R, int G, int B) {
  HlsColor c;
  const int mx = std::max({R, G, B});
  const int mn = std::min({R, G, B});
  c.nLum = ((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  // Greys must leave here, because d below would be a zero divisor, and for black mx + mn as well.
  if (mx == mn) {
    c.nSat = 0;
    c.nHue = kHlsMax * 2 / 3;  // undefined hue
    return c;
  }
  if (c.nLum <= kHlsMax / 2)
    c.nSat = ((mx - mn) * kHlsMax + (mx + mn) / 2) / (mx + mn);
  else
    c.nSat = ((mx - mn) * kHlsMax + (2 * kRgbMax - mx - mn) / 2) / (2 * kRgbMax - mx - mn);
  const int d = mx - mn;
  // Each value is that channel's distance from the largest one, scaled to 0..40. Pure red gives 0,
  // 40 and 40, hence hue 40 - 40 = 0.
  const int Rd = ((mx - R) * (kHlsMax / 6) + d / 2) / d;
  const int Gd = ((mx - G) * (kHlsMax / 6) + d / 2) / d;
  const int Bd = ((mx - B) * (kHlsMax / 6) + d / 2) / d;
  if (R == mx)
    c.nHue = Bd - Gd;
  else if (G == mx)
    c.nHue = kHlsMax / 3 + Rd - Bd;
  else
    c.nHue = kHlsMax * 2 / 3 + Gd - Rd;
  // Only reds leaning to blue go negative: (255, 0, 128) gives 20 - 40 = -20, which becomes 220.
  if (c.nHue < 0) c.nHue += kHlsMax;
  if (c.nHue > kHlsMax) c.nHue -= kHlsMax;
  return c;
}

RgbColor HlsToRgb(int H, int L, int S) {
  // Greys are truncated, whereas out() below rounds: luminance 120 gives 127 here.
  if (S == 0) {
    const int grey = L * kRgbMax / kHlsMax;
    return {grey, grey, grey};
  }
  const int m2 = L <= kHlsMax / 2 ? (L * (kHlsMax + S) + kHlsMax / 2) / kHlsMax
                                  : L + S - (L * S + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * L - m2;
  auto out = [](int t) { return (t * kRgbMax + kHlsMax / 2) / kHlsMax; };
  return {out(HueToChannel(m1, m2, H + kHlsMax / 3)), out(HueToChannel(m1, m2, H)),
          out(HueToChannel(m1, m2, H - kHlsMax / 3))};
}

// The mappings between cross-hair and value truncate both ways, so they are not exact inverses:
// position 95 gives hue 119, and hue 119 gives position 94.
int HueFromCrossX(int cx) { return static_cast<int>(cx / 190.0 * 239); }
int SatFromCrossY(int cy) { return static_cast<int>(240 - cy / 190.0 * 240); }
int CrossXFromHue(int nHue) { return Limit(static_cast<int>(nHue / 239.0 * 190), 0, 190); }
int CrossYFromSat(int nSat) { return Limit(static_cast<int>(190 - nSat / 240.0 * 190), 0, 190); }
// The limit matters during a drag, when y may lie above or below the bar; y = 13 gives 240, 108
// gives 120 and 203 gives 0.
int LumFromBarY(int y) { return Limit(240 - static_cast<int>((y - 13) / 190.0 * 240), 0, 240); }
int LumMarkerY(int nLum) { return static_cast<int>(204 - nLum / 240.0 * 190); }

// Both edges count, so offsets run over 191 values, 0 to 190; the last one is what reaches hue 239
// and saturation 0.
bool InField(int x, int y) { return x >= 14 && x <= 204 && y >= 13 && y <= 203; }
bool InLumBar(int x, int y) { return x >= 218 && x <= 245 && y >= 13 && y <= 203; }

const std::vector<COLORREF>& FieldPixels() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<COLORREF> pixels = [] {
    std::vector<COLORREF> p(static_cast<size_t>(kFieldSize * kFieldSize));
    for (int r = 0; r < kFieldSize; ++r) {
      const int lum = static_cast<int>(r / 1.48);
      const int w = (250 - r) / 2;
      for (int i = 0; i < kFieldSize; ++i) {
        // Hue reaches 245 in the last column; HueToChannel wraps it, so it looks like hue 5.
        const int hue = static_cast<int>(1.3 * i) & 0xFF;
        const RgbColor c = HlsToRgb(hue, lum, kHlsMax);
        p[static_cast<size_t>(r * kFieldSize + i)] =
            MakeColorRef(std::min(c.nRed + w, 255), std::min(c.nGreen + w, 255),
                         std::min(c.nBlue + w, 255));
      }
    }
    return p;
  }();
  return pixels;
}

std::array<COLORREF, kFieldSize> LumBarRows(int cx, int cy) {
  std::array<COLORREF, kFieldSize> rows{};
  // Hue and saturation come from the cross-hair, not from the edits, and may be a step off: typed
  // hue 119 puts the cross-hair at 94, which reads back as 118.
  const int hue = HueFromCrossX(cx);
  const int sat = SatFromCrossY(cy);
  for (int i = 0; i < kFieldSize; ++i) {
    const RgbColor c = HlsToRgb(hue, static_cast<int>(i / 190.0 * 240), sat);
    rows[static_cast<size_t>(i)] = MakeColorRef(c.nRed, c.nGreen, c.nBlue);
  }
  return rows;
}

DigitEdit ReadDigitEdit(const std::string& strText, int nMax) {
  DigitEdit e;
  long long v = 0;
  for (char c : strText) {
    // Other characters are skipped rather than ending the number, so "-1a2" reads as 12.
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    e.bHasDigits = true;
    v = std::min<long long>(v * 10 + (c - '0'), 1000000);  // far above every limit
  }
  if (!e.bHasDigits) return e;
  e.nValue = static_cast<int>(std::clamp<long long>(v, 0, nMax));
  e.strText = std::to_string(e.nValue);
  return e;
}

// ---------------------------------------------------------------------------------

CColorSelectionPresenter::CColorSelectionPresenter(int nRed, int nGreen, int nBlue)
    : m_nRed(nRed & 0xFF), m_nGreen(nGreen & 0xFF), m_nBlue(nBlue & 0xFF) {
  // Relies on the channels already masked by the initialisers. They are not recomputed from the
  // hue afterwards, so the starting colour stays exact.
  m_crStart = NewColor();
  const HlsColor hls = RgbToHls(m_nRed, m_nGreen, m_nBlue);
  m_nHue = hls.nHue;
  m_nSat = hls.nSat;
  m_nLum = hls.nLum;
  m_cx = CrossXFromHue(m_nHue);
  m_cy = CrossYFromSat(m_nSat);
  UpdateRef();
  m_lumBar = LumBarRows(m_cx, m_cy);
}

void CColorSelectionPresenter::UpdateRef() {
  m_strRef = kit::Format("(%u, %u, %u)", static_cast<unsigned>(m_nRed),
                         static_cast<unsigned>(m_nGreen), static_cast<unsigned>(m_nBlue));
}

// Leaves hue, saturation and luminance untouched. Deriving them again from the channels would lose
// the hue at luminance 0, where every colour is black.
void CColorSelectionPresenter::NewColorFromHls() {
  const RgbColor c = HlsToRgb(m_nHue, m_nLum, m_nSat);
  m_nRed = c.nRed;
  m_nGreen = c.nGreen;
  m_nBlue = c.nBlue;
  UpdateRef();
}

void CColorSelectionPresenter::ClickField(int x, int y) {
  // A drag may leave the field, so the cross-hair is held at its edge.
  m_cx = Limit(x - 14, 0, 190);
  m_cy = Limit(y - 13, 0, 190);
  m_nHue = HueFromCrossX(m_cx);
  m_nSat = SatFromCrossY(m_cy);
  NewColorFromHls();
  m_lumBar = LumBarRows(m_cx, m_cy);
}

// The bar picture depends only on the cross-hair and needs no rebuild here.
void CColorSelectionPresenter::ClickBar(int y) {
  m_nLum = LumFromBarY(y);
  NewColorFromHls();
}

bool CColorSelectionPresenter::OnLButtonDown(int x, int y) {
  if (InField(x, y)) {
    m_nDragMode = DRAG_FIELD;
    ClickField(x, y);
    return true;
  }
  if (InLumBar(x, y)) {
    m_nDragMode = DRAG_BAR;
    ClickBar(y);
    return true;
  }
  return false;
}

bool CColorSelectionPresenter::OnMouseMove(int x, int y) {
  // The mode set by the button press decides, not the position, so a drag goes on outside the area
  // where it began.
  if (m_nDragMode == DRAG_FIELD) {
    ClickField(x, y);
    return true;
  }
  if (m_nDragMode == DRAG_BAR) {
    ClickBar(y);
    return true;
  }
  return false;
}

std::array<std::string, CColorSelectionPresenter::EDIT_COUNT> CColorSelectionPresenter::EditTexts() {
  // The order must match EditId and kEditMax. The limited values are also written back to the
  // members.
  int* values[EDIT_COUNT] = {&m_nHue, &m_nSat, &m_nLum, &m_nRed, &m_nGreen, &m_nBlue};
  std::array<std::string, EDIT_COUNT> texts;
  for (int i = 0; i < EDIT_COUNT; ++i) {
    *values[i] = Limit(*values[i], 0, kEditMax[static_cast<size_t>(i)]);
    texts[static_cast<size_t>(i)] = std::to_string(*values[i]);
  }
  return texts;
}

std::array<std::string, CColorSelectionPresenter::EDIT_COUNT>
CColorSelectionPresenter::OnEditChanged(int nEdit,
                                        const std::array<std::string, EDIT_COUNT>& arTexts) {
  int* values[EDIT_COUNT] = {&m_nHue, &m_nSat, &m_nLum, &m_nRed, &m_nGreen, &m_nBlue};
  bool bChangedHasDigits = true;
  // All six texts are read before the switch; one without digits leaves its value alone, and the
  // conversion then runs with the old number.
  for (int i = 0; i < EDIT_COUNT; ++i) {
    const DigitEdit e =
        ReadDigitEdit(arTexts[static_cast<size_t>(i)], kEditMax[static_cast<size_t>(i)]);
    if (e.bHasDigits) *values[i] = e.nValue;
    if (i == nEdit) bChangedHasDigits = e.bHasDigits;
  }
  switch (nEdit) {
    case EDIT_HUE:
      m_cx = CrossXFromHue(m_nHue);
      NewColorFromHls();
      m_lumBar = LumBarRows(m_cx, m_cy);
      break;
    case EDIT_SAT:
      m_cy = CrossYFromSat(m_nSat);
      NewColorFromHls();
      m_lumBar = LumBarRows(m_cx, m_cy);
      break;
    case EDIT_LUM:
      NewColorFromHls();
      break;
    case EDIT_RED:
    case EDIT_GREEN:
    case EDIT_BLUE: {
      // The typed channels are kept as they are; converting back could change them, as grey 128
      // has luminance 120, which returns 127.
      const HlsColor hls = RgbToHls(m_nRed, m_nGreen, m_nBlue);
      m_nHue = hls.nHue;
      m_nSat = hls.nSat;
      m_nLum = hls.nLum;
      UpdateRef();
      m_cx = CrossXFromHue(m_nHue);
      m_cy = CrossYFromSat(m_nSat);
      m_lumBar = LumBarRows(m_cx, m_cy);
      break;
    }
    default:
      break;
  }
  std::array<std::string, EDIT_COUNT> texts = EditTexts();
  // Leaves the field empty while the user retypes a number instead of putting the old value back;
  // the range test guards the array against an unknown nEdit.
  if (!bChangedHasDigits && nEdit >= 0 && nEdit < EDIT_COUNT) texts[static_cast<size_t>(nEdit)].clear();
  return texts;
}
