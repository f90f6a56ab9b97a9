// Start-up of the user interface, shared by main() and the start-up tests.
#pragma once

class CMainFrame;

// Installs the Qt services (message boxes, file dialogs) and the Qt message pump.
// Call once after the QApplication exists.
void InstallQtPlatform();

// Opens a new top-level frame: shown, deleted when closed; the application ends when
// its last frame closes.
CMainFrame* OpenMainFrame();
