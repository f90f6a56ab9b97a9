// Input helpers of the editor views' tests.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include "kit/ui/EditR.h"

// Gives a field the focus, types text and presses Enter, which ends the editing.
inline void Type(CEditR* field, const QString& text) {
  field->setFocus(Qt::OtherFocusReason);
  QVERIFY(field->hasFocus());
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
  QVERIFY(!field->hasFocus());
}

// A mouse move with the given buttons held.
inline void SendMove(QWidget* w, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton,
                   buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}
