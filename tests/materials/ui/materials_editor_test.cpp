// The materials editor: edits reach g_materials, "EXIT EDIT" writes the materials
// file, the plot holds 100 points of n and k.
//
// With NIMBREL_MATEDITOR_PNG set to a path, one test also saves a picture of the
// editor there (run it on a real display, e.g. under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ModalHelper.h"
#include "kit/services/Services.h"
#include "kit/ui/Chart.h"
#include "kit/ui/QtServices.h"
#include "materials/MaterialsFile.h"
#include "materials/ui/MaterialsEditor.h"
#include "kit/ui/EditR.h"

class MaterialsEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    kitui::InstallQtServices();
    QVERIFY(dir.isValid());
    savedPath = g_materialsFile.GetPath();
  }
  void cleanupTestCase() {
    g_materialsFile.SetPath(savedPath);
    kit::SetServices(nullptr);
  }
  void init() {
    g_materials.RemoveAll();
    g_materials.AddDefaults();
    g_materialsFile.SetPath(dir.filePath("Nimbrel.ini").toStdString());
    QFile::remove(dir.filePath("Nimbrel.ini"));
  }

  void opensOnTheConstantsWithTheirPlot() {
    CMaterialsEditor dlg;
    dlg.OnInitDialog();
    QCOMPARE(dlg.windowTitle(), QString("Materials Editor"));
    QCOMPARE(dlg.m_wndModel->currentText(), QString("Constant index"));
    QCOMPARE(dlg.m_wndEntries->count(), 3);
    QCOMPARE(dlg.m_wndEntries->currentRow(), 0);
    QCOMPARE(dlg.m_wndLine->text(), QString("Ones: 1, 0"));
    QCOMPARE(dlg.m_wndLambda1->text(), QString("0.3"));
    QCOMPARE(dlg.m_wndLambda2->text(), QString("1.2"));
    QVERIFY(!dlg.m_btnInsertRow->isEnabled());
    QCOMPARE(dlg.m_btnExit->text(), QString("EXIT EDIT"));
  }

  void plotHoldsHundredPointsOfNAndK() {
    CMaterialsEditor dlg;
    dlg.m_nModelType = MODEL_POLYNOMIAL;
    dlg.OnInitDialog();
    // Reversed limits: the plot still runs from 0.3 to 1.2.
    dlg.m_wndLambda1->setText("1.2");
    dlg.m_wndLambda2->setText("0.3");
    dlg.OnRegraph();
    C_Chart* chart = dlg.m_wndChart;
    QCOMPARE(chart->GetTitle(), QString("Index of Refraction Plot"));
    QCOMPARE(chart->GetAxisTitleX(), QString("Wavelength"));
    QCOMPARE(chart->GetSeriesCount(), 2);
    QCOMPARE(chart->GetPointCount(), 100);
    QCOMPARE(chart->GetDrawnSeriesCount(), 2);
    QCOMPARE(chart->GetDrawnPointCount(0), 100);
    QCOMPARE(chart->GetDrawnPointCount(1), 100);
    QCOMPARE(chart->GetDrawnRangeX().first, 0.3);
    QCOMPARE(chart->GetDrawnRangeX().second, 1.2);
    QCOMPARE(chart->GetXData(0, 0), 0.3);
    QVERIFY(qAbs(chart->GetXData(1, 99) - 1.2) < 1e-15);
    // "type1": n = 1.5 + 0.2 L, k = |-0.1 L + 0.095 L^2 - 0.1 L^3|.
    for (int i : {0, 50, 99}) {
      const double L = chart->GetXData(0, i);
      QVERIFY(qAbs(chart->GetYData(0, i) - (1.5 + 0.2 * L)) < 1e-12);
      QVERIFY(qAbs(chart->GetYData(1, i) - qAbs(-0.1 * L + 0.095 * L * L - 0.1 * L * L * L)) < 1e-12);
    }
    QCOMPARE(chart->GetSeriesLabel(0), QString("n"));
    QCOMPARE(chart->GetSeriesLabel(1), QString("k"));
    // For a look at it: NIMBREL_MATEDITOR_PNG names a file for a picture of the dialog.
    if (const QByteArray path = qgetenv("NIMBREL_MATEDITOR_PNG"); !path.isEmpty()) {
      dlg.resize(1100, 640);
      dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dlg));
      QVERIFY(dlg.grab().save(QString::fromLocal8Bit(path)));
    }
  }

  // The wavelength fields read their text's leading decimal number (no hexadecimal, no
  // digits beyond a double's range); a text that begins with none is 0. The plot runs
  // from the smaller to the larger.
  void lambdaFieldsReadTheLeadingDecimalNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("lambda");
    QTest::newRow("0.8") << "0.8" << 0.8;
    QTest::newRow("blanks around") << "  2.5 " << 2.5;
    QTest::newRow("exponent") << "1.5e0" << 1.5;
    QTest::newRow("hexadecimal") << "0x10" << 0.0;
    QTest::newRow("hexadecimal exponent") << "0x1p-3" << 0.0;
    QTest::newRow("comma") << "1,5" << 1.0;
    QTest::newRow("unit") << "0.8um" << 0.8;
    QTest::newRow("unit after a blank") << "0.8 um" << 0.8;
    QTest::newRow("beyond a double") << "1e400" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
  }
  void lambdaFieldsReadTheLeadingDecimalNumber() {
    QFETCH(QString, text);
    QFETCH(double, lambda);
    CMaterialsEditor dlg;
    dlg.OnInitDialog();
    dlg.m_wndLambda1->setText(text);
    dlg.m_wndLambda2->setText("0.6");
    dlg.OnRegraph();  // takes the fields' texts
    QCOMPARE(dlg.m_dLambda1, lambda);
    QCOMPARE(dlg.m_wndChart->GetDrawnRangeX().first, std::min(lambda, 0.6));
    QCOMPARE(dlg.m_wndChart->GetDrawnRangeX().second, std::max(lambda, 0.6));
    // Leaving the field reads it the same way.
    dlg.m_dLambda2 = -1;
    dlg.m_wndLambda2->setText(text);
    emit dlg.m_wndLambda2->killFocus();
    QCOMPARE(dlg.m_dLambda2, lambda);
  }

  void editsReachTheDatabaseAndExitEditWritesTheFile() {
    QString question;
    bool bDefaultIsNo = false;
    WhenModal<CMaterialsEditor>([&](CMaterialsEditor* dlg) {
      // A new constant entry typed over the selected one's line and inserted: it moves
      // the entries from "One.25" on, so the editor asks first; Yes inserts it there.
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        bDefaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        QVERIFY(box->button(QMessageBox::Cancel));
        box->button(QMessageBox::Yes)->click();
      });
      dlg->m_wndEntries->setCurrentRow(1);
      dlg->m_wndLine->setFocus();
      dlg->m_wndLine->selectAll();
      QTest::keyClicks(dlg->m_wndLine, "Water: 1.333, 0");
      QTest::mouseClick(dlg->m_btnInsertEntry, Qt::LeftButton);
      QVERIFY(question.startsWith("Materials are referred to by their position in their list. "
                                  "Inserting \"Water\" here moves \"One.25\" and the entry after it"));
      QVERIFY(bDefaultIsNo);
      QCOMPARE(dlg->m_wndEntries->count(), 4);
      QCOMPARE(dlg->m_wndEntries->item(1)->text(), QString("Water"));
      QCOMPARE(dlg->m_wndEntries->currentRow(), 0);
      // A table row changed through the listing, then the table replaced.
      dlg->m_wndModel->setFocus();
      QTest::keyClick(dlg->m_wndModel, Qt::Key_Down);  // "Table Model"
      QVERIFY(dlg->m_btnReplaceRow->isEnabled());
      QCOMPARE(dlg->m_wndListing->count(), 5);
      dlg->m_wndListing->setCurrentRow(2);
      QCOMPARE(dlg->m_wndLine->text(), QString(" 1, 1, 0"));
      dlg->m_wndLine->setText(" 1, 1.45, 0.002");
      dlg->m_btnReplaceEntry->click();
      dlg->m_btnReplaceRow->click();
      dlg->m_btnExit->click();
    });
    QCOMPARE(OnMaterialEditor(nullptr), kit::IDOK);
    QCOMPARE(g_materials.GetName(1, MODEL_CONSTANT), std::string("Water"));
    QCOMPARE(g_materials.m_arConstant[1].m_dN, 1.333);
    QCOMPARE(g_materials.m_arTable[0].m_arN[1], 1.45);  // listing line 2 is row 1
    // The file holds the edits.
    CMaterials back;
    const MaterialsReadResult r = ReadMaterialsFile(back, g_materialsFile.GetPath());
    QVERIFY(r.bOpened);
    QCOMPARE(back.FindName(MODEL_CONSTANT, "Water"), 1);
    QCOMPARE(back.m_arTable[0].m_arN[1], 1.45);
    QCOMPARE(back.m_arTable[0].m_arK[1], 0.002);
  }

  void closingWithoutExitEditKeepsTheEditsButWritesNothing() {
    WhenModal<CMaterialsEditor>([](CMaterialsEditor* dlg) {
      // Deleting "Ones" moves the entries after it: asked, and OK deletes it.
      WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
      dlg->m_btnDeleteEntry->click();  // "Ones"
      QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QCOMPARE(OnMaterialEditor(nullptr), kit::IDCANCEL);
    QCOMPARE(g_materials.m_arConstant.size(), size_t(2));
    QVERIFY(!QFile::exists(dir.filePath("Nimbrel.ini")));
  }

  void emptyEditLineShowsTheMessageOnce() {
    // Every message box is answered and counted, however many come.
    QStringList texts, captions;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        captions << box->windowTitle();
        box->button(QMessageBox::Ok)->click();
      }
    });
    WhenModal<CMaterialsEditor>([&](CMaterialsEditor* dlg) {
      closer.start();
      dlg->m_wndLine->setFocus();
      dlg->m_wndLine->clear();
      QTest::mouseClick(dlg->m_btnReplaceEntry, Qt::LeftButton);
      QCOMPARE(dlg->focusWidget(), static_cast<QWidget*>(dlg->m_wndLine));  // the click took no focus
      QCOMPARE(texts.size(), 1);
      dlg->m_btnExit->click();
    });
    QCOMPARE(OnMaterialEditor(nullptr), kit::IDOK);
    closer.stop();
    QCOMPARE(texts, QStringList{"NIMBREL ERROR: Select entry first"});
    QCOMPARE(captions, QStringList{"NIMBREL ERROR"});
    QCOMPARE(g_materials.m_arConstant[0].m_strName, std::string("Ones"));
  }

 private:
  QTemporaryDir dir;
  std::string savedPath;
};

QTEST_MAIN(MaterialsEditorTest)
#include "materials_editor_test.moc"
