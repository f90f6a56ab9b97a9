#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridText.h"
#include "OutOfPlace.h"

namespace kit {
namespace {

// A listing-like grid with every kind of thing the payload carries.
void Build(GridModel& g) {
  g.SetRowCount(24);
  g.SetColCount(11);
  const CellStyle label = CellStyle()
                              .SetControl(CellControl::Static)
                              .SetReadOnly(true)
                              .SetBold(true)
                              .SetBorderColor(Rgb(80, 80, 80))
                              .SetInterior(Rgb(150, 200, 150));
  g.SetCell(1, 1, "Grating Definition Listing\n",
            CellStyle(label).SetFontFace("Times New Roman").SetFontSize(10));
  g.SetCoveredCells(CellRange::Cells(1, 1, 1, 8));
  g.SetCoveredCells(CellRange::Cells(11, 4, 11, 6));
  g.SetCell(2, 1, "Theta:", label);
  g.SetCellText(2, 2, "10.000000");
  g.SetCellText(5, 4, "0.");
  g.SetCellText(12, 2, "=D5+1");
  g.SetCellText(12, 3, "=B12");
  g.SetCell(9, 4, "RUN", CellStyle().SetControl(CellControl::PushButton).SetCaption("RUN"));
  g.SetCell(13, 6, "0", CellStyle().SetControl(CellControl::CheckBox3D).SetCaption("Write Fields"));
  g.SetCell(11, 4, "0",
            CellStyle().SetControl(CellControl::ProgressBar).SetProgressRange(0, 100).SetCaption("%ld %%"));
  g.SetCellText(20, 11, std::string(300, 'L'));
  g.SetRowHeight(1, 25);
  for (int c = 1; c <= 11; ++c) g.SetColWidth(c, 80);
  g.SetRowStyle(3, CellStyle().SetItalic(true));
  g.SetColStyle(5, CellStyle().SetHorzAlign(HAlign::Right));
  g.SetTableStyle(CellStyle().SetVertAlign(VAlign::Top).SetWrapText(true));
  g.SetStyleMap({{"Standard", CellStyle().SetFontFace("Arial")}, {"Row Header", CellStyle().SetBold(true)}});
  GridParams p;
  p.selectionMode = 63;
  p.formulaDisplay = 2;
  p.constraintCheck = true;
  g.SetParams(p);
  GridProperties props;
  props.headerCenter = "Listing";
  props.landscape = true;
  props.extra["pageBreaks"] = "3;9";
  g.SetProperties(props);
  if (FormulaEngine* e = g.Formulas()) {
    e->DefineName("thick", CellRange::Cell(12, 2));
    e->DefineName("free", CellRange::Cells(5, 4, 5, 6));
  }
  g.Recalculate();
}

void ExpectSameGrid(const GridModel& a, const GridModel& b) {
  ASSERT_EQ(a.RowCount(), b.RowCount());
  ASSERT_EQ(a.ColCount(), b.ColCount());
  for (int r = 0; r <= a.RowCount(); ++r) {
    EXPECT_EQ(a.RowHeight(r), b.RowHeight(r));
    EXPECT_EQ(a.GetRowStyle(r), b.GetRowStyle(r));
    for (int c = 0; c <= a.ColCount(); ++c) {
      EXPECT_EQ(a.GetCellInput(r, c), b.GetCellInput(r, c)) << r << "," << c;
      EXPECT_EQ(a.GetCellText(r, c), b.GetCellText(r, c)) << r << "," << c;
      EXPECT_EQ(a.GetCellStyle(r, c), b.GetCellStyle(r, c)) << r << "," << c;
      EXPECT_EQ(a.EffectiveStyle(r, c), b.EffectiveStyle(r, c)) << r << "," << c;
    }
  }
  for (int c = 0; c <= a.ColCount(); ++c) {
    EXPECT_EQ(a.ColWidth(c), b.ColWidth(c));
    EXPECT_EQ(a.GetColStyle(c), b.GetColStyle(c));
  }
  EXPECT_EQ(a.GetTableStyle(), b.GetTableStyle());
  EXPECT_EQ(a.StyleMap(), b.StyleMap());
  EXPECT_EQ(a.Covers(), b.Covers());
  EXPECT_EQ(a.Params(), b.Params());
  EXPECT_EQ(a.Properties(), b.Properties());
  if (a.Formulas() && b.Formulas()) {
    EXPECT_EQ(a.Formulas()->NamedRangeList(), b.Formulas()->NamedRangeList());
  }
}

TEST(GridPayload, RoundTripReadsBackWhatWasWritten) {
  for (bool evaluate : {true, false}) {
    GridModel g(evaluate);
    Build(g);
    const std::string bytes = SaveGridPayload(g);
    GridModel back(evaluate);
    std::string error;
    ASSERT_TRUE(LoadGridPayload(back, bytes, &error)) << error;
    ExpectSameGrid(g, back);
    EXPECT_EQ(SaveGridPayload(back), bytes);
  }
  GridModel g(true);
  Build(g);
  GridModel back(true);
  ASSERT_TRUE(LoadGridPayload(back, SaveGridPayload(g)));
  EXPECT_TRUE(back.IsFormulaCell(12, 2));
  EXPECT_EQ(back.GetCellText(12, 3), "1");  // formulas are evaluated after loading
  EXPECT_EQ(back.GetCellText(1, 1), "Grating Definition Listing\n");
}

TEST(GridPayload, EmptyGridRoundTrips) {
  GridModel g, back;
  back.SetRowCount(5);
  back.SetCellText(3, 0, "old");
  ASSERT_TRUE(LoadGridPayload(back, SaveGridPayload(g)));
  ExpectSameGrid(g, back);
  EXPECT_FALSE(back.CanUndo());
}

TEST(GridPayload, EveryTruncationIsRefusedAndLeavesTheGridAlone) {
  GridModel g(true);
  Build(g);
  const std::string bytes = SaveGridPayload(g);
  GridModel target(true);
  target.SetRowCount(2);
  target.SetColCount(2);
  target.SetCellText(1, 1, "untouched");
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    ASSERT_FALSE(LoadGridPayload(target, std::string_view(bytes).substr(0, n), &error)) << n;
    ASSERT_FALSE(error.empty());
  }
  EXPECT_EQ(target.GetCellText(1, 1), "untouched");
  EXPECT_EQ(target.RowCount(), 2);
  std::string error;
  EXPECT_FALSE(LoadGridPayload(target, bytes + "x", &error));
  EXPECT_EQ(error, "the grid data has trailing bytes");
}

std::string Varint(std::uint64_t v) {
  std::string s;
  while (v >= 0x80) s += static_cast<char>((v & 0x7F) | 0x80), v >>= 7;
  s += static_cast<char>(v);
  return s;
}

// The cells of Build's grid that are out of place.
std::string Misplaced(const GridModel& g) { return OutOfPlace(g, 24, 11); }

// Where the cells stand since the layout goes into the payload only when something
// moved: a listing saved after a column was inserted right of its labels, or a block
// dragged onto its values, is still out of place when the file is opened again, and the
// block dragged back after the file was opened stands in place; one that nothing moved
// is written as version 1, as before.
TEST(GridPayload, MovedCellsStayMovedAcrossSaveAndLoad) {
  GridModel g(true);
  Build(g);
  g.MarkLayout();
  EXPECT_EQ(GridPayloadVersionOf(g), 1u);
  EXPECT_EQ(SaveGridPayload(g)[6], '\1');
  g.InsertCols(2, 1);
  g.SetCellText(20, 8, "5");
  ASSERT_TRUE(DropCells(g, CellRange::Cell(20, 8), 12, 3, false));  // onto the old B12
  ASSERT_TRUE(DropCells(g, CellRange::Cell(5, 5), 22, 9, false));    // the old D5 to H22
  EXPECT_EQ(GridPayloadVersionOf(g), kGridPayloadVersion);
  const std::string bytes = SaveGridPayload(g);
  EXPECT_EQ(bytes[6], static_cast<char>(kGridPayloadVersion));
  GridModel back(true);
  std::string error;
  ASSERT_TRUE(LoadGridPayload(back, bytes, &error)) << error;
  ExpectSameGrid(g, back);
  EXPECT_EQ(SaveGridPayload(back), bytes);
  EXPECT_EQ(Misplaced(back), Misplaced(g));
  EXPECT_TRUE(back.InLayoutPlace(CellRange::Cells(1, 1, 24, 1)));
  EXPECT_FALSE(back.InLayoutPlace(CellRange::Cell(2, 2)));
  EXPECT_FALSE(back.InLayoutPlace(CellRange::Cell(2, 3)));
  // Undo is gone with the file; the lines and the block go back by hand.
  back.RemoveCols(2, 2);
  EXPECT_EQ(Misplaced(back), "D5 B12 G20 H22");
  ASSERT_TRUE(DropCells(back, CellRange::Cell(22, 8), 5, 4, false));
  EXPECT_EQ(Misplaced(back), "B12 G20 H22");
  back.MarkLayout();
  EXPECT_TRUE(back.InLayoutPlace(CellRange::Cells(1, 1, 24, 11)));
  EXPECT_EQ(GridPayloadVersionOf(back), 1u);

  // Every truncation of the places is refused.
  for (size_t n = bytes.size() - 12; n < bytes.size(); ++n)
    EXPECT_FALSE(LoadGridPayload(back, std::string_view(bytes).substr(0, n))) << n;
  // Damaged places are refused with the grid left as it was, or read as places that
  // hold: written again they read back the same, every cell answers as in that copy,
  // and a new layout puts every cell in place.
  GridModel other(true);
  other.SetRowCount(3);
  other.SetColCount(2);
  other.SetCellText(1, 1, "untouched");
  const std::string untouched = SaveGridPayload(other);
  std::uint32_t s = 777;
  int refused = 0, read = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::string b = bytes;
    s = s * 214013u + 2531011u;
    const size_t at = bytes.size() - 1 - (s >> 8) % 40;
    s = s * 214013u + 2531011u;
    b[at] = static_cast<char>(s >> 16);
    GridModel target(true);
    ASSERT_TRUE(LoadGridPayload(target, untouched));
    if (!LoadGridPayload(target, b, &error)) {
      ++refused;
      ASSERT_FALSE(error.empty());
      ASSERT_EQ(SaveGridPayload(target), untouched) << trial;
      continue;
    }
    ++read;
    const std::string again = SaveGridPayload(target);
    GridModel copy(true);
    ASSERT_TRUE(LoadGridPayload(copy, again, &error)) << trial << ": " << error;
    ASSERT_EQ(SaveGridPayload(copy), again) << trial;
    ASSERT_EQ(OutOfPlace(copy, copy.RowCount(), copy.ColCount()),
              OutOfPlace(target, target.RowCount(), target.ColCount()))
        << trial;
    target.MarkLayout();
    ASSERT_TRUE(target.InLayoutPlace(CellRange::Cells(0, 0, target.RowCount(), target.ColCount()))) << trial;
    ASSERT_EQ(GridPayloadVersionOf(target), 1u) << trial;
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(read, 100);
}

// Build's grid as a version-2 payload (as written before the origins were kept) with one
// dragged block, rows top..bottom and columns left..right.
std::string VersionTwoWithBlock(int top, int left, int bottom, int right) {
  GridModel g(true);
  Build(g);
  g.MarkLayout();
  g.InsertCols(12, 1);  // a line away from its mark; no origins: written as version 2
  std::string bytes = SaveGridPayload(g);
  EXPECT_EQ(bytes[6], '\2');
  EXPECT_EQ(bytes.back(), '\0');  // no blocks
  bytes.pop_back();
  return bytes + Varint(1) + Varint(1) + Varint(top) + Varint(bottom) + Varint(1) + Varint(left) + Varint(right);
}

// A version-2 payload (written before the origins were kept) reads with its dragged
// blocks out of place until the next layout, and is written again as it came.
TEST(GridPayload, VersionTwoBlocksStayOutOfPlace) {
  GridModel back(true);
  std::string error;
  ASSERT_TRUE(LoadGridPayload(back, VersionTwoWithBlock(12, 2, 12, 3), &error)) << error;
  EXPECT_EQ(Misplaced(back), "B12 C12");
  ASSERT_TRUE(DropCells(back, CellRange::Cell(12, 2), 12, 5, false));
  ASSERT_TRUE(DropCells(back, CellRange::Cell(12, 5), 12, 2, false));
  EXPECT_EQ(Misplaced(back), "B12 C12 E12");
  GridModel again(true);
  ASSERT_TRUE(LoadGridPayload(again, SaveGridPayload(back), &error)) << error;
  EXPECT_EQ(Misplaced(again), "B12 C12 E12");
  again.MarkLayout();
  EXPECT_EQ(Misplaced(again), "");
}

// The readers' cells decide: a grid whose readers' cells are in place is written as
// version 1 whatever else moved, the same bytes as the grid laid out as it now stands.
TEST(GridPayload, OnlyTheReadersCellsKeepThePlaces) {
  GridModel g(true);
  Build(g);
  g.MarkLayout();
  g.SetReadCells({CellRange::Cells(2, 1, 12, 2), CellRange::Cells(5, 4, 5, 6)});
  g.SetCellText(21, 9, "note");
  ASSERT_TRUE(DropCells(g, CellRange::Cell(21, 9), 23, 8, false));  // a note moved about
  g.InsertRows(14, 2);
  g.RemoveCols(11, 11);
  EXPECT_EQ(GridPayloadVersionOf(g), 1u);
  GridModel laidOut(true);
  ASSERT_TRUE(LoadGridPayload(laidOut, SaveGridPayload(g)));
  laidOut.MarkLayout();
  EXPECT_EQ(SaveGridPayload(g), SaveGridPayload(laidOut));
  ASSERT_TRUE(DropCells(g, CellRange::Cell(12, 2), 12, 8, false));  // B12 away: read
  EXPECT_EQ(GridPayloadVersionOf(g), kGridPayloadVersion);
  ASSERT_TRUE(DropCells(g, CellRange::Cell(12, 8), 12, 2, false));  // and back
  EXPECT_EQ(GridPayloadVersionOf(g), 1u);
  ASSERT_TRUE(DropCells(g, CellRange::Cell(23, 8), 12, 9, false));  // the note beside B12
  EXPECT_EQ(GridPayloadVersionOf(g), 1u);
  g.InsertRows(3, 1);  // no read cell holds dragged content: the origins are left out
  EXPECT_EQ(GridPayloadVersionOf(g), 2u);
  ASSERT_TRUE(DropCells(g, CellRange::Cell(13, 2), 13, 8, false));  // B12 away
  EXPECT_EQ(GridPayloadVersionOf(g), kGridPayloadVersion);
  // A grid loaded with places keeps them until it is told what its readers read.
  GridModel back(true);
  ASSERT_TRUE(LoadGridPayload(back, SaveGridPayload(g)));
  back.RemoveRows(3, 3);
  EXPECT_EQ(GridPayloadVersionOf(back), kGridPayloadVersion);
  back.SetReadCells({CellRange::Cells(2, 1, 11, 2)});
  EXPECT_EQ(GridPayloadVersionOf(back), 1u);
}

// The version written for a grid whose readers read A2:B12 and D5:F5: 1 where those
// cells stand in place; 3 only where one of them holds content a drag brought or took
// away; else 2, which builds that know no cell origins read. Content the user typed,
// pasted, cleared or copied into a cell is its own. The payload read again finds the
// readers' cells as the grid had them, and is written in the same version.
struct VersionCase {
  const char* name;
  void (*edit)(GridModel&);
  unsigned version;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class PayloadVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PayloadVersion, IsTheOldestThatKeepsWhereTheReadCellsStand) {
  const VersionCase& c = GetParam();
  const std::vector<CellRange> read = {CellRange::Cells(2, 1, 12, 2), CellRange::Cells(5, 4, 5, 6)};
  GridModel g(true);
  Build(g);
  g.SetCellText(21, 9, "note");
  g.MarkLayout();
  g.SetReadCells(read);
  c.edit(g);
  EXPECT_EQ(GridPayloadVersionOf(g), c.version);
  const std::string bytes = SaveGridPayload(g);
  EXPECT_EQ(bytes[6], static_cast<char>(c.version));
  GridModel back(true);
  std::string error;
  ASSERT_TRUE(LoadGridPayload(back, bytes, &error)) << error;
  back.SetReadCells(read);
  for (const CellRange& block : read) EXPECT_EQ(OutOfPlace(back, block), OutOfPlace(g, block));
  EXPECT_EQ(GridPayloadVersionOf(back), c.version);
}

void Drag(GridModel& g, int row, int col, int toRow, int toCol) {
  ASSERT_TRUE(DropCells(g, CellRange::Cell(row, col), toRow, toCol, false));
}

INSTANTIATE_TEST_SUITE_P(
    Grid, PayloadVersion,
    ::testing::Values(
        VersionCase{"NoteDraggedFar", [](GridModel& g) { Drag(g, 21, 9, 23, 8); }, 1u},
        VersionCase{"NoteDraggedFarThenRowInsertedAmongTheReadRows",
                    [](GridModel& g) { Drag(g, 21, 9, 23, 8), g.InsertRows(4, 1); }, 2u},
        VersionCase{"ReadCellDraggedOutAndBackThenRowInserted",
                    [](GridModel& g) { Drag(g, 12, 2, 12, 8), Drag(g, 12, 8, 12, 2), g.InsertRows(4, 1); }, 2u},
        VersionCase{"ReadCellDraggedOutAndBackThenColumnInserted",
                    [](GridModel& g) { Drag(g, 5, 5, 20, 8), Drag(g, 20, 8, 5, 5), g.InsertCols(2, 1); }, 2u},
        VersionCase{"ReadCellDraggedAway", [](GridModel& g) { Drag(g, 12, 2, 12, 8); }, 3u},
        VersionCase{"NoteDroppedOntoAReadCell", [](GridModel& g) { Drag(g, 21, 9, 5, 5); }, 3u},
        VersionCase{"ReadCellDraggedAwayThenRowInserted",
                    [](GridModel& g) { Drag(g, 12, 2, 12, 8), g.InsertRows(4, 1); }, 3u},
        VersionCase{"TypedIntoTheEmptiedReadCell",
                    [](GridModel& g) { Drag(g, 12, 2, 12, 8), g.EditCell(12, 2, "0.3"); }, 1u},
        VersionCase{"TypedIntoTheEmptiedReadCellThenRowInserted",
                    [](GridModel& g) { Drag(g, 12, 2, 12, 8), g.EditCell(12, 2, "0.3"), g.InsertRows(4, 1); }, 2u},
        VersionCase{"TypingUndone",
                    [](GridModel& g) {
                      Drag(g, 12, 2, 12, 8);
                      g.EditCell(12, 2, "0.3");
                      ASSERT_TRUE(g.Undo());
                    },
                    3u},
        VersionCase{"PastedIntoTheEmptiedReadCell",
                    [](GridModel& g) { Drag(g, 5, 4, 20, 8), PasteGridText(g, "0.5", 5, 4, true); }, 1u},
        VersionCase{"ClearedWhereTheNoteWasDropped",
                    [](GridModel& g) { Drag(g, 21, 9, 5, 5), g.ClearRange(CellRange::Cell(5, 5)); }, 1u},
        VersionCase{"CopiedBackOntoTheEmptiedReadCell",
                    [](GridModel& g) {
                      Drag(g, 12, 2, 12, 8);
                      ASSERT_TRUE(DropCells(g, CellRange::Cell(12, 8), 12, 2, true));
                    },
                    1u}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Cells of a block a version-2 payload noted (B12:D13) that the user types into, pastes
// into or clears hold their own content; the rest of the block stays out of place, also
// in the payload written again, and Undo brings the whole block back.
struct TypedCase {
  const char* name;
  void (*edit)(GridModel&);
  const char* misplaced;
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class VersionTwoBlockTypedInto : public ::testing::TestWithParam<TypedCase> {};

TEST_P(VersionTwoBlockTypedInto, LeavesTheRestOutOfPlace) {
  const TypedCase& c = GetParam();
  GridModel back(true);
  std::string error;
  ASSERT_TRUE(LoadGridPayload(back, VersionTwoWithBlock(12, 2, 13, 4), &error)) << error;
  const std::string block = "B12 C12 D12 B13 C13 D13";
  ASSERT_EQ(Misplaced(back), block);
  c.edit(back);
  EXPECT_EQ(Misplaced(back), c.misplaced);
  GridModel again(true);
  ASSERT_TRUE(LoadGridPayload(again, SaveGridPayload(back), &error)) << error;
  EXPECT_EQ(Misplaced(again), c.misplaced);
  while (back.CanUndo()) ASSERT_TRUE(back.Undo());
  EXPECT_EQ(Misplaced(back), block);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, VersionTwoBlockTypedInto,
    ::testing::Values(
        TypedCase{"TypedIntoACorner", [](GridModel& g) { g.EditCell(12, 2, "1"); }, "C12 D12 B13 C13 D13"},
        TypedCase{"TypedInTheMiddle", [](GridModel& g) { g.EditCell(13, 3, "1"); }, "B12 C12 D12 B13 D13"},
        TypedCase{"TypedTwice",
                  [](GridModel& g) { g.EditCell(12, 3, "1"), g.EditCell(13, 3, "2"); }, "B12 D12 B13 D13"},
        TypedCase{"PastedOverTheLowerRow", [](GridModel& g) { PasteGridText(g, "a\tb\tc\td", 13, 1, true); },
                  "B12 C12 D12"},
        TypedCase{"ClearedAcrossItsEdge", [](GridModel& g) { g.ClearRange(CellRange::Cells(10, 3, 15, 8)); },
                  "B12 B13"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(GridPayload, CorruptedBytesNeverCrash) {
  GridModel g(true);
  Build(g);
  const std::string bytes = SaveGridPayload(g);
  std::uint32_t s = 12345;
  int loaded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string b = bytes;
    for (int k = 0; k < 1 + trial % 4; ++k) {
      s = s * 214013u + 2531011u;
      const size_t at = 6 + (s >> 8) % (b.size() - 6);
      s = s * 214013u + 2531011u;
      b[at] = static_cast<char>(s >> 16);
    }
    GridModel target(true);
    if (LoadGridPayload(target, b)) ++loaded;  // a changed text may still be a valid grid
  }
  SUCCEED() << loaded << " corrupted payloads were still valid";
}


TEST(GridPayload, HostileCountsAreRefusedBeforeAllocating) {
  // Header, parameters and no properties, styles or style map, table style 0.
  std::string head = std::string("NMGRID") + Varint(1);
  for (int v : {4, 4, 1, 1, 254, 0, 4, 2, 0}) head += Varint(static_cast<std::uint64_t>(v));
  head += Varint(0) + Varint(0) + Varint(0) + Varint(0);
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"NOGRID", "the data is not a grid"},
      {std::string("NMGRID") + Varint(99), "the grid data has an unknown version"},
      {head + Varint(kGridMaxCols + 1), "the grid data holds an invalid column count"},
      {head + Varint(kGridMaxCols), "the grid data ends early"},
      {head + Varint(0) + Varint(0) + Varint(0) + Varint(kGridMaxRows), "the grid data ends early"},
      {head + Varint(0) + Varint(0) + Varint(0) + Varint(1ull << 40), "the grid data holds an invalid row count"},
      {head + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(5),
       "the grid data holds an invalid cell count"},
      {head + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(0) + Varint(1) +
           Varint(2000000000ull << 1),
       "the grid data ends early"},
      {std::string("NMGRID") + std::string(11, '\xff'), "a number in the grid data is malformed"},
  };
  for (const auto& c : cases) {
    GridModel g(true);
    std::string error;
    EXPECT_FALSE(LoadGridPayload(g, c.bytes, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Each property is read against its own type's range: a value outside it keeps the
// default instead of being converted (which was undefined for a negative colour or a
// margin beyond the int range).
TEST(GridPayload, PropertiesOutsideTheirTypesKeepTheDefaults) {
  const GridProperties defaults;
  const struct {
    const char* key;
    const char* text;
    std::uint32_t color;
    int margin;
  } cases[] = {
      {"gridLineColor", "-1", defaults.gridLineColor, defaults.marginLeft},
      {"gridLineColor", "4294967296", defaults.gridLineColor, defaults.marginLeft},
      {"gridLineColor", "4294967295", 0xFFFFFFFFu, defaults.marginLeft},
      {"gridLineColor", "255", 255u, defaults.marginLeft},
      {"gridLineColor", "nan", defaults.gridLineColor, defaults.marginLeft},
      {"marginLeft", "2147483648", defaults.gridLineColor, defaults.marginLeft},
      {"marginLeft", "4294967295", defaults.gridLineColor, defaults.marginLeft},
      {"marginLeft", "-2147483649", defaults.gridLineColor, defaults.marginLeft},
      {"marginLeft", "-2147483648", defaults.gridLineColor, INT32_MIN},
      {"marginLeft", "2147483647", defaults.gridLineColor, INT32_MAX},
      {"marginLeft", "1e300", defaults.gridLineColor, defaults.marginLeft},
      {"marginLeft", "12.5", defaults.gridLineColor, defaults.marginLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    // An empty grid whose one property holds the text.
    std::string bytes = std::string("NMGRID") + Varint(1);
    for (int v : {4, 4, 1, 1, 254, 0, 4, 2, 0}) bytes += Varint(static_cast<std::uint64_t>(v));
    bytes += Varint(1) + Varint(std::strlen(c.key)) + c.key + Varint(std::strlen(c.text)) + c.text;
    for (int i = 0; i < 12; ++i) bytes += Varint(0);
    GridModel g(true);
    std::string error;
    ASSERT_TRUE(LoadGridPayload(g, bytes, &error)) << error;
    EXPECT_EQ(g.Properties().gridLineColor, c.color);
    EXPECT_EQ(g.Properties().marginLeft, c.margin);
    EXPECT_EQ(GridProperties::FromMap({{c.key, c.text}}).gridLineColor, c.color);
  }
}

}  // namespace
}  // namespace kit
