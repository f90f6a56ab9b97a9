#include "editors/ui/AnglesCalcView.h"

#include <QMenu>
#include <QVBoxLayout>
#include <cstdint>
#include <exception>

#include "kit/archive/Archive.h"
#include "kit/grid/GridText.h"
#include "kit/services/Services.h"
#include "kit/ui/GridDialogs.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/ui/MaterialsEditor.h"
#include "runs/GridParam.h"
#include "runs/GridTextFile.h"
#include "runs/ui/GridCommandIds.h"
#include "shell/GridPayload.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"

namespace {

// Sets the document's modified flag on every change of the grid's cells, rows,
// columns, covers and sizes (not on zoom or selection, nor on the widths the splitter
// gives the form's columns to fit their texts).
class ModifiedWatch final : public kit::GridObserver {
 public:
  ModifiedWatch(CNimbrelV50Doc& doc, const kitui::GridSplitter& splitter) : m_doc(doc), m_splitter(splitter) {}
  void OnCellsChanged(const kit::CellRange&) override { Mark(); }
  void OnRowsInserted(int, int) override { Mark(); }
  void OnRowsRemoved(int, int) override { Mark(); }
  void OnColsInserted(int, int) override { Mark(); }
  void OnColsRemoved(int, int) override { Mark(); }
  void OnReset() override { Mark(); }
  void OnViewChanged(std::uint32_t changes) override {
    if (m_splitter.FittingText()) return;
    if (changes & (kit::kChangeCovers | kit::kChangeSizes | kit::kChangeDisplay | kit::kChangeStyleMap)) Mark();
  }

 private:
  void Mark() { m_doc.SetModifiedFlag(true); }
  CNimbrelV50Doc& m_doc;
  const kitui::GridSplitter& m_splitter;
};

// The form's columns whose labels and buttons are fitted: A..K.
constexpr int kFormLayoutCols = 11;

}  // namespace

CAnglesCalcView::CAnglesCalcView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_pDoc(pDoc),
      m_commands([this] { return m_splitter ? m_splitter->ActivePane() : nullptr; },
                 CGridTabCommands::kGridViewFamilies, this) {
  setObjectName(QStringLiteral("AnglesCalcView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new kitui::GridSplitter(this);
  m_splitter->setObjectName(QStringLiteral("AnglesGrid"));
  layout->addWidget(m_splitter);
  m_splitter->SetButtonHandler(
      [this](int row, int col) { kit::RunCommand([this, row, col] { OnClickedButtonRowCol(row, col); }); });

  m_commands.m_clearGrid = [this](kit::GridModel&) {
    if (m_calc) m_calc->ClearGridRows();
  };
  m_commands.m_clearSelection = [this](kit::GridViewState& state) {
    return m_calc ? m_calc->ClearSelectedRows(state) : 0;
  };
  m_commands.m_updateAllViews = [this] {
    if (m_pDoc) m_pDoc->UpdateAllViews();
  };
  m_commands.m_printer = ApplicationPrinter;
  MapCommand(cmd::ID_GRID_POPULATE, [this] { OnPopulateGrid(); });
  MapCommand(cmd::ID_FILE_OPEN, [this] { OnLoadGrid(); });
  MapCommand(cmd::ID_GRID_LOAD, [this] { OnLoadGrid(); });
  MapCommand(cmd::ID_EDIT_MATERIALS, [this] { ::OnMaterialEditor(this); });
}

CAnglesCalcView::~CAnglesCalcView() {
  // The panes let go of the document's grid before the view goes.
  ShowGrid(nullptr);
  if (m_pDoc && m_pDoc->m_pAnglesView == this) m_pDoc->m_pAnglesView = nullptr;
}

kit::GridModel* CAnglesCalcView::Grid() const { return m_pGrid; }

void CAnglesCalcView::ShowGrid(kit::GridModel* grid) {
  if (m_pGrid && m_modifiedWatch) m_pGrid->RemoveObserver(m_modifiedWatch.get());
  m_pGrid = grid;
  if (m_splitter) m_splitter->SetGrid(grid);
  if (!grid) return;
  if (!m_modifiedWatch) m_modifiedWatch = std::make_unique<ModifiedWatch>(*m_pDoc, *m_splitter);
  grid->AddObserver(m_modifiedWatch.get());
}

bool CAnglesCalcView::AttachDocumentGrid() {
  std::unique_ptr<IGridParamPayload>& slot = m_pDoc->m_pAnglesParam;
  bool bNew = false;
  if (!GridOf(slot.get())) {
    auto param = std::make_unique<CGridParam>();
    bNew = true;
    // A document read before the grid objects were installed keeps their bytes.
    if (auto* stored = dynamic_cast<COpaqueGridParam*>(slot.get())) {
      try {
        kit::ArchiveReader in(stored->m_arBytes);
        param->LoadPayload(stored->m_nVersion, in);
        bNew = false;
      } catch (const std::exception&) {
        param = std::make_unique<CGridParam>();  // unreadable cells: a new form
      }
    }
    slot = std::move(param);
  }
  return bNew;
}

void CAnglesCalcView::OnInitialUpdate() {
  if (!m_pDoc) m_pDoc = GetDocument();
  if (!m_pDoc) return;
  const bool bNew = AttachDocumentGrid();
  kit::GridModel* grid = GridOf(m_pDoc->m_pAnglesParam.get());
  m_calc = std::make_unique<CAnglesCalc>(*grid, *m_pDoc);
  m_calc->m_nDefaultRowHeight = m_splitter->Pane(0, 0)->DefaultRowHeight();
  m_pDoc->m_pAnglesView = this;
  if (bNew) {
    // A new form is not yet a change of the document.
    grid->EnableUndo(false);
    if (auto defaults = kitui::LoadGridDefaults()) grid->SetProperties(*defaults);
    m_calc->Layout2D();
    grid->EnableUndo(true);
  } else {
    // A stored grid: the form it holds is read from its cells.
    m_calc->RecogniseLayout();
  }
  ShowGrid(grid);
  FitLayoutColumns();
  update();
}

void CAnglesCalcView::FitLayoutColumns() { m_splitter->FitTextColumns(kFormLayoutCols); }

void CAnglesCalcView::OnUpdate() {
  // The document replaced its grid object (a file read into it): show the new one.
  if (m_pDoc && m_calc && GridOf(m_pDoc->m_pAnglesParam.get()) != m_pGrid) {
    ShowGrid(nullptr);
    m_calc.reset();
    OnInitialUpdate();
  }
}

void CAnglesCalcView::OnActivateView(bool bActivate) {
  if (bActivate && m_calc) kit::RunCommand([this] { m_calc->FollowDocument(); });
}

bool CAnglesCalcView::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  return CTabView::OnCmdMsg(nID, pCmdUI) || m_commands.OnCmdMsg(nID, pCmdUI);
}

void CAnglesCalcView::OnClickedButtonRowCol(int row, int col) {
  if (!m_calc) return;
  m_calc->m_nDefaultRowHeight = m_splitter->Pane(0, 0)->DefaultRowHeight();
  const bool run = m_calc->OnButton(row, col);
  FitLayoutColumns();  // "3D" and "Normal" lay the other form out
  if (run) {
    // The run starts after the click has been handled.
    QMetaObject::invokeMethod(
        this, [this] { kit::RunCommand([this] { OnStartAnglesRun(); }); }, Qt::QueuedConnection);
  }
}

void CAnglesCalcView::OnStartAnglesRun() {
  if (m_calc) m_calc->OnStartRun();
}

void CAnglesCalcView::OnPopulateGrid() {
  if (!m_calc) return;
  m_calc->Layout2D();
  m_calc->m_b3DLayout = 0;
  FitLayoutColumns();
}

void CAnglesCalcView::OnLoadGrid() {
  if (!m_calc) return;
  const auto path = AskGridTextFileToLoad();
  if (!path) return;
  const auto text = ReadGridTextFile(*path);
  if (!text) return;
  // The clear-grid question; "No" keeps the cells and the file is pasted over them.
  m_commands.OnClearGrid();
  {
    // The file's form stands where the file puts it: the readers take it as laid out.
    kit::GridTransaction txn(*m_pGrid, "Load Grid");
    kit::PasteGridText(*m_pGrid, *text, 0, 1);
    m_pGrid->MarkLayout();
  }
  m_calc->RecogniseLayout();
  FitLayoutColumns();
}

void RegisterAnglesCalcTab() {
  // The grid tabs' cells are document data of the grid kit.
  InstallGridParamFactory();
  cmd::RegisterGridCommandTexts();
  CTabRegistry::Register({CMainFrame::TAB_ANGLES_CALC, "Angles Calc",
                          [](CNimbrelV50Doc& doc) {
                            return new CAnglesCalcView(&doc);
                          }});
  static bool bExtended = false;
  if (bExtended) return;
  bExtended = true;
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) {
    QMenu* grid = frame.Menu(QStringLiteral("Grid"));
    for (int id : {cmd::ID_GRID_POPULATE, cmd::ID_GRID_CLEAR_ALL, cmd::ID_GRID_CLEAR_SELECTION}) {
      QAction* action = frame.Action(id);
      if (!grid->actions().contains(action)) grid->addAction(action);
    }
  });
}
