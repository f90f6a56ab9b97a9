// The special profile tool of the graphical editor ("Custom Profile Construction"): five
// profile types (blaze, general sawtooth, sinusoid as a poly-line, general poly-line,
// general cubic spline) whose points live in a small grid, in units of the period.
//
// CProfilePointGrid is the grid's content and rules without a window: the cells as text
// (1-based rows and columns), the parameters the grid keeps, the rebuild for a type and
// the check of an edited cell. The dialog's grid window shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/profile/CanvasDrawing.h"

enum ProfileType {
  PROFILE_BLAZE = 0,
  PROFILE_SAWTOOTH = 1,
  PROFILE_SINUSOID = 2,
  PROFILE_POLYLINE = 3,
  PROFILE_SPLINE = 4,
};
inline constexpr int kProfileTypeCount = 5;

// The names of the types in the drop-down list and their help texts.
const char* ProfileTypeName(int nType);
const char* ProfileHelpText(int nType);

struct ProfilePoint {
  double x = 0;
  double y = 0;
  bool operator==(const ProfilePoint&) const = default;
};

class CProfilePointGrid {
 public:
  static constexpr int kInitialRows = 24;
  static constexpr int kColumns = 5;
  // Most sinusoid steps (the grid then grows to that many rows and more).
  static constexpr unsigned kMaxSteps = 10000;
  static constexpr double kMaxAngle = 89.99999;

  CProfilePointGrid();

  int GetRowCount() const { return m_nRows; }
  int GetColCount() const { return kColumns; }
  void SetRowCount(int nRows);
  // A cell's text; "" outside the grid.
  const std::string& GetCell(int nRow, int nCol) const;
  // Writes a cell's text; nothing outside the grid.
  void SetCell(int nRow, int nCol, const std::string& text);
  void SetNumber(int nRow, int nCol, double v);
  // The cell (2, 3) caption spans (2, 3)..(2, 5) unless it is the sinusoid's "Steps:".
  bool IsCaptionCovered() const { return m_bCaptionCovered; }

  // Rewrites every cell for nType: the caption, the parameters and the type's points.
  void BuildProfilePoints(int nType);

  // Checks and applies an edited cell; the message to show, if any. Column 1 keeps x
  // within 0..1; the parameter cells of the blaze, sawtooth and sinusoid set the members
  // and rebuild the points.
  std::optional<std::string> OnValidateCell(int nRow, int nCol);

  // The point list: row 3 gives (|x|, |y|), rows 4.. (|x|, y), ending before a row whose
  // point equals the one read just before it, or after the last row. Empty cells are 0.
  std::vector<ProfilePoint> GetPointList() const;

  double m_dAngle1 = 35.0;
  double m_dAngle2 = 55.0;
  std::vector<double> m_arA;  // A0..A10
  std::vector<double> m_arB;  // B0..B10 (B0 unused)
  unsigned m_nSteps = 15;
  int m_nProfileType = 0;
  int m_bRebuilding = 0;

 private:
  double Number(int nRow, int nCol) const;
  void ClearCells();

  int m_nRows = kInitialRows;
  std::vector<std::vector<std::string>> m_cells;  // [row - 1][col - 1]
  bool m_bCaptionCovered = true;
};

// The points of the blaze and sawtooth types for the given angles (degrees).
std::vector<ProfilePoint> BlazePoints(double dAngle);
std::vector<ProfilePoint> SawtoothPoints(double dAngle1, double dAngle2);

// The preview's points in client coordinates for a client area of w x h pixels (inside
// the 6-pixel margin), the first point repeated at the end; empty for no points.
std::vector<CanvasPoint> ProfilePreviewPoints(const std::vector<ProfilePoint>& points, int w,
                                              int h);

// The tool's drawing: the profile's lowest point on the canvas's bottom edge, x at x W and
// heights at (y - ymin) W; when the profile's top (span W) passes the canvas's top, the
// canvas grows so that its top lies at 1.25 span W (it never shrinks). One shape: a
// polygon, or a closed curve for the spline type. False (*pWhy the message) for no points
// or a drawing outside the canvas's coordinates.
bool DrawProfile(const std::vector<ProfilePoint>& points, int nType, const CanvasExtent& canvas,
                 CanvasDrawing* pOut, std::string* pWhy);
