// How a sweep visits its points: each point is prepared on the calling thread, computed
// on a worker thread (or on the calling thread), and finished on the calling thread in
// point order, whatever order the workers end in.
//
//   sweep::PointSteps<Job> steps;
//   steps.prepare = [&](std::uint64_t i, Job& job) { ... };       // inputs of point i
//   steps.compute = [&](Job& job, int nWorker) { ... };           // the solver call
//   steps.finish = [&](std::uint64_t i, Job& job, sweep::PointState s) { ...; return true; };
//   sweep::PointsEnd end = sweep::RunPoints(count, nThreads, steps, hooks);
//
// prepare and finish run on the calling thread: they may read shared data (the
// materials database) and write the results grid. prepare sets every input of the job:
// it gets a new job, or on one thread the job of the point before. compute runs on a
// worker with the workspace nWorker (0 .. nThreads - 1) and must touch nothing that
// another point uses; the solver's kernels stay serial there (ScopedSerialKernels). What
// compute throws is handed to finish (state Failed) in point order and then rethrown by
// RunPoints.
//
// With one thread the points run one after the other on the calling thread, each as
// prepare, stop test, progress, drain, compute, finish, drain. With several, the calling
// thread prepares points and hands them out as the workers take them (one waiting in the
// queue per worker), and drains the event queue while it waits for the next point in
// order (every 10 ms at least). The workers go on with later points while an earlier one
// still computes: a point computed before its turn waits, its job kept (the data of its
// row; the workspaces stay the workers'), until it is finished in order. The points from
// the first one not finished to the last one handed out stay within PointWindowFor's
// count and bytes, so a slow point holds the others up only once that window is full.
//
// The stop request is tested before a point is handed out (and while waiting): a point
// not yet handed out then is not computed; the points handed out run to their end and
// are finished in order, then the first point not computed is finished with state
// NotComputed and the run ends. A finish that returns false ends the run there
// (its point counts as the stopped point); the points after it that a worker ran to the
// end of its compute (to its results, or broken off by the stop request) are then
// finished in point order with state AfterStop, and the others (not begun, or whose
// compute threw) are not finished at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solver/Parallel.h"

namespace sweep {

// How a run reaches its view.
struct RunHooks {
  std::function<bool()> stopRequested;        // tested once per point
  std::function<void()> pump;                 // drains the event queue (twice per point)
  std::function<void(int percent)> progress;  // per point; -1 resets the bar
  // "Running: point k of n" per point (the status bar's text during a run); "" when
  // the run has ended.
  std::function<void(const std::string& text)> status;
};

// "Running: point k of n".
std::string RunningText(std::uint64_t k, std::uint64_t n);

// The threads a run uses when it asks for nRequested (0 or less: one per core).
int SweepThreadCount(int nRequested);

enum class PointState {
  NotComputed,  // the run stopped before the point was computed
  Computed,
  Failed,       // compute threw; RunPoints rethrows after the finish
  AfterStop,    // computed by a worker, but after the point at which the run stopped:
                // the finish keeps the point when its compute gave results (not when
                // the stop request broke it off); what it returns is not looked at
};

template <class Job>
struct PointSteps {
  std::function<void(std::uint64_t i, Job& job)> prepare;
  std::function<void(Job& job, int nWorker)> compute;
  std::function<bool(std::uint64_t i, Job& job, PointState state)> finish;
  // What a prepared job holds, itself and its arrays (unset: sizeof(Job)): the bytes
  // that bound the points waiting to be finished.
  std::function<std::size_t(const Job& job)> bytes;
};

// How many points a run on several threads keeps between the first one not finished
// and the last one handed out (each a job: prepared, computing, or computed and waiting
// for its turn to be finished): always nMinPoints, and up to nMaxPoints while their jobs
// hold less than nBytes (two and 256 points per thread, 128 MiB): the other threads go
// on through a point that costs a hundred times its neighbours and more, and what waits
// stays small beside the workspaces and the results grid.
struct PointWindow {
  std::uint64_t nMinPoints = 0;
  std::uint64_t nMaxPoints = 0;
  std::size_t nBytes = 0;
};
PointWindow PointWindowFor(int nThreads);

struct PointsEnd {
  std::uint64_t nFinished = 0;  // points whose finish let the run go on
  bool bStopped = false;        // the run ended before its last point
};

namespace detail {

// The percentage and status text of point i (0-based) of count.
void ReportPoint(const RunHooks& hooks, std::uint64_t i, std::uint64_t count);

template <class Job>
PointsEnd RunPointsSerial(std::uint64_t count, const PointSteps<Job>& steps,
                          const RunHooks& hooks) {
  PointsEnd end;
  Job job;
  for (std::uint64_t i = 0; i < count; ++i) {
    steps.prepare(i, job);
    if (hooks.stopRequested && hooks.stopRequested()) {
      steps.finish(i, job, PointState::NotComputed);
      end.bStopped = true;
      return end;
    }
    ReportPoint(hooks, i, count);
    if (hooks.pump) hooks.pump();
    PointState state = PointState::Computed;
    std::exception_ptr error;
    try {
      steps.compute(job, 0);
    } catch (...) {
      error = std::current_exception();
      state = PointState::Failed;
    }
    const bool go = steps.finish(i, job, state);
    if (error) std::rethrow_exception(error);
    if (!go) {
      end.bStopped = true;
      return end;
    }
    ++end.nFinished;
    if (hooks.pump) hooks.pump();
  }
  return end;
}

template <class Job>
class PointPool {
 public:
  struct Slot {
    Job job;
    PointState state = PointState::NotComputed;
    std::exception_ptr error;
    bool bDone = false;
    std::size_t nBytes = 0; // what the prepared job holds (PointSteps::bytes)
  };

  PointPool(int nThreads, const std::function<void(Job&, int)>& compute)
      : m_nThreads(static_cast<std::size_t>(nThreads)), m_compute(compute) {
    m_threads.reserve(m_nThreads);
    try {
      for (int w = 0; w < nThreads; ++w) m_threads.emplace_back([this, w] { Work(w); });
    } catch (...) {
      // A thread that could not be started: end those that were (std::system_error
      // goes to the caller).
      Join();
      throw;
    }
  }
  ~PointPool() { Join(); }
  PointPool(const PointPool&) = delete;
  PointPool& operator=(const PointPool&) = delete;

  // The slots are those of points First() .. End() - 1: prepared, not yet released.
  // Only the calling thread adds and releases them; a worker reaches a slot through
  // the queue alone.
  std::uint64_t End() const { return m_first + m_live.size(); }
  Slot& At(std::uint64_t i) { return *m_live[static_cast<std::size_t>(i - m_first)]; }
  // A new, empty slot for point End().
  Slot& Add() {
    m_live.push_back(std::make_unique<Slot>());
    return *m_live.back();
  }
  // Drops the slot of the first point (finished; no worker holds it).
  void Release() {
    m_live.pop_front();
    ++m_first;
  }

  // Hands point i (prepared in its slot) to the workers.
  void Submit(std::uint64_t i) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(&At(i));
    }
    m_work.notify_one();
  }

  // Points handed out that no worker has taken yet.
  std::size_t Queued() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
  }

  // Whether a worker ran point i's compute to its end without an exception.
  bool Computed(std::uint64_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Slot& slot = At(i);
    return slot.bDone && slot.state == PointState::Computed;
  }

  enum class Wake { Done, Room, Timeout };
  // Waits up to timeout for point i to be done or, when bWantRoom, for the queue to
  // hold fewer points than there are workers (a worker took one).
  Wake WaitFor(std::uint64_t i, std::chrono::nanoseconds timeout, bool bWantRoom) {
    Slot& slot = At(i);
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool woken = m_changed.wait_for(lock, timeout, [&] {
      return slot.bDone || (bWantRoom && m_queue.size() < m_nThreads);
    });
    if (!woken) return Wake::Timeout;
    return slot.bDone ? Wake::Done : Wake::Room;
  }

  // Takes no more points and waits, draining the event queue, until no worker computes.
  void Quiesce(const std::function<void()>& pump) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bQuit = true;
    m_queue.clear();
    m_work.notify_all();
    while (m_nBusy > 0) {
      if (m_changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_nBusy == 0; }))
        break;
      if (pump) {
        lock.unlock();
        pump();
        lock.lock();
      }
    }
  }

 private:
  void Join() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bQuit = true;
      m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
  }

  void Work(int nWorker) {
    ScopedSerialKernels serial;
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work.wait(lock, [&] { return m_bQuit || !m_queue.empty(); });
        if (m_bQuit) return;
        slot = m_queue.front();
        m_queue.pop_front();
        ++m_nBusy;
      }
      m_changed.notify_all();  // room in the queue
      PointState state = PointState::Computed;
      std::exception_ptr error;
      try {
        m_compute(slot->job, nWorker);
      } catch (...) {
        error = std::current_exception();
        state = PointState::Failed;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot->state = state;
        slot->error = error;
        slot->bDone = true;
        --m_nBusy;
      }
      m_changed.notify_all();
    }
  }

  const std::size_t m_nThreads;
  std::deque<std::unique_ptr<Slot>> m_live;
  std::uint64_t m_first = 0;
  const std::function<void(Job&, int)>& m_compute;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_work, m_changed;
  std::deque<Slot*> m_queue;
  int m_nBusy = 0;
  bool m_bQuit = false;
};

template <class Job>
PointsEnd RunPointsParallel(std::uint64_t count, int nThreads, const PointSteps<Job>& steps,
                            const RunHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  using Slot = typename PointPool<Job>::Slot;
  using Wake = typename PointPool<Job>::Wake;
  constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  const PointWindow window = PointWindowFor(nThreads);
  PointPool<Job> pool(nThreads, steps.compute);
  auto stopRequested = [&] { return hooks.stopRequested && hooks.stopRequested(); };
  Clock::time_point lastPump = Clock::now();
  auto pump = [&] {
    if (hooks.pump) hooks.pump();
    lastPump = Clock::now();
  };

  PointsEnd end;
  std::uint64_t next = 0;   // the first point not handed out
  std::uint64_t after = 0;  // the first point after the one whose finish stopped the run
  std::size_t nLiveBytes = 0;
  bool bStop = false;
  // Whether point next may be prepared while cur is the first point not finished.
  auto mayHandOut = [&](std::uint64_t cur) {
    if (bStop || next >= count) return false;
    const std::uint64_t live = next - cur;
    return live < window.nMinPoints || (live < window.nMaxPoints && nLiveBytes < window.nBytes);
  };
  // Prepares and hands out points until each worker has one queued, or the window is
  // full, or the stop request came (the point prepared then stays unhanded).
  auto handOut = [&](std::uint64_t cur) {
    while (mayHandOut(cur) && pool.Queued() < static_cast<std::size_t>(nThreads)) {
      Slot& slot = pool.Add();
      steps.prepare(next, slot.job);
      slot.nBytes = steps.bytes ? steps.bytes(slot.job) : sizeof(Job);
      nLiveBytes += slot.nBytes;
      if (stopRequested()) {
        bStop = true;
        return;
      }
      pool.Submit(next);
      ++next;
    }
  };
  try {
    for (std::uint64_t cur = 0; cur < count; ++cur) {
      handOut(cur);
      if (cur == next) {
        // Stopped, and every point handed out is finished: the first one not handed
        // out is the stopped point.
        if (pool.End() == cur) steps.prepare(cur, pool.Add().job);
        steps.finish(cur, pool.At(cur).job, PointState::NotComputed);
        end.bStopped = true;
        break;
      }
      ReportPoint(hooks, cur, count);
      for (;;) {
        const Wake wake = pool.WaitFor(cur, lastPump + kPumpInterval - Clock::now(), mayHandOut(cur));
        if (wake == Wake::Done) break;
        if (wake == Wake::Room) handOut(cur);
        if (Clock::now() - lastPump >= kPumpInterval) {
          pump();
          if (!bStop && stopRequested()) bStop = true;
        }
      }
      Slot& slot = pool.At(cur);
      const bool go = steps.finish(cur, slot.job, slot.state);
      if (slot.error) std::rethrow_exception(slot.error);
      if (!go) {
        end.bStopped = true;
        after = cur + 1;
        break;
      }
      ++end.nFinished;
      nLiveBytes -= slot.nBytes;
      pool.Release();
      if (Clock::now() - lastPump >= kPumpInterval) pump();
    }
  } catch (...) {
    pool.Quiesce(hooks.pump);
    throw;
  }
  pool.Quiesce(hooks.pump);
  // The points after the stopped one that the workers computed meanwhile.
  for (std::uint64_t i = after; after > 0 && i < next; ++i)
    if (pool.Computed(i)) steps.finish(i, pool.At(i).job, PointState::AfterStop);
  return end;
}

}  // namespace detail

// Runs points 0 .. count - 1 on nThreads threads (1: on the calling thread alone).
template <class Job>
PointsEnd RunPoints(std::uint64_t count, int nThreads, const PointSteps<Job>& steps,
                    const RunHooks& hooks) {
  if (nThreads <= 1 || count <= 1) return detail::RunPointsSerial(count, steps, hooks);
  return detail::RunPointsParallel(count, nThreads, steps, hooks);
}

}  // namespace sweep
