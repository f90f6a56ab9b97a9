#include "editors/ui/MaterialPicker.h"

#include <utility>

#include "kit/services/Services.h"
#include "materials/Materials.h"
#include "materials/ui/RefIdxSelDialog.h"

namespace {

MaterialPicker& InstalledPicker() {
  static MaterialPicker picker;
  return picker;
}

std::optional<CRefractiveIndexProp> RunRefIdxSelDialog(QWidget* pParent, CNimbrelV50Doc* pDoc,
                                                       int nModelType, int nModelEntry,
                                                       int bUpdate) {
  CRefIdxSelDialog dlg(pParent);
  dlg.m_nModelType = nModelType;
  dlg.m_nModelEntry = nModelEntry;
  dlg.m_bUpdate = bUpdate;
  dlg.m_pMaterials = &g_materials;
  dlg.m_pDoc = pDoc;
  if (dlg.DoModal() != kit::IDOK) return std::nullopt;
  return dlg.m_prop;
}

}  // namespace

MaterialPicker DefaultMaterialPicker() {
  return [](QWidget* pParent, CNimbrelV50Doc* pDoc, int nModelType, int nModelEntry,
            int bUpdate) -> std::optional<CRefractiveIndexProp> {
    if (const MaterialPicker& picker = InstalledPicker())
      return picker(pParent, pDoc, nModelType, nModelEntry, bUpdate);
    return RunRefIdxSelDialog(pParent, pDoc, nModelType, nModelEntry, bUpdate);
  };
}

void SetDefaultMaterialPicker(MaterialPicker picker) { InstalledPicker() = std::move(picker); }
