/*
 * User input is delivered too, so slots may run before PumpQtEvents returns.
 */
#include "kit/ui/QtPump.h"

#include <QCoreApplication>

namespace kitui {
void PumpQtEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
}  // namespace kitui
