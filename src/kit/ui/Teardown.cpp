/*
 * Cuts an object off from signals that could reach it during its destruction.
 */
#include "kit/ui/Teardown.h"

#include <QCoreApplication>
#include <QObject>

namespace kitui {

void DetachFromChildren(QObject* owner) {
  // The search is recursive, so grandchildren are cut off as well.
  for (QObject* child : owner->findChildren<QObject*>()) QObject::disconnect(child, nullptr, owner, nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) QObject::disconnect(app, nullptr, owner, nullptr);
}

}  // namespace kitui
