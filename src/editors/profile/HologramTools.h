// The volume hologram and Bragg reflector tools of the graphical editor: rectangles whose
// refractive index follows a Fourier series of the coefficients typed into a 100 x 2 grid,
// each filled with a constant-index material (an existing entry within 1e-5, else a new
// "VHre..im.." entry of the materials database).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "editors/profile/CanvasDrawing.h"
#include "materials/Materials.h"

// Rows of the coefficient grid (harmonics 0..99 or 1..100).
inline constexpr int kHologramCoefficientRows = 100;
// Most rectangles one use of a tool may draw.
inline constexpr long long kMaxHologramRectangles = 100000;
// Distance within which an existing constant entry is reused.
inline constexpr double kHologramMaterialTolerance = 1e-5;

struct HologramCoefficients {
  std::array<double, kHologramCoefficientRows> Ak{};  // grid column 1, absolute values
  std::array<double, kHologramCoefficientRows> Bk{};  // grid column 2, absolute values
};

// A grid cell's text as a coefficient: the leading C number (0 when there is none),
// without its sign.
double CoefficientFromText(const std::string& text);

struct VolumeHologramParams {
  double dThickness = 1.0;
  double dBaseN = 1.5, dBaseK = 0.0;
  double dModN = 0.2, dModK = 0.0;
  double dSlant = 0.0;  // degrees
  int nSteps = 10;
  int nLayers = 1;
  HologramCoefficients coef = DefaultCoefficients();
  // Ak of harmonic 1 (grid row 2) = 1, everything else 0.
  static HologramCoefficients DefaultCoefficients();
};

struct BraggReflectorParams {
  double dThickness = 0.5;
  double dBaseN = 1.5, dBaseK = 0.0;
  double dModN = 0.2, dModK = 0.0;
  int nLayers = 20;
  HologramCoefficients coef = DefaultCoefficients();
  // Ak of the first row (harmonic 1) = 1, everything else 0.
  static HologramCoefficients DefaultCoefficients();
};

// A rectangle of the structure: x in period fractions, y in micrometres, and its index.
struct IndexRectangle {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double n = 0, k = 0;
};

// Layer j = 1..L spans y ((j-1) T/L, j T/L) and is shifted by -(j-1) tan(slant) 2 pi T/L;
// step s = 1..S spans x ((s-1)/S, s/S) with phase (s-1) 2 pi/S; f is the sum over the rows
// r of sin(r phase + shift) Ak[r] + cos(r phase + shift) Bk[r]; n = f modN + baseN,
// k = f modK + baseK. Bottom layer first, left to right.
std::vector<IndexRectangle> VolumeHologramRectangles(const VolumeHologramParams& p);

// Layer i = 1..L spans y ((i-1) T/L, i T/L) and the full width, with phase i 2 pi/L and f
// the sum over the rows r of sin((r+1) phase) Ak[r] + cos((r+1) phase) Bk[r].
std::vector<IndexRectangle> BraggReflectorRectangles(const BraggReflectorParams& p);

// Number of rectangles the tool draws (L x S, or L), in 64 bits; 0 for L or S <= 0.
long long VolumeHologramCount(const VolumeHologramParams& p);
long long BraggReflectorCount(const BraggReflectorParams& p);

// Everything the tools check before drawing: the count (at most kMaxHologramRectangles),
// a finite thickness. False with the message in *pWhy.
bool CheckHologramCount(long long nCount, double dThickness, std::string* pWhy);

// The caption of the tools' refusals (a count or an index they cannot draw, a drawing
// beyond the canvas's coordinates), which show with the error icon; the 3D Editor's
// Holographic generator refuses an index it cannot use the same way.
inline constexpr const char* kToolRefusalCaption = "NIMBREL ERROR";
// Shows a tool's refusal: why, under kToolRefusalCaption with the error icon.
void ShowToolRefusal(const std::string& why);

// The fields of each tool's dialog that make its indices, named in the refusal of an index
// that cannot be used.
inline constexpr const char* kVolumeHologramIndexFields =
    "the slant angle, the coefficients and the indices";
inline constexpr const char* kBraggReflectorIndexFields =
    "the coefficients, the base index and the modulation index";

// Turns the rectangles into material polygons on a canvas of the given extent: the canvas
// grows (to 1.25 T W) when the thickness T drawn at T W passes its top. Checks first
// (every index usable, GeneratedIndexUsable, else a message that asks to check
// pszIndexFields; the drawing within the canvas's coordinates), then gives each rectangle
// its constant entry, appending new entries to mats. False (nothing appended, *pWhy the
// message) when a check fails.
bool DrawIndexRectangles(const std::vector<IndexRectangle>& rects, double dThickness,
                         const char* pszIndexFields, CMaterials& mats, const CanvasExtent& canvas,
                         CanvasDrawing* pOut, std::string* pWhy);
