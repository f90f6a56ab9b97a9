// What the crossed-grating harnesses ask of a document's records once they are accepted:
// they pass the load check, the 3D Run converts them, and the 3D Editor shows, picks and
// deletes every layer. A failure throws std::logic_error, which escapes to the fuzzer.
#pragma once

#include <stdexcept>
#include <string>

#include "editors/crossed/Crossed3DEditor.h"
#include "runs/sweep/CallData1D.h"
#include "shell/LayerRecordCheck.h"
#include "solver/CallLayoutCrossed.h"

namespace fuzz {

inline CMaterials CrossedMaterials() {
  CMaterials m;
  m.m_arConstant = {{"One", 1.0, 0.0}, {"One.5", 1.5, 0.0}, {"Two", 2.0, 0.1}};
  return m;
}

inline void CheckRecords(const CNimbrelV50Doc& doc, const char* what) {
  std::string why;
  if (!CheckLayerRecords(doc.m_ar3DLayers, doc.m_n3DLayers, true, &why))
    throw std::logic_error(std::string(what) + " left records the load refuses: " + why);
}

// The 3D Run's conversion of every record into the solver's layer vector.
inline void ConvertForRun(const CNimbrelV50Doc& doc, CMaterials& mats) {
  (void)BuildCrossedVector(CrossedLayersFromRecords(
      doc.m_ar3DLayers, doc.m_n3DLayers, [&mats](int nType, int nEntry, double& n, double& k) {
        sweep::EvaluateIndex(mats, nType, nEntry, 1.0, n, k);
      }));
}

inline void ShowEveryLayer(C3DLayerEditor& ed) {
  CNimbrelV50Doc& doc = *ed.m_pDoc;
  for (int layer = 0; layer <= doc.m_n3DLayers + 1; ++layer) {
    ed.m_nLayer = layer;
    ed.SelectTypedLayer();
    (void)Layout3DLayerPicture(doc, 64, 48);
    ed.LButtonDown(true, 0.5, 0.5, 0.05);
    ed.LButtonUp(true, 0.5, 0.5);
  }
}

// Deletes the layers from the top, checking the records after each.
inline void DeleteEveryLayer(C3DLayerEditor& ed) {
  CNimbrelV50Doc& doc = *ed.m_pDoc;
  while (doc.m_n3DLayers > 0) {
    ed.m_nLayer = doc.m_n3DLayers;
    ed.SelectTypedLayer();
    if (!ed.DeleteLayer()) throw std::logic_error("a layer could not be deleted");
    CheckRecords(doc, "deleting a layer");
  }
}

}  // namespace fuzz
