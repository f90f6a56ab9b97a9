/*
 * Builds material-filled shapes and enlarges the canvas on whichever model the controller
 * resolves. The polygon and curve entry points choose a material and pass it to one shared
 * insertion routine, which completes the component before handing it to the model. Changes made
 * through a controller that has a document also flag that document as modified.
 */
#include "editors/canvas/CanvasController.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "editors/nm4/LayerPicture.h"
#include "shell/NimbrelV50Doc.h"

kit::CanvasModel& C2DTabOVController::Model() const {
  // An explicitly set model wins over the document's own drawing, so a controller can work without
  // a document.
  if (m_pModel) return *m_pModel;
  if (m_pDoc) return m_pDoc->m_canvasModel;
  throw std::logic_error("canvas controller without a model");
}

kit::CanvasFillProperty C2DTabOVController::MaterialFill(int nModelType, int nModelEntry) const {
  // White and black remain in use when there is no document to supply the material's colours.
  COLORREF crBack = 0xFFFFFF;
  COLORREF crHatch = 0;
  if (m_pDoc) GetMaterialColors(*m_pDoc, nModelType, nModelEntry, crBack, crHatch);
  return kit::CanvasFillProperty::MaterialHatch(crHatch, crBack);
}

std::uint32_t C2DTabOVController::AddMaterialShape(kit::CanvasShapeKind kind,
                                                   const Points& points, int bUpdate,
                                                   int nModelType, int nModelEntry) {
  kit::CanvasComponent c;
  c.kind = kind;
  c.points = points;
  c.props = Model().DefaultProperties();
  c.props.Set(kit::CanvasMaterialProperty{nModelType, nModelEntry, bUpdate});
  c.props.Set(MaterialFill(nModelType, nModelEntry));
  const std::uint32_t id = Model().InsertComponent(std::move(c));
  if (m_pDoc) m_pDoc->SetModifiedFlag();
  return id;
}

std::uint32_t C2DTabOVController::AddPolygon(const Points& points) {
  const int type = m_pDoc ? m_pDoc->m_propSubstrate.m_nModelType : 0;
  const int entry = m_pDoc ? m_pDoc->m_propSubstrate.m_nModelEntry : 1;
  return AddMaterialShape(kit::CanvasShapeKind::Polygon, points, 1, type, entry);
}

std::uint32_t C2DTabOVController::AddClosedCurve(const Points& points) {
  const int type = m_pDoc ? m_pDoc->m_propSubstrate.m_nModelType : 0;
  const int entry = m_pDoc ? m_pDoc->m_propSubstrate.m_nModelEntry : 1;
  return AddMaterialShape(kit::CanvasShapeKind::ClosedCurve, points, 1, type, entry);
}

std::uint32_t C2DTabOVController::AddMaterialPolygon(const Points& points, int bUpdate,
                                                     int nModelType, int nModelEntry) {
  return AddMaterialShape(kit::CanvasShapeKind::Polygon, points, bUpdate, nModelType,
                          nModelEntry);
}

bool C2DTabOVController::GrowCanvasToHold(double dTop, double dFactor) {
  kit::CanvasModel& m = Model();
  if (!std::isfinite(dTop) || !std::isfinite(dFactor)) return false;
  // Summing as double avoids int overflow; a point exactly on the top edge needs no growth.
  if (dTop <= static_cast<double>(m.OriginY()) + m.Height()) return false;
  // Height is measured from the origin: with origin -500, dTop 1200 and factor 1.5, the height is
  // 2300 and the new top 1800.
  const double h = std::trunc(dFactor * dTop - m.OriginY());
  const double limit = static_cast<double>(std::numeric_limits<int>::max()) - m.OriginY();
  // A small factor can give a height no larger than the present one; the canvas never shrinks
  // here.
  if (!(h > m.Height())) return false;
  m.SetSize(m.Width(), static_cast<int>(std::min(h, limit)));
  if (m_pDoc) m_pDoc->SetModifiedFlag();
  return true;
}
