// The eight sweep variables of a Run tab run: their ranges and the values each loop
// takes.
//
// A run sweeps up to eight variables in nested loops, outermost first: wavelength,
// theta, phi, alpha, beta, total depth, x period and the order count. A variable that
// is not varied runs once at the document's value. Each loop starts at its start value
// (which always runs, even outside the loop's limits), then adds the increment and goes
// on while its condition holds:
//
//   wavelength  l <= stop and l > 0            depth   d <= stop and d >= 0
//   theta       t <= stop and -90 < t < 90     period  p <= stop and p > 0
//   phi         f <= stop and f <= 1e8 (360 during a TracePro run; -180 <= f <= 180
//               in a crossed-grating run)
//   alpha       a <= stop and -90 <= a <= 90   orders  m <= stop and m >= 0
//   beta        b <= stop and -45 <= b <= 45
//
// For the seven real variables the stop compared against is the stop raised by half an
// increment (so that 1 .. 2 by 0.1 includes 2.0 despite rounding); for the order count
// it is the stop itself.
//
// The loops do not depend on one another, so the values of each loop are the same on
// every pass of the loops around it: LoopValues computes them once, with the same
// floating-point additions as the loops, and a run visits the product of the eight
// lists in loop order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CNimbrelV50Doc;

namespace sweep {

// The real sweep variables, in loop order; the order count is the eighth loop.
enum RealVar { kLambda = 0, kTheta, kPhi, kAlpha, kBeta, kTDepth, kPeriod, kRealVarCount };
inline constexpr int kVarCount = 8;
inline constexpr int kOrders = 7;  // index of the order count among the eight

// Which loop conditions a run keeps: they differ only in the bounds of phi.
enum class LoopRules {
  Run,       // the Run tab: phi <= 1e8
  TracePro,  // a TracePro pass of the Run tab: phi <= 360
  Crossed,   // the crossed-grating run: -180 <= phi <= 180
};

struct RealRange {
  double dStart = 0.0;
  double dStop = 0.0;
  double dInc = 1.0;
};

struct OrderRange {
  int iStart = 0;
  int iStop = 0;
  int iInc = 1;
};

// The working set of a run: start, stop and increment of every variable, lengths in
// micrometres and angles in degrees.
struct SweepRanges {
  std::array<RealRange, kRealVarCount> real;
  OrderRange orders;
  std::array<bool, kVarCount> bVaried{};  // the document's vary flags, in loop order
};

// Takes the ranges from the document: a varied variable its start, stop and increment
// (wavelength, depth and period divided by the unit factor), any other start = stop =
// its current value (the depth: 0, never used) and increment 1. Then a stop below its
// start is exchanged with it and every increment is replaced by its absolute value.
SweepRanges LoadSweepRanges(const CNimbrelV50Doc& doc);

// Adds half its increment to the stop of each real variable.
void RaiseStops(SweepRanges& ranges);

// The message that refuses a run ("Parameter Start<Stop with Inc<=0") when a varied
// variable has an increment of 0, with which its loop would never end; nothing when
// the ranges can run.
std::optional<std::string> CheckIncrements(const SweepRanges& ranges);

// Whether value continues the loop of variable v (see the table above); stop is the
// working stop.
bool ContinuesLoop(RealVar v, double value, double stop, LoopRules rules);

// The values the loop of v takes, at most nCap of them (a loop that would give more
// is cut there; the caller refuses such a run).
std::vector<double> LoopValues(RealVar v, const RealRange& range, LoopRules rules,
                               std::size_t nCap);
std::vector<int> OrderLoopValues(const OrderRange& range, std::size_t nCap);

// One point of a run: the value of every loop.
struct SweepPoint {
  std::array<double, kRealVarCount> real{};
  int nOrders = 0;
};

// The values of all eight loops of a run, and its points as one sequence: point i is
// the i-th innermost pass of the nested loops (wavelength outermost, order count
// innermost), so the points 0 .. Count() - 1 come in the order the loops visit them.
struct SweepPoints {
  std::array<std::vector<double>, kRealVarCount> real;
  std::vector<int> orders;
  // The number of points (the product of the list sizes), saturated at UINT64_MAX.
  std::uint64_t Count() const;
  // Point i (0 <= i < Count()).
  SweepPoint At(std::uint64_t i) const;
};

// Loop values of ranges whose stops are raised already; each list holds at most nCap
// values.
SweepPoints MakeSweepPoints(const SweepRanges& ranges, LoopRules rules, std::size_t nCap);

}  // namespace sweep
