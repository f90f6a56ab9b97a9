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
// materials database) and write the results grid. compute runs on a worker with the
// workspace nWorker (0 .. nThreads - 1) and must touch nothing that another point uses;
// the solver's kernels stay serial there (ScopedSerialKernels). What compute throws is
// handed to finish (state Failed) in point order and then rethrown by RunPoints.
//
// With one thread the points run one after the other on the calling thread, each as
// prepare, stop test, progress, drain, compute, finish, drain. With several, the calling
// thread keeps a window of points prepared ahead and handed out, and drains the event
// queue while it waits for the next point in order (every 10 ms at least).
//
// The stop request is tested before a point is handed out (and while waiting): a point
// not yet handed out then is not computed; the points already computing run to their
// end and are finished in order, then the first point not computed is finished with
// state NotComputed and the run ends. A finish that returns false ends the run there
// (its point counts as the stopped point); the points after it that a worker had begun
// (the stop request broke them off too, or they ran to their end) are then finished with
// state NotComputed as well, so that their rows show what the stopped point's shows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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
};

template <class Job>
struct PointSteps {
  std::function<void(std::uint64_t i, Job& job)> prepare;
  std::function<void(Job& job, int nWorker)> compute;
  std::function<bool(std::uint64_t i, Job& job, PointState state)> finish;
};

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
    bool bStarted = false;  // a worker took it
  };

  PointPool(int nThreads, std::size_t nSlots, const std::function<void(Job&, int)>& compute)
      : m_slots(nSlots), m_compute(compute) {
    m_threads.reserve(static_cast<std::size_t>(nThreads));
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

  Slot& At(std::uint64_t i) { return m_slots[i % m_slots.size()]; }

  // Hands point i (prepared in its slot) to the workers.
  void Submit(std::uint64_t i) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(i % m_slots.size());
    }
    m_work.notify_one();
  }

  // Whether a worker took point i (after Quiesce: whether it was computed, or begun).
  bool Started(std::uint64_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return At(i).bStarted;
  }

  // Waits up to timeout for point i; true when it is done.
  bool WaitFor(std::uint64_t i, std::chrono::milliseconds timeout) {
    Slot& slot = At(i);
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_done.wait_for(lock, timeout, [&] { return slot.bDone; });
  }

  // Takes no more points and waits, draining the event queue, until no worker computes.
  void Quiesce(const std::function<void()>& pump) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bQuit = true;
    m_queue.clear();
    m_work.notify_all();
    while (m_nBusy > 0) {
      if (m_done.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_nBusy == 0; }))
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
      std::size_t s = 0;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work.wait(lock, [&] { return m_bQuit || !m_queue.empty(); });
        if (m_bQuit) return;
        s = m_queue.front();
        m_queue.pop_front();
        m_slots[s].bStarted = true;
        ++m_nBusy;
      }
      Slot& slot = m_slots[s];
      PointState state = PointState::Computed;
      std::exception_ptr error;
      try {
        m_compute(slot.job, nWorker);
      } catch (...) {
        error = std::current_exception();
        state = PointState::Failed;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot.state = state;
        slot.error = error;
        slot.bDone = true;
        --m_nBusy;
      }
      m_done.notify_all();
    }
  }

  std::vector<Slot> m_slots;
  const std::function<void(Job&, int)>& m_compute;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_work, m_done;
  std::deque<std::size_t> m_queue;
  int m_nBusy = 0;
  bool m_bQuit = false;
};

template <class Job>
PointsEnd RunPointsParallel(std::uint64_t count, int nThreads, const PointSteps<Job>& steps,
                            const RunHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  const std::uint64_t window = 2 * static_cast<std::uint64_t>(nThreads);
  PointPool<Job> pool(nThreads, static_cast<std::size_t>(window), steps.compute);
  auto stopRequested = [&] { return hooks.stopRequested && hooks.stopRequested(); };
  Clock::time_point lastPump = Clock::now();
  auto pump = [&] {
    if (hooks.pump) hooks.pump();
    lastPump = Clock::now();
  };

  PointsEnd end;
  std::uint64_t next = 0;  // the first point not handed out
  std::uint64_t after = 0; // the first point after the one whose finish stopped the run
  bool bNextPrepared = false;
  bool bStop = false;
  try {
    for (std::uint64_t cur = 0; cur < count; ++cur) {
      // Keep the window full.
      while (!bStop && next < count && next - cur < window) {
        typename PointPool<Job>::Slot& slot = pool.At(next);
        slot.bDone = false;
        slot.bStarted = false;
        slot.state = PointState::NotComputed;
        slot.error = nullptr;
        steps.prepare(next, slot.job);
        bNextPrepared = true;
        if (stopRequested()) {
          bStop = true;
          break;
        }
        pool.Submit(next);
        ++next;
        bNextPrepared = false;
      }
      if (cur == next) {
        // Stopped, and every point handed out is finished: the first one not handed
        // out is the stopped point.
        typename PointPool<Job>::Slot& slot = pool.At(cur);
        if (!bNextPrepared) steps.prepare(cur, slot.job);
        steps.finish(cur, slot.job, PointState::NotComputed);
        end.bStopped = true;
        break;
      }
      ReportPoint(hooks, cur, count);
      while (!pool.WaitFor(cur, kPumpInterval)) {
        pump();
        if (!bStop && stopRequested()) bStop = true;
      }
      typename PointPool<Job>::Slot& slot = pool.At(cur);
      const bool go = steps.finish(cur, slot.job, slot.state);
      if (slot.error) std::rethrow_exception(slot.error);
      if (!go) {
        end.bStopped = true;
        after = cur + 1;
        break;
      }
      ++end.nFinished;
      if (Clock::now() - lastPump >= kPumpInterval) pump();
    }
  } catch (...) {
    pool.Quiesce(hooks.pump);
    throw;
  }
  pool.Quiesce(hooks.pump);
  // The points begun after the stopped one end as it did (what they computed is not
  // taken: the rows end at the stopped point).
  for (std::uint64_t i = after; after > 0 && i < next; ++i)
    if (pool.Started(i)) steps.finish(i, pool.At(i).job, PointState::NotComputed);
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
