// The view of one tab of a frame.
//
// A tab's content is a QWidget. When it also derives from CTabView it takes part in
// the frame's life: the frame hands it its document, runs OnInitialUpdate once after
// all tabs are in place, tells it when its tab becomes active or inactive, passes on
// the document's requests to show it again, and offers it every command first while
// its tab is the active one (CCmdTarget, see CmdTarget.h).
//
//   class CRunTabView : public QWidget, public CTabView { ... };
//
//   // once, before frames are created (see TabRegistry.h):
//   CTabRegistry::Register({CMainFrame::TAB_RUN, "Run", [](CNimbrelV50Doc& doc) {
//     return CreateRunTabView(&doc);
//   }});
//
// A view reaches its document with GetDocument(), its frame with GetParentFrame()
// (status bar, tab window, WriteMaterials) and asks the frame to show another of its
// tabs and names the widgets a run leaves free to browse through GetTabHost(). Views
// never reach another frame's document, nor another tab's view.
#pragma once

#include <vector>

#include "shell/ui/CmdTarget.h"

class CMainFrame;
class CNimbrelV50Doc;
class QWidget;

// What a tab's view may ask of the frame it sits in.
class ITabHost {
 public:
  // Makes tab nTab (0-based, CMainFrame::TAB_*) of this frame the active one.
  virtual void BringTabForward(int nTab) = 0;
  // The widgets of this frame that the user may browse while a run holds it: the tab
  // bar and what each tab's view offers (CTabView::RunBrowseWidget).
  virtual std::vector<QWidget*> RunBrowseWidgets() const = 0;

 protected:
  ~ITabHost() = default;
};

class CTabView : public CCmdTarget {
 public:
  CTabView() = default;
  CTabView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc) : m_pFrame(pFrame), m_pDocument(pDoc) {}

  // After the frame has put every tab in place; the document holds its contents.
  virtual void OnInitialUpdate() {}
  // The tab became the active one (true) or stopped being it (false).
  virtual void OnActivateView(bool bActivate) { (void)bActivate; }
  // The document asked its views to show it again (UpdateAllViews).
  virtual void OnUpdate() {}
  // The part of the view the user may browse (scroll, select) while a run holds the
  // window, or null.
  virtual QWidget* RunBrowseWidget() const { return nullptr; }

  CMainFrame* GetParentFrame() const { return m_pFrame; }
  CNimbrelV50Doc* GetDocument() const { return m_pDocument; }
  // The frame the view sits in, as far as a view may ask it; null before the view is
  // put in place.
  ITabHost* GetTabHost() const { return m_pHost; }

  // Set by the frame when the view is put in place.
  void AttachToFrame(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, ITabHost* pHost) {
    m_pFrame = pFrame;
    m_pDocument = pDoc;
    m_pHost = pHost;
  }

 private:
  CMainFrame* m_pFrame = nullptr;
  CNimbrelV50Doc* m_pDocument = nullptr;
  ITabHost* m_pHost = nullptr;
};
