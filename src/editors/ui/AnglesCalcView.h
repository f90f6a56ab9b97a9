// The "Angles Calc" tab: the document's angles grid (CNimbrelV50Doc::m_pAnglesParam)
// in a 2 x 2 splitter window, laid out as the angle calculator's form
// (editors/angles/AnglesCalc.h), with the cell buttons, the shared grid commands
// (CGridTabCommands), "Populate Grid", "Load Grid" and "&Open..." (a grid text file
// pasted at row 0, column 1 after the clear-grid question) and the materials editor.
//
// Registered for every frame by RegisterAnglesCalcTab() at start-up.
#pragma once

#include <QWidget>
#include <memory>

#include "editors/angles/AnglesCalc.h"
#include "runs/ui/GridTabCommands.h"
#include "shell/ui/TabView.h"

class CMainFrame;
class CNimbrelV50Doc;

namespace kit {
class GridModel;
class GridObserver;
}
namespace kitui {
class GridSplitter;
}

class CAnglesCalcView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  explicit CAnglesCalcView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CAnglesCalcView() override;

  CNimbrelV50Doc* m_pDoc = nullptr;  // the view's document, not owned

  // The form's logic on the document's grid (null before OnInitialUpdate).
  CAnglesCalc* Calc() const { return m_calc.get(); }
  kit::GridModel* Grid() const;
  kitui::GridSplitter* Splitter() const { return m_splitter; }
  CGridTabCommands& GridCommands() { return m_commands; }

  // CTabView
  void OnInitialUpdate() override;
  void OnUpdate() override;
  // Shown again: the inputs that follow the document show its current values.
  void OnActivateView(bool bActivate) override;
  bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override;

  // A button cell was clicked; "RUN" queues OnStartAnglesRun.
  void OnClickedButtonRowCol(int row, int col);
  // The queued run: recalculates the grid and runs the sweep.
  void OnStartAnglesRun();
  // "Populate Grid": the 1-D form, as the "Normal" button.
  void OnPopulateGrid();
  // "&Open..." and "Load Grid": a grid text file after the clear-grid question.
  void OnLoadGrid();

 private:
  // The document's grid object: made when the document has none (true), converted
  // when it still holds the stored bytes.
  bool AttachDocumentGrid();
  // Shows the document's grid (or none) and watches it for changes.
  void ShowGrid(kit::GridModel* grid);
  // After a layout: the form's columns widen to their labels and button captions.
  void FitLayoutColumns();

  kitui::GridSplitter* m_splitter = nullptr;
  CGridTabCommands m_commands;
  std::unique_ptr<CAnglesCalc> m_calc;
  kit::GridModel* m_pGrid = nullptr;  // the grid shown, owned by the document
  // Marks the document modified when the grid's cells change: they are saved with it.
  std::unique_ptr<kit::GridObserver> m_modifiedWatch;
};

// Registers the view for the "Angles Calc" tab and its commands in the "Grid" menu of
// every frame (call once at start-up).
void RegisterAnglesCalcTab();
