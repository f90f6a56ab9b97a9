// CGratingListingView: the "Listing/RUN" tab. The document's grating as a spreadsheet
// (runs/GratingListing.h) in a 2 x 2 grid splitter on the document's listing cells
// (CNimbrelV50Doc::m_pListingParam, created and written when the document has none;
// a document opened from a file shows its stored listing unchanged).
//
// The cell buttons act through OnButtonClicked; "RUN" posts the start of the sweep
// (sweep::RunListingSweep) as a queued call. While the sweep runs, the window lets the
// user look around but change nothing (CRunGuard): of the listing's cells only "Abort"
// acts; double-clicks, edits and the commands are refused, and closing the window asks
// whether to stop the sweep. A finished sweep brings the "Results" tab of its own frame
// forward.
//
// A double-click on a material row picks the material (PickMaterial) when column A of
// the row still reads what its link expects and the listing matches the document.
//
// Commands: the grid command family (without Load Grid), "Populate Grid", "Thickness
// Formula", "Make grid current", the solver settings shared with the Run and GA tabs, the
// materials editor, print and print preview. "3D Grid View" stays disabled.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "runs/GratingListing.h"
#include "runs/sweep/SweepSteps.h"
#include "runs/ui/GridTabCommands.h"
#include "shell/ui/TabView.h"

namespace kitui {
class GridSplitter;
class GridView;
}  // namespace kitui
namespace sweep {
class ISweepSolver1D;
}

class CGratingListingView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  CGratingListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CGratingListingView() override;

  // CTabView
  void OnInitialUpdate() override;
  bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override;

  // The listing.
  void Layout();
  void OnPopulateGrid() { Layout(); }
  void OnButtonClicked(int row, int col);
  bool OnLButtonDblClkRowCol(int row, int col);
  void OnMakeGridCurrent();
  void UpdateParms();
  void OnThicknessFormula();

  // The sweep: the "RUN" button posts PostStartRun; OnStartListingRun runs it.
  void PostStartRun();
  void OnStartListingRun();
  bool IsRunning() const { return m_bRunning; }
  const sweep::RunResult& LastRun() const { return m_lastRun; }
  // The solver the sweeps use; null: SolveGrating1D of the document's precision.
  void SetSolver(sweep::ISweepSolver1D* pSolver) { m_pSolver = pSolver; }
  // Runs the view's modal dialogs (the thickness formula); QDialog::exec unless set.
  std::function<int(QDialog&)> m_runDialog;

  kit::GridModel* Grid() const { return m_pGrid; }
  kitui::GridSplitter* Splitter() const { return m_splitter; }
  kitui::GridView* GridWindow() const;
  CGridTabCommands& GridCommands() { return m_gridCommands; }

  // ---- state ----
  CNimbrelV50Doc* m_pDoc = nullptr;
  int m_bAbort = 0;
  int m_nFieldFileMode = 0;
  std::string m_strFieldFile = "default.txt";
  listing::RowLinks m_links;

 private:
  void MapCommands();
  void OnWriteFields();
  void WriteFieldsBox(const char* value);
  // A command that changes the document or starts a run: refused during a sweep.
  bool Idle() const { return !m_bRunning && m_pGrid && m_pDoc; }

  kitui::GridSplitter* m_splitter = nullptr;
  kit::GridModel* m_pGrid = nullptr;
  CGridTabCommands m_gridCommands;
  sweep::ISweepSolver1D* m_pSolver = nullptr;
  sweep::RunResult m_lastRun;
  bool m_bRunning = false;
};

// The tab view for the shell, and its registration as the "Listing/RUN" tab.
QWidget* CreateGratingListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc);
void RegisterListingTab();
