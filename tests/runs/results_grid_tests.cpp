/*
 * Checks how a results grid is saved and loaded as text, cleared, queried for selected columns and
 * fitted to its texts, and how a parameter grid is stored in a document block. Row 0 holds headers
 * and column 0 point numbers, so results start at cell (1, 1). FillLikeARun gives each result a
 * value that names its own position, so a single text tells which cell ended up where after rows
 * or columns move. SaveToString produces the text that the load and paste tests feed into grids of
 * other sizes. The parameter grid test needs its factory installed before the block is read back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/text/CText.h"
#include "runs/GridParam.h"
#include "runs/ResultsGrid.h"

namespace {

// A grid as a 1-D sweep leaves it: R rows, C columns, header row, point numbers.
void FillLikeARun(CFormResultsListWnd& g, int rows, int cols) {
  // Undo is off during the fill, so the bulk writes leave nothing to undo. Cell (3, 2) gets 3 + 2
  // / 100, shown as 3.02.
  g.EnableUndo(false);
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (int c = 1; c <= cols; ++c) g.SetCellText(0, c, kit::Format(" %iR ", c));
  for (int r = 1; r <= rows; ++r) {
    g.SetCellText(r, 0, kit::Format(" %i ", r));
    for (int c = 1; c <= cols; ++c) g.SetCellText(r, c, kit::Format("%1.9g", r + c / 100.0));
  }
  g.EnableUndo(true);
}

std::string SaveToString(const CFormResultsListWnd& g) {
  // tmpfile opens in binary update mode, so the \r\n pairs come back unchanged on every platform.
  // C requires the rewind between writing to the stream and reading from it.
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(g.SaveGrid(f));
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

TEST(ResultsGrid, SaveWritesHeaderAndRowsWithoutColumnZero) {
  CFormResultsListWnd g;
  FillLikeARun(g, 3, 2);
  // Cells are separated by tabs and each row, the last included, ends in \r\n. The point numbers
  // of column 0 are left out.
  EXPECT_EQ(SaveToString(g), " 1R \t 2R \r\n1.01\t1.02\r\n2.01\t2.02\r\n3.01\t3.02\r\n");
}

TEST(ResultsGrid, NoDataRowsAndOneColumnWritesTheHeaderAlone) {
  CFormResultsListWnd g;
  g.SetColCount(1);
  g.SetCellText(0, 1, "lambda");
  // With no data rows the header stands alone, without a line ending.
  EXPECT_EQ(SaveToString(g), "lambda");
  CFormResultsListWnd fresh;  // the Results tab's 4 x 4
  fresh.SetRowCount(4);
  fresh.SetColCount(4);
  fresh.SetCellText(3, 0, "kept");
  // The single header line overwrites cell (0, 1) and must not shrink the grid: four rows and the
  // text in column 0 stay.
  fresh.LoadGrid(SaveToString(g));
  EXPECT_EQ(fresh.GetCellText(0, 1), "lambda");
  EXPECT_EQ(fresh.GetRowCount(), 4);
  EXPECT_EQ(fresh.GetCellText(3, 0), "kept");
}

TEST(ResultsGrid, LoadGrowsASmallerGridAndLeavesALargerOnesSurplus) {
  CFormResultsListWnd run;
  FillLikeARun(run, 5, 6);
  const std::string text = SaveToString(run);

  CFormResultsListWnd small;
  small.SetRowCount(4);
  small.SetColCount(4);
  // Pasting at row 0, column 1 puts the text back where SaveGrid took it from. The header plus
  // five lines of six cells therefore needs 5 rows and 6 columns, and the 4 x 4 grid grows in both
  // directions.
  small.PasteText(text.data(), text.size(), 0, 1);
  EXPECT_EQ(small.GetRowCount(), 5);
  EXPECT_EQ(small.GetColCount(), 6);
  EXPECT_EQ(small.GetCellText(5, 6), run.GetCellText(5, 6));
  EXPECT_EQ(small.GetCellText(5, 0), "");  // column 0 is not in the file

  CFormResultsListWnd large;
  FillLikeARun(large, 8, 9);
  large.PasteText(text.data(), text.size(), 0, 1);
  EXPECT_EQ(large.GetRowCount(), 8);
  EXPECT_EQ(large.GetColCount(), 9);
  EXPECT_EQ(large.GetCellText(2, 3), run.GetCellText(2, 3));
  EXPECT_EQ(large.GetCellText(7, 8), "7.08");  // outside the pasted area
  // Row 2 lies inside the pasted rows, but column 7 lies beyond the six pasted columns, so the old
  // value stays.
  EXPECT_EQ(large.GetCellText(2, 7), "2.07");
  EXPECT_EQ(large.GetCellText(2, 0), " 2 ");
}

TEST(ResultsGrid, RowsAreTextOnly) {
  CFormResultsListWnd g;
  g.SetRowCount(1);
  g.SetColCount(1);
  // A leading equals sign starts no formula in this grid, unlike in the parameter grid further
  // down, where =D5+1 is evaluated.
  g.SetCellText(1, 1, "=A1+1");
  EXPECT_EQ(g.GetCellText(1, 1), "=A1+1");
  g.SetCellText(1, 1, "NAN");
  EXPECT_EQ(g.GetCellText(1, 1), "NAN");
  // Text that holds no number reads as the value 0.
  EXPECT_EQ(g.GetCellValue(1, 1), 0.0);
}

TEST(ResultsGrid, ClearAllKeepsHeaderAndFirstPoint) {
  CFormResultsListWnd g;
  FillLikeARun(g, 50, 5);
  g.ClearAll();
  // Of the 50 rows two remain: row 1 with its results, and row 2 emptied, its point number
  // included.
  EXPECT_EQ(g.GetRowCount(), 2);
  EXPECT_EQ(g.GetColCount(), 5);
  EXPECT_EQ(g.GetCellText(0, 2), " 2R ");
  EXPECT_EQ(g.GetCellText(1, 2), "1.02");
  EXPECT_EQ(g.GetCellText(2, 2), "");
  EXPECT_EQ(g.GetCellText(2, 0), "");
}

TEST(ResultsGrid, ClearSelectionRemovesRowsOfOneRangeOnly) {
  CFormResultsListWnd g;
  FillLikeARun(g, 10, 4);
  // The arguments are top row, left column, bottom row, right column. One selected column is
  // enough to remove the whole rows 3 to 5, so 10 rows become 7 and the old row 6 moves up to row
  // 3.
  g.View().SetSelection({kit::CellRange::Cells(3, 2, 5, 2)});
  EXPECT_EQ(g.ClearSelection(), 3);
  EXPECT_EQ(g.GetRowCount(), 7);
  EXPECT_EQ(g.GetCellText(3, 1), "6.01");
  // With two ranges selected nothing is removed and the count returned is 0.
  g.View().SetSelection({kit::CellRange::Rows(1, 1), kit::CellRange::Rows(3, 3)});
  EXPECT_EQ(g.ClearSelection(), 0);
  EXPECT_EQ(g.GetRowCount(), 7);
}

TEST(ResultsGrid, SelectedColumnsForTheChart) {
  CFormResultsListWnd g;
  FillLikeARun(g, 3, 8);
  std::vector<int> cols;
  EXPECT_EQ(g.GetSelectedColumns(cols), 0);
  // Without a selected range, the column of the current cell is the one charted.
  g.View().SetCurrentCell(kit::CellPos{2, 5});
  EXPECT_EQ(g.GetSelectedColumns(cols), 1);
  EXPECT_EQ(cols, std::vector<int>({5}));
  // Columns 7..8, 2..3 and 3 overlap and come out of order. The result is sorted and names column
  // 3 once.
  g.View().SetSelection({kit::CellRange::Cols(7, 8), kit::CellRange::Cells(1, 2, 3, 3), kit::CellRange::Cols(3, 3)});
  EXPECT_EQ(g.GetSelectedColumns(cols), 4);
  EXPECT_EQ(cols, std::vector<int>({2, 3, 7, 8}));
  // Selecting the whole table gives the eight result columns without column 0.
  g.View().SetSelection({kit::CellRange::Table()});
  EXPECT_EQ(g.GetSelectedColumns(cols), 8);
}

TEST(ResultsGrid, RemoveColumnsShiftsLaterColumnsLeft) {
  CFormResultsListWnd g;
  FillLikeARun(g, 2, 6);
  // Both ends are included: columns 2 and 3 go, so the old column 4 becomes 2 and the old column 6
  // becomes 4.
  g.RemoveColumns(2, 3);
  EXPECT_EQ(g.GetColCount(), 4);
  EXPECT_EQ(g.GetCellText(0, 2), " 4R ");
  EXPECT_EQ(g.GetCellText(2, 4), "2.06");
}

TEST(ResultsGrid, CoveredCellStepOfTheGridViews) {
  const struct {
    kit::CellRange in, out;
  } cases[] = {
      // Rows 1..3: k runs 0..10; row 5 (k = 5) is outside; nothing changes.
      {kit::CellRange::Cells(1, 1, 3, 4), kit::CellRange::Cells(1, 1, 3, 4)},
      // Rows 4..6 in columns 5..6 do not meet columns 1..3.
      {kit::CellRange::Cells(4, 5, 6, 6), kit::CellRange::Cells(4, 5, 6, 6)},
      // Rows 4..6 from column 3: k = 15, 20, 25 while k <= 25; none in 4..6.
      {kit::CellRange::Cells(4, 3, 6, 3), kit::CellRange::Cells(4, 3, 6, 3)},
      // Row 5 alone from column 2: k = 20 only.
      {kit::CellRange::Cells(5, 2, 5, 2), kit::CellRange::Cells(5, 2, 5, 2)},
      // Rows 1..5, column 4: k = 0..20 by 5; row 5 meets? no, columns 1..3 do not.
      {kit::CellRange::Cells(1, 4, 5, 4), kit::CellRange::Cells(1, 4, 5, 4)},
      // Rows 1..5, column 2: k = 0 (row 0 does not meet), 5 meets: columns 1..3 join.
      {kit::CellRange::Cells(1, 2, 5, 2), kit::CellRange::Cells(1, 1, 5, 3)},
  };
  // The grid stays empty, so the outcomes depend on the range alone. For rows top..bottom, k runs
  // from (top - 1) * 5 to (bottom - 1) * 5 in steps of 5 and is then tested as a row number.
  kit::GridModel g;
  for (const auto& c : cases) {
    kit::CellRange r = c.in;
    GridViewCoveredCellStep(g, r);
    EXPECT_EQ(r, c.out) << kit::RangeText(c.in);
  }
}

TEST(ResultsGrid, ColumnsFitTheirTextsAfterARunAndKeepTheUsersWidths) {
  CFormResultsListWnd g;
  auto layout = [&g](std::vector<std::string> headers) {
    // The headers are the layout's identity for the fit: the same headers keep the user's widths,
    // other headers drop them.
    g.EnableUndo(false);
    g.SetRowCount(3);
    g.SetColCount(static_cast<int>(headers.size()));
    for (int c = 1; c <= g.ColCount(); ++c) g.SetCellText(0, c, headers[size_t(c - 1)]);
    g.EnableUndo(true);
  };
  auto widths = [&g] {
    std::vector<int> w;
    for (int c = 1; c <= g.ColCount(); ++c) w.push_back(g.ColWidth(c));
    return w;
  };
  int base = 100;  // what the texts need changes from run to run
  layout({" 0R ", "SumR", "Total"});
  g.FitColumnsToText();  // no view installed a fit: nothing happens
  EXPECT_EQ(widths(), (std::vector<int>{0, 0, 0}));

  // The first argument identifies the installer and is needed again to remove the fit. A result of
  // 0 selects the default width.
  g.SetColumnFit(&g, [&base](int col) -> std::optional<int> {
    if (col == 3) return 0;  // short texts: the default width
    return base + col;
  });
  g.FitColumnsToText();
  EXPECT_EQ(widths(), (std::vector<int>{101, 102, 0}));
  EXPECT_FALSE(g.CanUndo());
  // The user widens column 2; the next run of the same layout keeps it and fits the rest.
  g.SetColWidth(2, 77);
  base = 200;
  g.FitColumnsToText();
  // Column 1 follows the new base, 200 + 1, while column 2 keeps the 77 set by hand.
  EXPECT_EQ(widths(), (std::vector<int>{201, 77, 0}));
  g.SetColWidth(3, 55);
  base = 300;
  g.FitColumnsToText();
  EXPECT_EQ(widths(), (std::vector<int>{301, 77, 55}));
  // A run with other columns fits them all.
  layout({" -1R ", " 0R ", " 1R ", "SumR"});
  g.FitColumnsToText();
  // The widths 77 and 55 belonged to the old headers, so columns 2 and 3 are fitted afresh.
  EXPECT_EQ(widths(), (std::vector<int>{301, 302, 0, 304}));
  EXPECT_FALSE(g.CanUndo());

  // Only the installer takes the fit away.
  int other = 0;
  g.ClearColumnFit(&other);
  g.SetColWidth(1, 5);
  layout({"x"});
  g.FitColumnsToText();
  // The fit is still installed after the foreign pointer was refused, and the new header drops the
  // width 5: 300 + 1 = 301.
  EXPECT_EQ(widths(), (std::vector<int>{301}));
  g.ClearColumnFit(&g);
  // A new header matters here: an installed fit would replace the 9 by 301, so the 9 proves that
  // the fit is gone.
  layout({"y"});
  g.SetColWidth(1, 9);
  g.FitColumnsToText();
  EXPECT_EQ(widths(), (std::vector<int>{9}));
}

TEST(GridParam, StoresAndReadsTheGridThroughTheDocumentBlock) {
  // ReadGridParam needs the factory to create the payload. It is process-wide state, so the test
  // resets it at the end.
  InstallGridParamFactory();
  CGridParam param;
  kit::GridModel& g = param.Grid();
  g.SetRowCount(20);
  g.SetColCount(8);
  g.SetCellText(5, 4, "0.");
  // D5 is column 4, row 5, which holds 0., so the formula gives 1 after the reload as well.
  g.SetCellText(12, 2, "=D5+1");
  g.SetCell(9, 4, "RUN", kit::CellStyle().SetControl(kit::CellControl::PushButton).SetCaption("RUN"));
  g.SetCoveredCells(kit::CellRange::Cells(1, 1, 1, 8));

  kit::ArchiveWriter out;
  WriteGridParam(out, &param);
  const std::vector<std::uint8_t> bytes = out.TakeBytes();
  kit::ArchiveReader in(bytes);
  std::unique_ptr<IGridParamPayload> back = ReadGridParam(in);
  kit::GridModel* bg = GridOf(back.get());
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->GetCellInput(12, 2), "=D5+1");
  EXPECT_EQ(bg->GetCellText(12, 2), "1");
  EXPECT_EQ(bg->EffectiveStyle(9, 4).Control(), kit::CellControl::PushButton);
  EXPECT_EQ(bg->Covers().size(), 1u);

  // A payload that is not a grid is refused with the document's error.
  CGridParam other;
  std::vector<std::uint8_t> junk = {'x', 'y'};
  kit::ArchiveReader bad(junk);
  EXPECT_THROW(other.LoadPayload(1, bad), kit::ArchiveError);
  // A second reader starts at the first byte again, whatever the failed load consumed.
  kit::ArchiveReader none(junk);
  EXPECT_THROW(other.LoadPayload(99, none), kit::ArchiveError);
  SetGridParamFactory(nullptr);
}

}  // namespace
