/*
 * Reads the machine's memory figures from /proc/meminfo, falls back to sysconf page counts, and
 * tests a planned allocation against the available figure or its override.
 */
#include "solver/Memory.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "solver/Alloc.h"

namespace {

// Negative means no override; 0 is a real one, under which any positive request throws.
std::atomic<std::int64_t> g_override{-1};

std::int64_t MemInfoBytes(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  long long kb = 0;
  std::string unit;
  while (in >> name >> kb) {
    // Drops the rest of the line (the unit), so the next read starts at a name.
    std::getline(in, unit);
    if (name == key) return static_cast<std::int64_t>(kb) * 1024;
  }
  return -1;
}

std::int64_t Pages(int which) {
  const long pages = sysconf(which);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::int64_t(pages) * size : -1;
}

}  // namespace

std::int64_t AvailableMemoryBytes() {
  const std::int64_t o = g_override.load(std::memory_order_relaxed);
  if (o >= 0) return o;
  const std::int64_t b = MemInfoBytes("MemAvailable:");
  return b >= 0 ? b : Pages(_SC_AVPHYS_PAGES);
}

std::int64_t TotalMemoryBytes() {
  const std::int64_t b = MemInfoBytes("MemTotal:");
  return b >= 0 ? b : Pages(_SC_PHYS_PAGES);
}

std::int64_t SetAvailableMemoryOverride(std::int64_t bytes) {
  return g_override.exchange(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

void CheckAvailableMemory(std::int64_t bytes, const std::string& what) {
  const std::int64_t available = AvailableMemoryBytes();
  // An unknown figure (-1) lets every request pass, as does one exactly equal to it.
  if (available >= 0 && bytes > available)
    throw SolverMemoryError("Not enough memory for " + what + ": " + std::to_string(bytes) +
                            " bytes needed, " + std::to_string(available) + " available");
}
