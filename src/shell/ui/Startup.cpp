#include "shell/ui/Startup.h"

#include <QApplication>

#include "kit/ui/GuardedApplication.h"
#include "kit/ui/QtPump.h"
#include "kit/ui/QtServices.h"
#include "shell/ui/MainFrame.h"
#include "solver/MessagePump.h"

void InstallQtPlatform() {
  kitui::InstallQtServices();
  SetMessagePump(&kitui::PumpQtEvents);
}

int RunApplication(int argc, char** argv, void (*registerTabs)()) {
  kitui::GuardedApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("NIMBREL V5.1"));
  QApplication::setApplicationName(QStringLiteral("NimbrelV52"));
  InstallQtPlatform();
  if (registerTabs) registerTabs();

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
