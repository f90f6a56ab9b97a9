/*
 * Paints a dialog's line drawing and reads the dialog's fields for it. SetSketch stores the
 * drawing and requests a repaint; paintEvent then has Place choose a scale and an origin for the
 * widget's current size and font, and maps the sketch's upward y to pixels through them. Paths
 * come first in their given order, then arcs, measures, dots and labels, so later ones cover
 * earlier ones. The SketchFieldValue functions turn half-typed text into numbers, or give the
 * caller's fallback.
 */
#include "editors/ui/SketchView.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "kit/text/CText.h"

CSketchView::CSketchView(QWidget* parent) : QWidget(parent) {
  setObjectName("wndPicture");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CSketchView::SetSketch(DialogSketch sketch) {
  m_sketch = std::move(sketch);
  update();
}

namespace {

// The direction is divided by its length, so two points that coincide get no head. The triangle is
// filled with the painter's current brush, which the caller sets.
void ArrowHead(QPainter& p, QPointF tip, QPointF from) {
  const QPointF d = tip - from;
  const double len = std::hypot(d.x(), d.y());
  if (len < 1e-9) return;
  const QPointF u = d / len;
  const QPointF n(-u.y(), u.x());
  constexpr double kLength = 6, kHalf = 2.5;
  p.drawPolygon(QPolygonF{tip, tip - u * kLength + n * kHalf, tip - u * kLength - n * kHalf});
}

}  // namespace

namespace {

// Where a label's text lies against its point, in pixels: x from its left end, and the
// text's width.
double LabelLeft(const SketchLabel& l, double w) {
  return l.anchor == SketchAnchor::Left ? 0 : l.anchor == SketchAnchor::Right ? -w : -w / 2;
}

}  // namespace

CSketchView::Placement CSketchView::Place(const QFontMetricsF& fm) const {
  const DialogSketch& s = m_sketch;
  const double availW = width() - 2.0 * kMargin, availH = height() - 2.0 * kMargin;
  // The extent of everything at a scale, in pixels from the frame's origin (y down).
  struct Extent {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  auto extent = [&](double scale) {
    Extent e{0, s.dWidth * scale, -s.dHeight * scale, 0};
    auto take = [&e](double x0, double x1, double y0, double y1) {
      e.x0 = std::min(e.x0, x0);
      e.x1 = std::max(e.x1, x1);
      e.y0 = std::min(e.y0, y0);
      e.y1 = std::max(e.y1, y1);
    };
    for (const SketchLabel& l : s.labels) {
      const double w = fm.horizontalAdvance(QString::fromStdString(l.text));
      const double x = l.at.x * scale + LabelLeft(l, w);
      const double y = -l.at.y * scale;
      take(x, x + w, y - fm.height() / 2, y + fm.height() / 2);
    }
    return e;
  };
  // The largest scale at which the frame and the labels fit (labels keep their size).
  double lo = 0, hi = std::min(availW / s.dWidth, availH / s.dHeight);
  // lo takes a scale found to fit and hi one found too large, so lo still fits after 40 halvings.
  // If the labels are too large at each scale tried, lo stays 0 and paintEvent draws no sketch.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    const Extent e = extent(mid);
    (e.x1 - e.x0 <= availW && e.y1 - e.y0 <= availH ? lo : hi) = mid;
  }
  const Extent e = extent(lo);
  Placement p;
  p.scale = lo;
  // Half the spare width goes to each side, and subtracting x0 makes room for labels left of the
  // frame: with 332 pixels available and an extent from -20 to 280, left is 4 + 16 + 20 = 40.
  p.left = kMargin + (availW - (e.x1 - e.x0)) / 2 - e.x0;
  p.bottom = kMargin + (availH - (e.y1 - e.y0)) / 2 - e.y0;
  return p;
}

void CSketchView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(Qt::gray));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const DialogSketch& s = m_sketch;
  if (!(s.dWidth > 0) || !(s.dHeight > 0)) return;
  const QFontMetricsF fm(font());
  const Placement place = Place(fm);
  const double scale = place.scale;
  if (!(scale > 0)) return;
  auto at = [&](const SketchPoint& q) {
    return QPointF(place.left + q.x * scale, place.bottom - q.y * scale);
  };

  const QPen solid(Qt::black, 1.5);
  const QPen thin(QColor(120, 120, 120), 1.0);
  const QPen dashed(QColor(80, 80, 80), 1.0, Qt::DashLine);
  for (const SketchPath& path : s.paths) {
    if (path.points.empty()) continue;
    QPainterPath pp(at(path.points[0]));
    if (path.bBezier) {
      // Each curve takes three more points after the first: 7 points give two curves, and points
      // of an incomplete triple at the end are not drawn.
      for (std::size_t i = 1; i + 2 < path.points.size(); i += 3)
        pp.cubicTo(at(path.points[i]), at(path.points[i + 1]), at(path.points[i + 2]));
    } else {
      for (std::size_t i = 1; i < path.points.size(); ++i) pp.lineTo(at(path.points[i]));
    }
    if (path.bClosed) pp.closeSubpath();
    if (path.bClosed && path.nFill >= 0) {
      const int g = std::clamp(path.nFill, 0, 255);
      p.fillPath(pp, QColor(g, g, g));
    }
    p.setPen(path.stroke == SketchStroke::Solid ? solid
             : path.stroke == SketchStroke::Thin ? thin
                                                 : dashed);
    p.setBrush(Qt::NoBrush);
    p.drawPath(pp);
  }
  p.setPen(thin);
  for (const SketchArc& a : s.arcs) {
    const QPointF c = at(a.centre);
    const double r = a.dRadius * scale;
    // drawArc takes a start and a span in sixteenths of a degree: 30 to 90 degrees becomes 480 and
    // 960.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), qRound(a.dFrom * 16),
              qRound((a.dTo - a.dFrom) * 16));
  }
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(Qt::black);
  for (const SketchMeasure& m : s.measures) {
    const QPointF a = at(m.a), b = at(m.b);
    p.drawLine(a, b);
    ArrowHead(p, a, b);
    ArrowHead(p, b, a);
  }
  for (const SketchPoint& d : s.dots) p.drawEllipse(at(d), 2.5, 2.5);
  p.setBrush(Qt::NoBrush);
  for (const SketchLabel& l : s.labels) {
    const QString text = QString::fromStdString(l.text);
    const QPointF q = at(l.at);
    // drawText wants the baseline: with ascent 12 and descent 4 it lies 4 below the point, so the
    // text reaches 8 above and 8 below, as Place reckoned.
    p.drawText(QPointF(q.x() + LabelLeft(l, fm.horizontalAdvance(text)),
                       q.y() + (fm.ascent() - fm.descent()) / 2),
               text);
  }
}

double SketchFieldValue(const QLineEdit* edit, double fallback) {
  if (!edit) return fallback;
  const std::optional<double> v = kit::ParseExchangedNumberField(edit->text().toStdString());
  return v && std::isfinite(*v) ? *v : fallback;
}

int SketchFieldValue(const QLineEdit* edit, int fallback) {
  const double v = SketchFieldValue(edit, static_cast<double>(fallback));
  // Fractions and numbers outside int give the fallback before the cast, which is undefined for a
  // double that int cannot hold: 2.5 is refused, 3.0 gives 3.
  if (v != std::trunc(v) || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}
