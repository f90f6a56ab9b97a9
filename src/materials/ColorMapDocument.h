// What the material dialogs need of the document they serve: the wavelength at which
// an index is shown, the two colour maps (n and k to colour) and the colours through
// them. The document (CNimbrelV50Doc) implements it; the materials subsystem knows
// nothing else of it.
#pragma once

#include <vector>

#include "materials/RefIdxColors.h"

class IColorMapDocument {
 public:
  // The vacuum wavelength.
  virtual double GetWavelength() const = 0;
  // The colour of n through the real map and of k through the imaginary map.
  virtual COLORREF GetRealColor(double n) const = 0;
  virtual COLORREF GetImagColor(double k) const = 0;
  virtual const std::vector<CRefIdxColors>& GetRealColorMap() const = 0;
  virtual const std::vector<CRefIdxColors>& GetImagColorMap() const = 0;
  // Replaces both maps and marks the document modified.
  virtual void SetColorMaps(std::vector<CRefIdxColors> real, std::vector<CRefIdxColors> imag) = 0;

 protected:
  ~IColorMapDocument() = default;
};
