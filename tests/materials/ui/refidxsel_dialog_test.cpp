// The material selection dialog: OK returns the pick, Cancel changes nothing, the
// swatch shows n under a hatch in the colour of k, "Color Map" recolours it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "ModalHelper.h"
#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "materials/RefractiveIndexProp.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "materials/ui/ColorMapDialog.h"
#include "materials/ui/ColorStatic.h"
#include "materials/ui/RefIdxSelDialog.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// What every caller does: fill in the current choice, run the dialog, and take the
// result only on OK.
int PickMaterial(QWidget* parent, CNimbrelV50Doc& doc, CRefractiveIndexProp& prop) {
  return PickMaterialWithDialog(parent, prop, g_materials, &doc) ? kit::IDOK : kit::IDCANCEL;
}

QColor Ref(COLORREF c) { return ColorFromRef(c); }

}  // namespace

class RefIdxSelDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kitui::InstallQtServices(); }
  void cleanupTestCase() { kit::SetServices(nullptr); }
  void init() {
    g_materials.RemoveAll();
    g_materials.AddDefaults();
    doc.OnNewDocument();
  }

  void opensOnTheCallersChoice() {
    QString model, material, index;
    bool checked = true;
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      QCOMPARE(dlg->windowTitle(), QString("Refractive Index Selection"));
      model = dlg->m_wndModel->currentText();
      material = dlg->m_wndMaterial->currentText();
      index = dlg->m_wndIndex->text();
      checked = dlg->m_wndUpdate->isChecked();
      QCOMPARE(dlg->m_wndModel->count(), 7);
      QCOMPARE(dlg->m_wndModel->itemText(6), QString("Polynomial Model"));
      QCOMPARE(dlg->m_wndMaterial->count(), 3);
      dlg->m_btnCancel->click();
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, 1, 0);
    QCOMPARE(PickMaterial(nullptr, doc, prop), kit::IDCANCEL);
    QCOMPARE(model, QString("Constant index"));
    QCOMPARE(material, QString("One.25"));
    QCOMPARE(index, QString("Index = (1.25000, 0.00000)"));
    QVERIFY(!checked);
  }

  // A material of a long name or a huge index does not widen the dialog: the list and
  // the Index line show what fits (the list's pop-up the whole names) and the Index
  // line's tooltip the whole text.
  void longMaterialsDoNotWidenTheDialog_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("n");
    QTest::newRow("long name") << QString(300, QChar('M')) << 1.5;
    QTest::newRow("huge index") << "Huge" << 1e200;
    QTest::newRow("both") << QString(300, QChar('W')) << 1e200;
  }
  void longMaterialsDoNotWidenTheDialog() {
    QFETCH(QString, name);
    QFETCH(double, n);
    int plain = 0, wide = 0;
    QString tip, shownName;
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      plain = dlg->width();
      dlg->m_btnCancel->click();
    });
    CRefractiveIndexProp first(MODEL_CONSTANT, 1, 0);
    PickMaterial(nullptr, doc, first);
    g_materials.m_arConstant.push_back({name.toStdString(), n, 0.0});
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      wide = dlg->width();
      tip = dlg->m_wndIndex->toolTip();
      shownName = dlg->m_wndMaterial->currentText();
      dlg->m_btnCancel->click();
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, int(g_materials.m_arConstant.size()) - 1, 0);
    PickMaterial(nullptr, doc, prop);
    QCOMPARE(shownName, name);
    QVERIFY2(tip.startsWith("Index = ("), qPrintable(tip));
    QVERIFY2(wide <= plain + 20, qPrintable(QString("%1 -> %2").arg(plain).arg(wide)));
  }

  void okReturnsThePick() {
    WhenModal<CRefIdxSelDialog>([](CRefIdxSelDialog* dlg) {
      // Keyboard choice: the model list down to "Schott Model", then the check box.
      dlg->m_wndModel->setFocus();
      QTest::keyClick(dlg->m_wndModel, Qt::Key_Down);
      QTest::keyClick(dlg->m_wndModel, Qt::Key_Down);
      QCOMPARE(dlg->m_wndModel->currentText(), QString("Schott Model"));
      QCOMPARE(dlg->m_wndMaterial->currentText(), QString("BK7"));
      dlg->m_wndUpdate->click();
      dlg->m_btnOK->click();
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, 2, 1);
    QCOMPARE(PickMaterial(nullptr, doc, prop), kit::IDOK);
    QCOMPARE(prop.m_nModelType, int(MODEL_SCHOTT));
    QCOMPARE(prop.m_nModelEntry, 0);  // entry 2 is past the one Schott entry
    QCOMPARE(prop.m_bUpdateRefractiveIndex, 0);
  }

  void cancelAfterApplyChangesNothingForTheCaller() {
    int applied = -1;
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      dlg->m_wndMaterial->setFocus();
      QTest::keyClick(dlg->m_wndMaterial, Qt::Key_Down);  // One.25 -> One.5
      QCOMPARE(dlg->m_wndIndex->text(), QString("Index = (1.50000, 0.00000)"));
      dlg->m_btnApply->click();
      applied = dlg->m_prop.m_nModelEntry;
      QVERIFY(dlg->isVisible());
      QTest::keyClick(dlg, Qt::Key_Escape);
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, 1, 1);
    QCOMPARE(PickMaterial(nullptr, doc, prop), kit::IDCANCEL);
    QCOMPARE(applied, 2);  // the dialog's result held the applied values...
    QCOMPARE(prop, CRefractiveIndexProp(MODEL_CONSTANT, 1, 1));  // ...the caller kept its own
  }

  void swatchIsNUnderAHatchInTheColourOfK() {
    g_materials.m_arConstant.push_back({"Absorber", 1.5, 1.0});
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      QCOMPARE(dlg->m_wndIndex->text(), QString("Index = (1.50000, 1.00000)"));
      const QImage image = dlg->m_wndSwatch->grab().toImage();
      QSet<QRgb> colours;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000u);
      QCOMPARE(colours.size(), 2);
      QVERIFY(colours.contains(Ref(0x32FAFA).rgb()));  // n = 1.5 in the real map
      QVERIFY(colours.contains(Ref(0x32FA32).rgb()));  // k = 1 in the imaginary map
      dlg->m_btnCancel->click();
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, 3, 1);
    PickMaterial(nullptr, doc, prop);
  }

  void colorMapRecoloursTheSwatch() {
    COLORREF before = 0, after = 0;
    WhenModal<CRefIdxSelDialog>([&](CRefIdxSelDialog* dlg) {
      before = dlg->m_wndSwatch->m_crBack;
      WhenModal<CColorMapDialog>([](CColorMapDialog* map) {
        // The stop n = 1.0 (white) becomes blue.
        map->m_wndReal->setCurrentRow(1);
        map->m_wndRed->setText("0");
        map->m_wndGreen->setText("0");
        map->m_wndBlue->setText("255");
        map->m_btnReplace->click();
        map->m_btnOK->click();
      });
      dlg->m_btnColorMap->click();
      after = dlg->m_wndSwatch->m_crBack;
      dlg->m_btnCancel->click();
    });
    CRefractiveIndexProp prop(MODEL_CONSTANT, 0, 1);  // "Ones": n = 1
    PickMaterial(nullptr, doc, prop);
    QCOMPARE(before, COLORREF(0xFFFFFF));
    QCOMPARE(after, MakeColorRef(0, 0, 255));
    QVERIFY(doc.IsModified());
  }

 private:
  CNimbrelV50Doc doc;
};

QTEST_MAIN(RefIdxSelDialogTest)
#include "refidxsel_dialog_test.moc"
