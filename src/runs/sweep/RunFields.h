// The value rules of the Run tab's fields and of the control-parameters dialog.
//
// The Run tab checks a field when it loses the focus: all fields are first read as
// numbers (a double field that does not parse gives "Enter a number.", an int field
// "Enter an integer."), then the field's own rule is tested; a value that breaks it is
// reported under the rule's caption, replaced by the rule's value and the field shows
// the rule's text. The accepted value goes into the document at once.
#pragma once

#include <optional>
#include <string>

class CNimbrelV50Doc;

namespace sweep {

// The 25 edits of the Run tab: start, stop and increment of each sweep variable in
// loop order, then the ORDERS field.
enum class RunField {
  StartLambda, StopLambda, IncLambda,
  StartTheta, StopTheta, IncTheta,
  StartPhi, StopPhi, IncPhi,
  StartAlpha, StopAlpha, IncAlpha,
  StartBeta, StopBeta, IncBeta,
  StartTDepth, StopTDepth, IncTDepth,
  StartPeriod, StopPeriod, IncPeriod,
  StartOrder, StopOrder, IncOrder,
  Orders,
};
inline constexpr int kRunFieldCount = 25;

// Whether the field holds an int (the order fields) or a double.
bool IsIntField(RunField field);
// The number of double fields (start, stop and increment of the seven real variables):
// they come first, in RunField order.
inline constexpr int kRealFieldCount = 21;

// The document member a field is stored into: a double field's (m_dWavelengthStart ..
// m_dPeriodInc) or an int field's (m_nOrdersStart, m_nOrdersStop, m_nOrdersInc,
// m_nOrders); null for a field of the other kind.
double* DocDoubleField(CNimbrelV50Doc& doc, RunField field);
int* DocIntField(CNimbrelV50Doc& doc, RunField field);
// The document's vary flag of loop v (sweep::RealVar, or kOrders).
int* DocVaryFlag(CNimbrelV50Doc& doc, int v);

// The values of the sweep edits as a sweep tab keeps them (display units for lengths),
// in RunField order.
struct SweepFieldValues {
  double m_dStartLambda = 0, m_dStopLambda = 0, m_dIncLambda = 0;
  double m_dStartTheta = 0, m_dStopTheta = 0, m_dIncTheta = 0;
  double m_dStartPhi = 0, m_dStopPhi = 0, m_dIncPhi = 0;
  double m_dStartAlpha = 0, m_dStopAlpha = 0, m_dIncAlpha = 0;
  double m_dStartBeta = 0, m_dStopBeta = 0, m_dIncBeta = 0;
  double m_dStartTDepth = 0, m_dStopTDepth = 0, m_dIncTDepth = 0;
  double m_dStartPeriod = 0, m_dStopPeriod = 0, m_dIncPeriod = 0;
  // The member of a double field; null for an int field.
  double* DoubleMember(RunField field);
};

// The outcome of a field's own rule.
struct FieldVerdict {
  bool bAccepted = true;
  std::string strMessage;      // when refused
  std::string strCaption;
  double dReplacement = 0.0;   // the value stored instead
  std::string strReplacementText;  // what the field shows instead
};
FieldVerdict CheckRunField(RunField field, double value);

// The Littrow test of the two wavelength fields, with the option on: s =
// (lambda / unit factor) / (2 period) must lie within [-0.999, 0.999]. On failure the
// verdict replaces the wavelength (display units) by half the period in display units.
inline constexpr const char* kLittrowRangeMessage =
    "NIMBREL ERROR: wavelength outside of first order Littrow angle";
FieldVerdict CheckLittrowWavelength(double dLambdaDisplay, double dUnitFactor, double dPeriod);

// The messages of the Littrow option's conflicts, in the order they are tested.
inline constexpr const char* kLittrowThetaMessage =
    "NIMBREL ERROR: Cannot vary THETA with Littrow option";
inline constexpr const char* kLittrowPeriodMessage =
    "NIMBREL ERROR: Cannot vary Period with Littrow option";
inline constexpr const char* kLittrowLambdaMessage =
    "NIMBREL ERROR: Must vary wavelength with Littrow option";
inline constexpr const char* kNimbrelErrorCaption = "NIMBREL ERROR";

// The framework's parse of a field's text: blanks and tabs around one whole decimal word
// (kit::ParseExchangedNumberField: "0x10", "1,5", "0.8um" and "inf" are none); a number
// that reads as zero must begin with the digit 0 ("", "abc", "-0" are none). Digits
// beyond a double's range are refused as well. An int must fit in an int.
std::optional<double> ParseDoubleField(const std::string& text);
std::optional<int> ParseIntField(const std::string& text);
// Whether typing on after text can still give an int field's text: an int already, or
// blanks, a sign and zeros alone ("", "-", "-0"). Anything else is no integer however
// it goes on ("1.", "4x", "1e", digits beyond an int, a blank after the sign).
bool MayBecomeIntField(const std::string& text);
inline constexpr const char* kEnterANumber = "Enter a number.";
inline constexpr const char* kEnterAnInteger = "Enter an integer.";

// The text a double field shows when the form is filled ("%1.10g") and an int field
// ("%i").
std::string FieldText(double value);
std::string FieldText(int value);

// ---- control parameters ------------------------------------------------------------
// Maximum thickness: above 0 and at most 10; relative error: 9.9999e-16 .. 0.10001.
// The message for a text that is no number or a value outside its range, or nothing.
std::optional<std::string> CheckMaxThickness(const std::string& text, double& value);
std::optional<std::string> CheckRelError(const std::string& text, double& value);
// The relative errors CheckRelError takes: the only ones a run is given.
inline constexpr double kRelErrorMin = 9.9999e-16, kRelErrorMax = 0.10001;

}  // namespace sweep
