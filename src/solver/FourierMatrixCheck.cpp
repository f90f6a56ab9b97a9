#include "solver/FourierMatrixCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// The largest row sum of the moduli of a[1..n][1..n]; NaN when an element is not a number.
template <class R>
R RowSumNorm(int n, Cx<R>* const* a) {
  R norm(0.0);
  for (int i = 1; i <= n; ++i) {
    R row(0.0);
    for (int j = 1; j <= n; ++j) row = row + Cabs(a[i][j]);
    if (!(row <= norm)) norm = row;  // a NaN stays
  }
  return norm;
}

// Whether a condition number from norms that are finite and positive.
template <class R>
double Condition(const R& norm, const R& normInv) {
  const double c = ToDouble(norm) * ToDouble(normInv);
  if (!(norm > 0.0) || std::isnan(c)) return std::numeric_limits<double>::infinity();
  return c;
}

// The condition number of the matrix of order n with its element (i, j) given by at(i, j),
// as InvertFourierMatrix gives it (the inverse goes to inv).
template <class R, class At>
double MatrixCondition(int n, const At& at, Cx<R>** work, Cx<R>** inv, R* indx, R* vv,
                       double* norm = nullptr, double* normInverse = nullptr) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) work[i][j] = at(i, j);
  if (norm != nullptr) *norm = ToDouble(RowSumNorm(n, work));
  return InvertFourierMatrix<R>(n, work, inv, indx, vv, normInverse);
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

// Whether a crossed layer's cell list (as CrossedFourierCoefficients takes it: P + 1 cells
// along x in each of Q + 1 groups along y; group g holds y_g at [1], then x_f, eps re and
// im of its cells at [3f + 2], [3f + 3], [3f + 4]) has a cell of non-zero area and
// permittivity exactly 0.
bool CrossedLayerHasZeroCell(const double* list, double P, double Q) {
  if (!(P >= 0.0) || !(Q >= 0.0)) return false;
  const long long nf = static_cast<long long>(std::floor(P)) + 1;
  const long long ng = static_cast<long long>(std::floor(Q)) + 1;
  const long long stride = static_cast<long long>(3.0 * (P + 1.0) + 1.0);
  double bottom = 0.0;
  for (long long g = 0; g < ng; ++g) {
    const double* grp = list + g * stride;
    const double top = grp[1];
    double left = 0.0;
    for (long long f = 0; f < nf; ++f) {
      const double right = grp[3 * f + 2];
      if (top > bottom && right > left && grp[3 * f + 3] == 0.0 && grp[3 * f + 4] == 0.0)
        return true;
      left = right;
    }
    bottom = top;
  }
  return false;
}

constexpr double kNormShare = 10.0;

bool CrossedMatrixCarried(double cond, double eps) {
  return cond * eps < kCrossedConditionLimit;  // false for infinity and NaN
}

// Whether the crossed core carries a layer whose matrices E and A have these condition
// numbers and norms. It inverts neither, so the product of the conditions that the 1-D
// cores' two inverses pay does not arise (halves 1 | -(1 + e) split along x or y come out
// right to 1e-13 down to e = 1e-8 in 64 bit): each condition on its own, and the product
// of the norms, which near-zero cells make large.
template <class R>
bool CrossedMatricesCarried(double condEps, double condRecip, double normEps, double normRecip,
                            double normEpsInverse, double phase) {
  const double u = RealTraits<R>::kEps;
  return CrossedMatrixCarried(condEps, u) && CrossedMatrixCarried(condRecip, u) &&
         u * LayerPhaseFactor(phase) *
                 std::max({kNormShare * normEps * normRecip, normEpsInverse, normRecip}) <
             FourierErrorLimit<R>();
}

}  // namespace

template <class R>
double InvertFourierMatrix(int n, Cx<R>** a, Cx<R>** inv, R* indx, R* vv, double* normInverse) {
  const R normA = RowSumNorm(n, a);
  int* piv = dense::PivotScratch(n);
  if (dense::Factor(a, n, piv, indx, vv) != 0) return std::numeric_limits<double>::infinity();
  matops::SetIdentity(inv, n);
  dense::SolveRight(a, n, piv, vv, inv, 0, 0, n);
  const R normInv = RowSumNorm(n, inv);
  if (normInverse != nullptr) *normInverse = ToDouble(normInv);
  return Condition(normA, normInv);
}

namespace {

thread_local WiderTypeRequest t_widerRequest;
thread_local long long t_widerSolves = 0;
thread_local bool t_inWiderSolve = false;

}  // namespace

bool SolvingInWiderType() { return t_inWiderSolve; }

WiderTypeSolveScope::WiderTypeSolveScope() : previous_(t_inWiderSolve) { t_inWiderSolve = true; }

WiderTypeSolveScope::~WiderTypeSolveScope() { t_inWiderSolve = previous_; }

int RequestWiderType(int layer, bool reciprocal) {
  t_widerRequest = WiderTypeRequest{layer, reciprocal};
  return kSolverWiderType;
}

WiderTypeRequest WiderTypeRequested() { return t_widerRequest; }

long long WiderTypeSolveCount() { return t_widerSolves; }

void CountWiderTypeSolve() { ++t_widerSolves; }

int RefuseForWantOfMemory(const WiderTypeRequest& request) {
  const std::string text = SingularLayerMessage(
      request.layer, request.reciprocal ? "reciprocal permittivity" : "permittivity", true);
  ShowSolverMessage(text.c_str(), kSolverErrorCaption);
  return kSolverBadArgument;
}

std::string SingularLayerMessage(int layer, const char* what, bool inThisPrecision) {
  return "Layer " + std::to_string(layer) + " cannot be computed: the Fourier matrix of its " +
         what + " is singular" + (inThisPrecision ? " in this precision" : "");
}

bool LayerHasZeroBlock(const double* blocks, double blockCountLess1) {
  double left = 0.0;
  for (int j = 1; static_cast<double>(j - 1) <= blockCountLess1; ++j) {
    const double right = blocks[3 * j - 2];
    if (right > left && blocks[3 * j - 1] == 0.0 && blocks[3 * j] == 0.0) return true;
    left = right;
  }
  return false;
}

bool LayerEpsMatrixCarriedInWidestType(int a, const double* blocks, double blockCountLess1) {
  a = std::min(a, kWidestJudgeOrders1D);
  WidestWork w(a);
  if (!w.Usable()) return true;
  std::vector<Cx<qd_real>> eps(2 * static_cast<std::size_t>(a) + 1);
  LayerFourierCoefficients<qd_real>(a, blocks, blockCountLess1, eps.data(), nullptr);
  const double condEps = MatrixCondition<qd_real>(
      a, [&](int i, int j) { return eps[a + i - j]; }, w.work, w.inv, w.indx.data(), w.vv.data());
  return std::isfinite(condEps) && RefusalNamesReciprocal<qd_real>(condEps);  // E alone carried
}

template <class R>
int CrossedLayerCheck(int layer, double phase, int nx, int ny, const double* list, double P,
                      double Q, const Cx<R>* epsCoef, const Cx<R>* recipCoef, Cx<R>** work, Cx<R>** inv,
                      R* indx, R* vv) {
  const int M = nx * ny;
  // The core builds its eigen problem from E and A themselves: besides their conditions,
  // the product of their norms (large where a cell's permittivity is near 0, so that A is
  // large while E is not small) measures the rounding of the modes (up to 7 u |E| |A|
  // measured on near-zero blocks at N = 2: it is taken kNormShare times), and so do the
  // norms of E^-1 and A (a near-zero film).
  double normEps = 0.0, normEpsInverse = 0.0, normRecip = 0.0;
  const double condEps = MatrixCondition<R>(M, CrossedElement<R>{nx, ny, epsCoef}, work, inv,
                                            indx, vv, &normEps, &normEpsInverse);
  const bool zeroCell = CrossedLayerHasZeroCell(list, P, Q);
  if (!zeroCell && std::isfinite(condEps)) {
    const double condRecip = MatrixCondition<R>(M, CrossedElement<R>{nx, ny, recipCoef}, work,
                                                inv, indx, vv, &normRecip);
    if (CrossedMatricesCarried<R>(condEps, condRecip, normEps, normRecip, normEpsInverse, phase))
      return 0;
  }
  const bool reciprocal = CrossedMatrixCarried(condEps, RealTraits<R>::kEps);
  // Not carried here: a wider type may carry it, unless a cell has no reciprocal.
  if constexpr (!std::is_same_v<R, qd_real>) {
    if (!zeroCell) return RequestWiderType(layer, reciprocal);
  }
  const std::string text = SingularLayerMessage(
      layer, reciprocal ? "reciprocal permittivity" : "permittivity", false);
  ShowSolverMessage(text.c_str(), kSolverErrorCaption);
  return kSolverBadArgument;
}

#define NIMBREL_FOURIER_CHECK_INSTANTIATE(R)                                                   \
  template double InvertFourierMatrix<R>(int, Complex<R>**, Complex<R>**, R*, R*, double*);    \
  template int CrossedLayerCheck<R>(int, double, int, int, const double*, double, double,      \
                                    const Complex<R>*, const Complex<R>*, Complex<R>**,        \
                                    Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_INSTANTIATE(double)
NIMBREL_FOURIER_CHECK_INSTANTIATE(dd_real)
NIMBREL_FOURIER_CHECK_INSTANTIATE(qd_real)
#undef NIMBREL_FOURIER_CHECK_INSTANTIATE
