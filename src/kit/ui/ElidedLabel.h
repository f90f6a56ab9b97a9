// CElidedLabel: a one-line label for text of any length (material names, indices,
// numbers from a file). It never sets its window's width: its minimum width is a few
// characters and its preferred width is capped, it paints as much of the text as fits
// with "..." at the end, and its tooltip holds the whole text. text() is the whole
// text.
#pragma once

#include <QLabel>

namespace kitui {

class CElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit CElidedLabel(QWidget* parent = nullptr);
  explicit CElidedLabel(const QString& text, QWidget* parent = nullptr);

  // Sets the text and the tooltip (the whole text, shown when the label is elided
  // or not).
  void setText(const QString& text);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  // The preferred width is at most this many average characters.
  static constexpr int kPreferredChars = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kitui
