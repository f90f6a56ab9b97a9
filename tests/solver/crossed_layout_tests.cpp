// The crossed layer description vector, its builder from the document's records, the
// order columns, the Fourier coefficients of a layer and the work arrays.
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

#include "crossed_util.h"
#include "solver/Alloc.h"

namespace {

// A record of the document's layout (see CallLayoutCrossed.h): cells (i, j) of material
// model type 1, entry 10 i + j.
std::vector<double> Record(double thickness, const std::vector<double>& yFractions,
                           const std::vector<double>& xFractions, int spare = 0) {
  const int nY = static_cast<int>(yFractions.size()) - 1;
  const int nX = static_cast<int>(xFractions.size()) - 1;
  std::vector<double> r;
  r.push_back(0.0);  // length, set below
  r.push_back(thickness);
  r.push_back(nY);
  r.push_back(0.0);
  for (double y : yFractions) r.push_back(y);
  r.push_back(nX);
  r.push_back(0.0);
  for (double x : xFractions) r.push_back(x);
  for (int i = 0; i <= nY; ++i) {
    for (int j = 0; j <= nX; ++j) {
      r.push_back(1.0);
      r.push_back(10.0 * i + j);
    }
  }
  for (int s = 0; s < spare; ++s) r.push_back(0.0);
  r[0] = static_cast<double>(r.size());
  return r;
}

// Element 0, the records, a tail of zeros.
std::vector<double> Records(const std::vector<std::vector<double>>& recs) {
  std::vector<double> a{0.0};
  for (const auto& r : recs) a.insert(a.end(), r.begin(), r.end());
  a.insert(a.end(), 19, 0.0);
  return a;
}

// Index n = 1 + 0.5 i + 0.25 j and k = 0.1 j for the cell of entry 10 i + j.
void TestIndex(int type, int entry, double& n, double& k) {
  ASSERT_EQ(type, 1);
  n = 1.0 + 0.5 * (entry / 10) + 0.25 * (entry % 10);
  k = 0.1 * (entry % 10);
}

}  // namespace

TEST(CrossedLayout, CellFromIndexUsesTheRunDriversConvention) {
  const CrossedCell c = CellFromIndex(2.0, 0.5);
  EXPECT_EQ(c.epsRe, 3.75);
  EXPECT_EQ(c.epsIm, -2.0);
}

// A record with nX = 2 and nY = 1 (nX != nY): head thickness, nX, nY; one group per Y
// interval headed by its Y fraction, then per X interval the X fraction and the cell.
TEST(CrossedLayout, RecordBecomesTheVectorRowByYInterval) {
  const auto a = Records({Record(0.3, {0.4, 1.0}, {0.2, 0.7, 1.0})});
  const auto layers = CrossedLayersFromRecords(a, 1, TestIndex);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].Nx(), 2);
  EXPECT_EQ(layers[0].Ny(), 1);
  const std::vector<double> v = BuildCrossedVector(layers);
  ASSERT_EQ(v.size(), 1u + 3 + 2 * (3 * 2 + 4));  // 3 + (nY + 1)(3 nX + 4)
  auto eps = [](int i, int j) {
    double n, k;
    TestIndex(1, 10 * i + j, n, k);
    return CellFromIndex(n, k);
  };
  std::vector<double> expect = {0.0, 0.3, 2.0, 1.0};
  for (int i = 0; i <= 1; ++i) {
    expect.push_back(i == 0 ? 0.4 : 1.0);
    const double x[] = {0.2, 0.7, 1.0};
    for (int j = 0; j <= 2; ++j) {
      expect.push_back(x[j]);
      expect.push_back(eps(i, j).epsRe);
      expect.push_back(eps(i, j).epsIm);
    }
  }
  EXPECT_EQ(v, expect);
}

TEST(CrossedLayout, VectorOfSeveralLayersHasTheRunDriversSize) {
  const std::vector<CrossedLayer> layers = {
      UniformCrossedLayer(0.1, 1.5),
      sx::GridLayer(0.2, 3, 2, [](int, int) { return true; }, 2.0, 0.0),
      sx::GridLayer(0.3, 1, 4, [](int, int) { return true; }, 2.0, 0.0)};
  EXPECT_EQ(CrossedVectorSize(layers), 9u + 1 * 4 + 2 * 10 + 4 * 4);
  const auto v = BuildCrossedVector(layers);
  // Heads, then the first place of layer 2's list is its first Y fraction.
  EXPECT_EQ(v[4], 0.2);
  EXPECT_EQ(v[5], 2.0);
  EXPECT_EQ(v[6], 1.0);
  EXPECT_EQ(v[9], 4.0 - 1.0);
  EXPECT_EQ(v[10], 1.0);         // layer 1: its one Y fraction
  EXPECT_EQ(v[14], 0.5);         // layer 2: first Y fraction
  EXPECT_EQ(v[15], 1.0 / 3.0);   // ... first X fraction
  EXPECT_EQ(v[14 + 10], 1.0);    // ... second Y fraction
  EXPECT_EQ(v[14 + 20], 0.25);   // layer 3: first Y fraction

  CrossedLayer bad = UniformCrossedLayer(0.1, 1.5);
  bad.cells.push_back(CellFromIndex(1.0, 0.0));
  EXPECT_THROW(BuildCrossedVector({bad}), std::invalid_argument);
  bad.xEdges.clear();
  EXPECT_THROW(BuildCrossedVector({bad}), std::invalid_argument);
}

TEST(CrossedLayout, RecordWalkStepsByTheStoredLength) {
  // The second record has a spare element; the third follows it.
  const auto r1 = Record(0.1, {1.0}, {0.5, 1.0});
  const auto r2 = Record(0.2, {0.3, 1.0}, {1.0}, 1);
  const auto r3 = Record(0.3, {1.0}, {1.0});
  const auto a = Records({r1, r2, r3});
  EXPECT_EQ(CrossedRecordStart(a, 0), 1u);
  EXPECT_EQ(CrossedRecordStart(a, 1), 1u);
  EXPECT_EQ(CrossedRecordStart(a, 2), 1u + r1.size());
  EXPECT_EQ(CrossedRecordStart(a, 3), 1u + r1.size() + r2.size());
  const auto layers = CrossedLayersFromRecords(a, 3, TestIndex);
  EXPECT_EQ(layers[1].thickness, 0.2);
  EXPECT_EQ(layers[1].yEdges, (std::vector<double>{0.3, 1.0}));
  EXPECT_EQ(layers[2].thickness, 0.3);
  // Cell (1, 0) of record 2: entry 10.
  EXPECT_EQ(layers[1].Cell(1, 0).epsRe, CellFromIndex(1.5, 0.0).epsRe);
}

// Malformed records (a file is outside input): a clear error, no huge allocation.
TEST(CrossedLayout, MalformedRecordsAreRefused) {
  auto a = Records({Record(0.1, {0.5, 1.0}, {1.0})});
  const std::size_t s = 1;
  struct Case {
    const char* name;
    std::size_t place;
    double value;
  };
  const Case cases[] = {
      {"negative Y count", s + 2, -1.0},
      {"Y count past the end", s + 2, 1e6},
      {"huge Y count", s + 2, 1e12},
      {"NaN Y count", s + 2, std::numeric_limits<double>::quiet_NaN()},
      {"X count past the end", s + 1 + 5, 3e5},
      {"negative X count", s + 1 + 5, -4.0},
  };
  for (const Case& c : cases) {
    auto b = a;
    b[c.place] = c.value;
    EXPECT_THROW(CrossedLayerFromRecord(b, s, TestIndex), std::out_of_range) << c.name;
  }
  // A walk beyond the array, and a truncated array.
  auto longer = a;
  longer[1] = 1e9;
  EXPECT_THROW(CrossedRecordStart(longer, 2), std::out_of_range);
  a.resize(12);
  EXPECT_THROW(CrossedLayersFromRecords(a, 1, TestIndex), std::out_of_range);
}

TEST(CrossedLayout, OrderColumns) {
  // N = 2: line (X, Y) of the field file belongs to column (N + 1 - X) + (N - Y)(2N + 1).
  EXPECT_EQ(CrossedOrderColumn(2, 2, 2), 1);
  EXPECT_EQ(CrossedOrderColumn(2, -2, 2), 5);
  EXPECT_EQ(CrossedOrderColumn(2, 2, 1), 6);
  EXPECT_EQ(CrossedOrderColumn(2, 0, 0), 13);
  EXPECT_EQ(CrossedOrderColumn(2, -2, -2), 25);
  EXPECT_EQ(CrossedOrderColumn(0, 0, 0), 1);
  EXPECT_EQ(CrossedOrderColumn(2, 3, 0), -1);
  EXPECT_EQ(CrossedOrderColumn(2, 0, -3), -1);
}

// Fourier coefficients against the closed form: a rectangle of eps1 (x from a to b, y
// from c to d) in eps0, coefficient of (mx, my) = integral of eps e^(i 2 pi (mx x + my y)).
TEST(CrossedLayout, FourierCoefficientsOfARectangle) {
  using cd = std::complex<double>;
  const double xa = 0.2, xb = 0.7, yc = 0.1, yd = 0.45;
  const cd e0(1.0, 0.0), e1(4.0, -0.4);
  const CrossedLayer l =
      sx::EdgeLayer(0.1, {xa, xb, 1.0}, {yc, yd, 1.0}, [&](int i, int j) {
        return (i == 1 && j == 1) ? CrossedCell{e1.real(), e1.imag()} : CrossedCell{e0.real(), e0.imag()};
      });
  const auto v = BuildCrossedVector({l});
  const int nx = 3, ny = 5;  // unequal counts: the place formula must use both
  const int ns = 2 * nx - 1, nt = 2 * ny - 1;
  std::vector<Complex<double>> eps(ns * nt + 2), rec(ns * nt + 2);
  CrossedFourierCoefficients<double>(nx, ny, v.data() + 3, v[2], v[3], eps.data(), rec.data());
  auto g = [](int m, double t0, double t1) -> cd {
    if (m == 0) return t1 - t0;
    const double w = 2.0 * M_PI * m;
    return (std::exp(cd(0, w * t1)) - std::exp(cd(0, w * t0))) / cd(0, w);
  };
  for (int s = 1; s <= ns; ++s) {
    for (int t = 1; t <= nt; ++t) {
      const int mx = nx - s, my = ny - t;
      const cd box = g(mx, xa, xb) * g(my, yc, yd);
      const cd all = g(mx, 0.0, 1.0) * g(my, 0.0, 1.0);
      const cd ee = e0 * all + (e1 - e0) * box;
      const cd rr = all / e0 + (1.0 / e1 - 1.0 / e0) * box;
      const int k = s + (t - 1) * ns;
      EXPECT_NEAR(eps[k].re, ee.real(), 1e-14) << mx << "," << my;
      EXPECT_NEAR(eps[k].im, ee.imag(), 1e-14) << mx << "," << my;
      EXPECT_NEAR(rec[k].re, rr.real(), 1e-14) << mx << "," << my;
      EXPECT_NEAR(rec[k].im, rr.imag(), 1e-14) << mx << "," << my;
    }
  }
  // The mean sits at (s, t) = (nx, ny).
  const double area = (xb - xa) * (yd - yc);
  EXPECT_NEAR(eps[nx + (ny - 1) * ns].re, 1.0 + 3.0 * area, 1e-15);
}

// A cell of permittivity 0 adds nothing to the reciprocal coefficients (and nothing that
// is not a number anywhere); a layer without cells has all coefficients 0.
TEST(CrossedLayout, ZeroPermittivityAndEmptyLayers) {
  const CrossedLayer l = sx::EdgeLayer(0.1, {0.5, 1.0}, {1.0}, [](int, int j) {
    return j == 0 ? CrossedCell{0.0, 0.0} : CrossedCell{2.0, 0.0};
  });
  const auto v = BuildCrossedVector({l});
  std::vector<Complex<double>> eps(10), rec(10);
  CrossedFourierCoefficients<double>(2, 1, v.data() + 3, v[2], v[3], eps.data(), rec.data());
  EXPECT_DOUBLE_EQ(rec[2].re, 0.25);  // only the half of 1/eps = 0.5
  EXPECT_DOUBLE_EQ(eps[2].re, 1.0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(std::isfinite(rec[k].re) && std::isfinite(rec[k].im));
  }
  // Negative counts: no cells.
  std::vector<double> w = v;
  w[2] = -1.0;
  CrossedFourierCoefficients<double>(2, 1, w.data() + 3, w[2], w[3], eps.data(), rec.data());
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(eps[k].re, 0.0);
    EXPECT_EQ(rec[k].im, 0.0);
  }
}

TEST(CrossedLayout, WorkspaceSizesAndLimits) {
  EXPECT_THROW(WorkspaceCrossed<double>(-1), std::invalid_argument);
  EXPECT_THROW(WorkspaceCrossed<double>(kCrossedMaxOrder + 1), std::invalid_argument);
  WorkspaceCrossed<double> ws(1);
  EXPECT_THROW(ws.Solve(2, 0, nullptr, 0, "", 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1e-8, 0.7),
               std::invalid_argument);
  // N = 5: workMat alone holds 726 x 726 complex values.
  EXPECT_GT(WorkspaceCrossed<double>::Bytes(5), 726.0 * 726.0 * 16.0);
  EXPECT_DOUBLE_EQ(WorkspaceCrossed<dd_real>::Bytes(5), 2.0 * WorkspaceCrossed<double>::Bytes(5));
  // An order count whose arrays cannot be had raises the allocator's error and leaves
  // nothing behind.
  const std::size_t old = SetAllocationLimit(1 << 20);
  EXPECT_THROW(WorkspaceCrossed<double>(4), SolverError);
  SetAllocationLimit(old);
}

// A negative order count computes nothing; N = 0 is one order with the incident terms at
// the places 1, 2, 7 and 8.
TEST(CrossedLayout, OrderCountEdgeCases) {
  WorkspaceCrossed<double> ws(1);
  ws.effTable[1][1] = 0.5;
  EXPECT_EQ(SolveCrossedGrating<double>(-1, 0, nullptr, ws.effTable, ws.sysMat, ws.qVec,
                                        ws.modeMat, ws.amp, ws.kzIII, ws.kzI, ws.stackMat,
                                        ws.layerMat, ws.workMat, ws.workVec, ws.epsCoef,
                                        ws.recipCoef, ws.pivotVec, ws.rowScaleVec, ws.kx, ws.ky,
                                        0, "", 0, 10, 0, 0, 0, 1, 1, 1.5, 0, 1, 1, 1e-8, 0.7),
            kSolveCrossedBadOrder);
  EXPECT_EQ(ws.effTable[1][1], 0.5);

  sx::Grating g;
  g.layers = {sx::GridLayer(0.2, 2, 2, [](int i, int j) { return i == j; }, 1.7, 0.0)};
  g.nSub = 1.5;
  const auto r = sx::Solve<double>(ws, 0, g, sx::Incidence{0.8, 20.0, 10.0, 30.0, 0.0});
  EXPECT_NEAR(r.sumR + r.sumT, 1.0, 1e-14);
  EXPECT_EQ(r.Rr.size(), 2u);
}
