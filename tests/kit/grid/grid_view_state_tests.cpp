/*
 * Checks that a window's view state (current cell, selection, frozen rows and columns, zoom)
 * adjusts itself when the grid under it changes, and stays separate from other windows and from
 * the stored grid. A table of structural changes is run, each on a fresh 9 x 6 grid with a view
 * attached; the change is made on the grid alone, and the view and its observer are then examined.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridViewState.h"

namespace kit {
namespace {

// Counts the view-state changes an observer hears.
struct Changes : GridObserver {
  std::uint32_t seen = 0;
  // Collects the bits of all notifications, since one change may send several.
  void OnViewChanged(std::uint32_t changes) override { seen |= changes; }
};

struct StructureCase {
  const char* name;
  std::function<void(GridModel&)> change;
  std::optional<CellPos> current;  // where the current cell (5, 4) ends
  int frozenRows, frozenCols;      // from 6 and 5
};

// The state of a window follows the grid it shows, whoever changes the grid: the
// user's commands, undo and redo, or a loaded payload.
TEST(GridViewState, FollowsTheGridsStructure) {
  // An insertion takes a position and a count, a removal the first and last index. RemoveRows(4,
  // 9) leaves three of nine rows, so the current row and the frozen rows both end at 3;
  // RemoveCols(4, 4) leaves five columns, and the current cell stays in column 4.
  const StructureCase cases[] = {
      {"rows inserted above", [](GridModel& g) { g.InsertRows(2, 3); }, CellPos{8, 4}, 6, 5},
      {"rows inserted below", [](GridModel& g) { g.InsertRows(6, 3); }, CellPos{5, 4}, 6, 5},
      {"rows removed above", [](GridModel& g) { g.RemoveRows(1, 2); }, CellPos{3, 4}, 6, 5},
      {"its row removed", [](GridModel& g) { g.RemoveRows(4, 9); }, CellPos{3, 4}, 3, 5},
      {"columns inserted", [](GridModel& g) { g.InsertCols(1, 2); }, CellPos{5, 6}, 6, 5},
      {"its column removed", [](GridModel& g) { g.RemoveCols(4, 4); }, CellPos{5, 4}, 6, 5},
      {"every column removed", [](GridModel& g) { g.SetColCount(0); }, std::nullopt, 6, 0},
      {"undo of an insertion",
       [](GridModel& g) {
         g.InsertRows(1, 2);
         g.Undo();
       },
       CellPos{5, 4}, 6, 5},
      {"a loaded payload",
       [](GridModel& g) {
         GridModel small;
         small.SetRowCount(2);
         small.SetColCount(2);
         // A failed ASSERT leaves just this lambda; the checks in the loop below still run.
         ASSERT_TRUE(LoadGridPayload(g, SaveGridPayload(small)));
       },
       std::nullopt, 2, 2},
  };
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridModel g;
    g.SetRowCount(9);
    g.SetColCount(6);
    // The grid is sized first because SetCurrentCell throws for a cell outside it.
    GridViewState v(g);
    v.SetCurrentCell(CellPos{5, 4});
    v.SetSelection({CellRange::Cells(2, 2, 3, 3)});
    v.SetFrozenRows(6);
    v.SetFrozenCols(5);
    Changes heard;
    // Registered after the setup, so that only the change under test is heard.
    v.AddObserver(&heard);
    c.change(g);
    EXPECT_EQ(v.CurrentCell(), c.current);
    // The selection is dropped even where its cells did not move, as with rows inserted below it.
    EXPECT_TRUE(v.Selection().empty());
    EXPECT_EQ(v.FrozenRows(), c.frozenRows);
    EXPECT_EQ(v.FrozenCols(), c.frozenCols);
    EXPECT_TRUE(heard.seen & kChangeSelection);
    // The observer is declared after the view and destroyed before it, so it must be unregistered
    // first.
    v.RemoveObserver(&heard);
  }
}

TEST(GridViewState, EachWindowKeepsItsOwnAndTheGridStoresNone) {
  GridModel g;
  g.SetRowCount(4);
  g.SetColCount(4);
  GridViewState a(g), b(g);
  a.SetZoom(150);
  a.SetCurrentCell(CellPos{2, 2});
  b.SetFrozenRows(1);
  EXPECT_EQ(b.Zoom(), 100);
  EXPECT_FALSE(b.CurrentCell());
  EXPECT_EQ(a.FrozenRows(), 0);
  // Row 5 is outside the four rows; the call throws and the zoom set earlier is unaffected.
  EXPECT_THROW(a.SetCurrentCell(CellPos{5, 1}), std::out_of_range);
  EXPECT_EQ(a.Zoom(), 150);
  a.SetZoom(5000);
  EXPECT_EQ(a.Zoom(), 1000);
  // The stored grid is the same whatever a window shows.
  GridModel plain;
  plain.SetRowCount(4);
  plain.SetColCount(4);
  EXPECT_EQ(SaveGridPayload(g), SaveGridPayload(plain));
}

}  // namespace
}  // namespace kit
