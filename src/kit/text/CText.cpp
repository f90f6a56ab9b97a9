#include "kit/text/CText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace kit {
namespace {

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches this thread to the C locale for the lifetime of the guard.
class CLocaleScope {
 public:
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
  va_copy(copy, args);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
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
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

bool ParseDouble(const std::string& s, double& value) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  const char* end = nullptr;
  const double v = StrToD(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return false;
  value = v;
  return true;
}

bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  std::istream::sentry se(in, true);
  if (!se) return false;
  std::streambuf* sb = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) in.setstate(std::ios::failbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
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

}  // namespace kit
