/*
 * Looks up display units by a checked index, derives Stokes parameters from two polarisation
 * angles and wraps a rotation angle.
 */
#include "shell/params/ParameterMath.h"

#include <cmath>

namespace params {

const std::array<UnitEntry, kUnitCount> kUnits = {{
    {"Microns", 1.0},
    {"Nanometers", 1000.0},
    {"Angstroms", 10000.0},
    {"Milimeters", 0.001},
    {"Centimeters", 0.0001},
    {"Microinchs", 39.37007874015748},
    {"Arb. Units", 1.0},
}};

int ValidUnitIndex(int nIndex) { return (nIndex >= 0 && nIndex < kUnitCount) ? nIndex : 0; }

const UnitEntry& UnitAt(int nIndex) { return kUnits[ValidUnitIndex(nIndex)]; }

Stokes ComputeStokes(double dAlphaDeg, double dBetaDeg) {
  const double a = ToRadians(dAlphaDeg);
  const double b = ToRadians(dBetaDeg);
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  // The squares of the three add up to 1; alpha = 45, beta = 0 gives (0, 1, 0) up to rounding.
  return {ca * ca - sa * sa, 2.0 * sa * ca * std::cos(b), 2.0 * sa * ca * std::sin(b)};
}

double StepDiagramAngle(double dAngle, double dStep) {
  double angle = dAngle + dStep;
  // With a step of 5, 360 goes on to 0.
  if (angle >= 365.0) angle = 0.0;
  if (angle < 0.0) angle = 365.0;
  return angle;
}

}  // namespace params
