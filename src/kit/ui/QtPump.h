#pragma once

namespace kitui {
// Handles the events waiting in Qt's queue (QCoreApplication::processEvents): the
// message pump that the user interface installs for the solver and the run loops.
void PumpQtEvents();
}
