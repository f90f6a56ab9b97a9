// The field exchange of the forms and dialogs of the editors: a field's text is taken
// into its member only when it parses whole and lies within the field's range;
// otherwise the framework's message is shown ("Enter an integer between 0 and 1000.",
// "Enter a number between 0 and 1.", "Enter an integer.", "Enter a number.") and the
// member keeps the value it holds.
//
// A field's text is one whole decimal word with blanks or tabs around it
// (kit::ParseExchangedNumberField: "0x10", "1,5", "0.8um" and "inf" are no numbers); as
// in the framework, a number that reads as zero must begin with the digit 0, so "",
// "abc" and "-0" are no numbers. Digits beyond a double's range are a number out of
// every range ("Enter a number between ..."), and no number where a field has no range.
//
// Fields show numbers as the framework does: integers in decimal, doubles with "%.15g",
// always in the C locale.
#pragma once

#include <string>

namespace nm4 {

// Parses text as an integer in [nMin, nMax] into value; reports and returns false
// (value unchanged) otherwise.
bool ExchangeInt(const std::string& text, int nMin, int nMax, int& value);
// The same for a double in [dMin, dMax]; a value that is not a number is refused.
bool ExchangeDouble(const std::string& text, double dMin, double dMax, double& value);
// A double without a range check.
bool ExchangeDouble(const std::string& text, double& value);

// The text a field shows for a value.
std::string FieldText(int value);
std::string FieldText(double value);

}  // namespace nm4
