#include "runs/ui/ListingGridView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/ui/MaterialPicker.h"
#include "runs/GridParam.h"
#include "runs/ui/DepthFormulaDialog.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/RunTabView.h"
#include "runs/ui/SolverSettingCommands.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/GratingView3D.h"
#include "shell/ui/MainFrame.h"
#include "solver/MessagePump.h"

CListingGridView::CListingGridView(CNimbrelV50Doc* pDoc, QWidget* parent,
                                   const QString& viewName, const QString& splitterName,
                                   CountersFn counters)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_gridCommands([this] { return GridWindow(); }, CGridTabCommands::kGridViewFamilies, this) {
  setObjectName(viewName);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new kitui::GridSplitter(this);
  m_splitter->setObjectName(splitterName);
  layout->addWidget(m_splitter);
  m_gridCommands.m_runDialog = [this](QDialog& d) { return RunDialog(d); };
  m_gridCommands.m_clearGrid = [this, counters](kit::GridModel& grid) {
    kit::ClearGridRows(grid);
    if (!m_pDoc) return;
    listing::RowCounters c = counters(*m_pDoc);
    c.nRows = 2;
    grid.SetRowCount(2);
    c.nNextRow = 2;
  };
  m_gridCommands.m_clearSelection = [this, counters](kit::GridViewState& state) {
    const int removed = kit::RemoveRowsOfSelection(state);
    if (m_pDoc && m_pGrid) {
      listing::RowCounters c = counters(*m_pDoc);
      c.nRows = m_pGrid->RowCount();
      c.nNextRow -= removed;
    }
    return removed;
  };
  MapCommands();
}

CListingGridView::~CListingGridView() { m_splitter->SetGrid(nullptr); }

kitui::GridView* CListingGridView::GridWindow() const { return m_splitter->ActivePane(); }

void CListingGridView::MapCommands() {
  MapCommand(cmd::ID_GRID_POPULATE, [this] {
    if (Idle()) OnPopulateGrid();
  });
  MapCommand(cmd::ID_GRID_THICKNESS_FORMULA, [this] {
    if (Idle()) OnThicknessFormula();
  });
  MapCommand(cmd::ID_GRID_MAKE_CURRENT, [this] {
    if (Idle()) OnMakeGridCurrent();
  });
  MapCommand(cmd::ID_TOOLS_3D_GRID_VIEW, [this] {
    if (m_pDoc) OpenGratingView3D(this, *m_pDoc);
  });
  MapUpdate(cmd::ID_TOOLS_3D_GRID_VIEW,
            [this](CCmdUI& ui) { ui.Enable(m_pDoc != nullptr && GratingView3DAvailable()); });
  CSolverSettingCommands::Map(*this, this, [this] { return m_pDoc; }, [this] { return GetParentFrame(); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] {
      if (!m_pDoc || m_bRunning || !RunMaterialsEditor(this, m_pDoc)) return;
      if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
    });
}

bool CListingGridView::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  // During a run nothing of the grid may change (the guard keeps the user's input away;
  // this keeps the view's commands away that arrive another way).
  if (m_bRunning && !pCmdUI) return false;
  return CTabView::OnCmdMsg(nID, pCmdUI) || m_gridCommands.OnCmdMsg(nID, pCmdUI);
}

bool CListingGridView::AttachGrid(std::unique_ptr<IGridParamPayload>& slot) {
  bool created = false;
  m_pGrid = &AdoptGridParam(slot, created);
  // A grid laid out in an earlier session learns what its readers read.
  if (m_pDoc) m_pGrid->SetReadCells(ReadCells());
  m_splitter->SetGrid(m_pGrid);
  m_links.Reset(m_pGrid->RowCount());
  // A stored grid may come with columns too narrow for its labels (it was saved before
  // its tab was ever shown): they widen when the tab is first shown, as after a layout.
  FitLabelColumns();
  return created;
}

void CListingGridView::OnMakeGridCurrent() {
  if (m_pGrid && m_pDoc) listing::MakeGridCurrent(*m_pGrid, *m_pDoc);
}

void CListingGridView::UpdateParms() {
  if (m_pGrid && m_pDoc) listing::UpdateParms(*m_pGrid, *m_pDoc);
}

void CListingGridView::OnThicknessFormula() {
  if (m_pGrid && m_pDoc) RunThicknessFormula(this, *m_pGrid, *m_pDoc, m_runDialog);
}

void CListingGridView::FitLabelColumns() {
  constexpr int kLayoutCols = 11;  // A..K
  m_splitter->FitTextColumns(kLayoutCols);
}

bool CListingGridView::RunGuarded(const std::function<void()>& run) {
  if (m_bRunning || CActiveRun::Count() > 0 || !m_pGrid || !m_pDoc) return false;
  CActiveRun active;
  m_bRunning = true;
  m_bAbort = 0;
  {
    std::vector<QWidget*> browse{m_splitter};
    if (const ITabHost* host = GetTabHost()) {
      const std::vector<QWidget*> frameBrowse = host->RunBrowseWidgets();
      browse.insert(browse.end(), frameBrowse.begin(), frameBrowse.end());
    }
    CRunGuard guard(window(), nullptr, browse, [this] {
      m_bAbort = 1;
      SetSolverStopRequested(true);
    });
    // The run switches the grid's undo recording off once its checks have passed (a
    // refused run keeps the history); it is on again afterwards.
    m_pGrid->Recalculate();
    run();
    m_pGrid->EnableUndo(true);
  }
  m_bRunning = false;
  return true;
}
