// The tabs of the program: which subsystem builds the view of which tab.
#pragma once

// Registers the view of every tab that has one (TabRegistry.h); tab 0, "Parameters",
// is the frame's own. Call once before the first frame is created.
void RegisterTabViews();

// Installs the views that the tabs of other subsystems open (the 3-D view of the grating,
// GratingView3D.h). Call once at start-up.
void InstallSharedViews();
