/*
 * Formats and parses numbers, lines and bytes so that the results do not depend on the process
 * locale. Formatting ends in FormatV, which holds the C locale on the calling thread while
 * vsnprintf runs; floating-point parsing ends in StrToD, which hands that locale to strtod_l.
 * DecimalPrefixLength holds the grammar of a decimal number. The strict parsers check text against
 * it before they convert, so forms that strtod accepts, such as hexadecimal or "inf", are refused
 * first, while ParseDouble goes straight to strtod and takes them.
 */
#include "kit/text/CText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <vector>

namespace kit {
namespace {

// Created on first use and kept for the life of the process, so the handle can be shared by all
// threads and is not freed.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches this thread to the C locale for the lifetime of the guard.
class CLocaleScope {
 public:
  // uselocale changes the calling thread only and returns what was set before, which the
  // destructor puts back on every way out of the scope.
  CLocaleScope() : m_old(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(m_old); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_old;
};

}  // namespace

std::string FormatV(const char* fmt, va_list args) {
  CLocaleScope scope;
  char buf[256];
  va_list copy;
  // vsnprintf uses up the list it is given. The first pass therefore runs on a copy, and args
  // stays fresh for the second pass into the larger buffer.
  va_copy(copy, args);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the closing NUL: 255 characters fit the 256 bytes, while 256 would be cut short
  // and need the second pass.
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  return s;
}

namespace {

// The shortest "%.<p>g" text of v, p from 1 to maxDigits, that readsBack.
template <class ReadsBack>
std::string ShortestG(double v, int maxDigits, ReadsBack readsBack) {
  std::string text;
  for (int p = 1; p <= maxDigits; ++p) {
    text = Format("%.*g", p, v);
    // Stops at the first precision that survives the round trip: 0.5 ends at p = 1 with "0.5". NaN
    // equals nothing, itself included, so v != v ends the loop on the first pass.
    if (readsBack(AtoF(text)) || v != v) break;
  }
  return text;
}

}  // namespace

std::string FormatShortestFloat(float v) {
  // Nine significant digits always read back.
  return ShortestG(double(v), 9, [v](double back) { return static_cast<float>(back) == v; });
}

std::string FormatShortest(double v) {
  // Seventeen significant digits always read back.
  return ShortestG(v, 17, [v](double back) { return back == v; });
}

std::string FormatNumber(const char* fmt, double value) {
  // Split fmt into prefix, %<width>.<precision><g|f>, suffix.
  const char* pct = std::strchr(fmt, '%');
  if (!pct || !std::isfinite(value)) return Format(fmt, value);
  const char* p = pct + 1;
  int width = 0;
  while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
  // printf's default when the pattern gives no precision; a point without digits after it means 0.
  int precision = 6;
  if (*p == '.') {
    ++p;
    precision = 0;
    while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
  }
  // Anything printf would still have to interpret goes back to Format, including a second % in the
  // suffix. The precision limit also bounds the text: 309 integer digits, a sign, a point and 40
  // decimals make 351 characters, within num's 400.
  if ((*p != 'g' && *p != 'f') || width > 64 || precision > 40 || std::strchr(p + 1, '%'))
    return Format(fmt, value);
  const std::chars_format cf = *p == 'g' ? std::chars_format::general : std::chars_format::fixed;
  char num[400];
  const auto r = std::to_chars(num, num + sizeof num, value, cf, precision);
  if (r.ec != std::errc()) return Format(fmt, value);
  const size_t len = static_cast<size_t>(r.ptr - num);
  std::string out(fmt, static_cast<size_t>(pct - fmt));
  // Pads on the left as printf does: "1.5" at width 5 gets two blanks in front. Longer text is not
  // cut.
  if (len < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - len, ' ');
  out.append(num, len);
  out.append(p + 1);
  return out;
}

double StrToD(const char* s, const char** end) {
  char* e = nullptr;
  const double v = strtod_l(s, &e, CLocale());
  if (end) *end = e;
  return v;
}

double AtoF(const char* s) { return StrToD(s, nullptr); }

int AtoI(const char* s) {
  // atoi is locale-independent for digits, but strtol gives defined results on
  // overflow (clamped) where atoi's behaviour is undefined.
  char* e = nullptr;
  const long v = std::strtol(s, &e, 10);
  // Where long has 64 bits, strtol's own clamping comes too late for an int, so 3000000000 is cut
  // to 2147483647 here.
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

bool ParseDouble(const std::string& s, double& value) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  const char* end = nullptr;
  const double v = StrToD(t.c_str(), &end);
  // The number must reach the end of the trimmed text: "1.5 mm" stops after "1.5" and fails, with
  // value left as it was.
  if (end != t.c_str() + t.size()) return false;
  value = v;
  return true;
}

std::size_t DecimalPrefixLength(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" give
  // 0.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return 0;
  // The place to fall back to: "1.5e+" gets past the sign, finds no exponent digits and returns 3.
  const std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() > 0) return i;
  }
  return end;  // an "e" without digits after it is no part of the number
}

bool IsDecimalWord(std::string_view word) {
  return !word.empty() && DecimalPrefixLength(word) == word.size();
}

bool ParseDecimalWord(std::string_view word, double& value) {
  if (!IsDecimalWord(word)) return false;
  // The copy supplies the closing NUL that strtod needs and a string_view does not promise.
  const double v = AtoF(std::string(word).c_str());
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

std::optional<double> ParseNumberField(std::string_view text) {
  std::size_t from = 0, to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  const std::string_view word = text.substr(from, to - from);
  if (!IsDecimalWord(word)) return std::nullopt;
  const double sign = word.front() == '-' ? -1.0 : 1.0;
  double value = 0.0;
  // The word's form has been checked already, so a failure here can only mean that it is too large
  // for a double.
  if (!ParseDecimalWord(word, value)) return sign * HUGE_VAL;
  if (value == 0.0) {
    // Zero from digits that are not all zero is a number too small for a double.
    const std::string_view mantissa = word.substr(0, word.find_first_of("eE"));
    // Only the mantissa is searched, as "0e5" is a true zero despite its 5, whereas "1e-400" is
    // not.
    if (mantissa.find_first_of("123456789") != std::string_view::npos)
      return std::copysign(std::numeric_limits<double>::denorm_min(), sign);
  }
  return value;
}

std::optional<double> ParseExchangedNumberField(std::string_view text) {
  const std::optional<double> value = ParseNumberField(text);
  if (value && *value == 0.0 && text[text.find_first_not_of(" \t")] != '0') return std::nullopt;
  return value;
}

double LeadingDecimalNumber(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\r\n\v\f");
  const std::string_view rest = from == std::string_view::npos ? "" : text.substr(from);
  double value = 0.0;
  return ParseDecimalWord(rest.substr(0, DecimalPrefixLength(rest)), value) ? value : 0.0;
}

bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  // The true argument keeps the sentry from skipping white space, so leading blanks stay in the
  // line.
  std::istream::sentry se(in, true);
  if (!se) return false;
  std::streambuf* sb = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without a terminator still counts as read; the call after it finds nothing,
      // sets failbit and returns false.
      if (!any) in.setstate(std::ios::failbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      // Looks at the next character before taking it, so a lone CR leaves the start of the next
      // line in place.
      if (sb->sgetc() == '\n') sb->sbumpc();
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool IsUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned c = *p++;
    if (c < 0x80) continue;
    int more;
    // Narrowed below for four lead bytes: after E0 or F0 a lower byte would be an overlong form,
    // after ED a higher one a surrogate, and after F4 a higher one would pass U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Must come before the continuation bytes are read, since a sequence may be cut off at the end
    // of s.
    if (end - p < more) return false;
    if (*p < lo || *p > hi) return false;
    for (int i = 1; i < more; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += more;
  }
  return true;
}

}  // namespace kit
