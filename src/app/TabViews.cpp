#include "app/TabViews.h"

#include "editors/ui/2DEditorTabView.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/NM4TabView.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/RunTabView.h"

// One line per tab, in the order of the tabs.
void RegisterTabViews() {
  RegisterNM4Tab();
  RegisterListingTab();
  RegisterRunTab();
  RegisterResultsTab();
  Register3DEditorTab();
  RegisterGraphicalEditorTab();
}
