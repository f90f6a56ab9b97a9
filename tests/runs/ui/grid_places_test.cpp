// The listing tabs' readers after the user's drags, through the view: a cell dragged by
// its border out of the listing and back, or typed into after the drag, is read again
// (also across Save As and reopening), and edits away from every cell a reader reads
// leave the document's grids in the version-1 form that builds before the places were
// kept can read; lines moved among the listing alone give version 2.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <string>

#include "ListingTabs.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/GridView.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/ListingGridView.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// A press, moves with the left button held and a release, as the user drags.
void Drag(QWidget* w, QPoint from, QPoint to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 4; ++i) {
    const QPoint at = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class GridPlacesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(StartWithListingTabs(fx)); }
  void cleanupTestCase() { StopWithListingTabs(fx); }

  // conical-phi.nm5: B12 (the first block's width, given "=D5/10+0.3") dragged by its border
  // to H12, and (after Save As and reopening where given) back, or 0.3 typed into B12.
  // Copy/Update and "Make grid current" read the listing where the cell is back or typed
  // into, and refuse where it is not (or the typing was undone).
  void aCellDraggedOutAndBackIsReadAgain_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("read");
    QTest::newRow("out and back") << "out back" << true;
    QTest::newRow("out") << "out" << false;
    QTest::newRow("out, reopened, back") << "out reopen back" << true;
    QTest::newRow("out, reopened") << "out reopen" << false;
    QTest::newRow("row 12 moved away and back") << "row" << true;
    QTest::newRow("out, typed into") << "out type" << true;
    QTest::newRow("out, typed into, undone") << "out type undo" << false;
    QTest::newRow("out, typed into, reopened") << "out type reopen" << true;
    QTest::newRow("out, reopened, typed into") << "out reopen type" << true;
  }
  void aCellDraggedOutAndBackIsReadAgain() {
    QFETCH(QString, path);
    QFETCH(bool, read);
    kit::RecordingServices rec;  // a drop over a cell that holds something: Yes
    QPointer<CMainFrame> frame = Open(Example());
    QVERIFY(frame);
    CGratingListingView* view = ShowListing(frame);
    QVERIFY(view);
    const std::string formula = "=D5/10+0.3";
    QVERIFY(view->Grid()->EditCell(12, 2, formula));
    for (const QString& step : path.split(QLatin1Char(' '))) {
      if (step == "out") {
        DragCell(*view, 12, 2, 12, 8);
        QCOMPARE(view->Grid()->GetCellInput(12, 8), formula);
      } else if (step == "back") {
        DragCell(*view, 12, 8, 12, 2);
        QCOMPARE(view->Grid()->GetCellInput(12, 2), formula);
      } else if (step == "reopen") {
        const QString saved = fx.Path(QStringLiteral("dragged.nm5"));
        QVERIFY(frame->DoSave(saved.toStdString()));
        delete frame;
        frame = Open(saved);
        QVERIFY(frame);
        view = ShowListing(frame);
        QVERIFY(view);
      } else if (step == "row") {
        view->Grid()->MoveRows(12, 12, 20);
        view->Grid()->MoveRows(19, 19, 12);
      } else if (step == "type") {
        QVERIFY(view->Grid()->EditCell(12, 2, "0.3"));
      } else if (step == "undo") {
        QVERIFY(view->Grid()->Undo());
        QCOMPARE(view->Grid()->GetCellInput(12, 2), std::string());
      }
    }
    rec.Clear();
    QVERIFY(Click(*view, "Copy/Update"));
    QCOMPARE(rec.messages.size(), size_t(read ? 0 : 1));
    rec.Clear();
    QVERIFY(view->OnCmdMsg(cmd::ID_GRID_MAKE_CURRENT, nullptr));
    QCOMPARE(rec.messages.size(), size_t(read ? 0 : 1));
    frame->GetActiveDocument()->SetModifiedFlag(false);
    delete frame;
  }

  // Edits away from every cell the tab's readers read leave its grid laid out as far as
  // the file goes: the document is written byte for byte as if the grid had just been
  // laid out as it stands (version 1); an edit that moves a cell a reader reads keeps
  // the places, in version 3 only where a cell the readers read holds dragged content.
  void editsAwayFromTheReadersWriteVersionOne_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<unsigned>("version");
    const int listing = int(CMainFrame::TAB_LISTING_RUN), ga = int(CMainFrame::TAB_GA);
    for (const int tab : {listing, ga}) {
      const char* name = tab == listing ? "Listing/RUN" : "GA";
      QTest::addRow("%s: a note dragged from H20 to G23", name) << tab << "note" << 1u;
      QTest::addRow("%s: a row inserted below the listing", name) << tab << "row" << 1u;
      QTest::addRow("%s: a column inserted at H", name) << tab << "column" << 1u;
      QTest::addRow("%s: B12 dragged to H12", name) << tab << "B12" << 3u;
      QTest::addRow("%s: B12 dragged to H12, 0.3 typed into B12", name) << tab << "B12 typed" << 1u;
      QTest::addRow("%s: a note dragged, a row inserted at 12", name) << tab << "note row12" << 2u;
      QTest::addRow("%s: B12 dragged out and back, a row inserted at 12", name) << tab << "B12 back row12" << 2u;
    }
  }
  void editsAwayFromTheReadersWriteVersionOne() {
    QFETCH(int, tab);
    QFETCH(QString, edit);
    QFETCH(unsigned, version);
    kit::RecordingServices rec;
    QPointer<CMainFrame> frame = Open(Example());
    QVERIFY(frame);
    frame->resize(1200, 900);
    frame->show();
    frame->ActivateTab(tab);
    Settle();
    auto* view = dynamic_cast<CListingGridView*>(frame->TabView(tab));
    QVERIFY(view && view->Grid());
    kit::GridModel& grid = *view->Grid();
    kit::GridViewState& state = *view->GridCommands().ActiveState();
    for (const QString& step : edit.split(QLatin1Char(' '))) {
      if (step == "note") {
        QVERIFY(grid.EditCell(20, 8, "note"));
        DragCell(*view, 20, 8, 23, 7);
        QCOMPARE(grid.GetCellInput(23, 7), std::string("note"));
      } else if (step == "row" || step == "row12") {
        state.SetCurrentCell(kit::CellPos{step == "row" ? grid.RowCount() - 1 : 12, 1});
        QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_INSERT_ROW, nullptr));
      } else if (step == "column") {
        state.SetCurrentCell(kit::CellPos{1, 8});
        QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_INSERT_COLUMN, nullptr));
      } else if (step == "B12") {
        DragCell(*view, 12, 2, 12, 8);
      } else if (step == "back") {
        DragCell(*view, 12, 8, 12, 2);
      } else if (step == "typed") {
        QVERIFY(grid.EditCell(12, 2, "0.3"));
      }
    }
    QVERIFY(grid.CanUndo());
    QCOMPARE(kit::GridPayloadVersionOf(grid), version);
    const bool places = version != 1;
    const QString edited = fx.Path(QStringLiteral("edited.nm5")), laidOut = fx.Path(QStringLiteral("laid-out.nm5"));
    QVERIFY(frame->DoSave(edited.toStdString()));
    grid.MarkLayout();
    QCOMPARE(kit::GridPayloadVersionOf(grid), 1u);
    QVERIFY(frame->DoSave(laidOut.toStdString()));
    const QByteArray a = FileBytes(edited), b = FileBytes(laidOut);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QCOMPARE(a == b, !places);
    frame->GetActiveDocument()->SetModifiedFlag(false);
    delete frame;
  }

 private:
  QString Example() const {
    const QString copy = fx.Path(QStringLiteral("conical-phi.nm5"));
    QFile::remove(copy);
    QFile::copy(QStringLiteral(NIMBREL_EXAMPLES_DIR "/conical-phi.nm5"), copy);
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
  }
  CMainFrame* Open(const QString& path) { return fx.app->OpenDocumentFile(path, false); }
  static CGratingListingView* ShowListing(CMainFrame* frame) {
    frame->resize(1200, 900);
    frame->show();
    frame->ActivateTab(CMainFrame::TAB_LISTING_RUN);
    Settle();
    return dynamic_cast<CGratingListingView*>(frame->TabView(CMainFrame::TAB_LISTING_RUN));
  }
  // The cell selected, grabbed by its right border and dropped on (toRow, toCol).
  static void DragCell(CListingGridView& view, int row, int col, int toRow, int toCol) {
    kitui::GridView* v = view.GridWindow();
    QVERIFY(v);
    view.GridCommands().ActiveState()->SetSelection({kit::CellRange::Cell(row, col)});
    const QRect from = v->CellRect(row, col);
    Drag(v->viewport(), QPoint(from.right() - 1, from.center().y()), v->CellRect(toRow, toCol).center());
  }
  static bool Click(CGratingListingView& view, const std::string& caption) {
    const kit::GridModel& grid = *view.Grid();
    for (int r = 1; r <= grid.RowCount(); ++r)
      for (int c = 1; c <= grid.ColCount(); ++c)
        if (grid.GetCellStyle(r, c).Caption() == caption) {
          view.OnButtonClicked(r, c);
          return true;
        }
    return false;
  }

  AppFixture fx;
};

QTEST_MAIN(GridPlacesTest)
#include "grid_places_test.moc"
