// The formula held by a formula cell (internal to kit/grid).
//
// A grid may hold tens of thousands of formulas, most of them repeating a few texts,
// so a formula cell stays small: the expression text is interned (cells with the same
// text share it, and with it the compiled form), and the shown text of the result is
// kept in the formula itself when short. Formula objects come from a pool of
// fixed-size slots (32 bytes, no allocator header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/grid/GridModel.h"

namespace kit::detail {

struct FormulaText;  // FormulaEngine.cpp: an interned expression and its compiled form

struct Formula {
  explicit Formula(std::string_view expression);
  ~Formula();
  Formula(const Formula&) = delete;
  Formula& operator=(const Formula&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  const std::string& Expr() const;  // the whole text, "=" included
  std::string_view Display() const;  // the value as text, or the error's text
  void SetDisplay(std::string_view text);

  FormulaText* text;    // one reference held
  double value = 0.0;   // the last computed value

 private:
  static constexpr std::uint8_t kHeapDisplay = 0xFF;
  // Up to 14 characters in place; a longer text on the heap (pointer and length
  // stored in place).
  char m_display[14];
  std::uint8_t m_displayLength = 0;

 public:
  FormulaError error = FormulaError::None;
};

}  // namespace kit::detail
