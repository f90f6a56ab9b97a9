// RunPoints on its own, with a fake compute: a slow point among fast ones does not hold
// the other threads up, the rows come in point order whatever the thread count, and the
// points waiting to be finished stay within the run's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "runs/sweep/PointRunner.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A point's job: its index and what compute made of it.
struct Job {
  std::uint64_t i = 0;
  std::uint64_t value = 0;
};

// One finish as the calling thread saw it.
struct Finished {
  std::uint64_t i;
  sweep::PointState state;
  std::uint64_t value;
  bool operator==(const Finished& o) const {
    return i == o.i && state == o.state && value == o.value;
  }
};

// Runs count points on nThreads; point i sleeps sleepOf(i) and throws when it is
// throwAt. Returns the finishes in the order they came.
std::vector<Finished> RunSleeping(std::uint64_t count, int nThreads,
                                  const std::function<milliseconds(std::uint64_t)>& sleepOf,
                                  std::uint64_t throwAt = UINT64_MAX) {
  std::vector<Finished> finished;
  sweep::PointSteps<Job> steps;
  steps.prepare = [](std::uint64_t i, Job& job) { job = Job{i, 0}; };
  steps.compute = [&](Job& job, int) {
    std::this_thread::sleep_for(sleepOf(job.i));
    if (job.i == throwAt) throw std::runtime_error("point failed");
    job.value = job.i * job.i + 7;
  };
  steps.finish = [&](std::uint64_t i, Job& job, sweep::PointState s) {
    finished.push_back({i, s, job.value});
    return true;
  };
  try {
    sweep::RunPoints(count, nThreads, steps, sweep::RunHooks{});
  } catch (const std::runtime_error&) {
  }
  return finished;
}

// One slow point (a point solved in a wider type) among 400 plain ones on 8 threads:
// the other threads go on with the plain points meanwhile. The slow point lasts until
// every plain point has been computed, so it ends (before a generous deadline) only if
// nothing waited for it.
TEST(PointRunner, SlowPointDoesNotHoldTheOtherThreads) {
  constexpr int kThreads = 8;
  constexpr std::uint64_t kPlain = 400;
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{40}}) {
    SCOPED_TRACE(at);
    std::atomic<std::uint64_t> plainComputed{0};
    bool bAllDuringSlow = false;
    std::uint64_t finished = 0;
    sweep::PointSteps<Job> steps;
    steps.prepare = [](std::uint64_t i, Job& job) { job = Job{i, 0}; };
    steps.compute = [&](Job& job, int) {
      if (job.i == at) {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
        while (plainComputed < kPlain && Clock::now() < until)
          std::this_thread::sleep_for(milliseconds(1));
        bAllDuringSlow = plainComputed == kPlain;
      } else {
        ++plainComputed;
      }
      job.value = job.i + 1;
    };
    steps.finish = [&](std::uint64_t i, Job& job, sweep::PointState s) {
      EXPECT_EQ(i, finished);
      EXPECT_EQ(s, sweep::PointState::Computed);
      EXPECT_EQ(job.value, i + 1);
      ++finished;
      return true;
    };
    const sweep::PointsEnd end = sweep::RunPoints(kPlain + 1, kThreads, steps, sweep::RunHooks{});
    EXPECT_EQ(end.nFinished, kPlain + 1);
    EXPECT_TRUE(bAllDuringSlow) << plainComputed << " plain points computed meanwhile";
  }
}

// The finishes (order, states and contents) are those of one thread whatever the workers
// end in: a slow point early or late, a point that fails before or after it.
TEST(PointRunner, FinishesAreTheSameOnOneThreadAndOnEight) {
  constexpr std::uint64_t kNone = UINT64_MAX;
  struct Case {
    std::uint64_t slowAt, throwAt;
  };
  for (const Case& c : {Case{kNone, kNone}, Case{0, kNone}, Case{37, kNone}, Case{37, 20},
                        Case{5, 60}}) {
    SCOPED_TRACE(testing::Message() << "slow " << c.slowAt << " throw " << c.throwAt);
    auto sleepOf = [&](std::uint64_t i) {
      return i == c.slowAt ? milliseconds(150) : milliseconds(i % 3);
    };
    const std::vector<Finished> one = RunSleeping(200, 1, sleepOf, c.throwAt);
    const std::vector<Finished> eight = RunSleeping(200, 8, sleepOf, c.throwAt);
    ASSERT_EQ(one.size(), c.throwAt == kNone ? 200u : c.throwAt + 1);
    EXPECT_EQ(one.back().state,
              c.throwAt == kNone ? sweep::PointState::Computed : sweep::PointState::Failed);
    EXPECT_TRUE(eight == one);
  }
}

// A job that counts the jobs alive (the runner's slots) and the most there were.
struct CountedJob {
  static inline std::atomic<int> s_alive{0}, s_most{0};
  std::uint64_t i = 0;
  CountedJob() {
    const int n = ++s_alive;
    int most = s_most;
    while (n > most && !s_most.compare_exchange_weak(most, n)) {
    }
  }
  ~CountedJob() { --s_alive; }
  CountedJob(const CountedJob&) = delete;
  CountedJob& operator=(const CountedJob&) = delete;
};

// While the first point computes, the workers fill the window with later points and
// then wait: the jobs alive never exceed its count, nor (beyond its least count) its
// bytes; the run then goes on to its end.
TEST(PointRunner, WaitingJobsStayWithinTheWindow) {
  constexpr int kThreads = 4;
  constexpr std::uint64_t kCount = 3000;
  const sweep::PointWindow w = sweep::PointWindowFor(kThreads);
  ASSERT_LT(w.nMaxPoints, kCount);
  struct Case {
    std::size_t jobBytes;  // 0: bytes unset
    std::uint64_t most;    // the jobs alive the window allows
  };
  const std::uint64_t byBytes = w.nBytes / (std::size_t{1} << 20);  // of 1 MiB jobs
  ASSERT_GT(byBytes, w.nMinPoints);
  ASSERT_LT(byBytes, w.nMaxPoints);
  for (const Case& c : {Case{0, w.nMaxPoints}, Case{std::size_t{1} << 20, byBytes},
                        Case{w.nBytes, w.nMinPoints}}) {
    SCOPED_TRACE(c.jobBytes);
    CountedJob::s_most = 0;
    std::atomic<std::uint64_t> prepared{0};
    std::uint64_t finished = 0;
    bool bFull = false;
    sweep::PointSteps<CountedJob> steps;
    steps.prepare = [&](std::uint64_t i, CountedJob& job) {
      job.i = i;
      prepared = i + 1;
    };
    steps.compute = [&](CountedJob& job, int) {
      if (job.i != 0) return;
      // The first point lasts until the window is full, and a little more: a point
      // beyond it would be prepared meanwhile.
      const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
      while (prepared < c.most && Clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
      bFull = prepared >= c.most;
      std::this_thread::sleep_for(milliseconds(50));
    };
    if (c.jobBytes > 0) steps.bytes = [&](const CountedJob&) { return c.jobBytes; };
    steps.finish = [&](std::uint64_t i, CountedJob&, sweep::PointState s) {
      EXPECT_EQ(i, finished);
      EXPECT_EQ(s, sweep::PointState::Computed);
      ++finished;
      return true;
    };
    const sweep::PointsEnd end = sweep::RunPoints(kCount, kThreads, steps, sweep::RunHooks{});
    EXPECT_EQ(end.nFinished, kCount);
    EXPECT_FALSE(end.bStopped);
    EXPECT_TRUE(bFull);
    EXPECT_EQ(static_cast<std::uint64_t>(CountedJob::s_most.load()), c.most);
    EXPECT_EQ(CountedJob::s_alive, 0);
  }
}

// STOP while a slow point computes and the others have run far ahead: what was handed out
// is finished in order with its results, the first point not handed out is the stopped
// point, and after the stop request no more points begin than one queued per worker.
// (STOP comes once the other threads have computed 100 points; the slow point lasts
// until STOP, or a generous deadline.)
TEST(PointRunner, StopWhileASlowPointComputesEndsAfterThePointsHandedOut) {
  constexpr int kThreads = 4;
  std::atomic<bool> bStopSeen{false};
  std::atomic<int> begunAfterStop{0};
  std::atomic<int> othersComputed{0};
  std::vector<Finished> finished;
  sweep::PointSteps<Job> steps;
  steps.prepare = [](std::uint64_t i, Job& job) { job.i = i; };
  steps.compute = [&](Job& job, int) {
    if (bStopSeen) ++begunAfterStop;
    if (job.i == 0) {
      const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
      while (!bStopSeen && Clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    } else {
      std::this_thread::sleep_for(milliseconds(2));
      ++othersComputed;
    }
    job.value = job.i + 1;
  };
  steps.finish = [&](std::uint64_t i, Job& job, sweep::PointState s) {
    finished.push_back({i, s, job.value});
    return true;
  };
  sweep::RunHooks hooks;
  hooks.stopRequested = [&] {
    if (othersComputed < 100) return false;
    bStopSeen = true;
    return true;
  };
  const sweep::PointsEnd end = sweep::RunPoints(5000, kThreads, steps, hooks);
  EXPECT_TRUE(end.bStopped);
  ASSERT_GE(finished.size(), 100u);  // the other threads went on meanwhile
  EXPECT_EQ(end.nFinished, finished.size() - 1);
  for (std::size_t k = 0; k < finished.size(); ++k) {
    SCOPED_TRACE(k);
    const bool last = k + 1 == finished.size();
    EXPECT_EQ(finished[k].i, k);
    EXPECT_EQ(finished[k].state,
              last ? sweep::PointState::NotComputed : sweep::PointState::Computed);
    if (!last) {
      EXPECT_EQ(finished[k].value, k + 1);
    }
  }
  EXPECT_LE(begunAfterStop, kThreads);
}

// A finish that ends the run (the stop broke its point off) while the workers computed
// later points: those whose compute ended are finished after it, in point order, as
// AfterStop with what they computed; the others (queued, or not handed out) are not
// finished. The first point waits until the other workers have computed 6 points.
TEST(PointRunner, PointsComputedBeyondTheStoppedOneAreFinishedAfterIt) {
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> computed;  // the points whose compute ended, point 0 aside
    std::vector<Finished> finished;
    sweep::PointSteps<Job> steps;
    steps.prepare = [](std::uint64_t i, Job& job) { job = Job{i, 0}; };
    steps.compute = [&](Job& job, int) {
      std::unique_lock<std::mutex> lock(mutex);
      if (job.i == 0) {
        changed.wait(lock, [&] { return computed.size() >= 6; });
        return;  // broken off: no value
      }
      job.value = job.i + 1;
      computed.push_back(job.i);
      changed.notify_all();
    };
    steps.finish = [&](std::uint64_t i, Job& job, sweep::PointState s) {
      finished.push_back({i, s, job.value});
      return job.value != 0;
    };
    const sweep::PointsEnd end = sweep::RunPoints(100, threads, steps, sweep::RunHooks{});
    EXPECT_TRUE(end.bStopped);
    EXPECT_EQ(end.nFinished, 0u);
    std::sort(computed.begin(), computed.end());
    ASSERT_GE(computed.size(), 6u);
    std::vector<Finished> expected = {{0, sweep::PointState::Computed, 0}};
    for (std::uint64_t i : computed) expected.push_back({i, sweep::PointState::AfterStop, i + 1});
    EXPECT_TRUE(finished == expected);
  }
}

}  // namespace
