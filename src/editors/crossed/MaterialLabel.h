// The nearest constant-index material and the one-line label of a model entry, as the
// crossed-grating editor and its generators use them.
#pragma once

#include <string>

#include "materials/Materials.h"

// The entry index of the constant-index material of `mats` nearest to (n, k) by squared
// distance (k compared with its sign), the first of equally near ones; 0 for an empty
// list. Leaves mats.m_dN / m_dK at the last entry's values (untouched for an empty list).
int FindNearestConstantIndex(CMaterials& mats, double n, double k);

// The name a generated constant entry gets: "VHre<a>im<b>" with a = floor(n * 100000) and
// b = floor(k * 100000) written as whole numbers; any finite value prints in full
// (no integer overflow).
std::string GeneratedConstantName(double n, double k);

// Whether a generated index n + ik may become a constant entry: n and k are finite and so
// is the permittivity a run computes from them (n^2 + k^2 and 2nk do not overflow, which
// also keeps the entry's name within about 160 digits). An index of 1.5e308 is finite,
// but its square is not.
bool GeneratedIndexUsable(double n, double k);

// The constant entry for a generated index n + ik: the nearest constant entry when it lies
// within dTolerance of (n, k), else (also for an empty list) a new entry
// GeneratedConstantName(n, k) appended to mats.m_arConstant. The index must be usable
// (GeneratedIndexUsable; callers refuse other values first).
int ConstantEntryFor(CMaterials& mats, double n, double k, double dTolerance);

// n and k of a model entry at dLambda; an entry that names nothing (unknown model, past
// the end of its list, negative) gives n = 1, k = 0.
void EvaluateModelEntry(CMaterials& mats, double dLambda, int nModelType, int nModelEntry,
                        double& n, double& k);

// "<model text>: <name>: (n, k)" with n and k as "%1.5f" at dLambda, e.g.
// "Constant index: One.5: (1.50000, 0.00000)". For a model type outside 1..7 the model
// text and the name are empty; an entry past its list shows GetName's text.
std::string FormatMaterialLabel(CMaterials& mats, double dLambda, int nModelType,
                                int nModelEntry, double* pN = nullptr, double* pK = nullptr);
