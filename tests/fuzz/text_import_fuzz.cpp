// The graphical editor's text import: a grating description read, applied to a new
// document, drawn on its canvas and approximated by layers on a grid of at most
// 256 x 256 cells (a coarser grid on a tall canvas), then laid out for display.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "editors/canvas/Approximation.h"
#include "editors/canvas/CanvasController.h"
#include "editors/profile/CanvasDrawing.h"
#include "editors/profile/TextImport.h"
#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool materials = [] {
    g_materials.AddDefaults();
    return true;
  }();
  (void)materials;
  const std::string text(reinterpret_cast<const char*>(data), size);
  GratingText g;
  std::string why;
  if (!ReadGratingText(text, g_materials, &g, &why)) return 0;
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  kit::CanvasModel& model = doc.m_canvasModel;
  CanvasDrawing drawing;
  if (!ApplyGratingText(g, model.OriginY(), doc, &drawing, &why)) return 0;
  C2DTabOVController controller(&doc, &model);
  ApplyDrawing(controller, drawing);

  constexpr double kCells = 256.0;
  kit::CanvasGridSettings grid = model.Grid();
  grid.dSpacingX = std::max(grid.dSpacingX, model.Width() / kCells / kit::CanvasModel::kLogicalPerCentimetre);
  grid.dSpacingY = std::max(grid.dSpacingY, model.Height() / kCells / kit::CanvasModel::kLogicalPerCentimetre);
  model.SetGrid(grid);
  double scale = size > 0 ? static_cast<double>(data[0] % 5) - 2.0 : 1.0;
  int rows = 0;
  BuildApproximation(doc, model, scale, [&rows](int done, int total) {
    rows = done;
    return total > 0;
  });
  LayoutApproximation(doc, 400, 300);
  return 0;
}
