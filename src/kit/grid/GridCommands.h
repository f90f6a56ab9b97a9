// The grid-level part of the shared grid commands (editing, formatting, view),
// for the grid tabs and the results grid. The views map their menu commands and
// update handlers onto these; dialogs, message boxes and drawing stay in the views.
//
// "The selection" below means the selected ranges of a window's GridViewState, or
// its current cell when no range is selected; the commands that use it take the
// view state and reach the grid through it.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"

namespace kit {

// ---- anchor cell, style commands ------------------------------------------------------
// The top-left cell of the first selected range, or the current cell; none when
// there is neither or it lies beyond the row or column count.
std::optional<CellPos> AnchorCell(const GridViewState& view);

enum class FontAttr { Bold, Italic, Underline };
// Check marks of the alignment and font commands (false without an anchor).
bool AnchorHasAlignment(const GridViewState& view, HAlign align);
bool AnchorHasFont(const GridViewState& view, FontAttr attr);

// Applies style to every range of the selection; with several ranges in one undo
// transaction that is rolled back when one application fails. widen turns whole
// rows, columns or the table into their data cells. False when nothing was applied.
bool ApplyStyleToSelection(GridViewState& view, const CellStyle& style, StyleMode mode, bool widen);
// "Left", "Center", "Right".
bool AlignSelection(GridViewState& view, HAlign align);
// "Bold", "Italic", "Underline": the attribute becomes the opposite of the anchor's.
bool ToggleFont(GridViewState& view, FontAttr attr);
// "Clear": the cells of the selection lose their values and their own styles.
bool ClearSelectedCells(GridViewState& view);

// ---- rows and columns ------------------------------------------------------------------
// "Insert Row": one empty row before the top row of the first selected range, or
// of the current cell, or after the last row when there is neither; never before
// row 1. The current cell moves to the row after the inserted one. Returns the new row.
int InsertRowAtSelection(GridViewState& view);
int InsertColAtSelection(GridViewState& view);
// "Remove Rows"/"Remove Columns": enabled when the selection is one range holding
// whole rows (columns); removes them (a table range: all data rows/columns).
// Return the number removed.
bool CanRemoveSelectedRows(const GridViewState& view);
int RemoveSelectedRows(GridViewState& view);
bool CanRemoveSelectedCols(const GridViewState& view);
int RemoveSelectedCols(GridViewState& view);
// "Clear Selection" (the rows of the selection): only with exactly one selected
// range; its rows limited to 1..RowCount() (whole columns or the table: every data
// row) are removed. Returns the number removed.
int RemoveRowsOfSelection(GridViewState& view);
// "Clear Grid": row count 1 and then 2 (row 0 and 1 keep their cells, an empty
// row 2 follows; columns are kept).
void ClearGridRows(GridModel& grid);
// "Resize Rows"/"Resize Columns": commits the current cell, then sets each data row
// (column) of the selection, widened for covered cells, to fit(index) (whole rows,
// columns or the table: every data line they cross); a fit that returns nothing
// rolls the whole step back. False when nothing happened.
bool FitSelection(GridViewState& view, bool rows, const std::function<std::optional<int>(int)>& fit);

// Cell drag and drop: the cells of block (values and their own styles) are written
// with (toRow, toCol) as the new top-left cell; a move (copy false) empties the
// cells of the block that the target does not cover, and formulas that used the
// moved cells follow them. Covered blocks inside block go with it (a move takes
// them away from where they were, a copy adds them at the target). A copy's target
// holds the user's own content (GridModel::NoteOwnContent). One undo step.
// False, with nothing changed, when CheckDrop refuses the drop.
bool DropCells(GridModel& grid, const CellRange& block, int toRow, int toCol, bool copy);
// What such a drop would do before it is made: Refused when block is not a block
// of data cells, cuts a covered block, the target would leave the grid, is the block
// itself, touches a covered block that does not travel with the block, or a cell to
// change is one the user may not change; Replaces when a cell of the target that
// the drop writes over holds something (for a move, one outside the block); Free
// otherwise. The view asks before a drop that Replaces.
enum class DropCheck { Refused, Free, Replaces };
DropCheck CheckDrop(const GridModel& grid, const CellRange& block, int toRow, int toCol, bool copy);

// ---- covering, freezing ----------------------------------------------------------------
bool CanCoverCells(const GridViewState& view);
// The first selected cell range becomes one covered block; the selection is cleared.
bool CoverSelection(GridViewState& view);
bool CanRemoveCovering(const GridViewState& view);
bool RemoveCoveringAtCurrent(GridViewState& view);
// Freezing the selected rows (columns): everything up to the bottom row (right
// column) of the first selected range, or of the current cell, stays in view.
bool CanFreezeRows(const GridViewState& view);
bool FreezeRows(GridViewState& view);
bool CanUnfreezeRows(const GridViewState& view);
void UnfreezeRows(GridViewState& view);
bool CanFreezeCols(const GridViewState& view);
bool FreezeCols(GridViewState& view);
bool CanUnfreezeCols(const GridViewState& view);
void UnfreezeCols(GridViewState& view);

// ---- zoom and read-only -------------------------------------------------------------------
// Zoom In: zoom x 11 / 10 (integer) when at most 299, enabled below 300. Zoom Out:
// zoom x 10 / 11 when at least 41, enabled above 40. Unzoom: 100.
bool CanZoomIn(const GridViewState& view);
bool CanZoomOut(const GridViewState& view);
void ZoomIn(GridViewState& view);
void ZoomOut(GridViewState& view);
void Unzoom(GridViewState& view);
void ToggleReadOnly(GridModel& grid);

// ---- "User Actions" dialog ------------------------------------------------------------
// The dialog's check boxes by control id (169-185) from the parameter settings.
std::map<int, bool> UserActionBoxes(const GridParams& params);
// The settings rebuilt from the boxes on OK: each box sets or clears its bit (boxes
// not given leave their bit), the move settings take boxes 171 and 172, and the
// current-cell display becomes 1 with a special mode, else 2.
GridParams ApplyUserActionBoxes(GridParams params, const std::map<int, bool>& boxes);

// ---- formula commands ---------------------------------------------------------------------
// "Formula Expression": switches between showing values and formulas.
void ToggleFormulaDisplay(GridModel& grid);
// "Constraint Check": the engine's constraint-check flag.
void ToggleConstraintCheck(GridModel& grid);

}  // namespace kit
