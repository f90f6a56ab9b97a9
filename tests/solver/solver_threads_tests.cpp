// The whole solver gives the same table whatever the number of threads of its kernels
// (OpenMP, every shareable loop shared) and of the BLAS library.
#include "KernelTestUtil.h"
#include "crossed_util.h"
#include "solve1d_util.h"

namespace {

// The four rows and the sums of an efficiency table of `orders` columns, as bytes.
template <class R>
std::vector<R> Flatten(R** table, int orders) {
  // Indices start at 1, and column orders + 1 holds the sums, so the vector gets 4 * (orders + 1)
  // values, row after row: 104 for 25 orders.
  std::vector<R> v;
  for (int r = 1; r <= 4; ++r)
    for (int p = 1; p <= orders + 1; ++p) v.push_back(table[r][p]);
  return v;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next case.
template <class R>
void ExpectSameBits(const std::vector<R>& a, const std::vector<R>& b) {
  // Must come first: the loop below indexes b by the size of a.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(SameBits(a[i], b[i])) << i;
}

}  // namespace

TEST(SolverThreads, CrossedResultsDoNotDependOnTheThreadCount) {
  sx::Grating g;
  g.layers = {sx::GridLayer(0.3, 3, 2, [](int i, int j) { return i != j; }, 1.8, 0.01),
              sx::GridLayer(0.2, 2, 2, [](int i, int j) { return i == 0 && j == 1; }, 2.2, 0.0)};
  // M is the number of order columns, (2 * N + 1) squared: 5 * 5 = 25 for N = 2.
  const int N = 2, M = 25;
  WorkspaceCrossed<double> ws(N);
  std::vector<double> one;
  // One thread must run first, since it supplies the reference. Both runs share ws, so the
  // reference is a copy taken before the second solve.
  for (int threads : {1, 4}) {
    Threads th(threads, 0.0);
    sx::Solve<double>(ws, N, g, sx::Incidence{0.7, 15.0, 20.0, 30.0, 5.0});
    if (threads == 1)
      one = Flatten(ws.effTable, M);
    else
      ExpectSameBits(one, Flatten(ws.effTable, M));
  }
}

// TE, TM and conical incidence, and TM in double-double.
TEST(SolverThreads, OneDimensionalResultsDoNotDependOnTheThreadCount) {
  s1d::Grating g;
  // Block edges are fractions of the period: this layer changes material at 0.6, the next at 0.2
  // and 0.7.
  g.layers = {s1d::Lamellar(0.3, 0.6, 1.5, 0.0, 1.0, 0.0),
              Layer1D{0.2,
                      {BlockFromIndex(0.2, 0.2, 4.5), BlockFromIndex(0.7, 2.0, 0.0),
                       BlockFromIndex(1.0, 1.0, 0.0)}}};
  struct Case {
    double phi, alpha;
    int method, N;
  } cases[] = {{0, 0, 0, 6}, {0, 90, 0, 6}, {30, 20, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phi " << c.phi << " alpha " << c.alpha << " method "
                                    << c.method << " N " << c.N);
    // Solve negates theta, so the solver receives -10 degrees.
    const s1d::Incidence in{0.8, 10.0, c.phi, c.alpha, 0.0};
    Workspace1D<double> ws(c.N);
    std::vector<double> one;
    for (int threads : {1, 4}) {
      Threads th(threads, 0.0);
      s1d::Solve<double>(ws, c.N, g, in, c.method);
      if (threads == 1)
        one = Flatten(ws.effTable, 2 * c.N + 1);
      else
        ExpectSameBits(one, Flatten(ws.effTable, 2 * c.N + 1));
    }
    // Only the TM case, alpha 90, goes on to double-double, with 2 * 2 + 1 = 5 columns.
    if (c.alpha != 90.0) continue;
    const int Ndd = 2;
    Workspace1D<dd_real> wd(Ndd);
    std::vector<dd_real> oneDD;
    for (int threads : {1, 4}) {
      Threads th(threads, 0.0);
      s1d::Solve<dd_real>(wd, Ndd, g, in, c.method);
      if (threads == 1)
        oneDD = Flatten(wd.effTable, 2 * Ndd + 1);
      else
        ExpectSameBits(oneDD, Flatten(wd.effTable, 2 * Ndd + 1));
    }
  }
}
