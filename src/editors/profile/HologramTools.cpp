/*
 * Computes the stacks of constant-index rectangles for two layered structures and turns them into
 * canvas shapes. Two generators evaluate a Fourier sum for each rectangle from a parameter struct
 * and return index rectangles in period fractions and heights, touching neither canvas nor
 * materials. DrawIndexRectangles then validates that list, assigns material entries and builds the
 * drawing. The generators apply no upper limit themselves, so a large request has to pass
 * CheckHologramCount before they are called.
 */
#include "editors/profile/HologramTools.h"

#include <cmath>

#include "editors/crossed/MaterialLabel.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The rectangle (x0, y0)-(x1, y1) with the index f modN + baseN + i (f modK + baseK).
template <class Params>
IndexRectangle Rectangle(double x0, double x1, double y0, double y1, double f, const Params& p) {
  // With the default indices, f = -1 gives n = -0.2 + 1.5 = 1.3 and f = 1 gives 1.7.
  IndexRectangle rc;
  rc.x0 = x0;
  rc.x1 = x1;
  rc.y0 = y0;
  rc.y1 = y1;
  rc.n = f * p.dModN + p.dBaseN;
  rc.k = f * p.dModK + p.dBaseK;
  return rc;
}

}  // namespace

double CoefficientFromText(const std::string& text) { return std::fabs(kit::AtoF(text)); }

HologramCoefficients VolumeHologramParams::DefaultCoefficients() {
  HologramCoefficients c;
  c.Ak[1] = 1.0;
  return c;
}

HologramCoefficients BraggReflectorParams::DefaultCoefficients() {
  HologramCoefficients c;
  c.Ak[0] = 1.0;
  return c;
}

long long VolumeHologramCount(const VolumeHologramParams& p) {
  if (p.nLayers <= 0 || p.nSteps <= 0) return 0;
  // Widened before multiplying: 100000 layers of 100000 steps make 10^10, which would overflow a
  // 32-bit int.
  return static_cast<long long>(p.nLayers) * static_cast<long long>(p.nSteps);
}

long long BraggReflectorCount(const BraggReflectorParams& p) {
  return p.nLayers <= 0 ? 0 : p.nLayers;
}

void ShowToolRefusal(const std::string& why) {
  kit::MessageBox(why, kToolRefusalCaption, kit::MB_OK | kit::MB_ICONSTOP);
}

bool CheckHologramCount(long long nCount, double dThickness, std::string* pWhy) {
  if (nCount > kMaxHologramRectangles) {
    if (pWhy)
      *pWhy = kit::Format("The structure would have %lld rectangles; at most %lld can be drawn.",
                          nCount, kMaxHologramRectangles);
    return false;
  }
  if (!std::isfinite(dThickness)) {
    if (pWhy) *pWhy = "The thickness must be a finite number.";
    return false;
  }
  return true;
}

std::vector<IndexRectangle> VolumeHologramRectangles(const VolumeHologramParams& p) {
  std::vector<IndexRectangle> out;
  const long long count = VolumeHologramCount(p);
  if (count == 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  const int L = p.nLayers;
  const int S = p.nSteps;
  const double T = p.dThickness;
  // Phase step between neighbouring layers. A slant of 45 degrees with T = 1 and L = 4 gives pi /
  // 2, so layer 3 is shifted by -pi.
  const double d = std::tan(p.dSlant * kPi / 180.0) * 2.0 * kPi * T / L;
  for (int j = 1; j <= L; ++j) {
    const double shift = -(j - 1) * d;
    for (int s = 1; s <= S; ++s) {
      const double phi = (s - 1) * 2.0 * kPi / S;
      double f = 0.0;
      // The shift is added once to each harmonic, not multiplied by r. Row 0 is therefore constant
      // across a layer but still changes from layer to layer.
      for (int r = 0; r < kHologramCoefficientRows; ++r)
        f += std::sin(r * phi + shift) * p.coef.Ak[static_cast<std::size_t>(r)] +
             std::cos(r * phi + shift) * p.coef.Bk[static_cast<std::size_t>(r)];
      // Neighbours compute their shared edge with the same expression, so the edges match exactly
      // and leave no gap.
      out.push_back(Rectangle(static_cast<double>(s - 1) / S, static_cast<double>(s) / S,
                              (j - 1) * T / L, j * T / L, f, p));
    }
  }
  return out;
}

std::vector<IndexRectangle> BraggReflectorRectangles(const BraggReflectorParams& p) {
  std::vector<IndexRectangle> out;
  const int L = p.nLayers;
  if (L <= 0) return out;
  out.reserve(static_cast<std::size_t>(L));
  const double T = p.dThickness;
  for (int i = 1; i <= L; ++i) {
    // With the default coefficients and L = 20, layer 5 has phase pi / 2, hence f = 1 and n = 1.7;
    // the last layer's phase is 2 pi, which returns it to the base index.
    const double phi = i * 2.0 * kPi / L;
    double f = 0.0;
    for (int r = 0; r < kHologramCoefficientRows; ++r)
      f += std::sin((r + 1) * phi) * p.coef.Ak[static_cast<std::size_t>(r)] +
           std::cos((r + 1) * phi) * p.coef.Bk[static_cast<std::size_t>(r)];
    out.push_back(Rectangle(0.0, 1.0, (i - 1) * T / L, i * T / L, f, p));
  }
  return out;
}

bool DrawIndexRectangles(const std::vector<IndexRectangle>& rects, double dThickness,
                         const char* pszIndexFields, CMaterials& mats, const CanvasExtent& canvas,
                         CanvasDrawing* pOut, std::string* pWhy) {
  if (!CheckHologramCount(static_cast<long long>(rects.size()), dThickness, pWhy)) return false;
  for (const IndexRectangle& rc : rects)
    if (!GeneratedIndexUsable(rc.n, rc.k)) {
      if (pWhy)
        *pWhy = std::string("The refractive index of the structure is too large or not a "
                            "finite number (check ") +
                pszIndexFields + "); nothing was drawn.";
      return false;
    }
  const double W = canvas.dWidth;
  CanvasDrawing drawing;
  if (!GrowCanvasFor(dThickness * W, 1.25, canvas, drawing, pWhy)) return false;
  // The magnitude is tested, so coordinates below zero are covered too, and the negated comparison
  // also refuses NaN.
  for (const IndexRectangle& rc : rects)
    for (double y : {rc.y0, rc.y1})
      if (!(std::fabs(y * W) <= kMaxCanvasCoordinate)) {
        if (pWhy) *pWhy = kTooTallMessage;
        return false;
      }
  // Entries are added to mats only from here on, after the last check that can fail, so a refusal
  // leaves the materials unchanged.
  for (const IndexRectangle& rc : rects) {
    const int idx = ConstantEntryFor(mats, rc.n, rc.k, kHologramMaterialTolerance);
    drawing.shapes.push_back(MaterialRectangle(rc.x0, rc.y0, rc.x1, rc.y1, W,
                                               CRefractiveIndexProp(MODEL_CONSTANT, idx, 0)));
  }
  if (pOut) *pOut = std::move(drawing);
  return true;
}
