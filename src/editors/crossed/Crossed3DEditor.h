// The state and the commands of the "3D Editor" tab, without a window.
//
// The tab edits the crossed-grating records of the document (CrossedRecords.h) one layer
// at a time: 0 the substrate, 1 .. n a record, n + 1 the superstrate (n =
// m_n3DLayers). The current layer is kept in m_nLayer and in the document's
// m_n3DLayer, always the same value. The view gathers its fields into the members
// below before a command and shows them again afterwards; every command that changes
// the document marks it modified.
//
// Transition i of a block (0..nY, 0..nX) is its fraction i, the upper edge of interval
// i; transition nY (nX) is the closing 1 and never moves. A transition moves only to a
// value strictly between its neighbours.
//
// The selected cell is kept as (layer, Y interval, X interval) and located again when a
// material is written to it; deleting, inserting, importing and changing the layer
// clear it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/crossed/CrossedGenerators.h"
#include "editors/crossed/CrossedRecords.h"
#include "editors/nm4/LayerPicture.h"
#include "shell/Nimbrel40Doc.h"

class C3DLayerEditor {
 public:
  explicit C3DLayerEditor(CNimbrelV50Doc* pDoc = nullptr, CMaterials* pMaterials = &g_materials)
      : m_pDoc(pDoc), m_pMaterials(pMaterials) {}

  CNimbrelV50Doc* m_pDoc;    // not owned
  CMaterials* m_pMaterials;  // not owned

  // ---- the fields ----
  double m_dYPeriod = 0.0;    // "Y-Period:" (um)
  int m_nLayer = 0;           // "Current layer:"
  double m_dThickness = 0.0;  // "Layer thickness:" (um); -1 for the substrate and superstrate
  int m_nXTransition = 0;     // "X:"
  double m_dXPosition = 0.0;
  std::string m_strXTransition;  // "X-Transition": "lower : upper"
  int m_nYTransition = 0;     // "Y:"
  double m_dYPosition = 0.0;
  std::string m_strYTransition;  // "Y-Transition"

  // ---- the material shown in the label ----
  int m_nModelType = 0;
  int m_nModelEntry = 0;
  double m_dN = 0.0;
  double m_dK = 0.0;
  std::string m_strMaterial;  // the label's text

  // ---- the selected cell ----
  struct CellRef {
    int nLayer = 0;
    int nY = 0;  // Y interval
    int nX = 0;  // X interval
    bool operator==(const CellRef&) const = default;
  };
  std::optional<CellRef> m_cell;
  bool m_bCellPicked = false;  // set by every release of the button

  // ---- the drag ----
  bool m_bButtonDown = false;  // pressed inside the picture on a record
  bool m_bDragging = false;    // a transition was grabbed
  int m_nDragY = -1;           // grabbed Y / X transition, -1 for none
  int m_nDragX = -1;
  double m_dDragYLow = 0.0, m_dDragYHigh = 0.0;  // its neighbours at the press
  double m_dDragXLow = 0.0, m_dDragXHigh = 0.0;

  int LayerCount() const { return m_pDoc->m_n3DLayers; }
  bool IsRecord(int nLayer) const { return nLayer >= 1 && nLayer <= LayerCount(); }

  // Loads the tab from the document: Y period, current layer (limited to 0 .. n + 1),
  // its thickness, the substrate's material in the label; marks the document modified.
  void InitialUpdate();
  // Shows the document's values again (on a return to the tab, whose document another
  // tab may have changed): the Y period, the current layer (limited to 0 .. n + 1), its
  // thickness, the selected transitions' intervals and positions as the record now
  // holds them (limited to its transitions) and the material label at the document's
  // wavelength. A current layer that had to change starts at its transitions 0 with no
  // cell selected. Marks nothing modified.
  void ReloadFromDocument();

  // The range of the "Y-Period:" field.
  static constexpr double kMinYPeriod = 1e-15, kMaxYPeriod = 1e15;
  // The field's exchange: a number at or below 0 is taken as typed, for ApplyYPeriod to
  // refuse; any other number outside the range gets the range prompt and is not taken.
  // False (value unchanged) after a prompt.
  static bool ExchangeYPeriod(const std::string& text, double& value);
  // Leaving "Y-Period:": a value <= 0 is refused with "YPeriod must be > 0., setting =
  // 1." ("Period Error") and 1 is used; stored as m_dPeriodY. True when it was refused.
  bool ApplyYPeriod();

  // Leaving "Current layer:": limits m_nLayer to 0 .. n + 1 and shows that layer
  // (thickness, or -1 and both counts 0 for the substrate and superstrate).
  void SelectTypedLayer();
  // The spin: the current layer becomes current - nDelta, limited to 0 .. n + 1.
  void StepLayer(int nDelta);

  // Leaving "Layer thickness:": stores it in the current record (a negative value as 0;
  // one that is no finite number is not stored, the field shows the stored one again).
  void ApplyThickness();

  // Leaving "Y:" / "X:": shows the selected transition's interval "%1.12g : %1.12g", or
  // replaces a number outside 0..nY (0..nX) by nY (nX).
  void ApplyYCount();
  void ApplyXCount();

  // Leaving the Y / X position field: moves the selected transition when the value
  // lies strictly between its neighbours; otherwise restores the field and shows
  // "ERROR: value entered exceeds nearest neighbor bounds" ("NIMBREL ERROR"). The
  // closing fraction is never moved. True when the fields should be shown again.
  bool ApplyYPosition();
  bool ApplyXPosition();

  // "Delete": removes the current record and makes the one below current; the
  // transition fields show that layer's transition 0 (empty for the substrate).
  bool DeleteLayer();

  // A material was chosen ("Material", after the picker's OK): shown in the label and,
  // when a cell was picked by the last release, written to that cell once.
  bool ApplyMaterial(int nModelType, int nModelEntry);

  // Mouse in the picture: xf, yf the position as fractions of the picture's width and
  // height, bInside whether it lies inside the picture (edges included), dTolerance
  // five pixels as a fraction of the width. A release outside the picture ends a drag
  // and the fields show the selected transitions.
  void LButtonDown(bool bInside, double xf, double yf, double dTolerance);
  bool MouseMove(bool bInside, double xf, double yf);  // true: the picture changed
  void LButtonUp(bool bInside, double xf, double yf);

  // The generators: build the records, insert them in front of the current record
  // (from the substrate: first; from the superstrate: in front of the last) and advance
  // the current layer (by one per new record, at most to the new n), whose transitions 0
  // the fields then show. Records that would
  // not fit are refused with a message; nothing is inserted then. True when inserted.
  // Records the Holographic generator cannot build (an index it cannot use) are refused
  // as the graphical editor's tools refuse theirs (ShowToolRefusal, HologramTools.h).
  bool InsertNxM(int nY, int nX, ModelEntry m1, ModelEntry m2);
  bool InsertHolographic(const HolographicParams& params);
  bool InsertSine(int nLayers, double dThickness, ModelEntry m1, ModelEntry m2);

  // "Import NM4.20c": asks for the file, reads it and takes it over (ImportV4).
  void ImportNM4();
  // Takes over a version-4 grating read into v4: wavelength, periods (times its units
  // factor, 1 unless in (0, 1000]), angles, orders and their sweeps, the boundary media
  // and the records with their cells mapped to model entries. Everything is checked
  // first; false with the message in *pWhy and nothing changed when the file holds no
  // usable grating.
  bool ImportV4(const CNimbrel40Doc& v4, std::string* pWhy);

  // Recomputes the label from m_nModelType / m_nModelEntry, reading the entry's name and
  // index from the materials as they are now. Every command that changes the layers
  // (the generators, "Delete", the import) ends with it.
  void RefreshMaterialLabel();

 private:
  void Modified();
  // Shows the current layer after it changed: thickness and counts.
  void ShowLayer();
  // Selects transition 0 of both blocks of the current record and shows its interval
  // and position (empty for the substrate and the superstrate).
  void ShowFirstTransitions();
  // Shows the selected transitions' intervals and positions as the record holds them
  // (a number outside the record's transitions is limited to them).
  void ShowSelectedTransitions();
  void SetCurrentLayer(int nLayer);
  bool Insert(const GeneratedRecords& records, int nExtraTail);
  bool ApplyPosition(bool bY);
  void ApplyCount(bool bY);
};

// The rectangles of the layer picture for the document's current layer (m_n3DLayer) in
// a picture of nWidth x nHeight pixels: the substrate or the superstrate over the whole
// picture; a record's cells, Y intervals as rows from the top, X intervals as columns
// from the left, edges at (int)(size x fraction). Nothing for another layer number or a
// malformed record.
std::vector<CLayerPictureRect> Layout3DLayerPicture(CNimbrelV50Doc& doc, int nWidth, int nHeight);
