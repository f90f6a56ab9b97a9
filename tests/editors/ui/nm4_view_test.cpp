// The "NM4 Editor" tab and its two tool dialogs, driven through their controls.
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <numeric>
#include <optional>

#include "ModalHelper.h"
#include "editors/ui/NIndexTransitions.h"
#include "editors/ui/NM4TabView.h"
#include "editors/ui/NPeakDialog.h"
#include "kit/ui/SpinButton.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "kit/ui/EditR.h"
#include "ViewTestHelpers.h"

namespace {

CGratingLayerStructure Layer(std::vector<double> widths, double thickness,
                             std::vector<std::pair<int, int>> materials = {}) {
  CGratingLayerStructure layer;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const auto m = i < materials.size() ? materials[i] : std::pair<int, int>{MODEL_CONSTANT, 0};
    layer.m_arModelType.push_back(m.first);
    layer.m_arModelEntry.push_back(m.second);
    layer.m_arUpdateIndex.push_back(0);
  }
  layer.m_arWidth = std::move(widths);
  layer.m_dThickness = thickness;
  return layer;
}

// A scripted material picker: records its calls and answers as told.
struct ScriptedPicker {
  struct Call {
    int type, entry, update;
  };
  std::vector<Call> calls;
  std::optional<CRefractiveIndexProp> answer;
  MaterialPicker Get() {
    return [this](QWidget*, IColorMapDocument*, int type, int entry, int update) {
      calls.push_back({type, entry, update});
      return answer;
    };
  }
};


std::vector<double> Widths(const CNimbrelV50Doc& doc, int layer) {
  return doc.m_arLayers.at(static_cast<std::size_t>(layer - 1)).m_arWidth;
}

class NM4ViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<CNM4TabView> view;
  std::unique_ptr<kit::RecordingServices> rec;

  // The view on a document with the given layers, shown and active.
  void Open(std::vector<CGratingLayerStructure> layers) {
    view.reset();
    doc = std::make_unique<CNimbrelV50Doc>();
    doc->OnNewDocument();
    doc->m_arLayers = std::move(layers);
    doc->SetModifiedFlag(false);
    view = std::make_unique<CNM4TabView>(doc.get());
    view->resize(900, 520);
    view->show();
    QApplication::setActiveWindow(view.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The fields need the focus, which a display without a window manager may not
    // give; the tests that type say so when they do not get it.
    (void)QTest::qWaitForWindowActive(view.get(), 1000);
  }

  // A point over the picture at fraction f of its width, in the view's coordinates.
  QPoint AtPicture(double f) const {
    CGratingLayer* pic = view->Picture();
    const int x = static_cast<int>(std::lround(f * pic->width()));
    return pic->mapTo(view.get(), QPoint(x, pic->height() / 2));
  }

  void Select(int layer) {
    Type(view->CurrentLayerField(), QString::number(layer));
    QCOMPARE(view->Editor().m_nCurrentLayer, layer);
  }

 private slots:
  void init() {
    g_materials.AddDefaults();
    rec = std::make_unique<kit::RecordingServices>();
  }
  void cleanup() {
    view.reset();
    doc.reset();
    rec.reset();
  }

  void startsOnTheSubstrate() {
    Open({Layer({0.5, 0.5}, 0.25)});
    QCOMPARE(view->CurrentLayerField()->text(), QString("0"));
    QCOMPARE(view->RangeText()->text(), QString("substrate"));
    QVERIFY(view->AddOnTopButton()->isChecked());
    QVERIFY(view->View3DButton()->isEnabled());
    QCOMPARE(view->Picture()->m_nLayer, 0);
  }

  // Closing the tab while a field holds an unchecked edit: the field loses the focus
  // as the view goes, and no check may run on the half-destroyed view.
  void closingWithAFocusedFieldRunsNoCheck_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("position") << 0 << "1.5";
    QTest::newRow("thickness") << 1 << "-3";
    QTest::newRow("current layer") << 2 << "7";
    QTest::newRow("transition") << 3 << "2";
  }
  void closingWithAFocusedFieldRunsNoCheck() {
    QFETCH(int, field);
    QFETCH(QString, text);
    Open({Layer({0.3, 0.4, 0.3}, 0.75)});
    Select(1);
    rec->messages.clear();
    const auto layersBefore = doc->m_arLayers;
    CEditR* fields[] = {view->PositionField(), view->ThicknessField(), view->CurrentLayerField(),
                        view->TransitionField()};
    CEditR* edit = fields[field];
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus()) QSKIP("the display gives no focus");
    edit->selectAll();
    QTest::keyClicks(edit, text);
    view.reset();
    QVERIFY2(rec->messages.empty(), rec->messages.empty() ? "" : rec->messages[0].text.c_str());
    QCOMPARE(doc->m_arLayers.size(), layersBefore.size());
    QCOMPARE(doc->m_arLayers[0].m_arWidth, layersBefore[0].m_arWidth);
    QCOMPARE(doc->m_arLayers[0].m_dThickness, layersBefore[0].m_dThickness);
  }

  void typedPositionMovesTheTransition() {
    Open({Layer({0.1, 0.9}, 0.25), Layer({0.3, 0.4, 0.3}, 0.75)});
    Select(2);
    QCOMPARE(view->ThicknessField()->text(), QString("0.75"));
    QCOMPARE(view->Picture()->m_nLayer, 2);
    Type(view->TransitionField(), "2");
    QCOMPARE(view->RangeText()->text(), QString("0.3 : 1"));
    Type(view->PositionField(), "0.5");
    std::vector<double> w = Widths(*doc, 2);
    QCOMPARE(w.size(), std::size_t(3));
    QVERIFY(std::fabs(w[0] - 0.3) < 1e-15 && std::fabs(w[1] - 0.2) < 1e-15 &&
            std::fabs(w[2] - 0.5) < 1e-15);
    QVERIFY(doc->IsModified());
    QVERIFY(rec->messages.empty());

    // Out of the field's range: refused with the framework's message, nothing moves.
    Type(view->PositionField(), "1.5");
    QCOMPARE(rec->LastText(), std::string("Enter a number between 0 and 1."));
    QCOMPARE(view->PositionField()->text(), QString("0.5"));
    QCOMPARE(Widths(*doc, 2), w);
    // Onto the neighbouring transition: not applied, the field keeps the typed value.
    Type(view->PositionField(), "0.3");
    QCOMPARE(Widths(*doc, 2), w);
    QCOMPARE(view->PositionField()->text(), QString("0.3"));
    // A typed transition beyond the layer's is limited to its last.
    Type(view->TransitionField(), "9");
    QCOMPARE(view->TransitionField()->text(), QString("2"));
  }

  // The tab left with the focus in a field, the layer changed on another tab, the tab
  // shown again (the tab widget puts the focus back into the field): the field shows the
  // document's value, and leaving it without typing keeps the other tab's edit.
  void returnShowsTheDocumentsValues_data() {
    QTest::addColumn<int>("field");  // 0 thickness, 1 position, 2 position of transition 0
    QTest::newRow("thickness") << 0;
    QTest::newRow("position") << 1;
    QTest::newRow("position, no transition selected") << 2;
  }
  void returnShowsTheDocumentsValues() {
    QFETCH(int, field);
    Open({Layer({0.3, 0.4, 0.3}, 2.5)});
    view->OnActivateView(true);
    Select(1);
    if (field == 1) {
      Type(view->TransitionField(), "2");
      Type(view->PositionField(), "0.7");  // where it is
    }
    CEditR* edit = field == 0 ? view->ThicknessField() : view->PositionField();
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus()) QSKIP("the display gives no focus");

    view->OnActivateView(false);
    doc->m_arLayers[0].m_dThickness = 4.5;
    doc->m_arLayers[0].m_arWidth = {0.2, 0.6, 0.2};
    view->OnActivateView(true);
    QCOMPARE(view->ThicknessField()->text(), QString("4.5"));
    QCOMPARE(view->PositionField()->text(), QString(field == 1 ? "0.8" : "0.2"));
    QCOMPARE(view->RangeText()->text(), QString(field == 1 ? "0.2 : 1" : " "));
    QCOMPARE(view->TransitionField()->text(), QString(field == 1 ? "2" : "0"));

    view->CurrentLayerField()->setFocus(Qt::OtherFocusReason);  // leaves the field
    QVERIFY(!edit->hasFocus());
    QCOMPARE(doc->m_arLayers[0].m_dThickness, 4.5);
    const std::vector<double> w = Widths(*doc, 1);
    QVERIFY2(std::fabs(w[0] - 0.2) < 1e-15 && std::fabs(w[1] - 0.6) < 1e-15 &&
                 std::fabs(w[2] - 0.2) < 1e-15,
             qPrintable(QString("%1 %2 %3").arg(w[0]).arg(w[1]).arg(w[2])));
    QVERIFY(rec->messages.empty());
  }

  // The fields show 15 digits: a field that still shows the text the tab gave it keeps
  // the document's exact value when it is left, and the layer keeps its exact widths.
  void leavingAnUntypedFieldKeepsTheExactValues_data() {
    QTest::addColumn<std::vector<double>>("widths");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<int>("transition");
    QTest::addColumn<bool>("position");  // the position field, else the thickness
    QTest::newRow("thickness 1/3") << std::vector<double>{0.5, 0.5} << 1.0 / 3 << 1 << false;
    QTest::newRow("position 1/3") << std::vector<double>{1.0 / 3, 2.0 / 3} << 0.5 << 1 << true;
    QTest::newRow("position 0.1 of 0.1 + 0.2")
        << std::vector<double>{0.1, 0.2, 0.7} << 0.5 << 1 << true;
    QTest::newRow("position 0.7 of 0.3 + 0.4")
        << std::vector<double>{0.3, 0.4, 0.3} << 0.5 << 2 << true;
  }
  void leavingAnUntypedFieldKeepsTheExactValues() {
    QFETCH(std::vector<double>, widths);
    QFETCH(double, thickness);
    QFETCH(int, transition);
    QFETCH(bool, position);
    Open({Layer(widths, thickness)});
    view->OnActivateView(true);
    Select(1);
    Type(view->TransitionField(), QString::number(transition));
    // Back from another tab: the position field shows the transition's edge.
    view->OnActivateView(false);
    view->OnActivateView(true);
    CEditR* edit = position ? view->PositionField() : view->ThicknessField();
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus()) QSKIP("the display gives no focus");
    view->CurrentLayerField()->setFocus(Qt::OtherFocusReason);  // leaves the field
    QVERIFY(!edit->hasFocus());
    // Exactly: QCOMPARE compares doubles within a tolerance.
    QVERIFY2(doc->m_arLayers[0].m_dThickness == thickness,
             kit::Format("%.17g", doc->m_arLayers[0].m_dThickness).c_str());
    QCOMPARE(Widths(*doc, 1), widths);
    QVERIFY(rec->messages.empty());
  }

  void positionAndThicknessShowTheirFifteenDigitsWhole() {
    Open({Layer({0.3, 0.4, 0.3}, 0.25)});
    Select(1);
    Type(view->ThicknessField(), "0.987654321098765432");
    Select(1);  // shows the layer's thickness again
    Type(view->TransitionField(), "1");
    Type(view->PositionField(), "0.123456789012345678");
    QCOMPARE(view->PositionField()->text(), QString("0.123456789012346"));
    QCOMPARE(view->ThicknessField()->text(), QString("0.987654321098765"));
    for (CEditR* field : {view->PositionField(), view->ThicknessField()}) {
      // The text and the field's inner margins fit in the field.
      const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 12;
      QVERIFY2(needed <= field->width(),
               qPrintable(QString("%1: %2 > %3").arg(field->text()).arg(needed).arg(field->width())));
    }
  }

  void uniformLayerAndThickness() {
    Open({Layer({1.0}, 0.25)});
    Select(1);
    Type(view->TransitionField(), "0");
    QCOMPARE(view->TransitionField()->text(), QString("1"));
    QCOMPARE(view->RangeText()->text(), QString("uniform"));
    Type(view->ThicknessField(), "2.5");
    QCOMPARE(doc->m_arLayers[0].m_dThickness, 2.5);
    // The superstrate has no thickness to set.
    Select(2);
    QCOMPARE(view->RangeText()->text(), QString("superstrate"));
    QCOMPARE(view->ThicknessField()->text(), QString("0"));
    Type(view->ThicknessField(), "7");
    QCOMPARE(doc->m_arLayers[0].m_dThickness, 2.5);
  }

  // A layer of more than a thousand blocks works like any other.
  void layerOfManyBlocks() {
    Open({Layer(std::vector<double>(1500, 1.0 / 1500), 0.25), Layer({0.5, 0.5}, 0.5)});
    Select(1);
    Type(view->TransitionField(), "1200");
    QCOMPARE(view->TransitionField()->text(), QString("1200"));
    QVERIFY(view->RangeText()->text().startsWith("0.79"));
    Type(view->PositionField(), "0.8");
    QVERIFY(std::fabs(doc->m_arLayers[0].m_arWidth[1199] - (0.8 - 1199.0 / 1500)) < 1e-12);
    Select(2);
    QVERIFY(rec->messages.empty());
    QCOMPARE(view->TransitionField()->text(), QString("0"));
  }

  void spinStepsThroughTheStack() {
    Open({Layer({1.0}, 0.25), Layer({1.0}, 0.5)});
    QToolButton* up = view->LayerSpin()->UpButton();
    QToolButton* down = view->LayerSpin()->DownButton();
    const char* expected[] = {"1", "2", "3", "3"};
    for (const char* e : expected) {
      QTest::mouseClick(up, Qt::LeftButton);
      QCOMPARE(view->CurrentLayerField()->text(), QString(e));
    }
    QCOMPARE(view->RangeText()->text(), QString("superstrate"));
    QTest::mouseClick(down, Qt::LeftButton);
    QCOMPARE(view->ThicknessField()->text(), QString("0.5"));
    QCOMPARE(view->RangeText()->text(), QString(" "));
    QCOMPARE(view->Picture()->m_nLayer, 2);
  }

  void dragTransition() {
    Open({Layer({0.3, 0.4, 0.3}, 0.25)});
    Select(1);
    CGratingLayer* pic = view->Picture();
    const int width = pic->width();
    // A thickness being typed is taken when the press ends its editing.
    view->ThicknessField()->setFocus(Qt::OtherFocusReason);
    view->ThicknessField()->selectAll();
    QTest::keyClicks(view->ThicknessField(), "0.125");
    // Press on the transition at 0.3, drag it to 0.1, release.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, AtPicture(0.3));
    QCOMPARE(doc->m_arLayers[0].m_dThickness, 0.125);
    QCOMPARE(view->ThicknessField()->text(), QString("0.125"));
    QVERIFY(view->Editor().m_bDragging);
    QCOMPARE(view->TransitionField()->text(), QString("1"));
    const QPoint target = AtPicture(0.1);
    SendMove(view.get(), target, Qt::LeftButton);
    const double f = double(target.x() - pic->mapTo(view.get(), QPoint(0, 0)).x()) / width;
    std::vector<double> w = Widths(*doc, 1);
    QVERIFY(std::fabs(w[0] - f) < 1e-12);
    QVERIFY(std::fabs(w[1] - (0.7 - f)) < 1e-12);
    QVERIFY(std::fabs(w[2] - 0.3) < 1e-15);
    QCOMPARE(view->PositionField()->text().toDouble(), f);
    // Onto the left end, past the next transition, or off the picture: the layer
    // stays as it is.
    for (const QPoint p : {AtPicture(0.0), AtPicture(0.75), AtPicture(0.0) - QPoint(20, 0)}) {
      SendMove(view.get(), p, Qt::LeftButton);
      QCOMPARE(Widths(*doc, 1), w);
    }
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, target);
    QVERIFY(!view->Editor().m_bDragging);

    // A click far from every transition starts no drag; moving then changes nothing.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, AtPicture(0.5));
    QVERIFY(!view->Editor().m_bDragging);
    SendMove(view.get(), AtPicture(0.45), Qt::LeftButton);
    QCOMPARE(Widths(*doc, 1), w);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, AtPicture(0.45));
  }

  void doubleClickPicksTheBlockMaterial() {
    Open({Layer({0.25, 0.5, 0.25}, 0.25)});
    doc->m_arLayers[0].m_arUpdateIndex = {0, 0, 0};
    ScriptedPicker picker;
    view->SetMaterialPicker(picker.Get());
    Select(1);
    picker.answer = CRefractiveIndexProp(MODEL_SCHOTT, 0, 1);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, AtPicture(0.6));
    QCOMPARE(picker.calls.size(), std::size_t(1));
    QCOMPARE(picker.calls[0].type, MODEL_CONSTANT);
    QCOMPARE(picker.calls[0].entry, 0);
    QCOMPARE(picker.calls[0].update, 1);
    const CGratingLayerStructure& l = doc->m_arLayers[0];
    QCOMPARE(l.m_arModelType, (std::vector<int>{1, MODEL_SCHOTT, 1}));
    QCOMPARE(l.m_arUpdateIndex, (std::vector<int>{0, 0, 0}));
    // Cancel changes nothing.
    picker.answer.reset();
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, AtPicture(0.1));
    QCOMPARE(picker.calls.size(), std::size_t(2));
    QCOMPARE(l.m_arModelType, (std::vector<int>{1, MODEL_SCHOTT, 1}));
    // The substrate has no blocks to pick.
    Select(0);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, AtPicture(0.6));
    QCOMPARE(picker.calls.size(), std::size_t(2));
  }

  void deleteLayers() {
    std::vector<CGratingLayerStructure> layers;
    for (int k = 1; k <= 5; ++k) layers.push_back(Layer({1.0}, 0.1 * k));
    Open(layers);
    Select(3);
    QTest::mouseClick(view->DelCurrentButton(), Qt::LeftButton);
    QCOMPARE(doc->m_arLayers.size(), std::size_t(4));
    QCOMPARE(view->CurrentLayerField()->text(), QString("2"));
    QCOMPARE(view->ThicknessField()->text(), QString("0.2"));
    QCOMPARE(view->Picture()->m_nLayer, 2);
    QCOMPARE(doc->m_arLayers[2].m_dThickness, 0.4);
    // On the superstrate "Del current" does nothing.
    Select(5);
    QTest::mouseClick(view->DelCurrentButton(), Qt::LeftButton);
    QCOMPARE(doc->m_arLayers.size(), std::size_t(4));
    QTest::mouseClick(view->DelAllButton(), Qt::LeftButton);
    QVERIFY(doc->m_arLayers.empty());
    QCOMPARE(view->CurrentLayerField()->text(), QString("0"));
    QCOMPARE(view->RangeText()->text(), QString("substrate"));
  }

  void indexTransitionsInsertOnTheSubstrate() {
    Open({Layer({1.0}, 0.25)});
    QTest::mouseClick(view->InsertButton(), Qt::LeftButton);
    QVERIFY(view->InsertButton()->isChecked());
    int runs = 0;
    view->SetDialogRunner([&](QDialog& d) {
      ++runs;
      auto* dlg = dynamic_cast<CNIndexTransitions*>(&d);
      if (!dlg) return int(QDialog::Rejected);
      // The caller's presets.
      if (dlg->TransitionsField()->text() != "2" || dlg->ThicknessField()->text() != "1")
        return int(QDialog::Rejected);
      dlg->TransitionsField()->setText("3");
      dlg->ThicknessField()->setText("0.4");
      dlg->accept();
      return dlg->result();
    });
    QTest::mouseClick(view->NxButton(), Qt::LeftButton);
    QCOMPARE(runs, 1);
    QCOMPARE(doc->m_arLayers.size(), std::size_t(2));
    const CGratingLayerStructure& l = doc->m_arLayers[0];  // layer 1, on the substrate
    QCOMPARE(l.m_dThickness, 0.4);
    QCOMPARE(l.m_arWidth.size(), std::size_t(4));
    QCOMPARE(l.m_arModelEntry, (std::vector<int>{2, 0, 2, 0}));  // substrate first
    QCOMPARE(l.m_arUpdateIndex, (std::vector<int>{1, 1, 1, 1}));
    QCOMPARE(doc->m_arLayers[1].m_dThickness, 0.25);

    // Cancel adds nothing.
    view->SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(view->NxButton(), Qt::LeftButton);
    QCOMPARE(doc->m_arLayers.size(), std::size_t(2));
  }

  void indexTransitionsThroughTheModalDialog() {
    Open({});
    Select(1);  // the superstrate of an empty stack
    QString title;
    WhenModal<CNIndexTransitions>([&title](CNIndexTransitions* dlg) {
      title = dlg->windowTitle();
      auto* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(view->NxButton(), Qt::LeftButton);
    QCOMPARE(title, QString("Enter number of index transitions"));
    QCOMPARE(doc->m_arLayers.size(), std::size_t(1));
    QCOMPARE(doc->m_arLayers[0].m_arWidth.size(), std::size_t(3));
    // The current layer became the insertion index, layer 0, and is shown as such.
    QCOMPARE(view->CurrentLayerField()->text(), QString("0"));
    QCOMPARE(view->RangeText()->text(), QString("substrate"));
  }

  void peakProfileAddsLevelsOnTop() {
    Open({Layer({1.0}, 0.25)});
    ScriptedPicker picker;  // cancels
    view->SetMaterialPicker(picker.Get());
    QString location, handles, blaze, topName, bottomName, title;
    view->SetDialogRunner([&](QDialog& d) {
      auto* dlg = dynamic_cast<CNPeakDialog*>(&d);
      if (!dlg) return int(QDialog::Rejected);
      dlg->show();
      if (!QTest::qWaitForWindowExposed(dlg)) return int(QDialog::Rejected);
      // The fields typed into below need the focus: a window manager gives a new dialog
      // the activation, a display without one does not.
      dlg->activateWindow();
      if (!QTest::qWaitFor([dlg] { return QGuiApplication::focusWindow() == dlg->windowHandle(); }))
        return int(QDialog::Rejected);
      title = dlg->windowTitle();
      topName = dlg->TopNameText()->text();
      bottomName = dlg->BottomNameText()->text();
      // Two handles and back to one: the points return to their start positions.
      QTest::mouseClick(dlg->HandlesSpin()->UpButton(), Qt::LeftButton);
      handles = dlg->HandlesText()->text();
      QTest::mouseClick(dlg->HandlesSpin()->DownButton(), Qt::LeftButton);
      // Drag the tie point a little and back onto its start.
      const CPeakProfile start = dlg->m_profile;
      const QPoint origin = dlg->DrawingOrigin();
      const QPoint p2 = origin + QPoint(int(start.m_dHandleX[2]), int(start.m_dHandleY[2]));
      QTest::mousePress(dlg, Qt::LeftButton, {}, p2 + QPoint(2, -2));
      SendMove(dlg, p2 + QPoint(30, 10), Qt::LeftButton);
      location = dlg->LocationText()->text();
      dlg->m_profile.m_dHandleX[2] = start.m_dHandleX[2];  // exactly back to the start
      dlg->m_profile.m_dHandleY[2] = start.m_dHandleY[2];
      QTest::mouseRelease(dlg, Qt::LeftButton, {}, p2);
      // "Top index" cancelled: the top material is the superstrate's.
      QTest::mouseClick(dlg->TopIndexButton(), Qt::LeftButton);
      Type(dlg->BlazeAngleField(), "30");
      blaze = dlg->BlazeResultText()->text();
      Type(dlg->LevelsField(), "5");
      Type(dlg->ThicknessField(), "1");
      dlg->accept();
      return dlg->result();
    });
    QTest::mouseClick(view->NTiesButton(), Qt::LeftButton);
    QCOMPARE(title, QString("1-2-3 Peak Profile Dialog"));
    QCOMPARE(topName, QString("Ones"));      // the superstrate, constant entry 0
    QCOMPARE(bottomName, QString("One.5"));  // the substrate, constant entry 2
    QCOMPARE(handles, QString("Handles: 2"));
    QVERIFY2(location.startsWith("X: ") && location.contains("Pt: 1"), qPrintable(location));
    QCOMPARE(picker.calls.size(), std::size_t(1));
    QCOMPARE(picker.calls[0].entry, 0);
    QCOMPARE(picker.calls[0].update, 1);
    const double a = 30 * 0.01745329;
    QCOMPARE(blaze, QString::asprintf("h: %1.12g,\npct: %1.12g,\nPeriod: %1.12g",
                                      std::sin(a) * std::cos(a), std::tan(a) * std::sin(a) *
                                      std::cos(a), 1.0));
    // Five levels of 0.2 on top of the existing layer, top / bottom / top each, the
    // middle block narrowing upward.
    QCOMPARE(doc->m_arLayers.size(), std::size_t(6));
    double previous = 1;
    for (int k = 1; k <= 5; ++k) {
      const CGratingLayerStructure& l = doc->m_arLayers[k];
      QCOMPARE(l.m_arModelEntry, (std::vector<int>{0, 2, 0}));
      QVERIFY(std::fabs(l.m_dThickness - 0.2) < 1e-15);
      QVERIFY(std::fabs(l.m_arWidth[1] - (1 - 0.2 * (k - 0.5))) < 1e-12);
      QVERIFY(l.m_arWidth[1] < previous);
      previous = l.m_arWidth[1];
    }
  }

  void peakProfileInsertsAboveTheCurrentLayer() {
    Open({Layer({1.0}, 0.1), Layer({1.0}, 0.3)});
    QTest::mouseClick(view->InsertButton(), Qt::LeftButton);
    Select(1);
    view->SetDialogRunner([](QDialog& d) {
      auto* dlg = dynamic_cast<CNPeakDialog*>(&d);
      if (!dlg) return int(QDialog::Rejected);
      dlg->LevelsField()->setText("3");
      dlg->ThicknessField()->setText("0.6");
      dlg->accept();
      return dlg->result();
    });
    QTest::mouseClick(view->NTiesButton(), Qt::LeftButton);
    std::vector<double> t;
    for (const auto& l : doc->m_arLayers) t.push_back(std::round(l.m_dThickness * 10) / 10);
    QCOMPARE(t, (std::vector<double>{0.1, 0.2, 0.2, 0.2, 0.3}));
    // The levels keep their order upward: the middle block narrows.
    QVERIFY(doc->m_arLayers[1].m_arWidth[1] > doc->m_arLayers[2].m_arWidth[1]);
    QVERIFY(doc->m_arLayers[2].m_arWidth[1] > doc->m_arLayers[3].m_arWidth[1]);
    QCOMPARE(view->CurrentLayerField()->text(), QString("1"));
  }

  // The picture fills each block with the colour of n and hatches it in the colour of
  // k; with NIMBREL_NM4_SCREENSHOT set the tab is saved there as an image.
  void hatchedPicture() {
    Open({Layer({0.2, 0.2, 0.2, 0.2, 0.2}, 0.5,
                {{MODEL_CONSTANT, 0}, {MODEL_SCHOTT, 0}, {MODEL_DRUDE, 0},
                 {MODEL_CONSTANT, 1}, {MODEL_SELLMEIER, 0}})});
    // Layer 1, transition 2, through the handlers (no keyboard focus needed).
    view->CurrentLayerField()->setText("1");
    view->OnKillFocusCurrentLayer();
    view->TransitionField()->setText("2");
    view->UpdateLayerControls();
    QCOMPARE(view->RangeText()->text(), QString("0.2 : 0.6"));
    QCoreApplication::processEvents();
    const QImage img = view->Picture()->grab().toImage();
    const int w = view->Picture()->width();
    const int h = view->Picture()->height();
    // The aluminium block (the third): both its n colour and its k colour appear.
    g_materials.GetIndex(doc->m_dWavelength, 0, MODEL_DRUDE);
    const COLORREF back = doc->GetRealColor(g_materials.m_dN);
    const COLORREF hatch = doc->GetImagColor(g_materials.m_dK);
    const QColor cBack(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF);
    const QColor cHatch(hatch & 0xFF, (hatch >> 8) & 0xFF, (hatch >> 16) & 0xFF);
    QVERIFY(cBack != cHatch);
    int nBack = 0, nHatch = 0;
    for (int y = 5; y < h - 5; ++y)
      for (int x = int(0.4 * w) + 3; x < int(0.6 * w) - 3; ++x) {
        const QColor c = img.pixelColor(x, y);
        nBack += c == cBack;
        nHatch += c == cHatch;
      }
    QVERIFY2(nBack > 10 && nHatch > 10, qPrintable(QString("%1 %2").arg(nBack).arg(nHatch)));
    // The bottom two rows stay white under a layer.
    QCOMPARE(img.pixelColor(w / 2, h - 1), QColor(Qt::white));
    if (const QByteArray path = qgetenv("NIMBREL_NM4_SCREENSHOT"); !path.isEmpty())
      QVERIFY(view->grab().save(QString::fromLocal8Bit(path)));
  }
};

}  // namespace

QTEST_MAIN(NM4ViewTest)
#include "nm4_view_test.moc"
