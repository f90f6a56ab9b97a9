// The lamellar layer of the sweep benchmarks: two blocks, the ridge a constant-index
// entry of the materials database, the groove entry 0 ("Ones", n = 1).
#pragma once

#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"

namespace bench {

inline CGratingLayerStructure Lamella(double thickness, double edge, int ridge) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = {edge, 1.0 - edge};
  l.m_arModelType = {MODEL_CONSTANT, MODEL_CONSTANT};
  l.m_arModelEntry = {ridge, 0};
  l.m_arUpdateIndex = {1, 1};
  return l;
}

}  // namespace bench
