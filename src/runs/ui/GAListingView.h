// CGAListingView: the "GA" tab, the grating optimiser. The grating listing with the
// optimiser's block (runs/ga/GAGrid.h) in a 2 x 2 grid splitter on the document's GA
// cells (CNimbrelV50Doc::m_pGAParam, created and written when the document has none;
// the random source is then seeded from the clock).
//
// Cell buttons: "Abort" always; otherwise "Populate", "Copy/Update" (Make grid current),
// "Update Parms", "GA test", "RUN GA" (exactly: reads the bounds and posts the run as a
// queued call) and "Options" (the settings dialog). During a run the window lets the
// user look around but change nothing (CRunGuard): of the cells only "Abort" acts, and
// the commands are refused; closing the window asks whether to stop the run.
//
// Commands: the grid command family, "Populate Grid", "Thickness Formula", "Make grid
// current", the solver settings shared with the Run and Listing/RUN tabs, the materials
// editor, print and print preview. "3D Grid View" stays disabled.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

#include "runs/GratingListing.h"
#include "runs/ga/GAGrid.h"
#include "runs/ga/GARun.h"
#include "runs/ui/GridTabCommands.h"
#include "shell/ui/TabView.h"

namespace kitui {
class GridSplitter;
class GridView;
}  // namespace kitui
namespace sweep {
class ISweepSolver1D;
}

class CGAListingView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  CGAListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CGAListingView() override;

  // CTabView
  void OnInitialUpdate() override;
  bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override;

  void Layout();
  void OnPopulateGrid() { Layout(); }
  void LayoutRealParameters();
  void UpdateParms();
  void OnButtonClicked(int row, int col);
  void OnOptions();
  void OnMakeGridCurrent();
  void OnThicknessFormula();

  // The run: "RUN GA" posts PostStartRun; OnStartGARun runs it.
  void PostStartRun();
  void OnStartGARun();
  bool IsRunning() const { return m_bRunning; }
  runs::ga::GARunOutcome LastRun() const { return m_lastRun; }
  // The solver the runs use; null: SolveGrating1D of the document's precision.
  void SetSolver(sweep::ISweepSolver1D* pSolver) { m_pSolver = pSolver; }
  // Runs the view's modal dialogs (Options, the thickness formula); QDialog::exec
  // unless set.
  std::function<int(QDialog&)> m_runDialog;
  // Called before every solver call of a run (tests).
  std::function<void()> m_onPass;

  kit::GridModel* Grid() const { return m_pGrid; }
  kitui::GridSplitter* Splitter() const { return m_splitter; }
  kitui::GridView* GridWindow() const;
  CGridTabCommands& GridCommands() { return m_gridCommands; }

  // ---- state ----
  CNimbrelV50Doc* m_pDoc = nullptr;
  int m_bAbort = 0;
  int m_nFieldFileMode = 0;
  runs::ga::MeritRanges m_ranges;
  listing::RowLinks m_links;

 private:
  void MapCommands();
  bool Idle() const { return !m_bRunning && m_pGrid && m_pDoc; }
  int RunDialog(QDialog& dlg) { return m_runDialog ? m_runDialog(dlg) : dlg.exec(); }

  kitui::GridSplitter* m_splitter = nullptr;
  kit::GridModel* m_pGrid = nullptr;
  CGridTabCommands m_gridCommands;
  sweep::ISweepSolver1D* m_pSolver = nullptr;
  runs::ga::GARunOutcome m_lastRun = runs::ga::GARunOutcome::Refused;
  bool m_bRunning = false;
};

// The tab view for the shell, and its registration as the "GA" tab.
QWidget* CreateGAListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc);
void RegisterGATab();
