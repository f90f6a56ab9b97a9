#include "materials/presenters/RefIdxSelPresenter.h"

#include "materials/presenters/ModelNames.h"
#include "materials/ColorMapDocument.h"

namespace {
// The colours of the empty maps, for a dialog run without a document.
constexpr COLORREF kNoDocBack = 0x64C8C8;
constexpr COLORREF kNoDocHatch = 0xFFFFFF;
}  // namespace

double CRefIdxSelPresenter::Wavelength() const { return m_pDoc ? m_pDoc->GetWavelength() : 1.0; }

void CRefIdxSelPresenter::OnInitDialog() {
  OnSelchangeModel(m_nModelType - 1);
}

bool CRefIdxSelPresenter::OnSelchangeModel(int nPos) {
  int nAdded = 0;
  if (nPos >= 0 && nPos < kModelCount) {
    m_nModelSel = nPos;
    m_nModelType = ModelTypeFromName(kModelNames[static_cast<size_t>(nPos)]);
    m_arMaterials = ModelEntryNames(Materials(), m_nModelType);
    nAdded = static_cast<int>(m_arMaterials.size());
  } else {
    // No model selected: the material list keeps what it holds.
    m_nModelSel = -1;
  }
  m_nModelEntry = ResetEntryIndex(m_nModelEntry, nAdded);
  const int nSel = m_nModelEntry < static_cast<int>(m_arMaterials.size()) ? m_nModelEntry : -1;
  return OnSelchangeMaterial(nSel);
}

bool CRefIdxSelPresenter::OnSelchangeMaterial(int nPos) {
  if (nPos < -1 || nPos >= static_cast<int>(m_arMaterials.size())) nPos = -1;
  m_nMaterialSel = nPos;
  if (m_nModelSel < 0) return false;
  // An empty list has no selection: the choice is entry 0, which evaluates as an entry
  // past the end of its list (n = 1, k = 0), and that is what the dialog shows.
  m_nModelEntry = nPos >= 0 ? nPos : 0;
  CMaterials& db = Materials();
  db.GetIndex(Wavelength(), m_nModelEntry, m_nModelType);
  const double n = db.m_dN;
  const double k = db.m_dK;
  const std::string text = FormatIndexText(n, k);
  if (text == m_strIndexText) return false;
  m_strIndexText = text;
  m_dShownN = n;
  m_dShownK = k;
  RecomputeColors();
  return true;
}

void CRefIdxSelPresenter::RecomputeColors() {
  if (m_pDoc) {
    m_crHatch = m_pDoc->GetImagColor(m_dShownK);
    m_crBack = m_pDoc->GetRealColor(m_dShownN);
  } else {
    m_crHatch = kNoDocHatch;
    m_crBack = kNoDocBack;
  }
}

void CRefIdxSelPresenter::OnApply() {
  m_prop.m_nModelType = m_nModelType;
  m_prop.m_nModelEntry = m_nModelEntry;
  m_prop.m_bUpdateRefractiveIndex = m_bUpdate;
}
