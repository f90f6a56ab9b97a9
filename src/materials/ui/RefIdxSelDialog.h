// CRefIdxSelDialog: the one dialog for picking a material, "Refractive Index
// Selection": a model, an entry of that model's list and the "Lambda change update"
// flag, with the entry's index at the document's wavelength and its swatch.
//
// Use it on the stack:
//   CRefIdxSelDialog dlg(this);
//   dlg.m_nModelType = prop.m_nModelType;
//   dlg.m_nModelEntry = prop.m_nModelEntry;
//   dlg.m_bUpdate = prop.m_bUpdateRefractiveIndex;
//   dlg.m_pMaterials = &g_materials;
//   dlg.m_pDoc = pDoc;
//   if (dlg.DoModal() == kit::IDOK) prop = dlg.m_prop;   // Cancel: nothing changes
//
// "Apply" copies the choice into m_prop and leaves the dialog open; a caller still
// takes m_prop only after IDOK.
#pragma once

#include <QDialog>

#include "materials/RefractiveIndexProp.h"

#include "materials/presenters/RefIdxSelPresenter.h"
#include "kit/ui/ElidedLabel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class CColorStatic;

class CRefIdxSelDialog : public QDialog, public CRefIdxSelPresenter {
  Q_OBJECT
 public:
  explicit CRefIdxSelDialog(QWidget* parent = nullptr);

  // Runs the dialog modally: kit::IDOK when closed with OK, kit::IDCANCEL when closed
  // with Cancel, Escape or the close box.
  int DoModal();

  // Handlers of the controls.
  void OnInitDialog();
  void OnSelchangeModel();
  void OnSelchangeMaterial();
  void OnLambdaUpdate();
  void OnColorMap();
  void OnApply();
  void OnOK();

  // The controls.
  QComboBox* m_wndModel = nullptr;     // model list
  QComboBox* m_wndMaterial = nullptr;  // material list
  kitui::CElidedLabel* m_wndIndex = nullptr;  // index text
  QCheckBox* m_wndUpdate = nullptr;    // "Lambda change update"
  CColorStatic* m_wndSwatch = nullptr;
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnApply = nullptr;
  QPushButton* m_btnCancel = nullptr;
  QPushButton* m_btnColorMap = nullptr;

 private:
  void UpdateControls();
};

// The dialog as one call: starts from prop's model entry and update flag, evaluates
// in db at the document's wavelength; true with prop set to the choice after OK,
// false with prop unchanged otherwise. The default material picker
// (MaterialPicker.h) runs it on g_materials.
bool PickMaterialWithDialog(QWidget* parent, CRefractiveIndexProp& prop, CMaterials& db,
                            IColorMapDocument* pDoc);
