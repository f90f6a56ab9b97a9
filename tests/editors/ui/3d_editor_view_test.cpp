// The "3D Editor" tab and its generator dialogs, driven through their controls.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <optional>
#include <set>

#include "editors/ui/3DDialogs.h"
#include "editors/crossed/MaterialLabel.h"
#include "editors/nm4/DataExchange.h"
#include "editors/ui/3DEditorTabView.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "ViewTestHelpers.h"
#include "kit/ui/SpinButton.h"
#include "materials/Materials.h"

namespace {

struct ScriptedPicker {
  int calls = 0;
  std::optional<CRefractiveIndexProp> answer;
  MaterialPicker Get() {
    return [this](QWidget*, IColorMapDocument*, int, int, int) {
      ++calls;
      return answer;
    };
  }
};


// Sets a dialog's field by its name.
void SetField(QDialog& dlg, const char* name, const QString& text) {
  CEditR* e = dlg.findChild<CEditR*>(name);
  QVERIFY(e);
  e->setText(text);
}

class ThreeDEditorViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<C3DEditorTabView> view;
  std::unique_ptr<kit::RecordingServices> rec;
  ScriptedPicker picker;
  // What the next dialog does: fill its fields and press OK, or cancel.
  std::function<void(QDialog&)> fill;
  bool cancel = false;
  CMaterials savedMaterials;

  void Open() {
    view.reset();
    doc = std::make_unique<CNimbrelV50Doc>();
    doc->OnNewDocument();
    doc->SetModifiedFlag(false);
    view = std::make_unique<C3DEditorTabView>(doc.get());
    view->SetMaterialPicker(picker.Get());
    view->SetDialogRunner([this](QDialog& dlg) {
      if (cancel) return int(QDialog::Rejected);
      if (fill) fill(dlg);
      auto* d = dynamic_cast<C3DFieldDialog*>(&dlg);
      return d && d->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    view->OnInitialUpdate();
    view->resize(900, 520);
    view->show();
    QApplication::setActiveWindow(view.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    (void)QTest::qWaitForWindowActive(view.get(), 1000);
  }

  // A point of the picture at fractions of its size, in the view's coordinates.
  QPoint At(double xf, double yf) const {
    C3DGratingLayer* pic = view->Picture();
    return pic->mapTo(view.get(), QPoint(int(std::lround(xf * pic->width())),
                                         int(std::lround(yf * pic->height()))));
  }

  void InsertNxM(const char* ny, const char* nx) {
    fill = [ny, nx](QDialog& dlg) {
      SetField(dlg, "editYTransitions", ny);
      SetField(dlg, "editXTransitions", nx);
    };
    QTest::mouseClick(view->NxMButton(), Qt::LeftButton);
  }

  double At3D(std::size_t i) const { return doc->m_ar3DLayers.at(i); }

 private slots:
  void init() {
    savedMaterials = g_materials;  // generators add materials of their own
    g_materials.AddDefaults();
    rec = std::make_unique<kit::RecordingServices>();
    picker = {};
    fill = nullptr;
    cancel = false;
  }
  void cleanup() {
    view.reset();
    doc.reset();
    rec.reset();
    g_materials = savedMaterials;
  }

  void insertTypeAndDragTransitions() {
    Open();
    QVERIFY(doc->IsModified());  // the initial update marks the document
    QCOMPARE(view->CurrentLayerField()->text(), QString("0"));
    InsertNxM("1", "2");
    QCOMPARE(doc->m_n3DLayers, 1);
    QCOMPARE(view->CurrentLayerField()->text(), QString("1"));
    QCOMPARE(view->ThicknessField()->text(), QString("1"));
    // Record at 1: Y fraction 0 at element 5, X fraction 0 at element 9.
    Type(view->YCountField(), "0");
    QCOMPARE(view->YTransitionText()->text(), QString("0 : 0.5"));
    Type(view->YPositionField(), "0.25");
    QCOMPARE(At3D(5), 0.25);
    QCOMPARE(view->YTransitionText()->text(), QString("0 : 0.25"));
    Type(view->YPositionField(), "1");
    QCOMPARE(rec->LastText(), std::string("ERROR: value entered exceeds nearest neighbor bounds"));
    QCOMPARE(At3D(5), 0.25);
    QCOMPARE(view->YPositionField()->text(), QString("0.25"));
    Type(view->ThicknessField(), "-1");
    QCOMPARE(At3D(2), 0.0);

    // Drag X transition 0 (at 1/3) to the middle; it stops before its neighbour 2/3.
    const int w = view->Picture()->width();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, At(1.0 / 3 + 2.0 / w, 0.9));
    QVERIFY(view->Editor().m_bDragging);
    SendMove(view.get(), At(0.5, 0.9), Qt::LeftButton);
    QVERIFY(std::fabs(At3D(9) - 0.5) <= 1.0 / w);
    SendMove(view.get(), At(0.9, 0.9), Qt::LeftButton);
    QVERIFY(std::fabs(At3D(9) - 0.5) <= 1.0 / w);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, At(0.55, 0.9));
    QVERIFY(!view->Editor().m_bDragging);
    QCOMPARE(view->XCountField()->text(), QString("1"));  // the cell under the pointer
    QCOMPARE(view->YCountField()->text(), QString("1"));

    // The same transition dragged back and released below the picture: the fields, which
    // followed the pointer, show the selected transitions as the record holds them.
    const double x0 = At3D(9);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, At(x0, 0.2));
    QVERIFY(view->Editor().m_bDragging);
    SendMove(view.get(), At(0.4, 0.7), Qt::LeftButton);
    QVERIFY(std::fabs(view->YPositionField()->text().toDouble() - 0.7) < 0.01);  // the pointer
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, At(0.4, 1.3));
    QVERIFY(!view->Editor().m_bDragging);
    QCOMPARE(view->XCountField()->text(), QString("0"));
    QCOMPARE(view->XPositionField()->text(), QString::fromStdString(nm4::FieldText(At3D(9))));
    QCOMPARE(view->YCountField()->text(), QString("1"));
    QCOMPARE(view->YPositionField()->text(), QString("1"));  // Y transition 1 is the closing 1
    QCOMPARE(view->YTransitionText()->text(), QString("0.25 : 1"));
  }

  // The tab left with the focus in a field, the document changed on another tab, the tab
  // shown again (the tab widget puts the focus back into the field): the fields show the
  // document's values, and leaving the field without typing keeps the other tab's edit.
  void returnShowsTheDocumentsValues_data() {
    QTest::addColumn<QString>("field");
    for (const char* name : {"editYPeriod", "editThickness", "editXPosition", "editYPosition", "editXCount"})
      QTest::newRow(name) << QString(name);
  }
  void returnShowsTheDocumentsValues() {
    QFETCH(QString, field);
    Open();
    view->OnActivateView(true);
    InsertNxM("1", "2");
    Type(view->YPeriodField(), "1.5");
    Type(view->XCountField(), "1");  // X transition 1, at 2/3
    CEditR* edit = view->findChild<CEditR*>(field);
    QVERIFY(edit);
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus()) QSKIP("the display gives no focus");

    view->OnActivateView(false);
    const CrossedRecordRef r = FindLayerRecord(*doc, 1);
    doc->m_dPeriodY = 3.5;
    doc->m_ar3DLayers.at(r.Thickness()) = 2.5;
    doc->m_ar3DLayers.at(r.YEdge(1)) = 0.25;
    doc->m_ar3DLayers.at(r.XEdge(2)) = 0.75;
    const std::vector<double> edited = doc->m_ar3DLayers;
    view->OnActivateView(true);
    QCOMPARE(view->YPeriodField()->text(), QString("3.5"));
    QCOMPARE(view->ThicknessField()->text(), QString("2.5"));
    QCOMPARE(view->YCountField()->text(), QString("0"));
    QCOMPARE(view->YPositionField()->text(), QString("0.25"));
    QCOMPARE(view->YTransitionText()->text(), QString("0 : 0.25"));
    QCOMPARE(view->XCountField()->text(), QString("1"));
    QCOMPARE(view->XPositionField()->text(), QString("0.75"));
    QCOMPARE(view->XTransitionText()->text(), QString("0.333333333333 : 0.75"));

    view->CurrentLayerField()->setFocus(Qt::OtherFocusReason);  // leaves the field
    QVERIFY(!edit->hasFocus());
    QCOMPARE(doc->m_dPeriodY, 3.5);
    QCOMPARE(doc->m_ar3DLayers, edited);
    QVERIFY2(rec->messages.empty(), rec->LastText().c_str());
  }

  // Closing the tab while a field holds an unchecked edit: the field loses the focus as
  // the view goes, and no check may run on the half-destroyed view.
  void closingWithAFocusedFieldRunsNoCheck_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("Y period") << "editYPeriod" << "0";
    QTest::newRow("thickness") << "editThickness" << "-3";
    QTest::newRow("Y position") << "editYPosition" << "5";
    QTest::newRow("current layer") << "editLayer" << "7";
  }
  void closingWithAFocusedFieldRunsNoCheck() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    Open();
    InsertNxM("1", "1");
    rec->messages.clear();
    const std::vector<double> records = doc->m_ar3DLayers;
    const double period = doc->m_dPeriodY;
    CEditR* edit = view->findChild<CEditR*>(field);
    QVERIFY(edit);
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus()) QSKIP("the display gives no focus");
    edit->selectAll();
    QTest::keyClicks(edit, text);
    view.reset();
    QVERIFY2(rec->messages.empty(), rec->LastText().c_str());
    QCOMPARE(doc->m_ar3DLayers, records);
    QCOMPARE(doc->m_dPeriodY, period);
    QCOMPARE(doc->m_n3DLayer, 1);
  }

  // A generator's new layer shows its first transitions at once, ready to be moved.
  void generatorsShowTheFirstTransitions_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("N x M") << "btnNxM";
    QTest::newRow("Holographic") << "btnHolographic";
    QTest::newRow("Sine") << "btnSine";
  }
  void generatorsShowTheFirstTransitions() {
    QFETCH(QString, button);
    Open();
    fill = [](QDialog& dlg) {
      for (const char* name : {"editYTransitions", "editXTransitions", "editSteps"})
        if (dlg.findChild<CEditR*>(name)) SetField(dlg, name, "2");
      if (dlg.findChild<CEditR*>("editLayers")) SetField(dlg, "editLayers", "1");
    };
    QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 1);
    const CrossedRecordRef r = FindLayerRecord(*doc, 1);
    QVERIFY(r.nY > 0 && r.nX > 0);
    auto interval = [&](std::size_t lower) {
      return QString::fromStdString(kit::Format("%1.12g : %1.12g", At3D(lower), At3D(lower + 1)));
    };
    auto field = [&](std::size_t i) { return QString::fromStdString(nm4::FieldText(At3D(i))); };
    QCOMPARE(view->YCountField()->text(), QString("0"));
    QCOMPARE(view->YTransitionText()->text(), interval(r.YEdge(0)));
    QCOMPARE(view->YPositionField()->text(), field(r.YEdge(1)));
    QCOMPARE(view->XCountField()->text(), QString("0"));
    QCOMPARE(view->XTransitionText()->text(), interval(r.XEdge(0)));
    QCOMPARE(view->XPositionField()->text(), field(r.XEdge(1)));
    // Leaving the position field as it shows moves nothing and asks nothing.
    const std::vector<double> inserted = doc->m_ar3DLayers;
    view->XPositionField()->setFocus(Qt::OtherFocusReason);
    view->YPositionField()->setFocus(Qt::OtherFocusReason);
    view->ThicknessField()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(doc->m_ar3DLayers, inserted);
    QVERIFY2(rec->messages.empty(), rec->LastText().c_str());
  }

  // The label under the picture names its entry as the materials hold it once any
  // command that changes the layers or the materials has finished: an entry that was
  // replaced (in the materials editor, here or in another window) is never named on.
  void theLabelIsReadAgainAfterEveryCommand_data() {
    QTest::addColumn<QString>("command");
    for (const char* c : {"N x M", "Holographic", "Sine", "Delete", "Materials editor", "Allow gain"})
      QTest::newRow(c) << c;
  }
  void theLabelIsReadAgainAfterEveryCommand() {
    QFETCH(QString, command);
    Open();
    if (command == "Delete") InsertNxM("0", "0");
    QCOMPARE(view->MaterialLabel()->text(), QString("Constant index: One.5: (1.50000, 0.00000)"));
    const int type = view->Editor().m_nModelType;
    const int entry = view->Editor().m_nModelEntry;
    QCOMPARE(type, int(MODEL_CONSTANT));
    // One.5 gives way to another entry at the same place.
    auto replace = [entry] { g_materials.m_arConstant.at(size_t(entry)) = {"MyGlass", 1.6, -0.01}; };
    MaterialsEditorFn before;
    if (command == "Materials editor") {
      before = SetMaterialsEditor([&](QWidget*, IColorMapDocument*) {
        replace();
        return true;
      });
    } else {
      replace();
    }
    fill = [](QDialog& dlg) {
      if (dlg.findChild<CEditR*>("editSteps")) SetField(dlg, "editSteps", "3");
      if (dlg.findChild<CEditR*>("editLayers")) SetField(dlg, "editLayers", "1");
    };
    const int layers = doc->m_n3DLayers;
    if (command == "N x M") QTest::mouseClick(view->NxMButton(), Qt::LeftButton);
    if (command == "Holographic") QTest::mouseClick(view->HolographicButton(), Qt::LeftButton);
    if (command == "Sine") QTest::mouseClick(view->SineButton(), Qt::LeftButton);
    if (command == "Delete") QTest::mouseClick(view->DeleteButton(), Qt::LeftButton);
    if (command == "Materials editor") {
      view->OnMaterialEditor();
      SetMaterialsEditor(before);
    }
    if (command == "Allow gain") view->OnAllowMaterialGain();
    if (command == "N x M" || command == "Holographic" || command == "Sine")
      QCOMPARE(doc->m_n3DLayers, layers + 1);
    if (command == "Delete") QCOMPARE(doc->m_n3DLayers, layers - 1);
    const QString k = command == "Allow gain" ? "-0.01000" : "0.01000";
    QCOMPARE(view->MaterialLabel()->text(), "Constant index: MyGlass: (1.60000, " + k + ")");
    QCOMPARE(view->MaterialLabel()->text().toStdString(),
             FormatMaterialLabel(g_materials, doc->m_dWavelength, type, entry));
    QCOMPARE(view->Editor().m_strMaterial, view->MaterialLabel()->text().toStdString());
  }

  void pickACellAndGiveItAMaterial() {
    Open();
    InsertNxM("1", "1");
    const CrossedRecordRef r = FindLayerRecord(*doc, 1);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, At(0.75, 0.25));  // cell (0, 1)
    QVERIFY(view->MaterialLabel()->text().startsWith("Constant index: "));
    picker.answer = CRefractiveIndexProp{MODEL_TABLE, 0, 1};
    QTest::mouseClick(view->MaterialButton(), Qt::LeftButton);
    QCOMPARE(picker.calls, 1);
    QCOMPARE(At3D(r.Cell(0, 1)), double(MODEL_TABLE));
    QCOMPARE(At3D(r.Cell(0, 1) + 1), 0.0);
    QVERIFY(view->MaterialLabel()->text().startsWith("Table Model: "));
    // Without a new click the next choice changes no cell.
    const std::vector<double> after = doc->m_ar3DLayers;
    picker.answer = CRefractiveIndexProp{MODEL_CONSTANT, 3, 1};
    QTest::mouseClick(view->MaterialButton(), Qt::LeftButton);
    QCOMPARE(doc->m_ar3DLayers, after);
    // Cancelled picker: nothing.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, At(0.25, 0.25));
    picker.answer.reset();
    QTest::mouseClick(view->MaterialButton(), Qt::LeftButton);
    QCOMPARE(doc->m_ar3DLayers, after);
  }

  void deleteAndSpin() {
    Open();
    InsertNxM("0", "0");
    InsertNxM("0", "0");
    QCOMPARE(doc->m_n3DLayers, 2);
    QToolButton* up = view->LayerSpin()->UpButton();
    for (const char* e : {"3", "3"}) {
      QTest::mouseClick(up, Qt::LeftButton);
      QCOMPARE(view->CurrentLayerField()->text(), QString(e));
    }
    QCOMPARE(view->ThicknessField()->text(), QString("-1"));
    QTest::mouseClick(view->DeleteButton(), Qt::LeftButton);  // the superstrate: nothing
    QCOMPARE(doc->m_n3DLayers, 2);
    Type(view->CurrentLayerField(), "2");
    QTest::mouseClick(view->DeleteButton(), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 1);
    QCOMPARE(view->CurrentLayerField()->text(), QString("1"));
    QCOMPARE(doc->m_n3DLayer, 1);
    QTest::mouseClick(view->DeleteButton(), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 0);
    QCOMPARE(doc->m_ar3DLayers, std::vector<double>(24, 0.0));  // two tails of the N x M
  }

  void cancelledDialogsChangeNothing() {
    Open();
    cancel = true;
    for (QPushButton* b : {view->NxMButton(), view->HolographicButton(), view->SineButton()})
      QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 0);
    QCOMPARE(doc->m_ar3DLayers, std::vector<double>(20, 0.0));
    QCOMPARE(doc->m_n3DLayer, 0);
  }

  // A material label never sets the width of its window: a generated material of
  // n = 1e150 (a 150-digit name and index) is elided, with the whole text in the
  // tooltip, and the form's minimum width stays as it was. Rows: the tab's label of
  // the cell clicked, and the Sine dialog's label of its first material.
  void aLongMaterialLabelDoesNotWidenTheWindow_data() {
    QTest::addColumn<bool>("dialog");
    QTest::newRow("cell material") << false;
    QTest::newRow("sine dialog material") << true;
  }
  void aLongMaterialLabelDoesNotWidenTheWindow() {
    QFETCH(bool, dialog);
    const int entry = int(g_materials.m_arConstant.size());
    g_materials.m_arConstant.push_back({GeneratedConstantName(1e150, 0.0), 1e150, 0.0});
    Open();
    InsertNxM("1", "1");
    picker.answer = CRefractiveIndexProp{MODEL_CONSTANT, entry, 1};
    QLabel* label = nullptr;
    int before = 0, after = 0;
    QString text, tip;
    if (dialog) {
      fill = [&](QDialog& dlg) {
        auto* d = dynamic_cast<C3DSineDialog*>(&dlg);
        QVERIFY(d);
        d->show();
        before = d->minimumSizeHint().width();
        QTest::mouseClick(d->SelectButton(1), Qt::LeftButton);
        label = d->MaterialLabel(1);
        after = d->minimumSizeHint().width();
        text = label->text();
        tip = label->toolTip();
        cancel = true;
      };
      QTest::mouseClick(view->SineButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(view.get(), Qt::LeftButton, {}, At(0.75, 0.25));
      before = view->minimumSizeHint().width();
      QTest::mouseClick(view->MaterialButton(), Qt::LeftButton);
      label = view->MaterialLabel();
      after = view->minimumSizeHint().width();
      text = label->text();
      tip = label->toolTip();
    }
    g_materials.m_arConstant.resize(size_t(entry));
    QVERIFY2(text.contains(QString::fromStdString(GeneratedConstantName(1e150, 0.0))), qPrintable(text));
    QVERIFY(text.size() > 150);
    QCOMPARE(tip, text);
    QVERIFY2(after <= before, qPrintable(QString("%1 > %2").arg(after).arg(before)));
  }

  void sineDialogMaterialButtonsAndHolographic() {
    Open();
    picker.answer = CRefractiveIndexProp{MODEL_CONSTANT, 2, 1};
    fill = [](QDialog& dlg) {
      auto* d = dynamic_cast<C3DSineDialog*>(&dlg);
      QVERIFY(d);
      QTest::mouseClick(d->SelectButton(1), Qt::LeftButton);
      QCOMPARE(d->MaterialLabel(1)->text().toStdString(),
               d->FormatMaterialLabel(2, MODEL_CONSTANT));
      SetField(dlg, "editLayers", "2");
      SetField(dlg, "editThickness", "0.5");
    };
    QTest::mouseClick(view->SineButton(), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 2);
    QCOMPARE(At3D(1), 31.0);
    QCOMPARE(At3D(2), 0.25);
    QCOMPARE(At3D(1 + 12 + 8), double(MODEL_CONSTANT));  // middle cell: material 1
    QCOMPARE(At3D(1 + 12 + 9), 2.0);

    fill = [](QDialog& dlg) {
      SetField(dlg, "editSteps", "3");
      SetField(dlg, "editLayers", "1");
    };
    const std::size_t before = g_materials.m_arConstant.size();
    QTest::mouseClick(view->HolographicButton(), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 3);
    QVERIFY(g_materials.m_arConstant.size() > before);
    // A refused field keeps the dialog open and inserts nothing.
    fill = [](QDialog& dlg) { SetField(dlg, "editYTransitions", "-2"); };
    QTest::mouseClick(view->NxMButton(), Qt::LeftButton);
    QCOMPARE(doc->m_n3DLayers, 3);
    QCOMPARE(rec->LastText(), std::string("Enter an integer between 0 and 10000."));
  }

  // A period at or below 0 gets the tab's own message and becomes 1; one outside the
  // field's range otherwise gets the range prompt and changes nothing.
  void yPeriodField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("zero") << "0" << 1.0 << "1." << "YPeriod must be > 0., setting = 1."
                          << "Period Error";
    QTest::newRow("negative") << "-2" << 1.0 << "1." << "YPeriod must be > 0., setting = 1."
                              << "Period Error";
    QTest::newRow("too large") << "1e20" << 2.5 << "2.5"
                               << "Enter a number between 1e-15 and 1e+15." << "";
  }
  void yPeriodField() {
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    Open();
    Type(view->YPeriodField(), "2.5");
    QCOMPARE(doc->m_dPeriodY, 2.5);
    rec->messages.clear();
    Type(view->YPeriodField(), typed);
    QCOMPARE(doc->m_dPeriodY, stored);
    QCOMPARE(view->YPeriodField()->text(), shown);
    QCOMPARE(rec->messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(rec->LastText()), message);
    if (!caption.isEmpty()) QCOMPARE(QString::fromStdString(rec->LastCaption()), caption);
  }

  void pictureColours() {
    Open();
    doc->m_arRealColorMap = {{1.0, 0x0000FF}, {3.0, 0xFF0000}};
    doc->m_arImagColorMap = {{0.0, 0x00FF00}, {1.0, 0x00FF00}};
    doc->m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    auto colours = [&](QPoint from, QPoint to) {
      const QImage img = view->Picture()->grab().toImage();
      std::set<QRgb> seen;
      for (int y = from.y(); y < to.y(); ++y)
        for (int x = from.x(); x < to.x(); ++x) seen.insert(img.pixel(x, y) & 0xFFFFFF);
      return seen;
    };
    auto qrgb = [](COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)).rgb() & 0xFFFFFF; };
    // The substrate over the whole picture: its n's colour under a green hatch.
    g_materials.GetIndex(doc->m_dWavelength, doc->m_propSubstrate.m_nModelEntry, MODEL_CONSTANT);
    const std::set<QRgb> sub = colours({100, 100}, {140, 140});
    QCOMPARE(sub, (std::set<QRgb>{qrgb(doc->GetRealColor(g_materials.m_dN)), qrgb(0x00FF00)}));
    // A 1 x 1 checkerboard: neighbouring cells in the two materials' colours.
    InsertNxM("1", "1");
    const int w = view->Picture()->width();
    const std::set<QRgb> c00 = colours({20, 20}, {60, 60});
    const std::set<QRgb> c01 = colours({w / 2 + 20, 20}, {w / 2 + 60, 60});
    g_materials.GetIndex(doc->m_dWavelength, doc->m_propSuperstrate.m_nModelEntry, MODEL_CONSTANT);
    QVERIFY(c01.count(qrgb(doc->GetRealColor(g_materials.m_dN))));
    QCOMPARE(c00, sub);
    QVERIFY(c00 != c01);
  }
};

}  // namespace

QTEST_MAIN(ThreeDEditorViewTest)
#include "3d_editor_view_test.moc"
