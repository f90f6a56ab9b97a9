// The solver entries with hostile arguments: small order counts, one or two layers of
// a few blocks (cells), every scalar drawn from ordinary ranges, extremes, NaN and
// infinities. A call returns a code or raises the solver's error; it must not crash,
// read out of bounds or run away.
//
// The integration methods split a layer into k0 d / (maximum thickness) sub-layers;
// inputs asking for more than kMaxSubLayers are skipped here, since that count is
// bounded before a run by the run drivers' checks, not by the entry. Their relative
// error is drawn within the range the Control Parameters dialog takes, the only values
// a run is given (far below it, at 1e-79, a Bulirsch-Stoer step never reaches it).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "runs/sweep/RunFields.h"
#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/Efficiencies.h"

namespace {

constexpr double kMaxSubLayers = 2000;

void Quiet(const char*, const char*) {}

bool TooManySubLayers(double lambda, double thickness, double maxThickness) {
  const double k0 = 2 * 3.14159265358979323846 / lambda;
  const double n = std::fabs(k0 * thickness / maxThickness);
  return !(n <= kMaxSubLayers);  // NaN counts as too many
}

// A relative error in sweep::kRelErrorMin .. kRelErrorMax, spread over its decades; it
// takes as many bytes as a Number.
double RelError(fuzz::Input& in) {
  const double u = in.Number(0, 1);
  const double t = u >= 0 && u <= 1 ? u : 0.5;  // NaN, infinities and the like
  const double lo = std::log(sweep::kRelErrorMin), hi = std::log(sweep::kRelErrorMax);
  return std::clamp(std::exp(lo + t * (hi - lo)), sweep::kRelErrorMin, sweep::kRelErrorMax);
}

void Solve1D(fuzz::Input& in) {
  static Workspace1D<double> ws(3);
  const int order = in.Int(0, 3);
  const int method = in.Int(0, 2);
  const int nLayers = in.Int(0, 2);
  std::vector<Layer1D> layers;
  double thickest = 0;
  for (int l = 0; l < nLayers; ++l) {
    Layer1D layer;
    layer.thickness = in.Number(0, 2);
    if (std::fabs(layer.thickness) > thickest || std::isnan(layer.thickness)) thickest = layer.thickness;
    const int blocks = in.Int(1, 4);
    for (int b = 0; b < blocks; ++b)
      layer.blocks.push_back({b + 1 == blocks ? 1.0 : in.Number(0, 1), in.Number(-20, 20), in.Number(-20, 20)});
    layers.push_back(std::move(layer));
  }
  const double theta = in.Number(-89, 89), phi = in.Number(-180, 180);
  const double alpha = in.Number(-180, 180), beta = in.Number(-180, 180);
  const double lambda = in.Number(0.2, 2), nInc = in.Number(1, 3);
  const double nSub = in.Number(1, 4), kSub = in.Number(0, 5), period = in.Number(0.1, 3);
  const double relError = RelError(in), maxThickness = in.Number(0.01, 1);
  if (method != 0 && nLayers > 0 && TooManySubLayers(lambda, thickest, maxThickness)) return;
  const std::vector<double> vec = BuildLayerVector(layers);
  try {
    ws.Solve(order, nLayers, vec.data(), 0, std::string(), method, theta, phi, alpha, beta, lambda,
             nInc, nSub, kSub, period, relError, maxThickness);
  } catch (const SolverError&) {
  }
}

void SolveCrossed(fuzz::Input& in) {
  static WorkspaceCrossed<double> ws(1);
  const int order = in.Int(0, 1);
  const int nLayers = in.Int(0, 2);
  std::vector<CrossedLayer> layers;
  for (int l = 0; l < nLayers; ++l) {
    CrossedLayer layer;
    layer.thickness = in.Number(0, 2);
    const int nx = in.Int(0, 2), ny = in.Int(0, 2);
    for (int i = 0; i <= nx; ++i) layer.xEdges.push_back(i == nx ? 1.0 : in.Number(0, 1));
    for (int j = 0; j <= ny; ++j) layer.yEdges.push_back(j == ny ? 1.0 : in.Number(0, 1));
    for (int c = 0; c < (nx + 1) * (ny + 1); ++c) layer.cells.push_back({in.Number(-20, 20), in.Number(-20, 20)});
    layers.push_back(std::move(layer));
  }
  const double theta = in.Number(-89, 89), phi = in.Number(-180, 180);
  const double alpha = in.Number(-180, 180), beta = in.Number(-180, 180);
  const double lambda = in.Number(0.2, 2), nInc = in.Number(1, 3);
  const double nSub = in.Number(1, 4), kSub = in.Number(0, 5);
  const double periodX = in.Number(0.1, 3), periodY = in.Number(0.1, 3);
  const std::vector<double> vec = BuildCrossedVector(layers);
  try {
    ws.Solve(order, nLayers, vec.data(), 0, std::string(), 0, theta, phi, alpha, beta, lambda, nInc,
             nSub, kSub, periodX, periodY, 1e-6, 0.1);
  } catch (const SolverError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    SetSolverMessageHook(&Quiet);
    return true;
  }();
  (void)quiet;
  fuzz::Input in(data, size);
  if (in.Byte() & 1)
    SolveCrossed(in);
  else
    Solve1D(in);
  return 0;
}
