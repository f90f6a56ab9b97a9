// The arithmetic of the pop-up calculator of the lines-per-millimetre field: a pocket
// calculator that works left to right ("2 + 3 * 4 =" gives 20).
#pragma once

#include <string>

namespace params {

class CCalculatorEngine {
 public:
  // Starts showing dStart; the first digit typed replaces it.
  explicit CCalculatorEngine(double dStart = 0.0);

  // Keys: '0'..'9', '.', '+', '-', '*', '/', '=', 'C' (clear all), 'E' (clear entry),
  // 'B' (backspace), 'S' (change sign). Other keys are ignored. After an error (a
  // division by zero or an overflow) only 'C' does anything.
  void Press(char chKey);
  void PressAll(const std::string& keys) {
    for (char c : keys) Press(c);
  }

  // The value shown, and its text.
  double Value() const { return m_dShown; }
  std::string Display() const;
  bool HasError() const { return m_bError; }

 private:
  void ApplyPending();

  double m_dAccumulator = 0.0;
  double m_dShown = 0.0;
  char m_chOp = 0;
  std::string m_strEntry;
  bool m_bEntering = false;
  bool m_bError = false;
};

}  // namespace params
