// The graphical editor's text import: a grating description read, applied to a new
// document, drawn on its canvas and approximated by layers on a grid of at most
// 256 x 256 cells (a coarser grid on a tall canvas), then laid out for display. On
// a few rows the row scanner is checked against the model's hit test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // The row scanner the approximation samples with gives, on a few rows, what the
  // model's hit test gives point by point.
  {
    std::vector<int> xs;
    const float step = model.GridStepX();
    for (float x = step * 0.5f; x <= static_cast<float>(model.Width()) && xs.size() < 256; x += step)
      xs.push_back(static_cast<int>(x));
    kit::CanvasRowScanner scanner(model, 1);
    std::vector<int> top;
    for (int k = 0; k < 8; ++k) {
      const int y = static_cast<int>(static_cast<double>(model.Height()) * k / 7);
      scanner.ScanRow(y, xs, top);
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::vector<int> hits = model.HitTest(xs[i], y, 1);
        if (top[i] != (hits.empty() ? -1 : hits.back())) __builtin_trap();
      }
    }
  }
  double scale = size > 0 ? static_cast<double>(data[0] % 5) - 2.0 : 1.0;
  int rows = 0;
  BuildApproximation(doc, model, scale, [&rows](int done, int total) {
    rows = done;
    return total > 0;
  });
  LayoutApproximation(doc, 400, 300);
  return 0;
}
