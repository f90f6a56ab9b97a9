#include "kit/ui/LockKeys.h"

#include <QGuiApplication>

// After every Qt header: Xlib defines macros (None, Bool, Status, KeyPress) that Qt's
// headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kitui {

namespace {

LockKeyQuery& Override() {
  static LockKeyQuery query;
  return query;
}

// The state of the indicator of that name; empty when the server has none such.
std::optional<bool> NamedIndicator(Display* display, const char* pszName) {
  const Atom name = XInternAtom(display, pszName, True);
  if (name == 0) return std::nullopt;
  Bool bOn = False;
  int index = 0;
  if (!XkbGetNamedIndicator(display, name, &index, &bOn, nullptr, nullptr)) return std::nullopt;
  return bOn != False;
}

LockKeyStates PlatformLockKeyStates() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return {};
  // Whether the server has the keyboard extension, asked once per display.
  static Display* s_pChecked = nullptr;
  static bool s_bHasXkb = false;
  if (s_pChecked != display) {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    s_bHasXkb = XkbQueryExtension(display, &opcode, &event, &error, &major, &minor) != False;
    s_pChecked = display;
  }
  if (!s_bHasXkb) return {};
  return {NamedIndicator(display, "Caps Lock"), NamedIndicator(display, "Num Lock")};
}

}  // namespace

LockKeyStates QueryLockKeyStates() {
  if (const LockKeyQuery& query = Override()) return query();
  return PlatformLockKeyStates();
}

LockKeyQuery SetLockKeyQuery(LockKeyQuery query) {
  LockKeyQuery previous = std::move(Override());
  Override() = std::move(query);
  return previous;
}

const char* LockPaneText(const std::optional<bool>& bOn, const char* pszCaption) {
  return bOn.value_or(false) ? pszCaption : "";
}

}  // namespace kitui
