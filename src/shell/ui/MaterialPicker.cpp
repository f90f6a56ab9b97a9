/*
 * Sends a material choice or a materials edit to an installed function if there is one, and
 * otherwise to the built-in dialog. The installed functions live in function-local statics, so a
 * setter called during static initialisation still finds a constructed, empty function.
 */
#include "shell/ui/MaterialPicker.h"

#include <utility>

#include "kit/services/Services.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "materials/ui/MaterialsEditor.h"
#include "materials/ui/RefIdxSelDialog.h"

namespace {

MaterialPickerFn& InstalledPicker() {
  static MaterialPickerFn picker;
  return picker;
}

MaterialsEditorFn& InstalledEditor() {
  static MaterialsEditorFn editor;
  return editor;
}

}  // namespace

MaterialPickerFn SetMaterialPicker(MaterialPickerFn picker) {
  return std::exchange(InstalledPicker(), std::move(picker));
}

bool PickMaterial(QWidget* parent, CRefractiveIndexProp& prop, CMaterials& db,
                  CNimbrelV50Doc* pDoc) {
  if (InstalledPicker()) return InstalledPicker()(parent, prop, db, pDoc);
  return PickMaterialWithDialog(parent, prop, db, pDoc);
}

MaterialsEditorFn SetMaterialsEditor(MaterialsEditorFn editor) {
  return std::exchange(InstalledEditor(), std::move(editor));
}

bool RunMaterialsEditor(QWidget* parent, CNimbrelV50Doc* pDoc) {
  if (InstalledEditor()) return InstalledEditor()(parent, pDoc);
  // The dialog takes no document, so pDoc reaches an installed editor only.
  return RunMaterialsEditorDialog(parent);
}
