// The "Results" tab: shows the document's results grid (CNimbrelV50Doc::m_wndResults,
// created when the document has none) with the buttons "Chart", "Save Grid", "Load
// Grid", "Clear all" and "Clear selection" above it, and takes the grid commands of
// the menus (CGridTabCommands, the Results tab's selection of them), print and print
// preview of the grid, and the materials editor.
//
// The shell puts it in place with
//   frame->SetTabView(CMainFrame::TAB_RESULTS, CreateResultsTabView(doc, frame));
// or, for every frame, with RegisterResultsTab() once at start-up (which also adds
// the grid menus to every frame).
#pragma once

#include <QWidget>

#include "runs/ui/GridTabCommands.h"
#include "shell/ui/TabView.h"

class CFormResultsListWnd;
class CMainFrame;
class CNimbrelV50Doc;
class QLabel;
class QPushButton;

namespace kitui {
class GridView;
}

class CResultsTabView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  explicit CResultsTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CResultsTabView() override;

  CNimbrelV50Doc* m_pDoc = nullptr;             // the view's document, not owned
  CFormResultsListWnd* m_pResults = nullptr;    // the document's results grid, not owned

  kitui::GridView* GridWindow() const { return m_wndGrid; }
  // A run leaves the results grid free to scroll and select in.
  QWidget* RunBrowseWidget() const override;
  CGridTabCommands& GridCommands() { return m_commands; }

  // CTabView
  void OnInitialUpdate() override;
  void OnActivateView(bool bActivate) override;
  void OnUpdate() override;
  bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override;

  // The buttons.
  void OnChart();
  void OnSaveGrid() { m_commands.OnSaveGrid(); }
  void OnLoadGrid() { m_commands.OnLoadGrid(); }
  void OnClearAll() { m_commands.OnClearGrid(); }
  void OnClearSelection() { m_commands.OnClearSelection(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;  // OnSize

 private:
  kitui::GridView* m_wndGrid = nullptr;
  QPushButton* m_btnChart = nullptr;
  QPushButton* m_btnSave = nullptr;
  QPushButton* m_btnLoad = nullptr;
  QPushButton* m_btnClearAll = nullptr;
  QPushButton* m_btnClearSelection = nullptr;
  QLabel* m_bitmap = nullptr;
  CGridTabCommands m_commands;
  bool m_bInitialised = false;
  bool m_bGridHadFocus = true;
};

// The Results tab of a document (the factory the shell installs into tab 6).
QWidget* CreateResultsTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);

// Adds the grid commands' menus ("Grid", "Format", "Formulas") and their entries in
// "Edit" and "View" to a frame.
void AddGridMenus(CMainFrame& frame);

// Registers CreateResultsTabView for the "Results" tab and AddGridMenus as a frame
// extension for every frame created afterwards (call once at start-up).
void RegisterResultsTab();
