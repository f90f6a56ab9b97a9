// The material selection of the Parameters tab and the materials editor command, as
// replaceable hooks (tests install their own).
//
// PickMaterial runs the material selection for a model entry: it returns true and sets
// prop (model type, entry, update flag) when the user chose a material with OK, and
// leaves prop alone on Cancel. Unless another picker is installed with
// SetMaterialPicker, it runs the material selection dialog (CRefIdxSelDialog).
//
// RunMaterialsEditor runs the materials editor (CMaterialsEditor unless another one
// is installed); true when it was closed with its "EXIT EDIT" button. The caller then
// writes the materials file.
#pragma once

#include <functional>

class CMaterials;
class CNimbrelV50Doc;
class CRefractiveIndexProp;
class QWidget;

using MaterialPickerFn = std::function<bool(QWidget* parent, CRefractiveIndexProp& prop,
                                            CMaterials& db, CNimbrelV50Doc* pDoc)>;
// Installs a picker (an empty function: the dialog again); returns the previous one.
MaterialPickerFn SetMaterialPicker(MaterialPickerFn picker);
bool PickMaterial(QWidget* parent, CRefractiveIndexProp& prop, CMaterials& db,
                  CNimbrelV50Doc* pDoc);

using MaterialsEditorFn = std::function<bool(QWidget* parent, CNimbrelV50Doc* pDoc)>;
// Installs an editor (an empty function: the dialog again); returns the previous one.
MaterialsEditorFn SetMaterialsEditor(MaterialsEditorFn editor);
bool RunMaterialsEditor(QWidget* parent, CNimbrelV50Doc* pDoc);
