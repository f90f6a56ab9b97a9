// Start-up of the user interface, shared by main() and the tests.
#pragma once

#include "shell/ui/NimbrelV50App.h"

// Installs the Qt services (message boxes, file dialogs) and the Qt message pump.
// Call once after the QApplication exists.
void InstallQtPlatform();

// Puts the views of the tabs built so far in place for every new frame (the
// Parameters tab is built in). Modules that build a tab's view register it here.
void RegisterTabViews();

// The whole application: platform, application object, command line, event loop.
// Returns the process's exit status.
int RunApplication(int argc, char** argv);
