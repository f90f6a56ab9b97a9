/*
 * Builds the numbers a solver call takes and handles the table it gives back. CLayerVector1D
 * flattens the layers in two steps, Pass1 for the thickness entries and Pass2 for the edges and
 * materials, with ScaleToDepth after Pass1 when the depth varies. CopyBack brings the solver's
 * extended-precision results into a CEffTable, and RemapOrders moves them to a larger order count.
 * The remaining functions work out sub-layer counts and memory needs.
 */
#include "runs/sweep/CallData1D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "runs/sweep/WorkspaceSet.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/CallLayout1D.h"
#include "solver/Complex.h"
#include "solver/Memory.h"

namespace sweep {

// ---------------------------------------------------------------------------------
// Layer description vector

namespace {

std::size_t AllocSize(const std::vector<CGratingLayerStructure>& layers) {
  // Deliberately larger than UsedSize: two layers with 1 and 3 blocks use 20 entries and get 42.
  // The constructor adds one more because index 0 is not used.
  std::size_t size = 4 * layers.size() + 16;
  for (const CGratingLayerStructure& l : layers) size += 4 * l.m_arWidth.size() + 1;
  return size;
}

}  // namespace

CLayerVector1D::CLayerVector1D(const std::vector<CGratingLayerStructure>& layers)
    : m_layers(layers), m_v(1 + AllocSize(layers), 0.0) {
  // Pass2 reads the model and update arrays with the index of the width array, so unequal lengths
  // must be stopped here.
  for (const CGratingLayerStructure& l : m_layers)
    if (!l.HasConsistentBlocks())
      throw std::invalid_argument("layer with block arrays of unequal length");
}

std::size_t CLayerVector1D::UsedSize() const {
  // Three header entries and one left edge per layer, then three entries per block.
  std::size_t size = 4 * m_layers.size();
  for (const CGratingLayerStructure& l : m_layers) size += 3 * l.m_arWidth.size();
  return size;
}

double CLayerVector1D::Pass1() {
  double total = 0.0;
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    const CGratingLayerStructure& l = m_layers[i];
    // Each layer has a triple: thickness, number of blocks less one, and 0. The thickness comes
    // from the stored layers, so a new Pass1 undoes any earlier scaling.
    m_v[3 * i + 1] = l.m_dThickness;
    m_v[3 * i + 2] = static_cast<double>(l.m_arWidth.size()) - 1.0;
    m_v[3 * i + 3] = 0.0;
    total += l.m_dThickness;
  }
  return total;
}

void CLayerVector1D::ScaleToDepth(double dDepth, double dTotal) {
  // A total of zero, below zero or NaN leaves the thicknesses as they are. Otherwise thicknesses 1
  // and 3 with depth 2 become 0.5 and 1.5. The scaling is done in place, so Pass1 must run before
  // each new depth.
  if (!(dTotal > 0.0)) return;
  for (std::size_t i = 0; i < m_layers.size(); ++i)
    m_v[3 * i + 1] = m_v[3 * i + 1] * dDepth / dTotal;
}

void CLayerVector1D::SetThickness(int k, double dThickness) {
  // Changes the stored layer only; the vector follows at the next Pass1. An index outside the
  // layers is ignored.
  if (k >= 0 && static_cast<std::size_t>(k) < m_layers.size())
    m_layers[std::size_t(k)].m_dThickness = dThickness;
}

void CLayerVector1D::SetWidth(int k, int b, double dWidth) {
  if (k < 0 || static_cast<std::size_t>(k) >= m_layers.size()) return;
  // As with the thickness, only the stored layer changes, and the vector follows at the next
  // Pass2.
  std::vector<double>& widths = m_layers[std::size_t(k)].m_arWidth;
  if (b >= 0 && static_cast<std::size_t>(b) < widths.size()) widths[std::size_t(b)] = dWidth;
}

bool CLayerVector1D::Pass2(CMaterials& materials, double dRunLambda, double dDocLambda,
                           Edges edges) {
  bool gain = false;
  // The block data starts right after the header triples, which Pass2 leaves untouched.
  std::size_t p = 3 * m_layers.size() + 1;
  for (const CGratingLayerStructure& l : m_layers) {
    m_v[p++] = 0.0;
    double edge = 0.0;
    for (std::size_t j = 0; j < l.m_arWidth.size(); ++j) {
      // A running sum takes the widths as they are. The other mode uses their size, caps the edge
      // at 1 and closes the last block at 1: widths 0.3 and 0.3 give edges 0.3 and 1.
      if (edges == Edges::RunningSum) {
        edge += l.m_arWidth[j];
      } else {
        edge = std::min(edge + std::fabs(l.m_arWidth[j]), 1.0);
        if (j + 1 == l.m_arWidth.size()) edge = 1.0;
      }
      double n = 1.0, k = 0.0;
      EvaluateIndex(materials, l.m_arModelType[j], l.m_arModelEntry[j],
                    l.m_arUpdateIndex[j] != 0 ? dRunLambda : dDocLambda, n, k);
      // One block with a negative k is enough to report gain for the whole vector.
      if (k < 0) gain = true;
      m_v[p] = edge;
      // Real and imaginary part of (n - ik) squared: n = 2 and k = 1 give 3 and -4.
      m_v[p + 1] = n * n - k * k;
      m_v[p + 2] = -2.0 * n * k;
      p += 3;
    }
  }
  return gain;
}

void EvaluateIndex(CMaterials& materials, int nModelType, int nModelEntry, double dLambda,
                   double& n, double& k) {
  n = 1.0;
  k = 0.0;
  // Without a material entry the index stays 1 with no absorption.
  if (nModelEntry < 0) return;
  materials.GetIndex(dLambda, nModelEntry, nModelType);
  // The result comes back in members of the shared object, so it is copied out before another
  // lookup can replace it.
  n = materials.m_dN;
  k = materials.m_dK;
}

BoundaryMedia EvaluateMedia(CMaterials& materials, const CRefractiveIndexProp& superstrate,
                            const CRefractiveIndexProp& substrate, double dRunLambda,
                            double dDocLambda) {
  BoundaryMedia m;
  double k = 0.0;
  // The superstrate's k goes into a local and is dropped; only the substrate keeps one.
  EvaluateIndex(materials, superstrate.m_nModelType, superstrate.m_nModelEntry,
                superstrate.m_bUpdateRefractiveIndex ? dRunLambda : dDocLambda, m.dSuperN, k);
  EvaluateIndex(materials, substrate.m_nModelType, substrate.m_nModelEntry,
                substrate.m_bUpdateRefractiveIndex ? dRunLambda : dDocLambda, m.dSubN, m.dSubK);
  return m;
}

// ---------------------------------------------------------------------------------
// Efficiency table

CEffTable::CEffTable(int nCols)
    : m_nCols(nCols),
      m_data(static_cast<std::size_t>(5) * static_cast<std::size_t>(nCols + 1), 0.0),
      m_rows(5, nullptr) {
  // Row 0 and column 0 exist only so that rows 1 to 4 and columns 1 to nCols can be addressed from
  // 1.
  for (std::size_t r = 0; r <= 4; ++r) m_rows[r] = m_data.data() + r * std::size_t(nCols + 1);
}

void CEffTable::ClearColumns(int nLast) {
  nLast = std::min(nLast, m_nCols);
  for (int r = 1; r <= 4; ++r) std::fill(m_rows[r] + 1, m_rows[r] + 1 + std::max(nLast, 0), 0.0);
}

// Rounding dust such as 1e-17 becomes exactly 0; NaN fails the comparison and passes through.
double CopyBackValue(double d) { return std::fabs(d) <= 1e-16 ? 0.0 : d; }

template <class R>
void CopyBack(R** src, CEffTable& dst, int nCols) {
  nCols = std::min(nCols, dst.Cols());
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= nCols; ++c) dst[r][c] = CopyBackValue(to_double(src[r][c]));
}

// The template body is visible only here, so each number type in use needs its own instantiation.
template void CopyBack<dd_real>(dd_real**, CEffTable&, int);
template void CopyBack<qd_real>(qd_real**, CEffTable&, int);

void RemapOrders(CEffTable& eff, int m, int M) {
  if (m >= M || m < 0) return;
  const int N = 2 * M + 1;
  const int d = M - m;
  for (int r = 1; r <= 4; ++r) {
    double* row = eff[r];
    // The sum moves first, because the shift below writes over its old column. With m = 1 and M =
    // 3 it goes from column 4 to column 8.
    row[N + 1] = row[2 * m + 2];
    // Runs downwards so that no column is overwritten before it is read: columns 3, 2, 1 go to 5,
    // 4, 3.
    for (int j = 2 * m + 1; j >= 1; --j) row[j + d] = row[j];
    // Columns 1..d and N_m + d + 1 .. N hold no order of this point.
    for (int j = 1; j <= d; ++j) row[j] = 0.0;
    for (int j = 2 * m + 2 + d; j <= N; ++j) row[j] = 0.0;
  }
}

// ---------------------------------------------------------------------------------
// Sub-layers

std::optional<std::string> CheckSubLayerCounts(const CNimbrelV50Doc& doc,
                                               const SweepPoints& points) {
  // Method 0 is not subject to the sub-layer limit.
  if (doc.m_nMethod == 0 || doc.m_arLayers.empty()) return std::nullopt;
  // The shortest wavelength (the solver takes 0 as 1) and the largest thickness scale.
  double lambda = INFINITY;
  for (double l : points.real[kLambda]) lambda = std::min(lambda, l == 0.0 ? 1.0 : std::fabs(l));
  double total = 0.0;
  for (const CGratingLayerStructure& l : doc.m_arLayers) total += l.m_dThickness;
  double scale = 1.0;
  if (doc.m_bVaryDepth != 0 && total > 0.0) {
    scale = 0.0;
    // Only the deepest point matters: layers totalling 4 with depths up to 8 give a scale of 2.
    for (double d : points.real[kTDepth]) scale = std::max(scale, std::fabs(d) / total);
  }
  const double k0 = 6.283185307179586 / lambda;
  for (std::size_t i = 0; i < doc.m_arLayers.size(); ++i) {
    const double d = std::fabs(doc.m_arLayers[i].m_dThickness) * scale;
    // Wavelength 0.5, thickness 1 and a maximum of 0.1 give 12.566 / 0.1, rounded up to 126
    // sub-layers.
    const double count = std::ceil(k0 * d / doc.m_dMaxThickness);
    // NaN compares false with the limit, so it needs its own test to be refused.
    if (count > kMaxSubLayers || std::isnan(count))
      return kit::Format("Layer %i would be cut into %.15g sub-layers at wavelength %g; at most "
                         "%.15g are allowed: raise Max Thickness or use the eigenvalue method.",
                         static_cast<int>(i) + 1, count, lambda, kMaxSubLayers);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------
// Memory

__int128 RequiredMemoryEstimate(int M, int P) {
  // Widened before multiplying, so the square of N cannot overflow for any int M.
  const __int128 N = 2 * static_cast<__int128>(M) + 1;
  return (1760 * N * N + 560 * N) * (P + 1) + 8224;
}

namespace {

// The solver's work arrays and table (Workspace1D) and the run's double table.
template <class R>
__int128 BytesOf(int M) {
  const std::int64_t solver = Workspace1D<R>::Bytes(M);
  // INT64_MAX is handed on unchanged, without the table's bytes added.
  if (solver == INT64_MAX) return solver;
  // Five rows of N + 2 doubles, the layout CEffTable has for N + 1 columns.
  return static_cast<__int128>(solver) + 5 * (2 * static_cast<__int128>(M) + 3) * 8;
}

}  // namespace

__int128 WorkArrayBytes(int M, int P) {
  if (M < 0) return 0;
  // The argument passed to the lambda serves only to select the number type.
  return WithPrecision(P, [M](auto r) { return BytesOf<decltype(r)>(M); });
}

std::string FormatBytes(__int128 n) {
  if (n == 0) return "0";
  const bool negative = n < 0;
  std::string digits;
  while (n != 0) {
    const int d = static_cast<int>(n % 10);
    // The remainder of a negative number is negative, so each digit is negated by itself. Negating
    // n as a whole would overflow for the smallest value.
    digits.push_back(static_cast<char>('0' + (d < 0 ? -d : d)));
    n /= 10;
  }
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::int64_t AvailablePhysicalMemory() { return AvailableMemoryBytes(); }

std::int64_t TotalPhysicalMemory() { return TotalMemoryBytes(); }

}  // namespace sweep
