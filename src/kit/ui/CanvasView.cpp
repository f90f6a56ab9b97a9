/*
 * Shows a canvas model in a scrolling view with rulers and turns mouse and keyboard input into
 * changes of that model. Shapes, selection and grid live in the model; the view keeps the zoom,
 * the tool, the drag in progress and the points clicked so far. A press starts a drag or adds a
 * point, moves only update m_ptNow and the dashed preview, and the release or FinishPointTool
 * changes the model. The model's observer callback leads to OnModelChanged, which refreshes scroll
 * bars and picture. Painting uses ToWidget and the mouse ToLogical, so the two must be changed
 * together.
 */
#include "kit/ui/CanvasView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kitui {

namespace {

constexpr int kMargin = 10;  // pixels around the canvas
// Shapes copied or cut, for Paste (one clipboard for the process).
std::vector<kit::CanvasComponent>& Clipboard() {
  static std::vector<kit::CanvasComponent> clip;
  return clip;
}

QColor FromColorRef(std::uint32_t cr) {
  // Red sits in the lowest byte and blue in the third: 0x0000FF is pure red.
  return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF),
                static_cast<int>((cr >> 16) & 0xFF));
}

// The caller's map decides where points land, so the same path code serves the scrolled view and
// RenderCanvas.
QPainterPath ShapePath(const kit::CanvasComponent& c,
                       const std::function<QPointF(kit::CanvasPoint)>& map) {
  QPainterPath path;
  const auto& pts = c.points;
  if (pts.empty()) return path;
  path.moveTo(map(pts[0]));
  if (c.kind == kit::CanvasShapeKind::Polygon) {
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(map(pts[i]));
  } else {
    // A curve is one start point followed by triples of two control points and an end point: 7
    // points make two segments. Points left over after the last full triple are ignored.
    for (std::size_t i = 0; i + 3 < pts.size(); i += 3)
      path.cubicTo(map(pts[i + 1]), map(pts[i + 2]), map(pts[i + 3]));
  }
  path.closeSubpath();
  return path;
}

// Converting a double outside int's range is undefined in C++, so values are first held within two
// thousand million either way, just inside a 32-bit int.
int Clamp(double v) {
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

}  // namespace

// Turns n corner points into 3n + 1 Bezier points of a closed curve through all of them. Each
// control point lies a sixth of the distance between the two neighbours away from its corner. For
// (0,0), (60,0), (60,60) the first segment gets the controls (0,-10) and (50,-10). Fewer than
// three points come back unchanged.
std::vector<kit::CanvasPoint> SmoothClosedChain(const std::vector<kit::CanvasPoint>& pts) {
  const std::size_t n = pts.size();
  if (n < 3) return pts;
  std::vector<kit::CanvasPoint> out;
  auto at = [&](std::size_t i) { return pts[i % n]; };
  for (std::size_t i = 0; i < n; ++i) {
    // The index before i is written i + n - 1, because i - 1 would wrap round for an unsigned
    // zero; at() brings it back into range.
    const kit::CanvasPoint p0 = at(i + n - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    // Only the first segment adds its start; the others begin at the end point already pushed. The
    // last end point repeats the first corner and closes the chain.
    if (i == 0) out.push_back(p1);
    out.push_back({Clamp(p1.x + (static_cast<double>(p2.x) - p0.x) / 6.0),
                   Clamp(p1.y + (static_cast<double>(p2.y) - p0.y) / 6.0)});
    out.push_back({Clamp(p2.x - (static_cast<double>(p3.x) - p1.x) / 6.0),
                   Clamp(p2.y - (static_cast<double>(p3.y) - p1.y) / 6.0)});
    out.push_back(p2);
  }
  return out;
}

CCanvasView::CCanvasView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Moves must arrive with no button held, since the line from the last clicked point follows the
  // pointer between clicks.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(true);
  horizontalScrollBar()->setSingleStep(10);
  verticalScrollBar()->setSingleStep(10);
}

// Takes the observer off the model, whose callback would otherwise keep a pointer to this view. It
// also passes through OnModelChanged, so a selection callback that is set runs once more here.
CCanvasView::~CCanvasView() { SetModel(nullptr); }

// The view does not own the model: the old one must still be alive when it is replaced or when the
// view is destroyed. Clicked points and a drag are dropped because they are in the old model's
// coordinates.
void CCanvasView::SetModel(kit::CanvasModel* pModel) {
  if (m_pModel) m_pModel->RemoveObserver(m_nObserver);
  m_pModel = pModel;
  m_nObserver = 0;
  if (m_pModel) m_nObserver = m_pModel->AddObserver([this] { OnModelChanged(); });
  m_arClicked.clear();
  m_drag = Drag::None;
  OnModelChanged();
}

void CCanvasView::OnModelChanged() {
  UpdateScrollBars();
  viewport()->update();
  // Runs on each notification from the model, not only when the selection differs, so the callback
  // must cope with being called without a change.
  if (m_onSelectionChanged) m_onSelectionChanged();
}

void CCanvasView::SetTool(Tool tool) {
  m_tool = tool;
  m_arClicked.clear();
  m_drag = Drag::None;
  viewport()->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
  viewport()->update();
}

double CCanvasView::PixelsPerUnit() const {
  // The model counts 254 units to the inch, a tenth of a millimetre each. At 96 dpi and zoom 1 a
  // unit is about 0.38 pixels.
  return m_dZoom * logicalDpiX() / 254.0;
}

void CCanvasView::SetZoom(double dZoom) {
  // clamp would let a NaN through, and it would then spread to every coordinate.
  if (!std::isfinite(dZoom)) return;
  // A smaller zoom set by ZoomToFit does not survive this: from 0.2, the next step in either
  // direction lands on 0.5.
  m_dZoom = std::clamp(dZoom, 0.5, 2.0);
  UpdateScrollBars();
  viewport()->update();
}

void CCanvasView::ZoomToFit() {
  if (!m_pModel || m_pModel->Width() <= 0 || m_pModel->Height() <= 0) return;
  const double unit = logicalDpiX() / 254.0;
  const double w = viewport()->width() - kRulerSize - 2 * kMargin;
  const double h = viewport()->height() - kRulerSize - 2 * kMargin;
  // The smaller ratio makes both sides fit. In a window smaller than rulers and margins it turns
  // negative, and the lower limit below keeps the zoom above zero, as ToLogical divides by it.
  const double z = std::min(w / (m_pModel->Width() * unit), h / (m_pModel->Height() * unit));
  // Fit may go below the menu's zoom steps: a large canvas fits a small window.
  m_dZoom = std::clamp(z, 0.001, 2.0);
  UpdateScrollBars();
  viewport()->update();
}

void CCanvasView::ShowSelection() {
  kit::CanvasRect rc;
  if (!SelectionBounds(rc)) return;
  const double unit = logicalDpiX() / 254.0;
  const double w = viewport()->width() - kRulerSize - 2 * kMargin;
  const double h = viewport()->height() - kRulerSize - 2 * kMargin;
  if (w > 0 && h > 0) {
    // The zoom at which the selection just fits: the present zoom unless the selection
    // does not fit at it, or unless it is one that only fitting reaches (below the menu's
    // 50 %), which goes back up as far as 100 %.
    const double fit = std::min(w / (std::max(1, rc.right - rc.left) * unit),
                                h / (std::max(1, rc.bottom - rc.top) * unit));
    double z = m_dZoom;
    if (fit < z)
      z = std::max(fit, 0.001);
    else if (z < 0.5)
      z = std::min(fit, 1.0);
    if (z != m_dZoom) {
      m_dZoom = z;
      // The ranges must match the new zoom before the scroll values are set below, because a
      // scroll bar cuts a value to its range.
      UpdateScrollBars();
    }
  }
  // The rectangle's centre to the centre of the area beside the rulers (y grows upward,
  // so the larger y is the top on the screen).
  const QPointF a = ToWidget({rc.left, rc.bottom});
  const QPointF b = ToWidget({rc.right, rc.top});
  const QPointF centre = (a + b) / 2.0;
  // The middle of the area right of and below the rulers: with rulers of 20 pixels and a viewport
  // 420 wide, x would be 220.
  const QPointF target((kRulerSize + viewport()->width()) / 2.0,
                       (kRulerSize + viewport()->height()) / 2.0);
  // Moves the bar by the distance still missing. Near the canvas edge the bar stops at its limit
  // and the selection stays off centre.
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                  static_cast<int>(std::lround(centre.x() - target.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                static_cast<int>(std::lround(centre.y() - target.y())));
  viewport()->update();
}

void CCanvasView::SetShowPageBounds(bool bOn) {
  m_bPageBounds = bOn;
  viewport()->update();
}

void CCanvasView::UpdateScrollBars() {
  if (!m_pModel) return;
  const double ppu = PixelsPerUnit();
  const double w = m_pModel->Width() * ppu + 2 * kMargin + kRulerSize;
  const double h = m_pModel->Height() * ppu + 2 * kMargin + kRulerSize;
  // How far the canvas with margins and ruler exceeds the viewport; 0 when it fits. The upper
  // limit keeps the conversion to int in range.
  const int maxX = static_cast<int>(std::clamp(w - viewport()->width(), 0.0, 1e9));
  const int maxY = static_cast<int>(std::clamp(h - viewport()->height(), 0.0, 1e9));
  horizontalScrollBar()->setRange(0, maxX);
  verticalScrollBar()->setRange(0, maxY);
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

QPointF CCanvasView::ToWidget(kit::CanvasPoint pt) const {
  const double ppu = PixelsPerUnit();
  // Model y grows upward and widget y downward, so heights are measured from the canvas top. With
  // origin 0, height 1000 and 0.5 pixels per unit, y = 900 lies 50 pixels below the top edge.
  const double top = m_pModel ? static_cast<double>(m_pModel->OriginY()) + m_pModel->Height() : 0;
  const double left = m_pModel ? m_pModel->OriginX() : 0;
  return {kRulerSize + kMargin + (pt.x - left) * ppu - horizontalScrollBar()->value(),
          kRulerSize + kMargin + (top - pt.y) * ppu - verticalScrollBar()->value()};
}

kit::CanvasPoint CCanvasView::ToLogical(QPointF pos) const {
  const double ppu = PixelsPerUnit();
  const double top = m_pModel ? static_cast<double>(m_pModel->OriginY()) + m_pModel->Height() : 0;
  const double left = m_pModel ? m_pModel->OriginX() : 0;
  const double x = left + (pos.x() + horizontalScrollBar()->value() - kRulerSize - kMargin) / ppu;
  const double y = top - (pos.y() + verticalScrollBar()->value() - kRulerSize - kMargin) / ppu;
  // Rounds to whole units. When zoomed out one pixel spans several units, so going to the widget
  // and back need not give the same point.
  return {Clamp(std::round(x)), Clamp(std::round(y))};
}

int CCanvasView::PickTolerance() const {
  // Three screen pixels in model units, rounded up: 8 units at 96 dpi and zoom 1. The tolerance
  // feels the same at each zoom and is at least one unit.
  return std::max(1, static_cast<int>(std::ceil(3.0 / PixelsPerUnit())));
}

// ---- painting ----

void CCanvasView::PaintShapes(QPainter& p, const std::function<QPointF(kit::CanvasPoint)>& map,
                              double scale) const {
  // Painted in list order, so later shapes cover earlier ones.
  for (const kit::CanvasComponent& c : m_pModel->Components()) {
    const QPainterPath path = ShapePath(c, map);
    if (const auto* f = c.props.Get<kit::CanvasFillProperty>()) {
      if (f->nBrushStyle == kit::CanvasFillProperty::kBrushHatched) {
        // Without the opaque mode only the hatch lines are drawn, and whatever lies beneath shows
        // between them.
        if (f->nBkMode == kit::CanvasFillProperty::kBkOpaque)
          p.fillPath(path, FromColorRef(f->crBackColor));
        p.fillPath(path, QBrush(FromColorRef(f->crColor), Qt::DiagCrossPattern));
      } else {
        p.fillPath(path, FromColorRef(f->crColor));
      }
    }
    const auto* l = c.props.Get<kit::CanvasLineProperty>();
    QPen pen(l ? FromColorRef(l->crColor) : QColor(Qt::black));
    // The view passes a scale of 1, so nWidth is in pixels there and lines do not thicken with the
    // zoom. A shape without a line property gets a black line of width 1.
    pen.setWidthF(std::max(1.0, (l ? l->nWidth : 1) * scale));
    p.strokePath(path, pen);
  }
}

void CCanvasView::PaintGrid(QPainter& p) const {
  const kit::CanvasGridSettings& g = m_pModel->Grid();
  const double ppu = PixelsPerUnit();
  const double sx = m_pModel->GridStepX() * ppu, sy = m_pModel->GridStepY() * ppu;
  // Written as negated comparisons so that a NaN step is refused too. A step of 0 must not get
  // past this line, or the loops below would not end.
  if (!g.bVisible || !(sx >= 4) || !(sy >= 4)) return;  // too dense to show
  const QPointF tl = ToWidget({m_pModel->OriginX(), m_pModel->OriginY() + m_pModel->Height()});
  const QPointF br = ToWidget({m_pModel->OriginX() + m_pModel->Width(), m_pModel->OriginY()});
  p.setPen(QPen(FromColorRef(g.crColor), 1));
  // Begins at the last grid line at or before the window's left edge instead of walking through
  // all the hidden ones. With the canvas at -95 and a step of 10 that is -5; a canvas that starts
  // inside the window begins at its own edge.
  const double x0 = std::max(tl.x(), tl.x() + std::floor((0 - tl.x()) / sx) * sx);
  for (double x = x0; x <= std::min(br.x(), double(viewport()->width())); x += sx)
    p.drawLine(QPointF(x, std::max(tl.y(), 0.0)), QPointF(x, br.y()));
  // Rows are counted from the bottom edge, where the model's origin is. With the bottom at 595, a
  // window 400 high and a step of 10, drawing starts at 405 and goes up.
  const double y1 = std::min(br.y(), br.y() - std::floor((br.y() - viewport()->height()) / sy) * sy);
  for (double y = y1; y >= std::max(tl.y(), 0.0); y -= sy)
    p.drawLine(QPointF(std::max(tl.x(), 0.0), y), QPointF(br.x(), y));
}

void CCanvasView::PaintRulers(QPainter& p) const {
  const QColor back(235, 235, 235);
  p.fillRect(0, 0, viewport()->width(), kRulerSize, back);
  p.fillRect(0, 0, kRulerSize, viewport()->height(), back);
  p.setPen(Qt::black);
  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  // A tick every centimetre (100 units), labelled in centimetres where there is room.
  const double ppu = PixelsPerUnit();
  const double step = 100 * ppu;
  // Doubles until labels are at least 30 pixels apart. At 96 dpi, zoom 1 gives 37.8 pixels and a
  // label at every tick, zoom 0.5 gives 18.9 and one at every second. The loop ends because the
  // zoom stays above zero.
  int every = 1;
  while (step * every < 30) every *= 2;
  const int left = m_pModel->OriginX(), bottom = m_pModel->OriginY();
  const double xStart = ToLogical(QPointF(kRulerSize, 0)).x;
  const double xEnd = ToLogical(QPointF(viewport()->width(), 0)).x;
  // Ticks count from the canvas's left edge, not from model zero. floor starts at or before the
  // visible edge, and goes negative where the view shows space left of the canvas.
  for (long cm = static_cast<long>(std::floor((xStart - left) / 100.0));
       left + cm * 100.0 <= xEnd; ++cm) {
    const double x = ToWidget({static_cast<int>(left + cm * 100), 0}).x();
    const bool major = cm % every == 0;
    p.drawLine(QPointF(x, kRulerSize - (major ? 8 : 4)), QPointF(x, kRulerSize));
    if (major && x >= kRulerSize) p.drawText(QPointF(x + 2, 10), QString::number(cm));
  }
  const double yTop = ToLogical(QPointF(0, kRulerSize)).y;
  const double yBottom = ToLogical(QPointF(0, viewport()->height())).y;
  for (long cm = static_cast<long>(std::floor((yBottom - bottom) / 100.0));
       bottom + cm * 100.0 <= yTop; ++cm) {
    const double y = ToWidget({0, static_cast<int>(bottom + cm * 100)}).y();
    const bool major = cm % every == 0;
    p.drawLine(QPointF(kRulerSize - (major ? 8 : 4), y), QPointF(kRulerSize, y));
    if (major && y >= kRulerSize) p.drawText(QPointF(1, y - 2), QString::number(cm));
  }
  // Painted last to cover ticks and labels that ran into the corner where the rulers meet.
  p.fillRect(0, 0, kRulerSize, kRulerSize, back);
}

// The order of painting is the stacking order: page, grid, shapes, handles, preview, rulers. The
// rulers come last because scrolled shapes pass beneath them.
void CCanvasView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), QColor(160, 160, 160));
  if (!m_pModel) return;
  const QPointF tl = ToWidget({m_pModel->OriginX(), m_pModel->OriginY() + m_pModel->Height()});
  const QPointF br = ToWidget({m_pModel->OriginX() + m_pModel->Width(), m_pModel->OriginY()});
  const QRectF page(tl, br);
  p.fillRect(page, Qt::white);
  PaintGrid(p);
  if (m_bPageBounds) {
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawRect(page);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  PaintShapes(p, [this](kit::CanvasPoint pt) { return ToWidget(pt); }, 1.0);

  // The selection's handles.
  p.setPen(Qt::black);
  for (std::uint32_t id : m_pModel->Selection()) {
    const kit::CanvasComponent* c = m_pModel->Find(id);
    if (!c) continue;
    // The point tool marks all stored points, the control points of curves included, as each of
    // them can be dragged. The other tools mark the corners of each selected shape's bounds.
    if (m_tool == Tool::EditPoints) {
      for (const kit::CanvasPoint& pt : c->points)
        p.fillRect(QRectF(ToWidget(pt) - QPointF(3, 3), QSizeF(6, 6)), Qt::blue);
    } else {
      const kit::CanvasRect b = c->Bounds();
      for (const kit::CanvasPoint& pt : {kit::CanvasPoint{b.left, b.top}, kit::CanvasPoint{b.right, b.top},
                                         kit::CanvasPoint{b.left, b.bottom},
                                         kit::CanvasPoint{b.right, b.bottom}})
        p.fillRect(QRectF(ToWidget(pt) - QPointF(3, 3), QSizeF(6, 6)), Qt::black);
    }
  }
  // What is being drawn or dragged.
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  if (m_drag == Drag::Band || m_drag == Drag::Rectangle)
    p.drawRect(QRectF(ToWidget(m_ptDown), ToWidget(m_ptNow)).normalized());
  if (m_drag == Drag::Resize) p.drawRect(QRectF(ToWidget(m_ptAnchor), ToWidget(m_ptNow)).normalized());
  if (m_drag == Drag::Move) {
    kit::CanvasRect b;
    if (SelectionBounds(b)) {
      // The preview shifts only the bounds; the shapes stay where they are in the model until the
      // button is released.
      const int dx = m_ptNow.x - m_ptDown.x, dy = m_ptNow.y - m_ptDown.y;
      p.drawRect(QRectF(ToWidget({b.left + dx, b.bottom + dy}), ToWidget({b.right + dx, b.top + dy})));
    }
  }
  if (!m_arClicked.empty()) {
    QPolygonF poly;
    for (const kit::CanvasPoint& pt : m_arClicked) poly << ToWidget(pt);
    // Joins the last clicked point to the pointer, which shows the side that the next click would
    // add.
    poly << ToWidget(m_ptNow);
    p.drawPolyline(poly);
  }
  PaintRulers(p);
}

void CCanvasView::RenderCanvas(QPainter& painter, const QRectF& target) const {
  if (!m_pModel || m_pModel->Width() <= 0 || m_pModel->Height() <= 0) return;
  // One scale for both directions keeps the proportions, so part of the target may stay empty at
  // the right or bottom. Zoom and scroll position play no part here.
  const double s = std::min(target.width() / m_pModel->Width(), target.height() / m_pModel->Height());
  const double left = m_pModel->OriginX(), top = static_cast<double>(m_pModel->OriginY()) + m_pModel->Height();
  auto map = [&](kit::CanvasPoint pt) {
    return QPointF(target.left() + (pt.x - left) * s, target.top() + (top - pt.y) * s);
  };
  painter.save();
  painter.setClipRect(QRectF(target.topLeft(), QSizeF(m_pModel->Width() * s, m_pModel->Height() * s)));
  painter.fillRect(QRectF(target.topLeft(), QSizeF(m_pModel->Width() * s, m_pModel->Height() * s)), Qt::white);
  // Line widths follow the output's resolution: at actual size on a 300 dpi device s is 300/254,
  // and a line of width 1 becomes 3 pixels wide.
  PaintShapes(painter, map, std::max(1.0, s * 2.54));
  painter.setPen(Qt::black);
  painter.drawRect(QRectF(target.topLeft(), QSizeF(m_pModel->Width() * s, m_pModel->Height() * s)));
  painter.restore();
}

void CCanvasView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// Repaints everything instead of shifting pixels, as the rulers stay in place while their ticks
// move, and ToWidget reads the scroll bars anew.
void CCanvasView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- mouse and keys ----

void CCanvasView::mousePressEvent(QMouseEvent* event) {
  if (!m_pModel || event->button() != Qt::LeftButton) return;
  setFocus();
  const kit::CanvasPoint pt = m_pModel->Snap(ToLogical(event->position()));
  // Hits are tested at the true position, since the snapped one can lie a whole grid step from the
  // pointer. Drawing, moving and resizing use snapped points.
  const kit::CanvasPoint raw = ToLogical(event->position());
  m_ptDown = m_ptNow = pt;
  switch (m_tool) {
    case Tool::Select: {
      kit::CanvasRect b;
      if (SelectionBounds(b)) {
        // Compares squared distances, which saves the root: a pick tolerance of 8 units gives a
        // radius of 16 and a limit of 256.
        const double tol2 = std::pow(PickTolerance() * 2.0, 2);
        // Listed in order round the rectangle, so the corner two places on is the opposite one,
        // which stays fixed while resizing.
        const kit::CanvasPoint corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom},
                                             {b.left, b.bottom}};
        for (int i = 0; i < 4; ++i) {
          const double dx = corners[i].x - raw.x, dy = corners[i].y - raw.y;
          // A selection with no width or height cannot be resized, because its size is the divisor
          // when the drag ends.
          if (dx * dx + dy * dy <= tol2 && b.right > b.left && b.bottom > b.top) {
            m_ptAnchor = corners[(i + 2) % 4];
            // The drag starts from the exact corner rather than the pointer, so that the scale is
            // measured against the selection's true size.
            m_ptDown = m_ptNow = corners[i];
            m_drag = Drag::Resize;
            viewport()->update();
            return;
          }
        }
      }
      const std::vector<int> hits = m_pModel->HitTest(raw.x, raw.y, PickTolerance());
      if (hits.empty()) {
        // Shift keeps the present selection so that the band can add to it. The band itself uses
        // unsnapped points.
        if (!(event->modifiers() & Qt::ShiftModifier)) SetSelection({});
        m_ptDown = m_ptNow = raw;
        m_drag = Drag::Band;
        break;
      }
      const std::uint32_t id = m_pModel->Components()[static_cast<std::size_t>(hits.back())].nId;
      std::vector<std::uint32_t> sel = m_pModel->Selection();
      const bool selected = std::find(sel.begin(), sel.end(), id) != sel.end();
      if (event->modifiers() & Qt::ShiftModifier) {
        if (selected) std::erase(sel, id);
        else sel.push_back(id);
        SetSelection(m_pModel->ExpandGroups(sel));
      } else {
        // Pressing on a shape that is already selected leaves the selection alone, so several
        // shapes can be dragged together.
        if (!selected) SetSelection(m_pModel->ExpandGroups({id}));
        m_drag = Drag::Move;
      }
      break;
    }
    case Tool::EditPoints: {
      const double tol2 = std::pow(PickTolerance() * 2.0, 2);
      for (std::uint32_t id : m_pModel->Selection()) {
        const kit::CanvasComponent* c = m_pModel->Find(id);
        for (std::size_t i = 0; c && i < c->points.size(); ++i) {
          const double dx = c->points[i].x - raw.x, dy = c->points[i].y - raw.y;
          if (dx * dx + dy * dy <= tol2) {
            // Keeps the shape's id and point index rather than a pointer; the release looks the
            // shape up again and checks the index.
            m_nEditShape = id;
            m_nEditPoint = static_cast<int>(i);
            m_drag = Drag::Point;
            return;
          }
        }
      }
      const std::vector<int> hits = m_pModel->HitTest(raw.x, raw.y, PickTolerance());
      SetSelection(hits.empty() ? std::vector<std::uint32_t>{}
                                : std::vector<std::uint32_t>{m_pModel->Components()[static_cast<std::size_t>(hits.back())].nId});
      break;
    }
    case Tool::Rectangle:
      m_drag = Drag::Rectangle;
      break;
    case Tool::Polygon:
    case Tool::ClosedCurve:
      m_arClicked.push_back(AngleSnapped(pt));
      break;
  }
  viewport()->update();
}

void CCanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pModel) return;
  m_ptNow = m_drag == Drag::Band ? ToLogical(event->position()) : m_pModel->Snap(ToLogical(event->position()));
  // Comes after the grid snap, so where angle snapping applies the point may leave the grid.
  if (!m_arClicked.empty()) m_ptNow = AngleSnapped(m_ptNow);
  if (m_drag != Drag::None || !m_arClicked.empty()) viewport()->update();
}

void CCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pModel || event->button() != Qt::LeftButton) return;
  // The drag is ended before the model is changed, so callbacks during the change find no drag in
  // progress.
  const Drag drag = m_drag;
  m_drag = Drag::None;
  const int dx = m_ptNow.x - m_ptDown.x, dy = m_ptNow.y - m_ptDown.y;
  switch (drag) {
    case Drag::Move:
      m_pModel->MoveComponents(m_pModel->Selection(), dx, dy);
      break;
    case Drag::Band: {
      kit::CanvasRect band{m_ptDown.x, m_ptDown.y, m_ptNow.x, m_ptNow.y};
      band.Normalize();
      std::vector<std::uint32_t> sel =
          (event->modifiers() & Qt::ShiftModifier) ? m_pModel->Selection() : std::vector<std::uint32_t>{};
      for (const kit::CanvasComponent& c : m_pModel->Components()) {
        const kit::CanvasRect b = c.Bounds();
        // A shape must lie wholly inside the band. The search keeps shapes already selected with
        // Shift from being listed twice.
        if (b.left >= band.left && b.right <= band.right && b.top >= band.top && b.bottom <= band.bottom &&
            std::find(sel.begin(), sel.end(), c.nId) == sel.end())
          sel.push_back(c.nId);
      }
      SetSelection(m_pModel->ExpandGroups(sel));
      break;
    }
    case Drag::Rectangle: {
      kit::CanvasRect rc{m_ptDown.x, m_ptDown.y, m_ptNow.x, m_ptNow.y};
      // Comes before the size test, so a rectangle left without width or height by the clamping
      // inserts nothing.
      m_pModel->ClampToExtents(rc);
      if (rc.right > rc.left && rc.bottom > rc.top)
        InsertShape(kit::CanvasShapeKind::Polygon,
                    {{rc.left, rc.top}, {rc.right, rc.top}, {rc.right, rc.bottom}, {rc.left, rc.bottom}});
      break;
    }
    case Drag::Resize: {
      const double ox = static_cast<double>(m_ptDown.x) - m_ptAnchor.x;
      const double oy = static_cast<double>(m_ptDown.y) - m_ptAnchor.y;
      const double nx = static_cast<double>(m_ptNow.x) - m_ptAnchor.x;
      const double ny = static_cast<double>(m_ptNow.y) - m_ptAnchor.y;
      // Each point is scaled from the anchor by new size over old. With the anchor at (0,0) and
      // the corner dragged from (100,50) to (200,50), x doubles and y stays. Past the anchor the
      // factor is negative and the shapes are mirrored; exactly on it, all points would collapse
      // onto a line, so that is refused.
      if ((dx != 0 || dy != 0) && ox != 0 && oy != 0 && nx != 0 && ny != 0) {
        const kit::CanvasPoint a = m_ptAnchor;
        TransformSelection([&](kit::CanvasPoint p) {
          return kit::CanvasPoint{Clamp(std::round(a.x + (p.x - a.x) * nx / ox)),
                                  Clamp(std::round(a.y + (p.y - a.y) * ny / oy))};
        });
      }
      break;
    }
    case Drag::Point:
      if (dx != 0 || dy != 0) {
        const int i = m_nEditPoint;
        m_pModel->ModifyComponent(m_nEditShape, [&](kit::CanvasComponent& c) {
          if (i >= 0 && static_cast<std::size_t>(i) < c.points.size()) c.points[static_cast<std::size_t>(i)] = m_ptNow;
        });
      }
      break;
    case Drag::None:
      break;
  }
  viewport()->update();
}

void CCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_tool == Tool::Polygon || m_tool == Tool::ClosedCurve) {
    FinishPointTool();
    return;
  }
  if (m_tool == Tool::Select && m_pModel && event->button() == Qt::LeftButton) {
    const kit::CanvasPoint raw = ToLogical(event->position());
    const std::vector<int> hits = m_pModel->HitTest(raw.x, raw.y, PickTolerance());
    if (!hits.empty()) {
      // Selection and drag are settled before the callback runs, so whatever it opens finds the
      // view at rest.
      m_drag = Drag::None;
      const std::uint32_t id = m_pModel->Components()[static_cast<std::size_t>(hits.back())].nId;
      const auto& sel = m_pModel->Selection();
      if (std::find(sel.begin(), sel.end(), id) == sel.end()) SetSelection(m_pModel->ExpandGroups({id}));
      viewport()->update();
      if (m_onOpenProperties) m_onOpenProperties();
      return;
    }
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

kit::CanvasPoint CCanvasView::AngleSnapped(kit::CanvasPoint pt) const {
  if (!m_pModel || !m_pModel->Grid().bAngleSnap || m_arClicked.empty()) return pt;
  const kit::CanvasPoint last = m_arClicked.back();
  const double dx = static_cast<double>(pt.x) - last.x, dy = static_cast<double>(pt.y) - last.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return pt;
  const double step = 3.14159265358979323846 / 12;  // 15 degrees
  // Rounds the direction to a multiple of 15 degrees and keeps the length. From (0,0), the point
  // (100,20) lies at 11.3 degrees and becomes (99,26).
  const double angle = std::round(std::atan2(dy, dx) / step) * step;
  return {Clamp(std::round(last.x + len * std::cos(angle))), Clamp(std::round(last.y + len * std::sin(angle)))};
}

void CCanvasView::FinishPointTool() {
  std::vector<kit::CanvasPoint> pts = std::move(m_arClicked);
  // A moved-from vector has no defined content, so it is emptied explicitly. Fewer than three
  // distinct points are dropped here without inserting a shape.
  m_arClicked.clear();
  // The double click's second press added its point again.
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() >= 3) {
    if (m_tool == Tool::Polygon)
      InsertShape(kit::CanvasShapeKind::Polygon, std::move(pts));
    else
      InsertShape(kit::CanvasShapeKind::ClosedCurve, SmoothClosedChain(pts));
  }
  viewport()->update();
}

// Needs a model. Points are collected only while there is one and SetModel clears them, so
// FinishPointTool meets this condition.
void CCanvasView::InsertShape(kit::CanvasShapeKind kind, std::vector<kit::CanvasPoint> points) {
  kit::CanvasComponent c;
  c.kind = kind;
  c.points = std::move(points);
  c.props = m_pModel->DefaultProperties();
  const std::uint32_t id = m_pModel->InsertComponent(std::move(c));
  SetSelection({id});
}

void CCanvasView::keyPressEvent(QKeyEvent* event) {
  if (!m_pModel) return;
  // Arrows move by a grid step, with Ctrl by one model unit: unit is then 0, Nudge returns at once
  // and the MoveComponents call after it does the work.
  const int unit = (event->modifiers() & Qt::ControlModifier) ? 0 : 1;
  switch (event->key()) {
    case Qt::Key_Delete:
      DeleteSelection();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FinishPointTool();
      return;
    case Qt::Key_Escape:
      m_arClicked.clear();
      // With the drag forgotten, the later release finds nothing to apply and the model stays as
      // it was.
      m_drag = Drag::None;
      viewport()->update();
      return;
    case Qt::Key_Left: Nudge(-unit, 0); if (!unit) m_pModel->MoveComponents(m_pModel->Selection(), -1, 0); return;
    case Qt::Key_Right: Nudge(unit, 0); if (!unit) m_pModel->MoveComponents(m_pModel->Selection(), 1, 0); return;
    case Qt::Key_Up: Nudge(0, unit); if (!unit) m_pModel->MoveComponents(m_pModel->Selection(), 0, 1); return;
    case Qt::Key_Down: Nudge(0, -unit); if (!unit) m_pModel->MoveComponents(m_pModel->Selection(), 0, -1); return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void CCanvasView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // The factors are inverses, so one step up and one down restore the zoom unless a limit was
    // met.
    SetZoom(m_dZoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

// ---- commands ----

void CCanvasView::SetSelection(std::vector<std::uint32_t> ids) {
  if (m_pModel) m_pModel->SetSelection(std::move(ids));
}

bool CCanvasView::HasSelection() const { return m_pModel && !m_pModel->Selection().empty(); }

void CCanvasView::SelectAll() {
  if (m_pModel) m_pModel->SelectAll();
}

void CCanvasView::DeleteSelection() {
  if (HasSelection()) m_pModel->RemoveComponents(m_pModel->Selection());
}

void CCanvasView::CopySelection() {
  if (!HasSelection()) return;
  std::vector<kit::CanvasComponent> clip;
  // Walks the components rather than the selection, so the clipboard keeps the stacking order
  // whatever the order of selecting. An empty selection leaves the previous clipboard in place.
  for (const kit::CanvasComponent& c : m_pModel->Components())
    if (std::find(m_pModel->Selection().begin(), m_pModel->Selection().end(), c.nId) !=
        m_pModel->Selection().end())
      clip.push_back(c);
  Clipboard() = std::move(clip);
}

void CCanvasView::CutSelection() {
  // Must come first, since deleting leaves nothing selected to copy.
  CopySelection();
  DeleteSelection();
}

bool CCanvasView::CanPaste() const { return m_pModel && !Clipboard().empty(); }

void CCanvasView::Paste() {
  if (!CanPaste()) return;
  m_pModel->BeginChange();
  std::vector<std::uint32_t> ids;
  // Each shape is taken by value, so the clipboard can be pasted again. The group number is
  // cleared so that the copy does not join the original's group; the points stay as copied.
  for (kit::CanvasComponent c : Clipboard()) {
    c.nGroup = 0;
    ids.push_back(m_pModel->AddComponent(std::move(c)));  // keeps the shape's own material
  }
  SetSelection(ids);
}

void CCanvasView::BringToFront() {
  if (HasSelection()) m_pModel->BringToFront(m_pModel->Selection());
}

void CCanvasView::SendToBack() {
  if (HasSelection()) m_pModel->SendToBack(m_pModel->Selection());
}

void CCanvasView::GroupSelection() {
  if (HasSelection()) m_pModel->Group(m_pModel->Selection());
}

void CCanvasView::UngroupSelection() {
  if (HasSelection()) m_pModel->Ungroup(m_pModel->Selection());
}

void CCanvasView::Nudge(int dx, int dy) {
  if (!HasSelection() || (dx == 0 && dy == 0)) return;
  // A grid step that rounds to 0 still moves by one unit.
  const int sx = std::max(1, static_cast<int>(std::lround(m_pModel->GridStepX())));
  const int sy = std::max(1, static_cast<int>(std::lround(m_pModel->GridStepY())));
  m_pModel->MoveComponents(m_pModel->Selection(), dx * sx, dy * sy);
}

bool CCanvasView::SelectionBounds(kit::CanvasRect& rc) const {
  bool any = false;
  if (!m_pModel) return false;
  for (std::uint32_t id : m_pModel->Selection()) {
    const kit::CanvasComponent* c = m_pModel->Find(id);
    if (!c || c->points.empty()) continue;
    const kit::CanvasRect b = c->Bounds();
    // The first shape seeds the rectangle; starting from zeros would stretch it to the origin.
    // When nothing is found, rc is left untouched and the result is false.
    if (!any) rc = b;
    rc.left = std::min(rc.left, b.left);
    rc.top = std::min(rc.top, b.top);
    rc.right = std::max(rc.right, b.right);
    rc.bottom = std::max(rc.bottom, b.bottom);
    any = true;
  }
  return any;
}

void CCanvasView::TransformSelection(const std::function<kit::CanvasPoint(kit::CanvasPoint)>& f) {
  // Called once for the whole selection, after which each ModifyComponent gets false. Callers make
  // sure that there is a model, as this method does not check.
  m_pModel->BeginChange();
  for (std::uint32_t id : m_pModel->Selection())
    m_pModel->ModifyComponent(id, [&](kit::CanvasComponent& c) {
      for (kit::CanvasPoint& p : c.points) p = f(p);
    }, false);
}

void CCanvasView::RotateSelection90() {
  kit::CanvasRect b;
  if (!SelectionBounds(b)) return;
  const double cx = (static_cast<double>(b.left) + b.right) / 2, cy = (static_cast<double>(b.top) + b.bottom) / 2;
  TransformSelection([&](kit::CanvasPoint p) {
    // A quarter turn about the centre of the common bounds, counterclockwise on the screen because
    // y grows upward. With the centre at (50,20), the point (100,20) goes to (50,70).
    return kit::CanvasPoint{Clamp(std::round(cx - (p.y - cy))), Clamp(std::round(cy + (p.x - cx)))};
  });
}

void CCanvasView::FlipSelection(bool bHorizontal) {
  kit::CanvasRect b;
  if (!SelectionBounds(b)) return;
  TransformSelection([&](kit::CanvasPoint p) {
    // Mirrors within the common bounds, which stay the same: between 10 and 50, an x of 20 becomes
    // 40.
    return bHorizontal ? kit::CanvasPoint{Clamp(static_cast<double>(b.left) + b.right - p.x), p.y}
                       : kit::CanvasPoint{p.x, Clamp(static_cast<double>(b.top) + b.bottom - p.y)};
  });
}

void CCanvasView::AlignSelection(Align how) {
  if (!m_pModel || m_pModel->Selection().size() < 2) return;
  const kit::CanvasComponent* first = m_pModel->Find(m_pModel->Selection().front());
  if (!first) return;
  // The first shape in the selection is the reference and does not move, as its own offset comes
  // out as 0.
  const kit::CanvasRect ref = first->Bounds();
  m_pModel->BeginChange();
  for (std::uint32_t id : m_pModel->Selection()) {
    const kit::CanvasComponent* c = m_pModel->Find(id);
    if (!c) continue;
    const kit::CanvasRect b = c->Bounds();
    int dx = 0, dy = 0;
    switch (how) {
      case Align::Left: dx = ref.left - b.left; break;
      case Align::Right: dx = ref.right - b.right; break;
      // The larger y is the upper edge on the screen, so Top compares the rectangles' bottom
      // values and Bottom their top values.
      case Align::Top: dy = ref.bottom - b.bottom; break;
      case Align::Bottom: dy = ref.top - b.top; break;
      // Centres are whole numbers: a reference from 0 to 100 and a shape from 200 to 240 give 50 -
      // 220, a shift of -170.
      case Align::CenterX: dx = (ref.left + ref.right) / 2 - (b.left + b.right) / 2; break;
      case Align::CenterY: dy = (ref.top + ref.bottom) / 2 - (b.top + b.bottom) / 2; break;
    }
    m_pModel->ModifyComponent(id, [&](kit::CanvasComponent& s) {
      for (kit::CanvasPoint& p : s.points) {
        p.x += dx;
        p.y += dy;
      }
    }, false);
  }
}

}  // namespace kitui
