/*
 * Merges, strips, compares and hashes partial styles, with a bit mask recording which attributes
 * are set. Unset, Override and ComposeOver each work out a mask and leave the member copying to
 * CopyAttrs. Equality and Hash read the mask and the raw members alike, so they depend on unset
 * members holding defaults.
 */
#include "kit/grid/CellStyle.h"

#include <functional>

namespace kit {

// Invariant: an attribute that is not set holds its default value, so that two
// styles with the same set attributes compare equal member by member.

void CellStyle::CopyAttrs(const CellStyle& s, std::uint32_t mask) {
  // Nothing here checks that s has these attributes set; callers pass only bits set in s, except
  // Unset, which clears them afterwards.
  if (mask & kControl) m_control = s.m_control;
  if (mask & kReadOnly) m_readOnly = s.m_readOnly;
  if (mask & kHAlign) m_hAlign = s.m_hAlign;
  if (mask & kVAlign) m_vAlign = s.m_vAlign;
  if (mask & kFontFace) m_fontFace = s.m_fontFace;
  if (mask & kFontSize) m_fontSize = s.m_fontSize;
  if (mask & kBold) m_bold = s.m_bold;
  if (mask & kItalic) m_italic = s.m_italic;
  if (mask & kUnderline) m_underline = s.m_underline;
  if (mask & kTextColor) m_textColor = s.m_textColor;
  if (mask & kInterior) m_interior = s.m_interior;
  if (mask & kBorderColor) m_borderColor = s.m_borderColor;
  if (mask & kCaption) m_caption = s.m_caption;
  if (mask & kProgressRange) {
    m_progressMin = s.m_progressMin;
    m_progressMax = s.m_progressMax;
  }
  if (mask & kWrapText) m_wrapText = s.m_wrapText;
  // Bits beyond the known attributes are dropped, as they would upset IsEmpty and equality.
  m_mask |= mask & kAllAttrs;
}

// The bits must be cleared last because CopyAttrs sets them. With bold and italic set (0xC0),
// Unset(0x44) narrows to 0x40 and leaves 0x80.
CellStyle& CellStyle::Unset(std::uint32_t mask) {
  static const CellStyle defaults;
  mask &= m_mask;
  CopyAttrs(defaults, mask);
  m_mask &= ~mask;
  return *this;
}

CellStyle& CellStyle::Override(const CellStyle& other) {
  CopyAttrs(other, other.m_mask);
  return *this;
}

// Attributes already set win, so layers are applied from the top down.
CellStyle& CellStyle::ComposeOver(const CellStyle& base) {
  CopyAttrs(base, base.m_mask & ~m_mask);
  return *this;
}

// The values equal the member defaults, but going through the setters turns on every mask bit. A
// new attribute needs its setter call here too.
const CellStyle& CellStyle::Standard() {
  static const CellStyle s = [] {
    CellStyle t;
    t.SetControl(CellControl::Edit)
        .SetReadOnly(false)
        .SetHorzAlign(HAlign::Left)
        .SetVertAlign(VAlign::Middle)
        .SetFontFace(std::string())
        .SetFontSize(0)
        .SetBold(false)
        .SetItalic(false)
        .SetUnderline(false)
        .SetTextColor(0x000000)
        .SetInterior(0xFFFFFF)
        .SetBorderColor(0xC0C0C0)
        .SetCaption(std::string())
        .SetProgressRange(0, 100)
        .SetWrapText(false);
    return t;
  }();
  return s;
}

// The mask counts: bold explicitly set to false differs from bold left unset.
bool operator==(const CellStyle& a, const CellStyle& b) {
  return a.m_mask == b.m_mask && a.m_control == b.m_control && a.m_readOnly == b.m_readOnly &&
         a.m_hAlign == b.m_hAlign && a.m_vAlign == b.m_vAlign && a.m_bold == b.m_bold &&
         a.m_italic == b.m_italic && a.m_underline == b.m_underline && a.m_wrapText == b.m_wrapText &&
         a.m_fontSize == b.m_fontSize && a.m_textColor == b.m_textColor &&
         a.m_interior == b.m_interior && a.m_borderColor == b.m_borderColor &&
         a.m_progressMin == b.m_progressMin && a.m_progressMax == b.m_progressMax &&
         a.m_fontFace == b.m_fontFace && a.m_caption == b.m_caption;
}

// Must draw only on members that operator== compares, so that equal styles hash alike.
std::size_t CellStyle::Hash() const {
  std::size_t h = m_mask;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // Enums get eight bits each and flags start at bit 24, so no fields overlap.
  mix(static_cast<std::size_t>(m_control) | (static_cast<std::size_t>(m_hAlign) << 8) |
      (static_cast<std::size_t>(m_vAlign) << 16) | (static_cast<std::size_t>(m_readOnly) << 24) |
      (static_cast<std::size_t>(m_bold) << 25) | (static_cast<std::size_t>(m_italic) << 26) |
      (static_cast<std::size_t>(m_underline) << 27) | (static_cast<std::size_t>(m_wrapText) << 28));
  mix(static_cast<std::size_t>(m_fontSize));
  mix(m_textColor);
  mix(m_interior);
  mix(m_borderColor);
  mix(static_cast<std::size_t>(m_progressMin) * 31u + static_cast<std::size_t>(m_progressMax));
  mix(std::hash<std::string>()(m_fontFace));
  mix(std::hash<std::string>()(m_caption));
  return h;
}

}  // namespace kit
