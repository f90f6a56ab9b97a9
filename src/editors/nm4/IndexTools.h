// The layer generators of the NM4 editor: a single layer of N equal index transitions,
// and a profile line with one to three tie points sliced into levels of layers, with
// the blaze-angle calculator of the profile dialog.
//
// The profile lives in the pixels of the dialog's drawing rectangle (w by h, y
// downward): P1 and the end point are fixed at the bottom corners of the margin box,
// the tie points P2 .. P(m + 1) are dragged by the user, and the points after the end
// point lie on it. Slicing only uses ratios of these coordinates, so the size of the
// rectangle does not change the layers made.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "materials/RefractiveIndexProp.h"
#include "shell/GratingLayerStructure.h"

// One layer of nTransitions + 1 blocks of equal width, alternating from the left
// between the substrate's material (block 0 and every even block) and the
// superstrate's; every block has the update flag 1. A negative count makes one block.
CGratingLayerStructure MakeIndexTransitionLayer(int nTransitions, double dThickness,
                                                const CRefractiveIndexProp& propSubstrate,
                                                const CRefractiveIndexProp& propSuperstrate);

// The profile line of the peak-profile dialog.
struct CPeakProfile {
  int m_nHandles = 1;            // draggable tie points, 1 to 3
  std::array<double, 6> m_dHandleX{};  // P1 .. P5 at indices 1 .. 5
  std::array<double, 6> m_dHandleY{};
  double m_dMarginX = 0.05;      // margins as fractions of the drawing rectangle
  double m_dMarginY = 0.05;

  // The index of the end point: handles + 2.
  int EndPoint() const { return m_nHandles + 2; }
};

// Puts the points at the start positions of the profile's handle count (limited to
// 1 .. 3) in a drawing rectangle of w by h pixels.
void ResetPeakHandles(CPeakProfile& profile, double w, double h);

// The heights of level k (1 = the bottom level) of nLevels: its lower edge, its upper
// edge and its mid-height, as y in the profile's pixels.
struct CLevelBand {
  double dLower;
  double dUpper;
  double dMid;
};
CLevelBand GetLevelBand(const CPeakProfile& profile, int nLevels, int k);

// The x of the places where the profile line P1 .. P5 crosses the mid-height of level
// k, sorted. A crossing is counted half-open: a segment crosses height y when exactly
// one of its ends lies below y (greater y in pixels), so that a level through a vertex
// counts the vertex once where the line passes through it and twice (or not at all)
// where the line turns back; crossings outside P1's x .. P5's x count as none. Two
// crossings at one x (the line touching the level at a vertex) cancel.
std::vector<double> SliceLevel(const CPeakProfile& profile, int nLevels, int k);

// The pieces of a level's row inside the profile, as (left x, right x): the row from
// P1's x to P5's x is cut at the crossings and every odd piece lies inside; a row with
// exactly one crossing is drawn whole, both pieces.
std::vector<std::pair<double, double>> InsidePieces(const CPeakProfile& profile,
                                                    const std::vector<double>& crossings);

// One layer per level, from the bottom level up: per level c + 1 blocks for its c
// crossings, block j of width |x(j + 1) - x(j)| / (P5's x - P1's x) with x(0) = P1's x
// and x(c + 1) = P5's x, the top material on even and the bottom material on odd
// blocks, update flag 1, thickness dTotalThickness / nLevels. Nothing for nLevels < 1.
std::vector<CGratingLayerStructure> MakePeakProfileLayers(const CPeakProfile& profile,
                                                          int nLevels,
                                                          double dTotalThickness,
                                                          int nTopModelType,
                                                          int nTopModelEntry,
                                                          int nBottomModelType,
                                                          int nBottomModelEntry);

// The tie point (2 .. handles + 1) within nTolerance pixels of (px, py) in both
// directions, strictly; the last one wins; 0 when there is none.
int PickPeakHandle(const CPeakProfile& profile, double px, double py, int nTolerance);

// A dragged point that comes within a tenth of the rectangle's width or height of an
// edge jumps onto the margin line (5 percent) of that edge.
void SnapDraggedPoint(double& px, double& py, double w, double h);

// The text of the dragged point's location relative to the margin box.
std::string HandleLocationText(double px, double py, double w, double h, int nPoint);

// The blaze-angle calculator: a triangular tooth over one period with a right angle
// at its apex and the angle at its left end; h its height and pct the share of the
// period under the short facet. A period that is not positive is taken as 1.
struct CBlazeResult {
  double dHeight;
  double dPct;
  double dPeriod;
};
CBlazeResult CalcBlaze(double dAngleDeg, double dPeriod);
std::string BlazeText(const CBlazeResult& result);
