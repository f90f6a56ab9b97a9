/*
 * Works out the coloured rectangles for one layer of the stack without drawing them.
 * LayoutLayerPicture chooses the material of each rectangle, GetMaterialColors maps its n and k
 * through the document's colour maps, and GetMaterialIndex obtains those two numbers from the
 * shared g_materials object. That object holds the result of a lookup in its own members, so they
 * are copied out right after the call.
 */
#include "editors/nm4/LayerPicture.h"

#include <cmath>
#include <stdexcept>

#include "materials/Materials.h"

void GetMaterialIndex(const CNimbrelV50Doc& doc, int nModelType, int nModelEntry, double& n,
                      double& k) {
  n = 1.0;
  k = 0.0;
  try {
    // The entry goes before the type here, the reverse of this function's own parameters. If the
    // call throws, n and k keep the 1 and 0 set above.
    g_materials.GetIndex(doc.m_dWavelength, nModelEntry, nModelType);
    n = g_materials.m_dN;
    k = g_materials.m_dK;
  } catch (const std::exception&) {
    // A broken reference (a negative entry) paints as vacuum; painting never fails.
  }
}

void GetMaterialColors(const CNimbrelV50Doc& doc, int nModelType, int nModelEntry,
                       COLORREF& crBack, COLORREF& crHatch) {
  double n = 1.0;
  double k = 0.0;
  GetMaterialIndex(doc, nModelType, nModelEntry, n, k);
  crBack = doc.GetRealColor(n);
  crHatch = doc.GetImagColor(k);
}

namespace {

// (int)(w * width), kept inside the range of int.
int BlockPixels(int nWidth, double dWidth) {
  const double p = nWidth * dWidth;
  // NaN, infinite and huge products must be caught before the cast, because converting a double
  // outside the range of int is undefined.
  if (!std::isfinite(p)) return 0;
  if (p > 1e9) return 1000000000;
  if (p < -1e9) return -1000000000;
  return static_cast<int>(p);
}

}  // namespace

std::vector<CLayerPictureRect> LayoutLayerPicture(const CNimbrelV50Doc& doc, int nLayer,
                                                  int nWidth, int nHeight) {
  std::vector<CLayerPictureRect> rects;
  const int n = static_cast<int>(doc.m_arLayers.size());
  if (nLayer == 0 || nLayer == n + 1) {
    const CRefractiveIndexProp& prop = nLayer == 0 ? doc.m_propSubstrate : doc.m_propSuperstrate;
    CLayerPictureRect r{0, 0, nWidth, nHeight, 0, 0};
    GetMaterialColors(doc, prop.m_nModelType, prop.m_nModelEntry, r.crBack, r.crHatch);
    rects.push_back(r);
    return rects;
  }
  if (nLayer < 1 || nLayer > n) return rects;
  const CGratingLayerStructure& layer = doc.m_arLayers[static_cast<std::size_t>(nLayer - 1)];
  long long x = 0;
  for (std::size_t i = 0; i < layer.m_arWidth.size(); ++i) {
    const long long left = x;
    // Three blocks of 1/3 in a picture 101 pixels wide take 33 pixels each and end at 99. The
    // limits below keep the running sum within int for the casts.
    x += BlockPixels(nWidth, layer.m_arWidth[i]);
    if (x > 1000000000LL) x = 1000000000LL;
    if (x < -1000000000LL) x = -1000000000LL;
    // Block arrays of unequal length (never written by this program) paint the
    // missing materials as vacuum.
    const int type = i < layer.m_arModelType.size() ? layer.m_arModelType[i] : 0;
    const int entry = i < layer.m_arModelEntry.size() ? layer.m_arModelEntry[i] : 0;
    CLayerPictureRect r{static_cast<int>(left), 0, static_cast<int>(x), nHeight - 2, 0, 0};
    GetMaterialColors(doc, type, entry, r.crBack, r.crHatch);
    rects.push_back(r);
  }
  return rects;
}
