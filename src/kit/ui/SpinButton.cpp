/*
 * Stacks two arrow buttons and turns their clicks into one signal, deltaPos, which carries the
 * direction.
 */
#include "kit/ui/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

CSpinButton::CSpinButton(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pUp = new QToolButton(this);
  m_pUp->setObjectName("spinUp");
  m_pUp->setArrowType(Qt::UpArrow);
  m_pDown = new QToolButton(this);
  m_pDown->setObjectName("spinDown");
  m_pDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {m_pUp, m_pDown}) {
    b->setFixedSize(18, 12);
    // An arrow held down keeps clicking, so one press can emit a run of deltaPos.
    b->setAutoRepeat(true);
    // A click leaves the focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  connect(m_pUp, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
  connect(m_pDown, &QToolButton::clicked, this, [this] { emit deltaPos(+1); });
}
