// The grating listing: layout, links, structure check, "Make grid current", "Update
// Parms", the cell buttons, the cell list and the thickness formula.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/grid/GridModel.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"
#include "runs/GratingListing.h"
#include "shell/NimbrelV50Doc.h"
#include "sweep/SweepTestUtil.h"

namespace {

using sweeptest::Layer;

// Lays out a two-layer grating before each test. Layer 1 has one block and fills rows 11 to 15,
// layer 2 has two blocks and fills rows 16 to 23; the fixed row numbers in the tests below rest on
// this shape.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    doc.m_dTheta = 10;
    doc.m_dWavelength = 0.5;
    doc.m_dPeriod = 2;
    // Lengths are multiplied by this factor on their way into the grid and divided by it on the
    // way back: wavelength 0.5 shows as 500, period 2 as 2000. Block widths are not scaled, so 0.4
    // stays 0.400000.
    doc.m_dUnitFactor = 1000;  // nanometres
    doc.m_nOrders = 7;
    doc.m_arLayers = {Layer(0.1, {0.25}, {2}), Layer(0.2, {0.4, 0.6}, {1, 0})};
    listing::LayoutListing(grid, doc, links);
  }
  std::string A(int row) const { return grid.GetCellText(row, 1); }
  // Gives the cell's input, so a formula comes back as its text, such as "=B12"; GetCellValue
  // gives the computed number instead.
  std::string In(int row, int col) const { return grid.GetCellInput(row, col); }

  // Messages raised by the code under test land in rec.messages, where a test can count them and
  // compare their text.
  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  kit::GridModel grid{true};
  listing::RowLinks links;
};

TEST_F(ListingTest, PopulateWritesTheRowsOfEveryLayerAndBlock) {
  const std::vector<std::string> labels = {"LAYER",  "Thickness", "Block:", "Width:",   "Material:",
                                           "LAYER",  "Thickness", "Block:", "Width:",   "Material:",
                                           "Block:", "Width:",    "Material:"};
  // Each layer takes two rows and each block three more, so these layers need 5 + 8 = 13 rows, 11
  // to 23.
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(A(11 + int(i)), labels[i]) << 11 + i;
  // Column C holds running sums. Thickness adds up over the layers, so C17 is 200 + 100 = 300,
  // while widths start again in each layer: C19 is B19 alone and C22 is 0.4 + 0.6 = 1.
  EXPECT_EQ(In(12, 3), "=B12");
  EXPECT_EQ(In(17, 3), "=B17+C12");
  EXPECT_EQ(In(14, 3), "=B14");
  EXPECT_EQ(In(19, 3), "=B19");
  EXPECT_EQ(In(22, 3), "=B19+B22");
  // The first row after the listing, not its last row: 11 + 13 = 24.
  EXPECT_EQ(doc.m_nListingRow, 24);
  EXPECT_EQ(In(12, 2), "100.000000");
  EXPECT_EQ(In(17, 2), "200.000000");
  EXPECT_EQ(In(19, 2), "0.400000");
  EXPECT_DOUBLE_EQ(grid.GetCellValue(17, 3), 300.0);
  EXPECT_DOUBLE_EQ(grid.GetCellValue(22, 3), 1.0);
  // The global rows, the links, the sweep block.
  EXPECT_EQ(In(2, 2), "10.000000");
  EXPECT_EQ(In(6, 2), "500.000000");
  EXPECT_EQ(In(7, 2), "2000.000000");
  EXPECT_EQ(In(10, 2), "7");
  EXPECT_EQ(In(9, 2), g_materials.GetName(doc.m_propSubstrate.m_nModelEntry, doc.m_propSubstrate.m_nModelType));
  EXPECT_EQ(In(23, 2), g_materials.GetName(0, MODEL_CONSTANT));
  // A material row links to its layer and block, both counted from 0, so row 23 gives layer 1,
  // block 1. Superstrate and substrate have codes of their own, and a LAYER heading such as row 16
  // has no link.
  EXPECT_EQ(links.LayerAt(8), listing::kLinkSuperstrate);
  EXPECT_EQ(links.LayerAt(9), listing::kLinkSubstrate);
  EXPECT_EQ(links.LayerAt(23), 1);
  EXPECT_EQ(links.BlockAt(23), 1);
  EXPECT_EQ(links.LayerAt(15), 0);
  EXPECT_EQ(links.LayerAt(16), listing::kLinkNone);
  // D5, E5 and F5 are the sweep's Current, Increment and Stop as a fresh layout writes them.
  EXPECT_EQ(In(5, 4), "0.");
  EXPECT_EQ(In(5, 5), "1.");
  EXPECT_EQ(In(5, 6), "100.");
  EXPECT_EQ(grid.GetCellStyle(9, 4).Caption(), "RUN");
  EXPECT_EQ(grid.GetCellStyle(13, 6).Control(), kit::CellControl::CheckBox3D);
  EXPECT_EQ(In(13, 6), "0");
  EXPECT_TRUE(grid.GetCellStyle(11, 1).ReadOnly());
  EXPECT_FALSE(grid.GetCellStyle(12, 2).ReadOnly());
  EXPECT_TRUE(grid.IsUndoEnabled());
  EXPECT_TRUE(listing::MatchesDocument(grid, doc.m_arLayers));
}

// A block drawn without a chosen material (no model, computed as n = 1, k = 0) is named
// as such, not with the database's "name error"; a real entry past its list still is.
TEST_F(ListingTest, MaterialRowsNameBlocksWithoutAMaterial) {
  doc.m_arLayers = {Layer(0.1, {0.5, 0.5}, {0, 99})};
  // Entry 0 alone does not mean "no material", since entry 0 of MODEL_CONSTANT has a name of its
  // own. It is the model type 0 that makes this block one without a material.
  doc.m_arLayers[0].m_arModelType[0] = 0;
  listing::LayoutListing(grid, doc, links);
  EXPECT_EQ(A(15), "Material:");
  EXPECT_EQ(In(15, 2), listing::kNoMaterialLabel);
  EXPECT_EQ(std::string(listing::kNoMaterialLabel), "none (n = 1, k = 0)");
  EXPECT_EQ(In(18, 2), "name error");
}

TEST_F(ListingTest, PopulateGrowsTheGridAndErasesUserCells) {
  // One user cell outside the listing's own columns and one formula over a listing value: the new
  // layout has to clear the first and overwrite the second.
  grid.SetCellText(16, 6, "B12");
  grid.SetCellText(12, 2, "=D5+1");
  doc.m_arLayers.assign(8, Layer(0.1, {0.5, 0.5}, {0, 1}));
  listing::LayoutListing(grid, doc, links);
  // Eight layers of two blocks take 2 + 2 * 3 = 8 rows each, so the listing ends before row 11 +
  // 64 = 75 and the grid must have grown to hold it.
  EXPECT_EQ(doc.m_nListingRow, 11 + 8 * 8);
  EXPECT_GE(grid.RowCount(), doc.m_nListingRow);
  EXPECT_EQ(doc.m_nListingRows, grid.RowCount());
  EXPECT_EQ(In(16, 6), "");
  EXPECT_EQ(In(12, 2), "100.000000");
  EXPECT_TRUE(listing::MatchesDocument(grid, doc.m_arLayers));
}

TEST_F(ListingTest, MakeGridCurrentReadsTheListingBack) {
  // Theta as a formula over Current: with D5 at 3 it computes to 8, and that number, not the text,
  // must reach the document.
  grid.SetCellText(2, 2, "=D5+5");
  grid.SetCellText(5, 4, "3");
  grid.Recalculate();
  grid.SetCellText(12, 2, "150");
  grid.SetCellText(19, 2, "0.3");
  // The order count is a whole number, and the fraction is cut off rather than rounded: 4.9 gives
  // 4.
  grid.SetCellText(10, 2, "4.9");
  EXPECT_TRUE(listing::MakeGridCurrent(grid, doc));
  EXPECT_DOUBLE_EQ(doc.m_dTheta, 8.0);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_dThickness, 0.15);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_arWidth[0], 0.3);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_arWidth[1], 0.6);
  EXPECT_EQ(doc.m_nOrders, 4);
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(ListingTest, MakeGridCurrentAfterARemovedBlockRowWritesTheGlobalsOnly) {
  grid.SetCellText(3, 2, "12");
  // Layer 1 lies above the removed row and has not moved, yet its 999 must not be read either: the
  // layers are taken all together or not at all.
  grid.SetCellText(12, 2, "999");
  // The rows below move up by one, so row 21 now says "Width:" where the layout put "Block:". The
  // global rows 2 to 10 keep their places, which is why phi still arrives.
  grid.RemoveRows(21, 21);  // the second block's "Block:" row
  EXPECT_FALSE(listing::MakeGridCurrent(grid, doc));
  EXPECT_DOUBLE_EQ(doc.m_dPhi, 12.0);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_dThickness, 0.1);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
}

// Rows and columns the user inserts or removes move the cells the readers read: a
// listing whose labels are no longer where the layout put them is refused, the global
// values too when their own rows moved.
struct ListingEdit {
  const char* name;
  void (*edit)(kit::GridModel&);
  // Whether the 12 typed into B3 should reach the document's phi.
  bool bGlobalsRead;
  // Whether the typed thickness and width should arrive; it also decides the return value and
  // whether the structure message is expected.
  bool bLayersRead;
};
// googletest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ListingEdit& c, std::ostream* os) { *os << c.name; }


// ListingTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ListingEdits : public ListingTest, public ::testing::WithParamInterface<ListingEdit> {};

TEST_P(ListingEdits, ReadersRefuseCellsThatMoved) {
  const ListingEdit& e = GetParam();
  // Set after the layout, so the grid does not show this 5. Afterwards phi tells the two outcomes
  // apart: 12 was read from the grid, 5 was left alone.
  doc.m_dPhi = 5;
  grid.SetCellText(3, 2, "12");
  grid.SetCellText(12, 2, "150");
  grid.SetCellText(19, 2, "0.3");
  // The edit comes after the typing, so the typed values travel with their cells.
  e.edit(grid);
  EXPECT_EQ(listing::MakeGridCurrent(grid, doc), e.bLayersRead);
  EXPECT_DOUBLE_EQ(doc.m_dPhi, e.bGlobalsRead ? 12.0 : 5.0);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_dThickness, e.bLayersRead ? 0.15 : 0.1);
  // This width and the two values further down were not typed over, so they must keep their
  // numbers in every case; a read from shifted cells would show up here.
  EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_arWidth[0], 0.25);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_dThickness, 0.2);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_arWidth[0], e.bLayersRead ? 0.3 : 0.4);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_arWidth[1], 0.6);
  ASSERT_EQ(rec.messages.size(), e.bLayersRead ? 0u : 1u);
  if (!e.bLayersRead) {
    EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
  }
}

// Inserting at row 3 or column 1 moves global cells too, so nothing is read. Inserting at column 3
// pushes only the sums aside, and row 24 is already below the listing, so labels and values stay
// put and both parts are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingEdits,
    ::testing::Values(
        ListingEdit{"RowInsertedInsideALayer", [](kit::GridModel& g) { g.InsertRows(13, 1); }, true, false},
        ListingEdit{"RowRemovedInsideALayer", [](kit::GridModel& g) { g.RemoveRows(14, 14); }, true, false},
        ListingEdit{"RowInsertedAmongTheGlobals", [](kit::GridModel& g) { g.InsertRows(3, 1); }, false, false},
        ListingEdit{"ColumnInsertedBeforeTheLabels", [](kit::GridModel& g) { g.InsertCols(1, 1); }, false,
                    false},
        ListingEdit{"ColumnInsertedAfterTheValues", [](kit::GridModel& g) { g.InsertCols(3, 1); }, true, true},
        ListingEdit{"RowInsertedBelowTheListing", [](kit::GridModel& g) { g.InsertRows(24, 2); }, true, true}),
    [](const ::testing::TestParamInfo<ListingEdit>& info) { return std::string(info.param.name); });

TEST_F(ListingTest, MakeGridCurrentAppliesTheFieldRules) {
  struct Case {
    int row;
    const char* text;
    const char* message;
    // The replacement is written back into the cell as this short text, not with the six decimals
    // of a layout.
    const char* shown;
  };
  const Case cases[] = {
      {7, "abc", "Period must be > 0., setting = 1.", "1."},
      {6, "-3", "Wavelength must be > 0., setting = 1.", "1."},
      {2, "95", "-90<=Theta<=90, setting = 0.", "0."},
      {5, "60", "-45<=Beta<=45, setting = 0.", "0."},
      {10, "-2", "0 > Orders, setting = 1", "1"},
      // A period the Parameters tab would refuse (its lines per millimetre overflow).
      {7, "1e-307", "Enter a number between 1e-06 and 1000000000000.", "1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The document carries over from case to case with the replaced values, and this fresh layout
    // removes the previous bad cell, so each case raises just its own message.
    listing::LayoutListing(grid, doc, links);
    rec.messages.clear();
    grid.SetCellText(c.row, 2, c.text);
    listing::MakeGridCurrent(grid, doc);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, c.message);
    EXPECT_EQ(In(c.row, 2), c.shown);
  }
  // The replacement counts in grid units: the "1." shown is one nanometre, which is 1 / 1000 in
  // the document.
  EXPECT_DOUBLE_EQ(doc.m_dPeriod, 1.0 / 1000);
  EXPECT_DOUBLE_EQ(doc.m_dWavelength, 1.0 / 1000);
  EXPECT_EQ(doc.m_nOrders, 1);
}

TEST_F(ListingTest, UpdateParmsLeavesOrdersAndLayersAlone) {
  grid.SetCellText(10, 2, "=D5");
  grid.SetCellText(12, 2, "=D5*2");
  grid.SetCellText(2, 2, "77");
  doc.m_dTheta = 3;
  doc.m_dPeriod = 4;
  // Works the other way round from MakeGridCurrent: the document overwrites the global cells, so
  // 77 gives way to 3 and period 4 shows as 4000, while the user's formulas in the orders and
  // thickness cells survive.
  listing::UpdateParms(grid, doc);
  EXPECT_EQ(In(2, 2), "3.000000");
  EXPECT_EQ(In(7, 2), "4000.000000");
  EXPECT_EQ(In(10, 2), "=D5");
  EXPECT_EQ(In(12, 2), "=D5*2");
}

TEST(ListingButtons, CaptionsActInOrder) {
  using namespace listing;
  struct Case {
    const char* caption;
    // A set of kAct bits, since one caption can ask for several actions; 0 means the caption is
    // not known.
    unsigned actions;
  };
  // The whole caption has to match: "RUN " with a trailing blank does nothing. "Copy/Update" and
  // "Update Parms" each carry the plain update bit besides their own.
  const Case cases[] = {
      {"Update", kActUpdate},
      {"Abort", kActAbort},
      {"Decrement", kActDecrement},
      {"Increment", kActIncrement},
      {"RUN", kActRun},
      {"RUN ", 0},
      {"Populate", kActPopulate},
      {"Copy/Update", kActUpdate | kActCopyUpdate},
      {"Update Parms", kActUpdate | kActUpdateParms},
      {"Write Fields", kActWriteFields},
      {"Nothing", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonActions(c.caption), c.actions) << c.caption;
}

TEST_F(ListingTest, IncrementAndDecrementWriteCurrent) {
  // Adds the increment in E5, times the sign, to D5: 0 + 1 is written as "1", without the layout's
  // trailing point.
  listing::StepCurrent(grid, doc, +1);
  EXPECT_EQ(In(5, 4), "1");
  listing::StepCurrent(grid, doc, -1);
  EXPECT_EQ(In(5, 4), "0");
  grid.SetCellText(5, 4, "1550.125");
  grid.SetCellText(5, 5, "0.001");
  listing::StepCurrent(grid, doc, +1);
  // Six significant digits would show 1550.13 and lose the step, so the result has to be written
  // with more.
  EXPECT_EQ(In(5, 4), "1550.126");
  EXPECT_TRUE(doc.IsModified());
}

TEST(ListingCellList, TextsNameCellsAToZ) {
  struct Case {
    const char* text;
    bool kept;
    int row, col;
    const char* name;
  };
  // One letter and a row from 1 up, with leading blanks skipped and the letter made upper case.
  // Two letters, a missing letter and row 0 are refused, and so is "f1e300", whose tail would be a
  // huge number if read as floating point.
  const Case cases[] = {
      {"b12", true, 12, 2, "B12"}, {" C12", true, 12, 3, "C12"}, {"12", false, 0, 0, ""},
      {"X0", false, 0, 0, ""},     {"AB3", false, 0, 0, ""},      {"", false, 0, 0, ""},
      {"Z7", true, 7, 26, "Z7"},   {"f1e300", false, 0, 0, ""},   {"   ", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto e = listing::ParseCellListText(c.text);
    ASSERT_EQ(e.has_value(), c.kept);
    // A refused text has no entry to look at, and reading an empty optional would be undefined;
    // the zeros in those cases are only fillers.
    if (!e) continue;
    EXPECT_EQ(e->row, c.row);
    EXPECT_EQ(e->col, c.col);
    EXPECT_EQ(e->name, c.name);
  }
}

TEST_F(ListingTest, CellListIsReadFromF16Down) {
  grid.SetCellText(16, 6, "b12");
  grid.SetCellText(17, 6, " C12");
  grid.SetCellText(18, 6, "12");
  grid.SetCellText(19, 6, "X0");
  grid.SetCellText(20, 6, "AB3");
  const std::vector<listing::CellListEntry> list = listing::ReadCellList(grid);
  // The refused texts in F18 to F20 leave no empty entries behind.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (listing::CellListEntry{12, 2, "B12"}));
  EXPECT_EQ(list[1], (listing::CellListEntry{12, 3, "C12"}));
}

TEST(ListingThicknessFormula, TextMustStartWithANumberOrEquals) {
  // The text comes back trimmed. The "-" stands in for a refusal, so a wrongly refused text fails
  // the comparison instead of throwing.
  EXPECT_EQ(listing::ThicknessFormulaText("  0.5  ").value_or("-"), "0.5");
  EXPECT_EQ(listing::ThicknessFormulaText("=D5*0.1").value_or("-"), "=D5*0.1");
  EXPECT_EQ(listing::ThicknessFormulaText("-.2").value_or("-"), "-.2");
  EXPECT_FALSE(listing::ThicknessFormulaText("+1"));
  EXPECT_FALSE(listing::ThicknessFormulaText("abc"));
  EXPECT_FALSE(listing::ThicknessFormulaText("   "));
}

TEST_F(ListingTest, ThicknessFormulaGoesIntoTheSelectedLayers) {
  doc.m_arLayers.push_back(Layer(0.3, {1.0}, {0}));
  listing::LayoutListing(grid, doc, links);
  // The numbers count layers from 1 and -1 marks an unselected slot. Layers 1 and 3 have their
  // thickness in rows 12 and 25, and the result is how many cells were written.
  EXPECT_EQ(listing::WriteThicknessFormula(grid, {1, -1, 3}, "=D5*0.1"), 2);
  EXPECT_EQ(In(12, 2), "=D5*0.1");
  EXPECT_EQ(In(17, 2), "200.000000");
  EXPECT_EQ(In(25, 2), "=D5*0.1");
  EXPECT_EQ(listing::WriteThicknessFormula(grid, {-1, -1, -1}, "7"), 0);
}

TEST(ListingRows, ThicknessAndWidthRowsFollowTheBlocks) {
  const std::vector<CGratingLayerStructure> layers = {Layer(1, {1}, {0}), Layer(1, {0.5, 0.5}, {0, 0}),
                                                      Layer(1, {1}, {0})};
  EXPECT_EQ(listing::ThicknessRow(layers, 0), 12);
  EXPECT_EQ(listing::WidthRow(layers, 0, 0), 14);
  // Layer 0 fills rows 11 to 15, so layer 1 starts at 16 with its thickness one row below. Its
  // second width is at 16 + 3 + 3 = 22, and its eight rows put layer 2 at 24.
  EXPECT_EQ(listing::ThicknessRow(layers, 1), 17);
  EXPECT_EQ(listing::WidthRow(layers, 1, 1), 22);
  EXPECT_EQ(listing::ThicknessRow(layers, 2), 25);
}

}  // namespace
