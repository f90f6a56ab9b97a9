// How the editors ask the user for a material: the material picker ("Refractive Index
// Selection") run modally with a model entry to start from. The picker is a function
// so that a view can be given another one (the tests script it).
#pragma once

#include <functional>
#include <optional>

#include "materials/RefractiveIndexProp.h"

class CNimbrelV50Doc;
class QWidget;

// Runs the picker over pParent for the document, starting from the model entry
// (nModelType, nModelEntry) and the update flag bUpdate. The chosen entry and flag on
// OK; nothing on Cancel.
using MaterialPicker = std::function<std::optional<CRefractiveIndexProp>(
    QWidget* pParent, CNimbrelV50Doc* pDoc, int nModelType, int nModelEntry, int bUpdate)>;

// The picker that views use unless they are given another: the material selection
// dialog CRefIdxSelDialog on g_materials, or the picker installed with
// SetDefaultMaterialPicker.
MaterialPicker DefaultMaterialPicker();
// Installs a process-wide replacement of the dialog (an empty function: the dialog
// again).
void SetDefaultMaterialPicker(MaterialPicker picker);
