// The grating listing of the "Listing/RUN" and "GA" grids: the grating of a document
// written as a spreadsheet, and read back from it.
//
// Layout (labels in column A, values in column B; rows and columns 1-based):
//   row 1        the title, covering A1:H1
//   rows 2..10   theta, phi, alpha, beta, wavelength and period (display units), the
//                superstrate and substrate names, the order number
//   from row 11  per layer of CNimbrelV50Doc::m_arLayers, in array order, a "LAYER" row
//                and a "Thickness" row (C: the running total thickness), then per block
//                a "Block:", a "Width:" (C: the running sum of the widths) and a
//                "Material:" row.
// So layer k's thickness stands in row 12 + 2k + 3S and the width of its block b in row
// 14 + 2k + 3(S + b), S the number of blocks of the layers before it.
//
// The "Listing/RUN" grid adds its sweep block in columns D..F (WriteSweepBlock): the
// free parameter D5 with its increment E5 and stop F5, the cell buttons, the progress
// bar D11, the "Write Fields" check box F13 and the user's cell list from F16 down.
//
// Everything here works on the grid model and the document alone; the views add the
// dialogs, the redraw and the posting of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/grid/CellRange.h"
#include "kit/grid/CellStyle.h"
#include "materials/presenters/ModelNames.h"

namespace kit {
class GridModel;
}
class CNimbrelV50Doc;
class CGratingLayerStructure;

namespace listing {

// ---- rows and cells -----------------------------------------------------------------
inline constexpr int kRowTheta = 2, kRowPhi = 3, kRowAlpha = 4, kRowBeta = 5;
inline constexpr int kRowWavelength = 6, kRowPeriod = 7;
inline constexpr int kRowSuperstrate = 8, kRowSubstrate = 9, kRowOrders = 10;
inline constexpr int kFirstLayerRow = 11;
inline constexpr int kColLabel = 1, kColValue = 2, kColSum = 3;
// The sweep block.
inline constexpr int kRowSweepValues = 5;       // D5 Current, E5 Increment, F5 Stop
inline constexpr int kColCurrent = 4, kColIncrement = 5, kColStop = 6;
inline constexpr int kRowProgress = 11;         // D11:F11
inline constexpr int kRowFieldsBox = 13;        // F13
inline constexpr int kColFieldsBox = 6;
inline constexpr int kFirstCellListRow = 16;    // F16 and below
inline constexpr int kColCellList = 6;
// Grids hold at least this many rows; writing grows them by kRowGrowth.
inline constexpr int kMinListingRows = 20;
inline constexpr int kRowGrowth = 20;

inline constexpr const char* kTitle = "Grating Definition Listing\n";
inline constexpr const char* kStructureMessage =
    "Error: grating definition modified, reapproximate/repopulate";
inline constexpr const char* kLayerLabel = "LAYER";
inline constexpr const char* kThicknessLabel = "Thickness";
inline constexpr const char* kBlockLabel = "Block:";

// Links of a material row: -3 superstrate, -2 substrate, the 0-based layer and block
// indices on a "Material:" row, -1 elsewhere. One entry per grid row (index = row).
inline constexpr int kLinkNone = -1, kLinkSubstrate = -2, kLinkSuperstrate = -3;
struct RowLinks {
  std::vector<int> layer;
  std::vector<int> block;
  // Sized for rows 0..nRows, every entry -1.
  void Reset(int nRows);
  // Grows (or shrinks) to rows 0..nRows; new entries -1.
  void Resize(int nRows);
  int LayerAt(int row) const;
  int BlockAt(int row) const;
  void Set(int row, int nLayer, int nBlock);
};

// The row counters a listing is written with (the document keeps one pair per grid:
// m_nListingRow / m_nListingRows, m_nGARow / m_nGARows).
struct RowCounters {
  int& nNextRow;  // next free row while the listing is written
  int& nRows;     // row count of the grid
};

// The rows where a listing written from layers puts layer k's thickness and the width
// of its block b.
int ThicknessRow(const std::vector<CGratingLayerStructure>& layers, int k);
int WidthRow(const std::vector<CGratingLayerStructure>& layers, int k, int b);

// ---- cell kinds ----------------------------------------------------------------------
kit::CellStyle LabelStyle(std::uint32_t interior);
kit::CellStyle ColumnALabelStyle();
kit::CellStyle ValueStyle();
kit::CellStyle NameStyle();
kit::CellStyle ButtonStyle(const std::string& caption);

// The update step of a cell button: the document modified, every formula recalculated.
void UpdateStep(kit::GridModel& grid, CNimbrelV50Doc& doc);

// Undo recording and read-only protection off for the life of the object, back as they
// were at its end (the program's own writes of a listing).
class ScopedListingWrite {
 public:
  explicit ScopedListingWrite(kit::GridModel& grid);
  ~ScopedListingWrite();
  ScopedListingWrite(const ScopedListingWrite&) = delete;
  ScopedListingWrite& operator=(const ScopedListingWrite&) = delete;

 private:
  kit::GridModel& m_grid;
  bool m_bUndo;
  bool m_bLock;
};

// ---- writing --------------------------------------------------------------------------
// Steps of a layout, for a grid tab that composes its own: the grid emptied and sized
// (at least kMinListingRows rows and 8 columns, counters.nRows its row count, the links
// reset, counters.nNextRow 1), the title written.
void BeginLayout(kit::GridModel& grid, RowLinks& links, RowCounters counters);
// Rows 2..10 from the document.
void WriteGlobalRows(kit::GridModel& grid, const CNimbrelV50Doc& doc, RowLinks& links);
// The LAYER, Thickness, Block:, Width: and Material: rows from row 11; nNextRow ends
// as the row after the last Material row; the grid grows by 20 rows whenever the next
// free row + 5 reaches the row count.
void WriteLayerRows(kit::GridModel& grid, const CNimbrelV50Doc& doc, RowLinks& links,
                    RowCounters counters);
// The "Listing/RUN" sweep block (columns D..F); nNextRow becomes 1 first.
void WriteSweepBlock(kit::GridModel& grid, RowCounters counters);
// The whole "Listing/RUN" listing, written with undo and protection off.
void LayoutListing(kit::GridModel& grid, CNimbrelV50Doc& doc, RowLinks& links);
// "Update Parms": B2..B7 as values and B8, B9 as names, as the layout writes them.
void UpdateParms(kit::GridModel& grid, const CNimbrelV50Doc& doc);
// The name a material row shows for model type 0: a shape drawn on the canvas whose
// material was never chosen, computed as n = 1, k = 0.
inline constexpr const char* kNoMaterialLabel = ::kNoMaterialLabel;
// Rewrites the name cell of a material row (row 8, 9, or a Material: row linked to
// layer and block) from the document: the material's name (kNoMaterialLabel for model
// type 0).
void WriteMaterialName(kit::GridModel& grid, const CNimbrelV50Doc& doc, int row, int nLayer,
                       int nBlock);

// ---- reading ---------------------------------------------------------------------------
// The readers of a listing read its cells by position (B2..B10, the thickness and width
// rows, D5..F5); rows or columns the user inserted, removed or moved, and blocks of
// cells dragged elsewhere, put other cells there. So each reader first checks that the
// cells it reads still stand where the layout put them, and refuses with
// kStructureMessage otherwise: every label it reads under is in its place, the number
// cells of column B beside them too, and the grid model has seen no line of those
// cells move and no dragged block cover them since the layout (kit::GridModel::
// InLayoutPlace, which the layout marks). An undo of the edit makes them readable again.
//
// The labels of rows 2..10 in column A as the layout writes them, the name cells B8 and
// B9 beside them, and A2:B10 in place.
bool GlobalRowsInPlace(const kit::GridModel& grid);
// The global rows in place, and the grating rows too: for every layer of the document
// its "LAYER" and "Thickness" labels and per block its "Block:", "Width:" and
// "Material:" labels in column A on the rows ThicknessRow and WidthRow give, the layer
// and block numbers in column B of the LAYER and Block: rows, A11:B(last Material row)
// in place, and no further "LAYER" or "Block:" cell in column A (row 11 to the
// next-to-last row).
bool MatchesDocument(const kit::GridModel& grid, const std::vector<CGratingLayerStructure>& layers);
// The "Listing/RUN" sweep block where the sweep reads it: "Current", "Increment" and
// "Stop" over D5..F5 and "Cell List" over F16, with D4:F5, the progress cell D11 and
// F15 in place.
bool SweepBlockInPlace(const kit::GridModel& grid);
// The blocks of cells the readers read by position, as the layout puts them for the
// document's layers (kit::GridModel::SetReadCells), the ones the checks above take in
// place: A2:B10 and the grating rows A11:B(last Material row) (GratingReadCells), and
// with them the sweep block's D4:F5, D11 and F15 (ListingReadCells).
std::vector<kit::CellRange> GratingReadCells(const std::vector<CGratingLayerStructure>& layers);
std::vector<kit::CellRange> ListingReadCells(const std::vector<CGratingLayerStructure>& layers);
// The "Write Fields" check box where it is now (F13 after a layout); nothing when the
// grid has none.
std::optional<kit::CellPos> FindFieldsBox(const kit::GridModel& grid);

// "Make grid current": B2..B7 and B10 into the document, each through its field's rule
// (the Parameters tab's for the angles, wavelength and period, the Run tab's ORDERS
// rule for B10: a refused value is reported under the rule's caption, and its
// replacement goes into the document and the cell, as an undo step of its own that
// keeps the history before it); then, when the listing matches the
// document, every layer's thickness and its blocks' widths. A mismatch of the layer
// rows shows the structure message (the global values stay written); global rows out
// of place show it before anything is written; a document without layers stops
// silently. Returns true when the layers were read.
bool MakeGridCurrent(kit::GridModel& grid, CNimbrelV50Doc& doc);

// A number a listing cell holds, truncated to an int (limited to the int range; not a
// number: 0).
int TruncToInt(double v);

// ---- cell buttons ------------------------------------------------------------------------
enum ButtonAction : unsigned {
  kActUpdate = 1u << 0,
  kActAbort = 1u << 1,
  kActDecrement = 1u << 2,
  kActIncrement = 1u << 3,
  kActRun = 1u << 4,
  kActPopulate = 1u << 5,
  kActCopyUpdate = 1u << 6,
  kActUpdateParms = 1u << 7,
  kActWriteFields = 1u << 8,
};
// The actions of a button's caption, each found as a substring ("RUN" only as the whole
// caption); they act in the order of the bits.
unsigned ButtonActions(std::string_view caption);
// "Increment" (sign +1) or "Decrement" (-1): D5 = D5 + sign * E5, written "%.15g" as
// one undo step (the grid's history stays), then the update step. A sweep block out of
// place (SweepBlockInPlace) is refused with kStructureMessage and nothing is written.
bool StepCurrent(kit::GridModel& grid, CNimbrelV50Doc& doc, int sign);
// The text written into D5 for a free-parameter value.
std::string CurrentText(double v);

// ---- the cell list --------------------------------------------------------------------------
struct CellListEntry {
  int row = 0;
  int col = 0;
  std::string name;  // the text as converted (leading blanks dropped, upper case)
  friend bool operator==(const CellListEntry&, const CellListEntry&) = default;
};
// One cell-list text: its column is the alphabet position of the first letter A..Z that
// occurs in it (so only A..Z), its row the number after its first character; kept when
// it has a letter and a row above 0.
std::optional<CellListEntry> ParseCellListText(std::string_view text);
// The entries of F16 down to the last row, in row order.
std::vector<CellListEntry> ReadCellList(const kit::GridModel& grid);

// ---- the thickness formula ---------------------------------------------------------------------
// The characters a formula may begin with.
inline constexpr const char* kFormulaStart = "=-.0123456789";
// The text to write (blanks around it removed), or nothing when it is empty or begins
// with another character.
std::optional<std::string> ThicknessFormulaText(std::string_view formula);
// Why a non-empty text was not taken (ThicknessFormulaText gave nothing); the text is
// shown without its surrounding blanks.
std::string ThicknessFormulaRefusal(std::string_view formula);
// Writes text into column B of the Thickness rows (from row 12 to the next-to-last row)
// of the selected layers: selection[k] >= 0 selects layer k + 1. Returns the count
// written.
int WriteThicknessFormula(kit::GridModel& grid, const std::vector<int>& selection,
                          const std::string& text);

}  // namespace listing
