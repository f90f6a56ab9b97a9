/*
 * Holds the table of field rules and runs a field's value through two tests in turn. ExchangeField
 * parses a text and hands the number to ExchangeValue, which applies the range from NumberRange;
 * CheckField applies the field's own rule and supplies a replacement for a value that breaks it.
 * RefusalOf chains both tests for a value that was not typed. The constant table is the only
 * shared data, so a caller that uses the tests singly has to keep their order.
 */
#include "shell/params/ParameterFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "kit/text/CText.h"

namespace params {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// RuleOf uses the Field value as an index into this table, so the rows must stay in the order of
// the enum.
const std::array<FieldRule, kFieldCount> kRules = {{
    {Field::Wavelength, 0.0, true, kNone, "Wavelength must be > 0., setting = 1.",
     "Wavelength Error", 1.0, "1."},
    {Field::Period, 0.0, true, kNone, "Period must be > 0., setting = 1.", "Period Error", 1.0,
     "1."},
    {Field::LinesPerMM, 0.0, true, kNone, "Lines per MM > 0., setting = 1000.", "Period Error",
     1000.0, "1000."},
    {Field::Theta, -90.0, false, 90.0, "-90<=Theta<=90, setting = 0.", "Theta angle Error", 0.0,
     "0."},
    {Field::Phi, -180.0, false, 180.0, "-180<=Phi<=180, setting = 0.", "Phi angle Error", 0.0,
     "0."},
    {Field::Alpha, -90.0, false, 90.0, "-90<=Alpha<=90, setting = 0.", "Alpha angle Error", 0.0,
     "0."},
    {Field::Beta, -45.0, false, 45.0, "-45<=Beta<=45, setting = 0.", "Beta angle Error", 0.0,
     "0."},
    {Field::UnitFactor, 0.0, true, kNone, "Conversion <= 0.", "Units conversion Error", 1.0,
     "1.0"},
}};

}  // namespace

const FieldRule& RuleOf(Field field) { return kRules[static_cast<int>(field)]; }

const std::array<FieldRule, kFieldCount>& AllRules() { return kRules; }

bool Accepts(const FieldRule& rule, double value) {
  // An infinity has to be turned down here, since it would pass the comparison with an upper bound
  // of kNone.
  if (!std::isfinite(value)) return false;
  const bool aboveMin = rule.bMinExclusive ? value > rule.dMin : value >= rule.dMin;
  return aboveMin && value <= rule.dMax;
}

FieldCheck CheckField(Field field, double value) {
  const FieldRule& rule = RuleOf(field);
  if (Accepts(rule, value)) return {true, value};
  return {false, rule.dReplacement};
}

std::string RangeMessage(double dMin, double dMax) {
  return "Enter a number between " + kit::Format("%.15g", dMin) + " and " +
         kit::Format("%.15g", dMax) + ".";
}

bool HasRangeCheck(Field field) {
  return field == Field::Wavelength || field == Field::Period || field == Field::LinesPerMM ||
         field == Field::UnitFactor;
}

std::pair<double, double> NumberRange(Field field, double dUnitFactor) {
  switch (field) {
    case Field::Wavelength:
    case Field::Period:
      return {kLengthMin * dUnitFactor, kLengthMax * dUnitFactor};
    case Field::LinesPerMM:
      // The reciprocal swaps the bounds: the longest period gives the fewest lines, 1000 / 1e9 =
      // 1e-6.
      return {1000.0 / kLengthMax, 1000.0 / kLengthMin};
    case Field::UnitFactor:
      return {kUnitFactorMin, kUnitFactorMax};
    default:
      break;
  }
  const FieldRule& rule = RuleOf(field);
  constexpr double kMax = std::numeric_limits<double>::max();
  return {std::isfinite(rule.dMin) ? rule.dMin : -kMax, std::isfinite(rule.dMax) ? rule.dMax : kMax};
}

std::optional<double> ParseFieldText(const std::string& text) { return kit::ParseExchangedNumberField(text); }

std::string FormatFieldValue(double value) { return kit::Format("%.15g", value); }

std::string FormatFixed8(double value) { return kit::Format("%2.8f", value); }

namespace {

// The value the message's text of a bound reads back as: the range the field takes
// includes its bounds as the message names them.
double BoundAsNamed(double bound) {
  const std::optional<double> named = ParseFieldText(FormatFieldValue(bound));
  return named ? *named : bound;
}

// Values the range check leaves to the field's rule, whose message names them.
bool LeftToRule(Field field, double value) {
  if (field == Field::UnitFactor) return value <= 0.0;
  return value == 0.0;
}

}  // namespace

ExchangeResult ExchangeValue(Field field, double value, double dUnitFactor) {
  ExchangeResult result;
  result.dValue = value;
  // NaN must be caught first: the comparisons further down are false for it, so it would pass as a
  // good value.
  if (std::isnan(value)) {
    result.bOk = false;
    result.strMessage = kEnterANumber;
    return result;
  }
  const auto [lo, hi] = NumberRange(field, dUnitFactor);
  // A number too large for a double is outside every field's range, whatever the
  // field's own rule says.
  bool outside = std::isinf(value);
  // A wavelength of -1 is refused here, while 0 goes on to the rule. An angle of 100 passes too,
  // and only CheckField turns it down.
  if (!outside && HasRangeCheck(field) && !LeftToRule(field, value))
    outside = value < std::min(lo, BoundAsNamed(lo)) || value > std::max(hi, BoundAsNamed(hi));
  if (outside) {
    result.bOk = false;
    result.strMessage = RangeMessage(lo, hi);
  }
  return result;
}

ExchangeResult ExchangeField(Field field, const std::string& text, double dUnitFactor) {
  const std::optional<double> value = ParseFieldText(text);
  if (!value) {
    ExchangeResult result;
    result.bOk = false;
    result.strMessage = kEnterANumber;
    return result;
  }
  return ExchangeValue(field, *value, dUnitFactor);
}

double LengthFromField(double value, double dUnitFactor) {
  // The factor is a divisor and must not be 0. A 500 shown in Nanometers (factor 1000) becomes
  // 0.5.
  return std::clamp(value / dUnitFactor, kLengthMin, kLengthMax);
}

double PeriodFromLinesPerMM(double value) {
  return std::clamp(1000.0 / value, kLengthMin, kLengthMax);
}

ValueRefusal RefusalOf(Field field, double value) {
  ValueRefusal out;
  // The exchange goes first, so its message wins when both tests would refuse. A wavelength of 2e9
  // stops there; 0 gets through and is refused by the rule.
  const ExchangeResult exchanged = ExchangeValue(field, value);
  if (!exchanged.bOk) {
    out.bRefused = true;
    out.strMessage = exchanged.strMessage;
  } else if (!CheckField(field, value).bAccepted) {
    out.bRefused = true;
    out.bByRule = true;
    out.strMessage = RuleOf(field).pszMessage;
  }
  return out;
}

}  // namespace params
