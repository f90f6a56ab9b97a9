// CMainFrame: the top-level window of one document, with its ten tabs.
//
// Every tab starts as a placeholder page; the issue that builds a tab's view puts it
// in place with SetTabView. The menus, toolbars and status bar come with the frame's
// own commands.
#pragma once

#include <QMainWindow>
#include <array>

class QTabWidget;

class CMainFrame : public QMainWindow {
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

  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The tab window that fills the client area.
  QTabWidget* TabWindow() const { return m_wndTab; }

  // Puts view in place of the page of tab index (its label stays); the frame takes
  // ownership of view and deletes the page it replaces. Returns false, and takes
  // nothing, when index is out of range or view is null.
  bool SetTabView(int index, QWidget* view);
  // The page of tab index (a placeholder until SetTabView), or null out of range.
  QWidget* TabView(int index) const;
  // Whether tab index still shows its placeholder.
  bool IsPlaceholder(int index) const;

  // The active tab's index, and activation of a tab (ignored out of range).
  int ActiveTab() const;
  void ActivateTab(int index);

 private:
  QTabWidget* m_wndTab = nullptr;
};
