// The formula engine at scale: recalculation of many range formulas and the open of a
// document whose grid holds many formulas, with the time and the heap each takes.
// Run: build/bench/bench_formula
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "kit/archive/Archive.h"
#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridText.h"
#include "runs/GridParam.h"
#include "shell/GridPayload.h"
#include "shell/NimbrelV50Doc.h"

// The heap in use and its peak, counted in the global operators.
namespace heap {
std::size_t g_inUse = 0;
std::size_t g_peak = 0;
}  // namespace heap

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  heap::g_inUse += malloc_usable_size(p);
  if (heap::g_inUse > heap::g_peak) heap::g_peak = heap::g_inUse;
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heap::g_inUse -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

struct Measure {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::size_t before = heap::g_inUse;
  Measure() { heap::g_peak = heap::g_inUse; }
  void Report(const char* what, std::size_t fileBytes) const {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double kept = static_cast<double>(heap::g_inUse) - static_cast<double>(before);
    const double peak = static_cast<double>(heap::g_peak) - static_cast<double>(before);
    std::printf("%-58s %8.1f ms  kept %7.2f MB (%5.1fx)  peak %7.2f MB (%5.1fx)  file %.0f KB\n", what, ms,
                kept / 1e6, kept / static_cast<double>(fileBytes), peak / 1e6,
                peak / static_cast<double>(fileBytes), static_cast<double>(fileBytes) / 1e3);
  }
};

// rows x cols cells of one text from A1 on, as grid text.
std::string Text(int rows, int cols, const std::string& cell) {
  std::string t;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      t += cell;
      t += c + 1 < cols ? '\t' : '\n';
    }
  }
  return t;
}

// The inputs are built by a grid that keeps formulas as plain texts, so that no
// formula object exists before a measurement starts (the formula objects' pool keeps
// its slots once taken, and a slot taken earlier would hide the cost).
std::string Payload(const std::string& text) {
  kit::GridModel g(false);
  g.EnableUndo(false);
  kit::PasteGridText(g, text, 1, 1);
  return kit::SaveGridPayload(g);
}

std::vector<std::uint8_t> Document(const std::string& text) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  const std::string payload = Payload(text);
  doc.m_pListingParam = std::make_unique<COpaqueGridParam>(
      static_cast<std::uint16_t>(kit::kGridPayloadVersion),
      std::vector<std::uint8_t>(payload.begin(), payload.end()));
  kit::ArchiveWriter w;
  kit::Archive ar(w);
  doc.Serialize(ar);
  return w.TakeBytes();
}

void LoadPayload(const char* what, const std::string& bytes) {
  auto g = std::make_unique<kit::GridModel>(true);
  Measure m;
  std::string error;
  if (!kit::LoadGridPayload(*g, bytes, &error)) std::printf("refused: %s\n", error.c_str());
  m.Report(what, bytes.size());
}

void Paste(const char* what, const std::string& text) {
  auto g = std::make_unique<kit::GridModel>(true);
  g->EnableUndo(false);
  Measure m;
  kit::PasteGridText(*g, text, 1, 1);
  m.Report(what, text.size());
}

void OpenDocument(const char* what, const std::vector<std::uint8_t>& bytes) {
  auto doc = std::make_unique<CNimbrelV50Doc>();
  Measure m;
  kit::ArchiveReader r(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  kit::Archive ar(r);
  doc->Serialize(ar);
  m.Report(what, bytes.size());
}

// Each case runs in a process of its own (a fresh heap and an empty formula pool).
template <class Fn>
void Isolated(Fn&& fn) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    fn();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

int main() {
  InstallGridParamFactory();
  // 20,000 formulas over one large range that holds them all: every one is a cycle.
  const std::string cyclic = Text(200, 100, "=SUM(A1:CV9999)");
  const std::string cyclicPayload = Payload(cyclic);
  const auto cyclicDocument = Document(cyclic);
  Isolated([&] { LoadPayload("20,000 x =SUM(A1:CV9999), grid payload", cyclicPayload); });
  Isolated([&] { Paste("20,000 x =SUM(A1:CV9999), pasted as grid text", cyclic); });
  Isolated([&] { OpenDocument("20,000 x =SUM(A1:CV9999), document open", cyclicDocument); });

  // 20,000 formulas below a block of 100 x 100 numbers, each summing a column of it
  // and adding the formula above it.
  std::string block = Text(100, 100, "1.5");
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 100; ++c) {
      const std::string col = kit::ColumnLetters(c + 1);
      block += "=SUM(";
      block += col;
      block += "1:";
      block += col;
      block += "100)+";
      block += col;
      block += std::to_string(r > 0 ? 100 + r : 100);
      block += c + 1 < 100 ? '\t' : '\n';
    }
  const std::string blockPayload = Payload(block);
  Isolated([&] { LoadPayload("20,000 range formulas over data, chained, grid payload", blockPayload); });

  // 50,000 cells of =1.
  const std::string ones = Text(500, 100, "=1");
  const auto onesDocument = Document(ones);
  const std::string onesPayload = Payload(ones);
  Isolated([&] { OpenDocument("50,000 x =1, document open", onesDocument); });
  Isolated([&] { LoadPayload("50,000 x =1, grid payload", onesPayload); });
  // 50,000 different formulas, each referring to the cell above.
  std::string chain;
  for (int r = 0; r < 500; ++r)
    for (int c = 0; c < 100; ++c) {
      if (r == 0) {
        chain += "=1";
      } else {
        chain += '=';
        chain += kit::ColumnLetters(c + 1);
        chain += std::to_string(r);
        chain += "+1";
      }
      chain += c + 1 < 100 ? '\t' : '\n';
    }
  const auto chainDocument = Document(chain);
  Isolated([&] { OpenDocument("50,000 different formulas (=A1+1 ...), document open", chainDocument); });
  return 0;
}
