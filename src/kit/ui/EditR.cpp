#include "kit/ui/EditR.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

namespace {
QColor FromColorRef(std::uint32_t c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
}  // namespace

int CEditR::s_nInKillFocus = 0;

namespace {
const char* const kChecksSuspendedProperty = "nimbrelFieldChecksSuspended";
}  // namespace

void CEditR::SuspendChecks(QWidget* window, bool bSuspend) {
  if (window) window->setProperty(kChecksSuspendedProperty, bSuspend ? QVariant(true) : QVariant());
}

CEditR::CEditR(QWidget* parent) : QLineEdit(parent) {
  QPalette pal = palette();
  const QColor back = FromColorRef(m_crBack);
  const QColor text = FromColorRef(m_crText);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    pal.setColor(group, QPalette::Base, back);
  // Disabled text keeps the style's grey, so that a disabled field still reads as one.
  pal.setColor(QPalette::Active, QPalette::Text, text);
  pal.setColor(QPalette::Inactive, QPalette::Text, text);
  setPalette(pal);
  setAutoFillBackground(true);
}

bool CEditR::IsEnter(const QKeyEvent* event) {
  return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         !(event->modifiers() & Qt::AltModifier);
}

bool CEditR::event(QEvent* event) {
  // Claim Enter before any shortcut of the window can take it.
  if (event->type() == QEvent::ShortcutOverride && IsEnter(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void CEditR::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    // The key is consumed here: no returnPressed/editingFinished, and the dialog
    // never sees it, so its default button stays unpressed.
    event->accept();
    clearFocus();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CEditR::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A context menu of the field itself is no end of editing.
  if (event->reason() == Qt::PopupFocusReason) return;
  // A message box of a check takes the activation: no second check meanwhile.
  if (m_bInKillFocus || s_nInKillFocus > 0) return;
  if (window()->property(kChecksSuspendedProperty).toBool()) return;
  m_bInKillFocus = true;
  ++s_nInKillFocus;
  struct Reset {
    bool& flag;
    ~Reset() {
      flag = false;
      --s_nInKillFocus;
    }
  } reset{m_bInKillFocus};
  emit killFocus();
}
