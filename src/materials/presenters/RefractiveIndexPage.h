// The logic of the "Material" page of the canvas's component property sheet
// (CRefractiveIndexPP): it shows the material of the selected shapes with the
// controls of the material selection dialog and, when applied after a change, gives
// every selected shape (groups expanded) the chosen material and its hatch fill as
// one undoable step.
//
// Differences from the selection dialog: the values come from the selection (the last
// selected shape that carries the material property wins; without one the page keeps
// the values it was created with); a shape without a material (its model code outside
// 1..7, what a drawn shape carries) shows nothing chosen, as the defaults below do; a
// negative entry shows as 0; choosing another model selects its first entry (only the
// initial showing keeps the shape's entry when it lies inside the list); every change
// of material or check box marks the page modified, and only a modified page with a
// model chosen changes the shapes.
//
// On the sheet of the drawing's default properties the page reads the defaults'
// material and, applied after a change, gives the defaults the chosen material and its
// hatch fill, so that new shapes take them; after OK it shows the colours of the
// defaults' fill. Defaults without a material (new shapes then carry none) show nothing
// chosen: the model list without a selection, no materials, no index; the page is
// changed only by the user's choice of a model (which selects its first entry) and of
// a material, and OK without one leaves the defaults (or the shape) without a material.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/canvas/CanvasModel.h"
#include "materials/presenters/RefIdxSelPresenter.h"

class CRefractiveIndexPPPresenter : public CRefIdxSelPresenter {
 public:
  CRefractiveIndexPPPresenter(int nModelType, int nModelEntry, int bUpdate);

  // Reads the material of the selected shapes (ids in selection order).
  void GetFromSelection(const kit::CanvasModel& model, const std::vector<std::uint32_t>& selection);
  bool ValuesRead() const { return m_bValuesRead; }
  // The page lists the models to choose from: values were read, or the defaults or
  // the shape had no material to read.
  bool ListsModels() const { return m_bValuesRead || m_bChoosesFromNothing; }

  // The page's initialisation from the values read (nothing shown when none were read).
  void OnInitDialog();
  bool OnSelchangeModel(int nPos);
  bool OnSelchangeMaterial(int nPos);
  void OnLambdaUpdate(bool bChecked);
  bool IsModified() const { return m_bModified; }

  // The chosen material and its fill on the selection (groups expanded), one undoable
  // step; nothing when the page was not changed. True when the shapes changed. The
  // modified flag stays set, so a later Apply applies again.
  bool OnApply(kit::CanvasModel& model, const std::vector<std::uint32_t>& selection);

  // The same on the default properties of new shapes.
  void GetFromDefaults(const kit::CanvasPropertySet& defaults);
  bool ApplyToDefaults(kit::CanvasPropertySet& defaults);
  // The swatch colours from the defaults' fill (its hatch colour is k's, its
  // background n's).
  void TakeDefaultColors(const kit::CanvasPropertySet& defaults);

 private:
  bool m_bValuesRead = false;
  int m_nReadType = 0;
  int m_nReadEntry = 0;
  int m_nReadUpdate = 0;
  bool m_bKeepEntry = true;
  bool m_bModified = false;
  bool m_bChoosesFromNothing = false;  // the defaults or the shape had no material

  void TakeValuesRead(const kit::CanvasMaterialProperty& m);
  // A material read from a shape or the defaults: its values, or nothing chosen when
  // it names no model.
  void TakeMaterial(const kit::CanvasMaterialProperty& m);
  kit::CanvasMaterialProperty ChosenMaterial() const { return {m_nModelType, m_nModelEntry, m_bUpdate}; }
  kit::CanvasFillProperty ChosenFill() const { return kit::CanvasFillProperty::MaterialHatch(m_crHatch, m_crBack); }
};
