// Layer description vector, Fourier coefficients of a layer and the work arrays of a 1-D
// solver call.
#include <cmath>
#include <stdexcept>

#include "solve1d_util.h"
#include "solver/CoupledWave1D.h"

using namespace s1d;

TEST(Solve1DLayout, TwoLayersOfTwoAndThreeBlocks) {
  const std::vector<Layer1D> layers = {
      Layer1D{0.25, {Block1D{0.4, 2.0, -0.1}, Block1D{1.0, 1.0, 0.0}}},
      Layer1D{0.5, {Block1D{0.2, 3.0, 0.0}, Block1D{0.7, 4.0, -1.0}, Block1D{1.0, 5.0, 0.0}}}};
  // Places are counted from 1, so the used size is also the last index: 2 * 3 head values, then 1
  // + 3 * 2 and 1 + 3 * 3 for the block sections, 6 + 7 + 10 = 23.
  EXPECT_EQ(LayerVectorUsedSize(layers), 23u);
  const std::vector<double> v = BuildLayerVector(layers);
  // Head: thickness, block count less one, 0.
  EXPECT_EQ(v[1], 0.25);
  EXPECT_EQ(v[2], 1.0);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_EQ(v[4], 0.5);
  EXPECT_EQ(v[5], 2.0);
  EXPECT_EQ(v[6], 0.0);
  // Layer 1: leading place 7, blocks 8..13; layer 2: leading place 14, blocks 15..23.
  EXPECT_EQ(v[7], 0.0);
  const double layer1[] = {0.4, 2.0, -0.1, 1.0, 1.0, 0.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[8 + i], layer1[i]) << i;
  EXPECT_EQ(v[14], 0.0);
  const double layer2[] = {0.2, 3.0, 0.0, 0.7, 4.0, -1.0, 1.0, 5.0, 0.0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v[15 + i], layer2[i]) << i;
}

TEST(Solve1DLayout, SizesFollowTheRunDriversRule) {
  const Layer1D one{0.1, {Block1D{1.0, 1.0, 0.0}}};
  const Layer1D three{0.1,
                      {Block1D{0.2, 1.0, 0.0}, Block1D{0.5, 1.0, 0.0}, Block1D{1.0, 1.0, 0.0}}};
  // One block and three blocks give 2 * 3 + (1 + 3) + (1 + 9) = 20. The allocation is a separate,
  // larger figure, and it stays at 16 even when the stack is empty and nothing is used.
  EXPECT_EQ(LayerVectorUsedSize({one, three}), 20u);
  EXPECT_EQ(LayerVectorAllocSize({one, three}), 42u);
  EXPECT_EQ(LayerVectorUsedSize({}), 0u);
  EXPECT_EQ(LayerVectorAllocSize({}), 16u);
  // A layer without blocks: count -1 and a block section of its leading 0 alone.
  const std::vector<double> v = BuildLayerVector({Layer1D{0.3, {}}});
  EXPECT_EQ(v[2], -1.0);
  // Three head values plus the leading 0 make 4, the same rule with zero blocks.
  EXPECT_EQ(LayerVectorUsedSize({Layer1D{0.3, {}}}), 4u);
}

TEST(Solve1DLayout, BlockFromIndexUsesTheAbsorbingConvention) {
  // The permittivity is (n - ik)^2: the real part is 4 - 0.25 = 3.75 and the imaginary part is -2
  // * 2 * 0.5 = -2.
  const Block1D b = BlockFromIndex(0.5, 2.0, 0.5);
  EXPECT_EQ(b.rightEdge, 0.5);
  EXPECT_EQ(b.epsRe, 3.75);
  EXPECT_EQ(b.epsIm, -2.0);  // absorbing material: eps'' < 0
}

TEST(Solve1DLayout, WorkMatrixHoldsTheIntegratorTable) {
  struct Case {
    int a, rows, cols;
  } cases[] = {{1, 12, 7}, {3, 20, 18}, {5, 30, 30}, {41, 246, 246}};
  // The expected rows equal the larger of 4a + 8 and 6a: a = 3 gives 20 against 18, a = 5 gives 28
  // against 30. The last check keeps the lower bound explicit, should the table above be edited.
  for (const Case& c : cases) {
    EXPECT_EQ(WorkMatRows(c.a), c.rows) << c.a;
    EXPECT_EQ(WorkMatCols(c.a), c.cols) << c.a;
    EXPECT_GE(WorkMatRows(c.a), 4 * c.a + 8);
  }
}

TEST(Solve1DLayout, WorkspaceRefusesLargerOrderCounts) {
  Workspace1D<double> ws(2);
  EXPECT_EQ(ws.MaxOrder(), 2);
  const std::vector<double> v = BuildLayerVector({});
  // Order 3 exceeds the capacity of 2 fixed at construction, so the call must throw instead of
  // running past its work arrays.
  EXPECT_THROW(ws.Solve(3, 0, v.data(), 0, "", 0, 0, 0, 0, 0, 1, 1, 1.5, 0, 1, 1e-8, 0.7),
               std::invalid_argument);
  EXPECT_THROW(Workspace1D<double>(-1), std::invalid_argument);
}

// Coefficient k holds the order a - k; a lamellar layer has the closed form
// eps^(m) = (eps1 - eps2) (e^{i 2 pi m f} - 1) / (i 2 pi m) for m != 0.
TEST(Solve1DLayout, FourierCoefficientsOfALamellarLayer) {
  const int a = 5;
  const double f = 0.3;
  const std::complex<double> e1(2.25, -0.5), e2(1.0, 0.0);
  const std::vector<double> v = BuildLayerVector(
      {Layer1D{0.1, {Block1D{f, e1.real(), e1.imag()}, Block1D{1.0, e2.real(), e2.imag()}}}});
  // Indices 1 to 2a - 1 are used and element 0 is left over, hence 2a elements; for a = 5 the
  // orders run from 4 at k = 1 to -4 at k = 9.
  std::vector<complex> eps(2 * a), rec(2 * a);
  // With a single layer the head fills v[1] to v[3], so v + 4 points at the leading 0 of the block
  // section, and v[2] is the block count less one.
  LayerFourierCoefficients<double>(a, v.data() + 4, v[2], eps.data(), rec.data());
  for (int k = 1; k <= 2 * a - 1; ++k) {
    const int m = a - k;
    std::complex<double> ref, refRec;
    if (m == 0) {
      // The closed form divides by m, so order 0 needs its own branch: the mean over the period,
      // weighted by the widths f and 1 - f.
      ref = f * e1 + (1 - f) * e2;
      refRec = f / e1 + (1 - f) / e2;
    } else {
      const double w = 2 * M_PI * m;
      const std::complex<double> g =
          (std::exp(std::complex<double>(0, w * f)) - 1.0) / std::complex<double>(0, w);
      ref = (e1 - e2) * g;
      refRec = (1.0 / e1 - 1.0 / e2) * g;
    }
    EXPECT_NEAR(eps[k].re, ref.real(), 1e-14) << m;
    EXPECT_NEAR(eps[k].im, ref.imag(), 1e-14) << m;
    EXPECT_NEAR(rec[k].re, refRec.real(), 1e-14) << m;
    EXPECT_NEAR(rec[k].im, refRec.imag(), 1e-14) << m;
  }
}

TEST(Solve1DLayout, BlockOfZeroPermittivityAddsNothingToTheReciprocal) {
  const int a = 3;
  const std::vector<double> v =
      BuildLayerVector({Layer1D{0.1, {Block1D{0.5, 0.0, 0.0}, Block1D{1.0, 4.0, 0.0}}}});
  std::vector<complex> eps(2 * a), rec(2 * a);
  LayerFourierCoefficients<double>(a, v.data() + 4, v[2], eps.data(), rec.data());
  EXPECT_DOUBLE_EQ(eps[a].re, 2.0);
  EXPECT_DOUBLE_EQ(rec[a].re, 0.125);  // only the block of eps = 4
  // Checking the mean alone would not do: a division by the zero permittivity could leave an
  // infinity or NaN in any other order.
  for (int k = 1; k <= 2 * a - 1; ++k) {
    EXPECT_TRUE(std::isfinite(rec[k].re) && std::isfinite(rec[k].im)) << k;
  }
}
