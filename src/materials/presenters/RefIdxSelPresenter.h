// The logic of the material selection dialog (CRefIdxSelDialog): which model and which
// entry are chosen, what the two lists hold and select, the index text and the two
// swatch colours. The dialog shows this state and forwards the user's actions here.
//
// The caller sets m_nModelType, m_nModelEntry, m_bUpdate, m_pMaterials and m_pDoc,
// then the dialog runs OnInitDialog. Apply and OK copy the choice into m_prop; a
// caller takes m_prop only when the dialog was closed with OK.
#pragma once

#include <string>
#include <vector>

#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "materials/RefIdxColors.h"

class IColorMapDocument;

class CRefIdxSelPresenter {
 public:
  // ---- set by the caller ----
  int m_nModelType = MODEL_CONSTANT;  // IndexModel code being chosen
  int m_nModelEntry = 0;              // entry index being chosen
  int m_bUpdate = 1;                  // "Lambda change update"
  IColorMapDocument* m_pDoc = nullptr; // wavelength and colour maps
  CMaterials* m_pMaterials = nullptr; // the database (null: g_materials)

  // ---- the result: the choice at the last Apply or OK; defaults (1, 1, 1) ----
  CRefractiveIndexProp m_prop;

  // ---- what the dialog shows ----
  int m_nModelSel = -1;                    // model list selection (code - 1), -1 none
  std::vector<std::string> m_arMaterials;  // material list
  int m_nMaterialSel = -1;                 // material list selection, -1 none
  std::string m_strIndexText;              // index text, "" until an index is shown
  double m_dShownN = 1.0;                  // the index last shown
  double m_dShownK = 0.0;
  COLORREF m_crBack = 0;                   // swatch: the colour of n
  COLORREF m_crHatch = 0;                  // swatch: the colour of k (hatch)

  // Selects the model m_nModelType and the entry m_nModelEntry (the first entry when
  // m_nModelEntry is not in that model's list) and shows its index.
  void OnInitDialog();

  // The user chose model list position nPos (-1: no selection). The material list is
  // refilled; the entry stays when it is inside the new model's list, otherwise the
  // first entry is chosen. True when the index text and swatch changed.
  bool OnSelchangeModel(int nPos);

  // The user chose material list position nPos. True when the index text and swatch
  // changed; an index that prints as the text already shown changes nothing.
  bool OnSelchangeMaterial(int nPos);

  // The check box.
  void OnLambdaUpdate(bool bChecked) { m_bUpdate = bChecked ? 1 : 0; }

  // After the colour maps changed: both swatch colours again from the index last shown.
  void RecomputeColors();

  // Apply (and the first step of OK): the choice into m_prop.
  void OnApply();

  // The wavelength of the evaluation: the document's, 1 um without a document.
  double Wavelength() const;

 private:
  CMaterials& Materials() const { return m_pMaterials ? *m_pMaterials : g_materials; }
};
