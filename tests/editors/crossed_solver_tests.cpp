// Generated crossed-grating records handed to the crossed solver: the same result as the
// same cells built by hand, and energy conserved for lossless materials.
#include <gtest/gtest.h>

#include <cmath>
#include "editors/crossed/Crossed3DEditor.h"
#include "solver/CallLayoutCrossed.h"

namespace {

struct Efficiencies {
  std::vector<double> table;  // rows 1..4, columns 1..M + 1, row by row
  double sumR = 0, sumT = 0;
};

Efficiencies Solve(const std::vector<CrossedLayer>& layers, int N) {
  WorkspaceCrossed<double> ws(N);
  const std::vector<double> v = BuildCrossedVector(layers);
  // The 3D Run tab's orientation: the angle of incidence negated.
  ws.Solve(N, static_cast<int>(layers.size()), v.data(), 0, std::string(), 0, -12.0, 25.0, 30.0,
           0.0, 0.8, 1.0, 1.5, 0.0, 1.1, 0.9, 1e-8, 0.7);
  const int M = (2 * N + 1) * (2 * N + 1);
  Efficiencies e;
  for (int row = 1; row <= 4; ++row)
    for (int p = 1; p <= M + 1; ++p) e.table.push_back(ws.effTable[row][p]);
  e.sumR = ws.effTable[1][M + 1];
  e.sumT = ws.effTable[2][M + 1];
  return e;
}

TEST(CrossedRecordsInTheSolver, GeneratedCheckerboardMatchesHandBuiltCells) {
  CMaterials mats;
  mats.m_arConstant = {{"One", 1.0, 0.0}, {"One.5", 1.5, 0.0}, {"Two", 2.0, 0.0}};
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_dWavelength = 0.8;
  C3DLayerEditor ed(&doc, &mats);
  ed.InitialUpdate();
  // Two layers: a 1 x 2 checkerboard of One.5 and Two (thickness set to 0.35), and on top
  // of it a sinusoidal-interface layer between Two and One.
  ASSERT_TRUE(ed.InsertNxM(1, 2, {MODEL_CONSTANT, 1}, {MODEL_CONSTANT, 2}));
  ed.m_dThickness = 0.35;
  ed.ApplyThickness();
  ed.m_nLayer = 2;
  ed.SelectTypedLayer();  // the superstrate: the sine layer goes in front of the last record
  ASSERT_TRUE(ed.InsertSine(1, 0.2, {MODEL_CONSTANT, 2}, {MODEL_CONSTANT, 0}));
  ASSERT_EQ(doc.m_n3DLayers, 2);
  // Record 1 (next to the substrate) is now the sine layer; record 2 the checkerboard.
  const std::vector<CrossedLayer> fromRecords =
      CrossedLayersFromRecords(doc.m_ar3DLayers, doc.m_n3DLayers, [&](int type, int entry, double& n, double& k) {
        mats.GetIndex(doc.m_dWavelength, entry, type);
        n = mats.m_dN;
        k = mats.m_dK;
      });

  CrossedLayer sine;
  const double B = std::acos(0.0) / 6.283185;
  sine.thickness = 0.2;
  sine.yEdges = {B, 1 - B, 1};
  sine.xEdges = {B, 1 - B, 1};
  for (int c = 0; c < 9; ++c) sine.cells.push_back(CellFromIndex(c == 4 ? 2.0 : 1.0, 0.0));
  CrossedLayer checker;
  checker.thickness = 0.35;
  checker.yEdges = {0.5, 1};
  checker.xEdges = {1.0 / 3, 2.0 / 3, 1};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) checker.cells.push_back(CellFromIndex((i + j) % 2 ? 2.0 : 1.5, 0.0));
  const std::vector<CrossedLayer> byHand = {sine, checker};

  EXPECT_EQ(BuildCrossedVector(fromRecords), BuildCrossedVector(byHand));
  const Efficiencies a = Solve(fromRecords, 2);
  const Efficiencies b = Solve(byHand, 2);
  EXPECT_EQ(a.table, b.table);
  // Lossless materials: what is not reflected is transmitted.
  EXPECT_NEAR(a.sumR + a.sumT, 1.0, 1e-6);
  EXPECT_GT(a.sumR, 0.0);
}

}  // namespace
