// An application fixture with the two listing tabs ("Listing/RUN", "GA") registered, for
// the tests of the grid tabs.
#pragma once

#include "ShellTestUtil.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"

inline bool StartWithListingTabs(AppFixture& fx) {
  RegisterListingTab();
  RegisterGATab();
  return fx.Start();
}

inline void StopWithListingTabs(AppFixture& fx) {
  fx.Stop();
  CMainFrame::RegisterTabView(CMainFrame::TAB_LISTING_RUN, nullptr);
  CMainFrame::RegisterTabView(CMainFrame::TAB_GA, nullptr);
}
