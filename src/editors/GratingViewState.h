// How the 3-D grating view is turned, moved and scaled: the view parameters (single
// precision), the mouse drags, the keys and the menu commands, without a window.
//
// Mouse: a press of either button remembers its position; a release of either button
// ends both drags. Moving with both buttons held turns the scene about y and x, with
// the left button only moves it along x and z, with the right button only along y.
//
// Keys (Shift reverses the direction; the status text shows the new values):
//   Clear (keypad 5)  rotation rate -/+ 0.001 and translation rate -/+ 1e-6
//   Page Up           translation rate -/+ 0.001 (no redraw)
//   Home              the default view, Shift or not
//   Left, Right, Up   translation along x, y, z -/+ the translation rate
//   Down              translation along z +/- the translation rate
//   keypad +          rotation about z and about x + 5 rotation rates (- with Shift)
//   keypad -          rotation about y and about x + 5 rotation rates (- with Shift)
// The rates are not kept above 0: keys can drive them below.
#pragma once

#include <array>
#include <string>

class CGratingViewState {
 public:
  enum Key { KEY_CLEAR, KEY_PAGE_UP, KEY_HOME, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN,
             KEY_ADD, KEY_SUBTRACT };

  struct KeyResult {
    bool bRedraw = false;
    bool bStatus = false;    // whether the key shows a status text
    std::string strStatus;
  };

  // The eight values of the viewing-model dialog, in its order: rotation rate,
  // translation rate, rotations about x, y, z and translations along x, y, z.
  using Viewing = std::array<double, 8>;

  // Rotation, translation, scale and rates as a new view opens (rotation about x -63).
  CGratingViewState() = default;

  // The default view of Home and "View Default" (rotation about x -64).
  void ViewDefault();
  void ZoomIn();   // the three scale factors times 1.1
  void ZoomOut();  // divided by 1.1

  void ButtonDown(bool bLeft, int x, int y);
  void ButtonUp();
  // True when the view changed (a button is held).
  bool MouseMove(int x, int y);

  KeyResult KeyDown(Key key, bool bShift);

  Viewing GetViewing() const;
  // Takes the values back in single precision (beyond its range: infinite).
  void SetViewing(const Viewing& v);

  float m_fRotX = -63.0f, m_fRotY = 0.0f, m_fRotZ = 0.0f;
  float m_fTransX = 0.0f, m_fTransY = 0.0f, m_fTransZ = -14.0f;
  float m_fScaleX = 1.0f, m_fScaleY = 1.0f, m_fScaleZ = 1.0f;
  float m_fRotRate = 1.0f / 3.0f;  // degrees per pixel
  float m_fTransRate = 0.02f;      // units per pixel
  bool m_bLeftDown = false, m_bRightDown = false;
  int m_nLeftX = 0, m_nLeftY = 0;
  int m_nRightX = 0, m_nRightY = 0;
};
