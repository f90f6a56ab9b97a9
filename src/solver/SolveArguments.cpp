#include "solver/SolveArguments.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double kMaxWaveNumber = 1e150;
constexpr double kMaxLayerPhase = 4503599627370496.0;  // 2^52

// The shortest text that reads back as v, independent of the locale ("nan", "inf").
std::string Number(double v) {
  if (std::isnan(v)) return "nan";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

constexpr const char* kOutOfRange = "Solver argument out of range: ";

std::string OutOfRange(const std::string& what, double v) {
  return kOutOfRange + what + " = " + Number(v);
}

}  // namespace

std::string SolveArgumentProblem(const SolveArguments& a) {
  const struct {
    const char* name;
    double value;
  } finite[] = {{"theta", a.theta},     {"phi", a.phi},       {"alpha", a.alpha},
                {"beta", a.beta},       {"superstrate n", a.nInc}, {"substrate n", a.nSub},
                {"substrate k", a.kSub}};
  for (const auto& f : finite)
    if (!(std::fabs(f.value) <= kMaxWaveNumber)) return OutOfRange(f.name, f.value);
  // At grazing incidence the incident wave carries no energy through the plane of the
  // grating and every efficiency, a ratio to that flux, is 0/0: what a table would show
  // is only the rounding of cos 90 deg in the precision's type. Beyond 90 deg the wave
  // would come from below and the efficiencies change sign. The test is on the degrees,
  // which all precisions share (in the extended types 90 x (pi/180) is not their pi/2);
  // the run drivers pass the angle negated, so the message gives its magnitude.
  if (!(std::fabs(a.theta) < 90.0)) return GrazingIncidenceProblem(a.theta);
  // The medium of incidence must carry the incident wave towards the grating: with a
  // negative index its flux, the efficiencies' denominator, changes sign (R = -1 for a
  // bare substrate of the same index). The entries take exactly 0 as 1; below 1e-150
  // the squares of the wave numbers would leave the range of the type.
  if (!((a.nInc == 0.0 ? 1.0 : a.nInc) >= 1.0 / kMaxWaveNumber))
    return OutOfRange("superstrate n", a.nInc);
  // An absorbing substrate of negative index would be a gain medium (its permittivity's
  // imaginary part changes sign with n; the sign of k is not used): R = 0.42 where the
  // index 1.5 gives 0.975. Without absorption only n^2 enters, and -n is n.
  if (a.nSub < 0.0 && a.kSub != 0.0) return OutOfRange("substrate n", a.nSub);
  if (!(a.lambda >= 0.0 && std::isfinite(a.lambda))) return OutOfRange("wavelength", a.lambda);
  // A period of 0 (or less) describes no grating: the orders' wave numbers would be
  // infinite, and there is no value standing in for it.
  const struct {
    const char* name;
    double value;
  } periods[] = {{"period", a.periodX}, {"Y period", a.periodY}};
  for (const auto& l : periods)
    if (!(l.value > 0.0 && std::isfinite(l.value))) return OutOfRange(l.name, l.value);

  // The entries take a wavelength of exactly 0 as 1.
  const double lambda = a.lambda == 0.0 ? 1.0 : a.lambda;
  const double k0 = 6.283185307179586 / lambda;
  if (!std::isfinite(k0)) return OutOfRange("wavelength", a.lambda);
  const double orders = a.nMaxOrder > 0 ? static_cast<double>(a.nMaxOrder) : 0.0;
  const double nInc = std::fabs(a.nInc == 0.0 ? 1.0 : a.nInc);
  for (double period : {a.periodX, a.periodY}) {
    if (!(lambda / period * orders + nInc <= kMaxWaveNumber))
      return OutOfRange("wavelength / period", lambda / period);
  }
  if (a.bIntegration) {
    if (!(a.relError > 0.0 && std::isfinite(a.relError)))
      return OutOfRange("relative error", a.relError);
    if (!(a.maxThickness > 0.0 && std::isfinite(a.maxThickness)))
      return OutOfRange("maximum thickness", a.maxThickness);
  }
  for (int l = 1; l <= a.nLayers && a.layerVec != nullptr; ++l) {
    const auto ofLayer = [l](const char* what) { return what + std::to_string(l); };
    // A layer without blocks (or cells) describes no medium: its coefficients would all
    // be 0, and a matrix of them has no inverse. The places hold the counts less one.
    const double count = a.layerVec[3 * l - 1];
    if (!(count >= 0.0))
      return OutOfRange(ofLayer(a.bCrossed ? "X cells of layer " : "blocks of layer "),
                        count + 1.0);
    if (a.bCrossed && !(a.layerVec[3 * l] >= 0.0))
      return OutOfRange(ofLayer("Y cells of layer "), a.layerVec[3 * l] + 1.0);
    // A layer of negative thickness is no medium either: a lossy one would amplify
    // (R + T = 8.9 for an absorbing block 0.2 um "thick" below 0). A thickness of 0 is
    // a layer that contributes nothing.
    const double d = a.layerVec[3 * l - 2];
    if (d < 0.0) return OutOfRange(ofLayer("thickness of layer "), d);
    if (!(std::fabs(k0 * d) <= kMaxLayerPhase))
      return OutOfRange(ofLayer("thickness of layer "), d) + " at wavelength " +
             Number(a.lambda);
  }
  return std::string();
}

std::string GrazingIncidenceProblem(double theta) {
  return OutOfRange("|theta|", std::fabs(theta));
}

std::string RefusedArgument(const std::string& message) {
  if (message.rfind(kOutOfRange, 0) != 0) return std::string();
  const std::size_t value = message.find(" = ");
  return value == std::string::npos ? std::string() : message.substr(0, value);
}
