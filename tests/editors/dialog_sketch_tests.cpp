// The pictures of the graphical editor's dialogs: each names the dialog's quantities with
// the values it holds, its drawing follows those values, and no value (an angle of 90
// degrees or none at all, a count of 2^31 - 1) gives a drawing outside its frame or one
// of unbounded size.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editors/profile/DialogSketch.h"
#include "editors/profile/SpecialProfile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SketchCase {
  const char* name;
  std::function<DialogSketch()> make;
  std::vector<std::string> labels;  // texts the picture shows, as they begin
};

void PrintTo(const SketchCase& c, std::ostream* os) { *os << c.name; }

std::vector<SketchPoint> Points(const DialogSketch& s) {
  std::vector<SketchPoint> all;
  for (const SketchPath& p : s.paths) all.insert(all.end(), p.points.begin(), p.points.end());
  for (const SketchMeasure& m : s.measures) all.insert(all.end(), {m.a, m.b});
  for (const SketchArc& a : s.arcs) all.push_back(a.centre);
  all.insert(all.end(), s.dots.begin(), s.dots.end());
  for (const SketchLabel& l : s.labels) all.push_back(l.at);
  return all;
}

class DialogSketchTest : public testing::TestWithParam<SketchCase> {};

TEST_P(DialogSketchTest, NamesTheQuantitiesAndStaysInItsFrame) {
  const DialogSketch s = GetParam().make();
  for (const std::string& text : GetParam().labels)
    EXPECT_NE(s.FindLabel(text), nullptr) << "no label " << text;
  ASSERT_FALSE(s.paths.empty());
  // Everything lies in the frame, give or take the room of a label's point beside it.
  for (const SketchPoint& p : Points(s)) {
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_GE(p.x, -0.3);
    EXPECT_LE(p.x, s.dWidth + 0.3);
    EXPECT_GE(p.y, -0.3);
    EXPECT_LE(p.y, s.dHeight + 0.3);
  }
  for (const SketchArc& a : s.arcs) ASSERT_TRUE(std::isfinite(a.dFrom) && std::isfinite(a.dTo));
  // Counts are drawn up to the sketch's bands: never one shape per layer of a huge count.
  EXPECT_LE(s.paths.size(), std::size_t(kSketchMaxDivisions * kSketchMaxDivisions + 80));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DialogSketchTest,
    testing::Values(
        SketchCase{"blaze", [] { return ProfileTypeSketch(PROFILE_BLAZE, 35, 55, 15); },
                   {"Blaze angle 35\xC2\xB0", "1 Period", "Depth", "apex (0.67101, 0.46985)"}},
        SketchCase{"blaze at 89.99999 degrees",
                   [] { return ProfileTypeSketch(PROFILE_BLAZE, 89.99999, 55, 15); },
                   {"Blaze angle 89.99999\xC2\xB0"}},
        SketchCase{"blaze of no number", [] { return ProfileTypeSketch(PROFILE_BLAZE, kNaN, kInf, 15); },
                   {"Blaze angle nan"}},
        SketchCase{"sawtooth", [] { return ProfileTypeSketch(PROFILE_SAWTOOTH, 30, 30, 15); },
                   {"Angle1 30\xC2\xB0", "Angle2 30\xC2\xB0", "Height", "apex (0.5, 0.28868)"}},
        SketchCase{"sawtooth of huge angles",
                   [] { return ProfileTypeSketch(PROFILE_SAWTOOTH, 1e308, -1e308, 15); },
                   {"Angle1 1e+308\xC2\xB0", "Angle2 -1e+308\xC2\xB0"}},
        SketchCase{"sinusoid", [] { return ProfileTypeSketch(PROFILE_SINUSOID, 35, 55, 15); },
                   {"A0", "Amplitude", "Steps: 15", "1 Period"}},
        SketchCase{"sinusoid of 10000 steps",
                   [] { return ProfileTypeSketch(PROFILE_SINUSOID, 35, 55, 10000); },
                   {"Steps: 10000"}},
        SketchCase{"sinusoid of no steps", [] { return ProfileTypeSketch(PROFILE_SINUSOID, 35, 55, 0); },
                   {"Steps: 0"}},
        SketchCase{"poly-line", [] { return ProfileTypeSketch(PROFILE_POLYLINE, 35, 55, 15); },
                   {"(x1, y1)", "(x5, y5)", "closing line", "x from 0 to 1 Period"}},
        SketchCase{"spline", [] { return ProfileTypeSketch(PROFILE_SPLINE, 35, 55, 15); },
                   {"points: 1, 4, 7", "tangent handles:", "closing line"}},
        SketchCase{"volume hologram", [] { return VolumeHologramSketch(10, 5, 10); },
                   {"Slant angle 10\xC2\xB0", "Number of layers 5", "Number of steps 10", "Period",
                    "Thickness"}},
        SketchCase{"volume hologram of 2^31 - 1 layers and steps at 90 degrees",
                   [] { return VolumeHologramSketch(90, INT_MAX, INT_MAX); },
                   {"Slant angle 90\xC2\xB0", "Number of layers 2147483647"}},
        SketchCase{"volume hologram of no layers", [] { return VolumeHologramSketch(-30, 0, -4); },
                   {"Slant angle -30\xC2\xB0", "Number of layers 0", "Number of steps -4"}},
        SketchCase{"Bragg reflector", [] { return BraggReflectorSketch(20); },
                   {"Number of layers 20", "Base Index", "Modulation Index", "Thickness", "Period"}},
        SketchCase{"Bragg reflector of 2^31 - 1 layers", [] { return BraggReflectorSketch(INT_MAX); },
                   {"Number of layers 2147483647"}},
        SketchCase{"Bragg reflector of no layers", [] { return BraggReflectorSketch(-1); },
                   {"Number of layers -1"}},
        SketchCase{"canvas", [] { return CanvasSizeSketch(10, 5, 0.25, 0.5, true); },
                   {"Canvas width (= 1 Period) 10", "Canvas height 5", "Horizontal 0.25",
                    "Vertical 0.5"}},
        SketchCase{"canvas of extreme proportions and no grid",
                   [] { return CanvasSizeSketch(10000, 0.001, 0, 1e15, false); },
                   {"Canvas width (= 1 Period) 10000", "Canvas height 0.001", "Horizontal 0"}}),
    [](const testing::TestParamInfo<SketchCase>& info) {
      std::string n;
      for (const char* c = info.param.name; *c; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

// The angle at which the outline's facet from a to b rises, in degrees.
double FacetAngle(const SketchPoint& a, const SketchPoint& b) {
  return std::atan2(std::fabs(b.y - a.y), std::fabs(b.x - a.x)) * 180 / kPi;
}

// The outline of a profile: the first closed, filled path.
const SketchPath& Outline(const DialogSketch& s) {
  for (const SketchPath& p : s.paths)
    if (p.bClosed && p.nFill >= 0) return p;
  ADD_FAILURE() << "no outline";
  return s.paths.front();
}

TEST(DialogSketch, FacetsRiseAtTheDialogsAngles) {
  struct Case {
    double a1, a2;
  };
  for (const Case c : {Case{20, 70}, Case{35, 55}, Case{60, 30}, Case{45, 80}}) {
    const DialogSketch sawSketch = ProfileTypeSketch(PROFILE_SAWTOOTH, c.a1, c.a2, 15);
    const SketchPath& saw = Outline(sawSketch);
    ASSERT_EQ(saw.points.size(), 3u);
    EXPECT_NEAR(FacetAngle(saw.points[0], saw.points[1]), c.a1, 1e-9);
    EXPECT_NEAR(FacetAngle(saw.points[1], saw.points[2]), c.a2, 1e-9);
    // The blaze's apex is a right angle: its second facet falls at 90 - the blaze angle.
    const DialogSketch blazeSketch = ProfileTypeSketch(PROFILE_BLAZE, c.a1, 0, 15);
    const SketchPath& blaze = Outline(blazeSketch);
    EXPECT_NEAR(FacetAngle(blaze.points[0], blaze.points[1]), c.a1, 1e-9);
    EXPECT_NEAR(FacetAngle(blaze.points[1], blaze.points[2]), 90 - c.a1, 1e-9);
  }
  // An angle that cannot be drawn (the facet would be flat or vertical) is drawn near it.
  const DialogSketch flat = ProfileTypeSketch(PROFILE_BLAZE, 0, 0, 15);
  EXPECT_NEAR(FacetAngle(Outline(flat).points[0], Outline(flat).points[1]), 3, 1e-9);
}

TEST(DialogSketch, SinusoidHasTheDialogsSteps) {
  for (unsigned steps : {1u, 4u, 15u, 48u}) {
    const DialogSketch s = ProfileTypeSketch(PROFILE_SINUSOID, 35, 55, steps);
    // (0, 0), (0, A0), one point per step, (1, 0).
    EXPECT_EQ(Outline(s).points.size(), steps + 3) << steps;
  }
  const DialogSketch many = ProfileTypeSketch(PROFILE_SINUSOID, 35, 55, 10000);
  EXPECT_EQ(Outline(many).points.size(), 48u + 3);
}

// The bands of a layered sketch: the thin closed, filled paths.
std::vector<SketchPath> Bands(const DialogSketch& s) {
  std::vector<SketchPath> out;
  for (const SketchPath& p : s.paths)
    if (p.bClosed && p.nFill >= 0 && p.stroke == SketchStroke::Thin) out.push_back(p);
  return out;
}

TEST(DialogSketch, HologramsAreCutIntoTheDialogsLayersAndSteps) {
  struct Case {
    int layers, steps;
    std::size_t bands;
  };
  for (const Case c : {Case{1, 10, 10}, Case{5, 10, 50}, Case{3, 1000, 3 * 16}, Case{0, 10, 0},
                       Case{4, -1, 0}})
    EXPECT_EQ(Bands(VolumeHologramSketch(0, c.layers, c.steps)).size(), c.bands)
        << c.layers << " x " << c.steps;
  for (const Case c : {Case{20, 0, 16}, Case{7, 0, 7}, Case{0, 0, 0}})
    EXPECT_EQ(Bands(BraggReflectorSketch(c.layers)).size(), c.bands) << c.layers;
}

TEST(DialogSketch, FringesLeanByTheSlantAngle) {
  for (double slant : {-40.0, 0.0, 10.0, 25.0, 60.0}) {
    const DialogSketch s = VolumeHologramSketch(slant, 4, 8);
    // The fringe: the one solid open line.
    const SketchPath* fringe = nullptr;
    for (const SketchPath& p : s.paths)
      if (!p.bClosed && p.stroke == SketchStroke::Solid) fringe = &p;
    ASSERT_NE(fringe, nullptr);
    const SketchPoint a = fringe->points.front(), b = fringe->points.back();
    EXPECT_NEAR(std::atan2(b.x - a.x, b.y - a.y) * 180 / kPi, slant, 1e-9);
    ASSERT_EQ(s.arcs.size(), 1u);
    EXPECT_NEAR(s.arcs[0].dTo - s.arcs[0].dFrom, std::fabs(slant), 1e-9);
    // The steps of a layer are shaded by the first harmonic, shifted from layer to layer:
    // the darkest step of the top layer lies where the fringe has moved to across the
    // three layers below it (within a step, on the period's circle).
    const std::vector<SketchPath> bands = Bands(s);
    ASSERT_EQ(bands.size(), 32u);
    auto darkest = [&](int layer) {
      int best = 0;
      for (int st = 1; st < 8; ++st)
        if (bands[std::size_t(layer * 8 + st)].nFill < bands[std::size_t(layer * 8 + best)].nFill)
          best = st;
      return best;
    };
    const double stepWidth = bands[0].points[1].x - bands[0].points[0].x;
    const double layerHeight = bands[0].points[2].y - bands[0].points[0].y;
    const double moved = std::tan(slant * kPi / 180) * 3 * layerHeight / stepWidth;
    const double off = std::remainder(darkest(3) - darkest(0) - moved, 8.0);
    EXPECT_LE(std::fabs(off), 1.0) << slant;
  }
}

TEST(DialogSketch, CanvasHasTheDialogsProportions) {
  // The canvas's outline: the first closed path, white.
  auto ratio = [](const DialogSketch& s) {
    const SketchPath& box = s.paths.front();
    return (box.points[2].y - box.points[0].y) / (box.points[1].x - box.points[0].x);
  };
  EXPECT_NEAR(ratio(CanvasSizeSketch(10, 5, 0.25, 0.25, true)), 0.5, 1e-12);
  EXPECT_NEAR(ratio(CanvasSizeSketch(4, 3, 0.25, 0.25, true)), 0.75, 1e-12);
  EXPECT_NEAR(ratio(CanvasSizeSketch(10, 10, 0.25, 0.25, true)), 1.0, 1e-12);
  EXPECT_NEAR(ratio(CanvasSizeSketch(10000, 0.001, 0.25, 0.25, true)), 0.15, 1e-12);
  // The grid's strokes: thin when visible, dashed when not; the cells keep the spacings'
  // proportions.
  auto strokes = [](const DialogSketch& s, SketchStroke stroke) {
    int n = 0;
    for (const SketchPath& p : s.paths) n += !p.bClosed && p.stroke == stroke;
    return n;
  };
  const DialogSketch shown = CanvasSizeSketch(10, 10, 0.25, 0.25, true);
  const DialogSketch hidden = CanvasSizeSketch(10, 10, 0.25, 0.25, false);
  EXPECT_GT(strokes(shown, SketchStroke::Thin), 0);
  EXPECT_EQ(strokes(hidden, SketchStroke::Thin), 0);
  EXPECT_EQ(strokes(hidden, SketchStroke::Dashed), strokes(shown, SketchStroke::Thin));
  EXPECT_GT(strokes(CanvasSizeSketch(10, 10, 0.25, 0.125, true), SketchStroke::Thin),
            strokes(shown, SketchStroke::Thin));
}

}  // namespace
