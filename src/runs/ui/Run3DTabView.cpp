/*
 * Runs a crossed-grating sweep from a form whose fields mirror the document's sweep settings.
 * FillForm carries values from the document to the members and edits; a field that loses the focus
 * goes back through UpdateData and CheckRunField into the document. The order count is different:
 * it is taken from the document once and then kept in m_iOrders. Whatever changes the size of a
 * run also refreshes the memory estimate. OnRun reads the form again, runs the sweep into the
 * document's results grid and brings the Run tab forward.
 */
#include "runs/ui/Run3DTabView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "kit/ui/Teardown.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/RunTabView.h"
#include "runs/ui/SolverSettingCommands.h"
#include "runs/ui/SweepForm.h"
#include "shell/ui/CommandIds.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"
#include "solver/MessagePump.h"

using sweep::RunField;

namespace {

// The enumerator values double as indices into m_edit, so the real fields must be numbered from 0
// in the order in which AddSweepRows returns their edits.
RunField FieldAt(int i) { return static_cast<RunField>(i); }
int IndexOf(RunField f) { return static_cast<int>(f); }

}  // namespace

void Register3DRunTab() {
  CTabRegistry::Register({CMainFrame::TAB_3D_RUN, "3D Run", [](CNimbrelV50Doc& doc) {
                            return Create3DRunTabView(&doc);
                          }});
}

QWidget* Create3DRunTabView(CNimbrelV50Doc* pDoc) {
  return new C3DRunTabView(pDoc);
}

C3DRunTabView::C3DRunTabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent), CTabView(nullptr, pDoc) {
  setObjectName(QStringLiteral("Run3DTabView"));
  BuildForm();
  CSolverSettingCommands::Map(*this, this, [this] { return GetDocument(); },
                              [this] { return GetParentFrame(); });
  // Has to come after Map, or the command would be mapped again.
  UnmapCommand(cmd::ID_ALLOW_GAIN);  // no material gain in a crossed-grating run
  for (int id : {cmd::ID_EDIT_CUT, cmd::ID_EDIT_COPY, cmd::ID_EDIT_PASTE})
    MapCommand(id, [this, id] {
      if (!m_bDestroying) sweepui::ClipboardCommand(this, id);
    });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { sweepui::OpenMaterialsEditor(this, *this); });
}

C3DRunTabView::~C3DRunTabView() {
  // No field check runs while the form is being taken down.
  m_bDestroying = true;
  // The child widgets are deleted by QWidget's destructor, when this class's members are already
  // gone, so their signals must be cut off here.
  kitui::DetachFromChildren(this);
}

void C3DRunTabView::BuildForm() {
  auto* outer = new QVBoxLayout(this);
  const sweepui::SweepRows rows = sweepui::AddSweepRows(outer, this, sweep::kCrossedVarCount);
  for (int v = 0; v < sweep::kCrossedVarCount; ++v) {
    m_checkVary[size_t(v)] = rows.vary[size_t(v)];
    // Connected to clicked, not toggled: setChecked in FillForm does not emit clicked, so showing
    // the document's flags does not come back as a user's change.
    connect(m_checkVary[size_t(v)], &QCheckBox::clicked, this, [this, v] { OnVary(v); });
  }
  for (size_t i = 0; i < rows.edits.size(); ++i) {
    m_edit[i] = rows.edits[i];
    connect(m_edit[i], &CEditR::killFocus, this, [this, i] { OnKillFocus(FieldAt(int(i))); });
  }

  const sweepui::OptionsRow row = sweepui::AddOptionsRow(outer, new QHBoxLayout, this, "Orders: ");
  m_editOrders = row.orders;
  m_checkWriteFields = row.writeFields;

  const sweepui::RunControls controls = sweepui::AddRunControls(outer, this);
  m_btnRun = controls.run;
  m_btnStop = controls.stop;
  m_ctlProgress = controls.progress;
  m_labelRequired = controls.required;
  m_labelOpen = controls.open;
  m_labelTotal = controls.total;
  outer->addStretch(1);

  connect(m_editOrders, &CEditR::killFocus, this, &C3DRunTabView::OnKillFocusOrders);
  // textEdited fires for the user's edits only; the setText in OnInitialUpdate does not reach
  // OnOrdersChanged.
  connect(m_editOrders, &QLineEdit::textEdited, this, &C3DRunTabView::OnOrdersChanged);
  connect(m_checkWriteFields, &QCheckBox::clicked, this, &C3DRunTabView::OnWriteFields);
  connect(m_btnRun, &QPushButton::clicked, this, &C3DRunTabView::OnRun);
  connect(m_btnStop, &QPushButton::clicked, this, &C3DRunTabView::OnStop);
}

// ---------------------------------------------------------------------------------
// Filling the form

void C3DRunTabView::OnInitialUpdate() {
  m_pDoc = GetDocument();
  m_ctlProgress->setRange(0, 100);
  m_strFieldFile = "default.txt";
  // A count from the document outside 0..kMaxOrders is pulled to the nearer limit. The tab keeps
  // its own copy from here on and does not write it back.
  if (m_pDoc) m_iOrders = std::clamp(m_pDoc->m_nOrders, 0, kMaxOrders);
  m_editOrders->setText(QString::fromStdString(sweep::FieldText(m_iOrders)));
  FillForm();
  m_bStop = 0;
}

void C3DRunTabView::OnActivateView(bool bActivate) {
  // Another tab may have changed the sweep settings: show the document's values again,
  // unless a field of this form holds typing not yet checked (the focus may come back
  // into the form with the tab). The order count stays the tab's.
  if (!bActivate || !m_pDoc || m_bRunning) return;
  auto* focus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // isModified tells the user's typing from text set by code: setText clears it, and so does
  // OnKillFocus once the value is checked and stored.
  if (focus && isAncestorOf(focus) && focus->isModified()) return;
  FillForm();
}

void C3DRunTabView::OnUpdate() {
  if (m_pDoc && !m_bRunning) FillForm();
}

void C3DRunTabView::FillForm() {
  if (!m_pDoc) return;
  for (int v = 0; v < sweep::kCrossedVarCount; ++v)
    m_checkVary[size_t(v)]->setChecked(*sweep::DocVaryFlag(*m_pDoc, v) != 0);
  for (int i = 0; i < sweep::kRealFieldCount; ++i) {
    const RunField f = FieldAt(i);
    *DoubleMember(f) = *sweep::DocDoubleField(*m_pDoc, f);
    SetEditText(f, sweep::FieldText(*DoubleMember(f)));
  }
  // Comes after the loops so that the estimate is shown together with the flags and values it
  // belongs to.
  ShowMemoryEstimate(m_iOrders);
}

void C3DRunTabView::SetEditText(RunField field, const std::string& text) {
  m_edit[size_t(IndexOf(field))]->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------------------------
// Field checks

bool C3DRunTabView::UpdateData() {
  std::vector<CEditR*> edits(m_edit.begin(), m_edit.end());
  // The orders edit goes last, so its index equals kRealFieldCount; this holds only while m_edit
  // has exactly that many entries.
  edits.push_back(m_editOrders);
  const int ordersAt = sweep::kRealFieldCount;
  // Orders are read into a local, so a count out of range, such as -1, is reported without
  // replacing m_iOrders. The real fields are written to their members as they are read, even if
  // the order check then returns false.
  int orders = m_iOrders;
  if (!sweepui::ReadEdits(
          edits, [ordersAt](int i) { return i == ordersAt; },
          [&](int i, double v) {
            if (i == ordersAt)
              orders = static_cast<int>(v);
            else
              *DoubleMember(FieldAt(i)) = v;
          }))
    return false;
  if (orders < 0 || orders > kMaxOrders) {
    kit::AfxMessageBox(kit::Format("Enter an integer between 0 and %d.", kMaxOrders),
                       kit::MB_OK | kit::MB_ICONEXCLAMATION);
    m_editOrders->setFocus(Qt::OtherFocusReason);
    m_editOrders->selectAll();
    return false;
  }
  m_iOrders = orders;
  return true;
}

// Reads the whole form, then checks only field f. A refused value is replaced by the verdict's own
// value and text, and it is this replacement that goes on to the member and the document.
void C3DRunTabView::OnKillFocus(RunField f) {
  if (m_bDestroying || !m_pDoc) return;
  if (!UpdateData()) return;
  double value = *DoubleMember(f);
  const sweep::FieldVerdict verdict = sweep::CheckRunField(f, value);
  if (!verdict.bAccepted) {
    kit::MessageBox(verdict.strMessage, verdict.strCaption, kit::MB_OK);
    value = verdict.dReplacement;
    SetEditText(f, verdict.strReplacementText);
  }
  // The two wavelengths are rewritten in one form with up to 12 significant digits, so 632.80
  // becomes 632.8. Only the text is changed here, not the value stored below.
  if (f == RunField::StartLambda || f == RunField::StopLambda)
    SetEditText(f, kit::FormatNumber("%1.12g", value));
  *DoubleMember(f) = value;
  m_edit[size_t(IndexOf(f))]->setModified(false);  // checked and stored
  double* target = sweep::DocDoubleField(*m_pDoc, f);
  // Comparing first keeps a mere visit to a field from marking the document as modified.
  if (*target != value) {
    *target = value;
    m_pDoc->SetModifiedFlag();
    ShowMemoryEstimate(m_iOrders);  // the number of points may have changed
  }
}

// The order count stays in this tab, so unlike OnKillFocus this neither writes to the document nor
// marks it modified.
void C3DRunTabView::OnKillFocusOrders() {
  if (m_bDestroying || !m_pDoc) return;
  if (!UpdateData()) return;
  m_editOrders->setModified(false);
  ShowMemoryEstimate(m_iOrders);
}

void C3DRunTabView::OnOrdersChanged() {
  // The estimate follows the typing; a text that is no order count yet is reported by
  // the field's check when the field is left.
  const std::optional<int> v = sweep::ParseIntField(m_editOrders->text().toStdString());
  // A count out of range leaves both m_iOrders and the estimate at the last valid value. Typing 12
  // gives the estimate for 1 and then for 12, if kMaxOrders allows it.
  if (v && *v >= 0 && *v <= kMaxOrders) {
    m_iOrders = *v;
    ShowMemoryEstimate(m_iOrders);
  }
}

void C3DRunTabView::ShowMemoryEstimate(int M) {
  sweepui::RunControls controls;
  controls.required = m_labelRequired;
  controls.open = m_labelOpen;
  controls.total = m_labelTotal;
  if (!m_pDoc) {
    sweepui::ShowMemory(controls, sweep::RequiredMemoryEstimateCrossed(M, 0));
    return;
  }
  // What a run started now takes: one point's memory times the points that run at once.
  sweep::RunOptions options;
  options.nFieldFileMode = m_nFieldFileMode;
  // The same choice of solver as in OnRun, so the estimate counts on the concurrency the run will
  // have. The temporary solver is made only to be asked for its limit.
  const int nMaxConcurrent =
      m_pSolver ? m_pSolver->MaxConcurrentPoints() : sweep::CSolverCrossed().MaxConcurrentPoints();
  sweepui::ShowMemory(controls,
                      sweep::PlanCrossedRunMemory(*m_pDoc, M, options, nMaxConcurrent).Total());
}

// ---------------------------------------------------------------------------------
// Options

void C3DRunTabView::OnVary(int v) {
  if (!m_pDoc) return;
  const int checked = m_checkVary[size_t(v)]->isChecked() ? 1 : 0;
  int* flag = sweep::DocVaryFlag(*m_pDoc, v);
  if (*flag != checked) {
    *flag = checked;
    m_pDoc->SetModifiedFlag();
    ShowMemoryEstimate(m_iOrders);
  }
}

void C3DRunTabView::OnWriteFields() {
  sweepui::RequestFieldFile(m_checkWriteFields, m_nFieldFileMode, m_strFieldFile);
  ShowMemoryEstimate(m_iOrders);  // a field file keeps a run on one thread
}

// ---------------------------------------------------------------------------------
// The run

void C3DRunTabView::OnRun() {
  if (m_bRunning || CActiveRun::Count() > 0 || !m_pDoc || m_bDestroying) return;
  // The order count comes from its field; a field that holds no number stops the run
  // before it starts.
  if (!UpdateData()) return;
  m_bRunning = true;
  // Held in an optional so that reset() can end the active-run mark before the results are fitted
  // and the tab changes; an early exit still releases it.
  std::optional<CActiveRun> active(std::in_place);
  m_bStop = 0;
  CNimbrelV50Doc* pDoc = m_pDoc;
  sweep::RunOptions options;
  options.nFieldFileMode = m_nFieldFileMode;
  options.strFieldFile = m_strFieldFile;
  sweep::CSolverCrossed realSolver;
  sweep::ISweepSolverCrossed& solver = m_pSolver ? *m_pSolver : realSolver;
  // The count is fixed for the whole run, whatever happens to m_iOrders meanwhile.
  const int M = m_iOrders;
  if (!sweepui::RunSweep(this, *this, m_btnStop, m_ctlProgress, m_bStop, [this] { OnStop(); },
                         true, [&](const sweep::RunHooks& hooks) {
                           sweep::CRunSweep3D run(*pDoc, ResultsGridOf(*pDoc), solver);
                           m_lastRun = run.Run(M, options, hooks);
                         }))
    m_lastRun.outcome = sweep::RunOutcome::Failed;
  // Takes over the mode as the run left it in options. When it is 0 the box is cleared to match,
  // and as setChecked emits no clicked, OnWriteFields is not called.
  m_nFieldFileMode = options.nFieldFileMode;
  if (m_nFieldFileMode == 0) m_checkWriteFields->setChecked(false);
  m_bRunning = false;
  active.reset();
  ShowMemoryEstimate(m_iOrders);  // the open memory, and the field-file request, as now
  // A refused run leaves the user on this tab. Any other outcome, Failed included, goes on to fit
  // the columns and show the Run tab.
  if (m_lastRun.outcome == sweep::RunOutcome::Refused) return;
  ResultsGridOf(*pDoc).FitColumnsToText();
  if (ITabHost* host = GetTabHost()) host->BringTabForward(CMainFrame::TAB_RUN);
}

// The solver's stop request is raised only while this tab runs, so it is not left behind for some
// other run. m_bStop may be set at any time, as OnRun clears it before starting.
void C3DRunTabView::OnStop() {
  m_bStop = 1;
  if (m_bRunning) SetSolverStopRequested(true);
}
