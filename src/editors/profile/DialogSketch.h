// The pictures that the graphical editor's dialogs show beside their fields: a sketch of
// what the dialog makes (the profile type chosen in "Custom Profile Construction", the
// volume hologram, the Bragg reflector, the canvas of "Canvas Size"), drawn from the
// dialog's current values and labelled with the dialog's own quantities.
//
// A sketch is outlines, filled bands, measures, angle arcs, marked points and labels in
// a frame of its own (0..dWidth to the right, 0..dHeight upward); the picture widget
// fits the frame and the labels into its rectangle, keeping the proportions, and paints
// it. Counts (layers, steps) are drawn up to kSketchMaxDivisions bands each, and values
// that cannot be drawn as they are (an angle of 90 degrees, a canvas a thousand times
// wider than high, a value that is no number) are drawn at the nearest value that can:
// the labels name the values as the dialog holds them.
#pragma once

#include <string>
#include <vector>

struct SketchPoint {
  double x = 0;
  double y = 0;
};

enum class SketchStroke { Solid, Thin, Dashed };

// An open or closed line through points, or a chain of cubic Bezier segments (start
// point, two control points, end point, each further segment starting at the last end).
struct SketchPath {
  std::vector<SketchPoint> points;
  bool bClosed = false;
  bool bBezier = false;
  int nFill = -1;  // grey level of a closed path's inside, 0 (black) .. 255; -1: none
  SketchStroke stroke = SketchStroke::Solid;
};

// A measure between two points: a thin line with an arrowhead at each end.
struct SketchMeasure {
  SketchPoint a;
  SketchPoint b;
};

// An angle mark: an arc about centre from dFrom to dTo degrees, counter-clockwise from
// the x axis.
struct SketchArc {
  SketchPoint centre;
  double dRadius = 0;
  double dFrom = 0;
  double dTo = 0;
};

// Where a label's text sits against its point: its left end, its middle or its right
// end there; vertically it is centred on the point.
enum class SketchAnchor { Left, Centre, Right };

struct SketchLabel {
  SketchPoint at;
  std::string text;
  SketchAnchor anchor = SketchAnchor::Centre;
};

struct DialogSketch {
  double dWidth = 1.0;
  double dHeight = 1.0;
  std::vector<SketchPath> paths;
  std::vector<SketchMeasure> measures;
  std::vector<SketchArc> arcs;
  std::vector<SketchPoint> dots;
  std::vector<SketchLabel> labels;

  // The label whose text begins with prefix, or null.
  const SketchLabel* FindLabel(const std::string& prefix) const;
};

inline constexpr int kSketchMaxDivisions = 16;

// The profile tool's picture of profile type nType (ProfileType): blaze with its blaze
// angle dAngle1, sawtooth with its two angles, the sinusoid in nSteps steps, the
// poly-line's points and closing line, the spline's points and tangent handles.
DialogSketch ProfileTypeSketch(int nType, double dAngle1, double dAngle2, unsigned nSteps);

// The volume hologram: one period of a slab of the thickness, cut into nLayers layers of
// nSteps steps, the index of each step following the first harmonic with the layer's
// shift of the slant angle (degrees), which the fringes lean by.
DialogSketch VolumeHologramSketch(double dSlant, int nLayers, int nSteps);

// The Bragg reflector: a stack of nLayers full-width layers whose index varies with
// depth about the base index by the modulation index.
DialogSketch BraggReflectorSketch(int nLayers);

// The canvas: its proportions (the height against the width, one period), a period of a
// profile on its bottom edge, and a few cells of its grid at the proportions of the
// horizontal and vertical spacing (thin lines when the grid is visible, dashed otherwise).
DialogSketch CanvasSizeSketch(double dWidth, double dHeight, double dGridX, double dGridY,
                              bool bGridVisible);
