/*
 * Applies the Tools menu's solver settings to a document and wires the menu commands to those
 * actions. Map stores one handler per command, plus a check-mark updater where the setting has a
 * mark, in the view's command map. Each handler asks the doc function for the document when it
 * runs, so a command acts on the current document and does nothing when there is none. The check
 * marks are read back from the document, which is the one place the menu state lives.
 */
#include "runs/ui/SolverSettingCommands.h"

#include <QDialog>

#include "materials/Materials.h"
#include "runs/ui/ControlParamsDialog.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CmdTarget.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"

namespace solversettings {

// The range test comes first because nMethod also indexes kPane. A number outside 0 to 2 leaves
// both the document and the pane as they were; 1 stores 1 and shows "RK".
void SetMethod(CNimbrelV50Doc& doc, CMainFrame* frame, int nMethod) {
  static const char* const kPane[] = {"AE", "RK", "BS"};
  if (nMethod < 0 || nMethod > 2) return;
  doc.m_nMethod = nMethod;
  if (frame) frame->SetMethodPane(kPane[nMethod]);
}

void EditControlParameters(QWidget* parent, CNimbrelV50Doc& doc) {
  // The dialog works on copies of the two values, so anything but OK leaves the document
  // untouched.
  CCntlParams dlg(parent);
  dlg.m_dMaxThickness = doc.m_dMaxThickness;
  dlg.m_dRelError = doc.m_dRelError;
  if (dlg.exec() != QDialog::Accepted) return;
  doc.m_dMaxThickness = dlg.m_dMaxThickness;
  doc.m_dRelError = dlg.m_dRelError;
}

void ToggleMaterialGain(CNimbrelV50Doc& doc) {
  doc.m_bAllowGain = ~doc.m_bAllowGain;
  // The materials database keeps its own copy of the flag, while the menu's check mark reads the
  // document's; both must change together.
  g_materials.m_bAllowGain = doc.m_bAllowGain;
}

void SetPrecision(CNimbrelV50Doc& doc, int nPrecision) { doc.m_nPrecision = nPrecision; }

}  // namespace solversettings

namespace {

// CCmdTarget's map is for its derived classes; this opens it to the helper.
struct CmdMapAccess : CCmdTarget {
  // C++ lets a derived class form a pointer to a protected base member only through its own name.
  // The pointer's type still belongs to CCmdTarget, so it can be called on any target, not just on
  // a CmdMapAccess.
  static void Command(CCmdTarget& t, int id, std::function<void()> f) {
    (t.*(&CmdMapAccess::MapCommand))(id, std::move(f));
  }
  static void Update(CCmdTarget& t, int id, std::function<void(CCmdUI&)> f) {
    (t.*(&CmdMapAccess::MapUpdate))(id, std::move(f));
  }
};

}  // namespace

// The handlers hold copies of doc and frame but only the bare parent pointer, so parent must live
// as long as the mapped commands. An empty frame function is allowed; an empty doc function is
// not, as calling it throws.
void CSolverSettingCommands::Map(CCmdTarget& target, QWidget* parent, DocFn doc, FrameFn frame) {
  using namespace solversettings;
  // The position in this list is the method number that gets stored, so its order must match kPane
  // in SetMethod.
  const int methods[] = {cmd::ID_METHOD_AE, cmd::ID_METHOD_RK, cmd::ID_METHOD_BS};
  for (int i = 0; i < 3; ++i) {
    CmdMapAccess::Command(target, methods[i], [doc, frame, i] {
      if (CNimbrelV50Doc* d = doc()) SetMethod(*d, frame ? frame() : nullptr, i);
    });
    CmdMapAccess::Update(target, methods[i], [doc, i](CCmdUI& ui) {
      CNimbrelV50Doc* d = doc();
      ui.SetCheck(d && d->m_nMethod == i);
    });
  }
  CmdMapAccess::Command(target, cmd::ID_CONTROL_PARAMETERS, [doc, parent] {
    if (CNimbrelV50Doc* d = doc()) EditControlParameters(parent, *d);
  });
  CmdMapAccess::Command(target, cmd::ID_ALLOW_GAIN, [doc] {
    if (CNimbrelV50Doc* d = doc()) ToggleMaterialGain(*d);
  });
  CmdMapAccess::Update(target, cmd::ID_ALLOW_GAIN, [doc](CCmdUI& ui) {
    CNimbrelV50Doc* d = doc();
    ui.SetCheck(d && d->m_bAllowGain != 0);
  });
  // Here too the position is the stored value: ID_RUN_256BIT stores 2. SetPrecision tests no
  // range, so this list is what keeps menu choices within 0 to 2.
  const int precisions[] = {cmd::ID_RUN_64BIT, cmd::ID_RUN_128BIT, cmd::ID_RUN_256BIT};
  for (int i = 0; i < 3; ++i) {
    CmdMapAccess::Command(target, precisions[i], [doc, i] {
      if (CNimbrelV50Doc* d = doc()) SetPrecision(*d, i);
    });
    CmdMapAccess::Update(target, precisions[i], [doc, i](CCmdUI& ui) {
      CNimbrelV50Doc* d = doc();
      ui.SetCheck(d && d->m_nPrecision == i);
    });
  }
}
