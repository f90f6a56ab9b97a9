/*
 * Builds layer records as flat arrays of doubles: length, thickness, Y block, X block, cells and,
 * in two of the three generators, spare zeros. The size functions work out the same totals in 64
 * bits, so they can be checked before anything is built. The hologram generator makes two passes,
 * first computing and testing every cell index, then turning the indices into material entries, so
 * a refusal leaves the material list untouched. The other two only place the entries they are
 * given.
 */
#include "editors/crossed/CrossedGenerators.h"

#include <cmath>
#include <utility>

#include "editors/crossed/CrossedRecords.h"
#include "editors/crossed/MaterialLabel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Appends the fractions (i + 1) / (n + 1), i = 0..n, after the count and the leading 0.
void PutBlock(std::vector<double>& v, int n) {
  // Adds n + 3 elements: n = 1 gives 1, 0, 0.5, 1. The last fraction is exactly 1 because
  // numerator and denominator are then equal.
  v.push_back(n);
  v.push_back(0.0);
  for (int i = 0; i <= n; ++i) v.push_back(static_cast<double>(i + 1) / (n + 1));
}

}  // namespace

std::int64_t NxMRecordsSize(std::int64_t nY, std::int64_t nX) {
  return CrossedRecordLength(nY, nX);
}

int HolographicSteps(int nSteps) { return nSteps < 4 ? 3 : nSteps; }

std::int64_t HolographicRecordsSize(std::int64_t nSteps, std::int64_t nLayers) {
  if (nLayers <= 0) return 0;
  // Must clamp as HolographicSteps does, or the size checked would differ from the size built.
  const std::int64_t s = nSteps < 4 ? 3 : nSteps;
  // Estimated in floating point first: (S + 1)^2 N can leave 64 bits.
  const double est = (2.0 * (s + 1.0) * (s + 1.0) + 2.0 * s + 10.0) * static_cast<double>(nLayers);
  // The limit lies well below INT64_MAX (about 9.2e18), so rounding in the estimate cannot let the
  // integer product below overflow.
  if (est > 4e18) return INT64_MAX;
  return (2 * (s + 1) * (s + 1) + 2 * s + 10) * nLayers;
}

// Two transitions each way need 2 + 2 + 8 + 2 * 9 = 30 elements; the spare one makes 31.
std::int64_t SineRecordsSize(std::int64_t nLayers) { return 31 * (nLayers < 1 ? 1 : nLayers); }

GeneratedRecords MakeNxMRecord(int nY, int nX, ModelEntry m1, ModelEntry m2) {
  GeneratedRecords out;
  std::vector<double>& v = out.values;
  const std::int64_t L = CrossedRecordLength(nY, nX);
  v.reserve(static_cast<std::size_t>(L));
  v.push_back(static_cast<double>(L));
  v.push_back(1.0);
  PutBlock(v, nY);
  PutBlock(v, nX);
  for (int i = 0; i <= nY; ++i)
    for (int j = 0; j <= nX; ++j) {
      // Cells that share an edge differ by one in i + j, so they get different materials.
      const ModelEntry& m = (i + j) % 2 == 0 ? m1 : m2;
      v.push_back(m.nType);
      v.push_back(m.nEntry);
    }
  out.nRecords = 1;
  return out;
}

GeneratedRecords MakeHolographicRecords(const HolographicParams& p, double dWavelength,
                                        CMaterials& mats, std::string* pWhy) {
  GeneratedRecords out;
  const int N = p.nLayers;
  if (N <= 0) return out;
  auto refuse = [&](const char* why) {
    if (pWhy) *pWhy = why;
    return GeneratedRecords{};
  };
  const double dz = p.dThickness / N;
  if (!std::isfinite(dz)) return refuse("The thickness must be a finite number.");
  const int S = HolographicSteps(p.nSteps);
  // For S = 3 this is 32 + 6 + 10 = 48: the 46 of CrossedRecordLength(3, 3) plus two spares.
  const std::int64_t L = 2 * (std::int64_t{S} + 1) * (S + 1) + 2 * std::int64_t{S} + 10;
  const double KX = std::tan(p.dSlantX * kPi / 180.0) * 2.0 * kPi / dWavelength;
  const double KY = std::tan(p.dSlantY * kPi / 180.0) * 2.0 * kPi / dWavelength;
  // Sum of sin(h t + phase) weighted 1, a2, ..., a10.
  auto series = [&](double t, double phase) {
    double f = std::sin(t + phase);
    for (int h = 2; h <= 10; ++h) f += p.dHarmonic[static_cast<std::size_t>(h - 2)] * std::sin(h * t + phase);
    return f;
  };
  // Every cell's index first: nothing is added to the materials unless all are usable.
  std::vector<std::pair<double, double>> indices;
  indices.reserve(static_cast<std::size_t>(N) * static_cast<std::size_t>(S + 1) *
                  static_cast<std::size_t>(S + 1));
  for (int m = 1; m <= N; ++m) {
    const double pX = -m * KX * dz;
    const double pY = -m * KY * dz;
    for (int i = 0; i <= S; ++i) {
      // Sampled at the upper edge of each interval: before the shift, S = 3 gives pi/2, pi, 3 pi/2
      // and 2 pi.
      const double fy = series(2.0 * kPi * (i + 1) / (S + 1), pY);
      for (int j = 0; j <= S; ++j) {
        const double fx = series(2.0 * kPi * (j + 1) / (S + 1), pX);
        const double f = fx * fy;
        // The absolute value keeps n and k from turning negative where the modulation outweighs
        // the base.
        const double n = std::fabs(p.dBaseN + p.dModN * f);
        const double k = std::fabs(p.dBaseK + p.dModK * f);
        if (!GeneratedIndexUsable(n, k))
          return refuse(
              "The refractive index of the structure is too large or not a finite number "
              "(check the slant angles, the harmonics, the indices and the wavelength); no "
              "layer was inserted.");
        indices.emplace_back(n, k);
      }
    }
  }
  std::vector<double>& v = out.values;
  v.reserve(static_cast<std::size_t>(L * N));
  // Runs on across the layers, so both passes must visit cells in the same order: layer, Y
  // interval, X interval.
  std::size_t cell = 0;
  for (int m = 1; m <= N; ++m) {
    const std::size_t start = v.size();
    v.push_back(static_cast<double>(L));
    v.push_back(dz);
    PutBlock(v, S);
    PutBlock(v, S);
    for (int c = 0; c < (S + 1) * (S + 1); ++c, ++cell) {
      v.push_back(MODEL_CONSTANT);
      // Entries appended for earlier cells can be reused here, so repeated indices share one
      // entry.
      v.push_back(ConstantEntryFor(mats, indices[cell].first, indices[cell].second, 0.0001));
    }
    v.resize(start + static_cast<std::size_t>(L), 0.0);  // the two spare elements
  }
  out.nRecords = N;
  return out;
}

GeneratedRecords MakeSineRecords(int nLayers, double dThickness, ModelEntry m1, ModelEntry m2) {
  GeneratedRecords out;
  const int N = nLayers < 1 ? 1 : nLayers;
  std::vector<double>& v = out.values;
  v.reserve(static_cast<std::size_t>(31) * static_cast<std::size_t>(N));
  for (int o = 1; o <= N; ++o) {
    // The acos argument stays strictly between -1 and 1, so 0 < B < 0.5 and the fractions ascend.
    // B grows with o and narrows the middle cell: N = 2 gives B = 1/6, then 1/3, for middle widths
    // of 2/3 and 1/3.
    const double B = std::acos(1.0 - (2.0 * o - 1.0) / N) / 6.283185;
    for (double x : {31.0, dThickness / N, 2.0, 0.0, B, 1.0 - B, 1.0, 2.0, 0.0, B, 1.0 - B, 1.0})
      v.push_back(x);
    for (int c = 0; c < 9; ++c) {
      // Cells run row by row, three to a Y interval, so c = 4 is i = 1, j = 1.
      const ModelEntry& m = c == 4 ? m1 : m2;
      v.push_back(m.nType);
      v.push_back(m.nEntry);
    }
    v.push_back(0.0);  // spare
  }
  out.nRecords = N;
  return out;
}
