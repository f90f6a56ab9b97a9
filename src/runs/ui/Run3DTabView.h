// C3DRunTabView: the "3D Run" tab. It sweeps the document's crossed grating over up to
// seven variables (sweep::CRunSweep3D) into the document's results grid, and edits the
// sweep ranges, the order count and the field-file request.
//
// The sweep fields are the Run tab's: every edit is checked when it loses the focus
// (all fields are read first, then the field's own rule, sweep::CheckRunField), a
// refused value is reported under its caption and replaced, and the accepted value goes
// into the document at once; the two wavelength fields show the accepted value "%1.12g".
// The vary boxes write the document's vary flags. Activating the tab shows the
// document's sweep settings again, so the fields show what a run uses.
//
// The order count M ("Orders: ", 0..1000) is the tab's own: it is loaded from the
// document's m_nOrders at the initial update and never written back; the memory
// estimate beside it follows the typing. "RUN" runs the sweep as the Run tab does (the
// window lets the user look around but change nothing; "STOP" ends the run at its next
// point); a run whose fields hold no numbers, or an order count outside 0..1000, does not
// start. A finished run brings the "Run" tab of the frame to the front.
//
// The Tools menu's method, precision and control parameters, the clipboard commands and
// the materials editor are handled here for the view's document (no gain command).
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "runs/sweep/RunFields.h"
#include "runs/sweep/RunSweep3D.h"
#include "runs/sweep/SweepSolverCrossed.h"
#include "shell/ui/TabView.h"

class CEditR;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class C3DRunTabView : public QWidget, public CTabView, public sweep::SweepFieldValues {
  Q_OBJECT
 public:
  // The range of the order count.
  static constexpr int kMaxOrders = 1000;

  explicit C3DRunTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~C3DRunTabView() override;

  // CTabView
  void OnInitialUpdate() override;
  void OnActivateView(bool bActivate) override;
  void OnUpdate() override;

  // The run.
  void OnRun();
  void OnStop();
  bool IsRunning() const { return m_bRunning; }
  const sweep::RunResult& LastRun() const { return m_lastRun; }
  // The solver the runs use; null: SolveCrossedGrating of the document's precision.
  void SetSolver(sweep::ISweepSolverCrossed* pSolver) { m_pSolver = pSolver; }

  // Fields and options.
  void OnKillFocus(sweep::RunField field);  // one of the 21 sweep fields
  void OnKillFocusOrders();
  void OnOrdersChanged();
  void OnVary(int nVar);  // sweep::RealVar
  void OnWriteFields();
  // The memory estimate for order count M in the three statics.
  void ShowMemoryEstimate(int M);

  // ---- state ----
  CNimbrelV50Doc* m_pDoc = nullptr;
  int m_iOrders = 0;
  int m_bStop = 0;
  std::string m_strFieldFile = "default.txt";
  int m_nFieldFileMode = 0;

  // ---- controls (the form's control ids in the comments) ----
  // Vary boxes in loop order: 1073, 1053, 1057, 1065, 1069, 1077, 1085.
  std::array<QCheckBox*, sweep::kCrossedVarCount> m_checkVary{};
  // The 21 sweep edits in sweep::RunField order.
  std::array<CEditR*, sweep::kRealFieldCount> m_edit{};
  CEditR* m_editOrders = nullptr;           // 1101
  QCheckBox* m_checkWriteFields = nullptr;  // 1063
  QPushButton* m_btnRun = nullptr;          // 1111
  QPushButton* m_btnStop = nullptr;         // 1112
  QProgressBar* m_ctlProgress = nullptr;    // 1180
  QLabel* m_labelRequired = nullptr;        // 1166
  QLabel* m_labelOpen = nullptr;            // 1167
  QLabel* m_labelTotal = nullptr;           // 1168

 private:
  void BuildForm();
  // Reads every edit into its member; false (after the message, with the focus on the
  // field) when one holds no number or the order count is outside 0..1000.
  bool UpdateData();
  // Writes the document's sweep settings into the members and the edits.
  void FillForm();
  void SetEditText(sweep::RunField field, const std::string& text);

  sweep::ISweepSolverCrossed* m_pSolver = nullptr;
  sweep::RunResult m_lastRun;
  bool m_bRunning = false;
  bool m_bDestroying = false;
};

// The tab view for the shell, and its registration as the "3D Run" tab.
QWidget* Create3DRunTabView(CNimbrelV50Doc* pDoc);
void Register3DRunTab();
