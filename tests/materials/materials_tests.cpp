// Index models and the materials database.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>

#include "materials/Materials.h"

namespace {

// Checks how GetIndex turns a wavelength, an entry number and a model number into n and k, which
// it leaves in m_dN and m_dK for the caller to read. The tests fill the model lists through
// AddDefaults or by pushing entries directly, and an entry's number is its position in its list.
// m_bAllowGain is state on the database that affects k, so it has to be set before the call. The
// later tests cover bad model and entry numbers, names, lookup by name and the refilling of
// emptied lists.
CMaterials Defaults() {
  CMaterials db;
  db.AddDefaults();
  return db;
}

// One GetIndex call with its expected result. The model comes before the entry here, while
// GetIndex takes the entry first, so the two are easy to swap. The tolerance is absolute, and 0
// demands an exact match.
struct IndexCase {
  const char* what;
  int nModel;
  int nEntry;
  double dLambda;
  int bAllowGain;
  double n;
  double k;
  double tol;
};

// Expected values are the catalogue values of the glasses (BK7 nd = 1.5168, fused
// silica nd = 1.4585) or were worked out separately from the textbook forms of the
// models (for example n^2 = 1 + sum B L^2 / (L^2 - C) for fused silica).
const IndexCase kDefaultCases[] = {
    {"BK7 at the d line", MODEL_SCHOTT, 0, 0.5876, 0, 1.5168, 0.0, 1e-4},
    {"BK7 at the d line (exact)", MODEL_SCHOTT, 0, 0.5876, 0, 1.5167955483431825, 0.0, 1e-13},
    {"BK7 at 1 um", MODEL_SCHOTT, 0, 1.0, 0, 1.507506333933294, 0.0, 1e-13},
    {"BK7 at 0.4 um", MODEL_SCHOTT, 0, 0.4, 0, 1.5308127217098537, 0.0, 1e-13},
    {"fused silica at the d line", MODEL_SELLMEIER, 0, 0.5876, 0, 1.4585, 0.0, 1e-4},
    {"fused silica at 1 um", MODEL_SELLMEIER, 0, 1.0, 0, 1.4504174523792048, 0.0, 1e-13},
    {"fused silica at 0.4 um", MODEL_SELLMEIER, 0, 0.4, 0, 1.4701162031899229, 0.0, 1e-13},
    {"fused silica at 1.5 um", MODEL_SELLMEIER, 0, 1.5, 0, 1.444617700475224, 0.0, 1e-13},
    {"MgO at 1 um", MODEL_HERZBERGER, 0, 1.0, 0, 1.7227032241881481, 0.0, 1e-13},
    {"MgO at 2 um", MODEL_HERZBERGER, 0, 2.0, 0, 1.7089084458545014, 0.0, 1e-13},
    {"MgO at 3 um", MODEL_HERZBERGER, 0, 3.0, 0, 1.6920003996144986, 0.0, 1e-13},
    {"aluminium at 0.5 um", MODEL_DRUDE, 0, 0.5, 0, 0.09617835268654593, 5.947666726989119, 1e-12},
    {"aluminium at 1 um", MODEL_DRUDE, 0, 1.0, 0, 0.3839611221135799, 11.88137639650867, 1e-12},
    {"aluminium at 10 um", MODEL_DRUDE, 0, 10.0, 0, 30.880076993656242, 104.57481922485114, 1e-11},
    {"aluminium: gain switch has no effect", MODEL_DRUDE, 0, 2.0, 1, 1.5239545293468237,
     23.652356362277345, 1e-11},
    {"type1 at 0.5 um", MODEL_POLYNOMIAL, 0, 0.5, 0, 1.6, 0.03875, 1e-14},
    {"type1 at 1 um", MODEL_POLYNOMIAL, 0, 1.0, 0, 1.7, 0.105, 1e-14},
    {"type1 at 1 um with gain", MODEL_POLYNOMIAL, 0, 1.0, 1, 1.7, -0.105, 1e-14},
    {"type1 at 2 um", MODEL_POLYNOMIAL, 0, 2.0, 0, 1.9, 0.62, 1e-14},
    {"type1 at 2 um with gain", MODEL_POLYNOMIAL, 0, 2.0, 1, 1.9, -0.62, 1e-14},
    {"constant table at 0.1 um", MODEL_TABLE, 0, 0.1, 0, 1.0, 0.0, 0.0},
    {"constant table at 1.7 um", MODEL_TABLE, 0, 1.7, 0, 1.0, 0.0, 0.0},
    {"constant table at 9 um", MODEL_TABLE, 0, 9.0, 0, 1.0, 0.0, 0.0},
    {"Ones", MODEL_CONSTANT, 0, 0.6, 0, 1.0, 0.0, 0.0},
    {"One.25", MODEL_CONSTANT, 1, 0.6, 0, 1.25, 0.0, 0.0},
    {"One.5", MODEL_CONSTANT, 2, 0.6, 0, 1.5, 0.0, 0.0},
};

TEST(Materials, DefaultEntriesEvaluate) {
  CMaterials db = Defaults();
  for (const IndexCase& c : kDefaultCases) {
    SCOPED_TRACE(c.what);
    // The database is shared by all rows, so the switch is set every time; otherwise a row with
    // gain would carry over into the next one.
    db.m_bAllowGain = c.bAllowGain;
    db.GetIndex(c.dLambda, c.nEntry, c.nModel);
    EXPECT_NEAR(db.m_dN, c.n, c.tol);
    EXPECT_NEAR(db.m_dK, c.k, c.tol);
  }
}

// Rebuilds the expected value from -wp^2 / (nu (nu + i g)), with no leading 1. The real part of
// that is negative and the imaginary part positive, so the principal root has both n and k
// positive.
TEST(Materials, DrudeIsThePrincipalRootOfTheFreeElectronPermittivity) {
  CMaterials db;
  db.m_arDrude.push_back({"gold-like", 216.0, 72800.0});
  for (double L : {0.3, 0.633, 1.55, 4.0, 20.0}) {
    // Micrometres to wavenumbers per centimetre, the unit of the two Drude parameters: 4 um gives
    // 2500.
    const double nu = 1e4 / L;
    const std::complex<double> eps = -72800.0 * 72800.0 / (nu * std::complex<double>(nu, 216.0));
    const std::complex<double> m = std::sqrt(eps);
    db.GetIndex(L, 0, MODEL_DRUDE);
    // The tolerance grows with the size of the index, which is about 5 times larger at 20 um than
    // at 4 um.
    EXPECT_NEAR(db.m_dN, m.real(), 1e-12 * std::abs(m)) << L;
    EXPECT_NEAR(db.m_dK, m.imag(), 1e-12 * std::abs(m)) << L;
  }
  // With a zero second parameter the permittivity is 0, so n is 0 and not the 1 that a missing
  // entry gives.
  db.m_arDrude.push_back({"no electrons", 100.0, 0.0});
  db.GetIndex(1.0, 1, MODEL_DRUDE);
  EXPECT_EQ(db.m_dN, 0.0);
  EXPECT_EQ(db.m_dK, 0.0);
}

// Rows (0.5, 1.5, -0.1), (1, 2, 0.3), (2, 1, -0.5).
CMaterials TableDb() {
  CMaterials db;
  CTable t;
  t.m_strName = "tab";
  t.AddRow(0.5, 1.5, -0.1);
  t.AddRow(1.0, 2.0, 0.3);
  // The negative n is stored as it is; the cases that reach this row expect its magnitude, 1.0.
  t.AddRow(2.0, -1.0, -0.5);
  db.m_arTable.push_back(t);
  CTable one;
  one.m_strName = "one";
  // A single row is both first and last: wavelengths below it give the stored signs, those above
  // it go through the sign rules.
  one.AddRow(1.0, -1.2, -0.2);
  db.m_arTable.push_back(one);
  CTable none;
  // A table with a name but no rows, expected to give n = 1 and k = 0.
  none.m_strName = "none";
  db.m_arTable.push_back(none);
  return db;
}

TEST(Materials, TableInterpolatesAndClamps) {
  // Past the first row the signs are settled per row, before interpolating. At 0.75 without gain k
  // is (0.1 + 0.3) / 2 = 0.2, where taking the magnitude afterwards would give 0.1; with gain it
  // is (-0.1 + 0.3) / 2 = 0.1. For n the magnitude counts either way: at 1.5 it is (2 + 1) / 2 =
  // 1.5. The entry numbers 0, 1 and 2 follow the push order in TableDb.
  const IndexCase cases[] = {
      // At or below the first row: the first row exactly as stored, gain rule or not.
      {"below the first row", MODEL_TABLE, 0, 0.2, 0, 1.5, -0.1, 0},
      {"at the first row", MODEL_TABLE, 0, 0.5, 0, 1.5, -0.1, 0},
      {"first interval", MODEL_TABLE, 0, 0.75, 0, 1.75, 0.2, 1e-15},
      {"first interval with gain", MODEL_TABLE, 0, 0.75, 1, 1.75, 0.1, 1e-15},
      {"at a later row", MODEL_TABLE, 0, 1.0, 0, 2.0, 0.3, 1e-15},
      {"second interval", MODEL_TABLE, 0, 1.5, 0, 1.5, 0.4, 1e-15},
      {"second interval with gain", MODEL_TABLE, 0, 1.5, 1, 1.5, -0.1, 1e-15},
      {"at the last row", MODEL_TABLE, 0, 2.0, 0, 1.0, 0.5, 1e-15},
      {"beyond the last row", MODEL_TABLE, 0, 7.0, 0, 1.0, 0.5, 0},
      {"beyond the last row with gain", MODEL_TABLE, 0, 7.0, 1, 1.0, -0.5, 0},
      {"single row, below", MODEL_TABLE, 1, 0.3, 0, -1.2, -0.2, 0},
      {"single row, above", MODEL_TABLE, 1, 3.0, 0, 1.2, 0.2, 0},
      {"single row, above with gain", MODEL_TABLE, 1, 3.0, 1, 1.2, -0.2, 0},
      {"no rows", MODEL_TABLE, 2, 1.0, 0, 1.0, 0.0, 0},
  };
  CMaterials db = TableDb();
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    db.m_bAllowGain = c.bAllowGain;
    db.GetIndex(c.dLambda, c.nEntry, c.nModel);
    EXPECT_NEAR(db.m_dN, c.n, c.tol);
    EXPECT_NEAR(db.m_dK, c.k, c.tol);
  }
}

// Without gain k is returned as its magnitude, with gain as stored. Unlike in a table beyond its
// first row, a negative n keeps its sign here.
TEST(Materials, GainRuleOfTheConstantModel) {
  CMaterials db;
  db.m_arConstant.push_back({"gain", -1.3, -0.25});
  db.m_bAllowGain = 0;
  db.GetIndex(0.5, 0, MODEL_CONSTANT);
  EXPECT_EQ(db.m_dN, -1.3);  // n as stored
  EXPECT_EQ(db.m_dK, 0.25);
  // Any code that compares the switch with 1 instead of testing for nonzero would fail on this
  // value.
  db.m_bAllowGain = -1;  // the document toggles between 0 and -1
  db.GetIndex(0.5, 0, MODEL_CONSTANT);
  EXPECT_EQ(db.m_dN, -1.3);
  EXPECT_EQ(db.m_dK, -0.25);
}

TEST(Materials, GuardedPoints) {
  CMaterials db;
  CSchott s;
  // The other coefficients are 1, so a term that slipped in at L = 0, where the inverse powers
  // would divide by zero, would change the result.
  s.m_dA = {-2.25, 1, 1, 1, 1, 1};
  db.m_arSchott.push_back(s);
  db.GetIndex(0.0, 0, MODEL_SCHOTT);
  EXPECT_EQ(db.m_dN, 1.5);  // sqrt(|A0|) at L = 0
  EXPECT_EQ(db.m_dK, 0.0);

  CHerzberger h;
  h.m_dExponent = 0.5;
  h.m_dA0 = 4.0;
  h.m_dD = 1.0;
  db.m_arHerzberger.push_back(h);
  const double L = std::sqrt(0.028);
  // The pole is only hit if the rounded square equals 0.028 exactly. Without this check the next
  // call could miss the guard and divide by a tiny number.
  ASSERT_EQ(L * L, 0.028);
  db.GetIndex(L, 0, MODEL_HERZBERGER);
  EXPECT_EQ(db.m_dN, 2.0);  // the D term is left out at the fixed pole
  // Away from the pole the D term counts again: 1 / (1 - 0.028) is added to 4 before the root.
  db.GetIndex(1.0, 0, MODEL_HERZBERGER);
  EXPECT_NEAR(db.m_dN, std::sqrt(4.0 + 1.0 / 0.972), 1e-15);

  CSellmeier se;
  se.m_dExponent = 0.0;
  se.m_dA = -2.0;
  se.m_dB = {1.0, 0, 0, 0, 0};
  db.m_arSellmeier.push_back(se);
  db.GetIndex(1.0, 0, MODEL_SELLMEIER);
  EXPECT_EQ(db.m_dN, 1.0);  // |A + sum| = |-2 + 1|
  // An entry that exists but sums to zero gives 0, which sets it apart from the vacuum result for
  // a missing entry.
  CSellmeier zero;
  zero.m_dExponent = 0.5;
  db.m_arSellmeier.push_back(zero);
  db.GetIndex(1.0, 1, MODEL_SELLMEIER);
  EXPECT_EQ(db.m_dN, 0.0);
}

TEST(Materials, UnknownModelsAndEntriesPastTheEndGiveVacuum) {
  CMaterials db = Defaults();
  // Becomes entry 3 behind the three default constants, so 4 is the first constant entry past the
  // end.
  db.m_arConstant.push_back({"x", 2.0, 0.5});
  struct Arg {
    int nModel;
    int nEntry;
  };
  // The pair {0, -1} shows that an unknown model wins over a negative entry: it gives vacuum,
  // where a known model would throw.
  const Arg args[] = {{0, 0}, {8, 0}, {-1, 0}, {100, 3}, {0, -1},
                      {MODEL_CONSTANT, 4}, {MODEL_TABLE, 1}, {MODEL_SCHOTT, 1},
                      {MODEL_SELLMEIER, 1}, {MODEL_DRUDE, 1}, {MODEL_HERZBERGER, 1},
                      {MODEL_POLYNOMIAL, 1}, {MODEL_POLYNOMIAL, 1000000}};
  for (const Arg& a : args) {
    // Were a bad request to return without writing the result, the values of this call would
    // remain and the checks would fail.
    db.GetIndex(1.0, 3, MODEL_CONSTANT);  // leave something else in the result pair
    db.GetIndex(1.0, a.nEntry, a.nModel);
    EXPECT_EQ(db.m_dN, 1.0) << a.nModel << "/" << a.nEntry;
    EXPECT_EQ(db.m_dK, 0.0) << a.nModel << "/" << a.nEntry;
  }
}

// The two ends differ: an entry past the end quietly gives vacuum, a negative one throws. The loop
// relies on the model numbers being consecutive.
TEST(Materials, NegativeEntryIsAnOutOfRangeError) {
  CMaterials db = Defaults();
  for (int m = MODEL_CONSTANT; m <= MODEL_POLYNOMIAL; ++m)
    EXPECT_THROW(db.GetIndex(1.0, -1, m), std::out_of_range) << m;
}

TEST(Materials, Names) {
  CMaterials db = Defaults();
  EXPECT_EQ(db.GetName(0, MODEL_SCHOTT), "BK7");
  EXPECT_EQ(db.GetName(2, MODEL_CONSTANT), "One.5");
  EXPECT_EQ(db.GetName(0, MODEL_SELLMEIER), "FulsedSilica");
  EXPECT_EQ(db.GetName(0, MODEL_TABLE), "constant");
  for (int m = MODEL_CONSTANT; m <= MODEL_POLYNOMIAL; ++m) {
    // The Drude list has its own expected text for a missing entry. A negative entry is treated
    // like one past the end here, without the exception that GetIndex raises.
    const std::string past = m == MODEL_DRUDE ? "" : "name error";
    EXPECT_EQ(db.GetName(db.GetCount(m), m), past) << m;
    EXPECT_EQ(db.GetName(-1, m), past) << m;
  }
  EXPECT_EQ(db.GetName(0, 8), "name error");
  EXPECT_EQ(db.GetName(0, 0), "name error");

  // GetName evaluates nothing.
  db.GetIndex(1.0, 0, MODEL_DRUDE);
  const double n = db.m_dN, k = db.m_dK;
  db.GetName(0, MODEL_SCHOTT);
  EXPECT_EQ(db.m_dN, n);
  EXPECT_EQ(db.m_dK, k);
}

TEST(Materials, FindNameIgnoresCase) {
  CMaterials db = Defaults();
  db.m_arConstant.push_back({"glass", 1.6, 0});
  db.m_arConstant.push_back({"GLASS", 1.7, 0});
  EXPECT_EQ(db.FindName(MODEL_SCHOTT, "bk7"), 0);
  EXPECT_EQ(db.FindName(MODEL_CONSTANT, "Glass"), 3);  // the first of equal names
  EXPECT_EQ(db.FindName(MODEL_CONSTANT, "ONE.25"), 1);
  // The whole name has to match; the beginning of "One.25" or "One.5" is not enough.
  EXPECT_EQ(db.FindName(MODEL_CONSTANT, "One"), -1);
  EXPECT_EQ(db.FindName(MODEL_DRUDE, "ALUMINUM"), 0);
  EXPECT_EQ(db.FindName(MODEL_SCHOTT, "Aluminum"), -1);
  EXPECT_EQ(db.FindName(9, "BK7"), -1);
}

TEST(Materials, DefaultsFillOnlyEmptyLists) {
  CMaterials db;
  // One entry is enough to keep the default constants out, while each of the other lists, still
  // empty, gets its single default.
  db.m_arConstant.push_back({"mine", 3.0, 0.0});
  db.AddDefaults();
  ASSERT_EQ(db.m_arConstant.size(), 1u);
  EXPECT_EQ(db.m_arConstant[0].m_strName, "mine");
  for (int m = MODEL_TABLE; m <= MODEL_POLYNOMIAL; ++m) EXPECT_EQ(db.GetCount(m), 1) << m;
  // Once the lists are emptied, the same call fills in the three default constants that were held
  // back before.
  db.RemoveAll();
  db.AddDefaults();
  EXPECT_EQ(db.GetCount(MODEL_CONSTANT), 3);
  EXPECT_EQ(db.GetCount(0), 0);
}

}  // namespace
