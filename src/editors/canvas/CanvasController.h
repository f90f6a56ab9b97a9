// The graphical editor's operations on its canvas that do not need a window: inserting
// material shapes, the canvas extent and its growth. The tools (profile tool,
// generators, imports) and the canvas view call these; the view redraws through the
// model's observers.
//
// A material shape is a polygon or closed curve that starts from the drawing's default
// properties and carries the material property (model type, entry index, update flag)
// and a diagonal-cross hatch fill in the colour of the
// material's k over the colour of its n, evaluated at the document's wavelength. All
// points are logical units of the canvas (0.1 mm, y up).
#pragma once

#include <vector>

#include "kit/canvas/CanvasModel.h"

class CNimbrelV50Doc;

class C2DTabOVController {
 public:
  using Points = std::vector<kit::CanvasPoint>;

  C2DTabOVController() = default;
  C2DTabOVController(CNimbrelV50Doc* pDoc, kit::CanvasModel* pModel)
      : m_pDoc(pDoc), m_pModel(pModel) {}

  CNimbrelV50Doc* m_pDoc = nullptr;       // not owned
  kit::CanvasModel* m_pModel = nullptr;   // the document's drawing unless set otherwise

  kit::CanvasModel& Model() const;

  // A polygon, or a closed curve through the points, with the document's substrate
  // material (model type and entry) and update flag 1. Each is one undoable step.
  // Return the new shape's id.
  std::uint32_t AddPolygon(const Points& points);
  std::uint32_t AddClosedCurve(const Points& points);
  // A polygon with the given material.
  std::uint32_t AddMaterialPolygon(const Points& points, int bUpdate, int nModelType,
                                   int nModelEntry);
  // A shape of either kind with the given material (what the three above share).
  std::uint32_t AddMaterialShape(kit::CanvasShapeKind kind, const Points& points, int bUpdate,
                                 int nModelType, int nModelEntry);

  // The material's fill at the document's wavelength.
  kit::CanvasFillProperty MaterialFill(int nModelType, int nModelEntry) const;

  // Puts rc's corners in order, then limits it to the canvas.
  void ClampToExtents(kit::CanvasRect& rc) const { Model().ClampToExtents(rc); }

  // When dTop (logical units) lies above the canvas top, the canvas height becomes
  // dFactor * dTop - origin y (truncated); the width stays. True when it grew.
  bool GrowCanvasToHold(double dTop, double dFactor);
};
