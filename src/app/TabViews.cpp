/*
 * Wires the program together at start-up: each tab registers its own view, then the shared grating
 * view and the solver message hook are put in place, so that one call to InstallProgramParts does
 * it all.
 */
#include "app/TabViews.h"

#include "editors/ui/2DEditorTabView.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/AnglesCalcView.h"
#include "editors/ui/NM4TabView.h"
#include "editors/ui/OGLViewDialog.h"
#include "runs/SolverMessages.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/Run3DTabView.h"
#include "runs/ui/RunTabView.h"
#include "shell/ui/GratingView3D.h"

// One line per tab, in the order of the tabs.
void RegisterTabViews() {
  RegisterGraphicalEditorTab();
  RegisterNM4Tab();
  RegisterListingTab();
  RegisterGATab();
  RegisterRunTab();
  RegisterResultsTab();
  Register3DEditorTab();
  Register3DRunTab();
  RegisterAnglesCalcTab();
}

void InstallSharedViews() {
  // The lambda captures nothing, so it depends on no object's lifetime; parent and document arrive
  // with each call.
  SetGratingView3DOpener([](QWidget* parent, CNimbrelV50Doc& doc) { ShowGratingView3D(parent, doc); });
}

void InstallProgramParts() {
  RegisterTabViews();
  InstallSharedViews();
  runs::InstallSolverMessageHook();
}
