/*
 * Checks for available printers and paints a widget's children onto a single printer page.
 */
#include "shell/ui/Printing.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <algorithm>

bool PrintersAvailable() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool PrintWidget(QWidget* widget, QPrinter& printer) {
  if (!widget) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QSize size = widget->size();
  if (size.width() > 0 && size.height() > 0) {
    // The smaller ratio makes both sides fit: a 1000 x 500 widget on a 4000 x 6000 page gets
    // min(4, 12) = 4.
    const double scale = std::min(double(page.width()) / size.width(),
                                  double(page.height()) / size.height());
    painter.scale(scale, scale);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  return painter.end();
}
