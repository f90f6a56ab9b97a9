// The 3-D view of a document's grating, as the views of every tab open it. The view
// itself lives with the editors; the application installs it at start-up, so that the
// grid tabs, which sit beside the editors rather than above them, reach it too.
#pragma once

#include <functional>

class QWidget;
class CNimbrelV50Doc;

using GratingView3DOpener = std::function<void(QWidget* parent, CNimbrelV50Doc& doc)>;

// Installs the opener (an empty function removes it); returns the one it replaces.
GratingView3DOpener SetGratingView3DOpener(GratingView3DOpener opener);

// True when an opener is installed.
bool GratingView3DAvailable();

// Opens the view modally for doc; false when no opener is installed.
bool OpenGratingView3D(QWidget* parent, CNimbrelV50Doc& doc);
