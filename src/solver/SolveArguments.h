// The check of a solver call's point arguments, shared by the 1-D and crossed entries.
//
// A call describes a computable problem when the angles and refractive indices are
// finite numbers, the angle of incidence theta lies strictly between -90 and 90 degrees
// (at +-90 the incident wave brings no energy to the grating and every efficiency is
// 0/0: "Solver argument out of range: |theta| = 90"), the superstrate's index (0 taken
// as 1) is positive and at least 1e-150 (the medium of incidence carries the incident
// wave towards the grating; a negative index would reverse its flux and every
// efficiency's sign), a substrate of negative index is not absorbing (with k it would be
// a gain medium), every layer has at least one block (a 1-D layer) or one cell along x
// and along y (a crossed layer) and a thickness not below 0 (0 is a layer that
// contributes nothing), the wavelength is finite and not negative (exactly 0 is taken as
// 1 by the entries), the periods are finite and greater than 0, the wave numbers
// stay far inside the range of the type (|lambda / period| N + |n|, and every index, at
// most 1e150, so that their squares and sums cannot overflow), 2 pi / lambda is finite,
// and every layer is at most 2^52 radians thick (k0 d): beyond that the layer's phase is
// lost in the rounding of the double arguments it comes from (a wavelength of 1e-300 um
// made R + T = 4.5e8). The integration methods (1-D, method 1 or 2) also need a
// positive, finite relative error and maximum sub-layer thickness.
//
// Only the head of the layer description vector is read: the thicknesses (the places
// 3l - 2, l = 1..nLayers, of the 1-D and the crossed vectors alike) and the counts less
// one (3l - 1 of a 1-D layer; 3l - 1 and 3l of a crossed one); the rest of the vector is
// trusted as it stands: only the run drivers build it, from a document whose load check
// has refused non-finite layer values.
//
// The angle of incidence is refused with the same message when the incident wave's
// normal wave number, as an entry computes it in its own precision, is not positive
// (GrazingIncidenceProblem): an angle a rounding short of 90 degrees (a sweep's
// accumulated 89.99999999999916) has the sine 1 in 64 bit.
#pragma once

#include <string>

struct SolveArguments {
  int nMaxOrder = 0;
  int nLayers = 0;
  const double* layerVec = nullptr;  // 1-based; thickness of layer l at 3l - 2
  bool bIntegration = false;         // relError and maxThickness are used
  double theta = 0.0, phi = 0.0, alpha = 0.0, beta = 0.0;
  double lambda = 1.0;
  double nInc = 1.0, nSub = 1.0, kSub = 0.0;
  double periodX = 1.0;
  double periodY = 1.0;  // the 1-D entry passes periodX again
  bool bCrossed = false;  // the layer vector is the crossed one
  double relError = 1e-3, maxThickness = 1.0;  // leading parts in the extended types
};

// "" when the arguments describe a computable problem; otherwise the message that says
// which argument does not ("Solver argument out of range: wavelength = -1").
std::string SolveArgumentProblem(const SolveArguments& a);

// The message that refuses the angle of incidence theta (degrees, either sign) at grazing
// incidence: "Solver argument out of range: |theta| = 90".
std::string GrazingIncidenceProblem(double theta);

// The argument that a refusal of SolveArgumentProblem or GrazingIncidenceProblem names,
// its text before the value ("Solver argument out of range: thickness of layer 1" of
// "... thickness of layer 1 = -0.2"); "" for any other message. A run tells the user of
// a refused argument once, whatever values its points held.
std::string RefusedArgument(const std::string& message);
