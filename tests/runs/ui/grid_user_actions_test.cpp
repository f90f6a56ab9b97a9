// What the grid view does with each box of the "User Actions" dialog, on and off, and
// the drags it offers: rows and columns moved by their headers, blocks of cells moved
// or copied by their border, each undone with Ctrl+Z.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

#include <map>
#include <string>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/GridView.h"
#include "GridViewShow.h"

using kit::CellRange;

namespace {

// A press, moves with the left button held and a release, as the user drags.
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers press = {},
          Qt::KeyboardModifiers release = {}) {
  QTest::mousePress(w, Qt::LeftButton, press, from);
  for (int i = 1; i <= 4; ++i) {
    const QPoint at = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, press);
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, release, to);
}

// The selection as the formula engine writes ranges ("-" for none).
QString Selection(const kit::GridViewState& state) {
  QStringList parts;
  for (const CellRange& r : state.Selection()) parts << QString::fromStdString(kit::RangeText(r));
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(';'));
}

// The texts of column 1 (rows), or of row 1 (columns), by their first number.
QString Order(const kit::GridModel& g, bool rows) {
  QStringList parts;
  const int n = rows ? g.RowCount() : g.ColCount();
  for (int i = 1; i <= n; ++i) {
    const std::string t = rows ? g.GetCellText(i, 1) : g.GetCellText(1, i);
    parts << QString::fromStdString(rows ? t.substr(0, t.find(',')) : t.substr(t.find(',') + 1));
  }
  return parts.join(QLatin1Char(' '));
}

}  // namespace

class GridUserActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void eachBoxChangesWhatTheGridDoes_data();
  void eachBoxChangesWhatTheGridDoes();
  void aMovedBlockOfRowsIsOneUndoStep();
  void aDraggedBlockOfCellsMovesOrIsCopied();
};

void GridUserActionsTest::eachBoxChangesWhatTheGridDoes_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<bool>("on");
  QTest::addColumn<QString>("gesture");
  QTest::addColumn<QString>("expected");
  // Cell Size: sizes as "row 2, row 3" (or columns B, C) grown by the 15 pixels dragged.
  QTest::newRow("169 no individual height on") << 169 << true << "rowHeaderEdge" << "+15 +15";
  QTest::newRow("169 no individual height off") << 169 << false << "rowHeaderEdge" << "+15 +0";
  QTest::newRow("181 individual height off") << 181 << false << "rowHeaderEdge" << "+0 +0";
  QTest::newRow("185 extended hit-testing on") << 185 << true << "rowGridLine" << "+15 +0";
  QTest::newRow("185 extended hit-testing off") << 185 << false << "rowGridLine" << "+0 +0";
  QTest::newRow("170 no individual width on") << 170 << true << "colHeaderEdge" << "+15 +15";
  QTest::newRow("170 no individual width off") << 170 << false << "colHeaderEdge" << "+15 +0";
  QTest::newRow("180 individual width off") << 180 << false << "colHeaderEdge" << "+0 +0";
  QTest::newRow("184 extended hit-testing on") << 184 << true << "colGridLine" << "+15 +0";
  QTest::newRow("184 extended hit-testing off") << 184 << false << "colGridLine" << "+0 +0";
  // Move Cells: the order of the rows (columns) after dragging 2..3 below 5.
  QTest::newRow("171 move rows on") << 171 << true << "moveRows" << "1 4 5 2 3 6";
  QTest::newRow("171 move rows off") << 171 << false << "moveRows" << "1 2 3 4 5 6";
  QTest::newRow("172 move columns on") << 172 << true << "moveCols" << "1 4 5 2 3";
  QTest::newRow("172 move columns off") << 172 << false << "moveCols" << "1 2 3 4 5";
  // Selection: what each gesture selects.
  QTest::newRow("173 rows on") << 173 << true << "rowHeader" << "3:3";
  QTest::newRow("173 rows off") << 173 << false << "rowHeader" << "-";
  QTest::newRow("174 columns on") << 174 << true << "colHeader" << "B:B";
  QTest::newRow("174 columns off") << 174 << false << "colHeader" << "-";
  QTest::newRow("175 normal cells on") << 175 << true << "dragCells" << "A2:C4";
  QTest::newRow("175 normal cells off") << 175 << false << "dragCells" << "-";
  QTest::newRow("176 full table on, keys") << 176 << true << "selectAll" << "*";
  QTest::newRow("176 full table off, keys") << 176 << false << "selectAll" << "-";
  QTest::newRow("176 full table on, corner") << 176 << true << "corner" << "*";
  QTest::newRow("176 full table off, corner") << 176 << false << "corner" << "-";
  QTest::newRow("177 multiple selection on") << 177 << true << "ctrlClick" << "A1:B2;D5";
  QTest::newRow("177 multiple selection off") << 177 << false << "ctrlClick" << "-";
  QTest::newRow("178 shift selection on") << 178 << true << "shiftClick" << "B2:C4";
  QTest::newRow("178 shift selection off") << 178 << false << "shiftClick" << "-";
  QTest::newRow("179 arrow keys on") << 179 << true << "shiftArrows" << "B2:C3";
  QTest::newRow("179 arrow keys off") << 179 << false << "shiftArrows" << "-";
  // Special Modes: a click selects the whole row; the multiple list box adds rows.
  QTest::newRow("182 single list box on") << 182 << true << "twoClicks" << "5:5";
  QTest::newRow("182 single list box off") << 182 << false << "twoClicks" << "-";
  QTest::newRow("183 multiple list box on") << 183 << true << "twoClicks" << "3:3;5:5";
  QTest::newRow("183 multiple list box off") << 183 << false << "twoClicks" << "-";
}

void GridUserActionsTest::eachBoxChangesWhatTheGridDoes() {
  QFETCH(int, box);
  QFETCH(bool, on);
  QFETCH(QString, gesture);
  QFETCH(QString, expected);
  kit::GridModel g;
  Fill(g, 6, 5);
  g.SetParams(kit::ApplyUserActionBoxes(g.Params(), {{box, on}}));
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 700, 400));
  kit::GridViewState& state = *v.ViewState();
  QWidget* cells = v.viewport();
  QWidget* rowHeader = v.verticalHeader()->viewport();
  QWidget* colHeader = v.horizontalHeader()->viewport();
  auto center = [&v](int row, int col) { return Center(v, row, col); };
  // Row r's lower edge in the row headers and the cells (column c's right edge).
  auto rowEdge = [&v](int row) { return v.rowViewportPosition(row - 1) + v.rowHeight(row - 1) - 1; };
  auto colEdge = [&v](int col) { return v.columnViewportPosition(col - 1) + v.columnWidth(col - 1) - 1; };
  const int h = v.DefaultRowHeight(), w = v.DefaultColWidth();
  auto sizes = [&](bool rows) {
    auto grown = [](int size, int base) { return QStringLiteral("+%1").arg(size - base); };
    return rows ? grown(g.RowHeight(2) ? g.RowHeight(2) : h, h) + " " + grown(g.RowHeight(3) ? g.RowHeight(3) : h, h)
                : grown(g.ColWidth(2) ? g.ColWidth(2) : w, w) + " " + grown(g.ColWidth(3) ? g.ColWidth(3) : w, w);
  };

  QString got;
  if (gesture == "rowHeaderEdge") {
    Drag(rowHeader, QPoint(5, rowEdge(2)), QPoint(5, rowEdge(2) + 15));
    QTest::qWait(10);
    got = sizes(true);
  } else if (gesture == "rowGridLine") {
    Drag(cells, QPoint(center(2, 2).x(), rowEdge(2)), QPoint(center(2, 2).x(), rowEdge(2) + 15));
    got = sizes(true);
  } else if (gesture == "colHeaderEdge") {
    Drag(colHeader, QPoint(colEdge(2), 5), QPoint(colEdge(2) + 15, 5));
    QTest::qWait(10);
    got = sizes(false);
  } else if (gesture == "colGridLine") {
    Drag(cells, QPoint(colEdge(2), center(2, 2).y()), QPoint(colEdge(2) + 15, center(2, 2).y()));
    got = sizes(false);
  } else if (gesture == "moveRows") {
    state.SetSelection({CellRange::Rows(2, 3)});
    Drag(rowHeader, QPoint(5, center(2, 1).y()), QPoint(5, center(5, 1).y() + 4));
    got = Order(g, true);
  } else if (gesture == "moveCols") {
    state.SetSelection({CellRange::Cols(2, 3)});
    Drag(colHeader, QPoint(center(1, 2).x(), 5), QPoint(center(1, 5).x() + 10, 5));
    got = Order(g, false);
  } else if (gesture == "rowHeader") {
    QTest::mouseClick(rowHeader, Qt::LeftButton, {}, QPoint(5, center(3, 1).y()));
    got = Selection(state);
  } else if (gesture == "colHeader") {
    QTest::mouseClick(colHeader, Qt::LeftButton, {}, QPoint(center(1, 2).x(), 5));
    got = Selection(state);
  } else if (gesture == "dragCells") {
    Drag(cells, center(2, 1), center(4, 3));
    got = Selection(state);
  } else if (gesture == "selectAll") {
    QTest::keyClick(&v, Qt::Key_A, Qt::ControlModifier);
    got = Selection(state);
  } else if (gesture == "corner") {
    auto* corner = v.findChild<QAbstractButton*>();
    QVERIFY(corner);
    QTest::mouseClick(corner, Qt::LeftButton);
    got = Selection(state);
  } else if (gesture == "ctrlClick") {
    Drag(cells, center(1, 1), center(2, 2));
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, center(5, 4));
    got = Selection(state);
  } else if (gesture == "shiftClick") {
    QTest::mouseClick(cells, Qt::LeftButton, {}, center(2, 2));
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, center(4, 3));
    got = Selection(state);
  } else if (gesture == "shiftArrows") {
    QTest::mouseClick(cells, Qt::LeftButton, {}, center(2, 2));
    QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
    got = Selection(state);
  } else if (gesture == "twoClicks") {
    QTest::mouseClick(cells, Qt::LeftButton, {}, center(3, 2));
    QTest::mouseClick(cells, Qt::LeftButton, {}, center(5, 2));
    got = Selection(state);
  } else {
    QFAIL("unknown gesture");
  }
  QCOMPARE(got, expected);
}

void GridUserActionsTest::aMovedBlockOfRowsIsOneUndoStep() {
  kit::GridModel g;
  Fill(g, 8, 3);
  g.SetRowHeight(3, 50);
  g.ClearUndo();
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 600, 400));
  kit::GridViewState& state = *v.ViewState();
  QWidget* rows = v.verticalHeader()->viewport();
  auto y = [&v](int row) { return v.rowViewportPosition(row - 1) + v.rowHeight(row - 1) / 2; };
  // A click on a selected row without a drag selects that row alone.
  state.SetSelection({CellRange::Rows(5, 7)});
  QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(5, y(6)));
  QCOMPARE(Selection(state), QStringLiteral("6:6"));
  QVERIFY(!g.CanUndo());
  // Rows 5..7 dragged above row 2 go there with their height; they stay selected.
  state.SetSelection({CellRange::Rows(3, 4)});
  Drag(rows, QPoint(5, y(3)), QPoint(5, y(7) + 3));
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
  QCOMPARE(Selection(state), QStringLiteral("6:7"));
  QCOMPARE(g.RowHeight(6), 50);
  QCOMPARE(v.rowHeight(5), 50);
  // Dropped back onto themselves they stay; Escape abandons a drag.
  Drag(rows, QPoint(5, y(6)), QPoint(5, y(7)));
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
  QTest::mousePress(rows, Qt::LeftButton, {}, QPoint(5, y(6)));
  QMouseEvent move(QEvent::MouseMove, QPoint(5, y(1)), rows->mapToGlobal(QPoint(5, y(1))), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(rows, &move);
  QTest::keyClick(&v, Qt::Key_Escape);
  QTest::mouseRelease(rows, Qt::LeftButton, {}, QPoint(5, y(1)));
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
  // One Ctrl+Z puts everything back, heights included; Ctrl+Y moves again, on every
  // platform (X11's key scheme has Ctrl+Shift+Z alone for Redo), and so does Ctrl+Shift+Z.
  QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Order(g, true), QStringLiteral("1 2 3 4 5 6 7 8"));
  QCOMPARE(v.rowHeight(2), 50);
  QCOMPARE(v.rowHeight(5), v.DefaultRowHeight());
  QTest::keyClick(&v, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
  QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
  // A read-only grid keeps its rows.
  g.SetReadOnly(true);
  state.SetSelection({CellRange::Rows(1, 1)});
  Drag(rows, QPoint(5, y(1)), QPoint(5, y(4)));
  QCOMPARE(Order(g, true), QStringLiteral("1 2 5 6 7 3 4 8"));
}

void GridUserActionsTest::aDraggedBlockOfCellsMovesOrIsCopied() {
  kit::GridModel g(true);
  Fill(g, 6, 4);
  g.SetCellText(6, 4, "=A1*2");
  g.ClearUndo();
  kit::RecordingServices services;  // the drop over B3:C4 asks; the default answer is Yes
  kitui::GridView v;
  QVERIFY(ShowOn(v, g, 600, 400));
  kit::GridViewState& state = *v.ViewState();
  QWidget* cells = v.viewport();
  auto center = [&v](int row, int col) { return Center(v, row, col); };
  // A point on the right (left) border of a cell, one pixel inside it.
  auto rightBorder = [&v](int row, int col) {
    const QRect r = v.CellRect(row, col);
    return QPoint(r.right() - 1, r.center().y());
  };
  auto leftBorder = [&v](int row, int col) {
    const QRect r = v.CellRect(row, col);
    return QPoint(r.left() + 1, r.center().y());
  };
  // A1:B2 grabbed by the border of B2 and dropped on C4: it stands at B3:C4, selected.
  state.SetSelection({CellRange::Cells(1, 1, 2, 2)});
  Drag(cells, rightBorder(2, 2), center(4, 3));
  QCOMPARE(services.messages.size(), size_t(1));
  QCOMPARE(Selection(state), QStringLiteral("B3:C4"));
  QCOMPARE(g.GetCellText(3, 2), std::string("1,1"));
  QCOMPARE(g.GetCellText(4, 3), std::string("2,2"));
  QCOMPARE(g.GetCellText(1, 1), std::string());
  QCOMPARE(g.GetCellText(2, 2), std::string());
  // The formula that used A1 follows it.
  QCOMPARE(g.GetCellInput(6, 4), std::string("=B3*2"));
  // With Ctrl held at the drop the block is copied.
  Drag(cells, leftBorder(3, 2), center(1, 1), {}, Qt::ControlModifier);
  QCOMPARE(g.GetCellText(1, 1), std::string("1,1"));
  QCOMPARE(g.GetCellText(3, 2), std::string("1,1"));
  QCOMPARE(Selection(state), QStringLiteral("A1:B2"));
  // A click inside the block selects as anywhere: the cell clicked becomes current.
  QTest::mouseClick(cells, Qt::LeftButton, {}, center(2, 2));
  QCOMPARE(Selection(state), QStringLiteral("-"));
  QCOMPARE(state.CurrentCell(), std::optional<kit::CellPos>(kit::CellPos{2, 2}));
  // Each drop is one step back.
  QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(g.GetCellText(1, 1), std::string());
  QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(g.GetCellText(1, 1), std::string("1,1"));
  QCOMPARE(g.GetCellText(3, 2), std::string("3,2"));
  QCOMPARE(g.GetCellInput(6, 4), std::string("=A1*2"));
  QVERIFY(!g.CanUndo());
}

QTEST_MAIN(GridUserActionsTest)
#include "grid_user_actions_test.moc"
