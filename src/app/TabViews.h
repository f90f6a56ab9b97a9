// The tabs of the program: which subsystem builds the view of which tab, and the other
// parts the program installs at start-up.
#pragma once

// Registers the view of every tab that has one (TabRegistry.h); tab 0, "Parameters",
// is the frame's own. Call once before the first frame is created.
void RegisterTabViews();

// Installs the views that the tabs of other subsystems open (the 3-D view of the grating,
// GratingView3D.h). Call once at start-up.
void InstallSharedViews();

// Everything the program installs at start-up before its first frame: the tabs' views
// (RegisterTabViews), the shared views (InstallSharedViews) and the solver's messages as
// message boxes (runs::InstallSolverMessageHook, on the calling thread: the
// user-interface thread). main() hands it to RunApplication.
void InstallProgramParts();
