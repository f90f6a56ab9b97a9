/*
 * Runs the grating optimiser from a grid whose button cells are told apart by their captions. A
 * click goes through OnButtonClicked, which either acts at once or posts the run to the event
 * loop, where OnStartGARun hands the document, the grid, the merit ranges and a set of callbacks
 * to the optimiser. The callbacks can process window events during the run, so a click can
 * re-enter the view; m_bRunning then blocks all but the abort, which travels back through
 * m_bAbort.
 */
#include "runs/ui/GAListingView.h"

#include <QCoreApplication>
#include <ctime>
#include <string_view>

#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "runs/GridParam.h"
#include "runs/ga/GAGrid.h"
#include "runs/ga/RandomSource.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/ui/GASettingsDlg.h"
#include "runs/ui/GridCommandIds.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"
#include "solver/MessagePump.h"

CGAListingView::CGAListingView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : CListingGridView(pDoc, parent, QStringLiteral("GAListingView"), QStringLiteral("GASplitter"),
                       [](CNimbrelV50Doc& doc) {
        return listing::RowCounters{doc.m_nGARow, doc.m_nGARows};
      }) {
  m_splitter->SetButtonHandler([this](int row, int col) { OnButtonClicked(row, col); });
}

CGAListingView::~CGAListingView() {
  // Another view may have registered itself with the document since, so the pointer is cleared
  // only while it still names this one.
  if (m_pDoc && m_pDoc->m_pGAView == this) m_pDoc->m_pGAView = nullptr;
}

void CGAListingView::OnInitialUpdate() {
  m_bRunning = false;
  m_pDoc = GetDocument();
  if (!m_pDoc) return;
  if (AttachGrid(m_pDoc->m_pGAParam)) {
    runs::ga::SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    m_pDoc->m_pGAView = this;
    Layout();
  }
  m_ranges = runs::ga::MeritRanges();
}

std::vector<kit::CellRange> CGAListingView::ReadCells() const {
  return m_pDoc ? runs::ga::GAReadCells(*m_pDoc) : std::vector<kit::CellRange>();
}

void CGAListingView::Layout() {
  if (!m_pGrid || !m_pDoc) return;
  runs::ga::LayoutGA(*m_pGrid, *m_pDoc, m_links);
  FitLabelColumns();
}

void CGAListingView::LayoutRealParameters() {
  if (!m_pGrid || !m_pDoc) return;
  runs::ga::LayoutRealParameters(*m_pGrid, *m_pDoc);
  FitLabelColumns();
}

void CGAListingView::OnButtonClicked(int row, int col) {
  if (!m_pGrid || !m_pDoc) return;
  const std::string caption = m_pGrid->EffectiveStyle(row, col).Caption();
  // A caption is matched by a part of it, and the tests are independent, so one caption can start
  // several actions in this order; "RUN GA" alone must match in full.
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
    if (has("GA test") && !runs::ga::GATest(*m_pGrid, *m_pDoc))
      kit::AfxMessageBox(listing::kStructureMessage, kit::MB_OKCANCEL);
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
  // A cancelled dialog leaves here, before TakeSettings writes anything back.
  if (RunDialog(dlg) != QDialog::Accepted) return;
  runs::ga::TakeSettings(dlg, *m_pDoc, m_ranges);
  LayoutRealParameters();
}

void CGAListingView::PostStartRun() {
  QMetaObject::invokeMethod(this, &CGAListingView::OnStartGARun, Qt::QueuedConnection);
}

void CGAListingView::OnStartGARun() {
  RunGuarded([this] {
    runs::ga::GARunHooks hooks;
    hooks.abortRequested = [this] {
      // The callback comes first, so an abort it sets is seen by this same query.
      if (m_onPass) m_onPass();
      return m_bAbort != 0;
    };
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    // The run writes the grid with every trial; the panes show it when the run asks for
    // a repaint (a few times a second), painted there and then: on X11 the repaints that
    // the window schedules itself wait for the end of the run (a queued call).
    kit::GridBatch batch(*m_pGrid);
    hooks.refresh = [this] {
      // The open batch is closed for the repaint and opened again after it, which keeps the begin
      // and end calls paired for the batch object around the run.
      m_pGrid->EndBatch();
      m_splitter->ForEachPane([](kitui::GridView& pane) {
        if (pane.isVisible()) pane.viewport()->repaint();
      });
      m_pGrid->BeginBatch();
    };
    sweep::CSolver1D realSolver;
    sweep::ISweepSolver1D& solver = m_pSolver ? *m_pSolver : realSolver;
    kit::RunCommand([&] {
      runs::ga::CGARun run(*m_pDoc, *m_pGrid, m_ranges, solver, hooks);
      m_lastRun = run.Run();
    });
  });
  // Cleared after the run so that an abort does not carry over to the next one.
  m_bAbort = 0;
}

QWidget* CreateGAListingView(CNimbrelV50Doc* pDoc) {
  return new CGAListingView(pDoc);
}

void RegisterGATab() {
  cmd::RegisterGridCommandTexts();
  InstallGridParamFactory();
  CTabRegistry::Register({CMainFrame::TAB_GA, "GA", [](CNimbrelV50Doc& doc) {
                            return CreateGAListingView(&doc);
                          }});
}
