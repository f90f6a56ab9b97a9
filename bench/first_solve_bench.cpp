// The first solve of a run beside the repeated ones: a run allocates its work arrays and
// its threads' scratch anew, and its first point pays their first touch (page faults).
// Each case runs in a fresh process: the arrays are allocated, one solve is timed, then
// the best of five repeated solves.
//
//   metal-tm        one-layer metallic lamellar grating, TM, 161 orders (N = 80)
//   crossed-oblique square pillars of n 1.5 on a 1 um lattice, 15 x 15 orders (N = 7)
//
// Run: OMP_NUM_THREADS=1 build/bench/bench_first_solve [case]  (both cases by default,
// each in a child process)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "BenchPillar.h"

namespace {

double Ms(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Report(const char* name, const std::function<void()>& allocate,
            const std::function<void()>& solve) {
  const double alloc = Ms(allocate);
  const double first = Ms(solve);
  double best = 1e300;
  for (int i = 0; i < 5; ++i) best = std::min(best, Ms(solve));
  std::printf("%-16s alloc %7.1f ms  first %8.1f ms  repeated %8.1f ms  first/repeated %.2f\n",
              name, alloc, first, best, first / best);
}

void MetalTM() {
  const int N = 80;
  const std::vector<double> v = BuildLayerVector(
      {Layer1D{0.1, {BlockFromIndex(0.5, 0.2, 4.5), BlockFromIndex(1.0, 1.0, 0.0)}}});
  std::unique_ptr<Workspace1D<double>> ws;
  Report(
      "metal-tm", [&] { ws = std::make_unique<Workspace1D<double>>(N); },
      [&] {
        ws->Solve(N, 1, v.data(), 0, "", 0, -20.0, 0.0, 90.0, 0.0, 0.633, 1.0, 1.5, 0.0, 0.5,
                  1e-8, 0.7);
      });
}

void CrossedOblique() {
  const int N = 7;
  const CrossedLayer l = bench::Pillar(0.5, 1.5);
  const std::vector<double> v = BuildCrossedVector({l});
  std::unique_ptr<WorkspaceCrossed<double>> ws;
  Report(
      "crossed-oblique", [&] { ws = std::make_unique<WorkspaceCrossed<double>>(N); },
      [&] {
        ws->Solve(N, 1, v.data(), 0, "", 0, -20.0, 0.0, 45.0, 0.0, 0.6328, 1.0, 1.5, 0.0, 1.0,
                  1.0, 1e-8, 0.7);
      });
}

int RunCase(const std::string& name) {
  if (name == "metal-tm") {
    MetalTM();
  } else if (name == "crossed-oblique") {
    CrossedOblique();
  } else {
    std::fprintf(stderr, "unknown case %s (metal-tm, crossed-oblique)\n", name.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return RunCase(argv[1]);
  for (const char* name : {"metal-tm", "crossed-oblique"}) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(argv[0], argv[0], name, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
  }
  return 0;
}
