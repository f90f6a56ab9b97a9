/*
 * Turns the layer records of a CNimbrel40Doc into material rectangles on a canvas, one period
 * wide, and carries its settings and boundary media into a CNimbrelV50Doc. The records are checked
 * and collected first, then the canvas is sized and the rectangles are built, and doc is written
 * last, so a refusal leaves doc as it was.
 */
#include "editors/profile/V4CanvasImport.h"

#include <cmath>

#include "editors/crossed/CrossedRecords.h"
#include "editors/crossed/V4Import.h"
#include "solver/CallLayoutCrossed.h"
#include "shell/LayerRecordCheck.h"

namespace {

constexpr double kImportCanvasSize = 1000.0;

// Whether a record of the array, walked from the start as far as its lengths allow,
// has transitions in Y (its Y count read as every reader reads it: -0.5 is none).
bool HasCrossedRecord(const std::vector<double>& ar, int nRecords) {
  std::size_t s = 1;
  for (int k = 1; k <= nRecords; ++k) {
    // An array that ends early, or a bad length below, is not reported here; CheckLayerRecords
    // judges it afterwards.
    if (s + 2 >= ar.size()) return false;
    int nY = 0;
    // A Y count that cannot be read counts as crossed too.
    if (!CrossedRecordInt(ar[s + 2], nY) || nY != 0) return true;
    const double L = ar[s];
    // A length of at least 1 keeps the walk moving forward, and the comparison also stops on a
    // NaN.
    if (!(L >= 1.0 && L <= static_cast<double>(ar.size()))) return false;
    s += static_cast<std::size_t>(L);
  }
  return false;
}

}  // namespace

bool ImportV4ToCanvas(const CNimbrel40Doc& v4, CMaterials& mats, double dOriginY,
                      CNimbrelV50Doc& doc, CanvasDrawing* pOut, ImportMessage* pWhy) {
  auto refuse = [&](const std::string& text, const std::string& caption = {}) {
    if (pWhy) *pWhy = {text, caption};
    return false;
  };
  const std::vector<double>& ar = v4.m_arLayerData;
  const int n = v4.m_nLayers;
  // Asked before the general record check so that such a file gets its own message and caption.
  if (HasCrossedRecord(ar, n)) return refuse(kCrossedV4Message, kCrossedV4Caption);
  std::string why;
  if (n < 0 || ar.empty()) return refuse("Unexpected file format.\nNo layer records.");
  if (!CheckLayerRecords(ar, n, false, &why, RecordCells::Indices)) return refuse("Unexpected file format.\n" + why);
  if (!CheckV4Settings(v4, &why)) return refuse(why);

  // The records: thickness and right edges.
  struct Layer {
    CrossedRecordRef r;
    double t;
  };
  std::vector<Layer> layers;
  layers.reserve(static_cast<std::size_t>(n));
  double T = 0.0;
  std::size_t s = 1;
  for (int k = 1; k <= n; ++k) {
    CrossedRecordRef r;
    r.s = s;
    r.nY = 0;
    CrossedRecordInt(ar.at(s + 5), r.nX);  // checked above
    if (r.nX < 0) r.nX = -1;               // a layer without blocks draws nothing
    const double t = ar.at(r.Thickness());
    if (!(t >= 0.0 && std::isfinite(t)))
      return refuse("Unexpected file format.\nA layer thickness is below 0.");
    // nX transitions make nX + 1 blocks, each with a right edge. With nX = -1 the loop does not
    // run.
    for (int j = 1; j <= r.nX + 1; ++j) {
      const double x = ar.at(r.XEdge(j));
      if (!(x >= 0.0 && x <= 1.0))
        return refuse("Unexpected file format.\nA transition lies outside the period.");
    }
    layers.push_back({r, t});
    T += t;
    // The first value of a record is its length, which leads to the next record.
    s += static_cast<std::size_t>(ar.at(s));
  }

  const CanvasExtent canvas{kImportCanvasSize, kImportCanvasSize, dOriginY};
  CanvasDrawing drawing;
  drawing.nNewWidth = static_cast<int>(kImportCanvasSize);
  drawing.nNewHeight = static_cast<int>(kImportCanvasSize);
  drawing.bClearSelection = true;
  if (!GrowCanvasFor(T * kImportCanvasSize, 1.25, canvas, drawing, &why)) return refuse(why);

  double y = 0.0;
  for (const Layer& l : layers) {
    double x0 = 0.0;
    // Each right edge becomes the next left edge: edges 0.3 and 1 give blocks 0..0.3 and 0.3..1.
    for (int j = 0; j <= l.r.nX; ++j) {
      const double x1 = ar.at(l.r.XEdge(j + 1));
      const std::size_t c = l.r.Cell(0, j);
      int type = MODEL_CONSTANT;
      int entry = 0;
      V4CellMaterial(v4, mats, c, ar.at(c), ar.at(c + 1), type, entry);
      drawing.shapes.push_back(MaterialRectangle(x0, y, x1, y + l.t, kImportCanvasSize,
                                                 CRefractiveIndexProp(type, entry, 0)));
      x0 = x1;
    }
    // A layer without blocks still takes up its thickness, leaving a gap that matches its share of
    // T.
    y += l.t;
  }

  // The media are worked out in copies and stored after CopyV4Settings, so that these values are
  // the ones that remain.
  CRefractiveIndexProp sub = doc.m_propSubstrate;
  CRefractiveIndexProp sup = doc.m_propSuperstrate;
  V4BoundaryMedia(v4, mats, sub, sup);
  CopyV4Settings(v4, doc);
  doc.m_propSubstrate = sub;
  doc.m_propSuperstrate = sup;
  if (pOut) *pOut = std::move(drawing);
  return true;
}
