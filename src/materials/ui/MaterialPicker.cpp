/*
 * Routes a request for a material, or for the materials editor, to a process-wide installed
 * function, or to the built-in dialog when that function is empty. Each hook is a static inside an
 * accessor; the setters swap it and the run functions look it up on every call. The picking path
 * carries a model entry and an update flag in, and an optional choice out.
 */
#include "materials/ui/MaterialPicker.h"

#include <utility>

#include "materials/Materials.h"
#include "materials/ui/MaterialsEditor.h"
#include "materials/ui/RefIdxSelDialog.h"

namespace {

// Built on first use, so a picker can be installed even during the start-up of other static
// objects.
MaterialPicker& InstalledPicker() {
  static MaterialPicker picker;
  return picker;
}

MaterialsEditorFn& InstalledEditor() {
  static MaterialsEditorFn editor;
  return editor;
}

std::optional<CRefractiveIndexProp> RunRefIdxSelDialog(QWidget* pParent, IColorMapDocument* pDoc,
                                                       int nModelType, int nModelEntry,
                                                       int bUpdate) {
  // The dialog both starts from this local prop and writes its choice there; after Cancel it is
  // dropped and the caller gets nothing.
  CRefractiveIndexProp prop;
  prop.m_nModelType = nModelType;
  prop.m_nModelEntry = nModelEntry;
  prop.m_bUpdateRefractiveIndex = bUpdate;
  if (!PickMaterialWithDialog(pParent, prop, g_materials, pDoc)) return std::nullopt;
  return prop;
}

}  // namespace

MaterialPicker DefaultMaterialPicker() {
  // The lookup happens when the returned function is called, not when it is made, so a view that
  // stored it earlier still follows a picker installed later.
  return [](QWidget* pParent, IColorMapDocument* pDoc, int nModelType, int nModelEntry,
            int bUpdate) -> std::optional<CRefractiveIndexProp> {
    if (const MaterialPicker& picker = InstalledPicker())
      return picker(pParent, pDoc, nModelType, nModelEntry, bUpdate);
    return RunRefIdxSelDialog(pParent, pDoc, nModelType, nModelEntry, bUpdate);
  };
}

MaterialPicker SetDefaultMaterialPicker(MaterialPicker picker) {
  // Handing back the old picker lets a caller restore it afterwards.
  return std::exchange(InstalledPicker(), std::move(picker));
}

std::optional<CRefractiveIndexProp> PickMaterial(QWidget* pParent, IColorMapDocument* pDoc,
                                                 const CRefractiveIndexProp& prop) {
  return DefaultMaterialPicker()(pParent, pDoc, prop.m_nModelType, prop.m_nModelEntry,
                                 prop.m_bUpdateRefractiveIndex);
}

MaterialsEditorFn SetMaterialsEditor(MaterialsEditorFn editor) {
  return std::exchange(InstalledEditor(), std::move(editor));
}

bool RunMaterialsEditor(QWidget* pParent, IColorMapDocument* pDoc) {
  if (InstalledEditor()) return InstalledEditor()(pParent, pDoc);
  // The built-in editor takes no document, so pDoc reaches an installed editor only.
  return RunMaterialsEditorDialog(pParent);
}
