/*
 * Lays out the optimiser's grid, reads it back and carries the settings between document and
 * dialog. Every position follows from the parameter count P and the goal count G, so a change of
 * either moves the rows and calls for a new layout. LayoutGA writes the whole grid through
 * LayoutRealParameters and LayoutSettings. Later GATest and ReadBounds read cells by position, and
 * both first ask GABlockInPlace whether the labels still stand where the document's counts put
 * them. FillSettings and TakeSettings are a pair that converts the wavelength range in opposite
 * directions.
 */
#include "runs/ga/GAGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"
#include "runs/ga/RandomSource.h"
#include "shell/NimbrelV50Doc.h"

namespace runs::ga {

namespace {

constexpr std::uint32_t kPaleGreen = kit::Rgb(200, 250, 200);
// LayoutRealParameters writes these labels and GABlockInPlace looks for the same texts, so both
// must go on using the same constants.
constexpr const char* kMinLabel = "Min Value";
constexpr const char* kMaxLabel = "Max Value";
const std::string kWeightLabel = "Weight:";

kit::CellStyle HeadingStyle() {
  return listing::LabelStyle(kPaleGreen).SetFontFace("Times New Roman").SetFontSize(10);
}

// Cells below the grid's largest row count (a file's huge parameter or goal count) are
// not written.
void Put(kit::GridModel& grid, int row, int col, const std::string& text, const kit::CellStyle& style) {
  if (row <= grid.RowCount()) grid.SetCell(row, col, text, style);
}

void Text(kit::GridModel& grid, int row, int col, const std::string& text) {
  Put(grid, row, col, text, listing::NameStyle());
}

// Grows the grid by 20 rows at a time until it has at least nRows rows.
void EnsureRows(kit::GridModel& grid, CNimbrelV50Doc& doc, int nRows) {
  // The last step is cut to kGridMaxRows, so the grid can end up with fewer rows than asked for;
  // Put then drops what does not fit.
  while (grid.RowCount() < nRows && grid.RowCount() < kit::kGridMaxRows)
    grid.SetRowCount(std::min(grid.RowCount() + listing::kRowGrowth, kit::kGridMaxRows));
  doc.m_nGARows = grid.RowCount();
}

}  // namespace

// The document keeps the count as it was given; the limit is applied here at each reading, so row
// arithmetic should start from this function and not from m_nRealParams.
int ParamCount(const CNimbrelV50Doc& doc) { return std::clamp(doc.m_nRealParams, 0, kMaxRealParams); }

// The value array alone decides the number of goals; the order, type and weight arrays may be
// shorter.
int GoalCount(const CNimbrelV50Doc& doc) { return static_cast<int>(doc.m_arGoalValue.size()); }

std::string StrategyLine(int nStrategy) {
  // Indexed by strategy code, so the names must keep the order of the routine table in
  // DESolver::Setup.
  static const char* const kNames[] = {"Best1Exp", "Rand1Exp", "RandToBest1Exp", "Best2Exp",
                                       "Rand2Exp", "Best1Bin", "Rand1Bin", "RandToBest1Bin",
                                       "Best2Bin", "Rand2Bin"};
  if (nStrategy < 0 || nStrategy > 9) return "Method Error";
  return std::string("Method: ") + kNames[nStrategy];
}

std::vector<std::string> SettingsLines(const CNimbrelV50Doc& doc) {
  // This line must come first and begin with kWeightLabel, because GABlockInPlace recognises the
  // settings row by it. A weight of 0.7 gives "Weight: 0.70000000".
  return {kWeightLabel + kit::Format(" %2.8f", doc.m_dWeight),
          kit::Format("CrossOver: %2.8f", doc.m_dCrossOver),
          kit::Format("Population: %i", doc.m_nPopulation),
          kit::Format("MaxIterations: %i", doc.m_nMaxIterations), StrategyLine(doc.m_nStrategy)};
}

std::string GridGoalLine(int nType, double dOrder, double dValue, double dWeight) {
  // Type 1, order -1, value 0.5 and weight 1 give "-1R 0.5  1"; the width of 2 pads the single
  // digit.
  return kit::Format(nType == 1 ? "%iR %2.8g %2.8g" : "%iT %2.8g %2.8g",
                     listing::TruncToInt(dOrder), dValue, dWeight);
}

void LayoutGA(kit::GridModel& grid, CNimbrelV50Doc& doc, listing::RowLinks& links) {
  listing::ScopedListingWrite write(grid);
  kit::GridBatch batch(grid);
  listing::RowCounters counters{doc.m_nGARow, doc.m_nGARows};
  listing::BeginLayout(grid, links, counters);
  grid.SetCellText(1, 1, kGATitle);
  LayoutRealParameters(grid, doc);
  listing::WriteGlobalRows(grid, doc, links);
  listing::WriteLayerRows(grid, doc, links, counters);
  // Marked once all the rows are written, since GABlockInPlace later asks the grid whether the
  // block is still in its layout place.
  grid.MarkLayout();
  grid.SetReadCells(GAReadCells(doc));
}

void LayoutRealParameters(kit::GridModel& grid, CNimbrelV50Doc& doc) {
  listing::ScopedListingWrite write(grid);
  const int P = ParamCount(doc);
  const int G = GoalCount(doc);
  doc.m_nGARow = 1;
  EnsureRows(grid, doc, ResultRow(P, G) + 2);
  // Clears what an earlier layout with other counts left behind. With P = 3 and G = 2 the results
  // take rows 24 and 25, and clearing runs from row 4 to row 31 or the grid's end. Only columns
  // from D on are touched, so the grating listing stays.
  const int last = std::min(P + G + 26, grid.RowCount());
  for (int row = 4; row <= last; ++row)
    for (int col = kColMin; col <= grid.ColCount(); ++col)
      if (grid.HasCellText(row, col) || !grid.GetCellStyle(row, col).IsEmpty())
        grid.SetCell(row, col, "", kit::CellStyle());
  grid.SetCoveredCells(kit::CellRange::Cells(3, kColMin, 3, kColParam));
  grid.SetCell(3, kColMin, "Real Parameters", HeadingStyle());
  grid.SetCell(kRowFirstParam - 1, kColMin, kMinLabel, listing::LabelStyle(kPaleGreen));
  grid.SetCell(kRowFirstParam - 1, kColMax, kMaxLabel, listing::LabelStyle(kPaleGreen));
  for (int k = 0; k < P; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // A parameter without stored bounds gets 0 and 1, and these defaults are kept in the document.
    // Longer arrays are not shortened.
    if (doc.m_arParamMin.size() <= i) doc.m_arParamMin.resize(i + 1, 0.0);
    if (doc.m_arParamMax.size() <= i) doc.m_arParamMax.resize(i + 1, 1.0);
    const int row = kRowFirstParam + k;
    Put(grid, row, kColMin, kit::Format("%g", doc.m_arParamMin[i]), listing::ValueStyle());
    Put(grid, row, kColMax, kit::Format("%g", doc.m_arParamMax[i]), listing::ValueStyle());
    // The number is drawn before Put checks the row, so each layout advances the random source by
    // P draws even when rows are dropped.
    Put(grid, row, kColParam, kit::Format("%1.10g", NextRandom() / 32768.0), listing::ValueStyle());
  }
  LayoutSettings(grid, doc);
  // With P = 3 and G = 2 the goal lines end at row 15 and the buttons take rows 17 to 19, above
  // the progress rows 21 and 22.
  const int b = ButtonRow(P, G);
  auto button = [&](int row, int col, const char* caption) {
    Put(grid, row, col, "", listing::ButtonStyle(caption));
  };
  button(b, 4, "RUN GA");
  button(b, 5, "Populate");
  button(b, 6, "Copy/Update");
  button(b + 1, 6, "Update Parms");
  button(b + 2, 4, "Abort");
  button(b + 2, 5, "GA test");
  button(b + 2, 6, "Options");
  // The parameter block's rows follow the document's parameter count.
  grid.SetReadCells(GAReadCells(doc));
}

// Overwrites the lines in place and clears nothing. After a change of P or G, which moves them,
// LayoutRealParameters has to run instead.
void LayoutSettings(kit::GridModel& grid, const CNimbrelV50Doc& doc) {
  listing::ScopedListingWrite write(grid);
  const int P = ParamCount(doc);
  const int G = GoalCount(doc);
  const std::vector<std::string> lines = SettingsLines(doc);
  for (std::size_t i = 0; i < lines.size(); ++i)
    Text(grid, SettingsRow(P) + static_cast<int>(i), kColMin, lines[i]);
  for (int j = 0; j < G; ++j) {
    const auto i = static_cast<std::size_t>(j);
    // Missing entries of a shorter array count as 0, so a goal without a type is written as a "T"
    // line.
    const double order = i < doc.m_arGoalOrder.size() ? doc.m_arGoalOrder[i] : 0.0;
    const int type = i < doc.m_arGoalType.size() ? doc.m_arGoalType[i] : 0;
    const double weight = i < doc.m_arGoalWeight.size() ? doc.m_arGoalWeight[i] : 0.0;
    Text(grid, GoalRow(P) + j, kColMin, GridGoalLine(type, order, doc.m_arGoalValue[i], weight));
  }
}

namespace {

// The parameter rows (minimum, maximum, value), their heads and the first settings line.
kit::CellRange ParameterBlock(const CNimbrelV50Doc& doc) {
  // With P = 3 this is D4 to F9. GAReadCells and GABlockInPlace share it, so the cells declared as
  // read are the ones checked.
  return kit::CellRange::Cells(kRowFirstParam - 1, kColMin, SettingsRow(ParamCount(doc)), kColParam);
}

}  // namespace

std::vector<kit::CellRange> GAReadCells(const CNimbrelV50Doc& doc) {
  std::vector<kit::CellRange> blocks = listing::GratingReadCells(doc.m_arLayers);
  blocks.push_back(ParameterBlock(doc));
  return blocks;
}

bool GABlockInPlace(const kit::GridModel& grid, const CNimbrelV50Doc& doc) {
  // The row comes from the document's present count. If P goes from 3 to 4 without a new layout,
  // "Weight:" is expected in row 10, where the cross-over line stands, and the check fails.
  const int settings = SettingsRow(ParamCount(doc));
  // No line of the parameter block moved since the layout, and no dragged block covers
  // it (within the grid: a settings row below it is not read).
  kit::CellRange block = ParameterBlock(doc);
  // Without this cut, a block reaching below a full grid would be tested on rows that do not
  // exist.
  block.bottom = std::min(block.bottom, grid.RowCount());
  return grid.CellTextView(kRowFirstParam - 1, kColMin) == kMinLabel &&
         grid.CellTextView(kRowFirstParam - 1, kColMax) == kMaxLabel &&
         (settings > grid.RowCount() || grid.CellTextView(settings, kColMin).starts_with(kWeightLabel)) &&
         grid.InLayoutPlace(block);
}

bool GATest(kit::GridModel& grid, const CNimbrelV50Doc& doc) {
  if (!GABlockInPlace(grid, doc)) return false;
  {
    // One undo step: the values a test wrote can be taken back.
    kit::GridTransaction txn(grid, "GA test");
    const int P = ParamCount(doc);
    for (int row = kRowFirstParam; row < kRowFirstParam + P && row <= grid.RowCount(); ++row) {
      // The bounds come from the cells, not from the document, so edits count before ReadBounds
      // has stored them.
      const double lo = grid.GetCellValue(row, kColMin);
      const double hi = grid.GetCellValue(row, kColMax);
      grid.SetCellText(row, kColParam, kit::Format("%g", RandomUniform(lo, hi)));
    }
  }
  // Runs after the transaction's scope has closed; formulas that refer to column F then take up
  // the new values.
  grid.Recalculate();
  return true;
}

void ReadBounds(const kit::GridModel& grid, CNimbrelV50Doc& doc) {
  if (!GABlockInPlace(grid, doc)) return;
  const int P = ParamCount(doc);
  const auto n = static_cast<std::size_t>(P);
  // The fill values hardly matter here, since the loop below overwrites the first P entries;
  // entries beyond P keep their old bounds.
  if (doc.m_arParamMin.size() < n) doc.m_arParamMin.resize(n, 0.0);
  if (doc.m_arParamMax.size() < n) doc.m_arParamMax.resize(n, 1.0);
  for (int k = 0; k < P; ++k) {
    doc.m_arParamMin[std::size_t(k)] = grid.GetCellValue(kRowFirstParam + k, kColMin);
    doc.m_arParamMax[std::size_t(k)] = grid.GetCellValue(kRowFirstParam + k, kColMax);
  }
}

void WriteProgress(kit::GridModel& grid, const CNimbrelV50Doc& doc, int nGeneration,
                   double dBestEnergy) {
  listing::ScopedListingWrite write(grid);
  const int P = ParamCount(doc);
  const int G = GoalCount(doc);
  const int row = GenerationRow(P, G);
  // Tests the lower of the two rows, so either both progress lines are written or neither is.
  if (BestEnergyRow(P, G) > grid.RowCount()) return;
  Text(grid, row, kColMin, "Generation");
  Text(grid, row, kColMax, kit::Format("%i", nGeneration));
  Text(grid, row + 1, kColMin, "Best Energy:");
  Text(grid, row + 1, kColMax, kit::Format("%g", dBestEnergy));
}

namespace {

// Works on its own copy: only start and stop are scaled, and the sample count stays as it is.
MeritRange Scaled(MeritRange r, double f) {
  r.dStart *= f;
  r.dStop *= f;
  return r;
}

}  // namespace

void FillSettings(CGASettingsPresenter& dlg, const CNimbrelV50Doc& doc, const MeritRanges& ranges) {
  dlg.m_nPopulation = doc.m_nPopulation;
  dlg.m_dWeight = doc.m_dWeight;
  dlg.m_dCrossOver = doc.m_dCrossOver;
  dlg.m_nMaxIterations = doc.m_nMaxIterations;
  dlg.m_nNumRealParams = doc.m_nRealParams;
  dlg.m_nStrategy = doc.m_nStrategy;
  dlg.m_arGoalOrder = doc.m_arGoalOrder;
  dlg.m_arGoalType = doc.m_arGoalType;
  dlg.m_arGoalValue = doc.m_arGoalValue;
  dlg.m_arGoalWeight = doc.m_arGoalWeight;
  // Only the wavelength is a length; the angle ranges pass unchanged. With a unit factor of 1000,
  // 1.0 to 1.5 micrometres appear as 1000 to 1500.
  dlg.m_rangeLambda = Scaled(ranges.lambda, doc.m_dUnitFactor);
  dlg.m_rangeTheta = ranges.theta;
  dlg.m_rangePhi = ranges.phi;
  dlg.m_rangeAlpha = ranges.alpha;
  dlg.m_rangeBeta = ranges.beta;
}

void TakeSettings(const CGASettingsPresenter& dlg, CNimbrelV50Doc& doc, MeritRanges& ranges) {
  // 3 is enough only for the strategies that draw two samples; DESolver::Solve checks the higher
  // minimum of the others itself.
  doc.m_nPopulation = std::max(dlg.m_nPopulation, 3);
  doc.m_dWeight = dlg.m_dWeight;
  doc.m_dCrossOver = dlg.m_dCrossOver;
  doc.m_nMaxIterations = dlg.m_nMaxIterations;
  doc.m_nRealParams = dlg.m_nNumRealParams;
  doc.m_nStrategy = dlg.m_nStrategy;
  doc.m_arGoalOrder = dlg.m_arGoalOrder;
  doc.m_arGoalType = dlg.m_arGoalType;
  doc.m_arGoalValue = dlg.m_arGoalValue;
  doc.m_arGoalWeight = dlg.m_arGoalWeight;
  const double f = doc.m_dUnitFactor;
  // The whole range is copied first so that the members not rewritten below come along. An entry
  // of -1500 with a factor of 1000 is then stored as 1.5.
  ranges.lambda = dlg.m_rangeLambda;
  ranges.lambda.dStart = std::fabs(dlg.m_rangeLambda.dStart / f);
  ranges.lambda.dStop = std::fabs(dlg.m_rangeLambda.dStop / f);
  const int n = dlg.m_rangeLambda.nSamples;
  // INT_MIN has no positive counterpart in an int, so std::abs could not return it; the largest
  // int stands in.
  ranges.lambda.nSamples = n == INT_MIN ? INT_MAX : std::abs(n);
  ranges.theta = dlg.m_rangeTheta;
  ranges.phi = dlg.m_rangePhi;
  ranges.alpha = dlg.m_rangeAlpha;
  ranges.beta = dlg.m_rangeBeta;
  doc.SetModifiedFlag(true);
}

}  // namespace runs::ga
