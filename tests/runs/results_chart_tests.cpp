/*
 * Checks how a results grid becomes the data of a chart. Fill builds a grid like that of a run,
 * the test picks cells through the grid's view, and TakeResultsChartSnapshot returns titles,
 * series, labels and X limits, or nothing when there is nothing to plot. Column 0 supplies the X
 * values and row 0 the labels; the selection, or without one the current cell, decides which
 * columns become series. The rules for cell values and axis captions are also tested on their own,
 * and the last test covers the results grid that a document holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/text/CText.h"
#include "runs/DocResultsGrid.h"
#include "runs/ResultsChart.h"
#include "runs/ResultsGrid.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// A grid as a 1-D run leaves it: header row, column 0 the swept value.
void Fill(CFormResultsListWnd& g, const std::vector<std::string>& headers, int rows) {
  // The row count leaves out the header in row 0, so the data rows run from 1 to rows.
  g.SetRowCount(rows);
  g.SetColCount(static_cast<int>(headers.size()));
  for (size_t c = 0; c < headers.size(); ++c) g.SetCellText(0, int(c) + 1, headers[c]);
  for (int r = 1; r <= rows; ++r) {
    g.SetCellText(r, 0, kit::Format(" %f ", 0.5 + 0.1 * r));
    // Each value tells where it came from: row 2 of column 3 holds 3.02, so a series taken from
    // the wrong column or row is noticed.
    for (int c = 1; c <= int(headers.size()); ++c) g.SetCellText(r, c, kit::Format("%1.9g", r * 0.01 + c));
  }
}

TEST(ResultsChart, TitleAndCaptionCarryTheDocumentTitleAndNumber) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd g;
  Fill(g, {" 0R "}, 3);
  g.View().SetCurrentCell(kit::CellPos{1, 1});
  auto a = TakeResultsChartSnapshot(doc, g, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_strCaption, " chart: 1");
  EXPECT_EQ(a->m_strTitle, "Untitled chart: 1");
  // Only the file name goes into the title, not the folders before it; the caption does not depend
  // on the path.
  doc.SetPathName("/tmp/work/blaze.nm5");
  auto b = TakeResultsChartSnapshot(doc, g, 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->m_strCaption, " chart: 2");
  EXPECT_EQ(b->m_strTitle, "blaze.nm5 chart: 2");
}

TEST(ResultsChart, SeriesFollowTheColumnsInAscendingOrderWithCommonX) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd g;
  Fill(g, {" -1R ", " 0R ", " 1R ", "SumR"}, 4);
  // Column 3 is selected before column 1 and each range covers only some rows, so neither the
  // order nor the extent of the ranges may show in the result.
  g.View().SetSelection({kit::CellRange::Cells(1, 3, 2, 3), kit::CellRange::Cells(2, 1, 4, 1)});
  auto d = TakeResultsChartSnapshot(doc, g, 7);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_arColumns, (std::vector<int>{1, 3}));
  ASSERT_EQ(d->m_arY.size(), 2u);
  ASSERT_EQ(d->m_arX.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(d->m_arX[size_t(i)], 0.5 + 0.1 * (i + 1));
    EXPECT_DOUBLE_EQ(d->m_arY[0][size_t(i)], (i + 1) * 0.01 + 1);  // every row, not only the selected ones
    EXPECT_DOUBLE_EQ(d->m_arY[1][size_t(i)], (i + 1) * 0.01 + 3);
  }
  EXPECT_EQ(d->m_arLabels, (std::vector<std::string>{" -1R ", " 1R "}));
  // The limits come from the X column: row 1 holds 0.6 and row 4 holds 0.9.
  EXPECT_DOUBLE_EQ(d->m_dMinX, 0.6);
  EXPECT_DOUBLE_EQ(d->m_dMaxX, 0.9);
  EXPECT_EQ(d->m_strYCaption, "Diffraction Efficiency");
}

TEST(ResultsChart, NothingToPlotGivesNoSnapshot) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd g;
  Fill(g, {" 0R "}, 1);  // one data row
  g.View().SetSelection({kit::CellRange::Cols(1, 1)});
  EXPECT_FALSE(TakeResultsChartSnapshot(doc, g, 1));
  // With five rows there is enough data, so the refusals that follow can only come from the choice
  // of cells.
  Fill(g, {" 0R "}, 5);
  g.View().ClearSelection();
  // The current cell stands in for a missing selection, so both have to be cleared.
  g.View().SetCurrentCell(std::nullopt);
  EXPECT_FALSE(TakeResultsChartSnapshot(doc, g, 1));  // neither selection nor current cell
  g.View().SetCurrentCell(kit::CellPos{3, 0});                // only the row-header column
  EXPECT_FALSE(TakeResultsChartSnapshot(doc, g, 1));
  g.View().SetCurrentCell(kit::CellPos{3, 1});  // the current cell's column
  auto d = TakeResultsChartSnapshot(doc, g, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_arColumns, std::vector<int>{1});
}

TEST(ResultsChart, ManySeriesAreAllPlottedButOnlyAHundredLabelled) {
  CNimbrelV50Doc doc;
  CFormResultsListWnd g;
  std::vector<std::string> headers;
  for (int c = 1; c <= 120; ++c) headers.push_back(kit::Format(" %it ", c));
  Fill(g, headers, 2);
  g.View().SetSelection({kit::CellRange::Table()});
  auto d = TakeResultsChartSnapshot(doc, g, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_arY.size(), 120u);
  // The label list can be shorter than the list of series, so a series index past 99 has no label
  // to go with it.
  EXPECT_EQ(d->m_arLabels.size(), 100u);
  EXPECT_EQ(d->m_arLabels.back(), " 100t ");
  EXPECT_EQ(d->m_strYCaption, "       Phase          ");
}

TEST(ResultsChart, NonNumbersAndNonFiniteCellsReadAsZero) {
  struct Case {
    const char* text;
    double y;  // with the "NAN" rule (Y values)
    double x;  // without it (X values)
  };
  // Without the "NAN" rule a leading number counts and the rest is ignored, so "0.25NAN" gives
  // 0.25 as X but 0 as Y. "1e999" overflows to infinity and reads as 0.
  const Case cases[] = {
      {"NAN", 0, 0},       {"nan", 0, 0},   {"-nan", 0, 0},     {"inf", 0, 0},
      {"-INF", 0, 0},      {"", 0, 0},      {"abc", 0, 0},      {" 1.5e-3", 0.0015, 0.0015},
      {"0.25NAN", 0, 0.25}, {"1e999", 0, 0}, {" 0.5 ", 0.5, 0.5}, {"12abc", 12, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartCellValue(c.text), c.y) << c.text;
    EXPECT_EQ(ChartCellValue(c.text, false), c.x) << c.text;
  }
  // The "NAN" stands after a hundred blanks, so the whole text has to be searched, not just its
  // beginning.
  const std::string longText = " 0.25" + std::string(100, ' ') + "NAN";  // longer than any number
  EXPECT_EQ(ChartCellValue(longText), 0.0);
  EXPECT_EQ(ChartCellValue(longText, false), 0.25);
  // Through a snapshot: a "NAN" efficiency and a "NAN" in the X column.
  CNimbrelV50Doc doc;
  CFormResultsListWnd g;
  Fill(g, {" 0R "}, 3);
  g.SetCellText(2, 1, "NAN");
  g.SetCellText(3, 0, "NAN");
  g.View().SetCurrentCell(kit::CellPos{1, 1});
  auto d = TakeResultsChartSnapshot(doc, g, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_arY[0][1], 0.0);
  EXPECT_EQ(d->m_arX[2], 0.0);
  // The unreadable X in row 3 counts as 0 and pulls the minimum down with it. Row 3 would have
  // held 0.8, so the maximum is now the 0.7 of row 2.
  EXPECT_EQ(d->m_dMinX, 0.0);
  EXPECT_DOUBLE_EQ(d->m_dMaxX, 0.7);
}

TEST(ResultsChart, XCaptionIsTheFirstSweptVariable) {
  struct Case {
    // A pointer to member lets one loop set a different sweep flag in each fresh document.
    int CNimbrelV50Doc::*flag;
    const char* caption;
  };
  const Case cases[] = {
      {&CNimbrelV50Doc::m_bVaryWavelength, "Wavelength"}, {&CNimbrelV50Doc::m_bVaryTheta, "Theta"},
      {&CNimbrelV50Doc::m_bVaryPhi, "Phi"},               {&CNimbrelV50Doc::m_bVaryAlpha, "Alpha"},
      {&CNimbrelV50Doc::m_bVaryBeta, "Beta"},             {&CNimbrelV50Doc::m_bVaryDepth, "Total Depth"},
      {&CNimbrelV50Doc::m_bVaryPeriod, "Period"},         {&CNimbrelV50Doc::m_bVaryOrders, "Orders"},
  };
  for (const Case& c : cases) {
    CNimbrelV50Doc doc;
    doc.*c.flag = 1;
    EXPECT_EQ(ChartXCaption(doc), c.caption);
  }
  CNimbrelV50Doc doc;
  EXPECT_EQ(ChartXCaption(doc), "Custom");
  // Theta is set first, yet wavelength gives the caption: a fixed order of the variables decides,
  // not the order of setting.
  doc.m_bVaryTheta = 1;
  doc.m_bVaryWavelength = 1;
  EXPECT_EQ(ChartXCaption(doc), "Wavelength");
}

TEST(ResultsChart, YCaptionFromTheLabels) {
  struct Case {
    std::vector<std::string> labels;
    const char* caption;
  };
  // Capital R or T stands for efficiency and small r or t for phase. Labels with both give the
  // mixed caption, and "lambda", which has none of these letters, gives "Custom", as does an empty
  // list.
  const Case cases[] = {
      {{"Total"}, "     DE / Phase       "},          // "T" and "t" in one label
      {{" 0R ", " 1T "}, "Diffraction Efficiency"},
      {{" 0r "}, "       Phase          "},
      {{" 0R ", " 0r "}, "     DE / Phase       "},
      {{"lambda"}, "Custom"},
      {{}, "Custom"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartYCaption(c.labels), c.caption);
  // These three captions are padded with blanks to one common width; "Custom" is not.
  for (const char* text : {"     DE / Phase       ", "Diffraction Efficiency", "       Phase          "})
    EXPECT_EQ(std::string(text).size(), 22u);
}

TEST(ResultsChart, TheDocumentGetsOneResultsGrid) {
  CNimbrelV50Doc doc;
  ASSERT_EQ(doc.m_wndResults, nullptr);
  // The first call creates the grid and stores it in the document; the second returns the same
  // object, with the row count set in between.
  CFormResultsListWnd& a = ResultsGridOf(doc);
  a.SetRowCount(3);
  CFormResultsListWnd& b = ResultsGridOf(doc);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(doc.m_wndResults.get(), static_cast<IResultsGrid*>(&a));
  EXPECT_EQ(b.GetRowCount(), 3);
  // The stored object is no longer a CFormResultsListWnd, and ResultsGridOf has to answer with an
  // empty grid. The assignment also drops the earlier grid, so a and b must not be used from here
  // on.
  doc.m_wndResults = std::make_unique<IResultsGrid>();  // a bare interface object
  EXPECT_EQ(ResultsGridOf(doc).GetRowCount(), 0);
}

}  // namespace
