// A document, a results grid, a fake solver and recorded message boxes for run tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeSolver1D.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/RunSweep1D.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

namespace sweeptest {

// The user pressing STOP a given time into a run: while alive, the solver's queue drain
// and the run's pump set the view's stop flag (the run's stopRequested) and the solver's
// stop request at the first drain after that time, on the interface thread, whether the
// points are computed there or on workers.
class StopPress {
 public:
  using Clock = std::chrono::steady_clock;
  StopPress(std::chrono::milliseconds after, sweep::RunHooks& hooks) {
    s_start = Clock::now();
    s_after = after;
    s_requested = false;
    s_pumpsAfter = 0;
    SetMessagePump(&Press);
    hooks.pump = &Press;
    hooks.stopRequested = [] { return s_requested; };
  }
  ~StopPress() { SetMessagePump(nullptr); }
  StopPress(const StopPress&) = delete;
  StopPress& operator=(const StopPress&) = delete;
  static bool Requested() { return s_requested; }
  // The drains after the press: the work the run did before it saw the stop (a solver
  // that drains at every sub-layer and went on would count one per sub-layer).
  static int PumpsAfterPress() { return s_pumpsAfter; }

 private:
  static void Press() {
    if (s_requested) {
      ++s_pumpsAfter;
    } else if (Clock::now() - s_start > s_after) {
      s_requested = true;
      SetSolverStopRequested(true);
    }
  }
  static inline Clock::time_point s_start;
  static inline int s_pumpsAfter = 0;
  static inline std::chrono::milliseconds s_after{0};
  static inline bool s_requested = false;
};

// STOP while points sit in the solver: the fill of a fake solver whose slow points (by
// wavelength) wait in their call until STOP. The first slow point presses STOP (the
// solver's stop request) once nFastBeforeStop other points have returned their results,
// and gives up; the other slow points give up when they see the request. Fast points
// take fast() (their wavelengths are recorded), or give up at once when the request is
// up, as the solver's first stop test would have them. No time is measured: a slow point waits
// for what the others have done (a long safety limit only keeps a broken run from
// hanging the test).
class SlowPointsStop {
 public:
  using Fill = std::function<int(const sweep::Solve1DArgs&, sweep::CEffTable&, int)>;
  SlowPointsStop(std::vector<double> slowLambdas, int nFastBeforeStop, Fill fast)
      : m_slow(std::move(slowLambdas)), m_nFastBeforeStop(nFastBeforeStop), m_fast(std::move(fast)) {}

  int operator()(const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int n) {
    const auto isSlow = [&](double l) { return std::fabs(a.dLambda - l) < 1e-9; };
    const auto slow = std::find_if(m_slow.begin(), m_slow.end(), isSlow);
    if (slow == m_slow.end()) {
      if (SolverStopRequested()) return kSolverStopped;
      const int rc = m_fast(a, eff, n);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_computed.push_back(a.dLambda);
      }
      m_changed.notify_all();
      return rc;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (slow == m_slow.begin()) {
      m_changed.wait_until(lock, limit, [&] {
        return static_cast<int>(m_computed.size()) >= m_nFastBeforeStop;
      });
      SetSolverStopRequested(true);
      m_changed.notify_all();
    } else {
      m_changed.wait_until(lock, limit, [] { return SolverStopRequested(); });
    }
    return kSolverStopped;
  }

  // The wavelengths of the points that returned results, in the order they came.
  std::vector<double> Computed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_computed;
  }

 private:
  std::vector<double> m_slow;
  int m_nFastBeforeStop;
  Fill m_fast;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<double> m_computed;
};

// The materials of the tests: the defaults (constant 0 "Ones" 1.0, 1 "One.25",
// 2 "One.5"; Drude 0 "Aluminum") plus constant 3 (n 2, k 0.5) and 4 (n 1.5, k -0.1).
inline void SetUpMaterials() {
  g_materials.RemoveAll();
  g_materials.AddDefaults();
  g_materials.m_arConstant.push_back({"absorbing", 2.0, 0.5});
  g_materials.m_arConstant.push_back({"gain", 1.5, -0.1});
  g_materials.m_bAllowGain = 0;
}

inline CGratingLayerStructure Layer(double thickness, std::vector<double> widths,
                                    std::vector<int> constants, int update = 1) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = widths;
  for (int c : constants) {
    l.m_arModelType.push_back(MODEL_CONSTANT);
    l.m_arModelEntry.push_back(c);
    l.m_arUpdateIndex.push_back(update);
  }
  return l;
}

// A grating of one layer of two dispersive blocks (Drude entry 0: n and k change with
// the wavelength) with the given update flags, between a Sellmeier superstrate and a
// Drude substrate (entries 0) with theirs; the document's wavelength 0.5 um.
inline void SetDispersiveGrating(CNimbrelV50Doc& doc, std::vector<int> blockUpdates, int superUpdate,
                                 int subUpdate) {
  CGratingLayerStructure layer = Layer(0.5, {0.5, 0.5}, {0, 0});
  layer.m_arModelType = {MODEL_DRUDE, MODEL_DRUDE};
  layer.m_arUpdateIndex = std::move(blockUpdates);
  doc.m_arLayers = {layer};
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_SELLMEIER, 0, superUpdate);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_DRUDE, 0, subUpdate);
  doc.m_dWavelength = 0.5;
}

// n^2 - k^2 and -2nk of entry 0 of a model at a wavelength, as the layer vector holds
// a block's material.
inline std::pair<double, double> Permittivity(double lambda, int model) {
  g_materials.GetIndex(lambda, 0, model);
  const double n = g_materials.m_dN, k = g_materials.m_dK;
  return {n * n - k * k, -2 * n * k};
}

// One crossed-grating record: thickness, the nY + 1 Y fractions, the nX + 1 X fractions
// and the cells (model type, entry), Y interval the outer index.
inline std::vector<double> CrossedRecord(double thickness, const std::vector<double>& y,
                                         const std::vector<double>& x,
                                         const std::vector<std::pair<int, int>>& cells) {
  std::vector<double> r = {0.0, thickness, double(y.size() - 1), 0.0};
  r.insert(r.end(), y.begin(), y.end());
  r.push_back(double(x.size() - 1));
  r.push_back(0.0);
  r.insert(r.end(), x.begin(), x.end());
  for (const auto& [type, entry] : cells) {
    r.push_back(type);
    r.push_back(entry);
  }
  r[0] = double(r.size());
  return r;
}

// The records array of a document: element 0, the records, a tail of zeros.
inline void SetCrossedRecords(CNimbrelV50Doc& doc, const std::vector<std::vector<double>>& records) {
  doc.m_ar3DLayers = {0.0};
  for (const auto& r : records) doc.m_ar3DLayers.insert(doc.m_ar3DLayers.end(), r.begin(), r.end());
  doc.m_ar3DLayers.insert(doc.m_ar3DLayers.end(), 6, 0.0);
  doc.m_n3DLayers = static_cast<int>(records.size());
}

// Every cell of the grid, header row included, as one list.
inline std::vector<std::string> GridCells(const CFormResultsListWnd& g) {
  std::vector<std::string> out;
  for (int r = 0; r <= g.GetRowCount(); ++r)
    for (int c = 0; c <= g.GetColCount(); ++c) out.push_back(g.GetCellText(r, c));
  return out;
}

// Row r of GridCells' list of a grid of nCols columns (0..nCols - 1).
inline std::vector<std::string> RowCells(const std::vector<std::string>& cells, int nCols, int r) {
  return std::vector<std::string>(cells.begin() + std::ptrdiff_t(r) * nCols,
                                  cells.begin() + std::ptrdiff_t(r + 1) * nCols);
}

// A complete run at theta 10 (fill fast), then a run at theta 0 over its rows whose slow
// points wait for STOP (SlowPointsStop); run() runs the sweep of the document into grid.
struct StoppedOverEarlier {
  std::vector<std::string> earlier;  // GridCells of the earlier run
  sweep::RunResult result;           // of the stopped run
  std::vector<double> computed;      // the wavelengths the stopped run computed
};
template <class Solver, class RunFn>
StoppedOverEarlier RunStoppedOverEarlier(CNimbrelV50Doc& doc, const CFormResultsListWnd& grid,
                                         Solver& solver, RunFn run, std::vector<double> slowLambdas,
                                         int nFastBeforeStop, const SlowPointsStop::Fill& fast) {
  StoppedOverEarlier out;
  doc.m_dTheta = 10;
  solver.fill = fast;
  EXPECT_EQ(run().outcome, sweep::RunOutcome::Completed);
  out.earlier = GridCells(grid);
  doc.m_dTheta = 0;
  SlowPointsStop slow(std::move(slowLambdas), nFastBeforeStop, fast);
  solver.fill = std::ref(slow);
  out.result = run();
  solver.fill = fast;
  out.computed = slow.Computed();
  return out;
}

// What a run test holds: recorded message boxes, a document, a results grid and a fake
// solver, with the grid's cells at hand.
template <class Solver>
class GridFixture : public ::testing::Test {
 protected:
  std::string Cell(int row, int col) const { return grid.GetCellText(row, col); }
  std::vector<std::string> HeaderRow() const {
    std::vector<std::string> h;
    for (int c = 1; c <= grid.GetColCount(); ++c) h.push_back(grid.GetCellText(0, c));
    return h;
  }
  int ColumnOf(const std::string& header) const {
    for (int c = 0; c <= grid.GetColCount(); ++c)
      if (grid.GetCellText(0, c) == header) return c;
    return -1;
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  Solver solver;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
};

class RunFixture : public GridFixture<FakeSolver1D> {
 protected:
  void SetUp() override {
    SetUpMaterials();
    doc.OnNewDocument();
    doc.m_arLayers = {Layer(0.5, {0.5, 0.5}, {2, 0})};
    doc.m_nOrders = 1;
  }
  void TearDown() override { g_materials.m_bAllowGain = 0; }

  sweep::RunResult Run() {
    sweep::CRunSweep1D run(doc, grid, solver);
    return run.Run(options, hooks);
  }
};

}  // namespace sweeptest
