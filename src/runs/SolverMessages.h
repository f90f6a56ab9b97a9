// The solver's messages ("Runge Kutta step size failure", "File open ERROR, aborting
// write") as the user sees them.
//
// InstallSolverMessageHook, called once at start-up, makes every message the solver
// gives on the user-interface thread a message box through the services (kit::Services),
// under its own caption or the application's title. A sweep does not rely on it: it
// captures each point's messages on the thread that computed the point
// (SolverMessageCapture) and shows them from its own thread with a CSolverMessageLog,
// each distinct message once per run however many points report it.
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

// Shows one message: under its caption, or the application's title when it has none.
void ShowSolverMessageBox(const SolverMessage& message);

// The messages of one run: each distinct text and caption is shown once.
class CSolverMessageLog {
 public:
  // Shows those of messages not shown yet by this log, in their order.
  void Show(const std::vector<SolverMessage>& messages);
  int ShownCount() const { return static_cast<int>(m_shown.size()); }
  // True when the run was told that its field file could not be written completely: the
  // run did not succeed, whatever its points did.
  bool FieldFileIncomplete() const;

 private:
  std::set<std::pair<std::string, std::string>> m_shown;
};

}  // namespace runs
