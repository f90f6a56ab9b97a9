// What the NM4 editor's layer picture draws: rectangles in the picture's pixels, each
// filled with the colour of the material's n under a diagonal-cross hatch in the
// colour of its k (the document's two colour maps), the material evaluated at the
// document's wavelength.
//
// Layer 0 (the substrate) and layer n + 1 (the superstrate) are one rectangle over the
// whole picture; a layer 1 .. n draws its blocks left to right from y = 0 to the
// picture's height - 2, block i ending at the running sum of (int)(width * w_i), each
// product truncated on its own, so that a strip at the right may stay white. Other
// layer numbers draw nothing.
#pragma once

#include <vector>

#include "shell/NimbrelV50Doc.h"

struct CLayerPictureRect {
  int nLeft;    // rectangle from left, top (included) to right, bottom (excluded)
  int nTop;
  int nRight;
  int nBottom;
  COLORREF crBack;   // GetRealColor(n)
  COLORREF crHatch;  // GetImagColor(k)
};

std::vector<CLayerPictureRect> LayoutLayerPicture(const CNimbrelV50Doc& doc, int nLayer,
                                                  int nWidth, int nHeight);

// The colours of a model entry at the document's wavelength; an entry that cannot be
// evaluated shows as n = 1, k = 0.
void GetMaterialColors(const CNimbrelV50Doc& doc, int nModelType, int nModelEntry,
                       COLORREF& crBack, COLORREF& crHatch);
// n and k of a model entry at the document's wavelength; an entry that cannot be
// evaluated gives n = 1, k = 0.
void GetMaterialIndex(const CNimbrelV50Doc& doc, int nModelType, int nModelEntry, double& n,
                      double& k);
