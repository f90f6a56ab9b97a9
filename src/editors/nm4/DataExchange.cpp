#include "editors/nm4/DataExchange.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"

namespace nm4 {

namespace {

void Refuse(const std::string& text) { kit::AfxMessageBox(text, kit::MB_ICONEXCLAMATION); }

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The framework's parse of a field: blanks and tabs around one decimal number, and a
// number that reads as zero must begin with the digit 0 ("", "abc", "-0" are none).
bool ParseInt(const std::string& s, long& value) {
  const char* p = SkipBlanks(s.c_str());
  const char first = *p;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (v == 0 && first != '0') return false;
  if (*SkipBlanks(end) != '\0') return false;
  value = errno == ERANGE ? (v < 0 ? LONG_MIN : LONG_MAX) : v;
  return true;
}

}  // namespace

bool ExchangeInt(const std::string& text, int nMin, int nMax, int& value) {
  long v = 0;
  if (!ParseInt(text, v)) {
    Refuse("Enter an integer.");
    return false;
  }
  if (v < nMin || v > nMax) {
    Refuse(kit::Format("Enter an integer between %d and %d.", nMin, nMax));
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool ExchangeDouble(const std::string& text, double& value) {
  const std::optional<double> v = kit::ParseExchangedNumberField(text);
  // Without a range, digits beyond a double's are no number.
  if (!v || !std::isfinite(*v)) {
    Refuse("Enter a number.");
    return false;
  }
  value = *v;
  return true;
}

bool ExchangeDouble(const std::string& text, double dMin, double dMax, double& value) {
  const std::optional<double> v = kit::ParseExchangedNumberField(text);
  if (!v) {
    Refuse("Enter a number.");
    return false;
  }
  if (!(*v >= dMin && *v <= dMax)) {
    Refuse(kit::Format("Enter a number between %.15g and %.15g.", dMin, dMax));
    return false;
  }
  value = *v;
  return true;
}

std::string FieldText(int value) { return kit::Format("%d", value); }
std::string FieldText(double value) { return kit::Format("%.15g", value); }

}  // namespace nm4
