// The 3-D grating view where no OpenGL context can be made (the offscreen platform):
// the dialog opens without a picture, and its menu, keys and mouse change only values.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "editors/ui/NM4TabView.h"
#include "editors/ui/OGLViewDialog.h"
#include "kit/ui/GLWidget.h"
#include "materials/Materials.h"

class OGLViewNoGLTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { g_materials.AddDefaults(); }

  void opensWithoutAPicture() {
    // Where OpenGL can draw (a real display) the dialog shows its picture, which
    // editors_ogl_view_test covers.
    if (kitui::OpenGLWidgetsAvailable()) QSKIP("OpenGL draws here: no dialog without a picture to test");
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    CNM4TabView view(&doc);
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<COGLViewDialog*>(QApplication::activeModalWidget());
      QVERIFY(dlg);
      QVERIFY(dlg->isVisible());
      QVERIFY(!dlg->GLWidget());
      QVERIFY(dlg->Surface());
      QVERIFY(dlg->ClipboardImage().isNull());
      QGuiApplication::clipboard()->setText("kept");
      dlg->CopyAction()->trigger();
      QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
      QTest::keyClick(dlg->Surface(), Qt::Key_Up);
      QCOMPARE(dlg->m_view.m_fTransZ, -14.02f);
      dlg->ZoomInAction()->trigger();
      QCOMPARE(dlg->m_view.m_fScaleX, 1.1f);
      QTest::mousePress(dlg->Surface(), Qt::RightButton, {}, QPoint(5, 10));
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 0), dlg->Surface()->mapToGlobal(QPointF(5, 0)),
                       Qt::NoButton, Qt::RightButton, Qt::NoModifier);
      QApplication::sendEvent(dlg->Surface(), &move);
      QCOMPARE(dlg->m_view.m_fTransY, 10 * 0.02f);
      checked = true;
      QTest::keyClick(dlg->Surface(), Qt::Key_Escape);
    });
    view.View3DButton()->click();
    QVERIFY(checked);
    QVERIFY(!QApplication::activeModalWidget());
  }
};

QTEST_MAIN(OGLViewNoGLTest)
#include "ogl_view_nogl_test.moc"
