/*
 * Turns one crossed-grating amplitude vector into the efficiency table and, when the mode asks for
 * it, the lines of a field file. The writer lets BeginCall settle the file state, hands each order
 * to OrderEfficiency and WriteOrderLine, then stores the sums and calls EndCall. The stream
 * outlives the call, so a run opens it once, appends over later calls and closes it with mode -1.
 */
#include "solver/EfficienciesCrossed.h"

#include <fstream>
#include <locale>
#include <type_traits>

namespace fieldout {

template <>
Thresholds<double> ThresholdsCrossed<double>() {
  // Values are positional and must follow the member order of Thresholds.
  return {1e-12, 1e-12, 1e-6, 1e-6, 1e-8, 1e-8, 3.141592653589793};
}
template <>
Thresholds<dd_real> ThresholdsCrossed<dd_real>() {
  return {1e-12, 1e-12, 1e-16, 1e-16, 1e-18, 1e-18, dd_real(3.141592653589793)};
}
template <>
Thresholds<qd_real> ThresholdsCrossed<qd_real>() {
  return {1e-12, 1e-18, 1e-18, 1e-18, 1e-18, 1e-18, qd_real(3.141592653589793)};
}

std::string CrossedLabel(int nx, int ny, int i, int j) {
  // A 3 x 3 set runs from "1,1" at (1, 1) to "-1,-1" at (3, 3); a 1 x 1 set gets the single label
  // "0".
  if (nx == ny && nx > 1)
    return std::to_string((nx + 1) / 2 - i) + "," + std::to_string((ny + 1) / 2 - j);
  // With nx = 5, ny = 1, p = 1..5 gives labels 2 down to -2.
  const int p = i + (j - 1) * nx;
  return std::to_string((nx + 1) / 2 - p);
}

}  // namespace fieldout

namespace {

// The crossed writer's stream of a precision: one object for the whole process, created
// on the writer's first call and destroyed (flushed and closed) at exit. It is not the
// 1-D writer's stream: a 1-D and a crossed file can be open at the same time.
template <class R>
fieldout::FieldStream& StreamCrossed() {
  static fieldout::FieldStream stream;
  return stream;
}

template <class R>
const char* TypeName() {
  // The last branch takes every other type, so a further precision needs its own case here.
  if constexpr (std::is_same_v<R, double>)
    return "complex";
  else if constexpr (std::is_same_v<R, dd_real>)
    return "complexdd";
  else
    return "complexqd";
}

}  // namespace

template <class R>
void EfficienciesCrossed(int nx, int ny, const Complex<R>* amp, const Complex<R>* kzI,
                         const Complex<R>* kzIII, R** effTable, int fieldMode,
                         const std::string& fieldFile, const R& incNorm) {
  fieldout::FieldStream& stream = StreamCrossed<R>();
  bool writeLines = false;
  // On a closing call the table keeps its old values and the arrays are not read.
  if (!fieldout::BeginCall(stream, fieldMode, fieldFile, " NIMBREL Long Field calculation \n",
                           TypeName<R>(), TypeName<R>(), writeLines))
    return;

  const fieldout::Thresholds<R> t = fieldout::ThresholdsCrossed<R>();
  const int M = nx * ny;
  R sumR(0.0), sumT(0.0);
  // p is not visited in sequence: 3 x 3 gives 1, 4, 7, 2, 5, 8, 3, 6, 9, which fixes the order of
  // the file's lines.
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const int p = i + (j - 1) * nx;
      fieldout::OrderEfficiency(M, p, amp, kzI[p], kzIII[p], effTable, incNorm, t, sumR, sumT);
      if (writeLines) fieldout::WriteOrderLine(stream.out, fieldout::CrossedLabel(nx, ny, i, j), M, p, amp);
    }
  }
  // Each row needs room for index M + 1, 10 for 3 x 3.
  effTable[1][M + 1] = sumR;
  effTable[2][M + 1] = sumT;
  effTable[3][M + 1] = R(0.0);
  effTable[4][M + 1] = R(0.0);
  fieldout::EndCall(stream, writeLines);
}

// The header declares these instantiations extern, so each precision listed there must be
// instantiated here or linking fails.
#define NIMBREL_EFFX_INSTANTIATE(R)                                                         \
  template void EfficienciesCrossed<R>(int, int, const Complex<R>*, const Complex<R>*,      \
                                       const Complex<R>*, R**, int, const std::string&,     \
                                       const R&);
NIMBREL_EFFX_INSTANTIATE(double)
NIMBREL_EFFX_INSTANTIATE(dd_real)
NIMBREL_EFFX_INSTANTIATE(qd_real)
#undef NIMBREL_EFFX_INSTANTIATE
