// The results grid at its design size: 100,000 rows x 50 columns.
// Run: build/bench/bench_grid
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridText.h"
#include "kit/text/CText.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 50;

// Texts as a 1-D run writes them: efficiencies "%1.9g", swept values " %f ".
std::vector<std::string> SampleTexts() {
  std::vector<std::string> t;
  for (int i = 0; i < 997; ++i) {
    const double v = (i * 7919 % 1000003) / 1000003.0;
    t.push_back(i % 5 == 0 ? kit::Format(" %f ", v * 1.5) : kit::Format("%1.9g", v * v * 1e-3 * (i % 3)));
  }
  return t;
}

void SizeLikeARun(kit::GridModel& g) {
  g.EnableUndo(false);
  g.SetRowCount(kRows);
  g.SetColCount(kCols);
  for (int c = 1; c <= kCols; ++c) g.SetCellText(0, c, kit::Format(" %iR ", c));
}

void FillRow(kit::GridModel& g, int r, const std::vector<std::string>& texts) {
  g.SetCellText(r, 0, kit::Format(" %i ", r));
  for (int c = 1; c <= kCols; ++c) g.SetCellText(r, c, texts[static_cast<size_t>(r * kCols + c) % texts.size()]);
}

// Storing the texts of a whole run (the texts are formatted beforehand).
void BM_GridFill(benchmark::State& state) {
  const auto texts = SampleTexts();
  for (auto _ : state) {
    kit::GridModel g;
    SizeLikeARun(g);
    for (int r = 1; r <= kRows; ++r) FillRow(g, r, texts);
    benchmark::DoNotOptimize(g.CellTextView(kRows, kCols).data());
  }
  state.SetItemsProcessed(state.iterations() * kRows * (kCols + 1));
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the drivers' formatting of every number ("%1.9g" in the C locale).
void BM_GridFillFormatted(benchmark::State& state) {
  for (auto _ : state) {
    kit::GridModel g;
    SizeLikeARun(g);
    for (int r = 1; r <= kRows; ++r) {
      g.SetCellText(r, 0, kit::Format(" %i ", r));
      for (int c = 1; c <= kCols; ++c) g.SetCellText(r, c, kit::Format("%1.9g", (r * 31 + c) * 1.2345e-7));
    }
    benchmark::DoNotOptimize(g.CellTextView(kRows, kCols).data());
  }
  state.SetItemsProcessed(state.iterations() * kRows * (kCols + 1));
}
BENCHMARK(BM_GridFillFormatted)->Unit(benchmark::kMillisecond)->Iterations(3);

// One row (51 cells) into a large grid, with an observer and one batch per row as
// a view would see it during a run.
class CountingObserver : public kit::GridObserver {
 public:
  long long calls = 0;
  void OnCellsChanged(const kit::CellRange&) override { ++calls; }
};

void BM_GridRowWithObserver(benchmark::State& state) {
  const auto texts = SampleTexts();
  kit::GridModel g;
  SizeLikeARun(g);
  CountingObserver obs;
  g.AddObserver(&obs);
  int r = 1;
  for (auto _ : state) {
    kit::GridBatch batch(g);
    FillRow(g, r, texts);
    r = r % kRows + 1;
  }
  state.SetItemsProcessed(state.iterations());
  g.RemoveObserver(&obs);
}
BENCHMARK(BM_GridRowWithObserver)->Unit(benchmark::kMicrosecond);

// "Save Grid" of the full results grid to a file.
void BM_GridSave(benchmark::State& state) {
  const auto texts = SampleTexts();
  kit::GridModel g;
  SizeLikeARun(g);
  for (int r = 1; r <= kRows; ++r) FillRow(g, r, texts);
  const std::string path = "/tmp/nimbrel_bench_grid.txt";
  long size = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || !kit::SaveGridText(g, kit::CellRange::Cells(0, 1, kRows, kCols), f)) state.SkipWithError("write failed");
    size = f ? std::ftell(f) : 0;
    if (f) std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_GridSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// "Load Grid" of that file into an empty grid.
void BM_GridLoad(benchmark::State& state) {
  const auto texts = SampleTexts();
  kit::GridModel src;
  SizeLikeARun(src);
  for (int r = 1; r <= kRows; ++r) FillRow(src, r, texts);
  std::string text;
  kit::WriteGridText(src, kit::CellRange::Cells(0, 1, kRows, kCols), text);
  for (auto _ : state) {
    kit::GridModel g;
    g.EnableUndo(false);
    kit::PasteGridText(g, text, 0, 1);
    benchmark::DoNotOptimize(g.RowCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_GridLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
