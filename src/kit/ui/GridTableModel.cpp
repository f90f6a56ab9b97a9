/*
 * Presents a one-based kit grid to Qt as a zero-based table and keeps one Qt selection model equal
 * to the grid's view state. Reads go from a model index through CellOf to CellData, which asks the
 * grid for text, value or style; edits go the other way through setData to EditCell. Grid
 * notifications arrive at the On... methods and leave as Qt model signals, or are held back as a
 * dirty flag while every registered view is hidden. Selection travels through PushSelectionToGrid
 * and PullSelectionFromGrid, where the m_syncing and m_structure counters stop echoes and
 * half-finished states. Each structure change must therefore come as an about-to call followed by
 * its matching done call.
 */
#include "kit/ui/GridTableModel.h"

#include <QApplication>
#include <QColor>
#include <QItemSelectionModel>
#include <algorithm>

#include "kit/grid/CellRange.h"

namespace kitui {

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF8000 gives (255,
// 128, 0). The top byte is ignored and the colour is opaque.
QColor ToQColor(std::uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 255), static_cast<int>((rgb >> 8) & 255),
                static_cast<int>(rgb & 255));
}

GridTableModel::GridTableModel(kit::GridModel* grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid), m_baseFont(QApplication::font()) {
  // The state must exist before Attach runs, since Attach uses m_state whenever there is a grid.
  // Without a grid both stay null and the model is empty.
  if (m_grid) {
    m_ownState = std::make_unique<kit::GridViewState>(*m_grid);
    m_state = m_ownState.get();
  }
  Attach();
}

// The state stays with the caller here: m_ownState is left empty, so Detach drops the pointer
// without deleting the state. A null state also gives a null grid.
GridTableModel::GridTableModel(kit::GridViewState* state, QObject* parent)
    : QAbstractTableModel(parent), m_grid(state ? &state->Grid() : nullptr), m_state(state),
      m_baseFont(QApplication::font()) {
  Attach();
}

void GridTableModel::Attach() {
  // Created even without a grid, so SelectionModel() can be handed to views in either case.
  m_selection = new QItemSelectionModel(this, this);
  connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { PushSelectionToGrid(); });
  // A move of the current cell needs a push of its own, because RangesOf drops a selection that is
  // just the current cell and so depends on where that cell is.
  connect(m_selection, &QItemSelectionModel::currentChanged, this, [this] { PushSelectionToGrid(); });
  if (m_grid) {
    m_grid->AddObserver(this);
    m_state->AddObserver(this);
    m_state->SetCommitHook([this] {
      bool ok = true;
      // Copy: a committer may close its editor and so change the list.
      const auto views = m_views;
      // commit() stands before ok in the condition, so the remaining views still commit after one
      // has refused; the result is false if at least one refused.
      for (const auto& v : views) ok = v.commit() && ok;
      return ok;
    });
    // Takes over the selection and current cell that a caller's state may already hold.
    PullSelectionFromGrid();
  }
}

GridTableModel::~GridTableModel() { Detach(); }

// The grid pointer changes to null between the begin and end of a model reset, so views learn that
// the row and column counts fall to 0. Observers and hook are removed while the pointers still
// hold, and the own state is destroyed last. A second call, such as the destructor's after an
// explicit Detach, returns at once.
void GridTableModel::Detach() {
  if (!m_grid) return;
  beginResetModel();
  m_grid->RemoveObserver(this);
  m_state->RemoveObserver(this);
  m_state->SetCommitHook(nullptr);
  m_grid = nullptr;
  m_state = nullptr;
  m_ownState.reset();
  endResetModel();
}

void GridTableModel::SetBaseFont(const QFont& font) {
  m_baseFont = font;
  // An empty model has no valid index(0, 0) to report, hence the check on both counts.
  if (rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

QFont GridTableModel::CellFont(const kit::CellStyle& style) const {
  QFont font = m_baseFont;
  if (!style.FontFace().empty()) font.setFamily(QString::fromStdString(style.FontFace()));
  // A style size of 0 or less means the base font's size. pointSizeF() is -1 for a font set in
  // pixels, and then 9 points are used. A 10 point style at zoom 150 becomes 15 points, and the
  // result is kept at 1 point or more.
  double points = style.FontSize() > 0 ? style.FontSize() : m_baseFont.pointSizeF();
  if (points <= 0) points = 9;
  const int zoom = m_state ? m_state->Zoom() : 100;
  font.setPointSizeF(std::max(1.0, points * zoom / 100.0));
  font.setBold(style.Bold());
  font.setItalic(style.Italic());
  font.setUnderline(style.Underline());
  return font;
}

// ---- selection ----------------------------------------------------------------------------

std::vector<kit::CellRange> GridTableModel::RangesOf(const QItemSelection& selection) const {
  // Turns zero-based Qt ranges into one-based grid ranges and uses m_origin to tell a full-width
  // block from whole rows. In a grid of 10 rows and 3 columns, model rows 1 to 2 over columns 0 to
  // 2 become Rows(2, 3) if started on a row header, but Cells(2, 1, 3, 3) if started on a cell.
  std::vector<kit::CellRange> ranges;
  if (!m_grid) return ranges;
  const int rows = m_grid->RowCount(), cols = m_grid->ColCount();
  // The list boxes select whole rows.
  const bool listBox = m_grid->Params().specialMode != 0;
  for (const QItemSelectionRange& r : selection) {
    if (!r.isValid()) continue;
    const int top = r.top() + 1, bottom = r.bottom() + 1, left = r.left() + 1, right = r.right() + 1;
    const bool allCols = left == 1 && right == cols;
    const bool allRows = top == 1 && bottom == rows;
    // The whole table is tested first, since a range covering it also passes the row and column
    // tests below.
    if (allCols && allRows && m_origin == SelectionOrigin::Table)
      ranges.push_back(kit::CellRange::Table());
    else if (allCols && (m_origin == SelectionOrigin::RowHeader || listBox))
      ranges.push_back(kit::CellRange::Rows(top, bottom));
    else if (allRows && m_origin == SelectionOrigin::ColHeader)
      ranges.push_back(kit::CellRange::Cols(left, right));
    else
      ranges.push_back(kit::CellRange::Cells(top, left, bottom, right));
  }
  // A click only moves the current cell: the selection of the current cell alone
  // counts as no selection (the commands then take the current cell).
  if (ranges.size() == 1 && ranges[0].IsSingleCell()) {
    // Applies to a lone single-cell range. If the current cell is elsewhere, for instance after
    // Ctrl was used to move it, the range is kept as a real selection.
    const QModelIndex cur = m_selection->currentIndex();
    if (cur.isValid() && CellOf(cur) == kit::CellPos{ranges[0].top, ranges[0].left}) ranges.clear();
  }
  return ranges;
}

QItemSelection GridTableModel::SelectionOf(const std::vector<kit::CellRange>& ranges) const {
  QItemSelection sel;
  if (!m_grid) return sel;
  const int rows = m_grid->RowCount(), cols = m_grid->ColCount();
  for (const kit::CellRange& range : ranges) {
    // Rows and Cols ranges are resolved to a concrete block, then clamped to the data cells
    // 1..rows and 1..cols. Header row 0 and column 0 have no model index, so a range lying wholly
    // in them is skipped.
    const kit::CellRange b = range.Block(rows, cols, 1, 1);
    const int top = std::max(b.top, 1), left = std::max(b.left, 1);
    const int bottom = std::min(b.bottom, rows), right = std::min(b.right, cols);
    if (top > bottom || left > right) continue;
    sel.select(IndexOf(top, left), IndexOf(bottom, right));
  }
  return sel;
}

// Copies the Qt selection to the view state. It does nothing while a copy is already running,
// because SetSelection can come back through OnViewChanged, nor during a structure change, when Qt
// moves its selection before the grid and model agree again.
void GridTableModel::PushSelectionToGrid() {
  if (!m_grid || m_syncing || m_structure) return;
  ++m_syncing;
  m_state->SetSelection(RangesOf(m_selection->selection()));
  const QModelIndex cur = m_selection->currentIndex();
  std::optional<kit::CellPos> cell;
  if (cur.isValid()) {
    const kit::CellPos p = CellOf(cur);
    // An index that no longer names a grid cell leaves cell empty, which clears the state's
    // current cell.
    if (m_grid->IsValidCell(p.row, p.col)) cell = p;
  }
  if (cell != m_state->CurrentCell()) m_state->SetCurrentCell(cell);
  --m_syncing;
}

// Copies the view state to the Qt selection. With m_syncing raised, the signals that
// setCurrentIndex and select send out do not push the same values back.
void GridTableModel::PullSelectionFromGrid() {
  if (!m_grid || m_syncing) return;
  ++m_syncing;
  const auto& ranges = m_state->Selection();
  QItemSelection sel = SelectionOf(ranges);
  // Keep the origin in step with what the grid holds, so that the ranges read back
  // as they were set.
  if (!ranges.empty()) {
    // The first range alone decides the origin, so a list of mixed kinds is read back later by the
    // kind of its first entry.
    switch (ranges.front().kind) {
      case kit::CellRange::Kind::Rows: m_origin = SelectionOrigin::RowHeader; break;
      case kit::CellRange::Kind::Cols: m_origin = SelectionOrigin::ColHeader; break;
      case kit::CellRange::Kind::Table: m_origin = SelectionOrigin::Table; break;
      case kit::CellRange::Kind::Cells: m_origin = SelectionOrigin::Cells; break;
    }
  }
  const auto cur = m_state->CurrentCell();
  QModelIndex idx;
  // A current cell in header row 0 or column 0 has no index; idx then stays invalid and the Qt
  // current index is cleared.
  if (cur && cur->row >= 1 && cur->col >= 1) idx = IndexOf(cur->row, cur->col);
  if (idx != m_selection->currentIndex()) {
    // NoUpdate moves the current cell without selecting it, which leaves the selection to the
    // select() call below.
    if (idx.isValid())
      m_selection->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    else
      m_selection->clearCurrentIndex();
  }
  if (sel != m_selection->selection()) m_selection->select(sel, QItemSelectionModel::ClearAndSelect);
  --m_syncing;
}

// ---- committers -----------------------------------------------------------------------------

int GridTableModel::AddView(std::function<bool()> commit) {
  // Ids start at 1, so a view can use 0 for "not registered". The entry starts as hidden, and the
  // view must call SetViewShown before it counts as shown.
  const int id = m_nextView++;
  m_views.push_back({id, std::move(commit), false});
  return id;
}

void GridTableModel::RemoveView(int id) {
  m_views.erase(std::remove_if(m_views.begin(), m_views.end(), [id](const ViewEntry& v) { return v.id == id; }),
                m_views.end());
  // Taking out the last registered view ends the deferral too, so noted changes are sent now.
  if (!Deferring()) FlushDeferred();
}

void GridTableModel::SetViewShown(int id, bool shown) {
  for (ViewEntry& v : m_views)
    if (v.id == id) v.shown = shown;
  if (!Deferring()) FlushDeferred();
}

bool GridTableModel::Deferring() const {
  // With no view registered nothing is deferred, so other users of the model still get each
  // change.
  return !m_views.empty() && std::none_of(m_views.begin(), m_views.end(), [](const ViewEntry& v) { return v.shown; });
}

void GridTableModel::FlushDeferred() {
  if (!m_dirty) return;
  // Cleared before the signals go out, so a nested call from a receiver does not send them again.
  // The signals span the whole grid because OnCellsChanged noted no ranges.
  m_dirty = false;
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// ---- model --------------------------------------------------------------------------------

int GridTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent gets 0 because the cells of a table have no children.
  return parent.isValid() || !m_grid ? 0 : m_grid->RowCount();
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !m_grid ? 0 : m_grid->ColCount();
}

// Answers one role for a one-based grid cell, headers included. Text roles are settled in the
// first switch, before a style is needed, so they cost no style composition.
QVariant GridTableModel::CellData(int row, int col, int role, bool header, const kit::CellStyle* given) const {
  switch (role) {
    case Qt::DisplayRole: {
      const std::string_view t = m_grid->DisplayTextView(row, col);
      // An empty header falls back to its position: cell (0, 3) shows the letter for column 3 and
      // cell (7, 0) shows "7".
      if (header && t.empty())
        return row == 0 ? QString::fromStdString(kit::ColumnLetters(col)) : QString::number(row);
      return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    case Qt::EditRole: return QString::fromStdString(m_grid->GetCellInput(row, col));
    case Qt::ToolTipRole: {
      const std::string_view t = m_grid->DisplayTextView(row, col);
      // The limit counts UTF-8 bytes, not characters, so a short text in a non-Latin script can
      // reach 12 and get a tooltip.
      if (t.size() < 12) return QVariant();
      return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    default: break;
  }
  kit::CellStyle composed;
  // Composed only when the caller has none; multiData passes its own so that many roles share one.
  if (!given) composed = m_grid->EffectiveStyle(row, col);
  const kit::CellStyle& style = given ? *given : composed;
  switch (role) {
    case Qt::FontRole: return CellFont(style);
    case Qt::ForegroundRole: return ToQColor(style.TextColor());
    case Qt::BackgroundRole:
      // A header returns no colour, which leaves its background to Qt's header style.
      if (header) return QVariant();
      return ToQColor(style.Interior());
    case Qt::TextAlignmentRole: {
      int a = 0;
      switch (style.HorzAlign()) {
        case kit::HAlign::Left: a = Qt::AlignLeft; break;
        case kit::HAlign::Center: a = Qt::AlignHCenter; break;
        case kit::HAlign::Right: a = Qt::AlignRight; break;
      }
      switch (style.VertAlign()) {
        case kit::VAlign::Top: a |= Qt::AlignTop; break;
        case kit::VAlign::Middle: a |= Qt::AlignVCenter; break;
        case kit::VAlign::Bottom: a |= Qt::AlignBottom; break;
      }
      // Headers keep the vertical part of their style's alignment but are always centred
      // horizontally.
      if (header) a = (a & Qt::AlignVertical_Mask) | Qt::AlignHCenter;
      return a;
    }
    case kControlRole: return static_cast<int>(style.Control());
    case kCaptionRole: return QString::fromStdString(style.Caption());
    case kProgressMinRole: return style.ProgressMin();
    case kProgressMaxRole: return style.ProgressMax();
    case kValueRole: return m_grid->GetCellValue(row, col);
    case kLockedRole: return !m_grid->CanEditCell(row, col);
    case kWrapRole: return style.WrapText();
    case kBorderColorRole: return ToQColor(style.BorderColor());
    default: return QVariant();
  }
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
  if (!m_grid || !index.isValid()) return QVariant();
  const kit::CellPos p = CellOf(index);
  // Guards against an index that lies outside the grid's present size.
  if (!m_grid->IsValidCell(p.row, p.col)) return QVariant();
  return CellData(p.row, p.col, role, false);
}

void GridTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
  if (!m_grid || !index.isValid()) {
    // The caller reads back every entry of the span, so each must be cleared when there is no cell
    // to answer for.
    for (QModelRoleData& d : roleDataSpan) d.clearData();
    return;
  }
  const kit::CellPos p = CellOf(index);
  if (!m_grid->IsValidCell(p.row, p.col)) {
    for (QModelRoleData& d : roleDataSpan) d.clearData();
    return;
  }
  const kit::CellStyle style = m_grid->EffectiveStyle(p.row, p.col);
  for (QModelRoleData& d : roleDataSpan) d.setData(CellData(p.row, p.col, d.role(), false, &style));
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!m_grid) return QVariant();
  // Section 4 of the vertical header is grid cell (5, 0); section 4 of the horizontal one is (0,
  // 5).
  const int row = orientation == Qt::Horizontal ? 0 : section + 1;
  const int col = orientation == Qt::Horizontal ? section + 1 : 0;
  if (!m_grid->IsValidCell(row, col)) return QVariant();
  // Other roles return nothing, so Qt's header falls back to its own defaults for them.
  if (role == Qt::FontRole || role == Qt::DisplayRole || role == Qt::ForegroundRole ||
      role == Qt::TextAlignmentRole || role == Qt::ToolTipRole)
    return CellData(row, col, role, true);
  return QVariant();
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
  if (!m_grid || !index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const kit::CellPos p = CellOf(index);
  if (!m_grid->CanEditCell(p.row, p.col)) return f;
  const kit::CellControl control = m_grid->EffectiveStyle(p.row, p.col).Control();
  // Cells with a control other than Edit stay enabled and selectable, but without this flag Qt's
  // edit triggers open no editor on them.
  if (control == kit::CellControl::Edit) f |= Qt::ItemIsEditable;
  return f;
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!m_grid || !index.isValid() || role != Qt::EditRole) return false;
  const kit::CellPos p = CellOf(index);
  if (!m_grid->IsValidCell(p.row, p.col)) return false;
  const std::string text = value.toString().toStdString();
  // Unchanged text counts as success without calling EditCell, so closing an editor without typing
  // writes nothing to the grid.
  if (text == m_grid->GetCellInput(p.row, p.col)) return true;
  return m_grid->EditCell(p.row, p.col, text);
}

// ---- observer -----------------------------------------------------------------------------

void GridTableModel::OnCellsChanged(const kit::CellRange& range) {
  if (!m_grid) return;
  if (Deferring()) {
    m_dirty = true;
    return;
  }
  const int rows = m_grid->RowCount(), cols = m_grid->ColCount();
  // The block is clamped from 0, not 1, so header cells stay in it and are split off below. A
  // change of (0, 0) to (3, 2) gives horizontal header sections 0..1, row headers 0..2 and data
  // indexes (0, 0) to (2, 1). The checks on right and bottom keep a change of the corner cell
  // alone from sending an empty section range.
  const kit::CellRange b = range.Block(rows, cols);
  const int top = std::max(b.top, 0), left = std::max(b.left, 0);
  const int bottom = std::min(b.bottom, rows), right = std::min(b.right, cols);
  if (top > bottom || left > right) return;
  if (top == 0 && right >= 1) emit headerDataChanged(Qt::Horizontal, std::max(left, 1) - 1, right - 1);
  if (left == 0 && bottom >= 1) emit rowHeadersChanged(std::max(top, 1) - 1, bottom - 1);
  const int t = std::max(top, 1), l = std::max(left, 1);
  if (t <= bottom && l <= right) emit dataChanged(IndexOf(t, l), IndexOf(bottom, right));
}

// The grid counts from 1 and passes a count, while Qt wants zero-based first and last: first 3,
// count 2 becomes 2..3. The other three about-to methods convert in the same way.
void GridTableModel::OnRowsAboutToBeInserted(int first, int count) {
  // Raised before Qt is told, because Qt's selection model adjusts itself during the change and
  // that must not be pushed to the grid.
  ++m_structure;
  beginInsertRows(QModelIndex(), first - 1, first - 1 + count - 1);
}

void GridTableModel::OnRowsInserted(int, int) {
  // Qt's change must be closed before the pull in EndStructureChange, which builds indexes for the
  // new size.
  endInsertRows();
  EndStructureChange();
}

void GridTableModel::OnRowsAboutToBeRemoved(int first, int count) {
  ++m_structure;
  beginRemoveRows(QModelIndex(), first - 1, first - 1 + count - 1);
}

void GridTableModel::OnRowsRemoved(int, int) {
  endRemoveRows();
  EndStructureChange();
}

void GridTableModel::OnColsAboutToBeInserted(int first, int count) {
  ++m_structure;
  beginInsertColumns(QModelIndex(), first - 1, first - 1 + count - 1);
}

void GridTableModel::OnColsInserted(int, int) {
  endInsertColumns();
  EndStructureChange();
}

void GridTableModel::OnColsAboutToBeRemoved(int first, int count) {
  ++m_structure;
  beginRemoveColumns(QModelIndex(), first - 1, first - 1 + count - 1);
}

void GridTableModel::OnColsRemoved(int, int) {
  endRemoveColumns();
  EndStructureChange();
}

void GridTableModel::EndStructureChange() {
  // With nested changes the selection is pulled once, when the outermost one ends.
  --m_structure;
  // The view state has followed the change (current cell, selection): show it.
  if (!m_structure) PullSelectionFromGrid();
  emit gridStructureChanged();
}

void GridTableModel::OnAboutToReset() {
  ++m_structure;
  beginResetModel();
}

void GridTableModel::OnReset() {
  // A Qt model reset empties the selection model, so the selection is pulled from the view state
  // again afterwards. The counter drops only after endResetModel, so nothing it sets off reaches
  // the state.
  endResetModel();
  --m_structure;
  PullSelectionFromGrid();
  emit gridStructureChanged();
}

void GridTableModel::OnViewChanged(std::uint32_t changes) {
  if (changes & (kit::kChangeSelection | kit::kChangeCurrentCell)) {
    // During a structure change the pull is left to EndStructureChange or OnReset.
    if (!m_structure) PullSelectionFromGrid();
  }
  if (changes & kit::kChangeZoom) {
    // Fonts are scaled in CellFont, so a zoom change alters the font role of each cell and of the
    // headers.
    if (rowCount() > 0 && columnCount() > 0)
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
  }
  if (changes & kit::kChangeReadOnly) {
    if (rowCount() > 0 && columnCount() > 0)
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {kLockedRole});
  }
  // Selection and current cell already reach the views through the shared selection model, so
  // their bits are left out of the signal.
  const std::uint32_t viewBits = changes & ~(kit::kChangeSelection | kit::kChangeCurrentCell);
  if (viewBits) emit gridViewChanged(viewBits);
}

}  // namespace kitui
