// Output stage of the solver: efficiencies, polarisation angles and the field-amplitude
// files, plus the two incident polarisation terms.
//
// Layouts shared by every writer (1-D and crossed, three precisions):
//
// Amplitude vector amp[1..8M] (M orders; M = a for the 1-D solver): six blocks of M
// places, reflected x, y, z then transmitted x, y, z, the order at the same offset in
// every block. Places 6M+1..8M belong to the solver entries (incident terms).
//
// Efficiency table E[1..4][1..M+1] of the precision's real type: row 1 reflected and
// row 2 transmitted efficiency, rows 3 and 4 the polarisation angles (degrees) of the
// reflected and transmitted field; column M+1 holds the sums of rows 1 and 2 and 0 in
// rows 3 and 4. Further columns of a larger table are left alone.
//
// Field-file mode: 2 open for appending and write the header, then this call's lines;
// 1 (any other positive value) write this call's lines; -1 write the closing lines and
// close; 0 (any other negative value) no file activity. Each writer (1-D or crossed,
// per precision) owns one stream for the whole process.
//
// The 1-D field file labels index m as order N + 1 - m (a = 2N + 1).
#pragma once

#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include "solver/Complex.h"

// ---- messages -----------------------------------------------------------------------
// Messages of the solver that the user sees ("Runge Kutta step size failure", "File open
// ERROR, aborting write"). The application installs a hook at start-up that shows a
// message box; without one the text goes to standard error. caption is "" where the
// application's own caption is meant.
using SolverMessageHook = void (*)(const char* text, const char* caption);

// Installs a hook (nullptr restores the default); returns the previous one.
SolverMessageHook SetSolverMessageHook(SolverMessageHook hook);
void ShowSolverMessage(const char* text, const char* caption);
// The caption of the program's errors (a point that cannot be computed, a field file
// that failed).
inline constexpr const char* kSolverErrorCaption = "NIMBREL ERROR";

struct SolverMessage {
  std::string text;
  std::string caption;
  bool operator==(const SolverMessage&) const = default;
};

// Collects the messages the solver gives on the calling thread, for the life of the
// object, instead of passing them to the hook: a sweep computes its points on worker
// threads and shows what they reported on the user-interface thread. Captures nest;
// the innermost one collects.
class SolverMessageCapture {
 public:
  SolverMessageCapture();
  ~SolverMessageCapture();
  SolverMessageCapture(const SolverMessageCapture&) = delete;
  SolverMessageCapture& operator=(const SolverMessageCapture&) = delete;

  const std::vector<SolverMessage>& Messages() const { return m_messages; }
  // The messages so far; the capture goes on with none.
  std::vector<SolverMessage> Take();

 private:
  friend void ShowSolverMessage(const char* text, const char* caption);
  SolverMessageCapture* m_previous;
  std::vector<SolverMessage> m_messages;
};

// ---- incident polarisation terms ----------------------------------------------------
// alpha (polarisation azimuth) and beta (ellipticity angle) in radians.
//   A = sin a cos b + i cos a sin b,   B = -cos a cos b + i sin a sin b
template <class R>
Complex<R> PolarizationTermA(const R& alpha, const R& beta);
template <class R>
Complex<R> PolarizationTermB(const R& alpha, const R& beta);

// ---- the 1-D writer ------------------------------------------------------------------
// Fills effTable[1..4][1..a+1] from amp, kzI and kzIII (incNorm = -n_inc cos theta) and
// writes the field file as fieldMode says. Mode -1 only closes the file.
template <class R>
void Efficiencies1D(int a, const Complex<R>* amp, const Complex<R>* kzI, const Complex<R>* kzIII,
                    R** effTable, int fieldMode, const std::string& fieldFile, const R& incNorm);

// ---- pieces shared with the crossed writer ------------------------------------------
namespace fieldout {

// The thresholds of one writer and the value of pi it converts angles with.
template <class R>
struct Thresholds {
  double reflEff;   // reflected efficiency set to 0 below
  double transEff;  // transmitted efficiency set to 0 below
  double angleR;    // angle computed when |C| is above (reflected)
  double angleT;    // ... (transmitted)
  double handR;     // handedness 0 below (reflected)
  double handT;     // ... (transmitted)
  R pi;             // pi of the conversion to degrees
};

// The 1-D writers' thresholds of a precision.
template <class R>
Thresholds<R> Thresholds1D();
template <>
Thresholds<double> Thresholds1D<double>();
template <>
Thresholds<dd_real> Thresholds1D<dd_real>();
template <>
Thresholds<qd_real> Thresholds1D<qd_real>();

// Efficiency and polarisation angle of one order p of an amplitude vector of M orders
// per block; writes E[1..4][p] and adds to the running sums.
template <class R>
void OrderEfficiency(int M, int p, const Complex<R>* amp, const Complex<R>& kzI,
                     const Complex<R>& kzIII, R** E, const R& incNorm, const Thresholds<R>& t,
                     R& sumR, R& sumT);

// Polarisation angle (radians, before the sign and the conversion) and handedness sign of
// a complex field vector: e = arccos of the normalised C, s in {-1, 0, +1}.
template <class R>
void PolarisationAngle(const Complex<R>& vx, const Complex<R>& vy, const Complex<R>& vz,
                       double angleThreshold, double handThreshold, R& e, double& s);

// Number text of the field files: default stream formatting (six significant digits,
// general notation) for double; the 20-digit form "+d.dddddddddddddddddddE<exp>" for
// the extended types.
std::string FieldNumber(double x);
std::string FieldNumber(const dd_real& x);
std::string FieldNumber(const qd_real& x);

// The header written by a mode-2 call. title: " NIMBREL Field calculation \n" and the
// like; typeName: "Complex", "complex", "complexdd" or "complexqd" (heading line);
// whereType: "complex", "complexdd" or "complexqd" (the line that explains (x, y, z)).
void WriteHeader(std::ostream& out, const char* title, const char* typeName, const char* whereType);

// One order line: "\t[L]R:  (re, imi)  ... \t[L]T:  (...)  \n" with the six components
// of order p (amplitude vector of M orders per block).
template <class R>
void WriteOrderLine(std::ostream& out, const std::string& label, int M, int p,
                    const Complex<R>* amp);

// One writer's field-file stream and whether a failure of its file has been reported
// (the open, a write or the close; cleared by a successful open, so the user hears of a
// file's failure once per run).
struct FieldStream {
  FieldStream() { out.imbue(std::locale::classic()); }
  std::ofstream out;
  bool bFailureShown = false;
};

// The messages of a field file that failed (caption "NIMBREL ERROR").
inline constexpr const char* kFieldOpenError = "File open ERROR, aborting write";
inline constexpr const char* kFieldWriteError =
    "File write ERROR, the field file is incomplete";
inline constexpr const char* kFieldErrorCaption = kSolverErrorCaption;

// The steps of a writer call common to all writers, around the per-order loop:
// BeginCall handles modes -1 (the closing lines and the close; returns false: nothing
// more to do) and 2 (open and header, with the failed-open message); it returns true
// with writeLines telling whether order lines are written in this call. EndCall ends a
// call that wrote lines: the empty line, the text handed to the system, and a write that
// failed (a full disk) reported.
bool BeginCall(FieldStream& stream, int fieldMode, const std::string& fieldFile, const char* title,
               const char* typeName, const char* whereType, bool& writeLines);
void EndCall(FieldStream& stream, bool writeLines);

}  // namespace fieldout

#define NIMBREL_EFF_EXTERN(R)                                                                   \
  extern template Complex<R> PolarizationTermA<R>(const R&, const R&);                          \
  extern template Complex<R> PolarizationTermB<R>(const R&, const R&);                          \
  extern template void Efficiencies1D<R>(int, const Complex<R>*, const Complex<R>*,             \
                                         const Complex<R>*, R**, int, const std::string&,       \
                                         const R&);                                             \
  extern template void fieldout::OrderEfficiency<R>(                                            \
      int, int, const Complex<R>*, const Complex<R>&, const Complex<R>&, R**, const R&,         \
      const fieldout::Thresholds<R>&, R&, R&);                                                  \
  extern template void fieldout::PolarisationAngle<R>(                                          \
      const Complex<R>&, const Complex<R>&, const Complex<R>&, double, double, R&, double&);    \
  extern template void fieldout::WriteOrderLine<R>(std::ostream&, const std::string&, int, int, \
                                                   const Complex<R>*);
NIMBREL_EFF_EXTERN(double)
NIMBREL_EFF_EXTERN(dd_real)
NIMBREL_EFF_EXTERN(qd_real)
#undef NIMBREL_EFF_EXTERN
