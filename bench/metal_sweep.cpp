// Ordinary metal gratings in 64 bit: per family, metal, polarisation and order count, the
// points that the 64-bit entry solves again in a wider type, the time of the metal points
// over the same points with glass in place of the metal (the dielectric twin), and how far
// the 64-bit efficiencies are from a reference computed in a wider type.
//
// Metals: free-electron (Drude) entries, evaluated by CMaterials::GetIndex as the run
// drivers evaluate them: gold (damping 472, plasma frequency 61,500 cm^-1), the materials
// database's default "Aluminum" (647, 119,000), silver (145, 72,700) and copper (73.2,
// 59,600; the default database has no entry for these two: free-electron values as
// published for the infrared). The twin has n = 1.5 wherever the metal is (ridge,
// substrate, slab).
//
//   lamellar  600 l/mm, fill 0.5, 1 um deep: a metal ridge on the metal substrate
//   steps     600 l/mm, three layers of fill 0.75, 0.5, 0.25 (from the substrate up), each
//             1/3 um, on the metal substrate
//   al300     aluminium, 300 l/mm, fill 0.5, 0.5 um deep
//   (each in TM and conical incidence, 0.4 to 20 um, N 10, 20, 41, 81, 200, 401; fewer
//   wavelengths at large N)
//   sweeps    41-point sweeps: gold 8-12 um on the lamellar grating at N 41 and 81 (TM) and
//             N 41 (conical); aluminium 2-5 um on the al300 grating at N 81 (TM); silver at
//             15 um on the lamellar grating at N 200 (TM, one point)
//   ordinary  gratings that one plain solve computes right at high order counts: glass
//             ridges (n 1.5 on n 1.5) in conical incidence, period 0.3 um at N 201, 0.15
//             um at N 101 and 121 (0.3 um deep, lambda 1.45-1.65 um), 1.667 um at N 161
//             (1 um deep, 10-12 um), in TM at N 401; the 600 l/mm glass ridge over 1000 um
//             of the same glass (N 120, 160; TM and conical); gold conical N 81 (8-12 um),
//             silver TM N 200 (14-16 um), copper TM N 401 (9.5-10.5 um) and aluminium
//             conical N 200 (16-20 um) on the lamellar grating; aluminium, period 42 um,
//             0.5 um deep, N 30 (0.4-20 um, TM and conical). Every wavelength of a sweep,
//             not samples.
//   holes     crossed hole arrays: a metal slab 0.2 um thick with a square hole of air (half
//             the period on a side), period 1.5 um in x and y, on the metal or on glass
//             (n 1.5), gold and aluminium at 3, 5, 10 and 20 um, N 3 to 9
// Superstrate 1; TM: theta 20; conical: theta 20, phi 30, alpha 45.
//
// Reference: quad-double where 2N + 1 <= 41 (1-D) or N <= 2 (crossed), double-double
// above, and none above --ref-max (1-D) or --ref-max-crossed (crossed). A point that 64 bit
// sent wider while the reference is double-double carries double-double's own answer and
// is not solved again ("checked" leaves it out). "wrong" counts points returned with success
// more than 1e-6 from the reference (every efficiency, R and T, and their sums).
//
// "probed" counts the points solved a second time with their rounding perturbed
// (FourierMatrixCheck.h), "(twin!)" where a twin was probed or sent wider.
//
// "needless" counts the points sent wider whose 64-bit answer, computed without the
// check that sends a point wider, is within 1e-8 of the reference. The entry has no such
// switch: that answer comes from the --cases lines of a run of a build whose 64-bit type
// computes every point itself, read with --plain FILE ("-" without it): "needless" shows
// them as "needless/known (the worst of those 64-bit answers)".
//
// Time: the metal point and its twins are solved one after the other on the same thread,
// in the same 64-bit workspace (allocated per thread and order count and touched by one
// untimed solve first), each repeated up to 20 times within 0.05 s, the fastest solve
// counting; a point sent wider pays for its wider workspace as it does in a run. "ratio"
// is the metal's time over the twin's, summed over the row's points; "kept" ratios over
// the points kept in 64 bit alone (0: none). The twins: glass (n 1.5) wherever the metal
// is, and the same glass with k 0.01 ("lossy").
//
// Run: build/bench/bench_metal_sweep [--quick] [--cases] [--jobs N] [--orders LIST]
//        [--crossed-orders LIST] [--ref-max N] [--ref-max-crossed N] [--plain FILE] [word ...]
//   --quick  a subset that runs in about a minute (N 10 and 15 at 0.6, 5 and 15 um; five
//            points of the gold sweep at N 41; one hole array at N 3)
//   --orders, --crossed-orders  the order counts N of the 1-D families (not the sweeps)
//            and of the hole arrays, as a list "10,20,41"
//   --ref-max, --ref-max-crossed  the largest N given a reference (default 200 and 6)
//   --plain  the --cases lines of a run without the wider type (see "needless")
//   --cases  one tab-separated line per point before the table
//   --jobs   points computed on N threads (default 1), each with its own workspaces and
//            its kernels serial; the twins share the threads as the metals do
//   word     keeps the families, metals and polarisations named (e.g. "lamellar gold")
// The table goes to stdout, the time per family to stderr.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPillar.h"
#include "materials/Materials.h"
#include "solver/CallLayout1D.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "solver/Parallel.h"
#include "solver/RealTraits.h"

namespace {

struct Pol {
  const char* name;
  double theta, phi, alpha;
};
const Pol kTM{"TM", 20.0, 0.0, 90.0}, kConical{"conical", 20.0, 30.0, 45.0};

constexpr double kWrong = 1e-6;     // 64 bit's accuracy
constexpr double kNeedless = 1e-8;  // 64 bit right with room: a wider type is needless
// The second twin's extinction: glass of n = 1.5 is real, and the 64-bit eigen step solves a
// mirror-symmetric layer of real permittivity as a real problem, which an absorbing layer
// (a metal) never is; a small k keeps the twin complex.
constexpr double kLossyTwinK = 0.01;

// The layers of one point: a 1-D stack or a crossed one, the substrate and the period.
struct Stack {
  std::vector<Layer1D> layers;        // 1-D (layers[0] next to the substrate)
  std::vector<CrossedLayer> crossed;  // crossed when not empty
  double nSub = 1.5, kSub = 0.0;
  double period = 1.0;  // um (x and y)
};

struct Point {
  std::size_t row = 0;
  std::string key;  // family, metal, grating, polarisation, N and wavelength
  int N = 0;
  double lambda = 0.0;
  Pol pol = kTM;
  Stack metal, twin, lossyTwin;
  int ref = 0;  // 0 none, 1 double-double, 2 quad-double
  double cost = 0.0;
};

struct Outcome {
  int rc = 0;
  long long wider = 0, twinWider = 0;  // WiderTypeSolveCount steps
  long long probes = 0, twinProbes = 0;  // RoundingProbeCount steps
  double seconds = 0.0, twinSeconds = 0.0, lossySeconds = 0.0;
  double diff = -1.0;  // from the reference; -1 not measured
  std::string message;
};

struct Row {
  std::string family, metal, grating, pol;
  int N = 0;
  int ref = 0;  // the widest reference of its points
};

// The bench's materials database: the defaults, then the Drude metals it adds.
struct Metals {
  CMaterials db;
  int gold = 0, aluminium = 0, silver = 0, copper = 0;
  Metals() {
    db.AddDefaults();
    aluminium = db.FindName(MODEL_DRUDE, "Aluminum");
    if (aluminium < 0) {
      std::fprintf(stderr, "the default materials have no Drude \"Aluminum\"\n");
      std::exit(1);
    }
    gold = Add("Gold", 472.0, 61500.0);
    silver = Add("Silver", 145.0, 72700.0);
    copper = Add("Copper", 73.2, 59600.0);
  }
  int Add(const char* name, double damping, double plasma) {
    db.m_arDrude.push_back({name, damping, plasma});
    return static_cast<int>(db.m_arDrude.size()) - 1;
  }
  // n and k of a Drude entry at lambda (um).
  void Index(int entry, double lambda, double& n, double& k) {
    db.GetIndex(lambda, entry, MODEL_DRUDE);
    n = db.m_dN;
    k = db.m_dK;
  }
};

// A Drude entry of Metals, or (entry null) glass of n 1.5 itself: a dielectric grating whose
// twin is itself, the lossy twin glass with k 0.01.
struct Metal {
  const char* name;
  int Metals::*entry;
};
const Metal kGold{"gold", &Metals::gold}, kAluminium{"aluminium", &Metals::aluminium},
    kSilver{"silver", &Metals::silver}, kCopper{"copper", &Metals::copper},
    kGlass{"glass", nullptr};

// A 1-D grating of `fills` (one layer each, from the substrate up; a ridge of the material
// from 0 to the fill, air after it) of total depth `depth`, on the material.
Stack Ridges(const std::vector<double>& fills, double depth, double period, double n, double k) {
  Stack s;
  for (double fill : fills)
    s.layers.push_back(Layer1D{depth / static_cast<double>(fills.size()),
                               {BlockFromIndex(fill, n, k), BlockFromIndex(1.0, 1.0, 0.0)}});
  s.nSub = n;
  s.kSub = k;
  s.period = period;
  return s;
}

// A slab of the material with a square hole of air over the middle half of the period in
// x and y, on a substrate (nSub, kSub).
Stack Holes(double thickness, double period, double n, double k, double nSub, double kSub) {
  Stack s;
  s.crossed = {bench::SquareCell(thickness, CellFromIndex(1.0, 0.0), CellFromIndex(n, k))};
  s.nSub = nSub;
  s.kSub = kSub;
  s.period = period;
  return s;
}

// Orders of the efficiency table.
int Orders(const Point& p) {
  const int a = 2 * p.N + 1;
  return p.metal.crossed.empty() ? a : a * a;
}

// The reference for the order count: quad-double where it is affordable, else
// double-double; none above the limits.
int ReferenceType(bool crossed, int N, int refMax, int refMaxCrossed) {
  if (crossed) return N > refMaxCrossed ? 0 : N <= 2 ? 2 : 1;
  return N > refMax ? 0 : 2 * N + 1 <= 41 ? 2 : 1;
}

template <class R>
int Call(Workspace1D<R>& ws, const Point& p, const Stack& s) {
  const std::vector<double> v = BuildLayerVector(s.layers);
  return ws.Solve(p.N, static_cast<int>(s.layers.size()), v.data(), 0, std::string(), 0,
                  -p.pol.theta, p.pol.phi, p.pol.alpha, 0.0, p.lambda, 1.0, s.nSub, s.kSub,
                  s.period, R(1e-10), R(0.7));
}

template <class R>
int Call(WorkspaceCrossed<R>& ws, const Point& p, const Stack& s) {
  const std::vector<double> v = BuildCrossedVector(s.crossed);
  return ws.Solve(p.N, static_cast<int>(s.crossed.size()), v.data(), 0, std::string(), 0,
                  -p.pol.theta, p.pol.phi, p.pol.alpha, 0.0, p.lambda, 1.0, s.nSub, s.kSub,
                  s.period, s.period, R(1e-8), R(0.7));
}

// Rows R and T of the table, every order and the sums, as doubles.
template <class WS>
std::vector<double> Efficiencies(const WS& ws, int orders) {
  std::vector<double> e;
  e.reserve(2 * static_cast<std::size_t>(orders) + 2);
  for (int c = 1; c <= orders + 1; ++c) {
    e.push_back(ToDouble(ws.effTable[1][c]));
    e.push_back(ToDouble(ws.effTable[2][c]));
  }
  return e;
}

// The largest difference over the efficiencies; NaN where any is not a number.
double Difference(const std::vector<double>& x, const std::vector<double>& ref) {
  double m = 0.0;
  for (std::size_t i = 0; i < x.size() && i < ref.size(); ++i) {
    const double d = std::fabs(x[i] - ref[i]);
    if (std::isnan(d)) return std::nan("");
    m = std::max(m, d);
  }
  return m;
}

template <template <class> class WS, class R>
int Reference(const Point& p, std::vector<double>& eff) {
  WS<R> ws(p.N);
  const int rc = Call(ws, p, p.metal);
  eff = Efficiencies(ws, Orders(p));
  return rc;
}

// The 64-bit workspaces of one thread, one order count at a time.
struct Workspaces {
  std::unique_ptr<Workspace1D<double>> oneD;
  std::unique_ptr<WorkspaceCrossed<double>> crossed;
};

template <class WS>
WS& Fresh(std::unique_ptr<WS>& ws, const Point& p) {
  if (!ws || ws->MaxOrder() != p.N) {
    ws.reset();
    ws = std::make_unique<WS>(p.N);
    Call(*ws, p, p.lossyTwin);  // first touch of the arrays, not timed
  }
  return *ws;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Solves the stack at the point up to kTimedRepeats times, until kTimedSeconds have
// passed: the first solve's result code and steps to a wider type, and the fastest solve's
// seconds (a busy machine only slows a solve down).
constexpr double kTimedSeconds = 0.05;
constexpr int kTimedRepeats = 20;
template <class WS>
int Timed(WS& ws, const Point& p, const Stack& s, long long& wider, long long& probes,
          double& seconds) {
  const auto first = std::chrono::steady_clock::now();
  int rc = 0;
  seconds = 0.0;
  for (int i = 0; i < kTimedRepeats && (i == 0 || Seconds(first) < kTimedSeconds); ++i) {
    const long long before = WiderTypeSolveCount(), probesBefore = RoundingProbeCount();
    const auto start = std::chrono::steady_clock::now();
    const int r = Call(ws, p, s);
    const double t = Seconds(start);
    if (i == 0) {
      rc = r;
      wider = WiderTypeSolveCount() - before;
      probes = RoundingProbeCount() - probesBefore;
      seconds = t;
    }
    seconds = std::min(seconds, t);
  }
  return rc;
}

template <template <class> class WS>
void Solve(const Point& p, std::unique_ptr<WS<double>>& cached, Outcome& o) {
  WS<double>& ws = Fresh(cached, p);
  long long lossyWider = 0, lossyProbes = 0;
  Timed(ws, p, p.twin, o.twinWider, o.twinProbes, o.twinSeconds);
  Timed(ws, p, p.lossyTwin, lossyWider, lossyProbes, o.lossySeconds);
  o.twinWider += lossyWider;
  o.twinProbes += lossyProbes;
  o.rc = Timed(ws, p, p.metal, o.wider, o.probes, o.seconds);
  const std::vector<double> eff = Efficiencies(ws, Orders(p));

  // A point sent wider carries the wider type's answer: against double-double it is right
  // by construction and not solved again.
  if (o.rc != 0 || p.ref == 0 || (p.ref == 1 && o.wider > 0)) return;
  std::vector<double> ref;
  const int refRc =
      p.ref == 2 ? Reference<WS, qd_real>(p, ref) : Reference<WS, dd_real>(p, ref);
  if (refRc == 0) o.diff = Difference(eff, ref);
}

void Compute(const Point& p, Workspaces& w, Outcome& o) {
  const SolverMessageCapture capture;
  try {
    if (p.metal.crossed.empty())
      Solve<Workspace1D>(p, w.oneD, o);
    else
      Solve<WorkspaceCrossed>(p, w.crossed, o);
  } catch (const std::exception& e) {
    o.rc = -100;
    o.message = e.what();
    w = Workspaces{};
  }
  for (const SolverMessage& m : capture.Messages()) {
    if (!o.message.empty()) o.message += " | ";
    o.message += m.text;
  }
  std::replace_if(o.message.begin(), o.message.end(), [](char c) { return c == '\t' || c == '\n'; },
                  ' ');  // one field of a --cases line
}

std::string Key(const Row& r, double lambda) {
  char text[64];
  std::snprintf(text, sizeof text, "\t%d\t%.6g", r.N, lambda);
  return r.family + "\t" + r.metal + "\t" + r.grating + "\t" + r.pol + text;
}

// Collects the points of the families kept.
struct Options {
  bool quick = false;
  int refMax = 200, refMaxCrossed = 6;
  std::vector<int> orders, crossedOrders;  // empty: the defaults
  std::vector<std::string> words;          // metals and polarisations kept
};

class Builder {
 public:
  explicit Builder(const Options& o)
      : quick_(o.quick), refMax_(o.refMax), refMaxCrossed_(o.refMaxCrossed), orders_(o.orders),
        crossedOrders_(o.crossedOrders), words_(o.words) {}

  std::vector<Row> rows;
  std::vector<Point> points;

  // A wavelength grid point set (the families lamellar, steps, al300).
  void Grid(const char* family, const Metal& metal, const char* grating,
            const std::vector<double>& fills, double depth, double period) {
    const std::vector<int> orders = !orders_.empty() ? orders_
                                    : quick_         ? std::vector<int>{10, 15}
                                                     : std::vector<int>{10, 20, 41, 81, 200, 401};
    for (const Pol& pol : {kTM, kConical})
      for (int N : orders) {
        // Wavelengths over 0.4 .. 20 um, fewer at large N (a conical point at N 401 costs
        // about 10 s in 64 bit and minutes in a wider type).
        std::vector<double> lambdas;
        if (quick_)
          lambdas = {0.6, 5.0, 15.0};
        else if (N <= 41)
          lambdas = {0.4, 0.8, 1.5, 3.0, 5.0, 6.0, 8.0, 10.0, 15.0, 20.0};
        else if (N <= 81)
          lambdas = {0.4, 2.0, 6.0, 10.0, 20.0};
        else if (N <= 200)
          lambdas = {0.5, 3.0, 10.0, 20.0};
        else
          lambdas = {1.0, 10.0};
        const std::size_t row = AddRow(family, metal, grating, pol, N, fills.size());
        if (row == kSkip) continue;
        for (double lambda : lambdas)
          AddPoint(row, lambda, [&](double n, double k) {
            return Ridges(fills, depth, period, n, k);
          });
      }
  }

  // A sweep of `count` wavelengths from lo to hi.
  void Sweep(const Metal& metal, const char* grating, const std::vector<double>& fills,
             double depth, double period, const Pol& pol, int N, double lo, double hi,
             int count) {
    Series("sweeps", metal, grating, pol, N, fills.size(), lo, hi, count,
           [&](double n, double k) { return Ridges(fills, depth, period, n, k); });
  }

  // A row of `count` wavelengths from lo to hi of the stack make(n, k) of `layers` layers.
  template <class MakeStack>
  void Series(const char* family, const Metal& metal, const char* grating, const Pol& pol,
              int N, std::size_t layers, double lo, double hi, int count,
              const MakeStack& make) {
    const std::size_t row = AddRow(family, metal, grating, pol, N, layers);
    if (row == kSkip) return;
    for (int i = 0; i < count; ++i)
      AddPoint(row, count == 1 ? lo : lo + (hi - lo) * i / (count - 1), make);
  }

  void HoleArrays(const Metal& metal, bool onMetal) {
    const std::vector<int> orders = !crossedOrders_.empty() ? crossedOrders_
                                    : quick_ ? std::vector<int>{3}
                                             : std::vector<int>{3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> lambdas =
        quick_ ? std::vector<double>{5.0} : std::vector<double>{3.0, 5.0, 10.0, 20.0};
    const char* grating = onMetal ? "hole 1.5 on metal" : "hole 1.5 on glass";
    for (const Pol& pol : {kTM, kConical})
      for (int N : orders) {
        if (quick_ && std::strcmp(pol.name, kConical.name) == 0) continue;
        const std::size_t row = AddRow("holes", metal, grating, pol, N, 0);
        if (row == kSkip) continue;
        for (double lambda : lambdas)
          AddPoint(row, lambda, [&](double n, double k) {
            return onMetal ? Holes(0.2, 1.5, n, k, n, k) : Holes(0.2, 1.5, n, k, 1.5, 0.0);
          });
      }
  }

 private:
  static constexpr std::size_t kSkip = static_cast<std::size_t>(-1);

  // Kept when the words name none of the metals (polarisations) or name this one.
  bool Kept(const Metal& metal, const Pol& pol) const {
    const auto named = [&](std::initializer_list<const char*> names, const char* name) {
      bool any = false;
      for (const char* n : names)
        if (std::find(words_.begin(), words_.end(), n) != words_.end()) {
          any = true;
          if (std::strcmp(n, name) == 0) return true;
        }
      return !any;
    };
    return named({kGold.name, kAluminium.name, kSilver.name, kCopper.name, kGlass.name},
                 metal.name) &&
           named({kTM.name, kConical.name}, pol.name);
  }

  // layers: 1-D layers (their work), 0 for a crossed row.
  std::size_t AddRow(const char* family, const Metal& metal, const char* grating, const Pol& pol,
                     int N, std::size_t layers) {
    if (!Kept(metal, pol)) return kSkip;
    Row r{family, metal.name, grating, pol.name, N, 0};
    r.ref = ReferenceType(layers == 0, N, refMax_, refMaxCrossed_);
    rows.push_back(r);
    entry_ = metal.entry != nullptr ? metals_.*(metal.entry) : -1;
    const double a = layers == 0 ? std::pow(2.0 * N + 1.0, 2.0) : 2.0 * N + 1.0;
    const double nb = (layers == 0 || std::strcmp(pol.name, kConical.name) == 0) ? 2.0 * a : a;
    cost_ = nb * nb * nb * static_cast<double>(std::max<std::size_t>(layers, 1));
    return rows.size() - 1;
  }

  template <class MakeStack>
  void AddPoint(std::size_t row, double lambda, const MakeStack& make) {
    double n = 1.5, k = 0.0;
    if (entry_ >= 0) metals_.Index(entry_, lambda, n, k);
    Point p;
    p.row = row;
    p.key = Key(rows[row], lambda);
    p.N = rows[row].N;
    p.lambda = lambda;
    p.pol = std::strcmp(rows[row].pol.c_str(), kTM.name) == 0 ? kTM : kConical;
    p.metal = make(n, k);
    p.twin = make(1.5, 0.0);
    p.lossyTwin = make(1.5, kLossyTwinK);
    p.ref = rows[row].ref;
    // A reference in a wider type costs tens to hundreds of 64-bit solves.
    p.cost = cost_ * (p.ref == 2 ? 300.0 : p.ref == 1 ? 30.0 : 2.0);
    points.push_back(std::move(p));
  }

  bool quick_;
  int refMax_, refMaxCrossed_;
  std::vector<int> orders_, crossedOrders_;
  std::vector<std::string> words_;
  Metals metals_;
  int entry_ = 0;
  double cost_ = 0.0;
};

void Families(Builder& b, const std::string& family, bool quick) {
  const double p600 = 1000.0 / 600.0, p300 = 1000.0 / 300.0;
  const Metal all[] = {kGold, kSilver, kCopper, kAluminium};
  if (family == "lamellar")
    for (const Metal& m : all) b.Grid("lamellar", m, "600 l/mm 1 um", {0.5}, 1.0, p600);
  if (family == "steps")
    for (const Metal& m : all)
      b.Grid("steps", m, "600 l/mm 3 steps", {0.75, 0.5, 0.25}, 1.0, p600);
  if (family == "al300") b.Grid("al300", kAluminium, "300 l/mm 0.5 um", {0.5}, 0.5, p300);
  if (family == "sweeps") {
    const int count = quick ? 5 : 41;
    b.Sweep(kGold, "600 l/mm 1 um", {0.5}, 1.0, p600, kTM, 41, 8.0, 12.0, count);
    if (!quick) {
      b.Sweep(kGold, "600 l/mm 1 um", {0.5}, 1.0, p600, kTM, 81, 8.0, 12.0, count);
      b.Sweep(kGold, "600 l/mm 1 um", {0.5}, 1.0, p600, kConical, 41, 8.0, 12.0, count);
      b.Sweep(kAluminium, "300 l/mm 0.5 um", {0.5}, 0.5, p300, kTM, 81, 2.0, 5.0, count);
      b.Sweep(kSilver, "600 l/mm 1 um", {0.5}, 1.0, p600, kTM, 200, 15.0, 15.0, 1);
    }
  }
  if (family == "ordinary") {
    // Gratings that one plain solve computes right, at high order counts: glass ridges in
    // conical incidence past N lambda / period of 1,000, infrared metals at N 30 to 401, and
    // a glass grating over a thick glass layer.
    const auto ridge = [](double depth, double period) {
      return [=](double n, double k) { return Ridges({0.5}, depth, period, n, k); };
    };
    const int some = quick ? 1 : 5;
    b.Series("ordinary", kGlass, "ridge 0.3 um, period 0.3", kConical, 201, 1, 1.45, 1.65,
             some, ridge(0.3, 0.3));
    b.Series("ordinary", kGlass, "ridge 0.3 um, period 0.15", kConical, 121, 1, 1.45, 1.65,
             some, ridge(0.3, 0.15));
    b.Series("ordinary", kGlass, "ridge 0.3 um, period 0.15", kConical, 101, 1, 1.45, 1.65,
             some, ridge(0.3, 0.15));
    b.Series("ordinary", kGlass, "ridge 1 um, period 1.667", kConical, 161, 1, 10.0, 12.0, some,
             ridge(1.0, p600));
    b.Series("ordinary", kGlass, "ridge 0.3 um, period 0.3", kTM, 401, 1, 1.55, 1.55, 1,
             ridge(0.3, 0.3));
    for (const Pol& pol : {kTM, kConical})
      for (int N : {120, 160})
        b.Series("ordinary", kGlass, "600 l/mm 1 um over 1000 um", pol, N, 2, 1.5, 1.6,
                 quick ? 1 : 3, [=](double n, double k) {
                   Stack st = Ridges({0.5}, 1.0, p600, n, k);
                   st.layers.insert(st.layers.begin(),
                                    Layer1D{1000.0, {BlockFromIndex(1.0, n, k)}});
                   return st;
                 });
    const int sweep = quick ? 3 : 41;
    b.Series("ordinary", kGold, "600 l/mm 1 um", kConical, 81, 1, 8.0, 12.0, sweep,
             ridge(1.0, p600));
    b.Series("ordinary", kSilver, "600 l/mm 1 um", kTM, 200, 1, 14.0, 16.0, sweep,
             ridge(1.0, p600));
    b.Series("ordinary", kCopper, "600 l/mm 1 um", kTM, 401, 1, 9.5, 10.5, quick ? 1 : 11,
             ridge(1.0, p600));
    b.Series("ordinary", kAluminium, "600 l/mm 1 um", kConical, 200, 1, 16.0, 20.0,
             quick ? 1 : 9, ridge(1.0, p600));
    b.Series("ordinary", kAluminium, "period 42, 0.5 um", kTM, 30, 1, 0.4, 20.0,
             quick ? 2 : 50, ridge(0.5, 42.0));
    b.Series("ordinary", kAluminium, "period 42, 0.5 um", kConical, 30, 1, 0.4, 20.0,
             quick ? 2 : 50, ridge(0.5, 42.0));
  }
  if (family == "holes")
    for (const Metal& m : {kGold, kAluminium})
      for (bool onMetal : {true, false}) {
        if (quick && (!onMetal || std::strcmp(m.name, kAluminium.name) == 0)) continue;
        b.HoleArrays(m, onMetal);
      }
}

// The 64-bit differences of a plain run's --cases lines (see the head of the file), by key.
std::map<std::string, double> ReadPlain(const char* path) {
  std::map<std::string, double> plain;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  std::string line;
  bool points = false;  // between the head of the point lines and that of a table
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    // family metal grating pol N lambda rc wider diff ...
    if (f.size() > 5 && f[0] == "family") points = f[5] == "lambda";
    if (!points || f.size() < 9 || f[0] == "family") continue;
    const std::string key = f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t" + f[5];
    if (f[6] == "0" && f[8] != "-") plain[key] = std::strtod(f[8].c_str(), nullptr);
  }
  return plain;
}

const char* RefName(int ref) { return ref == 2 ? "quad-double" : ref == 1 ? "double-double" : "-"; }

// Seconds of the metal points and of their twins.
struct Times {
  double metal = 0.0, twin = 0.0, lossy = 0.0;
  void Add(const Outcome& o) {
    metal += o.seconds;
    twin += o.twinSeconds;
    lossy += o.lossySeconds;
  }
  static double Ratio(double x, double over) { return over > 0.0 ? x / over : 0.0; }
  double OverTwin() const { return Ratio(metal, twin); }
  double OverLossy() const { return Ratio(metal, lossy); }
};

struct Tally {
  int points = 0, wider = 0, twinWider = 0, probed = 0, twinProbed = 0, refused = 0;
  int checked = 0, wrong = 0;
  int plainKnown = 0, needless = 0;
  double plainWorst = 0.0;  // of the points sent wider
  double worst = 0.0;
  Times all, kept;  // every point; the points kept in 64 bit
};

}  // namespace

// "10,20,41" as numbers.
std::vector<int> List(const char* text) {
  std::vector<int> out;
  std::stringstream ss(text);
  for (std::string cell; std::getline(ss, cell, ',');) out.push_back(std::atoi(cell.c_str()));
  return out;
}

int main(int argc, char** argv) {
  Options options;
  bool printCases = false;
  int jobs = 1;
  const char* plainPath = nullptr;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const auto value = [&] { return i + 1 < argc ? argv[++i] : "0"; };
    if (std::strcmp(argv[i], "--quick") == 0)
      options.quick = true;
    else if (std::strcmp(argv[i], "--cases") == 0)
      printCases = true;
    else if (std::strcmp(argv[i], "--jobs") == 0)
      jobs = std::max(1, std::atoi(value()));
    else if (std::strcmp(argv[i], "--ref-max") == 0)
      options.refMax = std::atoi(value());
    else if (std::strcmp(argv[i], "--ref-max-crossed") == 0)
      options.refMaxCrossed = std::atoi(value());
    else if (std::strcmp(argv[i], "--orders") == 0)
      options.orders = List(value());
    else if (std::strcmp(argv[i], "--crossed-orders") == 0)
      options.crossedOrders = List(value());
    else if (std::strcmp(argv[i], "--plain") == 0)
      plainPath = value();
    else
      words.push_back(argv[i]);
  }
  const std::map<std::string, double> plain =
      plainPath != nullptr ? ReadPlain(plainPath) : std::map<std::string, double>{};

  // Family names among the words select families; the other words select metals and
  // polarisations within them.
  const char* const families[] = {"lamellar", "steps", "al300", "sweeps", "ordinary", "holes"};
  const char* const others[] = {kGold.name, kAluminium.name, kSilver.name, kCopper.name,
                                kGlass.name, kTM.name,     kConical.name};
  std::vector<std::string> chosen;
  for (const std::string& w : words) {
    if (std::find(std::begin(families), std::end(families), w) != std::end(families)) {
      chosen.push_back(w);
    } else if (std::find(std::begin(others), std::end(others), w) != std::end(others)) {
      options.words.push_back(w);
    } else {
      std::fprintf(stderr, "unknown word %s (families: lamellar steps al300 sweeps ordinary "
                           "holes; "
                           "metals: gold aluminium silver copper glass; TM, conical)\n", w.c_str());
      return 1;
    }
  }

  if (printCases)
    std::printf("family\tmetal\tgrating\tpol\tN\tlambda\trc\twider\tdiff64\tref\tt64\ttwin\t"
                "lossy\tprobes\tmessages\n");
  std::vector<Row> rows;
  std::vector<Tally> tallies;
  for (const char* family : families) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), family) == chosen.end())
      continue;
    const auto start = std::chrono::steady_clock::now();
    Builder b(options);
    Families(b, family, options.quick);
    // The dearest points first, so that the threads end together.
    std::vector<std::size_t> order(b.points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return b.points[x].cost > b.points[y].cost;
    });
    std::vector<Outcome> out(b.points.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      const ScopedSerialKernels serial;
      Workspaces w;
      for (std::size_t i; (i = next++) < order.size();)
        Compute(b.points[order[i]], w, out[order[i]]);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    const std::size_t first = rows.size();
    rows.insert(rows.end(), b.rows.begin(), b.rows.end());
    tallies.resize(rows.size());
    for (std::size_t i = 0; i < b.points.size(); ++i) {
      const Point& p = b.points[i];
      const Outcome& o = out[i];
      Tally& t = tallies[first + p.row];
      ++t.points;
      t.all.Add(o);
      if (o.wider == 0) t.kept.Add(o);
      if (o.wider > 0) ++t.wider;
      if (o.twinWider > 0) ++t.twinWider;
      if (o.probes > 0) ++t.probed;
      if (o.twinProbes > 0) ++t.twinProbed;
      if (o.rc != 0) ++t.refused;
      if (o.diff >= 0.0 || std::isnan(o.diff)) {
        ++t.checked;
        if (!(o.diff <= kWrong)) ++t.wrong;
        if (!(o.diff <= t.worst)) t.worst = o.diff;
      }
      if (o.wider > 0 && plainPath != nullptr) {
        const auto it = plain.find(p.key);
        if (it != plain.end()) {
          ++t.plainKnown;
          if (it->second <= kNeedless) ++t.needless;
          if (!(it->second <= t.plainWorst)) t.plainWorst = it->second;
        }
      }
      if (printCases) {
        char diff[32] = "-";
        if (o.diff >= 0.0 || std::isnan(o.diff)) std::snprintf(diff, sizeof diff, "%.3e", o.diff);
        std::printf("%s\t%d\t%lld\t%s\t%s\t%.4f\t%.4f\t%.4f\t%lld\t%s\n", p.key.c_str(), o.rc,
                    o.wider, diff, o.wider > 0 && p.ref == 1 ? "wider" : RefName(p.ref),
                    o.seconds, o.twinSeconds, o.lossySeconds, o.probes, o.message.c_str());
      }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %zu points, %.1f s\n", family, b.points.size(), Seconds(start));
  }

  std::printf("\nfamily\tmetal\tgrating\tpol\tN\tpoints\tprobed\twider\tneedless\trefused\tchecked\t"
              "wrong\t(worst)\treference\tt64 (s)\ttwin (s)\tratio\tlossy ratio\tkept ratio\t"
              "kept lossy ratio\n");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const Tally& t = tallies[r];
    char needless[48] = "-";
    if (plainPath != nullptr)
      std::snprintf(needless, sizeof needless, "%d/%d (%.2g)", t.needless, t.plainKnown,
                    t.plainWorst);
    std::printf("%s\t%s\t%s\t%s\t%d\t%d\t%d%s\t%d%s\t%s\t%d\t%d\t%d\t(%.2g)\t%s\t%.3f\t%.3f\t"
                "%.2f\t%.2f\t%.2f\t%.2f\n",
                row.family.c_str(), row.metal.c_str(), row.grating.c_str(), row.pol.c_str(),
                row.N, t.points, t.probed, t.twinProbed > 0 ? " (twin!)" : "", t.wider, t.twinWider > 0 ? " (twin!)" : "", needless, t.refused,
                t.checked, t.wrong, t.worst, RefName(row.ref), t.all.metal, t.all.twin,
                t.all.OverTwin(), t.all.OverLossy(), t.kept.OverTwin(), t.kept.OverLossy());
  }
  return 0;
}
