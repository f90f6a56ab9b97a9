// The grid view's drags: rows and columns resized from the grid lines between cells
// (extended hit-testing), selected rows and columns moved by their headers, and a
// block of cells moved or copied by its border. Each drag changes the grid with one
// core call (one undo step) at the release; while it lasts only markers are shown.
//
// A drop goes where the pointer is: the pane under it, whichever pane of the window
// (a splitter's panes, the frozen panes) the press was made in.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

#include "kit/grid/GridCommands.h"
#include "kit/services/Services.h"
#include "kit/ui/GridView.h"
#include "kit/ui/GridViewInternal.h"

namespace kitui {

namespace {

using gridview::ControlAt;
using gridview::IsButtonControl;

// A line of pixels the drop marker is drawn as.
constexpr int kMarkerWidth = 3;
// How close to a grid line a press starts resizing (extended hit-testing).
constexpr int kEdgeSlop = 3;
// How close to the border of the selected block a press starts moving it.
constexpr int kBorderSlop = 3;

// The rectangle a block of cells occupies in a pane's viewport.
QRect BlockRect(const GridView& owner, const QTableView& pane, const kit::CellRange& b) {
  return pane.visualRect(owner.IndexOf(b.top, b.left)).united(pane.visualRect(owner.IndexOf(b.bottom, b.right)));
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The grid view a pane belongs to (a frozen pane's is its parent).
GridView* OwnerOf(QTableView* pane) {
  if (auto* view = qobject_cast<GridView*>(pane)) return view;
  return qobject_cast<GridView*>(pane->parentWidget());
}

}  // namespace

// ---- panes and markers -----------------------------------------------------------------------

std::vector<QTableView*> GridView::PanesOfGrid() const {
  std::vector<GridView*> views{const_cast<GridView*>(this)};
  if (m_adaptor && window() != this)
    for (GridView* v : window()->findChildren<GridView*>())
      if (v != this && v->m_adaptor == m_adaptor) views.push_back(v);
  std::vector<QTableView*> panes;
  for (GridView* v : views) {
    if (!v->isVisible()) continue;
    for (int i = 2; i >= 0; --i)
      if (QTableView* o = v->m_overlays[size_t(i)]; o && o->isVisible()) panes.push_back(o);
    panes.push_back(v);
  }
  return panes;
}

QTableView* GridView::PaneAt(QPoint global, bool withHeaders) const {
  for (QTableView* pane : PanesOfGrid())
    if (GlobalRect(withHeaders ? static_cast<QWidget*>(pane) : pane->viewport()).contains(global)) return pane;
  return nullptr;
}

void GridView::ShowMarkers(const std::vector<std::pair<QWidget*, QRect>>& marks) {
  m_markers.erase(std::remove_if(m_markers.begin(), m_markers.end(), [](const QPointer<QWidget>& m) { return !m; }),
                  m_markers.end());
  for (size_t i = 0; i < marks.size(); ++i) {
    auto [parent, rect] = marks[i];
    if (i < m_markers.size() && m_markers[i]->parentWidget() != parent) {
      delete m_markers[i].data();
      m_markers[i] = nullptr;
    }
    if (i >= m_markers.size()) m_markers.emplace_back();
    if (!m_markers[i]) m_markers[i] = new QRubberBand(QRubberBand::Rectangle, parent);
    m_markers[i]->setGeometry(rect);
    m_markers[i]->show();
    m_markers[i]->raise();
  }
  for (size_t i = marks.size(); i < m_markers.size(); ++i)
    if (m_markers[i]) m_markers[i]->hide();
}

void GridView::HideMarker() { ShowMarkers({}); }

// ---- grid lines ------------------------------------------------------------------------------

std::optional<std::pair<Qt::Orientation, int>> GridView::EdgeAt(QTableView* view, QPoint pos) const {
  const kit::GridModel* g = Grid();
  if (!g) return std::nullopt;
  const kit::GridParams& p = g->Params();
  // The section whose far edge lies within the slop of at.
  auto edge = [](const QHeaderView* h, int at) {
    const int logical = h->logicalIndexAt(at);
    if (logical < 0) return -1;
    const int start = h->sectionViewportPosition(logical), end = start + h->sectionSize(logical);
    if (end - at <= kEdgeSlop) return logical;
    if (at - start <= kEdgeSlop && logical > 0) return logical - 1;
    return -1;
  };
  if ((p.colWidthTracking & 4) && (p.colWidthTracking & 3))
    if (const int c = edge(view->horizontalHeader(), pos.x()); c >= 0) return std::pair(Qt::Horizontal, c);
  if ((p.rowHeightTracking & 4) && (p.rowHeightTracking & 3))
    if (const int r = edge(view->verticalHeader(), pos.y()); r >= 0) return std::pair(Qt::Vertical, r);
  return std::nullopt;
}

void GridView::UpdateHoverCursor(QTableView* view, QPoint pos) {
  QWidget* vp = view->viewport();
  if (OnBlockBorder(view, pos)) {
    vp->setCursor(Qt::SizeAllCursor);
  } else if (const auto edge = EdgeAt(view, pos)) {
    vp->setCursor(edge->first == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  } else if (vp->testAttribute(Qt::WA_SetCursor)) {
    vp->unsetCursor();
  }
}

bool GridView::HandleEdgeDrag(QTableView* view, QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (event->button() != Qt::LeftButton) return false;
      const auto edge = EdgeAt(view, pos);
      if (!edge) return false;
      QHeaderView* h = edge->first == Qt::Horizontal ? view->horizontalHeader() : view->verticalHeader();
      m_edge = EdgeDrag{view, edge->first, edge->second, edge->first == Qt::Horizontal ? pos.x() : pos.y(),
                        h->sectionSize(edge->second)};
      return true;
    }
    case QEvent::MouseMove: {
      if (!m_edge || m_edge->view != view) return false;
      QHeaderView* h = m_edge->orientation == Qt::Horizontal ? view->horizontalHeader() : view->verticalHeader();
      const int at = m_edge->orientation == Qt::Horizontal ? pos.x() : pos.y();
      h->resizeSection(m_edge->section, std::max(2, m_edge->size + at - m_edge->origin));
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!m_edge || event->button() != Qt::LeftButton) return false;
      m_edge.reset();
      FlushSizes();
      return true;
    default: return false;
  }
}

// ---- rows and columns by their headers ----------------------------------------------------------

bool GridView::HandleHeaderMove(QHeaderView* header, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const bool rows = header->orientation() == Qt::Vertical;
  kit::GridModel* g = Grid();
  kit::GridViewState* state = ViewState();
  auto* table = qobject_cast<QTableView*>(header->parentWidget());
  if (!g || !state || !table) return false;
  if (type == QEvent::MouseButtonPress) {
    const int at = rows ? me->position().toPoint().y() : me->position().toPoint().x();
    const kit::GridParams& p = g->Params();
    if (me->button() != Qt::LeftButton || me->modifiers() != Qt::NoModifier || g->IsReadOnly() ||
        p.specialMode != 0 || !(rows ? p.moveRows : p.moveCols))
      return false;
    const int logical = header->logicalIndexAt(at);
    if (logical < 0) return false;
    // A press on a section's edge resizes it.
    const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    const int start = header->sectionViewportPosition(logical), end = start + header->sectionSize(logical);
    if (header->sectionResizeMode(logical) == QHeaderView::Interactive &&
        ((at - start < grip && logical > 0) || end - at < grip))
      return false;
    const int line = logical + 1;
    const auto& sel = state->Selection();
    const kit::CellRange::Kind kind = rows ? kit::CellRange::Kind::Rows : kit::CellRange::Kind::Cols;
    if (sel.size() != 1 || sel[0].kind != kind) return false;
    const int first = rows ? sel[0].top : sel[0].left, last = rows ? sel[0].bottom : sel[0].right;
    if (line < first || line > last) return false;
    m_move = HeaderMove{header, first, last, line, at, false, 0};
    return true;
  }
  if (!m_move || m_move->header != header) return false;
  const int count = rows ? g->RowCount() : g->ColCount();
  // The lines go to the pane under the pointer: its header (or, beyond every pane,
  // the header pressed) tells where.
  const QPoint global = me->globalPosition().toPoint();
  QTableView* target = PaneAt(global, true);
  if (!target) target = table;
  QHeaderView* h = rows ? target->verticalHeader() : target->horizontalHeader();
  const QPoint local = target->viewport()->mapFromGlobal(global);
  const int at = rows ? local.y() : local.x();
  if (type == QEvent::MouseMove) {
    const QPoint pressed = header->viewport()->mapFromGlobal(global);
    if (!m_move->active && std::abs((rows ? pressed.y() : pressed.x()) - m_move->origin) < QApplication::startDragDistance())
      return true;
    m_move->active = true;
    // The lines go before the line under the mouse, or after it in its lower half.
    const int logical = h->logicalIndexAt(at);
    if (logical < 0) {
      m_move->before = at < 0 ? 1 : count + 1;
    } else {
      const int start = h->sectionViewportPosition(logical);
      m_move->before = at - start < h->sectionSize(logical) / 2 ? logical + 1 : logical + 2;
    }
    // The line runs across everything the window shows of those rows (columns): the
    // target's grid view with its header and frozen panes, and the panes beside it.
    GridView* owner = OwnerOf(target);
    if (!owner) owner = this;
    std::vector<std::pair<QWidget*, QRect>> marks;
    auto mark = [&](GridView* v, QTableView* pane) {
      QHeaderView* ph = rows ? pane->verticalHeader() : pane->horizontalHeader();
      const int edge = m_move->before <= count ? ph->sectionViewportPosition(m_move->before - 1)
                                               : ph->sectionViewportPosition(count - 1) + ph->sectionSize(count - 1);
      const QPoint p = pane->viewport()->mapTo(v, rows ? QPoint(0, edge) : QPoint(edge, 0));
      const QRect vp = v->viewport()->geometry();
      marks.emplace_back(v, rows ? QRect(0, p.y() - kMarkerWidth / 2, vp.right() + 1, kMarkerWidth)
                                 : QRect(p.x() - kMarkerWidth / 2, 0, kMarkerWidth, vp.bottom() + 1));
    };
    mark(owner, target);
    const QRect ownerArea = GlobalRect(owner->viewport());
    for (QTableView* pane : PanesOfGrid()) {
      auto* v = qobject_cast<GridView*>(pane);
      if (!v || v == owner) continue;
      const QRect area = GlobalRect(v->viewport());
      const bool beside = rows ? area.top() == ownerArea.top() && area.height() == ownerArea.height()
                               : area.left() == ownerArea.left() && area.width() == ownerArea.width();
      if (beside) mark(v, v);
    }
    ShowMarkers(marks);
    return true;
  }
  // The release.
  const HeaderMove move = *m_move;
  m_move.reset();
  HideMarker();
  if (move.active) {
    if (move.before >= move.first && move.before <= move.last + 1) return true;
    const int n = move.last - move.first + 1;
    rows ? g->MoveRows(move.first, move.last, move.before) : g->MoveCols(move.first, move.last, move.before);
    const int first = move.before > move.last ? move.before - n : move.before;
    state->SetSelection({rows ? kit::CellRange::Rows(first, first + n - 1) : kit::CellRange::Cols(first, first + n - 1)});
    state->SetCurrentCell(rows ? kit::CellPos{first, 1} : kit::CellPos{1, first});
    return true;
  }
  // A click without a drag selects the line alone, as a header's click does.
  state->SetSelection({rows ? kit::CellRange::Rows(move.pressed, move.pressed)
                            : kit::CellRange::Cols(move.pressed, move.pressed)});
  const auto cur = state->CurrentCell();
  state->SetCurrentCell(rows ? kit::CellPos{move.pressed, cur ? std::max(cur->col, 1) : 1}
                             : kit::CellPos{cur ? std::max(cur->row, 1) : 1, move.pressed});
  return true;
}

// ---- blocks of cells ---------------------------------------------------------------------------

std::optional<kit::CellRange> GridView::DragBlock() const {
  const kit::GridModel* g = Grid();
  const kit::GridViewState* state = ViewState();
  if (!g || !state || g->IsReadOnly() || g->Params().specialMode != 0) return std::nullopt;
  const auto& sel = state->Selection();
  kit::CellRange block;
  if (sel.size() == 1 && sel[0].IsCells()) {
    block = sel[0];
  } else if (const auto cur = state->CurrentCell(); sel.empty() && cur) {
    block = kit::CellRange::Cell(cur->row, cur->col);
  } else if (sel.size() > 1 && sel.size() <= 64 &&
             std::all_of(sel.begin(), sel.end(), [](const kit::CellRange& r) { return r.IsCells(); })) {
    // Several ranges that fill one block together (a clicked covered block selects
    // each of its cells).
    block = sel[0];
    long long area = 0;
    for (size_t i = 0; i < sel.size(); ++i) {
      block = kit::CellRange::Union(block, sel[i]);
      area += static_cast<long long>(sel[i].RowSpan()) * sel[i].ColSpan();
      for (size_t j = 0; j < i; ++j)
        if (sel[i].Intersects(sel[j])) return std::nullopt;
    }
    if (area != static_cast<long long>(block.RowSpan()) * block.ColSpan()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  g->WidenForCoveredCells(block);
  if (block.IsEmpty() || block.top < 1 || block.left < 1 || block.bottom > g->RowCount() ||
      block.right > g->ColCount())
    return std::nullopt;
  return block;
}

bool GridView::OnBlockBorder(QTableView* view, QPoint pos) const {
  const auto block = DragBlock();
  if (!block || !view->viewport()->rect().contains(pos)) return false;
  const QRect r = BlockRect(*this, *view, *block);
  if (r.isEmpty()) return false;
  return r.adjusted(-kBorderSlop, -kBorderSlop, kBorderSlop, kBorderSlop).contains(pos) &&
         !r.adjusted(kBorderSlop, kBorderSlop, -kBorderSlop, -kBorderSlop).contains(pos);
}

std::optional<std::pair<QTableView*, kit::CellPos>> GridView::DropTargetAt(QPoint global) const {
  const kit::GridModel* g = Grid();
  QTableView* pane = PaneAt(global, false);
  if (!g || !m_drag || !pane) return std::nullopt;
  const QModelIndex index = pane->indexAt(pane->viewport()->mapFromGlobal(global));
  if (!index.isValid()) return std::nullopt;
  // The block keeps the place of the cell it was grabbed by, inside the grid.
  const kit::CellPos at = GridTableModel::CellOf(index);
  const kit::CellRange& b = m_drag->block;
  const int top = std::clamp(at.row - (m_drag->grabbed.row - b.top), 1, std::max(1, g->RowCount() - b.RowSpan() + 1));
  const int left = std::clamp(at.col - (m_drag->grabbed.col - b.left), 1, std::max(1, g->ColCount() - b.ColSpan() + 1));
  return std::pair(pane, kit::CellPos{top, left});
}

bool GridView::HandleCellDrag(QTableView* view, QMouseEvent* event) {
  kit::GridModel* g = Grid();
  kit::GridViewState* state = ViewState();
  if (!g || !state || m_replaying) return false;
  const QPoint pos = event->position().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // Only a press on the block's border drags it; inside, a press selects.
      const Qt::KeyboardModifiers mods = event->modifiers();
      if (event->button() != Qt::LeftButton || (mods != Qt::NoModifier && mods != Qt::ControlModifier) ||
          !OnBlockBorder(view, pos))
        return false;
      const QModelIndex index = view->indexAt(pos);
      if (index.isValid() && IsButtonControl(ControlAt(index))) return false;
      const kit::CellRange block = *DragBlock();
      // The press may fall just outside the block: it grabbed the nearest cell.
      const QRect area = BlockRect(*this, *view, block);
      const QPoint inside(std::clamp(pos.x(), area.left(), area.right()), std::clamp(pos.y(), area.top(), area.bottom()));
      const QModelIndex grabbedIndex = view->indexAt(inside);
      kit::CellPos grabbed = grabbedIndex.isValid() ? GridTableModel::CellOf(grabbedIndex) : kit::CellPos{block.top, block.left};
      grabbed.row = std::clamp(grabbed.row, block.top, block.bottom);
      grabbed.col = std::clamp(grabbed.col, block.left, block.right);
      m_drag = CellDrag{view, block, grabbed, pos, mods, false};
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // The second press of a double-click on the border: Qt opens the editor.
      m_drag.reset();
      return false;
    case QEvent::MouseMove: {
      if (!m_drag || m_drag->view != view) return false;
      if (!m_drag->active && (pos - m_drag->origin).manhattanLength() < QApplication::startDragDistance())
        return true;
      m_drag->active = true;
      const auto target = DropTargetAt(event->globalPosition().toPoint());
      if (!target) {
        HideMarker();
        return true;
      }
      const kit::CellRange& b = m_drag->block;
      const kit::CellRange moved = kit::CellRange::Cells(target->second.row, target->second.col,
                                                         target->second.row + b.RowSpan() - 1,
                                                         target->second.col + b.ColSpan() - 1);
      ShowMarkers({{target->first->viewport(), BlockRect(*this, *target->first, moved)}});
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!m_drag || event->button() != Qt::LeftButton) return false;
      const auto target = DropTargetAt(event->globalPosition().toPoint());
      const CellDrag drag = *m_drag;
      m_drag.reset();
      HideMarker();
      if (!drag.active) {
        // A press on the border that moved no further is a click, as anywhere else.
        if (!drag.view) return true;
        QWidget* vp = drag.view->viewport();
        m_replaying = true;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(drag.origin), QPointF(vp->mapToGlobal(drag.origin)),
                          Qt::LeftButton, Qt::LeftButton, drag.modifiers);
        QApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), Qt::LeftButton,
                            Qt::NoButton, event->modifiers());
        QApplication::sendEvent(vp, &release);
        m_replaying = false;
        return true;
      }
      if (!target) return true;
      const kit::CellPos to = target->second;
      const bool copy = event->modifiers() & Qt::ControlModifier;
      switch (kit::CheckDrop(*g, drag.block, to.row, to.col, copy)) {
        case kit::DropCheck::Refused:
          // A protected or covered cell, or the block's own place: nothing moves.
          if (to != kit::CellPos{drag.block.top, drag.block.left}) QApplication::beep();
          return true;
        case kit::DropCheck::Replaces:
          if (kit::AfxMessageBox("There is already data here. Do you want to replace it?",
                                 kit::MB_YESNO | kit::MB_ICONWARNING) != kit::IDYES)
            return true;
          break;
        case kit::DropCheck::Free: break;
      }
      if (!kit::DropCells(*g, drag.block, to.row, to.col, copy)) return true;
      const kit::CellRange& b = drag.block;
      state->SetSelection(
          {kit::CellRange::Cells(to.row, to.col, to.row + b.RowSpan() - 1, to.col + b.ColSpan() - 1)});
      state->SetCurrentCell(to);
      return true;
    }
    default: return false;
  }
}

}  // namespace kitui
