#include "kit/ui/GuardedApplication.h"
#include "shell/ui/Startup.h"

int main(int argc, char** argv) {
  kitui::GuardedApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("NIMBREL V5.1"));
  QApplication::setApplicationName(QStringLiteral("NimbrelV52"));
  InstallQtPlatform();
  OpenMainFrame();
  return app.exec();
}
