/*
 * Two paths bring solver messages to the user. The installed hook receives them one at a time and
 * shows a box or, off the installing thread, prints to standard error. A CSolverMessageLog is
 * handed lists and drops repeats; both paths end in ShowSolverMessageBox.
 */
#include "runs/SolverMessages.h"

#include <cstdio>
#include <thread>

#include "kit/services/Services.h"
#include "runs/sweep/RunFields.h"
#include "solver/SolveArguments.h"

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
  // The thread is recorded before the hook is registered, so the hook never compares against an
  // unset id.
  g_hookThread = std::this_thread::get_id();
  SetSolverMessageHook(&SolverMessageHookFn);
}

SolverMessageBoxStyle SolverMessageStyle(const SolverMessage& message) {
  if (message.caption == sweep::kNimbrelErrorCaption)
    return {sweep::kNimbrelErrorCaption, kit::MB_ICONSTOP};
  return {message.caption.empty() ? std::string(kit::kAppTitle) : message.caption, 0};
}

void ShowSolverMessageBox(const SolverMessage& message) {
  const SolverMessageBoxStyle style = SolverMessageStyle(message);
  kit::MessageBox(message.text, style.caption, kit::MB_OK | style.icon);
}

void CSolverMessageLog::Show(const std::vector<SolverMessage>& messages) {
  for (const SolverMessage& m : messages) {
    // A refused argument counts once, whatever its value (an optimiser's trials).
    const std::string argument = RefusedArgument(m.text);
    const bool fresh = argument.empty() || m_arguments.insert(argument).second;
    // The message is recorded even when its argument is not fresh: one argument refused for two
    // values leaves two texts in m_shown but opens one box.
    if (m_shown.emplace(m.text, m.caption).second && fresh) ShowSolverMessageBox(m);
  }
}

std::string CSolverMessageLog::FieldFileFailure() const {
  // Text and caption must both match exactly, and the open error wins when both were recorded.
  for (const char* text : {fieldout::kFieldOpenError, fieldout::kFieldWriteError})
    if (m_shown.count({text, fieldout::kFieldErrorCaption}) != 0) return text;
  return std::string();
}

}  // namespace runs
