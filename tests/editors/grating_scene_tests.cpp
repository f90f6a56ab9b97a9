// The scene of the 3-D grating view and its view state, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editors/GratingScene.h"
#include "editors/GratingViewState.h"
#include "materials/Materials.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "shell/NimbrelV50Doc.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// Constant materials: 0 n = 1 (the superstrate), 1 n = 1.25, 2 n = 1.5 (the substrate),
// 3 a lossy one.
struct Fixture {
  CNimbrelV50Doc doc;
  Fixture() {
    g_materials.m_arConstant = {{"Ones", 1.0, 0.0},
                                {"One.25", 1.25, 0.0},
                                {"One.5", 1.5, 0.0},
                                {"Lossy", 2.0, 0.5}};
    doc.OnNewDocument();
    doc.m_dTheta = 0;
    doc.m_dPhi = 0;
    doc.m_dWavelength = 0.5;
    doc.m_dPeriod = 1;
    doc.m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    doc.m_propSubstrate = {MODEL_CONSTANT, 2, 0};
  }
  void AddLayer(std::vector<int> entries, std::vector<double> widths, double thickness) {
    CGratingLayerStructure layer;
    for (int e : entries) {
      layer.m_arModelType.push_back(MODEL_CONSTANT);
      layer.m_arModelEntry.push_back(e);
      layer.m_arUpdateIndex.push_back(0);
    }
    layer.m_arWidth = std::move(widths);
    layer.m_dThickness = thickness;
    doc.m_arLayers.push_back(layer);
  }
  std::vector<CScenePrimitive> Build() {
    scene = CGratingScene();
    scene.Setup(doc);
    return scene.BuildDisplayList();
  }
  CGratingScene scene;
};

// One arrow of the scene: its shaft runs from the tip to (0, 0, g).
struct Arrow {
  CSceneVertex tip;
  double g;
  float width;
  COLORREF cr;
  int heads;
};

std::vector<Arrow> Arrows(const std::vector<CScenePrimitive>& prims) {
  std::vector<Arrow> arrows;
  for (const CScenePrimitive& p : prims) {
    if (p.kind != CScenePrimitive::LINE || p.fLineWidth <= 1.0f) continue;
    const CSceneVertex& end = p.vertices.at(1);
    if (!arrows.empty() && end == arrows.back().tip) {
      ++arrows.back().heads;  // a head stroke ends at the tip
    } else {
      EXPECT_TRUE(end.x == 0 && end.y == 0) << "a shaft ends on the z axis";
      arrows.push_back({p.vertices.at(0), end.z, p.fLineWidth, end.cr, 0});
    }
  }
  return arrows;
}

std::vector<const CScenePrimitive*> Polygons(const std::vector<CScenePrimitive>& prims) {
  std::vector<const CScenePrimitive*> out;
  for (const CScenePrimitive& p : prims)
    if (p.kind == CScenePrimitive::POLYGON) out.push_back(&p);
  return out;
}

// The colour of every vertex of a box at z: the same for all of them.
void ExpectBoxColours(const std::vector<const CScenePrimitive*>& faces, double zLow,
                      double zHigh, COLORREF crLow, COLORREF crHigh) {
  ASSERT_EQ(faces.size(), 6u);
  for (const CScenePrimitive* f : faces) {
    ASSERT_EQ(f->vertices.size(), 4u);
    for (const CSceneVertex& v : f->vertices) {
      if (v.z == zLow) {
        EXPECT_EQ(v.cr, crLow);
      } else if (v.z == zHigh) {
        EXPECT_EQ(v.cr, crHigh);
      } else {
        ADD_FAILURE() << "vertex at z " << v.z;
      }
    }
  }
}

TEST(GratingScene, WithoutLayersAxesSubstrateAndBeams) {
  Fixture f;
  const auto prims = f.Build();
  EXPECT_DOUBLE_EQ(f.scene.m_dIncidenceHeight, 0.02);
  // The axes with their letters: eleven lines of width 1.
  ASSERT_GE(prims.size(), 18u);
  const COLORREF red = MakeColorRef(255, 0, 0), green = MakeColorRef(0, 255, 0),
                 blue = MakeColorRef(0, 0, 255), letterY = MakeColorRef(0, 255, 10);
  const COLORREF axes[11] = {red,  red,  red,  green, letterY, letterY,
                             letterY, blue, blue, blue,  blue};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(prims[i].kind, CScenePrimitive::LINE) << i;
    EXPECT_EQ(prims[i].fLineWidth, 1.0f) << i;
    EXPECT_EQ(prims[i].vertices.at(0).cr, axes[i]) << i;
  }
  EXPECT_EQ(prims[0].vertices[0], (CSceneVertex{-5.5, 0, 0, red}));
  EXPECT_EQ(prims[1].vertices[0], (CSceneVertex{double(5.6f), 0, double(0.15f), red}));
  EXPECT_EQ(prims[6].vertices[1], (CSceneVertex{double(0.1f), double(5.5f), 0, letterY}));
  EXPECT_EQ(prims[7].vertices[1], (CSceneVertex{0, 0, 5, blue}));
  EXPECT_EQ(prims[11].kind, CScenePrimitive::POLYGON);
  // The substrate: n colour on top, k colour below.
  const auto polys = Polygons(prims);
  ExpectBoxColours(polys, -0.2, 0, f.doc.GetImagColor(0), f.doc.GetRealColor(1.5));
  EXPECT_EQ(f.scene.m_crSubstrateN, f.doc.GetRealColor(1.5));
  // The incident beam: white, width 3, no head, straight down onto the incidence point.
  const auto arrows = Arrows(prims);
  ASSERT_FALSE(arrows.empty());
  EXPECT_EQ(arrows[0].width, 3.0f);
  EXPECT_EQ(arrows[0].heads, 0);
  EXPECT_EQ(arrows[0].cr, MakeColorRef(250, 250, 250));
  EXPECT_DOUBLE_EQ(arrows[0].g, 0.02);
  EXPECT_DOUBLE_EQ(arrows[0].tip.z, 4.02);
  for (std::size_t i = 1; i < arrows.size(); ++i) EXPECT_EQ(arrows[i].heads, 2);
}

TEST(GratingScene, TenPeriodsOfTheBlocksWithTheSuperstrateSkipped) {
  Fixture f;
  // Bottom layer: superstrate material, n 1.5 (k 0), lossy; top layer: n 1.25.
  f.AddLayer({0, 2, 3}, {0.25, 0.5, 0.25}, 0.3);
  f.AddLayer({1}, {1.0}, 0.2);
  const auto prims = f.Build();
  EXPECT_DOUBLE_EQ(f.scene.m_dIncidenceHeight, 1.05 * 0.5 + 0.02);
  const auto polys = Polygons(prims);
  // The substrate, then 10 x 2 boxes of the first layer and 10 of the second.
  ASSERT_EQ(polys.size(), 6u + 6u * 30u);
  std::size_t i = 6;
  auto box = [&] {
    std::vector<const CScenePrimitive*> b(polys.begin() + i, polys.begin() + i + 6);
    i += 6;
    return b;
  };
  auto xRange = [](const std::vector<const CScenePrimitive*>& b) {
    double lo = 1e9, hi = -1e9;
    for (auto* p : b)
      for (auto& v : p->vertices) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
    return std::pair(lo, hi);
  };
  const COLORREF n15 = f.doc.GetRealColor(1.5), n2 = f.doc.GetRealColor(2.0),
                 k05 = f.doc.GetImagColor(0.5), n125 = f.doc.GetRealColor(1.25);
  for (int j = -5; j <= 4; ++j) {
    const auto clear = box();
    ExpectBoxColours(clear, 0, 0.3, n15, n15);  // k = 0: its n colour only
    EXPECT_EQ(xRange(clear), std::pair(j + 0.25, j + 0.75));
    const auto lossy = box();
    ExpectBoxColours(lossy, 0, 0.3, k05, n2);
    EXPECT_EQ(xRange(lossy), std::pair(j + 0.75, j + 1.0));
  }
  for (int j = -5; j <= 4; ++j) {
    const auto top = box();
    ExpectBoxColours(top, 0.3, 0.5, n125, n125);
    EXPECT_EQ(xRange(top), std::pair(double(j), j + 1.0));
  }
}

// A stack of more blocks than the scene takes shows its first ones, from the substrate up.
TEST(GratingScene, TheFirst10000BlocksOfTheStack) {
  Fixture f;
  const std::size_t n = 6000;
  // Only block 5999 of the first layer and blocks 3999 and 4000 of the second are not
  // of the superstrate's material; the third layer is past the limit.
  std::vector<int> first(n, 0), second(n, 0), third(10, 2);
  first[5999] = 2;
  second[3999] = 2;
  second[4000] = 2;
  f.AddLayer(first, std::vector<double>(n, 1.0 / n), 0.1);
  f.AddLayer(second, std::vector<double>(n, 1.0 / n), 0.1);
  f.AddLayer(third, std::vector<double>(10, 0.1), 0.1);
  ASSERT_EQ(CGratingScene::kMaxBlocks, 10000u);
  const auto prims = f.Build();  // the pointers below point into it
  const auto polys = Polygons(prims);
  ASSERT_EQ(polys.size(), 6u + 6u * 10u * 2u);
  // The last box is the tenth copy of block 3999 of the second layer.
  for (const CSceneVertex& v : polys.back()->vertices) {
    EXPECT_GE(v.z, 0.1);
    EXPECT_LE(v.z, 0.2 + 1e-15);
  }
  EXPECT_DOUBLE_EQ(f.scene.m_dIncidenceHeight, 1.05 * 0.30000000000000004 + 0.02);
}

// Theta 0, wavelength 0.5, period 1, n 1.5 under n 1: reflected orders -1, 0, 1 and
// transmitted -2 .. 2; the tips lie at L sin(angle) across the grooves.
TEST(GratingScene, OrdersOfANormalIncidence) {
  Fixture f;
  const auto arrows = Arrows(f.Build());
  std::vector<double> reflected, transmitted;
  for (std::size_t i = 1; i < arrows.size(); ++i) {
    const Arrow& a = arrows[i];
    EXPECT_NEAR(a.tip.y, 0, 1e-15);
    (a.g > 0 ? reflected : transmitted).push_back(a.tip.x);
    EXPECT_EQ(a.g > 0 ? a.tip.z > a.g : a.tip.z < a.g, true) << "points away from the grating";
  }
  std::sort(reflected.begin(), reflected.end());
  std::sort(transmitted.begin(), transmitted.end());
  const double r1 = 2.85 * 0.5, t1 = 2.85 * 0.5 / 1.5, t2 = 2.85 * 1.0 / 1.5;
  const std::vector<double> er = {-r1, 0, r1}, et = {-t2, -t1, 0, t1, t2};
  ASSERT_EQ(reflected.size(), er.size());
  ASSERT_EQ(transmitted.size(), et.size());
  for (std::size_t i = 0; i < er.size(); ++i) EXPECT_NEAR(reflected[i], er[i], 1e-12);
  for (std::size_t i = 0; i < et.size(); ++i) EXPECT_NEAR(transmitted[i], et[i], 1e-12);
  // Order 0 is white and wider, the others pink.
  EXPECT_EQ(arrows[1].width, 2.5f);
  EXPECT_EQ(arrows[3].cr, MakeColorRef(200, 150, 150));
  EXPECT_EQ(arrows[3].width, 2.0f);
  // Grazing at +-2 ends the reflected run, +-3 the transmitted one: the negative run
  // ends at -3.
  EXPECT_EQ(f.scene.m_nOrder, -3);
  f.scene.ComputeOrder(2);
  EXPECT_EQ(f.scene.m_dOrderTheta, kPi / 2);
  f.scene.ComputeOrder(-3);
  EXPECT_EQ(f.scene.m_dOrderThetaT, -kPi / 2);
  f.scene.ComputeOrder(4);
  EXPECT_EQ(f.scene.m_dOrderTheta, kPi);
  EXPECT_EQ(f.scene.m_dOrderThetaT, CGratingScene::kEvanescentT);
}

// The angles of propagating orders against the grating equation (phi 0):
// sin(theta_r) = kx / nsup and sin(theta_t) = -kx / nsub with kx = -nsup sin(theta) + m lambda / period.
struct OrderCase {
  double theta, lambda, period, nsub;
  int m;
};
class GratingSceneOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(GratingSceneOrders, FollowTheGratingEquation) {
  const OrderCase c = GetParam();
  CGratingScene s;
  s.m_dSuperstrateN = 1.0;
  s.m_dSubstrateN = c.nsub;
  s.m_dSubstrateK = 0;
  s.m_dTheta = c.theta * kDeg;
  s.m_dPhi = 0;
  s.m_dWavelength = c.lambda;
  s.m_dPeriod = c.period;
  s.ComputeOrder(c.m);
  const double kx = -std::sin(c.theta * kDeg) + c.m * c.lambda / c.period;
  ASSERT_LT(std::fabs(kx), 1.0);
  EXPECT_NEAR(s.m_dOrderTheta, std::asin(kx), 1e-13);
  EXPECT_NEAR(s.m_dOrderThetaT, -std::asin(kx / c.nsub), 1e-13);
  EXPECT_EQ(s.m_dOrderPhi, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Table, GratingSceneOrders,
                         ::testing::Values(OrderCase{0, 0.5, 1, 1.5, 1},
                                           OrderCase{0, 0.5, 1, 1.5, -1},
                                           OrderCase{30, 0.6328, 1.2, 1.46, 1},
                                           OrderCase{30, 0.6328, 1.2, 1.46, 0},
                                           OrderCase{-45, 0.4, 0.8, 2.0, -1},
                                           OrderCase{10, 1.55, 2.0, 3.5, 1}));

// With phi not 0, the reflected arrows and order 0's transmitted arrow take the
// azimuth as computed; the transmitted arrows of the other orders take its negative.
TEST(GratingScene, AzimuthSignsWithPhi) {
  Fixture f;
  f.doc.m_dTheta = 20;
  f.doc.m_dPhi = 30;
  const auto arrows = Arrows(f.Build());
  auto azimuth = [&](int m) {
    f.scene.ComputeOrder(m);
    return f.scene.m_dOrderPhi;
  };
  // Incident, R0, T0, then the positive run: R1, T1.
  ASSERT_GE(arrows.size(), 5u);
  const double phi0 = azimuth(0), phi1 = azimuth(1);
  ASSERT_NE(phi0, 0);
  ASSERT_NE(std::tan(phi1), -std::tan(phi1));
  auto ratio = [](const Arrow& a) { return a.tip.y / a.tip.x; };
  EXPECT_NEAR(ratio(arrows[1]), std::tan(phi0), 1e-12);
  EXPECT_NEAR(ratio(arrows[2]), std::tan(phi0), 1e-12);
  EXPECT_GT(arrows[3].g, 0);
  EXPECT_NEAR(ratio(arrows[3]), std::tan(phi1), 1e-12);
  EXPECT_LT(arrows[4].g, 0);
  EXPECT_NEAR(ratio(arrows[4]), -std::tan(phi1), 1e-12);
  // The incident beam comes from azimuth -phi.
  EXPECT_NEAR(ratio(arrows[0]), std::tan(-30 * kDeg), 1e-12);
}

// The runs end at |m| = 50 however small the wavelength; a wavelength or period that
// is not above 0 draws order 0 only.
struct RunCase {
  double lambda, period;
  int lastOrder;
  std::size_t arrows;
};
class GratingSceneRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(GratingSceneRuns, EndAtOrder50) {
  const RunCase c = GetParam();
  Fixture f;
  f.doc.m_dWavelength = c.lambda;
  f.doc.m_dPeriod = c.period;
  const auto arrows = Arrows(f.Build());
  EXPECT_EQ(f.scene.m_nOrder, c.lastOrder);
  EXPECT_EQ(arrows.size(), c.arrows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GratingSceneRuns,
    ::testing::Values(RunCase{1e-9, 1, -50, 3 + 2 * 50 * 2}, RunCase{0.5, 1, -3, 1 + 3 + 5},
                      RunCase{0, 1, 0, 3}, RunCase{0.5, 0, 0, 3}, RunCase{-0.5, 1, 0, 3},
                      RunCase{0.5, -1, 0, 3}, RunCase{std::nan(""), 1, 0, 3}));

TEST(GratingScene, AnEntryThatCannotBeEvaluatedShowsAsVacuum) {
  Fixture f;
  f.AddLayer({-7}, {1.0}, 0.1);
  f.doc.m_propSubstrate = {MODEL_CONSTANT, 99, 0};
  const auto prims = f.Build();
  EXPECT_EQ(f.scene.m_dSubstrateN, 1.0);
  // The broken block has the superstrate's colours and is left out.
  EXPECT_EQ(Polygons(prims).size(), 6u);
}

// ---------------------------------------------------------------------------------
// The view state

TEST(GratingViewState, ConstructionAndDefaultView) {
  CGratingViewState v;
  EXPECT_EQ(v.m_fRotX, -63.0f);
  EXPECT_EQ(v.m_fTransZ, -14.0f);
  EXPECT_EQ(v.m_fRotRate, 0.33333334f);
  EXPECT_EQ(v.m_fTransRate, 0.02f);
  v.m_fScaleY = 3;
  v.m_fTransX = 7;
  v.ViewDefault();
  EXPECT_EQ(v.m_fRotX, -64.0f);
  EXPECT_EQ(v.m_fScaleY, 1.0f);
  EXPECT_EQ(v.m_fTransX, 0.0f);
}

struct KeyCase {
  const char* name;
  CGratingViewState::Key key;
  bool shift;
  // rotX, rotY, rotZ, transX, transY, transZ, rotRate, transRate
  std::array<float, 8> expect;
  const char* status;  // null: none
  bool redraw;
};

const float r3 = 1.0f / 3.0f;
const KeyCase kKeys[] = {
    {"Clear", CGratingViewState::KEY_CLEAR, false,
     {-63, 0, 0, 0, 0, -14, r3 - 0.001f, 0.02f - 1e-6f},
     "Decrease rotation rate to 0.3323, and translation rate to 0.02", true},
    {"ShiftClear", CGratingViewState::KEY_CLEAR, true,
     {-63, 0, 0, 0, 0, -14, r3 + 0.001f, 0.02f + 1e-6f},
     "Increase rotation rate to 0.3343, and translation rate to 0.02", true},
    {"PageUp", CGratingViewState::KEY_PAGE_UP, false,
     {-63, 0, 0, 0, 0, -14, r3, 0.02f - 0.001f}, "Decrease translation rate to 0.019", false},
    {"ShiftPageUp", CGratingViewState::KEY_PAGE_UP, true,
     {-63, 0, 0, 0, 0, -14, r3, 0.02f + 0.001f}, "Increase translation rate to 0.021", false},
    {"Home", CGratingViewState::KEY_HOME, false, {-64, 0, 0, 0, 0, -14, r3, 0.02f},
     "Reset viewing options to defaults", true},
    {"ShiftHome", CGratingViewState::KEY_HOME, true, {-64, 0, 0, 0, 0, -14, r3, 0.02f},
     "Reset viewing options to defaults", true},
    {"Left", CGratingViewState::KEY_LEFT, false, {-63, 0, 0, -0.02f, 0, -14, r3, 0.02f},
     "Translate along x to -0.02", true},
    {"ShiftLeft", CGratingViewState::KEY_LEFT, true, {-63, 0, 0, 0.02f, 0, -14, r3, 0.02f},
     "Translate along x to 0.02", true},
    {"Up", CGratingViewState::KEY_UP, false, {-63, 0, 0, 0, 0, -14 - 0.02f, r3, 0.02f},
     "Translate along z to -14.02", true},
    {"ShiftUp", CGratingViewState::KEY_UP, true, {-63, 0, 0, 0, 0, -14 + 0.02f, r3, 0.02f},
     "Translate along z to -13.98", true},
    {"Right", CGratingViewState::KEY_RIGHT, false, {-63, 0, 0, 0, -0.02f, -14, r3, 0.02f},
     "Translate along y to -0.02", true},
    {"ShiftRight", CGratingViewState::KEY_RIGHT, true, {-63, 0, 0, 0, 0.02f, -14, r3, 0.02f},
     "Translate along y to 0.02", true},
    {"Down", CGratingViewState::KEY_DOWN, false, {-63, 0, 0, 0, 0, -14 + 0.02f, r3, 0.02f},
     "Translate along z to -13.98", true},
    {"ShiftDown", CGratingViewState::KEY_DOWN, true,
     {-63, 0, 0, 0, 0, -14 - 0.02f, r3, 0.02f}, "Translate along z to -14.02", true},
    {"Add", CGratingViewState::KEY_ADD, false,
     {-63 + 5 * r3, 0, 5 * r3, 0, 0, -14, r3, 0.02f}, nullptr, true},
    {"ShiftAdd", CGratingViewState::KEY_ADD, true,
     {-63 - 5 * r3, 0, -5 * r3, 0, 0, -14, r3, 0.02f}, nullptr, true},
    {"Subtract", CGratingViewState::KEY_SUBTRACT, false,
     {-63 + 5 * r3, 5 * r3, 0, 0, 0, -14, r3, 0.02f}, nullptr, true},
    {"ShiftSubtract", CGratingViewState::KEY_SUBTRACT, true,
     {-63 - 5 * r3, -5 * r3, 0, 0, 0, -14, r3, 0.02f}, nullptr, true},
};

class GratingViewKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GratingViewKeys, ChangeTheViewAndSayHow) {
  const KeyCase c = GetParam();
  CGratingViewState v;
  const auto r = v.KeyDown(c.key, c.shift);
  const std::array<float, 8> got = {v.m_fRotX,   v.m_fRotY,   v.m_fRotZ,    v.m_fTransX,
                                    v.m_fTransY, v.m_fTransZ, v.m_fRotRate, v.m_fTransRate};
  EXPECT_EQ(got, c.expect);
  EXPECT_EQ(r.bStatus, c.status != nullptr);
  if (c.status) {
    EXPECT_EQ(r.strStatus, c.status);
  }
  EXPECT_EQ(r.bRedraw, c.redraw);
  EXPECT_EQ(v.m_fScaleX, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, GratingViewKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GratingViewState, RatesCanGoBelowZero) {
  CGratingViewState v;
  for (int i = 0; i < 21; ++i) v.KeyDown(CGratingViewState::KEY_PAGE_UP, false);
  EXPECT_LT(v.m_fTransRate, 0.0f);
  v.KeyDown(CGratingViewState::KEY_LEFT, false);
  EXPECT_GT(v.m_fTransX, 0.0f);
}

TEST(GratingViewState, ZoomInThenOutRestoresTheScale) {
  CGratingViewState v;
  v.ZoomIn();
  EXPECT_EQ(v.m_fScaleX, 1.1f);
  EXPECT_EQ(v.m_fScaleZ, 1.1f);
  v.ZoomOut();
  EXPECT_FLOAT_EQ(v.m_fScaleX, 1.0f);
  EXPECT_FLOAT_EQ(v.m_fScaleY, 1.0f);
  EXPECT_FLOAT_EQ(v.m_fScaleZ, 1.0f);
}

TEST(GratingViewState, Drags) {
  CGratingViewState v;
  EXPECT_FALSE(v.MouseMove(50, 50));  // no button held
  // Both buttons: turns about y and x.
  v.ButtonDown(true, 10, 10);
  v.ButtonDown(false, 10, 10);
  EXPECT_TRUE(v.MouseMove(16, 4));
  EXPECT_EQ(v.m_fRotY, 0.0f - (10 - 16) * r3);
  EXPECT_EQ(v.m_fRotX, -63.0f - (10 - 4) * r3);
  EXPECT_EQ(v.m_nRightX, 16);
  // Releasing either button ends both drags.
  v.ButtonUp();
  EXPECT_FALSE(v.m_bLeftDown || v.m_bRightDown);
  EXPECT_FALSE(v.MouseMove(0, 0));
  // Left only: along x and z.
  v.ButtonDown(true, 10, 10);
  EXPECT_TRUE(v.MouseMove(20, 5));
  EXPECT_EQ(v.m_fTransX, 0.0f - 0.02f * (10 - 20));
  EXPECT_EQ(v.m_fTransZ, -14.0f + 0.02f * (10 - 5));
  EXPECT_EQ(v.m_fTransY, 0.0f);
  v.ButtonUp();
  // Right only: along y.
  v.ButtonDown(false, 3, 30);
  EXPECT_TRUE(v.MouseMove(100, 20));
  EXPECT_EQ(v.m_fTransY, (30 - 20) * 0.02f);
  EXPECT_EQ(v.m_fTransX, 0.0f - 0.02f * (10 - 20));
}

TEST(GratingViewState, ViewingValues) {
  CGratingViewState v;
  const auto values = v.GetViewing();
  EXPECT_EQ(values[0], double(r3));
  EXPECT_EQ(values[1], double(0.02f));
  EXPECT_EQ(values[2], -63.0);
  EXPECT_EQ(values[7], -14.0);
  v.SetViewing({0.5, 0.1, 1, 2, 3, 4, 5, 1e300});
  EXPECT_EQ(v.m_fRotRate, 0.5f);
  EXPECT_EQ(v.m_fTransRate, 0.1f);
  EXPECT_EQ(v.m_fRotZ, 3.0f);
  EXPECT_EQ(v.m_fTransY, 5.0f);
  EXPECT_TRUE(std::isinf(v.m_fTransZ));
}

}  // namespace
