/*
 * Converts geometry into shapes and size changes for a canvas, then applies them. GrowCanvasFor
 * and MaterialRectangle only compute and leave the canvas model untouched, so a drawing can still
 * be refused at that stage. ApplyDrawing carries the collected drawing out in order: size,
 * selection, shapes, and finally the document's modified flag. ToLogical does the conversion to
 * integer coordinates for both computing functions.
 */
#include "editors/profile/CanvasDrawing.h"

#include <cmath>

#include "editors/canvas/CanvasController.h"
#include "shell/NimbrelV50Doc.h"

bool GrowCanvasFor(double dTop, double dFactor, const CanvasExtent& canvas,
                   CanvasDrawing& drawing, std::string* pWhy) {
  if (!std::isfinite(dTop) || std::fabs(dTop) * std::fabs(dFactor) > kMaxCanvasCoordinate) {
    if (pWhy) *pWhy = kTooTallMessage;
    return false;
  }
  if (dTop > canvas.dOriginY + canvas.dHeight) {
    // The height counts from the canvas origin: with origin 100, height 500, a top of 700 and
    // factor 1.5 it becomes 950. A top that already fits leaves nNewHeight as it was.
    const double h = dTop * dFactor - canvas.dOriginY;
    // The negated comparison also refuses a NaN height, which a NaN factor would give after
    // passing the first test.
    if (!(std::fabs(h) <= kMaxCanvasCoordinate)) {
      if (pWhy) *pWhy = kTooTallMessage;
      return false;
    }
    drawing.nNewHeight = ToLogical(h);
  }
  return true;
}

int ToLogical(double v) {
  // NaN fails this comparison as well and becomes the lower limit, so the final cast only sees
  // values within the limits. It truncates toward zero.
  if (!(v >= -kMaxCanvasCoordinate)) return static_cast<int>(-kMaxCanvasCoordinate);
  if (!(v <= kMaxCanvasCoordinate)) return static_cast<int>(kMaxCanvasCoordinate);
  return static_cast<int>(v);
}

DrawnShape MaterialRectangle(double x0, double y0, double x1, double y1, double dWidth,
                             const CRefractiveIndexProp& material) {
  DrawnShape s;
  s.kind = DrawnShapeKind::MaterialPolygon;
  s.material = material;
  // The y values are scaled by the width too, which keeps the proportions. Rectangles given the
  // same edge value get the same integer and meet without a gap.
  const int X0 = ToLogical(x0 * dWidth), X1 = ToLogical(x1 * dWidth);
  const int Y0 = ToLogical(y0 * dWidth), Y1 = ToLogical(y1 * dWidth);
  s.points = {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}};
  return s;
}

void ApplyDrawing(C2DTabOVController& controller, const CanvasDrawing& drawing) {
  kit::CanvasModel& model = controller.Model();
  if (drawing.nNewWidth || drawing.nNewHeight)
    model.SetSize(drawing.nNewWidth.value_or(model.Width()),
                  drawing.nNewHeight.value_or(model.Height()));
  if (drawing.bClearSelection) model.SetSelection({});
  // Leaving before BeginChange avoids opening a history step when there is no shape to add.
  if (drawing.shapes.empty()) return;
  // One history step for the whole drawing: a step per shape would copy the drawing
  // once for every shape.
  model.BeginChange();
  const CRefractiveIndexProp substrate =
      controller.m_pDoc ? controller.m_pDoc->m_propSubstrate : CRefractiveIndexProp(0, 1, 1);
  std::vector<std::uint32_t> added;
  added.reserve(drawing.shapes.size());
  for (const DrawnShape& s : drawing.shapes) {
    // Only material polygons carry their own material; other shapes get the substrate's, with the
    // update flag 1.
    const bool bMaterial = s.kind == DrawnShapeKind::MaterialPolygon;
    const int type = bMaterial ? s.material.m_nModelType : substrate.m_nModelType;
    const int entry = bMaterial ? s.material.m_nModelEntry : substrate.m_nModelEntry;
    kit::CanvasComponent c;
    c.kind = s.kind == DrawnShapeKind::ClosedCurve ? kit::CanvasShapeKind::ClosedCurve
                                                   : kit::CanvasShapeKind::Polygon;
    c.points = s.points;
    c.props = model.DefaultProperties();
    c.props.Set(kit::CanvasMaterialProperty{type, entry,
                                            bMaterial ? s.material.m_bUpdateRefractiveIndex : 1});
    c.props.Set(controller.MaterialFill(type, entry));
    added.push_back(model.AddComponent(std::move(c)));
  }
  // The new shapes replace whatever was selected, even when bClearSelection is not set.
  model.SetSelection(std::move(added));
  if (controller.m_pDoc) controller.m_pDoc->SetModifiedFlag();
}

// The result is a snapshot of the size, so it has to be taken again after ApplyDrawing has resized
// the model.
CanvasExtent ExtentOf(const C2DTabOVController& controller) {
  const kit::CanvasModel& m = controller.Model();
  return {static_cast<double>(m.Width()), static_cast<double>(m.Height()),
          static_cast<double>(m.OriginY())};
}
