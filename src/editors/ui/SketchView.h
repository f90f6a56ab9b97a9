// CSketchView: the picture of a dialog, a DialogSketch (editors/profile/DialogSketch.h)
// painted black on white at the largest scale (the same in x and y) at which its frame
// and its labels, whose text keeps the widget's font, fit into the widget's rectangle.
#pragma once

#include <QFontMetricsF>
#include <QWidget>

#include "editors/profile/DialogSketch.h"

class QLineEdit;

class CSketchView : public QWidget {
  Q_OBJECT
 public:
  explicit CSketchView(QWidget* parent = nullptr);

  void SetSketch(DialogSketch sketch);
  const DialogSketch& Sketch() const { return m_sketch; }

  QSize sizeHint() const override { return QSize(340, 190); }
  QSize minimumSizeHint() const override { return QSize(280, 140); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kMargin = 4;
  // The scale (pixels per frame unit) and where the frame's origin lies.
  struct Placement {
    double scale = 0;
    double left = 0;
    double bottom = 0;
  };
  Placement Place(const QFontMetricsF& fm) const;

  DialogSketch m_sketch;
};

// What a field of a dialog holds as typed so far, for its picture: the number of its
// text as the exchange reads it (nm4::ExchangeDouble), else fallback (the value the
// dialog holds).
double SketchFieldValue(const QLineEdit* edit, double fallback);
int SketchFieldValue(const QLineEdit* edit, int fallback);
