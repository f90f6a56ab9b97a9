// What both editors' "Import NM4.20c" commands take from a version-4 grating: the unit
// factor, the incidence / polarisation / order settings with their sweeps, and the
// boundary media.
#pragma once

#include <string>

#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "shell/Nimbrel40Doc.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/ParameterFields.h"

// The factor for lengths: the reader's unit factor, 1 when it is not in (0, 1000].
double V4UnitFactor(const CNimbrel40Doc& v4);

// The model type of a version-4 material code 1..6; nKeep for any other code.
int V4ModelType(int nCode, int nKeep);

// The checks of the settings both imports take over: a wavelength and a period (after
// the unit factor) that the Parameters tab would take (CheckV4Length), an order count
// >= 0, material entries >= 0. False with the message for the user in *pWhy.
bool CheckV4Settings(const CNimbrel40Doc& v4, std::string* pWhy);

// Whether the Parameters tab would take a length of the file (micrometres) in its field
// (Wavelength or Period; the Y period is checked as a period): false with
// "Unexpected file format.\n" and the tab's own message in *pWhy when not, e.g. for a
// period of 8e283 "Unexpected file format.\nPeriod 8e+283: Enter a number between 0 and
// 1e+35.", and "Wavelength and periods must be > 0." for a length <= 0.
bool CheckV4Length(const char* pszName, params::Field field, double dValue, std::string* pWhy);

// Copies the wavelength and the period (times the unit factor), the angles, the orders
// and the sweep settings of those into doc. The Y period and the other settings stay.
void CopyV4Settings(const CNimbrel40Doc& v4, CNimbrelV50Doc& doc);

// The boundary media of a version-4 grating: the constant entries nearest to the stored
// indices, then the selection records linked to them (-1 the substrate, -2 the
// superstrate) with the update flag set. sub and sup come in as the document's.
void V4BoundaryMedia(const CNimbrel40Doc& v4, CMaterials& mats, CRefractiveIndexProp& sub,
                     CRefractiveIndexProp& sup);

// The file step of both commands: the open-file dialog (".nm4"), "File %s could not be
// opened!" for a file that cannot be opened, the reader's message for one it cannot read.
// True with the file read into v4; false (message shown, or cancelled) otherwise.
bool AskAndReadV4File(CNimbrel40Doc& v4);

// The material of the cell whose first value (n) is element c of the layer records: the
// first selection record linked to c (its model type by the code table, a constant index
// for other codes, and its entry), else the constant entry nearest to (n, k).
void V4CellMaterial(const CNimbrel40Doc& v4, CMaterials& mats, std::size_t c, double n,
                    double k, int& nType, int& nEntry);
