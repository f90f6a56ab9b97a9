/*
 * Copies the selected columns of the results grid into a self-contained chart record.
 * TakeResultsChartSnapshot filters the selection, converts the cells to finite numbers with
 * ChartCellValue, and derives the captions from the document's sweep flags and the header texts.
 * The chart number comes from the caller; nothing here advances the shared counter.
 */
#include "runs/ResultsChart.h"

#include <algorithm>
#include <cmath>

#include "kit/text/CText.h"
#include "runs/ResultsGrid.h"
#include "shell/NimbrelV50Doc.h"

int g_nNextChart = 1;

double ChartCellValue(std::string_view text, bool nanRule) {
  // The search is case-sensitive and finds "NAN" anywhere in the text, even after a leading
  // number.
  if (nanRule && text.find("NAN") != std::string_view::npos) return 0.0;
  // The conversion wants a terminated string; cell texts are short.
  char buffer[64];
  double v;
  // Strictly less, to leave room for the terminator: 63 characters fit, 64 take the allocating
  // path below.
  if (text.size() < sizeof buffer) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    v = kit::AtoF(buffer);
  } else {
    v = kit::AtoF(std::string(text));
  }
  // Keeps infinities and NaN out of the axis range and the series.
  return std::isfinite(v) ? v : 0.0;
}

std::string ChartXCaption(const CNimbrelV50Doc& doc) {
  const std::pair<int, const char*> flags[] = {
      {doc.m_bVaryWavelength, "Wavelength"}, {doc.m_bVaryTheta, "Theta"}, {doc.m_bVaryPhi, "Phi"},
      {doc.m_bVaryAlpha, "Alpha"},           {doc.m_bVaryBeta, "Beta"},   {doc.m_bVaryDepth, "Total Depth"},
      {doc.m_bVaryPeriod, "Period"},         {doc.m_bVaryOrders, "Orders"},
  };
  // The first set flag wins, so the order of the table decides when several variables are swept:
  // with wavelength and theta both set, the caption is "Wavelength".
  for (const auto& [flag, caption] : flags)
    if (flag) return caption;
  return "Custom";
}

std::string ChartYCaption(const std::vector<std::string>& labels) {
  bool efficiency = false, phase = false;
  for (const std::string& l : labels) {
    // Upper and lower case are told apart, and the letter may stand anywhere in the label. One
    // label can set both flags.
    if (l.find_first_of("RT") != std::string::npos) efficiency = true;
    if (l.find_first_of("rt") != std::string::npos) phase = true;
  }
  if (efficiency && phase) return "     DE / Phase       ";
  if (efficiency) return "Diffraction Efficiency";
  if (phase) return "       Phase          ";
  return "Custom";
}

std::optional<CResultsChartData> TakeResultsChartSnapshot(const CNimbrelV50Doc& doc,
                                                          const CFormResultsListWnd& grid, int nChart) {
  const int rows = grid.GetRowCount();
  std::vector<int> columns;
  grid.GetSelectedColumns(columns);
  // The current cell may lie in the row-header column; only data columns plot.
  columns.erase(std::remove_if(columns.begin(), columns.end(),
                               [&](int c) { return c < 1 || c > grid.GetColCount(); }),
                columns.end());
  // Tested after the filter, so a selection of nothing but the row-header column also counts as
  // nothing to plot.
  if (rows <= 1 || columns.empty()) return std::nullopt;

  CResultsChartData d;
  d.m_nChart = nChart;
  d.m_strCaption = kit::Format(" chart: %i", nChart);
  std::string title = doc.GetTitle();
  if (title.empty()) title = "Untitled";
  d.m_strTitle = title + d.m_strCaption;
  d.m_strXCaption = ChartXCaption(doc);
  d.m_arColumns = columns;

  d.m_arX.resize(static_cast<size_t>(rows));
  double lo = 1e60, hi = -1e60;
  for (int i = 0; i < rows; ++i) {
    // Row 0 holds the headers, so value i comes from row i + 1. Cells that are no number count 0
    // here too and so take part in the axis range.
    const double x = ChartCellValue(grid.CellTextView(i + 1, 0), false);
    d.m_arX[size_t(i)] = x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  d.m_dMinX = lo;
  d.m_dMaxX = hi;

  d.m_arY.assign(columns.size(), std::vector<double>(static_cast<size_t>(rows)));
  for (size_t s = 0; s < columns.size(); ++s)
    for (int i = 0; i < rows; ++i)
      d.m_arY[s][size_t(i)] = ChartCellValue(grid.CellTextView(i + 1, columns[s]));

  // Only the labels are capped, not the series: 120 selected columns give 120 series in m_arY and
  // 100 labels. The Y caption is therefore judged from the first 100 columns.
  const size_t labelled = std::min(columns.size(), static_cast<size_t>(kChartMaxLabels));
  for (size_t s = 0; s < labelled; ++s) d.m_arLabels.push_back(grid.GetCellText(0, columns[s]));
  d.m_strYCaption = ChartYCaption(d.m_arLabels);
  return d;
}
