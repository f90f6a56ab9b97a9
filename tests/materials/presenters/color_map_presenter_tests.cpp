// The colour-map dialog's logic: line formats and their parse, sorting, the colour
// bar, editing the lists and the write-back on OK.
#include <gtest/gtest.h>

#include "kit/services/RecordingServices.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// Tests the text form of colour stops and the dialog logic built on it. The presenter loads the
// document's two maps into sorted lists of text lines, and those lines are its working copy.
// Selecting a line fills the edit values and the colour bar; insert, replace and delete change the
// lines and drop the selection. Only OnOK parses the lines back into the document, and the
// messages raised on the way are collected by the recording services.
TEST(ColorMapLines, Formats) {
  EXPECT_EQ(FormatColorMapLine({1.5, 0x32FAFA}), "1.50000 (250, 250, 50)");
  EXPECT_EQ(FormatColorMapLine({0.0, 0x000000}), "0.00000 (0, 0, 0)");
  EXPECT_EQ(FormatEditedColorMapLine(1.2, 10, 20, 30), "1.20000, (10, 20, 30)");
  EXPECT_EQ(FormatEditedColorMapLine(123456.789, 255, 0, 1), "123456.78900, (255, 0, 1)");
}

// Parsing is lenient: a part that is missing or unreadable counts as 0, so "x (1, 2)" gives index
// 0 and blue 0. Channels are cut to their low 8 bits, not clamped: 256 becomes 0, 511 and -1
// become 255.
TEST(ColorMapLines, BothFormatsReadBack) {
  struct Case {
    const char* line;
    double index;
    COLORREF color;
  } cases[] = {
      {"1.50000 (250, 250, 50)", 1.5, MakeColorRef(250, 250, 50)},
      {"1.20000, (10, 20, 30)", 1.2, MakeColorRef(10, 20, 30)},
      {"15.00000 (50,50,250)", 15.0, MakeColorRef(50, 50, 250)},
      {"2 (256, 511, -1)", 2.0, MakeColorRef(0, 255, 255)},  // low 8 bits
      {"3.5", 3.5, 0},                                         // no colour part
      {"x (1, 2)", 0.0, MakeColorRef(1, 2, 0)},
      {"", 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CRefIdxColors stop = ParseColorMapLine(c.line);
    EXPECT_DOUBLE_EQ(stop.m_dIndex, c.index);
    EXPECT_EQ(stop.m_crColor, c.color);
  }
}

// The sort has to be stable. Stops with equal values could otherwise trade places on an edit, and
// with them the colours next to their neighbours.
TEST(ColorMapLines, SortIsAscendingAndKeepsEqualValuesInOrder) {
  std::vector<std::string> lines = {"2.00000 (2, 0, 0)", "1.00000 (1, 0, 0)",
                                    "2.00000, (2, 2, 2)", "0.50000 (5, 0, 0)",
                                    "1.00000, (1, 1, 1)"};
  SortColorMapLines(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"0.50000 (5, 0, 0)", "1.00000 (1, 0, 0)",
                                             "1.00000, (1, 1, 1)", "2.00000 (2, 0, 0)",
                                             "2.00000, (2, 2, 2)"}));
  std::vector<std::string> none;
  SortColorMapLines(none);
  EXPECT_TRUE(none.empty());
}

TEST(ColorMapLines, ColorBarRunsFromTheNextStopAtTheBottomToTheSelectedAtTheTop) {
  // The selected colour is the first argument, yet row 0 shows the second. Row i moves i / 190 of
  // the way from the second to the first, so row 189 ends one step short of the selected colour.
  const auto rows = ColorBarRows(MakeColorRef(255, 0, 100), MakeColorRef(0, 190, 100));
  EXPECT_EQ(rows[0], MakeColorRef(0, 190, 100));
  EXPECT_EQ(rows[189], MakeColorRef(253, 1, 100));       // 255 * 189 / 190 = 253.66
  EXPECT_EQ(rows[95], MakeColorRef(127, 95, 100));       // halfway
  EXPECT_EQ(RedOf(rows[1]), 1);                           // 255 / 190 = 1.34
  // Channels are cut down to whole numbers, so a rounding error just below 189 would show up as
  // 188.
  EXPECT_EQ(GreenOf(rows[1]), 189);                       // 190 - 1 exactly
  EXPECT_EQ(GreenOf(rows[2]), 188);
  const auto flat = ColorBarRows(0x123456, 0x123456);
  for (COLORREF c : flat) EXPECT_EQ(c, 0x123456u);
}

class ColorMap : public ::testing::Test {
 protected:
  // The order matters: OnNewDocument supplies the default maps, and OnInitDialog reads them
  // through m_pDoc. Each test gets a fresh fixture, so edits do not leak from one test to the
  // next.
  void SetUp() override {
    doc.OnNewDocument();
    dlg.m_pDoc = &doc;
    dlg.OnInitDialog();
  }
  static ColorMapEdits Edits(const char* index, const char* r, const char* g, const char* b) {
    return {index, r, g, b};
  }
  // Declared before the presenter so that it is destroyed after it, since the presenter keeps a
  // pointer to it.
  CNimbrelV50Doc doc;
  CColorMapPresenter dlg;
  kit::RecordingServices rec;
};

TEST_F(ColorMap, DefaultMapsOpenSorted) {
  EXPECT_EQ(dlg.m_arReal,
            (std::vector<std::string>{"0.00000 (0, 0, 0)", "1.00000 (255, 255, 255)",
                                      "1.50000 (250, 250, 50)", "2.50000 (150, 250, 250)",
                                      "4.00000 (20, 20, 50)"}));
  EXPECT_EQ(dlg.m_arImag.size(), 4u);
  EXPECT_EQ(dlg.m_arImag.back(), "15.00000 (250, 50, 50)");
  // 1 stands for the real list and 2 for the imaginary one; -1 means that no line is selected.
  EXPECT_EQ(dlg.m_nActiveList, 1);
  EXPECT_EQ(dlg.m_nSelected, -1);
}

TEST_F(ColorMap, UnsortedDocumentMapIsListedSorted) {
  doc.m_arImagColorMap = {{3.0, 0x030303}, {1.0, 0x010101}, {2.0, 0x020202}};
  // SetUp has already loaded the default maps, so the dialog must be initialised again to pick up
  // the new one.
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.m_arImag, (std::vector<std::string>{"1.00000 (1, 1, 1)", "2.00000 (2, 2, 2)",
                                                    "3.00000 (3, 3, 3)"}));
}

TEST_F(ColorMap, SelectingALineShowsItAndTheBarToTheNext) {
  dlg.OnSelchangeReal(1);
  EXPECT_EQ(dlg.m_nSelected, 1);
  EXPECT_EQ(dlg.m_dIndex, 1.0);
  EXPECT_EQ(dlg.m_nRed, 255);
  EXPECT_EQ(dlg.m_nBlue, 255);
  const ColorMapEdits e = dlg.GetEdits();
  // The edit field gets the short form of the number, while the bar labels below keep five
  // decimals.
  EXPECT_EQ(e.strIndex, "1");
  EXPECT_EQ(e.strRed, "255");
  // Only the bar beside the list that was clicked is shown.
  EXPECT_TRUE(dlg.m_barReal.bShown);
  EXPECT_FALSE(dlg.m_barImag.bShown);
  EXPECT_EQ(dlg.m_barReal.strTop, "1.00000");
  EXPECT_EQ(dlg.m_barReal.strBottom, "1.50000");
  EXPECT_EQ(dlg.m_barReal.rows[0], MakeColorRef(250, 250, 50));

  // The last line: a bar of one colour, both labels equal.
  dlg.OnSelchangeReal(4);
  EXPECT_EQ(dlg.m_barReal.strTop, "4.00000");
  EXPECT_EQ(dlg.m_barReal.strBottom, "4.00000");
  for (COLORREF c : dlg.m_barReal.rows) EXPECT_EQ(c, MakeColorRef(20, 20, 50));

  dlg.OnSelchangeImag(3);  // the imaginary list's last line too
  EXPECT_EQ(dlg.m_nActiveList, 2);
  EXPECT_EQ(dlg.m_nSelected, 3);
  EXPECT_EQ(dlg.m_dIndex, 15.0);
  EXPECT_EQ(dlg.m_barImag.strTop, "15.00000");
}

TEST_F(ColorMap, InsertSortsTheNewStopIntoPlace) {
  ASSERT_TRUE(dlg.OnInsert(Edits("1.2", "1", "2", "3")));
  ASSERT_EQ(dlg.m_arReal.size(), 6u);
  EXPECT_EQ(dlg.m_arReal[1], "1.00000 (255, 255, 255)");
  EXPECT_EQ(dlg.m_arReal[2], "1.20000, (1, 2, 3)");
  EXPECT_EQ(dlg.m_arReal[3], "1.50000 (250, 250, 50)");
  // Inserting shifts the positions of later lines, so an old selection would point at a different
  // stop.
  EXPECT_EQ(dlg.m_nRealSel, -1);
}

TEST_F(ColorMap, ReplaceEveryLineIncludingFirstAndLast) {
  for (int pos : {0, 4, 2}) {
    SCOPED_TRACE(pos);
    dlg.OnSelchangeReal(pos);
    // Putting the same index back keeps the line at its position, which lets the loop check the
    // first, last and middle lines in place.
    const double index = dlg.m_dIndex;
    ASSERT_TRUE(dlg.OnReplace(Edits(std::to_string(index).c_str(), "7", "8", "9")));
    EXPECT_EQ(dlg.m_arReal.size(), 5u);
    EXPECT_EQ(dlg.m_arReal[static_cast<size_t>(pos)], FormatEditedColorMapLine(index, 7, 8, 9));
    // Each replace clears the selection, which is why every pass selects its line again.
    EXPECT_EQ(dlg.m_nSelected, -1);
  }
  // A replaced value moves to its sorted place.
  dlg.OnSelchangeReal(0);
  // Changing 0 to 3 leaves 1, 1.5, 2.5, 3, 4, so the edited line ends up at position 3.
  ASSERT_TRUE(dlg.OnReplace(Edits("3", "1", "1", "1")));
  EXPECT_EQ(dlg.m_arReal[3], "3.00000, (1, 1, 1)");
}

TEST_F(ColorMap, ReplaceAndDeleteNeedASelectedLine) {
  EXPECT_FALSE(dlg.OnReplace(Edits("1", "1", "1", "1")));
  dlg.OnDelete();
  EXPECT_EQ(dlg.m_arReal.size(), 5u);
  // After an edit the line selected before is forgotten.
  dlg.OnSelchangeReal(2);
  ASSERT_TRUE(dlg.OnInsert(Edits("9", "1", "1", "1")));
  // Nothing is selected after the insert, so this does nothing and raises no message: the count
  // stays at 5 + 1 = 6.
  dlg.OnDelete();
  EXPECT_FALSE(dlg.OnReplace(Edits("1", "1", "1", "1")));
  EXPECT_EQ(dlg.m_arReal.size(), 6u);
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(ColorMap, DeleteKeepsAtLeastTwoLines) {
  dlg.OnSelchangeImag(1);
  dlg.OnDelete();
  // The line is selected anew because the first delete cleared the selection; without that the
  // second one would do nothing.
  dlg.OnSelchangeImag(1);
  dlg.OnDelete();
  EXPECT_EQ(dlg.m_arImag.size(), 2u);
  EXPECT_TRUE(rec.messages.empty());
  // A line must be selected for the refusal to appear, as a delete without a selection ends
  // silently.
  dlg.OnSelchangeImag(0);
  dlg.OnDelete();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Must keep at least two entries");
  EXPECT_EQ(rec.messages[0].caption, kit::kAppTitle);
  EXPECT_EQ(dlg.m_arImag.size(), 2u);
  EXPECT_EQ(dlg.m_arReal.size(), 5u);
}

// TakeEdits returns the number of the rejected field, 0 for the index and 1 to 3 for red, green
// and blue, or -1 if all are accepted. Every case has one bad field, so exactly one message is
// due. 1e400 does not fit a double and is refused as no number, whereas 2e35 is a number outside
// the range.
TEST_F(ColorMap, EditChecks) {
  struct Case {
    ColorMapEdits edits;
    int field;
    const char* message;
  } cases[] = {
      {{"abc", "1", "1", "1"}, 0, "Please enter a number."},
      {{"-0.5", "1", "1", "1"}, 0, "Please enter a number between 0 and 1e+35."},
      {{"2e35", "1", "1", "1"}, 0, "Please enter a number between 0 and 1e+35."},
      {{"nan", "1", "1", "1"}, 0, "Please enter a number."},
      // One whole decimal word: what strtod would also read is no number.
      {{"0x10", "1", "1", "1"}, 0, "Please enter a number."},
      {{"0x1p-3", "1", "1", "1"}, 0, "Please enter a number."},
      {{"1,5", "1", "1", "1"}, 0, "Please enter a number."},
      {{"0.8um", "1", "1", "1"}, 0, "Please enter a number."},
      {{"1e400", "1", "1", "1"}, 0, "Please enter a number."},
      {{"1", "256", "1", "1"}, 1, "Please enter an integer between 0 and 255."},
      {{"1", "1", "x", "1"}, 2, "Please enter an integer between 0 and 255."},
      {{"1", "1", "1", "-1"}, 3, "Please enter an integer between 0 and 255."},
      {{"1", "1", "1", ""}, 3, "Please enter an integer between 0 and 255."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    rec.Clear();
    EXPECT_EQ(dlg.TakeEdits(c.edits), c.field);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    // OnInsert applies the same check, so bad input never reaches the list. Its messages are not
    // counted here; the next Clear drops them.
    EXPECT_FALSE(dlg.OnInsert(c.edits));
  }
  EXPECT_EQ(dlg.m_arReal.size(), 5u);
  rec.Clear();
  // Blanks around a value are accepted, and the upper limit 1e35 itself is still allowed.
  EXPECT_EQ(dlg.TakeEdits({" 1e35 ", " 0", "255 ", "7"}), -1);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(dlg.m_dIndex, 1e35);
  EXPECT_EQ(dlg.m_nGreen, 255);
}

TEST_F(ColorMap, OkWritesTheListsInDisplayedOrderAndMarksTheDocument) {
  ASSERT_TRUE(dlg.OnInsert(Edits("1.2", "1", "2", "3")));
  dlg.OnSelchangeImag(0);
  ASSERT_TRUE(dlg.OnReplace(Edits("0", "10", "20", "30")));
  // The insert and the replace have so far touched only the dialog's lines.
  ASSERT_FALSE(doc.IsModified());
  ASSERT_TRUE(dlg.OnOK(dlg.GetEdits()));
  ASSERT_EQ(doc.m_arRealColorMap.size(), 6u);
  EXPECT_EQ(doc.m_arRealColorMap[2], CRefIdxColors(1.2, MakeColorRef(1, 2, 3)));
  // Red sits in the low byte: 0x321414 is red 20, green 20, blue 50, the former last stop moved
  // from position 4 to 5 by the insert.
  EXPECT_EQ(doc.m_arRealColorMap[5], CRefIdxColors(4.0, 0x321414));
  EXPECT_EQ(doc.m_arImagColorMap[0], CRefIdxColors(0.0, MakeColorRef(10, 20, 30)));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetRealColor(1.2), MakeColorRef(1, 2, 3));
}

TEST_F(ColorMap, OkWithoutChangesLeavesTheDocumentUnmodified) {
  // OnOK passes the stops through their text form, so this copy also shows that the default values
  // survive formatting and parsing unchanged.
  const auto real = doc.m_arRealColorMap;
  ASSERT_TRUE(dlg.OnOK(dlg.GetEdits()));
  EXPECT_EQ(doc.m_arRealColorMap, real);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(ColorMap, RefusedOkChangesNothing) {
  ASSERT_TRUE(dlg.OnInsert(Edits("1.2", "1", "2", "3")));
  const auto real = doc.m_arRealColorMap;
  // Red 300 is out of range. The edits are checked before anything is written, so the pending stop
  // at 1.2 stays out of the document.
  EXPECT_FALSE(dlg.OnOK(Edits("1", "300", "0", "0")));
  EXPECT_EQ(doc.m_arRealColorMap, real);  // Cancel after this still cancels
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace
