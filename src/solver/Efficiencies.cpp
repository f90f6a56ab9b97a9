/*
 * Turns the field amplitudes of the diffraction orders into efficiencies and polarisation angles,
 * can append those amplitudes to a text file, and routes the solver's messages. Efficiencies1D
 * asks BeginCall whether to compute and whether to write, runs OrderEfficiency and WriteOrderLine
 * order by order, stores the totals and lets EndCall flush. The stream outlives the call: mode 2
 * opens the file, later calls with a positive mode add blocks to it, and mode -1 closes it. File
 * failures reach the user through ShowSolverMessage, which picks the thread's capture, the
 * installed hook or stderr, in that order.
 */
#include "solver/Efficiencies.h"

#include <cstdio>
#include <ctime>
#include <locale>
#include <sstream>
#include <type_traits>

// ---- messages -----------------------------------------------------------------------

namespace {

void DefaultMessage(const char* text, const char* caption) {
  if (caption != nullptr && caption[0] != '\0')
    std::fprintf(stderr, "%s: %s\n", caption, text);
  else
    std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

// The hook is shared by all threads, while the capture pointer below is per thread, so a capture
// on one thread leaves the messages of the others alone.
SolverMessageHook g_messageHook = nullptr;
thread_local SolverMessageCapture* t_capture = nullptr;

}  // namespace

// Captures nest as a stack through m_previous: the innermost one receives the messages. They must
// therefore end in reverse order of creation and on the thread that created them, or t_capture
// would be left pointing at the wrong object.
SolverMessageCapture::SolverMessageCapture() : m_previous(t_capture) { t_capture = this; }

SolverMessageCapture::~SolverMessageCapture() { t_capture = m_previous; }

// Swapping with an empty vector leaves the capture empty and still active, so a second Take
// returns only what arrived since the first.
std::vector<SolverMessage> SolverMessageCapture::Take() {
  std::vector<SolverMessage> out;
  out.swap(m_messages);
  return out;
}

// Returns the hook it replaces so that a caller can put it back; a null hook sends messages to
// stderr again.
SolverMessageHook SetSolverMessageHook(SolverMessageHook hook) {
  SolverMessageHook old = g_messageHook;
  g_messageHook = hook;
  return old;
}

// An active capture takes the message exclusively: neither the hook nor stderr sees it.
void ShowSolverMessage(const char* text, const char* caption) {
  if (t_capture != nullptr)
    t_capture->m_messages.push_back({text ? text : "", caption ? caption : ""});
  else if (g_messageHook != nullptr)
    g_messageHook(text, caption);
  else
    DefaultMessage(text, caption);
}

// ---- polarisation terms -------------------------------------------------------------

template <class R>
Complex<R> PolarizationTermA(const R& alpha, const R& beta) {
  // Together with PolarizationTermB this forms a unit pair: |A|^2 + |B|^2 = 1 for any alpha and
  // beta. With beta = 0 both are real, sin(alpha) and -cos(alpha); a non-zero beta brings in the
  // imaginary parts.
  const R sa = RSin(alpha), ca = RCos(alpha), sb = RSin(beta), cb = RCos(beta);
  return Complex<R>{sa * cb, ca * sb};
}

template <class R>
Complex<R> PolarizationTermB(const R& alpha, const R& beta) {
  const R sa = RSin(alpha), ca = RCos(alpha), sb = RSin(beta), cb = RCos(beta);
  return Complex<R>{-ca * cb, sa * sb};
}

namespace fieldout {

// ---- thresholds ---------------------------------------------------------------------

template <>
Thresholds<double> Thresholds1D<double>() {
  // The values are positional, so they must stay in the order in which Thresholds takes its
  // members. The three precisions do not share one set: dd_real differs from double in the second
  // value and qd_real in the fourth.
  return {1e-12, 1e-12, 1e-6, 1e-6, 1e-8, 1e-8, 3.141592653589793};
}
template <>
Thresholds<dd_real> Thresholds1D<dd_real>() {
  return {1e-12, 1e-18, 1e-6, 1e-6, 1e-8, 1e-8, dd_real::_pi};
}
template <>
Thresholds<qd_real> Thresholds1D<qd_real>() {
  return {1e-12, 1e-12, 1e-6, 1e-14, 1e-8, 1e-8, qd_real::_pi};
}

// ---- efficiencies and angles --------------------------------------------------------

template <class R>
void PolarisationAngle(const Complex<R>& vx, const Complex<R>& vy, const Complex<R>& vz,
                       double angleThreshold, double handThreshold, R& e, double& s) {
  // Treats the real and imaginary parts of the vector as two real vectors; e is the angle between
  // them in radians, s the sense of rotation from one to the other. Example: v = (1+i, i, 0) gives
  // P = 1, Q = 2, C = 1, so c = 0.707 and e = pi/4, with h = 1 and s = 1.
  const R P = vx.re * vx.re + vy.re * vy.re + vz.re * vz.re;
  const R Q = vx.im * vx.im + vy.im * vy.im + vz.im * vz.im;
  const R C = vx.re * vx.im + vy.re * vy.im + vz.re * vz.im;
  // The threshold applies to the dot product before it is normalised, so it scales with the square
  // of the field strength.
  if (RAbs(C) > angleThreshold) {
    R c = C;
    if (P > 0.0) c = c / RSqrt(P);
    if (Q > 0.0) c = c / RSqrt(Q);
    // Rounding can leave c slightly outside [-1, 1], where the arc cosine is undefined; this
    // brings it back to exactly 1 or -1.
    if (RAbs(c) > 1.0) c = c / RAbs(c);
    e = RAcos(c);
  } else {
    e = R(0.0);
  }
  // The z component of the cross product of the real and imaginary parts. Below the threshold s is
  // 0, which makes the caller's signed angle 0 whatever e is.
  const R h = vx.re * vy.im - vy.re * vx.im;
  if (RAbs(h) < handThreshold)
    s = 0.0;
  else if (h > 0.0)
    s = 1.0;
  else
    s = -1.0;
}

template <class R>
void OrderEfficiency(int M, int p, const Complex<R>* amp, const Complex<R>& kzI,
                     const Complex<R>& kzIII, R** E, const R& incNorm, const Thresholds<R>& t,
                     R& sumR, R& sumT) {
  // amp holds six consecutive blocks of M values: reflected x, y, z, then transmitted x, y, z.
  // With M = 3 and p = 2 the indices are 2, 5, 8, 11, 14 and 17.
  const Complex<R>& rx = amp[p];
  const Complex<R>& ry = amp[M + p];
  const Complex<R>& rz = amp[2 * M + p];
  const Complex<R>& tx = amp[3 * M + p];
  const Complex<R>& ty = amp[4 * M + p];
  const Complex<R>& tz = amp[5 * M + p];

  // A zero is stored as +0 (an evanescent order would otherwise give -0, which reads
  // "-0" in the results).
  R sR = Cnorm(rx) + Cnorm(ry) + Cnorm(rz);
  // The cut acts on the squared amplitude, before the weighting by kz, so a weak order counts as
  // exactly 0 in the table and in the sums.
  if (sR < t.reflEff) sR = R(0.0);
  // The minus sign makes the result positive for a reflected order whose kzI has a negative real
  // part; a purely imaginary kzI gives 0.
  E[1][p] = sR * (-kzI.re / incNorm);
  if (E[1][p] == 0.0) E[1][p] = R(0.0);
  R sT = Cnorm(tx) + Cnorm(ty) + Cnorm(tz);
  if (sT < t.transEff) sT = R(0.0);
  E[2][p] = sT * (kzIII.re / incNorm);
  if (E[2][p] == 0.0) E[2][p] = R(0.0);
  // Adds to what the caller passes in, so the sums must start at 0 before the first order.
  sumR = sumR + E[1][p];
  sumT = sumT + E[2][p];

  R e;
  double s;
  PolarisationAngle(rx, ry, rz, t.angleR, t.handR, e, s);
  // Radians become degrees, with the sign opposite to that of the transmitted side: e = pi/4 and s
  // = 1 give -45 here and +45 in row 4.
  E[3][p] = e * s * (-180.0) / t.pi;
  // An order without efficiency gets no angle, which is why E[1][p] must be final by now. The
  // second test turns a -0 into +0.
  if (E[1][p] == 0.0 || E[3][p] == 0.0) E[3][p] = R(0.0);
  PolarisationAngle(tx, ty, tz, t.angleT, t.handT, e, s);
  E[4][p] = e * s * 180.0 / t.pi;
  if (E[2][p] == 0.0 || E[4][p] == 0.0) E[4][p] = R(0.0);
}

// ---- number text ----------------------------------------------------------------------

std::string FieldNumber(double x) {
  // The classic locale keeps the decimal point a '.' whatever the global locale is. The default
  // precision gives six significant digits, so 1234567 reads 1.23457e+06.
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << (x == 0.0 ? 0.0 : x);
  return s.str();
}

namespace {

// sign, first digit, '.', 19 digits, 'E', exponent.
template <class R>
std::string ExtendedNumber(const R& x) {
  // The buffer is larger than the 20 digits asked for because to_digits also needs room for a
  // rounding digit and the terminator. The sign is taken from x itself, as the digits are those of
  // its magnitude: 0.25 becomes +2.5 followed by 18 zeros and E-1.
  char digits[40];
  for (char& c : digits) c = '0';
  int expn = 0;
  x.to_digits(digits, expn, 20);
  std::string out;
  out.reserve(32);
  out += (x < 0.0) ? '-' : '+';
  out += digits[0];
  out += '.';
  out.append(digits + 1, 19);
  out += 'E';
  out += std::to_string(expn);
  return out;
}

}  // namespace

std::string FieldNumber(const dd_real& x) { return ExtendedNumber(x); }
std::string FieldNumber(const qd_real& x) { return ExtendedNumber(x); }

// ---- file text ------------------------------------------------------------------------

void WriteHeader(std::ostream& out, const char* title, const char* typeName,
                 const char* whereType) {
  // The text of ctime ends with its own newline, so the fallback is a bare newline to keep the
  // same line layout.
  const std::time_t now = std::time(nullptr);
  const char* stamp = std::ctime(&now);
  out << title;
  out << "Run time stamp: " << (stamp != nullptr ? stamp : "\n") << ' ';
  out << "\n " << typeName << " field amplitudes for Reflection (R) and Transmission (T) \n";
  out << "  Format: [order]R(x, y, z) [order]T(x, y, z) \n";
  out << "  where (x, y, z) are the cartesian " << whereType << " vector E-field components\n";
}

template <class R>
void WriteOrderLine(std::ostream& out, const std::string& label, int M, int p,
                    const Complex<R>* amp) {
  if constexpr (std::is_same_v<R, double>) {
    // A zero is written "0" whatever its sign bit.
    auto v = [](double x) { return x == 0.0 ? 0.0 : x; };
    out << "\t[" << label << "]R:  (" << v(amp[p].re) << ", " << v(amp[p].im) << "i)  ("
        << v(amp[M + p].re) << ", " << v(amp[M + p].im) << "i)  (" << v(amp[2 * M + p].re) << ", "
        << v(amp[2 * M + p].im) << "i)"
        << "\t[" << label << "]T:  (" << v(amp[3 * M + p].re) << ", " << v(amp[3 * M + p].im)
        << "i)  (" << v(amp[4 * M + p].re) << ", " << v(amp[4 * M + p].im) << "i)  ("
        << v(amp[5 * M + p].re) << ", " << v(amp[5 * M + p].im) << "i)  "
        << "\n";
  } else {
    // Every part is converted before the line is written.
    std::string part[12];
    // Block b fills parts 2b (real) and 2b + 1 (imaginary), so the transmitted x component, b = 3,
    // lands in parts 6 and 7.
    for (int b = 0; b < 6; ++b) {
      part[2 * b] = FieldNumber(amp[b * M + p].re);
      part[2 * b + 1] = FieldNumber(amp[b * M + p].im);
    }
    out << "\t[" << label << "]R:  (" << part[0] << ", " << part[1] << "i)  (" << part[2] << ", "
        << part[3] << "i)  (" << part[4] << ", " << part[5] << "i)"
        << "\t[" << label << "]T:  (" << part[6] << ", " << part[7] << "i)  (" << part[8] << ", "
        << part[9] << "i)  (" << part[10] << ", " << part[11] << "i)  "
        << "\n";
  }
}

namespace {

// Reports a failure of the stream's file once (until the next successful open).
void ReportFailure(FieldStream& stream, const char* text) {
  if (stream.bFailureShown) return;
  stream.bFailureShown = true;
  ShowSolverMessage(text, kFieldErrorCaption);
}

}  // namespace

// Returns false only for mode -1, which means there is nothing to compute. A failed open still
// returns true with writeLines false, so the efficiencies are computed even though no text is
// written.
bool BeginCall(FieldStream& stream, int fieldMode, const std::string& fieldFile, const char* title,
               const char* typeName, const char* whereType, bool& writeLines) {
  std::ofstream& out = stream.out;
  writeLines = false;
  if (fieldMode == -1) {
    // Not written when the stream is closed or failed; closing a stream that is not
    // open leaves it failed. An open file whose text did not all reach the disk, or
    // whose close failed, is incomplete.
    if (!out.is_open()) {
      out.close();
      return false;
    }
    out << "\n\n\n";
    out.close();
    // Checked after the close so that an error in writing out the last buffered text is caught
    // too; it stays silent if EndCall has already reported this file.
    if (out.fail()) ReportFailure(stream, kFieldWriteError);
    return false;
  }
  if (fieldMode == 2) {
    // Fails (and sets failbit) when the name cannot be opened or this writer's file is
    // still open; a successful open clears an earlier failure.
    out.open(fieldFile, std::ios::out | std::ios::app);
    if (out.fail()) {
      // Shown directly and not through ReportFailure, so every failed open is reported. Setting
      // the flag afterwards keeps EndCall and the close from reporting the same failure again.
      ShowSolverMessage(kFieldOpenError, kFieldErrorCaption);
      stream.bFailureShown = true;
      return true;
    }
    stream.bFailureShown = false;
    WriteHeader(out, title, typeName, whereType);
    writeLines = true;
    return true;
  }
  // Whether a file is open is not tested here: text sent to a closed stream is dropped, and
  // EndCall returns before it would report anything.
  writeLines = fieldMode > 0;
  return true;
}

void EndCall(FieldStream& stream, bool writeLines) {
  if (!writeLines || !stream.out.is_open()) return;
  std::ofstream& out = stream.out;
  out << "\n";
  // Each call's block goes to the system at once, so that a full disk is told at the
  // point that met it, not only at the close. An open stream fails only by a write
  // (or by a second open, which was reported as such).
  out.flush();
  if (out.fail()) ReportFailure(stream, kFieldWriteError);
}

}  // namespace fieldout

// ---- the 1-D writer -------------------------------------------------------------------

namespace {

// The 1-D writer's stream of a precision: one object for the whole process, created on
// the writer's first call and destroyed (flushed and closed) at exit.
template <class R>
fieldout::FieldStream& Stream1D() {
  // Each precision has its own stream, so the opening, writing and closing calls for one file must
  // all use the same R.
  static fieldout::FieldStream stream;
  return stream;
}

}  // namespace

template <class R>
void Efficiencies1D(int a, const Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                    R** effTable, int fieldMode, const std::string& fieldFile, const R& incNorm) {
  // With mode -1 the function returns right after BeginCall and leaves effTable untouched.
  fieldout::FieldStream& stream = Stream1D<R>();
  bool writeLines = false;
  if (!fieldout::BeginCall(stream, fieldMode, fieldFile, " NIMBREL Field calculation \n", "Complex",
                           "complex", writeLines))
    return;

  const fieldout::Thresholds<R> t = fieldout::Thresholds1D<R>();
  const int nPlus1 = (a + 1) / 2;
  R sumR(0.0), sumT(0.0);
  for (int m = 1; m <= a; ++m) {
    fieldout::OrderEfficiency(a, m, amp, kzI[m], kzIII[m], effTable, incNorm, t, sumR, sumT);
    // Labels fall as m rises: a = 5 gives nPlus1 = 3 and the labels 2, 1, 0, -1, -2.
    if (writeLines) fieldout::WriteOrderLine(stream.out, std::to_string(nPlus1 - m), a, m, amp);
  }
  // Column a + 1 holds the totals, so rows 1 to 4 of effTable must reach that index; angles have
  // no total and are set to 0.
  effTable[1][a + 1] = sumR;
  effTable[2][a + 1] = sumT;
  effTable[3][a + 1] = R(0.0);
  effTable[4][a + 1] = R(0.0);
  fieldout::EndCall(stream, writeLines);
}

// The template bodies live in this source file, so other sources can link only against the
// precisions instantiated here; a new precision also needs its own Thresholds1D.
#define NIMBREL_EFF_INSTANTIATE(R)                                                              \
  template Complex<R> PolarizationTermA<R>(const R&, const R&);                                 \
  template Complex<R> PolarizationTermB<R>(const R&, const R&);                                 \
  template void Efficiencies1D<R>(int, const Complex<R>*, const Complex<R>*, const Complex<R>*, \
                                  R**, int, const std::string&, const R&);                      \
  template void fieldout::OrderEfficiency<R>(int, int, const Complex<R>*, const Complex<R>&,    \
                                             const Complex<R>&, R**, const R&,                  \
                                             const fieldout::Thresholds<R>&, R&, R&);           \
  template void fieldout::PolarisationAngle<R>(const Complex<R>&, const Complex<R>&,            \
                                               const Complex<R>&, double, double, R&, double&); \
  template void fieldout::WriteOrderLine<R>(std::ostream&, const std::string&, int, int,        \
                                            const Complex<R>*);
NIMBREL_EFF_INSTANTIATE(double)
NIMBREL_EFF_INSTANTIATE(dd_real)
NIMBREL_EFF_INSTANTIATE(qd_real)
#undef NIMBREL_EFF_INSTANTIATE
