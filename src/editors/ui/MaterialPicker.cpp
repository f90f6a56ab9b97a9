/*
 * Hands out a picker that chooses at each call between the installed replacement and the material
 * dialog, so a view that already holds the default picker also follows a later
 * SetDefaultMaterialPicker.
 */
#include "editors/ui/MaterialPicker.h"

#include <utility>

#include "kit/services/Services.h"
#include "materials/Materials.h"
#include "materials/ui/RefIdxSelDialog.h"

namespace {

// The function-local static is built on first use, so it is ready whenever it is called, and
// starts empty.
MaterialPicker& InstalledPicker() {
  static MaterialPicker picker;
  return picker;
}

std::optional<CRefractiveIndexProp> RunRefIdxSelDialog(QWidget* pParent, CNimbrelV50Doc* pDoc,
                                                       int nModelType, int nModelEntry,
                                                       int bUpdate) {
  CRefractiveIndexProp prop;
  prop.m_nModelType = nModelType;
  prop.m_nModelEntry = nModelEntry;
  prop.m_bUpdateRefractiveIndex = bUpdate;
  if (!PickMaterialWithDialog(pParent, prop, g_materials, pDoc)) return std::nullopt;
  return prop;
}

}  // namespace

MaterialPicker DefaultMaterialPicker() {
  return [](QWidget* pParent, CNimbrelV50Doc* pDoc, int nModelType, int nModelEntry,
            int bUpdate) -> std::optional<CRefractiveIndexProp> {
    // An empty function tests false, which leads to the dialog.
    if (const MaterialPicker& picker = InstalledPicker())
      return picker(pParent, pDoc, nModelType, nModelEntry, bUpdate);
    return RunRefIdxSelDialog(pParent, pDoc, nModelType, nModelEntry, bUpdate);
  };
}

void SetDefaultMaterialPicker(MaterialPicker picker) { InstalledPicker() = std::move(picker); }
