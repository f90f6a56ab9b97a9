/*
 * Matches refractive indices to constant material entries and formats labels for model entries.
 * ConstantEntryFor takes the nearest entry, checks its distance and appends a new one if it is too
 * far away. Lookups and evaluation pass values through the m_dN and m_dK members of the materials
 * object, so each overwrites what an earlier call left there.
 */
#include "editors/crossed/MaterialLabel.h"

#include <cmath>

#include "kit/text/CText.h"

int FindNearestConstantIndex(CMaterials& mats, double n, double k) {
  if (mats.m_arConstant.empty()) return 0;
  double best = 1e99;
  int result = 0;
  for (std::size_t i = 0; i < mats.m_arConstant.size(); ++i) {
    mats.m_dN = mats.m_arConstant[i].m_dN;
    mats.m_dK = mats.m_arConstant[i].m_dK;
    const double d = (k - mats.m_dK) * (k - mats.m_dK) + (n - mats.m_dN) * (n - mats.m_dN);
    // The strict comparison keeps the first of equal distances. If no squared distance is below
    // 1e99 the result stays 0, so a caller that needs a close match must check the distance
    // itself.
    if (d < best) {
      best = d;
      result = static_cast<int>(i);
    }
  }
  return result;
}

std::string GeneratedConstantName(double n, double k) {
  // + 0.0 turns a floor of -0 into 0.
  return kit::Format("VHre%.0fim%.0f", std::floor(n * 100000) + 0.0, std::floor(k * 100000) + 0.0);
}

bool GeneratedIndexUsable(double n, double k) {
  // A NaN or infinite n or k makes the first sum non-finite, so neither needs a test of its own.
  return std::isfinite(n * n + k * k) && std::isfinite(2.0 * n * k);
}

int ConstantEntryFor(CMaterials& mats, double n, double k, double dTolerance) {
  // An empty list has no entry to reuse (the 0 the lookup gives names none).
  if (!mats.m_arConstant.empty()) {
    const int idx = FindNearestConstantIndex(mats, n, k);
    const CConstantIndex& c = mats.m_arConstant.at(static_cast<std::size_t>(idx));
    // With a tolerance of 0.0001, an index of 1.50005 reuses an entry at 1.5, while 1.5002 gets
    // its own.
    if (std::sqrt((c.m_dN - n) * (c.m_dN - n) + (c.m_dK - k) * (c.m_dK - k)) <= dTolerance)
      return idx;
  }
  CConstantIndex c;
  c.m_strName = GeneratedConstantName(n, k);
  c.m_dN = n;
  c.m_dK = k;
  // Appending at the end keeps the entry numbers already stored in layer records valid.
  mats.m_arConstant.push_back(c);
  return static_cast<int>(mats.m_arConstant.size()) - 1;
}

void EvaluateModelEntry(CMaterials& mats, double dLambda, int nModelType, int nModelEntry,
                        double& n, double& k) {
  if (nModelEntry < 0) {
    n = 1.0;
    k = 0.0;
    return;
  }
  // GetIndex delivers its result in m_dN and m_dK, so they are read before any other lookup.
  mats.GetIndex(dLambda, nModelEntry, nModelType);
  n = mats.m_dN;
  k = mats.m_dK;
}

namespace {

const char* ModelText(int nModelType) {
  switch (nModelType) {
    case MODEL_CONSTANT: return "Constant index";
    case MODEL_TABLE: return "Table Model";
    case MODEL_SCHOTT: return "Schott Model";
    case MODEL_SELLMEIER: return "Sellmeier Model";
    case MODEL_DRUDE: return "Drude Model";
    case MODEL_HERZBERGER: return "Herzberger Model";
    case MODEL_POLYNOMIAL: return "Polynomial Model";
    default: return "";
  }
}

}  // namespace

std::string FormatMaterialLabel(CMaterials& mats, double dLambda, int nModelType,
                                int nModelEntry, double* pN, double* pK) {
  double n = 1.0;
  double k = 0.0;
  EvaluateModelEntry(mats, dLambda, nModelType, nModelEntry, n, k);
  if (pN) *pN = n;
  if (pK) *pK = k;
  std::string name;
  // A negative entry never reaches GetName: with a constant model the label reads "Constant index:
  // name error: (1.00000, 0.00000)".
  if (nModelType >= MODEL_CONSTANT && nModelType <= MODEL_POLYNOMIAL)
    name = nModelEntry < 0 ? std::string("name error") : mats.GetName(nModelEntry, nModelType);
  return std::string(ModelText(nModelType)) + ": " + name + kit::Format(": (%1.5f, %1.5f)", n, k);
}
