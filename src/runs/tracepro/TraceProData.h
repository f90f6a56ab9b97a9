// What the TracePro export reads of a pass: the results grid's header row classified
// into columns, a numeric copy of its cells, and the azimuths of the property file.
//
// A TracePro pass sweeps wavelength, theta, phi and alpha (0 and 90, innermost), so
// every (wavelength, theta) pair owns a block of 2p consecutive rows, p the number of
// phi values, in which the alpha-0 row of a phi value is followed by its alpha-90 row.
//
// Header texts are trimmed and recognised as:
//   last character 'R', first not 'S'   reflected efficiency of the leading integer's order
//   last character 'T', first not 'S'   transmitted efficiency
//   last character 'r' / 't'            reflected / transmitted polarisation angle (degrees)
//   "lambda" "theta" "phi" "SumR" "SumT" "Total"   the column of that quantity
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {
class GridModel;
}

namespace tracepro {

// The message of a grid the export cannot read, and its caption.
inline constexpr const char* kGridError = "Error in Results Grid";
inline constexpr const char* kExportErrorCaption = "Export Error";

struct PassColumns {
  // Grid columns of the named quantities; 0 = not found.
  int nColLambda = 0, nColTheta = 0, nColPhi = 0, nColSumR = 0, nColSumT = 0, nColTotal = 0;
  // Parallel lists, in column order: the column and the order number of each.
  std::vector<int> arReflCols, arReflOrders;
  std::vector<int> arTranCols, arTranOrders;
  std::vector<int> arReflPolCols, arReflPolOrders;
  std::vector<int> arTranPolCols, arTranPolOrders;

  bool HasNamedColumns() const;
};

// Classifies the header texts; headers[c] is the text of column c (headers[0], the
// row-header column, is not looked at).
PassColumns ClassifyHeaders(const std::vector<std::string>& headers);

// The numeric copy of a pass: rows 1..nRows, columns 1..nCols of the grid, each cell's
// text read as a number (text that is no number reads 0).
struct PassTable {
  int nRows = 0;
  int nCols = 0;
  std::vector<double> values;  // row-major, (nRows + 1) x (nCols + 1); row 0, column 0 unused
  double At(int row, int col) const { return values.at(std::size_t(row) * std::size_t(nCols + 1) + std::size_t(col)); }
};

struct PassData {
  PassColumns cols;
  PassTable table;
};

// Reads the grid's header row and cells.
PassData ReadPass(const kit::GridModel& grid);

// Whether the pass can be exported with blocks of nBlock = 2p rows: the six named
// columns, at least one whole block and only whole blocks, as many transmitted as
// reflected efficiency columns with the same orders, and order 0 among both lists of
// polarisation angles. The refusal is kGridError.
bool IsExportable(const PassData& pass, int nBlock);

// One azimuth of the file: its value (below 360) and the alpha-0 row (within the first
// block) whose results it takes.
struct Azimuth {
  double dPhi = 0.0;
  int nRow = 0;
};

// The azimuths of a pass with blocks of nBlock rows: every computed phi and its mirror
// 360 - phi, ascending (equal values in the order they were made), without repeats and
// without 360.
std::vector<Azimuth> BuildAzimuths(const PassData& pass, int nBlock);

}  // namespace tracepro
