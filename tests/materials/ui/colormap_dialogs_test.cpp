// The colour-map dialog and the colour selection dialog: OK writes the maps, Cancel
// (also after a refused OK) leaves them, COLOR picks a colour.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "ModalHelper.h"
#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "materials/ui/ColorMapDialog.h"
#include "materials/ui/ColorSelectionDialog.h"
#include "materials/ui/ColorStatic.h"
#include "shell/NimbrelV50Doc.h"

// Runs the two colour dialogs with real Qt widgets and checks what reaches the document. DoModal
// blocks until the dialog closes, so a test first registers its steps with WhenModal and then
// opens the dialog; the steps run while it is open and end by clicking OK or Cancel. Dialogs
// opened from inside need a nested WhenModal, registered before the click that opens them. Edits
// go to the dialog's working copy and reach the document on OK.
class ColorMapDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test. The message boxes raised through the kit services then appear
  // as real QMessageBox windows, which the tests look for and click.
  void initTestCase() { kitui::InstallQtServices(); }
  void cleanupTestCase() { kit::SetServices(nullptr); }
  // QtTest calls this before each test function. They share one doc, so without the reset the
  // changes of one test would show up in the next.
  void init() { doc.OnNewDocument(); }

  void opensWithBothMapsSorted() {
    WhenModal<CColorMapDialog>([](CColorMapDialog* dlg) {
      QCOMPARE(dlg->windowTitle(), QString("Refractive Index Color Map"));
      QCOMPARE(dlg->m_wndReal->count(), 5);
      QCOMPARE(dlg->m_wndReal->item(0)->text(), QString("0.00000 (0, 0, 0)"));
      QCOMPARE(dlg->m_wndImag->count(), 4);
      // The last line: a bar of one colour, both labels equal.
      dlg->m_wndReal->setCurrentRow(4);
      QCOMPARE(dlg->m_wndIndex->text(), QString("4"));
      QCOMPARE(dlg->m_wndBarLabels[0]->text(), QString("4.00000"));
      QCOMPARE(dlg->m_wndBarLabels[1]->text(), QString("4.00000"));
      QVERIFY(dlg->m_wndRealBar->IsShown());
      // 0x321414 is blue 50, green 20, red 20. The last stop has no successor to blend towards, so
      // the rows of the bar are equal.
      for (COLORREF c : dlg->m_wndRealBar->Rows()) QCOMPARE(c, COLORREF(0x321414));
      // Without a closing click DoModal would not return and the test would hang.
      dlg->m_btnCancel->click();
    });
    CColorMapDialog dlg;
    dlg.m_pDoc = &doc;
    QCOMPARE(dlg.DoModal(), kit::IDCANCEL);
  }

  void okWritesTheMapsInDisplayedOrder() {
    WhenModal<CColorMapDialog>([](CColorMapDialog* dlg) {
      dlg->m_wndIndex->setText("1.2");
      dlg->m_wndRed->setText("1");
      dlg->m_wndGreen->setText("2");
      dlg->m_wndBlue->setText("3");
      dlg->m_btnInsert->click();
      // The list stays sorted by index: 1.2 goes between the stops 1.0 and 1.5, which makes it the
      // third line.
      QCOMPARE(dlg->m_wndReal->item(2)->text(), QString("1.20000, (1, 2, 3)"));
      dlg->m_btnOK->click();
    });
    CColorMapDialog dlg;
    dlg.m_pDoc = &doc;
    QCOMPARE(dlg.DoModal(), kit::IDOK);
    QCOMPARE(doc.m_arRealColorMap.size(), size_t(6));
    QVERIFY(doc.m_arRealColorMap[2] == CRefIdxColors(1.2, MakeColorRef(1, 2, 3)));
    QVERIFY(doc.IsModified());
  }

  void cancelAfterARefusedOkStillCancels() {
    // A copy taken before the dialog opens, to compare with after Cancel.
    const auto real = doc.m_arRealColorMap;
    QString message;
    WhenModal<CColorMapDialog>([&](CColorMapDialog* dlg) {
      dlg->m_wndReal->setCurrentRow(0);
      dlg->m_btnDelete->click();  // the working copy changes
      QCOMPARE(dlg->m_wndReal->count(), 4);
      dlg->m_wndGreen->setText("300");
      // Registered before OK is clicked, because that click does not return until the message box
      // has been closed.
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->button(QMessageBox::Ok)->click();
      });
      dlg->m_btnOK->click();  // refused: the green edit is out of range
      QVERIFY(dlg->isVisible());
      // The focus moves to the field at fault; the cast gives both sides of QCOMPARE the same
      // type.
      QCOMPARE(dlg->focusWidget(), static_cast<QWidget*>(dlg->m_wndGreen));
      dlg->m_btnCancel->click();
    });
    CColorMapDialog dlg;
    dlg.m_pDoc = &doc;
    QCOMPARE(dlg.DoModal(), kit::IDCANCEL);
    QCOMPARE(message, QString("Please enter an integer between 0 and 255."));
    QVERIFY(doc.m_arRealColorMap == real);
    QVERIFY(!doc.IsModified());
  }

  void deleteKeepsTwoLines() {
    QString message;
    WhenModal<CColorMapDialog>([&](CColorMapDialog* dlg) {
      for (int i = 0; i < 2; ++i) {
        // Row 0 is selected anew on each pass, so the two lowest of the four stops go.
        dlg->m_wndImag->setCurrentRow(0);
        dlg->m_btnDelete->click();
      }
      QCOMPARE(dlg->m_wndImag->count(), 2);
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->button(QMessageBox::Ok)->click();
      });
      dlg->m_wndImag->setCurrentRow(1);
      // Two lines are left, so this third deletion is refused with a message and the count stays
      // at 2.
      dlg->m_btnDelete->click();
      QCOMPARE(dlg->m_wndImag->count(), 2);
      dlg->m_btnOK->click();
    });
    CColorMapDialog dlg;
    dlg.m_pDoc = &doc;
    dlg.DoModal();
    QCOMPARE(message, QString("Must keep at least two entries"));
    QCOMPARE(doc.m_arImagColorMap.size(), size_t(2));
    // The lowest surviving stop is 2.0, which shows that the earlier deletions reached the
    // document through OK.
    QCOMPARE(doc.m_arImagColorMap[0].m_dIndex, 2.0);
  }

  void colorButtonPicksAColour() {
    WhenModal<CColorMapDialog>([](CColorMapDialog* dlg) {
      dlg->m_wndReal->setCurrentRow(0);  // black
      WhenModal<CColorSelectionDialog>([](CColorSelectionDialog* sel) {
        QCOMPARE(sel->windowTitle(), QString("Select Color"));
        QCOMPARE(sel->m_wndRef->text(), QString("(0, 0, 0)"));
        // Luminance goes first: the starting colour is black, and at luminance 0 a change of hue
        // or saturation would still give black.
        QTest::mouseClick(sel, Qt::LeftButton, Qt::NoModifier, QPoint(230, 108));  // luminance 120
        QTest::mouseClick(sel, Qt::LeftButton, Qt::NoModifier, QPoint(14, 13));    // red corner
        QCOMPARE(sel->m_wndRef->text(), QString("(255, 0, 0)"));
        QCOMPARE(sel->m_wndEdits[CColorSelectionPresenter::EDIT_HUE]->text(), QString("0"));
        QCOMPARE(sel->m_wndEdits[CColorSelectionPresenter::EDIT_SAT]->text(), QString("240"));
        sel->m_btnOK->click();
      });
      dlg->m_btnColor->click();
      QCOMPARE(dlg->m_wndRed->text(), QString("255"));
      QCOMPARE(dlg->m_wndGreen->text(), QString("0"));
      // The picked colour has arrived in the edit fields; Replace puts it into the selected line,
      // and OK then writes the map.
      dlg->m_btnReplace->click();
      dlg->m_btnOK->click();
    });
    CColorMapDialog dlg;
    dlg.m_pDoc = &doc;
    dlg.DoModal();
    QCOMPARE(doc.m_arRealColorMap[0].m_crColor, MakeColorRef(255, 0, 0));
  }

  void selectionDialogEditsAndCancel() {
    WhenModal<CColorSelectionDialog>([](CColorSelectionDialog* sel) {
      QLineEdit* red = sel->m_wndEdits[CColorSelectionPresenter::EDIT_RED];
      red->setFocus();
      red->selectAll();
      // The letter is dropped while typing, which leaves 25.
      QTest::keyClicks(red, "2x5");
      QCOMPARE(red->text(), QString("25"));
      red->selectAll();
      QTest::keyClicks(red, "300");
      // 300 is brought down to the upper limit of 255 as it is typed, unlike the colour-map
      // dialog, which refuses such a value on OK.
      QCOMPARE(red->text(), QString("255"));
      QCOMPARE(sel->m_nRed, 255);
      // Luminance runs from 0 to 240 and comes from the largest and smallest components: (255 +
      // 128) * 240 / 510 = 180.2, cut to 180.
      QCOMPARE(sel->m_wndEdits[CColorSelectionPresenter::EDIT_LUM]->text(), QString("180"));
      // The swatch of the new colour follows; the starting one stays.
      const QImage image = sel->grab().toImage();
      QCOMPARE(image.pixelColor(380, 40), QColor(255, 128, 128));
      QCOMPARE(image.pixelColor(290, 40), QColor(10, 128, 128));
      sel->m_btnCancel->click();
    });
    CColorSelectionDialog sel(10, 128, 128);
    QCOMPARE(sel.DoModal(), kit::IDCANCEL);
    QCOMPARE(sel.m_crStart, MakeColorRef(10, 128, 128));
  }

  void dragInTheLuminanceBar() {
    CColorSelectionDialog sel(255, 0, 0);
    // Shown without DoModal, so that the test can send mouse events itself, one after the other.
    sel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sel));
    QTest::mousePress(&sel, Qt::LeftButton, Qt::NoModifier, QPoint(228, 13));
    QCOMPARE(sel.m_nLum, 240);
    QCOMPARE(sel.cursor().shape(), Qt::CrossCursor);
    // The event is built by hand to state that the left button is still held: a move has no button
    // of its own, hence NoButton before LeftButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 400), sel.mapToGlobal(QPointF(10, 400)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sel, &move);
    // The point lies far from the bar, yet the drag begun there goes on, and the value stops at
    // the lower end, 0.
    QCOMPARE(sel.m_nLum, 0);
    QCOMPARE(sel.m_wndRef->text(), QString("(0, 0, 0)"));
    // Releasing outside the bar must end the drag as well and bring the arrow cursor back.
    QTest::mouseRelease(&sel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 400));
    QVERIFY(!sel.IsDragging());
    QCOMPARE(sel.cursor().shape(), Qt::ArrowCursor);
  }

 private:
  CNimbrelV50Doc doc;
};

QTEST_MAIN(ColorMapDialogsTest)
#include "colormap_dialogs_test.moc"
