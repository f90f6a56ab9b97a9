#include "editors/profile/DialogSketch.h"

#include <algorithm>
#include <cmath>

#include "editors/profile/SpecialProfile.h"
#include "kit/text/CText.h"

namespace {

const double kPi = 4.0 * std::atan(1.0);

// A value as the sketch draws it: within [lo, hi], fallback when it is no number.
double Drawn(double v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

int DrawnCount(long long n) {
  return static_cast<int>(std::clamp<long long>(n, 0, kSketchMaxDivisions));
}

std::string Degrees(double a) { return kit::FormatNumber("%.10g", a) + "\xC2\xB0"; }

std::string Value(double v) { return kit::FormatNumber("%.10g", v); }

// Builds a sketch in a frame whose parts are placed from an origin and a scale.
class Sketcher {
 public:
  Sketcher(double dWidth, double dHeight) {
    s.dWidth = dWidth;
    s.dHeight = dHeight;
  }

  void Path(std::vector<SketchPoint> pts, bool bClosed, int nFill = -1,
            SketchStroke stroke = SketchStroke::Solid, bool bBezier = false) {
    s.paths.push_back({std::move(pts), bClosed, bBezier, nFill, stroke});
  }
  void Line(SketchPoint a, SketchPoint b, SketchStroke stroke) { Path({a, b}, false, -1, stroke); }
  void Box(double x0, double y0, double x1, double y1, int nFill,
           SketchStroke stroke = SketchStroke::Solid) {
    Path({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, nFill, stroke);
  }
  void Label(SketchPoint at, std::string text, SketchAnchor anchor = SketchAnchor::Centre) {
    s.labels.push_back({at, std::move(text), anchor});
  }
  // A measure from a to b, its label at the middle moved by (dx, dy).
  void Measure(SketchPoint a, SketchPoint b, std::string text, double dx, double dy,
               SketchAnchor anchor = SketchAnchor::Centre) {
    s.measures.push_back({a, b});
    Label({(a.x + b.x) / 2 + dx, (a.y + b.y) / 2 + dy}, std::move(text), anchor);
  }
  // An angle mark about c from dFrom to dTo degrees, its label (if any) beyond the arc's
  // middle.
  void Angle(SketchPoint c, double r, double dFrom, double dTo, std::string text = {},
             SketchAnchor anchor = SketchAnchor::Centre, double dLabelRadius = 0) {
    s.arcs.push_back({c, r, std::min(dFrom, dTo), std::max(dFrom, dTo)});
    if (text.empty()) return;
    const double mid = (dFrom + dTo) / 2 * kPi / 180;
    Label({c.x + dLabelRadius * std::cos(mid), c.y + dLabelRadius * std::sin(mid)},
          std::move(text), anchor);
  }
  void Dot(SketchPoint p) { s.dots.push_back(p); }

  DialogSketch s;
};

// ---- the profile types ----

constexpr double kProfileX = 0.35;  // the origin of the profile in the frame
constexpr double kProfileY = 0.3;

SketchPoint At(double x, double y, double scale) {
  return {kProfileX + x * scale, kProfileY + y * scale};
}

// One period of a profile given by points (x, y in periods), filled as the grating's
// material, with the period measured below it; the scale that fits it into the frame.
double ProfileOutline(Sketcher& k, const std::vector<ProfilePoint>& pts, double dMaxHeight) {
  double top = 0;
  for (const ProfilePoint& p : pts) top = std::max(top, p.y);
  const double scale = top > dMaxHeight ? dMaxHeight / top : 1.0;
  std::vector<SketchPoint> outline;
  for (const ProfilePoint& p : pts) outline.push_back(At(p.x, p.y, scale));
  k.Path(outline, true, 225);
  k.Line(At(-0.2, 0, 1), At(0, 0, 1), SketchStroke::Dashed);
  k.Line(At(scale, 0, 1), At(scale + 0.2, 0, 1), SketchStroke::Dashed);
  k.Measure(At(0, -0.12, 1), At(scale, -0.12, 1), "1 Period", 0, -0.08);
  return scale;
}

// The facets' profiles: the first facet's angle at the left foot, the second's (when
// given) at the right foot, the apex and the depth at the right.
void FacetSketch(Sketcher& k, const std::vector<ProfilePoint>& pts, const std::string& angle1,
                 double a1, const std::string* angle2, double a2, const ProfilePoint& apexShown,
                 const char* pszDepth) {
  const double scale = ProfileOutline(k, pts, 0.55);
  const SketchPoint apex = At(pts[1].x, pts[1].y, scale);
  // The angles' names stand outside the feet, below the base line's continuation.
  k.Angle(At(0, 0, 1), 0.16, 0, a1);
  k.Label(At(-0.04, -0.06, 1), angle1, SketchAnchor::Right);
  if (angle2) {
    k.Angle(At(scale, 0, 1), 0.16, 180 - a2, 180);
    k.Label(At(scale + 0.04, -0.06, 1), *angle2, SketchAnchor::Left);
  }
  k.Dot(apex);
  k.Label({apex.x, apex.y + 0.07},
          "apex (" + kit::FormatNumber("%.5g", apexShown.x) + ", " +
              kit::FormatNumber("%.5g", apexShown.y) + ")");
  const double xDepth = kProfileX + scale + 0.12;
  k.Line(apex, {xDepth + 0.03, apex.y}, SketchStroke::Dashed);
  k.Measure({xDepth, kProfileY}, {xDepth, apex.y}, pszDepth, 0.03, 0, SketchAnchor::Left);
}

void BlazeSketch(Sketcher& k, double dAngle) {
  const double a = Drawn(dAngle, 3, 87, 35);
  const std::vector<ProfilePoint> shown = BlazePoints(std::fabs(dAngle));
  FacetSketch(k, BlazePoints(a), "Blaze angle " + Degrees(dAngle), a, nullptr, 0, shown[1],
              "Depth");
}

void SawtoothSketch(Sketcher& k, double dAngle1, double dAngle2) {
  const double a1 = Drawn(dAngle1, 3, 87, 35);
  const double a2 = Drawn(dAngle2, 3, 87, 55);
  const std::vector<ProfilePoint> shown = SawtoothPoints(dAngle1, dAngle2);
  const std::string second = "Angle2 " + Degrees(dAngle2);
  FacetSketch(k, SawtoothPoints(a1, a2), "Angle1 " + Degrees(dAngle1), a1, &second, a2,
              shown[1], "Height");
}

void SinusoidSketch(Sketcher& k, unsigned nSteps) {
  const int steps = std::clamp(static_cast<int>(std::min(nSteps, 48u)), 1, 48);
  constexpr double kMean = 0.3, kAmplitude = 0.15;
  auto y = [](double x) { return kMean + kAmplitude * std::sin(2 * kPi * x); };
  std::vector<ProfilePoint> pts{{0, 0}, {0, kMean}};
  for (int p = 1; p <= steps; ++p) pts.push_back({double(p) / steps, y(double(p) / steps)});
  pts.push_back({1, 0});
  ProfileOutline(k, pts, 1.0);
  std::vector<SketchPoint> curve;
  for (int i = 0; i <= 64; ++i) curve.push_back(At(i / 64.0, y(i / 64.0), 1));
  k.Path(curve, false, -1, SketchStroke::Dashed);
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) k.Dot(At(pts[i].x, pts[i].y, 1));
  k.Line(At(0, kMean, 1), At(1, kMean, 1), SketchStroke::Thin);
  k.Measure(At(-0.08, 0, 1), At(-0.08, kMean, 1), "A0", -0.03, 0, SketchAnchor::Right);
  k.Measure(At(0.25, kMean, 1), At(0.25, kMean + kAmplitude, 1), "Amplitude", 0.0,
            kAmplitude / 2 + 0.08);
  k.Label(At(1.0, kMean + kAmplitude + 0.12, 1), "Steps: " + std::to_string(nSteps),
          SketchAnchor::Right);
}

// Points numbered from 1, each labelled above it (or below when it lies low).
void NumberedPoints(Sketcher& k, const std::vector<SketchPoint>& pts,
                    const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    k.Dot(pts[i]);
    const bool low = pts[i].y <= kProfileY + 0.05;
    k.Label({pts[i].x, pts[i].y + (low ? -0.07 : 0.07)}, names[i]);
  }
}

void PolylineSketch(Sketcher& k) {
  // Each end point with the place of its name beside it.
  struct End {
    ProfilePoint p;
    double dx, dy;
    SketchAnchor anchor;
  };
  const End ends[] = {{{0.05, 0.05}, -0.05, 0, SketchAnchor::Right},
                      {{0.2, 0.4}, 0, 0.07, SketchAnchor::Centre},
                      {{0.5, 0.5}, 0, 0.07, SketchAnchor::Centre},
                      {{0.75, 0.15}, 0.04, -0.03, SketchAnchor::Left},
                      {{0.95, 0.3}, 0, 0.07, SketchAnchor::Centre}};
  std::vector<SketchPoint> line;
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    const End& e = ends[i];
    line.push_back(At(e.p.x, e.p.y, 1));
    k.Dot(line.back());
    const std::string n = std::to_string(i + 1);
    k.Label(At(e.p.x + e.dx, e.p.y + e.dy, 1), "(x" + n + ", y" + n + ")", e.anchor);
  }
  k.Path(line, false);
  k.Line(line.back(), line.front(), SketchStroke::Dashed);
  k.Label(At(0.35, 0.03, 1), "closing line");
  k.Measure(At(0, -0.12, 1), At(1, -0.12, 1), "x from 0 to 1 Period", 0, -0.08);
}

void SplineSketch(Sketcher& k) {
  const std::vector<ProfilePoint> pts{{0.0, 0.0},  {0.05, 0.45}, {0.3, 0.6}, {0.5, 0.45},
                                      {0.7, 0.3},  {0.8, 0.05},  {1.0, 0.1}};
  std::vector<SketchPoint> chain;
  for (const ProfilePoint& p : pts) chain.push_back(At(p.x, p.y, 1));
  k.Path(chain, false, -1, SketchStroke::Solid, true);
  for (std::size_t i = 0; i + 1 < chain.size(); i += 3) {
    k.Line(chain[i], chain[i + 1], SketchStroke::Thin);
    k.Line(chain[i + 2], chain[i + 3], SketchStroke::Thin);
  }
  k.Line(chain.back(), chain.front(), SketchStroke::Dashed);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < chain.size(); ++i) names.push_back(std::to_string(i + 1));
  NumberedPoints(k, chain, names);
  k.Label(At(0.5, -0.1, 1), "closing line");
  k.Label(At(1.12, 0.45, 1), "points: 1, 4, 7", SketchAnchor::Left);
  k.Label(At(1.12, 0.3, 1), "tangent handles:", SketchAnchor::Left);
  k.Label(At(1.12, 0.18, 1), "2, 3 and 5, 6", SketchAnchor::Left);
}

// ---- the layered structures ----

constexpr double kSlabX = 0.55;  // the slab's lower left corner in the frame
constexpr double kSlabY = 0.3;
constexpr double kSlabW = 1.0;  // one period
constexpr double kSlabT = 0.6;  // the thickness

// The slab's outline and its period and thickness measures.
void Slab(Sketcher& k) {
  k.Box(kSlabX, kSlabY, kSlabX + kSlabW, kSlabY + kSlabT, -1);
  k.Measure({kSlabX, kSlabY - 0.1}, {kSlabX + kSlabW, kSlabY - 0.1}, "Period", 0, -0.08);
  k.Measure({kSlabX - 0.1, kSlabY}, {kSlabX - 0.1, kSlabY + kSlabT}, "Thickness", -0.03, 0,
            SketchAnchor::Right);
}

// The grey of an index f in -1 .. 1: high index dark.
int Grey(double f) { return static_cast<int>(std::lround(235 - 90 * (f + 1) / 2)); }

}  // namespace

const SketchLabel* DialogSketch::FindLabel(const std::string& prefix) const {
  for (const SketchLabel& l : labels)
    if (l.text.compare(0, prefix.size(), prefix) == 0) return &l;
  return nullptr;
}

DialogSketch ProfileTypeSketch(int nType, double dAngle1, double dAngle2, unsigned nSteps) {
  Sketcher k(1.75, 1.15);
  switch (nType) {
    case PROFILE_BLAZE: BlazeSketch(k, dAngle1); break;
    case PROFILE_SAWTOOTH: SawtoothSketch(k, dAngle1, dAngle2); break;
    case PROFILE_SINUSOID: SinusoidSketch(k, nSteps); break;
    case PROFILE_POLYLINE: PolylineSketch(k); break;
    case PROFILE_SPLINE: SplineSketch(k); break;
    default: break;
  }
  return k.s;
}

DialogSketch VolumeHologramSketch(double dSlant, int nLayers, int nSteps) {
  Sketcher k(2.45, 1.2);
  const int layers = DrawnCount(nLayers);
  const int steps = DrawnCount(nSteps);
  const double slant = Drawn(dSlant, -60, 60, 0);
  const double t = std::tan(slant * kPi / 180);
  // Each layer's steps shaded by the first harmonic, shifted layer by layer as the tool
  // shifts them, so the fringes lean by the slant angle.
  if (layers > 0 && steps > 0) {
    const double d = t * 2 * kPi * kSlabT / layers;
    for (int j = 1; j <= layers; ++j) {
      const double y0 = kSlabY + (j - 1) * kSlabT / layers;
      for (int s = 1; s <= steps; ++s) {
        const double phi = (s - 1) * 2 * kPi / steps;
        const double x0 = kSlabX + (s - 1) * kSlabW / steps;
        k.Box(x0, y0, x0 + kSlabW / steps, y0 + kSlabT / layers,
              Grey(std::sin(phi - (j - 1) * d)), SketchStroke::Thin);
      }
    }
  }
  Slab(k);
  // A fringe through the slab's middle, against the slab's normal.
  const SketchPoint mid{kSlabX + kSlabW / 2, kSlabY};
  const SketchPoint top{mid.x + t * kSlabT, kSlabY + kSlabT};
  k.Line(mid, {mid.x, kSlabY + kSlabT + 0.1}, SketchStroke::Dashed);
  k.Line(mid, {top.x + 0.1 * t, top.y + 0.1}, SketchStroke::Solid);
  k.Angle(mid, 0.3, 90, 90 - slant);
  k.Label({kSlabX + kSlabW / 2, kSlabY + kSlabT + 0.2}, "Slant angle " + Degrees(dSlant));
  const double right = kSlabX + kSlabW + 0.08;
  k.Label({right, kSlabY + kSlabT * 0.75}, "Number of layers " + std::to_string(nLayers),
          SketchAnchor::Left);
  k.Label({right, kSlabY + kSlabT * 0.25}, "Number of steps " + std::to_string(nSteps),
          SketchAnchor::Left);
  return k.s;
}

DialogSketch BraggReflectorSketch(int nLayers) {
  Sketcher k(2.6, 1.2);
  const int layers = DrawnCount(nLayers);
  // Layer i's index follows sin(2 pi i / L): the first harmonic over the thickness.
  auto f = [layers](int i) { return std::sin(2 * kPi * i / layers); };
  for (int i = 1; i <= layers; ++i) {
    const double y0 = kSlabY + (i - 1) * kSlabT / layers;
    k.Box(kSlabX, y0, kSlabX + kSlabW, y0 + kSlabT / layers, Grey(f(i)), SketchStroke::Thin);
  }
  Slab(k);
  // The index against depth, step by step beside the stack.
  const double axis = kSlabX + kSlabW + 0.65;
  constexpr double kSwing = 0.2;
  k.Line({axis, kSlabY - 0.02}, {axis, kSlabY + kSlabT + 0.02}, SketchStroke::Dashed);
  if (layers > 0) {
    std::vector<SketchPoint> index;
    for (int i = 1; i <= layers; ++i) {
      const double x = axis + kSwing * f(i);
      index.push_back({x, kSlabY + (i - 1) * kSlabT / layers});
      index.push_back({x, kSlabY + i * kSlabT / layers});
    }
    k.Path(index, false);
  }
  k.Label({axis, kSlabY - 0.1}, "Base Index");
  k.Measure({axis, kSlabY + kSlabT + 0.1}, {axis + kSwing, kSlabY + kSlabT + 0.1},
            "Modulation Index", 0, 0.08);
  k.Label({kSlabX + kSlabW / 2, kSlabY + kSlabT + 0.12},
          "Number of layers " + std::to_string(nLayers));
  return k.s;
}

DialogSketch CanvasSizeSketch(double dWidth, double dHeight, double dGridX, double dGridY,
                              bool bGridVisible) {
  constexpr double kX = 0.75, kY = 0.3, kW = 1.2;
  const double ratio = (dWidth > 0 && dHeight > 0) ? Drawn(dHeight / dWidth, 0.15, 1.0, 1.0) : 1.0;
  const double h = kW * ratio;
  Sketcher k(2.3, h + 0.65);
  k.Box(kX, kY, kX + kW, kY + h, 255);
  // One period of a profile on the canvas's bottom edge.
  k.Path({{kX, kY}, {kX + kW * 0.7, kY + h * 0.35}, {kX + kW, kY}}, true, 225);
  // The grid, a few of its cells at the spacings' proportions.
  const double gx = kW / 6;
  const double gy = gx * ((dGridX > 0 && dGridY > 0) ? Drawn(dGridY / dGridX, 0.5, 2.0, 1.0) : 1.0);
  // A grid that is not visible is sketched dashed: its spacings still apply.
  const SketchStroke grid = bGridVisible ? SketchStroke::Thin : SketchStroke::Dashed;
  for (int i = 1; i * gx < kW - 1e-9; ++i)
    k.Line({kX + i * gx, kY}, {kX + i * gx, kY + h}, grid);
  for (int i = 1; i * gy < h - 1e-9; ++i) k.Line({kX, kY + i * gy}, {kX + kW, kY + i * gy}, grid);
  k.Measure({kX, kY + h + 0.08}, {kX + gx, kY + h + 0.08}, "Horizontal " + Value(dGridX), -gx / 2,
            0.08, SketchAnchor::Left);
  k.Measure({kX + kW + 0.08, kY + h}, {kX + kW + 0.08, kY + h - gy}, "Vertical " + Value(dGridY),
            0.03, 0, SketchAnchor::Left);
  k.Measure({kX, kY - 0.1}, {kX + kW, kY - 0.1}, "Canvas width (= 1 Period) " + Value(dWidth), 0,
            -0.08);
  k.Measure({kX - 0.08, kY}, {kX - 0.08, kY + h}, "Canvas height " + Value(dHeight), -0.03, 0,
            SketchAnchor::Right);
  return k.s;
}
