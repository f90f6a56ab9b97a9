/*
 * Computes the points of five kinds of grating profile, keeps them as text in a small grid and
 * turns a point list into preview coordinates or a canvas shape. BuildProfilePoints fills the grid
 * from the parameter members, OnValidateCell carries an edited cell back into those members and
 * rebuilds, and GetPointList reads the points from the cell text again. The free functions at the
 * end work on the list they are given and keep no state.
 */
#include "editors/profile/SpecialProfile.h"

#include <algorithm>
#include <cmath>

#include "kit/text/CText.h"

namespace {

const double kPi = 4.0 * std::atan(1.0);

const char* const kTypeNames[kProfileTypeCount] = {
    "Blaze", "General Sawtooth", "Sinusoid(poly)", "General poly-line", "General cubic spline"};

const char* const kHelpTexts[kProfileTypeCount] = {
    "Blaze profile is defined by one angle. The width is scaled to 1 grating period. "
    "Coordinate measure is isotropic (height is in same units as width). Enter the blaze "
    "angle (degrees), or the apex position as a fraction of the period.",
    "General sawtooth profile is defined by two angles. Enter the angles in degrees or the "
    "apex position as a fraction of the period, and height",
    "Piecewise approximation to sinusoidal profile is defined by a height (amplitude)",
    "General poly-line profile is defined by a set of (x,y) coordinates giving the endpoints "
    "of each line segment. The curve is automatically closed between the first and last "
    "point (which may coincide).",
    "General cubic-spline profile is defined by a set of (x,y) coordinates. There must be "
    "3n+1 coordinates. The second and third coordinate (mod 3) are Bezier tangent handles. "
    "The final coordinate may equal the first coordinate, otherwise a line is drawen between "
    "them to form a closed region"};

const std::string kEmpty;

// An angle typed into the grid: its absolute value, below 90 degrees.
double AngleFromCell(double v) {
  const double a = std::fabs(v);
  // At 90 degrees the tangent in SawtoothPoints has no finite value and beyond it turns negative,
  // so 120 becomes 89.99999, while -30 simply gives 30.
  return a >= 90.0 ? CProfilePointGrid::kMaxAngle : a;
}

}  // namespace

const char* ProfileTypeName(int nType) {
  return nType >= 0 && nType < kProfileTypeCount ? kTypeNames[nType] : "";
}

const char* ProfileHelpText(int nType) {
  return nType >= 0 && nType < kProfileTypeCount ? kHelpTexts[nType] : "";
}

// The period is the hypotenuse of a triangle with its right angle at the apex, so the first facet
// has length cos t. For 30 degrees the apex is (0.75, 0.433).
std::vector<ProfilePoint> BlazePoints(double dAngle) {
  const double t = dAngle * kPi / 180.0;
  return {{0.0, 0.0}, {std::cos(t) * std::cos(t), std::sin(t) * std::cos(t)}, {1.0, 0.0}};
}

// The facets meet where h / t1 + h / t2 = 1, the whole period. Two angles of 45 degrees give the
// apex (0.5, 0.5).
std::vector<ProfilePoint> SawtoothPoints(double dAngle1, double dAngle2) {
  const double t1 = std::tan(dAngle1 * kPi / 180.0);
  const double t2 = std::tan(dAngle2 * kPi / 180.0);
  ProfilePoint apex;
  // Tested first because h / t1 below would be 0 / 0; two zero angles also end here.
  if (t1 == 0.0)
    apex = {1.0, 0.0};  // the limit of a first facet that does not rise: flat
  else if (t2 == 0.0)
    apex = {0.0, 0.0};
  else {
    const double h = t1 * t2 / (t1 + t2);
    apex = {h / t1, h};
  }
  return {{0.0, 0.0}, apex, {1.0, 0.0}};
}

CProfilePointGrid::CProfilePointGrid()
    : m_arA{0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, m_arB{0, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0} {
  // m_nRows already has its value but m_cells is still empty, so without this call GetCell would
  // index missing rows.
  SetRowCount(kInitialRows);
}

void CProfilePointGrid::SetRowCount(int nRows) {
  m_nRows = nRows < 0 ? 0 : nRows;
  m_cells.resize(static_cast<std::size_t>(m_nRows), std::vector<std::string>(kColumns));
}

const std::string& CProfilePointGrid::GetCell(int nRow, int nCol) const {
  if (nRow < 1 || nRow > m_nRows || nCol < 1 || nCol > kColumns) return kEmpty;
  return m_cells[static_cast<std::size_t>(nRow - 1)][static_cast<std::size_t>(nCol - 1)];
}

void CProfilePointGrid::SetCell(int nRow, int nCol, const std::string& text) {
  if (nRow < 1 || nRow > m_nRows || nCol < 1 || nCol > kColumns) return;
  m_cells[static_cast<std::size_t>(nRow - 1)][static_cast<std::size_t>(nCol - 1)] = text;
}

void CProfilePointGrid::SetNumber(int nRow, int nCol, double v) {
  // Fifteen digits keep 0.1 from showing its binary rounding, but a computed value read back by
  // Number may differ in its last bits.
  SetCell(nRow, nCol, kit::Format("%.15g", v));
}

double CProfilePointGrid::Number(int nRow, int nCol) const {
  const double v = kit::AtoF(GetCell(nRow, nCol));
  return std::isfinite(v) ? v : 0.0;
}

void CProfilePointGrid::ClearCells() {
  for (auto& row : m_cells)
    for (auto& c : row) c.clear();
}

// Every cell is cleared first, so whatever must survive a rebuild has to be in the members.
// SetCell silently drops rows below the grid, so the grid must be tall enough beforehand.
void CProfilePointGrid::BuildProfilePoints(int nType) {
  ClearCells();
  m_bCaptionCovered = nType != PROFILE_SINUSOID;
  auto points = [&](const std::vector<ProfilePoint>& pts) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
      SetNumber(3 + static_cast<int>(i), 1, pts[i].x);
      SetNumber(3 + static_cast<int>(i), 2, pts[i].y);
    }
  };
  switch (nType) {
    case PROFILE_BLAZE:
      SetCell(2, 3, "Blaze angle:");
      SetNumber(3, 3, m_dAngle1);
      SetCell(3, 4, " ");
      points(BlazePoints(m_dAngle1));
      break;
    case PROFILE_SAWTOOTH:
      SetCell(2, 3, "Angle1, 2:");
      SetNumber(3, 3, m_dAngle1);
      SetNumber(3, 4, m_dAngle2);
      points(SawtoothPoints(m_dAngle1, m_dAngle2));
      break;
    case PROFILE_SINUSOID: {
      SetCell(2, 3, "Steps:");
      SetNumber(2, 4, m_nSteps);
      SetCell(3, 3, "A:");
      SetCell(3, 4, "B:");
      // A0 sits in row 4 and the later coefficients follow downwards. Column 4 starts at row 5
      // because B0 would only multiply sin 0.
      for (std::size_t i = 0; i < m_arA.size(); ++i) SetNumber(4 + static_cast<int>(i), 3, m_arA[i]);
      for (std::size_t i = 1; i < m_arB.size(); ++i) SetNumber(4 + static_cast<int>(i), 4, m_arB[i]);
      std::vector<ProfilePoint> pts{{0.0, 0.0}, {0.0, m_arA.empty() ? 0.0 : m_arA[0]}};
      // With zero steps the loop does not run, so nothing is divided by zero. With 4 steps and the
      // initial coefficients, p = 1 gives x = 0.25 and y = 0.25 + 0.2 = 0.45.
      for (unsigned p = 1; p <= m_nSteps; ++p) {
        const double x = static_cast<double>(p) / m_nSteps;
        double y = m_arA.empty() ? 0.0 : m_arA[0];
        for (std::size_t i = 1; i < m_arA.size(); ++i) y += m_arA[i] * std::cos(2 * kPi * i * x);
        for (std::size_t i = 1; i < m_arB.size(); ++i) y += m_arB[i] * std::sin(2 * kPi * i * x);
        pts.push_back({x, y});
      }
      pts.push_back({1.0, 0.0});
      // The blank row below also reads as (0, 0), equals this point and so ends GetPointList.
      pts.push_back({0.0, 0.0});
      points(pts);
      // Ends the state OnValidateCell enters before growing the grid; left set, later edits would
      // stop after the check of x.
      m_bRebuilding = 0;
      break;
    }
    default:
      SetCell(2, 3, " ");
      SetCell(3, 3, " ");
      SetCell(3, 4, " ");
      SetNumber(2, 1, 0.0);
      SetNumber(2, 2, 0.0);
      // Only two points are written; the blank row 5 reads as (0, 0) and completes a triangle in
      // GetPointList.
      points({{0.25, 0.33}, {1.0, 0.0}});
      break;
  }
  m_nProfileType = nType;
}

std::optional<std::string> CProfilePointGrid::OnValidateCell(int nRow, int nCol) {
  std::optional<std::string> message;
  if (nCol == 1) {
    const double x = Number(nRow, 1);
    if (x > 1.0) {
      SetNumber(nRow, 1, 1.0);
      message = "0<=x<=1. out of range, setting x = 1.";
    } else if (x < 0.0) {
      SetNumber(nRow, 1, 0.0);
      message = "0<=x<=1. out of range, setting x = 0.";
    }
  }
  // While the grid is being enlarged, a cell check must neither change parameters nor start
  // another rebuild.
  if (m_bRebuilding) return message;
  switch (m_nProfileType) {
    case PROFILE_BLAZE:
    case PROFILE_SAWTOOTH:
      if (nRow == 3 && nCol == 3) {
        m_dAngle1 = AngleFromCell(Number(3, 3));
        SetNumber(3, 3, m_dAngle1);
      } else if (nRow == 3 && nCol == 4 && m_nProfileType == PROFILE_SAWTOOTH) {
        m_dAngle2 = AngleFromCell(Number(3, 4));
        SetNumber(3, 4, m_dAngle2);
      }
      // Runs after an edit of any cell, so a point typed over in these types is replaced by the
      // computed one.
      BuildProfilePoints(m_nProfileType);
      break;
    case PROFILE_SINUSOID: {
      if (nRow == 2 && nCol == 4) {
        const long long v = kit::AtoI(GetCell(2, 4));
        const long long steps = v < 0 ? -v : v;
        // The sign is already dropped, so -20 means 20. A count above the limit leaves m_nSteps
        // alone, and the old number is written back below.
        if (steps > kMaxSteps)
          message = kit::Format("The number of steps must not exceed %u.", kMaxSteps);
        else
          m_nSteps = static_cast<unsigned>(steps);
        SetNumber(2, 4, m_nSteps);
      } else if (nRow >= 4 && nCol == 3 && !GetCell(nRow, 3).empty()) {
        // Row 4 is index 0, so row 17 means index 13 and pads a shorter array with zeros. An
        // emptied cell is not applied; the rebuild shows the stored value again.
        const std::size_t i = static_cast<std::size_t>(nRow - 4);
        if (i >= m_arA.size()) m_arA.resize(i + 1, 0.0);
        m_arA[i] = Number(nRow, 3);
        SetNumber(nRow, 3, m_arA[i]);
      } else if (nRow >= 5 && nCol == 4 && !GetCell(nRow, 4).empty()) {
        const std::size_t i = static_cast<std::size_t>(nRow - 4);
        if (i >= m_arB.size()) m_arB.resize(i + 1, 0.0);
        m_arB[i] = Number(nRow, 4);
        SetNumber(nRow, 4, m_arB[i]);
      }
      // The points fill rows 3 to steps + 6, so steps + 9 rows leave blank ones to end the list.
      // 15 steps fit the initial 24 rows; 16 need 25 and get 31.
      if (GetRowCount() < static_cast<int>(m_nSteps) + 9) {
        m_bRebuilding = 1;
        SetRowCount(static_cast<int>(m_nSteps) + 15);
      }
      BuildProfilePoints(m_nProfileType);
      break;
    }
    default:
      break;
  }
  return message;
}

std::vector<ProfilePoint> CProfilePointGrid::GetPointList() const {
  std::vector<ProfilePoint> out;
  if (m_nRows < 3) return out;
  ProfilePoint prev{std::fabs(Number(3, 1)), std::fabs(Number(3, 2))};
  out.push_back(prev);
  for (int r = 4; r <= m_nRows; ++r) {
    const ProfilePoint p{std::fabs(Number(r, 1)), Number(r, 2)};
    // For a blaze of 35 degrees, rows 3 to 5 are read, blank row 6 adds (0, 0) and blank row 7
    // repeats it and stops: four points. A point typed twice in succession cuts off everything
    // after it.
    if (p == prev) break;
    out.push_back(p);
    prev = p;
  }
  return out;
}

std::vector<CanvasPoint> ProfilePreviewPoints(const std::vector<ProfilePoint>& points, int w,
                                              int h) {
  std::vector<CanvasPoint> out;
  if (points.empty()) return out;
  double ymin = points[0].y, ymax = points[0].y;
  for (const ProfilePoint& p : points) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  double F = std::fabs(ymax - ymin);
  // The height counts as at least one period, so a shallow profile is not stretched to fill the
  // view.
  if (!(F > 1.0)) F = 1.0;
  const double G = (F - 1.0) / (2.0 * F) + 0.05;
  // G centres what Q narrows: F = 1 maps x to 0.05..0.95 of the width, F = 2 to 0.3..0.7.
  const double Q = 1.0 - (F - 1.0) / F - 0.1;
  const double J = F + 0.1;
  for (const ProfilePoint& p : points)
    out.push_back({ToLogical((G + Q * p.x) * w),
                   ToLogical((1.0 - ((p.y - ymin) * 0.95 / J + 0.05)) * h)});
  out.push_back(out.front());
  return out;
}

bool DrawProfile(const std::vector<ProfilePoint>& points, int nType, const CanvasExtent& canvas,
                 CanvasDrawing* pOut, std::string* pWhy) {
  if (points.empty()) {
    if (pWhy) *pWhy = "The profile has no points.";
    return false;
  }
  double ymin = points[0].y, ymax = points[0].y;
  for (const ProfilePoint& p : points) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  const double W = canvas.dWidth;
  CanvasDrawing drawing;
  // The negated tests also refuse a NaN, and they run before ToLogical converts the values.
  for (const ProfilePoint& p : points)
    if (!(std::fabs(p.x * W) <= kMaxCanvasCoordinate) ||
        !(std::fabs(W * (p.y - ymin)) <= kMaxCanvasCoordinate)) {
      if (pWhy) *pWhy = kTooTallMessage;
      return false;
    }
  // The profile's top lies at span W: the canvas grows to hold it, as for the other tools.
  if (!GrowCanvasFor(std::fabs(ymax - ymin) * W, 1.25, canvas, drawing, pWhy)) return false;
  DrawnShape s;
  s.kind = nType == PROFILE_SPLINE ? DrawnShapeKind::ClosedCurve : DrawnShapeKind::Polygon;
  // Heights count from the lowest point: with W = 1000, y from -0.2 to 0.3 is drawn from 0 to 500.
  for (const ProfilePoint& p : points) s.points.push_back({ToLogical(p.x * W), ToLogical(W * (p.y - ymin))});
  drawing.shapes.push_back(std::move(s));
  if (pOut) *pOut = std::move(drawing);
  return true;
}
