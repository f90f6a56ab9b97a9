// The solver keeps the window alive by draining the message queue at fixed points.
// The Qt layer installs the real pump; without one (tests, batch use) it does nothing.
// The pump runs only on the thread that installed it (the user-interface thread): a
// point computed on a worker thread of a parallel sweep drains nothing.
#pragma once

using PumpMessagesFn = void (*)();

void SetMessagePump(PumpMessagesFn fn);
void PumpMessages();

// A stop request that the solver's long loops test (the sub-layers of the integration
// methods, the layers of the crossed core and the large steps of each): the run driver sets it when the user asks a run to stop and clears it when
// a run starts. Safe to set and read from any thread.
void SetSolverStopRequested(bool bStop);
bool SolverStopRequested();

// Drains the queue (on the pump's thread), then tells whether the stop request is set:
// the test a long routine makes between its large steps.
bool DrainAndTestStop();
