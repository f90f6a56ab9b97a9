/*
 * Packs a stack of layers into the flat vector handed to SolveGrating1D, and owns the work arrays
 * that solver runs in. A workspace is sized once for a largest order count: the byte estimate is
 * checked against the available memory, the arrays are allocated, and Solve then lends them to
 * each call. The estimate, the constructor and Release cover the same set of arrays, so an array
 * added to one belongs in all three.
 */
#include "solver/CallLayout1D.h"

#include <algorithm>
#include <climits>
#include <string>
#include <stdexcept>

#include "solver/Alloc.h"
#include "solver/Memory.h"
#include "solver/Solve1D.h"

// The permittivity is the square of n - ik, so absorption gives a negative imaginary part: n = 2,
// k = 1 yields 3 and -4.
Block1D BlockFromIndex(double rightEdge, double n, double k) {
  return Block1D{rightEdge, n * n - k * k, -2.0 * n * k};
}

// Three header values and one leading zero per layer, three values per block: two layers with 1
// and 2 blocks take 8 + 9 = 17, stored in v[1..17].
std::size_t LayerVectorUsedSize(const std::vector<Layer1D>& layers) {
  std::size_t size = 4 * layers.size();
  for (const Layer1D& l : layers) size += 3 * l.blocks.size();
  return size;
}

std::size_t LayerVectorAllocSize(const std::vector<Layer1D>& layers) {
  std::size_t size = 4 * layers.size() + 16;
  for (const Layer1D& l : layers) size += 4 * l.blocks.size() + 1;
  return size;
}

// Leaves v[0] untouched, so v needs one element more than LayerVectorUsedSize.
void WriteLayerVector(const std::vector<Layer1D>& layers, double* v) {
  const std::size_t L = layers.size();
  for (std::size_t i = 0; i < L; ++i) {
    v[3 * i + 1] = layers[i].thickness;
    // Converted before the subtraction, so a layer without blocks gives -1 instead of wrapping
    // round as an unsigned number.
    v[3 * i + 2] = static_cast<double>(layers[i].blocks.size()) - 1.0;
    v[3 * i + 3] = 0.0;
  }
  std::size_t p = 3 * L + 1;
  for (const Layer1D& layer : layers) {
    v[p++] = 0.0;
    for (const Block1D& b : layer.blocks) {
      v[p] = b.rightEdge;
      v[p + 1] = b.epsRe;
      v[p + 2] = b.epsIm;
      p += 3;
    }
  }
}

// The extra element is index 0; whatever lies beyond the used part stays zero.
std::vector<double> BuildLayerVector(const std::vector<Layer1D>& layers) {
  std::vector<double> v(1 + LayerVectorAllocSize(layers), 0.0);
  WriteLayerVector(layers, v.data());
  return v;
}

// The second term wins only below a = 4: a = 1 gives 12 rows, a = 5 gives 30.
int WorkMatRows(int a) { return std::max(6 * a, 4 * a + 8); }
int WorkMatCols(int a) { return std::max(6 * a, 7); }

template <class R>
std::int64_t Workspace1D<R>::Bytes(int maxOrder) {
  if (maxOrder < 0) return 0;
  // Tested before any product is formed, so an excessive count reads as more than any memory can
  // hold.
  if (maxOrder > kWorkspace1DMaxOrder) return INT64_MAX;
  const std::int64_t a = 2 * static_cast<std::int64_t>(maxOrder) + 1;
  const std::int64_t c = sizeof(Complex<R>);
  const std::int64_t r = sizeof(R);
  const std::int64_t p = sizeof(void*);
  const std::int64_t rows = WorkMatRows(static_cast<int>(a));
  const std::int64_t cols = WorkMatCols(static_cast<int>(a));
  // Matrices: elements (with the unused row and column 0) and row tables.
  auto matrix = [&](std::int64_t nr, std::int64_t nc) {
    // Slightly generous: cmatrix needs only nr * nc + 1 elements, 17 rather than 25 for a 4 by 4
    // matrix.
    return (nr + 1) * (nc + 1) * c + (nr + 1) * p;
  };
  std::int64_t bytes = 2 * matrix(4 * a, 4 * a) + 2 * matrix(a, a) + matrix(6 * a, 4 * a) +
                       matrix(4 * a, 4 * a) + matrix(rows, cols);
  // Complex vectors: 4a, 8a, a, a, 6a, 2a, 2a, a, a, a (each with element 0).
  bytes += (27 * a + 10) * c;
  // Real vectors: a, 6a, 6a, a.
  bytes += (14 * a + 4) * r;
  // The efficiency table [1..4][1..a+1].
  bytes += 5 * (a + 2) * r;
  return bytes;
}

template <class R>
Workspace1D<R>::Workspace1D(int maxOrder) : maxOrder_(maxOrder), a_(0) {
  if (maxOrder < 0) throw std::invalid_argument("Workspace1D: negative order count");
  if (maxOrder > kWorkspace1DMaxOrder)
    throw std::invalid_argument("Workspace1D: order count too large");
  // Comes before the first allocation, so a refusal leaves nothing to release.
  CheckAvailableMemory(Bytes(maxOrder),
                       "the work arrays of order count " + std::to_string(maxOrder));
  a_ = 2 * maxOrder + 1;
  const int a = a_;
  try {
    if constexpr (std::is_same_v<R, double>)
      effTable = dmatrix(1, 4, 1, a + 1);
    else
      effTable = dmatrix<R>(a + 1);
    sysMat = cmatrix<R>(4 * a, 4 * a);
    qVec = cvector<R>(4 * a);
    modeMat = cmatrix<R>(4 * a, 4 * a);
    epsToeplitzInv = cmatrix<R>(a, a);
    recipToeplitzInv = cmatrix<R>(a, a);
    amp = cvector<R>(8 * a);
    kzIII = cvector<R>(a);
    kzI = cvector<R>(a);
    stackMat = cmatrix<R>(6 * a, 4 * a);
    layerMat = cmatrix<R>(4 * a, 4 * a);
    workMat = cmatrix<R>(WorkMatRows(a), WorkMatCols(a));
    workVec = cvector<R>(6 * a);
    epsCoef = cvector<R>(2 * a);
    recipCoef = cvector<R>(2 * a);
    toeplitzSol = cvector<R>(a);
    toeplitzWorkG = cvector<R>(a);
    toeplitzWorkH = cvector<R>(a);
    unitRhs = dvector<R>(a);
    pivotVec = dvector<R>(6 * a);
    rowScaleVec = dvector<R>(6 * a);
    kx = dvector<R>(a);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the arrays obtained so far are
    // released here; those not reached must still be null.
    Release();
    throw;
  }
}

template <class R>
Workspace1D<R>::~Workspace1D() {
  Release();
}

template <class R>
void Workspace1D<R>::Release() {
  // Used only for size arguments, which the free functions ignore; they also accept null, so a
  // partly filled workspace can be released.
  const int a = a_;
  if (effTable != nullptr) {
    if constexpr (std::is_same_v<R, double>)
      free_dmatrix(effTable, 1, 4, 1, a + 1);
    else
      free_dmatrix<R>(effTable);
  }
  free_cmatrix(4 * a, sysMat);
  free_cvector(qVec);
  free_cmatrix(4 * a, modeMat);
  free_cmatrix(a, epsToeplitzInv);
  free_cmatrix(a, recipToeplitzInv);
  free_cvector(amp);
  free_cvector(kzIII);
  free_cvector(kzI);
  free_cmatrix(6 * a, stackMat);
  free_cmatrix(4 * a, layerMat);
  free_cmatrix(WorkMatRows(a), workMat);
  free_cvector(workVec);
  free_cvector(epsCoef);
  free_cvector(recipCoef);
  free_cvector(toeplitzSol);
  free_cvector(toeplitzWorkG);
  free_cvector(toeplitzWorkH);
  free_dvector(unitRhs);
  free_dvector(pivotVec);
  free_dvector(rowScaleVec);
  free_dvector(kx);
  // Cleared pointers make a second Release harmless.
  effTable = nullptr;
  sysMat = modeMat = epsToeplitzInv = recipToeplitzInv = stackMat = layerMat = workMat = nullptr;
  qVec = amp = kzIII = kzI = workVec = epsCoef = recipCoef = toeplitzSol = toeplitzWorkG =
      toeplitzWorkH = nullptr;
  unitRhs = pivotVec = rowScaleVec = kx = nullptr;
}

template <class R>
int Workspace1D<R>::Solve(int nOrder, int nLayers, const double* layerVec, int fieldMode,
                          const std::string& fieldFile, int method, double theta, double phi,
                          double alpha, double beta, double lambda, double nInc, double nSub,
                          double kSub, double period, const R& relError, const R& maxThickness) {
  // A smaller order count may reuse the larger arrays, which are not cleared between calls.
  if (nOrder > maxOrder_)
    throw std::invalid_argument("Workspace1D: order count above the allocated one");
  return SolveGrating1D<R>(nOrder, nLayers, layerVec, effTable, sysMat, qVec, modeMat,
                           epsToeplitzInv, recipToeplitzInv, amp, kzIII, kzI, stackMat, layerMat,
                           workMat, workVec, epsCoef, recipCoef, toeplitzSol, toeplitzWorkG,
                           toeplitzWorkH, unitRhs, pivotVec, rowScaleVec, kx, fieldMode, fieldFile,
                           method, theta, phi, alpha, beta, lambda, nInc, nSub, kSub, period, 1.0,
                           relError, maxThickness);
}

// The member bodies are visible only here, so another number type needs its own line, and matching
// instantiations in Alloc.cpp.
template class Workspace1D<double>;
template class Workspace1D<dd_real>;
template class Workspace1D<qd_real>;
