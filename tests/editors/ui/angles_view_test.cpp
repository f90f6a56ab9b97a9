// The "Angles Calc" tab driven through its grid, its cell buttons and its commands.
#include <QtTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "GridLabelFit.h"
#include "editors/ui/AnglesCalcView.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/Materials.h"
#include "runs/GridParam.h"
#include "runs/ui/GridCommandIds.h"
#include "shell/GridPayload.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"

class AnglesViewTest : public QObject {
  Q_OBJECT

 private:
  CMaterials saved;
  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<CAnglesCalcView> view;
  std::unique_ptr<kit::RecordingServices> rec;
  QTemporaryDir dir;

  void Show(std::unique_ptr<CNimbrelV50Doc> d) {
    view.reset();
    doc = std::move(d);
    view = std::make_unique<CAnglesCalcView>(doc.get());
    view->OnInitialUpdate();
    view->resize(1000, 700);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
  }
  void Open() {
    auto d = std::make_unique<CNimbrelV50Doc>();
    d->OnNewDocument();
    d->m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    d->m_propSubstrate = {MODEL_CONSTANT, 1, 0};
    d->m_dWavelength = 0.5;
    d->m_dPeriod = 1.0;
    d->SetModifiedFlag(false);
    Show(std::move(d));
  }
  kit::GridModel& G() { return *view->Grid(); }
  kitui::GridView& Pane() { return *view->Splitter()->Pane(0, 0); }
  // A mouse click on a cell of the top-left pane.
  void Click(int row, int col) {
    kitui::GridView& v = Pane();
    v.scrollTo(v.IndexOf(row, col));
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.CellRect(row, col).center());
  }
  void Command(int id) { QVERIFY(view->OnCmdMsg(id, nullptr)); }
  void Range(const char* start, const char* inc, const char* stop) {
    G().SetCellText(5, 4, start);
    G().SetCellText(5, 5, inc);
    G().SetCellText(5, 6, stop);
  }
  int ResultRows() {
    int n = 0;
    while (G().HasCellText(12 + n, 1)) ++n;
    return n;
  }
  std::string WriteFile(const char* name, const std::string& text) {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private slots:
  void initTestCase() {
    saved = g_materials;
    g_materials.m_arConstant = {{"Air", 1.0, 0.0}, {"Glass", 1.5, 0.0}};
    QVERIFY(dir.isValid());
  }
  void cleanupTestCase() {
    view.reset();
    g_materials = saved;
  }
  void init() {
    rec = std::make_unique<kit::RecordingServices>();
    Open();
  }
  void cleanup() {
    view.reset();
    doc.reset();
    rec.reset();
    SetGridParamFactory(nullptr);
  }

  void NewDocumentShowsTheFlatForm() {
    QVERIFY(doc->m_pAnglesParam);
    QCOMPARE(GridOf(doc->m_pAnglesParam.get()), view->Grid());
    QCOMPARE(doc->m_pAnglesView, view.get());
    QCOMPARE(G().RowCount(), 40);
    QCOMPARE(G().ColCount(), 30);
    QCOMPARE(G().GetCellText(5, 2), std::string("0.500000"));
    QCOMPARE(view->Calc()->m_b3DLayout, 0);
    QVERIFY(!doc->IsModified());
    // The cells are document data.
    G().SetCellText(2, 2, "7");
    QVERIFY(doc->IsModified());
    doc->SetModifiedFlag(false);
    Pane().ViewState()->SetSelection({kit::CellRange::Rows(3, 4)});
    QVERIFY(!doc->IsModified());
    // Another view on the same document keeps the cells.
    view.reset();
    Show(std::move(doc));
    QCOMPARE(G().GetCellText(2, 2), std::string("7"));
  }

  // The inputs that still show the document's values follow it when the tab is shown
  // again; inputs the user typed keep what the user typed. Neither form marks the
  // document modified on its own.
  void ActivationShowsTheDocumentsCurrentValues_data() {
    QTest::addColumn<bool>("crossed");
    QTest::newRow("1-D") << false;
    QTest::newRow("crossed") << true;
  }
  void ActivationShowsTheDocumentsCurrentValues() {
    QFETCH(bool, crossed);
    if (crossed) Click(9, 6);  // "3D"
    const int first = crossed ? 4 : 3;  // the theta row
    G().SetCellText(first, 2, "=D5");   // theta follows the free parameter
    view->OnActivateView(false);
    doc->m_dTheta = 12;
    doc->m_dPhi = 5;
    doc->m_dWavelength = 0.633;
    doc->m_dPeriod = 1.25;
    doc->m_dPeriodY = 2.5;
    doc->SetModifiedFlag(false);
    view->OnActivateView(true);
    QCOMPARE(G().GetCellInput(first, 2), std::string("=D5"));
    QCOMPARE(G().GetCellText(first + 1, 2), std::string("5.000000"));
    QCOMPARE(G().GetCellText(first + 2, 2), std::string("0.633000"));
    QCOMPARE(G().GetCellText(first + 3, 2), std::string("1.250000"));
    if (crossed) QCOMPARE(G().GetCellText(first + 4, 2), std::string("2.500000"));
    // The user types a period: a later change of the document leaves it.
    G().SetCellText(first + 3, 2, "3");
    view->OnActivateView(false);
    doc->m_dPeriod = 4;
    doc->m_dWavelength = 0.5;
    view->OnActivateView(true);
    QCOMPARE(G().GetCellText(first + 3, 2), std::string("3"));
    QCOMPARE(G().GetCellText(first + 2, 2), std::string("0.500000"));
    // Shown again with nothing changed: nothing is written.
    doc->SetModifiedFlag(false);
    view->OnActivateView(false);
    view->OnActivateView(true);
    QVERIFY(!doc->IsModified());
  }

  // The document's period changes while the tab is not shown, and the document is saved
  // and reopened: the period input still shows and follows the document's period, as the
  // wavelength input does. The save leaves the document unmodified.
  void FollowingInputsStillFollowAfterSaveAndReopen() {
    view->OnActivateView(false);
    doc->m_dPeriod = 0.8;
    const std::string path = dir.filePath("follow.nm5").toStdString();
    std::string error;
    QVERIFY2(doc->OnSaveDocument(path, &error), error.c_str());
    QVERIFY(!doc->IsModified());
    auto reopened = std::make_unique<CNimbrelV50Doc>();
    QVERIFY2(reopened->OnOpenDocument(path, &error), error.c_str());
    Show(std::move(reopened));
    view->OnActivateView(true);
    QCOMPARE(G().GetCellText(6, 2), std::string("0.800000"));
    view->OnActivateView(false);
    doc->m_dPeriod = 0.9;
    doc->m_dWavelength = 0.7;
    view->OnActivateView(true);
    QCOMPARE(G().GetCellText(6, 2), std::string("0.900000"));
    QCOMPARE(G().GetCellText(5, 2), std::string("0.700000"));
  }

  void ButtonsSwitchTheForms() {
    Click(9, 6);  // "3D"
    QCOMPARE(view->Calc()->m_b3DLayout, 1);
    QCOMPARE(G().ColCount(), 20);
    QCOMPARE(G().GetCellText(2, 1), std::string("orderX:"));
    QCOMPARE(G().RowHeight(1), 2 * Pane().DefaultRowHeight());
    Click(9, 6);  // "Normal"
    QCOMPARE(view->Calc()->m_b3DLayout, 0);
    QCOMPARE(G().GetCellText(2, 1), std::string("order:"));
  }

  // Every label and button caption of both forms is whole, in a form laid out before
  // the view was first shown and in one laid out by a button; widening the columns for
  // them is no change of the document.
  void LabelsFitTheirColumns() {
    QStringList cut = CutLabels(Pane(), 11);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    QVERIFY(!doc->IsModified());
    for (const char* form : {"crossed", "1-D"}) {
      Click(9, 6);  // "3D", then "Normal"
      cut = CutLabels(Pane(), 11);
      QVERIFY2(cut.isEmpty(), qPrintable(QString(form) + ": " + cut.join(" | ")));
    }
  }

  void UpdateIncrementDecrement() {
    G().SetCellText(2, 2, "=D5+1");  // the order follows the Current cell
    Range("1", "2", "9");
    Click(7, 6);  // "Increment"
    QCOMPARE(G().GetCellText(5, 4), std::string("3"));
    QCOMPARE(G().GetCellValue(2, 2), 4.0);
    Click(7, 5);  // "Decrement"
    Click(7, 5);
    QCOMPARE(G().GetCellText(5, 4), std::string("-1"));
    QCOMPARE(G().GetCellValue(2, 2), 0.0);
    G().SetCellText(5, 4, "10");
    Click(7, 4);  // "Update"
    QCOMPARE(G().GetCellValue(2, 2), 11.0);
  }

  void RunFollowsAFormulaOnTheCurrentCell() {
    G().SetCellText(2, 2, "1");
    G().SetCellText(5, 2, "=0.25*D5");  // wavelength 0.25, 0.5: order 1 leaves at 14.478, 30
    Range("1", "1", "2");
    Click(9, 4);  // "RUN": queued, runs after the click
    QCOMPARE(ResultRows(), 0);
    QTRY_COMPARE(ResultRows(), 2);
    QCOMPARE(G().GetCellText(12, 4), std::string("0.25"));
    QCOMPARE(G().GetCellText(13, 4), std::string("0.5"));
    QCOMPARE(G().GetCellText(12, 7), std::string("14.478"));
    QCOMPARE(G().GetCellText(13, 7), std::string(" 30"));
    QCOMPARE(G().GetCellInput(5, 4), std::string("1"));
    QVERIFY(rec->messages.empty());
  }

  void PopulateGridAfter3D() {
    Click(9, 6);  // "3D"
    G().SetCellText(2, 2, "1");
    Command(cmd::ID_GRID_POPULATE);
    QCOMPARE(view->Calc()->m_b3DLayout, 0);
    QCOMPARE(G().ColCount(), 30);
    G().SetCellText(2, 2, "-1");
    Range("0", "1", "0");
    view->OnStartAnglesRun();
    QCOMPARE(G().GetCellText(12, 1), std::string("-1"));
    QCOMPARE(G().GetCellText(12, 7), std::string("-30"));  // the 1-D columns
  }

  void LoadGrid_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");
    QTest::newRow("Load Grid, Yes") << int(cmd::ID_GRID_LOAD) << kit::IDYES;
    QTest::newRow("Load Grid, No") << int(cmd::ID_GRID_LOAD) << kit::IDNO;
    QTest::newRow("Open, Yes") << int(cmd::ID_FILE_OPEN) << kit::IDYES;
  }
  void LoadGrid() {
    QFETCH(int, command);
    QFETCH(int, answer);
    // A crossed form written as text: the loaded grid runs as crossed.
    const std::string path =
        WriteFile("form.txt", "h1\th2\nT\norderX:\t1\norderY:\t1\nTheta:\t0\nPhi:\t0\nWavelength:\t0.5\n"
                              "PeriodX:\t1\nPeriodY:\t1\n");
    Range("0", "1", "0");
    rec->AnswerNextFile(path);
    rec->AnswerNext(answer);
    Command(command);
    QCOMPARE(rec->messages.size(), size_t(1));
    QCOMPARE(rec->messages[0].text, std::string("This action will clear the entire grid, continue?"));
    QCOMPARE(rec->messages[0].caption, std::string("RESULTS GRID WARNING"));
    QCOMPARE(rec->fileDialogs.size(), size_t(1));
    QCOMPARE(G().GetCellText(0, 1), std::string("h1"));
    QCOMPARE(G().GetCellText(2, 1), std::string("orderX:"));
    QCOMPARE(view->Calc()->m_b3DLayout, 1);
    // "No" keeps the cells the file does not reach (the Free Parameter block).
    QCOMPARE(G().GetCellText(5, 4), answer == kit::IDYES ? std::string() : std::string("0"));
    QCOMPARE(G().GetCellText(9, 4), answer == kit::IDYES ? std::string() : std::string("RUN"));
    QCOMPARE(G().RowCount(), 40);
    Range("0", "1", "0");
    view->OnStartAnglesRun();
    QCOMPARE(G().GetCellText(12, 2), std::string("1"));
    QCOMPARE(G().GetCellText(12, 9), std::string(" 45"));
  }

  void LoadGridRefusals() {
    const std::string before = G().GetCellText(2, 1);
    rec->AnswerNextFile(dir.filePath("missing.txt").toStdString());
    Command(cmd::ID_GRID_LOAD);
    QCOMPARE(rec->LastText(), "File " + dir.filePath("missing.txt").toStdString() + " could not be opened!");
    const std::string binary = WriteFile("binary.txt", std::string("a\0b", 3));
    rec->AnswerNextFile(binary);
    Command(cmd::ID_GRID_LOAD);
    QCOMPARE(rec->LastText(), "File " + binary + " is not a text file!");
    QCOMPARE(rec->messages.size(), size_t(2));  // no clear question
    rec->AnswerNextFile(std::nullopt);          // Cancel
    Command(cmd::ID_GRID_LOAD);
    QCOMPARE(rec->messages.size(), size_t(2));
    QCOMPARE(G().GetCellText(2, 1), before);
  }

  // An inserted row and the formula it moved are one step of the Edit menu's Undo.
  void InsertedRowAndItsFormulasUndoAsOne() {
    G().SetCellText(30, 2, "7");
    G().SetCellText(32, 3, "=B30*2");
    G().ClearUndo();
    Pane().ViewState()->SetCurrentCell(kit::CellPos{25, 1});
    Command(cmd::ID_EDIT_INSERT_ROW);
    QCOMPARE(G().GetCellInput(33, 3), std::string("=B31*2"));
    Command(cmd::ID_EDIT_UNDO);
    QCOMPARE(G().GetCellInput(32, 3), std::string("=B30*2"));
    QCOMPARE(G().GetCellText(32, 3), std::string("14"));
    QVERIFY(!G().CanUndo());
  }

  // A row inserted above the form: RUN refuses, and the Edit menu's Undo, which the
  // click on the button left in place, puts the form back, so that RUN then runs.
  void RunRefusesAMovedFormUntilTheRowIsUndone() {
    G().SetCellText(2, 2, "1");
    Range("0", "1", "0");
    Pane().ViewState()->SetCurrentCell(kit::CellPos{2, 1});
    Command(cmd::ID_EDIT_INSERT_ROW);
    QCOMPARE(G().GetCellText(3, 1), std::string("order:"));
    Click(10, 4);  // "RUN", one row lower
    QTRY_COMPARE(rec->messages.size(), size_t(1));
    QCOMPARE(rec->LastText(), std::string(angles::kFormMoved));
    QCOMPARE(rec->LastCaption(), std::string("RUN Error"));
    QVERIFY(!G().HasCellText(13, 1));
    QVERIFY(G().CanUndo());
    Command(cmd::ID_EDIT_UNDO);
    QCOMPARE(G().GetCellText(2, 1), std::string("order:"));
    Click(9, 4);  // "RUN"
    QTRY_COMPARE(ResultRows(), 1);
    QCOMPARE(G().GetCellText(12, 7), std::string(" 30"));
    QCOMPARE(rec->messages.size(), size_t(1));
  }

  void ClearingQuestions_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("rowsLeft");  // result rows after the command
    const QString all = QStringLiteral("This action will clear the entire grid, continue?");
    const QString sel = QStringLiteral("This action will clear grid selection, continue?");
    QTest::newRow("Clear Grid, Yes") << int(cmd::ID_GRID_CLEAR_ALL) << kit::IDYES << all << 0;
    QTest::newRow("Clear Grid, No") << int(cmd::ID_GRID_CLEAR_ALL) << kit::IDNO << all << 5;
    QTest::newRow("Clear Selection, Yes") << int(cmd::ID_GRID_CLEAR_SELECTION) << kit::IDYES << sel << 3;
    QTest::newRow("Clear Selection, No") << int(cmd::ID_GRID_CLEAR_SELECTION) << kit::IDNO << sel << 5;
  }
  void ClearingQuestions() {
    QFETCH(int, command);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, rowsLeft);
    Range("0", "1", "4");
    view->OnStartAnglesRun();
    QCOMPARE(ResultRows(), 5);
    int updates = 0;
    const int id = doc->AddObserver([&updates](DocumentEvent e) { updates += e == DocumentEvent::UpdateAllViews; });
    Pane().ViewState()->SetSelection({kit::CellRange::Rows(13, 14)});
    rec->AnswerNext(answer);
    Command(command);
    doc->RemoveObserver(id);
    QCOMPARE(rec->LastText(), question.toStdString());
    QCOMPARE(rec->LastCaption(), std::string("RESULTS GRID WARNING"));
    QCOMPARE(ResultRows(), rowsLeft);
    QCOMPARE(G().RowCount(), answer == kit::IDYES ? 40 : 19);
    QCOMPARE(G().GetCellText(1, 1), std::string("Diffraction Order Angle Calculation\n"));
    QCOMPARE(updates, command == cmd::ID_GRID_CLEAR_ALL && answer == kit::IDNO ? 0 : 1);
  }

  void CrossedFormReopensCrossed_data() {
    QTest::addColumn<bool>("factory");
    QTest::newRow("grid objects installed") << true;
    QTest::newRow("stored bytes") << false;
  }
  void CrossedFormReopensCrossed() {
    QFETCH(bool, factory);
    if (factory) InstallGridParamFactory();
    Click(9, 6);  // "3D"
    G().SetCellText(2, 2, "1");
    G().SetCellText(3, 2, "=B2");
    Range("0", "1", "0");
    const std::string path = dir.filePath("crossed.nm5").toStdString();
    std::string error;
    QVERIFY2(doc->OnSaveDocument(path, &error), error.c_str());
    if (!factory) SetGridParamFactory(nullptr);
    auto reopened = std::make_unique<CNimbrelV50Doc>();
    QVERIFY2(reopened->OnOpenDocument(path, &error), error.c_str());
    QCOMPARE(GridOf(reopened->m_pAnglesParam.get()) != nullptr, factory);
    Show(std::move(reopened));
    QVERIFY(!doc->IsModified());
    QCOMPARE(view->Calc()->m_b3DLayout, 1);
    QCOMPARE(G().GetCellInput(3, 2), std::string("=B2"));
    Click(9, 4);  // "RUN"
    QTRY_COMPARE(ResultRows(), 1);
    QCOMPARE(G().GetCellText(12, 2), std::string("1"));     // the Y order
    QCOMPARE(G().GetCellText(12, 9), std::string(" 45"));   // deTheta of the crossed form
    QCOMPARE(G().GetCellText(12, 11), std::string("-45"));  // dePhi
  }
};

QTEST_MAIN(AnglesViewTest)
#include "angles_view_test.moc"
