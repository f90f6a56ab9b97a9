// Taking a form down safely.
//
// ~QWidget deletes a form's children after the form's own members are gone, and a
// child that held the focus passes it on while it goes: its focus-out signal then
// runs a form slot (a field check) on a half-destroyed object. Forms call
// DetachFromChildren at the start of their destructors so that nothing from their
// children, nor the application's focus signal, reaches them any more.
#pragma once

class QObject;

namespace kitui {

// Disconnects every signal of owner's descendants, and of the application, whose
// receiver (or the context of a connected function) is owner.
void DetachFromChildren(QObject* owner);

}  // namespace kitui
