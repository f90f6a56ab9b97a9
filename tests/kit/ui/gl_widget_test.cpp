// Runs under xvfb-run: the offscreen platform has no OpenGL widget.
#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QtTest>

#include "kit/ui/GLWidget.h"

namespace {

// Clears to a known colour and draws, with OpenGL 1.1 calls only, a red quad over
// the centre of the widget from a display list.
class TestScene : public kitui::CGLWidget {
 public:
  GLenum error = GL_NO_ERROR;
  QSurfaceFormat::OpenGLContextProfile profile = QSurfaceFormat::NoProfile;
  int paints = 0;

 protected:
  void initializeGL() override {
    profile = context()->format().profile();
    qInfo("OpenGL %s, %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
          reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    m_list = glGenLists(1);
    glNewList(m_list, GL_COMPILE);
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glEndList();
  }
  void paintGL() override {
    ++paints;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glCallList(m_list);
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR) error = e;
  }

 private:
  GLuint m_list = 0;
};

bool Near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) <= 2 && std::abs(qGreen(c) - g) <= 2 &&
         std::abs(qBlue(c) - b) <= 2;
}

}  // namespace

class GLWidgetTest : public QObject {
  Q_OBJECT
 private slots:
  void formatIsCompatibilityProfile() {
    const QSurfaceFormat f = kitui::CompatibilityGLFormat();
    QCOMPARE(f.profile(), QSurfaceFormat::CompatibilityProfile);
    QVERIFY(f.depthBufferSize() >= 24);
  }

  // Under Xvfb with Mesa the widgets can draw.
  void openGLWidgetsAreAvailable() { QVERIFY(kitui::OpenGLWidgetsAvailable()); }

  void rendersKnownColourAndFixedFunctionQuad() {
    TestScene scene;
    scene.resize(200, 160);
    scene.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scene));
    const QImage image = scene.grabFramebuffer();
    QVERIFY(scene.isValid());
    QVERIFY(scene.paints > 0);
    QCOMPARE(scene.error, GLenum(GL_NO_ERROR));
    QVERIFY(scene.profile != QSurfaceFormat::CoreProfile);
    QVERIFY(!image.isNull());
    const int w = image.width(), h = image.height();
    QVERIFY(w > 0 && h > 0);
    // The clear colour at the corners, the quad in the middle.
    for (QPoint p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)})
      QVERIFY2(Near(image.pixel(p), 51, 102, 153),
               qPrintable(QString("corner pixel %1").arg(image.pixel(p), 8, 16)));
    QVERIFY2(Near(image.pixel(w / 2, h / 2), 255, 0, 0),
             qPrintable(QString("centre pixel %1").arg(image.pixel(w / 2, h / 2), 8, 16)));
    // The quad covers the middle half in each direction.
    QVERIFY(Near(image.pixel(w * 3 / 10, h / 2), 255, 0, 0));
    QVERIFY(Near(image.pixel(w / 10, h / 2), 51, 102, 153));
  }
};

QTEST_MAIN(GLWidgetTest)
#include "gl_widget_test.moc"
