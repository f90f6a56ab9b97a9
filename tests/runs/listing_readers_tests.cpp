// Every reader of a grating listing against the edits that move the cells it reads
// (lines inserted, removed or moved, blocks of cells dragged): each refuses with the
// structure message, nothing of the listing reaches the document, the grid keeps its
// undo history, and after Undo of the edit the reader reads the values of before.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "runs/GratingListing.h"
#include "runs/ga/GAGrid.h"
#include "runs/ga/GARun.h"
#include "runs/ga/RandomSource.h"
#include "runs/sweep/ListingSweep.h"
#include "sweep/SweepTestUtil.h"

namespace {

using sweeptest::Layer;

enum class Reader { CopyUpdate, GACopyUpdate, Run, RunGA, GATest, Increment, Decrement };

const char* ReaderName(Reader r) {
  switch (r) {
    case Reader::CopyUpdate: return "CopyUpdate";
    case Reader::GACopyUpdate: return "GACopyUpdate";
    case Reader::Run: return "Run";
    case Reader::RunGA: return "RunGA";
    case Reader::GATest: return "GATest";
    case Reader::Increment: return "Increment";
    case Reader::Decrement: return "Decrement";
  }
  return "";
}

bool OnGAGrid(Reader r) { return r == Reader::GACopyUpdate || r == Reader::RunGA || r == Reader::GATest; }

// An edit of the user's, in nSteps undo steps.
struct Edit {
  const char* name;
  int nSteps;
  std::function<void(kit::GridModel&)> apply;
};

// Rows 11..23 of both grids: LAYER 1 (thickness B12, one block: width B14), LAYER 2
// (thickness B17, blocks B19 and B22).
const Edit kGratingEdits[] = {
    {"ColumnInsertedRightOfTheLabels", 1, [](kit::GridModel& g) { g.InsertCols(2, 1); }},
    {"ValueColumnRemoved", 1, [](kit::GridModel& g) { g.RemoveCols(2, 2); }},
    {"ValueColumnMovedBehindTheSums", 1, [](kit::GridModel& g) { g.MoveCols(2, 2, 4); }},
    // Two header drags that swap the layers' Thickness rows: every label stays in place.
    {"ThicknessRowsSwapped", 2,
     [](kit::GridModel& g) {
       g.MoveRows(17, 17, 12);
       g.MoveRows(13, 13, 18);
     }},
    {"BlockDroppedOntoAThickness", 2,
     [](kit::GridModel& g) {
       g.SetCellText(20, 8, "5");
       ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(20, 8), 12, 2, false));
     }},
    {"ThicknessDroppedAway", 1,
     [](kit::GridModel& g) { ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(12, 2), 20, 8, false)); }},
};

// The "Listing/RUN" sweep block: D4:F4 heads, D5 Current, E5 Increment, F5 Stop.
const Edit kSweepBlockEdits[] = {
    {"ColumnInsertedBeforeTheSweepBlock", 1, [](kit::GridModel& g) { g.InsertCols(4, 1); }},
    {"IncrementDroppedOntoCurrent", 1,
     [](kit::GridModel& g) { ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(5, 5), 5, 4, false)); }},
};

// The GA block with two parameters: D5:F6, the settings from D8.
const Edit kGABlockEdits[] = {
    {"ParameterRowsSwapped", 1, [](kit::GridModel& g) { g.MoveRows(6, 6, 5); }},
    {"MaximumDroppedOntoAMinimum", 1,
     [](kit::GridModel& g) { ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(6, 5), 5, 4, false)); }},
};

struct ReaderEdit {
  Reader reader;
  const Edit* edit;
};
void PrintTo(const ReaderEdit& c, std::ostream* os) { *os << ReaderName(c.reader) << "/" << c.edit->name; }

class ListingReaders : public ::testing::TestWithParam<ReaderEdit> {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    doc.m_dTheta = 10;
    doc.m_dPhi = 5;
    doc.m_dWavelength = 0.5;
    doc.m_dPeriod = 2;
    doc.m_dUnitFactor = 1000;  // nanometres
    doc.m_nOrders = 1;
    doc.m_arLayers = {Layer(0.1, {0.25}, {2}), Layer(0.2, {0.4, 0.6}, {1, 0})};
    doc.m_nRealParams = 2;
    doc.m_arParamMin = {0.25, 0.5};
    doc.m_arParamMax = {0.75, 1.5};
    doc.m_nPopulation = 5;
    doc.m_nMaxIterations = 1;
    doc.m_nStrategy = 6;
    runs::ga::SeedRandom(1);
    if (OnGAGrid(GetParam().reader))
      runs::ga::LayoutGA(grid, doc, links);
    else
      listing::LayoutListing(grid, doc, links);
    options.nOpenMemory = std::int64_t(1) << 40;
    gaHooks.nOpenMemory = options.nOpenMemory;
  }

  // The reader at work; true when it read the listing.
  bool Read() {
    switch (GetParam().reader) {
      case Reader::CopyUpdate:
      case Reader::GACopyUpdate:
        return listing::MakeGridCurrent(grid, doc);
      case Reader::Run:
        return sweep::RunListingSweep(doc, grid, results, solver, options, hooks).outcome !=
               sweep::RunOutcome::Refused;
      case Reader::RunGA: {
        runs::ga::ReadBounds(grid, doc);
        runs::ga::CGARun run(doc, grid, ranges, solver, gaHooks);
        return run.Run() != runs::ga::GARunOutcome::Refused;
      }
      case Reader::GATest:
        return runs::ga::GATest(grid, doc);
      case Reader::Increment:
      case Reader::Decrement: {
        const std::string current = grid.GetCellInput(5, 4);
        listing::StepCurrent(grid, doc, GetParam().reader == Reader::Increment ? +1 : -1);
        return grid.GetCellInput(5, 4) != current;
      }
    }
    return false;
  }

  // What the readers may change in the document.
  struct DocValues {
    double theta, phi, lambda, period;
    int orders;
    std::vector<double> thickness, widths, min, max;
    friend bool operator==(const DocValues&, const DocValues&) = default;
  };
  DocValues Values() const {
    DocValues v{doc.m_dTheta, doc.m_dPhi, doc.m_dWavelength, doc.m_dPeriod, doc.m_nOrders, {}, {},
                doc.m_arParamMin, doc.m_arParamMax};
    for (const CGratingLayerStructure& l : doc.m_arLayers) {
      v.thickness.push_back(l.m_dThickness);
      v.widths.insert(v.widths.end(), l.m_arWidth.begin(), l.m_arWidth.end());
    }
    return v;
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  kit::GridModel grid{true};
  listing::RowLinks links;
  CFormResultsListWnd results;
  sweeptest::FakeSolver1D solver;
  sweep::ListingSweepOptions options;
  sweep::RunHooks hooks;
  runs::ga::MeritRanges ranges;
  runs::ga::GARunHooks gaHooks;
};

TEST_P(ListingReaders, RefuseMovedCellsAndReadThemAgainAfterUndo) {
  const ReaderEdit& c = GetParam();
  // The user's own edit first: the first layer 150 nm thick, the sweep from 2.
  ASSERT_TRUE(grid.EditCell(12, 2, "150"));
  if (!OnGAGrid(c.reader)) {
    ASSERT_TRUE(grid.EditCell(5, 4, "2"));
  }
  grid.Recalculate();
  c.edit->apply(grid);
  const DocValues before = Values();
  auto cells = [&] {
    std::vector<std::string> out;
    for (int r = 1; r <= grid.RowCount(); ++r)
      for (int col = 1; col <= grid.ColCount(); ++col) out.push_back(grid.GetCellInput(r, col));
    return out;
  };
  const std::vector<std::string> cellsBefore = cells();

  EXPECT_FALSE(Read());
  if (c.reader == Reader::GATest) {
    EXPECT_TRUE(rec.messages.empty());  // the view tells it
  } else {
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
  }
  EXPECT_TRUE(Values() == before) << "a moved listing reached the document";
  EXPECT_EQ(cells(), cellsBefore);
  EXPECT_TRUE(solver.calls.empty());

  // The refusal kept the history: Undo takes the edit back, and the reader reads the
  // values of before.
  for (int i = 0; i < c.edit->nSteps; ++i) ASSERT_TRUE(grid.Undo()) << "step " << i;
  EXPECT_EQ(grid.GetCellInput(12, 2), "150");
  rec.Clear();
  EXPECT_TRUE(Read()) << rec.LastText();
  switch (c.reader) {
    case Reader::CopyUpdate:
    case Reader::GACopyUpdate:
      EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_dThickness, 0.15);
      EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_arWidth[0], 0.4);
      break;
    case Reader::Run:
      ASSERT_FALSE(solver.calls.empty());
      EXPECT_EQ(results.GetCellText(1, 0), " 2 ");
      break;
    case Reader::RunGA:
      EXPECT_FALSE(solver.calls.empty());
      EXPECT_EQ(doc.m_arParamMin, (std::vector<double>{0.25, 0.5}));
      break;
    case Reader::GATest: {
      const double v = grid.GetCellValue(6, 6);
      EXPECT_TRUE(v >= 0.5 && v < 1.5) << v;
      break;
    }
    case Reader::Increment:
      EXPECT_EQ(grid.GetCellInput(5, 4), "3");
      break;
    case Reader::Decrement:
      EXPECT_EQ(grid.GetCellInput(5, 4), "1");
      break;
  }
}

std::vector<ReaderEdit> Cases() {
  std::vector<ReaderEdit> cases;
  for (Reader r : {Reader::CopyUpdate, Reader::GACopyUpdate, Reader::Run, Reader::RunGA})
    for (const Edit& e : kGratingEdits) cases.push_back({r, &e});
  for (Reader r : {Reader::Run, Reader::Increment, Reader::Decrement})
    for (const Edit& e : kSweepBlockEdits) cases.push_back({r, &e});
  for (Reader r : {Reader::RunGA, Reader::GATest})
    for (const Edit& e : kGABlockEdits) cases.push_back({r, &e});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Listing, ListingReaders, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(ReaderName(info.param.reader)) + "_" + info.param.edit->name;
});

// A listing saved after the edit and opened again is still refused by Copy/Update.
class ListingReopened : public ::testing::TestWithParam<const Edit*> {};

TEST_P(ListingReopened, StaysRefused) {
  sweeptest::SetUpMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_dTheta = 10;
  doc.m_arLayers = {Layer(0.1, {0.25}, {2}), Layer(0.2, {0.4, 0.6}, {1, 0})};
  kit::GridModel grid{true};
  listing::RowLinks links;
  listing::LayoutListing(grid, doc, links);
  GetParam()->apply(grid);
  kit::GridModel reopened{true};
  std::string error;
  ASSERT_TRUE(kit::LoadGridPayload(reopened, kit::SaveGridPayload(grid), &error)) << error;
  kit::RecordingServices rec;
  EXPECT_FALSE(listing::MakeGridCurrent(reopened, doc));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, listing::kStructureMessage);
  EXPECT_DOUBLE_EQ(doc.m_dTheta, 10.0);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[0].m_dThickness, 0.1);
  EXPECT_DOUBLE_EQ(doc.m_arLayers[1].m_dThickness, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Listing, ListingReopened, ::testing::ValuesIn([] {
                           std::vector<const Edit*> edits;
                           for (const Edit& e : kGratingEdits) edits.push_back(&e);
                           return edits;
                         }()),
                         [](const auto& info) { return std::string(info.param->name); });

// Edits away from the cells a reader reads leave it reading.
TEST(ListingReadersInPlace, EditsAwayFromTheReadCells) {
  sweeptest::SetUpMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_arLayers = {Layer(0.1, {0.25}, {2})};
  kit::GridModel grid{true};
  listing::RowLinks links;
  listing::LayoutListing(grid, doc, links);
  kit::RecordingServices rec;
  ASSERT_GE(grid.RowCount(), 20);
  grid.SetCellText(19, 7, "note");
  ASSERT_TRUE(kit::DropCells(grid, kit::CellRange::Cell(19, 7), 20, 8, false));  // a note moved
  grid.InsertCols(9, 2);                                                         // right of the sweep block
  grid.InsertRows(doc.m_nListingRow + 2, 3);                                     // below the listing
  EXPECT_TRUE(listing::MatchesDocument(grid, doc.m_arLayers));
  EXPECT_TRUE(listing::SweepBlockInPlace(grid));
  // A later Populate lays the listing out again where it stands.
  grid.InsertCols(2, 1);
  EXPECT_FALSE(listing::MatchesDocument(grid, doc.m_arLayers));
  listing::LayoutListing(grid, doc, links);
  EXPECT_TRUE(listing::MatchesDocument(grid, doc.m_arLayers));
  EXPECT_TRUE(listing::SweepBlockInPlace(grid));
  EXPECT_TRUE(rec.messages.empty());
}

}  // namespace
