// The value rules of the Parameters tab's fields.
//
// Reading a form first converts the text of every numeric field into its member, the
// way the framework's data exchange does: a text that is not one number gives "Enter a
// number.", and the wavelength, period and lines-per-millimetre fields must lie in
// 0 .. 1e35 ("Enter a number between 0 and 1e+35."); a number too large for a double
// ("1e309") is out of range in every field, and the message names the field's range. A
// length other than 0 below kLengthSmallest, 1e-307 (every subnormal among them, such as
// "3e-310", whose reciprocal, the wave number or the lines per millimetre, overflows), is
// out of range too: "Enter a number between 1e-307 and 1e+35.". Then the field that lost
// the focus is tested against its own rule; a value that breaks it is reported under the rule's
// caption and replaced by the rule's value, whose text the field then shows.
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

// Bounds of the range check of the three length fields.
inline constexpr double kLengthMin = 0.0;
inline constexpr double kLengthMax = 1e35;
// Whether the field takes part in that range check.
bool HasRangeCheck(Field field);
// The range the exchange names for a field: 0 .. 1e35 for the three length fields,
// otherwise the bounds of the field's rule (the largest double where it has none).
std::pair<double, double> NumberRange(Field field);

// Parses a field's text as the exchange does: blanks and tabs around one decimal
// number; a text whose number reads as zero must begin with the digit 0 (so "",
// "abc", "-0" and ".0" are no numbers), and "inf" or "nan" are no numbers either.
// Digits too large for a double read as an infinity. Nothing when the text is no
// number.
std::optional<double> ParseFieldText(const std::string& text);

// The text the exchange writes for a value: 15 significant digits ("%.15g").
std::string FormatFieldValue(double value);

// The text written by the tab's own updates: "%2.8f".
std::string FormatFixed8(double value);

// The smallest length the three length fields take other than 0 (which their rules
// refuse): a round value just above the smallest normal double, so that the message's
// own bound reads back as a value the field takes.
inline constexpr double kLengthSmallest = 1e-307;

// What the exchange says about one field's text, in the order of its tests: nothing
// when the value is good, otherwise the message.
struct ExchangeResult {
  bool bOk = true;
  double dValue = 0.0;
  std::string strMessage;  // set when not ok
};
ExchangeResult ExchangeField(Field field, const std::string& text);

// What the tab says of a value that reaches it from elsewhere (an import) rather than
// typed: the exchange's message for the value's text as the exchange writes it
// (FormatFieldValue; a value that is not finite is no number), else the field's rule.
struct ValueRefusal {
  bool bRefused = false;
  bool bByRule = false;     // the exchange took it, the rule did not
  std::string strMessage;   // the exchange's message, or the rule's
};
ValueRefusal RefusalOf(Field field, double value);

}  // namespace params
