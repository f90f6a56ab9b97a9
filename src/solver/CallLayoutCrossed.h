// Layouts of a crossed-grating solver call: the crossed layer description vector, how it
// is built from the document's crossed-grating records, the order columns of the
// efficiency table, and the work arrays.
//
// Crossed layer description vector v (1-based doubles in every precision; element 0
// unused), for L layers, layer 1 being the one next to the substrate:
//   head, per layer l = 1..L:  v[3l-2] thickness (um), v[3l-1] P_l = nX (cells along x
//                              less one), v[3l] Q_l = nY (cells along y less one);
//   then per layer, in the same order, one group per y interval g = 0..nY (from y = 0
//   upwards): the interval's upper edge as a fraction of the Y period, followed by one
//   triple per x interval f = 0..nX: its right edge as a fraction of the X period, eps'
//   and eps'' of cell (f, g), eps = (n - ik)^2.
// A layer takes (nY + 1)(3 nX + 4) places after the head, so a record of the document
// takes 3 + (nY + 1)(3 nX + 4) places in all: the size the run driver allocates.
//
// Records of the document (CNimbrelV50Doc::m_ar3DLayers): element 0, then one record per
// layer from the substrate up, each: length, thickness, nY, 0, nY + 1 Y fractions, nX, 0,
// nX + 1 X fractions, then (nY + 1)(nX + 1) cells of two elements (model type, entry
// index), cell (i, j) of Y interval i and X interval j at 2 (i (nX + 1) + j).
//
// Orders: the solver's order index p = i + (j - 1)(2N + 1), x index i and y index j
// (1..2N + 1) standing for the integers i - N - 1 and j - N - 1 of its wave numbers. With
// the angle of incidence passed negated (as the 3D Run tab does), index (i, j) is the
// user's order (X, Y) = (N + 1 - i, N + 1 - j): the labels of the crossed field file.
//
// Work arrays for an order count N (M = (2N + 1)^2 orders), in the order of the
// solver's arguments 4..19: sysMat 4M x 4M, qVec 4M, modeMat 4M x 4M, amp 8M, kzIII M,
// kzI M, stackMat 6M x 4M, layerMat 4M x 4M, workMat 6M x 6M, workVec 6M, epsCoef and
// recipCoef (4N + 1)^2 + 1, pivotVec 6M (real), rowScaleVec 6M (real), kx M (real), ky M
// (real); and the efficiency table [1..4][1..M+1] of the precision's real type. Arrays
// allocated for the largest order count of a run serve every smaller one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/Complex.h"

// The relative permittivity of one cell.
struct CrossedCell {
  double epsRe;
  double epsIm;
};

// The cell of a material of refractive index n + ik (absorbing for k > 0), the run
// drivers' convention eps = (n - ik)^2: eps' = n^2 - k^2, eps'' = -2nk.
CrossedCell CellFromIndex(double n, double k);

// One layer of a crossed grating as the document's record describes it.
struct CrossedLayer {
  double thickness = 0.0;       // um
  std::vector<double> xEdges;   // nX + 1 upper edges of the X intervals (X period fractions)
  std::vector<double> yEdges;   // nY + 1 upper edges of the Y intervals (Y period fractions)
  std::vector<CrossedCell> cells;  // cell (i, j), Y interval i, X interval j, at i (nX + 1) + j

  int Nx() const { return static_cast<int>(xEdges.size()) - 1; }
  int Ny() const { return static_cast<int>(yEdges.size()) - 1; }
  const CrossedCell& Cell(int i, int j) const { return cells.at(i * (Nx() + 1) + j); }
};

// A layer of one material over the whole period.
CrossedLayer UniformCrossedLayer(double thickness, double n, double k = 0.0);

// Places the vector uses (after element 0): sum over the layers of 3 + (nY + 1)(3 nX + 4).
// std::invalid_argument for a layer without edges or with a cell count that does not
// match its edges.
std::size_t CrossedVectorSize(const std::vector<CrossedLayer>& layers);

// Writes the vector into v[1..CrossedVectorSize] (v is 1-based).
void WriteCrossedVector(const std::vector<CrossedLayer>& layers, double* v);

// The vector as a std::vector of 1 + CrossedVectorSize elements (element 0 unused); pass
// .data() to the solver.
std::vector<double> BuildCrossedVector(const std::vector<CrossedLayer>& layers);

// ---- the document's records ----------------------------------------------------------

// Refractive index n + ik of a cell's model entry at the wavelength of the point (the 3D
// Run tab evaluates CMaterials::GetIndex there).
using CellIndexFn = std::function<void(int modelType, int entry, double& n, double& k)>;

// A count, length, model type or entry index stored in a record as a double, read as the
// records are read everywhere: truncated toward zero to an int. False for NaN, the
// infinities and values whose truncation leaves the int range (-0.5 reads as 0).
bool CrossedRecordInt(double x, int& out);

// Index of record n's first element (the walk: start at element 1 and step n - 1 times by
// the length stored at the current element; n <= 1 gives 1). std::out_of_range when the
// walk leaves the array.
std::size_t CrossedRecordStart(const std::vector<double>& records, int n);

// The layer of the record starting at element `start`, its cells evaluated by `index`.
// std::out_of_range for a record that does not fit into the array or has a negative
// count; nothing is allocated for it then.
CrossedLayer CrossedLayerFromRecord(const std::vector<double>& records, std::size_t start,
                                    const CellIndexFn& index);

// Records 1..nLayers in stored order (record 1 next to the substrate).
std::vector<CrossedLayer> CrossedLayersFromRecords(const std::vector<double>& records,
                                                   int nLayers, const CellIndexFn& index);

// ---- orders ----------------------------------------------------------------------------

// Column of the efficiency table (and order index p) that holds the user's order (X, Y)
// for an order count N, the angle of incidence having been passed negated:
// p = (N + 1 - X) + (N - Y)(2N + 1). -1 when |X| or |Y| exceeds N.
int CrossedOrderColumn(int N, int X, int Y);

// ---- work arrays -----------------------------------------------------------------------

// The largest order count whose arrays the workspace accepts (6M fits an int with room).
inline constexpr int kCrossedMaxOrder = 2000;

// The work arrays and the efficiency table of a crossed-grating solver call for order
// counts up to maxOrder, allocated once (with the solver's allocators) and released by
// the destructor. An order count outside 0..kCrossedMaxOrder raises
// std::invalid_argument; arrays larger than the available memory (Memory.h) raise
// SolverMemoryError before anything is allocated (N = 25 asks for 11.7 GB); a failed
// allocation raises SolverError (Alloc.h).
template <class R>
class WorkspaceCrossed {
 public:
  explicit WorkspaceCrossed(int maxOrder);
  ~WorkspaceCrossed();
  WorkspaceCrossed(const WorkspaceCrossed&) = delete;
  WorkspaceCrossed& operator=(const WorkspaceCrossed&) = delete;

  int MaxOrder() const { return maxOrder_; }

  // Bytes of the arrays' elements (and the efficiency table) for the order count N;
  // INT64_MAX above kCrossedMaxOrder, 0 below 0.
  static std::int64_t Bytes(int maxOrder);

  // SolveCrossedGrating with these arrays (same result). nOrder must not exceed
  // MaxOrder() (std::invalid_argument otherwise).
  int Solve(int nOrder, int nLayers, const double* crossedLayerVec, int fieldMode,
            const std::string& fieldFile, int method, double theta, double phi, double alpha,
            double beta, double lambda, double nInc, double nSub, double kSub, double periodX,
            double periodY, const R& relError, const R& maxThickness);

  // The arrays, in the order of the solver's arguments.
  R** effTable = nullptr;
  Complex<R>** sysMat = nullptr;
  Complex<R>* qVec = nullptr;
  Complex<R>** modeMat = nullptr;
  Complex<R>* amp = nullptr;
  Complex<R>* kzIII = nullptr;
  Complex<R>* kzI = nullptr;
  Complex<R>** stackMat = nullptr;
  Complex<R>** layerMat = nullptr;
  Complex<R>** workMat = nullptr;
  Complex<R>* workVec = nullptr;
  Complex<R>* epsCoef = nullptr;
  Complex<R>* recipCoef = nullptr;
  R* pivotVec = nullptr;
  R* rowScaleVec = nullptr;
  R* kx = nullptr;
  R* ky = nullptr;

 private:
  void Release();
  int maxOrder_;
  int M_;
};

extern template class WorkspaceCrossed<double>;
extern template class WorkspaceCrossed<dd_real>;
extern template class WorkspaceCrossed<qd_real>;
