// The tab registry: what each tab of a frame shows.
//
// Every frame has the same ten tabs (CMainFrame::TAB_*). The ui library of the
// subsystem that owns a tab offers one registration function for it, for example
//
//   void RegisterRunTab() {
//     CTabRegistry::Register({CMainFrame::TAB_RUN, "Run",
//                             [](CNimbrelV50Doc& doc) {
//                               return CreateRunTabView(&doc);
//                             }});
//   }
//
// and the program's start-up (src/app/TabViews.cpp, the one place that knows every
// subsystem) calls these functions, one line per tab. The shell includes no tab's
// header. A frame builds its tabs from the registry when it is created: the
// registered view, else the Parameters view for tab 0, else a placeholder page. A
// registration's caption, when not empty, replaces the tab's default label.
//
// A module may also register a frame extension: it runs for every new frame after
// the tabs are in place (menus, commands and toolbar buttons of the module).
//
// A view that derives from CTabView reaches the frame it sits in through ITabHost
// (TabView.h), never through the frame's or the application's class.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMainFrame;
class CNimbrelV50Doc;
class QWidget;

// Builds the view of a tab for a new frame (the frame takes it over and attaches it to
// itself and the document, and hands it the frame as its host).
using TabViewFactory = std::function<QWidget*(CNimbrelV50Doc& doc)>;
// Runs for every new frame after its tabs are in place.
using FrameExtension = std::function<void(CMainFrame& frame)>;

struct TabRegistration {
  int nIndex = 0;          // the tab, 0-based
  std::string strCaption;  // the tab's label; empty: the frame's default label
  TabViewFactory factory;
};

class CTabRegistry {
 public:
  // Registers the view of a tab for every frame created afterwards, replacing an
  // earlier registration of the same tab; a registration without a factory removes it.
  static void Register(TabRegistration registration);
  // The registration of tab nIndex, or null.
  static const TabRegistration* Find(int nIndex);

  static void AddFrameExtension(FrameExtension extension);
  static const std::vector<FrameExtension>& FrameExtensions();
};
