// Start-up of the user interface, shared by main() and the tests.
#pragma once

#include "shell/ui/NimbrelV50App.h"

// Installs the Qt services (message boxes, file dialogs) and the Qt message pump.
// Call once after the QApplication exists.
void InstallQtPlatform();

// The whole application: platform, the tabs' registration (registerTabs, run once
// before the first frame; see TabRegistry.h), application object, command line,
// event loop. Returns the process's exit status.
int RunApplication(int argc, char** argv, void (*registerTabs)());
