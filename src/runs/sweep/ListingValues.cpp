/*
 * Reads one step's grating from the listing's value column, limits angles and wavelength, and
 * fills the layer vector from the result. The sweep reads in its pre-pass and does the rest when
 * it prepares each step.
 */
#include "runs/sweep/ListingValues.h"

#include <algorithm>
#include <cmath>

#include "kit/grid/GridModel.h"
#include "materials/Materials.h"
#include "runs/GratingListing.h"
#include "runs/sweep/CallData1D.h"

namespace sweep {

ListingValues ReadListingValues(const kit::GridModel& grid,
                                const std::vector<CGratingLayerStructure>& layers) {
  using namespace listing;
  ListingValues s;
  auto b = [&](int row) { return grid.GetCellValue(row, kColValue); };
  s.dTheta = b(kRowTheta);
  s.dPhi = b(kRowPhi);
  s.dAlpha = b(kRowAlpha);
  s.dBeta = b(kRowBeta);
  s.dLambda = b(kRowWavelength);
  s.dPeriod = b(kRowPeriod);
  s.nOrders = TruncToInt(std::fabs(b(kRowOrders)));
  s.thickness.resize(layers.size());
  s.widths.resize(layers.size());
  for (std::size_t k = 0; k < layers.size(); ++k) {
    s.thickness[k] = b(ThicknessRow(layers, static_cast<int>(k)));
    // The layers must be those the listing was laid out from, since they determine the rows.
    for (int j = 0; j < layers[k].GetBlockCount(); ++j)
      s.widths[k].push_back(b(WidthRow(layers, static_cast<int>(k), j)));
  }
  return s;
}

// Values inside the open range pass unchanged, even 89.999999.
double LimitListingTheta(double dTheta) {
  if (dTheta >= 90) return 89.99999;
  if (dTheta <= -90) return -89.99999;
  return dTheta;
}

double LimitListingBeta(double dBeta) { return std::clamp(dBeta, -45.0, 45.0); }

// Written so that NaN also gives 1.
double LimitListingWavelength(double dLambda) { return dLambda > 0 ? dLambda : 1.0; }

// The setters come first because both passes use the stored geometry. Thicknesses are divided by
// the unit factor, widths are not.
double BuildListingLayerVector(CLayerVector1D& vec, const ListingValues& values, double dUnitFactor,
                               double dRunLambda, double dDocLambda) {
  for (std::size_t k = 0; k < values.thickness.size(); ++k) {
    vec.SetThickness(static_cast<int>(k), values.thickness[k] / dUnitFactor);
    for (std::size_t j = 0; j < values.widths[k].size(); ++j)
      vec.SetWidth(static_cast<int>(k), static_cast<int>(j), values.widths[k][j]);
  }
  const double total = vec.Pass1();
  vec.Pass2(g_materials, dRunLambda, dDocLambda, CLayerVector1D::Edges::ClampedAbsolute);
  return total;
}

}  // namespace sweep
