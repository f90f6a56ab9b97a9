// The grid kit's view: cell controls and their hook, covered cells, selection,
// clipboard, zoom, frozen panes, splitter panes, printing.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/ui/GridCellDelegate.h"
#include "kit/ui/GridPrinter.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridView.h"
#include "GridViewShow.h"

using kit::CellRange;
using kit::CellStyle;

class GridViewTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonAndCheckBoxCellsReachTheHook();
  void doubleClickHookCanTakeTheClick();
  void coveredCellsDrawAsOne();
  void editsGoThroughTheGridAndRespectReadOnly();
  void selectionFollowsBothWays();
  void clipboardCarriesTabSeparatedText();
  void zoomScalesRowsColumnsAndFonts();
  void frozenRowsStayInView();
  void aPaneLeavesTheViewBeforeItIsDeleted_data();
  void aPaneLeavesTheViewBeforeItIsDeleted();
  void splitterPanesShareOneGrid();
  void aRunNotifiesOncePerRow();
  void progressCaptionFormatsOnlyNumbers();
  void printingPaginatesAndPreviewOpens();
};

void GridViewTest::buttonAndCheckBoxCellsReachTheHook() {
  kit::GridModel g;
  Fill(g, 6, 4);
  g.SetCellStyle(2, 3, CellStyle().SetControl(kit::CellControl::PushButton).SetCaption("RUN"));
  g.SetCellStyle(3, 3, CellStyle().SetControl(kit::CellControl::CheckBox3D).SetCaption("Write Fields"));
  g.SetCellText(3, 3, "0");
  g.SetCellStyle(4, 3, CellStyle().SetControl(kit::CellControl::CheckBox).SetReadOnly(true));
  g.SetCellText(4, 3, "0");
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 500, 300));
  kit::GridViewState& state = *v.ViewState();
  std::vector<std::pair<int, int>> hooked;
  v.SetButtonHandler([&](int r, int c) { hooked.emplace_back(r, c); });
  QSignalSpy spy(&v, &kitui::GridView::buttonClicked);

  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 2, 3));
  QCOMPARE(hooked.size(), size_t(1));
  QCOMPARE(hooked[0], std::make_pair(2, 3));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toInt(), 2);
  QVERIFY(!v.IsEditing());  // a button is no text field
  QCOMPARE(g.GetCellText(2, 3), std::string("2,3"));

  // A check box toggles first, then reports the click.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 3, 3));
  QCOMPARE(g.GetCellText(3, 3), std::string("1"));
  QCOMPARE(hooked.back(), std::make_pair(3, 3));
  // The space key clicks the current cell's control.
  state.SetCurrentCell(kit::CellPos{3, 3});
  v.setFocus();
  QTest::keyClick(&v, Qt::Key_Space);
  QCOMPARE(g.GetCellText(3, 3), std::string("0"));
  QCOMPARE(hooked.size(), size_t(3));
  // A locked check box neither toggles nor reports.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 4, 3));
  QCOMPARE(g.GetCellText(4, 3), std::string("0"));
  QCOMPARE(hooked.size(), size_t(3));
  // A click on a text cell is no button click.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 5, 1));
  QCOMPARE(hooked.size(), size_t(3));
}

void GridViewTest::doubleClickHookCanTakeTheClick() {
  kit::GridModel g;
  Fill(g, 5, 3);
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 400, 300));
  std::vector<std::pair<int, int>> got;
  v.SetDoubleClickHandler([&](int r, int c) {
    got.emplace_back(r, c);
    return r == 4;  // row 4 is taken by the hook
  });
  // A double-click as the window system delivers it: a click, then the second press.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 4, 2));
  QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, Center(v, 4, 2));
  QCOMPARE(got.size(), size_t(1));
  QCOMPARE(got[0], std::make_pair(4, 2));
  QVERIFY(!v.IsEditing());
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 2, 2));
  QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, Center(v, 2, 2));
  QCOMPARE(got.size(), size_t(2));
  QVERIFY(v.IsEditing());  // not taken: edits in place
  QVERIFY(v.CommitEdit());
}

void GridViewTest::coveredCellsDrawAsOne() {
  kit::GridModel g;
  Fill(g, 8, 6);
  kit::GridProperties props = g.Properties();
  props.gridLineColor = 0xFF0000;  // red lines, easy to find
  g.SetProperties(props);
  g.SetCellText(2, 2, "");
  g.SetCoveredCells(CellRange::Cells(2, 2, 4, 4));
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 700, 400));
  QCOMPARE(v.rowSpan(1, 1), 3);
  QCOMPARE(v.columnSpan(1, 1), 3);
  const QRect block = v.CellRect(2, 2);
  QCOMPARE(block, v.CellRect(2, 2).united(v.CellRect(4, 4)));
  QCOMPARE(v.CellRect(3, 3), block);  // a covered cell is the covering block

  auto redInside = [&](const QRect& r) {
    const QImage img = v.viewport()->grab().toImage();
    int red = 0;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
      for (int x = r.left() + 2; x < r.right() - 1; ++x)
        if (img.pixelColor(x, y) == QColor(255, 0, 0)) ++red;
    return red;
  };
  QCOMPARE(redInside(block), 0);  // no grid line crosses the covered block
  // The same area without the cover shows the inner lines.
  QVERIFY(g.RemoveCovering(2, 2));
  QCOMPARE(v.rowSpan(1, 1), 1);
  QVERIFY(redInside(block) > 0);
}

void GridViewTest::editsGoThroughTheGridAndRespectReadOnly() {
  kit::GridModel g(true);  // with formulas
  Fill(g, 4, 3);
  g.SetCellText(1, 1, "2");
  g.SetCellText(1, 2, "=A1*3");
  kitui::GridTableModel m(&g);
  QVERIFY(m.setData(m.IndexOf(1, 1), QStringLiteral("5")));
  QCOMPARE(g.GetCellText(1, 2), std::string("15"));  // recalculated
  QCOMPARE(m.data(m.IndexOf(1, 2), Qt::EditRole).toString(), QStringLiteral("=A1*3"));
  QVERIFY(m.flags(m.IndexOf(1, 1)) & Qt::ItemIsEditable);
  g.SetCellStyle(2, 1, CellStyle().SetReadOnly(true));
  QVERIFY(!(m.flags(m.IndexOf(2, 1)) & Qt::ItemIsEditable));
  QVERIFY(!m.setData(m.IndexOf(2, 1), QStringLiteral("x")));
  g.SetReadOnly(true);
  QVERIFY(!(m.flags(m.IndexOf(1, 1)) & Qt::ItemIsEditable));
  QVERIFY(!m.setData(m.IndexOf(1, 1), QStringLiteral("7")));
  QCOMPARE(g.GetCellText(1, 1), std::string("5"));
  // Headers: the grid's texts, or letters and numbers.
  g.SetCellText(0, 2, "SumR");
  QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
  QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("SumR"));
  QCOMPARE(m.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
}

void GridViewTest::selectionFollowsBothWays() {
  kit::GridModel g;
  Fill(g, 10, 5);
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 600, 400));
  kit::GridViewState& state = *v.ViewState();
  // A click moves the current cell and selects no range.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, Center(v, 3, 2));
  QCOMPARE(state.CurrentCell(), std::optional<kit::CellPos>(kit::CellPos{3, 2}));
  QVERIFY(state.Selection().empty());
  // A drag over cells selects a block.
  QTest::mousePress(v.viewport(), Qt::LeftButton, {}, Center(v, 2, 1));
  QTest::mouseMove(v.viewport(), Center(v, 4, 3));
  QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, Center(v, 4, 3));
  QCOMPARE(state.Selection().size(), size_t(1));
  QCOMPARE(state.Selection()[0], CellRange::Cells(2, 1, 4, 3));
  // A row header selects whole rows, a column header whole columns.
  const int y = v.verticalHeader()->sectionViewportPosition(4) + v.rowHeight(4) / 2;
  QTest::mouseClick(v.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, y));
  QCOMPARE(state.Selection().size(), size_t(1));
  QCOMPARE(state.Selection()[0], CellRange::Rows(5, 5));
  const int x = v.horizontalHeader()->sectionViewportPosition(1) + v.columnWidth(1) / 2;
  QTest::mouseClick(v.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  QCOMPARE(state.Selection()[0], CellRange::Cols(2, 2));
  QCOMPARE(state.GetSelectedColumns(), std::vector<int>{2});
  v.selectAll();
  QCOMPARE(state.Selection()[0], CellRange::Table());
  // The grid's selection reaches the view.
  state.SetSelection({CellRange::Cells(6, 2, 7, 3), CellRange::Cells(9, 5, 9, 5)});
  QVERIFY(v.selectionModel()->isSelected(v.IndexOf(7, 3)));
  QVERIFY(v.selectionModel()->isSelected(v.IndexOf(9, 5)));
  QVERIFY(!v.selectionModel()->isSelected(v.IndexOf(5, 2)));
  QCOMPARE(state.Selection().size(), size_t(2));  // read back unchanged
  state.SetCurrentCell(kit::CellPos{8, 4});
  QCOMPARE(v.currentIndex(), v.IndexOf(8, 4));
  // A structure change leaves both sides empty and in step.
  kit::InsertRowAtSelection(state);
  QVERIFY(state.Selection().empty());
  QVERIFY(!v.selectionModel()->hasSelection());
}

void GridViewTest::clipboardCarriesTabSeparatedText() {
  kit::GridModel g;
  Fill(g, 6, 4);
  kitui::GridView v;
  v.SetGrid(&g);
  kit::GridViewState& state = *v.ViewState();
  QVERIFY(!v.CanCopy());  // neither selection nor current cell
  state.SetSelection({CellRange::Cells(2, 2, 3, 3)});
  QVERIFY(v.Copy());
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2,2\t2,3\r\n3,2\t3,3\r\n"));
  state.SetSelection({});
  state.SetCurrentCell(kit::CellPos{5, 3});
  QVERIFY(v.CanPaste());
  QVERIFY(v.Paste());
  QCOMPARE(g.GetCellText(5, 3), std::string("2,2"));
  QCOMPARE(g.GetCellText(6, 4), std::string("3,3"));
  QCOMPARE(g.RowCount(), 6);
  // Pasting past the end grows the grid.
  state.SetCurrentCell(kit::CellPos{6, 4});
  QVERIFY(v.Paste());
  QCOMPARE(g.RowCount(), 7);
  QCOMPARE(g.ColCount(), 5);
  // Cut copies, then empties the cells.
  state.SetCurrentCell(kit::CellPos{1, 1});
  QVERIFY(v.Cut());
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1,1"));
  QCOMPARE(g.GetCellText(1, 1), std::string());
  // A read-only grid can copy but not cut or paste.
  g.SetReadOnly(true);
  QVERIFY(v.CanCopy());
  QVERIFY(!v.CanCut());
  QVERIFY(!v.CanPaste());
  QVERIFY(!v.Paste());
}

void GridViewTest::zoomScalesRowsColumnsAndFonts() {
  kit::GridModel g;
  Fill(g, 20, 5);
  g.SetRowHeight(3, 40);
  kitui::GridView v;
  v.SetGrid(&g);
  kit::GridViewState& state = *v.ViewState();
  v.resize(600, 400);
  v.show();
  const int h = v.DefaultRowHeight(), w = v.DefaultColWidth();
  QCOMPARE(v.rowHeight(0), h);
  QCOMPARE(v.rowHeight(2), 40);
  QCOMPARE(v.columnWidth(0), w);
  const double points = v.Adaptor()->data(v.IndexOf(1, 1), Qt::FontRole).value<QFont>().pointSizeF();
  for (int i = 0; i < 3; ++i) kit::ZoomIn(state);  // 110, 121, 133
  QCOMPARE(state.Zoom(), 133);
  QCOMPARE(v.rowHeight(0), (h * 133 + 50) / 100);
  QCOMPARE(v.rowHeight(2), (40 * 133 + 50) / 100);
  QCOMPARE(v.columnWidth(4), (w * 133 + 50) / 100);
  QCOMPARE(v.Adaptor()->data(v.IndexOf(1, 1), Qt::FontRole).value<QFont>().pointSizeF(), points * 1.33);
  kit::Unzoom(state);
  QCOMPARE(v.rowHeight(2), 40);
  // A row the user drags goes into the grid at 100 %.
  kit::ZoomIn(state);
  v.verticalHeader()->resizeSection(5, 55);
  QTest::qWait(20);
  QCOMPARE(g.RowHeight(6), 50);
}

void GridViewTest::frozenRowsStayInView() {
  kit::GridModel g;
  Fill(g, 200, 30);
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 600, 400));
  kit::GridViewState& state = *v.ViewState();
  QVERIFY(!v.FrozenRowsPane());
  state.SetCurrentCell(kit::CellPos{2, 1});
  QVERIFY(kit::FreezeRows(state));
  QCOMPARE(state.FrozenRows(), 2);
  QTableView* rows = v.FrozenRowsPane();
  QVERIFY(rows && rows->isVisible());
  QCOMPARE(rows->viewport()->height(), v.rowHeight(0) + v.rowHeight(1));
  v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum() / 2);
  QCOMPARE(rows->indexAt(QPoint(5, 2)).row(), 0);  // still the first row
  // Moving to a row below the frozen ones keeps it out from under them.
  v.scrollTo(v.IndexOf(150, 1));
  QVERIFY(v.CellRect(150, 1).top() >= rows->viewport()->height());
  v.scrollTo(v.IndexOf(3, 1));
  QCOMPARE(v.CellRect(3, 1).top(), rows->viewport()->height());
  // Columns as well, and the corner where both meet.
  state.SetCurrentCell(kit::CellPos{2, 3});
  QVERIFY(kit::FreezeCols(state));
  QVERIFY(v.FrozenColsPane() && v.FrozenCornerPane());
  v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum());
  QCOMPARE(v.FrozenColsPane()->indexAt(QPoint(2, 300)).column(), 0);
  // A click in a frozen pane selects in the shared grid.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(v.IndexOf(2, 20)).center());
  QCOMPARE(state.CurrentCell()->row, 2);
  kit::UnfreezeRows(state);
  kit::UnfreezeCols(state);
  QVERIFY(!v.FrozenRowsPane() && !v.FrozenColsPane() && !v.FrozenCornerPane());
}

void GridViewTest::aPaneLeavesTheViewBeforeItIsDeleted_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("cols");
  QTest::addColumn<QString>("change");
  QTest::addColumn<int>("panesDeleted");
  QTest::newRow("unfreeze rows") << 2 << 0 << "rows" << 1;
  QTest::newRow("unfreeze columns") << 0 << 3 << "cols" << 1;
  QTest::newRow("the corner goes with the rows") << 2 << 3 << "rows" << 2;
  QTest::newRow("another grid") << 2 << 3 << "grid" << 3;
}

// While a frozen pane is being deleted, events still reach the view's filter, which
// looks the pane up among its overlays: the pane must be gone from them by then.
void GridViewTest::aPaneLeavesTheViewBeforeItIsDeleted() {
  QFETCH(int, rows);
  QFETCH(int, cols);
  QFETCH(QString, change);
  QFETCH(int, panesDeleted);
  kit::GridModel g, other;
  Fill(g, 60, 12);
  Fill(other, 5, 5);
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 600, 400));
  kit::GridViewState& state = *v.ViewState();
  state.SetFrozenRows(rows);
  state.SetFrozenCols(cols);
  int deleted = 0;
  QStringList stillListed;
  for (QTableView* pane : {v.FrozenRowsPane(), v.FrozenColsPane(), v.FrozenCornerPane()}) {
    if (!pane) continue;
    const QString name = pane->objectName();
    connect(pane, &QObject::destroyed, this, [&v, &deleted, &stillListed, pane, name] {
      ++deleted;
      for (QTableView* p : {v.FrozenRowsPane(), v.FrozenColsPane(), v.FrozenCornerPane()})
        if (p == pane) stillListed << name;
    });
  }
  if (change == QLatin1String("rows"))
    state.SetFrozenRows(0);
  else if (change == QLatin1String("cols"))
    state.SetFrozenCols(0);
  else
    v.SetGrid(&other);
  QCOMPARE(deleted, panesDeleted);
  QCOMPARE(stillListed, QStringList());
  v.SetGrid(nullptr);
}

void GridViewTest::splitterPanesShareOneGrid() {
  kit::GridModel g;
  Fill(g, 300, 20);
  kitui::GridSplitter s;
  s.SetGrid(&g);
  s.resize(800, 600);
  s.show();
  QVERIFY(QTest::qWaitForWindowExposed(&s));
  QVERIFY(s.Pane(0, 0)->isVisible());
  QCOMPARE(s.Pane(1, 1)->width(), 0);  // one pane until the user splits
  s.Split(300, 250);
  QVERIFY(s.Pane(1, 1)->width() > 0 && s.Pane(1, 1)->height() > 0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(s.Pane(r, c)->Grid(), &g);
      QCOMPARE(s.Pane(r, c)->selectionModel(), s.Pane(0, 0)->selectionModel());
    }
  s.Pane(0, 0)->ViewState()->SetCurrentCell(kit::CellPos{4, 5});
  QCOMPARE(s.Pane(1, 1)->currentIndex(), s.Pane(1, 1)->IndexOf(4, 5));
  // Panes of a row scroll together vertically, of a column horizontally.
  s.Pane(0, 0)->verticalScrollBar()->setValue(500);
  QCOMPARE(s.Pane(0, 1)->verticalScrollBar()->value(), 500);
  QVERIFY(s.Pane(1, 0)->verticalScrollBar()->value() != 500);
  s.Pane(1, 1)->horizontalScrollBar()->setValue(100);
  QCOMPARE(s.Pane(0, 1)->horizontalScrollBar()->value(), 100);
  // Every pane reaches the hook; the active pane follows the focus.
  std::vector<std::pair<int, int>> hooked;
  s.SetButtonHandler([&](int r, int c) { hooked.emplace_back(r, c); });
  g.SetCellStyle(1, 1, CellStyle().SetControl(kit::CellControl::PushButton).SetCaption("Go"));
  s.Pane(1, 1)->verticalScrollBar()->setValue(0);
  s.Pane(1, 1)->horizontalScrollBar()->setValue(0);
  QTest::mouseClick(s.Pane(1, 1)->viewport(), Qt::LeftButton, {}, s.Pane(1, 1)->CellRect(1, 1).center());
  QCOMPARE(hooked.size(), size_t(1));
  s.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&s));
  s.Pane(0, 1)->setFocus();
  QTRY_COMPARE(s.ActivePane(), s.Pane(0, 1));
}

void GridViewTest::aRunNotifiesOncePerRow() {
  kit::GridModel g;
  kitui::GridView v;
  v.SetGrid(&g);
  v.resize(400, 300);
  v.show();
  QSignalSpy inserted(v.Adaptor(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(v.Adaptor(), &QAbstractItemModel::dataChanged);
  g.EnableUndo(false);
  g.SetColCount(50);
  g.SetRowCount(1000);
  QCOMPARE(inserted.count(), 1);
  auto writeRows = [&](int first, int last, const char* text) {
    for (int r = first; r <= last; ++r) {
      kit::GridBatch batch(g);
      for (int c = 0; c <= 50; ++c) g.SetCellText(r, c, text);
    }
  };
  writeRows(1, 1000, "0.5");
  QCOMPARE(changed.count(), 1000);
  QCOMPARE(v.model()->rowCount(), 1000);
  QCOMPARE(v.model()->data(v.IndexOf(1000, 50)).toString(), QStringLiteral("0.5"));
  // Behind another tab the view is only told once, when it is shown again.
  v.hide();
  changed.clear();
  writeRows(1, 500, "NAN");
  QCOMPARE(changed.count(), 0);
  v.show();
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.at(0).at(0).toModelIndex(), v.IndexOf(1, 1));
  QCOMPARE(changed.at(0).at(1).toModelIndex(), v.IndexOf(1000, 50));
  QCOMPARE(v.model()->data(v.IndexOf(500, 50)).toString(), QStringLiteral("NAN"));
  // Wider row headers widen the header column (after the view's coalesced layout).
  const int narrow = v.verticalHeader()->width();
  g.SetCellText(2, 0, " 1234567.125000 ");
  QTRY_VERIFY(v.verticalHeader()->width() > narrow + 20);
}

void GridViewTest::progressCaptionFormatsOnlyNumbers() {
  const struct {
    const char* fmt;
    double value;
    const char* text;
  } cases[] = {
      {"%ld %%", 42.7, "42 %"},     {"%5.1f", 3.14159, "  3.1"}, {"%d of 100", -3, "-3 of 100"},
      {"%s", 1, "%s"},              {"%n%d", 7, "%n7"},          {"%d %d", 5, "5 %d"},
      {"%999d", 1, "%999d"},        {"", 50, ""},                {"done", 1, "done"},
      {"%", 1, "%"},                {"%.3e", 1234.5, "1.234e+03"}, {"%ld %%", 1e300, "9000000000000000000 %"},
  };
  for (const auto& c : cases)
    QCOMPARE(kitui::FormatProgressCaption(QString::fromLatin1(c.fmt), c.value), QString::fromLatin1(c.text));
}

void GridViewTest::printingPaginatesAndPreviewOpens() {
  kit::GridModel g;
  Fill(g, 100, 12);
  kitui::GridPrinter printer(g, QApplication::font(), 20, 80);
  // 100 rows of 20 px at 96 dpi on a page 600 px high: 30 rows a page; 12 columns
  // of 80 px on 500 px: 6 a page. Pages run down first.
  const auto pages = printer.Paginate(CellRange::Cells(1, 1, 100, 12), 500, 600, 96);
  QCOMPARE(pages.size(), size_t(8));
  QCOMPARE(pages[0].top, 1);
  QCOMPARE(pages[0].bottom, 30);
  QCOMPARE(pages[0].right, 6);
  QCOMPARE(pages[3].top, 91);
  QCOMPARE(pages[3].bottom, 100);
  QCOMPARE(pages[4].left, 7);
  // At 192 dpi the same page holds half as much.
  QCOMPARE(printer.Paginate(CellRange::Cells(1, 1, 30, 6), 500, 600, 192).size(), size_t(4));

  kitui::GridView v;
  v.SetGrid(&g);
  QTemporaryDir dir;
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(dir.filePath(QStringLiteral("grid.pdf")));
  QVERIFY(kitui::PrintGrid(&v, pdf));
  QVERIFY(QFileInfo(dir.filePath(QStringLiteral("grid.pdf"))).size() > 1000);

  int painted = 0;
  QPrinter preview(QPrinter::HighResolution);
  const int result = kitui::ShowGridPrintPreview(&v, preview, nullptr, [&](QPrintPreviewDialog& d) {
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, [&] { ++painted; });
    QTimer::singleShot(200, &d, [&d] { d.reject(); });
  });
  QCOMPARE(result, int(QDialog::Rejected));
  QVERIFY(painted >= 1);
}

QTEST_MAIN(GridViewTest)
#include "grid_view_test.moc"
