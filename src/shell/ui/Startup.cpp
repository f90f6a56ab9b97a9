#include "shell/ui/Startup.h"

#include <QApplication>

#include "kit/ui/GuardedApplication.h"
#include "kit/ui/QtPump.h"
#include "kit/ui/QtServices.h"
#include "editors/ui/NM4TabView.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/RunTabView.h"
#include "shell/ui/MainFrame.h"

void InstallQtPlatform() {
  kitui::InstallQtServices();
  kitui::InstallQtMessagePump();
}

void RegisterTabViews() {
  // Tab 0, "Parameters", is the frame's own. The other tabs' modules add their
  // CMainFrame::RegisterTabView calls here.
  CMainFrame::RegisterTabView(CMainFrame::TAB_NM4_EDITOR, [](CMainFrame&, CNimbrelV50Doc& doc) {
    return CreateNM4TabView(&doc);
  });
  CMainFrame::RegisterTabView(CMainFrame::TAB_RUN, [](CMainFrame& frame, CNimbrelV50Doc& doc) {
    return CreateRunTabView(&frame, &doc);
  });
  RegisterResultsTab();
}

int RunApplication(int argc, char** argv) {
  kitui::GuardedApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("NIMBREL V5.1"));
  QApplication::setApplicationName(QStringLiteral("NimbrelV52"));
  InstallQtPlatform();
  RegisterTabViews();

  CNimbrelV50App::Options options;
  options.strInstanceName = CNimbrelV50App::DefaultInstanceName();
  CNimbrelV50App theApp(options);
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  int exitCode = 0;
  if (theApp.InitInstance(arguments, &exitCode)) exitCode = QApplication::exec();
  // Frames still there (hidden ones) go before the application object; each writes
  // the materials file as it goes.
  for (CMainFrame* frame : CMainFrame::AllFrames()) delete frame;
  return exitCode;
}
