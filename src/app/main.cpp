#include "app/TabViews.h"
#include "runs/SolverMessages.h"
#include "shell/ui/Startup.h"

int main(int argc, char** argv) {
  return RunApplication(argc, argv, [] {
    RegisterTabViews();
    InstallSharedViews();
    runs::InstallSolverMessageHook();  // the solver's messages as message boxes
  });
}
