// How the views ask the user for a material, and run the materials editor: two
// replaceable hooks (the tests script them).
//
// The material picker ("Refractive Index Selection") runs modally over pParent for a
// document, starting from a model entry (nModelType, nModelEntry) and an update flag
// (bUpdate). It gives the chosen entry and flag on OK, nothing on Cancel. Unless
// another picker is installed, it is the material selection dialog CRefIdxSelDialog
// on g_materials. A view may also be handed a picker of its own.
//
// RunMaterialsEditor runs the materials editor (CMaterialsEditor unless another one is
// installed); true when it was closed with its "EXIT EDIT" button. The caller then
// writes the materials file.
#pragma once

#include <functional>
#include <optional>

#include "materials/RefractiveIndexProp.h"

class IColorMapDocument;
class QWidget;

using MaterialPicker = std::function<std::optional<CRefractiveIndexProp>(
    QWidget* pParent, IColorMapDocument* pDoc, int nModelType, int nModelEntry, int bUpdate)>;

// The picker that views use unless they are given another: the installed one, else
// the dialog.
MaterialPicker DefaultMaterialPicker();
// Installs a process-wide replacement of the dialog (an empty function: the dialog
// again); returns the previous one.
MaterialPicker SetDefaultMaterialPicker(MaterialPicker picker);
// Runs the default picker from prop's model entry and update flag.
std::optional<CRefractiveIndexProp> PickMaterial(QWidget* pParent, IColorMapDocument* pDoc,
                                                 const CRefractiveIndexProp& prop);

using MaterialsEditorFn = std::function<bool(QWidget* pParent, IColorMapDocument* pDoc)>;
// Installs an editor (an empty function: the dialog again); returns the previous one.
MaterialsEditorFn SetMaterialsEditor(MaterialsEditorFn editor);
bool RunMaterialsEditor(QWidget* pParent, IColorMapDocument* pDoc);
