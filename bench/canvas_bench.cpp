// The graphical editor's approximation: a 10 x 10 canvas (10,000 logical units square)
// on the default 0.25 cm grid, 400 x 400 = 160,000 cells, under 2,000 shapes
// (rectangles, triangles and closed curves spread over the canvas, overlapping). Times
// the approximation with the spatial index and, for comparison, the same sampling with
// a test of every shape at every cell; then 10,000 rectangles stacked over the whole
// canvas.
// Run: build/bench/bench_canvas [shapes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editors/canvas/Approximation.h"
#include "editors/canvas/CanvasController.h"
#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int nShapes = argc > 1 ? std::atoi(argv[1]) : 2000;
  g_materials.AddDefaults();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  C2DTabOVController ctl(&doc, &doc.m_canvasModel);
  unsigned s = 12345;
  auto next = [&](int n) {
    s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 32767) % n;
  };
  for (int i = 0; i < nShapes; ++i) {
    const int x = next(9700), y = next(9700), w = 50 + next(300), h = 50 + next(300);
    const int entry = next(3);
    switch (i % 3) {
      case 0:
        ctl.AddMaterialPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, 0, 1, entry);
        break;
      case 1:
        ctl.AddMaterialPolygon({{x, y}, {x + w, y}, {x + w / 2, y + h}}, 0, 1, entry);
        break;
      default:
        ctl.AddClosedCurve({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}});
    }
  }
  double scale = 1.0;
  const auto t0 = std::chrono::steady_clock::now();
  const ApproximationOutcome o = BuildApproximation(doc, doc.m_canvasModel, scale);
  const double tIndex = Seconds(std::chrono::steady_clock::now() - t0);
  std::printf("approximation of 160000 cells over %d shapes: %.3f s (%zu layers)%s\n", nShapes,
              tIndex, doc.m_arLayers.size(), o.bDone ? "" : " REFUSED");

  // The hit test without the index: every shape's outline at every cell centre.
  std::vector<std::vector<kit::CanvasPoint>> outlines;
  for (const auto& c : doc.m_canvasModel.Components()) outlines.push_back(c.Outline());
  const auto t1 = std::chrono::steady_clock::now();
  long hits = 0;
  for (int c = 0; c < 400; ++c)
    for (int r = 0; r < 400; ++r) {
      const double x = c * 25 + 12, y = r * 25 + 12;
      for (const auto& poly : outlines) {
        bool inside = false;
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
          if ((poly[i].y > y) != (poly[j].y > y) &&
              x < poly[i].x + (y - poly[i].y) * (poly[j].x - poly[i].x) /
                                  static_cast<double>(poly[j].y - poly[i].y))
            inside = !inside;
        hits += inside;
      }
    }
  std::printf("the same cells tested against every shape: %.3f s (%ld hits)\n",
              Seconds(std::chrono::steady_clock::now() - t1), hits);

  // 10,000 rectangles each over (nearly) the whole canvas: the topmost decides every
  // cell, and the shapes below it should cost nothing per cell.
  CNimbrelV50Doc stack;
  stack.OnNewDocument();
  C2DTabOVController stackCtl(&stack, &stack.m_canvasModel);
  for (int i = 0; i < 10000; ++i) {
    const int top = 10000 - i % 7;
    stackCtl.AddMaterialPolygon({{0, 0}, {10000, 0}, {10000, top}, {0, top}}, 0, 1, 1 + i % 2);
  }
  double stackScale = 1.0;
  const auto t2 = std::chrono::steady_clock::now();
  const ApproximationOutcome so = BuildApproximation(stack, stack.m_canvasModel, stackScale);
  const double tStack = Seconds(std::chrono::steady_clock::now() - t2);
  std::printf("approximation of 160000 cells under 10000 overlapping rectangles: %.3f s%s\n",
              tStack, so.bDone ? "" : " REFUSED");
  return o.bDone && so.bDone && tIndex < 1.0 && tStack < 2.0 ? 0 : 1;
}
