// The grid model of the kit: the cell data of one grid, without any drawing.
//
// Cells hold texts (and, in a grid that evaluates formulas, formulas) and styles;
// rows, columns and the table have base styles under the cells' own; a cell may
// cover a block of cells to its right and below. The model also keeps its read-only
// state, an undo log with transactions (GridUndo.cpp), and notifies observers of
// changes. What a window shows of it (zoom, frozen panes, selection, current cell)
// is each window's own: GridViewState.
//
// Rows 0..RowCount() and columns 0..ColCount() exist; row 0 holds the column
// headers and column 0 the row headers. Storage is one compact row of cells per
// grid row (a row holds cells only up to its last written column), so counts,
// texts and styles are found in constant time and a large results table costs
// about 24 bytes per written cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/grid/CellRange.h"
#include "kit/grid/CellStyle.h"
#include "kit/grid/GridCell.h"

namespace kit {

class FormulaEngine;
class LineRemap;

// Error values of formula cells; the cell shows the text of its error.
enum class FormulaError : std::uint8_t {
  None,
  Syntax,  // "#ERROR!"  the formula cannot be read
  Name,    // "#NAME?"   unknown function or name
  Value,   // "#VALUE!"  a range where a number is needed, wrong argument count
  Num,     // "#NUM!"    the result is not a finite number
  Cycle,   // "#CYCLE!"  the cell depends on itself
  Ref,     // "#REF!"    a cell the formula used was removed (kit/grid/FormulaReferences.h)
};
const char* FormulaErrorText(FormulaError e);

// Changes other than cell contents and structure (GridObserver::OnViewChanged); the
// zoom, frozen, selection and current-cell changes come from a GridViewState.
enum GridChange : std::uint32_t {
  kChangeZoom = 1u << 0,
  kChangeFrozen = 1u << 1,
  kChangeReadOnly = 1u << 2,
  kChangeSelection = 1u << 3,
  kChangeCurrentCell = 1u << 4,
  kChangeCovers = 1u << 5,
  kChangeSizes = 1u << 6,
  kChangeDisplay = 1u << 7,  // formula display, properties, parameters
  kChangeStyleMap = 1u << 8,
};

// Receives the changes of a GridModel (a Qt item model adaptor, a view).
// Structure notifications come in pairs around the change, so that an item model
// can call beginInsertRows/endInsertRows from them. Row and column numbers are the
// grid's (row 0 = header row).
class GridObserver {
 public:
  virtual ~GridObserver() = default;
  // Texts or styles of the cells of range changed (a Rows, Cols or Table range when
  // a base style changed). Inside a batch, one call covers every change of the batch.
  virtual void OnCellsChanged(const CellRange& range) { (void)range; }
  virtual void OnRowsAboutToBeInserted(int first, int count) { (void)first; (void)count; }
  virtual void OnRowsInserted(int first, int count) { (void)first; (void)count; }
  virtual void OnRowsAboutToBeRemoved(int first, int count) { (void)first; (void)count; }
  virtual void OnRowsRemoved(int first, int count) { (void)first; (void)count; }
  virtual void OnColsAboutToBeInserted(int first, int count) { (void)first; (void)count; }
  virtual void OnColsInserted(int first, int count) { (void)first; (void)count; }
  virtual void OnColsAboutToBeRemoved(int first, int count) { (void)first; (void)count; }
  virtual void OnColsRemoved(int first, int count) { (void)first; (void)count; }
  // Everything may have changed (loading the grid's payload).
  virtual void OnAboutToReset() {}
  virtual void OnReset() {}
  // Read-only, covers, sizes, display (from the grid); zoom, frozen panes,
  // selection, current cell (from a GridViewState).
  virtual void OnViewChanged(std::uint32_t changes) { (void)changes; }
};

// The observers of a grid or of a view state, each once, called in the order they
// came; an observer may remove itself while it is being called.
class GridObserverList {
 public:
  void Add(GridObserver* observer) {
    if (observer && std::find(m_list.begin(), m_list.end(), observer) == m_list.end()) m_list.push_back(observer);
  }
  void Remove(GridObserver* observer) { m_list.erase(std::remove(m_list.begin(), m_list.end(), observer), m_list.end()); }
  bool Empty() const { return m_list.empty(); }
  template <class F> void ForEach(F&& f) {
    for (size_t i = 0; i < m_list.size(); ++i) f(m_list[i]);
  }

 private:
  std::vector<GridObserver*> m_list;
};

// Settings of the grid's parameter object that the "User Actions" dialog edits,
// and the formula display. Stored with the grid's payload.
struct GridParams {
  int rowHeightTracking = 2;  // bit 1 no individual height, 2 individual, 4 extended hit-testing
  int colWidthTracking = 2;   // the same for widths
  bool moveRows = true;
  bool moveCols = true;
  int selectionMode = 127;    // bits 1 rows, 2 columns, 4 table, 8 cells, 16 multiple, 32 shift, 64 arrows
  int specialMode = 0;        // bit 1 single-selection list box, bit 2 multiple-selection list box
  int currentCellDisplay = 2;
  int formulaDisplay = 1;     // 1 values, 2 formula expressions
  bool constraintCheck = false;
  friend bool operator==(const GridParams&, const GridParams&) = default;
};

// Display, printing, header and footer settings (the properties object).
struct GridProperties {
  bool showHorzLines = true, showVertLines = true;
  bool showRowHeaders = true, showColHeaders = true;
  std::uint32_t gridLineColor = 0xC0C0C0;
  bool printHorzLines = true, printVertLines = true;
  bool printRowHeaders = false, printColHeaders = false;
  bool printFrame = false, printBlackWhite = false;
  bool centerHorz = false, centerVert = false, landscape = false;
  int marginLeft = 100, marginRight = 100, marginTop = 100, marginBottom = 100;  // 0.1 mm
  int firstPageNumber = 1;
  // Header and footer texts; the view expands "$P" (page), "$N" (pages), "$D" (date).
  std::string headerLeft, headerCenter, headerRight;
  std::string footerLeft, footerCenter = "Page $P", footerRight;
  // Settings of a view not listed above.
  std::map<std::string, std::string> extra;

  // As key/value texts (for the payload and for stored user defaults); FromMap
  // ignores unknown keys and keeps defaults for missing ones.
  std::map<std::string, std::string> ToMap() const;
  static GridProperties FromMap(const std::map<std::string, std::string>& map);
  friend bool operator==(const GridProperties&, const GridProperties&) = default;
};

enum class StyleMode : std::uint8_t {
  Override,  // the set attributes of the given style replace the cell's
  Remove,    // the attributes set in the given style are removed from the cell's
  Replace,   // the given style becomes the cell's own style
};

class GridModel {
 public:
  // evaluateFormulas: texts beginning with "=" are formulas of the grid's formula
  // engine. Off for the results grid, which stores every text as it is.
  explicit GridModel(bool evaluateFormulas = false);
  ~GridModel();
  GridModel(const GridModel&) = delete;
  GridModel& operator=(const GridModel&) = delete;

  // ---- size and structure -------------------------------------------------------
  int RowCount() const { return static_cast<int>(m_rows.size()) - 1; }
  int ColCount() const { return static_cast<int>(m_cols.size()) - 1; }
  // Rows beyond n are removed with their cells; missing rows are appended empty.
  // Formulas keep their texts (the grid is resized, not edited).
  // Throws std::out_of_range for a count below 0 or above kGridMaxRows.
  void SetRowCount(int n);
  void SetColCount(int n);
  // Inserts count empty rows before row at (1 <= at <= RowCount() + 1).
  // In an evaluating grid the formulas and named ranges follow the cells that moved
  // (kit/grid/FormulaReferences.h), in the same undo step.
  void InsertRows(int at, int count);
  // Removes rows first..last (inclusive), limited to 1..RowCount(). A reference into
  // them becomes "#REF!"; a named range all of whose rows are gone is removed.
  void RemoveRows(int first, int last);
  void InsertCols(int at, int count);
  void RemoveCols(int first, int last);
  // Moves rows first..last (1 <= first <= last <= RowCount()) with their cells,
  // styles and heights to stand before row `before` (1..RowCount() + 1, outside
  // first..last + 1, else nothing moves); one undo step. A covered block that moves
  // as a whole goes with its rows; one that the move would tear apart is removed.
  // Formulas and named ranges follow the rows. Throws std::out_of_range for lines
  // outside the grid.
  void MoveRows(int first, int last, int before);
  void MoveCols(int first, int last, int before);
  // Rewrites every formula and named range for a structural change already made:
  // the one step the structural operations take (and a move of rows or columns). With
  // undo on it belongs to the open undo step. Nothing when not evaluating.
  void RemapReferences(const LineRemap& rows, const LineRemap& cols);
  // The same for a block of data cells moved so that its top-left cell stands at
  // (toRow, toCol) (kit::MoveBlockReferences); the block and the cells it now covers are
  // noted as moved (InLayoutPlace), in the open undo step.
  void MoveBlockReferences(const CellRange& from, int toRow, int toCol);

  // ---- cells --------------------------------------------------------------------
  bool IsValidCell(int row, int col) const {
    return row >= 0 && col >= 0 && row <= RowCount() && col <= ColCount();
  }
  // Stores text as the cell's value (a formula when the grid evaluates and the text
  // begins with "="); the cell keeps its style. Throws std::out_of_range outside
  // the grid. Writes by the program are not refused for read-only cells.
  void SetCellText(int row, int col, std::string_view text);
  // Text and style together.
  void SetCell(int row, int col, std::string_view text, const CellStyle& style);
  // The cell's value as text: a formula cell gives its value (or its error text).
  // Empty outside the grid.
  std::string GetCellText(int row, int col) const { return std::string(CellTextView(row, col)); }
  // The same without a copy; valid until the grid changes.
  std::string_view CellTextView(int row, int col) const;
  // What was stored: the formula of a formula cell, else the text.
  std::string GetCellInput(int row, int col) const;
  // What the cell shows: the formula when formula expressions are displayed, else the value.
  std::string_view DisplayTextView(int row, int col) const;
  // The cell's number: a formula's value (0 for an error), else the leading number
  // of the text as the C library reads it (0 when there is none).
  double GetCellValue(int row, int col) const;
  bool IsFormulaCell(int row, int col) const;
  FormulaError GetCellError(int row, int col) const;
  bool HasCellText(int row, int col) const;
  // Room for cells 0..cells-1 of a row about to be written (at most the column
  // count). Without it the first write into a row reserves the row's whole width
  // when the grid has fewer than 1024 columns; loaders of outside data give the
  // exact width instead, so that a hostile file cannot make every row wide.
  void ReserveRow(int row, int cells);

  // ---- styles -------------------------------------------------------------------
  void SetCellStyle(int row, int col, const CellStyle& style);  // the cell's own style
  CellStyle GetCellStyle(int row, int col) const;
  void SetRowStyle(int row, const CellStyle& style);  // base style of a row (0..RowCount())
  CellStyle GetRowStyle(int row) const;
  void SetColStyle(int col, const CellStyle& style);
  CellStyle GetColStyle(int col) const;
  void SetTableStyle(const CellStyle& style);
  CellStyle GetTableStyle() const;
  // The composed style (every attribute set). Outside the grid: the standard style.
  CellStyle EffectiveStyle(int row, int col) const;
  // A user's style change: applies style in mode to the cells of a block, or to the
  // base styles of whole rows, columns or the table. Fails without changing
  // anything when the grid is read-only, or when read-only cells are protected and
  // the block holds one.
  bool ApplyStyleRange(const CellRange& range, const CellStyle& style, StyleMode mode);
  // A user's "Clear": every cell of the range (whole rows/columns/table widened to
  // their data cells) loses its value and, with styles, its own style; the emptied
  // cells hold their own content (NoteOwnContent). Fails like ApplyStyleRange.
  bool ClearRange(const CellRange& range, bool styles = true);
  // Named styles ("Standard", "Row Header", "Column Header" take part in composing).
  const std::map<std::string, CellStyle>& StyleMap() const { return m_styleMap; }
  void SetStyleMap(std::map<std::string, CellStyle> map);

  // ---- row heights and column widths (pixels at 100 %, 0 = the view's default) -
  int RowHeight(int row) const;
  void SetRowHeight(int row, int pixels);
  int ColWidth(int col) const;
  void SetColWidth(int col, int pixels);
  // The same height (width) for rows first..last (limited to the grid), one change
  // for the observers.
  void SetRowHeights(int first, int last, int pixels);
  void SetColWidths(int first, int last, int pixels);

  // ---- covered cells ------------------------------------------------------------
  // The top-left cell of block spans the block; covers that intersect it go.
  void SetCoveredCells(const CellRange& block);
  // Removes the cover that contains the cell; false when there is none.
  bool RemoveCovering(int row, int col);
  std::optional<CellRange> CoveringAt(int row, int col) const;
  const std::vector<CellRange>& Covers() const { return m_covers; }
  // Widens a block so that it holds every cover it touches; a view may replace this
  // step (SetWidenStep).
  void WidenForCoveredCells(CellRange& range) const;
  void SetWidenStep(std::function<void(const GridModel&, CellRange&)> step) {
    m_widenStep = std::move(step);
  }

  // ---- read-only state (not stored with the grid) ---------------------------------
  bool IsReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool on);
  // Protection of read-only cells against the user's changes (on by default).
  bool LockReadOnly() const { return m_lockReadOnly; }
  void SetLockReadOnly(bool on) { m_lockReadOnly = on; }
  // May the user change this cell? Not when the grid is read-only, nor when the
  // cell's style is read-only and protection is on.
  bool CanEditCell(int row, int col) const;
  // A user's edit: refused (false) when CanEditCell says no; recorded for undo, the
  // cell's content its own (NoteOwnContent) in the same step; in an evaluating grid
  // with automatic recalculation the grid is recalculated.
  bool EditCell(int row, int col, std::string_view text);

  // ---- where the cells stand ----------------------------------------------------------
  // Every row and column carries the position it had when the grid was last laid out
  // (MarkLayout). The mark goes with its line when lines are inserted, removed or moved,
  // and comes back with their undo and redo; a line added at the end (SetRowCount,
  // SetColCount) is marked with its position, a line inserted among the others
  // (InsertRows, InsertCols) with a mark no position has. A block of cells moved by a
  // drag (MoveBlockReferences) changes where the content of its cells came from: each
  // cell it lands on takes the origin of the cell it came from, and each cell it left
  // (and did not land on) holds no content of the layout. Cells are named by the marks
  // of their lines, so these origins compose: a block moved away and back, or along a
  // chain back to where it began, stands in place again. They are part of the drag's
  // undo step. The payload keeps marks and origins (kit/grid/GridSerial.h); one saved
  // without them counts as laid out as it stands.
  //
  // A reader that reads a layout by position asks InLayoutPlace for the cells it reads:
  // every row and column of the block still stands at its marked position, and no cell
  // of it holds content that a drag brought from elsewhere or took away.
  //
  // Content the user gives a cell (typed, pasted, cleared, copied onto it by a drag) is
  // the cell's own, in its place, whatever a drag brought there or took away before:
  // NoteOwnContent says so for a block of cells, in the open undo step (EditCell and
  // ClearRange call it, as do the user's paste and the copying drop). A later drag
  // moves that content like any other.
  void MarkLayout();
  bool InLayoutPlace(const CellRange& cells) const;
  void NoteOwnContent(const CellRange& cells);
  // The blocks of cells the grid's readers read by position, as the layout placed them
  // (a grid laid out in an earlier session is told by its tab when it adopts the grid).
  // Only where one of them is out of place does the payload keep the places; a grid
  // never told keeps them wherever anything stands away from its layout.
  void SetReadCells(std::vector<CellRange> blocks) { m_readCells = std::move(blocks); }
  const std::optional<std::vector<CellRange>>& ReadCells() const { return m_readCells; }
  // Whether a reader of the grid would find a cell it reads out of place (see
  // SetReadCells), or, for a grid never told what its readers read, whether anything
  // stands away from the layout.
  bool ReadCellsOutOfPlace() const;
  // Whether a cell the readers read (as the layout placed it) holds content a drag
  // brought from elsewhere or lost its own to one; for a grid never told what its
  // readers read, whether any cell does.
  bool ReadCellsHoldDraggedContent() const;

  // ---- undo -----------------------------------------------------------------------
  // Switching recording off also forgets the undo and redo history, which would no
  // longer match the cells.
  void EnableUndo(bool on);
  bool IsUndoEnabled() const { return m_undoEnabled; }
  // Changes between Begin and Commit form one undo step; Rollback undoes them.
  // Transactions nest; the outermost one counts. They also work with recording off
  // (for rolling back), but then leave no undo step.
  void BeginTransaction(std::string description);
  void CommitTransaction();
  void Rollback();
  bool InTransaction() const { return m_txnDepth > 0; }
  bool CanUndo() const { return !m_undo.empty() && m_txnDepth == 0; }
  bool CanRedo() const { return !m_redo.empty() && m_txnDepth == 0; }
  bool Undo();
  bool Redo();
  std::string UndoDescription() const;
  std::string RedoDescription() const;
  void ClearUndo();
  // Recording paused without forgetting the history (GridUnrecorded), for writes the
  // caller takes back itself before anything else changes the grid: a value tried in
  // a cell and its own text written back. Nests.
  void PauseRecording() { ++m_nPaused; }
  void ResumeRecording() { m_nPaused = m_nPaused > 0 ? m_nPaused - 1 : 0; }
  bool RecordingPaused() const { return m_nPaused > 0; }
  void SetUndoLimit(int steps) { m_undoLimit = steps < 1 ? 1 : steps; }

  // ---- formulas ----------------------------------------------------------------------
  bool IsEvaluating() const { return m_engine != nullptr; }
  FormulaEngine* Formulas() { return m_engine.get(); }
  const FormulaEngine* Formulas() const { return m_engine.get(); }
  // Recalculates every formula in dependency order (nothing when not evaluating).
  void Recalculate();
  // The same for the formulas of rows 0..lastRow only (formulas below keep their
  // values): for a caller that knows no formula lies below lastRow, the result of
  // Recalculate without a walk over the rest of a long grid.
  void RecalculateRows(int lastRow);
  bool ShowFormulas() const { return m_params.formulaDisplay == 2; }
  void SetShowFormulas(bool on);
  // Recalculate after each user edit (EditCell, paste, replace); on by default.
  bool AutoRecalc() const { return m_autoRecalc; }
  void SetAutoRecalc(bool on) { m_autoRecalc = on; }

  // ---- parameters and properties (stored with the grid) -----------------------------
  const GridParams& Params() const { return m_params; }
  void SetParams(const GridParams& params);
  const GridProperties& Properties() const { return m_properties; }
  void SetProperties(const GridProperties& properties);

  // ---- observers --------------------------------------------------------------------
  void AddObserver(GridObserver* observer);
  void RemoveObserver(GridObserver* observer);
  // Inside a batch, cell changes reach observers as one OnCellsChanged at the end.
  void BeginBatch() { ++m_batchDepth; }
  void EndBatch();

 private:
  friend class FormulaEngine;
  friend struct FormulaEngineAccess;
  friend struct GridSerialAccess;

  struct Row {
    std::vector<detail::Cell> cells;
    std::uint16_t style = 0;
    std::int32_t height = 0;
    std::uint32_t place = 0;  // the layout's position of the row (MarkLayout)
  };
  struct ColInfo {
    std::uint16_t style = 0;
    std::int32_t width = 0;
    std::uint32_t place = 0;
  };
  // Marks of lines inserted among others: above every position.
  static constexpr std::uint32_t kInsertedPlace = 0x80000000u;
  // A block of cells noted as moved by a payload of version 2, which kept no origins:
  // the marks of its rows and of its columns, as runs [first, last]. Out of place until
  // the next layout.
  struct MovedCells {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows, cols;
    friend bool operator==(const MovedCells&, const MovedCells&) = default;
  };
  // Where a cell's content came from, by the marks of its line and column; a row of
  // kNoOrigin: the content the layout put there was moved away or overwritten.
  struct CellOrigin {
    std::uint32_t row = 0, col = 0;
    friend bool operator==(const CellOrigin&, const CellOrigin&) = default;
  };
  static constexpr std::uint32_t kNoOrigin = 0xFFFFFFFFu;
  // Cells (row, col + i), i < count, hold the content of (first.row, first.col + i)
  // (or none, with first.row kNoOrigin).
  struct OriginRun {
    std::uint32_t count = 0;
    CellOrigin first;
  };
  // The cells whose content is not their own, as runs keyed by row mark << 32 | the
  // first column mark; a cell of no run holds its own content.
  using CellOrigins = std::map<std::uint64_t, OriginRun>;
  struct Origins;  // their lookups and changes (GridPlaces.cpp)
  struct StyleHash {
    std::size_t operator()(const CellStyle& s) const { return s.Hash(); }
  };

  using RowCells = std::vector<std::pair<int, std::vector<detail::Cell>>>;

  // The undo log's pieces (GridUndo.h).
  class UndoAction;
  struct UndoStep;
  class AutoStep;
  class CellsAction;
  class CellStylesAction;
  template <class Attr> class AttrAction;
  struct RowStyleAttr;
  struct RowHeightAttr;
  struct ColStyleAttr;
  struct ColWidthAttr;
  struct TableStyleAttr;
  struct CoversAttr;
  struct NamesAttr;
  class RowsInsertedAction;
  class RowsRemovedAction;
  class ColsInsertedAction;
  class ColsRemovedAction;
  class LinesMovedAction;
  class LinePlacesAction;
  class OriginsAction;

  const detail::Cell* FindCell(int row, int col) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
    const auto& cells = m_rows[static_cast<size_t>(row)].cells;
    if (col < 0 || col >= static_cast<int>(cells.size())) return nullptr;
    return &cells[static_cast<size_t>(col)];
  }
  detail::Cell& CellRef(int row, int col);  // widens the row; the cell must be valid
  void CheckCell(int row, int col) const;

  std::uint16_t Intern(const CellStyle& style);
  const CellStyle& PoolStyle(std::uint16_t id) const { return m_styles[id]; }
  void UpdateStandardStyles();

  // Stores text into a cell without recording; evaluates a new formula.
  void StoreText(int row, int col, std::string_view text);
  void EvaluateNewFormula(int row, int col);
  void SetCellStyleId(int row, int col, std::uint16_t id);
  bool RangeHasProtectedCell(const CellRange& block) const;

  // Rewrites every named range (name: where it goes, nothing when gone) and formula.
  void RewriteReferences(const std::function<std::optional<CellRange>(const CellRange&)>& name,
                         const std::function<std::string(std::string_view)>& formula);
  // The structural operations; remap: formulas and names follow (not for a resize).
  void InsertRowsAt(int at, int count, bool remap);
  void RemoveRowsAt(int first, int last, bool remap);
  void InsertColsAt(int at, int count, bool remap);
  void RemoveColsAt(int first, int last, bool remap);

  // Unrecorded structural changes (used by the public operations and by undo).
  void RawInsertRows(int at, std::vector<Row>&& rows);
  std::vector<Row> RawRemoveRows(int at, int count);
  void RawInsertCols(int at, std::vector<ColInfo>&& infos, RowCells&& cells);
  void RawRemoveCols(int at, int count, std::vector<ColInfo>& infos, RowCells& cells);
  // Sizes of lines first..last (limited to 0..count) of the attribute Attr.
  template <class Attr> void SetLineSizes(int first, int last, int count, int pixels, const char* description);
  // Moves count rows (columns) from `from` so that the first stands at `at`.
  void RawMoveLines(bool rows, int from, int count, int at);
  void MoveLines(bool rows, int first, int last, int before);
  // Every line marked with its position, no moved block (unrecorded).
  void ResetLinePlaces();
  // Notes a block moved so that its top-left cell stands at (toRow, toCol).
  void NoteMovedCells(const CellRange& from, int toRow, int toCol);
  void AdjustCoversForRows(int at, int count, bool inserted);
  void AdjustCoversForCols(int at, int count, bool inserted);

  // Undo recording.
  bool Recording() const { return !m_applying && m_nPaused == 0 && (m_txn != nullptr || m_undoEnabled); }
  void Record(std::unique_ptr<UndoAction> action);
  // Records the value an attribute holds before it changes.
  template <class Attr> void RecordAttr(int key);
  void PushStep(std::unique_ptr<UndoStep> step, bool redo);
  // Applies a step's actions, last first, unrecorded; returns the step that undoes it.
  std::unique_ptr<UndoStep> ApplyStep(std::unique_ptr<UndoStep> step);
  // Undo or redo of the last step of stack; its inverse goes onto the other stack.
  bool Replay(std::vector<std::unique_ptr<UndoStep>>& stack, bool inverseToRedo);

  // Notifications.
  void NotifyCells(const CellRange& range);
  void FlushBatch();
  void NotifyView(std::uint32_t changes);
  template <class F> void ForObservers(F&& f) { m_observers.ForEach(f); }

  std::vector<Row> m_rows;
  std::vector<ColInfo> m_cols;
  std::uint16_t m_tableStyle = 0;
  std::vector<CellStyle> m_styles;  // [0] is the empty style
  std::unordered_map<CellStyle, std::uint16_t, StyleHash> m_styleIndex;
  std::map<std::string, CellStyle> m_styleMap;
  CellStyle m_standardStyle, m_rowHeaderStyle, m_colHeaderStyle;
  std::vector<CellRange> m_covers;
  std::function<void(const GridModel&, CellRange&)> m_widenStep;

  bool m_readOnly = false, m_lockReadOnly = true;

  GridParams m_params;
  GridProperties m_properties;

  bool m_undoEnabled = true;
  bool m_applying = false;
  int m_nPaused = 0;  // GridUnrecorded scopes open
  int m_undoLimit = 100;
  int m_txnDepth = 0;
  std::unique_ptr<UndoStep> m_txn;
  std::vector<std::unique_ptr<UndoStep>> m_undo, m_redo;

  GridObserverList m_observers;
  int m_batchDepth = 0;
  CellRange m_pending;  // cell changes of the current batch (empty block when none)

  std::unique_ptr<FormulaEngine> m_engine;
  bool m_autoRecalc = true;

  std::vector<MovedCells> m_moved;  // blocks noted by a version-2 payload
  CellOrigins m_origins;            // cells whose content a drag moved since the layout
  std::optional<std::vector<CellRange>> m_readCells;
  std::uint32_t m_nextInsertedPlace = kInsertedPlace;
};

// Groups the cell notifications of a scope into one (see GridModel::BeginBatch).
class GridBatch {
 public:
  explicit GridBatch(GridModel& grid) : m_grid(grid) { m_grid.BeginBatch(); }
  ~GridBatch() { m_grid.EndBatch(); }
  GridBatch(const GridBatch&) = delete;
  GridBatch& operator=(const GridBatch&) = delete;

 private:
  GridModel& m_grid;
};

// Recording paused for a scope (GridModel::PauseRecording): the history stays, so the
// scope must leave the cells it wrote as they were.
class GridUnrecorded {
 public:
  explicit GridUnrecorded(GridModel& grid) : m_grid(grid) { m_grid.PauseRecording(); }
  ~GridUnrecorded() { m_grid.ResumeRecording(); }
  GridUnrecorded(const GridUnrecorded&) = delete;
  GridUnrecorded& operator=(const GridUnrecorded&) = delete;

 private:
  GridModel& m_grid;
};

// One undo transaction for a scope: committed at the end unless rolled back.
class GridTransaction {
 public:
  GridTransaction(GridModel& grid, std::string description) : m_grid(grid) {
    m_grid.BeginTransaction(std::move(description));
  }
  ~GridTransaction() {
    if (!m_done) m_grid.CommitTransaction();
  }
  void Rollback() {
    if (!m_done) m_grid.Rollback();
    m_done = true;
  }
  GridTransaction(const GridTransaction&) = delete;
  GridTransaction& operator=(const GridTransaction&) = delete;

 private:
  GridModel& m_grid;
  bool m_done = false;
};

}  // namespace kit
