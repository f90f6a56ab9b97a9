#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "shell/params/ParameterDiagramGeometry.h"

using namespace params;

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr int kW = 404;  // client size; the drawing area is 400 x 300
constexpr int kH = 304;

DiagramInput Input(double thetaDeg, double phiDeg, double lambda, double period, double nSup,
                   double nSub) {
  DiagramInput in;
  in.dTheta = thetaDeg * kDeg;
  in.dPhi = phiDeg * kDeg;
  in.dWavelength = lambda;
  in.dPeriod = period;
  in.dSupN = nSup;
  in.dSubN = nSub;
  in.dRot1 = 10.0 * kDeg;
  in.dRot2 = 10.0 * kDeg;
  return in;
}

std::set<std::string> LabelSet(const DiagramPicture& p, DiagramRole role) {
  const std::vector<std::string> v = p.Labels(role);
  return {v.begin(), v.end()};
}

// Every order arrow obeys the grating equation: its tangential direction times the
// index of its medium is (sigma_x, sigma_y) of its order, reflected orders go up and
// transmitted orders down. Returns the number of arrows checked.
int ExpectGratingEquation(const DiagramInput& in, const DiagramPicture& p) {
  int checked = 0;
  const double sigmaY = -in.dSupN * std::sin(in.dTheta) * std::sin(in.dPhi);
  for (const DiagramArrow& a : p.arrows) {
    if (a.role != DiagramRole::Reflected && a.role != DiagramRole::Transmitted) continue;
    SCOPED_TRACE(a.label);
    const double sigmaX = -in.dSupN * std::sin(in.dTheta) * std::cos(in.dPhi) +
                          a.nOrder * in.dWavelength / in.dPeriod;
    const double n = a.role == DiagramRole::Reflected ? in.dSupN : in.dSubN;
    EXPECT_NEAR(a.to.x / a.dLength * n, sigmaX, 1e-12);
    EXPECT_NEAR(a.to.y / a.dLength * n, sigmaY, 1e-12);
    EXPECT_NEAR(std::hypot(a.to.x, a.to.y, a.to.z), a.dLength, 1e-12);
    if (a.role == DiagramRole::Reflected) {
      EXPECT_GT(a.to.z, 0.0);
    } else {
      EXPECT_LT(a.to.z, 0.0);
    }
    EXPECT_EQ(a.from.x, 0.0);
    EXPECT_EQ(a.from.z, 0.0);
    ++checked;
  }
  return checked;
}

}  // namespace

TEST(ParameterDiagram, NormalIncidenceZeroOrdersAlongTheNormal) {
  // lambda / period = 2/3: reflected orders -1..1 in air, transmitted -2..2 in n = 1.5.
  const DiagramInput in = Input(0, 0, 1.0, 1.5, 1.0, 1.5);
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  const DiagramArrow* r0 = p.FindArrow("R0");
  const DiagramArrow* t0 = p.FindArrow("T0");
  ASSERT_TRUE(r0 && t0);
  EXPECT_NEAR(r0->to.x, 0.0, 1e-12);
  EXPECT_NEAR(r0->to.y, 0.0, 1e-12);
  EXPECT_NEAR(r0->to.z, 1.1, 1e-12);
  EXPECT_NEAR(t0->to.x, 0.0, 1e-12);
  EXPECT_NEAR(t0->to.z, -1.0, 1e-12);
  EXPECT_EQ(LabelSet(p, DiagramRole::Reflected), (std::set<std::string>{"R0", "R-1", "R1"}));
  EXPECT_EQ(LabelSet(p, DiagramRole::Transmitted),
            (std::set<std::string>{"T0", "T-1", "T-2", "T1", "T2"}));
  EXPECT_EQ(ExpectGratingEquation(in, p), 8);
  // Order m = +1 is labelled -1 (label number -m times the order sign).
  const DiagramArrow* plusOne = p.FindArrow("R-1");
  ASSERT_TRUE(plusOne);
  EXPECT_EQ(plusOne->nOrder, 1);
  EXPECT_NEAR(plusOne->to.x / plusOne->dLength, 2.0 / 3.0, 1e-12);
  EXPECT_EQ(plusOne->dLength, 0.85);
  EXPECT_FALSE(p.bTooManyOrders);
  // The incident beam comes down the normal, from (0, 0, 1.2) to the origin.
  ASSERT_FALSE(p.arrows.empty());
  EXPECT_EQ(p.arrows.front().role, DiagramRole::Incident);
  EXPECT_NEAR(p.arrows.front().from.z, 1.2, 1e-12);
}

TEST(ParameterDiagram, ObliqueIncidenceMirrorAndSnell) {
  const DiagramInput in = Input(30, 0, 0.6328, 1.0, 1.0, 1.5);
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  const DiagramArrow* inc = &p.arrows.front();
  const DiagramArrow* r0 = p.FindArrow("R0");
  const DiagramArrow* t0 = p.FindArrow("T0");
  ASSERT_TRUE(r0 && t0);
  // The incident beam starts at polar 30 degrees on the +x side.
  EXPECT_NEAR(inc->from.x, 1.2 * 0.5, 1e-12);
  // The specular order is its mirror image in the normal.
  EXPECT_NEAR(r0->to.x / 1.1, -0.5, 1e-12);
  EXPECT_NEAR(r0->to.z / 1.1, std::cos(30 * kDeg), 1e-12);
  // Snell: sin(theta_t) = sin(30) / 1.5, continuing to -x.
  EXPECT_NEAR(t0->to.x, -0.5 / 1.5, 1e-12);
  EXPECT_NEAR(t0->to.z, -std::sqrt(1.0 - 1.0 / 9.0), 1e-12);
  // sigma_x = -0.5 + m 0.6328: reflected m = -1, 0, 1, 2 ... here -0.5 - 0.6328 < -1 is
  // evanescent, so reflected m = 0, 1, 2; transmitted |sigma_x| < 1.5: m = -1 .. 3.
  std::set<int> reflected, transmitted;
  for (const DiagramArrow& a : p.arrows) {
    if (a.role == DiagramRole::Reflected) reflected.insert(a.nOrder);
    if (a.role == DiagramRole::Transmitted) transmitted.insert(a.nOrder);
  }
  EXPECT_EQ(reflected, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(transmitted, (std::set<int>{-1, 0, 1, 2, 3}));
  EXPECT_EQ(ExpectGratingEquation(in, p), 8);
}

TEST(ParameterDiagram, ConicalIncidenceKeepsEveryOrderOnTheIncidentSide) {
  const DiagramInput in = Input(30, 40, 0.8, 1.2, 1.0, 1.6);
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  EXPECT_GE(ExpectGratingEquation(in, p), 6);
  // The tangential y component is the same for every order: -sin(theta) sin(phi).
  for (const DiagramArrow& a : p.arrows) {
    if (a.role == DiagramRole::Reflected || a.role == DiagramRole::Transmitted) {
      EXPECT_LT(a.to.y, 0.0) << a.label;
    }
  }
  // The specular order lies in the plane of incidence, mirrored.
  const DiagramArrow* r0 = p.FindArrow("R0");
  ASSERT_TRUE(r0);
  EXPECT_NEAR(r0->dAzimuth, 40 * kDeg, 1e-12);
  EXPECT_NEAR(r0->to.x / 1.1, -0.5 * std::cos(40 * kDeg), 1e-12);
}

TEST(ParameterDiagram, PeriodBelowTheWavelengthShowsOnlyTheZeroOrders) {
  // period 0.5 < lambda / max(n) = 1 / 1.5: nothing but R0 and T0 propagates.
  for (double theta : {0.0, 20.0}) {
    const DiagramInput in = Input(theta, 0, 1.0, 0.5, 1.0, 1.5);
    const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
    EXPECT_EQ(p.Labels(DiagramRole::Reflected), std::vector<std::string>{"R0"}) << theta;
    EXPECT_EQ(p.Labels(DiagramRole::Transmitted), std::vector<std::string>{"T0"}) << theta;
    EXPECT_EQ(ExpectGratingEquation(in, p), 2);
  }
}

TEST(ParameterDiagram, TotalInternalReflectionHasNoT0) {
  // From glass into air beyond the critical angle.
  const DiagramInput in = Input(60, 0, 1.0, 0.4, 1.5, 1.0);
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  EXPECT_EQ(p.FindArrow("T0"), nullptr);
  EXPECT_NE(p.FindArrow("R0"), nullptr);
  EXPECT_EQ(ComputeOrderAngles(in, 0).dPolarT, kTransmittedEvanescent);
}

TEST(ParameterDiagram, MoreThanTwoHundredOrdersAreCut) {
  const DiagramInput in = Input(0, 0, 1.0, 1.0, 1.0, 500.0);
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  EXPECT_TRUE(p.bTooManyOrders);
  int notices = 0;
  for (const DiagramPrimitive& prim : p.primitives)
    if (prim.role == DiagramRole::Notice) {
      ++notices;
      EXPECT_EQ(prim.kind, DiagramPrimitive::Text);
      EXPECT_EQ(prim.text, ">200 orders");
      EXPECT_EQ(prim.points.front(), (ScreenPoint{5, 5}));
    }
  EXPECT_EQ(notices, 1);
  int positive = 0, negative = 0;
  for (const DiagramArrow& a : p.arrows)
    if (a.role == DiagramRole::Transmitted) (a.nOrder > 0 ? positive : negative) += a.nOrder != 0;
  EXPECT_EQ(positive, kMaxDiagramOrders);
  EXPECT_EQ(negative, kMaxDiagramOrders);
  // A sweep that ends after order 200 counts as cut; one that ends before does not.
  EXPECT_TRUE(BuildParameterDiagram(Input(0, 0, 1.0, 1.0, 1.0, 199.5), kW, kH).bTooManyOrders);
  EXPECT_FALSE(BuildParameterDiagram(Input(0, 0, 1.0, 1.0, 1.0, 198.5), kW, kH).bTooManyOrders);
}

TEST(ParameterDiagram, OrderSignFlipsTheLabels) {
  DiagramInput in = Input(0, 0, 1.0, 1.5, 1.0, 1.5);
  in.nOrderSign = -1;
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  const DiagramArrow* a = p.FindArrow("R1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->nOrder, 1);
  EXPECT_EQ(p.FindArrow("T-2")->nOrder, -2);
}

TEST(ParameterDiagram, SurfaceGroovesNormalAndGratingVector) {
  const DiagramPicture p = BuildParameterDiagram(Input(0, 0, 1, 1, 1, 1.5), kW, kH);
  ASSERT_FALSE(p.primitives.empty());
  const DiagramPrimitive& fill = p.primitives.front();
  EXPECT_EQ(fill.kind, DiagramPrimitive::FillRect);
  EXPECT_EQ(fill.color, kDiagramWhite);
  EXPECT_EQ(fill.points, (std::vector<ScreenPoint>{{2, 2}, {kW - 2, kH - 2}}));
  EXPECT_EQ(p.Count(DiagramRole::Surface, DiagramPrimitive::Line), 4);
  EXPECT_EQ(p.Count(DiagramRole::Groove, DiagramPrimitive::Line), 40);
  EXPECT_EQ(p.Count(DiagramRole::Normal, DiagramPrimitive::Line), 1);
  EXPECT_EQ(p.Count(DiagramRole::GratingVector, DiagramPrimitive::Line), 1);
  for (const DiagramPrimitive& prim : p.primitives) {
    if (prim.role == DiagramRole::GratingVector) {
      EXPECT_EQ(prim.color, kDiagramBlue);
    }
    if (prim.role == DiagramRole::Incident) {
      EXPECT_EQ(prim.color, kDiagramIncident);
      EXPECT_EQ(prim.nPenWidth, 2);
    }
  }
  // Each arrow: a line, a closed head and its label.
  EXPECT_EQ(p.Count(DiagramRole::Reflected, DiagramPrimitive::Polygon),
            int(p.Labels(DiagramRole::Reflected).size()));
}

TEST(ParameterDiagram, ProjectionAndArrowHead) {
  // Without rotation the origin lands in the middle and +x to the left of it.
  const DiagramProjection flat(0.0, 0.0, kW, kH);
  EXPECT_EQ(flat.ToScreen({0, 0, 0}), (ScreenPoint{200, 150}));
  double x = 0, y = 0;
  flat.Project({1, 0, 0}, x, y);
  const double s = 30.1 / 36.1;
  EXPECT_NEAR(x, 400 * (0.5 - s / 2), 1e-12);
  EXPECT_NEAR(y, 150, 1e-12);
  // Depth: a point farther away (+y) is drawn smaller.
  flat.Project({1, 1, 0}, x, y);
  EXPECT_NEAR(x, 400 * (0.5 - 30.1 / 37.1 / 2), 1e-12);
  // With both rotations at 10 degrees, a general point by the formulas.
  const double r = 10 * kDeg;
  const DiagramProjection turned(r, r, kW, kH);
  const Vec3 p{0.3, -0.7, 0.9};
  const double g = std::cos(r) * p.x - std::sin(r) * p.y;
  const double h = std::sin(r) * std::sin(r) * p.x + std::cos(r) * std::sin(r) * p.y +
                   std::cos(r) * p.z;
  const double d = std::cos(r) * std::sin(r) * p.x + std::cos(r) * std::cos(r) * p.y +
                   std::sin(r) * p.z;
  const double sc = 30.1 / (30.1 + d + 6);
  turned.Project(p, x, y);
  EXPECT_NEAR(x, 400 * (0.5 - sc * g / 2), 1e-12);
  EXPECT_NEAR(y, 300 * (0.5 - sc * h / 2), 1e-12);

  // The normal-incidence R0 arrow goes straight up on a flat view: head 8 px long,
  // 4 px to each side.
  DiagramInput in = Input(0, 0, 1, 0.5, 1, 1.5);
  in.dRot1 = in.dRot2 = 0.0;
  const DiagramPicture pic = BuildParameterDiagram(in, kW, kH);
  const DiagramPrimitive* head = nullptr;
  for (const DiagramPrimitive& prim : pic.primitives)
    if (prim.role == DiagramRole::Reflected && prim.kind == DiagramPrimitive::Polygon) head = &prim;
  ASSERT_TRUE(head);
  const ScreenPoint tip = flat.ToScreen({0, 0, 1.1});
  ASSERT_EQ(head->points.size(), 4u);
  EXPECT_EQ(head->points[0], tip);
  EXPECT_EQ(head->points[3], tip);
  EXPECT_EQ(head->points[1].y, tip.y + 8);
  EXPECT_EQ(head->points[2].y, tip.y + 8);
  EXPECT_EQ(std::abs(head->points[1].x - head->points[2].x), 8);
}

TEST(ParameterDiagram, PolarisationArrows) {
  // s polarisation at normal incidence: the red arrow points along y from (0, 0, 0.5);
  // beta 0 gives a green arrow of zero length.
  DiagramInput in = Input(0, 0, 1, 0.5, 1, 1.5);
  in.dRot1 = in.dRot2 = 0.0;
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  const DiagramProjection proj(0, 0, kW, kH);
  std::vector<const DiagramPrimitive*> red, green;
  for (const DiagramPrimitive& prim : p.primitives) {
    if (prim.role == DiagramRole::PolarisationA) red.push_back(&prim);
    if (prim.role == DiagramRole::PolarisationB) green.push_back(&prim);
  }
  ASSERT_EQ(red.size(), 3u);
  ASSERT_EQ(green.size(), 3u);
  EXPECT_EQ(red[0]->color, kDiagramRed);
  EXPECT_EQ(red[0]->nPenWidth, 2);
  EXPECT_EQ(red[0]->points[0], proj.ToScreen({0, 0, 0.5}));
  EXPECT_EQ(red[0]->points[1], proj.ToScreen({0, 0.8, 0.5}));
  EXPECT_EQ(red[1]->points[1], red[0]->points[1]);  // head strokes end at the tip
  EXPECT_EQ(green[0]->color, kDiagramGreen);
  EXPECT_EQ(green[0]->points[0], green[0]->points[1]);
}

TEST(ParameterDiagram, DegenerateInputEndsAndStaysOnScreenNumbers) {
  DiagramInput in = Input(0, 0, 1.0, 0.0, 1.0, 1.5);  // a zero period
  const DiagramPicture p = BuildParameterDiagram(in, kW, kH);
  EXPECT_NE(p.FindArrow("R0"), nullptr);
  EXPECT_LE(p.arrows.size(), 3u);
  in = Input(0, 0, std::nan(""), 1.0, 1.0, 1.5);
  const DiagramPicture q = BuildParameterDiagram(in, kW, kH);
  for (const DiagramPrimitive& prim : q.primitives)
    for (const ScreenPoint& pt : prim.points) {
      EXPECT_LE(std::abs(pt.x), 1000000);
      EXPECT_LE(std::abs(pt.y), 1000000);
    }
}
