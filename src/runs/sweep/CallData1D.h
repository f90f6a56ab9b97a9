// What a run hands to the 1-D solver at each point and what it takes back.
//
// Layer description vector (1-based doubles in every precision), for L layers taken in
// the order of CNimbrelV50Doc::m_arLayers (element 0 next to the substrate):
//   v[3i+1] thickness (um), v[3i+2] block count less one, v[3i+3] 0   (i = 0..L-1);
//   from v[3L+1], per layer: a 0, then per block its right edge (running sum of the
//   widths), n^2 - k^2 and -2nk of its material (eps = (n - ik)^2).
// It uses 4L + 3 sum(b) places and is allocated with 4L + 16 + sum(4b + 1).
//
// A point fills it in two passes: pass 1 writes the head from the stored thicknesses
// and gives their total T; after the point's row has its swept values, the depth
// scaling (a swept total depth d with T > 0 makes every thickness t * d / T) and pass 2
// (the blocks, each material evaluated at the run's wavelength when its update flag is
// set, else at the document's wavelength) complete it. A block with k < 0 sets the
// point's gain flag; the boundary media never do.
//
// The efficiency table of a run is a double matrix [1..4][1..N+1] (N = 2M + 1 orders for
// the run's largest order count M): row 1 R, row 2 T, rows 3 and 4 the polarisation
// angles of the reflected and transmitted orders; column N_m + 1 of a call for m orders
// holds the sums. Extended-precision results are copied into it with CopyBack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runs/sweep/SweepRanges.h"
#include "shell/GratingLayerStructure.h"

class CMaterials;
class CNimbrelV50Doc;
class CRefractiveIndexProp;

namespace sweep {

// The layer description vector of one run, sized for the layer structure it is built
// for (the run keeps its own copy of the document's layers, so the structure cannot
// change under it).
class CLayerVector1D {
 public:
  explicit CLayerVector1D(const std::vector<CGratingLayerStructure>& layers);

  // Pass 1: thicknesses, block counts less one and zeros; returns the total thickness
  // T, the running sum of the stored thicknesses.
  double Pass1();
  // Depth scaling: with T > 0, every thickness becomes t * dDepth / T (product first).
  void ScaleToDepth(double dDepth, double dTotal);
  // How pass 2 places the blocks' right edges: the running sum of the stored widths
  // (the Run tab), or the running sum of their absolute values limited to 1 with the
  // last edge exactly 1 (widths typed into the grid listing).
  enum class Edges { RunningSum, ClampedAbsolute };
  // Pass 2: the block sections. dRunLambda for blocks whose update flag is set, else
  // dDocLambda. Returns the point's gain flag (a block with k < 0).
  bool Pass2(CMaterials& materials, double dRunLambda, double dDocLambda,
             Edges edges = Edges::RunningSum);
  // A point's own geometry (the grid listing's): layer k's thickness (um) and the width
  // of its block b, used by the next passes. Out-of-range indices are ignored.
  void SetThickness(int k, double dThickness);
  void SetWidth(int k, int b, double dWidth);

  int LayerCount() const { return static_cast<int>(m_layers.size()); }
  // The 1-based vector (element 0 unused).
  const double* Data() const { return m_v.data(); }
  double operator[](std::size_t i) const { return m_v[i]; }
  // Places allocated (4L + 16 + sum(4b + 1)) and used (4L + 3 sum(b)).
  std::size_t AllocatedSize() const { return m_v.size() - 1; }
  std::size_t UsedSize() const;

 private:
  std::vector<CGratingLayerStructure> m_layers;
  std::vector<double> m_v;
};

// n and k of a model entry at a wavelength, read from the database right after the
// evaluation. A negative entry index, which no list has, reads as n = 1, k = 0 like an
// entry past the end of its list.
void EvaluateIndex(CMaterials& materials, int nModelType, int nModelEntry, double dLambda,
                   double& n, double& k);

// The boundary media of a point: the superstrate's n, the substrate's n and k, each
// evaluated at dRunLambda when its update flag is set, else at dDocLambda.
struct BoundaryMedia {
  double dSuperN = 1.0;
  double dSubN = 1.0;
  double dSubK = 0.0;
};
BoundaryMedia EvaluateMedia(CMaterials& materials, const CRefractiveIndexProp& superstrate,
                            const CRefractiveIndexProp& substrate, double dRunLambda,
                            double dDocLambda);

// The run's double efficiency table [1..4][1..nCols], zero-filled.
class CEffTable {
 public:
  explicit CEffTable(int nCols);
  CEffTable(const CEffTable&) = delete;
  CEffTable& operator=(const CEffTable&) = delete;
  int Cols() const { return m_nCols; }
  double** Rows() { return m_rows.data(); }
  double* operator[](int row) { return m_rows[static_cast<std::size_t>(row)]; }
  const double* operator[](int row) const { return m_rows[static_cast<std::size_t>(row)]; }
  // Sets columns 1..nLast of the four rows to 0.
  void ClearColumns(int nLast);
  // What the table holds beyond the object itself.
  std::size_t HeapBytes() const {
    return m_data.capacity() * sizeof(double) + m_rows.capacity() * sizeof(double*);
  }

 private:
  int m_nCols;
  std::vector<double> m_data;
  std::vector<double*> m_rows;
};

// The copy-back of an extended-precision table: rows 1..4, columns 1..nCols, each the
// leading double of the extended value, or 0 when its magnitude is 1e-16 or less.
double CopyBackValue(double dLeading);
template <class R>
void CopyBack(R** src, CEffTable& dst, int nCols);

// The order remap of a point computed with m orders in a run allocated for M > m: in
// each row the sums (column 2m + 2) move to column N + 1, columns 2m + 1 .. 1 move right
// by M - m, and every other column of 1..N becomes 0.
void RemapOrders(CEffTable& eff, int m, int M);

// ---- sub-layers -----------------------------------------------------------------------
// The integration methods (Runge-Kutta, Bulirsch-Stoer) cut a layer of thickness d into
// ceil(k0 d / maximum thickness) sub-layers at every point (k0 = 2 pi / lambda), one star
// product each. A run in which some layer would need more than kMaxSubLayers at some
// point (a thick layer, a tiny maximum thickness) is refused before it starts: the
// message names the layer (1 = the one next to the substrate) and the count. The thickest
// case is the run's shortest wavelength with its largest swept depth. Nothing to check for
// the eigenvalue method.
inline constexpr double kMaxSubLayers = 100000.0;
std::optional<std::string> CheckSubLayerCounts(const CNimbrelV50Doc& doc,
                                               const SweepPoints& points);

// ---- memory -------------------------------------------------------------------------
// The estimate the Run tab shows for order count M at precision P (0, 1, 2):
// (1760 N^2 + 560 N)(P + 1) + 8224 bytes, N = 2M + 1, exact for every int M.
__int128 RequiredMemoryEstimate(int M, int P);
// The bytes the solver's work arrays and tables of a run at (M, P) really take.
__int128 WorkArrayBytes(int M, int P);
// The text of a 128-bit count ("%li" of a count that fits in 64 bits).
std::string FormatBytes(__int128 n);
// Physical memory available to a new allocation and installed, in bytes; -1 when the
// system does not tell.
std::int64_t AvailablePhysicalMemory();
std::int64_t TotalPhysicalMemory();

}  // namespace sweep
