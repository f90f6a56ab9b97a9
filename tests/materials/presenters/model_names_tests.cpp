// Model names and codes, the entry-reset rule and the index text.
#include <gtest/gtest.h>

#include <clocale>

#include "materials/presenters/ModelNames.h"

// Pins down the small pure functions behind the model list: code to name and back, entry names per
// model, the rule for an entry index that does not fit, and the printed index. Codes run from 1 to
// 7 while list positions start at 0, so conversions shift by one, and code 0 stands for no model.
TEST(ModelNames, ListPositionIsTheCodeLessOne) {
  const char* expected[] = {"Constant index", "Table Model",      "Schott Model",
                            "Sellmeier Model", "Drude Model",     "Herzberger Model",
                            "Polynomial Model"};
  for (int code = 1; code <= 7; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(ModelName(code), expected[code - 1]);
    EXPECT_EQ(ModelTypeFromName(kModelNames[static_cast<size_t>(code - 1)]), code);
  }
  EXPECT_EQ(MODEL_TABLE, 2);
  EXPECT_EQ(MODEL_POLYNOMIAL, 7);
  EXPECT_STREQ(ModelName(0), "");
  EXPECT_STREQ(ModelName(8), "");
}

// A key may stand anywhere in the text ("my Drude metals" gives 5). With two keys present, the
// order of testing decides and not their place in the text.
TEST(ModelNames, CodeFromTextTakesTheFirstKeyInTestOrder) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"Constant", 1},           {"my Drude metals", 5},   {"Table", 2},
      {"Schott", 3},             {"Herzberger", 6},        {"Polynomial", 7},
      {"Sellmeier", 4},          {"Table of Drude", 5},    // Drude is tested before Table
      {"Sellmeier Schott", 4},   {"constant index", 0},    // the test is case-sensitive
      {"", 0},                   {"Rational", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ModelTypeFromName(c.text), c.code) << c.text;
}

TEST(ModelNames, EntryNamesInListOrder) {
  CMaterials db;
  db.AddDefaults();
  EXPECT_EQ(ModelEntryNames(db, MODEL_CONSTANT),
            (std::vector<std::string>{"Ones", "One.25", "One.5"}));
  EXPECT_EQ(ModelEntryNames(db, MODEL_TABLE), (std::vector<std::string>{"constant"}));
  EXPECT_EQ(ModelEntryNames(db, MODEL_HERZBERGER), (std::vector<std::string>{"MgO(IRTR-5)"}));
  // Codes outside 1 to 7 give an empty list rather than a failure.
  EXPECT_TRUE(ModelEntryNames(db, 0).empty());
  EXPECT_TRUE(ModelEntryNames(db, 9).empty());
}

TEST(ModelNames, EntryResetRule) {
  // An entry is kept when 0 <= entry < count; anything else becomes 0, even for an empty list,
  // where 0 is no valid position either.
  struct Case {
    int entry, count, expected;
  } cases[] = {
      {0, 3, 0}, {2, 3, 2},  {3, 3, 0},   // at the count: the first entry
      {7, 3, 0}, {0, 0, 0},  {1, 0, 0},   // an empty list
      {-1, 3, 0}, {-5, 0, 0},             // negative indices never reach an evaluation
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResetEntryIndex(c.entry, c.count), c.expected) << c.entry << " of " << c.count;
}

TEST(ModelNames, IndexTextHasFiveDecimalsInEveryLocale) {
  EXPECT_EQ(FormatIndexText(1.25, 0.0), "Index = (1.25000, 0.00000)");
  EXPECT_EQ(FormatIndexText(1.4504174523792048, -0.0123456), "Index = (1.45042, -0.01235)");
  // A comma-decimal locale does not reach the text.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  std::string saved = previous ? previous : "C";
  // setlocale returns null and changes nothing when the locale is not installed; the check is then
  // skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(FormatIndexText(1.5, 0.25), "Index = (1.50000, 0.25000)");
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
}
