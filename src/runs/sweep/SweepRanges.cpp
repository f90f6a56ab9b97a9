/*
 * Turns the document's sweep settings into lists of loop values and numbers their combinations.
 * The order of calls matters: LoadSweepRanges normalises the ranges, CheckIncrements looks for
 * zero increments, RaiseStops widens the stops once, and MakeSweepPoints expands the loops. After
 * that, SweepPoints works from the lists alone, so Count and At need neither the document nor the
 * ranges.
 */
#include "runs/sweep/SweepRanges.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "shell/NimbrelV50Doc.h"

namespace sweep {

namespace {

// With a scale of 1000, 400 to 700 by 10 becomes 0.4 to 0.7 by 0.01. Fixed values are not divided.
RealRange Varied(double dStart, double dStop, double dInc, double dScale) {
  return RealRange{dStart / dScale, dStop / dScale, dInc / dScale};
}

// The increment of 1 makes the loop run once: even with the stop raised to dValue + 0.5, the next
// value dValue + 1 lies beyond it.
RealRange Fixed(double dValue) { return RealRange{dValue, dValue, 1.0}; }

// Every sweep runs upward: 2 to 1 by -0.1 becomes 1 to 2 by 0.1. The later steps rely on dInc not
// being negative.
void Normalise(RealRange& r) {
  if (r.dStop < r.dStart) std::swap(r.dStart, r.dStop);
  r.dInc = std::fabs(r.dInc);
}

}  // namespace

SweepRanges LoadSweepRanges(const CNimbrelV50Doc& doc) {
  SweepRanges s;
  const double f = doc.m_dUnitFactor;
  // The flags are placed by position, so this list must keep the order of RealVar, with the order
  // count last at kOrders.
  s.bVaried = {doc.m_bVaryWavelength != 0, doc.m_bVaryTheta != 0, doc.m_bVaryPhi != 0,
               doc.m_bVaryAlpha != 0,      doc.m_bVaryBeta != 0,  doc.m_bVaryDepth != 0,
               doc.m_bVaryPeriod != 0,     doc.m_bVaryOrders != 0};
  s.real[kLambda] = s.bVaried[kLambda] ? Varied(doc.m_dWavelengthStart, doc.m_dWavelengthStop,
                                                doc.m_dWavelengthInc, f)
                                       : Fixed(doc.m_dWavelength);
  s.real[kTheta] = s.bVaried[kTheta]
                       ? Varied(doc.m_dThetaStart, doc.m_dThetaStop, doc.m_dThetaInc, 1.0)
                       : Fixed(doc.m_dTheta);
  s.real[kPhi] = s.bVaried[kPhi] ? Varied(doc.m_dPhiStart, doc.m_dPhiStop, doc.m_dPhiInc, 1.0)
                                 : Fixed(doc.m_dPhi);
  s.real[kAlpha] = s.bVaried[kAlpha]
                       ? Varied(doc.m_dAlphaStart, doc.m_dAlphaStop, doc.m_dAlphaInc, 1.0)
                       : Fixed(doc.m_dAlpha);
  s.real[kBeta] = s.bVaried[kBeta]
                      ? Varied(doc.m_dBetaStart, doc.m_dBetaStop, doc.m_dBetaInc, 1.0)
                      : Fixed(doc.m_dBeta);
  // An unswept depth is one point whose value nothing reads.
  s.real[kTDepth] = s.bVaried[kTDepth]
                        ? Varied(doc.m_dDepthStart, doc.m_dDepthStop, doc.m_dDepthInc, f)
                        : Fixed(0.0);
  s.real[kPeriod] = s.bVaried[kPeriod]
                        ? Varied(doc.m_dPeriodStart, doc.m_dPeriodStop, doc.m_dPeriodInc, f)
                        : Fixed(doc.m_dPeriod);
  if (s.bVaried[kOrders])
    s.orders = OrderRange{doc.m_nOrdersStart, doc.m_nOrdersStop, doc.m_nOrdersInc};
  else
    s.orders = OrderRange{doc.m_nOrders, doc.m_nOrders, 1};
  for (RealRange& r : s.real) Normalise(r);
  if (s.orders.iStop < s.orders.iStart) std::swap(s.orders.iStart, s.orders.iStop);
  // |INT_MIN| does not exist as an int; as an increment it is as good as INT_MAX.
  s.orders.iInc = s.orders.iInc == std::numeric_limits<int>::min()
                      ? std::numeric_limits<int>::max()
                      : std::abs(s.orders.iInc);
  return s;
}

// Call it once per set of ranges, since a second call would widen the stops again. The last value
// may pass the document's stop by up to half an increment: 0 to 1 by 0.35 has its stop raised to
// 1.175 and so also runs 1.05.
void RaiseStops(SweepRanges& ranges) {
  for (RealRange& r : ranges.real) r.dStop += r.dInc / 2;
}

// Increments of variables that are not varied are ignored. Testing for exactly zero is enough
// because LoadSweepRanges has already removed the signs.
std::optional<std::string> CheckIncrements(const SweepRanges& ranges) {
  bool zero = ranges.bVaried[kOrders] && ranges.orders.iInc == 0;
  for (int v = 0; v < kRealVarCount; ++v)
    if (ranges.bVaried[v] && ranges.real[v].dInc == 0.0) zero = true;
  if (zero) return std::string("Parameter Start<Stop with Inc<=0");
  return std::nullopt;
}

bool ContinuesLoop(RealVar v, double x, double stop, LoopRules rules) {
  // Written as a negated comparison so that a NaN in x or stop ends the loop.
  if (!(x <= stop)) return false;
  switch (v) {
    case kLambda: return x > 0;
    case kTheta: return x > -90 && x < 90;
    case kPhi:
      switch (rules) {
        case LoopRules::TracePro: return x <= 360.0;
        case LoopRules::Crossed: return x >= -180 && x <= 180;
        // Leaves only the inner switch, to reach the 1e8 limit below it.
        case LoopRules::Run: break;
      }
      return x <= 1e8;
    case kAlpha: return x >= -90 && x <= 90;
    case kBeta: return x >= -45 && x <= 45;
    case kTDepth: return x >= 0;
    case kPeriod: return x > 0;
    default: return false;
  }
}

// The start is stored without asking ContinuesLoop, so the list has at least one value unless nCap
// is 0. The cap also ends a loop whose increment is zero or too small to change x.
std::vector<double> LoopValues(RealVar v, const RealRange& range, LoopRules rules,
                               std::size_t nCap) {
  std::vector<double> values;
  if (nCap == 0) return values;
  double x = range.dStart;
  values.push_back(x);
  while (values.size() < nCap) {
    x += range.dInc;
    if (!ContinuesLoop(v, x, range.dStop, rules)) break;
    values.push_back(x);
  }
  return values;
}

// 1 to 10 by 4 gives 1, 5, 9. A negative start such as -3 by 1 gives only -3, because -2 already
// fails the m >= 0 test.
std::vector<int> OrderLoopValues(const OrderRange& range, std::size_t nCap) {
  std::vector<int> values;
  if (nCap == 0) return values;
  // 64-bit steps: m + inc cannot overflow.
  std::int64_t m = range.iStart;
  values.push_back(range.iStart);
  while (values.size() < nCap) {
    m += range.iInc;
    if (!(m <= range.iStop && m >= 0)) break;
    // The cast loses nothing: m lies between 0 and iStop, which is an int.
    values.push_back(static_cast<int>(m));
  }
  return values;
}

std::uint64_t SweepPoints::Count() const {
  std::uint64_t n = orders.size();
  for (const std::vector<double>& v : real) {
    const std::uint64_t k = v.size();
    // The division tests for overflow before the multiplication happens; k != 0 keeps an empty
    // list from dividing by zero.
    if (k != 0 && n > std::numeric_limits<std::uint64_t>::max() / k)
      return std::numeric_limits<std::uint64_t>::max();
    n *= k;
  }
  return n;
}

// With 3 order counts and 2 periods, i = 7 takes order position 7 % 3 = 1 and leaves 2, takes
// period position 2 % 2 = 0 and leaves 1, which goes on to the depth loop. No list may be empty,
// as its size is a divisor here.
SweepPoint SweepPoints::At(std::uint64_t i) const {
  SweepPoint p;
  // The innermost loop changes fastest: read i as a number whose digits are the loop
  // positions, the order count's position the lowest.
  p.nOrders = orders[i % orders.size()];
  i /= orders.size();
  for (int v = kRealVarCount - 1; v >= 0; --v) {
    const std::vector<double>& values = real[static_cast<std::size_t>(v)];
    p.real[static_cast<std::size_t>(v)] = values[i % values.size()];
    i /= values.size();
  }
  return p;
}

// The cap applies to each list separately, so the product can still be far larger; callers have to
// test Count(). An nCap of 0 gives empty lists, which At cannot read.
SweepPoints MakeSweepPoints(const SweepRanges& ranges, LoopRules rules, std::size_t nCap) {
  SweepPoints p;
  for (int v = 0; v < kRealVarCount; ++v)
    p.real[v] = LoopValues(static_cast<RealVar>(v), ranges.real[v], rules, nCap);
  p.orders = OrderLoopValues(ranges.orders, nCap);
  return p;
}

}  // namespace sweep
