// The "Graphical Editor" tab driven through its canvas, property sheet, dialogs and
// fields.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "editors/canvas/Approximation.h"
#include "editors/nm4/LayerPicture.h"
#include "editors/ui/2DEditorTabView.h"
#include "editors/ui/CanvasSizeDlg.h"
#include "editors/ui/OGLViewDialog.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/CanvasView.h"
#include "kit/ui/CompPropSheet.h"
#include "kit/ui/ComponentsDlg.h"
#include "materials/Materials.h"
#include "materials/ui/RefractiveIndexPP.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "ViewTestHelpers.h"

namespace {

// Drives one C2DEditorTabView over its own CNimbrelV50Doc with simulated mouse input and commands,
// then checks the canvas model, the document's layers and the recorded messages. Before each test
// init() builds a fresh document and view, and cleanup() takes them down. Modal dialogs run
// through onDialog: a test stores a lambda there that fills in the dialog as a user would and
// returns its result. OnCmdMsg with a null second argument runs a command; with a CCmdUI it asks
// for the command's state instead.
class GraphicalEditorViewTest : public QObject {
  Q_OBJECT

 private:
  // The view is built on this raw document pointer, so the document has to outlive it. The
  // declaration order keeps that true on destruction too, since members are destroyed in reverse
  // order.
  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<C2DEditorTabView> view;
  // Collects the message boxes the code under test raises. Constructing it is enough to put it in
  // place, as nothing hands it to the view.
  std::unique_ptr<kit::RecordingServices> rec;
  // Read through the runner at the moment a dialog opens, so a test may set or replace it after
  // Open(). While it is empty a dialog is answered with Rejected at once and cannot block the run.
  std::function<int(QDialog&)> onDialog;

  // Builds the 1000 by 500 unit canvas the tests count on. A failed QVERIFY in here leaves just
  // this function, but since init() calls it, Qt Test then skips the test itself.
  void Open() {
    // The old view goes before the document it points to is replaced below.
    view.reset();
    g_materials.AddDefaults();
    doc = std::make_unique<CNimbrelV50Doc>();
    doc->OnNewDocument();
    doc->m_canvasModel.SetSize(1000, 500);
    // Setting the size is part of the setup, so the undo history and both modified flags, the
    // model's and the document's, are cleared after it. The tests' Undo and IsModified() checks
    // then see their own edits.
    doc->m_canvasModel.ClearHistory();
    doc->m_canvasModel.SetModified(false);
    doc->SetModifiedFlag(false);
    view = std::make_unique<C2DEditorTabView>(doc.get());
    view->SetDialogRunner([this](QDialog& dlg) { return onDialog ? onDialog(dlg) : int(QDialog::Rejected); });
    view->resize(900, 700);
    view->show();
    view->OnInitialUpdate();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The fields typed into need the focus: a window manager activates a shown window, a
    // display without one does not.
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
  }

  // Drags a rectangle with the canvas's rectangle tool between two canvas points.
  void DrawRectangle(kit::CanvasPoint a, kit::CanvasPoint b) {
    // The tool is chosen anew on each call, so a test may switch tools between two rectangles.
    // Canvas y grows upwards, so {0, 250} to {500, 0} is a drag from the top left corner to the
    // bottom right one.
    kitui::CCanvasView* c = view->Canvas();
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_RECTANGLE, nullptr));
    const QPoint pa = c->ToWidget(a).toPoint(), pb = c->ToWidget(b).toPoint();
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, pa);
    SendMove(c->viewport(), pb, Qt::LeftButton);
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, pb);
  }

  // Each block is given as {model type, entry, update index}. Thickness and widths are fractions
  // of the canvas width: a shape 250 units high on a canvas 1000 wide gives 0.25. widths needs at
  // least as many values as blocks, because the loop indexes both by the block number. A failure
  // here marks the test as failed but returns to the caller, which goes on.
  void ExpectOneLayer(double thickness, const std::vector<std::array<int, 3>>& blocks,
                      const std::vector<double>& widths) {
    QCOMPARE(doc->m_arLayers.size(), size_t(1));
    const CGratingLayerStructure& l = doc->m_arLayers[0];
    QVERIFY(std::abs(l.m_dThickness - thickness) < 1e-12);
    // Checked before the loop, so that a layer with fewer blocks ends the helper here instead of
    // being indexed past its end.
    QCOMPARE(l.GetBlockCount(), int(blocks.size()));
    for (size_t b = 0; b < blocks.size(); ++b) {
      QCOMPARE(l.m_arModelType[b], blocks[b][0]);
      QCOMPARE(l.m_arModelEntry[b], blocks[b][1]);
      QCOMPARE(l.m_arUpdateIndex[b], blocks[b][2]);
      QVERIFY(std::abs(l.m_arWidth[b] - widths[b]) < 1e-12);
    }
  }

 private slots:
  // Makes QStandardPaths point settings and data at test locations, away from the user's own
  // files.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // The recorder comes before Open() so that it also covers the building of the view. Clearing
  // onDialog drops the last test's lambda, whose references to that test's locals are dead by now.
  void init() {
    rec = std::make_unique<kit::RecordingServices>();
    onDialog = nullptr;
    Open();
  }
  void cleanup() {
    // The view goes first because it still points to the document; the recorder goes last so that
    // it is in place while both are torn down.
    view.reset();
    doc.reset();
    rec.reset();
  }

  // Follows a drawing from mouse drag to grating layer: two rectangles, a material for the upper
  // one, the approximation, then undo and a second approximation of the changed drawing.
  void drawGiveMaterialApproximateAndUndo() {
    kit::CanvasGridSettings g = doc->m_canvasModel.Grid();
    g.bSnap = true;  // points land on the 25-unit grid whatever the pixel size
    doc->m_canvasModel.SetGrid(g);
    DrawRectangle({0, 250}, {1000, 0});
    DrawRectangle({0, 250}, {500, 0});
    const auto& shapes = doc->m_canvasModel.Components();
    QCOMPARE(shapes.size(), size_t(2));
    QCOMPARE(shapes[1].Bounds(), (kit::CanvasRect{0, 0, 500, 250}));
    // Model type 0 in the first field marks a shape that has no material yet; this is what a
    // freshly drawn shape carries.
    QCOMPARE(*shapes[0].props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{0, 1, 1}));
    QVERIFY(doc->IsModified());

    // The second shape is selected: give it "One.25" on the Material page.
    QCOMPARE(doc->m_canvasModel.Selection(), std::vector<std::uint32_t>{shapes[1].nId});
    int sheets = 0;
    // The lambda returns int, so the QCOMPARE and QVERIFY macros, which leave with a bare return,
    // cannot stand in it directly. An unexpected dialog is rejected instead, and the checks after
    // the command then fail.
    onDialog = [&](QDialog& dlg) {
      ++sheets;
      auto* sheet = dynamic_cast<kitui::CCompPropSheet*>(&dlg);
      if (!sheet) return int(QDialog::Rejected);
      if (dlg.windowTitle() != "Component Properties") return int(QDialog::Rejected);
      auto* page = dlg.findChild<CRefractiveIndexPP*>();
      if (!page) return int(QDialog::Rejected);
      // The model is picked first because that choice fills the material list. The handlers are
      // called by hand after each setCurrentIndex, so the step does not depend on which combo box
      // signal the page listens to.
      page->ModelList()->setCurrentIndex(0);
      page->OnSelchangeModelList();
      page->MaterialList()->setCurrentIndex(1);
      page->OnSelchangeMaterialList();
      sheet->OnOK();
      return int(QDialog::Accepted);
    };
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_PROPERTIES, nullptr));
    QCOMPARE(sheets, 1);
    // Row 0 of the model list is stored as model type 1, while row 1 of the material list is entry
    // 1. The update index in the last field stays at 1.
    QCOMPARE(*doc->m_canvasModel.Components()[1].props.Get<kit::CanvasMaterialProperty>(),
             (kit::CanvasMaterialProperty{1, 1, 1}));
    // The pick on the Material page also changed the shape's fill: the hatch comes with the
    // material.
    QCOMPARE(doc->m_canvasModel.Components()[1].props.Get<kit::CanvasFillProperty>()->nHatchStyle, 5);

    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    QVERIFY(view->ApproximationDisplay()->isVisible());
    // Both rectangles are 250 units high, hence one layer of 250 / 1000 = 0.25; the empty upper
    // half of the canvas adds none. From x = 0 to 500 the second shape lies on top and gives the
    // block {1, 1, 1}, and the first shape shows in the other half, so the widths are 0.5 and 0.5.
    ExpectOneLayer(0.25, {{1, 1, 1}, {0, 1, 1}}, {0.5, 0.5});

    // Undo takes back the material (one step); the next approximation follows.
    QVERIFY(view->OnCmdMsg(cmd2d::ID_EDIT_UNDO, nullptr));
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    // With the material undone both shapes carry {0, 1, 1}, so the two halves merge into a single
    // block of width 1.0.
    ExpectOneLayer(0.25, {{0, 1, 1}}, {1.0});
    QTest::mouseClick(view->CanvasButton(), Qt::LeftButton);
    QVERIFY(view->Canvas()->isVisible());
  }

  // Two shapes with different materials, picked top one first, then (shift) the one
  // below it: the Material page shows the one picked last.
  void materialPageShowsTheLastPickedShape() {
    C2DTabOVController& ctl = view->Controller();
    // The two polygons do not overlap; "below" and "above" refer to their stacking order, in which
    // the one added first has index 0. Their entries, 1 and 2, differ so that the page's text
    // tells which shape it describes.
    const std::uint32_t below = ctl.AddMaterialPolygon({{0, 0}, {400, 0}, {400, 200}, {0, 200}}, 1, 1, 1);
    const std::uint32_t above = ctl.AddMaterialPolygon({{600, 0}, {1000, 0}, {1000, 200}, {600, 200}}, 1, 1, 2);
    QCOMPARE(doc->m_canvasModel.IndexOf(below), 0);
    kitui::CCanvasView* c = view->Canvas();
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_SELECT, nullptr));
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, c->ToWidget({800, 100}).toPoint());
    QTest::mouseClick(c->viewport(), Qt::LeftButton, Qt::ShiftModifier, c->ToWidget({200, 100}).toPoint());
    // The selection keeps the order of picking, not the stacking order, and its last member is the
    // one the Material page describes.
    QCOMPARE(doc->m_canvasModel.Selection(), (std::vector<std::uint32_t>{above, below}));
    QString shown;
    onDialog = [&](QDialog& dlg) {
      if (auto* page = dlg.findChild<CRefractiveIndexPP*>()) shown = page->MaterialList()->currentText();
      return int(QDialog::Rejected);
    };
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_PROPERTIES, nullptr));
    QCOMPARE(shown, QString::fromStdString(g_materials.GetName(1, 1)));
    // Guards the comparison before it: if both materials had the same name, that check would pass
    // whichever shape the page showed.
    QVERIFY(shown != QString::fromStdString(g_materials.GetName(2, 1)));
  }

  void polygonToolThenResizeByACornerHandle() {
    kit::CanvasGridSettings g = doc->m_canvasModel.Grid();
    g.bSnap = true;
    doc->m_canvasModel.SetGrid(g);
    kitui::CCanvasView* c = view->Canvas();
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_POLYGON, nullptr));
    // Converts at the time of each call, so a point stays right even if the canvas has scrolled or
    // zoomed between two clicks.
    auto at = [c](int x, int y) { return c->ToWidget({x, y}).toPoint(); };
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, at(0, 0));
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, at(500, 0));
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, at(250, 250));
    // The double-click closes the polygon. It lands on the last corner again, and the check below
    // expects three points, so it must not add a fourth.
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, at(250, 250));
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
    const std::uint32_t id = doc->m_canvasModel.Components()[0].nId;
    QCOMPARE(doc->m_canvasModel.Components()[0].points,
             (std::vector<kit::CanvasPoint>{{0, 0}, {500, 0}, {250, 250}}));
    QCOMPARE(doc->m_canvasModel.Selection(), std::vector<std::uint32_t>{id});
    // The selection's top-right handle dragged to (1000, 500): twice the size.
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_SELECT, nullptr));
    // The shape's bounds are 500 by 250, so its top right handle sits at (500, 250). Dragging it
    // to (1000, 500) scales by 2 in both directions about the opposite corner (0, 0), which takes
    // the tip from (250, 250) to (500, 500).
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, at(500, 250));
    SendMove(c->viewport(), at(1000, 500), Qt::LeftButton);
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, at(1000, 500));
    QCOMPARE(doc->m_canvasModel.Components()[0].points,
             (std::vector<kit::CanvasPoint>{{0, 0}, {1000, 0}, {500, 500}}));
    // Delete, then undo brings it back.
    QVERIFY(view->OnCmdMsg(cmd::ID_EDIT_CLEAR, nullptr));
    QVERIFY(doc->m_canvasModel.IsEmpty());
    QVERIFY(view->OnCmdMsg(cmd2d::ID_EDIT_UNDO, nullptr));
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
  }

  // The Edit menu of a frame holds the three kit dialogs; each opens on the tab.
  void editMenuOpensTheKitDialogs_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<QString>("title");
    QTest::newRow("components") << cmd2d::ID_OD_COMPONENTS << "C&omponents..." << "Components";
    QTest::newRow("default properties") << cmd2d::ID_OD_DEFAULT_PROPERTIES << "Default Properties..."
                                        << "Default Properties";
    QTest::newRow("measurements") << cmd2d::ID_OD_MEASUREMENTS << "Measurements and Size..."
                                  << "Measurements and Size";
  }
  // Runs against a real frame with its own document instead of the fixture's view, since the menu
  // and the enabled state of its actions belong to the frame.
  void editMenuOpensTheKitDialogs() {
    QFETCH(int, command);
    QFETCH(QString, menuText);
    QFETCH(QString, title);
    // The tab has to be registered before the frame is constructed, or TabView() has no graphical
    // editor to return.
    RegisterGraphicalEditorTab();
    view.reset();
    auto frameDoc = std::make_unique<CNimbrelV50Doc>();
    frameDoc->OnNewDocument();
    auto* frame = new CMainFrame(std::move(frameDoc));
    auto* tab = qobject_cast<C2DEditorTabView*>(frame->TabView(CMainFrame::TAB_GRAPHICAL_EDITOR));
    QVERIFY(tab);
    // Collects the title of each dialog that opens. Comparing it with a one-element list below
    // also proves that the command opened exactly one.
    QStringList titles;
    tab->SetDialogRunner([&](QDialog& dlg) {
      titles << dlg.windowTitle();
      return int(QDialog::Rejected);
    });
    frame->ActivateTab(CMainFrame::TAB_GRAPHICAL_EDITOR);
    // Brings the actions up to date for the tab just activated, so that isEnabled() below reflects
    // this tab.
    frame->UpdateCommandUI();
    QAction* action = frame->Action(command);
    QVERIFY(frame->Menu(QStringLiteral("Edit"))->actions().contains(action));
    QCOMPARE(action->text(), menuText);
    QVERIFY(action->isEnabled());
    action->trigger();
    QCOMPARE(titles, QStringList{title});
    frame->GetActiveDocument()->SetModifiedFlag(false);
    delete frame;
  }

  // Components: one row per shape with its material; picking a row selects the shape,
  // Delete removes it as one undoable step.
  void componentsListPicksAndDeletes() {
    C2DTabOVController& ctl = view->Controller();
    const std::uint32_t a = ctl.AddMaterialPolygon({{0, 0}, {400, 0}, {400, 200}, {0, 200}}, 1, 1, 1);
    const std::uint32_t b = ctl.AddMaterialPolygon({{500, 100}, {900, 100}, {900, 300}}, 1, 1, 2);
    // Starts with nothing selected, which is why the Delete button is expected to be disabled when
    // the dialog opens.
    doc->m_canvasModel.SetSelection({});
    doc->SetModifiedFlag(false);
    int runs = 0;
    onDialog = [&](QDialog& dlg) {
      ++runs;
      auto* list = dynamic_cast<kitui::CComponentsDlg*>(&dlg);
      if (!list) return int(QDialog::Rejected);
      QTableWidget* t = list->Table();
      // A void lambda called on the spot, because the test macros need a function without a return
      // value. A failed check leaves this inner lambda, and the dialog still ends in an orderly
      // way.
      [&] {
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->item(0, kitui::CComponentsDlg::kColType)->text(), QString("Polygon"));
        // Position and size come from the bounds: the triangle's smallest x and y are 500 and 100,
        // and it reaches to 900 and 300, hence 400 x 200.
        QCOMPARE(t->item(1, kitui::CComponentsDlg::kColPosition)->text(), QString("500, 100"));
        QCOMPARE(t->item(1, kitui::CComponentsDlg::kColSize)->text(), QString("400 x 200"));
        QCOMPARE(t->item(0, kitui::CComponentsDlg::kColMaterial)->text(),
                 QString("Constant index: ") + QString::fromStdString(g_materials.GetName(1, 1)));
        QVERIFY(!list->DeleteButton()->isEnabled());
        // Picking the second row selects that shape on the canvas.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualItemRect(t->item(1, 0)).center());
        QCOMPARE(doc->m_canvasModel.Selection(), std::vector<std::uint32_t>{b});
        QVERIFY(list->DeleteButton()->isEnabled());
        QTest::mouseClick(list->DeleteButton(), Qt::LeftButton);
        QCOMPARE(t->rowCount(), 1);
        // Row 0 still stands for the first polygon, so the rows and the shape ids stay matched
        // after a row is removed.
        QCOMPARE(list->RowShape(0), a);
      }();
      return int(QDialog::Accepted);
    };
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_COMPONENTS, nullptr));
    QCOMPARE(runs, 1);
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
    QVERIFY(doc->IsModified());
    // A single Undo has to bring the shape back, and at its old index 1, so the stacking order
    // survives a deletion.
    QVERIFY(doc->m_canvasModel.Undo());
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(2));
    QCOMPARE(doc->m_canvasModel.IndexOf(b), 1);
  }

  // Default Properties: without a default material the Material page shows empty lists
  // and OK leaves new shapes without a material; once the user picks one, the page sets
  // the default material and its hatch, shapes drawn afterwards take them, and the
  // document file keeps them.
  void defaultPropertiesGiveNewShapesTheirMaterial() {
    kit::CanvasGridSettings g = doc->m_canvasModel.Grid();
    g.bSnap = true;
    doc->m_canvasModel.SetGrid(g);
    doc->m_canvasModel.SetModified(false);
    doc->SetModifiedFlag(false);
    // A copy, not a reference, so that it still holds the untouched defaults after the dialog has
    // run.
    const kit::CanvasPropertySet fresh = doc->m_canvasModel.DefaultProperties();
    QString pageCaption;
    COLORREF shownBack = 0, shownHatch = 0;
    // The lambda captures this by reference, so the same handler plays both runs: OK without a
    // choice first, then OK after picking a material.
    bool bPick = false;
    onDialog = [&](QDialog& dlg) {
      auto* sheet = dynamic_cast<kitui::CCompPropSheet*>(&dlg);
      // The same sheet class serves shapes and defaults; EditsDefaults() tells that the command
      // opened it for the defaults.
      if (!sheet || !sheet->EditsDefaults()) return int(QDialog::Rejected);
      auto* page = dlg.findChild<CRefractiveIndexPP*>();
      if (!page) return int(QDialog::Rejected);
      pageCaption = sheet->Tabs()->tabText(sheet->Tabs()->indexOf(page));
      if (!bPick) {
        // No default material: nothing chosen, nothing to show.
        [&] {
          QCOMPARE(page->ModelList()->count(), 7);
          QCOMPARE(page->ModelList()->currentIndex(), -1);
          QCOMPARE(page->MaterialList()->count(), 0);
          QCOMPARE(page->IndexText()->text(), QString());
        }();
        sheet->OnOK();
        return int(QDialog::Accepted);
      }
      page->ModelList()->setCurrentIndex(0);
      page->OnSelchangeModelList();
      // Picking a model selects its first material by itself, so the page does not stay without a
      // choice once a model is set.
      [&] { QCOMPARE(page->MaterialList()->currentIndex(), 0); }();
      page->MaterialList()->setCurrentIndex(1);
      page->OnSelchangeMaterialList();
      sheet->OnOK();
      // Read while the dialog still exists; the page is gone when the command returns.
      shownBack = page->m_crBack;
      shownHatch = page->m_crHatch;
      return int(QDialog::Accepted);
    };
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_DEFAULT_PROPERTIES, nullptr));
    QCOMPARE(pageCaption, QString("Material"));
    QCOMPARE(doc->m_canvasModel.DefaultProperties(), fresh);
    QVERIFY(!doc->IsModified());
    DrawRectangle({0, 250}, {500, 0});
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
    QCOMPARE(*doc->m_canvasModel.Components()[0].props.Get<kit::CanvasMaterialProperty>(),
             (kit::CanvasMaterialProperty{0, 1, 1}));
    // Removes the shape without a material, so that the next one drawn is again the single
    // component at index 0.
    doc->m_canvasModel.RemoveComponents({doc->m_canvasModel.Components()[0].nId});

    bPick = true;
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_DEFAULT_PROPERTIES, nullptr));
    COLORREF back = 0, hatch = 0;
    GetMaterialColors(*doc, 1, 1, back, hatch);
    const kit::CanvasPropertySet& defaults = doc->m_canvasModel.DefaultProperties();
    // A material picked for the defaults carries update index 0, unlike the 1 in a shape without a
    // material, and new shapes copy it as it is.
    QCOMPARE(*defaults.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{1, 1, 0}));
    QCOMPARE(*defaults.Get<kit::CanvasFillProperty>(), kit::CanvasFillProperty::MaterialHatch(hatch, back));
    QCOMPARE(shownBack, back);
    QCOMPARE(shownHatch, hatch);
    QVERIFY(doc->IsModified());

    DrawRectangle({0, 250}, {500, 0});
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
    const kit::CanvasComponent& drawn = doc->m_canvasModel.Components()[0];
    QCOMPARE(*drawn.props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{1, 1, 0}));
    QCOMPARE(drawn.props.Get<kit::CanvasFillProperty>()->nHatchStyle, kit::CanvasFillProperty::kHatchDiagCross);

    // Stored and read back with the document.
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath("defaults.nm5");
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(doc->OnSaveDocument(path.toStdString()));
    // A second document is loaded from the file, so the comparison shows what the file holds and
    // not what is still in memory.
    CNimbrelV50Doc back2;
    QVERIFY(back2.OnOpenDocument(path.toStdString()));
    QCOMPARE(back2.m_canvasModel.DefaultProperties(), defaults);
    QFile::remove(path);
  }

  // A double-click on a shape with the select tool opens its properties on the
  // "Material" page; on the empty canvas it opens nothing.
  void doubleClickOpensTheMaterialPage_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("opened");
    QTest::newRow("on the shape") << 200 << 100 << 1;
    QTest::newRow("beside it") << 800 << 400 << 0;
  }
  void doubleClickOpensTheMaterialPage() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, opened);
    const std::uint32_t id =
        view->Controller().AddMaterialPolygon({{0, 0}, {400, 0}, {400, 200}, {0, 200}}, 1, 1, 2);
    doc->m_canvasModel.SetSelection({});
    int sheets = 0;
    QString currentTab, material;
    onDialog = [&](QDialog& dlg) {
      ++sheets;
      auto* sheet = dynamic_cast<kitui::CCompPropSheet*>(&dlg);
      if (!sheet) return int(QDialog::Rejected);
      currentTab = sheet->Tabs()->tabText(sheet->Tabs()->currentIndex());
      if (auto* page = dlg.findChild<CRefractiveIndexPP*>()) material = page->MaterialList()->currentText();
      return int(QDialog::Rejected);
    };
    kitui::CCanvasView* c = view->Canvas();
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_SELECT, nullptr));
    const QPoint at = c->ToWidget({x, y}).toPoint();
    // A plain click comes first, as with a real user. The count below then also shows that
    // selecting the shape does not open the sheet by itself.
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(sheets, opened);
    if (opened) {
      QCOMPARE(currentTab, QString("Material"));
      QCOMPARE(material, QString::fromStdString(g_materials.GetName(2, 1)));
      QCOMPARE(doc->m_canvasModel.Selection(), std::vector<std::uint32_t>{id});
    }
    // Nothing moved.
    QCOMPARE(doc->m_canvasModel.Components()[0].Bounds(), (kit::CanvasRect{0, 0, 400, 200}));
  }

  // A drawn shape has no material: its Material page shows nothing chosen (the seven
  // models, none selected, no materials, no index), and OK without a pick leaves the
  // shape as it was; a picked model gives it that model's first entry.
  void materialPageOfAShapeWithoutMaterialShowsNothingChosen() {
    DrawRectangle({0, 250}, {500, 0});
    QCOMPARE(doc->m_canvasModel.Components().size(), size_t(1));
    // Copied because the vector's element is changed in place later, and its properties are
    // compared after the first OK.
    const kit::CanvasComponent before = doc->m_canvasModel.Components()[0];
    QCOMPARE(*before.props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{0, 1, 1}));
    doc->m_canvasModel.SetModified(false);
    doc->SetModifiedFlag(false);
    bool bPick = false;
    int sheets = 0;
    onDialog = [&](QDialog& dlg) {
      auto* sheet = dynamic_cast<kitui::CCompPropSheet*>(&dlg);
      auto* page = dlg.findChild<CRefractiveIndexPP*>();
      if (!sheet || !page) return int(QDialog::Rejected);
      ++sheets;
      [&] {
        QCOMPARE(sheet->Tabs()->tabText(sheet->Tabs()->currentIndex()), QString("Material"));
        QCOMPARE(page->ModelList()->count(), 7);
        QCOMPARE(page->ModelList()->currentIndex(), -1);
        QCOMPARE(page->ModelList()->currentText(), QString());
        QCOMPARE(page->MaterialList()->count(), 0);
        QCOMPARE(page->IndexText()->text(), QString());
      }();
      if (bPick) {
        page->ModelList()->setCurrentIndex(0);
        page->OnSelchangeModelList();
      }
      sheet->OnOK();
      return int(QDialog::Accepted);
    };
    kitui::CCanvasView* c = view->Canvas();
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_TOOL_SELECT, nullptr));
    const QPoint at = c->ToWidget({200, 100}).toPoint();
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(sheets, 1);
    QCOMPARE(doc->m_canvasModel.Components()[0].props, before.props);
    QVERIFY(!doc->IsModified());

    bPick = true;
    QTest::mouseDClick(c->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(sheets, 2);
    // Picking the model alone gives type 1 with entry 0, the first of its list, and leaves the
    // update index at 1.
    QCOMPARE(*doc->m_canvasModel.Components()[0].props.Get<kit::CanvasMaterialProperty>(),
             (kit::CanvasMaterialProperty{1, 0, 1}));
    QVERIFY(doc->IsModified());
  }

  void gridViewOpensTheThreeDView() {
    int shown = 0;
    // The runner is set through a free function and lives outside the fixture. The previous one is
    // put back after the command, since this lambda refers to a local variable of the test.
    auto previous = SetGratingView3DRunner([&](COGLViewDialog&) {
      ++shown;
      return int(QDialog::Rejected);
    });
    QVERIFY(view->OnCmdMsg(cmd::ID_TOOLS_3D_GRID_VIEW, nullptr));
    SetGratingView3DRunner(previous);
    QCOMPARE(shown, 1);
  }

  void propertiesAreGreyedWithoutASelection() {
    CCmdUI ui(cmd2d::ID_OD_PROPERTIES);
    // The command counts as handled even while it is disabled, so the return value is true and the
    // state has to be read from m_bEnabled.
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_PROPERTIES, &ui));
    QVERIFY(!ui.m_bEnabled);
    C2DTabOVController& ctl = view->Controller();
    ctl.AddPolygon({{0, 0}, {100, 0}, {100, 100}});
    view->Canvas()->SelectAll();
    // A fresh CCmdUI, so that the disabled state left in the first one cannot influence the
    // answer.
    CCmdUI again(cmd2d::ID_OD_PROPERTIES);
    QVERIFY(view->OnCmdMsg(cmd2d::ID_OD_PROPERTIES, &again));
    QVERIFY(again.m_bEnabled);
  }

  // Edit > "C&anvas Properties..." and "Measurements and Size...": the same settings,
  // the same checks, each range with one message: the size 0.001 to 10000, the grid
  // spacing 0 to 1e15 (0 is taken; the approximation then says why it cannot run).
  void canvasSizeRefusesOutOfRangeFields_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title");
    QTest::newRow("canvas properties") << cmd2d::ID_EDIT_CANVAS_PROPERTIES << "Canvas Size";
    QTest::newRow("grid properties") << cmd2d::ID_OD_GRID_PROPERTIES << "Canvas Size";
    QTest::newRow("measurements and size") << cmd2d::ID_OD_MEASUREMENTS << "Measurements and Size";
  }
  // Presses OK four times in one dialog: three times with a field out of range, which must leave
  // it open with one message, and a last time with valid values.
  void canvasSizeRefusesOutOfRangeFields() {
    QFETCH(int, command);
    QFETCH(QString, title);
    std::vector<std::string> seen;
    QString shownTitle;
    onDialog = [&](QDialog& dlg) {
      auto* size = dynamic_cast<CCanvasSizeDlg*>(&dlg);
      if (!size) return int(QDialog::Rejected);
      shownTitle = dlg.windowTitle();
      [&] {
        // The fields show thousands of canvas units: the 1000 by 500 canvas reads as 1 and 0.5.
        QCOMPARE(size->WidthField()->text(), QString("1"));
        QCOMPARE(size->HeightField()->text(), QString("0.5"));
      }();
      size->WidthField()->setText("0.0005");
      size->OnOK();
      seen.push_back(rec->LastText());
      size->WidthField()->setText("2");
      size->GridXField()->setText("-1");
      size->OnOK();
      seen.push_back(rec->LastText());
      // The spacing in x is now 0, the lower end of the range, and must pass; the message has to
      // come from 1e16 in the y field, above the limit of 1e15.
      size->GridYField()->setText("1e16");
      size->GridXField()->setText("0");
      size->OnOK();
      seen.push_back(rec->LastText());
      // Stops if the third OK was accepted by mistake; otherwise the next one would hide that
      // behind a valid result.
      if (size->result() == QDialog::Accepted) return int(QDialog::Accepted);
      size->GridYField()->setText("0.5");
      size->HeightField()->setText("1.5");
      size->OnOK();
      return size->result();
    };
    QVERIFY(view->OnCmdMsg(command, nullptr));
    QCOMPARE(shownTitle, title);
    QCOMPARE(seen.size(), size_t(3));
    QCOMPARE(QString::fromStdString(seen[0]), QString("Enter a number between 0.001 and 10000."));
    QCOMPARE(QString::fromStdString(seen[1]), QString("Enter a number between 0 and 1e+15."));
    QCOMPARE(QString::fromStdString(seen[2]), QString("Enter a number between 0 and 1e+15."));
    // Three messages for four presses of OK: one for each refusal and none for the valid values.
    QCOMPARE(rec->messages.size(), size_t(3));
    // The 2 and 1.5 typed above become 2000 and 1500 units, while the grid spacings are stored
    // just as typed.
    QCOMPARE(doc->m_canvasModel.Width(), 2000);
    QCOMPARE(doc->m_canvasModel.Height(), 1500);
    QCOMPARE(doc->m_canvasModel.Grid().dSpacingX, 0.0);
    QCOMPARE(doc->m_canvasModel.Grid().dSpacingY, 0.5);
    QVERIFY(doc->IsModified());
  }

  // A negative factor loses its sign, and 0 becomes 1. The field is rewritten too, so it shows the
  // stored value and not the typed text.
  void verticalScaleIsStoredAsItsMagnitude_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("negative") << "-3" << 3.0 << "3";
    QTest::newRow("zero") << "0" << 1.0 << "1";
    QTest::newRow("plain") << "2.5" << 2.5 << "2.5";
  }
  void verticalScaleIsStoredAsItsMagnitude() {
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    Type(view->VerticalScaleField(), typed);
    QCOMPARE(doc->m_dVerticalScale, stored);
    QCOMPARE(view->m_dVerticalScale, stored);
    QCOMPARE(view->VerticalScaleField()->text(), shown);
  }

  // A refused approximation keeps the layers and goes back to the drawing: "2D Editor"
  // checked, the canvas shown.
  void refusedApproximationKeepsTheLayers_data() {
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reason");
    QTest::newRow("grid spacing 0") << 0.0 << 1000 << "the grid spacing must be greater than 0";
    QTest::newRow("too many cells") << 0.25 << 200000 << "more than 16777216 grid cells";
  }
  void refusedApproximationKeepsTheLayers() {
    QFETCH(double, spacing);
    QFETCH(int, size);
    QFETCH(QString, reason);
    kit::CanvasGridSettings g = doc->m_canvasModel.Grid();
    g.dSpacingY = spacing;  // as a file may hold it
    doc->m_canvasModel.SetGrid(g);
    doc->m_canvasModel.SetSize(size, size);
    // Two empty layers serve as a marker: a successful run would replace them, so a count that is
    // still 2 shows the old layers were kept.
    doc->m_arLayers.assign(2, CGratingLayerStructure{});
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    QCOMPARE(doc->m_arLayers.size(), size_t(2));
    QVERIFY2(rec->LastText().find(reason.toStdString()) != std::string::npos, rec->LastText().c_str());
    // Mode 0 is the drawing. The button states and the visible widgets are checked as well,
    // because all of them have to switch back together.
    QCOMPARE(view->m_nViewMode, 0);
    QVERIFY(view->CanvasButton()->isChecked());
    QVERIFY(!view->ApproximationButton()->isChecked());
    QVERIFY(view->Canvas()->isVisible());
    QVERIFY(!view->ApproximationDisplay()->isVisible());
  }

  // The refusal of an approximation is not trapped under its progress dialog: while the
  // message box is up, longer than the progress's delay, no progress dialog shows (nor
  // exists) for work that is not running.
  void noProgressShowsOverARefusedApproximation_data() { refusedApproximationKeepsTheLayers_data(); }
  void noProgressShowsOverARefusedApproximation() {
    QFETCH(double, spacing);
    QFETCH(int, size);
    struct WaitingServices : kit::RecordingServices {
      QWidget* view = nullptr;
      // Starts at -1 so that a message box that never came differs from one that came and found 0
      // progress dialogs.
      int visible = -1;
      int existing = -1;
      int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
        // qWait keeps the event loop running. 300 ms is well past the 50 ms progress delay set
        // below, so a progress timer still pending would fire here and be counted.
        QTest::qWait(300);  // the box stays up a while
        visible = existing = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
          visible += qobject_cast<QProgressDialog*>(w) && w->isVisible();
        existing = int(view->findChildren<QProgressDialog*>().size());
        return RecordingServices::MessageBox(text, caption, type);
      }
    } waiting;
    // Created after the fixture's recorder, this object receives the messages from here on, as the
    // check of its own message list below confirms.
    waiting.view = view.get();
    view->SetProgressDelay(50);
    kit::CanvasGridSettings g = doc->m_canvasModel.Grid();
    g.dSpacingX = g.dSpacingY = spacing;
    doc->m_canvasModel.SetGrid(g);
    doc->m_canvasModel.SetSize(size, size);
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    QCOMPARE(waiting.messages.size(), size_t(1));
    QCOMPARE(waiting.visible, 0);
    QCOMPARE(waiting.existing, 0);
    // Waits twice the progress delay once more, to catch a dialog that would appear after the
    // message box has closed.
    QTest::qWait(100);
    QVERIFY(view->findChildren<QProgressDialog*>().isEmpty());
  }

  void approximationShowsProgressAndCanBeCancelled() {
    doc->m_canvasModel.SetSize(10000, 10000);  // 400 x 400 cells
    // Each rectangle spans the full width, and their heights differ by at most 6 units, less than
    // one 25-unit grid row. The entries alternate between 1 and 2, so the resulting layer tells
    // which shape ended up on top.
    for (int i = 0; i < 10000; ++i) {
      kit::CanvasComponent c;
      c.points = {{0, 0}, {10000, 0}, {10000, 10000 - i % 7}, {0, 10000 - i % 7}};
      c.props.Set(kit::CanvasMaterialProperty{1, 1 + i % 2, 0});
      doc->m_canvasModel.AddComponent(std::move(c));
    }
    // With no delay the progress dialog is up at once, so the zero timers below can find it.
    view->SetProgressDelay(0);
    doc->m_arLayers.assign(3, CGratingLayerStructure{});
    const auto before = doc->m_arLayers;

    // Cancel as soon as the progress dialog is up: the layers stay, the tab goes back
    // to the drawing, and nothing is reported.
    int seen = 0;
    // Queued before the click because the click does not return until the approximation ends. The
    // timer fires while the approximation lets events through, and seen proves that it found the
    // dialog.
    QTimer::singleShot(0, view.get(), [&] {
      if (auto* p = view->findChild<QProgressDialog*>()) {
        ++seen;
        QCOMPARE(p->labelText(), QString("Approximating the drawing..."));
        QVERIFY(p->isModal());
        p->cancel();
      }
    });
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    QCOMPARE(seen, 1);
    QCOMPARE(doc->m_arLayers, before);
    QVERIFY(view->Canvas()->isVisible());
    QVERIFY(view->CanvasButton()->isChecked());
    QCOMPARE(view->m_nViewMode, 0);
    QVERIFY(rec->messages.empty());
    QVERIFY(!view->findChild<QProgressDialog*>());

    // Left to run, it goes through every row and builds the layers (bench/bench_canvas
    // times these 10,000 overlapping rectangles).
    int maximum = 0;
    QTimer::singleShot(0, view.get(), [&] {
      if (auto* p = view->findChild<QProgressDialog*>()) maximum = p->maximum();
    });
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    // The dialog counts grid rows: 10000 units / 25 = 400.
    QCOMPARE(maximum, 400);
    QVERIFY(view->ApproximationDisplay()->isVisible());
    // The last rectangle added is on top: i = 9999 is odd, so its entry is 1 + 1 = 2. It covers
    // the whole width in each row, which leaves one block of width 1.0 and one layer of 10000 /
    // 10000 = 1.0.
    ExpectOneLayer(1.0, {{1, 2, 0}}, {1.0});
    QVERIFY(rec->messages.empty());
  }

  void approximationOfTooManyShapesIsRefusedWithTheLimit() {
    // The <= adds one shape more than the limit, 100001 for a limit of 100000, so the test sits
    // exactly on the edge of the refusal.
    for (std::size_t i = 0; i <= kMaxApproximationShapes; ++i) {
      kit::CanvasComponent c;
      c.points = {{0, 0}, {10, 0}, {10, 10}};
      doc->m_canvasModel.AddComponent(std::move(c));
    }
    doc->m_arLayers.assign(2, CGratingLayerStructure{});
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    QCOMPARE(doc->m_arLayers.size(), size_t(2));
    QCOMPARE(rec->LastText(),
             std::string("The drawing cannot be approximated: it has 100001 shapes, more than "
                         "100000. Remove shapes, or import a smaller structure."));
  }

  void canvasShowsHatchedShapesAndRulers() {
    view->Controller().AddMaterialPolygon({{0, 0}, {1000, 0}, {1000, 250}, {0, 250}}, 0, 1, 2);
    view->Canvas()->ZoomToFit();
    const QImage shot = view->grab().toImage();
    // Saves the picture for a person to look at when the environment variable names a file; the
    // checks below do not depend on it.
    if (const char* path = std::getenv("NIMBREL_SCREENSHOT")) shot.save(path);
    // The viewport is grabbed separately so that its pixels share the coordinates ToWidget()
    // returns.
    const QImage canvas = view->Canvas()->viewport()->grab().toImage();
    // The rulers' grey along the top edge.
    QCOMPARE(canvas.pixelColor(200, 5), QColor(235, 235, 235));
    // Inside the shape both the background and the hatch colour show.
    COLORREF back = 0, hatch = 0;
    // Type 1 and entry 2 are the last two arguments given to AddMaterialPolygon above, so these
    // are the colours the shape should be painted with.
    GetMaterialColors(*doc, 1, 2, back, hatch);
    const QPointF mid = view->Canvas()->ToWidget({500, 125});
    std::set<QRgb> colours;
    // Collects the colours of a 17 by 17 pixel square around the shape's middle, since a single
    // pixel could fall on a hatch line or between two. The mask drops the alpha byte, so that the
    // colours compare as plain RGB.
    for (int dx = -8; dx <= 8; ++dx)
      for (int dy = -8; dy <= 8; ++dy)
        colours.insert(canvas.pixel(int(mid.x()) + dx, int(mid.y()) + dy) & 0xFFFFFF);
    // A COLORREF holds red in its lowest byte and QRgb holds it in the third, so the bytes are
    // taken apart and put together again: 0x0000FF becomes 0xFF0000.
    auto rgb = [](COLORREF cr) { return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF)).rgb() & 0xFFFFFF; };
    QVERIFY(colours.count(rgb(back)));
    QVERIFY(colours.count(rgb(hatch)));
  }
};

}  // namespace

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_MAIN(GraphicalEditorViewTest)
#include "2d_editor_view_test.moc"
