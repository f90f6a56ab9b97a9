// The Tools menu's solver settings (method, precision, material gain, control
// parameters), shared by the views that run the 1-D solver: the Run, Listing/RUN and GA
// tabs. A view maps them onto itself with one call:
//
//   MapSolverSettingCommands(*this, this, [this] { return m_pDoc; },
//                            [this] { return GetParentFrame(); });
#pragma once

#include <functional>

class CCmdTarget;
class CMainFrame;
class CNimbrelV50Doc;
class QWidget;

namespace solversettings {

// Method 0 eigenvalues (AE), 1 Runge-Kutta (RK), 2 Bulirsch-Stoer (BS); the frame's
// status pane shows it.
void SetMethod(CNimbrelV50Doc& doc, CMainFrame* frame, int nMethod);
// The control-parameters dialog on the document's maximum thickness and relative error.
void EditControlParameters(QWidget* parent, CNimbrelV50Doc& doc);
// "Allow material GAIN": toggles the document's flag and the database's.
void ToggleMaterialGain(CNimbrelV50Doc& doc);
// Precision 0 64-bit, 1 128-bit, 2 256-bit.
void SetPrecision(CNimbrelV50Doc& doc, int nPrecision);

}  // namespace solversettings

// Maps the commands and their check marks onto target (a view's command map), for the
// document and frame the functions give (either may be null).
class CSolverSettingCommands {
 public:
  using DocFn = std::function<CNimbrelV50Doc*()>;
  using FrameFn = std::function<CMainFrame*()>;
  static void Map(CCmdTarget& target, QWidget* parent, DocFn doc, FrameFn frame);
};
