// What a point of a grid listing ("Listing/RUN", "GA") reads of the listing's column B,
// and the limits both grids apply before the solver call.
#pragma once

#include <vector>

#include "shell/GratingLayerStructure.h"

namespace kit {
class GridModel;
}

namespace sweep {

class CLayerVector1D;

// Column B of a listing: the angles, wavelength and period in display units, the order
// number |B10| truncated, per layer its thickness (display units) and block widths.
struct ListingValues {
  double dTheta = 0, dPhi = 0, dAlpha = 0, dBeta = 0, dLambda = 0, dPeriod = 0;
  int nOrders = 0;
  std::vector<double> thickness;
  std::vector<std::vector<double>> widths;
};
ListingValues ReadListingValues(const kit::GridModel& grid,
                                const std::vector<CGratingLayerStructure>& layers);

// Theta within +-89.99999 (90 or more, -90 or less), beta within -45..45.
double LimitListingTheta(double dTheta);
double LimitListingBeta(double dBeta);
// A wavelength of 0 or less (or not a number) becomes 1. The period is passed as it
// stands: one of 0 (or less) describes no grating, and the solver refuses the point.
double LimitListingWavelength(double dLambda);

// The listing's thicknesses (divided by the unit factor) and widths into vec, then both
// passes with the blocks' right edges as typed widths make them (absolute, limited to
// 1, the last exactly 1). Returns the total thickness in micrometres.
double BuildListingLayerVector(CLayerVector1D& vec, const ListingValues& values, double dUnitFactor,
                               double dRunLambda, double dDocLambda);

}  // namespace sweep
