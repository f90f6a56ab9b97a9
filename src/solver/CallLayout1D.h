// Layouts of a 1-D solver call: the layer description vector and the work arrays.
//
// Layer description vector v (1-based doubles in every precision; element 0 unused), for
// L layers, layer 1 being the one next to the substrate:
//   head, per layer l = 1..L:  v[3l-2] thickness (um), v[3l-1] block count less one,
//                              v[3l] 0;
//   then per layer, in the same order: one leading 0, and per block j (left to right
//   across one period) its right edge as a fraction of the period (cumulative, the last
//   one 1), eps' and eps'' of its relative permittivity eps = (n - ik)^2.
// A layer with z = 0 takes 3b + 1 places after the head, so the vector uses
// 4L + 3 * sum(b) places; the run drivers allocate 4L + 16 + sum(4b + 1).
//
// Work arrays for an order count N (a = 2N + 1), in the order of the solver's arguments
// 4..24 (see Solve1D.h):
//   sysMat 4a x 4a, qVec 4a, modeMat 4a x 4a, epsToeplitzInv a x a,
//   recipToeplitzInv a x a, amp 8a, kzIII a, kzI a, stackMat 6a x 4a, layerMat 4a x 4a,
//   workMat WorkMatRows(a) x WorkMatCols(a), workVec 6a, epsCoef 2a, recipCoef 2a,
//   toeplitzSol a, toeplitzWorkG a, toeplitzWorkH a, unitRhs a (real), pivotVec 6a
//   (real), rowScaleVec 6a (real), kx a (real);
// and the efficiency table [1..4][1..a+1] of the precision's real type. Arrays allocated
// for the largest order count of a run serve every smaller one.
//
// The work matrix is also the integrator's work table, which needs 4a + 8 rows (conical
// incidence; 2a + 8 for TE and TM) of at least 7 columns: where that exceeds 6a x 6a (small
// order counts) it is allocated larger. Work matrix and work vector also take the
// eigenvector check of the eigenvalue method (3nb x 2nb and 3nb, nb = 2a in conical
// incidence, a otherwise), which 6a covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "solver/Complex.h"

// One block of a layer: its right edge (fraction of the period) and its permittivity.
struct Block1D {
  double rightEdge;
  double epsRe;
  double epsIm;
};

// The block of a material of refractive index n + ik (absorbing for k > 0), the run
// drivers' convention eps = (n - ik)^2: eps' = n^2 - k^2, eps'' = -2nk.
Block1D BlockFromIndex(double rightEdge, double n, double k);

struct Layer1D {
  double thickness;  // um
  std::vector<Block1D> blocks;
};

// Places the vector uses (after element 0): 4L + 3 * sum(b).
std::size_t LayerVectorUsedSize(const std::vector<Layer1D>& layers);
// Places the run drivers allocate: 4L + 16 + sum(4b + 1).
std::size_t LayerVectorAllocSize(const std::vector<Layer1D>& layers);

// Writes the vector into v[1..LayerVectorUsedSize] (v is 1-based).
void WriteLayerVector(const std::vector<Layer1D>& layers, double* v);

// The vector as a std::vector of 1 + LayerVectorAllocSize elements (element 0 unused, the
// spare places 0); pass .data() to the solver.
std::vector<double> BuildLayerVector(const std::vector<Layer1D>& layers);

// Rows and columns of the work matrix for a orders.
int WorkMatRows(int a);
int WorkMatCols(int a);

// The largest order count whose arrays the workspace accepts (every extent fits an int
// and every byte count a 64-bit integer).
inline constexpr int kWorkspace1DMaxOrder = 1000000;

// The work arrays and the efficiency table of a 1-D solver call for order counts up to
// maxOrder, allocated once (with the solver's allocators) and released by the destructor.
// An order count outside 0..kWorkspace1DMaxOrder raises std::invalid_argument; arrays
// larger than the available memory (Memory.h) raise SolverMemoryError before anything is
// allocated; a failed allocation raises SolverError (Alloc.h).
template <class R>
class Workspace1D {
 public:
  explicit Workspace1D(int maxOrder);
  // Bytes of the arrays and the efficiency table for maxOrder (elements, the unused
  // element 0 and the row tables); INT64_MAX above kWorkspace1DMaxOrder, 0 below 0.
  static std::int64_t Bytes(int maxOrder);
  ~Workspace1D();
  Workspace1D(const Workspace1D&) = delete;
  Workspace1D& operator=(const Workspace1D&) = delete;

  int MaxOrder() const { return maxOrder_; }

  // SolveGrating1D with these arrays (same result). nOrder must not exceed MaxOrder()
  // (std::invalid_argument otherwise).
  int Solve(int nOrder, int nLayers, const double* layerVec, int fieldMode,
            const std::string& fieldFile, int method, double theta, double phi, double alpha,
            double beta, double lambda, double nInc, double nSub, double kSub, double period,
            const R& relError, const R& maxThickness);

  // The arrays, in the order of the solver's arguments.
  R** effTable = nullptr;
  Complex<R>** sysMat = nullptr;
  Complex<R>* qVec = nullptr;
  Complex<R>** modeMat = nullptr;
  Complex<R>** epsToeplitzInv = nullptr;
  Complex<R>** recipToeplitzInv = nullptr;
  Complex<R>* amp = nullptr;
  Complex<R>* kzIII = nullptr;
  Complex<R>* kzI = nullptr;
  Complex<R>** stackMat = nullptr;
  Complex<R>** layerMat = nullptr;
  Complex<R>** workMat = nullptr;
  Complex<R>* workVec = nullptr;
  Complex<R>* epsCoef = nullptr;
  Complex<R>* recipCoef = nullptr;
  Complex<R>* toeplitzSol = nullptr;
  Complex<R>* toeplitzWorkG = nullptr;
  Complex<R>* toeplitzWorkH = nullptr;
  R* unitRhs = nullptr;
  R* pivotVec = nullptr;
  R* rowScaleVec = nullptr;
  R* kx = nullptr;

 private:
  void Release();
  int maxOrder_;
  int a_;
};

extern template class Workspace1D<double>;
extern template class Workspace1D<dd_real>;
extern template class Workspace1D<qd_real>;
