// The graphical editor's generators and imports without a canvas: the special profile
// tool's points and grid rules, the volume hologram and Bragg reflector, the text import
// and the version-4 import, and the nearest constant-index lookup they share.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editors/canvas/Approximation.h"
#include "editors/canvas/CanvasController.h"
#include "editors/crossed/Crossed3DEditor.h"
#include "editors/crossed/CrossedGenerators.h"
#include "editors/crossed/MaterialLabel.h"
#include "editors/profile/HologramTools.h"
#include "editors/profile/SpecialProfile.h"
#include "editors/profile/TextImport.h"
#include "editors/profile/V4CanvasImport.h"
#include "kit/archive/Archive.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "shell/DocumentErrors.h"
#include "shell/params/ParameterFields.h"
#include "ImportExamples.h"
#include "V4Writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

CMaterials TestMaterials() {
  CMaterials m;
  m.m_arConstant = {{"Ones", 1.0, 0.0}, {"One.5", 1.5, 0.0}, {"Two", 2.0, 0.1}};
  CSchott s;
  s.m_strName = "BK7";
  m.m_arSchott = {s};
  CTable t;
  t.m_strName = "Gold";
  t.AddRow(0.5, 0.2, 3.0);
  m.m_arTable = {t};
  return m;
}

// ---- nearest constant index --------------------------------------------------------

TEST(NearestConstantIndex, Cases) {
  struct Row {
    const char* name;
    std::vector<CConstantIndex> list;
    double n, k;
    int expected;
  };
  const Row rows[] = {
      {"empty list", {}, 1.5, 0.0, 0},
      {"exact", {{"a", 1.0, 0.0}, {"b", 1.5, 0.0}}, 1.5, 0.0, 1},
      {"first of equals", {{"a", 1.0, 0.0}, {"b", 2.0, 0.0}}, 1.5, 0.0, 0},
      {"signed k", {{"a", 1.0, -0.1}, {"b", 1.0, 0.25}}, 1.0, 0.1, 1},
      {"nearest", {{"a", 1.0, 0.0}, {"b", 1.4, 0.0}, {"c", 1.7, 0.0}}, 1.5, 0.0, 1},
  };
  for (const Row& r : rows) {
    CMaterials m;
    m.m_arConstant = r.list;
    m.m_dN = 7.0;
    m.m_dK = 8.0;
    EXPECT_EQ(FindNearestConstantIndex(m, r.n, r.k), r.expected) << r.name;
    if (r.list.empty()) {
      EXPECT_EQ(m.m_dN, 7.0);  // untouched
      EXPECT_EQ(m.m_dK, 8.0);
    } else {
      EXPECT_EQ(m.m_dN, r.list.back().m_dN);  // the last entry's values
    }
  }
}

// An empty constant list holds no entry to reuse: every generated index, also (1, 0),
// which an entry past the end of a list stands for, gets an entry of its own.
TEST(NearestConstantIndex, EmptyListReusesNothing) {
  CMaterials m;
  EXPECT_EQ(ConstantEntryFor(m, 1.0, 0.0, 1e-4), 0);
  ASSERT_EQ(m.m_arConstant.size(), 1u);
  EXPECT_EQ(m.m_arConstant[0].m_strName, "VHre100000im0");
  EXPECT_EQ(m.m_arConstant[0].m_dN, 1.0);
  EXPECT_EQ(ConstantEntryFor(m, 1.2, 0.0, 1e-4), 1);
  EXPECT_EQ(ConstantEntryFor(m, 1.0, 0.0, 1e-4), 0);  // found again
  EXPECT_EQ(m.m_arConstant.size(), 2u);
}

// Both hologram generators on an empty constant list whose structure passes n = 1: each
// cell or rectangle names an entry that holds its own index.
struct EmptyListCase {
  const char* name;
  bool crossed;
};

void PrintTo(const EmptyListCase& c, std::ostream* os) { *os << c.name; }

class HologramOnEmptyList : public ::testing::TestWithParam<EmptyListCase> {};

TEST_P(HologramOnEmptyList, EveryCellNamesItsOwnIndex) {
  CMaterials m;
  // (index, entry) of every cell or rectangle.
  std::vector<std::pair<std::pair<double, double>, int>> cells;
  double tolerance = 0;
  if (GetParam().crossed) {
    HolographicParams p;
    p.dBaseN = 1.0;
    p.nSteps = 4;
    p.nLayers = 1;
    // The one layer is shifted by -tan(slant) 2 pi = -2 pi / 5 in X: the first column
    // of cells, the first cell included, has fx = 0 and n = 1.
    p.dSlantX = std::atan(0.2) * 180 / kPi;
    p.dSlantY = 0;
    const GeneratedRecords g = MakeHolographicRecords(p, 1.0, m);
    ASSERT_EQ(g.nRecords, 1);
    // Cell (i, j) of the one record at offset 4 + 4 + 8 + 2 (5 i + j); Yi = Xj = 2 pi (i + 1) / 5.
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const double f = std::sin(2 * kPi * j / 5) * std::sin(2 * kPi * (i + 1) / 5);
        const std::size_t c = 16 + 2 * (5 * i + j);
        EXPECT_EQ(g.values.at(c), MODEL_CONSTANT);
        cells.push_back({{std::fabs(1.0 + 0.2 * f), 0.0}, int(g.values.at(c + 1))});
      }
    tolerance = 1e-4;
  } else {
    VolumeHologramParams p;
    p.dBaseN = 1.0;
    const auto rects = VolumeHologramRectangles(p);
    CanvasDrawing d;
    std::string why;
    ASSERT_TRUE(DrawIndexRectangles(rects, p.dThickness, kVolumeHologramIndexFields, m,
                                    {1000, 2000, 0}, &d, &why))
        << why;
    ASSERT_EQ(d.shapes.size(), rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i)
      cells.push_back({{rects[i].n, rects[i].k}, d.shapes[i].material.m_nModelEntry});
    tolerance = kHologramMaterialTolerance;
  }
  bool passesOne = false;
  for (const auto& [index, entry] : cells) {
    ASSERT_GE(entry, 0);
    ASSERT_LT(std::size_t(entry), m.m_arConstant.size());
    const CConstantIndex& c = m.m_arConstant[std::size_t(entry)];
    EXPECT_LE(std::hypot(c.m_dN - index.first, c.m_dK - index.second), tolerance)
        << index.first << " named " << c.m_strName;
    passesOne = passesOne || std::fabs(index.first - 1.0) < 1e-9;
  }
  EXPECT_TRUE(passesOne);
}

INSTANTIATE_TEST_SUITE_P(HologramTools, HologramOnEmptyList,
                         ::testing::Values(EmptyListCase{"VolumeHologram", false},
                                           EmptyListCase{"Crossed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- volume hologram and Bragg reflector ---------------------------------------------

TEST(HologramTools, GeneratedNames) {
  struct Row { double n, k; const char* name; };
  const Row rows[] = {{1.7, 0.0, "VHre170000im0"},
                      {1.5, -0.0, "VHre150000im0"},
                      {1.3, -0.2, "VHre130000im-20000"},
                      {1e15, 0.0, "VHre100000000000000000000im0"}};
  for (const Row& r : rows) EXPECT_EQ(GeneratedConstantName(r.n, r.k), r.name);
}

TEST(HologramTools, VolumeHologramDefaults) {
  CMaterials m = TestMaterials();
  VolumeHologramParams p;
  const auto rects = VolumeHologramRectangles(p);
  ASSERT_EQ(rects.size(), 10u);
  for (int s = 0; s < 10; ++s) {
    EXPECT_NEAR(rects[s].n, 1.5 + 0.2 * std::sin(2 * kPi * s / 10), 1e-15);
    EXPECT_EQ(rects[s].k, 0.0);
    EXPECT_EQ(rects[s].x0, s / 10.0);
    EXPECT_EQ(rects[s].y1, 1.0);
  }
  EXPECT_EQ(rects[0].n, 1.5);
  CanvasDrawing d;
  std::string why;
  ASSERT_TRUE(DrawIndexRectangles(rects, p.dThickness, kVolumeHologramIndexFields, m,
                                  {1000, 2000, 0}, &d, &why))
      << why;
  ASSERT_EQ(d.shapes.size(), 10u);
  EXPECT_FALSE(d.nNewHeight);  // 1000 lies below the top at 2000
  EXPECT_EQ(d.shapes[0].material.m_nModelEntry, 1);  // reuses One.5
  EXPECT_EQ(d.shapes[0].material.m_bUpdateRefractiveIndex, 0);
  const std::vector<CanvasPoint> corners{{0, 0}, {100, 0}, {100, 1000}, {0, 1000}};
  EXPECT_EQ(d.shapes[0].points, corners);
  // Nine new entries, found again by a second use.
  // sin 36 = sin 144 and so on, and sin 180 is within 1e-5 of 0: four new entries.
  EXPECT_EQ(m.m_arConstant.size(), 3u + 4u);
  EXPECT_EQ(m.m_arConstant[3].m_strName, GeneratedConstantName(rects[1].n, 0.0));
  ASSERT_TRUE(DrawIndexRectangles(rects, p.dThickness, kVolumeHologramIndexFields, m,
                                  {1000, 2000, 0}, &d, &why));
  EXPECT_EQ(m.m_arConstant.size(), 7u);
  // A canvas whose top lies below T W grows to 1.25 T W (above its origin).
  ASSERT_TRUE(DrawIndexRectangles(rects, p.dThickness, kVolumeHologramIndexFields, m,
                                  {1000, 500, 100}, &d, &why));
  EXPECT_EQ(d.nNewHeight, 1150);
}

TEST(HologramTools, BraggDefaultsAndCoefficients) {
  BraggReflectorParams p;
  auto rects = BraggReflectorRectangles(p);
  ASSERT_EQ(rects.size(), 20u);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_DOUBLE_EQ(rects[i - 1].n, 1.5 + 0.2 * std::sin(2 * kPi * i / 20));
    EXPECT_EQ(rects[i - 1].x0, 0.0);
    EXPECT_EQ(rects[i - 1].x1, 1.0);
    EXPECT_DOUBLE_EQ(rects[i - 1].y1, i * 0.5 / 20);
  }
  EXPECT_EQ(rects.back().n, 1.5 + 0.2 * std::sin(2 * kPi));
  // A coefficient typed as -0.5 acts as 0.5; text that is no number is 0.
  EXPECT_EQ(CoefficientFromText("-0.5"), 0.5);
  EXPECT_EQ(CoefficientFromText("abc"), 0.0);
  p.coef.Ak[0] = CoefficientFromText("-0.5");
  rects = BraggReflectorRectangles(p);
  EXPECT_DOUBLE_EQ(rects[4].n, 1.5 + 0.2 * 0.5 * std::sin(2 * kPi * 5 / 20));
}

// Slanted holograms of several layers with sine and cosine terms, worked out by hand:
// layer j's shift -(j - 1) tan(slant) 2 pi T / L enters the phase of every harmonic as it
// is (harmonic 0 and 2 included), it is not multiplied by the harmonic's number.
TEST(HologramTools, SlantedLayersAndCosineTerms) {
  struct Row {
    const char* name;
    double thickness, slant;
    int layers, steps;
    std::vector<std::pair<int, double>> ak, bk;  // (grid row - 1, value)
    std::vector<double> f;  // per rectangle, bottom layer first, left to right
  };
  const Row rows[] = {
      // d = tan 45 * 2 pi * 1 / 2 = pi: the second layer is the first one negated.
      // f = sin(phi + shift) + 0.5 cos(shift) + 0.25 cos(2 phi + shift).
      {"45 degrees, 2 layers, harmonics 0 to 2", 1.0, 45.0, 2, 4, {{1, 1.0}}, {{0, 0.5}, {2, 0.25}},
       {0.75, 1.25, 0.75, -0.75, -0.75, -1.25, -0.75, 0.75}},
      // d = tan 30 * 2 pi * 0.6 / 3 = 0.72552; f = sin(phi - (j - 1) d), phi = 0 and pi.
      {"30 degrees, 3 layers", 0.6, 30.0, 3, 2, {{1, 1.0}}, {},
       {0.0, 0.0, -0.66352438242889, 0.66352438242889, -0.99283771627178, 0.99283771627178}},
      // Slant -45 shifts the other way: d = -pi, the same as +pi for these terms.
      {"-45 degrees, cosine of harmonic 1", 1.0, -45.0, 2, 2, {}, {{1, 1.0}},
       {1.0, -1.0, -1.0, 1.0}},
  };
  for (const Row& r : rows) {
    VolumeHologramParams p;
    p.dThickness = r.thickness;
    p.dSlant = r.slant;
    p.nLayers = r.layers;
    p.nSteps = r.steps;
    p.dModN = 0.2;
    p.dModK = 0.01;
    p.dBaseK = 0.001;
    p.coef = {};
    for (auto [row, v] : r.ak) p.coef.Ak[static_cast<std::size_t>(row)] = v;
    for (auto [row, v] : r.bk) p.coef.Bk[static_cast<std::size_t>(row)] = v;
    const auto rects = VolumeHologramRectangles(p);
    ASSERT_EQ(rects.size(), r.f.size()) << r.name;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const int j = static_cast<int>(i) / r.steps, s = static_cast<int>(i) % r.steps;
      EXPECT_NEAR(rects[i].n, 1.5 + 0.2 * r.f[i], 1e-12) << r.name << " " << i;
      EXPECT_NEAR(rects[i].k, 0.001 + 0.01 * r.f[i], 1e-12) << r.name << " " << i;
      EXPECT_NEAR(rects[i].y0, j * r.thickness / r.layers, 1e-15) << r.name;
      EXPECT_NEAR(rects[i].y1, (j + 1) * r.thickness / r.layers, 1e-15) << r.name;
      EXPECT_EQ(rects[i].x0, double(s) / r.steps) << r.name;
      EXPECT_EQ(rects[i].x1, double(s + 1) / r.steps) << r.name;
    }
  }
  // Bragg reflector, 4 layers: f = sin(phi) + 0.5 cos(2 phi), phi = i pi / 2 (grid row
  // r + 1 is harmonic r + 1).
  BraggReflectorParams b;
  b.nLayers = 4;
  b.dThickness = 0.4;
  b.coef = {};
  b.coef.Ak[0] = 1.0;
  b.coef.Bk[1] = 0.5;
  const auto layers = BraggReflectorRectangles(b);
  const double f[] = {0.5, 0.5, -1.5, 0.5};
  ASSERT_EQ(layers.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(layers[i].n, 1.5 + 0.2 * f[i], 1e-12) << i;
    EXPECT_NEAR(layers[i].y1, 0.1 * double(i + 1), 1e-15) << i;
  }
}

TEST(HologramTools, EdgesAndRefusals) {
  CMaterials m = TestMaterials();
  std::string why;
  CanvasDrawing d;
  // L or S = 0: nothing drawn, no message; the canvas may grow.
  VolumeHologramParams p;
  p.nSteps = 0;
  EXPECT_TRUE(VolumeHologramRectangles(p).empty());
  p.nSteps = 10;
  p.nLayers = 0;
  EXPECT_TRUE(VolumeHologramRectangles(p).empty());
  ASSERT_TRUE(
      DrawIndexRectangles({}, 2.0, kVolumeHologramIndexFields, m, {1000, 1000, 0}, &d, &why));
  EXPECT_TRUE(d.shapes.empty());
  EXPECT_EQ(d.nNewHeight, 2500);
  // Material within 1e-5 is reused; one just outside gets a new entry.
  const std::size_t before = m.m_arConstant.size();
  ASSERT_TRUE(DrawIndexRectangles({{0, 0, 1, 0.1, 1.5 + 0.9e-5, 0}}, 0.1,
                                  kVolumeHologramIndexFields, m, {}, &d, &why));
  EXPECT_EQ(d.shapes[0].material.m_nModelEntry, 1);
  ASSERT_TRUE(DrawIndexRectangles({{0, 0, 1, 0.1, 1.7, 0}}, 0.1, kVolumeHologramIndexFields, m,
                                  {}, &d, &why));
  ASSERT_EQ(m.m_arConstant.size(), before + 1);
  EXPECT_EQ(m.m_arConstant.back().m_strName, "VHre170000im0");
  EXPECT_EQ(d.shapes[0].material.m_nModelEntry, int(before));
  // Refused before anything changes: too many rectangles, a non-finite index, a thickness
  // beyond the canvas's coordinates.
  p.nLayers = 1000;
  p.nSteps = 1000;
  EXPECT_EQ(VolumeHologramCount(p), 1000000);
  EXPECT_FALSE(CheckHologramCount(VolumeHologramCount(p), 1.0, &why));
  const std::size_t n = m.m_arConstant.size();
  EXPECT_FALSE(DrawIndexRectangles({{0, 0, 1, 0.1, 1.9, 0}, {0, 0.1, 1, 0.2, NAN, 0}}, 0.2,
                                   kVolumeHologramIndexFields, m, {}, &d, &why));
  EXPECT_FALSE(DrawIndexRectangles({{0, 0, 1, 0.1, 1.9, 0}}, 1e12, kVolumeHologramIndexFields, m,
                                   {}, &d, &why));
  EXPECT_EQ(why, kTooTallMessage);
  EXPECT_EQ(m.m_arConstant.size(), n);
}

// An index can be finite while its square, the permittivity a run computes, is not: each
// generator refuses it before any material entry is made, and takes the largest index
// whose permittivity still fits.
TEST(HologramTools, GeneratorsRefuseIndicesWhosePermittivityOverflows) {
  enum Tool { Volume, Bragg, Holographic3D };
  struct Row {
    const char* name;
    Tool tool;
    double baseN, baseK;
    bool accepted;
  };
  const Row rows[] = {
      {"volume hologram, n 1.5e308", Volume, 1.5e308, 0, false},
      {"Bragg reflector, n 1.5e308", Bragg, 1.5e308, 0, false},
      {"3-D holographic, n 1.5e308", Holographic3D, 1.5e308, 0, false},
      {"volume hologram, k 1.5e308", Volume, 1.5, 1.5e308, false},
      {"Bragg reflector, n and k 1e154 (2nk overflows)", Bragg, 1e154, 1e154, false},
      {"3-D holographic, k 2e154", Holographic3D, 1.5, 2e154, false},
      {"volume hologram, n 1e150", Volume, 1e150, 0, true},
      {"3-D holographic, n 1e150", Holographic3D, 1e150, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CMaterials m = TestMaterials();
    const std::size_t before = m.m_arConstant.size();
    std::string why;
    bool ok = false;
    // The fields of the tool's own dialog that the refusal names.
    const char* fields = r.tool == Volume ? kVolumeHologramIndexFields : kBraggReflectorIndexFields;
    if (r.tool == Holographic3D) {
      HolographicParams p;
      p.dBaseN = r.baseN;
      p.dBaseK = r.baseK;
      p.nSteps = 4;
      p.nLayers = 2;
      ok = MakeHolographicRecords(p, 0.6, m, &why).nRecords == 2;
    } else {
      std::vector<IndexRectangle> rects;
      double thickness = 0;
      if (r.tool == Volume) {
        VolumeHologramParams p;
        p.dBaseN = r.baseN;
        p.dBaseK = r.baseK;
        rects = VolumeHologramRectangles(p);
        thickness = p.dThickness;
      } else {
        BraggReflectorParams p;
        p.dBaseN = r.baseN;
        p.dBaseK = r.baseK;
        rects = BraggReflectorRectangles(p);
        thickness = p.dThickness;
      }
      CanvasDrawing d;
      ok = DrawIndexRectangles(rects, thickness, fields, m, {1000, 1000, 0}, &d, &why);
    }
    EXPECT_EQ(ok, r.accepted);
    if (r.accepted) {
      ASSERT_GT(m.m_arConstant.size(), before);
      const CConstantIndex& e = m.m_arConstant.back();
      EXPECT_TRUE(std::isfinite(e.m_dN * e.m_dN));
      EXPECT_LT(e.m_strName.size(), 170u);
    } else {
      EXPECT_NE(why.find("too large or not a finite number"), std::string::npos) << why;
      if (r.tool != Holographic3D) {
        EXPECT_NE(why.find(std::string("(check ") + fields + ")"), std::string::npos) << why;
      }
      EXPECT_EQ(m.m_arConstant.size(), before);
    }
  }
}

// ---- special profile points ----------------------------------------------------------

TEST(SpecialProfile, Points) {
  struct Row {
    const char* name;
    int type, row, col;
    const char* text;  // typed into (row, col); "" for none
    std::vector<ProfilePoint> points;
  };
  const double s30 = std::tan(30 * kPi / 180) / 2;
  const Row rows[] = {
      {"blaze 0", PROFILE_BLAZE, 3, 3, "0", {{0, 0}, {1, 0}}},
      {"sawtooth 30/30", PROFILE_SAWTOOTH, 3, 4, "30", {}},  // set below
      {"sawtooth 0", PROFILE_SAWTOOTH, 3, 3, "0", {{0, 0}, {1, 0}}},
      {"poly-line", PROFILE_POLYLINE, 0, 0, "", {{0.25, 0.33}, {1, 0}, {0, 0}}},
  };
  for (const Row& r : rows) {
    CProfilePointGrid g;
    g.BuildProfilePoints(r.type);
    if (std::string(r.name) == "sawtooth 30/30") {
      g.SetCell(3, 3, "30");
      g.OnValidateCell(3, 3);
      g.SetCell(3, 4, "30");
      g.OnValidateCell(3, 4);
      const auto pts = g.GetPointList();  // the first empty row adds (0, 0)
      ASSERT_EQ(pts.size(), 4u);
      EXPECT_NEAR(pts[1].x, 0.5, 1e-14);
      EXPECT_NEAR(pts[1].y, s30, 1e-14);
      continue;
    }
    if (r.row) {
      g.SetCell(r.row, r.col, r.text);
      g.OnValidateCell(r.row, r.col);
    }
    const auto pts = g.GetPointList();
    ASSERT_EQ(pts.size(), r.points.size()) << r.name;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].x, r.points[i].x, 1e-14) << r.name << i;
      EXPECT_NEAR(pts[i].y, r.points[i].y, 1e-14) << r.name << i;
    }
  }
}

TEST(SpecialProfile, BlazeAndSawtoothDefaults) {
  for (int type : {PROFILE_BLAZE, PROFILE_SAWTOOTH}) {
    CProfilePointGrid g;
    g.BuildProfilePoints(type);
    const auto pts = g.GetPointList();
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[3], (ProfilePoint{0, 0}));
    EXPECT_NEAR(pts[1].x, 0.67101, 5e-6) << type;
    EXPECT_NEAR(pts[1].y, 0.46985, 5e-6) << type;
    EXPECT_EQ(g.GetCell(2, 3), type == PROFILE_BLAZE ? "Blaze angle:" : "Angle1, 2:");
  }
  // 95 degrees is stored as 89.99999; a negative angle counts without its sign.
  CProfilePointGrid g;
  g.BuildProfilePoints(PROFILE_BLAZE);
  g.SetCell(3, 3, "95");
  g.OnValidateCell(3, 3);
  EXPECT_EQ(g.m_dAngle1, 89.99999);
  EXPECT_EQ(g.GetCell(3, 3), "89.99999");
  g.SetCell(3, 3, "-20");
  g.OnValidateCell(3, 3);
  EXPECT_EQ(g.m_dAngle1, 20.0);
  // Points typed into the grid are replaced by the computed ones.
  g.SetCell(4, 2, "5");
  g.OnValidateCell(4, 2);
  EXPECT_NEAR(g.GetPointList()[1].y, std::sin(20 * kPi / 180) * std::cos(20 * kPi / 180), 1e-14);
}

TEST(SpecialProfile, XOutOfRange) {
  struct Row { const char* text; const char* cell; const char* message; };
  const Row rows[] = {{"1.5", "1", "0<=x<=1. out of range, setting x = 1."},
                      {"-0.5", "0", "0<=x<=1. out of range, setting x = 0."},
                      {"0.5", "0.5", nullptr}};
  for (const Row& r : rows) {
    CProfilePointGrid g;
    g.BuildProfilePoints(PROFILE_POLYLINE);
    g.SetCell(5, 1, r.text);
    const auto msg = g.OnValidateCell(5, 1);
    EXPECT_EQ(g.GetCell(5, 1), r.cell);
    EXPECT_EQ(msg, r.message ? std::optional<std::string>(r.message) : std::nullopt);
  }
}

TEST(SpecialProfile, Sinusoid) {
  CProfilePointGrid g;
  g.BuildProfilePoints(PROFILE_SINUSOID);
  auto pts = g.GetPointList();
  // (0, 0), (0, A0), 15 steps, (1, 0); the closing (0, 0) equals the first point read
  // after it? No: it differs from (1, 0), so it is listed too.
  ASSERT_EQ(pts.size(), 2u + 15u + 2u);
  EXPECT_EQ(pts[1].y, 0.25);
  for (int p = 1; p <= 15; ++p)
    EXPECT_NEAR(pts[1 + p].y, 0.25 + 0.2 * std::sin(2 * kPi * p / 15.0), 1e-14);
  // 30 steps: the grid grows to 45 rows, the points reach row 36.
  g.SetCell(2, 4, "-30");
  g.OnValidateCell(2, 4);
  EXPECT_EQ(g.m_nSteps, 30u);
  EXPECT_EQ(g.GetRowCount(), 45);
  EXPECT_EQ(g.m_bRebuilding, 0);
  EXPECT_EQ(g.GetCell(36, 1), "0");
  EXPECT_EQ(g.GetCell(35, 1), "1");
  EXPECT_EQ(g.GetCell(37, 1), "");
  EXPECT_EQ(g.GetPointList().size(), 2u + 30u + 2u);
  // A coefficient past the array's end grows it.
  g.SetCell(20, 3, "0.1");
  g.OnValidateCell(20, 3);
  ASSERT_EQ(g.m_arA.size(), 17u);
  EXPECT_EQ(g.m_arA[16], 0.1);
  // Steps beyond the grid's reach are refused; the count stays.
  std::optional<std::string> msg;
  g.SetCell(2, 4, "1000000");
  msg = g.OnValidateCell(2, 4);
  EXPECT_TRUE(msg);
  EXPECT_EQ(g.m_nSteps, 30u);
  EXPECT_EQ(g.GetCell(2, 4), "30");
}

TEST(SpecialProfile, DrawingAndPreview) {
  std::string why;
  CanvasDrawing d;
  // A profile spanning 2, drawn up to 2000 on a canvas 1000 high: the top moves to 2500.
  const std::vector<ProfilePoint> pts{{0, 0}, {0.5, 2}, {1, 0}};
  ASSERT_TRUE(DrawProfile(pts, PROFILE_POLYLINE, {1000, 1000, 0}, &d, &why));
  EXPECT_EQ(d.nNewHeight, 2500);
  ASSERT_EQ(d.shapes.size(), 1u);
  EXPECT_EQ(d.shapes[0].kind, DrawnShapeKind::Polygon);
  const std::vector<CanvasPoint> expected{{0, 0}, {500, 2000}, {1000, 0}};
  EXPECT_EQ(d.shapes[0].points, expected);
  // Flat blaze: the canvas keeps its size; the spline type draws a closed curve.
  ASSERT_TRUE(DrawProfile({{0, 0}, {1, 0}}, PROFILE_SPLINE, {1000, 1000, 0}, &d, &why));
  EXPECT_FALSE(d.nNewHeight);
  EXPECT_EQ(d.shapes[0].kind, DrawnShapeKind::ClosedCurve);
  // A canvas taller than the profile never shrinks.
  ASSERT_TRUE(DrawProfile(pts, PROFILE_POLYLINE, {10000, 30000, 0}, &d, &why));
  EXPECT_FALSE(d.nNewHeight);
  // Preview: heights up to 1 fill 5 %..95 % of the width; y grows upward.
  const auto pv = ProfilePreviewPoints({{0, 0}, {1, 1}}, 200, 100);
  const std::vector<CanvasPoint> pvExpected{{10, 95}, {190, 8}, {10, 95}};
  EXPECT_EQ(pv, pvExpected);
}

// ---- text import ---------------------------------------------------------------------

struct TextCase {
  CMaterials mats = TestMaterials();
  CNimbrelV50Doc doc;
  GratingText g;
  std::string why;
  TextCase() {
    doc.OnNewDocument();
    doc.m_dPeriod = 9;
    doc.m_arLayers.resize(2);
  }
  bool Read(const std::string& text) { return ReadGratingText(text, mats, &g, &why); }
};

const char* const kTenLines =
    "PERIOD\n0.8\nSUPER\nCONST Ones T\nSUBST\nCONST One.5 T\nLAYER\n0.3\n"
    "0.5 CONST One.5 T 0.5 CONST Ones T\nEND\n";

TEST(TextImport, TenLineExample) {
  TextCase c;
  ASSERT_TRUE(c.Read(kTenLines)) << c.why;
  CanvasDrawing d;
  ASSERT_TRUE(ApplyGratingText(c.g, 0, c.doc, &d, &c.why));
  EXPECT_EQ(c.doc.m_dPeriod, 0.8);
  EXPECT_EQ(c.doc.m_propSuperstrate, CRefractiveIndexProp(MODEL_CONSTANT, 0, 1));
  EXPECT_EQ(c.doc.m_propSubstrate, CRefractiveIndexProp(MODEL_CONSTANT, 1, 1));
  ASSERT_EQ(c.doc.m_arLayers.size(), 1u);
  const CGratingLayerStructure& l = c.doc.m_arLayers[0];
  EXPECT_EQ(l.m_dThickness, 0.3);
  ASSERT_EQ(l.GetBlockCount(), 2);
  EXPECT_EQ(l.m_arWidth[0], 0.5);
  EXPECT_EQ(l.m_arWidth[1], 0.5 - 3 * std::ldexp(1.0, -52));
  EXPECT_EQ(l.m_arModelEntry, (std::vector<int>{1, 0}));
  EXPECT_EQ(d.nNewWidth, 1000);
  EXPECT_EQ(d.nNewHeight, 1000);
  ASSERT_EQ(d.shapes.size(), 2u);
  const std::vector<CanvasPoint> second{{500, 0}, {999, 0}, {999, 300}, {500, 300}};
  EXPECT_EQ(d.shapes[1].points, second);
  EXPECT_EQ(d.shapes[1].material, CRefractiveIndexProp(MODEL_CONSTANT, 0, 1));
}

TEST(TextImport, Files) {
  struct Row {
    const char* name;
    const char* text;
    double period;  // expected document period (9: unchanged)
    std::vector<std::vector<double>> widths;
    std::vector<int> types;  // model types of the first layer's blocks
  };
  const Row rows[] = {
      {"period on its own line", "PERIOD 0.8\n0.7\n", 0.7, {}, {}},
      {"widths cut", "LAYER\n1\n0.3 c Ones 0 0.3 c Ones 0 0.3 c Ones 0 0.3 c Ones 0\n", 9,
       {{0.3, 0.3, 0.3, 0.1}}, {1, 1, 1, 1}},
      {"model words", "LAYER\n1\n0.5 Schott bk7 F 0.5 TableSell GOLD no\n", 9, {{0.5, 0.5}},
       {MODEL_SCHOTT, MODEL_TABLE}},
      {"LEGEND ends the reading", "LEGEND\nPERIOD\n0.7\n", 9, {}, {}},
      {"two layers, CR LF", "layer\r\n0.1\r\n1 CONST Two 1\r\nLAYER\r\n0.2\r\n1 c One.5 t\r\n", 9,
       {{1}, {1}}, {1}},
  };
  for (const Row& r : rows) {
    TextCase c;
    ASSERT_TRUE(c.Read(r.text)) << r.name << ": " << c.why;
    ASSERT_TRUE(ApplyGratingText(c.g, 0, c.doc, nullptr, &c.why));
    EXPECT_EQ(c.doc.m_dPeriod, r.period) << r.name;
    ASSERT_EQ(c.doc.m_arLayers.size(), r.widths.size()) << r.name;
    for (std::size_t i = 0; i < r.widths.size(); ++i) {
      ASSERT_EQ(c.doc.m_arLayers[i].m_arWidth.size(), r.widths[i].size()) << r.name;
      for (std::size_t j = 0; j < r.widths[i].size(); ++j)
        EXPECT_NEAR(c.doc.m_arLayers[i].m_arWidth[j], r.widths[i][j], 1e-14) << r.name;
    }
    if (!r.types.empty()) {
      EXPECT_EQ(c.doc.m_arLayers[0].m_arModelType, r.types) << r.name;
    }
  }
}

// Files that end without END and blocks of width 0 are read as C's stream of numbers
// reads them.
TEST(TextImport, EndsAndNumbersAsCReadsThem) {
  struct Row {
    const char* name;
    const char* text;
    double period;  // expected document period (9: unchanged)
    std::vector<double> thicknesses;
    std::vector<std::vector<double>> widths;
    double total;  // the thickness the canvas is made for (at most 1: no growth)
  };
  const Row rows[] = {
      {"last layer cut off", "PERIOD\n0.7\nLAYER\n1\n0.5 c Ones T\n", 0.7, {1}, {{0.5}}, 1},
      {"second layer cut off",
       "LAYER\n0.1\n1 c Ones T\nLAYER\n0.2\n0.4 c One.5 T 0.3 c Two 0", 9, {0.1, 0.2},
       {{1}, {0.4, 0.3}}, 0.3},
      {"LAYER at the end", "PERIOD\n0.7\nLAYER\n", 0.7, {}, {}, 0},
      {"LAYER at the end after a layer", "LAYER\n0.1\n1 c Ones T\nLAYER", 9, {0.1}, {{1}}, 0.1},
      {"thickness at the end", "LAYER\n0.1\n1 c Ones T\nLAYER\n5\n", 9, {0.1}, {{1}}, 0.1},
      {"width 0", "LAYER\n1\n0 c Two T 1 c One.5 T\n", 9, {1}, {{0, 1}}, 1},
      {"signs, points and exponents", "PERIOD\n+8E-1\nLAYER\n.3\n5e-1 c Ones T 0.5 c Two 1\n",
       0.8, {0.3}, {{0.5, 0.5}}, 0.3},
  };
  for (const Row& r : rows) {
    TextCase c;
    ASSERT_TRUE(c.Read(r.text)) << r.name << ": " << c.why;
    EXPECT_NEAR(c.g.dTotalThickness, r.total, 1e-15) << r.name;
    CanvasDrawing d;
    ASSERT_TRUE(ApplyGratingText(c.g, 0, c.doc, &d, &c.why)) << r.name;
    EXPECT_EQ(d.nNewHeight, 1000) << r.name;
    EXPECT_EQ(c.doc.m_dPeriod, r.period) << r.name;
    ASSERT_EQ(c.doc.m_arLayers.size(), r.thicknesses.size()) << r.name;
    std::size_t blocks = 0;
    for (std::size_t i = 0; i < r.thicknesses.size(); ++i) {
      EXPECT_EQ(c.doc.m_arLayers[i].m_dThickness, r.thicknesses[i]) << r.name;
      ASSERT_EQ(c.doc.m_arLayers[i].m_arWidth.size(), r.widths[i].size()) << r.name;
      for (std::size_t j = 0; j < r.widths[i].size(); ++j)
        EXPECT_NEAR(c.doc.m_arLayers[i].m_arWidth[j], r.widths[i][j], 1e-14) << r.name;
      blocks += r.widths[i].size();
    }
    EXPECT_EQ(d.shapes.size(), blocks) << r.name;
  }
}

TEST(TextImport, WavelengthSubstrateAndGrowth) {
  TextCase c;
  ASSERT_TRUE(c.Read("WAVELENGTH\n0.633\nSUBSTRATE\nconst two true\nLAYER\n2\n1 c Ones 0\n"))
      << c.why;
  CanvasDrawing d;
  ASSERT_TRUE(ApplyGratingText(c.g, 0, c.doc, &d, &c.why));
  EXPECT_EQ(c.doc.m_dWavelength, 0.633);
  EXPECT_EQ(c.doc.m_propSubstrate, CRefractiveIndexProp(MODEL_CONSTANT, 2, 1));
  EXPECT_EQ(d.nNewHeight, 2300);  // 2 um drawn at 2000 passes the top: 1.15 x 2000
  // The one block's width is cut to 1 - 2^-52: its right edge truncates to 999.
  EXPECT_EQ(d.shapes[0].points[2], (CanvasPoint{999, 2000}));
}

TEST(TextImport, ErrorsLeaveTheDocument) {
  struct Row { const char* name; std::string text; std::string message; };
  const std::string longLine(250, 'x');
  const Row rows[] = {
      {"unknown material", "PERIOD\n0.5\nLAYER\n1\n1 CONST Glass T\n",
       "Error in material entry in layer 1 CONST Glass not found"},
      {"unknown medium", "SUPER\nSELL Ones T\n", "Error in material entry in layer 0 SELL Ones not found"},
      {"LAYER as model word", "LAYER\n1\n0.5 CONST Ones T 0.2\nLAYER\n1\n1 CONST Ones T\n",
       "Error reading text file after layer 0"},
      {"LAYER as width", "LAYER\n1\n0.5 CONST Ones T\nLAYER\n1\n1 CONST Ones T\n",
       "Error reading text file after layer 0"},
      {"unreadable number", "PERIOD\nabc\n", "Error reading text file at line 2: the period cannot be read."},
      {"long line", "PERIOD\n0.5\n" + longLine + "\n",
       "Error reading text file at line 3: the line is longer than 249 characters."},
      {"period 0", "PERIOD\n0\n", "Error reading text file at line 2: the period must be > 0."},
      {"wavelength < 0", "WAVEL\n-1\n", "Error reading text file at line 2: the wavelength must be > 0."},
      {"negative width", "LAYER\n1\n-0.5 c Ones T\n",
       "Error reading text file at line 3: a width must not be negative."},
      {"negative thickness", "LAYER\n-1\n1 c Ones T\n",
       "Error reading text file at line 2: the thickness must not be negative."},
      {"block cut off", "LAYER\n1\n0.5 c Ones T 0.5 c\n",
       "Error reading text file at line 3: a block is cut off by the end of the file."},
      {"no number in the word", "LAYER\num0.3\n1 c Ones T\n",
       "Error reading text file at line 2: the thickness cannot be read."},
      // A number is the whole word, as the Parameters tab reads a field.
      {"a decimal comma", "LAYER\n1\n0,5 c Ones T 0.5 c Two 1\n",
       "Error reading text file at line 3: a width cannot be read."},
      {"hexadecimal", "PERIOD\n0x10\n", "Error reading text file at line 2: the period cannot be read."},
      {"a unit after the digits", "WAVEL\n0.633um\n",
       "Error reading text file at line 2: the wavelength cannot be read."},
      {"text after the digits", "LAYER\n0.3x\n1 c Ones T\n",
       "Error reading text file at line 2: the thickness cannot be read."},
      {"an infinity", "PERIOD\ninf\n", "Error reading text file at line 2: the period cannot be read."},
      {"digits beyond a double", "LAYER\n1e999\n1 c Ones T\n",
       "Error reading text file at line 2: the thickness cannot be read."},
      // A length out of range is named with its own digits, not those of the bound.
      {"period just above the range", "PERIOD\n1.0000001e9\n",
       "Error reading text file at line 2: the period 1.0000001e+09 is out of range. Enter a "
       "number between 1e-09 and 1000000000."},
      {"wavelength just below the range", "WAVEL\n9.9999999999999e-10\n",
       "Error reading text file at line 2: the wavelength 9.9999999999999e-10 is out of "
       "range. Enter a number between 1e-09 and 1000000000."},
      {"long word", "LAYER\n1\n" + std::string(300, '1') + "\n",
       "Error reading text file at line 3: a word is longer than 249 characters."},
  };
  for (const Row& r : rows) {
    TextCase c;
    EXPECT_FALSE(c.Read(r.text)) << r.name;
    EXPECT_EQ(c.why, r.message) << r.name;
  }
}

TEST(TextImport, MoreBlocksThanTheApproximationTakesAreRefused) {
  // 100,000 blocks are taken (one a layer, or many in one layer); one more is refused
  // while reading, before anything reaches the document.
  auto layers = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "LAYER\n0.001\n1 c Ones T\n";
    return text;
  };
  TextCase c;
  ASSERT_TRUE(c.Read(layers(kTextImportMaxBlocks))) << c.why;
  EXPECT_EQ(c.g.layers.size(), kTextImportMaxBlocks);
  TextCase over;
  EXPECT_FALSE(over.Read("PERIOD\n0.5\n" + layers(kTextImportMaxBlocks + 1)));
  EXPECT_EQ(over.why, kTextImportTooManyBlocks);
  EXPECT_EQ(over.doc.m_dPeriod, 9);
  std::string wide = "LAYER\n1\n";
  for (std::size_t i = 0; i <= kTextImportMaxBlocks; ++i) wide += "1e-9 c Ones T\n";
  TextCase one;
  EXPECT_FALSE(one.Read(wide));
  EXPECT_EQ(one.why, kTextImportTooManyBlocks);
}

// ---- version-4 import ----------------------------------------------------------------

// Two layers of two blocks: (1.5, 0) | (2, 0.1) over 0..0.4..1, then (1, 0) | (1.45, 0.001)
// over 0..0.5..1.
v4fix::V4File TwoLayerFile() {
  v4fix::V4File f;
  f.layers = 2;
  f.layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1,
                 13, 0.2, 0, 0, 1, 1, 0, 0.5, 1, 1.0, 0, 1.45, 0.001, 0, 0, 0};
  f.sel = {};
  f.cells = 5;
  return f;
}

CNimbrel40Doc Read(const v4fix::V4File& f) {
  CNimbrel40Doc v4;
  const v4fix::Bytes bytes = f.Write();
  kit::ArchiveReader r(bytes);
  kit::Archive ar(r);
  v4.Serialize(ar);
  return v4;
}

TEST(V4CanvasImport, Files) {
  struct Row {
    const char* name;
    std::vector<v4fix::SelRecord> sel;
    std::vector<CRefractiveIndexProp> blocks;
    CRefractiveIndexProp sub, sup;
  };
  const Row rows[] = {
      {"nearest", {}, {{1, 1, 0}, {1, 2, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 1, 0}, {1, 0, 0}},
      // Links name the cell's index itself, m_nCells (5) is not added.
      {"code 6", {{0, 6, 1, 10}, {0, 2, 4, 15}, {0, 3, 0, -1}, {0, 9, 2, -2}},
       {{2, 1, 0}, {1, 2, 0}, {1, 0, 0}, {1, 1, 0}}, {3, 0, 1}, {1, 2, 1}},
  };
  for (const Row& r : rows) {
    CMaterials m = TestMaterials();
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    doc.m_propSubstrate = {MODEL_TABLE, 0, 0};
    doc.m_arLayers.resize(3);
    v4fix::V4File f = TwoLayerFile();
    f.sel = r.sel;
    f.substrateK = 0.0;
    CanvasDrawing d;
    ImportMessage why;
    ASSERT_TRUE(ImportV4ToCanvas(Read(f), m, 0, doc, &d, &why)) << r.name << why.text;
    EXPECT_EQ(doc.m_arLayers.size(), 3u);  // untouched
    EXPECT_EQ(doc.m_dWavelength, 0.55);
    EXPECT_EQ(doc.m_dPeriod, 0.8);
    EXPECT_EQ(doc.m_nOrders, 7);
    EXPECT_EQ(doc.m_dThetaStop, 80);
    EXPECT_TRUE(doc.m_bVaryTheta);
    EXPECT_EQ(doc.m_propSubstrate, r.sub) << r.name;
    EXPECT_EQ(doc.m_propSuperstrate, r.sup) << r.name;
    ASSERT_EQ(d.shapes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.shapes[i].material, r.blocks[i]) << r.name << i;
    const std::vector<CanvasPoint> top{{500, 300}, {1000, 300}, {1000, 500}, {500, 500}};
    EXPECT_EQ(d.shapes[3].points, top);
    EXPECT_EQ(d.nNewHeight, 1000);
  }
}

// A layer whose X count is below 0 has no blocks: it draws nothing, keeps its thickness
// in the stack, and the layers around it are drawn as usual.
TEST(V4CanvasImport, LayerWithoutBlocks) {
  for (double nX : {-1.0, -3.0}) {
    v4fix::V4File f = TwoLayerFile();
    f.layers = 3;
    // Layer 1 as in TwoLayerFile, then 0.25 um without blocks (it holds up to its count),
    // then TwoLayerFile's second layer.
    f.layerData = {0,  13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1,
                   6,  0.25, 0, 0, 1, nX,
                   13, 0.2, 0, 0, 1, 1, 0, 0.5, 1, 1.0, 0, 1.45, 0.001, 0, 0, 0};
    CMaterials m = TestMaterials();
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    CNimbrel40Doc v4;
    ASSERT_NO_THROW(v4 = Read(f)) << nX;
    CanvasDrawing d;
    ImportMessage why;
    ASSERT_TRUE(ImportV4ToCanvas(v4, m, 0, doc, &d, &why)) << nX << why.text;
    ASSERT_EQ(d.shapes.size(), 4u);
    const std::vector<CanvasPoint> bottom{{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    const std::vector<CanvasPoint> top{{500, 550}, {1000, 550}, {1000, 750}, {500, 750}};
    EXPECT_EQ(d.shapes[0].points, bottom);
    EXPECT_EQ(d.shapes[3].points, top);
    EXPECT_EQ(d.shapes[3].material, CRefractiveIndexProp(MODEL_CONSTANT, 1, 0));
    EXPECT_EQ(doc.m_dWavelength, 0.55);
    // The 3D Editor takes records over as they are, and a document's record has blocks:
    // its import refuses the file and changes nothing.
    CNimbrelV50Doc doc3D;
    doc3D.OnNewDocument();
    const std::vector<double> records = doc3D.m_ar3DLayers;
    C3DLayerEditor ed{&doc3D, &m};
    std::string why3D;
    EXPECT_FALSE(ed.ImportV4(v4, &why3D));
    EXPECT_EQ(why3D, "Unexpected file format.\nlayer record 2: bad X transition count");
    EXPECT_EQ(doc3D.m_ar3DLayers, records);
  }
  // A record too short to hold its count is still refused as the file's format.
  v4fix::V4File f = TwoLayerFile();
  f.layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1, 5, 0.25, 0, 0, 1, -1,
                 0, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(Read(f), CFileFormatError);
}

TEST(V4CanvasImport, RefusedFilesChangeNothing) {
  struct Row { const char* name; void (*edit)(v4fix::V4File&); const char* text; const char* caption; };
  const Row rows[] = {
      {"crossed", [](v4fix::V4File& f) { f.layerData[2 + 13 + 1] = 1; },
       kCrossedV4Message, kCrossedV4Caption},
      {"crossed first", [](v4fix::V4File& f) { f.layerData[3] = 1; }, kCrossedV4Message,
       kCrossedV4Caption},
      {"wavelength 0", [](v4fix::V4File& f) { f.wavelength = 0; },
       "Unexpected file format.\nWavelength and periods must be > 0.", ""},
      {"negative orders", [](v4fix::V4File& f) { f.orders = -1; },
       "Unexpected file format.\nNegative order count.", ""},
      {"transition outside", [](v4fix::V4File& f) { f.layerData[8] = 1.5; },
       "Unexpected file format.\nA transition lies outside the period.", ""},
  };
  for (const Row& r : rows) {
    CMaterials m = TestMaterials();
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    const double wl = doc.m_dWavelength;
    const int orders = doc.m_nOrders;
    const CRefractiveIndexProp sub = doc.m_propSubstrate;
    v4fix::V4File f = TwoLayerFile();
    r.edit(f);
    CanvasDrawing d;
    ImportMessage why;
    EXPECT_FALSE(ImportV4ToCanvas(Read(f), m, 0, doc, &d, &why)) << r.name;
    EXPECT_EQ(why.text, r.text) << r.name;
    EXPECT_EQ(why.caption, r.caption) << r.name;
    EXPECT_EQ(doc.m_dWavelength, wl);
    EXPECT_EQ(doc.m_nOrders, orders);
    EXPECT_EQ(doc.m_propSubstrate, sub);
  }
}

// Both imports take only a wavelength and periods that the Parameters tab would take, by
// the tab's own rule: a length outside 1e-9 .. 1e9 micrometres (a subnormal one, one
// whose lines per millimetre the tab would refuse, one above 1e35) is refused with the
// tab's message, before anything changes.
TEST(V4Imports, RefuseLengthsTheParametersTabRefuses) {
  struct Row {
    const char* name;
    bool b3D;  // the 3D Editor's import, else the Graphical Editor's
    double v4fix::V4File::*length;
    double value;
    const char* message;
  };
  const char* const kTooSmall = "Enter a number between 1e-09 and 1000000000.";
  const char* const kTooLarge = kTooSmall;
  const Row rows[] = {
      {"canvas, wavelength 3e-310", false, &v4fix::V4File::wavelength, 3e-310,
       "Unexpected file format.\nWavelength 3e-310: Enter a number between 1e-09 and 1000000000."},
      {"canvas, wavelength 8e283", false, &v4fix::V4File::wavelength, 8e283,
       "Unexpected file format.\nWavelength 8e+283: Enter a number between 1e-09 and 1000000000."},
      {"canvas, period 3e-310", false, &v4fix::V4File::period, 3e-310, kTooSmall},
      {"canvas, period 8e283", false, &v4fix::V4File::period, 8e283, kTooLarge},
      {"3D, wavelength 3e-310", true, &v4fix::V4File::wavelength, 3e-310, kTooSmall},
      {"3D, wavelength 8e283", true, &v4fix::V4File::wavelength, 8e283, kTooLarge},
      {"3D, period 3e-310", true, &v4fix::V4File::period, 3e-310, kTooSmall},
      {"3D, period 8e283", true, &v4fix::V4File::period, 8e283,
       "Unexpected file format.\nPeriod 8e+283: Enter a number between 1e-09 and 1000000000."},
      {"3D, Y period 3e-310", true, &v4fix::V4File::periodY, 3e-310,
       "Unexpected file format.\nY period 3e-310: Enter a number between 1e-09 and 1000000000."},
      {"3D, Y period 8e283", true, &v4fix::V4File::periodY, 8e283, kTooLarge},
      // Periods whose lines per millimetre (1000 / period) the tab would refuse.
      {"canvas, period 1e-307", false, &v4fix::V4File::period, 1e-307,
       "Unexpected file format.\nPeriod 1e-307: Enter a number between 1e-09 and 1000000000."},
      {"canvas, period 1e-33", false, &v4fix::V4File::period, 1e-33, kTooSmall},
      {"3D, period 1e-307", true, &v4fix::V4File::period, 1e-307, kTooSmall},
      {"3D, period 1e-33", true, &v4fix::V4File::period, 1e-33, kTooSmall},
      {"3D, wavelength 1e-33", true, &v4fix::V4File::wavelength, 1e-33, kTooSmall},
      // Just outside the range: the value with its own digits, not the bound's.
      {"canvas, period 1.0000001e9", false, &v4fix::V4File::period, 1.0000001e9,
       "Unexpected file format.\nPeriod 1.0000001e+09: Enter a number between 1e-09 and 1000000000."},
      {"3D, wavelength 9.9999999999999e-10", true, &v4fix::V4File::wavelength,
       9.9999999999999e-10,
       "Unexpected file format.\nWavelength 9.9999999999999e-10: Enter a number between 1e-09 "
       "and 1000000000."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    kit::RecordingServices rec;
    CMaterials m = TestMaterials();
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    const std::vector<double> records = doc.m_ar3DLayers;
    v4fix::V4File f = TwoLayerFile();
    f.*r.length = r.value;
    std::string why;
    bool imported = false;
    if (r.b3D) {
      C3DLayerEditor ed(&doc, &m);
      ed.InitialUpdate();
      doc.SetModifiedFlag(false);  // clears what the tab's set-up marked
      imported = ed.ImportV4(Read(f), &why);
    } else {
      CanvasDrawing d;
      ImportMessage message;
      imported = ImportV4ToCanvas(Read(f), m, 0, doc, &d, &message);
      why = message.text;
    }
    EXPECT_FALSE(imported);
    EXPECT_NE(why.find(r.message), std::string::npos) << why;
    EXPECT_EQ(doc.m_dWavelength, 1.0);
    EXPECT_EQ(doc.m_dPeriod, 1.0);
    EXPECT_EQ(doc.m_ar3DLayers, records);
    EXPECT_FALSE(doc.IsModified());
  }
  // The smallest and the largest length taken are imported.
  for (double v : {params::kLengthMin, params::kLengthMax}) {
    CMaterials m = TestMaterials();
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    v4fix::V4File f = TwoLayerFile();
    f.wavelength = v;
    CanvasDrawing d;
    ImportMessage message;
    EXPECT_TRUE(ImportV4ToCanvas(Read(f), m, 0, doc, &d, &message)) << v << message.text;
    EXPECT_EQ(doc.m_dWavelength, v);
  }
}

// A Y count stored as -0.5 reads as 0 here as in every reader of the records: a layer
// without Y transitions, not a crossed grating.
TEST(V4CanvasImport, YCountThatTruncatesToZeroIsOneDimensional) {
  CMaterials m = TestMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  v4fix::V4File f = TwoLayerFile();
  f.layerData[3] = -0.5;
  CanvasDrawing d;
  ImportMessage why;
  ASSERT_TRUE(ImportV4ToCanvas(Read(f), m, 0, doc, &d, &why)) << why.text;
  EXPECT_EQ(d.shapes.size(), 4u);
}

TEST(V4CanvasImport, TallStackGrowsTheCanvas) {
  CMaterials m = TestMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  v4fix::V4File f = TwoLayerFile();
  f.layerData[2] = 1.8;  // total 2.0
  CanvasDrawing d;
  ImportMessage why;
  ASSERT_TRUE(ImportV4ToCanvas(Read(f), m, 0, doc, &d, &why)) << why.text;
  EXPECT_EQ(d.nNewHeight, 2500);
}

// ---- the samples of examples/ -----------------------------------------------------------

std::string ReadExample(const char* name) {
  std::ifstream in(std::string(NIMBREL_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The committed samples are what write_import_examples writes, and both import into a
// document with the default materials database: the same grating, two layers.
TEST(ImportExamples, CommittedFilesAreCurrentAndImport) {
  CMaterials mats;
  mats.AddDefaults();
  const std::string text = ReadExample(importexamples::kTextFileName);
  EXPECT_EQ(text, importexamples::kText);
  const v4fix::Bytes v4 = importexamples::V4File().Write();
  EXPECT_EQ(ReadExample(importexamples::kV4FileName), std::string(v4.begin(), v4.end()));

  CNimbrelV50Doc fromText;
  fromText.OnNewDocument();
  GratingText g;
  std::string why;
  ASSERT_TRUE(ReadGratingText(text, mats, &g, &why)) << why;
  CanvasDrawing d;
  ASSERT_TRUE(ApplyGratingText(g, 0, fromText, &d, &why)) << why;
  EXPECT_EQ(fromText.m_dPeriod, 0.8);
  EXPECT_EQ(fromText.m_dWavelength, 0.633);
  EXPECT_EQ(fromText.m_propSubstrate, CRefractiveIndexProp(MODEL_SCHOTT, 0, 1));
  ASSERT_EQ(fromText.m_arLayers.size(), 2u);
  EXPECT_EQ(fromText.m_arLayers[1].m_arModelEntry, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(d.shapes.size(), 5u);

  CNimbrelV50Doc fromV4;
  fromV4.OnNewDocument();
  ImportMessage message;
  CNimbrel40Doc file = Read(importexamples::V4File());
  ASSERT_TRUE(ImportV4ToCanvas(file, mats, 0, fromV4, &d, &message)) << message.text;
  EXPECT_EQ(fromV4.m_dPeriod, 0.8);
  EXPECT_EQ(fromV4.m_dTheta, 10.0);
  EXPECT_EQ(fromV4.m_propSubstrate.m_nModelType, MODEL_SCHOTT);
  ASSERT_EQ(d.shapes.size(), 5u);
  // The blocks take the constant entries of their indices: One.5, Ones, One.25.
  EXPECT_EQ(d.shapes[0].material, CRefractiveIndexProp(MODEL_CONSTANT, 2, 0));
  EXPECT_EQ(d.shapes[1].material, CRefractiveIndexProp(MODEL_CONSTANT, 0, 0));
  EXPECT_EQ(d.shapes[2].material, CRefractiveIndexProp(MODEL_CONSTANT, 1, 0));
}

// ---- drawn onto the canvas and approximated -------------------------------------------

struct ApproxExpect {
  double thickness;
  std::vector<double> widths;
};

void ExpectApproximation(CNimbrelV50Doc& doc, const std::vector<ApproxExpect>& expected,
                         const char* name) {
  double scale = 1.0;
  const ApproximationOutcome o = BuildApproximation(doc, doc.m_canvasModel, scale);
  ASSERT_TRUE(o.bDone) << name << ": " << o.strMessage;
  ASSERT_EQ(doc.m_arLayers.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(doc.m_arLayers[i].m_dThickness, expected[i].thickness, 1e-12) << name << i;
    ASSERT_EQ(doc.m_arLayers[i].m_arWidth.size(), expected[i].widths.size()) << name << i;
    for (std::size_t b = 0; b < expected[i].widths.size(); ++b)
      EXPECT_NEAR(doc.m_arLayers[i].m_arWidth[b], expected[i].widths[b], 1e-6) << name << i;
  }
}

struct CanvasCase {
  CMaterials mats = TestMaterials();
  CNimbrelV50Doc doc;
  C2DTabOVController ctl{&doc, &doc.m_canvasModel};
  CanvasCase() {
    doc.OnNewDocument();
    doc.m_canvasModel.SetSize(1000, 500);
    doc.m_canvasModel.ClearHistory();
  }
};

TEST(ProfileToolsOnCanvas, DrawnAndApproximated) {
  {
    CanvasCase c;
    std::string why;
    CanvasDrawing d;
    const VolumeHologramParams p;
    ASSERT_TRUE(DrawIndexRectangles(VolumeHologramRectangles(p), p.dThickness,
                                    kVolumeHologramIndexFields, c.mats, ExtentOf(c.ctl), &d,
                                    &why));
    ApplyDrawing(c.ctl, d);
    EXPECT_EQ(c.doc.m_canvasModel.Height(), 1250);
    ASSERT_EQ(c.doc.m_canvasModel.Components().size(), 10u);
    // The new shapes are the selection.
    std::vector<std::uint32_t> ids;
    for (const kit::CanvasComponent& s : c.doc.m_canvasModel.Components()) ids.push_back(s.nId);
    EXPECT_EQ(c.doc.m_canvasModel.Selection(), ids);
    // sin 72 = sin 108 and sin 252 = sin 288 share their entries: those blocks merge.
    ExpectApproximation(c.doc, {{1.0, {0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1}}}, "hologram");
    // Two undo steps: the shapes, then the size.
    ASSERT_TRUE(c.doc.m_canvasModel.Undo());
    EXPECT_TRUE(c.doc.m_canvasModel.Components().empty());
    ASSERT_TRUE(c.doc.m_canvasModel.Undo());
    EXPECT_EQ(c.doc.m_canvasModel.Height(), 500);
  }
  {
    CanvasCase c;
    std::string why;
    CanvasDrawing d;
    const BraggReflectorParams p;
    ASSERT_TRUE(DrawIndexRectangles(BraggReflectorRectangles(p), p.dThickness,
                                    kBraggReflectorIndexFields, c.mats, ExtentOf(c.ctl), &d,
                                    &why));
    ApplyDrawing(c.ctl, d);
    ExpectApproximation(c.doc, std::vector<ApproxExpect>(20, {0.025, {1.0}}), "Bragg");
  }
  {
    CanvasCase c;
    TextCase t;
    ASSERT_TRUE(t.Read(kTenLines));
    CanvasDrawing d;
    std::string why;
    ASSERT_TRUE(ApplyGratingText(t.g, 0, c.doc, &d, &why));
    ApplyDrawing(c.ctl, d);
    EXPECT_EQ(c.doc.m_canvasModel.Height(), 1000);
    ExpectApproximation(c.doc, {{0.3, {0.5, 0.5}}}, "text");
  }
  {
    CanvasCase c;
    c.doc.m_canvasModel.SetSelection({});
    CanvasDrawing d;
    ImportMessage why;
    ASSERT_TRUE(ImportV4ToCanvas(Read(TwoLayerFile()), c.mats, 0, c.doc, &d, &why));
    ApplyDrawing(c.ctl, d);
    ExpectApproximation(c.doc, {{0.3, {0.4, 0.6}}, {0.2, {0.5, 0.5}}}, "version 4");
  }
  {
    CanvasCase c;
    CProfilePointGrid g;
    g.BuildProfilePoints(PROFILE_POLYLINE);
    g.SetCell(3, 1, "0");
    g.SetCell(3, 2, "0.2");
    g.SetCell(4, 1, "1");
    g.SetCell(4, 2, "0.2");
    g.SetCell(5, 1, "1");
    CanvasDrawing d;
    std::string why;
    ASSERT_TRUE(DrawProfile(g.GetPointList(), PROFILE_POLYLINE, ExtentOf(c.ctl), &d, &why));
    ApplyDrawing(c.ctl, d);
    ASSERT_EQ(c.doc.m_canvasModel.Components().size(), 1u);
    // A rectangle 0.2 high across the period: one layer of the substrate's material.
    ExpectApproximation(c.doc, {{0.2, {1.0}}}, "profile");
    EXPECT_EQ(c.doc.m_arLayers[0].m_arModelEntry[0], c.doc.m_propSubstrate.m_nModelEntry);
  }
}

// The canvas holds the drawn profile whatever its width, period and vertical scale: the
// approximation's layers add up to the profile's height (h W logical units, a thickness
// of h v), to within what the grid's cells resolve.
TEST(ProfileToolsOnCanvas, CanvasHoldsTheProfile) {
  struct Row {
    const char* name;
    int type;
    double angle1, angle2;
    int width, height;
    double period, scale;
  };
  const Row rows[] = {
      {"blaze 35, period 0.4, scale 10, 10 x 10", PROFILE_BLAZE, 35, 0, 10000, 10000, 0.4, 10},
      {"sawtooth 80/80 on 10 x 1", PROFILE_SAWTOOTH, 80, 80, 10000, 1000, 1.0, 1.0},
      {"blaze 35 on 1 x 0.3", PROFILE_BLAZE, 35, 0, 1000, 300, 1.0, 1.0},
      {"sawtooth 30/60 on 10 x 10", PROFILE_SAWTOOTH, 30, 60, 10000, 10000, 1.0, 1.0},
  };
  for (const Row& r : rows) {
    CanvasCase c;
    c.doc.m_dPeriod = r.period;
    c.doc.m_canvasModel.SetSize(r.width, r.height);
    CProfilePointGrid g;
    g.m_dAngle1 = r.angle1;
    g.m_dAngle2 = r.angle2;
    g.BuildProfilePoints(r.type);
    const std::vector<ProfilePoint> pts = g.GetPointList();
    double top = 0;
    for (const ProfilePoint& p : pts) top = std::max(top, p.y);
    CanvasDrawing d;
    std::string why;
    ASSERT_TRUE(DrawProfile(pts, r.type, ExtentOf(c.ctl), &d, &why)) << r.name;
    ApplyDrawing(c.ctl, d);
    EXPECT_GE(c.doc.m_canvasModel.Height(), r.height) << r.name;  // never shrinks
    EXPECT_GE(c.doc.m_canvasModel.Height(), top * r.width) << r.name;
    double dScale = r.scale;
    const ApproximationOutcome o = BuildApproximation(c.doc, c.doc.m_canvasModel, dScale);
    ASSERT_TRUE(o.bDone) << r.name << ": " << o.strMessage;
    double total = 0;
    for (const CGratingLayerStructure& l : c.doc.m_arLayers) total += l.m_dThickness;
    // Cells count where their centres lie: near the apex the profile may miss them for
    // one row, and for as far as a cell's width climbs up the steepest facet.
    double slope = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
      if (pts[i].x != pts[i - 1].x)
        slope = std::max(slope, std::fabs((pts[i].y - pts[i - 1].y) / (pts[i].x - pts[i - 1].x)));
    const kit::CanvasModel& m = c.doc.m_canvasModel;
    const double reach = (m.GridStepY() + m.GridStepX() * slope) / r.width * r.scale;
    EXPECT_NEAR(total, top * r.scale, reach) << r.name;
  }
}

}  // namespace
