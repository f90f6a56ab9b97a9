// Units, Stokes parameters and the diagram rotations of the Parameters tab.
#pragma once

#include <array>

namespace params {

// One entry of the units list: its text and its factor (display units per micrometre).
struct UnitEntry {
  const char* pszText;
  double dFactor;
};
inline constexpr int kUnitCount = 7;
inline constexpr int kUnitsMicrons = 0;
inline constexpr int kUnitsArbitrary = 6;  // "Arb. Units": the factor typed by the user
extern const std::array<UnitEntry, kUnitCount> kUnits;

// The entry of a units index; an index outside 0..6 (a damaged file) gives "Microns".
const UnitEntry& UnitAt(int nIndex);
// The index itself, or 0 when it lies outside 0..6.
int ValidUnitIndex(int nIndex);

// Stokes parameters of the polarisation angles alpha and beta (degrees):
// S1 = cos^2 a - sin^2 a, S2 = 2 sin a cos a cos b, S3 = 2 sin a cos a sin b.
struct Stokes {
  double dS1;
  double dS2;
  double dS3;
};
Stokes ComputeStokes(double dAlphaDeg, double dBetaDeg);

// Degrees to radians with the tab's own value of pi.
inline constexpr double kPi = 3.141592653589793;
inline double ToRadians(double dDegrees) { return dDegrees * kPi / 180.0; }

// A diagram rotation after a spin step: 365 or more becomes 0, below 0 becomes 365.
double StepDiagramAngle(double dAngle, double dStep);

// Lines per millimetre of a period in micrometres.
inline double LinesPerMM(double dPeriodUm) { return 1000.0 / dPeriodUm; }

}  // namespace params
