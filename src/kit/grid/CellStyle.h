// Cell styles of the grid kit.
//
// A style carries any subset of attributes; an attribute that is not set is taken
// from the style below it. A cell's effective style is composed, from the top:
// the cell's own style, its row's base style, its column's base style, the header
// style (row 0 and column 0 only), the table's base style and the standard style.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

enum class CellControl : std::uint8_t {
  Edit,         // editable text
  Static,       // text that cannot be edited in place
  PushButton,   // a push button showing the caption
  CheckBox,     // a check box with the caption; the cell's text "1" checked, "0" not
  CheckBox3D,   // the same drawn three-dimensional
  ProgressBar,  // a progress bar; the cell's text is the value, the caption a printf format
};

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };

// Colours are 0xRRGGBB.
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r & 255) << 16) | (static_cast<std::uint32_t>(g & 255) << 8) |
         static_cast<std::uint32_t>(b & 255);
}

class CellStyle {
 public:
  enum Attr : std::uint32_t {
    kControl = 1u << 0,
    kReadOnly = 1u << 1,
    kHAlign = 1u << 2,
    kVAlign = 1u << 3,
    kFontFace = 1u << 4,
    kFontSize = 1u << 5,
    kBold = 1u << 6,
    kItalic = 1u << 7,
    kUnderline = 1u << 8,
    kTextColor = 1u << 9,
    kInterior = 1u << 10,
    kBorderColor = 1u << 11,
    kCaption = 1u << 12,
    kProgressRange = 1u << 13,
    kWrapText = 1u << 14,
    kAllAttrs = (1u << 15) - 1,
  };

  std::uint32_t Mask() const { return m_mask; }
  bool Has(Attr a) const { return (m_mask & a) != 0; }
  bool IsEmpty() const { return m_mask == 0; }

  CellControl Control() const { return m_control; }
  bool ReadOnly() const { return m_readOnly; }
  HAlign HorzAlign() const { return m_hAlign; }
  VAlign VertAlign() const { return m_vAlign; }
  const std::string& FontFace() const { return m_fontFace; }
  int FontSize() const { return m_fontSize; }  // points; 0 = the view's default
  bool Bold() const { return m_bold; }
  bool Italic() const { return m_italic; }
  bool Underline() const { return m_underline; }
  std::uint32_t TextColor() const { return m_textColor; }
  std::uint32_t Interior() const { return m_interior; }
  std::uint32_t BorderColor() const { return m_borderColor; }
  const std::string& Caption() const { return m_caption; }
  int ProgressMin() const { return m_progressMin; }
  int ProgressMax() const { return m_progressMax; }
  bool WrapText() const { return m_wrapText; }

  // Setters set the attribute; they return *this for chaining.
  CellStyle& SetControl(CellControl v) { m_control = v; m_mask |= kControl; return *this; }
  CellStyle& SetReadOnly(bool v) { m_readOnly = v; m_mask |= kReadOnly; return *this; }
  CellStyle& SetHorzAlign(HAlign v) { m_hAlign = v; m_mask |= kHAlign; return *this; }
  CellStyle& SetVertAlign(VAlign v) { m_vAlign = v; m_mask |= kVAlign; return *this; }
  CellStyle& SetFontFace(std::string v) { m_fontFace = std::move(v); m_mask |= kFontFace; return *this; }
  CellStyle& SetFontSize(int points) { m_fontSize = points; m_mask |= kFontSize; return *this; }
  CellStyle& SetBold(bool v) { m_bold = v; m_mask |= kBold; return *this; }
  CellStyle& SetItalic(bool v) { m_italic = v; m_mask |= kItalic; return *this; }
  CellStyle& SetUnderline(bool v) { m_underline = v; m_mask |= kUnderline; return *this; }
  CellStyle& SetTextColor(std::uint32_t v) { m_textColor = v; m_mask |= kTextColor; return *this; }
  CellStyle& SetInterior(std::uint32_t v) { m_interior = v; m_mask |= kInterior; return *this; }
  CellStyle& SetBorderColor(std::uint32_t v) { m_borderColor = v; m_mask |= kBorderColor; return *this; }
  CellStyle& SetCaption(std::string v) { m_caption = std::move(v); m_mask |= kCaption; return *this; }
  CellStyle& SetProgressRange(int lo, int hi) {
    m_progressMin = lo; m_progressMax = hi; m_mask |= kProgressRange; return *this;
  }
  CellStyle& SetWrapText(bool v) { m_wrapText = v; m_mask |= kWrapText; return *this; }

  // Removes the attributes in mask (their values return to the defaults).
  CellStyle& Unset(std::uint32_t mask);

  // Every attribute set in other replaces this one's ("override" mode).
  CellStyle& Override(const CellStyle& other);
  // Every attribute set in other is removed from this one ("remove" mode).
  CellStyle& Remove(const CellStyle& other) { return Unset(other.m_mask); }
  // Attributes not set here are taken from base.
  CellStyle& ComposeOver(const CellStyle& base);

  // The bottom of every composition: all attributes set (edit control, editable,
  // left/middle, default font, black on white, grey borders).
  static const CellStyle& Standard();

  friend bool operator==(const CellStyle& a, const CellStyle& b);

  // Hash of the set attributes (styles are shared by value).
  std::size_t Hash() const;

 private:
  // Copies the attributes of mask from src.
  void CopyAttrs(const CellStyle& src, std::uint32_t mask);

  std::uint32_t m_mask = 0;
  CellControl m_control = CellControl::Edit;
  bool m_readOnly = false;
  HAlign m_hAlign = HAlign::Left;
  VAlign m_vAlign = VAlign::Middle;
  bool m_bold = false, m_italic = false, m_underline = false, m_wrapText = false;
  int m_fontSize = 0;
  std::uint32_t m_textColor = 0, m_interior = 0xFFFFFF, m_borderColor = 0xC0C0C0;
  int m_progressMin = 0, m_progressMax = 100;
  std::string m_fontFace, m_caption;
};

}  // namespace kit
