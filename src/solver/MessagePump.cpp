/*
 * Holds one pump callback with its installing thread, and an atomic stop flag for polling.
 */
#include "solver/MessagePump.h"

#include <atomic>
#include <thread>

namespace {
PumpMessagesFn g_pump = nullptr;
std::thread::id g_pumpThread;
std::atomic<bool> g_stopRequested{false};
}  // namespace

void SetMessagePump(PumpMessagesFn fn) {
  g_pump = fn;
  g_pumpThread = std::this_thread::get_id();
}

void PumpMessages() {
  if (g_pump && std::this_thread::get_id() == g_pumpThread) g_pump();
}

void SetSolverStopRequested(bool bStop) { g_stopRequested.store(bStop, std::memory_order_relaxed); }

bool SolverStopRequested() { return g_stopRequested.load(std::memory_order_relaxed); }

bool DrainAndTestStop() {
  // Pumping comes first so that a stop set by the callback shows in this same test.
  PumpMessages();
  return SolverStopRequested();
}
