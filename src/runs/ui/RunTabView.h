// CRunTabView: the "Run" tab. It sweeps the document's 1-D grating over up to eight
// variables (sweep::CRunSweep1D) into the document's results grid, and edits the sweep
// ranges, the ORDERS value, the Littrow option and the field-file request. The
// wavelength, total depth and period are kept and shown in the document's display
// units (a change of units on the Parameters tab does not convert them), and the
// unit's name stands beside them.
//
// Every edit is checked when it loses the focus (Enter, Tab, a click elsewhere): all
// fields are read first ("Enter a number." / "Enter an integer." for text that is no
// number; ORDERS says "Enter an integer." as soon as its text cannot become one), then the field's own rule is tested (sweep::CheckRunField); a refused value
// is reported under its caption and replaced, and the accepted value goes into the
// document at once. The vary boxes write the document's vary flags; the Littrow option
// and the field-file request live in the view.
//
// "RUN" runs the sweep from the user-interface thread, which writes the rows and drains
// the event queue while the points are computed on all cores. While it runs, the
// window that holds the view lets the user look around but change nothing: "STOP",
// the tabs and the results grid (scrolling, selecting, the arrow and page keys) take
// their clicks and keys, every other click, key and shortcut in the window is dropped
// (the menus, toolbars and controls that cannot act show as disabled meanwhile), and
// the status bar shows "Running: point k of n". A request to close the window asks
// whether to stop the run and close or to keep running. No other run starts in the
// process meanwhile. "STOP" ends the run at its next point (an integration in progress
// at its next sub-layer). A finished run brings the "Results" tab of the document's
// frame to the front.
//
// The Tools menu's solver settings (method, precision, gain, control parameters) are
// handled here for the view's document; the method is also shown in the frame's status
// bar.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runs/sweep/RunFields.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/tracepro/TraceProExport.h"
#include "shell/ui/TabView.h"

class CEditR;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace sweep {
class ISweepSolver1D;
}

// While a run is active: drops the user's input to the widgets of one window, except
// the STOP button and the widgets the user may look around with (browse: the tab bar,
// the results grid; they take clicks, the wheel and the arrow, page, home and end keys,
// but no double-click, typing, context menu or header drag that would edit). The
// fields of the window do not run their checks meanwhile (nothing can be typed into
// them). A request to close the window asks whether to stop the run and close (the
// window closes when the run has ended) or to keep running.
class CRunGuard : public QObject {
  Q_OBJECT
 public:
  // The question a close request gets during a run (Yes: stop and close, No: keep
  // running).
  static constexpr const char* kCloseQuestion =
      "A run is in progress.\n\nStop the run and close the window?";

  CRunGuard(QWidget* window, QWidget* stopButton, std::vector<QWidget*> browse,
            std::function<void()> requestStop);
  ~CRunGuard() override;
  bool CloseRequested() const { return m_bCloseRequested; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnCloseRequest();
  bool MayBrowse(QWidget* widget, QEvent* event) const;
  // What the guard keeps from acting shows as disabled while it holds the window: the
  // menu bar, the toolbars, and the buttons, fields, lists and boxes outside STOP and
  // the browsable widgets. Only what was enabled is disabled, and enabled again after.
  void DisableInert();
  void EnableInert();

  QPointer<QWidget> m_window;
  QPointer<QWidget> m_stop;
  std::vector<QPointer<QWidget>> m_browse;
  std::vector<QPointer<QWidget>> m_disabled;
  std::function<void()> m_requestStop;
  bool m_bCloseRequested = false;
  bool m_bAsking = false;
};

// A run in progress in the process, for the life of the object: while one is, no view
// starts another (a run drains the event queue, through which a RUN elsewhere could
// start a second run inside the first).
class CActiveRun {
 public:
  CActiveRun();
  ~CActiveRun();
  CActiveRun(const CActiveRun&) = delete;
  CActiveRun& operator=(const CActiveRun&) = delete;
  static int Count();
};

class CRunTabView : public QWidget, public CTabView, public sweep::SweepFieldValues {
  Q_OBJECT
 public:
  explicit CRunTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CRunTabView() override;

  // CTabView
  void OnInitialUpdate() override;
  void OnActivateView(bool bActivate) override;
  void OnUpdate() override;

  // The run.
  void OnRun();
  void OnStop();
  // What posting the private start message did: a run started from the event loop.
  void PostStartRun();
  bool IsRunning() const { return m_bRunning; }
  const sweep::RunResult& LastRun() const { return m_lastRun; }
  // The solver the runs use; null: SolveGrating1D of the document's precision.
  void SetSolver(sweep::ISweepSolver1D* pSolver) { m_pSolver = pSolver; }

  // Fields and options.
  void OnKillFocus(sweep::RunField field);
  void OnChangeOrders();
  void OnVary(int nVar);  // sweep::RealVar or sweep::kOrders
  void OnLittrow();
  void OnWriteFields();
  // The memory estimate for order count M in the three statics.
  void ShowMemoryEstimate(int M);

  // Tools menu.
  void OnMethod(int nMethod);
  void OnControlParameters();
  void OnAllowMaterialGain();
  void OnFloat(int nPrecision);
  void OnClipboard(int nID);
  void OnMaterialEditor();

  // The TracePro export (Tools > TracePro > "Set-up/RUN"): the set-up, then two passes
  // of this tab's sweep, the second on the grating turned upside down, then the file.
  // From the set-up's OK until the export ends the window is held as during a run (the
  // inverted document cannot be saved, edited or closed between the passes); every
  // way out restores the document.
  void OnTraceProSetup();
  // After the first pass: keeps its results; false (message shown) when the grid
  // cannot be read.
  bool CollectTraceProData();
  // After the second pass: asks for the file and writes it.
  void WriteTraceProFiles();
  bool TraceProActive() const { return m_pTraceProGuard != nullptr; }
  // The clock of the file's date lines; null: the local time.
  std::function<std::tm()> m_traceProClock;

  // ---- state ----
  CNimbrelV50Doc* m_pDoc = nullptr;
  int m_bStop = 0;
  int m_bLittrow = 0;
  std::string m_strFieldFile = "default.txt";
  int m_nFieldFileMode = 0;

  // The values of the edits (display units for lengths), in sweep::RunField order: the
  // real ones are those of sweep::SweepFieldValues.
  int m_iStartOrder = 0, m_iStopOrder = 0, m_iIncOrder = 0;
  int m_iOrders = 0;

  // ---- controls (the form's control ids in the comments) ----
  // Vary boxes in loop order: 1073, 1053, 1057, 1065, 1069, 1077, 1085, 1093.
  std::array<QCheckBox*, sweep::kVarCount> m_checkVary{};
  // Edits in sweep::RunField order (start, stop, inc per variable; ORDERS 1101 last).
  std::array<CEditR*, sweep::kRunFieldCount> m_edit{};
  QCheckBox* m_checkLittrow = nullptr;     // 1212
  QCheckBox* m_checkWriteFields = nullptr;  // 1063
  QPushButton* m_btnRun = nullptr;         // 1111
  QPushButton* m_btnStop = nullptr;        // 1112
  QProgressBar* m_ctlProgress = nullptr;   // 1180
  QLabel* m_labelRequired = nullptr;       // 1166
  QLabel* m_labelOpen = nullptr;           // 1167
  QLabel* m_labelTotal = nullptr;          // 1168
  // The display unit beside the wavelength, total depth and period rows.
  std::array<QLabel*, 3> m_labelUnits{};

 private:
  void BuildForm();
  void MapCommands();
  // Reads every edit into its member; false (after the message, with the focus on the
  // field) when one holds no number.
  bool UpdateData();
  // Writes the document's values into the members and the edits.
  void FillForm();
  // Writes the document's unit beside the length rows.
  void ShowUnits();
  int* IntMember(sweep::RunField field);
  double* DocDouble(sweep::RunField field) const;
  int* DocInt(sweep::RunField field) const;
  int* DocVaryFlag(int nVar) const;
  void SetEditText(sweep::RunField field, const std::string& text);
  void ClearLittrow();
  // The guard a run holds on the view's window (STOP, the tab bar and the results grid
  // stay usable).
  std::unique_ptr<CRunGuard> MakeRunGuard();
  // The end of a TracePro pass: the next step of the export.
  void OnTraceProPassEnded();
  // Ends the export: the document restored, the guard released.
  void EndTraceProExport();

  sweep::ISweepSolver1D* m_pSolver = nullptr;
  sweep::RunResult m_lastRun;
  bool m_bRunning = false;
  bool m_bDestroying = false;
  bool m_bCheckingOrders = false;  // ORDERS' message as typed is on show
  tracepro::CTraceProExport m_tracePro;
  std::unique_ptr<CRunGuard> m_pTraceProGuard;
};

// The tab view for the shell, and its registration as the "Run" tab (TabRegistry.h).
QWidget* CreateRunTabView(CNimbrelV50Doc* pDoc);
void RegisterRunTab();
