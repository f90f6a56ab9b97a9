/*
 * Turns a drawn canvas into the document's layer stack and lays that stack out as coloured
 * rectangles. The build validates the grid first, then samples rows from the bottom up, keeps one
 * row of cells per run of equal rows, and converts those rows to thicknesses and block widths as
 * fractions of the canvas width. It assigns the document's layers only at the end, so a refusal or
 * a cancel leaves the old stack in place. The layout reads the stored stack alone, so it needs no
 * canvas.
 */
#include "editors/canvas/Approximation.h"

#include <algorithm>
#include <cmath>

#include "kit/text/CText.h"
#include "shell/DocumentSize.h"
#include "shell/NimbrelV50Doc.h"

// Every stack the approximation writes fits the room the document file allows for it.
static_assert(kMaxApproximationCells <= static_cast<std::int64_t>(docsize::kLayerStackBlocks));

namespace {

// Equality over all three fields decides both merges: equal rows into a layer and equal neighbours
// into a block. Two cells that differ only in nUpdate therefore stay apart.
struct Cell {
  int nType = 0;
  int nEntry = 0;
  int nUpdate = 0;
  bool operator==(const Cell&) const = default;
};

Cell FromProp(const CRefractiveIndexProp& p) {
  return {p.m_nModelType, p.m_nModelEntry, p.m_bUpdateRefractiveIndex};
}

}  // namespace

ApproximationOutcome BuildApproximation(CNimbrelV50Doc& doc, const kit::CanvasModel& model,
                                        double& dVerticalScale,
                                        const ApproximationProgress& progress) {
  ApproximationOutcome out;
  const int W = model.Width();
  const int H = model.Height();
  const float cw = model.GridStepX();
  const float ch = model.GridStepY();
  if (!(cw > 0.0f) || !(ch > 0.0f) || !std::isfinite(cw) || !std::isfinite(ch)) {
    out.strMessage =
        "The drawing cannot be approximated: the grid spacing must be greater than 0.";
    return out;
  }
  // The cast drops a partial cell: a width of 100 with a step of 30 gives 3 columns. The last
  // block and the last layer later take up the remainder.
  const std::int64_t ncol = static_cast<std::int64_t>(static_cast<float>(W) / cw);
  const std::int64_t nrow = static_cast<std::int64_t>(static_cast<float>(H) / ch);
  if (ncol < 1 || nrow < 1) {
    out.strMessage =
        "The drawing cannot be approximated: the canvas is narrower or lower than one grid "
        "step.";
    return out;
  }
  if (ncol * nrow > kMaxApproximationCells) {
    out.strMessage =
        "The drawing cannot be approximated: it has more than 16777216 grid cells. Make the "
        "grid spacing larger or the canvas smaller.";
    return out;
  }

  if (model.Components().size() > kMaxApproximationShapes) {
    out.strMessage = kit::Format(
        "The drawing cannot be approximated: it has %zu shapes, more than %zu. Remove "
        "shapes, or import a smaller structure.",
        model.Components().size(), kMaxApproximationShapes);
    return out;
  }

  // Sample every cell at its centre, row by row (each cell on its own, so the order
  // does not change the result). The scanner gives the topmost shape hit within 1
  // logical unit, as the model's hit test would. Rows r and r + 1 belong to one layer
  // when all their cells are equal; only the top row of each layer is kept.
  const Cell superstrate = FromProp(doc.m_propSuperstrate);
  const Cell substrate = FromProp(doc.m_propSubstrate);
  const auto& comps = model.Components();
  // Sample positions are the same for every row, so they are computed once. With a step of 30 they
  // are 15, 45 and 75; a fractional centre such as 2.5 is cut to 2.
  std::vector<int> xs(static_cast<std::size_t>(ncol));
  for (std::int64_t c = 1; c <= ncol; ++c) {
    float fx = static_cast<float>(c - 1) * cw + cw * 0.5f;
    fx = std::min(fx, static_cast<float>(W));
    xs[static_cast<std::size_t>(c - 1)] = static_cast<int>(fx);
  }
  // Indexed like the model's components, because the scanner's hits are used as indices into it.
  std::vector<Cell> material(comps.size());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    if (const auto* m = comps[i].props.Get<kit::CanvasMaterialProperty>())
      material[i] = {m->nModelType, m->nModelEntry, m->bUpdate};
    else
      material[i] = substrate;
  }
  kit::CanvasRowScanner scanner(model, 1);
  std::vector<int> topmost;
  std::vector<Cell> below, row(static_cast<std::size_t>(ncol));
  std::vector<std::int64_t> tops;          // the top row of each layer, bottom first
  std::vector<std::vector<Cell>> topRows;  // its cells
  for (std::int64_t r = 1; r <= nrow; ++r) {
    if (progress && !progress(static_cast<int>(r - 1), static_cast<int>(nrow))) {
      out.bCancelled = true;
      return out;
    }
    float fy = static_cast<float>(r - 1) * ch + ch * 0.5f;
    fy = std::min(fy, static_cast<float>(H));
    scanner.ScanRow(static_cast<int>(fy), xs, topmost);
    // Keeps the previous row for the comparison and reuses its storage. After the first swap row
    // is empty, hence the resize.
    below.swap(row);
    row.resize(static_cast<std::size_t>(ncol));
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int hit = topmost[c];
      row[c] = hit < 0 ? superstrate : material[static_cast<std::size_t>(hit)];
    }
    // A layer is closed when the first differing row appears: if rows 1 and 2 match and row 3
    // differs, top row 2 is stored at r = 3. At r = 1 there is no previous row to compare.
    if (r > 1 && row != below) {
      tops.push_back(r - 1);
      topRows.push_back(below);
    }
  }
  // No later row closes the last layer, so it is added here; tops thus holds at least one entry.
  tops.push_back(nrow);
  topRows.push_back(std::move(row));
  if (progress && !progress(static_cast<int>(nrow), static_cast<int>(nrow))) {
    out.bCancelled = true;
    return out;
  }

  if (dVerticalScale == 0.0) dVerticalScale = 1.0;
  const double v = std::fabs(dVerticalScale);

  std::vector<CGratingLayerStructure> layers;
  layers.reserve(tops.size());
  double p = 0.0;
  for (std::size_t m = 0; m < tops.size(); ++m) {
    const std::int64_t L = tops[m];
    const std::vector<Cell>& cellsOfL = topRows[m];
    auto at = [&](std::int64_t c) -> const Cell& { return cellsOfL[static_cast<std::size_t>(c - 1)]; };
    CGratingLayerStructure layer;
    // The last layer ends at the canvas height itself: with H = 100, ch = 30 and W = 200 its top
    // is 0.5, not 0.45.
    const double t = L == nrow ? static_cast<double>(H) / W
                               : static_cast<double>(L) * static_cast<double>(ch) / W;
    layer.m_dThickness = (t - p) * v;
    p = t;
    double P = 0.0;
    auto append = [&](double width, const Cell& cell) {
      layer.m_arModelType.push_back(cell.nType);
      layer.m_arModelEntry.push_back(cell.nEntry);
      layer.m_arUpdateIndex.push_back(cell.nUpdate);
      layer.m_arWidth.push_back(width);
    };
    // A block ends where the next cell differs. Cells A A B B with cw = 25 and W = 100 give A the
    // width 0.5 at c = 2, and the code after the loop gives B the other 0.5.
    for (std::int64_t c = 1; c < ncol; ++c) {
      if (at(c) == at(c + 1)) continue;
      const double Q = static_cast<double>(c) * static_cast<double>(cw) / W;
      append(Q - P, at(c));
      P = Q;
    }
    if (P < 1.0) append(1.0 - P, at(ncol));
    layers.push_back(std::move(layer));
  }
  // The update flag is not compared here. A drawing that is all superstrate ends up as an empty
  // stack.
  const CGratingLayerStructure& top = layers.back();
  if (top.GetBlockCount() == 1 && top.m_arModelType[0] == superstrate.nType &&
      top.m_arModelEntry[0] == superstrate.nEntry)
    layers.pop_back();

  doc.m_arLayers = std::move(layers);
  doc.SetModifiedFlag();
  out.bDone = true;
  return out;
}

std::vector<CLayerPictureRect> LayoutApproximation(const CNimbrelV50Doc& doc, int nWidth,
                                                   int nHeight) {
  std::vector<CLayerPictureRect> rects;
  const double w = nWidth - 20;
  const double h = nHeight - 10;
  double T = 0.0;
  for (const CGratingLayerStructure& l : doc.m_arLayers) T += l.m_dThickness;
  // The negated test also catches a NaN total, which would otherwise reach the divisions below.
  if (doc.m_arLayers.empty() || !(T > 0.0) || !std::isfinite(T)) return rects;
  double f = 0.0;
  for (const CGratingLayerStructure& layer : doc.m_arLayers) {
    const double l = f + layer.m_dThickness / T;
    // Pixel rows count downwards, so heights are flipped: thicknesses 1 and 3 with h = 200 give
    // 200 to 150 and 150 to 0. Clamping keeps the casts within int range.
    const int yBottom = static_cast<int>(std::clamp(h * (1.0 - f), 0.0, 1e6));
    const int yTop = static_cast<int>(std::clamp(h * (1.0 - l), 0.0, 1e6));
    // The shortest array sets the count, so the loop stays in bounds if the lengths differ.
    const std::size_t blocks =
        std::min({layer.m_arModelType.size(), layer.m_arModelEntry.size(), layer.m_arWidth.size()});
    double t = 0.0;
    for (std::size_t j = 0; j < blocks; ++j) {
      CLayerPictureRect r{};
      const double wj = layer.m_arWidth[j];
      // A non-finite width would spoil every later position in this layer, so its remaining blocks
      // are left out; the next layer starts again at the left.
      if (!std::isfinite(wj)) break;
      r.nLeft = static_cast<int>(std::clamp(t * w, -1e6, 1e6));
      r.nRight = static_cast<int>(std::clamp((t + wj) * w, -1e6, 1e6));
      r.nTop = yTop;
      r.nBottom = yBottom;
      GetMaterialColors(doc, layer.m_arModelType[j], layer.m_arModelEntry[j], r.crBack,
                        r.crHatch);
      rects.push_back(r);
      t += wj;
    }
    f = l;
  }
  return rects;
}
