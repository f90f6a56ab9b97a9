// The TracePro property file: a surface property data block (the absorption,
// reflection and transmission of the grating for alpha 0 and 90, labelled S and P, at
// every wavelength, angle of incidence and azimuth, lit from either side, and the
// efficiency of every order) followed by two material property data blocks (index
// tables of the media on the two sides). Lines end in CR LF; numbers are printed with
// "%.*g" and 14 digits in the C locale.
//
// Side 1 is the superstrate of the grating as the user defined it (the side the first
// pass lights), side 2 its substrate.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runs/tracepro/TraceProData.h"

namespace tracepro {

// A medium of one side: its name and its index (n, k) at a wavelength in micrometres.
struct Medium {
  std::string strName;
  std::function<std::pair<double, double>(double dLambda)> index;
};

struct FileSpec {
  std::string strPath;          // the full path, shown in the file
  std::string strDescription;   // from the set-up
  double dTemperature = 300.0;  // kelvin, from the set-up
  double dPeriod = 1.0;         // the period in micrometres (the "Coating" line)
  double dUnitFactor = 1.0;     // display units per micrometre (the grids' "lambda")
  // The swept wavelength range in micrometres.
  double dWaveStart = 0.0, dWaveStop = 0.0, dWaveInc = 0.0;
  Medium side1, side2;
  std::tm time{};               // the local time shown in every date line
};

// "Data generated at %H:%M:%S %B %d, %Y" with English month names.
std::string DateLine(const std::tm& t);

// The wavelengths of a material block's index rows: steps of the increment when the
// range holds at least four of them, otherwise of the range / 4.01 (1 when that is not
// above 0); none when start > stop. At most nCap of them.
std::vector<double> IndexWavelengths(double dStart, double dStop, double dInc, std::size_t nCap);

// Writes the whole file: the first pass's rows from first, the second pass's from
// second, both with blocks of nBlock rows and the azimuths of the first pass. Both
// passes must be exportable (IsExportable). Returns out's state.
bool WriteTraceProFile(std::ostream& out, const FileSpec& spec, const PassData& first,
                       const PassData& second, const std::vector<Azimuth>& azimuths,
                       int nBlock);

}  // namespace tracepro
