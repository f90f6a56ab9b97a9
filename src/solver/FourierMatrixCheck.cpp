#include "solver/FourierMatrixCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "solver/Alloc.h"
#include "solver/CoupledWave1D.h"
#include "solver/DenseOps.h"
#include "solver/Efficiencies.h"
#include "solver/Memory.h"
#include "solver/SolveCrossed.h"

namespace {

template <class R>
using Cx = Complex<R>;

// A matrix of order n with its element (i, j) given by at(i, j), checked as
// InvertFourierMatrix checks it (the inverse goes to inv).
template <class R, class At>
bool RegularMatrix(int n, const At& at, Cx<R>** work, Cx<R>** inv, R* indx, R* vv) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) work[i][j] = at(i, j);
  return InvertFourierMatrix<R>(n, work, inv, indx, vv);
}

// The element (r, c) of the crossed layer's matrix of coef: orders r = ir + (jr - 1) nx
// and c = ic + (jc - 1) nx, the coefficient of their difference (CrossedFourierCoefficients'
// layout).
template <class R>
struct CrossedElement {
  int nx, ny;
  const Cx<R>* coef;
  Cx<R> operator()(int r, int c) const {
    const int ir = (r - 1) % nx + 1, jr = (r - 1) / nx + 1;
    const int ic = (c - 1) % nx + 1, jc = (c - 1) / nx + 1;
    return coef[(ir - ic + nx) + (jr - jc + ny - 1) * (2 * nx - 1)];
  }
};

// Quad-double matrices and vectors of order n for a check in the widest type, or none
// when they do not fit in the available memory.
struct WidestWork {
  explicit WidestWork(int order) : n(order) {
    const std::int64_t bytes =
        2 * static_cast<std::int64_t>(n + 1) * (n + 1) * sizeof(Cx<qd_real>);
    const std::int64_t available = AvailableMemoryBytes();
    if (available >= 0 && bytes > available / 2) return;
    work = cmatrix<qd_real>(n, n);
    inv = cmatrix<qd_real>(n, n);
    indx.resize(static_cast<std::size_t>(n) + 1);
    vv.resize(static_cast<std::size_t>(n) + 1);
  }
  ~WidestWork() {
    if (work != nullptr) free_cmatrix(n, work);
    if (inv != nullptr) free_cmatrix(n, inv);
  }
  WidestWork(const WidestWork&) = delete;
  WidestWork& operator=(const WidestWork&) = delete;
  bool Usable() const { return work != nullptr && inv != nullptr; }

  int n;
  Cx<qd_real>** work = nullptr;
  Cx<qd_real>** inv = nullptr;
  std::vector<qd_real> indx, vv;
};

}  // namespace

template <class R>
bool InvertFourierMatrix(int n, Cx<R>** a, Cx<R>** inv, R* indx, R* vv) {
  R normA(0.0);
  for (int i = 1; i <= n; ++i) {
    R row(0.0);
    for (int j = 1; j <= n; ++j) row = row + Cabs1(a[i][j]);
    if (row > normA) normA = row;
  }
  int* piv = dense::PivotScratch(n);
  if (dense::Factor(a, n, piv, indx, vv) != 0) return false;
  matops::SetIdentity(inv, n);
  dense::SolveRight(a, n, piv, vv, inv, 0, 0, n);
  R normInv(0.0);
  for (int i = 1; i <= n; ++i) {
    R row(0.0);
    for (int j = 1; j <= n; ++j) row = row + Cabs1(inv[i][j]);
    if (!(row <= normInv)) normInv = row;  // a NaN stays
  }
  return normA > 0.0 && normA * normInv * RealTraits<R>::kEps < kSingularFourierMatrix;
}

std::string SingularLayerMessage(int layer, const char* what, bool inThisPrecision) {
  return "Layer " + std::to_string(layer) + " cannot be computed: the Fourier matrix of its " +
         what + " is singular" + (inThisPrecision ? " in this precision" : "");
}

bool LayerMatrixSingularInWidestType(int a, const double* blocks, double blockCountLess1,
                                     bool reciprocal) {
  a = std::min(a, kWidestJudgeOrders1D);
  WidestWork w(a);
  if (!w.Usable()) return false;
  std::vector<Cx<qd_real>> eps(2 * static_cast<std::size_t>(a) + 1);
  std::vector<Cx<qd_real>> recip(eps.size());
  LayerFourierCoefficients<qd_real>(a, blocks, blockCountLess1, eps.data(),
                                    reciprocal ? recip.data() : nullptr);
  const Cx<qd_real>* coef = reciprocal ? recip.data() : eps.data();
  return !RegularMatrix<qd_real>(
      a, [&](int i, int j) { return coef[a + i - j]; }, w.work, w.inv, w.indx.data(),
      w.vv.data());
}

template <class R>
bool CrossedFourierMatricesRegular(int layer, int nx, int ny, const double* list, double P,
                                   double Q, const Cx<R>* epsCoef, const Cx<R>* recipCoef,
                                   Cx<R>** work, Cx<R>** inv, R* indx, R* vv) {
  const int M = nx * ny;
  const bool epsRegular =
      RegularMatrix<R>(M, CrossedElement<R>{nx, ny, epsCoef}, work, inv, indx, vv);
  if (epsRegular && RegularMatrix<R>(M, CrossedElement<R>{nx, ny, recipCoef}, work, inv, indx, vv))
    return true;
  const bool reciprocal = epsRegular;  // the matrix found singular
  // Singular here: in the widest type too, from the layer's own cells?
  bool inThisPrecision = false;
  if constexpr (!std::is_same_v<R, qd_real>) {
    const int jx = std::min(nx, kWidestJudgeOrdersCrossed);
    const int jy = std::min(ny, kWidestJudgeOrdersCrossed);
    WidestWork w(jx * jy);
    if (w.Usable()) {
      const std::size_t count = static_cast<std::size_t>(2 * jx - 1) * (2 * jy - 1) + 1;
      std::vector<Cx<qd_real>> eps(count), recip(count);
      CrossedFourierCoefficients<qd_real>(jx, jy, list, P, Q, eps.data(), recip.data());
      inThisPrecision = RegularMatrix<qd_real>(
          jx * jy, CrossedElement<qd_real>{jx, jy, reciprocal ? recip.data() : eps.data()},
          w.work, w.inv, w.indx.data(), w.vv.data());
    }
  }
  const std::string text = SingularLayerMessage(
      layer, reciprocal ? "reciprocal permittivity" : "permittivity", inThisPrecision);
  ShowSolverMessage(text.c_str(), kSolverErrorCaption);
  return false;
}

#define NIMBREL_FOURIER_CHECK_INSTANTIATE(R)                                                    \
  template bool InvertFourierMatrix<R>(int, Complex<R>**, Complex<R>**, R*, R*);                \
  template bool CrossedFourierMatricesRegular<R>(int, int, int, const double*, double, double,  \
                                                 const Complex<R>*, const Complex<R>*,          \
                                                 Complex<R>**, Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_INSTANTIATE(double)
NIMBREL_FOURIER_CHECK_INSTANTIATE(dd_real)
NIMBREL_FOURIER_CHECK_INSTANTIATE(qd_real)
#undef NIMBREL_FOURIER_CHECK_INSTANTIATE
