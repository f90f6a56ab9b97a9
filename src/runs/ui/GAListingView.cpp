#include "runs/ui/GAListingView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <ctime>
#include <string_view>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/ui/MaterialPicker.h"
#include "runs/GridParam.h"
#include "runs/ga/RandomSource.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/ui/DepthFormulaDialog.h"
#include "runs/ui/GASettingsDlg.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/RunTabView.h"
#include "runs/ui/SolverSettingCommands.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"
#include "solver/MessagePump.h"

CGAListingView::CGAListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(pFrame, pDoc),
      m_gridCommands([this] { return GridWindow(); }, CGridTabCommands::kGridViewFamilies, this) {
  setObjectName(QStringLiteral("GAListingView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new kitui::GridSplitter(this);
  m_splitter->setObjectName(QStringLiteral("GASplitter"));
  layout->addWidget(m_splitter);
  m_splitter->SetButtonHandler([this](int row, int col) { OnButtonClicked(row, col); });
  m_gridCommands.m_runDialog = [this](QDialog& d) { return RunDialog(d); };
  m_gridCommands.m_clearGrid = [this](kit::GridModel& grid) {
    kit::ClearGridRows(grid);
    if (!m_pDoc) return;
    m_pDoc->m_nGARows = 2;
    grid.SetRowCount(2);
    m_pDoc->m_nGARow = 2;
  };
  m_gridCommands.m_clearSelection = [this](kit::GridViewState& state) {
    const int removed = kit::RemoveRowsOfSelection(state);
    if (m_pDoc && m_pGrid) {
      m_pDoc->m_nGARows = m_pGrid->RowCount();
      m_pDoc->m_nGARow -= removed;
    }
    return removed;
  };
  MapCommands();
}

CGAListingView::~CGAListingView() {
  if (m_pDoc && m_pDoc->m_pGAView == this) m_pDoc->m_pGAView = nullptr;
  m_splitter->SetGrid(nullptr);
}

kitui::GridView* CGAListingView::GridWindow() const { return m_splitter->ActivePane(); }

void CGAListingView::MapCommands() {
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

bool CGAListingView::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  // During a run nothing of the grid or the document may change.
  if (m_bRunning && !pCmdUI) return true;
  return CTabView::OnCmdMsg(nID, pCmdUI) || m_gridCommands.OnCmdMsg(nID, pCmdUI);
}

void CGAListingView::OnInitialUpdate() {
  m_bRunning = false;
  m_pDoc = GetDocument();
  if (!m_pDoc) return;
  bool created = false;
  m_pGrid = &AdoptGridParam(m_pDoc->m_pGAParam, created);
  m_splitter->SetGrid(m_pGrid);
  m_links.Reset(m_pGrid->RowCount());
  if (created) {
    runs::ga::SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    m_pDoc->m_pGAView = this;
    Layout();
  }
  m_ranges = runs::ga::MeritRanges();
}

void CGAListingView::Layout() {
  if (m_pGrid && m_pDoc) runs::ga::LayoutGA(*m_pGrid, *m_pDoc, m_links);
}

void CGAListingView::LayoutRealParameters() {
  if (m_pGrid && m_pDoc) runs::ga::LayoutRealParameters(*m_pGrid, *m_pDoc);
}

void CGAListingView::UpdateParms() {
  if (m_pGrid && m_pDoc) listing::UpdateParms(*m_pGrid, *m_pDoc);
}

void CGAListingView::OnMakeGridCurrent() {
  if (m_pGrid && m_pDoc) listing::MakeGridCurrent(*m_pGrid, *m_pDoc);
}

void CGAListingView::OnThicknessFormula() {
  if (m_pGrid && m_pDoc) RunThicknessFormula(this, *m_pGrid, *m_pDoc, m_runDialog);
}

void CGAListingView::OnButtonClicked(int row, int col) {
  if (!m_pGrid || !m_pDoc) return;
  const std::string caption = m_pGrid->EffectiveStyle(row, col).Caption();
  const auto has = [&](std::string_view s) { return caption.find(s) != std::string::npos; };
  if (has("Abort")) {
    m_bAbort = 1;
    if (m_bRunning) SetSolverStopRequested(true);
  }
  if (m_bRunning) return;
  kit::RunCommand([&] {
    if (has("Populate")) Layout();
    if (has("Copy/Update")) OnMakeGridCurrent();
    if (has("Update Parms")) UpdateParms();
    if (has("GA test")) runs::ga::GATest(*m_pGrid, *m_pDoc);
    if (caption == "RUN GA") {
      runs::ga::ReadBounds(*m_pGrid, *m_pDoc);
      PostStartRun();
    }
    if (has("Options")) OnOptions();
  });
}

void CGAListingView::OnOptions() {
  CGASettingsDlg dlg(this);
  runs::ga::FillSettings(dlg, *m_pDoc, m_ranges);
  if (RunDialog(dlg) != QDialog::Accepted) return;
  runs::ga::TakeSettings(dlg, *m_pDoc, m_ranges);
  LayoutRealParameters();
}

void CGAListingView::PostStartRun() {
  QMetaObject::invokeMethod(this, &CGAListingView::OnStartGARun, Qt::QueuedConnection);
}

void CGAListingView::OnStartGARun() {
  if (m_bRunning || CActiveRun::Count() > 0 || !m_pGrid || !m_pDoc) return;
  CActiveRun active;
  m_bRunning = true;
  m_bAbort = 0;
  QPointer<CMainFrame> frame = GetParentFrame();
  {
    std::vector<QWidget*> browse{m_splitter};
    if (frame) browse.push_back(frame->TabWindow()->tabBar());
    CRunGuard guard(window(), nullptr, browse, [this] {
      m_bAbort = 1;
      SetSolverStopRequested(true);
    });
    m_pGrid->EnableUndo(false);
    m_pGrid->Recalculate();
    runs::ga::GARunHooks hooks;
    hooks.abortRequested = [this] {
      if (m_onPass) m_onPass();
      return m_bAbort != 0;
    };
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    sweep::CSolver1D realSolver;
    sweep::ISweepSolver1D& solver = m_pSolver ? *m_pSolver : realSolver;
    kit::RunCommand([&] {
      runs::ga::CGARun run(*m_pDoc, *m_pGrid, m_ranges, solver, hooks);
      m_lastRun = run.Run();
    });
    m_pGrid->EnableUndo(true);
  }
  m_bRunning = false;
  m_bAbort = 0;
}

QWidget* CreateGAListingView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc) {
  return new CGAListingView(pFrame, pDoc);
}

void RegisterGATab() {
  cmd::RegisterGridCommandTexts();
  InstallGridParamFactory();
  CTabRegistry::Register({CMainFrame::TAB_GA, "GA", [](CMainFrame& frame, CNimbrelV50Doc& doc) {
                            return CreateGAListingView(&frame, &doc);
                          }});
}
