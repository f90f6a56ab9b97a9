// Acts on the next modal dialog of a test from inside its event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Polls until a modal widget of type T is open and is the active window, then calls act
// on it once. A dialog is modal as soon as it is shown, but its window is activated a
// little later (on a busy machine many polls later): focus set and keys sent before that
// reach no focus handler. A platform that never activates it (no window manager to ask)
// gets the dialog after about five seconds anyway.
template <class T>
void WhenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto inactivePolls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, inactivePolls] {
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w) return;
    if (!w->isActiveWindow() && ++*inactivePolls < 500) return;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start();
}
