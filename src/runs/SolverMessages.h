// The solver's messages ("Runge Kutta step size failure", "File open ERROR, aborting
// write") as the user sees them.
//
// InstallSolverMessageHook, called once at start-up, makes every message the solver
// gives on the user-interface thread a message box through the services (kit::Services),
// under its own caption or the application's title. A sweep does not rely on it: it
// captures each point's messages on the thread that computed the point
// (SolverMessageCapture) and shows them from its own thread with a CSolverMessageLog,
// each distinct message (each refused argument) once per run however many points report
// it.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/Efficiencies.h"

namespace runs {

// Installs the hook on the calling thread (the user-interface thread). A message given
// on another thread outside a capture goes to standard error: only the user-interface
// thread may show a box.
void InstallSolverMessageHook();

// Shows one message with SolverMessageBoxStyle's caption and icon.
void ShowSolverMessageBox(const SolverMessage& message);

// The caption and the icon (kit::MB_ICON*, or 0) of a solver message's box: a program
// error (a message that comes under "NIMBREL ERROR": the solver's refusal of a point,
// "Solver argument out of range: ...", a field file that failed, a point with no finite
// efficiencies) is shown there with the error icon. Another message keeps its own
// caption (no icon), or, with none, is shown under the application's title ("Runge
// Kutta step size failure").
struct SolverMessageBoxStyle {
  std::string caption;
  unsigned icon = 0;
};
SolverMessageBoxStyle SolverMessageStyle(const SolverMessage& message);

// The messages of one run: each distinct text and caption is shown once, and a refused
// argument once whatever the values it was refused for.
class CSolverMessageLog {
 public:
  // Shows those of messages not shown yet by this log, in their order.
  void Show(const std::vector<SolverMessage>& messages);
  int ShownCount() const { return static_cast<int>(m_shown.size()); }
  // The message the run was given when its field file could not be opened or not be
  // written completely ("" when none): the run did not succeed, whatever its points did.
  std::string FieldFileFailure() const;

 private:
  std::set<std::pair<std::string, std::string>> m_shown;
  std::set<std::string> m_arguments;  // RefusedArgument of the refusals shown
};

}  // namespace runs
