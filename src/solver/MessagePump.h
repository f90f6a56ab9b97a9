// The solver keeps the window alive by draining the message queue at fixed points.
// The Qt layer installs the real pump; without one (tests, batch use) it does nothing.
#pragma once

using PumpMessagesFn = void (*)();

void SetMessagePump(PumpMessagesFn fn);
void PumpMessages();
