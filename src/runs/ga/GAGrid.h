// The "GA" grid: the grating listing on the left (as the "Listing/RUN" grid writes it)
// and, in columns D..F, the optimiser's block. With P free parameters and G goals:
//   D3:F3          "Real Parameters";  D4 "Min Value", E4 "Max Value"
//   rows 5..4+P    minimum (D), maximum (E), value (F) of each parameter
//   6+P..10+P      the settings lines (weight, cross-over, population, generations,
//                  method)
//   11+P..10+P+G   one goal line each
//   B = 12+P+G     buttons "RUN GA", "Populate", "Copy/Update"; B+1 "Update Parms";
//                  B+2 "Abort", "GA test", "Options"
//   16+P+G         "Generation" and its number;  17+P+G "Best Energy:" and its value
//   19+P+G, 20+P+G the result labels and values from D on
// Grating cells of column B may hold formulas of column F; a run writes each trial
// into F and reads the grating back from column B.
#pragma once

#include <string>
#include <vector>

#include "runs/GratingListing.h"
#include "runs/ga/GASettingsPresenter.h"

namespace kit {
class GridModel;
}
class CNimbrelV50Doc;

namespace runs::ga {

inline constexpr const char* kGATitle = "GA Grating Definition Listing\n";
inline constexpr int kRowFirstParam = 5;
inline constexpr int kColMin = 4, kColMax = 5, kColParam = 6;  // D, E, F
// Free parameters the grid shows at most (a larger count from a file is limited).
inline constexpr int kMaxRealParams = 10000;

// P and G of a document (P limited to 0..kMaxRealParams).
int ParamCount(const CNimbrelV50Doc& doc);
int GoalCount(const CNimbrelV50Doc& doc);

inline int SettingsRow(int P) { return 6 + P; }
inline int GoalRow(int P) { return 11 + P; }
inline int ButtonRow(int P, int G) { return 12 + P + G; }
inline int GenerationRow(int P, int G) { return 16 + P + G; }
inline int BestEnergyRow(int P, int G) { return 17 + P + G; }
inline int ResultRow(int P, int G) { return 19 + P + G; }

// "Method: Best1Exp" .. "Method: Rand2Bin" for codes 0..9, "Method Error" otherwise.
std::string StrategyLine(int nStrategy);
// The five settings lines of a document.
std::vector<std::string> SettingsLines(const CNimbrelV50Doc& doc);
// A goal line of the grid: "%iR %2.8g %2.8g" for type 1, "%iT %2.8g %2.8g" otherwise.
std::string GridGoalLine(int nType, double dOrder, double dValue, double dWeight);

// The ranges of the integrated merit function (lengths in micrometres): wavelength,
// theta, phi, alpha, beta. Not stored; reset by every initial update of the view.
struct MeritRanges {
  MeritRange lambda{1.0, 1.5, 10, 0};
  MeritRange theta{0.0, 45.0, 10, 0};
  MeritRange phi{0.0, 180.0, 10, 0};
  MeritRange alpha{0.0, 90.0, 8, 0};
  MeritRange beta{-45.0, 45.0, 8, 0};
};

// "Populate": the whole grid (the left block with the document's row counters
// m_nGARow / m_nGARows). New parameter values in F are drawn from the random source.
void LayoutGA(kit::GridModel& grid, CNimbrelV50Doc& doc, listing::RowLinks& links);
// The right block: parameter rows, settings and goal lines, buttons.
void LayoutRealParameters(kit::GridModel& grid, CNimbrelV50Doc& doc);
// The settings and goal lines.
void LayoutSettings(kit::GridModel& grid, const CNimbrelV50Doc& doc);
// Whether the optimiser's block is where its readers read it: "Min Value" and "Max
// Value" over the parameter rows and the first settings line ("Weight:") below them,
// and D4 to F of the settings row in place (kit::GridModel::InLayoutPlace).
// The grating rows are listing::MatchesDocument's.
bool GABlockInPlace(const kit::GridModel& grid, const CNimbrelV50Doc& doc);
// The blocks of cells the GA grid's readers read by position (kit::GridModel::
// SetReadCells): listing::GratingReadCells and the optimiser's block D4 to F of the
// settings row.
std::vector<kit::CellRange> GAReadCells(const CNimbrelV50Doc& doc);
// "GA test": each parameter's value U(min, max) from the random source into F ("%g"),
// as one undo step, then the grid recalculated. False (nothing written) when the block
// is not in place.
bool GATest(kit::GridModel& grid, const CNimbrelV50Doc& doc);
// "RUN GA": the bounds of D and E into m_arParamMin / m_arParamMax (grown as needed);
// nothing when the block is not in place (the run then refuses).
void ReadBounds(const kit::GridModel& grid, CNimbrelV50Doc& doc);
// The progress cells of a run.
void WriteProgress(kit::GridModel& grid, const CNimbrelV50Doc& doc, int nGeneration,
                   double dBestEnergy);

// "Options": the dialog's members from the document and the ranges (wavelengths in
// display units), and back after OK (a population below 3 becomes 3; the wavelength
// start and stop are stored as absolute values in micrometres, its samples as an
// absolute value).
void FillSettings(CGASettingsPresenter& dlg, const CNimbrelV50Doc& doc, const MeritRanges& ranges);
void TakeSettings(const CGASettingsPresenter& dlg, CNimbrelV50Doc& doc, MeritRanges& ranges);

}  // namespace runs::ga
