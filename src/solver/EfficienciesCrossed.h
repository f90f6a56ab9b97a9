// The crossed writer: efficiencies, polarisation angles and the crossed field-amplitude
// file (" NIMBREL Long Field calculation "). Layouts of the amplitude vector and the
// efficiency table, the field-file modes and the number text: Efficiencies.h.
//
// Orders: nx x ny, pair (i, j) at p = i + (j - 1) nx. The field file visits i = 1..nx and
// within each i j = 1..ny and labels the pair "X,Y" with X = (nx + 1)/2 - i and
// Y = (ny + 1)/2 - j when nx == ny > 1, otherwise with the single number (nx + 1)/2 - p.
// The heading lines name the type: "complex", "complexdd" or "complexqd".
#pragma once

#include <string>

#include "solver/Efficiencies.h"

// Fills effTable[1..4][1..nx ny + 1] from amp, kzI and kzIII (incNorm = -n_inc cos theta)
// and writes the crossed field file as fieldMode says. Mode -1 only closes the file.
template <class R>
void EfficienciesCrossed(int nx, int ny, const Complex<R>* amp, const Complex<R>* kzI,
                         const Complex<R>* kzIII, R** effTable, int fieldMode,
                         const std::string& fieldFile, const R& incNorm);

namespace fieldout {

// The crossed writers' thresholds of a precision (the conversion to degrees uses the
// double value of pi in all three).
template <class R>
Thresholds<R> ThresholdsCrossed();
template <>
Thresholds<double> ThresholdsCrossed<double>();
template <>
Thresholds<dd_real> ThresholdsCrossed<dd_real>();
template <>
Thresholds<qd_real> ThresholdsCrossed<qd_real>();

// The label of order (i, j) in the crossed field file.
std::string CrossedLabel(int nx, int ny, int i, int j);

}  // namespace fieldout

#define NIMBREL_EFFX_EXTERN(R)                                                             \
  extern template void EfficienciesCrossed<R>(int, int, const Complex<R>*, const Complex<R>*, \
                                              const Complex<R>*, R**, int, const std::string&, \
                                              const R&);
NIMBREL_EFFX_EXTERN(double)
NIMBREL_EFFX_EXTERN(dd_real)
NIMBREL_EFFX_EXTERN(qd_real)
#undef NIMBREL_EFFX_EXTERN
