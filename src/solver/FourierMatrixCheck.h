// Whether a precision computes a layer itself, and how sure it is of that. A layer's
// Fourier matrices (the Toeplitz matrices of its permittivity E and of its reciprocal A,
// 1-D or crossed) may be beyond what a type carries: the point is then solved in the next
// wider type (double-double, then quad-double) and its amplitudes rounded back; only
// quad-double refuses a layer, with the message below.
//
// Two estimates of a layer's rounding decide (JudgeRounding). The tight one, u f max(|E^-1|,
// |A|) (u the type's spacing, norms the maximum row sums of moduli, f = max(1, k0 d)),
// follows the error of a layer of permittivity near 0 (a film: E = eps I, A = I / eps,
// about 0.2 u / |eps|), which no perturbation reveals: where it reaches the type's limit
// the point goes wider at once. The loose ones follow errors that vary by orders of
// magnitude at one value of them: the eigen problem of P R in the 1-D cores, into which
// both inverses enter (u |P R| f: its eigenvalues move by u |P R|, the modes' phases by that
// times k0 d: on thick halves 1 | -(1 +- 1e-3) the error was a tenth to seven times it, on
// infrared gold a ten-thousandth; where it reaches the limit, the modes' own estimate,
// ModeRoundingShare, decides in its place), one Toeplitz matrix near a root of its
// determinant (u kQuadraticShare cond^2; on the eigen path the modes' estimate decides in
// its place too where the same term of the norms, u f kQuadraticShare max(|E^-1|, |A|)^2,
// is a hundred times below the limit: a block of eps 1e-5 to 1e-7 beside 2.25 is off by
// what its conditions say), and in the crossed core the product of the norms of E and A. f is taken over the run of adjacent layers with the same block list, which
// share one eigen problem and so one rounding error in their modes. Where a loose estimate
// reaches the limit, the point is probed: solved a second
// time with every coefficient moved by noise of its rounding's size, which gives every
// step a different rounding; the point stands where the two solves' efficiencies agree
// within the limit (the first solve's, bit for bit), and goes to the wider type otherwise.
// A loose estimate of kHopelessEstimate or more sends it wider at once.
//
// The product of the two conditions, cond(E) cond(A), which the estimate took before, is
// no measure of the error: an infrared gold grating has 1e9 and is right to 1e-12 in 64 bit,
// thick halves have 4e7 and were off by 1e-5. It enters only the integration methods'
// loose estimate (they form no P R).
//
// The limit, FourierErrorLimit<R>() (1e-8 in 64 bit, 1e-14 in double-double, 1e-26 in
// quad-double), is a hundred times below the accuracy each type's results must have (1e-6,
// 1e-12, 1e-24): the probe's difference follows the error within a factor of ten or so
// either way. Ordinary gratings stay below it without a probe (bench/metal_sweep.cpp, every
// wavelength of each sweep): dielectric gratings in TM and conical incidence at any order
// count measured (a glass ridge in conical incidence at N 201, in TM at N 401), a grating
// over a 1,000 um glass layer, and infrared gold, aluminium, copper and silver up to N 401
// in TM and conical incidence. Where the conditions of their
// Toeplitz matrices pass about 3e5 (the long wavelengths at many orders: silver at 14 to
// 16 um at N 200, aluminium and copper at 20 um from N 41 and 81) the root term would
// reach the limit; but no fill brings a metal beside air near a root of the truncated
// determinant, and the term takes the bound its values put on the conditions
// (ToeplitzConditionBound: 4.4e4 for aluminium at 20 um) where that is smaller. Their
// modes' estimate then takes each mode's own condition (see ModeRoundingShare), which
// keeps the wave through the air gap of aluminium in conical incidence at N 200 and 20 um
// from a probe (1.0e-9 against 1.01e-8 with the fixed share).
//
// Quad-double probes what it cannot be sure of and refuses a layer whose probe disagrees,
// as does every type a layer whose matrix is singular in it (an exactly zero pivot, a
// crossed matrix with u cond of 1e-2 or more, which every rounding gets equally wrong) or
// that has a block (cell) of permittivity exactly 0, whose reciprocal has no value: no
// type would compute them. Layers of permittivity 0 throughout, or whose profile makes a
// matrix singular exactly (+eps on one half of the period and -eps on the other, or a
// ridge of +eps between two halves of -eps), are of this kind. The refusal names the
// matrix of the permittivity, or that of the reciprocal where the first alone would be
// carried (u cond(E)^2 below the limit; for a 1-D block of permittivity 0, where
// quad-double would carry the first), and says "is singular"; " in this precision" is
// added where the wider type could not be given the memory it needs.
//
// A point solved in the wider type costs that type's time (double-double about 10 times
// double, quad-double about 100 times); a probed point about twice its own. A stop
// request ends either as it ends any solve.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include "solver/Alloc.h"
#include "solver/Complex.h"
#include "solver/Efficiencies.h"
#include "solver/RealTraits.h"
#include "solver/SolveCodes.h"

// How a type stands to a layer's rounding: it computes the layer itself without a second
// look, computes it and has the point solved a second time with its rounding perturbed (a
// probe, see below), or leaves the point to the next wider type at once.
enum class LayerRounding { kCarried, kProbe, kWider };

// The largest estimate that the type R computes without a probe: a hundred times below
// the accuracy its results must have (1e-6, 1e-12, 1e-24).
template <class R>
constexpr double FourierErrorLimit() {
  return RealTraits<R>::kPrecision == 0 ? 1e-8 : RealTraits<R>::kPrecision == 1 ? 1e-14 : 1e-26;
}

// The largest difference between the efficiencies of the point and of its probe that the
// type R keeps: the same hundredth of the accuracy it must have. The probe's difference
// follows the error the rounding made, but only within a factor of ten or so either way
// (measured on thick halves 1 | -(1 +- e), near-zero films and blocks), so a point kept is
// right to that accuracy.
template <class R>
constexpr double ProbeGapLimit() {
  return FourierErrorLimit<R>();
}

// Two estimates judge a layer. The first is tight: where it reaches the type's limit the
// error is of its size (a near-zero film or block, whose large entries of E^-1 and A the
// probe's noise does not move as the rounding does: a film of eps 1e-12 in conical
// incidence came back 2e-6 off with the probe's difference below 1e-8), so the point goes
// to the wider type at once; the widest type probes it instead, as it must give an answer
// or refuse (a film of eps 1e-40 has |E^-1| = 1e40, and quad-double computes it right).
// The second is loose (measured errors from a ten-thousandth of it to seven times it): where
// it reaches the limit the point is probed, and where it reaches kHopelessEstimate, at
// which no digit would be left, it goes wider at once (the widest type probes it).
inline constexpr double kHopelessEstimate = 1e-2;

template <class R>
LayerRounding JudgeRounding(double tight, double loose) {
  constexpr bool widest = std::is_same_v<R, qd_real>;
  const double limit = FourierErrorLimit<R>();
  // A singular matrix (an infinite condition) has no answer in any type.
  if (!std::isfinite(tight) || !std::isfinite(loose)) return LayerRounding::kWider;
  if (!(tight < limit) || !(loose < kHopelessEstimate))
    return widest ? LayerRounding::kProbe : LayerRounding::kWider;
  return loose < limit ? LayerRounding::kCarried : LayerRounding::kProbe;
}

// A layer's phase thickness k0 d multiplies the error of its modes' wave numbers: a wrong
// eigenvalue turns into a wrong phase along the layer (on halves 1 | -(1 +- 1e-3) the
// error grew in proportion to k0 d from 10 to 1000 um). The estimate is multiplied by it
// where it exceeds 1.
inline double LayerPhaseFactor(double phase) {
  const double f = std::fabs(phase);
  return f > 1.0 ? f : 1.0;  // 1 for a phase that is not a number
}

// Where one Toeplitz matrix alone is near-singular (a fill at a root of its truncated
// determinant) the error grows as the square of its condition number, with a share
// measured at up to 2e-3 of u cond^2; a layer of permittivity near 0 (a film: E = eps I,
// A = I / eps) loses about 0.2 u |E^-1|, where the large entries of E^-1 and A meet the
// order-1 wave numbers.
inline constexpr double kQuadraticShare = 1e-3;
// The share of cond(E) cond(A) in the integration methods' estimate (their layers form
// no P R): errors up to 0.3 of it were measured on thin layers, most often a hundredth.
inline constexpr double kProductShare = 0.03;

// The estimates of a 1-D layer's rounding from its Toeplitz matrices: condEps and
// condRecip their condition numbers, normEpsInverse = |E^-1|, normRecip = |A|, phase the
// layer's k0 d. The tight one is u f max(|E^-1|, |A|); the loose one u f kQuadraticShare
// cond^2 (the larger condition; on the eigen path it only asks the modes' estimate to
// decide, see ModeRoundingShare), and in the integration methods, which form no P R, also
// u f productShare cond(E) cond(A). Otherwise the product of the two conditions does not
// enter: both inverses meet in the eigen problem of P R, whose own estimate
// (ModeProblemEstimate) follows the error they make there (an infrared metal has cond(E)
// cond(A) of 1e9 and an error of 1e-12, halves 1 | -(1 + 1e-3) 4e7 and 1e-5).
template <class R>
double FourierTightEstimate(double normEpsInverse, double normRecip, double phase) {
  return RealTraits<R>::kEps * LayerPhaseFactor(phase) * std::max(normEpsInverse, normRecip);
}
// rootBound: the layer's ToeplitzConditionBound, which the root term takes where it is
// below the condition computed (a metal beside air: its conditions grow with the contrast,
// not towards a root, and the term's square does not apply).
template <class R>
double FourierLooseEstimate(double condEps, double condRecip, double phase,
                            double productShare = 0.0, double rootBound = HUGE_VAL) {
  const double larger = std::min(condEps > condRecip ? condEps : condRecip, rootBound);
  return RealTraits<R>::kEps * LayerPhaseFactor(phase) *
         std::max(productShare * condEps * condRecip, kQuadraticShare * larger * larger);
}

// The estimate of a 1-D layer's rounding from its eigen problem: the eigen solver moves
// the eigenvalues q^2 of P R by about u |P R| (maximum row sum of moduli), and the modes'
// phases along the layer by that times k0 d. On halves 1 | -(1 +- 1e-3), 0.2 to 1000 um,
// N 5 to 30 the error was 0.1 to 7 times u |P R| max(1, k0 d); on infrared gold (N 10 to
// 41) a hundredth to a ten-thousandth of it.
template <class R>
double ModeProblemEstimate(double normPR, double phase) {
  return RealTraits<R>::kEps * normPR * LayerPhaseFactor(phase);
}

// The sharper estimate of the same rounding, from the modes once they are computed, which
// decides where the norm's estimate lies between the limit and kHopelessEstimate. Each
// eigenvalue q_j^2 moves by about u c_j, c_j = |y_j|^T |P R| |w_j| (w_j its mode, y_j^H
// the row of W^-1 that goes with it, so y_j^H w_j = 1): its condition under a rounding of
// each element of P R by u of itself. Over max(1, |q_j^2|), its share of the eigenvalue,
// that moves the mode's wave number and impedance; the largest share over the modes,
// times kModeShare u f, is the estimate.
//
// It follows the error where the norm does not. |P R| grows with the square of the order
// count (in conical incidence faster still, through products of Kx E^ and E - Kx^2 whose
// large parts cancel in the eigenvalues), carried by strongly evanescent high orders whose
// eigenvalues move by a few u of themselves; the modes that carry the field through the
// layer lie on the low orders, where the elements are small. Measured shares: a uniform
// layer 1 to 1.2, glass ridges in conical incidence up to N 201 8 to 15, glass in TM at
// N 401 and infrared gold, silver and copper at N 81 to 401 5e3 to 2e4; halves
// 1 | -(1 +- 1e-3) (ill-conditioned modes spread over every order) 2e6 to 1e7. Over
// thick and thin halves (0.2 to 1000 um, N 5 to 30, TM and conical) the error computed
// without a probe was at most 0.67 times the estimate with kModeShare 1e3 (most often a
// hundredth), so that every point off by 1e-8 or more is probed; on the roots and blocks
// families, whose error comes from a near-singular inverse rather than from the modes, it
// was up to 4 and 6 times the estimate, and every point off by 1e-8 or more had an
// estimate 40 times the limit or more.
//
// The fixed share kModeShare covers modes of poor condition. Where the layer has no fill
// near a root (byCondition: ToeplitzConditionBound keeps its root term below the limit;
// dielectrics, metals beside air), each mode's share is taken with min(kModeShare,
// kModeConditionShare |y_j| |w_j|) instead, |y_j| |w_j| (2-norms, at least 1) the mode's
// condition. Over the singular sweep with the probe off the error was at most 0.12 (halves,
// sliced halves) and 2.3 (thick halves) times u f c_j |y_j| |w_j| / max(1, |q_j^2|) of the
// mode that decides, whose conditions were 8 to 4e3; the most of a well-conditioned mode
// was 16 times: aluminium in conical incidence at N 200 and 20 um (|eps| 3.5e4), whose wave
// through the air gap (q^2 about -1, condition 1.01) meets elements of P R of the metal's
// size, a share of 4.6e4 and 64 bit 1.6e-10 off double-double. With the fixed share that
// point was 1.01 times the limit and probed; with its condition's share it is a tenth of
// the limit. Near a root (the roots family, blocks of eps near 0 beside 2.25: 0 in the hull
// of the values, or a loss too small to keep the bound's term below the limit) the error
// comes from a near-singular inverse, which the modes' condition does not see (up to 2.9e3
// times that quantity on the roots family), and the fixed share stays.
//
// absPR: the moduli of P R's elements as doubles, column by column (order n), from
// ModeProblemModuli; modes: the eigenvectors in the columns of rows 1..n; q2: their
// eigenvalues [1..n]. Returns the largest share times its factor (kModeShare, or the
// mode's condition's with byCondition), to be taken by ModeProblemEstimate. Infinity where the modes are not independent in single precision, in
// which their inverse is formed (the estimate needs its magnitude alone). Costs that
// inverse and a real product of order n, paid only where the norm's estimate reaches the
// limit: 0.06 s at N 201 (n 806) for complex modes, 3 % of a plain solve of a lossy glass
// ridge in conical incidence, the inverse most of it; real modes and conjugate pairs (a
// real eigen problem: a glass ridge, 1.2 s) take the inverse of their real form, a
// quarter of that work.
inline constexpr double kModeShare = 1e3;
inline constexpr double kModeConditionShare = 1e2;  // times the mode's condition
template <class R>
void ModeProblemModuli(int n, Complex<R>* const* PR, double* absPR);
template <class R>
double ModeRoundingShare(int n, const double* absPR, Complex<R>* const* modes, const Complex<R>* q2,
                         bool byCondition);

// A^-1 into inv[1..n][1..n]; a (rows 1..n, columns 1..n) is overwritten by its factors.
// indx and vv are work vectors [1..n]. Returns the condition number of A from the inverse
// computed, or infinity when A is singular in the precision of R (a zero pivot, A = 0,
// elements that are not finite; the inverse is then not to be used). normInverse, when not
// null, receives the norm of the inverse (that of A is the condition over it).
template <class R>
double InvertFourierMatrix(int n, Complex<R>** a, Complex<R>** inv, R* indx, R* vv,
                           double* normInverse = nullptr);

// Whether the refusal of a layer not carried names the matrix of the reciprocal: where the
// matrix of the permittivity alone would be carried.
template <class R>
bool RefusalNamesReciprocal(double condEps) {
  return RealTraits<R>::kEps * condEps * condEps < FourierErrorLimit<R>();
}

// Whether a 1-D layer (blocks and blockCountLess1 as LayerFourierCoefficients takes them)
// has a block of non-zero width and permittivity exactly 0.
bool LayerHasZeroBlock(const double* blocks, double blockCountLess1);

// A bound on the condition numbers of a 1-D layer's two Toeplitz matrices that holds at
// every order count and fill, from its blocks' values alone. The matrix of a function f
// at any truncation has x^H T x a weighted mean of the values of f, so its numerical
// range lies in their convex hull: its smallest singular value is at least the hull's
// distance from 0 and its norm at most max |f|, and cond <= max |f| / dist(0, hull). The
// larger of that for eps and for 1/eps; infinity where 0 lies in either hull (values of
// both signs, a block of 0), as only there a fill can bring the truncated determinant to
// a root. A metal beside air has such a bound whatever its contrast (aluminium at 20 um,
// eps -2.6e4 + 2.3e4i: 4.4e4); a metal of little loss, or halves 1 | -(1 +- e) with a
// small loss, a bound of 1/loss or more.
double ToeplitzConditionBound(const double* blocks, double blockCountLess1);

// "Layer 2 cannot be computed: the Fourier matrix of its permittivity is singular" (what:
// "permittivity" or "reciprocal permittivity"), with " in this precision" appended when
// inThisPrecision.
std::string SingularLayerMessage(int layer, const char* what, bool inThisPrecision);

// Whether quad-double carries the Toeplitz matrix of the 1-D layer's permittivity alone (u
// cond(E)^2 below its limit), judged on at most kWidestJudgeOrders1D orders (its
// factorisation in quad-double costs the cube of the order count); it names the refusal of
// a layer with a block of permittivity 0.
inline constexpr int kWidestJudgeOrders1D = 15;
bool LayerEpsMatrixCarriedInWidestType(int a, const double* blocks, double blockCountLess1);

// The check of a crossed layer (number layer, 1 next to the substrate; phase its k0 d)
// whose coefficients CrossedFourierCoefficients (or the centred ones) has just written
// into epsCoef and recipCoef: 0 where the precision of R computes the layer (a probe
// requested where it is to be looked at, RequestRoundingProbe); kSolverWiderType where it
// does not and R is not the widest type (WiderTypeRequested tells which layer); otherwise
// kSolverBadArgument, after the message hook has been told which matrix is singular. list,
// P and Q are the layer's cell list and counts as CrossedFourierCoefficients takes them.
// work and inv are matrices of at least nx ny rows and columns, indx and vv vectors of
// nx ny, all free. The core uses no inverse and builds its eigen problem from E and A
// themselves (U R, U built on A, R on E), so a near-singular E costs it nothing: halves,
// ridges and checkerboards 1 | -(1 +- e) came out of 64 bit with every check off within
// 1e-13 of quad-double down to e = 1e-15, with |E^-1| up to 1e16. A large A is what moves
// its modes. Tight: u f |A| (a near-zero film or block); loose: 10 u f |E| |A| (large where
// a cell's permittivity is near 0: A is then large while E is not small; blocks beside
// 2.25 were off by up to 43 times it at N = 2). A matrix with u cond of 1e-2 or more is
// singular in the type (in 64 bit such halves from e of about 1e-13 down). The condition
// numbers come from the inverses computed here (an estimator of the inverse's norm from
// the factors alone, Hager's, misjudged the mirror-centred real matrices of 64 bit by a
// factor of 7); a refusal names the matrix of the reciprocal where that of the
// permittivity has u cond below kCrossedConditionLimit.
inline constexpr double kCrossedConditionLimit = 1e-5;
template <class R>
int CrossedLayerCheck(int layer, double phase, int nx, int ny, const double* list, double P,
                      double Q, const Complex<R>* epsCoef, const Complex<R>* recipCoef, Complex<R>** work,
                      Complex<R>** inv, R* indx, R* vv);

// ---- solving a point in the wider type ---------------------------------------------------

// The type a point goes to when its own does not carry a layer.
template <class R>
using WiderReal = std::conditional_t<std::is_same_v<R, double>, dd_real, qd_real>;

// Which layer made the last core of this thread return kSolverWiderType, and whether the
// matrix of its reciprocal permittivity would be named were it refused.
struct WiderTypeRequest {
  int layer = 0;
  bool reciprocal = false;
};
// Records the request (the cores call it as they return kSolverWiderType) and gives it.
int RequestWiderType(int layer, bool reciprocal);
WiderTypeRequest WiderTypeRequested();

// The number of points this thread has solved again in a wider type (each step: a point
// that goes from 64 bit to quad-double counts twice). A diagnostic for tests and benches.
long long WiderTypeSolveCount();
void CountWiderTypeSolve();

// Whether this thread is solving a point again in a wider type (inside
// SolvePointInWiderType): the cores then check every layer before they compute any, so
// that a layer the wider type does not carry either is found before the layers below it
// cost that type's time.
bool SolvingInWiderType();
// Marks the calling thread's solve in a wider type for its lifetime.
class WiderTypeSolveScope {
 public:
  WiderTypeSolveScope();
  ~WiderTypeSolveScope();
  WiderTypeSolveScope(const WiderTypeSolveScope&) = delete;
  WiderTypeSolveScope& operator=(const WiderTypeSolveScope&) = delete;

 private:
  bool previous_;
};

// ---- the probe: the point solved a second time with its rounding perturbed -------------

// A layer whose estimate lies between FourierErrorLimit and kHopelessEstimate is computed,
// and its core records a request (the first such layer, named should the point be
// refused). The entry then solves the point once more with every layer's Fourier
// coefficients moved by noise of the size of their rounding (u max |c|, from a fixed
// pseudo-random sequence, so that every result is reproducible): a different rounding
// throughout, of the inverses, the eigen problems, the layers' matrices and the
// amplitudes. Where the efficiencies of the two solves differ by more than ProbeGapLimit
// the point goes to the wider type (quad-double refuses the layer); otherwise the first
// solve's amplitudes stand, bit for bit what the type computed. A probed point costs about
// twice a plain one.
struct RoundingProbeRequest {
  bool requested = false;
  int layer = 0;
  bool reciprocal = false;
};
void RequestRoundingProbe(int layer, bool reciprocal);
// The request of the solve that just ended, which it clears.
RoundingProbeRequest TakeRoundingProbeRequest();
// Whether this thread is solving a point as its probe (inside a RoundingProbeScope).
bool ProbingRounding();
class RoundingProbeScope {
 public:
  RoundingProbeScope();
  ~RoundingProbeScope();
  RoundingProbeScope(const RoundingProbeScope&) = delete;
  RoundingProbeScope& operator=(const RoundingProbeScope&) = delete;

 private:
  bool previous_;
};
// The number of probes this thread has made (a diagnostic for tests and benches).
long long RoundingProbeCount();

// Adds the probe's noise to coef[1..count] (to the real parts alone when realOnly: a
// mirror-centred layer's coefficients stay real); salt tells the layer's matrices apart.
template <class R>
void PerturbCoefficients(int count, Complex<R>* coef, bool realOnly, int salt);

// The largest difference between the efficiencies (reflected and transmitted, of every one
// of the count orders) from the amplitudes a and b, laid out as Efficiencies1D and
// EfficienciesCrossed read them; infinity where one is not a number.
template <class R>
double EfficiencyGap(int count, const Complex<R>* a, const Complex<R>* b, const Complex<R>* kzI,
                     const Complex<R>* kzIII, const R& incNorm);

// Solves the point a second time inside a RoundingProbeScope (solve() gives 0 or a code:
// the core and the amplitudes again into amp, from the incident fields) and compares its
// efficiencies with those of the amplitudes amp[1..ampCount] it had. Returns 0 where the
// point stands (amp then holds its first amplitudes again), kSolverStopped, or
// kSolverWiderType (the request's layer recorded for the wider type's refusal) where the
// two differ beyond ProbeGapLimit.
template <class R, class Solve>
int ProbeRounding(const RoundingProbeRequest& request, int count, int ampCount, Complex<R>* amp,
                  const Complex<R>* kzI, const Complex<R>* kzIII, const R& incNorm,
                  const Solve& solve);

// Refuses the request's layer as singular in this precision (the wider type's arrays do
// not fit in the memory): kSolverBadArgument, after the message hook has been told.
int RefuseForWantOfMemory(const WiderTypeRequest& request);

// x rounded to the narrower type R.
inline double NarrowedTo(double, const dd_real& x) { return to_double(x); }
inline double NarrowedTo(double, const qd_real& x) { return to_double(x); }
inline dd_real NarrowedTo(const dd_real&, const qd_real& x) { return to_dd_real(x); }
// (Quad-double has no wider type; SolveCheckingRounding never calls its wider solve.)
inline qd_real NarrowedTo(const qd_real&, const qd_real& x) { return x; }

// Solves a point whose core returned kSolverWiderType again in the wider type: a workspace
// Workspace<WiderReal<R>> for the order count N is allocated and solve(workspace) solves the
// point in it (with no field file); its amplitudes amp[1..count] are then rounded into
// amp, for the caller's own efficiencies and field file. Returns solve's result (0, or a
// refusal, a stop or a failure, which the wider entry has reported); where the workspace
// does not fit in the memory, the layer is refused as singular in this precision.
template <template <class> class Workspace, class R, class Solve>
int SolvePointInWiderType(int N, int count, Complex<R>* amp, const Solve& solve) {
  using W = WiderReal<R>;
  const WiderTypeRequest request = WiderTypeRequested();
  std::optional<Workspace<W>> ws;
  try {
    ws.emplace(N);
  } catch (const SolverMemoryError&) {
    return RefuseForWantOfMemory(request);
  }
  CountWiderTypeSolve();
  int rc = 0;
  {
    const WiderTypeSolveScope scope;
    rc = solve(*ws);
  }
  if (rc != 0) return rc;
  for (int k = 1; k <= count; ++k)
    amp[k] = Complex<R>{NarrowedTo(R(0.0), ws->amp[k].re), NarrowedTo(R(0.0), ws->amp[k].im)};
  return 0;
}

template <class R, class Solve>
int ProbeRounding(const RoundingProbeRequest& request, int count, int ampCount, Complex<R>* amp,
                  const Complex<R>* kzI, const Complex<R>* kzIII, const R& incNorm,
                  const Solve& solve) {
  thread_local ScratchArray<Complex<R>> store;
  Complex<R>* kept = store.Reserve(static_cast<std::size_t>(ampCount) + 1);
  for (int k = 1; k <= ampCount; ++k) kept[k] = amp[k];
  int rc = 0;
  {
    const RoundingProbeScope scope;
    rc = solve();
  }
  TakeRoundingProbeRequest();  // what the probe itself asked for is not looked at
  if (rc == kSolverStopped) return rc;
  const double gap =
      rc == 0 ? EfficiencyGap<R>(count, kept, amp, kzI, kzIII, incNorm) : HUGE_VAL;
  for (int k = 1; k <= ampCount; ++k) amp[k] = kept[k];
  if (gap <= ProbeGapLimit<R>()) return 0;
  return RequestWiderType(request.layer, request.reciprocal);
}

// Solves a point with its rounding looked at, for both entries: solveOnce() (the core and
// the amplitudes into amp from the incident fields: 0 or the core's code), then the probe
// where a layer asked for one, then solveWider() (SolvePointInWiderType's call) where the
// probe or a layer sends the point wider; quad-double refuses the layer instead. Returns
// 0 with the point's amplitudes in amp, or the code the entry returns (a refusal has been
// told).
template <class R, class SolveOnce, class SolveWider>
int SolveCheckingRounding(int count, int ampCount, Complex<R>* amp, const Complex<R>* kzI,
                          const Complex<R>* kzIII, const R& incNorm, const SolveOnce& solveOnce,
                          const SolveWider& solveWider) {
  TakeRoundingProbeRequest();  // nothing left over from a call that ended early
  int rc = solveOnce();
  if (const RoundingProbeRequest probe = TakeRoundingProbeRequest(); rc == 0 && probe.requested)
    rc = ProbeRounding<R>(probe, count, ampCount, amp, kzI, kzIII, incNorm, solveOnce);
  if (rc != kSolverWiderType) return rc;
  if constexpr (!std::is_same_v<R, qd_real>) {
    return solveWider();
  } else {
    // The widest type's probe disagreed, or a matrix is singular in it: no type computes
    // the layer.
    const WiderTypeRequest request = WiderTypeRequested();
    const std::string text = SingularLayerMessage(
        request.layer, request.reciprocal ? "reciprocal permittivity" : "permittivity", false);
    ShowSolverMessage(text.c_str(), kSolverErrorCaption);
    return kSolverBadArgument;
  }
}

#define NIMBREL_FOURIER_CHECK_EXTERN(R)                                                       \
  extern template double InvertFourierMatrix<R>(int, Complex<R>**, Complex<R>**, R*, R*,      \
                                                double*);                                     \
  extern template void PerturbCoefficients<R>(int, Complex<R>*, bool, int);                     \
  extern template void ModeProblemModuli<R>(int, Complex<R>* const*, double*);                   \
  extern template double ModeRoundingShare<R>(int, const double*, Complex<R>* const*,            \
                                              const Complex<R>*, bool);                          \
  extern template double EfficiencyGap<R>(int, const Complex<R>*, const Complex<R>*,            \
                                          const Complex<R>*, const Complex<R>*, const R&);      \
  extern template int CrossedLayerCheck<R>(int, double, int, int, const double*, double, double, \
                                           const Complex<R>*, const Complex<R>*, Complex<R>**, \
                                           Complex<R>**, R*, R*);
NIMBREL_FOURIER_CHECK_EXTERN(double)
NIMBREL_FOURIER_CHECK_EXTERN(dd_real)
NIMBREL_FOURIER_CHECK_EXTERN(qd_real)
#undef NIMBREL_FOURIER_CHECK_EXTERN
