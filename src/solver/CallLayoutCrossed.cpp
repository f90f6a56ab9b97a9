/*
 * Turns crossed-grating layers into the flat 1-based vector the solver reads, and owns the arrays
 * a solver call works in. Layers come either from the caller or from the document's records: the
 * walk finds a record's start, the record is decoded into a CrossedLayer, and a callback supplies
 * each cell's refractive index. The vector functions then check and flatten the layers, and the
 * result goes to WorkspaceCrossed::Solve together with an order count no larger than the one
 * allocated. Malformed layers and records are reported by exceptions.
 */
#include "solver/CallLayoutCrossed.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "solver/Alloc.h"
#include "solver/CallLayout1D.h"
#include "solver/Memory.h"
#include "solver/SolveCrossed.h"

CrossedCell CellFromIndex(double n, double k) {
  const Block1D b = BlockFromIndex(1.0, n, k);  // the same convention as the 1-D blocks
  return CrossedCell{b.epsRe, b.epsIm};
}

// One interval each way, ending at 1.0, gives Nx() = Ny() = 0 and a single cell, so the layer
// takes 3 + 1 * (3 + 1) = 7 places in the vector.
CrossedLayer UniformCrossedLayer(double thickness, double n, double k) {
  CrossedLayer l;
  l.thickness = thickness;
  l.xEdges = {1.0};
  l.yEdges = {1.0};
  l.cells = {CellFromIndex(n, k)};
  return l;
}

namespace {

// Guards the unchecked cells[i * nx + j] in WriteCrossedVector and keeps Nx() and Ny() from being
// -1. The order and range of the edges are not examined.
void CheckLayer(const CrossedLayer& l) {
  if (l.xEdges.empty() || l.yEdges.empty())
    throw std::invalid_argument("crossed layer without X or Y intervals");
  if (l.cells.size() != l.xEdges.size() * l.yEdges.size())
    throw std::invalid_argument("crossed layer whose cell count does not match its intervals");
}

}  // namespace

std::size_t CrossedVectorSize(const std::vector<CrossedLayer>& layers) {
  std::size_t size = 0;
  for (const CrossedLayer& l : layers) {
    CheckLayer(l);
    // Three head places, then per Y interval its edge and three places per X interval: 2 X by 3 Y
    // intervals give 3 + 3 * 7 = 24.
    size += 3 + l.yEdges.size() * (3 * l.xEdges.size() + 1);
  }
  return size;
}

// The caller provides the room, 1 + CrossedVectorSize elements. The head loop checks every layer
// before the first group is written, though heads of earlier layers may already be in v when a
// later one throws.
void WriteCrossedVector(const std::vector<CrossedLayer>& layers, double* v) {
  const std::size_t L = layers.size();
  for (std::size_t l = 0; l < L; ++l) {
    CheckLayer(layers[l]);
    v[3 * l + 1] = layers[l].thickness;
    v[3 * l + 2] = static_cast<double>(layers[l].Nx());
    v[3 * l + 3] = static_cast<double>(layers[l].Ny());
  }
  // The groups follow all the heads: with two layers the heads fill v[1..6] and the first Y edge
  // goes to v[7].
  std::size_t p = 3 * L + 1;
  for (const CrossedLayer& layer : layers) {
    const std::size_t nx = layer.xEdges.size();
    for (std::size_t i = 0; i < layer.yEdges.size(); ++i) {
      v[p++] = layer.yEdges[i];
      for (std::size_t j = 0; j < nx; ++j) {
        const CrossedCell& c = layer.cells[i * nx + j];
        v[p] = layer.xEdges[j];
        v[p + 1] = c.epsRe;
        v[p + 2] = c.epsIm;
        p += 3;
      }
    }
  }
}

std::vector<double> BuildCrossedVector(const std::vector<CrossedLayer>& layers) {
  // The extra element is the unused v[0]; sizing also rejects a bad layer before the vector is
  // allocated.
  std::vector<double> v(1 + CrossedVectorSize(layers), 0.0);
  WriteCrossedVector(layers, v.data());
  return v;
}

// ---- records ---------------------------------------------------------------------------

namespace {

// A count or index stored in a record; values that do not read as an int are refused
// rather than converted.
long long Whole(double x) {
  int v = 0;
  if (!CrossedRecordInt(x, v)) throw std::out_of_range("crossed record value");
  return v;
}

}  // namespace

bool CrossedRecordInt(double x, int& out) {
  // Written as a negated range test because NaN fails both comparisons and is thereby refused. The
  // test has to precede the cast, which is undefined for values outside int; out stays untouched
  // on failure.
  if (!(x > -2147483648.0 && x < 2147483648.0)) return false;
  out = static_cast<int>(x);
  return true;
}

std::size_t CrossedRecordStart(const std::vector<double>& records, int n) {
  long long index = 1;
  for (int step = 1; step < n; ++step) {
    // A stored length may be negative and step the walk backwards, so the sign is tested before
    // the conversion to an unsigned index. Lengths 20 and 12 put records 1, 2 and 3 at elements 1,
    // 21 and 33.
    if (index < 0) throw std::out_of_range("crossed record walk");
    index += Whole(records.at(static_cast<std::size_t>(index)));
  }
  // The last step's target has not been read through at(), so it needs its own bounds test; this
  // also catches an empty array when n <= 1.
  if (index < 0 || static_cast<std::size_t>(index) >= records.size())
    throw std::out_of_range("crossed record walk");
  return static_cast<std::size_t>(index);
}

CrossedLayer CrossedLayerFromRecord(const std::vector<double>& records, std::size_t start,
                                    const CellIndexFn& index) {
  const long long s = static_cast<long long>(start);
  auto at = [&](long long i) -> double {
    if (i < 0) throw std::out_of_range("crossed record");
    return records.at(static_cast<std::size_t>(i));
  };
  const double thickness = at(s + 1);
  const long long nY = Whole(at(s + 2));
  if (nY < 0) throw std::out_of_range("crossed record: negative Y count");
  // The X count sits behind the nY + 1 Y fractions, so nY must be known and non-negative first.
  const long long nX = Whole(at(s + nY + 5));
  if (nX < 0) throw std::out_of_range("crossed record: negative X count");
  // The last element the record needs must exist before anything is sized from the counts.
  const long long cellBase = s + nY + nX + 8;
  // With s = 1, nY = 1 and nX = 2, the X count is at 7, the X fractions at 9..11, and the six
  // cells at 12..23.
  const long long last = cellBase + 2 * (nY + 1) * (nX + 1) - 1;
  at(last);

  CrossedLayer l;
  l.thickness = thickness;
  l.yEdges.resize(static_cast<std::size_t>(nY + 1));
  l.xEdges.resize(static_cast<std::size_t>(nX + 1));
  for (long long i = 0; i <= nY; ++i) l.yEdges[static_cast<std::size_t>(i)] = at(s + 4 + i);
  for (long long j = 0; j <= nX; ++j) l.xEdges[static_cast<std::size_t>(j)] = at(s + nY + 7 + j);
  l.cells.resize(static_cast<std::size_t>((nY + 1) * (nX + 1)));
  for (long long c = 0; c < (nY + 1) * (nX + 1); ++c) {
    const int type = static_cast<int>(Whole(at(cellBase + 2 * c)));
    const int entry = static_cast<int>(Whole(at(cellBase + 2 * c + 1)));
    // These values stand if the callback leaves n and k unset, giving the cell a permittivity of
    // 1.
    double n = 1.0, k = 0.0;
    index(type, entry, n, k);
    l.cells[static_cast<std::size_t>(c)] = CellFromIndex(n, k);
  }
  return l;
}

std::vector<CrossedLayer> CrossedLayersFromRecords(const std::vector<double>& records,
                                                   int nLayers, const CellIndexFn& index) {
  std::vector<CrossedLayer> layers;
  for (int k = 1; k <= nLayers; ++k)
    layers.push_back(CrossedLayerFromRecord(records, CrossedRecordStart(records, k), index));
  return layers;
}

// ---- orders ------------------------------------------------------------------------------

int CrossedOrderColumn(int N, int X, int Y) {
  if (N < 0 || X < -N || X > N || Y < -N || Y > N) return -1;
  // Columns run 1..(2N + 1)^2 with X falling fastest: for N = 1, order (1, 1) is column 1, (0, 0)
  // column 5 and (-1, -1) column 9.
  return (N + 1 - X) + (N - Y) * (2 * N + 1);
}

// ---- work arrays -------------------------------------------------------------------------

template <class R>
std::int64_t WorkspaceCrossed<R>::Bytes(int maxOrder) {
  if (maxOrder < 0) return 0;
  // The cap also keeps the 64-bit products below from overflowing, as they grow with the fourth
  // power of the order count.
  if (maxOrder > kCrossedMaxOrder) return INT64_MAX;
  const std::int64_t a = 2 * static_cast<std::int64_t>(maxOrder) + 1;
  const std::int64_t M = a * a;
  const std::int64_t c = sizeof(Complex<R>);
  const std::int64_t r = sizeof(R);
  const std::int64_t coef = (2 * a - 1) * (2 * a - 1) + 1;
  // Must follow the constructor's allocations, since its memory check relies on this sum. The
  // matrices dominate with 108 M^2 elements; for N = 1, M = 9 and coef = 26 give 8980 complex
  // elements.
  const std::int64_t complexCount = 3 * 16 * M * M        // sysMat, modeMat, layerMat
                                    + 4 * M               // qVec
                                    + 8 * M + 2 * M       // amp, kzIII, kzI
                                    + 24 * M * M          // stackMat
                                    + 36 * M * M          // workMat
                                    + 6 * M + 2 * coef;   // workVec, epsCoef, recipCoef
  const std::int64_t realCount = 12 * M + 2 * M + 4 * (M + 1);  // pivots, scales, kx, ky, table
  return complexCount * c + realCount * r;
}

template <class R>
WorkspaceCrossed<R>::WorkspaceCrossed(int maxOrder) : maxOrder_(maxOrder), M_(0) {
  if (maxOrder < 0) throw std::invalid_argument("WorkspaceCrossed: negative order count");
  if (maxOrder > kCrossedMaxOrder)
    throw std::invalid_argument("WorkspaceCrossed: order count too large");
  CheckAvailableMemory(Bytes(maxOrder),
                       "the work arrays of order count " + std::to_string(maxOrder));
  const int a = 2 * maxOrder + 1;
  const int M = a * a;
  // Set before the first allocation because Release derives its row counts from M_.
  M_ = M;
  const int nCoef = (2 * a - 1) * (2 * a - 1) + 1;
  try {
    if constexpr (std::is_same_v<R, double>)
      effTable = dmatrix(1, 4, 1, M + 1);
    else
      effTable = dmatrix<R>(M + 1);
    sysMat = cmatrix<R>(4 * M, 4 * M);
    qVec = cvector<R>(4 * M);
    modeMat = cmatrix<R>(4 * M, 4 * M);
    amp = cvector<R>(8 * M);
    kzIII = cvector<R>(M);
    kzI = cvector<R>(M);
    stackMat = cmatrix<R>(6 * M, 4 * M);
    layerMat = cmatrix<R>(4 * M, 4 * M);
    workMat = cmatrix<R>(6 * M, 6 * M);
    workVec = cvector<R>(6 * M);
    epsCoef = cvector<R>(nCoef);
    recipCoef = cvector<R>(nCoef);
    pivotVec = dvector<R>(6 * M);
    rowScaleVec = dvector<R>(6 * M);
    kx = dvector<R>(M);
    ky = dvector<R>(M);
  } catch (...) {
    Release();
    throw;
  }
}

template <class R>
WorkspaceCrossed<R>::~WorkspaceCrossed() {
  Release();
}

// Row counts and bounds passed here must match those used in the constructor, 6M for stackMat and
// workMat and 4M for the other matrices.
template <class R>
void WorkspaceCrossed<R>::Release() {
  const int M = M_;
  if (effTable != nullptr) {
    if constexpr (std::is_same_v<R, double>)
      free_dmatrix(effTable, 1, 4, 1, M + 1);
    else
      free_dmatrix<R>(effTable);
  }
  free_cmatrix(4 * M, sysMat);
  free_cvector(qVec);
  free_cmatrix(4 * M, modeMat);
  free_cvector(amp);
  free_cvector(kzIII);
  free_cvector(kzI);
  free_cmatrix(6 * M, stackMat);
  free_cmatrix(4 * M, layerMat);
  free_cmatrix(6 * M, workMat);
  free_cvector(workVec);
  free_cvector(epsCoef);
  free_cvector(recipCoef);
  free_dvector(pivotVec);
  free_dvector(rowScaleVec);
  free_dvector(kx);
  free_dvector(ky);
  effTable = nullptr;
  sysMat = modeMat = stackMat = layerMat = workMat = nullptr;
  qVec = amp = kzIII = kzI = workVec = epsCoef = recipCoef = nullptr;
  pivotVec = rowScaleVec = kx = ky = nullptr;
}

template <class R>
int WorkspaceCrossed<R>::Solve(int nOrder, int nLayers, const double* crossedLayerVec,
                               int fieldMode, const std::string& fieldFile, int method,
                               double theta, double phi, double alpha, double beta, double lambda,
                               double nInc, double nSub, double kSub, double periodX,
                               double periodY, const R& relError, const R& maxThickness) {
  if (nOrder > maxOrder_)
    throw std::invalid_argument("WorkspaceCrossed: order count above the allocated one");
  return SolveCrossedGrating<R>(nOrder, nLayers, crossedLayerVec, effTable, sysMat, qVec, modeMat,
                                amp, kzIII, kzI, stackMat, layerMat, workMat, workVec, epsCoef,
                                recipCoef, pivotVec, rowScaleVec, kx, ky, fieldMode, fieldFile,
                                method, theta, phi, alpha, beta, lambda, nInc, nSub, kSub, periodX,
                                periodY, relError, maxThickness);
}

// The member definitions are visible only in this source file, so these instantiations supply the
// code for the header's extern template declarations; another real type needs a line in both
// places.
template class WorkspaceCrossed<double>;
template class WorkspaceCrossed<dd_real>;
template class WorkspaceCrossed<qd_real>;
