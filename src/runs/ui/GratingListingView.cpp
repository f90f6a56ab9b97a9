/*
 * Shows the grating listing, lets buttons and double-clicks in its cells change the document, and
 * runs the sweep over it. Clicks are turned into action bits; a run is posted and starts in
 * OnStartListingRun once the click has been handled. The sweep is given a callback that processes
 * window events, so clicks can arrive in the middle of it, and OnButtonClicked then lets through
 * only the abort, which is passed on through m_bAbort. m_nFieldFileMode and m_strFieldFile carry
 * the field-file request from the box in the grid to the next sweep, after which the box is
 * cleared.
 */
#include "runs/ui/GratingListingView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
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
  // Layer links are indexes from 0 up and take the default: link 2 expects "Material:".
  switch (nLayerLink) {
    case listing::kLinkSuperstrate: return "Superstrate:";
    case listing::kLinkSubstrate: return "Substrate:";
    default: return "Material:";
  }
}

}  // namespace

CGratingListingView::CGratingListingView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : CListingGridView(pDoc, parent, QStringLiteral("GratingListingView"),
                       QStringLiteral("ListingSplitter"), [](CNimbrelV50Doc& doc) {
                         return listing::RowCounters{doc.m_nListingRow, doc.m_nListingRows};
                       }) {
  m_splitter->SetButtonHandler([this](int row, int col) { OnButtonClicked(row, col); });
  m_splitter->SetDoubleClickHandler([this](int row, int col) { return OnLButtonDblClkRowCol(row, col); });
}

CGratingListingView::~CGratingListingView() {
  if (m_pDoc && m_pDoc->m_pListingView == this) m_pDoc->m_pListingView = nullptr;
}

void CGratingListingView::OnInitialUpdate() {
  m_strFieldFile = "default.txt";
  m_nFieldFileMode = 0;
  m_pDoc = GetDocument();
  if (!m_pDoc) return;
  if (AttachGrid(m_pDoc->m_pListingParam)) {
    m_pDoc->m_pListingView = this;
    Layout();
  }
}

std::vector<kit::CellRange> CGratingListingView::ReadCells() const {
  return m_pDoc ? listing::ListingReadCells(m_pDoc->m_arLayers) : std::vector<kit::CellRange>();
}

void CGratingListingView::Layout() {
  if (!m_pGrid || !m_pDoc) return;
  listing::LayoutListing(*m_pGrid, *m_pDoc, m_links);
  FitLabelColumns();
}

// ---------------------------------------------------------------------------------
// Cell buttons and double-clicks

void CGratingListingView::OnButtonClicked(int row, int col) {
  if (!m_pGrid || !m_pDoc) return;
  // The actions are bits, so one button can carry several, done in the order below. A run is only
  // posted, which means that actions listed after it still finish before the sweep starts.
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
    if (actions & kActWriteFields) OnWriteFields(row, col);
  });
}

void CGratingListingView::WriteFieldsBox(const char* value) {
  // The box is looked up for each write, since a new layout can move it. A box that already shows
  // the value is left alone.
  const std::optional<kit::CellPos> box = listing::FindFieldsBox(*m_pGrid);
  if (!box || m_pGrid->GetCellInput(box->row, box->col) == value) return;
  // The box shows the field-file request, which the view keeps: its value is not
  // recorded, and the grid's undo history stays.
  kit::GridUnrecorded unrecorded(*m_pGrid);
  m_pGrid->SetCellText(box->row, box->col, value);
}

void CGratingListingView::OnWriteFields(int row, int col) {
  // The cell's text is taken as the new state. A tick ("1") sets mode 2 and asks for a path; if
  // the user cancels, control falls through to the reset, which restores mode 0 and unticks the
  // box.
  if (m_pGrid->GetCellText(row, col) == "1") {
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

// The answer is false only for a row without a link; a missing grid, a running sweep and a refused
// row all return true, as a handled pick does.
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
  // Null stands for a block inside a layer, whose material lies in the layer's parallel arrays
  // instead of in a property object.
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
    // Type and entry alone are taken over; the update index that the document holds stays.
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
  // Also runs after a cancelled pick, so the cell is written from whatever material the document
  // holds now.
  listing::WriteMaterialName(*m_pGrid, *m_pDoc, row, nLayer, nBlock);
  return true;
}

// ---------------------------------------------------------------------------------
// The sweep

void CGratingListingView::PostStartRun() {
  QMetaObject::invokeMethod(this, &CGratingListingView::OnStartListingRun, Qt::QueuedConnection);
}

void CGratingListingView::OnStartListingRun() {
  CNimbrelV50Doc* pDoc = m_pDoc;
  // Events are processed during the sweep, so the frame can be destroyed while it runs; QPointer
  // then turns null, and the checks below skip the message.
  QPointer<CMainFrame> frame = GetParentFrame();
  const bool ran = RunGuarded([&] {
    sweep::ListingSweepOptions options;
    options.nFieldFileMode = m_nFieldFileMode;
    options.strFieldFile = m_strFieldFile;
    sweep::RunHooks hooks;
    hooks.stopRequested = [this] { return m_bAbort != 0; };
    // Delivers pending user input too, without which a click on "Abort" would wait until the sweep
    // ended.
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
    if (frame) frame->SetMessageText(CMainFrame::kIdleMessage);
  });
  // ran is tested first because m_lastRun still holds an earlier outcome when the guard did not
  // run this sweep. In either case the "Results" tab is not brought forward.
  if (!ran || m_lastRun.outcome == sweep::RunOutcome::Refused) return;
  ResultsGridOf(*pDoc).FitColumnsToText();
  if (ITabHost* host = GetTabHost()) host->BringTabForward(CMainFrame::TAB_RESULTS);
}

// ---------------------------------------------------------------------------------
// Registration

QWidget* CreateGratingListingView(CNimbrelV50Doc* pDoc) {
  return new CGratingListingView(pDoc);
}

void RegisterListingTab() {
  cmd::RegisterGridCommandTexts();
  InstallGridParamFactory();
  CTabRegistry::Register({CMainFrame::TAB_LISTING_RUN, "Listing/RUN", [](CNimbrelV50Doc& doc) {
                            return CreateGratingListingView(&doc);
                          }});
  // The menu entries are added through an extension because they need a frame, which supplies both
  // the menu and the actions.
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) {
    QMenu* grid = frame.Menu(QStringLiteral("Grid"));
    grid->addSeparator();
    for (int id : {cmd::ID_GRID_POPULATE, cmd::ID_GRID_THICKNESS_FORMULA, cmd::ID_GRID_MAKE_CURRENT})
      grid->addAction(frame.Action(id));
  });
}
