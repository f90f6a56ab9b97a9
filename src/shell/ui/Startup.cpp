#include "shell/ui/Startup.h"

#include "kit/ui/QtPump.h"
#include "kit/ui/QtServices.h"
#include "shell/ui/MainFrame.h"

void InstallQtPlatform() {
  kitui::InstallQtServices();
  kitui::InstallQtMessagePump();
}

CMainFrame* OpenMainFrame() {
  auto* frame = new CMainFrame;
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  return frame;
}
