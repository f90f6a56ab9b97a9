/*
 * Carries settings and materials from a version-4 grating into the current document's form.
 * AskAndReadV4File fills the version-4 object, CheckV4Settings tests it, and the remaining
 * functions translate its values without testing them again. Lengths are scaled by V4UnitFactor in
 * both the check and the copy, so the value tested is the value stored. Materials come from a
 * selection record where one is linked, otherwise from the nearest constant entry.
 */
#include "editors/crossed/V4Import.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "editors/crossed/MaterialLabel.h"
#include "kit/archive/Archive.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"

double V4UnitFactor(const CNimbrel40Doc& v4) {
  const double f = v4.m_dUnitFactor;
  // A NaN fails both comparisons and so also gives 1.
  return f > 0.0 && f <= 1000.0 ? f : 1.0;
}

int V4ModelType(int nCode, int nKeep) {
  return nCode >= 1 && nCode <= 6 ? CNimbrel40Doc::TranslateModelType(nCode) : nKeep;
}

bool CheckV4Settings(const CNimbrel40Doc& v4, std::string* pWhy) {
  auto refuse = [&](const char* why) {
    if (pWhy) *pWhy = why;
    return false;
  };
  const double f = V4UnitFactor(v4);
  if (!CheckV4Length("Wavelength", params::Field::Wavelength, f * v4.m_dWavelength, pWhy) ||
      !CheckV4Length("Period", params::Field::Period, f * v4.m_dPeriod, pWhy))
    return false;
  if (v4.m_nOrders < 0) return refuse("Unexpected file format.\nNegative order count.");
  // Covers all selection records, whatever their link, because V4BoundaryMedia and V4CellMaterial
  // copy m_nEntry as it stands.
  for (const CSelIndexes& sel : v4.m_arSelIndexes)
    if (sel.m_nEntry < 0) return refuse("Unexpected file format.\nNegative material entry.");
  return true;
}

bool CheckV4Length(const char* pszName, params::Field field, double dValue, std::string* pWhy) {
  const params::ValueRefusal refusal = params::RefusalOf(field, dValue);
  if (!refusal.bRefused) return true;
  // A refusal by rule gets one fixed text for wavelength and periods; any other names the field
  // and its value after scaling.
  if (pWhy) {
    *pWhy = refusal.bByRule ? std::string("Unexpected file format.\nWavelength and periods must be > 0.")
                            : "Unexpected file format.\n" + std::string(pszName) + " " +
                                  kit::FormatShortest(dValue) + ": " + refusal.strMessage;
  }
  return false;
}

void CopyV4Settings(const CNimbrel40Doc& v4, CNimbrelV50Doc& d) {
  // Must be the factor CheckV4Settings used, or an unchecked length would reach the document.
  const double f = V4UnitFactor(v4);
  d.m_dWavelength = f * v4.m_dWavelength;
  d.m_dPeriod = f * v4.m_dPeriod;
  d.m_dAlpha = v4.m_dAlpha;
  d.m_dAlphaStart = v4.m_dAlphaStart;
  d.m_dAlphaStop = v4.m_dAlphaStop;
  d.m_dAlphaInc = v4.m_dAlphaInc;
  d.m_dBeta = v4.m_dBeta;
  d.m_dBetaStart = v4.m_dBetaStart;
  d.m_dBetaStop = v4.m_dBetaStop;
  d.m_dBetaInc = v4.m_dBetaInc;
  d.m_dTheta = v4.m_dTheta;
  d.m_dThetaStart = v4.m_dThetaStart;
  d.m_dThetaStop = v4.m_dThetaStop;
  d.m_dThetaInc = v4.m_dThetaInc;
  d.m_dPhi = v4.m_dPhi;
  d.m_dPhiStart = v4.m_dPhiStart;
  d.m_dPhiStop = v4.m_dPhiStop;
  d.m_dPhiInc = v4.m_dPhiInc;
  d.m_nOrders = v4.m_nOrders;
  d.m_nOrdersStart = v4.m_nOrdersStart;
  d.m_nOrdersStop = v4.m_nOrdersStop;
  d.m_nOrdersInc = v4.m_nOrdersInc;
  d.m_bVaryAlpha = v4.m_bVaryAlpha != 0;
  d.m_bVaryBeta = v4.m_bVaryBeta != 0;
  d.m_bVaryTheta = v4.m_bVaryTheta != 0;
  d.m_bVaryPhi = v4.m_bVaryPhi != 0;
  d.m_bVaryOrders = v4.m_bVaryOrders != 0;
}

void V4BoundaryMedia(const CNimbrel40Doc& v4, CMaterials& mats, CRefractiveIndexProp& sub,
                     CRefractiveIndexProp& sup) {
  sub.m_nModelType = MODEL_CONSTANT;
  sub.m_nModelEntry = FindNearestConstantIndex(mats, v4.m_dSubstrateN, v4.m_dSubstrateK);
  sup.m_nModelType = MODEL_CONSTANT;
  // The superstrate is looked up with k = 0, so only its real index comes from the file.
  sup.m_nModelEntry = FindNearestConstantIndex(mats, v4.m_dSuperstrateN, 0.0);
  // Runs after the nearest-entry defaults so that linked records override them. There is no early
  // exit: if several records link to the same medium, the last one decides, whereas V4CellMaterial
  // takes the first.
  for (const CSelIndexes& sel : v4.m_arSelIndexes) {
    CRefractiveIndexProp* p = sel.m_nLink == -1 ? &sub : sel.m_nLink == -2 ? &sup : nullptr;
    if (!p) continue;
    // A code outside 1..6 keeps the model type set so far, which is the constant model unless an
    // earlier record changed it; the entry number is still replaced.
    p->m_nModelType = V4ModelType(sel.m_nType, p->m_nModelType);
    p->m_nModelEntry = sel.m_nEntry;
    p->m_bUpdateRefractiveIndex = 1;
  }
}

bool AskAndReadV4File(CNimbrel40Doc& v4) {
  const std::optional<std::string> path = kit::GetOpenFileName(
      "NM4 Files (*.nm4)|*.nm4||", "nm4", "", kit::OFN_HIDEREADONLY | kit::OFN_FILEMUSTEXIST);
  if (!path) return false;
  // Opened only to find out whether it can be, and closed at once; OnOpenDocument is given the
  // path, not this handle.
  std::FILE* const file = kit::OpenRegularFileForReading(*path);
  if (file) std::fclose(file);
  if (!file) {
    kit::AfxMessageBox(kit::Format("File %s could not be opened!", path->c_str()));
    return false;
  }
  // Set before reading, so v4 keeps this path even when the read fails.
  v4.SetPathName(*path);
  std::string error;
  if (!v4.OnOpenDocument(*path, &error)) {
    kit::AfxMessageBox(error, kit::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void V4CellMaterial(const CNimbrel40Doc& v4, CMaterials& mats, std::size_t c, double n,
                    double k, int& nType, int& nEntry) {
  for (const CSelIndexes& sel : v4.m_arSelIndexes)
    if (sel.m_nLink >= 0 && static_cast<std::size_t>(sel.m_nLink) == c) {
      nType = V4ModelType(sel.m_nType, MODEL_CONSTANT);
      nEntry = sel.m_nEntry;
      return;
    }
  // Reached only when no record links to this cell. The lookup gives 0 for an empty constant list,
  // so the entry number may then name nothing.
  nType = MODEL_CONSTANT;
  nEntry = FindNearestConstantIndex(mats, n, k);
}
