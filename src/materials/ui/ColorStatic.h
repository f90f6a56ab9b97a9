// CColorStatic: the material swatch of the material dialogs: the colour of n, crossed
// by a diagonal-cross hatch in the colour of k, as every 2-D picture draws a material.
#pragma once

#include <QWidget>
#include <cstdint>

class CColorStatic : public QWidget {
  Q_OBJECT
 public:
  explicit CColorStatic(QWidget* parent = nullptr);

  std::uint32_t m_crBack = 0xFFFFFF;   // 0x00BBGGRR: the colour of the material's n
  std::uint32_t m_crHatch = 0x000000;  // 0x00BBGGRR: the colour of its k (the hatch)

  // Both colours, then a repaint.
  void SetColors(std::uint32_t crBack, std::uint32_t crHatch);

  QSize sizeHint() const override { return QSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// 0x00BBGGRR as a QColor.
QColor ColorFromRef(std::uint32_t cr);
