#include "solver/MessagePump.h"

namespace {
PumpMessagesFn g_pump = nullptr;
}

void SetMessagePump(PumpMessagesFn fn) { g_pump = fn; }

void PumpMessages() {
  if (g_pump) g_pump();
}
