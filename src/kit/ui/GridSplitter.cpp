/*
 * Nests two horizontal splitters in a vertical one and puts a GridView in each of the four places.
 * Signal links keep the column splits and the scroll bars in step, and focus changes record the
 * active pane. The splitter owns the adaptor the panes share, so panes are always moved off an
 * adaptor, or deleted, before it is deleted. Column fitting asked for while the widget is hidden
 * waits for the show event.
 */
#include "kit/ui/GridSplitter.h"

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridView.h"
#include "kit/ui/Teardown.h"

namespace kitui {

GridSplitter::GridSplitter(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_rows = new QSplitter(Qt::Vertical, this);
  m_rows->setChildrenCollapsible(true);
  layout->addWidget(m_rows);
  for (int r = 0; r < 2; ++r) {
    m_cols[size_t(r)] = new QSplitter(Qt::Horizontal, m_rows);
    m_cols[size_t(r)]->setChildrenCollapsible(true);
    m_rows->addWidget(m_cols[size_t(r)]);
    for (int c = 0; c < 2; ++c) {
      auto* pane = new GridView(m_cols[size_t(r)]);
      pane->setObjectName(QStringLiteral("GridPane%1%2").arg(r).arg(c));
      m_cols[size_t(r)]->addWidget(pane);
      m_panes[size_t(r * 2 + c)] = pane;
      connect(pane, &GridView::buttonClicked, this, &GridSplitter::buttonClicked);
    }
  }
  // Both rows split their columns at the same place.
  connect(m_cols[0], &QSplitter::splitterMoved, this, [this] { m_cols[1]->setSizes(m_cols[0]->sizes()); });
  // setSizes does not emit splitterMoved, so the two links cannot set each other off.
  connect(m_cols[1], &QSplitter::splitterMoved, this, [this] { m_cols[0]->setSizes(m_cols[1]->sizes()); });
  // Panes of a row scroll together vertically, panes of a column horizontally.
  auto link = [](QScrollBar* a, QScrollBar* b) {
    // The links end by themselves, since valueChanged comes only on a real change. If a moves to
    // 40 but b ends at 30, b stops at 30 and brings a back to 30.
    QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
    QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
  };
  link(Pane(0, 0)->verticalScrollBar(), Pane(0, 1)->verticalScrollBar());
  link(Pane(1, 0)->verticalScrollBar(), Pane(1, 1)->verticalScrollBar());
  link(Pane(0, 0)->horizontalScrollBar(), Pane(1, 0)->horizontalScrollBar());
  link(Pane(0, 1)->horizontalScrollBar(), Pane(1, 1)->horizontalScrollBar());
  // Focus on a child of a pane counts for the pane. When focus goes elsewhere, or now is null, the
  // last active pane stays.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (size_t i = 0; i < m_panes.size(); ++i)
      if (now && (now == m_panes[i] || m_panes[i]->isAncestorOf(now))) m_active = int(i);
  });
  Split(0, 0);
}

GridSplitter::~GridSplitter() {
  // Deleting a pane moves the focus: the focus slot must not see the panes go.
  DetachFromChildren(this);
  // The panes go before the adaptor they show.
  for (GridView*& p : m_panes) {
    delete p;
    p = nullptr;
  }
  delete m_adaptor;
}

// The same grid again changes nothing. Otherwise the old adaptor is deleted last, when no pane
// shows it any more.
void GridSplitter::SetGrid(kit::GridModel* grid) {
  if (m_adaptor && m_adaptor->Grid() == grid) return;
  GridTableModel* old = m_adaptor;
  m_adaptor = grid ? new GridTableModel(grid) : nullptr;
  for (GridView* p : m_panes) p->SetAdaptor(m_adaptor);
  delete old;
}

kit::GridModel* GridSplitter::Grid() const { return m_adaptor ? m_adaptor->Grid() : nullptr; }

GridView* GridSplitter::ActivePane() const { return m_panes[size_t(m_active)]; }

void GridSplitter::ForEachPane(const std::function<void(GridView&)>& f) const {
  for (GridView* p : m_panes) f(*p);
}

void GridSplitter::SetButtonHandler(std::function<void(int, int)> handler) {
  for (GridView* p : m_panes) p->SetButtonHandler(handler);
}

void GridSplitter::SetDoubleClickHandler(std::function<bool(int, int)> handler) {
  for (GridView* p : m_panes) p->SetDoubleClickHandler(handler);
}

// In a width of 800, 200 gives 200 and 600. A width or height of 0 gives the second part size 0,
// which collapses it, while the lower limit of 1 keeps it open when the request exceeds the space.
void GridSplitter::Split(int width, int height) {
  const int h = std::max(height, 0), w = std::max(width, 0);
  const int total = 100000;
  m_rows->setSizes(h > 0 ? QList<int>{h, std::max(1, m_rows->height() - h)} : QList<int>{total, 0});
  const QList<int> cols = w > 0 ? QList<int>{w, std::max(1, m_cols[0]->width() - w)} : QList<int>{total, 0};
  m_cols[0]->setSizes(cols);
  m_cols[1]->setSizes(cols);
}

void GridSplitter::FitTextColumns(int lastCol) {
  kit::GridModel* grid = Grid();
  if (!grid) return;
  if (!isVisible()) {
    // Keeps the largest request: 5 and then 3 leaves 5 waiting.
    m_nFitPendingCols = std::max(m_nFitPendingCols, lastCol);
    return;
  }
  m_nFitPendingCols = 0;
  const GridView* pane = Pane(0, 0);
  std::vector<std::pair<int, int>> wider;  // column, width
  for (int col = 1; col <= std::min(lastCol, grid->ColCount()); ++col) {
    // A stored width of 0 stands for the pane's default. With a default of 80, a need of 95 is
    // noted and a need of 60 is not.
    const int width = grid->ColWidth(col) > 0 ? grid->ColWidth(col) : pane->DefaultColWidth();
    const int need = pane->TextColWidth(col);
    if (need > width) wider.emplace_back(col, need);
  }
  // Switching the undo log off forgets it: only when a column must widen.
  if (wider.empty()) return;
  // The earlier state is put back afterwards, so a log that was off stays off.
  const bool undo = grid->IsUndoEnabled();
  grid->EnableUndo(false);
  m_bFitting = true;
  for (const auto& [col, width] : wider) grid->SetColWidth(col, width);
  m_bFitting = false;
  grid->EnableUndo(undo);
}

void GridSplitter::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The widget already counts as visible when this event arrives, so the call does the fitting
  // instead of putting it off again.
  if (m_nFitPendingCols > 0) FitTextColumns(m_nFitPendingCols);
}

}  // namespace kitui
