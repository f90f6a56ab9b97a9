// The data of a solver call: layer vector, boundary media and gain flag, copy-back,
// remap, memory estimate and the field checks' rules.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "SweepTestUtil.h"
#include "runs/sweep/CallData1D.h"
#include "kit/text/CText.h"
#include "runs/sweep/RunFields.h"
#include "solver/Complex.h"

using sweeptest::Layer;

namespace {

// Checks how layers and materials become the arrays a solver call takes, and how its result table
// is brought back. The vector tests follow one order: Pass1 returns the total thickness,
// ScaleToDepth may then use that total, and Pass2 takes the material table with two wavelengths
// and reports gain. The vector is read from index 1. The fixture fills the shared g_materials
// before each of its tests and clears the gain setting afterwards, so a test that allows gain does
// not affect the next. The table, memory and field tests use plain values without the fixture.
class CallData : public ::testing::Test {
 protected:
  void SetUp() override { sweeptest::SetUpMaterials(); }
  void TearDown() override { g_materials.m_bAllowGain = 0; }
};

}  // namespace

// The used size is three head entries per layer, plus one leading 0 and three entries per block: 6
// + (1 + 3) + (1 + 9) = 20.
TEST_F(CallData, TwoLayersWithOneAndThreeBlocks) {
  const std::vector<CGratingLayerStructure> layers = {
      Layer(0.25, {1.0}, {2}), Layer(0.5, {0.2, 0.3, 0.5}, {0, 3, 2})};
  sweep::CLayerVector1D v(layers);
  EXPECT_EQ(v.UsedSize(), 20u);
  EXPECT_EQ(v.AllocatedSize(), 42u);
  EXPECT_EQ(v.Pass1(), 0.75);
  EXPECT_FALSE(v.Pass2(g_materials, 1.0, 1.0));
  // A head starts with the thickness and the block count less one. Each block stores its right
  // edge, the running sum of the widths (0.2, 0.5, 1.0), then n*n - k*k and -2*n*k. For (2, 0.5)
  // that is 4 - 0.25 = 3.75 and -2.
  const std::vector<double> expected = {
      0.25, 0, 0, 0.5, 2, 0,                // heads
      0, 1.0, 2.25, 0,                      // layer 0
      0, 0.2, 1, 0, 0.5, 3.75, -2, 1.0, 2.25, 0};  // layer 1: Ones, (2, 0.5), One.5
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(v[i + 1], expected[i]) << i;
  for (std::size_t i = 21; i <= 42; ++i) EXPECT_EQ(v[i], 0.0);
}

TEST_F(CallData, NoLayersAllocatesOnlyTheSpares) {
  sweep::CLayerVector1D v({});
  EXPECT_EQ(v.AllocatedSize(), 16u);
  EXPECT_EQ(v.UsedSize(), 0u);
  EXPECT_EQ(v.Pass1(), 0.0);
  v.ScaleToDepth(2.0, 0.0);
  EXPECT_FALSE(v.Pass2(g_materials, 1.0, 1.0));
}

// With no blocks the count less one is -1, and only the head and the leading 0 remain, so four
// entries are used.
TEST_F(CallData, LayerWithoutBlocks) {
  sweep::CLayerVector1D v({Layer(0.3, {}, {})});
  EXPECT_EQ(v.Pass1(), 0.3);
  v.Pass2(g_materials, 1.0, 1.0);
  EXPECT_EQ(v[2], -1.0);
  EXPECT_EQ(v[4], 0.0);
  EXPECT_EQ(v.UsedSize(), 4u);
}

// Each thickness is multiplied by target / total: 2.0 / 0.4 = 5 turns 0.1 into 0.5 and 0.3 into
// 1.5. Entry 4 is the head of the second layer. Pass2 is not needed, as Pass1 has already stored
// the thicknesses.
TEST_F(CallData, DepthScalingKeepsEachLayersShare) {
  sweep::CLayerVector1D v({Layer(0.1, {1.0}, {2}), Layer(0.3, {1.0}, {2})});
  const double T = v.Pass1();
  v.ScaleToDepth(2.0, T);
  EXPECT_DOUBLE_EQ(v[1], 0.5);
  EXPECT_DOUBLE_EQ(v[4], 1.5);
  // A zero total scales nothing.
  sweep::CLayerVector1D z({Layer(0.0, {1.0}, {2})});
  z.ScaleToDepth(2.0, z.Pass1());
  EXPECT_EQ(z[1], 0.0);
}

TEST_F(CallData, GainFlagComesFromBlocksOnly) {
  g_materials.m_bAllowGain = -1;
  struct Case {
    int block;
    bool gain;
  };
  // Entry 3 absorbs, so its nonzero k must not count as gain. Entry 4 has a negative k and is the
  // one that raises the flag.
  for (const Case c : {Case{2, false}, Case{3, false}, Case{4, true}}) {
    sweep::CLayerVector1D v({Layer(0.1, {1.0}, {c.block})});
    v.Pass1();
    EXPECT_EQ(v.Pass2(g_materials, 1.0, 1.0), c.gain) << c.block;
  }
  // A substrate with k < 0 is passed on but sets no flag.
  const sweep::BoundaryMedia m =
      sweep::EvaluateMedia(g_materials, CRefractiveIndexProp(MODEL_CONSTANT, 0, 1),
                           CRefractiveIndexProp(MODEL_CONSTANT, 4, 1), 1.0, 1.0);
  EXPECT_EQ(m.dSubK, -0.1);
  EXPECT_EQ(m.dSuperN, 1.0);
  // Without the gain setting the constant model reports |k|.
  g_materials.m_bAllowGain = 0;
  // The same entry 4 that raised the flag above must not raise it now, since its k of -0.1 is read
  // as 0.1.
  sweep::CLayerVector1D v({Layer(0.1, {1.0}, {4})});
  v.Pass1();
  EXPECT_FALSE(v.Pass2(g_materials, 1.0, 1.0));
}

TEST_F(CallData, UpdateFlagChoosesTheWavelength) {
  // Aluminium (Drude) disperses: its index depends on the wavelength.
  auto drude = [](int update) {
    CGratingLayerStructure l = Layer(0.1, {1.0}, {0}, update);
    l.m_arModelType = {MODEL_DRUDE};
    return l;
  };
  double n05, k05, n10, k10;
  sweep::EvaluateIndex(g_materials, MODEL_DRUDE, 0, 0.5, n05, k05);
  sweep::EvaluateIndex(g_materials, MODEL_DRUDE, 0, 1.0, n10, k10);
  // If both wavelengths gave the same index, the loop below would pass whichever one Pass2 chose.
  ASSERT_NE(n05, n10);
  for (int update : {0, 1}) {
    sweep::CLayerVector1D v({drude(update)});
    v.Pass1();
    // The first wavelength serves blocks whose update flag is set, the second those whose flag is
    // clear. Entries 6 and 7 are the block's permittivity, after three head entries, the leading 0
    // and the edge.
    v.Pass2(g_materials, 0.5, 1.0);
    const double n = update ? n05 : n10, k = update ? k05 : k10;
    EXPECT_DOUBLE_EQ(v[6], n * n - k * k) << update;
    EXPECT_DOUBLE_EQ(v[7], -2 * n * k) << update;
  }
  const sweep::BoundaryMedia m = sweep::EvaluateMedia(
      g_materials, CRefractiveIndexProp(MODEL_DRUDE, 0, 0), CRefractiveIndexProp(MODEL_DRUDE, 0, 1),
      0.5, 1.0);
  EXPECT_EQ(m.dSuperN, n10);
  EXPECT_EQ(m.dSubN, n05);
  EXPECT_EQ(m.dSubK, k05);
}

TEST_F(CallData, NegativeEntryReadsAsVacuum) {
  double n = 0, k = 0;
  sweep::EvaluateIndex(g_materials, MODEL_CONSTANT, -1, 1.0, n, k);
  EXPECT_EQ(n, 1.0);
  EXPECT_EQ(k, 0.0);
}

// The limit itself is cut to 0 for both signs, and a magnitude above it passes unchanged.
TEST(CopyBack, ThresholdAt1em16) {
  EXPECT_EQ(sweep::CopyBackValue(1e-16), 0.0);
  EXPECT_EQ(sweep::CopyBackValue(-1e-16), 0.0);
  EXPECT_EQ(sweep::CopyBackValue(2e-16), 2e-16);
  EXPECT_EQ(sweep::CopyBackValue(-2e-16), -2e-16);
  EXPECT_EQ(sweep::CopyBackValue(0.5), 0.5);

  // A double-double table: the leading doubles of columns 1..N+1, whatever m was.
  std::vector<dd_real> storage(5 * 5);
  std::vector<dd_real*> rows(5);
  for (int r = 0; r < 5; ++r) rows[size_t(r)] = storage.data() + r * 5;
  // The low part 1e-20 is dropped: the table keeps the leading double, exactly 0.25.
  rows[1][1] = dd_real(0.25, 1e-20);
  rows[1][2] = dd_real(1e-16);
  rows[2][3] = dd_real(-2e-16);
  rows[4][4] = dd_real(45.0);
  sweep::CEffTable eff(4);
  eff[3][2] = 9;  // overwritten by the copy
  sweep::CopyBack(rows.data(), eff, 4);
  EXPECT_EQ(eff[1][1], 0.25);
  EXPECT_EQ(eff[1][2], 0.0);
  EXPECT_EQ(eff[2][3], -2e-16);
  EXPECT_EQ(eff[4][4], 45.0);
  EXPECT_EQ(eff[3][2], 0.0);
}

// Orders move right by M - m = 2 columns, so 1..3 become 3..5, and the sums go from column 2m+2 =
// 4 to 2M+2 = 8. Source and target overlap: writing 101 into column 3 before 103 is read from it
// would lose 103. The columns left over must read 0, not their old figures.
TEST(Remap, SmallerOrderSetMovesIntoItsColumns) {
  sweep::CEffTable eff(8);  // M = 3, N = 7
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 8; ++c) eff[r][c] = 100 * r + c;
  sweep::RemapOrders(eff, 1, 3);  // m = 1: three orders and the sums in column 4
  const std::vector<double> row1 = {0, 0, 101, 102, 103, 0, 0, 104};
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(eff[1][c], row1[size_t(c - 1)]) << c;
  EXPECT_EQ(eff[4][3], 401);
  EXPECT_EQ(eff[4][8], 404);
}

TEST(MemoryEstimate, Figures) {
  // The estimate is linear in the precision: 8224 + 219120 * (precision + 1) for five orders,
  // which gives 227344, 446464 and 665584.
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(5, 0)), "227344");
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(5, 1)), "446464");
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(5, 2)), "665584");
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(0, 0)), "10544");
  // The largest order count an int holds does not overflow.
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(2147483647, 0)),
            "32466269557015707657424");
  EXPECT_EQ(sweep::FormatBytes(sweep::RequiredMemoryEstimate(2147483647, 2)),
            "97398808671047122955824");
  // The real sizes grow with the precision; quad-double needs more than the estimate.
  EXPECT_LT(sweep::WorkArrayBytes(10, 0), sweep::WorkArrayBytes(10, 1));
  EXPECT_LT(sweep::WorkArrayBytes(10, 1), sweep::WorkArrayBytes(10, 2));
  // The estimate counts quad-double as three steps of the double figure, while such a number holds
  // four doubles.
  EXPECT_GT(sweep::WorkArrayBytes(10, 2), sweep::RequiredMemoryEstimate(10, 2));
  EXPECT_GT(sweep::TotalPhysicalMemory(), 0);
  EXPECT_GT(sweep::AvailablePhysicalMemory(), 0);
}

TEST(RunFieldRules, ParseAndControlParameters) {
  // Blanks and tabs around the word are ignored, and a leading plus or a missing digit before the
  // point is accepted.
  for (const auto& [text, value] : {std::pair(" 1.5\t", 1.5), std::pair("  2.5 ", 2.5), std::pair("-1e3", -1e3),
                                     std::pair("0", 0.0), std::pair("+.5", 0.5)})
    EXPECT_EQ(sweep::ParseDoubleField(text), value) << text;
  // One whole decimal word, finite: what strtod would also read is no number.
  for (const char* bad : {"", "abc", "-0", ".0", "1.5x", "inf", "nan", "1e999", "1e400", "-1e400", "0x10",
                          "0x1p-3", "1,5", "0.8um", "0.8 um"})
    EXPECT_FALSE(sweep::ParseDoubleField(bad)) << bad;
  EXPECT_EQ(sweep::ParseIntField(" -12 "), -12);
  EXPECT_EQ(sweep::ParseIntField("0"), 0);
  for (const char* bad : {"", "1.5", "x", "-0", "99999999999"})
    EXPECT_FALSE(sweep::ParseIntField(bad)) << bad;
  // What may still become an int as typing goes on, and what may not.
  for (const char* start : {"", " ", "-", "+", "-0", " -00", "12", "-3 "})
    EXPECT_TRUE(sweep::MayBecomeIntField(start)) << start;
  // A text is given up once no further typing can make it an int: a blank after a lone sign, or a
  // value already past the int range. "-0" is refused as a finished field but allowed while
  // typing, since digits may follow.
  for (const char* never : {"1.", "4x", "x", "1e", "- ", "99999999999", "--"})
    EXPECT_FALSE(sweep::MayBecomeIntField(never)) << never;

  struct Case {
    const char* text;
    bool thickness;
    const char* message;  // nullptr: accepted
  };
  // Both ends of a range are accepted. A thickness of 0 lies within 0 to 10 and so gets the
  // message of the separate > 0 rule, while an error of 0 is simply below its range.
  const Case cases[] = {
      {"0.7", true, nullptr},
      {"10", true, nullptr},
      {"12", true, "Enter a number between 0 and 10."},
      {"0", true, "Max Thickness must be > 0."},
      {"x", true, "Enter a number."},
      {"1e-15", false, nullptr},
      {"1e-16", false, "Enter a number between 9.9999e-16 and 0.10001."},
      {"0", false, "Enter a number between 9.9999e-16 and 0.10001."},
      {"0.10001", false, nullptr},
  };
  for (const Case& c : cases) {
    // The start value -1 shows that a refused text leaves the caller's value untouched.
    double value = -1;
    const auto m = c.thickness ? sweep::CheckMaxThickness(c.text, value)
                               : sweep::CheckRelError(c.text, value);
    if (c.message) {
      ASSERT_TRUE(m) << c.text;
      EXPECT_EQ(*m, c.message);
      EXPECT_EQ(value, -1);
    } else {
      EXPECT_FALSE(m) << c.text;
      EXPECT_EQ(value, kit::AtoF(c.text));
    }
  }
}
