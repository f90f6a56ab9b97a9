/*
 * Turns an exception that escapes an event handler into a message box, or a line on stderr, so
 * that it does not unwind into Qt's event loop.
 */
#include "kit/ui/GuardedApplication.h"

#include <cstdio>
#include <exception>

#include "kit/services/Services.h"

namespace kitui {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  std::string message;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "An unknown error occurred.";
  }
  if (m_reporting) {
    // An error while the previous one is being shown: do not stack message boxes.
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  m_reporting = true;
  try {
    kit::AfxMessageBox(message, kit::MB_OK | kit::MB_ICONSTOP);
  } catch (...) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
  // Reached even when the box throws, since the catch above swallows everything; a flag left set
  // would send later errors to stderr only.
  m_reporting = false;
  return false;
}

}  // namespace kitui
