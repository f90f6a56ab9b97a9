#include "materials/presenters/RefractiveIndexPage.h"

#include "materials/presenters/ModelNames.h"

CRefractiveIndexPPPresenter::CRefractiveIndexPPPresenter(int nModelType, int nModelEntry,
                                                         int bUpdate) {
  m_nModelType = nModelType;
  m_nModelEntry = nModelEntry;
  m_bUpdate = bUpdate;
  // The page starts like the dialog: white over black until an index is shown.
  m_crBack = 0xFFFFFF;
  m_crHatch = 0;
}

void CRefractiveIndexPPPresenter::GetFromSelection(const kit::CanvasModel& model,
                                                   const std::vector<std::uint32_t>& selection) {
  const kit::CanvasMaterialProperty* last = nullptr;
  for (std::uint32_t id : selection) {
    const kit::CanvasComponent* c = model.Find(id);
    if (!c) continue;
    if (const auto* m = c->props.Get<kit::CanvasMaterialProperty>()) last = m;
  }
  if (last) TakeMaterial(*last);
}

void CRefractiveIndexPPPresenter::GetFromDefaults(const kit::CanvasPropertySet& defaults) {
  if (const auto* m = defaults.Get<kit::CanvasMaterialProperty>())
    TakeMaterial(*m);
  else
    m_bChoosesFromNothing = true;
}

void CRefractiveIndexPPPresenter::TakeMaterial(const kit::CanvasMaterialProperty& m) {
  if (*ModelName(m.nModelType)) {
    TakeValuesRead(m);
    return;
  }
  // No material (a model code outside 1..7 evaluates as n = 1, k = 0): nothing is
  // chosen, and the check box shows the shape's own flag.
  m_bUpdate = m.bUpdate;
  m_bChoosesFromNothing = true;
}

void CRefractiveIndexPPPresenter::TakeValuesRead(const kit::CanvasMaterialProperty& m) {
  m_nReadType = m_nModelType = m.nModelType;
  m_nReadEntry = m_nModelEntry = m.nModelEntry;
  m_nReadUpdate = m_bUpdate = m.bUpdate;
  m_bValuesRead = true;
}

bool CRefractiveIndexPPPresenter::ApplyToDefaults(kit::CanvasPropertySet& defaults) {
  // Without a model chosen there is no material to give (the check box alone is none).
  if (!m_bModified || m_nModelSel < 0) return false;
  CRefIdxSelPresenter::OnApply();
  defaults.Set(ChosenMaterial());
  defaults.Set(ChosenFill());
  return true;
}

void CRefractiveIndexPPPresenter::TakeDefaultColors(const kit::CanvasPropertySet& defaults) {
  if (const auto* f = defaults.Get<kit::CanvasFillProperty>()) {
    m_crHatch = f->crColor;
    m_crBack = f->crBackColor;
  }
}

void CRefractiveIndexPPPresenter::OnInitDialog() {
  if (m_bChoosesFromNothing) {
    // Nothing is shown, so the user's first model gets its first entry.
    m_bKeepEntry = false;
    m_bModified = false;
  }
  if (!m_bValuesRead) return;
  m_bUpdate = m_nReadUpdate;
  m_nModelType = m_nReadType < 0 ? 0 : m_nReadType;
  m_nModelEntry = m_nReadEntry < 0 ? 0 : m_nReadEntry;
  m_bKeepEntry = true;
  OnSelchangeModel(m_nModelType < 1 ? 0 : m_nModelType - 1);
  // Showing the shape's own material is no change.
  m_bModified = false;
}

bool CRefractiveIndexPPPresenter::OnSelchangeModel(int nPos) {
  if (!m_bKeepEntry) m_nModelEntry = 0;
  m_bKeepEntry = false;
  const bool bChanged = CRefIdxSelPresenter::OnSelchangeModel(nPos);
  if (bChanged) m_bModified = true;
  return bChanged;
}

bool CRefractiveIndexPPPresenter::OnSelchangeMaterial(int nPos) {
  const bool bChanged = CRefIdxSelPresenter::OnSelchangeMaterial(nPos);
  if (bChanged) m_bModified = true;
  return bChanged;
}

void CRefractiveIndexPPPresenter::OnLambdaUpdate(bool bChecked) {
  CRefIdxSelPresenter::OnLambdaUpdate(bChecked);
  m_bModified = true;
}

bool CRefractiveIndexPPPresenter::OnApply(kit::CanvasModel& model,
                                          const std::vector<std::uint32_t>& selection) {
  // Without a model chosen there is no material to give (the check box alone is none).
  if (!m_bModified || m_nModelSel < 0) return false;
  CRefIdxSelPresenter::OnApply();
  const std::vector<std::uint32_t> ids = model.ExpandGroups(selection);
  if (ids.empty()) return false;
  const kit::CanvasMaterialProperty material = ChosenMaterial();
  const kit::CanvasFillProperty fill = ChosenFill();
  model.BeginChange();
  for (std::uint32_t id : ids)
    model.ModifyComponent(
        id,
        [&](kit::CanvasComponent& c) {
          if (c.props.Has<kit::CanvasMaterialProperty>()) c.props.Set(material);
          if (c.props.Has<kit::CanvasFillProperty>()) c.props.Set(fill);
        },
        false);
  return true;
}
