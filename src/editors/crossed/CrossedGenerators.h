// The generators of crossed-grating layers: a checkerboard of two materials, a stack
// sampling a slanted volume-hologram modulation, and a stack approximating a sinusoidal
// surface. Each builds the records (CrossedRecords.h) and nothing else; the editor
// inserts them. A generator whose records would not fit is refused before anything is
// built (CrossedRecordsFit).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"

struct ModelEntry {
  int nType = 0;
  int nEntry = 0;
  bool operator==(const ModelEntry&) const = default;
};

// Generated records: their elements back to back, and how many records they hold.
struct GeneratedRecords {
  std::vector<double> values;
  int nRecords = 0;
};

// Sizes in 64 bits (for the check that they fit before anything is built).
std::int64_t NxMRecordsSize(std::int64_t nY, std::int64_t nX);
// (steps after the minimum of 3 below 4) ; N <= 0 gives 0.
std::int64_t HolographicRecordsSize(std::int64_t nSteps, std::int64_t nLayers);
std::int64_t SineRecordsSize(std::int64_t nLayers);

// One checkerboard record: thickness 1, Y fractions (i + 1) / (nY + 1), X fractions
// (j + 1) / (nX + 1), cell (i, j) m1 when i + j is even, m2 when odd.
GeneratedRecords MakeNxMRecord(int nY, int nX, ModelEntry m1, ModelEntry m2);

struct HolographicParams {
  double dThickness = 1.0;  // um
  double dBaseN = 1.5, dBaseK = 0.0;
  double dModN = 0.2, dModK = 0.0;
  double dSlantX = 20.0, dSlantY = 0.0;  // degrees
  int nSteps = 20;
  int nLayers = 10;
  std::array<double, 9> dHarmonic{};  // a2..a10
};

// The steps actually used: 3 below 4.
int HolographicSteps(int nSteps);

// nLayers records of S = HolographicSteps(nSteps) transitions both ways (length
// 2 (S + 1)^2 + 2S + 10, two spare elements), layer m shifted by -m tan(slant) 2 pi dz
// / lambda. Each cell gets the constant-index entry of `mats` within 1e-4 of its index,
// or a new entry "VHre%iim%i" appended to mats.m_arConstant. Nothing for nLayers <= 0.
// A thickness that is not a finite number, or a cell index that is not usable
// (GeneratedIndexUsable: huge indices or harmonics, a wavelength of 0, an index whose
// square overflows) refuses the whole stack before any entry is added: no records, *pWhy
// the message for the user.
GeneratedRecords MakeHolographicRecords(const HolographicParams& p, double dWavelength,
                                        CMaterials& mats, std::string* pWhy = nullptr);

// max(1, nLayers) records of length 31 (one spare element, 0): layer o has the fractions
// B, 1 - B, 1 both ways with B = acos(1 - (2o - 1) / N) / 6.283185, thickness T / N, the
// middle cell m1 ("Top material") and the other eight m2 ("Surface material").
GeneratedRecords MakeSineRecords(int nLayers, double dThickness, ModelEntry m1, ModelEntry m2);
