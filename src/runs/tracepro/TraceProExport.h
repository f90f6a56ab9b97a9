// The TracePro export's steps on the document, without a window: the set-up written
// into the sweep settings, the point count of the passes, the first pass kept, the
// grating turned upside down for the second pass and restored afterwards, and the file.
//
// The export runs in two passes of the Run tab's sweep:
//
//   idle --set-up OK, count question OK--> first pass (m_bTraceProRun 1)
//   first pass --ends, CollectFirstPass--> question --OK: Invert--> second pass
//   (m_bTraceProInverted 1) --ends--> writing --Restore--> idle
//
// Every way out (Cancel, an unreadable grid, a pass that did not complete, a file that
// cannot be written) ends in Restore, which undoes an inversion and clears both flags.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "runs/tracepro/TraceProData.h"
#include "runs/tracepro/TraceProFile.h"
#include "shell/GratingLayerStructure.h"

class CNimbrelV50Doc;

namespace tracepro {

// The questions and messages of the export.
inline constexpr const char* kCountQuestion =
    "This RUN will generate %i calls to core solver.\nDo you want to preceed?";
inline constexpr const char* kInvertQuestion =
    "TracePro 1-sided efficiencies evaluated, proceed with 'inverted grating'?";
inline constexpr const char* kCompleteMessage = "TracePro run complete, releasing arrays";
inline constexpr const char* kIncompleteMessage =
    "The TracePro run did not compute all of its points; no file was written.";
inline constexpr const char* kFileDialogTitle = "Create File for Property Data";
inline constexpr const char* kFileFilter = "TXT Files (*.txt)|*.txt|all (*.*)|*.*|";
inline constexpr const char* kFileExt = ".txt";
// The caption of the set-up's refusal of an increment of 0.
inline constexpr const char* kSetupErrorCaption = "RUN Error";

// What the set-up dialog gives: angles in degrees, wavelengths in micrometres.
struct Setup {
  double dThetaStart = 0, dThetaStop = 0, dThetaInc = 0;
  double dPhiStart = 0, dPhiStop = 0, dPhiInc = 0;
  double dLambdaStart = 0, dLambdaStop = 0, dLambdaInc = 0;
  double dTemperature = 300;
  std::string strDescription = "Enter description";
  int nOrders = 5;
};

// The refusal of a set-up whose theta, phi or wavelength increment is 0 (the Run
// tab's increment message); nothing when it can run.
std::optional<std::string> CheckSetupIncrements(const Setup& setup);

// Writes the set-up into the document's sweep settings: beta, depth, period and order
// sweeps off; wavelength, theta and phi on with the set-up's ranges (wavelengths
// stored in display units); alpha on from 0 to 90 by 90; the order count.
void ApplySetup(CNimbrelV50Doc& doc, const Setup& setup);

// The points a TracePro pass of the document's sweep settings computes (the run's own
// loops, phi stopped at 360), saturated at UINT64_MAX.
std::uint64_t CountPassPoints(const CNimbrelV50Doc& doc);
// The rows per (wavelength, theta) block of such a pass: 2 x the phi values.
int PassBlockRows(const CNimbrelV50Doc& doc);

class CTraceProExport {
 public:
  // The set-up's description and temperature (S3).
  void Begin(const Setup& setup);
  bool Active() const { return m_bActive; }

  // Keeps the first pass (read from the grid) and its azimuths; false when the grid
  // cannot be exported (kGridError).
  bool CollectFirstPass(const kit::GridModel& grid, int nBlock);
  const PassData& FirstPass() const { return m_first; }
  const std::vector<Azimuth>& Azimuths() const { return m_azimuths; }
  int BlockRows() const { return m_nBlock; }

  // Turns the grating upside down for the second pass: superstrate and substrate
  // exchange model type and entry (their update flags stay), the layer order is
  // reversed; sets m_bTraceProInverted.
  void Invert(CNimbrelV50Doc& doc);
  bool Inverted() const { return m_bInverted; }

  // The file spec of the document (inverted: side 1 is its current substrate).
  FileSpec MakeFileSpec(const CNimbrelV50Doc& doc, const std::string& strPath,
                        const std::tm& time) const;

  // Undoes an inversion, clears both flags of the document and releases every copy.
  void Restore(CNimbrelV50Doc& doc);

 private:
  bool m_bActive = false;
  std::string m_strDescription;
  double m_dTemperature = 300;
  PassData m_first;
  std::vector<Azimuth> m_azimuths;
  int m_nBlock = 0;
  bool m_bInverted = false;
  int m_nSavedSuperModel = 0, m_nSavedSuperEntry = 0, m_nSavedSubModel = 0, m_nSavedSubEntry = 0;
  std::vector<CGratingLayerStructure> m_arSavedLayers;
};

// Writes the file of an export whose second pass is in the grid to path: false, with
// "File %s could not be written!" shown, when the file cannot be created or written;
// false with kGridError shown (the file left empty) when the second pass cannot be
// exported.
bool WriteExportFile(const CTraceProExport& exp, const CNimbrelV50Doc& doc,
                     const kit::GridModel& grid, const std::string& path, const std::tm& time);

// The local time now.
std::tm LocalTimeNow();

}  // namespace tracepro
