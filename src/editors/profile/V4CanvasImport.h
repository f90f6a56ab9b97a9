// "Import NM4.20c" of the graphical editor: a version-4 grating of one-dimensional layers
// drawn as material rectangles on a 1000 x 1000 canvas, its settings and boundary media
// taken over. The layer list is not touched: the approximation makes it from the drawing.
#pragma once

#include <string>

#include "editors/profile/CanvasDrawing.h"
#include "materials/Materials.h"
#include "shell/Nimbrel40Doc.h"
#include "shell/NimbrelV50Doc.h"

struct ImportMessage {
  std::string text;
  std::string caption;  // empty: the application's title
};

inline constexpr const char* kCrossedV4Message =
    "Crossed grating structure detected, aborting file import";
inline constexpr const char* kCrossedV4Caption = "File read error";

// Checks everything first (a layer with Y transitions refuses the file; records that do
// not lie whole in the array, thicknesses below 0, transitions outside 0..1, a wavelength
// or period <= 0, negative orders, negative material entries refuse it as an unexpected
// format), then copies the settings and boundary media into doc and returns the drawing:
// the canvas set to 1000 x 1000 (taller, to 1.25 T W, when the total thickness T drawn at
// T W passes the top above dOriginY) and every block of every layer as a rectangle with
// its material (update flag 0); a layer whose X count is below 0 has no blocks and only
// takes its thickness in the stack. On a refusal nothing changes and *pWhy says why.
bool ImportV4ToCanvas(const CNimbrel40Doc& v4, CMaterials& mats, double dOriginY,
                      CNimbrelV50Doc& doc, CanvasDrawing* pOut, ImportMessage* pWhy);
