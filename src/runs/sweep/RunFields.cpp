/*
 * Decides what a typed run parameter may be and where it is kept. A text is first parsed strictly
 * into a finite double or an int, then the number goes through its field's rule, which returns
 * either an accepting verdict or a refusal that carries the message, the replacement value and the
 * text to show. The accessors map a RunField or a loop number to the member that stores it, so
 * their tables depend on the order of the enumeration. The control parameters do both steps in one
 * call and write their output only on success.
 */
#include "runs/sweep/RunFields.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "kit/text/CText.h"
#include "shell/NimbrelV50Doc.h"

namespace sweep {

namespace {

// What a refusal reports and stores. Refuse copies the texts into the verdict's strings, so a rule
// built as a temporary at the call is enough.
struct Rule {
  const char* pszMessage;
  const char* pszCaption;
  double dReplacement;
  const char* pszText;
};

FieldVerdict Refuse(const Rule& r) {
  FieldVerdict v;
  v.bAccepted = false;
  v.strMessage = r.pszMessage;
  v.strCaption = r.pszCaption;
  v.dReplacement = r.dReplacement;
  v.strReplacementText = r.pszText;
  return v;
}

// The terminating zero is no blank, so the scan ends at the latest there.
const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

bool IsIntField(RunField field) {
  return field == RunField::StartOrder || field == RunField::StopOrder ||
         field == RunField::IncOrder || field == RunField::Orders;
}

double* DocDoubleField(CNimbrelV50Doc& d, RunField f) {
  // Indexed by the value of RunField, so the entries must keep its order: StartTheta is 3 and
  // finds m_dThetaStart. An entry put in the wrong place would compile and store a field into
  // another's member.
  double* members[kRealFieldCount] = {
      &d.m_dWavelengthStart, &d.m_dWavelengthStop, &d.m_dWavelengthInc, &d.m_dThetaStart,
      &d.m_dThetaStop,       &d.m_dThetaInc,       &d.m_dPhiStart,       &d.m_dPhiStop,
      &d.m_dPhiInc,          &d.m_dAlphaStart,     &d.m_dAlphaStop,      &d.m_dAlphaInc,
      &d.m_dBetaStart,       &d.m_dBetaStop,       &d.m_dBetaInc,        &d.m_dDepthStart,
      &d.m_dDepthStop,       &d.m_dDepthInc,       &d.m_dPeriodStart,    &d.m_dPeriodStop,
      &d.m_dPeriodInc};
  const int i = static_cast<int>(f);
  // The order fields begin at 21, just past the table, and so give null.
  return i >= 0 && i < kRealFieldCount ? members[i] : nullptr;
}

int* DocIntField(CNimbrelV50Doc& d, RunField f) {
  switch (f) {
    case RunField::StartOrder: return &d.m_nOrdersStart;
    case RunField::StopOrder: return &d.m_nOrdersStop;
    case RunField::IncOrder: return &d.m_nOrdersInc;
    case RunField::Orders: return &d.m_nOrders;
    default: return nullptr;
  }
}

int* DocVaryFlag(CNimbrelV50Doc& d, int v) {
  // Loop order: 0 is the wavelength, 6 the period and 7 the orders. Any other number gives null.
  int* flags[] = {&d.m_bVaryWavelength, &d.m_bVaryTheta, &d.m_bVaryPhi,    &d.m_bVaryAlpha,
                  &d.m_bVaryBeta,       &d.m_bVaryDepth, &d.m_bVaryPeriod, &d.m_bVaryOrders};
  return v >= 0 && v < 8 ? flags[v] : nullptr;
}

double* SweepFieldValues::DoubleMember(RunField f) {
  // Same order as the table in DocDoubleField; an index must mean the same field in both, or a
  // value would change its field between the tab and the document.
  double* members[kRealFieldCount] = {
      &m_dStartLambda, &m_dStopLambda, &m_dIncLambda, &m_dStartTheta,  &m_dStopTheta,
      &m_dIncTheta,    &m_dStartPhi,   &m_dStopPhi,   &m_dIncPhi,      &m_dStartAlpha,
      &m_dStopAlpha,   &m_dIncAlpha,   &m_dStartBeta, &m_dStopBeta,    &m_dIncBeta,
      &m_dStartTDepth, &m_dStopTDepth, &m_dIncTDepth, &m_dStartPeriod, &m_dStopPeriod,
      &m_dIncPeriod};
  const int i = static_cast<int>(f);
  return i >= 0 && i < kRealFieldCount ? members[i] : nullptr;
}

// Tests one number against the rule of its field alone; how start, stop and increment fit together
// is not looked at. Int fields come in as doubles, which hold every 32-bit int exactly. A NaN
// fails every comparison and would be accepted, so the value has to be finite, as ParseDoubleField
// ensures.
FieldVerdict CheckRunField(RunField field, double x) {
  static const Rule kLambda{"0. >= Lambda, setting = 1.", "Lambda Error", 1.0, "1."};
  static const Rule kTheta{"-90.< Theta < 90, setting = 0", "Theta Error", 0.0, "0."};
  static const Rule kAlpha{"-90<=Alpha<=90, setting = 0.", "Alpha angle Error", 0.0, "0."};
  static const Rule kBeta{"-45<=Beta<=45, setting = 0.", "Beta angle Error", 0.0, "0."};
  // The stop depth and the stop order are refused like their starts and set to 0.
  static const Rule kTDepth{"0.> TDepth, setting = 0", "TDepth Error", 0.0, "0"};
  static const Rule kStopOrder{"0 > Order, setting = 0", "Order Error", 0.0, "0"};
  switch (field) {
    case RunField::IncLambda:
      // Only an increment of exactly 0 is refused, here and for the other variables; a negative
      // one passes this check.
      if (x == 0) return Refuse({"IncLambda == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncTheta:
      if (x == 0) return Refuse({"IncTheta == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncPhi:
      if (x == 0) return Refuse({"IncPhi == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncAlpha:
      if (x == 0) return Refuse({"IncAlpha == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncBeta:
      if (x == 0) return Refuse({"IncBeta == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncTDepth:
      if (x == 0) return Refuse({"IncTDepth == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncPeriod:
      if (x == 0) return Refuse({"IncPeriod == 0, setting = 1", "Increment Error", 1.0, "1."});
      break;
    case RunField::IncOrder:
      if (x == 0) return Refuse({"m_iIncOrder == 0, setting = 1", "Increment Error", 1.0, "1"});
      break;
    case RunField::Orders:
      if (x < 0) return Refuse({"0 > Orders, setting = 1", "Order Error", 1.0, "1"});
      break;
    case RunField::StartLambda:
    case RunField::StopLambda:
      if (x <= 0) return Refuse(kLambda);
      break;
    case RunField::StartTheta:
    case RunField::StopTheta:
      if (x > 90 || x < -90) return Refuse(kTheta);
      break;
    case RunField::StartPhi:
    // Phi has no limits: every value is accepted.
    case RunField::StopPhi: break;
    case RunField::StartAlpha:
    case RunField::StopAlpha:
      if (x < -90 || x > 90) return Refuse(kAlpha);
      break;
    case RunField::StartBeta:
    case RunField::StopBeta:
      if (x < -45 || x > 45) return Refuse(kBeta);
      break;
    case RunField::StartTDepth:
    case RunField::StopTDepth:
      if (x < 0) return Refuse(kTDepth);
      break;
    case RunField::StartPeriod:
      if (x <= 0) return Refuse({"Period <= 0, setting = 1", "Period Error", 1.0, "1."});
      break;
    case RunField::StopPeriod:
      if (x < 0) return Refuse({"Period < 0, setting = 1", "Period Error", 1.0, "1."});
      break;
    case RunField::StartOrder:
      if (x < 0) return Refuse({"0.> Order, setting = 0", "Order Error", 0.0, "0"});
      break;
    case RunField::StopOrder:
      if (x < 0) return Refuse(kStopOrder);
      break;
  }
  return FieldVerdict{};
}

FieldVerdict CheckLittrowWavelength(double dLambdaDisplay, double dUnitFactor, double dPeriod) {
  // Dividing by the unit factor brings the wavelength to the unit of the period. With 500, a
  // factor of 1000 and a period of 1, s = 0.5 / 2 = 0.25 and the value is accepted; with 2500 it
  // is 1.25 and refused.
  const double s = (dLambdaDisplay / dUnitFactor) / (2 * dPeriod);
  FieldVerdict v;
  if (s > 0.999 || s < -0.999) {
    v.bAccepted = false;
    v.strMessage = kLittrowRangeMessage;
    v.strCaption = kNimbrelErrorCaption;
    // Half the period gives s = 0.25 whatever the (non-zero) period is, so the replacement passes
    // this same test. For a period of 1 and a factor of 1000 it is 500.
    v.dReplacement = 0.5 * dPeriod * dUnitFactor;
    v.strReplacementText = FieldText(v.dReplacement);
  }
  return v;
}

std::optional<double> ParseDoubleField(const std::string& text) {
  const std::optional<double> v = kit::ParseExchangedNumberField(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Uses strtol for the digits and then checks what strtol leaves open: that a number was there,
// that nothing but blanks follows and that the value fits.
std::optional<int> ParseIntField(const std::string& text) {
  const char* p = SkipBlanks(text.c_str());
  const char first = *p;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
  // refuse a good number.
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return std::nullopt;
  // first is the character after the leading blanks, so " 0" is taken while "-0" and "+0" are not.
  if (v == 0 && first != '0') return std::nullopt;
  if (*SkipBlanks(end) != '\0') return std::nullopt;
  // The scan ends at the first zero character; one embedded in the string would hide the rest, and
  // the length shows it.
  if (static_cast<std::size_t>(SkipBlanks(end) - text.c_str()) != text.size()) return std::nullopt;
  // Both tests are needed: where long is as wide as int only ERANGE tells of an overflow, where it
  // is wider the limits do.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

// Lets an edit accept keystrokes on the way to a number. "-0" is no integer yet, but may go on to
// "-05", which reads as -5.
bool MayBecomeIntField(const std::string& text) {
  if (ParseIntField(text)) return true;
  const char* p = SkipBlanks(text.c_str());
  if (*p == '-' || *p == '+') ++p;
  while (*p == '0') ++p;
  return *p == '\0' && static_cast<std::size_t>(p - text.c_str()) == text.size();
}

// Ten significant digits: 0.5 shows as "0.5" and a third as "0.3333333333", so reading the text
// back can give a slightly different value.
std::string FieldText(double value) { return kit::Format("%1.10g", value); }
std::string FieldText(int value) { return kit::Format("%i", value); }

std::optional<std::string> CheckMaxThickness(const std::string& text, double& value) {
  const std::optional<double> v = ParseDoubleField(text);
  if (!v) return std::string(kEnterANumber);
  if (*v < 0 || *v > 10) return std::string("Enter a number between 0 and 10.");
  // The integrators subdivide a layer into pieces of at most this thickness.
  if (*v <= 0) return std::string("Max Thickness must be > 0.");
  // Reached only when every test has passed: on a refusal the caller's value keeps what it held.
  value = *v;
  return std::nullopt;
}

std::optional<std::string> CheckRelError(const std::string& text, double& value) {
  const std::optional<double> v = ParseDoubleField(text);
  if (!v) return std::string(kEnterANumber);
  // Both bounds are themselves accepted. As above, value is written only after the test.
  if (*v < kRelErrorMin || *v > kRelErrorMax)
    return std::string("Enter a number between 9.9999e-16 and 0.10001.");
  value = *v;
  return std::nullopt;
}

}  // namespace sweep
