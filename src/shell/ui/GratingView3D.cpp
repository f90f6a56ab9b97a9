#include "shell/ui/GratingView3D.h"

#include <utility>

namespace {
GratingView3DOpener& Opener() {
  static GratingView3DOpener opener;
  return opener;
}
}  // namespace

GratingView3DOpener SetGratingView3DOpener(GratingView3DOpener opener) {
  return std::exchange(Opener(), std::move(opener));
}

bool GratingView3DAvailable() { return static_cast<bool>(Opener()); }

bool OpenGratingView3D(QWidget* parent, CNimbrelV50Doc& doc) {
  if (!Opener()) return false;
  // A copy: the view may install another opener while it is open (tests do).
  const GratingView3DOpener opener = Opener();
  opener(parent, doc);
  return true;
}
