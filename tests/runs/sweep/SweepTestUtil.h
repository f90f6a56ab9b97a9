// A document, a results grid, a fake solver and recorded message boxes for run tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSolver1D.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/RunSweep1D.h"
#include "shell/NimbrelV50Doc.h"

namespace sweeptest {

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

// Every cell of the grid, header row included, as one list.
inline std::vector<std::string> GridCells(const CFormResultsListWnd& g) {
  std::vector<std::string> out;
  for (int r = 0; r <= g.GetRowCount(); ++r)
    for (int c = 0; c <= g.GetColCount(); ++c) out.push_back(g.GetCellText(r, c));
  return out;
}

class RunFixture : public ::testing::Test {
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
  FakeSolver1D solver;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
};

}  // namespace sweeptest
