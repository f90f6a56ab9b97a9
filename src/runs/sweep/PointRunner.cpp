/*
 * Works out how many threads a run uses and how many points it may keep open, and sends both the
 * serial and the parallel runner's progress to the hooks.
 */
#include "runs/sweep/PointRunner.h"

#include <algorithm>

#include "kit/text/CText.h"

namespace sweep {

std::string RunningText(std::uint64_t k, std::uint64_t n) {
  return kit::Format("Running: point %llu of %llu", static_cast<unsigned long long>(k),
                     static_cast<unsigned long long>(n));
}

int SweepThreadCount(int nRequested) {
  if (nRequested > 0) return nRequested;
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number of cores is unknown.
  return cores > 0 ? static_cast<int>(cores) : 1;
}

PointWindow PointWindowFor(int nThreads) {
  const auto n = static_cast<std::uint64_t>(std::max(nThreads, 1));
  PointWindow w;
  w.nMinPoints = 2 * n;
  w.nMaxPoints = 256 * n;
  w.nBytes = std::size_t{128} << 20;
  return w;
}

namespace detail {

void ReportPoint(const RunHooks& hooks, std::uint64_t i, std::uint64_t count) {
  const std::uint64_t row = i + 1;
  // Point i = 4 of 10 is row 5 and shows 50; the division rounds down, so 100 appears at the last
  // point only.
  if (hooks.progress && count > 0) hooks.progress(static_cast<int>(row * 100 / count));
  if (hooks.status) hooks.status(RunningText(row, count));
}

}  // namespace detail

}  // namespace sweep
