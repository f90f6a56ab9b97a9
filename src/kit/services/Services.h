// Services of the user interface that the core asks for: message boxes, questions,
// file dialogs, progress and the wait cursor.
//
// The core never talks to a window system. It calls kit::Services(), which is the
// implementation the application installed (kit/ui/QtServices.h), a test's recorder
// (kit/services/RecordingServices.h), or, when nothing is installed, a headless
// default that writes messages to the standard error stream and answers every
// question with its safe choice (Cancel, No; file dialogs are cancelled).
//
// Button, icon and answer codes keep the framework's values, so that
//   if (kit::MessageBox(text, "RESULTS GRID WARNING", kit::MB_YESNO) != kit::IDYES) return;
// reads as the command it stands for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Buttons (low four bits of the style).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
// Default button (the first one unless stated).
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Answers of a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// File dialog options (the framework's OFN_ values; those without meaning on this
// platform are accepted and ignored).
inline constexpr unsigned OFN_READONLY = 0x1;
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
inline constexpr unsigned OFN_CREATEPROMPT = 0x2000;

// The application's title: the caption of message boxes that bring none of their own.
inline constexpr const char* kAppTitle = "NimbrelV52";

// The buttons of a style, in the order they are shown, as answer codes.
std::vector<int> ButtonsOf(unsigned type);
// The answer of the style's default button (Enter in the box).
int DefaultAnswer(unsigned type);
// The answer a box gives when nobody can be asked: OK for a plain notice, otherwise
// Cancel, No or Abort, whichever the box offers.
int SafeAnswer(unsigned type);

// One entry of a file dialog's filter: the text shown and its patterns ("*.txt").
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// Splits a filter in the framework's form, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
// into its entries. The pairs end at the first empty description or at the end of the
// string; a pattern field may hold several patterns separated by ';'. A description
// without its pattern field takes "*". Malformed input gives what could be read.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct FileDialogRequest {
  bool open = true;          // an open dialog, or a save dialog
  std::string title;         // caption; empty: the platform's "Open" / "Save As"
  std::string defaultExt;    // appended to a typed name without extension ("txt" or ".txt")
  std::string fileName;      // initial file name, possibly with a directory
  std::string filter;        // framework form, see ParseFileFilter
  unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
};

class IServices {
 public:
  virtual ~IServices() = default;

  // Shows text under caption with the buttons and icon of type; returns the answer
  // (IDOK, IDCANCEL, IDYES, ...).
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         unsigned type) = 0;

  // Runs a file dialog; the chosen path (UTF-8), or nothing when it was cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;

  // Progress of a long operation: Begin, any number of Step (value in 0..maximum),
  // End. Implementations may show nothing.
  virtual void BeginProgress(const std::string& text, int maximum) = 0;
  virtual void StepProgress(int value) = 0;
  virtual void EndProgress() = 0;

  // The wait cursor, nested: shown while the count of Begin calls exceeds the End calls.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

// The services in force: the installed ones, or the headless default.
IServices& Services();
// Installs services (nullptr: the headless default again) and returns the previous
// installation (nullptr when that was the default). The caller keeps ownership.
IServices* SetServices(IServices* services);

// Convenience calls on Services().
int MessageBox(const std::string& text, const std::string& caption, unsigned type = MB_OK);
// The framework's message box: the application's title as caption.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// A question; true when the answer is OK or Yes.
bool Question(const std::string& text, const std::string& caption,
              unsigned type = MB_YESNO | MB_ICONQUESTION);
std::optional<std::string> GetOpenFileName(const std::string& filter,
                                           const std::string& defaultExt = "",
                                           const std::string& title = "",
                                           unsigned flags = OFN_HIDEREADONLY |
                                                            OFN_FILEMUSTEXIST);
std::optional<std::string> GetSaveFileName(const std::string& filter,
                                           const std::string& defaultExt = "",
                                           const std::string& fileName = "",
                                           const std::string& title = "",
                                           unsigned flags = OFN_HIDEREADONLY |
                                                            OFN_OVERWRITEPROMPT);

// Runs one command and reports any exception that leaves it in the application's
// message box (its what() text, stop icon), so that no exception crosses the event
// loop. Returns false when an exception was reported.
bool RunCommand(const std::function<void()>& command);

// Shows the wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() : m_services(Services()) { m_services.BeginWaitCursor(); }
  ~WaitCursor() { m_services.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  IServices& m_services;
};

// Installs services for the life of the object and then restores the previous ones.
class ScopedServices {
 public:
  explicit ScopedServices(IServices* services) : m_previous(SetServices(services)) {}
  ~ScopedServices() { SetServices(m_previous); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  IServices* m_previous;
};

}  // namespace kit
