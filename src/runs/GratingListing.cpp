/*
 * Writes a grating document into a spreadsheet grid as labelled rows and reads the edited cells
 * back into the document. LayoutListing builds the sheet and ends by marking the layout; the
 * readers first compare labels and places with it, because rows are found by arithmetic and a
 * moved row would give its value to the wrong member. ThicknessRow and WidthRow hold that
 * arithmetic, and the row steps of the writer and of MakeGridCurrent have to agree with them.
 * Thicknesses, wavelength and period are converted by the document's unit factor in both
 * directions, while block widths pass unscaled.
 */
#include "runs/GratingListing.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/sweep/RunFields.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/ParameterFields.h"

namespace listing {

namespace {

// Indexed by row - kRowTheta, so the order here is the order of the rows, and the span from
// kRowTheta to kRowOrders must stay at nine rows. The same texts are written by the layout and
// compared by GlobalRowsInPlace.
constexpr const char* kGlobalLabels[] = {"Theta:",  "Phi:",         "Alpha:",     "Beta:",  "wavelength:",
                                         "Period:", "Superstrate:", "Substrate:", "Orders:"};
constexpr const char* kWidthLabel = "Width:";
constexpr const char* kMaterialLabel = "Material:";
constexpr const char* kCellListLabel = "Cell List";
constexpr const char* kSweepLabels[] = {"Current", "Increment", "Stop"};
// FindFieldsBox recognises the check box by this caption, and ButtonActions has the same words in
// its own table, so a new wording has to go into both.
constexpr const char* kFieldsCaption = "Write Fields";

constexpr std::uint32_t kBorder = kit::Rgb(80, 80, 80);
constexpr std::uint32_t kLabelGreen = kit::Rgb(150, 200, 150);
constexpr std::uint32_t kPaleGreen = kit::Rgb(200, 250, 200);
constexpr std::uint32_t kNameGrey = kit::Rgb(235, 235, 235);
constexpr int kListingCols = 8;   // A..H
constexpr int kWideCols = 11;     // A..K are 80 pixels wide
constexpr int kColWidth = 80;
constexpr int kTitleHeight = 25;

kit::CellStyle TitleStyle() {
  return LabelStyle(kPaleGreen).SetFontFace("Times New Roman").SetFontSize(10);
}

void Label(kit::GridModel& grid, int row, int col, const char* text, bool bold = true) {
  grid.SetCell(row, col, text, ColumnALabelStyle().SetBold(bold));
}
void Value(kit::GridModel& grid, int row, int col, const std::string& text) {
  grid.SetCell(row, col, text, ValueStyle());
}
void Name(kit::GridModel& grid, int row, int col, const std::string& text, bool bold = false) {
  grid.SetCell(row, col, text, NameStyle().SetBold(bold));
}

// Model type 0 means no material and is answered without a lookup. Note the order of the lookup's
// arguments: entry first, then type.
std::string MaterialName(int nModelType, int nModelEntry) {
  if (nModelType == 0) return kNoMaterialLabel;
  return g_materials.GetName(nModelEntry, nModelType);
}

std::string Fixed(double v) { return kit::FormatNumber("%f", v); }

// Grows the grid and the links by kRowGrowth rows when the next free row + 5 reaches
// the row count.
void GrowIfNeeded(kit::GridModel& grid, RowLinks& links, RowCounters counters) {
  // The margin of 5 covers a layer's two heading rows and the three rows of its first block, the
  // most that is written before the next check.
  if (counters.nNextRow + 5 < counters.nRows) return;
  // At the grid's row limit the count stops growing.
  counters.nRows = std::min(counters.nRows + kRowGrowth, kit::kGridMaxRows);
  grid.SetRowCount(counters.nRows);
  links.Resize(counters.nRows);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required: toupper is undefined for the negative values that a
  // plain char can hold.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Links

void RowLinks::Reset(int nRows) {
  // One entry more than there are rows, so that the 1-based row number is the index and entry 0
  // stays unused. A negative count still leaves that one entry.
  layer.assign(static_cast<std::size_t>(std::max(nRows, 0) + 1), kLinkNone);
  block.assign(layer.size(), kLinkNone);
}

void RowLinks::Resize(int nRows) {
  // Links of the rows that remain are kept, and added rows start without a link. Both vectors must
  // keep the same length, because Set checks only the length of layer before it writes to both.
  layer.resize(static_cast<std::size_t>(std::max(nRows, 0) + 1), kLinkNone);
  block.resize(layer.size(), kLinkNone);
}

int RowLinks::LayerAt(int row) const {
  // A row outside the table counts as unlinked, so callers may ask about any row. The sign is
  // tested before the cast, which would turn a negative row into a huge index.
  return row >= 0 && static_cast<std::size_t>(row) < layer.size() ? layer[std::size_t(row)] : kLinkNone;
}

int RowLinks::BlockAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < block.size() ? block[std::size_t(row)] : kLinkNone;
}

// A row past the end extends the table up to that row; a negative row is ignored.
void RowLinks::Set(int row, int nLayer, int nBlock) {
  if (row < 0) return;
  if (static_cast<std::size_t>(row) >= layer.size()) Resize(row);
  layer[std::size_t(row)] = nLayer;
  block[std::size_t(row)] = nBlock;
}

// Each earlier layer takes two rows plus three for each of its blocks, and the first Thickness row
// is 12. With layers of 2 and 1 blocks, layer 0 gives 12 and layer 1 gives 12 + 2 + 6 = 20. An
// index k past the last layer counts just the blocks that exist.
int ThicknessRow(const std::vector<CGratingLayerStructure>& layers, int k) {
  int S = 0;
  for (int i = 0; i < k && i < static_cast<int>(layers.size()); ++i) S += layers[std::size_t(i)].GetBlockCount();
  return 12 + 2 * k + 3 * S;
}

// The first Width row lies two below the Thickness row, past the Block row, and each further block
// adds three. In a first layer, block 1 has its width in row 12 + 2 + 3 = 17, its number in row 16
// and its material in row 18.
int WidthRow(const std::vector<CGratingLayerStructure>& layers, int k, int b) {
  return ThicknessRow(layers, k) + 2 + 3 * b;
}

// ---------------------------------------------------------------------------------
// Cell kinds

kit::CellStyle LabelStyle(std::uint32_t interior) {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::Static).SetReadOnly(true).SetBold(true);
  s.SetBorderColor(kBorder).SetInterior(interior);
  return s;
}

kit::CellStyle ColumnALabelStyle() { return LabelStyle(kLabelGreen); }

kit::CellStyle ValueStyle() {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::Edit).SetReadOnly(false);
  return s;
}

// NameCellAt looks for this pair of static control and read-only flag, so a change of either here
// makes the place checks refuse a fresh layout.
kit::CellStyle NameStyle() {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::Static).SetReadOnly(true).SetInterior(kNameGrey);
  return s;
}

kit::CellStyle ButtonStyle(const std::string& caption) {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::PushButton).SetReadOnly(true).SetCaption(caption);
  return s;
}

void UpdateStep(kit::GridModel& grid, CNimbrelV50Doc& doc) {
  doc.SetModifiedFlag(true);
  grid.Recalculate();
}

// Suspends undo recording and lifts the read-only lock while the listing writes its own cells. The
// previous states are remembered, so scopes can nest: LayoutListing opens one, UpdateParms another
// inside it and WriteMaterialName a third, and an inner scope's end leaves undo off for the outer
// one.
ScopedListingWrite::ScopedListingWrite(kit::GridModel& grid)
    : m_grid(grid), m_bUndo(grid.IsUndoEnabled()), m_bLock(grid.LockReadOnly()) {
  // Undo is touched only if it was on, so that the destructor does not switch it on for a caller
  // that had it off.
  if (m_bUndo) m_grid.EnableUndo(false);
  m_grid.SetLockReadOnly(false);
}

ScopedListingWrite::~ScopedListingWrite() {
  m_grid.SetLockReadOnly(m_bLock);
  if (m_bUndo) m_grid.EnableUndo(true);
}

// ---------------------------------------------------------------------------------
// Writing

void BeginLayout(kit::GridModel& grid, RowLinks& links, RowCounters counters) {
  // Existing rows are kept in number but not in content: the count is taken first, then the drop
  // to 0 rows discards the cells.
  counters.nRows = std::max(grid.RowCount(), kMinListingRows);
  grid.SetRowCount(0);
  // Walks a copy of the list, because RemoveCovering changes the grid's covers during the loop.
  for (const kit::CellRange& cover : std::vector<kit::CellRange>(grid.Covers()))
    grid.RemoveCovering(cover.top, cover.left);
  grid.SetRowCount(counters.nRows);
  links.Reset(counters.nRows);
  counters.nNextRow = 1;
  if (grid.ColCount() < kListingCols) grid.SetColCount(kListingCols);
  grid.SetCoveredCells(kit::CellRange::Cells(1, 1, 1, kListingCols));
  grid.SetCell(1, 1, kTitle, TitleStyle());
  grid.SetRowHeight(1, kTitleHeight);
  // Stops at column K or at the grid's last column; columns after K keep their width.
  for (int col = 1; col <= std::min(kWideCols, grid.ColCount()); ++col) grid.SetColWidth(col, kColWidth);
}

void WriteGlobalRows(kit::GridModel& grid, const CNimbrelV50Doc& doc, RowLinks& links) {
  for (int row = kRowTheta; row <= kRowOrders; ++row) Label(grid, row, kColLabel, kGlobalLabels[row - kRowTheta]);
  // UpdateParms fills the values of these rows except Orders, which is therefore written
  // separately on the next line.
  UpdateParms(grid, doc);
  Value(grid, kRowOrders, kColValue, kit::Format("%i", doc.m_nOrders));
  // The boundary media use their own link codes for both layer and block, which sets them apart
  // from grating layers, whose indexes start at 0.
  links.Set(kRowSuperstrate, kLinkSuperstrate, kLinkSuperstrate);
  links.Set(kRowSubstrate, kLinkSubstrate, kLinkSubstrate);
}

// Lays out the layers one below another from kFirstLayerRow, two rows for the layer and three for
// each block, and links each Material row to its zero-based layer and block. The numbers shown in
// column B start at 1. A layer without blocks takes just its two rows.
void WriteLayerRows(kit::GridModel& grid, const CNimbrelV50Doc& doc, RowLinks& links,
                    RowCounters counters) {
  const double f = doc.m_dUnitFactor;
  int r = kFirstLayerRow;
  int prevThicknessRow = 0;
  for (std::size_t k = 0; k < doc.m_arLayers.size(); ++k) {
    counters.nNextRow = r;
    GrowIfNeeded(grid, links, counters);
    const CGratingLayerStructure& layer = doc.m_arLayers[k];
    Label(grid, r, kColLabel, kLayerLabel);
    Name(grid, r, kColValue, kit::Format("%i", static_cast<int>(k) + 1), true);
    Label(grid, r + 1, kColLabel, kThicknessLabel);
    Value(grid, r + 1, kColValue, Fixed(layer.m_dThickness * f));
    // Column C holds running totals as formulas, so they follow later edits of column B. With
    // layers of 2 and 1 blocks, C12 is "=B12" and C20 is "=B20+C12", the depth down to the second
    // layer.
    Value(grid, r + 1, kColSum,
          prevThicknessRow == 0 ? kit::Format("=B%i", r + 1)
                                : kit::Format("=B%i+C%i", r + 1, prevThicknessRow));
    prevThicknessRow = r + 1;
    int s = r + 2;
    const int firstWidthRow = s + 1;
    // The width total starts afresh in each layer and names every width cell so far: with two
    // blocks in the first layer, C14 is "=B14" and C17 is "=B14+B17".
    std::string sum = kit::Format("=B%i", firstWidthRow);
    for (int b = 0; b < layer.GetBlockCount(); ++b) {
      Label(grid, s, kColLabel, kBlockLabel, false);
      Name(grid, s, kColValue, kit::Format("%i", b + 1));
      Label(grid, s + 1, kColLabel, kWidthLabel, false);
      // Written without the unit factor, unlike the thickness above; MakeGridCurrent reads widths
      // back without it too.
      Value(grid, s + 1, kColValue, Fixed(layer.m_arWidth[std::size_t(b)]));
      if (b > 0) sum += kit::Format("+B%i", s + 1);
      Value(grid, s + 1, kColSum, sum);
      Label(grid, s + 2, kColLabel, kMaterialLabel, false);
      WriteMaterialName(grid, doc, s + 2, static_cast<int>(k), b);
      links.Set(s + 2, static_cast<int>(k), b);
      s += 3;
      counters.nNextRow = s;
      // Checked after every block, since a single layer can have more blocks than the margin
      // holds.
      GrowIfNeeded(grid, links, counters);
    }
    r = s;
  }
  counters.nNextRow = r;
}

void WriteSweepBlock(kit::GridModel& grid, RowCounters counters) {
  counters.nNextRow = 1;
  // Clears old sweep cells below the title, from the Current column to column G, and skips cells
  // that have neither text nor style. Columns A to C are left to the grating rows.
  for (int row = 2; row <= grid.RowCount(); ++row)
    for (int col = kColCurrent; col <= 7 && col <= grid.ColCount(); ++col)
      if (grid.HasCellText(row, col) || !grid.GetCellStyle(row, col).IsEmpty())
        grid.SetCell(row, col, "", kit::CellStyle());
  grid.SetCoveredCells(kit::CellRange::Cells(3, kColCurrent, 3, kColStop));
  grid.SetCell(3, kColCurrent, "Free Parameter", TitleStyle());
  const char* const values[] = {"0.", "1.", "100."};
  for (int i = 0; i < 3; ++i) {
    // Row 4 has to stay directly above kRowSweepValues, where SweepBlockInPlace looks for these
    // three labels.
    grid.SetCell(4, kColCurrent + i, kSweepLabels[i], LabelStyle(kPaleGreen));
    Value(grid, kRowSweepValues, kColCurrent + i, values[i]);
  }
  // A button's text lives in its style's caption and the cell itself stays empty; ButtonActions
  // later derives the action from that caption.
  auto button = [&](int row, int col, const char* caption) {
    grid.SetCell(row, col, "", ButtonStyle(caption));
  };
  button(7, 4, "Update");
  button(7, 5, "Decrement");
  button(7, 6, "Increment");
  button(9, 4, "RUN");
  button(9, 5, "Populate");
  button(9, 6, "Copy/Update");
  button(10, 6, "Update Parms");
  grid.SetCoveredCells(kit::CellRange::Cells(kRowProgress, kColCurrent, kRowProgress, kColStop));
  kit::CellStyle progress;
  progress.SetControl(kit::CellControl::ProgressBar).SetReadOnly(true);
  progress.SetProgressRange(0, 100).SetCaption("%ld %%");
  grid.SetCell(kRowProgress, kColCurrent, "0", progress);
  button(13, 4, "Abort");
  kit::CellStyle box;
  box.SetControl(kit::CellControl::CheckBox3D).SetReadOnly(false).SetCaption(kFieldsCaption);
  grid.SetCell(kRowFieldsBox, kColFieldsBox, "0", box);
  grid.SetCell(kFirstCellListRow - 1, kColCellList, kCellListLabel, LabelStyle(kPaleGreen));
}

// BeginLayout must come first because it empties the grid and resets the links that the later
// writers fill. MarkLayout comes after the last written cell, since InLayoutPlace judges later
// moves against the places recorded then.
void LayoutListing(kit::GridModel& grid, CNimbrelV50Doc& doc, RowLinks& links) {
  ScopedListingWrite write(grid);
  kit::GridBatch batch(grid);
  RowCounters counters{doc.m_nListingRow, doc.m_nListingRows};
  BeginLayout(grid, links, counters);
  WriteSweepBlock(grid, counters);
  WriteGlobalRows(grid, doc, links);
  WriteLayerRows(grid, doc, links, counters);
  grid.MarkLayout();
  // Tells the grid which cells the readers depend on; the ranges come from the layers just
  // written, so they match this layout and not an earlier one.
  grid.SetReadCells(ListingReadCells(doc.m_arLayers));
}

// Refreshes the global values from the document without touching labels, layers or the Orders
// cell. Angles are shown as stored, while wavelength and period are multiplied by the unit factor.
void UpdateParms(kit::GridModel& grid, const CNimbrelV50Doc& doc) {
  ScopedListingWrite write(grid);
  const double f = doc.m_dUnitFactor;
  Value(grid, kRowTheta, kColValue, Fixed(doc.m_dTheta));
  Value(grid, kRowPhi, kColValue, Fixed(doc.m_dPhi));
  Value(grid, kRowAlpha, kColValue, Fixed(doc.m_dAlpha));
  Value(grid, kRowBeta, kColValue, Fixed(doc.m_dBeta));
  Value(grid, kRowWavelength, kColValue, Fixed(doc.m_dWavelength * f));
  Value(grid, kRowPeriod, kColValue, Fixed(doc.m_dPeriod * f));
  WriteMaterialName(grid, doc, kRowSuperstrate, kLinkSuperstrate, kLinkSuperstrate);
  WriteMaterialName(grid, doc, kRowSubstrate, kLinkSubstrate, kLinkSubstrate);
}

// Finds the material by link code and writes its name into column B of the given row. A link to a
// layer or block that the document does not have, or a row outside the grid, leaves the grid
// unchanged. The block index is ignored for the two boundary media.
void WriteMaterialName(kit::GridModel& grid, const CNimbrelV50Doc& doc, int row, int nLayer,
                       int nBlock) {
  std::string name;
  if (nLayer == kLinkSuperstrate) {
    name = MaterialName(doc.m_propSuperstrate.m_nModelType, doc.m_propSuperstrate.m_nModelEntry);
  } else if (nLayer == kLinkSubstrate) {
    name = MaterialName(doc.m_propSubstrate.m_nModelType, doc.m_propSubstrate.m_nModelEntry);
  } else if (nLayer >= 0 && static_cast<std::size_t>(nLayer) < doc.m_arLayers.size()) {
    const CGratingLayerStructure& l = doc.m_arLayers[std::size_t(nLayer)];
    // The model types and entries are separate arrays indexed by block, so their consistency is
    // tested before either is read.
    if (nBlock < 0 || nBlock >= l.GetBlockCount() || !l.HasConsistentBlocks()) return;
    name = MaterialName(l.m_arModelType[std::size_t(nBlock)], l.m_arModelEntry[std::size_t(nBlock)]);
  } else {
    return;
  }
  if (row < 1 || row > grid.RowCount()) return;
  ScopedListingWrite write(grid);
  Name(grid, row, kColValue, name);
}

// ---------------------------------------------------------------------------------
// Reading

namespace {

bool LabelAt(const kit::GridModel& grid, int row, int col, std::string_view label) {
  return grid.CellTextView(row, col) == label;
}

// A name cell as the layout writes it (read-only static text): a cell of an inserted
// column, or one that a moved column put there, is none.
bool NameCellAt(const kit::GridModel& grid, int row, int col) {
  const kit::CellStyle style = grid.GetCellStyle(row, col);
  return style.Control() == kit::CellControl::Static && style.ReadOnly();
}

kit::CellRange GlobalRowsBlock() { return kit::CellRange::Cells(kRowTheta, kColLabel, kRowOrders, kColValue); }

// The grating rows: row 11 to the last Material row (or Thickness row of a layer of no
// blocks) that the document's layers give.
kit::CellRange GratingRowsBlock(const std::vector<CGratingLayerStructure>& layers) {
  // Without layers the range ends one row above its start.
  int last = kFirstLayerRow - 1;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    last = ThicknessRow(layers, static_cast<int>(k));
    // The Material row is one below the last Width row: for one layer of 2 blocks, 17 + 1 = 18.
    if (const int blocks = layers[k].GetBlockCount(); blocks > 0)
      last = WidthRow(layers, static_cast<int>(k), blocks - 1) + 1;
  }
  return kit::CellRange::Cells(kFirstLayerRow, kColLabel, last, kColValue);
}

// The sweep cells whose place matters: labels with their values, the progress cell and the Cell
// List heading. The buttons are not among them, so moving one does not make SweepBlockInPlace
// fail.
std::vector<kit::CellRange> SweepBlocks() {
  return {kit::CellRange::Cells(kRowSweepValues - 1, kColCurrent, kRowSweepValues, kColStop),
          kit::CellRange::Cells(kRowProgress, kColCurrent, kRowProgress, kColCurrent),
          kit::CellRange::Cells(kFirstCellListRow - 1, kColCellList, kFirstCellListRow - 1, kColCellList)};
}

bool AllInPlace(const kit::GridModel& grid, const std::vector<kit::CellRange>& blocks) {
  return std::all_of(blocks.begin(), blocks.end(), [&](const kit::CellRange& b) { return grid.InLayoutPlace(b); });
}

}  // namespace

std::vector<kit::CellRange> GratingReadCells(const std::vector<CGratingLayerStructure>& layers) {
  return {GlobalRowsBlock(), GratingRowsBlock(layers)};
}

std::vector<kit::CellRange> ListingReadCells(const std::vector<CGratingLayerStructure>& layers) {
  std::vector<kit::CellRange> blocks = GratingReadCells(layers);
  for (const kit::CellRange& b : SweepBlocks()) blocks.push_back(b);
  return blocks;
}

bool GlobalRowsInPlace(const kit::GridModel& grid) {
  for (int row = kRowTheta; row <= kRowOrders; ++row)
    if (!LabelAt(grid, row, kColLabel, kGlobalLabels[row - kRowTheta])) return false;
  // The values stand beside their labels: the boundary media's name cells are there,
  // and no line of labels or values has moved since the layout, nor a dragged block.
  return NameCellAt(grid, kRowSuperstrate, kColValue) && NameCellAt(grid, kRowSubstrate, kColValue) &&
         grid.InLayoutPlace(GlobalRowsBlock());
}

bool SweepBlockInPlace(const kit::GridModel& grid) {
  for (int i = 0; i < 3; ++i)
    if (!LabelAt(grid, kRowSweepValues - 1, kColCurrent + i, kSweepLabels[i])) return false;
  return LabelAt(grid, kFirstCellListRow - 1, kColCellList, kCellListLabel) && AllInPlace(grid, SweepBlocks());
}

// Tries the place where the layout puts the box, then searches the whole grid row by row, so a box
// that the user has moved is still found. The result is empty if it has been deleted.
std::optional<kit::CellPos> FindFieldsBox(const kit::GridModel& grid) {
  auto isBox = [&](int row, int col) {
    const kit::CellStyle style = grid.GetCellStyle(row, col);
    return style.Control() == kit::CellControl::CheckBox3D && style.Caption() == kFieldsCaption;
  };
  if (isBox(kRowFieldsBox, kColFieldsBox)) return kit::CellPos{kRowFieldsBox, kColFieldsBox};
  for (int row = 1; row <= grid.RowCount(); ++row)
    for (int col = 1; col <= grid.ColCount(); ++col)
      if (isBox(row, col)) return kit::CellPos{row, col};
  return std::nullopt;
}

// Tells whether the grid still has exactly the document's structure. The first pass looks for each
// expected label and number at its computed row; the second counts the labels to find surplus
// ones. A third Block row under a single layer of 2 blocks passes the first pass and fails on the
// count, 3 against 2.
bool MatchesDocument(const kit::GridModel& grid, const std::vector<CGratingLayerStructure>& layers) {
  if (!GlobalRowsInPlace(grid)) return false;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const int t = ThicknessRow(layers, static_cast<int>(k));
    if (!LabelAt(grid, t - 1, kColLabel, kLayerLabel) || !LabelAt(grid, t, kColLabel, kThicknessLabel))
      return false;
    // The number cells of column B say which layer and block the values beside them are.
    if (grid.CellTextView(t - 1, kColValue) != kit::Format("%i", static_cast<int>(k) + 1)) return false;
    for (int b = 0; b < layers[k].GetBlockCount(); ++b) {
      const int w = WidthRow(layers, static_cast<int>(k), b);
      if (!LabelAt(grid, w - 1, kColLabel, kBlockLabel) || !LabelAt(grid, w, kColLabel, kWidthLabel) ||
          !LabelAt(grid, w + 1, kColLabel, kMaterialLabel))
        return false;
      if (grid.CellTextView(w - 1, kColValue) != kit::Format("%i", b + 1)) return false;
    }
  }
  if (!grid.InLayoutPlace(GratingRowsBlock(layers))) return false;
  std::vector<int> blocks;  // Block: cells after each LAYER cell
  for (int row = kFirstLayerRow; row < grid.RowCount(); ++row) {
    const std::string_view a = grid.CellTextView(row, kColLabel);
    if (a == kLayerLabel) {
      // More LAYER cells than layers settles the answer, and returning here keeps blocks no longer
      // than layers.
      if (blocks.size() >= layers.size()) return false;
      blocks.push_back(0);
    } else if (a == kBlockLabel && !blocks.empty()) {
      ++blocks.back();
    }
  }
  if (blocks.size() != layers.size()) return false;
  for (std::size_t k = 0; k < layers.size(); ++k)
    if (blocks[k] != layers[k].GetBlockCount()) return false;
  return true;
}

int TruncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

namespace {

// A refused value's replacement: an undo step of its own, so Undo takes it back and then
// the edits before it.
void ReplaceRefused(kit::GridModel& grid, int row, const std::string& text) {
  kit::GridTransaction txn(grid, "Replace Value");
  Value(grid, row, kColValue, text);
}

}  // namespace

// Copies the grid's values into the document and returns whether the layers were taken as well. A
// refused global value does not stop it: the user gets a message, and a replacement goes into both
// cell and document. The global values are stored before the layer rows are checked, so a false
// result can still leave them changed and the document marked modified.
bool MakeGridCurrent(kit::GridModel& grid, CNimbrelV50Doc& doc) {
  if (!GlobalRowsInPlace(grid)) {
    kit::AfxMessageBox(kStructureMessage, kit::MB_OKCANCEL);
    return false;
  }
  const double f = doc.m_dUnitFactor;
  auto checked = [&](int row, params::Field field) {
    const double v = grid.GetCellValue(row, kColValue);
    // The field's rule, then the range the tab takes (a length in the document's
    // units): a value the rule takes but the tab would not show is refused with the
    // tab's range message.
    const bool ruleTakes = params::CheckField(field, v).bAccepted;
    // Keeps its initial state when the rule refuses the value or the field has no range check. The
    // code relies on bOk being true in that state: it lets the value through, or selects the
    // rule's message instead of the range message below.
    params::ExchangeResult range;
    if (ruleTakes && params::HasRangeCheck(field)) range = params::ExchangeValue(field, v, f);
    if (ruleTakes && range.bOk) return v;
    const params::FieldRule& rule = params::RuleOf(field);
    kit::MessageBox(range.bOk ? std::string(rule.pszMessage) : range.strMessage, rule.pszCaption,
                    kit::MB_OK);
    ReplaceRefused(grid, row, rule.pszReplacementText);
    // This number and the replacement text must stand for the same value, or the cell and the
    // document would differ. Like an accepted value it is in the displayed unit, so lengths are
    // converted by the caller.
    return rule.dReplacement;
  };
  doc.m_dTheta = checked(kRowTheta, params::Field::Theta);
  doc.m_dPhi = checked(kRowPhi, params::Field::Phi);
  doc.m_dAlpha = checked(kRowAlpha, params::Field::Alpha);
  doc.m_dBeta = checked(kRowBeta, params::Field::Beta);
  doc.m_dWavelength = params::LengthFromField(checked(kRowWavelength, params::Field::Wavelength), f);
  doc.m_dPeriod = params::LengthFromField(checked(kRowPeriod, params::Field::Period), f);
  const double orders = grid.GetCellValue(kRowOrders, kColValue);
  const sweep::FieldVerdict verdict = sweep::CheckRunField(sweep::RunField::Orders, orders);
  if (verdict.bAccepted) {
    doc.m_nOrders = TruncToInt(orders);
  } else {
    kit::MessageBox(verdict.strMessage, verdict.strCaption, kit::MB_OK);
    ReplaceRefused(grid, kRowOrders, verdict.strReplacementText);
    doc.m_nOrders = TruncToInt(verdict.dReplacement);
  }
  doc.SetModifiedFlag(true);

  if (!MatchesDocument(grid, doc.m_arLayers)) {
    kit::AfxMessageBox(kStructureMessage, kit::MB_OKCANCEL);
    return false;
  }
  // A grating without layers ends here with false and no message, although its global values have
  // been stored.
  if (doc.m_arLayers.empty()) return false;
  // Follows the writer's steps: row starts on the LAYER row, so row + 1 is the thickness, and
  // after 2 more rows row + 1 is the first width. For the first layer that means rows 12, 14, 17
  // and so on. Material rows are passed over, since the names are output only.
  int row = kFirstLayerRow;
  for (CGratingLayerStructure& layer : doc.m_arLayers) {
    layer.m_dThickness = grid.GetCellValue(row + 1, kColValue) / f;
    row += 2;
    for (double& width : layer.m_arWidth) {
      width = grid.GetCellValue(row + 1, kColValue);
      row += 3;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Cell buttons

unsigned ButtonActions(std::string_view caption) {
  struct Word {
    const char* text;
    unsigned action;
  };
  static const Word kWords[] = {{"Update", kActUpdate},          {"Abort", kActAbort},
                                {"Decrement", kActDecrement},    {"Increment", kActIncrement},
                                {"Populate", kActPopulate},      {"Copy/Update", kActCopyUpdate},
                                {"Update Parms", kActUpdateParms}, {"Write Fields", kActWriteFields}};
  unsigned actions = 0;
  for (const Word& w : kWords)
    if (caption.find(w.text) != std::string_view::npos) actions |= w.action;
  // RUN must match the whole caption, unlike the words above, which may stand anywhere in it.
  if (caption == "RUN") actions |= kActRun;
  return actions;
}

// Uses 15 significant digits, so that repeated steps of a small increment are not cut to a fixed
// number of decimals.
std::string CurrentText(double v) { return kit::FormatNumber("%.15g", v); }

// Adds the increment for a positive sign and subtracts it otherwise. From the layout's starting
// values 0 and 1, one step up puts 1 into D5. Nothing is changed if the sweep block has been
// moved.
bool StepCurrent(kit::GridModel& grid, CNimbrelV50Doc& doc, int sign) {
  if (!SweepBlockInPlace(grid)) {
    kit::AfxMessageBox(kStructureMessage, kit::MB_OKCANCEL);
    return false;
  }
  const double inc = grid.GetCellValue(kRowSweepValues, kColIncrement);
  const double cur = grid.GetCellValue(kRowSweepValues, kColCurrent);
  {
    // D5 is a value cell like any other: the step is one undo step, and the history stays.
    kit::GridTransaction txn(grid, sign > 0 ? "Increment" : "Decrement");
    grid.SetCellText(kRowSweepValues, kColCurrent, CurrentText(sign > 0 ? cur + inc : cur - inc));
  }
  UpdateStep(grid, doc);
  return true;
}

// ---------------------------------------------------------------------------------
// The cell list

std::optional<CellListEntry> ParseCellListText(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  const std::string s = Upper(text.substr(start));
  if (s.empty()) return std::nullopt;
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int col = 0;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    if (s.find(kAlphabet[i]) != std::string::npos) {
      col = static_cast<int>(i) + 1;
      break;
    }
  // The text is not empty at this point, so skipping one character reaches at most the terminating
  // zero.
  const double row = kit::AtoF(s.c_str() + 1);
  // The negated comparison also refuses NaN, which row < 1.0 would let through. The upper limit is
  // the grid's largest possible row count, not its present one, so an entry may name a row that
  // does not exist yet.
  if (col == 0 || !(row >= 1.0) || row > static_cast<double>(kit::kGridMaxRows)) return std::nullopt;
  return CellListEntry{static_cast<int>(row), col, s};
}

// Reads to the last row and passes over blank or unusable cells, so gaps do not end the list.
// Entries keep their order from top to bottom, and duplicates stay.
std::vector<CellListEntry> ReadCellList(const kit::GridModel& grid) {
  std::vector<CellListEntry> entries;
  if (grid.ColCount() < kColCellList) return entries;
  for (int row = kFirstCellListRow; row <= grid.RowCount(); ++row)
    if (std::optional<CellListEntry> e = ParseCellListText(grid.CellTextView(row, kColCellList)))
      entries.push_back(std::move(*e));
  return entries;
}

// ---------------------------------------------------------------------------------
// The thickness formula

std::optional<std::string> ThicknessFormulaText(std::string_view formula) {
  const std::string text = kit::Trim(std::string(formula));
  if (text.empty() || std::string_view(kFormulaStart).find(text[0]) == std::string_view::npos)
    return std::nullopt;
  return text;
}

std::string ThicknessFormulaRefusal(std::string_view formula) {
  // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that cannot happen
  // in "literal" + std::string&&.
  std::string text = "\"";
  text += kit::Trim(std::string(formula));
  // Spells out the characters that ThicknessFormulaText accepts, so the wording has to follow any
  // change of kFormulaStart.
  text += "\" does not begin with =, -, . or a digit: no thickness was written.\n\n"
          "Begin a formula with = (for example =D5/100).";
  return text;
}

// Writes the text into the Thickness cells of the chosen layers and returns how many were written.
// The n-th Thickness label found counts as layer n, and a negative entry in selection skips that
// layer: {0, -1, 2} writes the first and third and returns 2. Layers past the end of selection are
// left alone.
int WriteThicknessFormula(kit::GridModel& grid, const std::vector<int>& selection,
                          const std::string& text) {
  int written = 0;
  std::size_t k = 0;
  for (int row = 12; row < grid.RowCount(); ++row) {
    if (grid.CellTextView(row, kColLabel) != kThicknessLabel) continue;
    if (k < selection.size() && selection[k] >= 0) {
      // The write goes in without an undo step, and this function does not itself ask for a
      // recalculation.
      ScopedListingWrite write(grid);
      Value(grid, row, kColValue, text);
      ++written;
    }
    // Counts skipped layers too, which keeps k in step with the positions in selection.
    ++k;
  }
  return written;
}

}  // namespace listing
