// The sample gratings of examples/: built here, written by write_examples and checked
// by the tests. Materials are entries of the default materials database: constant 0
// "Ones" (n = 1), constant 2 "One.5" (n = 1.5) and Drude 0 "Aluminum".
#pragma once

#include <string>
#include <vector>

#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"

namespace examples {

inline CGratingLayerStructure Lamella(double thickness, double fillFactor, int ridgeType,
                                      int ridgeEntry) {
  CGratingLayerStructure l;
  l.m_dThickness = thickness;
  l.m_arWidth = {fillFactor, 1.0 - fillFactor};
  l.m_arModelType = {ridgeType, MODEL_CONSTANT};
  l.m_arModelEntry = {ridgeEntry, 0};
  l.m_arUpdateIndex = {1, 1};
  return l;
}

// A fused-silica-like lamellar grating (n = 1.5 ridges in air on n = 1.5), period 1 um,
// depth 0.5 um, TE at 10 degrees; the Run tab sweeps the wavelength 0.4 .. 1.2 um.
inline void LamellarWavelength(CNimbrelV50Doc& d) {
  d.OnNewDocument();
  d.m_dPeriod = 1.0;
  d.m_dWavelength = 0.6328;
  d.m_dTheta = 10.0;
  d.m_dAlpha = 0.0;
  d.m_nOrders = 10;
  d.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  d.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  d.m_arLayers = {Lamella(0.5, 0.5, MODEL_CONSTANT, 2)};
  d.m_bVaryWavelength = 1;
  d.m_dWavelengthStart = 0.4, d.m_dWavelengthStop = 1.2, d.m_dWavelengthInc = 0.01;
}

// An aluminium lamellar grating on aluminium, period 0.5 um, depth 0.1 um, in TM
// (alpha = 90); the Run tab sweeps theta 0 .. 60 degrees at 0.6328 um.
inline void MetalLamellarTM(CNimbrelV50Doc& d) {
  d.OnNewDocument();
  d.m_dPeriod = 0.5;
  d.m_dWavelength = 0.6328;
  d.m_dAlpha = 90.0;
  d.m_nOrders = 15;
  d.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  d.m_propSubstrate = CRefractiveIndexProp(MODEL_DRUDE, 0, 1);
  d.m_arLayers = {Lamella(0.1, 0.5, MODEL_DRUDE, 0)};
  d.m_bVaryTheta = 1;
  d.m_dThetaStart = 0.0, d.m_dThetaStop = 60.0, d.m_dThetaInc = 1.0;
}

// Conical incidence on a two-layer dielectric grating: theta 20, alpha 45, the Run tab
// sweeps phi 0 .. 90 degrees.
inline void Conical(CNimbrelV50Doc& d) {
  d.OnNewDocument();
  d.m_dPeriod = 1.0;
  d.m_dWavelength = 0.8;
  d.m_dTheta = 20.0;
  d.m_dAlpha = 45.0;
  d.m_nOrders = 5;
  d.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  d.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  d.m_arLayers = {Lamella(0.3, 0.5, MODEL_CONSTANT, 2), Lamella(0.2, 0.3, MODEL_CONSTANT, 2)};
  d.m_bVaryPhi = 1;
  d.m_dPhiStart = 0.0, d.m_dPhiStop = 90.0, d.m_dPhiInc = 5.0;
}

struct Example {
  const char* fileName;
  void (*build)(CNimbrelV50Doc&);
};
inline const std::vector<Example>& All() {
  static const std::vector<Example> all = {{"lamellar-wavelength.nm5", LamellarWavelength},
                                           {"metal-lamellar-tm.nm5", MetalLamellarTM},
                                           {"conical-phi.nm5", Conical}};
  return all;
}

}  // namespace examples
