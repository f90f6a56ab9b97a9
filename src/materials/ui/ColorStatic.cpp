/*
 * Paints a widget in one colour with a diagonal-cross hatch of a second over it; SetColors stores
 * the pair and schedules the repaint that reads it.
 */
#include "materials/ui/ColorStatic.h"

#include <QBrush>
#include <QPainter>

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromRef(std::uint32_t cr) {
  return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF));
}

CColorStatic::CColorStatic(QWidget* parent) : QWidget(parent) {
  // Qt then does not erase the background first, so paintEvent must cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CColorStatic::SetColors(std::uint32_t crBack, std::uint32_t crHatch) {
  m_crBack = crBack;
  m_crHatch = crHatch;
  update();
}

void CColorStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background colour fills the gaps of the hatch.
  painter.fillRect(rect(), ColorFromRef(m_crBack));
  painter.fillRect(rect(), QBrush(ColorFromRef(m_crHatch), Qt::DiagCrossPattern));
}
