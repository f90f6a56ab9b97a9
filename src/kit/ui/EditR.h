// CEditR: the edit control of the numeric and text fields of every form and dialog.
//
// It is a plain line edit with two additions:
// - Enter ends the editing of the field by taking the keyboard focus away, so that the
//   owner's field check (which runs when the field loses the focus) runs at once. The
//   key goes no further: a dialog's default button is not pressed. The release of
//   Enter and every other key behave as in a plain line edit.
// - It paints with colours of its own: black text on white.
//
// Owners validate a field from killFocus(), never from editingFinished(): a line edit
// emits editingFinished on Enter and again when it loses the focus. killFocus() fires
// once per loss of focus (Enter, Tab, a click elsewhere, the window losing the
// activation) and not while any field's handler runs: a message box shown by one
// check takes the focus from the field the user just clicked, and that field's check
// (which would read the same bad text again) does not start inside the first.
#pragma once

#include <QLineEdit>
#include <cstdint>

class CEditR : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditR(QWidget* parent = nullptr);

  // Colours as 0x00BBGGRR values; no operation changes them after construction.
  const std::uint32_t m_crBack = 0xFFFFFF;  // background: white
  const std::uint32_t m_crText = 0x000000;  // text: black

  // True while the killFocus() handlers of this field run.
  bool InKillFocus() const { return m_bInKillFocus; }

  // While suspended, the fields of window emit no killFocus() (a run holds its window
  // this way: nothing can be typed into its fields meanwhile, and nothing is stored).
  static void SuspendChecks(QWidget* window, bool bSuspend);

 signals:
  // The field lost the keyboard focus: the owner checks and stores its value here.
  void killFocus();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  static bool IsEnter(const QKeyEvent* event);
  bool m_bInKillFocus = false;
  static int s_nInKillFocus;
};
