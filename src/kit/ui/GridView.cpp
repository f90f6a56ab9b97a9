/*
 * Shows a grid in a QTableView and lays up to three extra table views over it for the frozen rows,
 * frozen columns and their corner. The view and its panes share one adaptor and its selection
 * model, and the Sync... methods copy spans, sizes and settings from the grid to each of them.
 * User input runs the other way: the view's own handlers and eventFilter, which watches the panes
 * and headers, turn mouse and key events into drags, edits, clipboard commands and resizes.
 * Dragged sizes collect in m_pendingSizes until FlushSizes writes them to the grid, while
 * m_syncingSizes marks resizes made by the view itself. Pane positions follow from the main
 * viewport, so LayoutOverlays has to run after sizes, headers or the viewport change.
 */
#include "kit/ui/GridView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridText.h"
#include "kit/ui/GridCellDelegate.h"
#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridViewInternal.h"

namespace kitui {

namespace {

// The grid lines in the colour of the grid's properties.
class GridLineStyle : public QProxyStyle {
 public:
  QRgb color = qRgb(192, 192, 192);
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // QTableView asks the style for its line colour as an int and turns it back into a QRgb, so
    // the cast keeps the bits.
    if (hint == QStyle::SH_Table_GridLineColor) return static_cast<int>(color);
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

using gridview::ControlAt;
using gridview::IsButtonControl;

// Rounds to the nearest pixel and never goes below 1, so a line cannot vanish at a small zoom: 15
// pixels at 150 % give (2250 + 50) / 100 = 23.
int Scaled(int pixels, int zoom) { return std::max(1, (pixels * zoom + 50) / 100); }

// The panes of the frozen rows and columns: their selections follow the same
// settings as the view's own.
class GridPane : public QTableView {
 public:
  GridPane(GridView* owner) : QTableView(owner), m_owner(owner) {}

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override {
    // Qt's own answer is passed as a callback because selectionCommand is protected and depends on
    // this pane's state, so the owner cannot ask for it directly.
    return m_owner->GatedSelectionCommand(index, event, [this](const QModelIndex& i, const QEvent* e) {
      return QTableView::selectionCommand(i, e);
    });
  }

 private:
  GridView* m_owner;
};

// Ctrl+Y redoes on every platform, as the Edit menu says. The platform's own Redo keys
// count too, but they alone are not enough: under X11 Qt's key scheme gives Redo only
// Ctrl+Shift+Z.
bool IsRedoKey(QKeyEvent* ke) {
  // The keypad flag is masked out and the rest must be exactly Ctrl, so Ctrl+Shift+Y does not
  // match here.
  return ke == QKeySequence::Redo ||
         (ke->key() == Qt::Key_Y && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

}  // namespace

// The row headers of a grid view: its size hint is brought up to date on request
// (the view asks before each layout when row-header texts have changed).
class GridRowHeader : public QHeaderView {
 public:
  explicit GridRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

  // Just sets a flag, so a burst of changed row headers costs one new size hint at the next
  // Refresh.
  void MarkStale() { m_stale = true; }
  void Refresh() {
    // With no rows the flag stays set, and the refresh happens once there are some.
    if (!m_stale || count() == 0) return;
    m_stale = false;
    QHeaderView::headerDataChanged(orientation(), 0, 0);  // drops the cached size hint
  }

 private:
  bool m_stale = false;
};

GridView::GridView(QWidget* parent) : QTableView(parent) {
  // Replaced before Configure and WatchHeaders, which set up and watch whatever header is
  // installed at that moment.
  setVerticalHeader(new GridRowHeader(this));
  auto* delegate = new GridCellDelegate(this);
  setItemDelegate(delegate);
  // The callback runs first, then the signal; both get one-based grid positions.
  connect(delegate, &GridCellDelegate::buttonClicked, this, [this](const QModelIndex& index) {
    const kit::CellPos p = GridTableModel::CellOf(index);
    if (m_onButton) m_onButton(p.row, p.col);
    emit buttonClicked(p.row, p.col);
  });
  Configure(this);
  setFocusPolicy(Qt::StrongFocus);
  WatchHeaders(this);
  // Qt's corner button is found as the view's abstract button child. It is watched so that a press
  // on it marks the selection as one of the whole table.
  if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
}

GridView::~GridView() {
  // Cut first, so that scroll bars and headers no longer call into the view or its panes while
  // they are taken down.
  for (auto& c : m_connections) disconnect(c);
  for (QTableView*& o : m_overlays) DeleteOverlay(o);
  // The drop markers may sit in the other panes of a splitter.
  for (QPointer<QWidget>& m : m_markers) delete m.data();
  // The adaptor holds a commit function that captures this view, so the entry must go before the
  // view does; a shared adaptor lives on.
  if (m_adaptor && m_viewId) m_adaptor->RemoveView(m_viewId);
  if (m_ownAdaptor && m_adaptor) delete m_adaptor.data();
}

void GridView::Configure(QTableView* view) {
  // Pixel scrolling is a precondition for the frozen panes: scroll bar values are copied between
  // views, and scrollTo subtracts pixel distances from them.
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setWordWrap(false);
  view->setTabKeyNavigation(true);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setAutoScroll(true);
  for (QHeaderView* h : {view->horizontalHeader(), view->verticalHeader()}) {
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Lets a section shrink to 2 pixels; FitRowHeight and FitColWidth use the same lower limit.
    h->setMinimumSectionSize(2);
    h->setHighlightSections(true);
  }
  view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  auto* lines = new GridLineStyle;
  // setStyle does not take ownership, so the view is made the parent. Each view has a style object
  // of its own, since SyncParams sets the line colour per view.
  lines->setParent(view);
  view->setStyle(lines);
}

// Used for the main view and for each pane. The view is captured so that OnSectionResized knows
// the source and does not resize it again.
void GridView::WatchHeaders(QTableView* view) {
  view->horizontalHeader()->viewport()->installEventFilter(this);
  view->verticalHeader()->viewport()->installEventFilter(this);
  m_connections.push_back(connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
                                  [this, view](int logical, int, int size) {
                                    OnSectionResized(view, Qt::Horizontal, logical, size);
                                  }));
  m_connections.push_back(connect(view->verticalHeader(), &QHeaderView::sectionResized, this,
                                  [this, view](int logical, int, int size) {
                                    OnSectionResized(view, Qt::Vertical, logical, size);
                                  }));
}

// ---- attaching ---------------------------------------------------------------------------

void GridView::SetGrid(kit::GridModel* grid) {
  // Setting the same grid again keeps the adaptor, and with it the view state holding zoom and
  // selection.
  if (Grid() == grid && m_adaptor) return;
  // An adaptor made here belongs to the view, which deletes it when another takes its place or the
  // view is destroyed.
  Attach(grid ? new GridTableModel(grid) : nullptr, true);
}

void GridView::SetViewState(kit::GridViewState* state) {
  if (ViewState() == state && m_adaptor) return;
  Attach(state ? new GridTableModel(state) : nullptr, true);
}

void GridView::SetAdaptor(GridTableModel* adaptor) {
  if (adaptor == m_adaptor) return;
  // The caller's adaptor is not owned, so several views can share it.
  Attach(adaptor, false);
}

kit::GridModel* GridView::Grid() const { return m_adaptor ? m_adaptor->Grid() : nullptr; }

kit::GridViewState* GridView::ViewState() const { return m_adaptor ? m_adaptor->ViewState() : nullptr; }

int GridView::Zoom() const {
  const kit::GridViewState* state = ViewState();
  return state ? state->Zoom() : 100;
}

// Swaps the adaptor in a fixed order: panes on the old model go first, then the old registration,
// then the new model is set, and an owned old adaptor is deleted only when nothing in this view
// uses it any more.
void GridView::Attach(GridTableModel* adaptor, bool own) {
  for (QTableView*& o : m_overlays) DeleteOverlay(o);
  if (m_adaptor) {
    disconnect(m_adaptor, nullptr, this, nullptr);
    if (m_viewId) m_adaptor->RemoveView(m_viewId);
    m_viewId = 0;
  }
  // Remembered before m_adaptor is overwritten, and null when the old adaptor belongs to someone
  // else.
  GridTableModel* old = m_ownAdaptor ? m_adaptor.data() : nullptr;
  m_adaptor = adaptor;
  m_ownAdaptor = own && adaptor;
  if (adaptor && own) adaptor->setParent(this);
  QItemSelectionModel* created = nullptr;
  // setModel gives the view a fresh selection model. It is replaced by the adaptor's shared one
  // and then deleted, since Qt does not delete a replaced selection model.
  setModel(adaptor);
  if (adaptor) {
    created = selectionModel();
    setSelectionModel(adaptor->SelectionModel());
    if (created && created != adaptor->SelectionModel() && created->parent() == this) created->deleteLater();
    // CellFont scales from this font, so it has to be the view's font before sizes are measured in
    // SyncAll.
    adaptor->SetBaseFont(font());
    connect(adaptor, &GridTableModel::gridViewChanged, this, &GridView::OnGridViewChanged);
    connect(adaptor, &GridTableModel::gridStructureChanged, this, [this] {
      SyncAll();
    });
    connect(adaptor, &GridTableModel::rowHeadersChanged, this, &GridView::OnRowHeadersChanged);
    m_viewId = adaptor->AddView([this] { return CommitEdit(); });
    // A new registration counts as hidden, so a view that is already on screen has to say so here
    // or its changes would be deferred.
    adaptor->SetViewShown(m_viewId, isVisible());
  }
  delete old;
  SyncAll();
}

// Brings the view and its panes fully up to date. The main view comes first because the panes take
// header visibility and frozen extents from it; the last layout runs when every size is final.
void GridView::SyncAll() {
  if (!Grid()) return;
  SyncParams(this);
  SyncSpans(this);
  SyncSizes(this);
  SyncFrozen();
  for (QTableView* o : m_overlays)
    if (o) {
      SyncParams(o);
      SyncSpans(o);
      SyncSizes(o);
    }
  LayoutOverlays();
}

// ---- synchronising with the grid --------------------------------------------------------------

int GridView::DefaultRowHeight() const {
  const QFontMetrics fm(m_adaptor ? m_adaptor->BaseFont() : font());
  // Measured on the unscaled base font, as sizes in the grid are kept at 100 %; SyncSizes applies
  // the zoom.
  return fm.height() + 6;
}

int GridView::DefaultColWidth() const {
  const QFontMetrics fm(m_adaptor ? m_adaptor->BaseFont() : font());
  // Room for twelve digits plus 10 pixels, at 100 %.
  return fm.horizontalAdvance(QLatin1Char('0')) * 12 + 10;
}

void GridView::SyncSpans(QTableView* view) {
  const kit::GridModel* g = Grid();
  // Old spans are dropped first, so covers removed from the grid disappear as well.
  view->clearSpans();
  if (!g) return;
  for (const kit::CellRange& c : g->Covers()) {
    // A cover that touches the header row or column, or reaches past the grid, has no matching
    // block of model cells and is skipped. Covers of a single cell need no span.
    if (c.top < 1 || c.left < 1 || c.bottom > g->RowCount() || c.right > g->ColCount()) continue;
    if (c.RowSpan() == 1 && c.ColSpan() == 1) continue;
    // One-based grid positions become zero-based; a cover of rows 2 to 4 and columns 1 to 2 is set
    // at (1, 0) with spans 3 and 2.
    view->setSpan(c.top - 1, c.left - 1, c.RowSpan(), c.ColSpan());
  }
}

void GridView::SyncSizes(QTableView* view) {
  const kit::GridModel* g = Grid();
  if (!g) return;
  // Resizing sections sends sectionResized. While this counter is up, OnSectionResized ignores it;
  // otherwise sizes read from the grid would be queued as if the user had dragged them.
  ++m_syncingSizes;
  const int zoom = Zoom();
  QHeaderView* vh = view->verticalHeader();
  QHeaderView* hh = view->horizontalHeader();
  vh->setDefaultSectionSize(Scaled(DefaultRowHeight(), zoom));
  hh->setDefaultSectionSize(Scaled(DefaultColWidth(), zoom));
  // A line without a size of its own takes the default again (an undone resize).
  const int rows = std::min(g->RowCount(), vh->count());
  const int rowDefault = vh->defaultSectionSize(), colDefault = hh->defaultSectionSize();
  for (int r = 1; r <= rows; ++r) {
    // A stored size of 0 or less means the line has none of its own.
    const int h = g->RowHeight(r) > 0 ? Scaled(g->RowHeight(r), zoom) : rowDefault;
    // Sections that already fit are left alone, which spares a resize signal and header work for
    // each of them.
    if (vh->sectionSize(r - 1) != h) vh->resizeSection(r - 1, h);
  }
  const int cols = std::min(g->ColCount(), hh->count());
  for (int c = 1; c <= cols; ++c) {
    const int w = g->ColWidth(c) > 0 ? Scaled(g->ColWidth(c), zoom) : colDefault;
    if (hh->sectionSize(c - 1) != w) hh->resizeSection(c - 1, w);
  }
  --m_syncingSizes;
}

void GridView::SyncParams(QTableView* view) {
  const kit::GridModel* g = Grid();
  if (!g) return;
  const kit::GridParams& p = g->Params();
  const kit::GridProperties& props = g->Properties();
  // Bit 2 is tested before bit 1, so with both set several rows can be selected. Either bit makes
  // selections cover whole rows.
  if (p.specialMode & 2) {
    view->setSelectionMode(QAbstractItemView::MultiSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
  } else if (p.specialMode & 1) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
  } else {
    // Without "Multiple Selection" one block can still be selected, never two.
    view->setSelectionMode((p.selectionMode & 16) ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::ContiguousSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
  }
  // In selectionMode, bit 1 opens the row headers to clicks, bit 2 the column headers and bit 4
  // the corner button; each is independent of the others.
  view->verticalHeader()->setSectionsClickable((p.selectionMode & 1) != 0);
  view->horizontalHeader()->setSectionsClickable((p.selectionMode & 2) != 0);
  view->setCornerButtonEnabled((p.selectionMode & 4) != 0);
  // Rows (columns) are resized one by one, or all together with "No individual
  // height" ("No individual width"); with neither they keep their sizes.
  view->verticalHeader()->setSectionResizeMode((p.rowHeightTracking & 3) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
  view->horizontalHeader()->setSectionResizeMode((p.colWidthTracking & 3) ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
  // The pointer shows what a press would drag: the resize cursor over the grid lines
  // (extended hit-testing), the move cursor over the selected block's border.
  view->viewport()->setMouseTracking(true);
  view->setShowGrid(props.showHorzLines || props.showVertLines);
  // If the view has been given some other style the cast yields null and the line colour is left
  // alone. The viewport is repainted only for a real change of colour.
  if (auto* lines = dynamic_cast<GridLineStyle*>(view->style())) {
    const QRgb c = ToQColor(props.gridLineColor).rgb();
    if (lines->color != c) {
      lines->color = c;
      view->viewport()->update();
    }
  }
  if (view == this) {
    verticalHeader()->setVisible(props.showRowHeaders);
    horizontalHeader()->setVisible(props.showColHeaders);
  }
}

// Maps each change bit to the synchronisation it needs, applied to the main view and to each
// existing pane. Several bits may come together, so these are separate tests rather than a choice.
void GridView::OnGridViewChanged(quint32 changes) {
  if (changes & (kit::kChangeZoom | kit::kChangeSizes)) {
    SyncSizes(this);
    for (QTableView* o : m_overlays)
      if (o) SyncSizes(o);
    // The override ends in LayoutOverlays, so the panes take up the new sizes as well.
    updateGeometries();
  }
  if (changes & kit::kChangeCovers) {
    SyncSpans(this);
    for (QTableView* o : m_overlays)
      if (o) SyncSpans(o);
  }
  if (changes & kit::kChangeDisplay) {
    SyncParams(this);
    for (QTableView* o : m_overlays)
      if (o) SyncParams(o);
    updateGeometries();
  }
  if (changes & kit::kChangeFrozen) SyncFrozen();
  // Repaints whatever the bits were, because some changes, such as read-only, need no
  // synchronisation here.
  viewport()->update();
  for (QTableView* o : m_overlays)
    if (o) o->viewport()->update();
}

void GridView::OnSectionResized(QTableView* source, Qt::Orientation orientation, int logical, int size) {
  // Resizes made by SyncSizes, or by the loop below, end here, so what passes comes from outside
  // this view's own copying.
  if (m_syncingSizes || !Grid()) return;
  // Keep every pane of this view in step while the user drags.
  ++m_syncingSizes;
  for (QTableView* v : {static_cast<QTableView*>(this), m_overlays[0], m_overlays[1], m_overlays[2]}) {
    if (!v || v == source) continue;
    QHeaderView* h = orientation == Qt::Horizontal ? v->horizontalHeader() : v->verticalHeader();
    // A pane's header may briefly have fewer sections than the source, so the index is checked
    // first.
    if (logical < h->count()) h->resizeSection(logical, size);
  }
  --m_syncingSizes;
  // The key is (1, column) or (0, row), both zero-based. Later sizes of the same line overwrite
  // earlier ones, so a long drag leaves one entry.
  m_pendingSizes[{orientation == Qt::Horizontal ? 1 : 0, logical}] = size;
  // While a button is down the drag is still going on, and the flush waits for the release seen by
  // eventFilter. With no button pressed no release will follow, so the flush is queued at once.
  if (QApplication::mouseButtons() == Qt::NoButton)
    QTimer::singleShot(0, this, [this] { FlushSizes(); });
  LayoutOverlays();
}

// Writes the collected sizes to the grid in one transaction. Sizes are one-based and unscaled
// there, unlike the entries in m_pendingSizes.
void GridView::FlushSizes() {
  kit::GridModel* g = Grid();
  if (!g || m_pendingSizes.empty()) {
    m_pendingSizes.clear();
    return;
  }
  // The list is emptied before the grid is touched, because its notifications can lead back here
  // and would find the same entries again. The clear() is needed as a moved-from container has no
  // guaranteed content.
  const auto pending = std::move(m_pendingSizes);
  m_pendingSizes.clear();
  const int zoom = std::max(1, Zoom());
  // "No individual height/width": the size dragged becomes every row's (column's).
  const bool allRows = g->Params().rowHeightTracking & 1, allCols = g->Params().colWidthTracking & 1;
  kit::GridTransaction txn(*g, "Resize");
  for (const auto& [key, size] : pending) {
    // Undoes Scaled with rounding: 30 pixels at 150 % give (3000 + 75) / 150 = 20.
    const int pixels = std::max(1, (size * 100 + zoom / 2) / zoom);
    const int line = key.second + 1;
    if (key.first == 1) {
      // The line is checked again because the grid can have shrunk between the drag and this
      // queued call.
      if (line <= g->ColCount()) allCols ? g->SetColWidths(1, g->ColCount(), pixels) : g->SetColWidth(line, pixels);
    } else if (line <= g->RowCount()) {
      allRows ? g->SetRowHeights(1, g->RowCount(), pixels) : g->SetRowHeight(line, pixels);
    }
  }
}

// Repaints only the changed headers that are on screen, in each visible view, and leaves the
// header's width to a delayed layout. With rows 5..400 changed and 10..30 in view, just 10..30 are
// redrawn.
void GridView::OnRowHeadersChanged(int first, int last) {
  if (auto* rows = dynamic_cast<GridRowHeader*>(verticalHeader())) rows->MarkStale();
  // Repaint the headers in view; the width follows with the coalesced layout.
  for (QTableView* v : {static_cast<QTableView*>(this), m_overlays[0], m_overlays[1], m_overlays[2]}) {
    if (!v || !v->isVisible() || !v->verticalHeader()->isVisible()) continue;
    QHeaderView* h = v->verticalHeader();
    const int top = h->logicalIndexAt(0);
    int bottom = h->logicalIndexAt(h->viewport()->height() - 1);
    // logicalIndexAt gives -1 below the last row, so when the rows end before the viewport does,
    // the last row is taken.
    if (bottom < 0) bottom = h->count() - 1;
    if (top < 0 || last < top || first > bottom) continue;
    const int a = std::max(first, top), b = std::min(last, bottom);
    // From the top of the first row to the bottom of the last, in the header viewport's
    // coordinates.
    const int y0 = h->sectionViewportPosition(a), y1 = h->sectionViewportPosition(b) + h->sectionSize(b);
    h->viewport()->update(0, y0, h->viewport()->width(), y1 - y0);
  }
  ScheduleGeometryUpdate();
}

void GridView::ScheduleGeometryUpdate() {
  // One request covers all that come before it is carried out, so a steady stream of changes gives
  // at most one layout per 100 ms.
  if (m_geometryPending) return;
  m_geometryPending = true;
  if (!isVisible()) return;  // done when the view is shown
  // Coalesced: a run writes rows faster than anyone reads the header's width.
  QTimer::singleShot(100, this, [this] {
    // showEvent may have done the layout in the meantime, in which case the flag is already down.
    if (!m_geometryPending) return;
    m_geometryPending = false;
    updateGeometries();
  });
}

void GridView::hideEvent(QHideEvent* event) {
  QTableView::hideEvent(event);
  // If this was the last shown view of the adaptor, cell changes are only noted from here on.
  if (m_adaptor && m_viewId) m_adaptor->SetViewShown(m_viewId, false);
}

void GridView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // Sends the changes noted while hidden. The base class has handled the event and the view counts
  // as visible, so dataChanged repaints.
  if (m_adaptor && m_viewId) m_adaptor->SetViewShown(m_viewId, true);
  if (m_geometryPending) {
    m_geometryPending = false;
    updateGeometries();
  }
}

// ---- frozen panes ---------------------------------------------------------------------------

int GridView::FrozenRows() const {
  const kit::GridViewState* state = ViewState();
  // Clamped to the model's rows, so 5 frozen rows in a grid of 3 give 3 and the loops over frozen
  // rows stay in range.
  return state ? std::clamp(state->FrozenRows(), 0, model() ? model()->rowCount() : 0) : 0;
}

int GridView::FrozenCols() const {
  const kit::GridViewState* state = ViewState();
  return state ? std::clamp(state->FrozenCols(), 0, model() ? model()->columnCount() : 0) : 0;
}

// Sums the main view's present section sizes, which already include the zoom, so the result is in
// screen pixels.
int GridView::FrozenHeight() const {
  int h = 0;
  for (int r = 0, n = FrozenRows(); r < n; ++r) h += rowHeight(r);
  return h;
}

int GridView::FrozenWidth() const {
  int w = 0;
  for (int c = 0, n = FrozenCols(); c < n; ++c) w += columnWidth(c);
  return w;
}

// Slot 0 is the pane of frozen rows, 1 that of frozen columns, and 2 the corner, which exists only
// when both are frozen. Unwanted panes are deleted, missing ones are built, and existing ones are
// kept.
void GridView::SyncFrozen() {
  const bool want[3] = {FrozenRows() > 0, FrozenCols() > 0, FrozenRows() > 0 && FrozenCols() > 0};
  for (int i = 0; i < 3; ++i) {
    if (!want[i] && m_overlays[size_t(i)]) {
      DeleteOverlay(m_overlays[size_t(i)]);
    } else if (want[i] && !m_overlays[size_t(i)] && m_adaptor) {
      auto* v = new GridPane(this);
      v->setObjectName(i == 0 ? QStringLiteral("FrozenRows") : i == 1 ? QStringLiteral("FrozenCols")
                                                                       : QStringLiteral("FrozenCorner"));
      v->setModel(m_adaptor);
      QItemSelectionModel* created = v->selectionModel();
      // The shared selection model makes a selection in one pane show in all of them; the one
      // setModel had just created is no longer needed.
      v->setSelectionModel(m_adaptor->SelectionModel());
      if (created && created != m_adaptor->SelectionModel()) created->deleteLater();
      auto* delegate = new GridCellDelegate(v);
      v->setItemDelegate(delegate);
      connect(delegate, &GridCellDelegate::buttonClicked, this, [this](const QModelIndex& index) {
        const kit::CellPos p = GridTableModel::CellOf(index);
        if (m_onButton) m_onButton(p.row, p.col);
        emit buttonClicked(p.row, p.col);
      });
      Configure(v);
      // Keyboard focus stays with the main view, so its keyPressEvent handles keys after a click
      // in a pane as well.
      v->setFocusPolicy(Qt::NoFocus);
      v->setFrameShape(QFrame::NoFrame);
      v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // The pane of frozen rows lies below the main view's column header and shows none of its
      // own. The other two start at the top edge and cover part of that header, so they need one.
      v->horizontalHeader()->setVisible(i != 0 && horizontalHeader()->isVisible());
      v->verticalHeader()->setVisible(verticalHeader()->isVisible());
      // Mouse and wheel events on the pane's cells then pass through eventFilter before the pane
      // sees them.
      v->viewport()->installEventFilter(this);
      WatchHeaders(v);
      // Each pane follows the main view along the one direction in which it is not frozen. The
      // corner is frozen both ways and follows nothing.
      if (i == 0) {
        m_connections.push_back(connect(horizontalScrollBar(), &QScrollBar::valueChanged,
                                        v->horizontalScrollBar(), &QScrollBar::setValue));
      } else if (i == 1) {
        m_connections.push_back(connect(verticalScrollBar(), &QScrollBar::valueChanged,
                                        v->verticalScrollBar(), &QScrollBar::setValue));
      }
      m_overlays[size_t(i)] = v;
      SyncParams(v);
      SyncSpans(v);
      SyncSizes(v);
      v->show();
    }
  }
  // Raised in slot order, so the corner ends up above the two panes it overlaps.
  for (QTableView* o : m_overlays)
    if (o) o->raise();
  LayoutOverlays();
}

void GridView::DeleteOverlay(QTableView*& slot) {
  // Deleting a pane sends events (hide, focus, leave) to its viewport, which this
  // view filters; the filter must no longer find the pane among the overlays.
  QTableView* pane = std::exchange(slot, nullptr);
  delete pane;
}

void GridView::LayoutOverlays() {
  // The corner exists only together with the other two, so testing those is enough.
  if (!m_overlays[0] && !m_overlays[1]) return;
  const QRect vp = viewport()->geometry();
  const int vw = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
  const int hh = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
  // Frozen lines taller or wider than the viewport are cut off at its edge.
  const int fh = std::min(FrozenHeight(), vp.height());
  const int fw = std::min(FrozenWidth(), vp.width());
  auto place = [&](QTableView* v, const QRect& r) {
    if (!v) return;
    // Header sizes are forced to those of the main view, so that cells in a pane line up with the
    // cells beneath.
    v->verticalHeader()->setFixedWidth(vw);
    v->horizontalHeader()->setFixedHeight(hh);
    v->setGeometry(r);
  };
  // With the viewport at (40, 20) sized 300 by 200, headers of 40 and 20, and frozen extents of 80
  // wide and 50 high, the rows pane is (0, 20, 340, 50), the columns pane (0, 0, 120, 220) and the
  // corner (0, 0, 120, 70).
  place(m_overlays[0], QRect(vp.left() - vw, vp.top(), vw + vp.width(), fh));
  place(m_overlays[1], QRect(vp.left() - vw, vp.top() - hh, vw + fw, hh + vp.height()));
  place(m_overlays[2], QRect(vp.left() - vw, vp.top() - hh, vw + fw, hh + fh));
  if (m_overlays[0]) {
    // The frozen direction is held at 0 and the other copied from the main view, since a change of
    // geometry can move a pane's scroll bars.
    m_overlays[0]->verticalScrollBar()->setValue(0);
    m_overlays[0]->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
  }
  if (m_overlays[1]) {
    m_overlays[1]->horizontalScrollBar()->setValue(0);
    m_overlays[1]->verticalScrollBar()->setValue(verticalScrollBar()->value());
  }
}

void GridView::updateGeometries() {
  // Must come before the base call, which reads the row header's size hint to set the margins; the
  // panes come after it, as they are placed by the resulting viewport.
  if (auto* rows = dynamic_cast<GridRowHeader*>(verticalHeader())) rows->Refresh();
  QTableView::updateGeometries();
  LayoutOverlays();
}

void GridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // A run writes one row per point, mostly outside the viewport: repaint only the
  // part of the changed block that is in view, not the whole viewport.
  if (!topLeft.isValid() || !bottomRight.isValid() || IsEditing() || !isVisible()) {
    // The base class gets the call for an invalid index and during editing, when the open editor
    // may need new data. A hidden view that is not editing does nothing, as showing it paints it
    // anew.
    if (isVisible() || IsEditing()) QTableView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  const QRect area = viewport()->rect();
  // rowAt gives -1 where there is no row, which happens below the last one; the range is then
  // widened to the end of the model.
  int first = rowAt(0), last = rowAt(area.height() - 1);
  if (first < 0) first = 0;
  if (last < 0) last = model()->rowCount() - 1;
  // Spans reach beyond their first row: keep whole blocks that touch a cover.
  const int top = std::max(topLeft.row(), first), bottom = std::min(bottomRight.row(), last);
  if (top <= bottom) {
    const int y0 = rowViewportPosition(top);
    const int y1 = rowViewportPosition(bottom) + rowHeight(bottom);
    // A covered block is drawn over several rows, so a strip of the changed rows could cut through
    // it; with covers present the whole viewport is repainted.
    if (Grid() && !Grid()->Covers().empty())
      viewport()->update();
    else
      viewport()->update(QRect(0, y0, area.width(), y1 - y0));
  }
  // Frozen cells may lie outside the scrolled range tested above, so the panes are repainted
  // regardless of it.
  for (QTableView* o : m_overlays)
    if (o) o->viewport()->update();
}

void GridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  LayoutOverlays();
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Remembered to undo the scrolling in a direction in which the target cell is frozen.
  const int v0 = verticalScrollBar()->value(), h0 = horizontalScrollBar()->value();
  QTableView::scrollTo(index, hint);
  if (!index.isValid()) return;
  const int fr = FrozenRows(), fc = FrozenCols();
  if (fr > 0) {
    // A frozen row is on screen already in its pane, so the main view should not move vertically
    // for it.
    if (index.row() < fr) {
      verticalScrollBar()->setValue(v0);
    } else {
      const QRect r = visualRect(index);
      const int h = FrozenHeight();
      // Qt regards a cell under the frozen pane as visible. The view scrolls back by the hidden
      // part: with 40 frozen pixels and the cell's top at 10, the value drops by 30.
      if (r.top() < h) verticalScrollBar()->setValue(verticalScrollBar()->value() - (h - r.top()));
    }
  }
  if (fc > 0) {
    if (index.column() < fc) {
      horizontalScrollBar()->setValue(h0);
    } else {
      const QRect r = visualRect(index);
      const int w = FrozenWidth();
      if (r.left() < w) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (w - r.left()));
    }
  }
}

// ---- input -------------------------------------------------------------------------------------

GridCellDelegate* GridView::DelegateOf(QTableView* view) const {
  // Gives null for a view with some other delegate. Callers use the result without a check, so the
  // main view and the panes must keep a GridCellDelegate.
  return qobject_cast<GridCellDelegate*>(view->itemDelegate());
}

// True means that the callback has used up the double click. False leaves it to Qt, which may open
// an editor. The signal goes out in both cases, though not for buttons or empty space.
bool GridView::HandleDoubleClick(QTableView* view, QMouseEvent* event) {
  const QModelIndex index = view->indexAt(event->position().toPoint());
  if (!index.isValid() || event->button() != Qt::LeftButton) return false;
  if (IsButtonControl(ControlAt(index))) return false;  // a second click of the button
  const kit::CellPos p = GridTableModel::CellOf(index);
  emit cellDoubleClicked(p.row, p.col);
  if (m_onDoubleClick && m_onDoubleClick(p.row, p.col)) {
    event->accept();
    return true;
  }
  return false;
}

// Sees the events of headers, corner button and panes before they do. Drag handling comes first
// and may consume the event; then the selection's origin is recorded, and last come the wheel,
// button and double-click rules of the panes.
bool GridView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (auto* w = qobject_cast<QWidget*>(watched)) {
    // Mouse events of a header arrive at its viewport, so the header is found as the watched
    // widget's parent.
    if (auto* h = qobject_cast<QHeaderView*>(w->parentWidget()); h && watched == h->viewport())
      if (HandleHeaderMove(h, event)) return true;
  }
  for (QTableView* o : m_overlays) {
    // While m_replaying is set the drag handlers are passed over, so the event reaches the pane's
    // normal handling.
    if (!o || watched != o->viewport() || m_replaying) continue;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (type == QEvent::MouseMove && me->buttons() == Qt::NoButton) UpdateHoverCursor(o, me->position().toPoint());
      if (HandleCellDrag(o, me) || HandleEdgeDrag(o, me)) return true;
    }
  }
  if (type == QEvent::MouseButtonPress && m_adaptor) {
    // How the selection starts decides what its ranges stand for.
    QWidget* w = qobject_cast<QWidget*>(watched);
    QWidget* owner = w ? w->parentWidget() : nullptr;
    // Recorded before the widget handles the press, because the selection it makes is pushed to
    // the grid at once and RangesOf reads the origin then.
    if (qobject_cast<QAbstractButton*>(watched))
      m_adaptor->SetSelectionOrigin(SelectionOrigin::Table);
    else if (auto* h = qobject_cast<QHeaderView*>(owner))
      m_adaptor->SetSelectionOrigin(h->orientation() == Qt::Horizontal ? SelectionOrigin::ColHeader
                                                                         : SelectionOrigin::RowHeader);
    else
      m_adaptor->SetSelectionOrigin(SelectionOrigin::Cells);
  }
  if (type == QEvent::MouseButtonRelease) {
    // The end of dragging a header's section edge: the new size goes into the grid.
    auto* w = qobject_cast<QWidget*>(watched);
    // Queued rather than called, so that the header finishes its own handling of the release
    // first. With nothing pending FlushSizes does nothing.
    if (w && qobject_cast<QHeaderView*>(w->parentWidget())) QTimer::singleShot(0, this, [this] { FlushSizes(); });
  }
  // The overlays' own cell area.
  for (QTableView* o : m_overlays) {
    if (!o || watched != o->viewport()) continue;
    switch (type) {
      case QEvent::Wheel:
        // A pane does not scroll by itself; the main view does, and the connected scroll bars
        // bring the pane along.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
      case QEvent::MouseButtonPress: {
        const QModelIndex index = o->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Marks the button as held down; the press goes on to the pane, which still selects the
        // cell.
        if (IsButtonControl(ControlAt(index))) DelegateOf(o)->SetPressed(index);
        break;
      }
      case QEvent::MouseButtonRelease:
        // Cleared wherever the release happens, so a button does not stay drawn as pressed after
        // the pointer has left it.
        DelegateOf(o)->SetPressed(QModelIndex());
        o->viewport()->update();
        break;
      case QEvent::MouseButtonDblClick:
        if (HandleDoubleClick(o, static_cast<QMouseEvent*>(event))) return true;
        break;
      default: break;
    }
  }
  return QTableView::eventFilter(watched, event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
  if (!m_replaying && (HandleCellDrag(this, event) || HandleEdgeDrag(this, event))) return;
  // Set before the base class changes the selection, for the same reason as in eventFilter.
  if (m_adaptor) m_adaptor->SetSelectionOrigin(SelectionOrigin::Cells);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && IsButtonControl(ControlAt(index)))
    DelegateOf(this)->SetPressed(index);
  QTableView::mousePressEvent(event);
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
  // The cursor shows what a press would do, so it is updated only while no button is held.
  if (event->buttons() == Qt::NoButton) UpdateHoverCursor(this, event->position().toPoint());
  if (HandleCellDrag(this, event) || HandleEdgeDrag(this, event)) return;
  QTableView::mouseMoveEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_replaying && (HandleCellDrag(this, event) || HandleEdgeDrag(this, event))) {
    viewport()->update();
    return;
  }
  QTableView::mouseReleaseEvent(event);
  // Cleared after the base class has passed the release on, so the delegate still knows the
  // pressed button while handling it.
  DelegateOf(this)->SetPressed(QModelIndex());
  viewport()->update();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The result is not used, so the double click is carried on whatever the drag handler did with
  // it.
  HandleCellDrag(this, event);
  if (HandleDoubleClick(this, event)) return;
  QTableView::mouseDoubleClickEvent(event);
}

bool GridView::event(QEvent* event) {
  // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press to this view,
  // instead of firing a menu shortcut with the same keys.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke == QKeySequence::Copy || ke == QKeySequence::Cut || ke == QKeySequence::Paste ||
        ke == QKeySequence::Undo || IsRedoKey(ke) ||
        (ke->key() == Qt::Key_Delete && ke->modifiers() == Qt::NoModifier)) {
      event->accept();
      return true;
    }
  }
  return QTableView::event(event);
}

void GridView::keyPressEvent(QKeyEvent* event) {
  kit::GridModel* g = Grid();
  // While an editor is open these keys belong to its text, so the grid commands are skipped.
  if (g && state() != QAbstractItemView::EditingState) {
    if (event == QKeySequence::Copy) {
      Copy();
      return;
    }
    if (event == QKeySequence::Cut) {
      Cut();
      return;
    }
    if (event == QKeySequence::Paste) {
      Paste();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
      kit::ClearSelectedCells(*ViewState());
      return;
    }
    if (event == QKeySequence::Undo || IsRedoKey(event)) {
      // The key is consumed in a read-only grid too, but nothing is undone or redone.
      if (!g->IsReadOnly()) event == QKeySequence::Undo ? g->Undo() : g->Redo();
      return;
    }
    // Escape is taken only when there is a drag to cancel; otherwise it goes on to Qt.
    if (event->key() == Qt::Key_Escape && (m_drag || m_move)) {
      m_drag.reset();
      m_move.reset();
      HideMarker();
      return;
    }
  }
  // A plain key starts a new selection of cells. With Shift the selection is extended, so one
  // begun on a row header goes on standing for whole rows.
  if (m_adaptor && !(event->modifiers() & Qt::ShiftModifier)) m_adaptor->SetSelectionOrigin(SelectionOrigin::Cells);
  QTableView::keyPressEvent(event);
}

// ---- clipboard -------------------------------------------------------------------------------

std::optional<kit::CellRange> GridView::ClipboardBlock() const {
  const kit::GridModel* g = Grid();
  if (!g) return std::nullopt;
  if (!ViewState()->Selection().empty()) {
    const kit::CellRange b = ViewState()->Selection().front().Block(g->RowCount(), g->ColCount(), 1, 1);
    const kit::CellRange clipped = kit::CellRange::Cells(std::max(b.top, 0), std::max(b.left, 0),
                                                         std::min(b.bottom, g->RowCount()),
                                                         std::min(b.right, g->ColCount()));
    // Tests the range before and after clipping, so an empty one or one that starts beyond the
    // grid yields no block.
    if (b.bottom >= b.top && b.right >= b.left && clipped.top <= g->RowCount() && clipped.left <= g->ColCount())
      return clipped;
    return std::nullopt;
  }
  if (const auto cur = ViewState()->CurrentCell(); cur && g->IsValidCell(cur->row, cur->col)) {
    // A cell inside a cover stands for the cover's top left cell.
    if (const auto cover = g->CoveringAt(cur->row, cur->col)) return kit::CellRange::Cell(cover->top, cover->left);
    return kit::CellRange::Cell(cur->row, cur->col);
  }
  return std::nullopt;
}

bool GridView::CanCopy() const { return ClipboardBlock().has_value(); }

bool GridView::CanCut() const {
  const kit::GridModel* g = Grid();
  return g && !g->IsReadOnly() && CanCopy();
}

bool GridView::CanPaste() const {
  const kit::GridModel* g = Grid();
  if (!g || g->IsReadOnly()) return false;
  // Paste needs a place to start, which is either a selection or a current cell.
  if (ViewState()->Selection().empty() && !ViewState()->CurrentCell()) return false;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime && mime->hasText();
}

bool GridView::Copy() {
  const kit::GridModel* g = Grid();
  const auto block = ClipboardBlock();
  if (!g || !block) return false;
  std::string text;
  kit::WriteGridText(*g, *block, text);
  QApplication::clipboard()->setText(QString::fromStdString(text));
  return true;
}

bool GridView::Cut() {
  kit::GridModel* g = Grid();
  const auto block = ClipboardBlock();
  if (!g || !block || g->IsReadOnly()) return false;
  // Cells are cleared only after the copy has succeeded, so a failed copy loses nothing. The block
  // is taken beforehand and stays the same for both steps.
  if (!Copy()) return false;
  return g->ClearRange(*block, false);
}

bool GridView::Paste() {
  kit::GridModel* g = Grid();
  if (!g || g->IsReadOnly()) return false;
  int top = 0, left = 0;
  if (!ViewState()->Selection().empty()) {
    const kit::CellRange b = ViewState()->Selection().front().Block(g->RowCount(), g->ColCount(), 1, 1);
    // Pasting starts at the top left of the first range but never in the headers: a selection
    // beginning at row 0 is pasted from row 1.
    top = std::max(b.top, 1);
    left = std::max(b.left, 1);
  } else if (const auto cur = ViewState()->CurrentCell()) {
    top = std::max(cur->row, 1);
    left = std::max(cur->col, 1);
  } else {
    return false;
  }
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return false;
  const std::string utf8 = text.toStdString();
  kit::PasteGridText(*g, utf8, top, left, true);
  // True says that there was text and a place for it, not how many cells took it.
  return true;
}

bool GridView::CommitEdit() {
  bool ok = DelegateOf(this)->CommitOpenEditor();
  // The commit stands before ok, so editors in the other panes are still committed after a
  // refusal.
  for (QTableView* o : m_overlays)
    if (o) ok = DelegateOf(o)->CommitOpenEditor() && ok;
  return ok;
}

bool GridView::IsEditing() const {
  // DelegateOf takes a non-const view; nothing is changed here.
  if (DelegateOf(const_cast<GridView*>(this))->HasOpenEditor()) return true;
  for (QTableView* o : m_overlays)
    if (o && DelegateOf(o)->HasOpenEditor()) return true;
  return false;
}

// ---- sizes and cells -----------------------------------------------------------------------------

std::optional<int> GridView::FitRowHeight(int row) const {
  // Gives the height in unscaled grid pixels, or nothing for a row outside the grid. The hint is
  // measured at the current zoom, so it is scaled back: 45 at 150 % gives (4500 + 75) / 150 = 30.
  const kit::GridModel* g = Grid();
  if (!g || row < 1 || row > g->RowCount()) return std::nullopt;
  const int hint = sizeHintForRow(row - 1);
  if (hint <= 0) return DefaultRowHeight();
  return std::max(2, (hint * 100 + Zoom() / 2) / std::max(1, Zoom()));
}

std::optional<int> GridView::FitColWidth(int col) const {
  const kit::GridModel* g = Grid();
  if (!g || col < 1 || col > g->ColCount()) return std::nullopt;
  // The header's text counts as well, so a narrow column still shows its title.
  int hint = std::max(sizeHintForColumn(col - 1), horizontalHeader()->sectionSizeHint(col - 1));
  if (hint <= 0) return DefaultColWidth();
  return std::max(2, (hint * 100 + Zoom() / 2) / std::max(1, Zoom()));
}

// Measures the texts of all rows of the column and returns the unscaled width that shows them
// without eliding, or 0 if there is no text. The header is not included.
int GridView::TextColWidth(int col) const {
  const kit::GridModel* g = Grid();
  if (!g || col < 1 || col > g->ColCount()) return 0;
  // The cell delegate's insets (3 pixels each side of a text, 1 around a button, the
  // box and 7 pixels before a check box's caption, 2 after it) and the grid line.
  QStyle* st = style();
  const int textMargin = 2 * 3 + 1;
  const int buttonMargin = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                                st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 1) + 1;
  const int boxMargin = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 7 + 2 + 1;
  int need = 0;
  for (int row = 1; row <= g->RowCount(); ++row) {
    // A text in a cover over several columns has more room than this column, so it must not widen
    // it. Covers within one column still count.
    const bool spans = std::any_of(g->Covers().begin(), g->Covers().end(), [&](const kit::CellRange& c) {
      return c.left != c.right && c.Contains(row, col);
    });
    if (spans) continue;
    const QModelIndex index = IndexOf(row, col);
    const auto control = static_cast<kit::CellControl>(index.data(kControlRole).toInt());
    if (control == kit::CellControl::ProgressBar) continue;
    // A caption takes the place of the cell's text, as for buttons and check boxes, so it is
    // measured first.
    QString text = index.data(kCaptionRole).toString();
    if (text.isEmpty()) text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    // Text is elided by its exact width: round up, and a pixel for the rounding of the
    // glyph positions.
    const QFontMetricsF fm(index.data(Qt::FontRole).value<QFont>());
    int w = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + 1;
    switch (control) {
      case kit::CellControl::PushButton: w += buttonMargin; break;
      case kit::CellControl::CheckBox:
      case kit::CellControl::CheckBox3D: w += boxMargin; break;
      default: w += textMargin; break;
    }
    need = std::max(need, w);
  }
  // Rounds up, unlike the fit methods, so that scaling again does not fall short: 101 pixels at
  // 150 % give 68, which SyncSizes turns into 102.
  return (need * 100 + Zoom() - 1) / std::max(1, Zoom());
}

QModelIndex GridView::IndexOf(int row, int col) const {
  // Expects one-based data cells; without an adaptor the index is invalid, and CellRect then
  // returns an empty rectangle.
  return m_adaptor ? m_adaptor->IndexOf(row, col) : QModelIndex();
}

// In the main viewport's coordinates, so a cell scrolled out of view lies outside the viewport's
// rectangle.
QRect GridView::CellRect(int row, int col) const { return visualRect(IndexOf(row, col)); }

}  // namespace kitui
