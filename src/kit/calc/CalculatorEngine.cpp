/*
 * Runs a left-to-right calculator one key at a time. Digits build a text entry whose parsed value
 * becomes the shown number; an operator key first carries out the operation still waiting, then
 * waits itself for its right operand.
 */
#include "kit/calc/CalculatorEngine.h"

#include <cmath>

#include "kit/text/CText.h"

namespace params {

CCalculatorEngine::CCalculatorEngine(double dStart)
    : m_dShown(std::isfinite(dStart) ? dStart : 0.0) {}

std::string CCalculatorEngine::Display() const {
  if (m_bError) return "Error";
  if (m_bEntering) return m_strEntry.empty() ? "0" : m_strEntry;
  return kit::Format("%.15g", m_dShown);
}

// On "2 + 3 *" the '*' key arrives here with 2 accumulated, 3 shown and '+' waiting; both numbers
// become 5. On an error both keep their former values.
void CCalculatorEngine::ApplyPending() {
  double result = m_dShown;
  switch (m_chOp) {
    case '+': result = m_dAccumulator + m_dShown; break;
    case '-': result = m_dAccumulator - m_dShown; break;
    case '*': result = m_dAccumulator * m_dShown; break;
    case '/':
      if (m_dShown == 0.0) {
        m_bError = true;
        return;
      }
      result = m_dAccumulator / m_dShown;
      break;
    default: break;
  }
  if (!std::isfinite(result)) {
    m_bError = true;
    return;
  }
  m_dAccumulator = result;
  m_dShown = result;
}

void CCalculatorEngine::Press(char chKey) {
  if (chKey == 'C') {
    *this = CCalculatorEngine(0.0);
    return;
  }
  if (m_bError) return;
  if ((chKey >= '0' && chKey <= '9') || chKey == '.') {
    if (!m_bEntering) {
      m_strEntry.clear();
      m_bEntering = true;
    }
    if (chKey == '.' && m_strEntry.find('.') != std::string::npos) return;
    if (m_strEntry.size() >= 20) return;
    // A point typed first gets a zero before it: ".5" is held as "0.5", and "-.5" as "-0.5".
    if (chKey == '.' && (m_strEntry.empty() || m_strEntry == "-")) m_strEntry += '0';
    m_strEntry += chKey;
    m_dShown = kit::AtoF(m_strEntry);
    return;
  }
  switch (chKey) {
    case '+':
    case '-':
    case '*':
    case '/':
      // An operator straight after another only replaces it, as no new entry has begun: "5 + *"
      // still holds 5.
      if (m_bEntering || m_chOp == 0) {
        if (m_chOp)
          ApplyPending();
        else
          m_dAccumulator = m_dShown;
      }
      m_chOp = chKey;
      m_bEntering = false;
      break;
    case '=':
      // Without a new entry the shown number serves as right operand too: "5 + =" gives 10.
      if (m_chOp) ApplyPending();
      m_chOp = 0;
      m_bEntering = false;
      break;
    case 'E':
      m_strEntry.clear();
      m_bEntering = true;
      m_dShown = 0.0;
      break;
    case 'B':
      if (m_bEntering && !m_strEntry.empty()) {
        m_strEntry.pop_back();
        m_dShown = kit::AtoF(m_strEntry);
      }
      break;
    case 'S':
      if (m_bEntering) {
        if (!m_strEntry.empty() && m_strEntry[0] == '-')
          m_strEntry.erase(0, 1);
        else
          m_strEntry.insert(0, 1, '-');
        m_dShown = kit::AtoF(m_strEntry);
      } else {
        m_dShown = -m_dShown;
      }
      break;
    default: break;
  }
}

}  // namespace params
