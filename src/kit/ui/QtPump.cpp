#include "kit/ui/QtPump.h"

#include <QCoreApplication>

#include "solver/MessagePump.h"

namespace kitui {
void InstallQtMessagePump() {
  SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}
}  // namespace kitui
