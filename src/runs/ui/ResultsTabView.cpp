/*
 * Shows the document's results grid under a hand-placed bar of buttons and routes grid commands to
 * it. The view owns only widgets; the cells belong to the document, so OnInitialUpdate connects
 * the grid window to them and the destructor has to undo both links. Commands go first to the
 * view's own map and then to m_commands, which finds its target through m_wndGrid. The end of the
 * file adds the grid menus to a frame and registers the tab and those menus with CTabRegistry.
 */
#include "runs/ui/ResultsTabView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>

#include "kit/services/Services.h"
#include "kit/ui/GridDialogs.h"
#include "kit/ui/GridView.h"
#include "materials/ui/MaterialsEditor.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/ChartDialog.h"
#include "runs/ui/GridCommandIds.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/NimbrelV50App.h"
#include "shell/ui/TabRegistry.h"

namespace {

// The picture at the top right: a blazed grating profile under an incident and a
// diffracted ray.
QPixmap GratingBitmap() {
  QPixmap pm(96, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath profile;
  profile.moveTo(0, 30);
  // Each tooth is 16 pixels wide: it climbs from y = 30 to y = 20 over 12 pixels and drops back
  // over 4, so the 96 pixels hold six teeth.
  for (int x = 0; x < 96; x += 16) {
    profile.lineTo(x + 12, 20);
    profile.lineTo(x + 16, 30);
  }
  profile.lineTo(96, 32);
  profile.lineTo(0, 32);
  profile.closeSubpath();
  p.fillPath(profile, QColor(100, 200, 200));
  p.setPen(QPen(QColor(60, 60, 160), 1.5));
  p.drawLine(QPointF(20, 2), QPointF(44, 20));
  p.drawLine(QPointF(44, 20), QPointF(80, 4));
  p.setPen(QPen(QColor(200, 60, 60), 1.2));
  p.drawLine(QPointF(44, 20), QPointF(58, 2));
  return pm;
}

constexpr int kButtonBar = 40;  // the grid starts 40 pixels below the top

}  // namespace

CResultsTabView::CResultsTabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_pDoc(pDoc),
      m_commands([this] { return m_wndGrid; }, CGridTabCommands::kResultsTabFamilies, this) {
  // m_commands was given a lambda, not the pointer, because m_wndGrid is still null while the
  // initialisers run; the lambda reads it when a command arrives.
  setObjectName(QStringLiteral("ResultsTabView"));
  m_btnChart = new QPushButton(QStringLiteral("Chart"), this);
  m_btnChart->setObjectName(QStringLiteral("Chart"));
  m_btnSave = new QPushButton(this);
  m_btnSave->setObjectName(QStringLiteral("SaveGrid"));
  m_btnSave->setToolTip(QStringLiteral("Save Grid"));
  m_btnSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  m_btnLoad = new QPushButton(this);
  m_btnLoad->setObjectName(QStringLiteral("LoadGrid"));
  m_btnLoad->setToolTip(QStringLiteral("Load Grid"));
  m_btnLoad->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  for (QPushButton* b : {m_btnSave, m_btnLoad}) b->setIconSize(QSize(16, 16));
  m_btnClearAll = new QPushButton(QStringLiteral("Clear all"), this);
  m_btnClearAll->setObjectName(QStringLiteral("ClearAll"));
  m_btnClearSelection = new QPushButton(QStringLiteral("Clear selection"), this);
  m_btnClearSelection->setObjectName(QStringLiteral("ClearSelection"));
  // With tab-only focus a click on a button leaves the keyboard focus where it is, so working with
  // the buttons does not take it from the grid.
  for (QPushButton* b : {m_btnChart, m_btnSave, m_btnLoad, m_btnClearAll, m_btnClearSelection})
    b->setFocusPolicy(Qt::TabFocus);
  m_bitmap = new QLabel(this);
  m_bitmap->setPixmap(GratingBitmap());
  m_wndGrid = new kitui::GridView(this);
  m_wndGrid->setObjectName(QStringLiteral("ResultsGrid"));

  connect(m_btnChart, &QPushButton::clicked, this, [this] { kit::RunCommand([this] { OnChart(); }); });
  connect(m_btnSave, &QPushButton::clicked, this, [this] { kit::RunCommand([this] { OnSaveGrid(); }); });
  connect(m_btnLoad, &QPushButton::clicked, this, [this] { kit::RunCommand([this] { OnLoadGrid(); }); });
  connect(m_btnClearAll, &QPushButton::clicked, this, [this] { kit::RunCommand([this] { OnClearAll(); }); });
  connect(m_btnClearSelection, &QPushButton::clicked, this,
          [this] { kit::RunCommand([this] { OnClearSelection(); }); });

  m_commands.m_updateAllViews = [this] {
    if (m_pDoc) m_pDoc->UpdateAllViews();
  };
  m_commands.m_printer = ApplicationPrinter;
  MapCommand(cmd::IDC_CHART, [this] { OnChart(); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { ::OnMaterialEditor(this); });  // writes the materials file itself
  // Must stay last, since it uses m_wndGrid. A later call returns at once through m_bInitialised;
  // without a document the flag stays false, so a later call can still finish the set-up.
  OnInitialUpdate();
}

// The column-fit callback holds a plain pointer to m_wndGrid, and the document's grid can outlive
// this view. It is removed under the same key, this, with which OnInitialUpdate set it.
CResultsTabView::~CResultsTabView() {
  // The grid window lets go of the document's grid before the view goes.
  if (m_pResults) m_pResults->ClearColumnFit(this);
  if (m_wndGrid) m_wndGrid->SetGrid(nullptr);
}

void CResultsTabView::OnInitialUpdate() {
  if (m_bInitialised) return;
  if (!m_pDoc) m_pDoc = GetDocument();
  if (!m_pDoc) return;
  m_bInitialised = true;
  m_pResults = &ResultsGridOf(*m_pDoc);
  // A new grid shows 4 x 4 empty cells until a run sizes it; a grid that already
  // holds rows (a run before the tab was first shown) keeps them.
  if (m_pResults->GetRowCount() == 0 && m_pResults->GetColCount() == 0) {
    // Undo recording is off during the set-up, so that the first undo cannot take the user back to
    // a grid without cells. The default properties are loaded only in this branch; a grid with
    // cells keeps its own.
    m_pResults->EnableUndo(false);
    m_pResults->SetRowCount(4);
    m_pResults->SetColCount(4);
    if (auto defaults = kitui::LoadGridDefaults()) m_pResults->SetProperties(*defaults);
    m_pResults->EnableUndo(true);
  }
  m_wndGrid->SetViewState(&m_pResults->View());
  // Columns grow to their texts after a run; narrower texts keep the default width.
  m_pResults->SetColumnFit(this, [grid = m_wndGrid](int col) -> std::optional<int> {
    const std::optional<int> fit = grid->FitColWidth(col);
    if (!fit) return std::nullopt;
    // The 0 stands for the default width. With a default of 64, a fit of 90 returns 90 and a fit
    // of 40 returns 0. An empty fit is passed on as empty above, so it is not mistaken for 0.
    return *fit > grid->DefaultColWidth() ? *fit : 0;
  });
  m_wndGrid->setFocus();
}

// Places the children by hand, left to right, with x as the running position. If the Chart
// button's size hint is at most 64 x 28, h is 28 and y is 6; Chart starts at 4, Save at 72, Load
// at 108 and, after the extra gap of 8, Clear all at 152.
void CResultsTabView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = std::max(kButtonBar - 12, m_btnChart->sizeHint().height());
  int x = 4;
  const int y = (kButtonBar - h) / 2;
  auto place = [&](QWidget* w, int width) {
    w->setGeometry(x, y, width, h);
    x += width + 4;
  };
  place(m_btnChart, std::max(64, m_btnChart->sizeHint().width()));
  place(m_btnSave, h + 4);
  place(m_btnLoad, h + 4);
  x += 8;
  place(m_btnClearAll, m_btnClearAll->sizeHint().width());
  place(m_btnClearSelection, m_btnClearSelection->sizeHint().width());
  const QSize bm = m_bitmap->sizeHint();
  m_bitmap->setGeometry(width() - bm.width() - 4, (kButtonBar - bm.height()) / 2, bm.width(), bm.height());
  // The grid takes all that is left below the bar; the lower bound of 0 keeps its height from
  // going negative when the view is lower than the bar.
  m_wndGrid->setGeometry(0, kButtonBar, width(), std::max(0, height() - kButtonBar));
}

QWidget* CResultsTabView::RunBrowseWidget() const { return m_wndGrid; }

void CResultsTabView::OnActivateView(bool bActivate) {
  // The grid gets the focus back when the tab is shown again (never its editor:
  // the grid window itself).
  if (!bActivate) {
    QWidget* focus = QApplication::focusWidget();
    // Becomes false only when another child of this view, such as a button, has the focus. No
    // focus at all, or focus outside the view, counts as the grid's, so the grid gets it when the
    // tab returns.
    m_bGridHadFocus = !focus || !isAncestorOf(focus) || m_wndGrid == focus || m_wndGrid->isAncestorOf(focus);
  } else if (m_bGridHadFocus) {
    m_wndGrid->setFocus();
  }
}

// A repaint is enough: the window was given the view state of the document's own grid, so there
// are no cells to copy.
void CResultsTabView::OnUpdate() {
  m_wndGrid->viewport()->update();
}

bool CResultsTabView::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  return CTabView::OnCmdMsg(nID, pCmdUI) || m_commands.OnCmdMsg(nID, pCmdUI);
}

void CResultsTabView::OnChart() {
  if (!m_pDoc || !m_pResults) return;
  // An edit still open in a cell is committed first, so the chart is drawn with it; if the commit
  // fails, no chart opens.
  if (!m_wndGrid->CommitEdit()) return;
  OpenResultsChart(*m_pDoc, *m_pResults);
}

QWidget* CreateResultsTabView(CNimbrelV50Doc* pDoc, QWidget* parent) {
  return new CResultsTabView(pDoc, parent);
}

// In the id lists 0 means a separator, so no command listed here may have the id 0. Call this once
// per frame: a second call would add the Align and Style submenus again.
void AddGridMenus(CMainFrame& frame) {
  using namespace cmd;
  RegisterGridCommandTexts();
  auto add = [&frame](QMenu* menu, std::initializer_list<int> ids) {
    for (int id : ids) {
      if (id == 0)
        menu->addSeparator();
      else
        menu->addAction(frame.Action(id));
    }
  };
  QMenu* edit = frame.Menu(QStringLiteral("Edit"));
  edit->addSeparator();
  add(edit, {ID_EDIT_CLEAR, 0, ID_EDIT_INSERT_ROW, ID_EDIT_INSERT_COLUMN, ID_EDIT_REMOVE_ROWS,
             ID_EDIT_REMOVE_COLUMNS, 0, ID_EDIT_FIND, ID_EDIT_REPLACE, ID_EDIT_REPEAT});
  QMenu* view = frame.Menu(QStringLiteral("View"));
  view->addSeparator();
  add(view, {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_100, 0, ID_VIEW_READ_ONLY, ID_VIEW_PROPERTIES,
             ID_VIEW_USER_ACTIONS, ID_GRID_PROPERTIES});
  QMenu* format = frame.Menu(QStringLiteral("Format"));
  add(format, {ID_FORMAT_CELLS, ID_FORMAT_STYLES, 0, ID_FORMAT_FREEZE_ROWS, ID_FORMAT_UNFREEZE_ROWS,
               ID_FORMAT_FREEZE_COLUMNS, ID_FORMAT_UNFREEZE_COLUMNS, 0, ID_FORMAT_RESIZE_ROWS,
               ID_FORMAT_RESIZE_COLUMNS, 0, ID_FORMAT_COVER_CELLS, ID_FORMAT_REMOVE_COVERING});
  QMenu* align = format->addMenu(QStringLiteral("Align"));
  add(align, {ID_FORMAT_ALIGN_LEFT, ID_FORMAT_ALIGN_CENTER, ID_FORMAT_ALIGN_RIGHT});
  QMenu* fontStyle = format->addMenu(QStringLiteral("Style"));
  add(fontStyle, {ID_FORMAT_BOLD, ID_FORMAT_ITALIC, ID_FORMAT_UNDERLINE});
  QMenu* formulas = frame.Menu(QStringLiteral("Formulas"));
  add(formulas, {ID_FORMULAS_RECALCULATE, ID_FORMULAS_CONSTRAINT_CHECK, ID_FORMULAS_NAMED_RANGES,
                 ID_FORMULAS_EXPRESSION});
  QMenu* grid = frame.Menu(QStringLiteral("Grid"));
  add(grid, {ID_GRID_SAVE, ID_GRID_LOAD, 0, ID_GRID_FIND, ID_GRID_REPLACE, ID_GRID_REPLACE_AGAIN, 0,
             ID_GRID_ZOOM_IN, ID_GRID_ZOOM_OUT, ID_GRID_UNZOOM, 0, ID_FILE_HEADER_FOOTER, ID_FILE_PAGE_SETUP,
             ID_GRID_PROPERTIES, 0, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW});
}

void RegisterResultsTab() {
  cmd::RegisterGridCommandTexts();
  CTabRegistry::Register({CMainFrame::TAB_RESULTS, "Results", [](CNimbrelV50Doc& doc) {
                            return CreateResultsTabView(&doc);
                          }});
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) { AddGridMenus(frame); });
}
