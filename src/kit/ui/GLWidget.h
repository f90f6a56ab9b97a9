// The OpenGL widget of the kit: a QOpenGLWidget whose context is a compatibility
// profile, so that the fixed-function calls of OpenGL 1.1 (glBegin, display lists,
// the matrix stack) and GLU work inside initializeGL/paintGL.
//
// The widget renders into a framebuffer object: never call glDrawBuffer(GL_BACK)
// there, and read pixels back with grabFramebuffer(). It needs a platform with
// OpenGL (xcb, wayland); the offscreen platform has none.
#pragma once

#include <QOpenGLWidget>
#include <QSurfaceFormat>

namespace kitui {

// Compatibility profile, 24-bit depth buffer, 8-bit stencil, RGBA8.
QSurfaceFormat CompatibilityGLFormat();

// Whether a CGLWidget can draw here: the platform composes OpenGL into its windows
// (not so offscreen, minimal, linuxfb or vnc, where Qt's OpenGL widget fails) and a
// context of CompatibilityGLFormat() can be made. Call with a QGuiApplication.
bool OpenGLWidgetsAvailable();

class CGLWidget : public QOpenGLWidget {
  Q_OBJECT
 public:
  explicit CGLWidget(QWidget* parent = nullptr);
};

}  // namespace kitui
