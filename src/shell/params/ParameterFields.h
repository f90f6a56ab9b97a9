// The value rules of the Parameters tab's fields.
//
// Reading a form first converts the text of every numeric field into its member, the
// way the framework's data exchange does: a text that is not one number gives "Enter a
// number.", and a number outside the range its field takes gives "Enter a number
// between <min> and <max>." with that range in the units the field shows. Then the
// field that lost the focus is tested against its own rule; a value that breaks it is
// reported under the rule's caption and replaced by the rule's value, whose text the
// field then shows. Zero in a length or lines-per-millimetre field, and a conversion
// factor <= 0, pass the range check and get the rule's own message.
//
// The ranges are one set of bounds on what the document holds, chosen so that whatever
// one field shows of them another field takes, in every unit: the wavelength and the
// period (the Y period too) lie in kLengthMin .. kLengthMax micrometres and the factor
// in kUnitFactorMin .. kUnitFactorMax, so a length shown in any unit is a normal number
// far from overflow, lines per millimetre (1000 / period) lie in 1e-6 .. 1e12, and the
// rules' replacement of one display unit is a length in range. The imports that take a
// wavelength or a period refuse by the same rule (RefusalOf).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace params {

enum class Field {
  Wavelength,
  Period,
  LinesPerMM,
  Theta,
  Phi,
  Alpha,
  Beta,
  UnitFactor,
};
inline constexpr int kFieldCount = 8;

struct FieldRule {
  Field field;
  double dMin;         // lower bound
  bool bMinExclusive;  // true: value > dMin; false: value >= dMin
  double dMax;         // upper bound (inclusive); infinity when there is none
  const char* pszMessage;
  const char* pszCaption;
  double dReplacement;
  const char* pszReplacementText;  // what the field shows after a rejection
};

// The rule of a field.
const FieldRule& RuleOf(Field field);
// Every rule, in the order of Field.
const std::array<FieldRule, kFieldCount>& AllRules();

// True when value satisfies the rule. A value that is not finite never does.
bool Accepts(const FieldRule& rule, double value);

// The outcome of testing one field.
struct FieldCheck {
  bool bAccepted = true;
  double dValue = 0.0;  // the value to store: the input, or the replacement
};
FieldCheck CheckField(Field field, double value);

// ---- the framework's data exchange of a double field ----

// The texts of its two messages (shown under the application's title).
inline constexpr const char* kEnterANumber = "Enter a number.";
std::string RangeMessage(double dMin, double dMax);  // "Enter a number between %1 and %2."

// The bounds of what the document holds: wavelength and periods in micrometres, and
// the display units per micrometre.
inline constexpr double kLengthMin = 1e-9;
inline constexpr double kLengthMax = 1e9;
inline constexpr double kUnitFactorMin = 1e-9;
inline constexpr double kUnitFactorMax = 1e9;

// Whether the field takes part in the range check beyond the overflow of a double
// (the lengths, lines per millimetre and the conversion factor).
bool HasRangeCheck(Field field);
// The range a field takes, in the units it shows: a length's bounds times the unit
// factor, lines per millimetre 1000 / kLengthMax .. 1000 / kLengthMin, the factor's
// bounds; for the angles the bounds of the rule (their values outside are left to it).
std::pair<double, double> NumberRange(Field field, double dUnitFactor = 1.0);

// Parses a field's text as the exchange does (kit::ParseExchangedNumberField, as every
// dialog's fields): blanks and tabs around one whole decimal word of the form
// kit::ParseDecimalWord reads (the form of the text imports' numbers: "0x10", "0x1p-3",
// "1,5", "0.8um", "inf" and "nan" are no numbers); a text whose number reads as zero
// must begin with the digit 0 (so "", "abc", "-0" and ".0" are no numbers).
// Digits too large for a double read as an infinity; digits too small for one
// ("1e-400") read as the smallest double of their sign, a number out of every length's
// range rather than no number. Nothing when the text is no number.
std::optional<double> ParseFieldText(const std::string& text);

// The text the exchange writes for a value: 15 significant digits ("%.15g").
std::string FormatFieldValue(double value);

// The text written by the tab's own updates: "%2.8f".
std::string FormatFixed8(double value);

// What the exchange says about one field's text, in the order of its tests: nothing
// when the value is good, otherwise the message.
struct ExchangeResult {
  bool bOk = true;
  double dValue = 0.0;
  std::string strMessage;  // set when not ok
};
ExchangeResult ExchangeField(Field field, const std::string& text, double dUnitFactor = 1.0);
// The same for a value rather than a text (a value that reaches the tab from elsewhere):
// not finite is no number (an infinity is out of range), then the range check.
ExchangeResult ExchangeValue(Field field, double value, double dUnitFactor = 1.0);

// The length in micrometres that a value the exchange took in a length field stands
// for (value / factor), kept within kLengthMin .. kLengthMax against the last bit of
// rounding; and the period that lines per millimetre stand for (1000 / value).
double LengthFromField(double value, double dUnitFactor);
double PeriodFromLinesPerMM(double value);

// What the tab says of a value that reaches it from elsewhere (an import, in
// micrometres) rather than typed: the exchange's message for the value (ExchangeValue,
// unit factor 1), else the field's rule.
struct ValueRefusal {
  bool bRefused = false;
  bool bByRule = false;     // the exchange took it, the rule did not
  std::string strMessage;   // the exchange's message, or the rule's
};
ValueRefusal RefusalOf(Field field, double value);

}  // namespace params
