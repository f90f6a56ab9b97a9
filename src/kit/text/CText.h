// Locale-independent text conversions.
//
// Every number that reaches a file, a grid cell or a message goes through these
// helpers: they format and parse in the C locale whatever the process locale is
// (QApplication adopts the user's locale, under which printf writes "1,5").
#pragma once

#include <cstdarg>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// printf-style formatting in the C locale ("%1.9g", " %f ", " %i ", "%4.13g", ...).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Format(fmt, value) for one double, several times faster on the patterns that fill
// result grids ("%1.9g", "%4.13g", " %f ", "%1.15g": an optional literal prefix,
// "%", a width, a precision, g or f, an optional literal suffix); any other pattern
// or a non-finite value goes through Format. The text is the same as printf's.
std::string FormatNumber(const char* fmt, double value);

// The shortest "%.<p>g" text (p from 1 to 9) that reads back to exactly v as a float:
// a single-precision value shown with its own digits (0.33333334f as "0.33333334",
// not the double's "0.333333343267441").
std::string FormatShortestFloat(float v);

// The shortest "%.<p>g" text (p from 1 to 17) that reads back to exactly v: a value
// shown in a message with all the digits that tell it from its neighbours
// (1.0000001e9 as "1.0000001e+09", not "%g"'s "1e+09").
std::string FormatShortest(double v);

// strtod in the C locale: parses the longest leading number of s, skipping leading
// white space; *end (if given) points past it, or at s when nothing was parsed.
double StrToD(const char* s, const char** end = nullptr);

// atof/atoi in the C locale: the leading number of s, 0 when there is none.
double AtoF(const char* s);
inline double AtoF(const std::string& s) { return AtoF(s.c_str()); }
int AtoI(const char* s);
inline int AtoI(const std::string& s) { return AtoI(s.c_str()); }

// Parses all of s (surrounding white space allowed) as one number; false when s
// holds anything else.
bool ParseDouble(const std::string& s, double& value);

// Parses word, all of it, as a decimal number in the C locale: an optional sign, digits
// with at most one decimal point among them, an optional exponent ("7", "-.5",
// "2.5E-3"). Nothing else is one: no blank, no comma ("1,5"), no hexadecimal ("0x10"),
// no "inf" or "nan", no unit after the digits ("0.8um"), no digits beyond a double's
// range ("1e999"); false then, and value is left alone.
bool ParseDecimalWord(std::string_view word, double& value);
// Whether word has that form, whatever its size: "1e999" is a decimal word (too large
// for a double), "0x10" is none.
bool IsDecimalWord(std::string_view word);

// A number field's text: blanks and tabs around one decimal word (the form
// ParseDecimalWord reads; "0x10", "0x1p-3", "1,5", "0.8um", "inf" and "nan" are no
// numbers). Digits too large for a double read as an infinity of their sign, digits too
// small for one ("1e-400") as the smallest double of their sign: numbers out of range,
// which the field's own range check refuses, rather than no number. Nothing when the
// text is no number.
std::optional<double> ParseNumberField(std::string_view text);
// The same as the dialogs' field exchange reads it: a number that reads as zero must
// also begin with the digit 0 (so "-0", "+0" and ".0" are no numbers).
std::optional<double> ParseExchangedNumberField(std::string_view text);
// The length of the longest beginning of text that is a decimal word (IsDecimalWord's
// form): 3 for "1.5x", 1 for "0x10", 0 when text does not begin with one.
std::size_t DecimalPrefixLength(std::string_view text);
// The leading decimal number of text, after blanks, tabs and line ends (the materials
// editor's wavelength fields, a damaged value of the materials file): "0.8um" 0.8, "1,5"
// 1, "0x10" 0 (the digit 0: hexadecimal is not read), "1.5e" 1.5; 0 when text begins with
// no decimal number, or with one beyond a double's range ("inf", "nan", "1e400").
double LeadingDecimalNumber(std::string_view text);

// Reads one line ending in LF, CR LF or a lone CR; the terminator is not stored.
// False at end of input with nothing read.
bool ReadLine(std::istream& in, std::string& line);

// Removes leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string Trim(const std::string& s);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool IsUtf8(std::string_view s);

}  // namespace kit
