#include "kit/text/CText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Switches the process to a comma-decimal locale for one test, if the machine has one.
class CommaLocale {
 public:
  CommaLocale() {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    for (const char* n : names) {
      if (std::setlocale(LC_ALL, n)) {
        m_active = true;
        break;
      }
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return m_active; }

 private:
  bool m_active = false;
};

struct FormatCase {
  const char* fmt;
  double value;
  const char* expected;
};

TEST(KitText, FormatsThePatternsOfTheResultsGrid) {
  const FormatCase cases[] = {
      {"%1.9g", 0.123456789012, "0.123456789"},
      {"%1.9g", 1.5, "1.5"},
      {"%1.9g", 1e-20, "1e-20"},
      {" %f ", 0.55, " 0.550000 "},
      {"%4.13g", -12.345678901234567, "-12.34567890123"},
      {"%4.13g", 0.0, "   0"},
      {"%1.12g", 1.0 / 3.0, "0.333333333333"},
      {"%1.15g", 1.4585, "1.4585"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::Format(c.fmt, c.value), c.expected) << c.fmt;
  EXPECT_EQ(kit::Format(" %i ", 42), " 42 ");
}

TEST(KitText, FormatNumberMatchesPrintf) {
  const char* patterns[] = {"%1.9g", "%4.13g", " %f ", "%1.15g", "%1.12g", "%4.12g", "%g",
                            "x=%8.3f;", "%.0g", "%12.5g"};
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  std::vector<double> values = {0.0, -0.0, 1.0, 0.5, 1e-16, 123456789.0, 1e21, 0.001, 9.9999999995};
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(mant(rng), expo(rng) * 3));
  for (const char* fmt : patterns) {
    for (double v : values) {
      char ref[512];
      std::snprintf(ref, sizeof ref, fmt, v);
      ASSERT_EQ(kit::FormatNumber(fmt, v), ref) << fmt << " " << v;
    }
  }
  EXPECT_EQ(kit::FormatNumber("%1.9g", std::nan("")), kit::Format("%1.9g", std::nan("")));
  EXPECT_EQ(kit::FormatNumber("%1.9g", INFINITY), "inf");
}

TEST(KitText, LongOutputIsNotCut) {
  const std::string big(1000, 'x');
  EXPECT_EQ(kit::Format("%s|%1.9g", big.c_str(), 2.5), big + "|2.5");
}

TEST(KitText, CommaDecimalLocaleStillWritesAndReadsPoints) {
  CommaLocale loc;
  if (!loc.active()) GTEST_SKIP() << "no comma-decimal locale installed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", 1.5);
  ASSERT_STREQ(buf, "1,5") << "the locale should be in effect for the C library";
  EXPECT_EQ(kit::Format("%g", 1.5), "1.5");
  EXPECT_EQ(kit::Format(" %f ", 0.25), " 0.250000 ");
  EXPECT_DOUBLE_EQ(kit::AtoF("1.5"), 1.5);
  double v = 0;
  EXPECT_TRUE(kit::ParseDouble("2.25", v));
  EXPECT_DOUBLE_EQ(v, 2.25);
}

struct ParseCase {
  const char* text;
  double value;
  size_t consumed;
};

TEST(KitText, LeadingNumberParsingFollowsStrtod) {
  const ParseCase cases[] = {
      {"1.5", 1.5, 3},          {"  -2.5e3xyz", -2500.0, 8}, {"abc", 0.0, 0},
      {"", 0.0, 0},             {"0. 0. 0.", 0.0, 2},        {"+.5", 0.5, 3},
      {"1,5", 1.0, 1},          {"\t7\n", 7.0, 2},           {"1e", 1.0, 1},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(kit::StrToD(c.text, &end), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    EXPECT_DOUBLE_EQ(kit::AtoF(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(kit::AtoF("NAN")));
  EXPECT_EQ(kit::AtoI(" 12abc"), 12);
  EXPECT_EQ(kit::AtoI("x"), 0);
  EXPECT_EQ(kit::AtoI("99999999999999"), 2147483647);
}

TEST(KitText, ParseDoubleWantsTheWholeText) {
  double v = -1;
  EXPECT_TRUE(kit::ParseDouble(" 3.25 ", v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_FALSE(kit::ParseDouble("3.25x", v));
  EXPECT_FALSE(kit::ParseDouble("", v));
  EXPECT_FALSE(kit::ParseDouble("  ", v));
}

TEST(KitText, ReadLineAcceptsEveryLineEnd) {
  std::istringstream in("a\r\nb\nc\rd");
  std::string line;
  std::vector<std::string> got;
  while (kit::ReadLine(in, line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));

  std::istringstream empty_lines("\n\r\n");
  got.clear();
  while (kit::ReadLine(empty_lines, line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"", ""}));
}

}  // namespace

TEST(KitText, ShortestFloatTextReadsBackToTheSameFloat) {
  const std::pair<float, const char*> cases[] = {
      {1.0f / 3.0f, "0.33333334"}, {0.02f, "0.02"},   {-63.0f, "-63"},       {0.0f, "0"},
      {-14.0f, "-14"},             {1e-6f, "1e-06"},  {16777216.0f, "16777216"},
      {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(kit::FormatShortestFloat(v), text) << text;
  // Every text reads back to its float, for a spread of values.
  for (float v = -1000.0f; v < 1000.0f; v += 0.0137f)
    EXPECT_EQ(static_cast<float>(kit::AtoF(kit::FormatShortestFloat(v))), v);
}

// A value in a message shows the digits that tell it from its neighbours: a period just
// above 1e9 is not printed as "1e+09", the bound it breaks.
TEST(KitText, ShortestDoubleTextReadsBackToTheSameDouble) {
  const std::pair<double, const char*> cases[] = {
      {1.0000001e9, "1.0000001e+09"},   {1e9, "1e+09"},   {0.1, "0.1"},  {1.0 / 3.0, "0.3333333333333333"},
      {9.9999999999999e-10, "9.9999999999999e-10"},    {8e283, "8e+283"},  {3e-310, "3e-310"},
      {-0.0, "-0"},                  {1e9 + 0.5, "1000000000.5"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(kit::FormatShortest(v), text) << text;
  CommaLocale loc;  // the C locale's point whatever the process's locale
  EXPECT_EQ(kit::FormatShortest(1.5), "1.5");
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const double v = std::ldexp(double(random() >> 11) / double(1ull << 53), int(random() % 200) - 100);
    EXPECT_EQ(kit::AtoF(kit::FormatShortest(v)), v);
  }
}

// A number word is all decimal digits and their signs, point and exponent: what a
// field of the program would refuse is no number (where strtod would read a prefix,
// a comma's left part, hexadecimal or an infinity).
TEST(KitText, ADecimalWordIsANumberWhole) {
  const std::pair<const char*, double> numbers[] = {
      {"7", 7},        {"-.5", -0.5},  {"+0.25", 0.25}, {"2.5E-3", 2.5e-3}, {"1e+9", 1e9},
      {"5.", 5},       {"0", 0},       {"-0", -0.0},    {"1e-400", 0},      {"00012", 12}};
  for (const auto& [word, value] : numbers) {
    double v = -1;
    EXPECT_TRUE(kit::ParseDecimalWord(word, v)) << word;
    EXPECT_EQ(v, value) << word;
  }
  for (const char* word : {"1,5", "0x10", "0X1p4", "0.8um", "inf", "-INF", "nan", "1e999",
                           "", "+", ".", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "--1",
                           "1e5.5", "\xD9\xA1"}) {
    double v = -1;
    EXPECT_FALSE(kit::ParseDecimalWord(word, v)) << word;
    EXPECT_EQ(v, -1) << word;
    // The form alone: only digits beyond a double's range are a decimal word.
    EXPECT_EQ(kit::IsDecimalWord(word), std::string_view(word) == "1e999") << word;
  }
  for (const auto& [word, value] : numbers) EXPECT_TRUE(kit::IsDecimalWord(word)) << word;
  EXPECT_TRUE(kit::IsDecimalWord("-9.5E-99999"));
  CommaLocale loc;
  double v = 0;
  EXPECT_TRUE(kit::ParseDecimalWord("2.25", v));
  EXPECT_EQ(v, 2.25);
  EXPECT_FALSE(kit::ParseDecimalWord("2,25", v));
}

// What a number field reads in its text: blanks and tabs around one decimal word. The
// dialogs' exchange also wants a zero to begin with the digit 0. A field that takes its
// text's leading decimal number (the materials editor's wavelengths) reads the decimal
// digits it begins with and nothing else: no hexadecimal, no "inf", 0 where there are
// none.
TEST(KitText, ANumberFieldReadsOneWholeDecimalWord) {
  constexpr double kInf = HUGE_VAL, kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* text;
    std::optional<double> field, exchanged;
    double leading;
  };
  const Case cases[] = {
      {"2.5", 2.5, 2.5, 2.5},          {"  2.5 ", 2.5, 2.5, 2.5},      {"\t-3e2\t", -300, -300, -300},
      {"+.5", 0.5, 0.5, 0.5},          {"5.", 5, 5, 5},                {"0", 0, 0, 0},
      {" 0.000 ", 0, 0, 0},            {"-0", -0.0, {}, 0},            {".0", 0, {}, 0},
      {"0x10", {}, {}, 0},             {"0X1A", {}, {}, 0},            {"0x1p-3", {}, {}, 0},
      {"1,5", {}, {}, 1},              {"0.8um", {}, {}, 0.8},         {"0.8 um", {}, {}, 0.8},
      {"1 2", {}, {}, 1},              {"inf", {}, {}, 0},             {"nan", {}, {}, 0},
      {"", {}, {}, 0},                 {"   ", {}, {}, 0},            {"abc", {}, {}, 0},
      {"1e", {}, {}, 1},               {"2.5e+x", {}, {}, 2.5},        {"\n2", {}, {}, 2},
      // Digits beyond a double's range: a number out of every field's range.
      {"1e400", kInf, kInf, 0},        {"-1e400", -kInf, -kInf, 0},    {"1e400um", {}, {}, 0},
      {"1e-400", kTiny, kTiny, 0},     {"-.5e-999", -kTiny, -kTiny, 0},
      {"0e-400", 0, 0, 0},             {"-0.0e-400", -0.0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(kit::ParseNumberField(c.text), c.field);
    EXPECT_EQ(kit::ParseExchangedNumberField(c.text), c.exchanged);
    EXPECT_EQ(kit::LeadingDecimalNumber(c.text), c.leading);
  }
  // Where the leading decimal number ends.
  const std::pair<const char*, std::size_t> prefixes[] = {
      {"1.5x", 3}, {"0x10", 1}, {"1e+", 1}, {"1e5", 3}, {"-.5E-2,", 6}, {"x1", 0}, {"-", 0}, {".", 0}};
  for (const auto& [text, length] : prefixes) EXPECT_EQ(kit::DecimalPrefixLength(text), length) << text;
  // A NUL ends no field's text early.
  EXPECT_FALSE(kit::ParseNumberField(std::string_view("1\0" "5", 3)));
  CommaLocale loc;
  EXPECT_EQ(kit::ParseNumberField(" 2.25 "), 2.25);
  EXPECT_FALSE(kit::ParseNumberField("2,25"));
}
