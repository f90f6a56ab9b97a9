// The drawing turned into the document's layer stack, and the picture of that stack.
//
// BuildApproximation samples the canvas on its grid (cells of cw x ch logical units,
// the spacing taken in single precision; columns in the outer loop), gives each cell
// the material of the topmost shape at its centre (the superstrate where there is
// none, the substrate for a shape without a material), merges equal rows into layers
// and runs of equal cells of a layer's top row into blocks, and replaces
// m_arLayers: element 0 the bottom layer, block widths as fractions of the canvas
// width with the last block ending at exactly 1, thickness (t - p) * |v| where t and
// p are the layer's top and bottom in canvas widths and v the vertical scale factor
// (0 is taken as 1, and the factor is set to 1). A top layer of one superstrate block
// is dropped.
//
// A drawing without one whole cell across and up (a grid spacing of 0 included), with
// more cells than kMaxApproximationCells or more shapes than kMaxApproximationShapes,
// is not approximated: the outcome carries the reason and the layers stay as they
// were. The cells are sampled row by row through kit::CanvasRowScanner, so the work
// grows with the cells plus the shapes reaching each row. A progress callback is
// told the rows done before each row and at the end; when it answers false the
// approximation stops (bCancelled) and the layers stay as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/nm4/LayerPicture.h"
#include "kit/canvas/CanvasModel.h"

class CNimbrelV50Doc;

inline constexpr std::int64_t kMaxApproximationCells = 16'777'216;
inline constexpr std::size_t kMaxApproximationShapes = 100'000;

struct ApproximationOutcome {
  bool bDone = false;
  bool bCancelled = false;  // stopped by the progress callback; no message
  std::string strMessage;   // why nothing was done
};

// (rows done, rows in all); false stops the approximation.
using ApproximationProgress = std::function<bool(int nDone, int nTotal)>;

ApproximationOutcome BuildApproximation(CNimbrelV50Doc& doc, const kit::CanvasModel& model,
                                        double& dVerticalScale,
                                        const ApproximationProgress& progress = {});

// The approximation display: the layer stack in a client area of nWidth x nHeight
// pixels (drawing area nWidth - 20 by nHeight - 10 from the top-left corner), layer 0
// at the bottom, each layer as high as its share of the total thickness, its blocks
// left to right. Nothing for an empty stack or one of total thickness 0.
std::vector<CLayerPictureRect> LayoutApproximation(const CNimbrelV50Doc& doc, int nWidth,
                                                   int nHeight);
