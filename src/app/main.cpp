/*
 * Starts the program, passing InstallProgramParts uncalled for RunApplication to use.
 */
#include "app/TabViews.h"
#include "shell/ui/Startup.h"

int main(int argc, char** argv) { return RunApplication(argc, argv, InstallProgramParts); }
