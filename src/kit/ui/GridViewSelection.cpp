// The grid view's selection gate: every selection a mouse or key gesture makes in any
// pane of the view passes here, so that the "User Actions" settings decide it.
#include <QGuiApplication>
#include <QInputEvent>
#include <memory>

#include "kit/ui/GridView.h"

namespace kitui {

void GridView::selectAll() {
  const kit::GridModel* g = Grid();
  if (g && !(g->Params().selectionMode & 4)) return;  // "Full Table" is off
  if (m_adaptor) m_adaptor->SetSelectionOrigin(SelectionOrigin::Table);
  QTableView::selectAll();
}

// ---- the "User Actions" settings ------------------------------------------------------------

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  return GatedSelectionCommand(index, event, [this](const QModelIndex& i, const QEvent* e) {
    return QTableView::selectionCommand(i, e);
  });
}

QItemSelectionModel::SelectionFlags GridView::GatedSelectionCommand(
    const QModelIndex& index, const QEvent* event,
    const std::function<QItemSelectionModel::SelectionFlags(const QModelIndex&, const QEvent*)>& base) const {
  const kit::GridModel* g = Grid();
  // The list boxes select rows as Qt's selection modes do.
  if (!g || g->Params().specialMode != 0) return base(index, event);
  const int mode = g->Params().selectionMode;
  const bool cells = mode & 8, multiple = mode & 16, shiftClick = mode & 32, shiftKeys = mode & 64;
  Qt::KeyboardModifiers strip;
  if (!event) {
    // A header's click asks with the keyboard's modifiers of the moment.
    if (!shiftClick) strip |= Qt::ShiftModifier;
    if (!multiple) strip |= Qt::ControlModifier;
    if (QGuiApplication::keyboardModifiers() & strip) return QItemSelectionModel::ClearAndSelect;
    return base(index, event);
  }
  switch (event->type()) {
    case QEvent::MouseMove:
      if (!cells) return QItemSelectionModel::Clear;  // no block is dragged open
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (!shiftClick || !cells) strip |= Qt::ShiftModifier;
      if (!multiple || !cells) strip |= Qt::ControlModifier;
      break;
    case QEvent::KeyPress:
      if (!shiftKeys || !cells) strip |= Qt::ShiftModifier;
      break;
    default: break;
  }
  if (!strip) return base(index, event);
  const auto* input = static_cast<const QInputEvent*>(event);
  if (!(input->modifiers() & strip)) return base(index, event);
  std::unique_ptr<QInputEvent> plain(input->clone());
  plain->setModifiers(input->modifiers() & ~strip);
  return base(index, plain.get());
}

}  // namespace kitui
