// A spin control without a field of its own: an up and a down arrow beside the field
// it steps. Each click reports the framework's delta: -1 for the up arrow, +1 for the
// down arrow, so that "value - delta" moves up with the up arrow.
#pragma once

#include <QWidget>

class QToolButton;

class CSpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit CSpinButton(QWidget* parent = nullptr);

  QToolButton* UpButton() const { return m_pUp; }
  QToolButton* DownButton() const { return m_pDown; }

 signals:
  void deltaPos(int nDelta);

 private:
  QToolButton* m_pUp;
  QToolButton* m_pDown;
};
