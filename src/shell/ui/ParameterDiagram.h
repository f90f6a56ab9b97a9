// CParameterDiagram: the order diagram of the Parameters tab. The tab writes the
// inputs and repaints; the picture itself is computed in the core
// (shell/params/ParameterDiagramGeometry.h) and painted here.
#pragma once

#include <QFrame>

#include "shell/params/ParameterDiagramGeometry.h"

class CParameterDiagram : public QFrame {
  Q_OBJECT
 public:
  explicit CParameterDiagram(QWidget* parent = nullptr);

  // The inputs (angles in radians), written by the Parameters tab.
  params::DiagramInput m_input;

  // The picture for the control's current size.
  params::DiagramPicture Picture() const;
  // Paints a picture (the control's paint, also used to print it).
  static void Paint(QPainter& painter, const params::DiagramPicture& picture);

  QSize sizeHint() const override { return {420, 340}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
