#pragma once

namespace kitui {
// Installs QCoreApplication::processEvents as the solver's message pump.
void InstallQtMessagePump();
}
