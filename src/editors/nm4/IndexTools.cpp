/*
 * Generates grating layers, either as equal blocks of two alternating materials or by cutting a
 * peak-shaped line into horizontal levels. For the line, GetLevelBand gives a level's mid-height,
 * SliceLevel finds where the line crosses it, and the crossings then become pieces to draw
 * (InsidePieces) or blocks with relative widths (MakePeakProfileLayers). Slicing reads points 1 to
 * 5 whatever the handle count, so ResetPeakHandles has to place them all first. The functions keep
 * no state between calls; only the profile or point passed in carries over.
 */
#include "editors/nm4/IndexTools.h"

#include <algorithm>
#include <cmath>

#include "kit/text/CText.h"

CGratingLayerStructure MakeIndexTransitionLayer(int nTransitions, double dThickness,
                                                const CRefractiveIndexProp& propSubstrate,
                                                const CRefractiveIndexProp& propSuperstrate) {
  // Two transitions give three blocks, substrate, superstrate, substrate, each 1/3 wide; a count
  // of -4 is raised to 0 and gives one substrate block.
  const int nBlocks = std::max(nTransitions, 0) + 1;
  CGratingLayerStructure layer;
  layer.m_dThickness = dThickness;
  for (int j = 0; j < nBlocks; ++j) {
    const CRefractiveIndexProp& prop = (j % 2 == 0) ? propSubstrate : propSuperstrate;
    layer.m_arModelType.push_back(prop.m_nModelType);
    layer.m_arModelEntry.push_back(prop.m_nModelEntry);
    layer.m_arUpdateIndex.push_back(1);
    layer.m_arWidth.push_back(1.0 / nBlocks);
  }
  return layer;
}

void ResetPeakHandles(CPeakProfile& profile, double w, double h) {
  // The limit must come before the table lookups below, which use the count minus one as a row of
  // kTies.
  profile.m_nHandles = std::clamp(profile.m_nHandles, 1, 3);
  const double mx = profile.m_dMarginX;
  const double my = profile.m_dMarginY;
  // Tie points as fractions of w and h, per handle count.
  static const double kTies[3][3][2] = {
      {{0.6, 0.25}, {0, 0}, {0, 0}},
      {{0.375, 0.56}, {0.62, 0.15}, {0, 0}},
      {{0.3, 0.4}, {0.5, 0.3}, {0.7, 0.05}},
  };
  profile.m_dHandleX[0] = profile.m_dHandleY[0] = 0.0;
  // With margins of 0.05 in a 400 by 200 rectangle, P1 lands at (20, 190) and the end point at
  // (380, 190).
  profile.m_dHandleX[1] = mx * w;
  profile.m_dHandleY[1] = (1.0 - my) * h;
  for (int i = 2; i <= 5; ++i) {
    const int tie = i - 2;
    // Points past the last tie collapse onto the end point. With one handle, indices 3, 4 and 5
    // coincide, so the segments between them have no length and SliceLevel passes over them.
    if (tie < profile.m_nHandles) {
      profile.m_dHandleX[i] = kTies[profile.m_nHandles - 1][tie][0] * w;
      profile.m_dHandleY[i] = kTies[profile.m_nHandles - 1][tie][1] * h;
    } else {
      profile.m_dHandleX[i] = (1.0 - mx) * w;
      profile.m_dHandleY[i] = (1.0 - my) * h;
    }
  }
}

CLevelBand GetLevelBand(const CPeakProfile& p, int nLevels, int k) {
  const double base = p.m_dHandleY[1];
  // The smallest y is the highest point. Unused handles sit on the end point and so do not lift
  // the top. With base 190, top 40 and three levels the step is 50, and level 1 runs from 190 to
  // 140 with its middle at 165.
  const double top = std::min({p.m_dHandleY[2], p.m_dHandleY[3], p.m_dHandleY[4]});
  const double step = nLevels > 0 ? (base - top) / nLevels : 0.0;
  return {base - step * (k - 1), base - step * k, base - step * (k - 0.5)};
}

std::vector<double> SliceLevel(const CPeakProfile& p, int nLevels, int k) {
  std::vector<double> crossings;
  if (nLevels < 1) return crossings;
  const double y = GetLevelBand(p, nLevels, k).dMid;
  const double xFirst = p.m_dHandleX[1];
  const double xLast = p.m_dHandleX[5];
  for (int s = 1; s <= 4; ++s) {
    const double xa = p.m_dHandleX[s], ya = p.m_dHandleY[s];
    const double xb = p.m_dHandleX[s + 1], yb = p.m_dHandleY[s + 1];
    if (ya == yb) continue;
    // Half-open: the segment crosses when exactly one end lies below the level.
    if ((ya > y) == (yb > y)) continue;
    double x;
    // Taking the end's own x instead of interpolating makes two segments that meet in a vertex
    // yield the identical double, which the == comparison below depends on.
    if (y == ya)
      x = xa;
    else if (y == yb)
      x = xb;
    else
      x = xa + (y - ya) * (xb - xa) / (yb - ya);
    // Dropping crossings beyond the ends keeps the cut points in order between P1 and P5, so that
    // the block widths made from them add up to 1.
    if (x < xFirst || x > xLast) continue;
    crossings.push_back(x);
  }
  std::sort(crossings.begin(), crossings.end());
  // The line touching the level at a vertex crosses it twice at the same x: those two
  // would only make a block of no width.
  std::vector<double> kept;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    // Equal values go in pairs, which keeps the count odd or even as it was: three crossings at
    // one x leave one. The alternation of inside and outside depends on that.
    if (i + 1 < crossings.size() && crossings[i] == crossings[i + 1]) {
      ++i;
      continue;
    }
    kept.push_back(crossings[i]);
  }
  return kept;
}

std::vector<std::pair<double, double>> InsidePieces(const CPeakProfile& p,
                                                    const std::vector<double>& crossings) {
  std::vector<double> x;
  x.push_back(p.m_dHandleX[1]);
  x.insert(x.end(), crossings.begin(), crossings.end());
  x.push_back(p.m_dHandleX[5]);
  std::vector<std::pair<double, double>> pieces;
  // Crossings at 80 and 300 between ends 20 and 380 make the pieces 20 to 80, 80 to 300 and 300 to
  // 380, of which only the middle one is returned. Without a crossing the single piece has index
  // 0, so the result is empty.
  for (std::size_t j = 0; j + 1 < x.size(); ++j)
    if (j % 2 == 1 || crossings.size() == 1) pieces.emplace_back(x[j], x[j + 1]);
  return pieces;
}

std::vector<CGratingLayerStructure> MakePeakProfileLayers(const CPeakProfile& p, int nLevels,
                                                          double dTotalThickness,
                                                          int nTopModelType,
                                                          int nTopModelEntry,
                                                          int nBottomModelType,
                                                          int nBottomModelEntry) {
  std::vector<CGratingLayerStructure> layers;
  if (nLevels < 1) return layers;
  const double xFirst = p.m_dHandleX[1];
  const double span = p.m_dHandleX[5] - xFirst;
  for (int k = 1; k <= nLevels; ++k) {
    std::vector<double> x;
    x.push_back(xFirst);
    if (span > 0) {
      const std::vector<double> crossings = SliceLevel(p, nLevels, k);
      x.insert(x.end(), crossings.begin(), crossings.end());
    }
    x.push_back(p.m_dHandleX[5]);
    CGratingLayerStructure layer;
    layer.m_dThickness = dTotalThickness / nLevels;
    for (std::size_t j = 0; j + 1 < x.size(); ++j) {
      // The row starts outside the profile, hence the top material first. For cuts at 20, 80, 300
      // and 380 the widths are 60/360, 220/360 and 80/360.
      const bool top = j % 2 == 0;
      layer.m_arModelType.push_back(top ? nTopModelType : nBottomModelType);
      layer.m_arModelEntry.push_back(top ? nTopModelEntry : nBottomModelEntry);
      layer.m_arUpdateIndex.push_back(1);
      // A profile without width (never made by the dialog) gives one whole block.
      layer.m_arWidth.push_back(span > 0 ? std::fabs(x[j + 1] - x[j]) / span : 1.0);
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

int PickPeakHandle(const CPeakProfile& p, double px, double py, int nTolerance) {
  int picked = 0;
  // The last tie point has index handles + 1, so neither P1 nor the fixed end point can be picked.
  const int last = std::clamp(p.m_nHandles, 1, 3) + 1;
  for (int i = 2; i <= last; ++i)
    if (std::fabs(px - p.m_dHandleX[i]) < nTolerance &&
        std::fabs(py - p.m_dHandleY[i]) < nTolerance)
      picked = i;
  return picked;
}

void SnapDraggedPoint(double& px, double& py, double w, double h) {
  if (px < 0.1 * w) px = 0.05 * w;
  if (px > 0.9 * w) px = 0.95 * w;
  if (py < 0.1 * h) py = 0.05 * h;
  if (py > 0.9 * h) py = 0.95 * h;
}

std::string HandleLocationText(double px, double py, double w, double h, int nPoint) {
  const double margin = 0.05;
  // Positions are rescaled so that the margin box runs from 0 to 1, with Y turned to grow upward:
  // in a 400 by 200 rectangle the point (200, 190) reads X 0.5, Y 0.
  return kit::Format("X: %1.12g,\r\nY: %1.12g,\r\nPt: %1i",
                     (px / w - margin) / (1 - 2 * margin),
                     1 - (py / h - margin) / (1 - 2 * margin), nPoint);
}

CBlazeResult CalcBlaze(double dAngleDeg, double dPeriod) {
  const double period = dPeriod > 0 ? dPeriod : 1.0;
  const double a = dAngleDeg * 0.01745329;
  // The period is the side opposite the right angle, so the long facet is period * cos(a) and the
  // height is that times sin(a). For 30 degrees and period 2, h is about 0.866 and the share h *
  // tan(a) / period is 0.25.
  const double h = std::cos(a) * (std::sin(a) * period);
  return {h, std::tan(a) * h / period, period};
}

std::string BlazeText(const CBlazeResult& r) {
  return kit::Format("h: %1.12g,\r\npct: %1.12g,\r\nPeriod: %1.12g", r.dHeight, r.dPct,
                     r.dPeriod);
}
