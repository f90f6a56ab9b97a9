/*
 * Checks the tab-separated text form of a grid in both directions: saving a block of cells to a
 * string or file, and parsing or pasting such text back. Small grids are filled by a helper,
 * saved, and compared either byte for byte or cell by cell after a paste into a second grid. The
 * header row has index 0 and is not part of the row count, so a text of n rows pasted at row 0
 * needs a row count of n - 1. Later cases cover quoting, undo, the size limit and memory use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <string>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridText.h"
#include "kit/text/CText.h"

namespace kit {
namespace {

std::string Save(const GridModel& g, const CellRange& block) {
  std::string s;
  WriteGridText(g, block, s);
  return s;
}

// A results grid after a run: header row 0, rows 1..R, columns 1..C, point numbers in column 0.
GridModel& Results(GridModel& g, int rows, int cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  // The blanks around the header text belong to the cell, so the saved text must contain them too.
  for (int c = 1; c <= cols; ++c) g.SetCellText(0, c, Format(" %iR ", c));
  for (int r = 1; r <= rows; ++r) {
    g.SetCellText(r, 0, std::to_string(r));
    // Each value encodes its position: row 2, column 3 holds 203, so a shifted or swapped cell
    // shows up in a comparison.
    for (int c = 1; c <= cols; ++c) g.SetCellText(r, c, std::to_string(r * 100 + c));
  }
  return g;
}

TEST(GridText, SaveWritesRowsPlusHeaderWithoutTheRowHeaderColumn) {
  GridModel g;
  Results(g, 2, 3);
  EXPECT_EQ(Save(g, CellRange::Cells(0, 1, 2, 3)),
            " 1R \t 2R \t 3R \r\n101\t102\t103\r\n201\t202\t203\r\n");
}

TEST(GridText, SingleCellIsWrittenWithoutLineBreak) {
  GridModel g;
  g.SetColCount(1);
  g.SetCellText(0, 1, "SumR");
  EXPECT_EQ(Save(g, CellRange::Cells(0, 1, 0, 1)), "SumR");
  // One row of two cells, or two rows of one, end with a line break.
  g.SetColCount(2);
  g.SetCellText(0, 2, "SumT");
  EXPECT_EQ(Save(g, CellRange::Cells(0, 1, 0, 2)), "SumR\tSumT\r\n");
}

TEST(GridText, SavingToAFileWritesTheSameBytes) {
  GridModel g;
  Results(g, 50, 7);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(SaveGridText(g, CellRange::Cells(0, 1, 50, 7), f));
  // C requires a reposition between writing and reading the same stream; it also takes the read
  // back to the first byte.
  std::rewind(f);
  std::string back;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) back.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(back, Save(g, CellRange::Cells(0, 1, 50, 7)));
}

TEST(GridText, LineBreaksOfEveryKindReadAlike) {
  // The last text has no final break yet has the same two rows: a closing break ends a row and
  // does not start an empty third one.
  const char* texts[] = {"a\tb\r\nc\td\r\n", "a\tb\nc\td\n", "a\tb\rc\td\r", "a\tb\r\nc\td"};
  for (const char* t : texts) {
    const auto rows = ParseGridText(t);
    ASSERT_EQ(rows.size(), 2u) << t;
    EXPECT_EQ(rows[0], std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(rows[1], std::vector<std::string>({"c", "d"}));
  }
  // LF CR is two breaks: an empty row between.
  EXPECT_EQ(ParseGridText("a\n\rb").size(), 3u);
  // A tab separates cells, so one at the end of a line leaves an empty second cell.
  EXPECT_EQ(ParseGridText("a\t").front(), std::vector<std::string>({"a", ""}));
  EXPECT_TRUE(ParseGridText("").empty());
}

TEST(GridText, LoadPutsHeaderInRowZeroAndKeepsColumnZero) {
  GridModel saved;
  Results(saved, 3, 4);
  const std::string text = Save(saved, CellRange::Cells(0, 1, 3, 4));

  GridModel g;  // a fresh results tab: 4 x 4 empty cells, column 0 holds its own texts
  g.SetRowCount(1);
  g.SetColCount(1);
  g.SetCellText(1, 0, "keep");
  // Pasting starts at row 0, column 1. The four text rows land in rows 0 to 3, so the result
  // reports 4 rows while the grid's row count becomes 3.
  const PasteResult res = PasteGridText(g, text, 0, 1);
  EXPECT_EQ(res.rows, 4);
  EXPECT_EQ(res.cols, 4);
  EXPECT_EQ(g.RowCount(), 3);  // grown
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.GetCellText(1, 0), "keep");
  for (int r = 0; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(g.GetCellText(r, c), saved.GetCellText(r, c));
}

TEST(GridText, LoadNeverShrinksAndKeepsCellsOutsideThePastedArea) {
  GridModel g;
  Results(g, 10, 10);
  // The 2 x 2 text covers rows 0 to 1 and columns 1 to 2. Cells (1, 3) and (2, 1) lie just outside
  // it and must keep 103 and 201.
  PasteGridText(g, "x\ty\r\nz\tw\r\n", 0, 1);
  EXPECT_EQ(g.RowCount(), 10);
  EXPECT_EQ(g.ColCount(), 10);
  EXPECT_EQ(g.GetCellText(0, 1), "x");
  EXPECT_EQ(g.GetCellText(1, 2), "w");
  EXPECT_EQ(g.GetCellText(1, 3), "103");
  EXPECT_EQ(g.GetCellText(2, 1), "201");
}

TEST(GridText, SingleCellFileLoadsIntoAnEmptyGrid) {
  GridModel g;
  PasteGridText(g, "SumR", 0, 1);
  EXPECT_EQ(g.RowCount(), 0);
  EXPECT_EQ(g.ColCount(), 1);
  EXPECT_EQ(g.GetCellText(0, 1), "SumR");
}

TEST(GridText, RoundTripKeepsAwkwardTexts) {
  GridModel g;
  g.SetRowCount(2);
  g.SetColCount(3);
  // Tabs, line breaks and quotes inside a cell are also the format's own marks, so saving has to
  // protect them. The eight texts fill the nine cells row by row; (2, 3) stays empty.
  const std::string texts[] = {"Grating Definition Listing\n", "tab\there", "\"quoted\"", "a \"b\"",
                               "", "NAN", "cr\rlf\n", " 0.500000 "};
  int i = 0;
  for (int r = 0; r <= 2; ++r)
    for (int c = 1; c <= 3 && i < 8; ++c) g.SetCellText(r, c, texts[i++]);
  const std::string text = Save(g, CellRange::Cells(0, 1, 2, 3));
  GridModel back;
  PasteGridText(back, text, 0, 1);
  for (int r = 0; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(back.GetCellText(r, c), g.GetCellText(r, c)) << r << "," << c;
  // A cell's inner line break taken for a row end would add rows here.
  EXPECT_EQ(back.RowCount(), 2);
}

TEST(GridText, ForeignTextWithStrayQuotesLoadsAsWritten) {
  // The first quote is never closed, so the tab and the break after it still separate cells. In
  // the second row text follows the closing quote, and the quotes stay as plain characters.
  const auto rows = ParseGridText("\"open\tnext\r\n\"a\"b\tc");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "\"open");
  EXPECT_EQ(rows[0][1], "next");
  EXPECT_EQ(rows[1][0], "\"a\"b");
}

TEST(GridText, PasteIsOneUndoStepAndRespectsReadOnlyForTheUser) {
  GridModel g;
  g.SetRowCount(2);
  g.SetColCount(2);
  g.SetCellText(1, 1, "old");
  g.SetCellStyle(1, 2, CellStyle().SetReadOnly(true));
  // Drops the steps of the setup, so that CanUndo() being false after one Undo() proves the paste
  // was a single step.
  g.ClearUndo();
  PasteGridText(g, "a\tb\r\nc\td\r\n", 1, 1, true);
  EXPECT_EQ(g.GetCellText(1, 1), "a");
  EXPECT_EQ(g.GetCellText(1, 2), "");  // read-only: left alone
  EXPECT_EQ(g.GetCellText(2, 2), "d");
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(g.GetCellText(1, 1), "old");
  EXPECT_EQ(g.GetCellText(2, 2), "");
  EXPECT_FALSE(g.CanUndo());
}

TEST(GridText, HugeIndicesAreCutAtTheLargestGrid) {
  GridModel g;
  // "a" goes to column kGridMaxCols - 1 and "b" to the last one; "c" would fall one past it and is
  // dropped, which the truncated flag reports.
  const PasteResult res = PasteGridText(g, "a\tb\tc", 0, kGridMaxCols - 1);
  EXPECT_TRUE(res.truncated);
  EXPECT_EQ(g.ColCount(), kGridMaxCols);
  EXPECT_EQ(g.GetCellText(0, kGridMaxCols), "b");
}

TEST(GridText, OneWideLineDoesNotWidenEveryRow) {
  // One line of 1000 cells and 20,000 lines of one cell: memory for the cells the
  // text holds, not 20,000 rows of 1000 cells (about 480 MB).
  std::string text(1000, '\t');
  // 1000 tabs separate 1001 cells, hence the expected column count. This line fills row 0, and the
  // 20,000 short ones fill rows 1 to 20000.
  text += "\n";
  for (int i = 0; i < 20000; ++i) text += "x\n";
  // Read after the text is built, so the text's own storage is in both readings and cancels out.
  const size_t before = mallinfo2().uordblks;
  GridModel g;
  g.EnableUndo(false);
  PasteGridText(g, text, 0, 1);
  const size_t after = mallinfo2().uordblks;
  EXPECT_EQ(g.RowCount(), 20000);
  EXPECT_EQ(g.ColCount(), 1001);
  EXPECT_EQ(g.GetCellText(20000, 1), "x");
  // The sizes are unsigned: std::min turns a drop in memory into 0 instead of a huge wrapped
  // value. The limit is 50 MiB.
  EXPECT_LT(after - std::min(after, before), size_t(50) << 20);
}

}  // namespace
}  // namespace kit
