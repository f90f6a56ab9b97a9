/*
 * These tests follow a parameter field's value from typed text to an accepted number. Parsing
 * turns the text into a double or nothing, the exchange refuses non-numbers and values outside the
 * field's range, and the field's own rule then accepts the number or supplies a replacement.
 * Values that come from a file go through one refusal check that combines range and rule. The
 * later tests cover number formatting, the unit table, the Stokes parameters and the wrap of the
 * diagram's rotation angle. Lengths are held in micrometres and multiplied by a unit factor for
 * display, so many cases probe rounding at the range ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/params/ParameterFields.h"
#include "shell/params/ParameterMath.h"

using namespace params;

namespace {

// One row per field rule. Accepted values must come back unchanged, and each rejected value must
// yield the replacement. The replacement's text is kept beside its number because the spelling
// differs between rules: "1." for a wavelength, "1.0" for the unit factor.
struct RuleCase {
  Field field;
  std::vector<double> accepted;
  std::vector<double> rejected;
  const char* message;
  const char* caption;
  double replacement;
  const char* replacementText;
};

}  // namespace

// CheckField applies the rule alone, without the exchange's range. That is why a wavelength of
// 1e30 is accepted here, although the same number typed into the field would be refused as above
// 1e9. Angle bounds are inclusive: 90 passes for Theta and -90.0001 does not.
TEST(ParameterFields, EveryRuleWithItsBoundsMessageAndReplacement) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<RuleCase> cases = {
      {Field::Wavelength, {1e-9, 0.5, 1e30}, {0.0, -1.0, nan, inf},
       "Wavelength must be > 0., setting = 1.", "Wavelength Error", 1.0, "1."},
      {Field::Period, {1e-6, 3.0}, {0.0, -2.0}, "Period must be > 0., setting = 1.",
       "Period Error", 1.0, "1."},
      {Field::LinesPerMM, {1.0, 1200.0}, {0.0, -5.0}, "Lines per MM > 0., setting = 1000.",
       "Period Error", 1000.0, "1000."},
      {Field::Theta, {-90.0, 0.0, 90.0}, {-90.0001, 95.0, nan},
       "-90<=Theta<=90, setting = 0.", "Theta angle Error", 0.0, "0."},
      {Field::Phi, {-180.0, 45.0, 180.0}, {-181.0, 180.5}, "-180<=Phi<=180, setting = 0.",
       "Phi angle Error", 0.0, "0."},
      {Field::Alpha, {-90.0, 90.0}, {91.0, -100.0}, "-90<=Alpha<=90, setting = 0.",
       "Alpha angle Error", 0.0, "0."},
      {Field::Beta, {-45.0, 45.0}, {45.5, -46.0}, "-45<=Beta<=45, setting = 0.",
       "Beta angle Error", 0.0, "0."},
      {Field::UnitFactor, {2.5, 1e-3}, {0.0, -1.0, inf}, "Conversion <= 0.",
       "Units conversion Error", 1.0, "1.0"},
  };
  // A rule added to the table without a row here fails at this point, so no rule can go untested
  // unnoticed.
  ASSERT_EQ(cases.size(), AllRules().size());
  for (const RuleCase& c : cases) {
    const FieldRule& rule = RuleOf(c.field);
    SCOPED_TRACE(rule.pszCaption);
    EXPECT_STREQ(rule.pszMessage, c.message);
    EXPECT_STREQ(rule.pszCaption, c.caption);
    EXPECT_STREQ(rule.pszReplacementText, c.replacementText);
    for (double v : c.accepted) {
      const FieldCheck check = CheckField(c.field, v);
      EXPECT_TRUE(check.bAccepted) << v;
      EXPECT_EQ(check.dValue, v);
    }
    for (double v : c.rejected) {
      const FieldCheck check = CheckField(c.field, v);
      EXPECT_FALSE(check.bAccepted) << v;
      // NaN and infinity must also end in the finite replacement, so a rejected value never
      // travels further.
      EXPECT_EQ(check.dValue, c.replacement);
    }
  }
}

// Blanks and tabs around the number are dropped, but one inside it is an error. A zero counts as a
// number when its text starts with the digit 0: "0", "0.000" and "0e-400" pass, while ".0", "-0"
// and "-0.0e-400" do not. Overflow gives an infinity of the right sign instead of nothing, which
// lets the exchange answer with a range message.
TEST(ParameterFields, TextIsReadAsTheFrameworksExchangeReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1.0},        {" 2.5\t", true, 2.5},  {"1e3", true, 1000.0},
      {"-3.25", true, -3.25},  {"0", true, 0.0},       {"0.000", true, 0.0},
      {"", false, 0},          {"   ", false, 0},     {"abc", false, 0},
      {"5x", false, 0},        {"1,5", false, 0},     {".0", false, 0},
      {"-0", false, 0},        {"1 2", false, 0},     {"inf", false, 0},
      {"-Infinity", false, 0}, {"nan", false, 0},     {"NAN(1)", false, 0},
      {"1e309", true, HUGE_VAL}, {"-2e400", true, -HUGE_VAL},
      // Too small for a double: a number (the smallest of its sign), not "no number".
      {"1e-400", true, std::numeric_limits<double>::denorm_min()},
      {"-.5e-999", true, -std::numeric_limits<double>::denorm_min()},
      {"0e-400", true, 0.0}, {"-0.0e-400", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = ParseFieldText(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
    // The check on v is needed because a failed EXPECT_EQ above does not stop the loop, and an
    // empty optional must not be dereferenced.
    if (c.ok && v) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
  // The explicit length 3 keeps the embedded NUL and the 5 after it, so a parser that stops at the
  // NUL would wrongly read 1. The literal is split because "\05" would be taken as a single octal
  // escape.
  EXPECT_FALSE(ParseFieldText(std::string("1\0" "5", 3)).has_value());
}

// A field reads one whole decimal word, as Import Text reads its numbers: what strtod
// would also take (hexadecimal, a hexadecimal exponent, an infinity, a prefix before a
// unit or a comma) is no number, and the exchange says "Enter a number.".
TEST(ParameterFields, AFieldTakesOnlyAWholeDecimalWord) {
  struct Case {
    const char* text;
    std::optional<double> value;  // nothing: no number
  };
  const Case cases[] = {
      {"0x10", {}},       {"0x1p-3", {}},    {"0X1A", {}},      {"-0x8", {}},
      {"1,5", {}},        {"0.8um", {}},     {"0.8 um", {}},    {"inf", {}},
      {"nan", {}},        {"Infinity", {}},  {"1e", {}},        {"1..2", {}},
      {"1d3", {}},        {"\xD9\xA3", {}},  {"2 2", {}},       {"--1", {}},
      {"1e3", 1000.0},    {" 2 ", 2.0},      {"\t2.5\t", 2.5},  {"-0.5", -0.5},
      {"+.5", 0.5},       {"5.", 5.0},       {"0.8", 0.8},      {"1E-2", 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Comparing the optionals checks presence and value together, so an unwanted number fails as
    // surely as a wrong one.
    EXPECT_EQ(ParseFieldText(c.text), c.value);
    // Theta suits this check because its exchange lets finite numbers through whatever their size:
    // "1e3" is far beyond 90 degrees and still has bOk set. Any refusal here therefore comes from
    // the parsing.
    const ExchangeResult r = ExchangeField(Field::Theta, c.text);
    EXPECT_EQ(r.bOk, c.value.has_value());
    if (c.value) {
      EXPECT_EQ(r.dValue, *c.value);
    } else {
      EXPECT_EQ(r.strMessage, "Enter a number.");
    }
  }
}

TEST(ParameterFields, ExchangeChecksTheRangeBeforeTheFieldsOwnRule) {
  // Bounds are written with up to 15 significant digits, so 1e35 needs an exponent while 1e9
  // appears in full as 1000000000 in the messages below.
  EXPECT_EQ(RangeMessage(0.0, 1e35), "Enter a number between 0 and 1e+35.");
  for (Field f : {Field::Wavelength, Field::Period}) {
    ExchangeResult r = ExchangeField(f, "-1");
    EXPECT_FALSE(r.bOk);
    EXPECT_EQ(r.strMessage, "Enter a number between 1e-09 and 1000000000.");
    EXPECT_FALSE(ExchangeField(f, "2e9").bOk);
    // Zero lies below 1e-09 yet passes the exchange, so that the user sees the rule's message and
    // gets its replacement of 1.
    r = ExchangeField(f, "0");  // the field's own rule decides
    EXPECT_TRUE(r.bOk);
    EXPECT_EQ(r.dValue, 0.0);
    EXPECT_TRUE(ExchangeField(f, "1e9").bOk);
    EXPECT_TRUE(ExchangeField(f, "1e-9").bOk);
  }
  // For angles the exchange leaves finite values to the rule, so even 2e35 passes here and is
  // turned down later by CheckField.
  for (Field f : {Field::Theta, Field::Phi, Field::Alpha, Field::Beta}) {
    EXPECT_TRUE(ExchangeField(f, "-1").bOk);
    EXPECT_TRUE(ExchangeField(f, "2e35").bOk);
  }
  // A factor <= 0 is left to its rule ("Conversion <= 0.").
  EXPECT_TRUE(ExchangeField(Field::UnitFactor, "-1").bOk);
  EXPECT_TRUE(ExchangeField(Field::UnitFactor, "0").bOk);
  const ExchangeResult bad = ExchangeField(Field::Theta, "ten");
  EXPECT_FALSE(bad.bOk);
  EXPECT_EQ(bad.strMessage, "Enter a number.");
}

// Overflowed text parses to an infinity, which no rule gets to see. Angles then name their rule's
// bounds, and a unit factor of "-1e309" gets the range message although a finite "-1" is left to
// the rule.
TEST(ParameterFields, ANumberTooLargeForADoubleGetsTheFieldsRangeMessage) {
  struct Case {
    Field field;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {Field::UnitFactor, "1e309", "Enter a number between 1e-09 and 1000000000."},
      {Field::UnitFactor, "-1e309", "Enter a number between 1e-09 and 1000000000."},
      {Field::Wavelength, "1e309", "Enter a number between 1e-09 and 1000000000."},
      {Field::LinesPerMM, "-1e999", "Enter a number between 1e-06 and 1000000000000."},
      {Field::Theta, "1e309", "Enter a number between -90 and 90."},
      {Field::Phi, "-1e309", "Enter a number between -180 and 180."},
      {Field::Beta, "9e999", "Enter a number between -45 and 45."},
  };
  for (const Case& c : cases) {
    const ExchangeResult r = ExchangeField(c.field, c.text);
    EXPECT_FALSE(r.bOk) << c.text;
    EXPECT_EQ(r.strMessage, c.message) << c.text;
  }
  // The largest finite numbers are numbers like any other: the rule decides.
  EXPECT_TRUE(ExchangeField(Field::Theta, "1e308").bOk);
  // The word "inf" is not a number at all, unlike "1e309", so it gets the other message.
  EXPECT_EQ(ExchangeField(Field::UnitFactor, "inf").strMessage, "Enter a number.");
}

// One rule for the wavelength, the period and lines per millimetre: every value outside
// what the field takes gets one message naming that range, in the units the field shows;
// 0 gets the field's own rule. The same rule refuses a value that comes from a file.
TEST(ParameterFields, EachLengthFieldNamesTheRangeItTakes) {
  // The length range scales with the display factor: 1e-09 to 1e9 um becomes 1e-06 to 1e12 at
  // factor 1000. Lines per millimetre are 1000 / period, so the same two length bounds give 1e12
  // and 1e-06 lines, and that text matches the nanometre one by arithmetic alone.
  const std::string um = "Enter a number between 1e-09 and 1000000000.";
  const std::string nm = "Enter a number between 1e-06 and 1000000000000.";
  const std::string lines = "Enter a number between 1e-06 and 1000000000000.";
  struct Case {
    Field field;
    double factor;
    const char* text;
    std::string message;  // "" when the exchange takes it
  };
  // A tiny value such as "1e-400" must not collapse to 0, or it would pass the exchange and get
  // the rule for zero. It parses to the smallest double of its sign and is refused by range.
  // Negative lengths are refused by range as well, whereas a unit factor of -5 goes on to its
  // rule.
  const std::vector<Case> cases = {
      {Field::Period, 1.0, "1e-307", um},     {Field::Period, 1.0, "1e-33", um},
      {Field::Period, 1.0, "-5", um},         {Field::Period, 1.0, "1e-310", um},
      {Field::Period, 1.0, "1e-400", um},     {Field::Period, 1.0, "-1e-400", um},
      {Field::Period, 1.0, "0", ""},          {Field::Period, 1.0, "0.8", ""},
      {Field::Period, 1.0, "8e283", um},      {Field::Wavelength, 1.0, "1e-307", um},
      {Field::Wavelength, 1.0, "1e-33", um},  {Field::Wavelength, 1.0, "-5", um},
      {Field::Wavelength, 1.0, "1e-400", um}, {Field::Wavelength, 1.0, "0", ""},
      {Field::Wavelength, 1.0, "0.6328", ""}, {Field::Period, 1000.0, "1e-307", nm},
      {Field::Period, 1000.0, "1e-6", ""},    {Field::Period, 1000.0, "1e-7", nm},
      {Field::Wavelength, 1000.0, "1e12", ""},
      {Field::Wavelength, 0.0001, "1e-14", "Enter a number between 1e-13 and 100000."},
      {Field::Wavelength, 0.0001, "1e-13", ""},
      {Field::LinesPerMM, 1.0, "1e36", lines}, {Field::LinesPerMM, 1.0, "1e-310", lines},
      {Field::LinesPerMM, 1.0, "-5", lines},  {Field::LinesPerMM, 1.0, "0", ""},
      {Field::LinesPerMM, 1.0, "1200", ""},   {Field::LinesPerMM, 1.0, "0.000001", ""},
      {Field::UnitFactor, 1.0, "1e-307", um}, {Field::UnitFactor, 1.0, "1e10", um},
      {Field::UnitFactor, 1.0, "-5", ""},     {Field::UnitFactor, 1.0, "2.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RuleOf(c.field).pszCaption) + " " + c.text);
    const ExchangeResult r = ExchangeField(c.field, c.text, c.factor);
    EXPECT_EQ(r.bOk, c.message.empty());
    EXPECT_EQ(r.strMessage, c.message);
  }
  // A value from a file (micrometres): the same range, else the rule for 0.
  for (double v : {1e-307, 1e-33, -5.0, 1e-310, 8e283}) {
    // bByRule tells the two refusals apart: false for a value outside the range, true for the zero
    // case below, whose message is the rule's.
    const ValueRefusal refusal = RefusalOf(Field::Period, v);
    EXPECT_TRUE(refusal.bRefused) << v;
    EXPECT_FALSE(refusal.bByRule) << v;
    EXPECT_EQ(refusal.strMessage, um) << v;
  }
  EXPECT_FALSE(RefusalOf(Field::Period, 1.5).bRefused);
  EXPECT_FALSE(RefusalOf(Field::Wavelength, kLengthMin).bRefused);
  EXPECT_FALSE(RefusalOf(Field::Wavelength, kLengthMax).bRefused);
  EXPECT_EQ(RefusalOf(Field::Wavelength, NAN).strMessage, "Enter a number.");
  const ValueRefusal zero = RefusalOf(Field::Wavelength, 0.0);
  EXPECT_TRUE(zero.bByRule);
  EXPECT_EQ(zero.strMessage, "Wavelength must be > 0., setting = 1.");
}

// Whatever the bounds let the document hold, every field the tab derives from it is
// taken by that field in every unit: a length in display units, lines per millimetre
// from the period, and a rule's replacement of one display unit. The bounds a message
// names read back as values the field takes.
TEST(ParameterFields, EveryDerivedFieldStaysWithinItsRangeInEveryUnit) {
  std::vector<double> factors;
  for (const UnitEntry& u : kUnits) factors.push_back(u.dFactor);
  // The two ends of the permitted factor range, and two factors that match no listed unit, stand
  // for user-defined units.
  for (double f : {kUnitFactorMin, kUnitFactorMax, 3.3e-7, 7.77e5}) factors.push_back(f);
  // Values a few rounding steps inside each bound catch a scaled value and a scaled limit that
  // round in different directions.
  const double lengths[] = {kLengthMin, kLengthMin * (1 + 1e-15), 0.5, 1e3, kLengthMax * (1 - 1e-15),
                            kLengthMax};
  for (double f : factors) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(ExchangeValue(Field::UnitFactor, f).bOk);
    for (double um : lengths) {
      for (Field field : {Field::Wavelength, Field::Period})
        EXPECT_TRUE(ExchangeValue(field, um * f, f).bOk) << um;
      EXPECT_TRUE(ExchangeValue(Field::LinesPerMM, LinesPerMM(um)).bOk) << um;
    }
    // A typed bound, as the message names it, is taken and stored within the bounds.
    for (Field field : {Field::Wavelength, Field::Period}) {
      const auto [lo, hi] = NumberRange(field, f);
      // Fifteen digits can round a bound outward. At factor 39.37007874015748 the upper limit is
      // 39370078740.15748, but the message says 39370078740.1575, slightly more. The field must
      // still take that text, and LengthFromField must bring it back to no more than kLengthMax,
      // where a plain division would land just above it.
      for (double named : {*ParseFieldText(FormatFieldValue(lo)), *ParseFieldText(FormatFieldValue(hi))}) {
        EXPECT_TRUE(ExchangeValue(field, named, f).bOk) << named;
        const double stored = LengthFromField(named, f);
        EXPECT_GE(stored, kLengthMin);
        EXPECT_LE(stored, kLengthMax);
        EXPECT_TRUE(ExchangeValue(Field::LinesPerMM, LinesPerMM(stored)).bOk) << named;
      }
    }
    // The rules' replacement: one display unit.
    EXPECT_FALSE(RefusalOf(Field::Period, LengthFromField(1.0, f)).bRefused);
  }
  // The ends map to the opposite length bounds: 1e-6 lines give a period of 1e9 um, and 1e12 lines
  // give 1e-09 um.
  for (double lines : {1e-6, 1e12, 0.000001, 1200.0}) {
    const double p = PeriodFromLinesPerMM(lines);
    EXPECT_FALSE(RefusalOf(Field::Period, p).bRefused) << lines;
  }
}

TEST(ParameterFields, NumbersAreWrittenWithFifteenDigitsOrEightDecimals) {
  EXPECT_EQ(FormatFieldValue(1.0), "1");
  // The sum is 0.30000000000000004 as a double; fifteen digits hide that error from the user.
  EXPECT_EQ(FormatFieldValue(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatFieldValue(1e-7), "1e-07");
  EXPECT_EQ(FormatFixed8(500.0), "500.00000000");
  EXPECT_EQ(FormatFixed8(0.5 * 1000.0), "500.00000000");
  EXPECT_EQ(FormatFixed8(1.0), "1.00000000");
}

TEST(ParameterMath, UnitsList) {
  const char* texts[] = {"Microns",     "Nanometers", "Angstroms", "Milimeters",
                         "Centimeters", "Microinchs", "Arb. Units"};
  // Each factor is the number of display units in one micrometre, so smaller units have larger
  // factors.
  const double factors[] = {1.0, 1000.0, 10000.0, 0.001, 0.0001, 39.37007874015748, 1.0};
  for (int i = 0; i < kUnitCount; ++i) {
    EXPECT_STREQ(kUnits[i].pszText, texts[i]);
    EXPECT_EQ(kUnits[i].dFactor, factors[i]);
  }
  // One micrometre is 39.37... microinches (1 inch = 25400 um).
  EXPECT_NEAR(kUnits[5].dFactor * 25400.0, 1e6, 1e-6);
  // An index outside 0 to 6 falls back to the first entry, whose factor of 1 leaves lengths
  // unscaled.
  EXPECT_STREQ(UnitAt(-1).pszText, "Microns");
  EXPECT_STREQ(UnitAt(7).pszText, "Microns");
  EXPECT_EQ(ValidUnitIndex(6), 6);
  EXPECT_EQ(ValidUnitIndex(1000), 0);
}

TEST(ParameterMath, StokesParameters) {
  struct Case {
    double alpha, beta, s1, s2, s3;
  };
  const double r = std::sqrt(0.5);
  // The expected values follow S1 = cos(2 alpha), S2 = sin(2 alpha) cos(beta), S3 = sin(2 alpha)
  // sin(beta). Beta is not doubled: at alpha 45, beta 45 both S2 and S3 are sqrt(0.5), and at
  // alpha 30, beta 20 the angles used are 60 and 20 degrees.
  const Case cases[] = {
      {0, 0, 1, 0, 0},       // s polarisation
      {90, 0, -1, 0, 0},     // p polarisation
      {45, 0, 0, 1, 0},      // linear at 45 degrees
      {45, 45, 0, r, r},     // elliptical
      {-45, 0, 0, -1, 0},
      {30, 20, 0.5, std::sin(M_PI / 3) * std::cos(M_PI / 9), std::sin(M_PI / 3) * std::sin(M_PI / 9)},
  };
  for (const Case& c : cases) {
    const Stokes s = ComputeStokes(c.alpha, c.beta);
    EXPECT_NEAR(s.dS1, c.s1, 1e-15) << c.alpha << " " << c.beta;
    EXPECT_NEAR(s.dS2, c.s2, 1e-15);
    EXPECT_NEAR(s.dS3, c.s3, 1e-15);
    // A fully polarised wave: S1^2 + S2^2 + S3^2 = 1.
    EXPECT_NEAR(s.dS1 * s.dS1 + s.dS2 * s.dS2 + s.dS3 * s.dS3, 1.0, 1e-14);
  }
}

// The two directions wrap differently. Stepping up to 365 gives 0 at once, whereas stepping down
// from 0 gives 365 itself, and the next step down gives 364. Fractions survive below the limit, as
// 363.5 + 1 = 364.5 shows.
TEST(ParameterMath, DiagramRotationsWrapAt365) {
  EXPECT_EQ(StepDiagramAngle(364.0, 1.0), 0.0);
  EXPECT_EQ(StepDiagramAngle(0.0, -1.0), 365.0);
  EXPECT_EQ(StepDiagramAngle(10.0, 1.0), 11.0);
  EXPECT_EQ(StepDiagramAngle(10.0, -1.0), 9.0);
  EXPECT_EQ(StepDiagramAngle(365.0, -1.0), 364.0);
  EXPECT_EQ(StepDiagramAngle(363.5, 1.0), 364.5);
}
