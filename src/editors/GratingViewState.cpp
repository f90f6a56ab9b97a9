/*
 * Holds the numbers that place the 3-D scene and changes them in response to drags, keys, zoom
 * commands and dialog values. A drag works in steps: each move is measured from the remembered
 * position, which then becomes the new one. Mouse and keys share the same two rates, so a key that
 * alters a rate also alters the feel of the mouse. Nothing is drawn here; the results tell the
 * caller when to redraw.
 */
#include "editors/GratingViewState.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "kit/text/CText.h"

namespace {

float ToFloat(double v) {
  // Converting a double beyond float's range is undefined in C++, so such values are caught first:
  // 1e39 becomes infinity.
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);  // NaN stays NaN
}

std::string G(float f) { return kit::Format("%1.4g", static_cast<double>(f)); }

}  // namespace

// Resets the rates as well as the position, but leaves the button state alone, so a drag in
// progress carries on from the default view.
void CGratingViewState::ViewDefault() {
  m_fRotX = -64.0f;
  m_fRotY = 0.0f;
  m_fRotZ = 0.0f;
  m_fTransX = 0.0f;
  m_fTransY = 0.0f;
  m_fTransZ = -14.0f;
  m_fScaleX = m_fScaleY = m_fScaleZ = 1.0f;
  m_fRotRate = 1.0f / 3.0f;
  m_fTransRate = 0.02f;
}

void CGratingViewState::ZoomIn() {
  m_fScaleX *= 1.1f;
  m_fScaleY *= 1.1f;
  m_fScaleZ *= 1.1f;
}

void CGratingViewState::ZoomOut() {
  m_fScaleX /= 1.1f;
  m_fScaleY /= 1.1f;
  m_fScaleZ /= 1.1f;
}

void CGratingViewState::ButtonDown(bool bLeft, int x, int y) {
  if (bLeft) {
    m_bLeftDown = true;
    m_nLeftX = x;
    m_nLeftY = y;
  } else {
    m_bRightDown = true;
    m_nRightX = x;
    m_nRightY = y;
  }
}

void CGratingViewState::ButtonUp() { m_bLeftDown = m_bRightDown = false; }

bool CGratingViewState::MouseMove(int x, int y) {
  // Pixel differences in double: no int overflow for any pair of positions.
  const double dLeftX = static_cast<double>(m_nLeftX) - x;
  const double dLeftY = static_cast<double>(m_nLeftY) - y;
  // Tested first, because each single-button test below would also be true with both held.
  if (m_bLeftDown && m_bRightDown) {
    // Differences are old minus new, hence the subtraction: 30 pixels to the right at the rate of
    // 1/3 adds 10 degrees about y.
    m_fRotY -= static_cast<float>(dLeftX) * m_fRotRate;
    m_fRotX -= static_cast<float>(dLeftY) * m_fRotRate;
    m_nLeftX = m_nRightX = x;
    m_nLeftY = m_nRightY = y;
    return true;
  }
  if (m_bLeftDown) {
    m_fTransX -= m_fTransRate * static_cast<float>(dLeftX);
    // Window y grows downward, so moving up gives a positive difference and raises the scene.
    m_fTransZ += m_fTransRate * static_cast<float>(dLeftY);
    m_nLeftX = x;
    m_nLeftY = y;
    return true;
  }
  if (m_bRightDown) {
    m_fTransY += static_cast<float>(static_cast<double>(m_nRightY) - y) * m_fTransRate;
    m_nRightX = x;
    m_nRightY = y;
    return true;
  }
  return false;
}

CGratingViewState::KeyResult CGratingViewState::KeyDown(Key key, bool bShift) {
  KeyResult r;
  const float sign = bShift ? 1.0f : -1.0f;
  auto status = [&r](std::string s) {
    r.bStatus = true;
    r.strStatus = std::move(s);
  };
  switch (key) {
    case KEY_CLEAR:
      m_fRotRate += sign * 0.001f;
      // One press takes 0.02 to 0.019999, which the four digits of the status text still show as
      // 0.02.
      m_fTransRate += sign * 1e-6f;
      status((bShift ? "Increase" : "Decrease") + std::string(" rotation rate to ") +
             G(m_fRotRate) + ", and translation rate to " + G(m_fTransRate));
      r.bRedraw = true;
      break;
    case KEY_PAGE_UP:
      m_fTransRate += sign * 0.001f;
      status((bShift ? "Increase" : "Decrease") + std::string(" translation rate to ") +
             G(m_fTransRate));
      break;
    case KEY_HOME:
      ViewDefault();
      status("Reset viewing options to defaults");
      r.bRedraw = true;
      break;
    case KEY_LEFT:
      m_fTransX += sign * m_fTransRate;
      status("Translate along x to " + G(m_fTransX));
      r.bRedraw = true;
      break;
    case KEY_UP:
      m_fTransZ += sign * m_fTransRate;
      status("Translate along z to " + G(m_fTransZ));
      r.bRedraw = true;
      break;
    case KEY_RIGHT:
      m_fTransY += sign * m_fTransRate;
      status("Translate along y to " + G(m_fTransY));
      r.bRedraw = true;
      break;
    case KEY_DOWN:
      m_fTransZ -= sign * m_fTransRate;
      status("Translate along z to " + G(m_fTransZ));
      r.bRedraw = true;
      break;
    case KEY_ADD:
      // Without Shift the sign is -1, so both angles grow, by about 1.67 degrees at the default
      // rate.
      m_fRotZ -= sign * 5 * m_fRotRate;
      m_fRotX -= sign * 5 * m_fRotRate;
      r.bRedraw = true;
      break;
    case KEY_SUBTRACT:
      m_fRotY -= sign * 5 * m_fRotRate;
      m_fRotX -= sign * 5 * m_fRotRate;
      r.bRedraw = true;
      break;
  }
  return r;
}

CGratingViewState::Viewing CGratingViewState::GetViewing() const {
  return {m_fRotRate, m_fTransRate, m_fRotX, m_fRotY, m_fRotZ, m_fTransX, m_fTransY, m_fTransZ};
}

// The indices must match the order in GetViewing. The scale factors are not among the eight
// values, so the zoom survives.
void CGratingViewState::SetViewing(const Viewing& v) {
  m_fRotRate = ToFloat(v[0]);
  m_fTransRate = ToFloat(v[1]);
  m_fRotX = ToFloat(v[2]);
  m_fRotY = ToFloat(v[3]);
  m_fRotZ = ToFloat(v[4]);
  m_fTransX = ToFloat(v[5]);
  m_fTransY = ToFloat(v[6]);
  m_fTransZ = ToFloat(v[7]);
}
