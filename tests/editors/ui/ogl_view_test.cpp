// The 3-D grating view under Xvfb: what it draws, how keys and the viewing dialog
// change it, the clipboard picture and the ways it opens.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>

#include "editors/ui/NM4TabView.h"
#include "editors/ui/OGLViewDialog.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/EditR.h"
#include "materials/Materials.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"

namespace {

// A tolerance of 2 per channel absorbs the rounding of float colours into 8 bits: a clear colour
// of 0.1 is 25.5 of 255 and may be stored as 25 or 26.
bool Near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) <= 2 && std::abs(qGreen(c) - g) <= 2 &&
         std::abs(qBlue(c) - b) <= 2;
}

// COLORREF keeps red in its low byte and QRgb keeps blue there, so the two are compared channel by
// channel, not as numbers.
bool Near(QRgb c, COLORREF cr) { return Near(c, RedOf(cr), GreenOf(cr), BlueOf(cr)); }

// The mask drops the alpha byte, so that a failure message shows the colour alone.
QString Hex(QRgb c) { return QString::number(c & 0xFFFFFF, 16); }

// Where the view puts the scene point (x, y, z) in a w x h picture, for a view turned
// about x only.
QPoint Project(const CGratingViewState& v, double x, double y, double z, int w, int h) {
  // Turns about x, then translates, then moves the scene one unit further from the eye. Rotation
  // about z and the scale factors are left out, so the result holds only while those are at their
  // opening values. With m_fRotX -63 and m_fTransZ -14, the point (-3, 3, 0) gets y1 = 1.36 and z1
  // = -17.67.
  const double a = v.m_fRotX * M_PI / 180;
  const double y1 = y * std::cos(a) - z * std::sin(a) + v.m_fTransY;
  const double z1 = y * std::sin(a) + z * std::cos(a) + v.m_fTransZ - 1.0;
  const double x1 = x + v.m_fTransX;
  // Half of a 45 degree vertical field of view, which gives f = 2.414.
  const double f = 1.0 / std::tan(22.5 * M_PI / 180);
  // The eye looks along negative z, so z1 must be below 0 for a point in front of it; dividing by
  // -z1 gives the perspective.
  const double xn = f / (double(w) / h) * x1 / -z1;
  const double yn = f * y1 / -z1;
  // Row 0 of an image is its top while y grows upwards, hence 1 - yn. For the point above, yn =
  // 0.186 and the row is 0.407 of the height.
  return QPoint(int((xn + 1) / 2 * w), int((1 - yn) / 2 * h));
}

// Renders the current state on request, so a change to the view shows without waiting for a paint
// event. The dialog must have its OpenGL widget, which ShowAndWait checks first.
QImage Grab(COGLViewDialog& dlg) { return dlg.GLWidget()->grabFramebuffer(); }

}  // namespace

class OGLViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<CNimbrelV50Doc> doc;
  std::unique_ptr<kit::RecordingServices> rec;
  int opened = 0;
  CNimbrelV50Doc* openedDoc = nullptr;

  // The substrate's entry 2 is "One.5" in the table that initTestCase sets, which is why
  // CheckPicture looks for the colour of 1.5. Changing the order of that table changes this
  // document.
  void NewDoc() {
    doc = std::make_unique<CNimbrelV50Doc>();
    doc->OnNewDocument();
    doc->m_dWavelength = 0.5;
    doc->m_dPeriod = 1;
    doc->m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    doc->m_propSubstrate = {MODEL_CONSTANT, 2, 0};
  }

  // Shows the dialog until its picture is there.
  static bool ShowAndWait(COGLViewDialog& dlg) {
    // Without this test the wait below would dereference a null widget.
    if (!dlg.GLWidget()) return false;  // no OpenGL on this display
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return false;
    // An exposed window may not have run its OpenGL set-up yet, so the flag is awaited as well.
    return QTest::qWaitFor([&] { return dlg.GLWidget()->m_bInitialized; });
  }

  // A runner that only notes the call.
  GratingView3DRunner Recorder() {
    // The dialog is never shown here, so nothing blocks. The lambda holds this test object, and
    // cleanup takes the runner out again.
    return [this](COGLViewDialog& dlg) {
      ++opened;
      openedDoc = dlg.m_pDoc;
      return int(QDialog::Accepted);
    };
  }

  // A failing QVERIFY leaves only this helper, not the test that called it; the failure is still
  // recorded against that test.
  void CheckPicture(COGLViewDialog& dlg) {
    QVERIFY(ShowAndWait(dlg));
    const QImage image = Grab(dlg);
    QVERIFY(!image.isNull());
    const int w = image.width(), h = image.height();
    // The clear colour (0.1, 0.1, 0.1) in the corners, above and below the scene.
    for (QPoint p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)})
      QVERIFY2(Near(image.pixel(p), 26, 26, 26), qPrintable(Hex(image.pixel(p))));
    // The top of the substrate, away from the axes and beams, in the colour of its n.
    const COLORREF substrate = doc->GetRealColor(1.5);
    for (auto [x, y] : {std::pair(-3.0, 3.0), std::pair(3.5, 1.0), std::pair(-4.0, -0.5)}) {
      const QPoint p = Project(dlg.m_view, x, y, 0, w, h);
      // Guards the pixel read below: a projected point outside the picture has no colour to
      // compare.
      QVERIFY(QRect(0, 0, w, h).contains(p));
      QVERIFY2(Near(image.pixel(p), substrate),
               qPrintable(QString("(%1, %2): %3 instead of %4")
                              .arg(x).arg(y).arg(Hex(image.pixel(p))).arg(substrate, 6, 16)));
    }
    // Above the far edge of the slab: the background again.
    const QPoint beyond = Project(dlg.m_view, -3.0, 5.6, 0, w, h);
    // At y = 5.6 the projection gives yn = 0.307, a row at about 0.35 of the height, higher up
    // than the substrate point at 0.41.
    QVERIFY(Near(image.pixel(beyond), 26, 26, 26));
  }

 private slots:
  void initTestCase() {
    // Sends the standard paths to test locations, so that a run leaves the user's own settings
    // alone.
    QStandardPaths::setTestModeEnabled(true);
    // The table is replaced, not extended, so that the entries 0, 1 and 2 used by NewDoc are
    // known.
    g_materials.m_arConstant = {{"Ones", 1.0, 0.0}, {"One.25", 1.25, 0.0}, {"One.5", 1.5, 0.0}};
  }
  void init() {
    rec = std::make_unique<kit::RecordingServices>();
    NewDoc();
    opened = 0;
    openedDoc = nullptr;
  }
  // The runner is global and would reach into the next test. The document goes before the
  // recorder, so the services are still there while it is destroyed.
  void cleanup() {
    SetGratingView3DRunner(nullptr);
    doc.reset();
    rec.reset();
  }

  void showsTheClearColourAndTheSubstrate() {
    COGLViewDialog dlg;
    dlg.m_pDoc = doc.get();
    QCOMPARE(dlg.windowTitle(), QString("3D Grating View"));
    CheckPicture(dlg);
    QCOMPARE(dlg.m_view.m_fRotX, -63.0f);
  }

  void keysChangeThePictureAndSayHow() {
    COGLViewDialog dlg;
    dlg.m_pDoc = doc.get();
    std::vector<std::string> status;
    dlg.SetStatusSink([&](const std::string& s) { status.push_back(s); });
    QVERIFY(ShowAndWait(dlg));
    const QImage before = Grab(dlg);
    QTest::keyClick(dlg.GLWidget(), Qt::Key_Left);
    // One key press moves the scene by one step of 0.02.
    QCOMPARE(dlg.m_view.m_fTransX, -0.02f);
    QTest::keyClick(dlg.GLWidget(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(dlg.GLWidget(), Qt::Key_Plus);  // not the keypad: nothing
    // One keypad press turns by five steps of a third, about 1.667. Had the plain plus counted
    // too, this would be twice as much; the single status text below shows that turning reports
    // nothing.
    QCOMPARE(dlg.m_view.m_fRotZ, 5 * (1.0f / 3.0f));
    QCOMPARE(status, (std::vector<std::string>{"Translate along x to -0.02"}));
    const QImage after = Grab(dlg);
    QVERIFY(after != before);
    // Home and "View Default" turn it to -64 degrees.
    QTest::keyClick(dlg.GLWidget(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(dlg.m_view.m_fRotX, -64.0f);
    QCOMPARE(status.back(), std::string("Reset viewing options to defaults"));
    // Moves the angle away from -64 first, so that the action's own reset can be seen.
    dlg.m_view.m_fRotX = 0;
    dlg.ViewDefaultAction()->trigger();
    QCOMPARE(dlg.m_view.m_fRotX, -64.0f);
    dlg.ZoomInAction()->trigger();
    QCOMPARE(dlg.m_view.m_fScaleY, 1.1f);
    dlg.ZoomOutAction()->trigger();
    // Scaling up and down again in single precision need not end on exactly 1, hence the fuzzy
    // comparison.
    QVERIFY(qFuzzyCompare(dlg.m_view.m_fScaleY, 1.0f));
    QVERIFY(dlg.isVisible());
    // Escape still closes the dialog.
    QTest::keyClick(dlg.GLWidget(), Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
  }

  void dragTurnsTheScene() {
    COGLViewDialog dlg;
    dlg.m_pDoc = doc.get();
    QVERIFY(ShowAndWait(dlg));
    QWidget* gl = dlg.GLWidget();
    QTest::mousePress(gl, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that the event carries the left button as held and the exact position.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), gl->mapToGlobal(QPointF(60, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &move);
    QTest::mouseRelease(gl, Qt::LeftButton, {}, QPoint(60, 40));
    // The drag runs 10 pixels right and 10 up, at 0.02 a pixel: x goes from 0 to 0.2 and z from
    // -14 to -13.8.
    QCOMPARE(dlg.m_view.m_fTransX, 0.0f - 0.02f * (50 - 60));
    QCOMPARE(dlg.m_view.m_fTransZ, -14.0f + 0.02f * (50 - 40));
    QVERIFY(!dlg.m_view.m_bLeftDown);
  }

  void aWidthOf203CopiesA200PixelPicture() {
    COGLViewDialog dlg;
    dlg.m_pDoc = doc.get();
    dlg.resize(203, 240);
    QVERIFY(ShowAndWait(dlg));
    // The layout may give the widget its width a little after the window is exposed, so the
    // comparison is retried.
    QTRY_COMPARE(dlg.GLWidget()->width(), 203);
    const QImage image = dlg.ClipboardImage();
    QCOMPARE(image.width(), 200);
    QCOMPARE(image.height(), dlg.GLWidget()->height());
    QCOMPARE(image.format(), QImage::Format_RGB888);
    QCOMPARE(image.pixel(1, 1), Grab(dlg).pixel(1, 1));
    dlg.CopyAction()->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.width(), 200);
    QCOMPARE(copied.height(), image.height());
    QVERIFY(Near(copied.pixel(2, 2), 26, 26, 26));
  }

  void doubleClickEditsTheViewingModel() {
    COGLViewDialog dlg;
    dlg.m_pDoc = doc.get();
    QVERIFY(ShowAndWait(dlg));
    QStringList shown;
    bool refused = false;
    // Stands in for the modal run of the viewing dialog: it reads the fields first, then types and
    // accepts as a user would.
    dlg.SetViewingRunner([&](COGLViewing& v) {
      for (int i = 0; i < 8; ++i) shown << v.Field(i)->text();
      v.Field(2)->setText("-30");
      v.Field(7)->setText("abc");
      v.accept();  // refused: "abc" is no number
      // result() stays at Rejected until an accept succeeds, so this proves both the refusal and
      // that a message was given.
      refused = v.result() != QDialog::Accepted && !rec->messages.empty();
      v.Field(7)->setText("-20.5");
      v.accept();
      return v.result();
    });
    QTest::mouseDClick(dlg.GLWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    // The single-precision values with their own digits.
    QCOMPARE(shown, (QStringList{"0.33333334", "0.02", "-63", "0", "0", "0", "0", "-14"}));
    QVERIFY(refused);
    QCOMPARE(rec->messages.at(0).text, std::string("Enter a number."));
    QCOMPARE(dlg.m_view.m_fRotX, -30.0f);
    QCOMPARE(dlg.m_view.m_fTransZ, -20.5f);
    // A double click contains presses; a flag left set would make the next mouse move drag the
    // scene.
    QVERIFY(!dlg.m_view.m_bLeftDown);
    // Cancel keeps the view.
    dlg.SetViewingRunner([](COGLViewing& v) {
      v.Field(2)->setText("10");
      v.reject();
      return v.result();
    });
    QTest::mouseDClick(dlg.GLWidget(), Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(dlg.m_view.m_fRotX, -30.0f);
  }

  void theNM4ButtonOpensTheView() {
    CNM4TabView view(doc.get());
    QVERIFY(view.View3DButton()->isEnabled());
    // The picture is checked inside the runner because the dialog exists only during the click.
    SetGratingView3DRunner([this](COGLViewDialog& dlg) {
      ++opened;
      openedDoc = dlg.m_pDoc;
      CheckPicture(dlg);
      return int(QDialog::Accepted);
    });
    view.View3DButton()->click();
    QCOMPARE(opened, 1);
    QCOMPARE(openedDoc, doc.get());
  }

  // Tools > "3D Grid View" on the NM4 tab, modal; greyed on a tab without a grating.
  void theToolsCommandOpensTheViewModally() {
    // The frame takes over the document, so the member is null from here on and pDoc is valid only
    // until the frame is deleted.
    auto* frame = new CMainFrame(std::move(doc));
    CNimbrelV50Doc* pDoc = frame->GetActiveDocument();
    frame->SetTabView(CMainFrame::TAB_NM4_EDITOR, CreateNM4TabView(pDoc, frame));
    frame->ActivateTab(CMainFrame::TAB_NM4_EDITOR);
    frame->UpdateCommandUI();
    QAction* action = frame->Action(cmd::ID_TOOLS_3D_GRID_VIEW);
    QVERIFY(action->isEnabled());
    bool closed = false;
    // RouteCommand blocks in the dialog's own event loop, and the timer fires there, once the
    // dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<COGLViewDialog*>(QApplication::activeModalWidget());
      QVERIFY(dlg);
      QVERIFY(dlg->isModal());
      QVERIFY(dlg->GLWidget());
      QVERIFY(QTest::qWaitFor([&] { return dlg->GLWidget()->m_bInitialized; }));
      QCOMPARE(dlg->m_pDoc, pDoc);
      // The status texts go to the frame of the document.
      QTest::keyClick(dlg->GLWidget(), Qt::Key_Right, Qt::ShiftModifier);
      QCOMPARE(frame->StatusPane(CMainFrame::PANE_MESSAGE)->text(),
               QString("Translate along y to 0.02"));
      // Set after the last check, so a check that fails and leaves the lambda early is noticed
      // below as well.
      closed = true;
      dlg->ExitAction()->trigger();
    });
    QVERIFY(frame->RouteCommand(cmd::ID_TOOLS_3D_GRID_VIEW));
    QVERIFY(closed);
    // The view's status text goes with it.
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_MESSAGE)->text(), QString("Ready"));

    // On the run tab the command must be disabled, and the counter must still be 0.
    SetGratingView3DRunner(Recorder());
    frame->ActivateTab(CMainFrame::TAB_RUN);
    frame->UpdateCommandUI();
    QVERIFY(!action->isEnabled());
    QCOMPARE(opened, 0);
    pDoc->SetModifiedFlag(false);
    delete frame;
  }
};

QTEST_MAIN(OGLViewTest)
#include "ogl_view_test.moc"
