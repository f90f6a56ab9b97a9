// CGratingListingView: the "Listing/RUN" tab. The document's grating as a spreadsheet
// (runs/GratingListing.h) in a 2 x 2 grid splitter on the document's listing cells
// (CNimbrelV50Doc::m_pListingParam, created and written when the document has none;
// a document opened from a file shows its stored listing unchanged).
//
// The cell buttons act through OnButtonClicked; "RUN" posts the start of the sweep
// (sweep::RunListingSweep) as a queued call. While the sweep runs, the window lets the
// user look around but change nothing (CRunGuard): of the listing's cells only "Abort"
// acts; double-clicks, edits and the commands are refused, and closing the window asks
// whether to stop the sweep. A finished sweep brings the "Results" tab of its own frame
// forward.
//
// A double-click on a material row picks the material (PickMaterial) when column A of
// the row still reads what its link expects and the listing matches the document.
//
// Commands: the grid command family (without Load Grid), "Populate Grid", "Thickness
// Formula", "Make grid current", the solver settings shared with the Run and GA tabs, the
// materials editor, print and print preview. "3D Grid View" stays disabled.
#pragma once

#include <string>

#include "runs/GratingListing.h"
#include "runs/sweep/SweepSteps.h"
#include "runs/ui/ListingGridView.h"

class CGratingListingView : public CListingGridView {
  Q_OBJECT
 public:
  explicit CGratingListingView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CGratingListingView() override;

  // CTabView
  void OnInitialUpdate() override;

  // The listing.
  void Layout() override;
  std::vector<kit::CellRange> ReadCells() const override;
  void OnButtonClicked(int row, int col);
  bool OnLButtonDblClkRowCol(int row, int col);

  // The sweep: the "RUN" button posts PostStartRun; OnStartListingRun runs it.
  void PostStartRun();
  void OnStartListingRun();
  const sweep::RunResult& LastRun() const { return m_lastRun; }

  // ---- state ----
  int m_nFieldFileMode = 0;
  std::string m_strFieldFile = "default.txt";

 private:
  // A click on the "Write Fields" box at row, col.
  void OnWriteFields(int row, int col);
  // Writes value into the "Write Fields" box where it is now (unrecorded: the grid's
  // undo history stays).
  void WriteFieldsBox(const char* value);

  sweep::RunResult m_lastRun;
};

// The tab view for the shell, and its registration as the "Listing/RUN" tab.
QWidget* CreateGratingListingView(CNimbrelV50Doc* pDoc);
void RegisterListingTab();
