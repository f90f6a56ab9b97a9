// The samples of examples/ for the graphical editor's two imports: a text grating
// description and a version-4 file, written by write_import_examples (the program itself
// never writes either). The test ImportExamples.CommittedFilesAreCurrentAndImport checks
// that the committed files match these definitions and import.
#pragma once

#include <vector>

#include "V4Writer.h"

namespace importexamples {

inline constexpr const char* kTextFileName = "two-layer-grating.txt";
inline constexpr const char* kV4FileName = "two-layer-grating-v4.nm4";

// Period 0.8 um at 0.633 um, air over BK7 (the default materials database's entries):
// a lamellar layer 0.25 um deep of n = 1.5 ridges, 0.4 of the period wide, and on top
// of it a layer 0.1 um deep with n = 1.25 at both edges of the period.
inline constexpr const char* kText =
    "PERIOD\n"
    "0.8\n"
    "WAVEL\n"
    "0.633\n"
    "SUPER\n"
    "CONST Ones T\n"
    "SUBST\n"
    "SCHOTT BK7 T\n"
    "LAYER\n"
    "0.25\n"
    "0.4 CONST One.5 T 0.6 CONST Ones T\n"
    "LAYER\n"
    "0.1\n"
    "0.3 CONST One.25 T 0.4 CONST Ones T 0.3 CONST One.25 T\n"
    "END\n";

// The same grating as a version-4 file: the blocks as (n, k), the substrate linked to
// the Schott entry 0 (BK7), theta 10 degrees swept from 0 to 60 by 2, 11 orders.
inline v4fix::V4File V4File() {
  v4fix::V4File f;
  f.substrateN = 1.5;
  f.substrateK = 0.0;
  f.superstrateN = 1.0;
  f.period = 0.8;
  f.periodY = 0.8;
  f.wavelength = 0.633;
  f.alpha = f.beta = f.phi = 0.0;
  f.theta = 10.0;
  f.alphaStart = f.alphaStop = f.betaStart = f.betaStop = f.phiStart = f.phiStop = 0.0;
  f.alphaInc = f.betaInc = f.phiInc = 1.0;
  f.thetaStart = 0.0;
  f.thetaStop = 60.0;
  f.thetaInc = 2.0;
  f.varyPhi = f.varyAlpha = f.varyBeta = f.varyOrders = 0;
  f.varyTheta = 1;
  f.orders = f.ordersStart = f.ordersStop = 11;
  f.ordersInc = 2;
  f.layers = 2;
  f.cells = 5;
  // Record: length, thickness, 0 Y transitions (0, 1), nX, 0, the right edges, the cells.
  f.layerData = {0,
                 13, 0.25, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 1.0, 0,
                 16, 0.1, 0, 0, 1, 2, 0, 0.3, 0.7, 1, 1.25, 0, 1.0, 0, 1.25, 0,
                 0, 0, 0};
  f.sel = {{0, 3, 0, -1}};
  return f;
}

}  // namespace importexamples
