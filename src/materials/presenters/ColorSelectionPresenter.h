// The logic of the colour selection dialog (CColorSelectionDialog): the conversions
// between red-green-blue (0..255) and hue-luminance-saturation (0..240), the pictures
// of the hue-saturation field and of the luminance bar, the mouse mappings of both,
// and the six number edits.
//
// Client-pixel layout that the mappings refer to: the field's 190 x 190 picture has
// its top left corner at (14, 13); the luminance bar is drawn at (218, 13), 20 x 190.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "materials/presenters/ColorMapPresenter.h"

inline constexpr int kHlsMax = 240;
inline constexpr int kRgbMax = 255;
inline constexpr int kFieldSize = 190;  // the field is kFieldSize square; the bar as high

struct HlsColor {
  int nHue = 0;
  int nLum = 0;
  int nSat = 0;
  bool operator==(const HlsColor&) const = default;
};
struct RgbColor {
  int nRed = 0;
  int nGreen = 0;
  int nBlue = 0;
  bool operator==(const RgbColor&) const = default;
};

// Integer conversions (divisions truncate toward zero). A grey has saturation 0 and
// the undefined hue 160.
HlsColor RgbToHls(int nRed, int nGreen, int nBlue);
RgbColor HlsToRgb(int nHue, int nLum, int nSat);

// Mouse and edit mappings.
int HueFromCrossX(int cx);        // trunc(cx / 190 * 239)
int SatFromCrossY(int cy);        // trunc(240 - cy / 190 * 240)
int CrossXFromHue(int nHue);      // trunc(hue / 239 * 190), limited to 0..190
int CrossYFromSat(int nSat);      // trunc(190 - sat / 240 * 190), limited to 0..190
int LumFromBarY(int y);           // 240 - trunc((y - 13) / 190 * 240), limited to 0..240
int LumMarkerY(int nLum);         // trunc(204 - lum / 240 * 190)

// Hit tests in client pixels.
bool InField(int x, int y);       // 14 <= x <= 204 and 13 <= y <= 203
bool InLumBar(int x, int y);      // 218 <= x <= 245 and 13 <= y <= 203

// The hue-saturation field: 190 rows of 190 pixels, rows counted from the bottom
// (element [r * 190 + i]). Row r has luminance trunc(r / 1.48) and a whitening of
// trunc((250 - r) / 2) added to each channel (limited to 255); column i has hue
// trunc(1.3 i) and saturation 240.
const std::vector<COLORREF>& FieldPixels();

// The luminance bar for a cross-hair position: 190 rows from the bottom, row i of
// luminance trunc(i / 190 * 240) at the position's hue and saturation.
std::array<COLORREF, kFieldSize> LumBarRows(int cx, int cy);

// An edit read the dialog's way: only its digits count. With digits, the value is
// their number limited to 0..nMax and strText that number; without digits, bHasDigits
// is false and strText empty (the value stays as it was).
struct DigitEdit {
  bool bHasDigits = false;
  int nValue = 0;
  std::string strText;
};
DigitEdit ReadDigitEdit(const std::string& strText, int nMax);

class CColorSelectionPresenter {
 public:
  // The six edits, in the order of their controls.
  enum EditId { EDIT_HUE = 0, EDIT_SAT, EDIT_LUM, EDIT_RED, EDIT_GREEN, EDIT_BLUE, EDIT_COUNT };
  static constexpr std::array<int, EDIT_COUNT> kEditMax = {239, 240, 240, 255, 255, 255};

  enum DragMode { DRAG_FIELD = 0, DRAG_BAR = 1, DRAG_NONE = 0xFF };

  // Starts with the given colour as the starting and the new colour.
  CColorSelectionPresenter(int nRed, int nGreen, int nBlue);

  int m_nHue = 0, m_nSat = 0, m_nLum = 0;
  int m_nRed = 0, m_nGreen = 0, m_nBlue = 0;  // the new colour: the result after OK
  COLORREF m_crStart = 0;                     // the starting colour, never changed
  std::string m_strRef;                       // "(%u, %u, %u)" of the new colour
  int m_cx = 0, m_cy = 0;                     // cross-hair in the field, 0..190
  int m_nDragMode = DRAG_NONE;
  std::array<COLORREF, kFieldSize> m_lumBar{};

  COLORREF NewColor() const { return MakeColorRef(m_nRed, m_nGreen, m_nBlue); }

  // Mouse in client pixels. The button press returns true when it started a drag (in
  // the field or in the bar); a move returns true when it changed the colour.
  bool OnLButtonDown(int x, int y);
  bool OnMouseMove(int x, int y);
  void OnLButtonUp() { m_nDragMode = DRAG_NONE; }
  void OnRButtonDown() { m_nDragMode = DRAG_NONE; }
  bool IsDragging() const { return m_nDragMode != DRAG_NONE; }

  // The user changed edit nEdit; arTexts are all six edits' texts. Reads every edit,
  // brings the other description of the colour in step and returns the texts to show
  // (the changed edit stays empty when it holds no digits).
  std::array<std::string, EDIT_COUNT> OnEditChanged(
      int nEdit, const std::array<std::string, EDIT_COUNT>& arTexts);

  // The six edits' texts from the values (each limited to its largest value).
  std::array<std::string, EDIT_COUNT> EditTexts();

 private:
  void ClickField(int x, int y);
  void ClickBar(int y);
  void NewColorFromHls();
  void UpdateRef();
};
