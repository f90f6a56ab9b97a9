// The graphical editor's tools and imports through their dialogs: each draws on the
// document's canvas, and the approximation of the drawing gives the expected layers.
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QLabel>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include "editors/canvas/Approximation.h"
#include "editors/canvas/CanvasController.h"
#include "editors/ui/2DEditorTabView.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/CanvasSizeDlg.h"
#include "editors/ui/ProfileToolDialogs.h"
#include "editors/ui/SketchView.h"
#include "shell/ui/CmdTarget.h"
#include "shell/ui/CommandIds.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/CanvasView.h"
#include "kit/ui/EditR.h"
#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"
#include "V4Writer.h"
#include "../../StalledFifo.h"

namespace {

// Finds the edit by its object name and sets the text in one go, without key events, so it also
// works on a dialog that is not shown.
void SetField(QDialog& dlg, const char* name, const QString& text) {
  CEditR* e = dlg.findChild<CEditR*>(name);
  QVERIFY(e);
  e->setText(text);
}

// Thicknesses and block widths of the layers, bottom first.
using Layers = QList<QList<double>>;

// Binary mode keeps the bytes as given, which the version-4 files need. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the path is returned. An
// existing file of that name is overwritten, and the caller removes it.
std::string TempFile(const std::string& name, const std::string& bytes) {
  const std::string path = QDir::tempPath().toStdString() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

class ProfileToolsViewTest : public QObject {
  Q_OBJECT

 private:
  // The controller and the tools hold pointers into the document. Members are destroyed in reverse
  // order of declaration, so the document, declared first, outlives both.
  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<C2DTabOVController> ctl;
  std::unique_ptr<C2DEditorTools> tools;
  std::unique_ptr<kit::RecordingServices> rec;
  // What a test types into the dialog, run by the dialog runner just before the dialog is
  // accepted. Open does not clear it, so each test that opens a dialog through the tools sets its
  // own.
  std::function<void(QDialog&)> fill;

  // Starts each test, and each data row, from a new document. The tools and the controller are
  // dropped before the document they point to is replaced.
  void Open() {
    tools.reset();
    ctl.reset();
    doc = std::make_unique<CNimbrelV50Doc>();
    doc->OnNewDocument();
    // The height of 500 differs from the 1000 that the imports set, so the tests can see whether
    // the canvas was resized and whether undo brings the size back.
    doc->m_canvasModel.SetSize(1000, 500);
    ctl = std::make_unique<C2DTabOVController>(doc.get(), &doc->m_canvasModel);
    tools = std::make_unique<C2DEditorTools>(nullptr, doc.get(), ctl.get());
    // Runs the dialogs without showing them. A C3DFieldDialog goes through its OnOK, so its own
    // checks of the fields can still refuse the values; other dialogs count as accepted once
    // filled.
    tools->SetDialogRunner([this](QDialog& dlg) {
      if (fill) fill(dlg);
      if (auto* d = dynamic_cast<C3DFieldDialog*>(&dlg)) {
        return d->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
      }
      return int(QDialog::Accepted);
    });
    rec.reset();  // the old recorder goes first: it puts back what it replaced
    rec = std::make_unique<kit::RecordingServices>();
  }

  // Approximates the drawing and compares the layers: {thickness, widths...} each.
  void ExpectLayers(const Layers& expected) {
    double scale = 1.0;
    // Writes the layers into the document, replacing those it had, so what is compared below comes
    // from the drawing and not from an import.
    const ApproximationOutcome o = BuildApproximation(*doc, doc->m_canvasModel, scale);
    QVERIFY2(o.bDone, o.strMessage.c_str());
    QCOMPARE(int(doc->m_arLayers.size()), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
      const CGratingLayerStructure& l = doc->m_arLayers[std::size_t(i)];
      QVERIFY(std::fabs(l.m_dThickness - expected[i][0]) < 1e-9);
      // The first number of each expected row is the thickness, so {0.3, 0.4, 0.6} stands for two
      // blocks. Widths are fractions of the period: each row's widths add up to 1 whatever the
      // period is.
      QCOMPARE(int(l.m_arWidth.size()), int(expected[i].size()) - 1);
      for (int b = 1; b < expected[i].size(); ++b)
        QVERIFY(std::fabs(l.m_arWidth[std::size_t(b - 1)] - expected[i][b]) < 1e-6);
    }
  }

 private slots:
  // The default materials are loaded once for all tests. The import files refer to "Ones",
  // "One.25" and "One.5" by name, so these must be in the table.
  void initTestCase() { g_materials.AddDefaults(); }

  void Dialogs_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("shapes");
    QTest::addColumn<Layers>("layers");
    // The ten steps are drawn as ten shapes, each 0.1 of the period wide. The approximation leaves
    // eight blocks, two of them 0.2 wide: 6 * 0.1 + 2 * 0.2 = 1.
    QTest::newRow("volume hologram, T 0.5") << 0 << 10 << Layers{{0.5, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1}};
    // A total thickness of 0.4 over 4 layers gives 0.1 each, every layer being one block as wide
    // as the period.
    QTest::newRow("Bragg reflector, 4 layers") << 1 << 4 << Layers{{0.1, 1}, {0.1, 1}, {0.1, 1}, {0.1, 1}};
    // The poly-line is a box 0.2 high from x = 0 to x = 1, so it comes out as a single full-width
    // layer.
    QTest::newRow("profile tool, poly-line box") << 2 << 1 << Layers{{0.2, 1}};
  }
  void Dialogs() {
    QFETCH(int, tool);
    QFETCH(int, shapes);
    QFETCH(Layers, layers);
    Open();
    bool ok = false;
    if (tool == 0) {
      // The title check runs inside the dialog runner and so proves that the tool opened its own
      // dialog.
      fill = [](QDialog& dlg) {
        QCOMPARE(dlg.windowTitle(), QString("Volume Hologram"));
        SetField(dlg, "editThickness", "0.5");
      };
      ok = tools->OnVolumeHologramTool();
    } else if (tool == 1) {
      fill = [](QDialog& dlg) {
        QCOMPARE(dlg.windowTitle(), QString("Bragg Reflector"));
        SetField(dlg, "editLayers", "4");
        SetField(dlg, "editThickness", "0.4");
        // Harmonic 1 of Ak typed negative acts as positive.
        static_cast<CSurfaceHolDlg&>(dlg).m_gridCoef->SetCellText(1, 1, "-1");
      };
      ok = tools->OnBraggReflector();
    } else {
      fill = [](QDialog& dlg) {
        auto& d = static_cast<CCustomComponent&>(dlg);
        QCOMPARE(d.windowTitle(), QString("Custom Profile Construction"));
        d.m_comboType->setCurrentIndex(PROFILE_POLYLINE);
        QVERIFY(d.m_wndHelp->text().startsWith("General poly-line profile"));
        // Two points at height 0.2, at x = 0 and x = 1, make the top of the box.
        d.m_pGrid->TypeCell(3, 1, "0");
        d.m_pGrid->TypeCell(3, 2, "0.2");
        d.m_pGrid->TypeCell(4, 1, "1");
        d.m_pGrid->TypeCell(4, 2, "0.2");
        d.m_pGrid->TypeCell(5, 1, "1.5");  // set to 1 with the message
        // TypeCell counts rows and columns from 1 and item() from 0, so this is the cell (5, 1)
        // typed just above: 1.5 was brought back to 1.
        QCOMPARE(d.m_pGrid->item(4, 0)->text(), QString("1"));
        // Four points, and the first one again to close the outline.
        QCOMPARE(int(d.m_wndPreview->PreviewPoints().size()), 4 + 1);  // closed
      };
      ok = tools->OnSpecialProfileTool();
      // The message comes from the typed 1.5. As it is still the last one, building the profile
      // afterwards gave no message of its own.
      QCOMPARE(rec->LastText(), std::string("0<=x<=1. out of range, setting x = 1."));
    }
    QVERIFY(ok);
    QCOMPARE(int(doc->m_canvasModel.Components().size()), shapes);
    QVERIFY(doc->IsModified());
    // Comes last because it replaces the document's layers.
    ExpectLayers(layers);
  }

  // An index beyond what a run can take is refused with nothing drawn, as an error (the
  // error icon under "NIMBREL ERROR"), and the message names what to check in the fields
  // of the dialog that was used: the Bragg reflector's has no slant angle.
  void IndexRefusalNamesTheDialogsFields_data() {
    // The indices in the rows are finite doubles, the largest being about 1.8e308, so the text is
    // still a number and the refusal must come from the size of the value.
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("baseN");
    QTest::newRow("volume hologram")
        << 0 << "(check the slant angle, the coefficients and the indices)" << "1.5e308";
    QTest::newRow("Bragg reflector")
        << 1 << "(check the coefficients, the base index and the modulation index)" << "1.5e308";
    QTest::newRow("Bragg reflector, base index 1e300")
        << 1 << "(check the coefficients, the base index and the modulation index)" << "1e300";
  }
  void IndexRefusalNamesTheDialogsFields() {
    QFETCH(int, tool);
    QFETCH(QString, check);
    QFETCH(QString, baseN);
    Open();
    // Counted before the tool runs, to show afterwards that a refused tool leaves no new entry in
    // the material table.
    const std::size_t entries = g_materials.m_arConstant.size();
    // The text is captured by value because fill is a member and outlives this function's
    // variables.
    fill = [baseN](QDialog& dlg) { SetField(dlg, "editBaseN", baseN); };
    QVERIFY(!(tool == 0 ? tools->OnVolumeHologramTool() : tools->OnBraggReflector()));
    // Exactly one message: the refusal must not be followed by a second one from a later step.
    QCOMPARE(rec->messages.size(), size_t(1));
    const QString text = QString::fromStdString(rec->LastText());
    QVERIFY2(text.contains(check), qPrintable(text));
    QCOMPARE(rec->LastCaption(), std::string("NIMBREL ERROR"));
    // The type also carries the bits for the buttons, so the icon bits are masked out before
    // comparing.
    QCOMPARE(rec->messages.back().type & kit::MB_ICONMASK, kit::MB_ICONSTOP);
    QVERIFY(doc->m_canvasModel.Components().empty());
    QCOMPARE(g_materials.m_arConstant.size(), entries);
  }

  // Each tool dialog and "Canvas Size" shows a picture of what it makes, named with the
  // dialog's quantities and following the values as they are typed or chosen; the
  // picture is painted, whole, inside the dialog.
  void DialogPictures_data() {
    // Selects the dialog: 0 the profile tool, 1 the volume hologram, 2 the Bragg reflector, 3 the
    // canvas size.
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("field");  // an edit to type into, or "type" for the combo
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");  // a label of the picture as the dialog opens
    QTest::addColumn<QString>("after");   // and after the typing
    QTest::newRow("profile tool, blaze angle")
        << 0 << "angle" << "20" << QString("Blaze angle 35\u00B0") << QString("Blaze angle 20\u00B0");
    // For "type" the text is an index into the combo box, here 1 and in the next row 4.
    QTest::newRow("profile tool, sawtooth type")
        << 0 << "type" << "1" << QString("Depth") << QString("Angle2 55\u00B0");
    QTest::newRow("profile tool, spline type")
        << 0 << "type" << "4" << QString("apex (0.67101, 0.46985)") << QString("tangent handles:");
    QTest::newRow("volume hologram, slant")
        << 1 << "editSlant" << "12.5" << QString("Slant angle 0\u00B0") << QString("Slant angle 12.5\u00B0");
    QTest::newRow("volume hologram, layers")
        << 1 << "editLayers" << "7" << QString("Number of layers 1") << QString("Number of layers 7");
    // A lone minus sign is a number only half typed; the picture must keep its last valid value,
    // so both labels are the same.
    QTest::newRow("volume hologram, text that is no number yet")
        << 1 << "editSteps" << "-" << QString("Number of steps 10") << QString("Number of steps 10");
    QTest::newRow("Bragg reflector, layers")
        << 2 << "editLayers" << "35" << QString("Number of layers 20") << QString("Number of layers 35");
    QTest::newRow("canvas, width")
        << 3 << "width" << "12" << QString("Canvas width (= 1 Period) 10") << QString("Canvas width (= 1 Period) 12");
    QTest::newRow("canvas, vertical spacing")
        << 3 << "gridY" << "0.5" << QString("Vertical 0.25") << QString("Vertical 0.5");
  }
  void DialogPictures() {
    QFETCH(int, dialog);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // A label that still holds the escape as six plain characters gets the real degree sign; one
    // that already has the sign passes unchanged.
    before = before.replace("\\u00B0", QChar(0xB0));
    after = after.replace("\\u00B0", QChar(0xB0));
    std::unique_ptr<QDialog> dlg;
    if (dialog == 0)
      dlg = std::make_unique<CCustomComponent>(nullptr);
    else if (dialog == 1)
      dlg = std::make_unique<CVolumeHologramDlg>(nullptr);
    else if (dialog == 2)
      dlg = std::make_unique<CSurfaceHolDlg>(nullptr);
    else {
      // Held under its own type at first, because UpdateData is not part of QDialog. The call puts
      // the values into the fields, so that the picture has its numbers before the first label is
      // checked.
      auto canvas = std::make_unique<CCanvasSizeDlg>(nullptr);
      canvas->UpdateData(false);
      dlg = std::move(canvas);
    }
    auto* picture = dlg->findChild<CSketchView*>("wndPicture");
    QVERIFY(picture);
    auto label = [picture](const QString& t) {
      return picture->Sketch().FindLabel(t.toStdString()) != nullptr;
    };
    // Checked before the dialog is shown: the picture must be right as the dialog opens, not only
    // after an edit or a paint.
    QVERIFY2(label(before), qPrintable(before));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    if (field == "type") {
      static_cast<CCustomComponent&>(*dlg).m_comboType->setCurrentIndex(text.toInt());
    } else if (field == "angle") {
      // The blaze angle is typed into the grid cell (3, 3), counted from 1.
      static_cast<CCustomComponent&>(*dlg).m_pGrid->TypeCell(3, 3, text);
    } else if (dialog == 3) {
      auto& canvas = static_cast<CCanvasSizeDlg&>(*dlg);
      CEditR* edit = field == "width" ? canvas.WidthField() : canvas.GridYField();
      // Emptied first, so that the keys make up the whole text and are not added to the default.
      edit->clear();
      QTest::keyClicks(edit, text);
    } else {
      CEditR* edit = dlg->findChild<CEditR*>(field);
      QVERIFY(edit);
      edit->clear();
      // Real key clicks, not setText, so the picture is updated on each key. "12.5" passes through
      // "1", "12" and "12." on the way, and the label must be right at the end.
      QTest::keyClicks(edit, text);
    }
    QVERIFY2(label(after), qPrintable(after));
    // Painted inside the dialog: dark pixels within the picture's border.
    QVERIFY(dlg->rect().contains(picture->geometry()));
    const QImage image = picture->grab().toImage();
    // Skips a 2 pixel edge so that the frame does not count, then counts pixels with a grey value
    // below 100. Asking for more than 200 of them means that lines and text were really painted,
    // not just a few specks.
    int dark = 0;
    for (int y = 2; y < image.height() - 2; ++y)
      for (int x = 2; x < image.width() - 2; ++x) dark += qGray(image.pixel(x, y)) < 100;
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
  }

  // Every cell of the profile dialog's grid shows its whole text (the numbers to their
  // last digit, the captions), and every column is in view.
  void ProfileDialogShowsWholeCells() {
    CCustomComponent dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int type = 0; type < kProfileTypeCount; ++type) {
      dlg.m_comboType->setCurrentIndex(type);
      // A number with 15 decimals is the hard case for the column width, so it is typed where the
      // type is the sinusoid.
      if (type == PROFILE_SINUSOID) dlg.m_pGrid->TypeCell(6, 4, "0.123456789012345");
      // Lets pending layout and resize events run before the widths are measured.
      QApplication::processEvents();
      CCustCntrlGridWnd* g = dlg.m_pGrid;
      // A scroll range of 0 means that there is nothing to scroll to sideways, so all columns are
      // in view.
      QCOMPARE(g->horizontalScrollBar()->maximum(), 0);
      for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c) {
          const QTableWidgetItem* it = g->item(r, c);
          if (!it || it->text().trimmed().isEmpty()) continue;
          const int need = QFontMetrics(it->font()).horizontalAdvance(it->text());
          // The text width is measured in the cell's own font, with 4 pixels more for the margins.
          // The message counts rows and columns from 1, as TypeCell does.
          QVERIFY2(need + 4 <= g->visualItemRect(it).width(),
                   qPrintable(QString("type %1, (%2, %3) \"%4\"").arg(type).arg(r + 1).arg(c + 1).arg(it->text())));
        }
    }
  }

  void ImportText() {
    Open();
    // One layer 0.3 thick with two blocks, each half a period wide, in a period of 0.8.
    const std::string path = TempFile(
        "profile_tools_import.txt",
        "PERIOD\n0.8\nSUPER\nCONST Ones T\nSUBST\nCONST One.5 T\nLAYER\n0.3\n"
        "0.5 CONST One.5 T 0.5 CONST Ones T\nEND\n");
    // Queues the answer for the next file dialog; every import in these tests needs its own.
    rec->AnswerNextFile(path);
    QVERIFY(tools->OnImportText());
    QCOMPARE(doc->m_dPeriod, 0.8);
    QCOMPARE(int(doc->m_arLayers.size()), 1);
    // The import sets the canvas to 1000 by 1000, where Open had made it 1000 by 500.
    QCOMPARE(doc->m_canvasModel.Width(), 1000);
    QCOMPARE(doc->m_canvasModel.Height(), 1000);
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 2);
    // The layers are built anew from the two shapes, so this shows that the drawing itself carries
    // the thickness 0.3 and the half widths.
    ExpectLayers({{0.3, 0.5, 0.5}});
    // An unknown material changes nothing.
    const std::string bad = TempFile("profile_tools_bad.txt", "PERIOD\n0.5\nLAYER\n1\n1 CONST Nix T\n");
    rec->AnswerNextFile(bad);
    QVERIFY(!tools->OnImportText());
    QCOMPARE(rec->LastText(), std::string("Error in material entry in layer 1 CONST Nix not found"));
    QCOMPARE(doc->m_dPeriod, 0.8);
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 2);
    std::remove(path.c_str());
    std::remove(bad.c_str());
  }

  // A FIFO picked for either import is refused at once with the open message; the
  // document is not touched.
  void ImportsRefuseAFifo() {
    // Opening a FIFO for reading normally waits until something opens it for writing, so an import
    // that simply opened the path could hang the program.
    Open();
    for (const bool text : {true, false}) {
      const std::string path = QDir::tempPath().toStdString() +
                               (text ? "/profile_tools_pipe.txt" : "/profile_tools_pipe.nm4");
      // A FIFO cannot be created over an existing path, so one left by an aborted run is removed
      // first.
      std::remove(path.c_str());
      StalledFifo pipe(path);
      QVERIFY(pipe.Created());
      // Read anew for each import, to compare after the refusal.
      const double period = doc->m_dPeriod;
      rec->AnswerNextFile(pipe.Path());
      QVERIFY(!(text ? tools->OnImportText() : tools->OnImportNM4()));
      QVERIFY2(!pipe.Unblocked(), text ? "text" : "nm4");
      QCOMPARE(rec->LastText(), "File " + pipe.Path() + " could not be opened!");
      QCOMPARE(doc->m_dPeriod, period);
    }
  }

  void ImportNM4() {
    Open();
    // The file is built in memory; the wavelength of 0.55 checked below is not set here and comes
    // from the defaults of V4File.
    v4fix::V4File f;
    f.layers = 2;
    f.layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1,
                   13, 0.2, 0, 0, 1, 1, 0, 0.5, 1, 1.0, 0, 1.45, 0.001, 0, 0, 0};
    f.sel = {};
    const v4fix::Bytes bytes = f.Write();
    const std::string path = TempFile("profile_tools_import.nm4", std::string(bytes.begin(), bytes.end()));
    rec->AnswerNextFile(path);
    QVERIFY(tools->OnImportNM4());
    QCOMPARE(doc->m_dWavelength, 0.55);
    // Two layers of two blocks each make four shapes.
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 4);
    // The widths 0.4 and 0.5 in the data are those of the first blocks; the second blocks fill the
    // rest of the period, 0.6 and 0.5.
    ExpectLayers({{0.3, 0.4, 0.6}, {0.2, 0.5, 0.5}});
    // A crossed file is refused under its caption.
    f.layerData[3] = 1;
    // The same file with one value changed is written over the first, so only that value can be
    // the cause of the refusal.
    const v4fix::Bytes crossed = f.Write();
    std::ofstream(path, std::ios::binary) << std::string(crossed.begin(), crossed.end());
    rec->AnswerNextFile(path);
    QVERIFY(!tools->OnImportNM4());
    QCOMPARE(rec->LastText(), std::string("Crossed grating structure detected, aborting file import"));
    QCOMPARE(rec->LastCaption(), std::string("File read error"));
    // The four shapes of the first import are still there: the refusal comes before the drawing is
    // replaced.
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 4);
    std::remove(path.c_str());
  }

  // The tab's commands are enabled and run the tools on its canvas; "Approximation"
  // gives the layers.
  void TabCommands() {
    Open();
    doc->m_canvasModel.ClearHistory();
    C2DEditorTabView view(doc.get());
    // Field dialogs are accepted with 4 layers and all others are cancelled, which is what the
    // profile tool meets at the end of this test.
    view.SetDialogRunner([](QDialog& dlg) {
      if (auto* d = dynamic_cast<C3DFieldDialog*>(&dlg)) {
        SetField(dlg, "editLayers", "4");
        return d->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
      }
      return int(QDialog::Rejected);
    });
    view.OnInitialUpdate();
    // With a CCmdUI, OnCmdMsg only asks whether the command is enabled; with a null pointer, as
    // further down, it runs the command.
    for (int id : {cmd::ID_PROFILE_TOOL, cmd::ID_VOLUME_HOLOGRAM, cmd::ID_BRAGG_REFLECTOR,
                   ID_FILE_IMPORT_TEXT, ID_FILE_IMPORT_NM4}) {
      CCmdUI ui(id);
      QVERIFY(view.OnCmdMsg(id, &ui));
      QVERIFY(ui.m_bEnabled);
    }
    QVERIFY(view.OnCmdMsg(cmd::ID_BRAGG_REFLECTOR, nullptr));
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 4);
    // Mode 1 is the approximation. The mode and the button are set by hand before SwitchViewMode,
    // in place of a mouse click on the button.
    view.m_nViewMode = 1;
    view.ApproximationButton()->setChecked(true);
    view.SwitchViewMode();
    QCOMPARE(int(doc->m_arLayers.size()), 4);  // n = 1.7, 1.5, 1.3, 1.5
    // Only the number of layers was typed, so the dialog's own thickness counts: 0.5 over 4 layers
    // is 0.125 each.
    QVERIFY(std::fabs(doc->m_arLayers[0].m_dThickness - 0.125) < 1e-9);
    // A cancelled tool changes nothing.
    QVERIFY(view.OnCmdMsg(cmd::ID_PROFILE_TOOL, nullptr));
    QCOMPARE(int(doc->m_canvasModel.Components().size()), 4);
  }

  // A tool or an import run while "Approximation" is shown goes back to the drawing, so
  // that what it drew is seen (the approximation shown would be the old one).
  void ToolsInApproximationShowTheDrawing_data() {
    // A count of -1 means that the number of shapes is left open and only an empty drawing fails.
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("shapes");
    QTest::newRow("special profile tool") << int(cmd::ID_PROFILE_TOOL) << 1;
    QTest::newRow("volume hologram") << int(cmd::ID_VOLUME_HOLOGRAM) << -1;
    QTest::newRow("Bragg reflector") << int(cmd::ID_BRAGG_REFLECTOR) << 4;
    QTest::newRow("import text") << int(ID_FILE_IMPORT_TEXT) << 2;
    QTest::newRow("import NM4.20c") << int(ID_FILE_IMPORT_NM4) << 4;
  }
  void ToolsInApproximationShowTheDrawing() {
    QFETCH(int, command);
    QFETCH(int, shapes);
    Open();
    // Both files are written in every row, but an answer is queued only for the import that the
    // row runs. The text file gives no period, so it holds only what the drawing needs.
    const std::string text = TempFile(
        "profile_tools_shown.txt", "LAYER\n0.3\n0.5 CONST One.5 T 0.5 CONST Ones T\n");
    v4fix::V4File f;
    f.layers = 2;
    f.layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1,
                   13, 0.2, 0, 0, 1, 1, 0, 0.5, 1, 1.0, 0, 1.45, 0.001, 0, 0, 0};
    const v4fix::Bytes bytes = f.Write();
    const std::string nm4 = TempFile("profile_tools_shown.nm4", std::string(bytes.begin(), bytes.end()));
    if (command == ID_FILE_IMPORT_TEXT) rec->AnswerNextFile(text);
    if (command == ID_FILE_IMPORT_NM4) rec->AnswerNextFile(nm4);
    // The view is a child of this window and is deleted with it, before the document at the end of
    // the test object.
    QWidget window;
    auto* view = new C2DEditorTabView(doc.get(), &window);
    // Here dialogs without fields are accepted too, so the profile tool draws its one shape from
    // the values it opens with.
    view->SetDialogRunner([](QDialog& dlg) {
      if (auto* d = dynamic_cast<C3DFieldDialog*>(&dlg)) {
        SetField(dlg, "editLayers", "4");
        return d->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
      }
      return int(QDialog::Accepted);
    });
    view->OnInitialUpdate();
    // isVisible() is true only for widgets in a shown window, so the checks below need the window
    // on the screen first.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(view->ApproximationButton(), Qt::LeftButton);
    // Makes sure that the approximation is really on show; otherwise the return to the drawing
    // would prove nothing.
    QVERIFY(view->ApproximationDisplay()->isVisible());
    QVERIFY(view->OnCmdMsg(command, nullptr));
    if (shapes > 0)
      QCOMPARE(int(doc->m_canvasModel.Components().size()), shapes);
    else
      QVERIFY(!doc->m_canvasModel.Components().empty());
    // The widget shown, both buttons and the stored mode must agree: a switch that changed only
    // some of them would leave the buttons out of step with the display.
    QVERIFY(view->Canvas()->isVisible());
    QVERIFY(!view->ApproximationDisplay()->isVisible());
    QVERIFY(view->CanvasButton()->isChecked());
    QVERIFY(!view->ApproximationButton()->isChecked());
    QCOMPARE(view->m_nViewMode, 0);
    std::remove(text.c_str());
    std::remove(nm4.c_str());
  }

  // Ctrl+Z after an import takes back the drawing: the shapes, then (a second step) the
  // canvas size it set. What it set in the document stays: the text's period,
  // wavelength, media and layers, the version-4 file's wavelength (its layers are not
  // copied).
  void UndoOfAnImportTakesBackTheDrawing_data() {
    // The last column is the number of document layers after the import: the text import copies
    // its one layer, the version-4 import none.
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("shapes");
    QTest::addColumn<double>("wavelength");
    QTest::addColumn<int>("layers");
    QTest::newRow("import text") << true << 2 << 0.633 << 1;
    QTest::newRow("import NM4.20c") << false << 4 << 0.55 << 0;
  }
  void UndoOfAnImportTakesBackTheDrawing() {
    QFETCH(bool, text);
    QFETCH(int, shapes);
    QFETCH(double, wavelength);
    QFETCH(int, layers);
    Open();
    // Drops the steps recorded so far, so that the undo steps counted below are those of the
    // import alone.
    doc->m_canvasModel.ClearHistory();
    // The new document must start with another wavelength, or the later checks would pass even if
    // the import had set nothing.
    QVERIFY(doc->m_dWavelength != wavelength);
    std::string path;
    if (text) {
      path = TempFile("profile_tools_undo.txt",
                      "PERIOD\n0.8\nWAVELENGTH\n0.633\nSUPER\nCONST Ones T\nSUBST\nCONST One.25 T\n"
                      "LAYER\n0.3\n0.5 CONST One.5 T 0.5 CONST Ones T\n");
      rec->AnswerNextFile(path);
      QVERIFY(tools->OnImportText());
    } else {
      v4fix::V4File f;
      f.layers = 2;
      f.layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 2.0, 0.1,
                     13, 0.2, 0, 0, 1, 1, 0, 0.5, 1, 1.0, 0, 1.45, 0.001, 0, 0, 0};
      const v4fix::Bytes bytes = f.Write();
      path = TempFile("profile_tools_undo.nm4", std::string(bytes.begin(), bytes.end()));
      rec->AnswerNextFile(path);
      QVERIFY(tools->OnImportNM4());
    }
    // Taken after the import and before the first undo, so that the checks below compare with what
    // the import left, not with the new document.
    const CRefractiveIndexProp superstrate = doc->m_propSuperstrate;
    const CRefractiveIndexProp substrate = doc->m_propSubstrate;
    const double period = doc->m_dPeriod;
    // Called after each undo step, because either step could wrongly take a document value back
    // with it.
    auto expectImportedSettings = [&] {
      QCOMPARE(doc->m_dPeriod, period);
      QCOMPARE(doc->m_dWavelength, wavelength);
      QCOMPARE(doc->m_propSuperstrate, superstrate);
      QCOMPARE(doc->m_propSubstrate, substrate);
      QCOMPARE(int(doc->m_arLayers.size()), layers);
    };
    if (text) {
      QCOMPARE(period, 0.8);
      // The entry is looked up by name, so the test does not depend on the order of the material
      // table.
      QCOMPARE(substrate.m_nModelEntry, g_materials.FindName(MODEL_CONSTANT, "One.25"));
    }
    QCOMPARE(int(doc->m_canvasModel.Components().size()), shapes);
    QCOMPARE(doc->m_canvasModel.Height(), 1000);
    // The first step removes all shapes at once, however many there were, and leaves the canvas at
    // the new height of 1000.
    QVERIFY(doc->m_canvasModel.Undo());
    QVERIFY(doc->m_canvasModel.IsEmpty());
    QCOMPARE(doc->m_canvasModel.Height(), 1000);
    expectImportedSettings();
    // The second step brings back the height of 500 from Open. Nothing may be left to undo after
    // it, so the import is exactly two steps.
    QVERIFY(doc->m_canvasModel.Undo());
    QCOMPARE(doc->m_canvasModel.Height(), 500);
    expectImportedSettings();
    QVERIFY(!doc->m_canvasModel.CanUndo());
    std::remove(path.c_str());
  }
};

QTEST_MAIN(ProfileToolsViewTest)
#include "profile_tools_view_test.moc"
