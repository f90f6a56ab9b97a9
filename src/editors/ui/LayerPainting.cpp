/*
 * Paints the rectangles in list order, so a later one covers an earlier one; call it from the
 * widget's paint event.
 */
#include "editors/ui/LayerPainting.h"

#include <QPainter>
#include <QWidget>

namespace {

QColor FromColorRef(COLORREF c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

void PaintLayerPicture(QWidget* widget, const std::vector<CLayerPictureRect>& rects) {
  QPainter p(widget);
  p.setClipRect(widget->rect());
  p.fillRect(widget->rect(), Qt::white);
  p.setPen(QPen(Qt::black, 0));
  for (const CLayerPictureRect& r : rects) {
    const int w = r.nRight - r.nLeft;
    const int h = r.nBottom - r.nTop;
    if (w < 1 || h < 1) continue;
    p.fillRect(QRect(r.nLeft, r.nTop, w, h), FromColorRef(r.crBack));
    p.setBrush(QBrush(FromColorRef(r.crHatch), Qt::DiagCrossPattern));
    // The outline reaches one pixel beyond the given size, hence the -1: left 10 and right 20 keep
    // it on pixels 10 to 19.
    p.drawRect(QRect(r.nLeft, r.nTop, w - 1, h - 1));
  }
}
