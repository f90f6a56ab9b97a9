// Layers at the edge of what a precision carries (FourierMatrixCheck.h): a point whose
// layer the precision does not carry is solved in the next wider type and rounded back, so
// that 64 bit returns it within 1e-6 of quad-double and double-double within 1e-12; one it
// carries is computed in the precision itself. The field file of a point solved in the
// wider type is written in the caller's type, and a stop request ends the wider solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "crossed_util.h"
#include "solve1d_util.h"
#include "solver/Efficiencies.h"
#include "solver/FourierMatrixCheck.h"
#include "solver/Memory.h"
#include "solver/MessagePump.h"
#include "solver/SolveCodes.h"

using namespace s1d;

namespace {

// Whether the precision must solve the row in a wider type (kYes), must compute it itself
// (kNo: a layer below the limit, near it), or either.
enum class Widen { kNo, kYes, kAny };

struct EdgeRow {
  const char* name;
  std::vector<Layer1D> layers;        // a 1-D grating, or
  std::vector<CrossedLayer> crossed;  // a crossed one
  int N;
  Incidence in;
  double period;
  Widen inDouble, inDoubleDouble;
};

Incidence At(double lambda, double theta, double phi, double alpha) {
  Incidence in;
  in.lambda = lambda, in.theta = theta, in.phi = phi, in.alpha = alpha;
  return in;
}

Layer1D Pair(double thickness, double fill, double re1, double im1, double re2, double im2) {
  return Layer1D{thickness, {Block1D{fill, re1, im1}, Block1D{1.0, re2, im2}}};
}

Layer1D Film(double thickness, double eps) { return Layer1D{thickness, {Block1D{1.0, eps, 0.0}}}; }

CrossedLayer CrossedHalves(double thickness, double a, double b) {
  return sx::EdgeLayer(thickness, {0.5, 1.0}, {1.0},
                       [a, b](int, int j) { return CrossedCell{j == 0 ? a : b, 0.0}; });
}

const Incidence kTM08 = At(0.8, 10.0, 0.0, 90.0);
const Incidence kConical08 = At(0.8, 10.0, 30.0, 45.0);
const Incidence kTM06 = At(0.6328, 10.0, 0.0, 90.0);

std::vector<EdgeRow> EdgeRows() {
  using W = Widen;
  return {
      // Wrong with success in 64 bit before: fills within 1e-8 .. 1e-6 of a root of the
      // truncated determinant, where the estimate of the time was up to 360 times too low,
      // and a thick layer, whose phase multiplies the error.
      {"eps -4 | air | eps -4, fill 1e-8 from a root",
       {Layer1D{0.2, {Block1D{0.04708527973056391, -4.0, 0.0}, Block1D{0.9529147202694361, 1.0, 0.0},
                      Block1D{1.0, -4.0, 0.0}}}},
       {}, 5, kTM08, 1.0, W::kYes, W::kNo},
      {"eps -4 | air, fill 0.259447867028253", {Pair(0.2, 0.259447867028253, -4.0, 0.0, 1.0, 0.0)},
       {}, 5, kTM08, 1.0, W::kYes, W::kNo},
      {"eps -4 - 1e-6 i | air, fill 0.09010876879122",
       {Pair(0.2, 0.09010876879122, -4.0, -1e-6, 1.0, 0.0)}, {}, 5, kTM08, 1.0, W::kYes, W::kNo},
      {"eps -1e-6 | 9, conical", {Pair(0.5, 0.9, -1e-6, 0.0, 9.0, 0.0)}, {}, 3,
       At(1.064, 23.0, 30.0, 45.0), 1.2, W::kYes, W::kNo},
      {"halves 1 | -1.0001, 1000 um", {Pair(1000.0, 0.5, 1.0, 0.0, -1.0001, 0.0)}, {}, 3, kTM06,
       1.0, W::kYes, W::kNo},
      // Near-zero films, whose matrices eps I and I / eps the estimate did not see.
      {"film eps 1e-14, TM", {Film(0.5, 1e-14)}, {}, 3, At(0.8, 0.0, 0.0, 90.0), 1.0, W::kYes,
       W::kNo},
      {"film eps -1e-12, TM", {Film(0.5, -1e-12)}, {}, 10, At(0.8, 0.0, 0.0, 90.0), 1.0, W::kYes,
       W::kNo},
      {"film eps 1e-12, conical", {Film(0.05, 1e-12)}, {}, 3, At(0.8, 40.0, 30.0, 45.0), 1.0,
       W::kYes, W::kNo},
      {"film eps -1e-12 under a lamellar grating",
       {Film(0.5, -1e-12), Pair(0.2, 0.5, 2.25, 0.0, 1.0, 0.0)}, {}, 5, At(0.8, 0.0, 0.0, 90.0),
       1.0, W::kYes, W::kNo},
      {"crossed film eps 1e-12, conical", {}, {sx::EdgeLayer(0.05, {1.0}, {1.0}, [](int, int) {
         return CrossedCell{1e-12, 0.0};
       })},
       1, At(0.8, 40.0, 30.0, 45.0), 1.0, W::kYes, W::kNo},
      // Refused before, although a wider type computes them.
      {"block eps 1e-5 beside 2.25", {Pair(0.2, 0.5, 1e-5, 0.0, 2.25, 0.0)}, {}, 8, kTM08, 1.0,
       W::kYes, W::kNo},
      {"block eps -1e-7 beside 2.25", {Pair(0.2, 0.5, -1e-7, 0.0, 2.25, 0.0)}, {}, 8, kTM08, 1.0,
       W::kYes, W::kAny},
      {"halves 1 | -1.0001, N 15", {Pair(0.3, 0.5, 1.0, 0.0, -1.0001, 0.0)}, {}, 15, kTM06, 1.0,
       W::kYes, W::kNo},
      {"eps -2 | air, fill 1e-9 from a root", {Pair(0.2, 0.686104328320065, -2.0, 0.0, 1.0, 0.0)},
       {}, 3, kTM08, 1.0, W::kYes, W::kNo},
      // Double-double's probe finds its own rounding small enough for these.
      {"block eps 1e-9 beside 2.25, conical", {Pair(0.2, 0.5, 1e-9, 0.0, 2.25, 0.0)}, {}, 10,
       kConical08, 1.0, W::kYes, W::kNo},
      {"halves 1 | -(1 + 1e-9), conical", {Pair(0.3, 0.5, 1.0, 0.0, -(1.0 + 1e-9), 0.0)}, {}, 10,
       At(0.6328, 10.0, 30.0, 45.0), 1.0, W::kYes, W::kNo},
      // The crossed core inverts neither matrix: 64 bit computes this one itself.
      {"crossed checkerboard 1 | -(1 + 1e-12), conical", {},
       {sx::EdgeLayer(0.1, {0.5, 1.0}, {0.5, 1.0},
                      [](int i, int j) {
                        return CrossedCell{(i + j) % 2 == 1 ? 1.0 : -(1.0 + 1e-12), 0.0};
                      })},
       1, kConical08, 1.0, W::kNo, W::kAny},
      // Near the limit: computed in the precision itself, or in the wider type where only
      // the condition squared of one matrix puts the layer beyond it.
      {"eps -4 | air, fill 3e-6 from a root", {Pair(0.2, 0.712560826879858, -4.0, 0.0, 1.0, 0.0)},
       {}, 5, kTM08, 1.0, W::kNo, W::kNo},
      {"eps -2 | air, fill 1e-7 from a root of det A",
       {Pair(0.2, 0.686104427320065, -2.0, 0.0, 1.0, 0.0)}, {}, 3, kTM08, 1.0, W::kYes, W::kNo},
      {"halves 1 | -(1 + 1e-8)", {Pair(0.3, 0.5, 1.0, 0.0, -(1.0 + 1e-8), 0.0)}, {}, 3, kTM06, 1.0,
       W::kYes, W::kNo},
  };
}

void PrintTo(const EdgeRow& row, std::ostream* os) { *os << row.name << ", N " << row.N; }

// The efficiencies of the row's point in the type R and whether it went to a wider type.
template <class R>
struct EdgeResult {
  int rc = 0;
  std::vector<double> eff;  // R and T of every order
  bool widened = false;
};

template <class R>
EdgeResult<R> SolveEdgeRow(const EdgeRow& row) {
  EdgeResult<R> out;
  const long long before = WiderTypeSolveCount();
  std::vector<R> Rr, Tt;
  if (row.crossed.empty()) {
    Workspace1D<R> ws(row.N);
    Grating g;
    g.layers = row.layers;
    g.period = row.period;
    const Result<R> r = Solve(ws, row.N, g, row.in);
    out.rc = r.rc, Rr = r.Rr, Tt = r.Tt;
  } else {
    WorkspaceCrossed<R> ws(row.N);
    const std::vector<double> v = BuildCrossedVector(row.crossed);
    const Incidence& in = row.in;
    out.rc = ws.Solve(row.N, static_cast<int>(row.crossed.size()), v.data(), 0, std::string(), 0,
                      -in.theta, in.phi, in.alpha, in.beta, in.lambda, 1.0, 1.5, 0.0, row.period,
                      row.period, R(1e-8), R(0.7));
    sx::Result<R> r;
    r.Read(ws.effTable, (2 * row.N + 1) * (2 * row.N + 1));
    Rr = r.Rr, Tt = r.Tt;
  }
  for (std::size_t p = 1; p < Rr.size(); ++p) {
    out.eff.push_back(D(Rr[p]));
    out.eff.push_back(D(Tt[p]));
  }
  out.widened = WiderTypeSolveCount() != before;
  return out;
}

template <class R>
void ExpectRight(const EdgeRow& row, const EdgeResult<qd_real>& ref, double tol, Widen widen) {
  SCOPED_TRACE((std::is_same_v<R, double> ? "64 bit" : "double-double"));
  MessageRecorder rec;
  const EdgeResult<R> r = SolveEdgeRow<R>(row);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(rec.Log().empty()) << (rec.Log().empty() ? "" : rec.Log()[0].first);
  ASSERT_EQ(r.eff.size(), ref.eff.size());
  double worst = 0.0;
  for (std::size_t k = 0; k < r.eff.size(); ++k)
    if (!(std::fabs(r.eff[k] - ref.eff[k]) <= worst)) worst = std::fabs(r.eff[k] - ref.eff[k]);
  EXPECT_LE(worst, tol);
  if (widen != Widen::kAny) {
    EXPECT_EQ(r.widened, widen == Widen::kYes)
        << (r.widened ? "solved in a wider type" : "solved in the precision itself");
  }
}

class PrecisionEdge : public ::testing::TestWithParam<EdgeRow> {};

}  // namespace

// Every row is computed by quad-double; 64 bit and double-double return it too, within
// 1e-6 and 1e-12. Before, the first ten rows came back from 64 bit wrong with success
// (1.6e-4 at a fill 1e-8 from a root, 5.4e-3 for the film of eps 1e-14) and the next seven
// were refused as singular in this precision, as was the last (the others are guards of the
// limit: near it, inside and outside).
TEST_P(PrecisionEdge, EveryPrecisionReturnsWhatQuadDoubleComputes) {
  const EdgeRow& row = GetParam();
  const EdgeResult<qd_real> ref = SolveEdgeRow<qd_real>(row);
  ASSERT_EQ(ref.rc, 0);
  ExpectRight<double>(row, ref, 1e-6, row.inDouble);
  ExpectRight<dd_real>(row, ref, 1e-12, row.inDoubleDouble);
}

INSTANTIATE_TEST_SUITE_P(Families, PrecisionEdge, ::testing::ValuesIn(EdgeRows()));

namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The order lines of a field file (after its header, whose time stamp differs).
std::string OrderLines(const std::string& text) {
  const std::size_t at = text.find("\t[");
  return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace

// A 64-bit point solved in double-double writes its field file as 64 bit writes one: the
// same lines as the 64-bit writer gives for the quad-double amplitudes rounded to 64 bit.
TEST(PrecisionEdgeOutput, FieldFileOfAPointSolvedInTheWiderTypeIsTheCallersOwn) {
  MessageRecorder rec;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("precision_edge_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "fields.txt").string();
  const std::string expectedName = (dir / "expected.txt").string();
  const int N = 3, a = 2 * N + 1;
  Grating g;
  g.layers = {Film(0.05, 1e-12)};
  const Incidence in = At(0.8, 40.0, 30.0, 45.0);

  Workspace1D<double> ws(N);
  const long long before = WiderTypeSolveCount();
  ASSERT_EQ(Solve(ws, N, g, in, 0, 1e-10, 0.7, 2, name).rc, 0);
  EXPECT_NE(WiderTypeSolveCount(), before);
  Efficiencies1D<double>(a, ws.amp, ws.kzI, ws.kzIII, ws.effTable, -1, name, -1.0);

  Workspace1D<qd_real> wq(N);
  ASSERT_EQ(Solve(wq, N, g, in).rc, 0);
  std::vector<Complex<double>> amp(8 * a + 1);
  for (int k = 1; k <= 6 * a; ++k) amp[k] = {to_double(wq.amp[k].re), to_double(wq.amp[k].im)};
  Table<double> E(a);
  Efficiencies1D<double>(a, amp.data(), ws.kzI, ws.kzIII, E.m, 2, expectedName, -1.0);
  Efficiencies1D<double>(a, amp.data(), ws.kzI, ws.kzIII, E.m, -1, expectedName, -1.0);

  const std::string lines = OrderLines(ReadAll(name));
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines, OrderLines(ReadAll(expectedName)));
  EXPECT_TRUE(rec.Log().empty());
  std::filesystem::remove_all(dir);
}

namespace {

int g_pumps = 0;
// Sets the stop request at the first drain of the queue inside the wider type's solve.
void StopInWiderSolve() {
  if (SolvingInWiderType() && ++g_pumps == 1) SetSolverStopRequested(true);
}

}  // namespace

// A stop request seen in the wider type's solve ends the point as it ends any: kSolverStopped,
// no message, the table as it was; 1-D and crossed.
TEST(PrecisionEdgeOutput, StopRequestEndsTheWiderSolve) {
  MessageRecorder rec;
  SetMessagePump(&StopInWiderSolve);
  {
    g_pumps = 0;
    SetSolverStopRequested(false);
    const int N = 3;
    Workspace1D<double> ws(N);
    Grating g;
    g.layers = {Film(0.5, 1e-14)};
    Mark(ws.effTable, 2 * N + 2);
    EXPECT_EQ(Solve(ws, N, g, At(0.8, 0.0, 0.0, 90.0)).rc, kSolverStopped);
    EXPECT_TRUE(Marked(ws.effTable, 2 * N + 2));
    EXPECT_GE(g_pumps, 1);
  }
  {
    g_pumps = 0;
    SetSolverStopRequested(false);
    const int N = 1, M = 9;
    WorkspaceCrossed<double> ws(N);
    sx::Grating g;
    g.layers = {CrossedHalves(0.1, 1e-12, 2.25)};
    Mark(ws.effTable, M + 1);
    const std::vector<double> v = BuildCrossedVector(g.layers);
    EXPECT_EQ(ws.Solve(N, 1, v.data(), 0, std::string(), 0, -10.0, 0.0, 90.0, 0.0, 0.8, 1.0, 1.5,
                       0.0, 1.0, 1.0, 1e-8, 0.7),
              kSolverStopped);
    EXPECT_TRUE(Marked(ws.effTable, M + 1));
    EXPECT_GE(g_pumps, 1);
  }
  SetMessagePump(nullptr);
  SetSolverStopRequested(false);
  EXPECT_TRUE(rec.Log().empty());
}

// Where the wider type's arrays do not fit in the memory, the point is refused as singular
// in this precision (a wider type would compute it), naming the layer and the matrix of
// 1/eps (that of eps, eps I, is carried), the table as it was.
TEST(PrecisionEdgeOutput, WiderTypeWithoutMemoryRefusesInThisPrecision) {
  MessageRecorder rec;
  const int N = 3;
  Workspace1D<double> ws(N);
  Grating g;
  g.layers = {Lamellar(0.1, 0.5, 1.5, 0.0, 1.0, 0.0), Film(0.5, 1e-14)};
  const std::int64_t previous = SetAvailableMemoryOverride(1000);
  ExpectRefusedCall([&] { return Solve(ws, N, g, At(0.8, 0.0, 0.0, 90.0)).rc; }, ws.effTable,
                    2 * N + 2,
                    "Layer 2 cannot be computed: the Fourier matrix of its reciprocal "
                    "permittivity is singular in this precision");
  SetAvailableMemoryOverride(previous);
}
