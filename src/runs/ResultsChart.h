// The data of a chart of the results grid, taken when "Chart" is clicked.
//
// A chart keeps this snapshot and never reads the grid or the document again: it
// cannot race a run that writes the grid, and it may outlive its document.
//
// Series s is the s-th selected column (ascending); every series has the same X
// values, those of the row-header column 0. A cell that holds "NAN", is empty,
// is not a number or reads as an infinity or NaN counts 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CFormResultsListWnd;
class CNimbrelV50Doc;

// The number of the next chart: 1 at start, shared by every document of the process;
// read and incremented by the Results tab's "Chart" command on the user-interface
// thread only.
extern int g_nNextChart;

struct CResultsChartData {
  int m_nChart = 0;
  std::string m_strTitle;    // "<document title> chart: n" ("Untitled" for a new document)
  std::string m_strCaption;  // " chart: n", the window's caption
  std::string m_strXCaption;  // the first swept variable, or "Custom"
  std::string m_strYCaption;  // from the series labels (see TakeResultsChartSnapshot)
  std::vector<int> m_arColumns;                // the grid column of each series
  std::vector<double> m_arX;                   // R values, common to every series
  std::vector<std::vector<double>> m_arY;      // per series, R values
  std::vector<std::string> m_arLabels;         // the header texts of the first 100 series
  double m_dMinX = 0.0, m_dMaxX = 0.0;         // the X axis range
};

// The text of the most labels a chart shows.
inline constexpr int kChartMaxLabels = 100;
// The message when there is nothing to plot.
inline constexpr const char* kSelectColumnsToPlot = "Select columns to plot";

// A cell's number on a chart: 0 for a text containing "NAN" (when nanRule), and for
// any text whose leading number is missing or not finite.
double ChartCellValue(std::string_view text, bool nanRule = true);

// The X caption: "Wavelength", "Theta", "Phi", "Alpha", "Beta", "Total Depth",
// "Period" or "Orders" for the first of the document's sweep flags that is set, in
// that order; "Custom" when none is.
std::string ChartXCaption(const CNimbrelV50Doc& doc);

// The Y caption from the labels: "     DE / Phase       " when one holds "R" or "T"
// and one "r" or "t", "Diffraction Efficiency" for the first kind alone,
// "       Phase          " for the second alone, "Custom" for neither.
std::string ChartYCaption(const std::vector<std::string>& labels);

// Takes the snapshot for chart number nChart; nothing (the "Select columns to plot"
// case) when the grid has fewer than two data rows or no column is selected and there
// is no current cell.
std::optional<CResultsChartData> TakeResultsChartSnapshot(const CNimbrelV50Doc& doc,
                                                          const CFormResultsListWnd& grid, int nChart);
