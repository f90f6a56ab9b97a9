/*
 * Works out which diffraction orders propagate and in what direction, and turns the scene into
 * pixel primitives. BuildParameterDiagram drives it: ComputeOrderAngles gives polar angles or an
 * evanescent marker, DirectionPoint makes model points of them, DiagramProjection maps these to
 * the client area, and Painter appends the primitives to the picture. Beams also go into the
 * picture's list of arrows, in model space. Painter keeps one current pen and role, so SetPen must
 * come before the shapes it is meant for.
 */
#include "shell/params/ParameterDiagramGeometry.h"

#include <cmath>

#include "kit/text/CText.h"
#include "solver/Complex.h"

namespace params {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi / 2.0;

// Converting a NaN or a double beyond the range of int is undefined in C++, so both are caught
// before the cast. The NaN needs its own test because it fails both comparisons.
int ToPixel(double v) {
  if (std::isnan(v)) return 0;
  if (v > 1e6) return 1000000;
  if (v < -1e6) return -1000000;
  return static_cast<int>(v);  // truncation toward zero
}

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(double f, const Vec3& a) { return {f * a.x, f * a.y, f * a.z}; }

// Appends primitives to a picture, each stamped with the pen and role set last. It holds
// references, so the picture and the projection must outlive it.
class Painter {
 public:
  Painter(DiagramPicture& picture, const DiagramProjection& proj)
      : m_picture(picture), m_proj(proj) {}

  void SetPen(std::uint32_t color, int width, DiagramRole role) {
    m_color = color;
    m_width = width;
    m_role = role;
  }

  void Line(const Vec3& a, const Vec3& b) {
    LinePixels(m_proj.ToScreen(a), m_proj.ToScreen(b));
  }

  void Text(ScreenPoint at, const std::string& text) {
    DiagramPrimitive p;
    p.kind = DiagramPrimitive::Text;
    p.role = m_role;
    p.color = m_color;
    p.nPenWidth = m_width;
    p.points = {at};
    p.text = text;
    m_picture.primitives.push_back(std::move(p));
  }

  // An arrow from a to b with its head at b and its label at b.
  void Arrow(const Vec3& a, const Vec3& b, const std::string& label) {
    const ScreenPoint s = m_proj.ToScreen(a);
    const ScreenPoint e = m_proj.ToScreen(b);
    LinePixels(s, e);
    // The head is built in pixels after projection, so its size does not depend on the view. An
    // arrow running right to (100, 50) gets the back corners (92, 54) and (92, 46). When both ends
    // fall on one pixel, atan2(0, 0) gives 0 and the head points right.
    const double t = std::atan2(double(e.y - s.y), double(e.x - s.x));
    const double ct = std::cos(t);
    const double st = std::sin(t);
    const ScreenPoint h1{ToPixel(e.x - 8.0 * ct + 4.0 * -st), ToPixel(e.y - 8.0 * st + 4.0 * ct)};
    const ScreenPoint h2{ToPixel(e.x - 8.0 * ct - 4.0 * -st), ToPixel(e.y - 8.0 * st - 4.0 * ct)};
    DiagramPrimitive head;
    head.kind = DiagramPrimitive::Polygon;
    head.role = m_role;
    head.color = m_color;
    head.nPenWidth = m_width;
    head.points = {e, h1, h2, e};
    m_picture.primitives.push_back(std::move(head));
    Text(e, label);
  }

 private:
  void LinePixels(ScreenPoint a, ScreenPoint b) {
    DiagramPrimitive p;
    p.kind = DiagramPrimitive::Line;
    p.role = m_role;
    p.color = m_color;
    p.nPenWidth = m_width;
    p.points = {a, b};
    m_picture.primitives.push_back(std::move(p));
  }

  DiagramPicture& m_picture;
  const DiagramProjection& m_proj;
  std::uint32_t m_color = kDiagramBlack;
  int m_width = 1;
  DiagramRole m_role = DiagramRole::Surface;
};

// The polar angle of an order from its normal wave number kz: atan of the ratio of the
// tangential to the normal wave number, signed by the side of the order.
double PolarAngle(double sigma, double sigmaX, const complex& kz, bool bNegateAtZero,
                  double dMarker) {
  // kz = 0 is an order that just grazes the surface. The division is avoided and the result is
  // exactly a quarter turn, which the sweep's test for less than kHalfPi turns down.
  if (kz.re == 0.0 && kz.im == 0.0) return sigmaX < 0.0 ? -kHalfPi : kHalfPi;
  const complex q = Cdiv(complex{sigma, 0.0}, kz);
  double a = q.re;
  if (bNegateAtZero ? sigmaX <= 0.0 : sigmaX < 0.0) a = -a;
  // A real kz gives a real ratio and an imaginary kz an imaginary one; an absorbing substrate
  // mixes both, and the larger part decides. A tie counts as propagating, which lets sigma = 0
  // through.
  return std::fabs(q.im) <= std::fabs(a) ? std::atan(a) : dMarker;
}

}  // namespace

Vec3 DirectionPoint(double dPolar, double dAzimuth, double dLength) {
  return {dLength * std::sin(dPolar) * std::cos(dAzimuth),
          dLength * std::sin(dPolar) * std::sin(dAzimuth), dLength * std::cos(dPolar)};
}

OrderAngles ComputeOrderAngles(const DiagramInput& in, int m) {
  const double ns = in.dSupN;
  // Grating equation, in units of the vacuum wave number. With theta = 30 degrees, phi = 0, ns = 1
  // and wavelength / period = 0.5, sigmaX is -0.5 for m = 0 and 0 for m = 1.
  const double sigmaX =
      -ns * std::sin(in.dTheta) * std::cos(in.dPhi) + m * in.dWavelength / in.dPeriod;
  const double sigmaY = -ns * std::sin(in.dTheta) * std::sin(in.dPhi);
  const double sigma2 = sigmaX * sigmaX + sigmaY * sigmaY;
  const double sigma = std::sqrt(sigma2);

  complex kr;
  if (ns * ns - sigma2 > 0.0)
    kr = {std::sqrt(ns * ns - sigma2), 0.0};
  else
    kr = {0.0, -std::sqrt(sigma2 - ns * ns)};
  const complex eps{in.dSubN * in.dSubN - in.dSubK * in.dSubK, 2.0 * in.dSubN * in.dSubK};
  const complex root = Csqrt(complex{eps.re - sigma2, eps.im});
  // With a positive real root the minus makes the polar angle negative for sigmaX > 0. Drawing
  // subtracts pi from it: -20 degrees becomes -200, whose sine is positive and cosine negative, so
  // the arrow points below the surface and towards +x.
  const complex kt{-root.re, -root.im};

  OrderAngles a;
  a.dPolarR = PolarAngle(sigma, sigmaX, kr, true, kReflectedEvanescent);
  a.dPolarT = PolarAngle(sigma, sigmaX, kt, false, kTransmittedEvanescent);
  // atan covers only half a turn. The other half comes from the sign of the polar angle: a
  // negative one flips both x and y in DirectionPoint.
  a.dAzimuth = sigmaX == 0.0 ? 0.0 : std::atan(sigmaY / sigmaX);
  return a;
}

DiagramProjection::DiagramProjection(double dRot1, double dRot2, int nClientWidth,
                                     int nClientHeight)
    : m_c1(std::cos(dRot1)),
      m_s1(std::sin(dRot1)),
      m_c2(std::cos(dRot2)),
      m_s2(std::sin(dRot2)),
      m_dW(nClientWidth - 4),
      m_dH(nClientHeight - 4) {}

void DiagramProjection::Project(const Vec3& p, double& x, double& y) const {
  const double g = m_c2 * p.x - m_s2 * p.y;
  const double h = m_s2 * m_s1 * p.x + m_c2 * m_s1 * p.y + m_c1 * p.z;
  const double d = m_c1 * m_s2 * p.x + m_c1 * m_c2 * p.y + m_s1 * p.z;
  // Perspective: a larger d means farther away and smaller. Screen y grows downward, hence the
  // minus before h in y. With both rotations 0 and a 204 x 204 client area, (1, 0, 0) gets s =
  // 30.1 / 36.1 = 0.834, x = 200 * (0.5 - 0.417) = 16.6 and y = 100.
  const double s = 30.1 / (30.1 + d + 6.0);
  x = m_dW * (0.5 - s * g / 2.0);
  y = m_dH * (0.5 - s * h / 2.0);
}

ScreenPoint DiagramProjection::ToScreen(const Vec3& p) const {
  double x = 0.0;
  double y = 0.0;
  Project(p, x, y);
  return {ToPixel(x), ToPixel(y)};
}

std::vector<std::string> DiagramPicture::Labels(DiagramRole role) const {
  std::vector<std::string> labels;
  for (const DiagramArrow& a : arrows)
    if (a.role == role) labels.push_back(a.label);
  return labels;
}

// Gives the first match. The pointer goes into arrows, so it holds only while the picture lives
// and that list is unchanged.
const DiagramArrow* DiagramPicture::FindArrow(const std::string& label) const {
  for (const DiagramArrow& a : arrows)
    if (a.label == label) return &a;
  return nullptr;
}

int DiagramPicture::Count(DiagramRole role, DiagramPrimitive::Kind kind) const {
  int n = 0;
  for (const DiagramPrimitive& p : primitives)
    if (p.role == role && p.kind == kind) ++n;
  return n;
}

DiagramPicture BuildParameterDiagram(const DiagramInput& in, int nClientWidth,
                                     int nClientHeight) {
  DiagramPicture picture;
  picture.nWidth = nClientWidth;
  picture.nHeight = nClientHeight;
  const DiagramProjection proj(in.dRot1, in.dRot2, nClientWidth, nClientHeight);
  Painter paint(picture, proj);

  // The white area, which is also the clip rectangle.
  {
    DiagramPrimitive fill;
    fill.kind = DiagramPrimitive::FillRect;
    fill.role = DiagramRole::Background;
    fill.color = kDiagramWhite;
    fill.nPenWidth = 0;
    fill.points = {{2, 2}, {nClientWidth - 2, nClientHeight - 2}};
    picture.primitives.push_back(std::move(fill));
  }

  // The grating surface, its grooves and the normal.
  paint.SetPen(kDiagramBlack, 1, DiagramRole::Surface);
  paint.Line({-1, -1, 0}, {1, -1, 0});
  paint.Line({1, -1, 0}, {1, 1, 0});
  paint.Line({1, 1, 0}, {-1, 1, 0});
  paint.Line({-1, 1, 0}, {-1, -1, 0});
  paint.SetPen(kDiagramBlack, 1, DiagramRole::Groove);
  // The steps add up in floating point, so rounding decides whether a last groove falls on x = 1;
  // the surface edge is drawn there in any case.
  for (double x = -1.0; x <= 1.0; x += 0.05) paint.Line({x, 1, 0}, {x, -1, 0});
  paint.SetPen(kDiagramBlack, 1, DiagramRole::Normal);
  paint.Line({0, 0, -1}, {0, 0, 1});

  // The grating vector.
  paint.SetPen(kDiagramBlue, 1, DiagramRole::GratingVector);
  paint.Line({-1, 0, 0}, {1, 0, 0});

  // Adds one beam twice, as pixels and as a model-space record. The pixels take their role from
  // SetPen and the record from the argument, so the two must agree.
  auto addArrow = [&](DiagramRole role, int m, const std::string& label, double polar,
                      double azimuth, double length, bool bInward) {
    DiagramArrow arrow;
    arrow.role = role;
    arrow.nOrder = m;
    arrow.label = label;
    arrow.dPolar = polar;
    arrow.dAzimuth = azimuth;
    arrow.dLength = length;
    const Vec3 outer = DirectionPoint(polar, azimuth, length);
    arrow.from = bInward ? outer : Vec3{};
    arrow.to = bInward ? Vec3{} : outer;
    paint.Arrow(arrow.from, arrow.to, label);
    picture.arrows.push_back(std::move(arrow));
  };

  // The incident beam, from its source to the origin.
  paint.SetPen(kDiagramIncident, 2, DiagramRole::Incident);
  addArrow(DiagramRole::Incident, 0, " ", in.dTheta, in.dPhi, 1.2, true);

  // The zero orders.
  const OrderAngles zero = ComputeOrderAngles(in, 0);
  paint.SetPen(kDiagramBlack, 1, DiagramRole::Reflected);
  addArrow(DiagramRole::Reflected, 0, "R0", zero.dPolarR, zero.dAzimuth, 1.1, false);
  if (zero.dPolarT != kTransmittedEvanescent) {
    paint.SetPen(kDiagramBlack, 1, DiagramRole::Transmitted);
    addArrow(DiagramRole::Transmitted, 0, "T0", zero.dPolarT - kPi, zero.dAzimuth, 1.0, false);
  }

  // The higher orders on each side, while any of them propagates. An order whose angle
  // equals that of the order drawn before it on the same side is not drawn again.
  auto sweep = [&](int direction) {
    bool bReflectedOpen = true;
    bool bTransmittedOpen = true;
    // Both start at pi, which atan cannot return, so a first order that propagates is not taken
    // for a repeat.
    double keptR = kPi;
    double keptT = kPi;
    int P = 1;
    // A side closes at its first order at or beyond a quarter turn, and both markers lie beyond
    // it. At theta = 0 with ns = 1, substrate n = 1.5 and wavelength / period = 0.5, R closes at m
    // = 2 (sigma = 1) and T at m = 3 (sigma = 1.5).
    for (; (bReflectedOpen || bTransmittedOpen) && P <= kMaxDiagramOrders; ++P) {
      const int m = direction * P;
      const OrderAngles a = ComputeOrderAngles(in, m);
      const int number = -m * in.nOrderSign;
      if (bReflectedOpen) {
        const bool differs = a.dPolarR != keptR;
        if (differs && std::fabs(a.dPolarR) < kHalfPi) {
          paint.SetPen(kDiagramBlack, 1, DiagramRole::Reflected);
          addArrow(DiagramRole::Reflected, m, kit::Format("R%i", number), a.dPolarR, a.dAzimuth,
                   0.85, false);
        }
        if (differs) keptR = a.dPolarR;
        if (!(std::fabs(a.dPolarR) < kHalfPi)) bReflectedOpen = false;
      }
      if (bTransmittedOpen) {
        const bool differs = a.dPolarT != keptT;
        if (differs && std::fabs(a.dPolarT) < kHalfPi) {
          paint.SetPen(kDiagramBlack, 1, DiagramRole::Transmitted);
          // The same azimuth as the zero order: every transmitted order shares the
          // incident wave's tangential y component.
          addArrow(DiagramRole::Transmitted, m, kit::Format("T%i", number), a.dPolarT - kPi,
                   a.dAzimuth, 0.85, false);
        }
        if (differs) keptT = a.dPolarT;
        if (!(std::fabs(a.dPolarT) < kHalfPi)) bTransmittedOpen = false;
      }
    }
    // One past the last order looked at, so kMaxDiagramOrders + 1 when the loop went through all
    // 200.
    return P;
  };
  if (sweep(+1) > kMaxDiagramOrders) {
    picture.bTooManyOrders = true;
    paint.SetPen(kDiagramBlack, 1, DiagramRole::Notice);
    paint.Text({5, 5}, ">200 orders");
  }
  sweep(-1);

  // The incident polarisation.
  const double st = std::sin(in.dTheta), ct = std::cos(in.dTheta);
  const double sp = std::sin(in.dPhi), cp = std::cos(in.dPhi);
  // k points from the origin back to the source. It forms three mutually perpendicular unit
  // vectors with pv and sv, so a field built from those two is at right angles to the beam.
  const Vec3 k{st * cp, st * sp, ct};
  const Vec3 pv{ct * cp, ct * sp, -st};
  const Vec3 sv{-sp, cp, 0.0};
  const double cb = std::cos(in.dBeta), sb = std::sin(in.dBeta);
  // Ea and Eb are perpendicular, and alpha turns both about k: at alpha = 0 Ea lies along sv, at
  // 90 degrees along pv. With beta = 0 Eb shrinks to a point.
  auto Ea = [&](double alpha) {
    return Scale(cb, Add(Scale(std::sin(alpha), pv), Scale(std::cos(alpha), sv)));
  };
  auto Eb = [&](double alpha) {
    return Scale(sb, Add(Scale(std::cos(alpha), pv), Scale(-std::sin(alpha), sv)));
  };
  auto drawField = [&](const Vec3& origin, auto field) {
    const Vec3 tip = Add(origin, Scale(0.8, field(in.dAlpha)));
    paint.Line(origin, tip);
    // The two barbs start at 0.72 of the field vector, turned 0.05 radians to either side, and
    // meet at the tip.
    paint.Line(Add(origin, Scale(0.72, field(in.dAlpha + 0.05))), tip);
    paint.Line(Add(origin, Scale(0.72, field(in.dAlpha - 0.05))), tip);
  };
  paint.SetPen(kDiagramRed, 2, DiagramRole::PolarisationA);
  drawField(Scale(0.5, k), Ea);
  paint.SetPen(kDiagramGreen, 2, DiagramRole::PolarisationB);
  drawField(Scale(1.0 / 1.7, k), Eb);

  return picture;
}

}  // namespace params
