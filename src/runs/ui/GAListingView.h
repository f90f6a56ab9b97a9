// CGAListingView: the "GA" tab, the grating optimiser. The grating listing with the
// optimiser's block (runs/ga/GAGrid.h) on the document's GA cells
// (CNimbrelV50Doc::m_pGAParam, created and written when the document has none; the
// random source is then seeded from the clock). What it shares with the "Listing/RUN"
// tab (splitter, commands, run guard) is CListingGridView's.
//
// Cell buttons: "Abort" always; otherwise "Populate", "Copy/Update" (Make grid current),
// "Update Parms", "GA test", "RUN GA" (exactly: reads the bounds and posts the run as a
// queued call) and "Options" (the settings dialog). During a run only "Abort" acts.
#pragma once

#include <functional>

#include "runs/ga/GAGrid.h"
#include "runs/ga/GARun.h"
#include "runs/ui/ListingGridView.h"

class CGAListingView : public CListingGridView {
  Q_OBJECT
 public:
  explicit CGAListingView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CGAListingView() override;

  // CTabView
  void OnInitialUpdate() override;

  void Layout() override;
  std::vector<kit::CellRange> ReadCells() const override;
  void LayoutRealParameters();
  void OnButtonClicked(int row, int col);
  void OnOptions();

  // The run: "RUN GA" posts PostStartRun; OnStartGARun runs it.
  void PostStartRun();
  void OnStartGARun();
  runs::ga::GARunOutcome LastRun() const { return m_lastRun; }
  // Called whenever a run asks whether to abort (tests).
  std::function<void()> m_onPass;

  int m_nFieldFileMode = 0;  // the optimiser writes no field file
  runs::ga::MeritRanges m_ranges;

 private:
  runs::ga::GARunOutcome m_lastRun = runs::ga::GARunOutcome::Refused;
};

// The tab view for the shell, and its registration as the "GA" tab.
QWidget* CreateGAListingView(CNimbrelV50Doc* pDoc);
void RegisterGATab();
