// The Listing/RUN tab: a new document's listing, a saved listing reopened, material
// picking, the cell buttons, RUN and Abort, the thickness formula dialog.
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include "../sweep/FakeSolver1D.h"
#include "GridLabelFit.h"
#include "ShellTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/ui/GridSplitter.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"
#include "materials/ui/MaterialPicker.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/DepthFormulaDialog.h"
#include "runs/ui/GratingListingView.h"
#include "runs/ui/ResultsTabView.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/GratingView3D.h"

namespace {

// Drives the listing grid by row and column and checks the cells, the document and the recorded
// messages against each other. A Form lays out a new document with two Lamella layers, and its
// Click presses cell buttons. A fake solver takes the runs, RecordingServices takes messages and
// file dialogs, and lambdas stand in for the picker and the formula dialog, so no test waits for a
// user. The fixed row numbers rest on the layout: thickness is in column 2 at rows 12, 20 and 28,
// eight rows per layer. One AppFixture serves all the tests.
CGratingLayerStructure Lamella(double thickness) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = {0.5, 0.5};
  l.m_arModelType = {MODEL_CONSTANT, MODEL_CONSTANT};
  l.m_arModelEntry = {2, 0};
  l.m_arUpdateIndex = {1, 1};
  return l;
}

// One frame with a fresh document of two layers, its listing populated.
struct Form {
  // The layers are set after the view exists, so Layout() must come last to write them into the
  // grid. A test that changes m_arLayers later has to call Layout() again, as
  // thicknessFormulaDialog does.
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<CGratingListingView*>(frame->TabView(CMainFrame::TAB_LISTING_RUN));
    frame->ActivateTab(CMainFrame::TAB_LISTING_RUN);
    view->SetSolver(&solver);
    doc->m_arLayers = {Lamella(0.5), Lamella(0.25)};
    doc->m_nOrders = 1;
    view->Layout();
  }
  // The frame is deleted here in the body, before the members go, so solver outlives the view that
  // was given its address. If the frame is already gone, the QPointer is null and doc, which may
  // be dangling, is not touched.
  ~Form() {
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  kit::GridModel& Grid() const { return *view->Grid(); }
  // Calls the handler directly and does not change the cell's text. For a check box, the test must
  // first set the cell to the state the click would have left.
  void Click(int row, int col) { view->OnButtonClicked(row, col); }

  QPointer<CMainFrame> frame;
  CNimbrelV50Doc* doc = nullptr;
  CGratingListingView* view = nullptr;
  sweeptest::FakeSolver1D solver;
};

}  // namespace

class ListingViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Both tabs are registered before the application starts and set back to null after it stops,
    // so the registrations cover the fixture's whole life.
    RegisterListingTab();
    RegisterResultsTab();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() {
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_LISTING_RUN, nullptr);
    CMainFrame::RegisterTabView(CMainFrame::TAB_RESULTS, nullptr);
  }

  // The labels and buttons of a new layout are not cut by their columns.
  void labelsFitTheirColumns() {
    Form form(fx);
    form.frame->resize(1200, 900);
    form.frame->show();  // laid out before the view was first shown
    form.frame->ActivateTab(CMainFrame::TAB_LISTING_RUN);
    Settle();
    const QStringList cut = CutLabels(*form.view->Splitter()->Pane(0, 0), 7);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
  }

  void newDocumentShowsItsListing() {
    // Built without Form, whose own Layout() call would hide a view that fails to fill its grid
    // for a new document.
    CMainFrame* frame = fx.app->OnFileNew();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    auto* view = qobject_cast<CGratingListingView*>(frame->TabView(CMainFrame::TAB_LISTING_RUN));
    QVERIFY(view);
    QVERIFY(view->Grid());
    QCOMPARE(doc->m_pListingView, view);
    QCOMPARE(view->Grid()->GetCellText(2, 1), std::string("Theta:"));
    QCOMPARE(view->Grid()->GetCellText(9, 4), std::string(""));
    // A button's label lives in the cell's style, not its text, so the text of the RUN cell is
    // empty while its caption is set.
    QCOMPARE(view->Grid()->GetCellStyle(9, 4).Caption(), std::string("RUN"));
    QCOMPARE(view->Splitter()->Grid(), view->Grid());
    doc->SetModifiedFlag(false);
    delete frame;
  }

  // Tools > "3D Grid View" opens the document's grating through the installed view, and
  // is greyed while none is installed.
  void threeDViewOpensTheDocumentsGrating() {
    Form form(fx);
    QAction* action = form.frame->Action(cmd::ID_TOOLS_3D_GRID_VIEW);
    form.frame->UpdateCommandUI();
    QVERIFY(!action->isEnabled());
    std::vector<CNimbrelV50Doc*> opened;
    SetGratingView3DOpener([&](QWidget*, CNimbrelV50Doc& d) { opened.push_back(&d); });
    // The enabled state changes only when the command UI is updated, so the update is repeated
    // after the opener is installed.
    form.frame->UpdateCommandUI();
    QVERIFY(action->isEnabled());
    QVERIFY(form.frame->RouteCommand(cmd::ID_TOOLS_3D_GRID_VIEW));
    // The opener holds a reference to the local vector, so it is taken out again before the
    // function ends.
    SetGratingView3DOpener({});
    QCOMPARE(opened, std::vector<CNimbrelV50Doc*>{form.doc});
  }

  void savedListingReopensUnchanged() {
    kit::RecordingServices rec;
    const QString path = fx.Path(QStringLiteral("listing.nm5"));
    std::string thickness, cellList;
    {
      // The inner scope closes the first frame before the file is opened, so the values checked
      // below come from the reopened document and not from one still in memory.
      Form form(fx);
      form.Grid().EditCell(12, 2, "=D5+1");
      form.Grid().EditCell(16, 6, "b12");
      // D5 is row 5, column 4. Setting it to 2 after the formula was entered makes row 12
      // recalculate to 2 + 1 = 3, so the saved listing holds both an input (=D5+1) and a different
      // shown text (3).
      form.Grid().EditCell(5, 4, "2");
      thickness = form.Grid().GetCellText(12, 2);
      // Read back from the grid rather than written out here, so the comparison holds whatever
      // form the grid gives to the typed b12.
      cellList = form.Grid().GetCellInput(16, 6);
      QVERIFY(form.doc->OnSaveDocument(path.toStdString()));
    }
    CMainFrame* frame = fx.app->OpenDocumentFile(path);
    QVERIFY(frame);
    auto* view = qobject_cast<CGratingListingView*>(frame->TabView(CMainFrame::TAB_LISTING_RUN));
    QVERIFY(view && view->Grid());
    QCOMPARE(view->Grid()->GetCellInput(12, 2), std::string("=D5+1"));
    QCOMPARE(view->Grid()->GetCellText(12, 2), thickness);
    QCOMPARE(view->Grid()->GetCellText(12, 2), std::string("3"));
    QCOMPARE(view->Grid()->GetCellInput(16, 6), cellList);
    // A formula of the layout itself, not one typed by the test: column 3 of the second layer adds
    // its thickness in B20 to column 3 of the first layer in C12.
    QCOMPARE(view->Grid()->GetCellInput(20, 3), std::string("=B20+C12"));
    frame->GetActiveDocument()->SetModifiedFlag(false);
    delete frame;
  }

  void pickingTheSubstrate_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void pickingTheSubstrate() {
    QFETCH(bool, ok);
    kit::RecordingServices rec;
    Form form(fx);
    const CRefractiveIndexProp before = form.doc->m_propSubstrate;
    const std::string nameBefore = form.Grid().GetCellText(9, 2);
    // The picker is a global default. The old one is put back before the comparisons, because a
    // failing QCOMPARE returns from the function at once.
    MaterialPicker previous = SetDefaultMaterialPicker(
        [ok](QWidget*, IColorMapDocument*, int, int, int) -> std::optional<CRefractiveIndexProp> {
          if (!ok) return std::nullopt;
          return CRefractiveIndexProp(MODEL_CONSTANT, 1, 0);
        });
    // The double click counts as handled whether the picker returns a material or nothing, so true
    // is expected in both data rows.
    QVERIFY(form.view->OnLButtonDblClkRowCol(9, 2));
    SetDefaultMaterialPicker(previous);
    if (ok) {
      QCOMPARE(form.doc->m_propSubstrate.m_nModelEntry, 1);
      // The picked value is built without regard to the update flag; the document must take the
      // new material entry and keep the flag it had.
      QCOMPARE(form.doc->m_propSubstrate.m_bUpdateRefractiveIndex, before.m_bUpdateRefractiveIndex);
      QCOMPARE(form.Grid().GetCellText(9, 2), g_materials.GetName(1, MODEL_CONSTANT));
    } else {
      QCOMPARE(form.doc->m_propSubstrate.m_nModelEntry, before.m_nModelEntry);
      QCOMPARE(form.Grid().GetCellText(9, 2), nameBefore);
    }
    QVERIFY(rec.messages.empty());
  }

  void staleLinksAreRefused() {
    kit::RecordingServices rec;
    Form form(fx);
    int picks = 0;
    MaterialPicker previous = SetDefaultMaterialPicker(
        [&picks](QWidget*, IColorMapDocument*, int, int, int) -> std::optional<CRefractiveIndexProp> {
          ++picks;
          return CRefractiveIndexProp(MODEL_CONSTANT, 1, 0);
        });
    form.Grid().RemoveRows(11, 11);  // the first LAYER row goes: the links are stale
    // With row 11 gone, the rows below have moved up by one, so a link by row number would reach
    // the wrong cell. The click is still handled, but it ends in one message: the picker is not
    // asked and the second layer keeps its entry 2.
    QVERIFY(form.view->OnLButtonDblClkRowCol(23, 2));
    SetDefaultMaterialPicker(previous);
    QCOMPARE(picks, 0);
    QCOMPARE(int(rec.messages.size()), 1);
    QCOMPARE(rec.messages[0].text, std::string(listing::kStructureMessage));
    QCOMPARE(form.doc->m_arLayers[1].m_arModelEntry[0], 2);
  }

  void buttonsIncrementPopulateAndCopy() {
    kit::RecordingServices rec;
    Form form(fx);
    form.Click(7, 6);  // Increment
    QCOMPARE(form.Grid().GetCellInput(5, 4), std::string("1"));
    form.Click(7, 5);  // Decrement
    QCOMPARE(form.Grid().GetCellInput(5, 4), std::string("0"));
    form.Grid().EditCell(12, 2, "=D5*10+7");
    form.Click(9, 6);  // Copy/Update
    // D5 is 0 after the decrement, so the formula gives 0*10 + 7 = 7. Copy/Update carries that
    // value from the grid to the document.
    QCOMPARE(form.doc->m_arLayers[0].m_dThickness, 7.0);
    form.Click(9, 5);  // Populate
    // Populate goes the other way and writes the document's number over the cell, so the formula
    // is lost. Pressed before Copy/Update, it would have brought back the old thickness.
    QCOMPARE(form.Grid().GetCellInput(12, 2), std::string("7.000000"));
  }

  // The box asks for a file when checked; a run clears it. A row inserted above it
  // moves it: a click on it and the clearing after a run act on the box where it now
  // is (that run is refused, the grating rows moved), and the new row stays empty.
  void writeFieldsAsksForAFile_data() {
    QTest::addColumn<int>("inserted");
    QTest::newRow("as laid out") << 0;
    QTest::newRow("row inserted above it") << 1;
  }
  void writeFieldsAsksForAFile() {
    QFETCH(int, inserted);
    kit::RecordingServices rec;
    Form form(fx);
    form.Grid().InsertRows(13, inserted);
    const int box = 13 + inserted;
    form.Grid().SetCellText(box, 6, "1");
    // No file chosen: the box unchecks itself and the mode stays 0. With a file, the second click
    // sets mode 2.
    rec.AnswerNextFile(std::nullopt);
    form.Click(box, 6);
    QCOMPARE(form.view->m_nFieldFileMode, 0);
    QCOMPARE(form.Grid().GetCellText(box, 6), std::string("0"));
    form.Grid().SetCellText(box, 6, "1");
    rec.AnswerNextFile(fx.Path("fields.txt").toStdString());
    form.Click(box, 6);
    QCOMPARE(form.view->m_nFieldFileMode, 2);
    QCOMPARE(rec.fileDialogs.back().title, std::string("Save Complex E-fields"));
    form.Click(9, 4);  // RUN
    // RUN is only posted, so IsRunning() is still false right after the click. This waits for a
    // sign that the run was taken up, either a solver call or the message of a refused run, before
    // waiting for its end.
    QTRY_VERIFY(!form.solver.calls.empty() || !rec.messages.empty());
    QTRY_VERIFY(!form.view->IsRunning());
    QCOMPARE(form.view->LastRun().outcome == sweep::RunOutcome::Refused, inserted == 1);
    if (inserted) QCOMPARE(rec.messages.back().text, std::string(listing::kStructureMessage));
    QCOMPARE(form.Grid().GetCellText(box, 6), std::string("0"));
    if (inserted) QCOMPARE(form.Grid().GetCellText(13, 6), std::string(""));
    QCOMPARE(form.view->m_nFieldFileMode, 0);
  }

  void runAndAbort() {
    kit::RecordingServices rec;
    Form form(fx);
    form.doc->m_bVaryTheta = 1;
    form.Grid().EditCell(12, 2, "=D5+1");
    form.Grid().EditCell(5, 6, "5");
    int solved = 0;
    bool runningSeen = true;
    int varyDuring = 0;
    // The solver callback is the test's way into a running sweep: it looks at the view and the
    // document and presses buttons between two solves.
    form.solver.fill = [&](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
      ++solved;
      runningSeen = runningSeen && form.view->IsRunning();
      varyDuring += form.doc->m_bVaryTheta;
      // Had Populate been carried out, row 12 would hold a plain number; the check for =D5+1 after
      // the run shows it was not.
      form.Click(9, 5);  // Populate: refused during the sweep
      // Abort arrives inside the second solve, which still finishes and keeps its result. So
      // solved stays at 2, result rows 2 and 3 are labelled and row 4 is empty.
      if (solved == 2) form.Click(13, 4);  // Abort
      sweeptest::FakeSolver1D::Default(a.nOrder, eff);
      return 0;
    };
    form.Click(9, 4);  // RUN: posted
    QVERIFY(!form.view->IsRunning());
    QCOMPARE(solved, 0);
    QTRY_VERIFY(form.view->LastRun().outcome == sweep::RunOutcome::Stopped);
    QCOMPARE(solved, 2);
    QVERIFY(runningSeen);
    // The document's vary flag reads 0 in every solve although the test set it to 1, and it is 1
    // again afterwards. D5 likewise returns to its text from before the sweep.
    QCOMPARE(varyDuring, 0);
    CFormResultsListWnd& results = ResultsGridOf(*form.doc);
    QCOMPARE(results.GetRowCount(), 6);
    QCOMPARE(results.GetCellText(2, 0), std::string(" 1 "));
    QCOMPARE(results.GetCellText(3, 0), std::string(" 2 "));
    QCOMPARE(results.GetCellText(4, 0), std::string(""));
    QCOMPARE(form.doc->m_bVaryTheta, 1);
    QCOMPARE(form.Grid().GetCellInput(12, 2), std::string("=D5+1"));
    QCOMPARE(form.Grid().GetCellInput(5, 4), std::string("0."));
    QCOMPARE(form.frame->TabWindow()->currentIndex(), int(CMainFrame::TAB_RESULTS));
    QVERIFY(!form.view->IsRunning());
  }

  void thicknessFormulaDialog() {
    kit::RecordingServices rec;
    Form form(fx);
    form.doc->m_arLayers.push_back(Lamella(0.1));
    form.view->Layout();
    QStringList lines;
    // Takes the place of showing the dialog, so the lambda must do what an open dialog would:
    // initialise it, make the choices and accept.
    form.view->m_runDialog = [&](QDialog& d) {
      auto& dlg = static_cast<CDepthFormulaDialog&>(d);
      dlg.OnInitDialog();
      dlg.OnAll();
      // All marks every layer and this click on index 1 takes the second one out again. The marked
      // lines begin with +, and the formula goes to rows 12 and 28 but not to row 20.
      dlg.OnSelChangeLayerList(1);
      for (int i = 0; i < dlg.List()->count(); ++i) lines << dlg.List()->item(i)->text();
      // The blanks around the text are deliberate: the cells must receive the trimmed formula.
      dlg.FormulaEdit()->setText(QStringLiteral("  =D5*0.1 "));
      dlg.accept();
      return int(QDialog::Accepted);
    };
    form.view->OnThicknessFormula();
    QCOMPARE(lines, (QStringList{"+layer: 1", " layer: 2", "+layer: 3"}));
    QCOMPARE(form.Grid().GetCellInput(12, 2), std::string("=D5*0.1"));
    QCOMPARE(form.Grid().GetCellInput(28, 2), std::string("=D5*0.1"));
    QVERIFY(form.Grid().GetCellInput(20, 2) != "=D5*0.1");

    // Clear after All: nothing is written.
    form.view->Layout();
    QString firstLine;
    form.view->m_runDialog = [&](QDialog& d) -> int {
      auto& dlg = static_cast<CDepthFormulaDialog&>(d);
      dlg.OnInitDialog();
      dlg.OnAll();
      dlg.OnClear();
      firstLine = dlg.List()->item(0)->text();
      // Equal in value to the thickness already there but not in its text, so a wrongly written
      // 0.5 would still show up against 0.500000.
      dlg.FormulaEdit()->setText(QStringLiteral("0.5"));
      dlg.accept();
      return int(QDialog::Accepted);
    };
    form.view->OnThicknessFormula();
    QCOMPARE(firstLine, QString("layer: 1"));
    QCOMPARE(form.Grid().GetCellInput(12, 2), std::string("0.500000"));

    // A removed Block row: the message and no dialog.
    bool opened = false;
    form.view->m_runDialog = [&](QDialog&) {
      opened = true;
      return int(QDialog::Rejected);
    };
    form.Grid().RemoveRows(13, 13);
    form.view->OnThicknessFormula();
    QVERIFY(!opened);
    QCOMPARE(rec.messages.back().text, std::string(listing::kStructureMessage));
  }

  // A text the formula step does not take is not written, and the user is told why.
  void thicknessFormulaRefusedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("cell reference") << "D5/100"
                                    << "\"D5/100\" does not begin with =, -, . or a digit: no thickness "
                                       "was written.\n\nBegin a formula with = (for example =D5/100).";
    QTest::newRow("plus sign") << " +0.5"
                               << "\"+0.5\" does not begin with =, -, . or a digit: no thickness "
                                  "was written.\n\nBegin a formula with = (for example =D5/100).";
    // Blanks alone trim to nothing, which is treated as no entry: no cell is written and, unlike
    // the other two rows, no message appears.
    QTest::newRow("empty") << "  " << "";
  }
  void thicknessFormulaRefusedText() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    kit::RecordingServices rec;
    Form form(fx);
    const std::string before = form.Grid().GetCellInput(12, 2);
    form.view->m_runDialog = [&](QDialog& d) {
      auto& dlg = static_cast<CDepthFormulaDialog&>(d);
      dlg.OnInitDialog();
      dlg.OnAll();
      dlg.FormulaEdit()->setText(typed);
      dlg.accept();
      return int(QDialog::Accepted);
    };
    form.view->OnThicknessFormula();
    QCOMPARE(form.Grid().GetCellInput(12, 2), before);
    if (message.isEmpty()) {
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
    } else {
      // The message quotes the trimmed text, so the typed " +0.5" is expected back without its
      // leading blank.
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(QString::fromStdString(rec.messages[0].text), message);
    }
  }

 private:
  // Started once and shared by all the tests, so each test deletes the frames it opens.
  AppFixture fx;
};

QTEST_MAIN(ListingViewTest)
#include "listing_view_test.moc"
