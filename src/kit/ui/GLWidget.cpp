/*
 * Uses one surface format for both the widget and the availability check, so the check tries the
 * kind of context the widget will request.
 */
#include "kit/ui/GLWidget.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace kitui {

QSurfaceFormat CompatibilityGLFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  return format;
}

bool OpenGLWidgetsAvailable() {
  const QString platform = QGuiApplication::platformName();
  // These platforms are ruled out by name, before a context is tried.
  for (const char* name : {"offscreen", "minimal", "linuxfb", "vnc"})
    if (platform == QLatin1String(name)) return false;
  QOpenGLContext context;
  context.setFormat(CompatibilityGLFormat());
  return context.create();
}

CGLWidget::CGLWidget(QWidget* parent) : QOpenGLWidget(parent) {
  // The format has to be set before the widget creates its context.
  setFormat(CompatibilityGLFormat());
}

}  // namespace kitui
