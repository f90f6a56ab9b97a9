// The scene of the 3-D grating view, as a list of drawing primitives (no OpenGL here).
//
// Scene coordinates: x across the grooves in periods (one unit per period, the middle
// period spanning 0 to 1), y along the grooves, z upward in micrometres with z = 0 on
// top of the substrate. The scene holds, in this order:
//   - the axes with their letters X, Y and Z (lines of width 1);
//   - the substrate, a slab from x -5 to 5, y -1 to 5, z -0.2 to 0, its vertices at
//     z = 0 in the colour of the substrate's n and those at z = -0.2 in that of its k;
//   - the beams: the incident beam, order 0 and the positive and negative runs of
//     reflected and transmitted orders, as arrows whose directions follow from the
//     grating equation (ComputeOrder);
//   - ten period copies (j = -5 .. 4) of the document's 1-D layer stack, each block a
//     box from its lower face in the colour of its k to its upper face in that of its n.
//     A block in the superstrate's two colours is left out (it shows as empty space);
//     a block whose k is 0 is drawn in the colour of its n only.
//
// Both runs of diffracted orders end at |m| = 50 at the latest, and a wavelength or a
// period that is not above 0 draws no diffracted orders (order 0 only). At most
// kMaxBlocks blocks of the stack are drawn.
#pragma once

#include <cstddef>
#include <vector>

#include "materials/RefIdxColors.h"

class CNimbrelV50Doc;

struct CSceneVertex {
  double x;
  double y;
  double z;
  COLORREF cr;  // 0x00BBGGRR

  bool operator==(const CSceneVertex&) const = default;
};

struct CScenePrimitive {
  enum Kind { LINE, POLYGON };
  Kind kind = LINE;
  float fLineWidth = 1.0f;               // lines only
  double normal[3] = {0.0, 0.0, 0.0};    // polygons only (no lighting: no visible effect)
  std::vector<CSceneVertex> vertices;    // a line: 2; a polygon: 4
};

class CGratingScene {
 public:
  // Evaluates the superstrate and the substrate at the document's wavelength (an entry
  // that cannot be evaluated counts as n = 1, k = 0) and copies the angles, the
  // wavelength and the period.
  void Setup(const CNimbrelV50Doc& doc);

  // The whole scene from the document given to Setup (which must still exist).
  std::vector<CScenePrimitive> BuildDisplayList();

  void DrawAxes();
  void DrawSubstrate();
  void BuildBeams();
  void DrawLayers();
  // An arrow of polar angle a and azimuth b (radians), length dLength, from (0, 0, g)
  // to its tip; an outgoing arrow has two head strokes at a -/+ 0.3.
  void DrawArrow(double a, double b, double dLength, double g, float fWidth, COLORREF cr,
                 bool bHead);
  // Order m into m_dOrderTheta, m_dOrderThetaT and m_dOrderPhi (radians). Uses m_dTheta
  // in radians and m_dPhi as minus phi in radians (as BuildBeams leaves them).
  void ComputeOrder(int m);

  static constexpr int kMaxOrder = 50;
  // The layers show the first kMaxBlocks blocks of the stack, from the substrate up (ten
  // boxes of six faces each): a document of more blocks (a hostile file) cannot make
  // the scene take gigabytes.
  static constexpr std::size_t kMaxBlocks = 10000;
  static constexpr double kEvanescentT = 9999.0;

  const CNimbrelV50Doc* m_pDoc = nullptr;
  COLORREF m_crSuperstrateN = 0, m_crSuperstrateK = 0;
  COLORREF m_crSubstrateN = 0, m_crSubstrateK = 0;
  double m_dSuperstrateN = 1.0;
  double m_dSubstrateN = 1.0, m_dSubstrateK = 0.0;
  double m_dTheta = 0.0, m_dPhi = 0.0;  // degrees after Setup; see ComputeOrder
  double m_dWavelength = 1.0, m_dPeriod = 1.0;
  int m_nOrder = 0;
  double m_dOrderTheta = 0.0, m_dOrderThetaT = 0.0, m_dOrderPhi = 0.0;
  double m_dIncidenceHeight = 0.0;  // z of the point of incidence

  std::vector<CScenePrimitive> m_primitives;

 private:
  void AddLine(double x0, double y0, double z0, double x1, double y1, double z1, COLORREF cr,
               float fWidth = 1.0f);
  // A box of six faces, the vertices at z0 in crLow and those at z1 in crHigh.
  void AddBox(double x0, double x1, double y0, double y1, double z0, double z1, COLORREF crLow,
              COLORREF crHigh);
};

