/*
 * Paints a single line of text shortened to the space it has, while the label keeps the full text
 * and reports size hints that stay narrow for long texts.
 */
#include "kit/ui/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace kitui {

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent) {
  // Text that looks like markup is shown literally.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

CElidedLabel::CElidedLabel(const QString& text, QWidget* parent) : CElidedLabel(parent) {
  setText(text);
}

// QLabel's setText is not virtual, so a call through a QLabel pointer would leave the tooltip
// unchanged.
void CElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
  updateGeometry();
}

QSize CElidedLabel::minimumSizeHint() const {
  const QFontMetrics fm = fontMetrics();
  const QMargins m = contentsMargins();
  // A text narrower than the sample asks only for its own width.
  return {std::min(QLabel::minimumSizeHint().width(),
                   fm.horizontalAdvance(QStringLiteral("(0...")) + m.left() + m.right() + 2 * margin()),
          QLabel::minimumSizeHint().height()};
}

QSize CElidedLabel::sizeHint() const {
  const QSize natural = QLabel::sizeHint();
  // At an average of 7 pixels a character the cap is 336 pixels.
  const int cap = fontMetrics().averageCharWidth() * kPreferredChars;
  return {std::min(natural.width(), cap), natural.height()};
}

void CElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  style()->drawItemText(&painter, r, QStyle::visualAlignment(layoutDirection(), alignment()),
                        option.palette, isEnabled(), shown, foregroundRole());
}

}  // namespace kitui
