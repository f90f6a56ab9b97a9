// The canvas window of a diagram model (kit/canvas): rulers along the top and left
// edges, scroll bars, zoom (50 % to 200 % and fit), the grid, and the drawing tools.
//
// The viewport maps one logical unit to 0.1 mm at 100 % zoom, y growing upward; the
// canvas starts at the model's origin. Shapes are filled as their fill property says
// (a hatch over an opaque background for materials) and outlined with their line
// property; the selection shows handles at its shapes' corners.
//
// Tools: select (click, shift-click, rubber band; dragging a selected shape moves the
// selection, dragging a corner handle of the selection resizes it), edit points (drag a point of the selected shape), rectangle (drag),
// polygon and closed curve (click the points, double-click or Enter to finish; a
// closed curve goes smoothly through the clicked points; with angle snap each side
// keeps a multiple of 15 degrees). Delete removes the
// selection, the arrow keys nudge it by one grid step (one unit with Ctrl). Shapes
// drawn here are inserted with the drawing's default properties, one undoable step each.
// A double-click on a shape with the select tool asks for its properties
// (m_onOpenProperties).
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

#include "kit/canvas/CanvasModel.h"

class QPainter;

namespace kitui {

class CCanvasView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class Tool { Select, EditPoints, Rectangle, Polygon, ClosedCurve };
  static constexpr int kRulerSize = 20;  // pixels

  explicit CCanvasView(QWidget* parent = nullptr);
  ~CCanvasView() override;

  // Binds the model (not owned; null unbinds); the view follows its changes.
  void SetModel(kit::CanvasModel* pModel);
  kit::CanvasModel* Model() const { return m_pModel; }

  Tool CurrentTool() const { return m_tool; }
  void SetTool(Tool tool);

  // Zoom as a factor (1 = 100 %), limited to 0.5 .. 2; ZoomToFit shows the whole canvas.
  double Zoom() const { return m_dZoom; }
  void SetZoom(double dZoom);
  void ZoomToFit();
  // Scrolls the selection into the middle of the view; a selection larger than the view
  // is first zoomed out to fit it (as "Zoom to Fit" may, below the menu's steps), and a
  // zoom below the menu's steps goes back up as far as the selection fits (at most 100 %).
  void ShowSelection();
  bool ShowsPageBounds() const { return m_bPageBounds; }
  void SetShowPageBounds(bool bOn);

  // ---- commands on the selection (each one undoable step) ----
  void SelectAll();
  void DeleteSelection();
  void CopySelection();
  void CutSelection();
  void Paste();
  bool CanPaste() const;
  void BringToFront();
  void SendToBack();
  void GroupSelection();
  void UngroupSelection();
  void Nudge(int dx, int dy);  // in grid steps (at least one unit)
  void RotateSelection90();   // counterclockwise about the selection's centre
  void FlipSelection(bool bHorizontal);
  enum class Align { Left, Right, Top, Bottom, CenterX, CenterY };
  void AlignSelection(Align how);  // to the first selected shape
  bool HasSelection() const;

  // ---- coordinates ----
  double PixelsPerUnit() const;  // at the present zoom
  QPointF ToWidget(kit::CanvasPoint pt) const;
  kit::CanvasPoint ToLogical(QPointF widgetPos) const;

  // Paints the canvas with its shapes into target (printing), scaled to fit.
  void RenderCanvas(QPainter& painter, const QRectF& target) const;

  // Told after the selection changed (the property command's state).
  std::function<void()> m_onSelectionChanged;
  // Told when a shape is double-clicked with the select tool (it is selected then).
  std::function<void()> m_onOpenProperties;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OnModelChanged();
  void UpdateScrollBars();
  void PaintShapes(QPainter& p, const std::function<QPointF(kit::CanvasPoint)>& map,
                   double scale) const;
  void PaintGrid(QPainter& p) const;
  void PaintRulers(QPainter& p) const;
  void FinishPointTool();
  // The point with angle snap applied against the last clicked point.
  kit::CanvasPoint AngleSnapped(kit::CanvasPoint pt) const;
  void InsertShape(kit::CanvasShapeKind kind, std::vector<kit::CanvasPoint> points);
  int PickTolerance() const;  // logical units of a few pixels
  void SetSelection(std::vector<std::uint32_t> ids);
  // The selection's bounds; false when nothing is selected.
  bool SelectionBounds(kit::CanvasRect& rc) const;
  void TransformSelection(const std::function<kit::CanvasPoint(kit::CanvasPoint)>& f);

  kit::CanvasModel* m_pModel = nullptr;
  int m_nObserver = 0;
  Tool m_tool = Tool::Select;
  double m_dZoom = 1.0;
  bool m_bPageBounds = true;

  // Interaction in progress.
  enum class Drag { None, Move, Band, Rectangle, Point, Resize };
  Drag m_drag = Drag::None;
  kit::CanvasPoint m_ptDown;
  kit::CanvasPoint m_ptNow;
  kit::CanvasPoint m_ptAnchor;  // Resize: the corner that stays
  std::uint32_t m_nEditShape = 0;
  int m_nEditPoint = -1;
  std::vector<kit::CanvasPoint> m_arClicked;  // polygon / closed curve being drawn
};

// The closed Bezier chain through the points (p0, c, c, p1, ..., back to p0) whose
// tangents follow the neighbouring points; fewer than three points are returned as
// they are.
std::vector<kit::CanvasPoint> SmoothClosedChain(const std::vector<kit::CanvasPoint>& pts);

}  // namespace kitui
