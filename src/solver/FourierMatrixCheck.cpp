#include "solver/FourierMatrixCheck.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "solver/Alloc.h"
#include "solver/CoupledWave1D.h"
#include "solver/DenseOps.h"
#include "solver/Efficiencies.h"
#include "solver/Lapack.h"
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
                       double* norm = nullptr) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) work[i][j] = at(i, j);
  if (norm != nullptr) *norm = ToDouble(RowSumNorm(n, work));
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
constexpr double kCrossedSingularCondition = 1e-2;

bool CrossedMatrixCarried(double cond, double eps) {
  return cond * eps < kCrossedConditionLimit;  // false for infinity and NaN
}

// The verdict on a crossed layer from its matrices E and A: their condition numbers and
// norms. The core inverts neither: its eigen problem is U R, U built on A and R on E, so a
// near-singular E (halves, ridges and checkerboards 1 | -(1 +- e)) has no inverse whose
// rounding could spread. Measured against quad-double with every check off, 64 bit was
// within 1e-13 on about 1,000 such layers (e 1e-2 to 1e-15, cond(E) and |E^-1| up to 1e16;
// N 1 to 3, 0.2 and 1 um, TM and conical) and on fills within 1e-12 of a root of
// the determinant of E or A: neither |E^-1| nor a condition enters the estimates. What
// moves the modes is a large A, whose entries meet the order-1 wave numbers in U: a film
// of eps 1e-8 in conical incidence was 4e-11 off (2e-3 u |A|), blocks of eps 1e-7 to 1e-14
// beside 2.25 at N 2 were 3 to 120 u |A| off (1 to 43 u |E| |A|). The tight estimate is
// u f |A|, the loose one kNormShare u f |E| |A|.
template <class R>
LayerRounding CrossedVerdict(double condEps, double condRecip, double normEps, double normRecip,
                             double phase) {
  const double u = RealTraits<R>::kEps;
  const double larger = condEps > condRecip ? condEps : condRecip;
  const double f = LayerPhaseFactor(phase);
  // A matrix singular but for rounding (u cond of kCrossedSingularCondition or more: a
  // ridge of eps 1 between halves of -1) gives an answer that every rounding repeats, off
  // by 2.6e-2 all the same:
  // no probe, and no type computes it.
  if (!(u * larger < kCrossedSingularCondition)) return LayerRounding::kWider;
  return JudgeRounding<R>(u * f * normRecip, u * f * kNormShare * normEps * normRecip);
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

template <class R>
void ModeProblemModuli(int n, Cx<R>* const* PR, double* absPR) {
  for (int j = 1; j <= n; ++j) {
    double* col = absPR + static_cast<std::size_t>(j - 1) * n;
    for (int i = 1; i <= n; ++i) col[i - 1] = ToDouble(Cabs(PR[i][j]));
  }
}

namespace {

// Whether the modes are real or come in pairs of complex conjugates, columns j and j + 1
// (a real eigen problem): form[j] 0 for a real mode, 1 and 2 for the two of a pair.
template <class R>
bool RealOrConjugatePairs(int n, Cx<R>* const* modes, int* form) {
  for (int j = 1; j <= n; ++j) {
    bool real = true;
    for (int i = 1; i <= n && real; ++i) real = modes[i][j].im == 0.0;
    if (real) {
      form[j - 1] = 0;
      continue;
    }
    if (j == n) return false;
    for (int i = 1; i <= n; ++i)
      if (!(modes[i][j + 1].re == modes[i][j].re && modes[i][j + 1].im == -modes[i][j].im))
        return false;
    form[j - 1] = 1;
    form[j] = 2;
    ++j;
  }
  return true;
}

}  // namespace

template <class R>
double ModeRoundingShare(int n, const double* absPR, Cx<R>* const* modes, const Cx<R>* q2,
                         bool byCondition) {
  // Column-major work: the modes' moduli and |P R| |W| in 64 bit; the modes' LU factors
  // and their inverse (formed from the factors in place, a third of the work of solving
  // for it), whose rows are the left eigenvectors, in single precision (the estimate
  // needs no more than its magnitude, and this is most of its cost). Modes too
  // ill-conditioned for that give infinity, as singular ones do.
  //
  // Modes that are real or pairs of conjugates v +- i u (a real eigen problem: a
  // mirror-symmetric dielectric layer in 64 bit) are W = B T, B real with the columns v
  // and u of each pair, T block-diagonal with 1 and [[1, 1], [i, -i]]; so W^-1 = T^-1 B^-1,
  // whose rows for a pair are (b_j -+ i b_j+1) / 2, of moduli |(b_j, b_j+1)| / 2 each,
  // from the inverse of B in real arithmetic, a quarter of the work.
  thread_local ScratchArray<double> store;
  thread_local ScratchArray<float> singleStore;
  thread_local ScratchArray<int> pivots;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  double* absModes = store.Reserve(2 * nn);
  double* weight = absModes + nn;
  const int nWork = 64 * n;  // complex numbers: blocked
  float* lu = singleStore.Reserve(2 * nn + 2 * static_cast<std::size_t>(nWork));
  float* work = lu + 2 * nn;
  int* piv = pivots.Reserve(2 * static_cast<std::size_t>(n));
  int* form = piv + n;
  const bool pairs = RealOrConjugatePairs(n, modes, form);
  for (int j = 1; j <= n; ++j) {
    const std::size_t at = static_cast<std::size_t>(j - 1) * n;
    for (int i = 1; i <= n; ++i) {
      absModes[at + i - 1] = ToDouble(Cabs(modes[i][j]));
      if (!pairs) {
        lu[2 * (at + i - 1)] = static_cast<float>(ToDouble(modes[i][j].re));
        lu[2 * (at + i - 1) + 1] = static_cast<float>(ToDouble(modes[i][j].im));
      } else {
        // Column j of B: v, or u for the second of a pair.
        const Cx<R>& z = form[j - 1] == 2 ? modes[i][j - 1] : modes[i][j];
        lu[at + i - 1] = static_cast<float>(ToDouble(form[j - 1] == 2 ? z.im : z.re));
      }
    }
  }
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &n, &n, &n, &one, absPR, &n, absModes, &n, &zero, weight, &n, 1, 1);
  int info = 0;
  if (pairs) {
    const int realWork = 2 * nWork;
    sgetrf_(&n, &n, lu, &n, piv, &info);
    if (info != 0) return HUGE_VAL;  // the modes are not independent in single precision
    sgetri_(&n, lu, &n, piv, work, &realWork, &info);
  } else {
    cgetrf_(&n, &n, lu, &n, piv, &info);
    if (info != 0) return HUGE_VAL;
    cgetri_(&n, lu, &n, piv, work, &nWork, &info);  // the inverse, in place of the factors
  }
  if (info != 0) return HUGE_VAL;
  // |W^-1| at row j, column i.
  const auto leftModulus = [&](int j, int i) -> double {
    const std::size_t col = static_cast<std::size_t>(i - 1) * n;
    if (!pairs) {
      const float* y = lu + 2 * (col + (j - 1));
      return std::sqrt(static_cast<double>(y[0]) * y[0] + static_cast<double>(y[1]) * y[1]);
    }
    if (form[j - 1] == 0) return std::fabs(static_cast<double>(lu[col + j - 1]));
    const std::size_t first = col + (form[j - 1] == 1 ? j - 1 : j - 2);
    const double b0 = lu[first], b1 = lu[first + 1];
    return 0.5 * std::sqrt(b0 * b0 + b1 * b1);
  };
  double share = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double* w = weight + static_cast<std::size_t>(j - 1) * n;
    const double* m = absModes + static_cast<std::size_t>(j - 1) * n;
    double c = 0.0;  // |y_j|^T |P R| |w_j|, with y_j^H w_j = 1
    double yy = 0.0, ww = 0.0;  // |y_j|^2 and |w_j|^2
    for (int i = 1; i <= n; ++i) {
      const double ay = leftModulus(j, i);
      c += ay * w[i - 1];
      yy += ay * ay;
      ww += m[i - 1] * m[i - 1];
    }
    const double factor =
        byCondition ? std::min(kModeShare, kModeConditionShare * std::sqrt(yy * ww)) : kModeShare;
    const double s = factor * c / std::max(1.0, ToDouble(Cabs(q2[j])));
    if (!(s <= share)) share = s;  // a NaN stays
  }
  return std::isnan(share) ? HUGE_VAL : share;
}

namespace {

thread_local RoundingProbeRequest t_probeRequest;
thread_local bool t_probing = false;
thread_local long long t_probes = 0;

// The probe's noise: a fixed linear congruential sequence in [-1, 1).
inline double ProbeNoise(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
}

}  // namespace

void RequestRoundingProbe(int layer, bool reciprocal) {
  if (!t_probeRequest.requested) t_probeRequest = RoundingProbeRequest{true, layer, reciprocal};
}

RoundingProbeRequest TakeRoundingProbeRequest() {
  const RoundingProbeRequest r = t_probeRequest;
  t_probeRequest = RoundingProbeRequest{};
  return r;
}

bool ProbingRounding() { return t_probing; }

RoundingProbeScope::RoundingProbeScope() : previous_(t_probing) {
  t_probing = true;
  ++t_probes;
}

RoundingProbeScope::~RoundingProbeScope() { t_probing = previous_; }

long long RoundingProbeCount() { return t_probes; }

template <class R>
void PerturbCoefficients(int count, Cx<R>* coef, bool realOnly, int salt) {
  double largest = 0.0;
  for (int k = 1; k <= count; ++k) {
    const double m = ToDouble(Cabs(coef[k]));
    if (m > largest) largest = m;  // a NaN is passed over
  }
  const double size = RealTraits<R>::kEps * largest;
  std::uint32_t s = 0x9E3779B9u ^ (2654435761u * static_cast<std::uint32_t>(salt));
  for (int k = 1; k <= count; ++k) {
    coef[k].re = coef[k].re + size * ProbeNoise(s);
    if (!realOnly) coef[k].im = coef[k].im + size * ProbeNoise(s);
  }
}

template <class R>
double EfficiencyGap(int count, const Cx<R>* a, const Cx<R>* b, const Cx<R>* kzI,
                     const Cx<R>* kzIII, const R& incNorm) {
  const double norm = ToDouble(incNorm);
  double gap = 0.0;
  auto power = [count](const Cx<R>* amp, int first, int p) {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) sum += ToDouble(Cnorm(amp[(first + c) * count + p]));
    return sum;
  };
  for (int p = 1; p <= count; ++p) {
    const double wr = -ToDouble(kzI[p].re) / norm, wt = ToDouble(kzIII[p].re) / norm;
    const double dr = std::fabs((power(a, 0, p) - power(b, 0, p)) * wr);
    const double dt = std::fabs((power(a, 3, p) - power(b, 3, p)) * wt);
    if (!(dr <= gap)) gap = dr;
    if (!(dt <= gap)) gap = dt;
  }
  return std::isnan(gap) ? HUGE_VAL : gap;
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

namespace {

// max |z| / dist(0, conv z) over the values z; infinity where 0 lies in their hull.
double HullConditionBound(const std::vector<std::complex<double>>& z) {
  if (z.empty()) return HUGE_VAL;
  std::vector<double> angle;
  double largest = 0.0;
  for (const std::complex<double>& v : z) {
    if (!(std::abs(v) > 0.0) || !std::isfinite(std::abs(v))) return HUGE_VAL;
    angle.push_back(std::arg(v));
    largest = std::max(largest, std::abs(v));
  }
  // 0 lies outside the hull where the values fit in an open half-plane through it: a gap
  // of more than pi between the arguments next to one another (around the circle).
  std::sort(angle.begin(), angle.end());
  constexpr double kPi = 3.14159265358979323846;
  double gap = angle.front() + 2.0 * kPi - angle.back();
  for (std::size_t i = 1; i < angle.size(); ++i) gap = std::max(gap, angle[i] - angle[i - 1]);
  if (!(gap > kPi)) return HUGE_VAL;
  // The point of the hull nearest 0 lies on a segment between two of the values.
  double distance = HUGE_VAL;
  for (std::size_t i = 0; i < z.size(); ++i)
    for (std::size_t j = i; j < z.size(); ++j) {
      const std::complex<double> d = z[j] - z[i];
      const double t = std::norm(d) > 0.0
                           ? std::clamp(-std::real(std::conj(d) * z[i]) / std::norm(d), 0.0, 1.0)
                           : 0.0;
      distance = std::min(distance, std::abs(z[i] + t * d));
    }
  return distance > 0.0 ? largest / distance : HUGE_VAL;
}

}  // namespace

double ToeplitzConditionBound(const double* blocks, double blockCountLess1) {
  std::vector<std::complex<double>> eps, recip;
  double left = 0.0;
  for (int j = 1; static_cast<double>(j - 1) <= blockCountLess1; ++j) {
    const double right = blocks[3 * j - 2];
    if (right > left) {
      const std::complex<double> v(blocks[3 * j - 1], blocks[3 * j]);
      eps.push_back(v);
      recip.push_back(std::abs(v) > 0.0 ? 1.0 / v : std::complex<double>(0.0));
    }
    left = right;
  }
  return std::max(HullConditionBound(eps), HullConditionBound(recip));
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
  // The conditions tell a matrix singular in this type; the norms of A and of E times A
  // estimate the rounding of the modes (CrossedVerdict).
  double normEps = 0.0, normRecip = 0.0;
  const double condEps = MatrixCondition<R>(M, CrossedElement<R>{nx, ny, epsCoef}, work, inv,
                                            indx, vv, &normEps);
  const bool zeroCell = CrossedLayerHasZeroCell(list, P, Q);
  if (!zeroCell && std::isfinite(condEps)) {
    const double condRecip = MatrixCondition<R>(M, CrossedElement<R>{nx, ny, recipCoef}, work,
                                                inv, indx, vv, &normRecip);
    const LayerRounding verdict =
        CrossedVerdict<R>(condEps, condRecip, normEps, normRecip, phase);
    if (verdict == LayerRounding::kCarried) return 0;
    if (verdict == LayerRounding::kProbe) {
      RequestRoundingProbe(layer, CrossedMatrixCarried(condEps, RealTraits<R>::kEps));
      return 0;
    }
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
  template void PerturbCoefficients<R>(int, Complex<R>*, bool, int);                           \
  template void ModeProblemModuli<R>(int, Complex<R>* const*, double*);                        \
  template double ModeRoundingShare<R>(int, const double*, Complex<R>* const*,                 \
                                       const Complex<R>*, bool);                               \
  template double EfficiencyGap<R>(int, const Complex<R>*, const Complex<R>*, const Complex<R>*, \
                                   const Complex<R>*, const R&);                               \
  template int CrossedLayerCheck<R>(int, double, int, int, const double*, double, double,      \
                                    const Complex<R>*, const Complex<R>*, Complex<R>**,        \
                                    Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_INSTANTIATE(double)
NIMBREL_FOURIER_CHECK_INSTANTIATE(dd_real)
NIMBREL_FOURIER_CHECK_INSTANTIATE(qd_real)
#undef NIMBREL_FOURIER_CHECK_INSTANTIATE
