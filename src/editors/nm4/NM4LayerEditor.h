// The state and the layer-edit operations of the "NM4 Editor" tab, without a window.
//
// The tab edits the document's 1-D layer stack one layer at a time. Layers are
// numbered from the substrate up: 0 the substrate, 1 .. n the layers (layer k is
// m_arLayers[k - 1]), n + 1 the superstrate, n being the number of layers. Transition
// t of a layer lies between its blocks t - 1 and t (blocks counted from 0, left to
// right); the edges of a layer are the running sums of its block widths, edge 0 = 0.
//
// Every operation writes into the document at once and marks it modified; nothing is
// buffered. The view gathers its fields into the members below before an operation
// and shows them again afterwards.
#pragma once

#include <string>
#include <vector>

#include "shell/NimbrelV50Doc.h"

// The cumulative edges of a layer's blocks: b + 1 values for b blocks.
std::vector<double> ComputeEdges(const CGratingLayerStructure& layer);

class CNM4LayerEditor {
 public:
  explicit CNM4LayerEditor(CNimbrelV50Doc* pDoc = nullptr) : m_pDoc(pDoc) {}

  // ---- the fields and the state of the tab ----
  CNimbrelV50Doc* m_pDoc = nullptr;  // not owned
  int m_nTransition = 0;        // selected transition ("X:")
  double m_dPosition = 0.0;     // new position of the selected transition
  double m_dThickness = 0.0;    // thickness of the current layer
  int m_nCurrentLayer = 0;      // 0 substrate, 1 .. n layers, n + 1 superstrate
  std::string m_strRange = std::string(1, ' ');  // range of the transition, "uniform", "substrate", ...
  int m_nPictureLayer = 0;      // the layer the picture draws
  bool m_bAddOnTop = true;      // "Add on top" (else "Insert at current layer")
  std::vector<double> m_arEdges;  // edges of the current layer, as last computed
  int m_bDragging = 0;          // a transition is being dragged
  int m_nDragTransition = 0;    // the transition picked by the current click, 0 none

  // Number of layers n.
  int GetLayerCount() const;
  // The current layer's record when 1 <= current <= n, else null.
  CGratingLayerStructure* GetCurrentLayer();
  // Recomputes m_arEdges from the current layer (empty when it is no layer).
  void ComputeEdges();

  // The largest value the "X:" and "Current Layer:" fields accept: 1000, or more when
  // the current layer has more transitions or the stack more layers.
  int GetMaxTransition() const;
  int GetMaxLayer() const;

  // Shows a new current layer: the picture follows it, the thickness becomes the
  // layer's (0 for the substrate, the superstrate and beyond), the range text " ",
  // "substrate" or "superstrate", and the transition 0.
  void RefreshForNewLayer();
  // Shows the document's values again (on a return to the tab, whose layers another tab
  // may have changed): the current layer's thickness and, for a layer of two or more
  // blocks, the position of the transition the position field moves (the selected one,
  // at least 1) with the range of a selected transition. The current layer and the
  // selected transition stay; a number that no longer names a layer shows as such.
  void ReloadFromDocument();
  // The spin: the current layer becomes current - nDelta, limited to 0 .. n + 1.
  void StepLayer(int nDelta);
  // Leaving "Current Layer:": the typed layer (already in m_nCurrentLayer) becomes
  // current.
  void SelectTypedLayer() { RefreshForNewLayer(); }
  // Leaving "X:": limits the transition to the current layer's and shows its range.
  void UpdateLayerControls();
  // Leaving the position field (after UpdateLayerControls): moves the selected
  // transition to m_dPosition when it lies strictly between its neighbours and is not
  // where the transition already is (the widths then keep their exact values). True
  // when the layer changed.
  bool ApplyPosition();
  // Leaving "Layer thickness:": writes m_dThickness into the current layer. True when
  // a layer changed.
  bool ApplyThickness();

  // Dragging. f is the position as a fraction of the picture's width, dTolerance five
  // pixels as such a fraction. BeginDrag picks the rightmost transition within the
  // tolerance (its number goes to m_nTransition and f to m_dPosition) and starts the
  // drag; false when none was picked. DragTo moves the picked transition to f when f
  // lies strictly between its neighbours at the time of the click; true when the layer
  // changed.
  bool BeginDrag(double f, double dTolerance);
  bool DragTo(double f);
  void EndDrag();

  // The block of the current layer strictly inside whose edges f lies; -1 for none
  // (no layer, or f on an edge or outside).
  int BlockAt(double f);
  // Gives block nBlock of the current layer the model entry; its update flag stays.
  bool SetBlockMaterial(int nBlock, int nModelType, int nModelEntry);

  // "Del current": removes the current layer (1 .. n) and makes the layer below it
  // current. False for the substrate, the superstrate and beyond.
  bool DelCurrent();
  // "Del All": empties the stack and makes the substrate current.
  void DelAll();

  // Where generated layers go: the current layer limited to 0 .. n.
  int GetInsertionIndex() const;
  // Adds generated records: appended on top with "Add on top", else inserted from the
  // insertion index upward in their order. With bSetCurrent (the index-transition
  // tool) the current layer first becomes the insertion index, and the tab is
  // refreshed when that changed it. A current superstrate stays current (its number
  // grows with the stack).
  void AddLayers(const std::vector<CGratingLayerStructure>& records, bool bSetCurrent);

 private:
  void Modified();
};
