// The grid view's mouse gestures as a spreadsheet user expects them: a press inside
// the selection selects, the block moves only when dragged by its border, a drop over
// cells that hold something asks first and one onto covered cells is refused, and a
// drop lands in the pane under the pointer.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QWindow>

#include <optional>
#include <string>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridView.h"

using kit::CellRange;

namespace {

// rows x cols data cells holding "r,c".
void Fill(kit::GridModel& g, int rows, int cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r) + "," + std::to_string(c));
}

kit::CellPos Cell(const QString& name) {
  const auto range = kit::ParseRangeText(name.toStdString());
  return range ? kit::CellPos{range->top, range->left} : kit::CellPos{0, 0};
}

QString Name(std::optional<kit::CellPos> cell) {
  return cell ? QString::fromStdString(kit::RangeText(CellRange::Cell(cell->row, cell->col))) : QStringLiteral("-");
}

QString Selection(const kit::GridViewState& state) {
  QStringList parts;
  for (const CellRange& r : state.Selection()) parts << QString::fromStdString(kit::RangeText(r));
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(';'));
}

// A press, moves with the left button held and a release: from a point of one widget
// to a point given in global coordinates (the events go to the widget pressed, as
// the mouse grab sends them).
void Drag(QWidget* w, QPoint from, QPoint toGlobal, Qt::KeyboardModifiers release = {}) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  const QPoint to = w->mapFromGlobal(toGlobal);
  for (int i = 1; i <= 4; ++i) {
    const QPoint at = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, release, to);
}

void Hover(QWidget* w, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(w, &move);
}

// A double-click given to the window, which makes of it the events the widgets get
// (press, release, the second press as a double-click, release), as from the mouse.
void DoubleClick(QWidget* w, QPoint at) {
  QWindow* window = w->window()->windowHandle();
  QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(w->mapToGlobal(at)));
}

QPoint Center(kitui::GridView& v, const QString& cell) {
  const kit::CellPos p = Cell(cell);
  return v.CellRect(p.row, p.col).center();
}

// A point on the left border of a cell (one pixel inside it).
QPoint LeftBorder(kitui::GridView& v, const QString& cell) {
  const kit::CellPos p = Cell(cell);
  const QRect r = v.CellRect(p.row, p.col);
  return QPoint(r.left() + 1, r.center().y());
}

}  // namespace

class GridViewDragTest : public QObject {
  Q_OBJECT

 private slots:
  void gestures_data();
  void gestures();
  void aDropLandsInThePaneUnderThePointer_data();
  void aDropLandsInThePaneUnderThePointer();
  void theDropLineOfARowMoveSpansTheVisibleWidth_data();
  void theDropLineOfARowMoveSpansTheVisibleWidth();
};

void GridViewDragTest::gestures_data() {
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("checks");
  // Steps (";"): "none" selects nothing and leaves no current cell, "sel R" selects, "cover R" covers cells, "click C", "shift-click C",
  // "dclick C", "drag C D" (centre to centre), "bdrag C D" (from C's left border to
  // D's centre), "bclick C" (a click on C's left border), "hover C" / "bhover C" (the
  // pointer over C's centre / left border), "keys K..." typed into the focused
  // widget, "answer yes|no" for the next question. Checks: "sel" and "cur" (the
  // view state's), "qcur" (the cell Qt draws as current), "cursor" (the pointer's
  // shape over the cells), "asked" (questions shown), "covers", and cell texts.
  QTest::newRow("a press inside the selection selects")
      << "sel B2:C4; drag C3 C5" << "sel=C3:C5 B2=2,2 C5=5,3 asked=0";
  QTest::newRow("the border moves the block")
      << "sel B2:C4; bdrag B3 D5" << "sel=D4:E6 cur=D4 D4=2,2 E6=4,3 B2= asked=1";
  QTest::newRow("a click on the border is a click")
      << "sel B2:C4; bclick B3" << "sel=- cur=B3 qcur=B3 B3=3,2";
  QTest::newRow("a double-click inside the block edits its cell")
      << "sel B2:C4; dclick C3; keys End Q Enter" << "C3=3,3Q B2=2,2";
  QTest::newRow("a click inside the block makes its cell current")
      << "sel B2:C4; click C3" << "sel=- cur=C3 qcur=C3";
  QTest::newRow("SHIFT+click extends from the cell clicked inside the block")
      << "click C2; shift-click D4; click D4; shift-click E6" << "sel=D4:E6";
  QTest::newRow("SHIFT+arrow extends from the cell clicked inside the block")
      << "click C2; shift-click D4; click D3; keys Shift+Down" << "sel=D3:D4 cur=D4";
  QTest::newRow("the border shows the move cursor")
      << "sel B2:C4; bhover B3" << "cursor=move";
  QTest::newRow("with nothing selected nor current the cursor stays")
      << "none; hover C3; bhover C3" << "cursor=arrow sel=- cur=-";
  QTest::newRow("inside the block the cursor stays")
      << "sel B2:C4; hover C3" << "cursor=arrow";
  QTest::newRow("a drop over data asks, Yes replaces")
      << "sel B2:B3; answer yes; bdrag B2 D2" << "asked=1 D2=2,2 D3=3,2 B2= sel=D2:D3";
  QTest::newRow("a drop over data asks, No leaves everything")
      << "sel B2:B3; answer no; bdrag B2 D2" << "asked=1 D2=2,4 B2=2,2 B3=3,2 sel=B2:B3";
  QTest::newRow("a drop onto empty cells does not ask")
      << "sel B2:B3; bdrag B2 H2" << "asked=0 H2=2,2 H3=3,2 B2=";
  QTest::newRow("a drop onto covered cells is refused")
      << "cover D5:E6; sel B2:C3; bdrag B2 D5" << "asked=0 D5=5,4 E5=5,5 E6=6,5 B2=2,2 covers=D5:E6";
  QTest::newRow("a covered block takes its cover along")
      << "cover D5:E6; sel C5:E6; answer yes; bdrag C5 C2" << "covers=D2:E3 D2=5,4 C5= asked=1";
  QTest::newRow("a clicked cover moves by its border")
      << "cover D5:E6; click D5; bdrag D5 B2" << "covers=B2:C3 B2=5,4 D5= asked=1";
}

void GridViewDragTest::gestures() {
  QFETCH(QString, steps);
  QFETCH(QString, checks);
  kit::RecordingServices services;
  kit::GridModel g;
  Fill(g, 12, 7);
  g.SetColCount(8);  // column H stays empty
  kitui::GridView v;
  v.SetGrid(&g);
  v.resize(900, 500);
  v.show();
  v.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&v));
  kit::GridViewState& state = *v.ViewState();
  QWidget* cells = v.viewport();
  for (QString step : steps.split(QLatin1Char(';'))) {
    const QStringList w = step.trimmed().split(QLatin1Char(' '));
    const QString& what = w[0];
    if (what == "none") {
      state.ClearSelection();
      state.SetCurrentCell(std::nullopt);
    } else if (what == "sel") {
      state.SetSelection({*kit::ParseRangeText(w[1].toStdString())});
    } else if (what == "cover") {
      g.SetCoveredCells(*kit::ParseRangeText(w[1].toStdString()));
      g.ClearUndo();
    } else if (what == "click") {
      QTest::mouseClick(cells, Qt::LeftButton, {}, Center(v, w[1]));
    } else if (what == "shift-click") {
      QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, Center(v, w[1]));
    } else if (what == "dclick") {
      DoubleClick(cells, Center(v, w[1]));
    } else if (what == "drag") {
      Drag(cells, Center(v, w[1]), cells->mapToGlobal(Center(v, w[2])));
    } else if (what == "bdrag") {
      Drag(cells, LeftBorder(v, w[1]), cells->mapToGlobal(Center(v, w[2])));
    } else if (what == "bclick") {
      QTest::mouseClick(cells, Qt::LeftButton, {}, LeftBorder(v, w[1]));
    } else if (what == "hover") {
      Hover(cells, Center(v, w[1]));
    } else if (what == "bhover") {
      Hover(cells, LeftBorder(v, w[1]));
    } else if (what == "keys") {
      for (const QString& key : w.mid(1)) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &v;
        if (key.size() == 1) {
          QTest::keyClicks(focus, key);
          continue;
        }
        const QKeySequence seq(key);
        QTest::keyClick(focus, Qt::Key(seq[0].key()), seq[0].keyboardModifiers());
      }
      QApplication::processEvents();  // the editor commits through a queued call
    } else if (what == "answer") {
      services.AnswerNext(w[1] == "yes" ? kit::IDYES : kit::IDNO);
    } else {
      QFAIL(qPrintable("unknown step " + step));
    }
  }
  for (const QString& check : checks.split(QLatin1Char(' '))) {
    const qsizetype eq = check.indexOf(QLatin1Char('='));
    const QString key = check.left(eq), want = check.mid(eq + 1);
    QString got;
    if (key == "sel") {
      got = Selection(state);
    } else if (key == "cur") {
      got = Name(state.CurrentCell());
    } else if (key == "qcur") {
      const QModelIndex current = v.currentIndex();
      got = current.isValid() ? Name(kitui::GridTableModel::CellOf(current)) : QStringLiteral("-");
    } else if (key == "cursor") {
      const bool own = cells->testAttribute(Qt::WA_SetCursor);
      got = own && cells->cursor().shape() == Qt::SizeAllCursor ? "move" : own ? "other" : "arrow";
    } else if (key == "asked") {
      got = QString::number(services.messages.size());
      if (!services.messages.empty())
        QCOMPARE(QString::fromStdString(services.messages[0].text),
                 QStringLiteral("There is already data here. Do you want to replace it?"));
    } else if (key == "covers") {
      QStringList parts;
      for (const CellRange& c : g.Covers()) parts << QString::fromStdString(kit::RangeText(c));
      got = parts.join(QLatin1Char(','));
    } else {
      const kit::CellPos p = Cell(key);
      got = QString::fromStdString(g.GetCellText(p.row, p.col));
    }
    QVERIFY2(got == want, qPrintable(key + ": got \"" + got + "\", want \"" + want + "\""));
  }
}

void GridViewDragTest::aDropLandsInThePaneUnderThePointer_data() {
  QTest::addColumn<bool>("header");
  QTest::addColumn<QString>("expected");
  // B2:B3 dragged from the top pane by its border (or rows 2..3 by their header) to
  // row 25 of the bottom pane, which shows rows 20 and on.
  QTest::newRow("cells") << false << "B25=2,2 B26=3,2 B2=";
  QTest::newRow("rows by their header") << true << "A23=2,1 A24=3,1 A2=4,1";
}

void GridViewDragTest::aDropLandsInThePaneUnderThePointer() {
  QFETCH(bool, header);
  QFETCH(QString, expected);
  kit::RecordingServices services;
  services.AnswerNext(kit::IDYES);
  kit::GridModel g;
  Fill(g, 60, 4);
  kitui::GridSplitter s;
  s.SetGrid(&g);
  s.resize(700, 600);
  s.show();
  QVERIFY(QTest::qWaitForWindowExposed(&s));
  s.Split(0, 250);
  QApplication::processEvents();
  kitui::GridView& top = *s.Pane(0, 0);
  kitui::GridView& bottom = *s.Pane(1, 0);
  QVERIFY(top.viewport()->height() > 100 && bottom.viewport()->height() > 100);
  bottom.scrollTo(bottom.IndexOf(20, 1), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  kit::GridViewState& state = *s.Adaptor()->ViewState();
  const QPoint to = bottom.viewport()->mapToGlobal(bottom.CellRect(25, 2).center());
  if (header) {
    state.SetSelection({CellRange::Rows(2, 3)});
    QWidget* rows = top.verticalHeader()->viewport();
    Drag(rows, QPoint(5, top.CellRect(2, 1).center().y()), QPoint(bottom.verticalHeader()->viewport()->mapToGlobal(QPoint(5, 0)).x(), to.y() - 4));
  } else {
    state.SetSelection({CellRange::Cells(2, 2, 3, 2)});
    Drag(top.viewport(), LeftBorder(top, "B2"), to);
  }
  for (const QString& check : expected.split(QLatin1Char(' '))) {
    const qsizetype eq = check.indexOf(QLatin1Char('='));
    const kit::CellPos p = Cell(check.left(eq));
    QCOMPARE(QString::fromStdString(g.GetCellText(p.row, p.col)), check.mid(eq + 1));
  }
}

void GridViewDragTest::theDropLineOfARowMoveSpansTheVisibleWidth_data() {
  QTest::addColumn<QString>("layout");
  QTest::newRow("panes side by side") << "split";
  QTest::newRow("a frozen column") << "frozen";
}

void GridViewDragTest::theDropLineOfARowMoveSpansTheVisibleWidth() {
  QFETCH(QString, layout);
  kit::GridModel g;
  Fill(g, 20, 10);
  kitui::GridSplitter s;
  s.SetGrid(&g);
  s.resize(800, 500);
  s.show();
  QVERIFY(QTest::qWaitForWindowExposed(&s));
  kitui::GridView& left = *s.Pane(0, 0);
  kit::GridViewState& state = *s.Adaptor()->ViewState();
  // The line must reach from the row headers to the right edge of the cells shown.
  QRect cellsShown;
  if (layout == "split") {
    s.Split(350, 0);
    QApplication::processEvents();
    kitui::GridView& right = *s.Pane(0, 1);
    QVERIFY(right.viewport()->width() > 100);
    cellsShown = QRect(left.viewport()->mapToGlobal(QPoint(0, 0)),
                       right.viewport()->mapToGlobal(QPoint(right.viewport()->width() - 1, 0)));
  } else {
    state.SetFrozenCols(1);
    QApplication::processEvents();
    QVERIFY(left.FrozenColsPane());
    cellsShown = QRect(left.viewport()->mapToGlobal(QPoint(0, 0)),
                       left.viewport()->mapToGlobal(QPoint(left.viewport()->width() - 1, 0)));
  }
  state.SetSelection({CellRange::Rows(2, 3)});
  // The press lands on whichever row header is on top there.
  const QPoint press = left.verticalHeader()->viewport()->mapToGlobal(QPoint(5, left.CellRect(2, 1).center().y()));
  QWidget* pressed = QApplication::widgetAt(press);
  QVERIFY(pressed);
  const QPoint at = pressed->mapFromGlobal(press);
  QTest::mousePress(pressed, Qt::LeftButton, {}, at);
  const QPoint to = at + QPoint(0, left.CellRect(7, 1).center().y() - 4 - left.CellRect(2, 1).center().y());
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = at + (to - at) * i / 4;
    QMouseEvent move(QEvent::MouseMove, p, pressed->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pressed, &move);
  }
  QRect line;
  for (QRubberBand* band : s.findChildren<QRubberBand*>())
    if (band->isVisible()) line |= QRect(band->mapToGlobal(QPoint(0, 0)), band->size());
  QTest::mouseRelease(pressed, Qt::LeftButton, {}, to);
  QVERIFY(!line.isEmpty());
  QVERIFY2(line.left() <= cellsShown.left() && line.right() >= cellsShown.right(),
           qPrintable(QStringLiteral("line %1..%2, cells %3..%4")
                          .arg(line.left()).arg(line.right()).arg(cellsShown.left()).arg(cellsShown.right())));
  // And the rows moved.
  QCOMPARE(QString::fromStdString(g.GetCellText(5, 1)), QStringLiteral("2,1"));
}

QTEST_MAIN(GridViewDragTest)
#include "grid_view_drag_test.moc"
