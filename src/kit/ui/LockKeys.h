// The keyboard's lock states (Caps Lock, Num Lock) as the platform tells them, for the
// status bar's CAP and NUM panes. Under X11 they are the keyboard's indicators, looked
// up by name ("Caps Lock", "Num Lock"); where the platform tells nothing (the offscreen
// platform, Wayland, a server without the keyboard extension) a state is unknown.
#pragma once

#include <functional>
#include <optional>

namespace kitui {

struct LockKeyStates {
  std::optional<bool> bCapsLock;  // empty: the platform does not tell
  std::optional<bool> bNumLock;
  bool operator==(const LockKeyStates&) const = default;
};

// Asks the platform now (under X11 one round trip to the server per state).
LockKeyStates QueryLockKeyStates();

// Replaces the query, process-wide (tests); an empty function restores the platform's.
// Returns the query that was in place (empty for the platform's).
using LockKeyQuery = std::function<LockKeyStates()>;
LockKeyQuery SetLockKeyQuery(LockKeyQuery query);

// The text of a lock pane: its caption ("CAP", "NUM") while the lock is on, else empty.
const char* LockPaneText(const std::optional<bool>& bOn, const char* pszCaption);

}  // namespace kitui
