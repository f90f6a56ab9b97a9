#include "kit/ui/GLWidget.h"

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

CGLWidget::CGLWidget(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(CompatibilityGLFormat());
}

}  // namespace kitui
