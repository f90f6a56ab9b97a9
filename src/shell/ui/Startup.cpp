#include "shell/ui/Startup.h"

#include <QApplication>
#include <string>
#include <vector>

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
  // The arguments as the system gave them (Qt has taken its own out of argv): a file
  // name need not be UTF-8, and QApplication::arguments() would turn such a name into
  // another one.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  int exitCode = 0;
  if (theApp.InitInstance(arguments, &exitCode)) exitCode = QApplication::exec();
  // Frames still there (hidden ones) go before the application object; each writes
  // the materials file as it goes.
  for (CMainFrame* frame : CMainFrame::AllFrames()) delete frame;
  return exitCode;
}
