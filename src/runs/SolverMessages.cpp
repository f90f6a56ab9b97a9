#include "runs/SolverMessages.h"

#include <cstdio>
#include <thread>

#include "kit/services/Services.h"

namespace runs {

namespace {

std::thread::id g_hookThread;

void SolverMessageHookFn(const char* text, const char* caption) {
  const SolverMessage message{text ? text : "", caption ? caption : ""};
  if (std::this_thread::get_id() != g_hookThread) {
    if (message.caption.empty())
      std::fprintf(stderr, "%s\n", message.text.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
    return;
  }
  ShowSolverMessageBox(message);
}

}  // namespace

void InstallSolverMessageHook() {
  g_hookThread = std::this_thread::get_id();
  SetSolverMessageHook(&SolverMessageHookFn);
}

void ShowSolverMessageBox(const SolverMessage& message) {
  if (message.caption.empty())
    kit::AfxMessageBox(message.text, kit::MB_OK);
  else
    kit::MessageBox(message.text, message.caption, kit::MB_OK);
}

void CSolverMessageLog::Show(const std::vector<SolverMessage>& messages) {
  for (const SolverMessage& m : messages)
    if (m_shown.emplace(m.text, m.caption).second) ShowSolverMessageBox(m);
}

bool CSolverMessageLog::FieldFileIncomplete() const {
  return m_shown.count({fieldout::kFieldWriteError, fieldout::kFieldErrorCaption}) != 0;
}

}  // namespace runs
