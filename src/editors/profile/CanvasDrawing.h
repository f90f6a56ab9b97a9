// What the graphical editor's generators and imports hand to the canvas: shapes in
// logical units (y up, the bottom edge y = 0 the substrate side) with their materials,
// and the canvas size they need. They compute this without a canvas; the tab's
// controller inserts the shapes and resizes the canvas.
//
// Drawing units: a height t (micrometres at vertical scale 1) is drawn at y = t * W and
// a period fraction x at x * W, W the canvas width in logical units, each truncated to
// whole units.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/canvas/CanvasModel.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"

class C2DTabOVController;

using CanvasPoint = kit::CanvasPoint;

enum class DrawnShapeKind {
  Polygon,          // filled with the document's substrate material (AddPolygon)
  ClosedCurve,      // Bezier chain closed by a line, substrate material (AddClosedCurve)
  MaterialPolygon,  // filled with `material` (AddMaterialPolygon)
};

struct DrawnShape {
  DrawnShapeKind kind = DrawnShapeKind::MaterialPolygon;
  std::vector<CanvasPoint> points;
  CRefractiveIndexProp material{MODEL_CONSTANT, 0, 0};
};

// The canvas as the tools read it, in logical units.
struct CanvasExtent {
  double dWidth = 1000.0;
  double dHeight = 1000.0;
  double dOriginY = 0.0;
};

struct CanvasDrawing {
  // The canvas size to set before drawing (width, height), if any.
  std::optional<int> nNewWidth;
  std::optional<int> nNewHeight;
  bool bClearSelection = false;  // the imports clear the canvas selection
  std::vector<DrawnShape> shapes;
};

// Puts a drawing on the controller's canvas: the new size (one undoable step), the
// selection cleared if asked, then the shapes on top of the ones there (one undoable step
// for all of them): polygons and closed curves with the document's substrate material,
// material polygons with their own, each hatched in its material's colours. The new
// shapes are then the selection.
void ApplyDrawing(C2DTabOVController& controller, const CanvasDrawing& drawing);

// The canvas extent of the controller's model.
CanvasExtent ExtentOf(const C2DTabOVController& controller);

// Largest coordinate or canvas size the tools produce.
inline constexpr double kMaxCanvasCoordinate = 2.0e9;

// A height that the tools draw at dTop logical units needs the canvas's top edge there:
// when dTop lies above origin y + height, the new height puts the top at dFactor * dTop
// (truncated); nothing otherwise. False (with the message in *pWhy) when that height
// does not fit the canvas's coordinates.
bool GrowCanvasFor(double dTop, double dFactor, const CanvasExtent& canvas,
                   CanvasDrawing& drawing, std::string* pWhy);

// (int)(v), for values the caller has checked to lie within kMaxCanvasCoordinate.
int ToLogical(double v);

// The rectangle (x0, y0)-(x1, y1) in period fractions / heights, corners in the order
// (x0, y0), (x1, y0), (x1, y1), (x0, y1), scaled by dWidth.
DrawnShape MaterialRectangle(double x0, double y0, double x1, double y1, double dWidth,
                             const CRefractiveIndexProp& material);

// The text of the refusal when a drawing would leave the canvas's coordinates.
inline constexpr const char* kTooTallMessage =
    "The structure is too large for the canvas; nothing was drawn.";
