/*
 * Carries a TracePro export from the user's setup to the finished file. ApplySetup writes the
 * setup's ranges into the document, from which the point counts are then taken. CTraceProExport
 * keeps what must survive between two passes: the first pass's results and azimuths, and the media
 * and layers as they were before Invert. WriteExportFile combines the stored first pass with the
 * grid of the second, so CollectFirstPass has to succeed before it, and Restore, which clears the
 * stored data, has to come after.
 */
#include "runs/tracepro/TraceProExport.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>
#include <utility>

#include "kit/archive/ReplacingFile.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/sweep/SweepRanges.h"
#include "runs/sweep/SweepSteps.h"
#include "shell/NimbrelV50Doc.h"

namespace tracepro {

std::optional<std::string> CheckSetupIncrements(const Setup& s) {
  // A temporary range set puts the setup through the same check that CountPassPoints and
  // PassBlockRows apply to the document; an empty result means the increments are accepted.
  sweep::SweepRanges ranges;
  ranges.bVaried[sweep::kLambda] = ranges.bVaried[sweep::kTheta] = ranges.bVaried[sweep::kPhi] = true;
  ranges.real[sweep::kLambda].dInc = s.dLambdaInc;
  ranges.real[sweep::kTheta].dInc = s.dThetaInc;
  ranges.real[sweep::kPhi].dInc = s.dPhiInc;
  return sweep::CheckIncrements(ranges);
}

void ApplySetup(CNimbrelV50Doc& doc, const Setup& s) {
  doc.m_bVaryBeta = doc.m_bVaryDepth = doc.m_bVaryPeriod = doc.m_bVaryOrders = 0;
  doc.m_bVaryWavelength = doc.m_bVaryTheta = doc.m_bVaryPhi = 1;
  const double f = doc.m_dUnitFactor;
  // Wavelengths are multiplied by the unit factor here and divided by it again in MakeFileSpec;
  // angles are stored unscaled. With a factor of 0.001, a start of 550 is stored as 0.55.
  doc.m_dWavelengthStart = s.dLambdaStart * f;
  doc.m_dWavelengthStop = s.dLambdaStop * f;
  doc.m_dWavelengthInc = s.dLambdaInc * f;
  doc.m_dThetaStart = s.dThetaStart;
  doc.m_dThetaStop = s.dThetaStop;
  doc.m_dThetaInc = s.dThetaInc;
  doc.m_dPhiStart = s.dPhiStart;
  doc.m_dPhiStop = s.dPhiStop;
  doc.m_dPhiInc = s.dPhiInc;
  // Alpha at 0 and 90 yields the two rows per phi that PassBlockRows counts on.
  doc.m_bVaryAlpha = 1;
  doc.m_dAlphaStart = 0;
  doc.m_dAlphaStop = 90;
  doc.m_dAlphaInc = 90;
  doc.m_nOrders = s.nOrders;
  doc.SetModifiedFlag();
}

namespace {

sweep::SweepPoints PassPoints(const CNimbrelV50Doc& doc) {
  sweep::SweepRanges ranges = sweep::LoadSweepRanges(doc);
  sweep::RaiseStops(ranges);
  return sweep::MakeSweepPoints(ranges, sweep::LoopRules::TracePro, sweep::MaxRunCount() + 1);
}

}  // namespace

std::uint64_t CountPassPoints(const CNimbrelV50Doc& doc) {
  if (sweep::CheckIncrements(sweep::LoadSweepRanges(doc))) return 0;
  return PassPoints(doc).Count();
}

int PassBlockRows(const CNimbrelV50Doc& doc) {
  // The 0 returned for rejected increments makes IsExportable refuse the pass.
  if (sweep::CheckIncrements(sweep::LoadSweepRanges(doc))) return 0;
  const std::size_t p = PassPoints(doc).real[sweep::kPhi].size();
  // Clamped before the narrowing cast so that a huge count cannot turn negative; 19 phi values
  // give 38 rows.
  return static_cast<int>(std::min<std::size_t>(2 * p, std::numeric_limits<int>::max()));
}

void CTraceProExport::Begin(const Setup& setup) {
  m_bActive = true;
  m_strDescription = setup.strDescription;
  m_dTemperature = setup.dTemperature;
}

bool CTraceProExport::CollectFirstPass(const kit::GridModel& grid, int nBlock) {
  m_first = ReadPass(grid);
  m_nBlock = nBlock;
  if (!IsExportable(m_first, nBlock)) return false;
  m_azimuths = BuildAzimuths(m_first, nBlock);
  return true;
}

// Call once per export: a second call would save the exchanged media and reversed layers as the
// originals. Model type and entry move together because the material lookups take the pair.
void CTraceProExport::Invert(CNimbrelV50Doc& doc) {
  doc.m_bTraceProInverted = 1;
  CRefractiveIndexProp& super = doc.m_propSuperstrate;
  CRefractiveIndexProp& sub = doc.m_propSubstrate;
  m_nSavedSuperModel = super.m_nModelType;
  m_nSavedSuperEntry = super.m_nModelEntry;
  m_nSavedSubModel = sub.m_nModelType;
  m_nSavedSubEntry = sub.m_nModelEntry;
  std::swap(super.m_nModelType, sub.m_nModelType);
  std::swap(super.m_nModelEntry, sub.m_nModelEntry);
  m_arSavedLayers = doc.m_arLayers;
  std::reverse(doc.m_arLayers.begin(), doc.m_arLayers.end());
  m_bInverted = true;
}

// Also works when Invert never ran: media and layers are then left alone. The saved values must be
// written back before the final assignment discards them.
void CTraceProExport::Restore(CNimbrelV50Doc& doc) {
  if (m_bInverted) {
    doc.m_arLayers = m_arSavedLayers;
    doc.m_propSuperstrate.m_nModelType = m_nSavedSuperModel;
    doc.m_propSuperstrate.m_nModelEntry = m_nSavedSuperEntry;
    doc.m_propSubstrate.m_nModelType = m_nSavedSubModel;
    doc.m_propSubstrate.m_nModelEntry = m_nSavedSubEntry;
  }
  doc.m_bTraceProRun = 0;
  doc.m_bTraceProInverted = 0;
  *this = CTraceProExport();
}

FileSpec CTraceProExport::MakeFileSpec(const CNimbrelV50Doc& doc, const std::string& strPath,
                                       const std::tm& time) const {
  FileSpec spec;
  spec.strPath = strPath;
  spec.strDescription = m_strDescription;
  spec.dTemperature = m_dTemperature;
  spec.dPeriod = doc.m_dPeriod;  // micrometres, as every length in the file
  spec.dUnitFactor = doc.m_dUnitFactor;
  spec.dWaveStart = doc.m_dWavelengthStart / doc.m_dUnitFactor;
  spec.dWaveStop = doc.m_dWavelengthStop / doc.m_dUnitFactor;
  spec.dWaveInc = doc.m_dWavelengthInc / doc.m_dUnitFactor;
  // The media of the two sides as the user defined them: while inverted, the user's
  // superstrate is the document's substrate.
  const CRefractiveIndexProp& one = m_bInverted ? doc.m_propSubstrate : doc.m_propSuperstrate;
  const CRefractiveIndexProp& two = m_bInverted ? doc.m_propSuperstrate : doc.m_propSubstrate;
  auto medium = [](const CRefractiveIndexProp& p) {
    Medium m;
    m.strName = g_materials.GetName(p.m_nModelEntry, p.m_nModelType);
    // Entry and model are captured by value, so later changes to the document do not affect the
    // function. GetIndex leaves its result in the shared g_materials, so m_dN and m_dK must be
    // read before another lookup.
    m.index = [entry = p.m_nModelEntry, model = p.m_nModelType](double w) {
      g_materials.GetIndex(w, entry, model);
      return std::pair<double, double>(g_materials.m_dN, g_materials.m_dK);
    };
    return m;
  };
  spec.side1 = medium(one);
  spec.side2 = medium(two);
  spec.time = time;
  return spec;
}

bool WriteExportFile(const CTraceProExport& exp, const CNimbrelV50Doc& doc,
                     const kit::GridModel& grid, const std::string& path, const std::tm& time) {
  auto unwritable = [&] {
    kit::AfxMessageBox(kit::Format("File %s could not be written!", path.c_str()), kit::MB_OK);
    return false;
  };
  // Written beside the old file and renamed over it once whole: a failed write or a
  // grid that cannot be exported leaves the old file as it was.
  kit::ReplacingFile file;
  if (!file.Open(path)) return unwritable();
  const PassData second = ReadPass(grid);
  // Both passes go to the writer with a single block size and azimuth list, so the second must
  // match the first in row count.
  if (!IsExportable(second, exp.BlockRows()) ||
      second.table.nRows != exp.FirstPass().table.nRows) {
    kit::MessageBox(kGridError, kExportErrorCaption, kit::MB_OK);
    return false;
  }
  const FileSpec spec = exp.MakeFileSpec(doc, path, time);
  // The text is completed in memory first, so a writer failure puts nothing into the file.
  std::ostringstream out;
  if (!WriteTraceProFile(out, spec, exp.FirstPass(), second, exp.Azimuths(), exp.BlockRows()))
    return unwritable();
  const std::string text = std::move(out).str();
  if (std::fwrite(text.data(), 1, text.size(), file.File()) != text.size() || !file.Commit())
    return unwritable();
  return true;
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // localtime_r fills the caller's struct, not the static buffer that localtime shares between
  // calls.
  localtime_r(&now, &t);
  return t;
}

}  // namespace tracepro
