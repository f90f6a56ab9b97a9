#include "editors/profile/CanvasDrawing.h"

#include <cmath>

bool GrowCanvasFor(double dTop, double dFactor, const CanvasExtent& canvas,
                   CanvasDrawing& drawing, std::string* pWhy) {
  if (!std::isfinite(dTop) || std::fabs(dTop) * std::fabs(dFactor) > kMaxCanvasCoordinate) {
    if (pWhy) *pWhy = kTooTallMessage;
    return false;
  }
  if (dTop > canvas.dOriginY + canvas.dHeight) {
    const double h = dTop * dFactor - canvas.dOriginY;
    if (!(std::fabs(h) <= kMaxCanvasCoordinate)) {
      if (pWhy) *pWhy = kTooTallMessage;
      return false;
    }
    drawing.nNewHeight = ToLogical(h);
  }
  return true;
}

int ToLogical(double v) {
  if (!(v >= -kMaxCanvasCoordinate)) return static_cast<int>(-kMaxCanvasCoordinate);
  if (!(v <= kMaxCanvasCoordinate)) return static_cast<int>(kMaxCanvasCoordinate);
  return static_cast<int>(v);
}

DrawnShape MaterialRectangle(double x0, double y0, double x1, double y1, double dWidth,
                             const CRefractiveIndexProp& material) {
  DrawnShape s;
  s.kind = DrawnShapeKind::MaterialPolygon;
  s.material = material;
  const int X0 = ToLogical(x0 * dWidth), X1 = ToLogical(x1 * dWidth);
  const int Y0 = ToLogical(y0 * dWidth), Y1 = ToLogical(y1 * dWidth);
  s.points = {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}};
  return s;
}
