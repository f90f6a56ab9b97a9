// The compact cell of the grid model (internal to kit/grid).
//
// 24 bytes: texts of up to 21 bytes are stored in the cell itself, longer texts on
// the heap, formulas as an owned Formula object; the style is an index into the
// grid's table of shared styles (0 = no style of its own).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kit::detail {

struct Formula;

class Cell {
 public:
  static constexpr std::uint8_t kInlineMax = 21;
  static constexpr std::uint8_t kHeap = 254;
  static constexpr std::uint8_t kFormula = 255;

  Cell() noexcept = default;
  ~Cell() {
    if (m_tag >= kHeap) Release();
  }
  Cell(Cell&& o) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Cell));
    o.m_tag = 0;
  }
  Cell& operator=(Cell&& o) noexcept {
    if (this != &o) {
      if (m_tag >= kHeap) Release();
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Cell));
      o.m_tag = 0;
    }
    return *this;
  }
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  void Swap(Cell& o) noexcept {
    unsigned char tmp[sizeof(Cell)];
    std::memcpy(tmp, static_cast<const void*>(this), sizeof(Cell));
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Cell));
    std::memcpy(static_cast<void*>(&o), tmp, sizeof(Cell));
  }

  // A deep copy (a formula is copied by its expression, to be evaluated again).
  Cell Clone() const;

  bool HasText() const { return m_tag != 0; }
  bool IsFormula() const { return m_tag == kFormula; }
  bool IsBlank() const { return m_tag == 0 && m_style == 0; }
  std::uint16_t Style() const { return m_style; }
  void SetStyle(std::uint16_t s) { m_style = s; }

  // The stored text of a text cell; empty for an empty cell and for a formula.
  std::string_view Text() const {
    if (m_tag <= kInlineMax) return std::string_view(m_data, m_tag);
    if (m_tag == kHeap) {
      const char* p;
      std::uint32_t n;
      std::memcpy(&p, m_data, sizeof p);
      std::memcpy(&n, m_data + sizeof p, sizeof n);
      return std::string_view(p, n);
    }
    return std::string_view();
  }
  Formula* GetFormula() const {
    if (m_tag != kFormula) return nullptr;
    Formula* f;
    std::memcpy(&f, m_data, sizeof f);
    return f;
  }

  void SetText(std::string_view t) {
    if (m_tag >= kHeap) Release();
    if (t.size() <= kInlineMax) {
      if (!t.empty()) std::memcpy(m_data, t.data(), t.size());
      m_tag = static_cast<std::uint8_t>(t.size());
    } else {
      SetHeapText(t);
    }
  }
  // Takes ownership of f.
  void SetFormula(Formula* f);
  void ClearText() {
    if (m_tag >= kHeap) Release();
    m_tag = 0;
  }

 private:
  void SetHeapText(std::string_view t);
  void Release();

  char m_data[21];
  std::uint8_t m_tag = 0;
  std::uint16_t m_style = 0;
};

static_assert(sizeof(Cell) == 24, "grid cells are meant to stay compact");

}  // namespace kit::detail
