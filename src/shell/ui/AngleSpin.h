// CAngleSpin: the up-down control that turns the Parameters diagram (no field of its
// own). Each press of its up or down arrow (repeated while held) reports a step of +1
// or -1.
#pragma once

#include <QWidget>

class QToolButton;

class CAngleSpin : public QWidget {
  Q_OBJECT
 public:
  explicit CAngleSpin(QWidget* parent = nullptr);
  QToolButton* UpButton() const { return m_pUp; }
  QToolButton* DownButton() const { return m_pDown; }

 signals:
  void deltaPos(int nDelta);

 private:
  QToolButton* m_pUp;
  QToolButton* m_pDown;
};
