// The grid-listing tabs ("Listing/RUN", "GA") on a document that was saved before they
// were ever shown and then reopened.
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "GridLabelFit.h"
#include "ListingTabs.h"
#include "kit/grid/GridModel.h"
#include "kit/ui/GridSplitter.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/ListingGridView.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// Every cell's input, row by row.
std::vector<std::string> Inputs(const kit::GridModel& grid) {
  std::vector<std::string> inputs;
  for (int row = 1; row <= grid.RowCount(); ++row)
    for (int col = 1; col <= grid.ColCount(); ++col) inputs.push_back(grid.GetCellInput(row, col));
  return inputs;
}

}  // namespace

class GridTabsReopenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(StartWithListingTabs(fx)); }
  void cleanupTestCase() { StopWithListingTabs(fx); }

  // The columns of a stored grid widen to its labels and button captions when its tab
  // is first shown; the cells stay as they were stored and the document unmodified.
  void labelsOfAStoredGridFitTheirColumns_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Listing/RUN") << int(CMainFrame::TAB_LISTING_RUN);
    QTest::newRow("GA") << int(CMainFrame::TAB_GA);
  }
  void labelsOfAStoredGridFitTheirColumns() {
    QFETCH(int, tab);
    const QString path = fx.Path(QStringLiteral("stored-%1.nm5").arg(tab));
    {
      CMainFrame* frame = fx.app->OnFileNew();  // every tab laid out, none shown
      std::string error;
      QVERIFY2(frame->GetActiveDocument()->OnSaveDocument(path.toStdString(), &error), error.c_str());
      delete frame;
    }
    QPointer<CMainFrame> frame = fx.app->OpenDocumentFile(path, false);
    QVERIFY(frame);
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    auto* view = dynamic_cast<CListingGridView*>(frame->TabView(tab));
    QVERIFY(view && view->Grid());
    const std::vector<std::string> stored = Inputs(*view->Grid());
    frame->resize(1200, 900);
    frame->show();
    frame->ActivateTab(tab);
    Settle();
    const QStringList cut = CutLabels(*view->Splitter()->Pane(0, 0), 11);
    const bool modified = doc->IsModified();
    const bool unchanged = Inputs(*view->Grid()) == stored;
    doc->SetModifiedFlag(false);
    delete frame;
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    QVERIFY(!modified);
    QVERIFY(unchanged);
  }

 private:
  AppFixture fx;
};

QTEST_MAIN(GridTabsReopenTest)
#include "grid_tabs_reopen_test.moc"
