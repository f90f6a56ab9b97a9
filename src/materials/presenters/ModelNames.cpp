/*
 * Maps model codes to display names and back, and reads a model's entry names out of the materials
 * database. The functions keep no state; an unknown code or name gives an empty result or 0.
 */
#include "materials/presenters/ModelNames.h"

#include "kit/text/CText.h"

const char* ModelName(int nModel) {
  if (nModel < 1 || nModel > kModelCount) return "";
  return kModelNames[static_cast<size_t>(nModel - 1)];
}

int ModelTypeFromName(const std::string& strName) {
  struct Key {
    const char* text;
    int nModel;
  };
  static constexpr Key kKeys[] = {
      {"Constant", MODEL_CONSTANT},     {"Drude", MODEL_DRUDE},
      {"Sellmeier", MODEL_SELLMEIER},   {"Schott", MODEL_SCHOTT},
      {"Herzberger", MODEL_HERZBERGER}, {"Polynomial", MODEL_POLYNOMIAL},
      {"Table", MODEL_TABLE},
  };
  // The match is case sensitive and may lie anywhere in the text. "Table Model" fails the first
  // six keys and gets its code from the last.
  for (const Key& key : kKeys)
    if (strName.find(key.text) != std::string::npos) return key.nModel;
  return 0;
}

namespace {
template <class T>
std::vector<std::string> NamesOf(const std::vector<T>& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const T& e : list) names.push_back(e.m_strName);
  return names;
}
}  // namespace

std::vector<std::string> ModelEntryNames(const CMaterials& db, int nModel) {
  switch (nModel) {
    case MODEL_CONSTANT: return NamesOf(db.m_arConstant);
    case MODEL_TABLE: return NamesOf(db.m_arTable);
    case MODEL_SCHOTT: return NamesOf(db.m_arSchott);
    case MODEL_SELLMEIER: return NamesOf(db.m_arSellmeier);
    case MODEL_DRUDE: return NamesOf(db.m_arDrude);
    case MODEL_HERZBERGER: return NamesOf(db.m_arHerzberger);
    case MODEL_POLYNOMIAL: return NamesOf(db.m_arPoly);
    default: return {};
  }
}

int ResetEntryIndex(int nEntry, int nCount) {
  // With 3 entries, index 2 stays and 5 becomes 0. An empty list also gives 0, which is no
  // position in it, so a caller must still check the size before indexing.
  return (nEntry >= 0 && nEntry < nCount) ? nEntry : 0;
}

std::string FormatIndexText(double n, double k) {
  return kit::Format("Index = (%1.5f, %1.5f)", n, k);
}
