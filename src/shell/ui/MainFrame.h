// CMainFrame: the top-level window of one document.
//
// Every document has a frame of its own with the menu bar, nine toolbars, the status
// bar (message, clock, CAP, NUM and the solver method "AE"/"RK"/"BS") and the tab
// window of ten tabs. The frame owns its document.
//
// Tabs. Each tab holds a page; a tab whose view is not built yet shows a placeholder.
// The views of a new frame's tabs come from the tab registry (TabRegistry.h);
// SetTabView replaces the page of one frame. The frame is the ITabHost of its views.
//
// Commands (see CmdTarget.h) go to the active tab's view first, then to the document's
// commands (Save, Save As, Close), the frame (bars, tabs, calculator, printing) and
// the application (New, Open, recent files, Print Setup, About, Exit).
//
// The materials database is read from its file when the first frame is created and
// written back whenever a frame is destroyed. The bar layout is stored as "NMCustom50"
// in the application's settings when a frame closes and restored when one is created.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Complete: the frame owns its document (unique_ptr), which Qt's meta-type code of
// the frame must be able to destroy.
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CmdTarget.h"
#include "shell/ui/TabRegistry.h"
#include "shell/ui/TabView.h"

class QLabel;
class QMenu;
class QPrinter;
class QTabWidget;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow, public CCmdTarget, public ITabHost {
  Q_OBJECT
 public:
  // The tabs, by their 0-based index.
  enum Tab {
    TAB_PARAMETERS = 0,
    TAB_GRAPHICAL_EDITOR,
    TAB_NM4_EDITOR,
    TAB_LISTING_RUN,
    TAB_GA,
    TAB_RUN,
    TAB_RESULTS,
    TAB_3D_EDITOR,
    TAB_3D_RUN,
    TAB_ANGLES_CALC,
    TAB_COUNT
  };
  static const std::array<const char*, TAB_COUNT> kTabLabels;

  // The status bar's panes, by their 0-based index.
  enum Pane { PANE_MESSAGE = 0, PANE_CLOCK, PANE_CAP, PANE_NUM, PANE_METHOD, PANE_COUNT };

  // The nine toolbars: bar id and title.
  struct BarInfo {
    int nBarId;
    const char* pszTitle;
    bool bVisible;  // initially
  };
  static const std::array<BarInfo, 9> kBars;

  // Builds the view of a tab for a new frame.
  using TabViewFactory = ::TabViewFactory;
  // Registers the view of tab nIndex, with the tab's default label, in the tab
  // registry for every frame created afterwards (replacing an earlier registration;
  // an empty factory removes it). Tab 0 shows the Parameters tab unless something
  // else is registered for it.
  static void RegisterTabView(int nIndex, TabViewFactory factory);
  // Called for every new frame after its tabs are in place, before the views' initial
  // updates: modules add their menus, commands and toolbar buttons here.
  using FrameExtension = ::FrameExtension;
  static void RegisterFrameExtension(FrameExtension extension);

  // Builds the frame of pDoc (a new document when null) and takes the document over.
  explicit CMainFrame(std::unique_ptr<CNimbrelV50Doc> pDoc = nullptr, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CNimbrelV50Doc* GetActiveDocument() const { return m_pDocument.get(); }
  // The frame of a document, or null.
  static CMainFrame* FromDocument(const CNimbrelV50Doc* pDoc);
  // Every frame, in the order of creation.
  static std::vector<CMainFrame*> AllFrames();

  // ---- tabs ----
  QTabWidget* TabWindow() const { return m_wndTab; }
  // Puts view in place of the page of tab nIndex (its label stays); the frame takes
  // ownership and deletes the page it replaces. A CTabView is attached to this frame
  // and its document and gets its OnInitialUpdate (during the frame's construction the
  // frame runs the initial updates of all tabs itself). False, and nothing taken, for a
  // bad index or a null view.
  bool SetTabView(int nIndex, QWidget* view);
  QWidget* TabView(int nIndex) const;
  bool IsPlaceholder(int nIndex) const;
  int ActiveTab() const;
  void ActivateTab(int nIndex);
  // ITabHost: what the views ask of their frame.
  void BringTabForward(int nTab) override { ActivateTab(nTab); }
  std::vector<QWidget*> RunBrowseWidgets() const override;
  // The tab window's style bits (FrameLogic.h) and the emphasis flag.
  int TabStyle() const { return m_nTabStyle; }
  bool TabEmphasis() const { return m_bTabEmphasis != 0; }

  // ---- commands ----
  // Runs command nID along the route; false when nobody handles it. Exceptions are
  // reported in a message box.
  bool RouteCommand(int nID);
  // Asks the route for the state of nID; false when nobody handles it.
  bool RouteUpdate(int nID, CCmdUI& ui);
  // Brings every menu item, button and the status panes up to date.
  void UpdateCommandUI();
  // The frame's action of command nID (made on first use, with the command's text).
  QAction* Action(int nID);
  // The menu with this title (without '&': "File", "Edit", "View", "Tools", "Help");
  // a new one is added before "Help" when there is none.
  QMenu* Menu(const QString& title);
  // Adds command nID (once) to the File menu's imports, a group of their own after the
  // print commands and before the recent files and "Exit".
  void AddFileImport(int nID);
  // The toolbar of a bar id (kBars), or null.
  QToolBar* ToolBar(int nBarId) const;

  // ---- status bar ----
  QLabel* StatusPane(int nPane) const;
  // The text of the message pane; kIdleMessage when nothing is going on.
  static constexpr const char* kIdleMessage = "Ready";
  void SetMessageText(const std::string& strText);
  // Shows the solver method ("AE", "RK" or "BS") in pane 4.
  void SetMethodPane(const std::string& strMethod);
  const std::string& MethodPane() const { return m_strMethodPane; }
  const std::string& ClockText() const { return m_strClock; }

  // ---- document ----
  // A window property: set (true) while the frame has agreed to close and waits for
  // something to end first (a run); it closes then by itself.
  static constexpr const char* kClosePendingProperty = "nimbrelClosePending";
  // The framework's save prompt: true when the frame may close (saved, or the user
  // said No), false on Cancel or a failed save.
  bool SaveModified();
  // Save (Save As when the document has no file yet), Save As, Close.
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnFileClose();
  // Saves to strPath, or asks for a path when it is empty. False on failure or Cancel.
  bool DoSave(const std::string& strPath);
  // Runs the check of a field that is being edited, so that its value reaches the
  // document before a save or a close.
  void CommitPendingEdit();
  void UpdateFrameTitle();

  // ---- materials file ----
  void ReadMaterials();
  void WriteMaterials();

  // ---- dropped files ----
  void SetAcceptFiles(bool bAccept);
  bool AcceptsFiles() const { return m_bAcceptFiles; }
  // Opens the dropped files as documents (nothing unless this frame accepts them).
  void OnDropFiles(const std::vector<std::string>& paths);

  // ---- printing ----
  // Prints the active tab's page on printer; false (with a message) when it failed.
  bool PrintActiveView(QPrinter& printer);

  // ---- the frame's own commands ----
  void OnTabPosition(int nPositionBit);
  void OnNextTab();
  void OnPrevTab();
  void OnTabEmphasis();
  void OnCalculator();
  void OnCustomize();
  void OnTimer();  // the clock, and the lock panes
  // Shows the keyboard's lock states in the CAP and NUM panes (kitui::QueryLockKeyStates:
  // blank where the platform does not tell). Run by the clock, on activation and on
  // every press and release of a lock key.
  void UpdateLockPanes();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class CDocCommands;

  void CreateBars();
  void CreateMenus();
  void CreateStatusBar();
  void CreateTabs();
  void MapFrameCommands();
  void ApplyTabStyle();
  void LoadBarState();
  void SaveBarState();
  void FillRecentFileMenu();
  void OnActionTriggered(int nID);
  void OnCurrentTabChanged(int nIndex);
  QAction* AddMenuItem(QMenu* menu, int nID);
  bool OnFilePrint(bool bDialog);
  void OnFilePrintPreview();

  std::unique_ptr<CNimbrelV50Doc> m_pDocument;
  int m_nDocObserver = 0;
  std::unique_ptr<CDocCommands> m_pDocCommands;

  QTabWidget* m_wndTab = nullptr;
  int m_nActiveTab = -1;
  int m_nTabStyle;
  int m_bTabEmphasis = 1;

  std::array<QLabel*, PANE_COUNT> m_panes{};
  std::string m_strMethodPane = "AE";
  std::string m_strClock;
  QTimer* m_pClockTimer = nullptr;
  QTimer* m_pUpdateTimer = nullptr;

  std::map<int, QAction*> m_actions;
  std::map<int, QToolBar*> m_toolBars;
  std::map<QString, QMenu*> m_menus;
  QMenu* m_pFileMenu = nullptr;
  QAction* m_pImportsEnd = nullptr;       // after the imports, before the recent files
  QAction* m_pRecentSeparator = nullptr;  // after the recent files
  std::vector<QAction*> m_recentActions;

  bool m_bAcceptFiles = false;
  bool m_bCreated = false;
  bool m_bDestroying = false;
};
