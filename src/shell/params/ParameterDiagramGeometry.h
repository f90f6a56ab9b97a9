// The picture of the Parameters tab's order diagram, computed without a window: a list
// of drawing primitives in pixels (what the control paints, in painting order) and the
// arrows in model space (what a test can read back).
//
// Model space: x runs across the grooves (along the grating vector), y along the
// grooves, z along the normal into the superstrate; the grating surface is the square
// -1 <= x, y <= 1 in the plane z = 0. A perspective projection, turned by the two view
// rotations, maps it into the control's client area shrunk by 2 pixels on each side.
//
// The picture shows the grating surface with its grooves, the normal and the grating
// vector, the incident beam, every propagating reflected ("R") and transmitted ("T")
// order with its label, and the incident polarisation (red: the alpha part, green: the
// beta part).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace params {

// What the diagram shows. Angles in radians, lengths in micrometres.
struct DiagramInput {
  double dTheta = 0.0;  // angle of incidence
  double dPhi = 0.0;    // conical angle of incidence
  double dAlpha = 0.0;  // polarisation angles
  double dBeta = 0.0;
  double dWavelength = 1.0;
  double dPeriod = 1.0;
  double dSubN = 1.0;  // substrate n and k
  double dSubK = 0.0;
  double dSupN = 1.0;  // superstrate n and k
  double dSupK = 0.0;
  double dRot1 = 0.0;  // view rotations
  double dRot2 = 0.0;
  int nOrderSign = 1;  // the document's order sign: labels of order m carry -m * sign
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

enum class DiagramRole {
  Background,     // the white area
  Surface,        // edges of the grating square
  Groove,
  Normal,
  GratingVector,
  Incident,
  Reflected,
  Transmitted,
  PolarisationA,  // red: cos(beta) part
  PolarisationB,  // green: sin(beta) part
  Notice,         // ">200 orders"
};

// Colours are COLORREF values 0x00BBGGRR.
inline constexpr std::uint32_t kDiagramWhite = 0xFFFFFF;
inline constexpr std::uint32_t kDiagramBlack = 0x000000;
inline constexpr std::uint32_t kDiagramBlue = 0xFF0000;
inline constexpr std::uint32_t kDiagramIncident = 0x9B9B37;
inline constexpr std::uint32_t kDiagramRed = 0x0000FF;
inline constexpr std::uint32_t kDiagramGreen = 0x00FF00;

struct DiagramPrimitive {
  enum Kind {
    FillRect,  // points: left-top and right-bottom (exclusive); also the clip rectangle
    Line,      // points: from, to
    Polygon,   // points: a closed outline (arrow heads), filled white
    Text,      // points: the top-left corner of the text
  };
  Kind kind = Line;
  DiagramRole role = DiagramRole::Surface;
  std::uint32_t color = kDiagramBlack;  // the pen (for FillRect the fill)
  int nPenWidth = 1;
  std::vector<ScreenPoint> points;
  std::string text;
};

// One arrow in model space: from its tail to its head.
struct DiagramArrow {
  DiagramRole role = DiagramRole::Reflected;
  int nOrder = 0;       // diffraction order m (0 for the incident beam)
  std::string label;
  double dPolar = 0.0;  // direction of the arrow's outer end (see DirectionPoint)
  double dAzimuth = 0.0;
  double dLength = 0.0;
  Vec3 from;
  Vec3 to;
};

// The point at length L in the direction (polar p, azimuth a):
// (L sin p cos a, L sin p sin a, L cos p).
Vec3 DirectionPoint(double dPolar, double dAzimuth, double dLength);

// Markers of an order that does not propagate.
inline constexpr double kReflectedEvanescent = 3.141592653589793;  // pi
inline constexpr double kTransmittedEvanescent = 9999.0;

// The directions of order m: reflected and transmitted polar angles (or the markers)
// and the azimuth shared by both.
struct OrderAngles {
  double dPolarR = 0.0;
  double dPolarT = 0.0;
  double dAzimuth = 0.0;
};
OrderAngles ComputeOrderAngles(const DiagramInput& in, int m);

// The projection of model points into a client area of nWidth x nHeight pixels.
class DiagramProjection {
 public:
  DiagramProjection(double dRot1, double dRot2, int nClientWidth, int nClientHeight);
  // Screen position before truncation.
  void Project(const Vec3& p, double& x, double& y) const;
  // Truncated to whole pixels (clamped far outside the area; a NaN gives 0).
  ScreenPoint ToScreen(const Vec3& p) const;

 private:
  double m_c1, m_s1, m_c2, m_s2;
  double m_dW, m_dH;
};

struct DiagramPicture {
  int nWidth = 0;   // the control's client size
  int nHeight = 0;
  std::vector<DiagramPrimitive> primitives;
  std::vector<DiagramArrow> arrows;
  bool bTooManyOrders = false;  // more than 200 orders on the positive side

  // The labels of the arrows of a role, in drawing order.
  std::vector<std::string> Labels(DiagramRole role) const;
  // The arrow with a label, or null.
  const DiagramArrow* FindArrow(const std::string& label) const;
  // How many primitives of a role and kind there are.
  int Count(DiagramRole role, DiagramPrimitive::Kind kind) const;
};

// The orders drawn on each side are limited to this many.
inline constexpr int kMaxDiagramOrders = 200;

DiagramPicture BuildParameterDiagram(const DiagramInput& in, int nClientWidth,
                                     int nClientHeight);

}  // namespace params
