/*
 * Drives the Run tab: it edits the document's sweep settings, runs the sweep into the results grid
 * and steers the two-pass TracePro export. A field's value goes from its edit to a member in
 * UpdateData, is checked in OnKillFocus and is then stored in the document, which is what the run
 * reads; FillForm carries the values back. A run drains the event queue, so CRunGuard holds the
 * window meanwhile: it disables the input controls, filters input events and puts off a close
 * until it is destroyed. The export posts OnRun once for each pass and keeps one guard from set-up
 * to end, and that guard's existence marks an export in progress. g_nActiveRuns is shared by all
 * the documents of the process and keeps a second run from starting inside the first.
 */
#include "runs/ui/RunTabView.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/Teardown.h"
#include "materials/Materials.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/CallData1D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/ui/ControlParamsDialog.h"
#include "kit/ui/GridView.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/SolverSettingCommands.h"
#include "runs/ui/SweepForm.h"
#include "runs/ui/TraceProDialog.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/ParameterMath.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"
#include "materials/ui/MaterialPicker.h"
#include "solver/MessagePump.h"

using sweep::RunField;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The sweep variables shown in display units (the unit label stands beside them).
constexpr std::array<int, 3> kLengthVars = {sweep::kLambda, sweep::kTDepth, sweep::kPeriod};

// Runs in progress in this process: a run drains the event queue, through which RUN
// on another document's frame could start a second run inside the first.
int g_nActiveRuns = 0;

// m_edit is indexed by the numeric value of RunField, so these two casts tie a position in the
// array to its field. Reordering the enum moves the fields to other edits.
RunField FieldAt(int i) { return static_cast<RunField>(i); }
int IndexOf(RunField f) { return static_cast<int>(f); }

// Lists the event types a run may hold back. Types not listed, such as paint, timer and focus
// events, pass the guard's filter, so the window keeps drawing and the progress bar keeps moving.
// Close is absent because eventFilter handles it before it asks here.
bool IsInputEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// The guard of a run

CRunGuard::CRunGuard(QWidget* window, QWidget* stopButton, std::vector<QWidget*> browse,
                     std::function<void()> requestStop)
    : m_window(window), m_stop(stopButton), m_requestStop(std::move(requestStop)) {
  // Null entries are dropped and the rest are held as QPointers, so a browse widget destroyed
  // during the run just stops matching.
  for (QWidget* w : browse)
    if (w) m_browse.emplace_back(w);
  // The checks are suspended before anything is disabled: disabling the edit that has the focus
  // takes the focus away from it, which would otherwise count as leaving the field and start its
  // check.
  if (m_window) CEditR::SuspendChecks(m_window, true);
  DisableInert();
  qApp->installEventFilter(this);
}

// Collects the menu bar, the tool bars and the free-standing input widgets of the window, then
// disables those that are enabled and lie outside the Stop button and the browse widgets. The bars
// come first in the list, so whatever sits inside them is switched off and on again through its
// bar.
void CRunGuard::DisableInert() {
  if (!m_window) return;
  const auto allowed = [this](const QWidget* w) {
    const auto covers = [w](const QPointer<QWidget>& b) { return b && (b == w || b->isAncestorOf(w)); };
    return covers(m_stop) || std::any_of(m_browse.begin(), m_browse.end(), covers);
  };
  std::vector<QWidget*> inert;
  if (auto* main = qobject_cast<QMainWindow*>(m_window.data()))
    if (QWidget* menus = main->menuWidget()) inert.push_back(menus);
  for (QToolBar* bar : m_window->findChildren<QToolBar*>()) inert.push_back(bar);
  for (QWidget* w : m_window->findChildren<QWidget*>()) {
    const bool input = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                       qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                       qobject_cast<QAbstractSlider*>(w) || qobject_cast<QListWidget*>(w);
    if (!input || allowed(w)) continue;
    // The menus' and bars' own buttons follow their actions; a combo box's or spin box's
    // line edit follows its box.
    bool inContainer = false;
    for (QWidget* p = w->parentWidget(); p && p != m_window; p = p->parentWidget())
      if (qobject_cast<QToolBar*>(p) || qobject_cast<QMenuBar*>(p) || qobject_cast<QComboBox*>(p) ||
          qobject_cast<QAbstractSpinBox*>(p))
        inContainer = true;
    if (!inContainer) inert.push_back(w);
  }
  for (QWidget* w : inert) {
    // A widget that is already disabled is not recorded, so EnableInert does not switch on
    // something that was off before the run. The same test skips a child whose parent was disabled
    // a moment earlier; it comes back with the parent.
    if (!w->isEnabled() || allowed(w)) continue;
    w->setEnabled(false);
    m_disabled.emplace_back(w);
  }
}

// Undoes exactly what DisableInert recorded. The entries are QPointers because a widget may be
// destroyed while the run drains events.
void CRunGuard::EnableInert() {
  for (const QPointer<QWidget>& w : m_disabled)
    if (w) w->setEnabled(true);
  m_disabled.clear();
}

// The count follows the object's lifetime, so it falls again on every way out of the scope.
// CRunTabView::OnRun counts its own runs on the same variable by hand.
CActiveRun::CActiveRun() { ++g_nActiveRuns; }
CActiveRun::~CActiveRun() { --g_nActiveRuns; }
int CActiveRun::Count() { return g_nActiveRuns; }

// Takes the guard down in the reverse order of its construction: the filter goes first, then the
// widgets are enabled, and the field checks resume last, so that enabling cannot set one off.
CRunGuard::~CRunGuard() {
  qApp->removeEventFilter(this);
  EnableInert();
  if (!m_window) return;
  CEditR::SuspendChecks(m_window, false);
  if (m_bCloseRequested) {
    // The close that was put off is posted, not called, because the guard dies deep inside the
    // run's own calls; the window closes once control is back in the event loop. The pending mark
    // is cleared first, and with the window as the timer's context nothing is called if it is
    // destroyed earlier.
    QPointer<QWidget> window = m_window;
    QTimer::singleShot(0, window, [window] {
      if (!window) return;
      window->setProperty(CMainFrame::kClosePendingProperty, QVariant());
      window->close();
    });
  }
}

void CRunGuard::OnCloseRequest() {
  // One question at a time; once the user agreed, the window closes after the run.
  if (m_bAsking || m_bCloseRequested) return;
  // The question runs its own event loop, through which another Close event can arrive; this flag
  // makes that second request return at once. After a "No" both flags are false, so a later close
  // asks again.
  m_bAsking = true;
  const int answer = kit::AfxMessageBox(kCloseQuestion, kit::MB_YESNO | kit::MB_ICONQUESTION);
  m_bAsking = false;
  if (answer != kit::IDYES) return;
  // Agreeing does not close the window here. It marks the window, asks the run to stop and leaves
  // the closing to the destructor.
  m_bCloseRequested = true;
  if (m_window) m_window->setProperty(CMainFrame::kClosePendingProperty, true);
  if (m_requestStop) m_requestStop();
}

// Decides which input still reaches the browse widgets during a run: single clicks, the wheel and
// the plain navigation keys. A double click falls to the default and is refused, as are typing and
// the context menu.
bool CRunGuard::MayBrowse(QWidget* widget, QEvent* event) const {
  const bool inside = std::any_of(m_browse.begin(), m_browse.end(), [widget](const QPointer<QWidget>& b) {
    return b && (b == widget || b->isAncestorOf(widget));
  });
  if (!inside) return false;
  // Header drags resize columns of the grid: no.
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (qobject_cast<QHeaderView*>(w)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel: return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Shift is let through so a selection can be extended, and the keypad flag because it can
      // accompany arrow and paging keys. Shift+Down therefore passes, while Ctrl+Home is refused
      // before its key is looked at.
      if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
      switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: return true;
        default: return false;
      }
    }
    default: return false;
  }
}

// Returning true swallows the event. The order matters: Close is answered first, events that are
// not input pass next, then the target widget is found and compared with the guarded window, and
// only then are the Stop button and the browse widgets let through.
bool CRunGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!m_window) return false;
  if (watched == m_window && event->type() == QEvent::Close) {
    event->ignore();
    OnCloseRequest();
    return true;
  }
  if (!IsInputEvent(event->type())) return false;
  QWidget* widget = qobject_cast<QWidget*>(watched);
  if (!widget) {
    // Shortcuts of the window's actions.
    if (auto* action = qobject_cast<QAction*>(watched))
      if (auto* owner = qobject_cast<QWidget*>(action->parent())) widget = owner;
  }
  // A dialog is a window of its own, so its events pass here. That is what keeps the close
  // question and the message boxes answerable while the main window is held.
  if (!widget || widget->window() != m_window) return false;
  // The Stop button and its children receive mouse and key events. A Shortcut event is left out of
  // this exception and goes on to MayBrowse, which refuses that type.
  if (m_stop && (widget == m_stop || m_stop->isAncestorOf(widget)) &&
      event->type() != QEvent::Shortcut)
    return false;
  return !MayBrowse(widget, event);
}

// ---------------------------------------------------------------------------------
// Construction

void RegisterRunTab() {
  CTabRegistry::Register({CMainFrame::TAB_RUN, "Run", [](CNimbrelV50Doc& doc) {
                            return CreateRunTabView(&doc);
                          }});
}

QWidget* CreateRunTabView(CNimbrelV50Doc* pDoc) {
  return new CRunTabView(pDoc);
}

CRunTabView::CRunTabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent), CTabView(nullptr, pDoc) {
  setObjectName(QStringLiteral("RunTabView"));
  BuildForm();
  MapCommands();
}

CRunTabView::~CRunTabView() {
  // No field check runs while the form is being taken down.
  m_bDestroying = true;
  kitui::DetachFromChildren(this);
}

void CRunTabView::BuildForm() {
  auto* outer = new QVBoxLayout(this);

  sweepui::SweepRows rows = sweepui::AddSweepRows(outer, this, sweep::kVarCount);
  for (int v = 0; v < sweep::kVarCount; ++v) {
    m_checkVary[size_t(v)] = rows.vary[size_t(v)];
    // clicked is emitted for the user's action but not for setChecked. FillForm and ClearLittrow
    // can therefore set the boxes without running the handlers, which would write to the document
    // or show messages.
    connect(m_checkVary[size_t(v)], &QCheckBox::clicked, this, [this, v] { OnVary(v); });
  }
  for (std::size_t i = 0; i < rows.edits.size(); ++i) m_edit[i] = rows.edits[i];
  // Lengths are shown in the document's display units: the unit stands beside them.
  QWidget* sweeps = rows.grid->parentWidget();
  for (size_t u = 0; u < kLengthVars.size(); ++u) {
    m_labelUnits[u] = new QLabel(sweeps);
    m_labelUnits[u]->setObjectName(QStringLiteral("labelUnits%1").arg(kLengthVars[u]));
    // The label of variable v goes into grid row v + 1, so variable 0 would be in row 1; row 0
    // gets no unit label.
    rows.grid->addWidget(m_labelUnits[u], kLengthVars[u] + 1, 4);
  }

  auto* options = new QHBoxLayout;
  m_checkLittrow = new QCheckBox(QStringLiteral("1st order Littrow constraint (couples theta)"), this);
  m_checkLittrow->setObjectName(QStringLiteral("checkLittrow"));
  options->addWidget(m_checkLittrow);
  options->addSpacing(20);
  const sweepui::OptionsRow optionsRow = sweepui::AddOptionsRow(outer, options, this, "ORDERS:");
  const int orders = IndexOf(RunField::Orders);
  // The order count's edit comes from the options row, not from the sweep rows, and fills its own
  // slot of m_edit. Both sources must be in place before the connect loop below, which visits
  // every field index.
  m_edit[size_t(orders)] = optionsRow.orders;
  m_checkWriteFields = optionsRow.writeFields;

  const sweepui::RunControls controls = sweepui::AddRunControls(outer, this);
  m_btnRun = controls.run;
  m_btnStop = controls.stop;
  m_ctlProgress = controls.progress;
  m_labelRequired = controls.required;
  m_labelOpen = controls.open;
  m_labelTotal = controls.total;
  outer->addStretch(1);

  for (int i = 0; i < sweep::kRunFieldCount; ++i)
    connect(m_edit[size_t(i)], &CEditR::killFocus, this, [this, i] { OnKillFocus(FieldAt(i)); });
  // textEdited follows the user's typing only. The setText calls of FillForm and OnKillFocus do
  // not emit it, so they cannot bring up the message for a bad text.
  connect(m_edit[size_t(orders)], &QLineEdit::textEdited, this, &CRunTabView::OnChangeOrders);
  connect(m_checkLittrow, &QCheckBox::clicked, this, &CRunTabView::OnLittrow);
  connect(m_checkWriteFields, &QCheckBox::clicked, this, &CRunTabView::OnWriteFields);
  connect(m_btnRun, &QPushButton::clicked, this, &CRunTabView::OnRun);
  connect(m_btnStop, &QPushButton::clicked, this, &CRunTabView::OnStop);
}

void CRunTabView::MapCommands() {
  // The document and the frame are passed as functions, so they are looked up when a command runs.
  // m_pDoc is assigned in OnInitialUpdate, after the constructor has mapped the commands.
  CSolverSettingCommands::Map(*this, this, [this] { return m_pDoc; },
                              [this] { return GetParentFrame(); });
  for (int id : {cmd::ID_EDIT_CUT, cmd::ID_EDIT_COPY, cmd::ID_EDIT_PASTE})
    MapCommand(id, [this, id] { OnClipboard(id); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { OnMaterialEditor(); });
  MapCommand(cmd::ID_TRACEPRO_SETUP_RUN, [this] { OnTraceProSetup(); });
}

// ---------------------------------------------------------------------------------
// Filling the form

void CRunTabView::OnInitialUpdate() {
  m_pDoc = GetDocument();
  m_ctlProgress->setRange(0, 100);
  m_strFieldFile = "default.txt";
  FillForm();
  m_bStop = 0;
}

void CRunTabView::OnActivateView(bool bActivate) {
  // Another tab may have changed the sweep settings: show the document's values again,
  // unless a field of this form is being edited.
  if (!bActivate || !m_pDoc || m_bRunning) return;
  ShowUnits();
  QWidget* focus = QApplication::focusWidget();
  if (focus && isAncestorOf(focus)) return;
  FillForm();
}

void CRunTabView::OnUpdate() {
  // During a run the fields keep their contents; an update that arrives then does not refill them.
  if (m_pDoc && !m_bRunning) FillForm();
}

void CRunTabView::ShowUnits() {
  if (!m_pDoc) return;
  const QString units = QString::fromLatin1(params::UnitAt(m_pDoc->m_nUnits).pszText);
  for (QLabel* label : m_labelUnits) label->setText(units);
}

void CRunTabView::FillForm() {
  if (!m_pDoc) return;
  // Copies the document into the form: the vary flags into the boxes, and each field first into
  // its member and from there into its edit as text. The document is not written, so filling the
  // form never marks it modified.
  ShowUnits();
  for (int v = 0; v < sweep::kVarCount; ++v)
    m_checkVary[size_t(v)]->setChecked(*DocVaryFlag(v) != 0);
  for (int i = 0; i < sweep::kRunFieldCount; ++i) {
    const RunField f = FieldAt(i);
    if (sweep::IsIntField(f)) {
      *IntMember(f) = *DocInt(f);
      SetEditText(f, sweep::FieldText(*IntMember(f)));
    } else {
      *DoubleMember(f) = *DocDouble(f);
      SetEditText(f, sweep::FieldText(*DoubleMember(f)));
    }
  }
  // Comes after the loop because the loop is what loads m_iOrders from the document.
  ShowMemoryEstimate(m_iOrders);
}

void CRunTabView::SetEditText(RunField field, const std::string& text) {
  m_edit[size_t(IndexOf(field))]->setText(Q(text));
}

// Gives null for a field that is not a whole number. The callers dereference the result after
// testing sweep::IsIntField, so a field added there as an integer needs a case here too.
int* CRunTabView::IntMember(RunField f) {
  switch (f) {
    case RunField::StartOrder: return &m_iStartOrder;
    case RunField::StopOrder: return &m_iStopOrder;
    case RunField::IncOrder: return &m_iIncOrder;
    case RunField::Orders: return &m_iOrders;
    default: return nullptr;
  }
}

// These three return pointers into the document, through which OnKillFocus and OnVary write. They
// dereference m_pDoc, so a caller must have checked it.
double* CRunTabView::DocDouble(RunField f) const { return sweep::DocDoubleField(*m_pDoc, f); }

int* CRunTabView::DocInt(RunField f) const { return sweep::DocIntField(*m_pDoc, f); }

int* CRunTabView::DocVaryFlag(int v) const { return sweep::DocVaryFlag(*m_pDoc, v); }

// ---------------------------------------------------------------------------------
// Field checks

bool CRunTabView::UpdateData() {
  // Reads all the edits through one callback that receives each value as a double; whole-number
  // fields are cast back to int for their members. Only members change here. The document is
  // written by OnKillFocus, and then just for the field that was left.
  return sweepui::ReadEdits(
      std::vector<CEditR*>(m_edit.begin(), m_edit.end()),
      [](int i) { return sweep::IsIntField(FieldAt(i)); },
      [this](int i, double v) {
        const RunField f = FieldAt(i);
        if (sweep::IsIntField(f))
          *IntMember(f) = static_cast<int>(v);
        else
          *DoubleMember(f) = v;
      });
}

// Runs when a field loses the focus. All edits are read, the field's own rule is applied, a
// refused value is reported and replaced, and the result goes to the member and the document. When
// the reading fails, nothing is stored.
void CRunTabView::OnKillFocus(RunField f) {
  if (m_bDestroying || !m_pDoc || m_bCheckingOrders) return;
  if (!UpdateData()) return;
  const bool isInt = sweep::IsIntField(f);
  double value = isInt ? *IntMember(f) : *DoubleMember(f);
  const sweep::FieldVerdict verdict = sweep::CheckRunField(f, value);
  if (!verdict.bAccepted) {
    kit::MessageBox(verdict.strMessage, verdict.strCaption, kit::MB_OK);
    value = verdict.dReplacement;
    SetEditText(f, verdict.strReplacementText);
  }
  if (f == RunField::StartLambda || f == RunField::StopLambda) {
    // The Littrow test sees the value as the first rule left it, so one entry can be reported and
    // replaced twice. Whatever comes out is then written back to the edit, even when both rules
    // accepted it.
    if (m_bLittrow) {
      const sweep::FieldVerdict littrow =
          sweep::CheckLittrowWavelength(value, m_pDoc->m_dUnitFactor, m_pDoc->m_dPeriod);
      if (!littrow.bAccepted) {
        kit::MessageBox(littrow.strMessage, littrow.strCaption, kit::MB_OK);
        value = littrow.dReplacement;
      }
    }
    SetEditText(f, sweep::FieldText(value));
  }
  if (isInt) {
    const int n = static_cast<int>(value);
    *IntMember(f) = n;
    int* target = DocInt(f);
    // Only a real change marks the document modified, so tabbing through the fields leaves it
    // unmodified. The same holds for the floating-point fields below.
    if (*target != n) {
      *target = n;
      m_pDoc->SetModifiedFlag();
    }
    if (f == RunField::Orders) ShowMemoryEstimate(m_iOrders);
  } else {
    *DoubleMember(f) = value;
    double* target = DocDouble(f);
    if (*target != value) {
      *target = value;
      m_pDoc->SetModifiedFlag();
    }
  }
}

void CRunTabView::OnChangeOrders() {
  // The field is read as it is typed and the estimate follows it. A text that no further
  // typing can make a whole number is reported at once; one that still may (empty, a
  // lone sign) waits for more typing, or for the field's check when it is left.
  CEditR* edit = m_edit[size_t(IndexOf(RunField::Orders))];
  const std::string text = edit->text().toStdString();
  if (const std::optional<int> v = sweep::ParseIntField(text)) {
    // While the user types, only the member and the estimate change: typing "25" shows the
    // estimate for 2 and then for 25. The document gets the number in OnKillFocus.
    m_iOrders = *v;
    ShowMemoryEstimate(m_iOrders);
    return;
  }
  if (sweep::MayBecomeIntField(text) || m_bCheckingOrders) return;
  // The box takes the focus: the field's own check must not read the text again.
  m_bCheckingOrders = true;
  kit::AfxMessageBox(sweep::kEnterAnInteger, kit::MB_OK | kit::MB_ICONEXCLAMATION);
  m_bCheckingOrders = false;
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

void CRunTabView::ShowMemoryEstimate(int M) {
  // The estimate depends on the precision as well as on M; with no document, precision 0 is used.
  // Of the RunControls only the three labels are filled in, so ShowMemory may use no other control
  // from this call.
  const int P = m_pDoc ? m_pDoc->m_nPrecision : 0;
  sweepui::RunControls controls;
  controls.required = m_labelRequired;
  controls.open = m_labelOpen;
  controls.total = m_labelTotal;
  sweepui::ShowMemory(controls, sweep::RequiredMemoryEstimate(M, P));
}

// ---------------------------------------------------------------------------------
// Options

void CRunTabView::ClearLittrow() {
  // Clears the member and the box together. setChecked does not emit clicked, so OnLittrow is not
  // entered again.
  m_bLittrow = 0;
  m_checkLittrow->setChecked(false);
}

void CRunTabView::OnVary(int v) {
  if (!m_pDoc) return;
  const bool checked = m_checkVary[size_t(v)]->isChecked();
  int* flag = DocVaryFlag(v);
  // Changes the document only when the flag differs from the box, and stores plain 0 or 1. Ticking
  // theta or the period, or unticking the wavelength, also drops the Littrow option; ticking the
  // wavelength leaves it alone.
  if (*flag != (checked ? 1 : 0)) {
    *flag = checked ? 1 : 0;
    m_pDoc->SetModifiedFlag();
  }
  // The Littrow option couples theta to the swept wavelength at a fixed period.
  if (((v == sweep::kTheta || v == sweep::kPeriod) && checked) || (v == sweep::kLambda && !checked))
    ClearLittrow();
}

void CRunTabView::OnLittrow() {
  if (!m_pDoc) return;
  m_bLittrow = m_checkLittrow->isChecked() ? 1 : 0;
  const std::pair<bool, const char*> conflicts[] = {
      {m_pDoc->m_bVaryTheta != 0, sweep::kLittrowThetaMessage},
      {m_pDoc->m_bVaryPeriod != 0, sweep::kLittrowPeriodMessage},
      {m_pDoc->m_bVaryWavelength == 0, sweep::kLittrowLambdaMessage}};
  // The loop goes on after a conflict, so each one is reported: with both theta and the period
  // varying, two messages appear. The option is cleared before each message, so the box is already
  // unticked while the user reads it.
  for (const auto& [conflict, message] : conflicts) {
    if (!conflict) continue;
    ClearLittrow();
    kit::MessageBox(message, sweep::kNimbrelErrorCaption, kit::MB_OK);
  }
}

void CRunTabView::OnWriteFields() {
  // The mode and the name held in these two members are what OnRun copies into the options of a
  // run.
  sweepui::RequestFieldFile(m_checkWriteFields, m_nFieldFileMode, m_strFieldFile);
}

// ---------------------------------------------------------------------------------
// The run

void CRunTabView::PostStartRun() {
  // Queued, so the run starts from the event loop and not inside the caller. The second pass is
  // posted from within the first pass's OnRun, which must return before the next one begins.
  QMetaObject::invokeMethod(this, &CRunTabView::OnRun, Qt::QueuedConnection);
}

std::unique_ptr<CRunGuard> CRunTabView::MakeRunGuard() {
  return sweepui::MakeRunGuard(this, *this, m_btnStop, [this] { OnStop(); });
}

void CRunTabView::OnRun() {
  // The window is to close: a pass of the TracePro export posted before does not start.
  if (m_pTraceProGuard && m_pTraceProGuard->CloseRequested() && !m_bRunning) {
    EndTraceProExport();
    return;
  }
  if (m_bRunning || g_nActiveRuns > 0 || !m_pDoc || m_bDestroying) {
    // A pass of the TracePro export that cannot start ends the export.
    if (m_pTraceProGuard && !m_bRunning && m_pDoc && !m_bDestroying) {
      kit::MessageBox(tracepro::kIncompleteMessage, tracepro::kExportErrorCaption, kit::MB_OK);
      EndTraceProExport();
    }
    return;
  }
  // The fields' values (a text that is no number is reported); the run itself reads
  // the document.
  UpdateData();
  // Both marks are set before the sweep starts, because events are handled during it: m_bRunning
  // holds off this tab's own handlers and the shared count holds off runs on other documents.
  m_bRunning = true;
  ++g_nActiveRuns;
  m_bStop = 0;
  CNimbrelV50Doc* pDoc = m_pDoc;
  {
    sweep::RunOptions options;
    options.bLittrow = m_bLittrow != 0;
    options.nFieldFileMode = m_nFieldFileMode;
    options.strFieldFile = m_strFieldFile;
    sweep::CSolver1D realSolver;
    // A solver set from outside takes precedence; otherwise the local one is used, which lives to
    // the end of this block and so outlasts the sweep.
    sweep::ISweepSolver1D& solver = m_pSolver ? *m_pSolver : realSolver;
    // The TracePro export holds its own guard from its set-up to its end.
    if (!sweepui::RunSweep(this, *this, m_btnStop, m_ctlProgress, m_bStop, [this] { OnStop(); },
                           !m_pTraceProGuard, [&](const sweep::RunHooks& hooks) {
                             sweep::CRunSweep1D run(*pDoc, ResultsGridOf(*pDoc), solver);
                             // When RunSweep returns false this assignment may not have happened
                             // and m_lastRun could still describe an earlier run, so the outcome
                             // is set to Failed below.
                             m_lastRun = run.Run(options, hooks);
                           }))
      m_lastRun.outcome = sweep::RunOutcome::Failed;
    // The mode is taken back from the options after the run, and at 0 the box is unticked, so the
    // box and the member agree before the next run.
    m_nFieldFileMode = options.nFieldFileMode;
    if (m_nFieldFileMode == 0) m_checkWriteFields->setChecked(false);
  }
  // The marks are cleared before the pass handler is called, since it may post the next pass, and
  // OnRun refuses to start while either is set.
  m_bRunning = false;
  --g_nActiveRuns;
  if (m_lastRun.outcome != sweep::RunOutcome::Refused) ResultsGridOf(*pDoc).FitColumnsToText();
  if (m_pTraceProGuard) {
    OnTraceProPassEnded();
    return;
  }
  // A run that ended early still brings the results forward; a refused one does not. An export
  // pass has already returned above, so the tabs do not change between its passes.
  if (m_lastRun.outcome != sweep::RunOutcome::Refused && !m_lastRun.bTracePro)
    if (ITabHost* host = GetTabHost()) host->BringTabForward(CMainFrame::TAB_RESULTS);
}

// ---------------------------------------------------------------------------------
// The TracePro export

void CRunTabView::OnTraceProSetup() {
  if (!m_pDoc || m_bRunning || m_pTraceProGuard || g_nActiveRuns > 0 || m_bDestroying) return;
  m_tracePro.Restore(*m_pDoc);
  CTraceProDialog dlg(this);
  // The factor turns display units into micrometres by division: with a factor of 1000, a
  // wavelength shown as 550 is handed over as 0.55. The angles are passed unchanged.
  const double f = m_pDoc->m_dUnitFactor;
  dlg.m_dThetaStart = m_dStartTheta;
  dlg.m_dThetaStop = m_dStopTheta;
  dlg.m_dThetaInc = m_dIncTheta;
  dlg.m_dPhiStart = m_dStartPhi;
  dlg.m_dPhiStop = m_dStopPhi;
  dlg.m_dPhiInc = m_dIncPhi;
  // The Run tab shows display units; the set-up takes micrometres.
  dlg.m_dLambdaStart = m_dStartLambda / f;
  dlg.m_dLambdaStop = m_dStopLambda / f;
  dlg.m_dLambdaInc = m_dIncLambda / f;
  dlg.m_nOrders = m_iOrders;
  // The dialog runs its own event loop, so the document pointer is tested again after it.
  if (dlg.exec() != QDialog::Accepted || !m_pDoc) return;
  const tracepro::Setup s = dlg.GetSetup();
  // From here on the export counts as started. Each way out that does not post a pass must call
  // EndTraceProExport, or the window stays held and no new set-up can begin.
  m_pTraceProGuard = MakeRunGuard();
  m_tracePro.Begin(s);
  tracepro::ApplySetup(*m_pDoc, s);
  ClearLittrow();
  FillForm();
  ResultsGridOf(*m_pDoc).EnableUndo(false);
  const std::uint64_t nPoints = tracepro::CountPassPoints(*m_pDoc);
  sweep::RunDemand demand;
  demand.nPoints = nPoints;
  if (const std::optional<std::string> refused = sweep::RefuseRun(demand)) {
    kit::MessageBox(*refused, tracepro::kSetupErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    EndTraceProExport();
    return;
  }
  // The number shown is twice the points of one pass, because the export runs the sweep once as
  // set up and once inverted: 50 points give 100.
  const std::string question =
      kit::Format(tracepro::kCountQuestion, static_cast<int>(2 * nPoints));
  if (kit::AfxMessageBox(question, kit::MB_OKCANCEL | kit::MB_ICONQUESTION) != kit::IDOK) {
    EndTraceProExport();
    return;
  }
  // These flags describe the first pass and must be set before it is posted; OnTraceProPassEnded
  // reads m_bTraceProInverted to tell which pass has ended.
  m_pDoc->m_bTraceProRun = 1;
  m_pDoc->m_bTraceProInverted = 0;
  PostStartRun();
}

void CRunTabView::OnTraceProPassEnded() {
  // Chooses the export's next step: end it, write the file after the inverted pass, or collect the
  // first pass and post the second. If RunCommand reports failure the export is ended as well, so
  // the guard is not left holding the window.
  const bool ok = kit::RunCommand([&] {
    // The user asked to close the window: the export ends quietly.
    if (m_pTraceProGuard->CloseRequested()) {
      EndTraceProExport();
      return;
    }
    // A pass that stopped, failed, or has points at which the solver failed gives no
    // file: it would hold values never computed.
    if (m_lastRun.outcome != sweep::RunOutcome::Completed || m_lastRun.nSolverFailures > 0) {
      kit::MessageBox(tracepro::kIncompleteMessage, tracepro::kExportErrorCaption, kit::MB_OK);
      EndTraceProExport();
      return;
    }
    if (m_pDoc->m_bTraceProInverted) {
      WriteTraceProFiles();
      return;
    }
    if (!CollectTraceProData() ||
        kit::AfxMessageBox(tracepro::kInvertQuestion, kit::MB_OKCANCEL | kit::MB_ICONQUESTION) !=
            kit::IDOK) {
      EndTraceProExport();
      return;
    }
    // The first pass is collected before this call, while the grid and the document still belong
    // to it. If collecting fails, the question about inverting is not asked.
    m_tracePro.Invert(*m_pDoc);
    PostStartRun();
  });
  if (!ok) EndTraceProExport();
}

bool CRunTabView::CollectTraceProData() {
  // The number of rows to collect is worked out from the document's present settings, so this must
  // run before they are changed for the second pass. On failure it only reports; the caller ends
  // the export.
  if (m_tracePro.CollectFirstPass(ResultsGridOf(*m_pDoc), tracepro::PassBlockRows(*m_pDoc)))
    return true;
  kit::MessageBox(tracepro::kGridError, tracepro::kExportErrorCaption, kit::MB_OK);
  return false;
}

void CRunTabView::WriteTraceProFiles() {
  const std::tm now = m_traceProClock ? m_traceProClock() : tracepro::LocalTimeNow();
  const std::optional<std::string> path = kit::GetSaveFileName(
      tracepro::kFileFilter, tracepro::kFileExt, "", tracepro::kFileDialogTitle,
      kit::OFN_OVERWRITEPROMPT | kit::OFN_HIDEREADONLY | kit::OFN_PATHMUSTEXIST |
          kit::OFN_CREATEPROMPT);
  // A cancelled file dialog writes nothing and shows no message, and the completion message
  // appears only when writing succeeded. In each case the export ends below.
  if (path && tracepro::WriteExportFile(m_tracePro, *m_pDoc, ResultsGridOf(*m_pDoc), *path, now))
    kit::AfxMessageBox(tracepro::kCompleteMessage, kit::MB_OK);
  EndTraceProExport();
}

void CRunTabView::EndTraceProExport() {
  // The document is restored while the guard still holds the window. Releasing the guard then
  // enables the controls and, if the user had agreed to close, posts the close.
  if (m_pDoc) m_tracePro.Restore(*m_pDoc);
  m_pTraceProGuard.reset();
}

void CRunTabView::OnStop() {
  // The sweep is given m_bStop by reference, while the solver has a stop request of its own, made
  // only during a run. A stop with no run in progress sets just m_bStop, which the next OnRun
  // clears.
  m_bStop = 1;
  // An integration in progress ends at its next sub-layer.
  if (m_bRunning) SetSolverStopRequested(true);
}

// ---------------------------------------------------------------------------------
// Tools menu and clipboard

void CRunTabView::OnMethod(int nMethod) {
  if (m_pDoc) solversettings::SetMethod(*m_pDoc, GetParentFrame(), nMethod);
}

void CRunTabView::OnControlParameters() {
  if (m_pDoc) solversettings::EditControlParameters(this, *m_pDoc);
}

void CRunTabView::OnAllowMaterialGain() {
  if (m_pDoc) solversettings::ToggleMaterialGain(*m_pDoc);
}

void CRunTabView::OnFloat(int nPrecision) {
  if (m_pDoc) solversettings::SetPrecision(*m_pDoc, nPrecision);
}

void CRunTabView::OnClipboard(int nID) {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // The commands act only on a line edit inside this form; with the focus anywhere else they do
  // nothing.
  if (!edit || !isAncestorOf(edit)) return;
  if (nID == cmd::ID_EDIT_CUT) edit->cut();
  if (nID == cmd::ID_EDIT_COPY) edit->copy();
  if (nID == cmd::ID_EDIT_PASTE) edit->paste();
  // Away and back: the field's check runs as if it had been left.
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
  // The check set off by leaving the field may show a message or replace the text, so the focus
  // returns only if the form is not being taken down and the edit is still enabled.
  if (!m_bDestroying && edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
}

void CRunTabView::OnMaterialEditor() {
  if (!RunMaterialsEditor(this, m_pDoc)) return;
  // The frame writes the materials only after the editor has returned true.
  if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
}
