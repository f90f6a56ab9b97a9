// CListingGridView: what the views of the two grid-listing tabs ("Listing/RUN" and "GA")
// share. A grid listing (runs/GratingListing.h) in a 2 x 2 grid splitter on the
// document's cells of the tab; the grid command family (the row counters of the tab's
// grid follow Clear and row removal), "Populate Grid", "Thickness Formula", "Make grid
// current", the solver settings shared with the Run tab, the materials editor;
// "3D Grid View" stays disabled. While the tab's run goes on (RunGuarded) the window lets
// the user look around but change nothing (CRunGuard), the commands are refused, and
// closing the window asks whether to stop the run.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "runs/GratingListing.h"
#include "runs/ui/GridTabCommands.h"
#include "shell/ui/TabView.h"

class IGridParamPayload;
namespace kitui {
class GridSplitter;
class GridView;
}  // namespace kitui
namespace sweep {
class ISweepSolver1D;
}

class CListingGridView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  // The document's row counters of this tab's grid (next free row, row count).
  using CountersFn = std::function<listing::RowCounters(CNimbrelV50Doc&)>;
  CListingGridView(CNimbrelV50Doc* pDoc, QWidget* parent, const QString& viewName,
                   const QString& splitterName, CountersFn counters);
  ~CListingGridView() override;

  bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override;

  // Writes the whole grid from the document.
  virtual void Layout() = 0;
  // The blocks of cells this tab's readers read by position (kit::GridModel::SetReadCells).
  virtual std::vector<kit::CellRange> ReadCells() const = 0;
  void OnPopulateGrid() { Layout(); }
  void OnMakeGridCurrent();
  void UpdateParms();
  void OnThicknessFormula();

  bool IsRunning() const { return m_bRunning; }
  // The solver the runs use; null: SolveGrating1D of the document's precision.
  void SetSolver(sweep::ISweepSolver1D* pSolver) { m_pSolver = pSolver; }
  // Runs the view's modal dialogs; QDialog::exec unless set.
  std::function<int(QDialog&)> m_runDialog;

  kit::GridModel* Grid() const { return m_pGrid; }
  kitui::GridSplitter* Splitter() const { return m_splitter; }
  kitui::GridView* GridWindow() const;
  CGridTabCommands& GridCommands() { return m_gridCommands; }

  CNimbrelV50Doc* m_pDoc = nullptr;
  int m_bAbort = 0;
  listing::RowLinks m_links;

 protected:
  // Attaches the document's cells in slot (created when there are none: true); the
  // columns of the layout widen to their texts when the tab is first shown.
  bool AttachGrid(std::unique_ptr<IGridParamPayload>& slot);
  // A command that changes the document or starts a run: refused during a run.
  bool Idle() const { return !m_bRunning && m_pGrid && m_pDoc; }
  int RunDialog(QDialog& dlg) { return m_runDialog ? m_runDialog(dlg) : dlg.exec(); }
  // Runs run with the window guarded (the grid and what the frame leaves to browse during
  // a run (ITabHost::RunBrowseWidgets) stay free to look at; a close request sets the
  // abort flag and stops the solver), undo recording off and the grid recalculated
  // first. False (nothing run) when a run is active.
  bool RunGuarded(const std::function<void()>& run);
  // After a layout, and for a stored grid: the layout's columns (A..K) widen to what
  // their labels, values and button captions need (GridSplitter::FitTextColumns).
  void FitLabelColumns();

  kitui::GridSplitter* m_splitter = nullptr;
  kit::GridModel* m_pGrid = nullptr;
  CGridTabCommands m_gridCommands;
  sweep::ISweepSolver1D* m_pSolver = nullptr;
  bool m_bRunning = false;

 private:
  void MapCommands();
};
