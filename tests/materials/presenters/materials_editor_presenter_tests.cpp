// The materials editor's logic: entry lines per model and their parse, the table
// listing and its row lines, the edits of the database and the plot samples.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/services/RecordingServices.h"
#include "materials/MaterialsFile.h"
#include "materials/presenters/MaterialsEditorPresenter.h"

namespace {

// Returned by value, so each caller edits a database of its own. The expected values below rely on
// its contents: three constants, one table with four rows, and one entry each for Sellmeier and
// Herzberger.
CMaterials Defaults() {
  CMaterials db;
  db.AddDefaults();
  return db;
}

// ---- entry lines ----

struct LineCase {
  int nModel;
  const char* line;
};

// An entry line is the name, a colon and the values joined by commas, except that the Schott line
// has a tab after its fourth value. A polynomial entry fills all twenty places of EntryValues. A
// table has no entry line, so it gives a single blank, as do model numbers outside the known ones.
TEST(EntryLine, DefaultEntriesShowTheirValues) {
  CMaterials db = Defaults();
  const LineCase cases[] = {
      {MODEL_CONSTANT, "Ones: 1, 0"},
      {MODEL_DRUDE, "Aluminum: 647, 119000"},
      {MODEL_SCHOTT,
       "BK7: 2.27189, -0.0101081, 0.0105925, 0.00020817,\t-7.64725e-06, 4.24099e-07"},
      {MODEL_SELLMEIER,
       "FulsedSilica: 0.5, 1, 0.696166, 0.407943, 0.897479, 0, 0, 0.00467915, 0.0135121, "
       "97.934, 0, 0"},
      {MODEL_HERZBERGER,
       "MgO(IRTR-5): 1, -0.00309946, -9.61396e-06, 1.72005, 0, 0.00561194, 0, 0, 0, 0, 0.028, "
       "0, 0, 0, 0, -1.09862e-05"},
      {MODEL_POLYNOMIAL,
       "type1: 1.5, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.1, 0.095, -0.1, 0, 0, 0, 0, 0, 0"},
      {MODEL_TABLE, " "},
      {0, " "},
      {8, " "},
  };
  for (const LineCase& c : cases) EXPECT_EQ(FormatEntryLine(db, c.nModel, 0), c.line) << c.nModel;
  EXPECT_EQ(FormatEntryLine(db, MODEL_CONSTANT, 3), " ");  // past the end
  EXPECT_EQ(FormatEntryLine(db, MODEL_CONSTANT, -1), " ");
}

TEST(EntryLine, FifteenSignificantDigits) {
  CMaterials db;
  db.m_arConstant.push_back({"pi", 3.14159265358979312, 1.0 / 3.0});
  EXPECT_EQ(FormatEntryLine(db, MODEL_CONSTANT, 0), "pi: 3.14159265358979, 0.333333333333333");
}

TEST(EntryLine, ParseReadsNameAndTwentyValues) {
  std::string name;
  EntryValues v;
  // Filled with 7 so that a place the parser leaves alone would show up; missing values must be
  // written as 0.
  v.fill(7.0);
  // Commas, blanks, tabs and line ends all separate values. A word such as "abc" still takes up
  // its place, so -4 stays the fourth value and does not slide into the third.
  ASSERT_TRUE(ParseEntryLine("  Glass:  1.5,\t2e-3, abc, -4,   \r\n", name, v));
  EXPECT_EQ(name, "Glass");
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 0.002);
  EXPECT_EQ(v[2], 0.0);  // not a number
  EXPECT_EQ(v[3], -4.0);
  for (size_t i = 4; i < v.size(); ++i) EXPECT_EQ(v[i], 0.0) << i;  // missing

  // The name is the first token less its last character, whatever that is.
  ASSERT_TRUE(ParseEntryLine("Glass 1 2", name, v));
  // There is no colon here, so "Glass" loses its final s as if that were the colon, and the values
  // start at the next token.
  EXPECT_EQ(name, "Glas");
  EXPECT_EQ(v[0], 1.0);
  // Values that are not finite read as 0.
  ASSERT_TRUE(ParseEntryLine("x: 1e999, nan, inf, 5", name, v));
  // 1e999 is beyond the range of a double. It becomes 0 like nan and inf, and the 5 after them
  // keeps its place.
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[3], 5.0);
}

// The name is the text before the colon, blanks and all.
TEST(EntryLine, NameIsTheTextBeforeTheColon) {
  struct Case {
    const char* line;
    const char* name;
    double v0, v1;
  };
  // Blanks around the name are trimmed while those inside stay, as in "wet  sand". A colon within
  // the name does not end it: "ratio 1:2: 1.25, 0.1" is split at the second one. An empty name is
  // accepted. Digits in a name, as in "N2" or "ratio 1:2", must not turn up among the values.
  const Case cases[] = {
      {"My glass: 1.5, 0", "My glass", 1.5, 0},
      {"  wet  sand :2, 0.5", "wet  sand", 2, 0.5},
      {"Ones:1, 0", "Ones", 1, 0},
      {"Au (film): 216, 72500", "Au (film)", 216, 72500},
      {"ratio 1:2: 1.25, 0.1", "ratio 1:2", 1.25, 0.1},
      {": 3, 4", "", 3, 4},
      {"N2: 2, 0", "N2", 2, 0},
  };
  for (const Case& c : cases) {
    std::string name;
    EntryValues v;
    ASSERT_TRUE(ParseEntryLine(c.line, name, v)) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(v[0], c.v0) << c.line;
    EXPECT_EQ(v[1], c.v1) << c.line;
    // Each line holds two values, so a third one would mean that a piece of the name had been read
    // as a number.
    EXPECT_EQ(v[2], 0.0) << c.line;
  }
}

// A refusal leaves both outputs as they were, so a caller may pass in its current name and values
// without copying them first.
TEST(EntryLine, EmptyLineIsRefusedAndLeavesTheValues) {
  std::string name = "keep";
  EntryValues v;
  v.fill(3.0);
  for (const char* line : {"", " ", "\t \r\n"}) {
    EXPECT_FALSE(ParseEntryLine(line, name, v));
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(v[0], 3.0);
  }
}

TEST(EntryLine, LongLinesAndTokensHaveNoLimit) {
  const std::string longName(400, 'N');
  std::string line = longName + ": ";
  for (int i = 0; i < 20; ++i) line += "1.00000000000000000000000000000000000000000000000000000000001, ";
  // Checks the test's own input: a shorter line would prove nothing about a length limit.
  ASSERT_GT(line.size(), 1000u);
  std::string name;
  EntryValues v;
  ASSERT_TRUE(ParseEntryLine(line, name, v));
  EXPECT_EQ(name, longName);
  // The digit at the far end is much smaller than a double can resolve next to 1, so the result is
  // exactly 1.0.
  for (double d : v) EXPECT_EQ(d, 1.0);
}

// Every model's entry line parses back into the same entry.
TEST(EntryLine, RoundTripEveryModel) {
  // The two added entries bring in a negative value and a fractional one beside a large whole
  // part. Tables are left out of the loop because their entry line is a mere blank.
  CMaterials db = Defaults();
  db.m_arConstant.push_back({"Gain", 1.33, -0.25});
  db.m_arDrude.push_back({"Silver", 145.0, 72000.5});
  for (int model : {MODEL_CONSTANT, MODEL_DRUDE, MODEL_SCHOTT, MODEL_SELLMEIER,
                    MODEL_HERZBERGER, MODEL_POLYNOMIAL}) {
    for (int entry = 0; entry < db.GetCount(model); ++entry) {
      SCOPED_TRACE(testing::Message() << "model " << model << " entry " << entry);
      std::string name0, name1;
      EntryValues v0, v1;
      ASSERT_TRUE(GetEntryValues(db, model, entry, name0, v0));
      ASSERT_TRUE(ParseEntryLine(FormatEntryLine(db, model, entry), name1, v1));
      EXPECT_EQ(name1, name0);
      // Compared exactly, which holds as long as the values need no more than fifteen significant
      // digits. An entry with the value 1.0 / 3.0 would fail here.
      EXPECT_EQ(v1, v0);
      // Building the entry from the parse and showing it again gives the same line.
      CMaterials copy = db;
      // The replacement goes into a copy, so db remains the reference for the comparison that
      // follows.
      ASSERT_TRUE(ReplaceModelEntry(copy, model, entry, name1, v1));
      EXPECT_EQ(FormatEntryLine(copy, model, entry), FormatEntryLine(db, model, entry));
    }
  }
}

// ---- rows ----

TEST(RowLine, Parse) {
  // A row is wavelength, n and k. When numbers run out, the last one read is repeated, so "1, 2"
  // gives k = 2 and not 0. A blank line gives 1, 1, 0. A word that is no number counts as 0 and
  // keeps its place.
  struct Case {
    const char* line;
    double l, n, k;
  } cases[] = {
      {" 0.3, 1, 0", 0.3, 1, 0},
      {"0.5,1.2,0.01", 0.5, 1.2, 0.01},  // commas without blanks
      {"2.0", 2, 2, 2},                  // no separator: the number repeats
      {"", 1, 1, 0},
      {"  \t ", 1, 1, 0},
      {"-0.5, -1.5, -0.2", 0.5, 1.5, 0.2},  // absolute values
      {"0.6 1.4 0.1", 0.6, 1.4, 0.1},
      {"0.6\t1.4\t0.1", 0.6, 1.4, 0.1},
      {"0.7, x, 3", 0.7, 0, 3},
      {"1, 2", 1, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TableRow row = ParseRowLine(c.line);
    EXPECT_DOUBLE_EQ(row.dLambda, c.l);
    EXPECT_DOUBLE_EQ(row.dN, c.n);
    EXPECT_DOUBLE_EQ(row.dK, c.k);
  }
}

TEST(RowLine, ListingOfTheDefaultTable) {
  CMaterials db = Defaults();
  EXPECT_EQ(FormatTableListing(db, 0),
            (std::vector<std::string>{"constant:", " 0.3, 1, 0", " 1, 1, 0", " 2, 1, 0", " 5, 1, 0"}));
  EXPECT_TRUE(FormatTableListing(db, 1).empty());
}

// The corrections turn a wavelength of 0 and an n of 0 into 1 and leave k alone: "0, 0, 0.1"
// becomes 1, 1, 0.1. The minus sign of "-2" goes in both modes, since that happens while the row
// is parsed. Ordering comes after the corrections, which is why the same row is second when
// corrected and first when raw.
TEST(RowLine, TableFromListingWithAndWithoutCorrections) {
  const std::vector<std::string> listing = {"glass:", " 0.4, 1.5, 0", "0, 0, 0.1", "-2, 0, 0"};
  const CTable corrected = BuildTableFromListing(listing, true);
  EXPECT_EQ(corrected.m_strName, "glass");
  EXPECT_EQ(corrected.m_arLambda, (std::vector<double>{0.4, 1.0, 2.0}));
  EXPECT_EQ(corrected.m_arN, (std::vector<double>{1.5, 1.0, 1.0}));
  EXPECT_EQ(corrected.m_arK, (std::vector<double>{0.0, 0.1, 0.0}));
  // Uncorrected, the row at 0 comes first: rows are put in increasing wavelength.
  const CTable raw = BuildTableFromListing(listing, false);
  EXPECT_EQ(raw.m_arLambda, (std::vector<double>{0.0, 0.4, 2.0}));
  EXPECT_EQ(raw.m_arN, (std::vector<double>{0.0, 1.5, 0.0}));
  EXPECT_EQ(raw.m_arK, (std::vector<double>{0.1, 0.0, 0.0}));
  // An empty listing has no name line to read; the result is a table without a name.
  EXPECT_TRUE(BuildTableFromListing({}, true).m_strName.empty());
}

// ---- plot ----

TEST(IndexPlotSamples, HundredPointsFromTheSmallerToTheLargerWavelength) {
  CMaterials db = Defaults();
  // The limits are passed larger first on purpose: the samples must still ascend.
  const IndexPlot plot = SampleIndex(db, MODEL_SELLMEIER, 0, 1.2, 0.3);
  EXPECT_EQ(plot.dLo, 0.3);
  EXPECT_EQ(plot.dHi, 1.2);
  EXPECT_EQ(plot.arLambda.size(), 100u);
  EXPECT_EQ(plot.arLambda[0], 0.3);
  // The last point is reached by arithmetic, so it may miss the limit by a rounding error; the
  // first is the limit itself. A hundred points leave 99 steps, so point 33 lies at 0.3 + 0.3 =
  // 0.6.
  EXPECT_NEAR(plot.arLambda[99], 1.2, 1e-15);
  EXPECT_NEAR(plot.arLambda[33], 0.3 + 33 * 0.9 / 99, 1e-15);
  for (size_t i = 1; i < 100; ++i) EXPECT_LT(plot.arLambda[i - 1], plot.arLambda[i]);
  // Fused silica: normal dispersion over the range, 1.4504 at 1 um.
  for (size_t i = 1; i < 100; ++i) EXPECT_LT(plot.arN[i], plot.arN[i - 1]);
  for (double k : plot.arK) EXPECT_EQ(k, 0.0);
  CMaterials at1 = Defaults();
  // With equal limits the samples fall on the same wavelength, so sample 50 is simply n at 1 um.
  const IndexPlot one = SampleIndex(at1, MODEL_SELLMEIER, 0, 1.0, 1.0);
  EXPECT_NEAR(one.arN[50], 1.4504174523792048, 1e-13);
}

// ---- the editor ----

class Editor : public ::testing::Test {
 protected:
  // The editor works through a pointer to the fixture's database, so a committed edit is visible
  // in db at once.
  void SetUp() override {
    db.AddDefaults();
    ed.m_pMaterials = &db;
  }
  // The model type has to be set before OnInitDialog, which fills the names, the edit line and the
  // listing from it and selects entry 0.
  void Show(int nModel) {
    ed.m_nModelType = nModel;
    ed.OnInitDialog();
  }
  // Declared before ed and so destroyed after it, which keeps the editor's pointer valid for the
  // editor's whole life.
  CMaterials db;
  CMaterialsEditorPresenter ed;
  // Collects the messages the editor shows. An answer has to be queued with AnswerNext before the
  // call that asks the question.
  kit::RecordingServices rec;
};

TEST_F(Editor, OpensOnTheFirstConstantEntry) {
  ed.OnInitDialog();
  // This is a position in the model list, counted from 0. It differs from the model type, where 0
  // stands for no model.
  EXPECT_EQ(ed.m_nModelSel, 0);
  EXPECT_EQ(ed.m_arEntryNames, (std::vector<std::string>{"Ones", "One.25", "One.5"}));
  EXPECT_EQ(ed.m_nEntrySel, 0);
  EXPECT_EQ(ed.m_strLine, "Ones: 1, 0");
  EXPECT_TRUE(ed.m_arListing.empty());
  EXPECT_FALSE(ed.m_bRowButtonsEnabled);
  // Opening must sample the plot once, not once for each list or field it fills.
  EXPECT_EQ(ed.m_nPlotCount, 1);
  EXPECT_EQ(ed.m_plot.dLo, 0.3);
  EXPECT_EQ(ed.m_plot.dHi, 1.2);
}

// Names need not be unique: inserting the unchanged line gives two equal entries. The sole entry
// moves down for it, so the question comes up even here.
TEST_F(Editor, SellmeierLineInsertedBeforeItself) {
  Show(MODEL_SELLMEIER);
  EXPECT_EQ(ed.m_strLine,
            "FulsedSilica: 0.5, 1, 0.696166, 0.407943, 0.897479, 0, 0, 0.00467915, 0.0135121, "
            "97.934, 0, 0");
  rec.AnswerNext(kit::IDYES);  // it moves "FulsedSilica": insert it here all the same
  ed.OnInsertEntry();
  ASSERT_EQ(db.m_arSellmeier.size(), 2u);
  EXPECT_EQ(FormatEntryLine(db, MODEL_SELLMEIER, 0), FormatEntryLine(db, MODEL_SELLMEIER, 1));
  EXPECT_EQ(ed.m_nEntrySel, 0);
  EXPECT_EQ(rec.messages.size(), 1u);
}

// The entry goes out as text and comes back through the parser, so this would catch two
// coefficients written in one order and read in another.
TEST_F(Editor, HerzbergerReplaceWithTheUnchangedLineChangesNothing) {
  Show(MODEL_HERZBERGER);
  EXPECT_NE(ed.m_strLine.find(", -1.09862e-05"), std::string::npos);  // D last
  const std::string before = FormatEntryLine(db, MODEL_HERZBERGER, 0);
  ed.OnReplaceEntry();
  ASSERT_EQ(db.m_arHerzberger.size(), 1u);
  EXPECT_EQ(FormatEntryLine(db, MODEL_HERZBERGER, 0), before);
  EXPECT_EQ(db.m_arHerzberger[0].m_dD, -1.09862e-05);
}

// Leaving the field parses the line, but the text can change again before the button is pressed.
// Replace therefore has to parse m_strLine afresh, or "Old" with 9, 9 would be stored in place of
// "Water".
TEST_F(Editor, ReplaceTakesTheCurrentLineNotAnOlderParse) {
  Show(MODEL_CONSTANT);
  ed.OnSelchangeEntry(1);
  ed.OnKillfocusEntryLine("Old: 9, 9");  // parsed on leaving the field
  ed.m_strLine = "Water: 1.333, 0";     // typed since, not yet parsed
  ed.OnReplaceEntry();
  ASSERT_EQ(db.m_arConstant.size(), 3u);
  EXPECT_EQ(db.m_arConstant[1].m_strName, "Water");
  EXPECT_EQ(db.m_arConstant[1].m_dN, 1.333);
  EXPECT_EQ(ed.m_nEntrySel, 0);  // after every edit the first entry is selected
  EXPECT_EQ(ed.m_strLine, "Ones: 1, 0");
}

TEST_F(Editor, EmptyLineShowsTheMessageAndEditsNothing) {
  Show(MODEL_CONSTANT);
  ed.m_strLine = "   ";
  ed.OnInsertEntry();
  ed.OnReplaceEntry();
  ed.OnKillfocusEntryLine("");
  // One message from each of the three calls, leaving the field included.
  ASSERT_EQ(rec.messages.size(), 3u);
  for (const auto& m : rec.messages) {
    EXPECT_EQ(m.text, "NIMBREL ERROR: Select entry first");
    EXPECT_EQ(m.caption, "NIMBREL ERROR");
    // The type also carries other bits, such as the icon, so the buttons are masked out before
    // comparing.
    EXPECT_EQ(m.type & kit::MB_TYPEMASK, kit::MB_OK);
  }
  EXPECT_EQ(db.m_arConstant.size(), 3u);
  EXPECT_EQ(db.m_arConstant[0].m_strName, "Ones");
}

// After each delete the first entry is selected again, so three calls empty the list from the top.
// The third removes the last remaining entry, moves nothing and asks nothing.
TEST_F(Editor, DeleteToEmptyAndInsertNothingAfter) {
  Show(MODEL_CONSTANT);
  rec.AnswerNext(kit::IDOK);  // the first two deletes move the entries after them
  rec.AnswerNext(kit::IDOK);
  for (int i = 0; i < 3; ++i) ed.OnDeleteEntry();
  EXPECT_EQ(rec.messages.size(), 2u);
  EXPECT_TRUE(db.m_arConstant.empty());
  EXPECT_TRUE(ed.m_arEntryNames.empty());
  EXPECT_EQ(ed.m_nEntrySel, -1);
  EXPECT_EQ(ed.m_strLine, " ");
  ed.m_strLine = "New: 2, 0";
  // With no entry selected there is no place to insert at, so even a valid line adds nothing to an
  // emptied list.
  ed.OnInsertEntry();
  ed.OnReplaceEntry();
  ed.OnDeleteEntry();
  EXPECT_TRUE(db.m_arConstant.empty());
}

// Inserting at position 2 puts "Two" there and pushes "One.5" to 3, hence the question.
TEST_F(Editor, InsertGoesBeforeTheSelectedEntry) {
  Show(MODEL_CONSTANT);
  ed.OnSelchangeEntry(2);
  ed.m_strLine = "Two: 2, 0.5";
  rec.AnswerNext(kit::IDYES);
  ed.OnInsertEntry();
  ASSERT_EQ(db.m_arConstant.size(), 4u);
  EXPECT_EQ(db.m_arConstant[2].m_strName, "Two");
  EXPECT_EQ(db.m_arConstant[2].m_dK, 0.5);
  EXPECT_EQ(db.m_arConstant[3].m_strName, "One.5");
  EXPECT_EQ(ed.m_arEntryNames[2], "Two");
}

// For tables, the entry buttons edit lines of m_arListing, while OnInsertRow, OnReplaceRow and
// OnDeleteRow act on whole tables in the database, whatever their names suggest. Until one of
// those is called, the listing is a draft.
TEST_F(Editor, TableListingEditsStayOutOfTheDatabaseUntilTheTableButtons) {
  Show(MODEL_TABLE);
  EXPECT_TRUE(ed.m_bRowButtonsEnabled);
  EXPECT_EQ(ed.m_arListing.size(), 5u);
  EXPECT_EQ(ed.m_strLine, " 5, 1, 0");  // the last line added
  ed.OnSelchangeListing(2);
  EXPECT_EQ(ed.m_strLine, " 1, 1, 0");
  ed.m_strLine = " 1.5, 1.2, 0.01";
  ed.OnInsertEntry();  // after line 2
  EXPECT_EQ(ed.m_arListing[3], " 1.5, 1.2, 0.01");
  ed.OnSelchangeListing(1);
  ed.m_strLine = "0.35,1.1,0";
  ed.OnReplaceEntry();
  EXPECT_EQ(ed.m_arListing[1], "0.35,1.1,0");
  ed.OnSelchangeListing(5);
  ed.OnDeleteEntry();  // the row at 5 um
  EXPECT_EQ(ed.m_arListing.size(), 5u);
  EXPECT_EQ(db.m_arTable[0].GetRowCount(), 4u);  // database untouched so far

  // Builds the table from the edited listing and stores it over the selected one. The typed
  // "0.35,1.1,0" is parsed here, with its missing blanks doing no harm.
  ed.OnReplaceRow();
  ASSERT_EQ(db.m_arTable.size(), 1u);
  EXPECT_EQ(db.m_arTable[0].m_strName, "constant");
  EXPECT_EQ(db.m_arTable[0].m_arLambda, (std::vector<double>{0.35, 1.0, 1.5, 2.0}));
  EXPECT_EQ(db.m_arTable[0].m_arN, (std::vector<double>{1.1, 1.0, 1.2, 1.0}));
  EXPECT_EQ(db.m_arTable[0].m_arK, (std::vector<double>{0.0, 0.0, 0.01, 0.0}));
}

TEST_F(Editor, TableInsertRowGoesAfterTheSelectedTableAndDeleteRowRemovesIt) {
  Show(MODEL_TABLE);
  // Setting the listing directly stands for a series of line edits. Its row at 0 is corrected to
  // 1, 1, 0.1 because OnInsertRow builds with the corrections on.
  ed.m_arListing = {"glass:", "0, 0, 0.1", " 2, 1.5, 0"};
  ed.OnInsertRow();
  ASSERT_EQ(db.m_arTable.size(), 2u);
  EXPECT_EQ(db.m_arTable[0].m_strName, "constant");
  EXPECT_EQ(db.m_arTable[1].m_strName, "glass");
  EXPECT_EQ(db.m_arTable[1].m_arLambda, (std::vector<double>{1.0, 2.0}));  // corrected
  EXPECT_EQ(db.m_arTable[1].m_arN, (std::vector<double>{1.0, 1.5}));
  EXPECT_EQ(ed.m_arEntryNames, (std::vector<std::string>{"constant", "glass"}));
  EXPECT_EQ(ed.m_nEntrySel, 0);
  EXPECT_TRUE(rec.messages.empty());  // after the last table: nothing moved
  // The insert left "constant" selected, so that is the table deleted, and "glass" takes over
  // position 0.
  rec.AnswerNext(kit::IDOK);          // "glass" moves up
  ed.OnDeleteRow();
  ASSERT_EQ(db.m_arTable.size(), 1u);
  EXPECT_EQ(db.m_arTable[0].m_strName, "glass");
  EXPECT_EQ(rec.messages.size(), 1u);
}

// Documents refer to materials by position: an insert or a delete that moves entries
// asks first, saying so; Cancel changes nothing, No on an insert adds the entry at the
// end. An edit that moves nothing asks nothing.
TEST_F(Editor, EditsThatMoveEntriesAsk) {
  // The first two edits act on entries of a model, the last two on whole tables. Their buttons
  // differ, but the rule about asking is the same.
  enum Edit { Insert, Delete, InsertTable, DeleteTable };
  struct Case {
    const char* what;
    int nModel;
    int nSelect;       // the entry selected
    const char* line;  // typed into the edit line
    Edit edit;
    int answer;                      // 0: no question expected
    std::vector<std::string> names;  // the model's list afterwards
  };
  const Case cases[] = {
      {"insert before the first: Yes", MODEL_CONSTANT, 0, "N2: 2, 0", Insert, kit::IDYES,
       {"N2", "Ones", "One.25", "One.5"}},
      {"insert: Cancel", MODEL_CONSTANT, 0, "N2: 2, 0", Insert, kit::IDCANCEL,
       {"Ones", "One.25", "One.5"}},
      {"insert: No adds it at the end", MODEL_CONSTANT, 1, "N2: 2, 0", Insert, kit::IDNO,
       {"Ones", "One.25", "One.5", "N2"}},
      {"insert before the last entry asks too", MODEL_CONSTANT, 2, "N2: 2, 0", Insert,
       kit::IDYES, {"Ones", "One.25", "N2", "One.5"}},
      {"delete in the middle: OK", MODEL_CONSTANT, 1, nullptr, Delete, kit::IDOK,
       {"Ones", "One.5"}},
      {"delete: Cancel", MODEL_CONSTANT, 0, nullptr, Delete, kit::IDCANCEL,
       {"Ones", "One.25", "One.5"}},
      {"delete of the last entry moves nothing", MODEL_CONSTANT, 2, nullptr, Delete, 0,
       {"Ones", "One.25"}},
      {"table appended after the last", MODEL_TABLE, 0, nullptr, InsertTable, 0,
       {"constant", "glass"}},
      {"table inserted before another: Cancel", MODEL_TABLE, 0, nullptr, InsertTable,
       kit::IDCANCEL, {"constant", "t2"}},
      {"table deleted before another: OK", MODEL_TABLE, 0, nullptr, DeleteTable, kit::IDOK,
       {"t2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The database and the recorder are shared by the cases, so both are reset. Otherwise names
    // and messages from one case would count in the next.
    db.RemoveAll();
    db.AddDefaults();
    // A case whose description contains "another" gets a second table. The wording is thus part of
    // the set-up: changing it changes what the case tests.
    if (std::string(c.what).find("another") != std::string::npos) {
      CTable t2;
      t2.m_strName = "t2";
      db.m_arTable.push_back(t2);
    }
    rec.Clear();
    Show(c.nModel);
    // Selecting an entry refills the edit line, so the typed text must be set afterwards.
    ed.OnSelchangeEntry(c.nSelect);
    if (c.line) ed.m_strLine = c.line;
    // No answer is queued where none is expected; the check below then demands that no message was
    // recorded.
    if (c.answer) rec.AnswerNext(c.answer);
    switch (c.edit) {
      case Insert: ed.OnInsertEntry(); break;
      case Delete: ed.OnDeleteEntry(); break;
      case InsertTable:
        ed.m_arListing = {"glass:", " 2, 1.5, 0"};
        ed.OnInsertRow();
        break;
      case DeleteTable: ed.OnDeleteRow(); break;
    }
    if (c.answer) {
      ASSERT_EQ(rec.messages.size(), 1u);
      const auto& m = rec.messages[0];
      EXPECT_EQ(m.caption, "Materials Editor");
      EXPECT_EQ(m.type & kit::MB_ICONMASK, kit::MB_ICONWARNING);
      EXPECT_NE(m.text.find("Materials are referred to by their position in their list."),
                std::string::npos);
      EXPECT_NE(m.text.find("will then refer to other materials"), std::string::npos);
      // An insert has a way out that moves nothing, adding at the end, so it offers three choices
      // and defaults to No. A delete has none and defaults to Cancel.
      const bool insert = c.edit == Insert || c.edit == InsertTable;
      EXPECT_EQ(m.type & kit::MB_TYPEMASK, insert ? kit::MB_YESNOCANCEL : kit::MB_OKCANCEL);
      // Enter takes the choice that moves nothing.
      EXPECT_EQ(kit::DefaultAnswer(m.type), insert ? kit::IDNO : kit::IDCANCEL);
    } else {
      EXPECT_TRUE(rec.messages.empty());
    }
    // Checked after a Cancel too, when the names must be the ones the case began with.
    EXPECT_EQ(ed.m_arEntryNames, c.names);
  }
  // The words of the questions.
  CMaterials d;
  d.AddDefaults();
  // An insert at 0 moves all three constants: "Ones" is named and the other two are counted. In
  // the delete below, one entry moves, and the sentence has to change to the singular.
  EXPECT_EQ(InsertMovesQuestion(d, MODEL_CONSTANT, 0, "N2"),
            "Materials are referred to by their position in their list. Inserting \"N2\" here "
            "moves \"Ones\" and the 2 entries after it one place down: documents, layers and "
            "shapes that use them will then refer to other materials.\n\nYes: insert it here. "
            "No: add it at the end of the list, which moves nothing. Cancel: add nothing.");
  EXPECT_EQ(DeleteMovesQuestion(d, MODEL_CONSTANT, 1),
            "Materials are referred to by their position in their list. Deleting \"One.25\" "
            "moves the entry after it one place up: documents, layers and shapes that use them "
            "will then refer to other materials.\n\nDelete it all the same?");
  EXPECT_EQ(InsertMovesQuestion(d, MODEL_CONSTANT, 3, "N2"), std::string());  // at the end
  EXPECT_EQ(DeleteMovesQuestion(d, MODEL_CONSTANT, 2), std::string());
}

// A table listing out of wavelength order: the table is built in increasing wavelength,
// every row kept, and the file holds them all.
TEST_F(Editor, TableRowsOutOfOrderAreOrderedNotDropped) {
  Show(MODEL_TABLE);
  ed.OnSelchangeListing(4);
  EXPECT_EQ(ed.m_strLine, " 5, 1, 0");
  ed.m_strLine = " 0.5, 2, 0";
  ed.OnInsertEntry();  // after " 5, 1, 0" in the listing
  ed.OnReplaceRow();
  ASSERT_EQ(db.m_arTable.size(), 1u);
  EXPECT_EQ(db.m_arTable[0].m_arLambda, (std::vector<double>{0.3, 0.5, 1, 2, 5}));
  EXPECT_EQ(db.m_arTable[0].m_arN, (std::vector<double>{1, 2, 1, 1, 1}));
  EXPECT_EQ(ed.m_arListing[2], " 0.5, 2, 0");
  // Above 5 um n is the last row's, 1; the file keeps every row.
  db.GetIndex(6.0, 0, MODEL_TABLE);
  // GetIndex leaves its result in the database object, in m_dN.
  EXPECT_EQ(db.m_dN, 1.0);
  // In the file a table ends with a line of three zeros. Comparing the whole block shows that the
  // five rows come before it, in order.
  EXPECT_NE(FormatMaterialsFile(db).find(
                "constant: \n0.3 1 0 \n0.5 2 0 \n1 1 0 \n2 1 0 \n5 1 0 \n0. 0. 0.\n"),
            std::string::npos);
  // Insert (the table group) builds in order too.
  ed.m_arListing = {"b:", " 2, 1.2, 0", " 1, 1.1, 0"};
  ed.OnInsertRow();
  // The insert goes after the one table there is, so nothing moves and no question is recorded.
  ASSERT_EQ(db.m_arTable.size(), 2u);
  EXPECT_EQ(db.m_arTable[1].m_arLambda, (std::vector<double>{1, 2}));
  EXPECT_TRUE(rec.messages.empty());
}

// A row of three zeros would end the table in the file: Replace refuses it.
TEST_F(Editor, ReplaceRefusesARowOfThreeZeros) {
  Show(MODEL_TABLE);
  ed.m_arListing = {"constant:", " 1, 1, 0", " 0, 0, 0", " 2, 1, 0"};
  // Replace stores rows as typed, without the corrections Insert makes, so a line of zeros would
  // reach the file. The row at 2 after it would then lie beyond the end mark.
  ed.OnReplaceRow();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  EXPECT_EQ(db.m_arTable[0].GetRowCount(), 4u);  // unchanged
}

// The listing here is a valid one, so it is the model type alone that holds the table buttons
// back. Without that check, table 0 would be changed or deleted from a page that does not show it.
TEST_F(Editor, TableButtonsDoNothingForOtherModels) {
  Show(MODEL_CONSTANT);
  ed.m_arListing = {"glass:", " 2, 1.5, 0"};
  ed.OnInsertRow();
  ed.OnReplaceRow();
  ed.OnDeleteRow();
  EXPECT_EQ(db.m_arTable.size(), 1u);
  EXPECT_EQ(db.m_arConstant.size(), 3u);
}

TEST_F(Editor, LambdaFieldsAndPlot) {
  Show(MODEL_CONSTANT);
  // A wavelength is its field's leading decimal number: a unit after it is passed over,
  // hexadecimal is not read.
  ed.OnKillfocusLambda2("0x10");
  // Reading stops at the x, which leaves the 0 before it.
  EXPECT_EQ(ed.m_dLambda2, 0.0);
  ed.OnKillfocusLambda2("0.3 um");
  EXPECT_EQ(ed.m_dLambda2, 0.3);
  ed.OnKillfocusLambda1("1.2");
  ed.OnKillfocusLambda2(" 0.3\t");
  EXPECT_EQ(ed.m_dLambda1, 1.2);
  EXPECT_EQ(ed.m_dLambda2, 0.3);
  // Selecting an entry samples the plot again with the wavelengths now in the fields. The first
  // field holds the larger one, and the plot still runs from 0.3 to 1.2. Entry 1 is "One.25", a
  // constant, so n is 1.25 at each sample.
  ed.OnSelchangeEntry(1);
  EXPECT_EQ(ed.m_plot.dLo, 0.3);
  EXPECT_EQ(ed.m_plot.dHi, 1.2);
  for (double n : ed.m_plot.arN) EXPECT_EQ(n, 1.25);
}

}  // namespace
