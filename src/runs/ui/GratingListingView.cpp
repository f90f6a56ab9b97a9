#include "runs/ui/GratingListingView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/RefractiveIndexProp.h"
#include "materials/ui/MaterialPicker.h"
#include "runs/DocResultsGrid.h"
#include "runs/GridParam.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/ListingSweep.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/ui/DepthFormulaDialog.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/ResultsTabView.h"
#include "runs/ui/RunTabView.h"
#include "runs/ui/SolverSettingCommands.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"
#include "solver/MessagePump.h"

namespace {

// The label column A holds on a row with each link.
const char* ExpectedLabel(int nLayerLink) {
  switch (nLayerLink) {
    case listing::kLinkSuperstrate: return "Superstrate:";
    case listing::kLinkSubstrate: return "Substrate:";
    default: return "Material:";
  }
}

}  // namespace

CGratingListingView::CGratingListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(pFrame, pDoc),
      m_gridCommands([this] { return GridWindow(); }, CGridTabCommands::kGridViewFamilies, this) {
  setObjectName(QStringLiteral("GratingListingView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new kitui::GridSplitter(this);
  m_splitter->setObjectName(QStringLiteral("ListingSplitter"));
  layout->addWidget(m_splitter);
  m_splitter->SetButtonHandler([this](int row, int col) { OnButtonClicked(row, col); });
  m_splitter->SetDoubleClickHandler([this](int row, int col) { return OnLButtonDblClkRowCol(row, col); });
  m_gridCommands.m_runDialog = [this](QDialog& d) { return m_runDialog ? m_runDialog(d) : d.exec(); };
  m_gridCommands.m_clearGrid = [this](kit::GridModel& grid) {
    kit::ClearGridRows(grid);
    if (!m_pDoc) return;
    m_pDoc->m_nListingRows = 2;
    grid.SetRowCount(2);
    m_pDoc->m_nListingRow = 2;
  };
  m_gridCommands.m_clearSelection = [this](kit::GridViewState& state) {
    const int removed = kit::RemoveRowsOfSelection(state);
    if (m_pDoc && m_pGrid) {
      m_pDoc->m_nListingRows = m_pGrid->RowCount();
      m_pDoc->m_nListingRow -= removed;
    }
    return removed;
  };
  MapCommands();
}

CGratingListingView::~CGratingListingView() {
  if (m_pDoc && m_pDoc->m_pListingView == this) m_pDoc->m_pListingView = nullptr;
  m_splitter->SetGrid(nullptr);
}

kitui::GridView* CGratingListingView::GridWindow() const { return m_splitter->ActivePane(); }

void CGratingListingView::MapCommands() {
  MapCommand(cmd::ID_GRID_POPULATE, [this] {
    if (Idle()) OnPopulateGrid();
  });
  MapCommand(cmd::ID_GRID_THICKNESS_FORMULA, [this] {
    if (Idle()) OnThicknessFormula();
  });
  MapCommand(cmd::ID_GRID_MAKE_CURRENT, [this] {
    if (Idle()) OnMakeGridCurrent();
  });
  MapCommand(cmd::ID_TOOLS_3D_GRID_VIEW, [] {});
  MapUpdate(cmd::ID_TOOLS_3D_GRID_VIEW, [](CCmdUI& ui) { ui.Enable(false); });
  CSolverSettingCommands::Map(*this, this, [this] { return m_pDoc; }, [this] { return GetParentFrame(); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] {
      if (!m_pDoc || m_bRunning || !RunMaterialsEditor(this, m_pDoc)) return;
      if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
    });
}

bool CGratingListingView::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  // During a sweep nothing of the listing may change (the guard keeps the user's input
  // away; this keeps the view's commands away that arrive another way).
  if (m_bRunning && !pCmdUI) return false;
  return CTabView::OnCmdMsg(nID, pCmdUI) || m_gridCommands.OnCmdMsg(nID, pCmdUI);
}

void CGratingListingView::OnInitialUpdate() {
  m_strFieldFile = "default.txt";
  m_nFieldFileMode = 0;
  m_pDoc = GetDocument();
  if (!m_pDoc) return;
  bool created = false;
  m_pGrid = &AdoptGridParam(m_pDoc->m_pListingParam, created);
  m_splitter->SetGrid(m_pGrid);
  m_links.Reset(m_pGrid->RowCount());
  if (created) {
    m_pDoc->m_pListingView = this;
    Layout();
  }
}

void CGratingListingView::Layout() {
  if (!m_pGrid || !m_pDoc) return;
  listing::LayoutListing(*m_pGrid, *m_pDoc, m_links);
}

// ---------------------------------------------------------------------------------
// Cell buttons and double-clicks

void CGratingListingView::OnButtonClicked(int row, int col) {
  if (!m_pGrid || !m_pDoc) return;
  const unsigned actions = listing::ButtonActions(m_pGrid->EffectiveStyle(row, col).Caption());
  if (m_bRunning) {
    // Only "Abort" acts during a sweep.
    if (actions & listing::kActAbort) {
      m_bAbort = 1;
      SetSolverStopRequested(true);
    }
    return;
  }
  kit::RunCommand([&] {
    using namespace listing;
    if (actions & kActUpdate) UpdateStep(*m_pGrid, *m_pDoc);
    if (actions & kActAbort) m_bAbort = 1;
    if (actions & kActDecrement) StepCurrent(*m_pGrid, *m_pDoc, -1);
    if (actions & kActIncrement) StepCurrent(*m_pGrid, *m_pDoc, +1);
    if (actions & kActRun) PostStartRun();
    if (actions & kActPopulate) Layout();
    if (actions & kActCopyUpdate) OnMakeGridCurrent();
    if (actions & kActUpdateParms) UpdateParms();
    if (actions & kActWriteFields) OnWriteFields();
  });
}

void CGratingListingView::WriteFieldsBox(const char* value) {
  listing::ScopedListingWrite write(*m_pGrid);
  m_pGrid->SetCellText(listing::kRowFieldsBox, listing::kColFieldsBox, value);
}

void CGratingListingView::OnWriteFields() {
  if (m_pGrid->GetCellText(listing::kRowFieldsBox, listing::kColFieldsBox) == "1") {
    m_nFieldFileMode = 2;
    if (std::optional<std::string> path = kit::GetSaveFileName(
            "Fields (*.txt)|*.txt|all (*.*)|*.*|", "txt", "", "Save Complex E-fields", kit::OFN_HIDEREADONLY)) {
      m_strFieldFile = *path;
      return;
    }
  }
  m_strFieldFile = "default.txt";
  m_nFieldFileMode = 0;
  WriteFieldsBox("0");
}

bool CGratingListingView::OnLButtonDblClkRowCol(int row, int /*col*/) {
  if (!m_pGrid || !m_pDoc || m_bRunning) return true;
  const int nLayer = m_links.LayerAt(row);
  const int nBlock = m_links.BlockAt(row);
  if (nLayer == listing::kLinkNone) return false;
  // A link left from an earlier layout acts only on the row it was made for.
  if (m_pGrid->GetCellText(row, listing::kColLabel) != ExpectedLabel(nLayer) ||
      !listing::MatchesDocument(*m_pGrid, m_pDoc->m_arLayers) ||
      (nLayer >= 0 && (static_cast<std::size_t>(nLayer) >= m_pDoc->m_arLayers.size() ||
                       nBlock < 0 || nBlock >= m_pDoc->m_arLayers[std::size_t(nLayer)].GetBlockCount()))) {
    kit::AfxMessageBox(listing::kStructureMessage, kit::MB_OKCANCEL);
    return true;
  }
  CRefractiveIndexProp* boundary = nLayer == listing::kLinkSuperstrate ? &m_pDoc->m_propSuperstrate
                                   : nLayer == listing::kLinkSubstrate ? &m_pDoc->m_propSubstrate
                                                                       : nullptr;
  CRefractiveIndexProp current;
  if (boundary) {
    current = *boundary;
  } else {
    const CGratingLayerStructure& l = m_pDoc->m_arLayers[std::size_t(nLayer)];
    current = CRefractiveIndexProp(l.m_arModelType[std::size_t(nBlock)], l.m_arModelEntry[std::size_t(nBlock)],
                                   l.m_arUpdateIndex[std::size_t(nBlock)]);
  }
  if (std::optional<CRefractiveIndexProp> chosen = PickMaterial(this, m_pDoc, current)) {
    if (boundary) {
      boundary->m_nModelType = chosen->m_nModelType;
      boundary->m_nModelEntry = chosen->m_nModelEntry;
    } else {
      CGratingLayerStructure& l = m_pDoc->m_arLayers[std::size_t(nLayer)];
      l.m_arModelType[std::size_t(nBlock)] = chosen->m_nModelType;
      l.m_arModelEntry[std::size_t(nBlock)] = chosen->m_nModelEntry;
    }
    m_pDoc->SetModifiedFlag(true);
  }
  listing::WriteMaterialName(*m_pGrid, *m_pDoc, row, nLayer, nBlock);
  return true;
}

// ---------------------------------------------------------------------------------
// Commands

void CGratingListingView::OnMakeGridCurrent() {
  if (m_pGrid && m_pDoc) listing::MakeGridCurrent(*m_pGrid, *m_pDoc);
}

void CGratingListingView::UpdateParms() {
  if (m_pGrid && m_pDoc) listing::UpdateParms(*m_pGrid, *m_pDoc);
}

void CGratingListingView::OnThicknessFormula() {
  if (m_pGrid && m_pDoc) RunThicknessFormula(this, *m_pGrid, *m_pDoc, m_runDialog);
}

// ---------------------------------------------------------------------------------
// The sweep

void CGratingListingView::PostStartRun() {
  QMetaObject::invokeMethod(this, &CGratingListingView::OnStartListingRun, Qt::QueuedConnection);
}

void CGratingListingView::OnStartListingRun() {
  if (m_bRunning || CActiveRun::Count() > 0 || !m_pGrid || !m_pDoc) return;
  CActiveRun active;
  m_bRunning = true;
  m_bAbort = 0;
  CNimbrelV50Doc* pDoc = m_pDoc;
  QPointer<CMainFrame> frame = GetParentFrame();
  {
    std::vector<QWidget*> browse{m_splitter};
    if (frame) {
      browse.push_back(frame->TabWindow()->tabBar());
      if (auto* results = dynamic_cast<CResultsTabView*>(frame->TabView(CMainFrame::TAB_RESULTS)))
        browse.push_back(results->GridWindow());
    }
    CRunGuard guard(window(), nullptr, browse, [this] {
      m_bAbort = 1;
      SetSolverStopRequested(true);
    });
    m_pGrid->EnableUndo(false);
    m_pGrid->Recalculate();
    sweep::ListingSweepOptions options;
    options.nFieldFileMode = m_nFieldFileMode;
    options.strFieldFile = m_strFieldFile;
    sweep::RunHooks hooks;
    hooks.stopRequested = [this] { return m_bAbort != 0; };
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.status = [frame](const std::string& text) {
      if (frame) frame->SetMessageText(text.empty() ? std::string(CMainFrame::kIdleMessage) : text);
    };
    sweep::CSolver1D realSolver;
    sweep::ISweepSolver1D& solver = m_pSolver ? *m_pSolver : realSolver;
    kit::RunCommand([&] {
      m_lastRun = sweep::RunListingSweep(*pDoc, *m_pGrid, ResultsGridOf(*pDoc), solver, options, hooks);
    });
    m_nFieldFileMode = options.nFieldFileMode;
    WriteFieldsBox("0");
    m_pGrid->EnableUndo(true);
    if (frame) frame->SetMessageText(CMainFrame::kIdleMessage);
  }
  m_bRunning = false;
  if (m_lastRun.outcome == sweep::RunOutcome::Refused) return;
  ResultsGridOf(*pDoc).FitColumnsToText();
  if (ITabHost* host = GetTabHost()) host->BringTabForward(CMainFrame::TAB_RESULTS);
}

// ---------------------------------------------------------------------------------
// Registration

QWidget* CreateGratingListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc) {
  return new CGratingListingView(pFrame, pDoc);
}

void RegisterListingTab() {
  cmd::RegisterGridCommandTexts();
  InstallGridParamFactory();
  CTabRegistry::Register({CMainFrame::TAB_LISTING_RUN, "Listing/RUN", [](CMainFrame& frame, CNimbrelV50Doc& doc) {
                            return CreateGratingListingView(&frame, &doc);
                          }});
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) {
    QMenu* grid = frame.Menu(QStringLiteral("Grid"));
    grid->addSeparator();
    for (int id : {cmd::ID_GRID_POPULATE, cmd::ID_GRID_THICKNESS_FORMULA, cmd::ID_GRID_MAKE_CURRENT})
      grid->addAction(frame.Action(id));
  });
}
