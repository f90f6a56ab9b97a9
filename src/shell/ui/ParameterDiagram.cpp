/*
 * Turns m_input into a picture for the widget's current size and paints it. Picture gets a list of
 * primitives from the geometry code, and Paint draws them in list order, so later ones cover
 * earlier ones. Paint keeps no state of its own and takes whatever painter it is given.
 */
#include "shell/ui/ParameterDiagram.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// One paint at a time for the whole process: a paint that finds another in progress
// draws nothing.
bool g_bDiagramPainting = false;

QColor FromColorRef(std::uint32_t c) {
  // Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

CParameterDiagram::CParameterDiagram(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setMinimumSize(200, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

params::DiagramPicture CParameterDiagram::Picture() const {
  return params::BuildParameterDiagram(m_input, width(), height());
}

void CParameterDiagram::Paint(QPainter& painter, const params::DiagramPicture& picture) {
  using params::DiagramPrimitive;
  for (const DiagramPrimitive& prim : picture.primitives) {
    switch (prim.kind) {
      case DiagramPrimitive::FillRect: {
        // The second point lies just outside the area, while QRect includes both corners. Points
        // (0,0) and (200,160) thus fill pixels 0 to 199 by 0 to 159.
        const QRect rect(QPoint(prim.points[0].x, prim.points[0].y),
                         QPoint(prim.points[1].x - 1, prim.points[1].y - 1));
        painter.fillRect(rect, FromColorRef(prim.color));
        // Everything drawn after this rectangle is cut off at its edges.
        painter.setClipRect(rect);
        break;
      }
      case DiagramPrimitive::Line:
        painter.setPen(QPen(FromColorRef(prim.color), prim.nPenWidth));
        painter.drawLine(prim.points[0].x, prim.points[0].y, prim.points[1].x, prim.points[1].y);
        break;
      case DiagramPrimitive::Polygon: {
        QPolygon polygon;
        for (const params::ScreenPoint& p : prim.points) polygon << QPoint(p.x, p.y);
        painter.setPen(QPen(FromColorRef(prim.color), prim.nPenWidth));
        painter.setBrush(Qt::white);
        painter.drawPolygon(polygon);
        painter.setBrush(Qt::NoBrush);
        break;
      }
      case DiagramPrimitive::Text:
        painter.setPen(Qt::black);
        painter.drawText(QRect(prim.points[0].x, prim.points[0].y, 400, 100),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(prim.text));
        break;
    }
  }
}

void CParameterDiagram::paintEvent(QPaintEvent*) {
  if (g_bDiagramPainting) return;
  g_bDiagramPainting = true;
  // Clears the flag however the function is left, even by an exception; otherwise no diagram would
  // be painted again.
  struct Reset {
    ~Reset() { g_bDiagramPainting = false; }
  } reset;
  QPainter painter(this);
  Paint(painter, Picture());
}
