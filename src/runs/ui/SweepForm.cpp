/*
 * Builds the form pieces shared by the sweep tabs and connects a running sweep to them. The Add
 * functions create the widgets and return structs of plain pointers; the Qt parents own the
 * widgets, so the structs are valid only while the form exists. ReadEdits hands the typed values
 * to the caller, which keeps them. RunSweep runs the sweep on the calling thread, where its pump
 * hook lets a STOP click be handled between computations and its stop hook then sees the changed
 * flag.
 */
#include "runs/ui/SweepForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "kit/services/Services.h"
#include "kit/ui/EditR.h"
#include "kit/ui/GridView.h"
#include "materials/Materials.h"
#include "materials/ui/MaterialPicker.h"
#include "runs/sweep/CallData1D.h"
#include "runs/ui/RunTabView.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"

namespace sweepui {

// Captions and box names share one index, the variable's number in the sweep, so a new variable
// needs an entry at the same place in both.
const char* const kVaryCaptions[sweep::kVarCount] = {
    "Wavelength", "Theta", "Phi", "Alpha", "Beta", "Total Depth", "X Period", "Orders"};
const char* const kVaryNames[sweep::kVarCount] = {
    "checkVaryLambda", "checkVaryTheta",  "checkVaryPhi",    "checkVaryAlpha",
    "checkVaryBeta",   "checkVaryTDepth", "checkVaryPeriod", "checkVaryOrders"};
// Three names per variable, then "editOrders" last. Entry 3 * v + c belongs to variable v and
// column c: Total Depth is variable 5, so its Stop edit is entry 16, "editStopTDepth".
const char* const kFieldNames[sweep::kRunFieldCount] = {
    "editStartLambda", "editStopLambda", "editIncLambda", "editStartTheta",  "editStopTheta",
    "editIncTheta",    "editStartPhi",   "editStopPhi",   "editIncPhi",      "editStartAlpha",
    "editStopAlpha",   "editIncAlpha",   "editStartBeta", "editStopBeta",    "editIncBeta",
    "editStartTDepth", "editStopTDepth", "editIncTDepth", "editStartPeriod", "editStopPeriod",
    "editIncPeriod",   "editStartOrder", "editStopOrder", "editIncOrder",    "editOrders"};

SweepRows AddSweepRows(QBoxLayout* outer, QWidget* parent, int nVars) {
  SweepRows rows;
  auto* sweeps = new QGroupBox(QStringLiteral("Sweep"), parent);
  rows.grid = new QGridLayout(sweeps);
  const char* headings[] = {"Start", "Stop", "Inc"};
  for (int c = 0; c < 3; ++c) {
    auto* label = new QLabel(QString::fromLatin1(headings[c]), sweeps);
    label->setAlignment(Qt::AlignCenter);
    rows.grid->addWidget(label, 0, c + 1);
  }
  // nVars must not exceed sweep::kVarCount, because v indexes the caption and name tables. A
  // smaller count leaves out the last variables.
  for (int v = 0; v < nVars; ++v) {
    auto* box = new QCheckBox(QString::fromLatin1(kVaryCaptions[v]), sweeps);
    box->setObjectName(QString::fromLatin1(kVaryNames[v]));
    rows.grid->addWidget(box, v + 1, 0);
    rows.vary.push_back(box);
    for (int c = 0; c < 3; ++c) {
      // The edits are appended in this same order, so i is also the edit's position in rows.edits.
      const int i = 3 * v + c;
      auto* edit = new CEditR(sweeps);
      edit->setObjectName(QString::fromLatin1(kFieldNames[i]));
      edit->setMinimumWidth(90);
      edit->setMaximumWidth(140);
      rows.edits.push_back(edit);
      rows.grid->addWidget(edit, v + 1, c + 1);
    }
  }
  // Column 4 is left empty here, and column 5 takes the spare width, which keeps the rows together
  // at the left.
  rows.grid->setColumnStretch(5, 1);
  outer->addWidget(sweeps);
  return rows;
}

OptionsRow AddOptionsRow(QBoxLayout* outer, QBoxLayout* options, QWidget* parent,
                         const char* ordersCaption) {
  OptionsRow row;
  options->addWidget(new QLabel(QString::fromLatin1(ordersCaption), parent));
  row.orders = new CEditR(parent);
  row.orders->setObjectName(QStringLiteral("editOrders"));
  row.orders->setMaximumWidth(90);
  options->addWidget(row.orders);
  options->addSpacing(20);
  row.writeFields = new QCheckBox(QStringLiteral("Write Fields to File"), parent);
  row.writeFields->setObjectName(QStringLiteral("checkWriteFields"));
  options->addWidget(row.writeFields);
  options->addStretch(1);
  // The outer layout takes ownership of options here, so the caller must pass a layout that has no
  // parent yet and must not delete it afterwards.
  outer->addLayout(options);
  return row;
}

RunControls AddRunControls(QBoxLayout* outer, QWidget* parent) {
  RunControls rc;
  auto* run = new QGroupBox(QStringLiteral("Diffraction Efficiencies"), parent);
  auto* runLayout = new QHBoxLayout(run);
  rc.run = new QPushButton(QStringLiteral("RUN"), run);
  rc.run->setObjectName(QStringLiteral("btnRun"));
  rc.stop = new QPushButton(QStringLiteral("STOP"), run);
  rc.stop->setObjectName(QStringLiteral("btnStop"));
  // Clicking STOP leaves the keyboard focus where it is: no field check runs mid-run.
  rc.stop->setFocusPolicy(Qt::NoFocus);
  rc.progress = new QProgressBar(run);
  rc.progress->setObjectName(QStringLiteral("progress"));
  rc.progress->setRange(0, 100);
  rc.progress->setValue(0);
  rc.progress->setFormat(QString());
  runLayout->addWidget(rc.run);
  runLayout->addWidget(rc.stop);
  runLayout->addWidget(rc.progress, 1);
  outer->addWidget(run);

  auto* memory = new QGridLayout;
  // Each caption is paired with the address of a member of rc, so the loop below fills the struct
  // itself. The three labels are null until it has run, which is why their object names are set
  // after it.
  const std::pair<const char*, QLabel**> statics[] = {{"Required memory:", &rc.required},
                                                      {"Open memory:", &rc.open},
                                                      {"Total (physical) memory:", &rc.total}};
  int row = 0;
  for (const auto& [text, label] : statics) {
    memory->addWidget(new QLabel(QString::fromLatin1(text), parent), row, 0);
    *label = new QLabel(parent);
    (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*label)->setMinimumWidth(140);
    memory->addWidget(*label, row, 1);
    memory->addWidget(new QLabel(QStringLiteral("bytes"), parent), row, 2);
    ++row;
  }
  rc.required->setObjectName(QStringLiteral("labelRequiredMemory"));
  rc.open->setObjectName(QStringLiteral("labelOpenMemory"));
  rc.total->setObjectName(QStringLiteral("labelTotalMemory"));
  memory->setColumnStretch(3, 1);
  outer->addLayout(memory);
  return rc;
}

// A negative percentage means no run to show: the bar goes to its minimum and the caption is
// emptied. This differs from 0, which shows "0%".
void SetProgress(QProgressBar* bar, int nPercent) {
  if (nPercent < 0) {
    bar->setValue(bar->minimum());
    bar->setFormat(QString());
    return;
  }
  bar->setValue(nPercent);
  bar->setFormat(QString::number(nPercent) + QLatin1Char('%'));
}

// The open and total figures are asked from the system at each call, so the open memory is that of
// the moment and not of the form's creation.
void ShowMemory(const RunControls& c, __int128 required) {
  c.required->setText(QString::fromStdString(sweep::FormatBytes(required)));
  c.open->setText(QString::fromStdString(sweep::FormatBytes(sweep::AvailablePhysicalMemory())));
  c.total->setText(QString::fromStdString(sweep::FormatBytes(sweep::TotalPhysicalMemory())));
}

// Reads in order and stops at the first text that does not parse. The edits before it have already
// gone through store by then, so after false the caller holds a mix of new and old values.
bool ReadEdits(const std::vector<CEditR*>& edits, const std::function<bool(int)>& isInt,
               const std::function<void(int, double)>& store) {
  for (int i = 0; i < static_cast<int>(edits.size()); ++i) {
    CEditR* edit = edits[static_cast<std::size_t>(i)];
    const std::string text = edit->text().toStdString();
    std::optional<double> value;
    if (isInt(i)) {
      // An integer field is passed on as a double, which holds every 32-bit int exactly, so the
      // caller can convert it back without loss.
      if (const std::optional<int> v = sweep::ParseIntField(text)) value = *v;
    } else {
      value = sweep::ParseDoubleField(text);
    }
    if (!value) {
      kit::AfxMessageBox(isInt(i) ? sweep::kEnterAnInteger : sweep::kEnterANumber,
                         kit::MB_OK | kit::MB_ICONEXCLAMATION);
      // The message box has closed by now, so the focus set here stays on the edit, and with the
      // text selected the next key typed replaces it.
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
      return false;
    }
    store(i, *value);
  }
  return true;
}

void RequestFieldFile(QCheckBox* box, int& nMode, std::string& strFile) {
  if (!box->isChecked()) {
    // Unchecking the box withdraws the request.
    nMode = 0;
    strFile = "default.txt";
    return;
  }
  // The request is entered before the file dialog opens; Cancel takes it back below.
  nMode = 2;
  const std::optional<std::string> path = kit::GetSaveFileName(
      "Fields (*.txt)|*.txt|all (*.*)|*.*|", "txt", "", "Save Complex E-fields",
      kit::OFN_HIDEREADONLY);
  if (path) {
    strFile = *path;
    return;
  }
  strFile = "default.txt";
  nMode = 0;
  // setChecked emits toggled but not clicked, so a handler connected to clicked is not entered a
  // second time.
  box->setChecked(false);
}

// Acts only when the focus is in a line edit inside view. With the focus elsewhere, for example in
// another tab's field, the command does nothing.
void ClipboardCommand(QWidget* view, int nID) {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!edit || !view->isAncestorOf(edit)) return;
  if (nID == cmd::ID_EDIT_CUT) edit->cut();
  if (nID == cmd::ID_EDIT_COPY) edit->copy();
  if (nID == cmd::ID_EDIT_PASTE) edit->paste();
  // Away and back: the field's check runs as if it had been left.
  view->setFocusPolicy(Qt::StrongFocus);
  view->setFocus(Qt::OtherFocusReason);
  // The focus returns so the user can go on typing, unless the edit has been disabled.
  if (edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
}

// The frame writes the materials only when the editor reports true; otherwise, or when the tab has
// no frame, nothing is written.
void OpenMaterialsEditor(QWidget* parent, CTabView& tab) {
  if (!RunMaterialsEditor(parent, tab.GetDocument())) return;
  if (CMainFrame* frame = tab.GetParentFrame()) frame->WriteMaterials();
}

std::unique_ptr<CRunGuard> MakeRunGuard(QWidget* view, CTabView& tab, QPushButton* stop,
                                        const std::function<void()>& requestStop) {
  // The user may look at the other tabs and the results grid while the run fills it.
  std::vector<QWidget*> browse;
  // Without a host the list stays empty, and STOP is then the only widget the guard leaves usable.
  if (const ITabHost* host = tab.GetTabHost()) browse = host->RunBrowseWidgets();
  return std::make_unique<CRunGuard>(view->window(), stop, browse, requestStop);
}

// The caller must clear bStop before the call: it is not reset here, and a value left from an
// earlier STOP would end the new run at its first test. With bGuard false the caller must already
// hold a guard on the window, as the pump lets other events in.
bool RunSweep(QWidget* view, CTabView& tab, QPushButton* stop, QProgressBar* progress,
              int& bStop, const std::function<void()>& requestStop, bool bGuard,
              const std::function<void(const sweep::RunHooks&)>& run) {
  // The run drains the event queue, which could destroy the frame, so it is held by a QPointer
  // that turns null and is tested before each use.
  QPointer<CMainFrame> frame = tab.GetParentFrame();
  std::unique_ptr<CRunGuard> guard =
      bGuard ? MakeRunGuard(view, tab, stop, requestStop) : nullptr;
  sweep::RunHooks hooks;
  // The flag is captured by reference, so a STOP handled inside pump is seen at the next test. A
  // copy would keep its starting value for the whole run.
  hooks.stopRequested = [&bStop] { return bStop != 0; };
  hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  hooks.progress = [progress](int p) { SetProgress(progress, p); };
  // An empty text from the sweep stands for the idle message.
  hooks.status = [frame](const std::string& text) {
    if (frame) frame->SetMessageText(text.empty() ? std::string(CMainFrame::kIdleMessage) : text);
  };
  const bool ok = kit::RunCommand([&] { run(hooks); });
  // Set again here because an exception can leave run before the sweep sends its closing status.
  // The guard is released after this, when the function returns.
  if (frame) frame->SetMessageText(CMainFrame::kIdleMessage);
  return ok;
}

}  // namespace sweepui
