// The grid view over the results grid at its design size, 100,000 rows x 50 columns,
// on the offscreen platform: attaching the view, scrolling and painting a viewport,
// zooming, a run's fill with the Results tab's view attached, and a chart of ten
// of its columns.
// Run: build/bench/bench_grid_view
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "kit/ui/GridView.h"
#include "runs/ResultsChart.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/ChartDialog.h"
#include "shell/NimbrelV50Doc.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 50;

// Sizes the grid as a 1-D run does and writes its header row.
void SizeLikeARun(kit::GridModel& g) {
  g.EnableUndo(false);
  g.SetColCount(kCols);
  g.SetRowCount(kRows);
  for (int c = 1; c <= kCols; ++c) g.SetCellText(0, c, kit::Format(" %iR ", c));
}

// One point's row as a run writes it: one batch, the drivers' number formats.
void WriteRow(kit::GridModel& g, int r) {
  kit::GridBatch batch(g);
  g.SetCellText(r, 0, kit::Format(" %i ", r));
  for (int c = 1; c <= kCols; ++c) g.SetCellText(r, c, kit::FormatNumber("%1.9g", (r * 31 + c) * 1.2345e-7));
}

kit::GridModel& FilledGrid() {
  static std::unique_ptr<kit::GridModel> g;
  if (!g) {
    g = std::make_unique<kit::GridModel>();
    SizeLikeARun(*g);
    for (int r = 1; r <= kRows; ++r) WriteRow(*g, r);
  }
  return *g;
}

// A view as the Results tab shows it, laid out and painted once.
std::unique_ptr<kitui::GridView> ShownView(kit::GridModel& g) {
  auto v = std::make_unique<kitui::GridView>();
  v->resize(1200, 800);
  v->SetGrid(&g);
  v->show();
  QApplication::processEvents();
  return v;
}

// Attaching a view to the full grid and painting its first viewport.
void BM_ViewAttachAndFirstPaint(benchmark::State& state) {
  kit::GridModel& g = FilledGrid();
  for (auto _ : state) {
    auto v = ShownView(g);
    QImage img = v->viewport()->grab().toImage();
    benchmark::DoNotOptimize(img.bits());
    state.PauseTiming();
    v.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewAttachAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling one page down and painting the viewport (about 40 rows x 12 columns).
void BM_ViewScrollPageAndPaint(benchmark::State& state) {
  kit::GridModel& g = FilledGrid();
  auto v = ShownView(g);
  QScrollBar* bar = v->verticalScrollBar();
  for (auto _ : state) {
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    QImage img = v->viewport()->grab().toImage();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_ViewScrollPageAndPaint)->Unit(benchmark::kMillisecond);

// Jumping between the top and the end of the grid and painting.
void BM_ViewJumpAndPaint(benchmark::State& state) {
  kit::GridModel& g = FilledGrid();
  auto v = ShownView(g);
  QScrollBar* bar = v->verticalScrollBar();
  bool end = false;
  for (auto _ : state) {
    end = !end;
    bar->setValue(end ? bar->maximum() : 0);
    QImage img = v->viewport()->grab().toImage();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_ViewJumpAndPaint)->Unit(benchmark::kMillisecond);

// "Zoom In" then "Unzoom" with the view attached (every row height follows).
void BM_ViewZoom(benchmark::State& state) {
  kit::GridModel& g = FilledGrid();
  auto v = ShownView(g);
  for (auto _ : state) {
    kit::ZoomIn(*v->ViewState());
    QApplication::processEvents();
    kit::Unzoom(*v->ViewState());
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ViewZoom)->Unit(benchmark::kMillisecond)->Iterations(5);

// A run's rows into the results grid: without a view, with the Results tab's view
// attached but hidden (another tab is in front during a run), and with the view
// shown while the run drains the event queue after every point.
enum class ViewMode { None, Hidden, Shown };

void RunFill(benchmark::State& state, ViewMode mode) {
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<kit::GridModel>();
    std::unique_ptr<kitui::GridView> v;
    if (mode != ViewMode::None) {
      v = std::make_unique<kitui::GridView>();
      v->resize(1200, 800);
      v->SetGrid(g.get());
      if (mode == ViewMode::Shown) v->show();
      QApplication::processEvents();
    }
    state.ResumeTiming();
    SizeLikeARun(*g);
    for (int r = 1; r <= kRows; ++r) {
      WriteRow(*g, r);
      if (mode == ViewMode::Shown) QApplication::processEvents();
    }
    state.PauseTiming();
    v.reset();
    g.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_RunFillNoView(benchmark::State& s) { RunFill(s, ViewMode::None); }
void BM_RunFillHiddenView(benchmark::State& s) { RunFill(s, ViewMode::Hidden); }
void BM_RunFillShownView(benchmark::State& s) { RunFill(s, ViewMode::Shown); }
BENCHMARK(BM_RunFillNoView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RunFillHiddenView)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RunFillShownView)->Unit(benchmark::kMillisecond)->Iterations(2);

// "Chart" of ten columns of the full grid: the snapshot, and the window with its
// ten series of 100,000 points.
void BM_ChartSnapshot(benchmark::State& state) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  SizeLikeARun(grid);
  for (int r = 1; r <= kRows; ++r) WriteRow(grid, r);
  grid.View().SetSelection({kit::CellRange::Cols(1, 10)});
  for (auto _ : state) {
    auto data = TakeResultsChartSnapshot(doc, grid, 1);
    benchmark::DoNotOptimize(data->m_arY.data());
  }
}
BENCHMARK(BM_ChartSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChartWindow(benchmark::State& state) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  SizeLikeARun(grid);
  for (int r = 1; r <= kRows; ++r) WriteRow(grid, r);
  grid.View().SetSelection({kit::CellRange::Cols(1, 10)});
  const CResultsChartData data = *TakeResultsChartSnapshot(doc, grid, 1);
  for (auto _ : state) {
    auto* chart = new CChartDialog(data);
    chart->show();
    QImage img = chart->grab().toImage();
    benchmark::DoNotOptimize(img.bits());
    state.PauseTiming();
    chart->close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChartWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
