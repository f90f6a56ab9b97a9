/*
 * Routes grid menu and toolbar commands to the grid of whichever view is active, and registers
 * their menu texts. The constructor fills the command table from a mask of families. Each handler
 * then asks for the active view, its grid or its view state again when it runs, so one object
 * follows the focus between panes. Most handlers pass the work to kit functions, while those with
 * a dialog change the grid only after the dialog is accepted. The replaceable steps are read when
 * a command runs, so an owner can set them after construction.
 */
#include "runs/ui/GridTabCommands.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridFind.h"
#include "kit/services/Services.h"
#include "kit/ui/GridDialogs.h"
#include "kit/ui/GridPrinter.h"
#include "kit/ui/GridView.h"
#include "runs/GridTextFile.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/NamedRangesDialog.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/NimbrelV50App.h"
#include "shell/ui/Printing.h"

namespace cmd {

// The first call does the work and later ones return at once, so every CGridTabCommands can call
// it. A text already present wins over the table, so texts the shell wants to keep must be
// registered before that first call.
void RegisterGridCommandTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      int id;
      // An & marks the mnemonic letter and a tab sets off the shortcut text, as in "Find
      // again\tF3".
      const char* menu;
      const char* prompt;
    } texts[] = {
        {ID_EDIT_CLEAR, "Clear", "Erase the selection"},
        {ID_EDIT_FIND, "Find...", "Find the specified text"},
        {ID_EDIT_REPLACE, "R&eplace...", "Replace specific text with different text"},
        {ID_EDIT_REPEAT, "Find again\tF3", "Repeat the last action"},
        {ID_EDIT_REMOVE_COLUMNS, "Remove Columns", "Remove the selected columns"},
        {ID_EDIT_REMOVE_ROWS, "Remove Rows", "Remove the selected rows"},
        {ID_EDIT_INSERT_ROW, "Insert Row", "Insert a row before the selection"},
        {ID_EDIT_INSERT_COLUMN, "Insert Column", "Insert a column before the selection"},
        {ID_GRID_FIND, "&Find", "Find the specified text"},
        {ID_GRID_REPLACE, "Replace", "Replace specific text with different text"},
        {ID_GRID_REPLACE_AGAIN, "Replace again", "Repeat the last find or replace"},
        {ID_GRID_SAVE, "Save Grid", "Save the grid as a text file"},
        {ID_GRID_LOAD, "Load Grid", "Load a grid from a text file"},
        {ID_GRID_ZOOM_IN, "Zoom In", "Enlarge the grid"},
        {ID_GRID_ZOOM_OUT, "Zoom out", "Reduce the grid"},
        {ID_GRID_UNZOOM, "Unzoom", "Show the grid at its normal size"},
        {ID_GRID_PROPERTIES, "Grid Properties", "Change the print properties of the grid"},
        {ID_GRID_CLEAR_ALL, "Clear all", "Clear the entire grid"},
        {ID_GRID_CLEAR_SELECTION, "Clear selection", "Remove the rows of the selection"},
        {ID_FILE_HEADER_FOOTER, "Header/Footer...", "Change the page header and footer"},
        {ID_FILE_PAGE_SETUP, "Page Setup...", "Change the page margins and print settings"},
        {ID_VIEW_ZOOM_IN, "Zoom In", "Enlarge the grid"},
        {ID_VIEW_ZOOM_OUT, "Zoom Out", "Reduce the grid"},
        {ID_VIEW_ZOOM_100, "100%", "Show the grid at its normal size"},
        {ID_VIEW_READ_ONLY, "ReadOnly", "Protect the grid against changes"},
        {ID_VIEW_PROPERTIES, "&Properties...", "Change the display properties of the grid"},
        {ID_VIEW_USER_ACTIONS, "User Actions...", "Choose how the grid reacts to the mouse and keys"},
        {ID_FORMAT_CELLS, "Cells...", "Format the selected cells"},
        {ID_FORMAT_FREEZE_COLUMNS, "Freeze Columns", "Keep the selected columns in view"},
        {ID_FORMAT_UNFREEZE_COLUMNS, "Unfreeze Columns", "Let every column scroll"},
        {ID_FORMAT_FREEZE_ROWS, "Freeze Rows", "Keep the selected rows in view"},
        {ID_FORMAT_UNFREEZE_ROWS, "Unfreeze Rows", "Let every row scroll"},
        {ID_FORMAT_RESIZE_ROWS, "Resize Rows", "Fit the row heights to their contents"},
        {ID_FORMAT_RESIZE_COLUMNS, "Resize Columns", "Fit the column widths to their contents"},
        {ID_FORMAT_COVER_CELLS, "Cover Cells", "Show the selected cells as one cell"},
        {ID_FORMAT_REMOVE_COVERING, "Remove Covering", "Show the covered cells again"},
        {ID_FORMAT_STYLES, "&Styles...", "Edit the grid's named styles"},
        {ID_FORMAT_ALIGN_LEFT, "Left", "Align the selected cells to the left"},
        {ID_FORMAT_ALIGN_CENTER, "Center", "Center the selected cells"},
        {ID_FORMAT_ALIGN_RIGHT, "Right", "Align the selected cells to the right"},
        {ID_FORMAT_BOLD, "Bold", "Bold text in the selected cells"},
        {ID_FORMAT_ITALIC, "Italic", "Italic text in the selected cells"},
        {ID_FORMAT_UNDERLINE, "Underline", "Underlined text in the selected cells"},
        {ID_FORMULAS_CONSTRAINT_CHECK, "Constraint Check", "Check the cells' constraints"},
        {ID_FORMULAS_RECALCULATE, "Recalculate", "Recalculate every formula"},
        {ID_FORMULAS_NAMED_RANGES, "Named Ranges", "List, define and remove named ranges"},
        {ID_FORMULAS_EXPRESSION, "Formula &Expression", "Show formulas instead of their values"},
        {IDC_CHART, "Chart", "Chart the selected columns"},
        {ID_GRID_POPULATE, "Populate Grid", "Write the grating into the grid listing"},
        {ID_GRID_THICKNESS_FORMULA, "Thickness Formula",
         "Apply a layer thickness formula to selected layers"},
        {ID_GRID_MAKE_CURRENT, "Make grid current", "Copy the grid listing into the grating"},
    };
    // The test looks at the menu text only: an id that has a prompt but an empty menu text still
    // takes both strings from the table. ID_EDIT_CLEAR and ID_FILE_PAGE_SETUP are shell ids, so
    // they are the ones likely to be present already.
    for (const auto& t : texts) {
      // The shell's own texts of shared ids stay.
      if (!GetCommandText(t.id).strMenu.empty()) continue;
      RegisterCommandText(t.id, t.menu, t.prompt);
    }
  });
}

}  // namespace cmd

// Does nothing where the C library is not glibc, so callers need no platform test of their own.
void CompactHeap() {
#if defined(__GLIBC__)
  // The 0 asks for no spare room to be kept at the top of the heap.
  malloc_trim(0);
#endif
}

// The application object is looked up on every call, so its printer takes over as soon as it
// exists, even if the fallback was handed out earlier. The fallback is made on first need and kept
// until the process ends, so a reference to it stays valid.
QPrinter& ApplicationPrinter() {
  static QPrinter* fallback = nullptr;
  if (CNimbrelV50App* app = CNimbrelV50App::Instance()) return app->Printer();
  if (!fallback) fallback = new QPrinter(QPrinter::HighResolution);
  return *fallback;
}

// Families that are not in the mask are left unmapped. The handlers made by MapAll hold this
// pointer, so the object must stay at one address for as long as commands can reach it.
CGridTabCommands::CGridTabCommands(std::function<kitui::GridView*()> activeView, unsigned families,
                                   QWidget* owner)
    : m_activeView(std::move(activeView)), m_owner(owner) {
  cmd::RegisterGridCommandTexts();
  MapAll(families);
}

// The find dialog calls back into this object for the active state, so it must not outlive it. The
// QPointer is null if the dialog was closed and destroyed before, or went with its parent widget,
// which rules out a second delete.
CGridTabCommands::~CGridTabCommands() {
  if (m_find) delete m_find.data();
}

// Returns null before the first Find and again once a closed dialog has been destroyed, so don't
// keep the pointer.
kitui::GridFindDialog* CGridTabCommands::FindDialog() const { return m_find.data(); }

// Null when there is no active view. Callers ask again for each command, because the active pane
// may have changed since the last one.
kit::GridModel* CGridTabCommands::ActiveGrid() const {
  kitui::GridView* v = ActiveView();
  return v ? v->Grid() : nullptr;
}

kit::GridViewState* CGridTabCommands::ActiveState() const {
  kitui::GridView* v = ActiveView();
  return v ? v->ViewState() : nullptr;
}

// Callers compare the result with QDialog::Accepted, so a replacement must return that value for
// the dialog's changes to take effect.
int CGridTabCommands::RunDialog(QDialog& dialog) { return m_runDialog ? m_runDialog(dialog) : dialog.exec(); }

// The object's own printer is made on first use and then kept, so choices made in one print dialog
// carry over to the next print or preview.
QPrinter& CGridTabCommands::Printer() {
  if (m_printer) return m_printer();
  if (!m_ownPrinter) m_ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_ownPrinter;
}

// The cells are painted on the viewport, so the update goes there and not to the view itself. It
// only schedules a repaint; several calls in a row may end in one.
void CGridTabCommands::Redraw() {
  if (kitui::GridView* v = ActiveView()) v->viewport()->update();
}

// Fills the command table, one block per family bit. Commands that need only a view state, with or
// without a further condition, go through the local map(); those that test the view itself or show
// a check mark have their update handlers written out.
void CGridTabCommands::MapAll(unsigned f) {
  using namespace cmd;
  auto grid = [this] { return ActiveGrid(); };
  auto state = [this] { return ActiveState(); };
  // A command with an update handler that needs a grid (and its view's state).
  auto map = [this](int id, std::function<void()> run,
                    std::function<bool(const kit::GridViewState&)> enabled = {}) {
    // The condition is tested again when the command runs, since a command can arrive without its
    // menu item having been updated first. A command whose item would be grey then does nothing.
    // With no condition given, a view state is enough.
    MapCommand(id, [this, run, enabled] {
      const kit::GridViewState* v = ActiveState();
      if (!v || (enabled && !enabled(*v))) return;
      run();
    });
    // Uses the same condition as the command above, so the item's state and the command's effect
    // agree.
    MapUpdate(id, [this, enabled](CCmdUI& ui) {
      const kit::GridViewState* v = ActiveState();
      ui.Enable(v && (!enabled || enabled(*v)));
    });
  };
  // Holds for commands that fall back to the current cell when nothing is selected. With neither a
  // selection nor a current cell the command is disabled.
  auto selectionOrCurrent = [](const kit::GridViewState& v) {
    return !v.Selection().empty() || v.CurrentCell();
  };
  // Alignment and font commands need an anchor cell, because their check marks show that cell's
  // style.
  auto anchor = [](const kit::GridViewState& v) { return kit::AnchorCell(v).has_value(); };

  if (f & kClipboard) {
    // Copy, cut and paste are mapped by hand because the view decides whether they are possible,
    // and map() passes its condition only the view state.
    MapCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    MapUpdate(ID_EDIT_COPY, [this](CCmdUI& ui) { ui.Enable(ActiveView() && ActiveView()->CanCopy()); });
    MapCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    MapUpdate(ID_EDIT_CUT, [this](CCmdUI& ui) { ui.Enable(ActiveView() && ActiveView()->CanCut()); });
    MapCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    MapUpdate(ID_EDIT_PASTE, [this](CCmdUI& ui) { ui.Enable(ActiveView() && ActiveView()->CanPaste()); });
    map(ID_EDIT_CLEAR, [this] { OnEditClear(); }, selectionOrCurrent);
  }
  if (f & kRowsCols) {
    map(ID_EDIT_REMOVE_COLUMNS, [this] { OnRemoveColumns(); }, kit::CanRemoveSelectedCols);
    map(ID_EDIT_REMOVE_ROWS, [this] { OnRemoveRows(); }, kit::CanRemoveSelectedRows);
    map(ID_EDIT_INSERT_COLUMN, [this] { OnInsertColumn(); });
    map(ID_EDIT_INSERT_ROW, [this] { OnInsertRow(); });
  }
  if (f & kUndo) {
    // An insertion or removal and the formulas it moved are one step.
    MapCommand(ID_EDIT_UNDO, [grid] {
      if (kit::GridModel* g = grid()) g->Undo();
    });
    // Undo and redo ask the grid and not the view state, since the log belongs to the grid.
    MapUpdate(ID_EDIT_UNDO, [grid](CCmdUI& ui) { ui.Enable(grid() && grid()->CanUndo()); });
    MapCommand(ID_EDIT_REDO, [grid] {
      if (kit::GridModel* g = grid()) g->Redo();
    });
    MapUpdate(ID_EDIT_REDO, [grid](CCmdUI& ui) { ui.Enable(grid() && grid()->CanRedo()); });
  }
  if (f & kFind) {
    // Two ids, one from the Edit menu and one from the grid commands, lead to the same handler;
    // both have to be mapped for either to work.
    for (int id : {ID_EDIT_FIND, ID_GRID_FIND}) map(id, [this] { OnEditFind(); });
    for (int id : {ID_EDIT_REPLACE, ID_GRID_REPLACE}) map(id, [this] { OnEditReplace(); });
    for (int id : {ID_EDIT_REPEAT, ID_GRID_REPLACE_AGAIN}) map(id, [this] { OnEditRepeat(); });
  }
  if (f & kSave)
    for (int id : {ID_FILE_SAVE, ID_GRID_SAVE}) map(id, [this] { OnSaveGrid(); });
  if (f & kLoad)
    for (int id : {ID_FILE_OPEN, ID_GRID_LOAD}) map(id, [this] { OnLoadGrid(); });
  if (f & kProperties) {
    map(ID_FILE_PAGE_SETUP, [this] { OnFilePageSetup(); });
    map(ID_FILE_HEADER_FOOTER, [this] { OnHeaderFooter(); });
    map(ID_GRID_PROPERTIES, [this] { OnGridProperties(); });
    map(ID_VIEW_PROPERTIES, [this] { OnDisplayProperties(); });
  }
  if (f & kView) {
    for (int id : {ID_VIEW_ZOOM_IN, ID_GRID_ZOOM_IN}) map(id, [this] { OnZoomIn(); }, kit::CanZoomIn);
    for (int id : {ID_VIEW_ZOOM_OUT, ID_GRID_ZOOM_OUT}) map(id, [this] { OnZoomOut(); }, kit::CanZoomOut);
    for (int id : {ID_VIEW_ZOOM_100, ID_GRID_UNZOOM}) map(id, [this] { OnUnzoom(); });
    // Mapped by hand because the item also shows the grid's present state as a check mark, and is
    // unchecked when there is no grid.
    MapCommand(ID_VIEW_READ_ONLY, [this] { OnReadOnly(); });
    MapUpdate(ID_VIEW_READ_ONLY, [grid](CCmdUI& ui) {
      const kit::GridModel* g = grid();
      ui.Enable(g != nullptr);
      ui.SetCheck(g && g->IsReadOnly());
    });
  }
  if (f & kUserActions) map(ID_VIEW_USER_ACTIONS, [this] { OnUserActions(); });
  if (f & kFormat) {
    map(ID_FORMAT_CELLS, [this] { OnFormatCells(); }, selectionOrCurrent);
    map(ID_FORMAT_FREEZE_COLUMNS, [this] { OnFreezeColumns(); }, kit::CanFreezeCols);
    map(ID_FORMAT_UNFREEZE_COLUMNS, [this] { OnUnfreezeColumns(); }, kit::CanUnfreezeCols);
    map(ID_FORMAT_FREEZE_ROWS, [this] { OnFreezeRows(); }, kit::CanFreezeRows);
    map(ID_FORMAT_UNFREEZE_ROWS, [this] { OnUnfreezeRows(); }, kit::CanUnfreezeRows);
    map(ID_FORMAT_RESIZE_ROWS, [this] { OnResizeRows(); }, selectionOrCurrent);
    map(ID_FORMAT_RESIZE_COLUMNS, [this] { OnResizeColumns(); }, selectionOrCurrent);
    map(ID_FORMAT_COVER_CELLS, [this] { OnCoverCells(); }, kit::CanCoverCells);
    map(ID_FORMAT_REMOVE_COVERING, [this] { OnRemoveCovering(); }, kit::CanRemoveCovering);
    map(ID_FORMAT_STYLES, [this] { OnFormatStyles(); });
    const std::pair<int, kit::HAlign> aligns[] = {{ID_FORMAT_ALIGN_LEFT, kit::HAlign::Left},
                                                  {ID_FORMAT_ALIGN_CENTER, kit::HAlign::Center},
                                                  {ID_FORMAT_ALIGN_RIGHT, kit::HAlign::Right}};
    // The alignment is copied into each lambda with a = a. The handlers run long after this local
    // array is gone, so a reference into it would dangle.
    for (const auto& [id, a] : aligns) {
      map(id, [this, a = a] { OnAlign(a); }, anchor);
      // This handler sets the enabled state as well as the check mark, so the anchor test appears
      // here again. The mark follows the anchor cell alone, even when the selection holds cells
      // with other alignments.
      MapUpdate(id, [state, a = a](CCmdUI& ui) {
        const kit::GridViewState* v = state();
        ui.Enable(v && kit::AnchorCell(*v));
        ui.SetCheck(v && kit::AnchorHasAlignment(*v, a));
      });
    }
    const std::pair<int, kit::FontAttr> fonts[] = {{ID_FORMAT_BOLD, kit::FontAttr::Bold},
                                                   {ID_FORMAT_ITALIC, kit::FontAttr::Italic},
                                                   {ID_FORMAT_UNDERLINE, kit::FontAttr::Underline}};
    for (const auto& [id, a] : fonts) {
      map(id, [this, a = a] { OnFont(a); }, anchor);
      // As for the alignments: the anchor cell alone decides the check mark, and the attribute is
      // held by value.
      MapUpdate(id, [state, a = a](CCmdUI& ui) {
        const kit::GridViewState* v = state();
        ui.Enable(v && kit::AnchorCell(*v));
        ui.SetCheck(v && kit::AnchorHasFont(*v, a));
      });
    }
  }
  if (f & kFormulas) {
    map(ID_FORMULAS_RECALCULATE, [this] { OnRecalculate(); });
    MapCommand(ID_FORMULAS_CONSTRAINT_CHECK, [this] { OnConstraintCheck(); });
    // The check mark is read from the grid's parameters each time, so it stays right when the
    // setting is changed elsewhere.
    MapUpdate(ID_FORMULAS_CONSTRAINT_CHECK, [grid](CCmdUI& ui) {
      const kit::GridModel* g = grid();
      ui.Enable(g != nullptr);
      ui.SetCheck(g && g->Params().constraintCheck);
    });
    map(ID_FORMULAS_NAMED_RANGES, [this] { OnNamedRanges(); });
    MapCommand(ID_FORMULAS_EXPRESSION, [this] { OnFormulaExpression(); });
    MapUpdate(ID_FORMULAS_EXPRESSION, [grid](CCmdUI& ui) {
      const kit::GridModel* g = grid();
      ui.Enable(g != nullptr);
      ui.SetCheck(g && g->ShowFormulas());
    });
  }
  if (f & kClear) {
    map(ID_GRID_CLEAR_ALL, [this] { OnClearGrid(); });
    map(ID_GRID_CLEAR_SELECTION, [this] { OnClearSelection(); });
  }
  if (f & kPrint) {
    map(ID_FILE_PRINT, [this] { OnFilePrint(); });
    map(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  }
}

// ---- clipboard and cells -----------------------------------------------------------------------

void CGridTabCommands::OnEditCopy() {
  if (kitui::GridView* v = ActiveView()) v->Copy();
}

void CGridTabCommands::OnEditCut() {
  if (kitui::GridView* v = ActiveView()) v->Cut();
}

void CGridTabCommands::OnEditPaste() {
  if (kitui::GridView* v = ActiveView()) v->Paste();
}

void CGridTabCommands::OnEditClear() {
  if (kit::GridViewState* v = ActiveState()) kit::ClearSelectedCells(*v);
}

void CGridTabCommands::OnRemoveColumns() {
  // The condition is tested here too, because the method is public and can be called without
  // passing through the command table.
  if (kit::GridViewState* v = ActiveState(); v && kit::CanRemoveSelectedCols(*v)) kit::RemoveSelectedCols(*v);
}

void CGridTabCommands::OnRemoveRows() {
  if (kit::GridViewState* v = ActiveState(); v && kit::CanRemoveSelectedRows(*v)) kit::RemoveSelectedRows(*v);
}

void CGridTabCommands::OnInsertColumn() {
  if (kit::GridViewState* v = ActiveState()) kit::InsertColAtSelection(*v);
}

void CGridTabCommands::OnInsertRow() {
  if (kit::GridViewState* v = ActiveState()) kit::InsertRowAtSelection(*v);
}

// ---- find ----------------------------------------------------------------------------------------

void CGridTabCommands::OnEditFind() {
  // At most one find dialog exists per object. It receives a function and not a state, so while it
  // stays open it can work on whichever pane is active at that moment.
  if (!m_find) {
    m_find = new kitui::GridFindDialog([this] { return ActiveState(); }, false, m_owner);
    // Closing destroys the dialog, which clears m_find, and the next Find builds a new one.
    m_find->setAttribute(Qt::WA_DeleteOnClose);
  }
  // A dialog that is already open may still be in replace mode from OnEditReplace.
  m_find->SetReplaceMode(false);
  // The dialog is modeless, so the grid stays usable beside it. Raising and activating matter when
  // it was already open behind another window.
  m_find->show();
  m_find->raise();
  m_find->activateWindow();
}

void CGridTabCommands::OnEditReplace() {
  // Opens the dialog or brings it forward, and leaves m_find set, which the next line relies on.
  // The order matters, as OnEditFind switches replace mode off.
  OnEditFind();
  m_find->SetReplaceMode(true);
}

void CGridTabCommands::OnEditRepeat() {
  kit::GridViewState* v = ActiveState();
  if (!v) return;
  // A search that finds nothing is reported with a beep and no message box.
  if (!kit::FindAgain(*v)) QApplication::beep();
}

// ---- files and properties ----------------------------------------------------------------------

void CGridTabCommands::OnSaveGrid() {
  if (kitui::GridView* v = ActiveView()) {
    // Text still in the cell editor must reach the grid before the grid is written. If the edit is
    // refused, nothing is saved.
    if (!v->CommitEdit()) return;
    SaveGridAsText(*v->Grid());
  }
}

void CGridTabCommands::OnLoadGrid() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  LoadGridFromText(*g);
}

void CGridTabCommands::OnFilePageSetup() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  kitui::GridPropertiesDialog d(g->Properties(), kitui::GridPropertiesDialog::Page::Print, m_owner);
  // Cancel returns before the grid or the stored defaults are touched.
  if (RunDialog(d) != QDialog::Accepted) return;
  g->SetProperties(d.Properties());
  // The defaults are stored in addition to the change to this grid, and only when the user asked
  // for it in the dialog.
  if (d.SaveAsDefault()) kitui::StoreGridDefaults(d.Properties());
  Redraw();
}

void CGridTabCommands::OnHeaderFooter() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  // The same dialog as for page setup, opened at another page. All its properties are read back,
  // not just those of the page shown first.
  kitui::GridPropertiesDialog d(g->Properties(), kitui::GridPropertiesDialog::Page::HeaderFooter, m_owner);
  if (RunDialog(d) != QDialog::Accepted) return;
  g->SetProperties(d.Properties());
  if (d.SaveAsDefault()) kitui::StoreGridDefaults(d.Properties());
  Redraw();
}

void CGridTabCommands::OnGridProperties() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  // Opens the same print page as OnFilePageSetup, under a different title.
  kitui::GridPropertiesDialog d(g->Properties(), kitui::GridPropertiesDialog::Page::Print, m_owner);
  d.setWindowTitle(QStringLiteral("Grid Properties"));
  if (RunDialog(d) != QDialog::Accepted) return;
  // The values go into the grid's properties; the grid is not redrawn.
  g->SetProperties(d.Properties());
  if (d.SaveAsDefault()) kitui::StoreGridDefaults(d.Properties());
}

void CGridTabCommands::OnDisplayProperties() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  kitui::GridPropertiesDialog d(g->Properties(), kitui::GridPropertiesDialog::Page::Display, m_owner);
  if (RunDialog(d) != QDialog::Accepted) return;
  g->SetProperties(d.Properties());
  if (d.SaveAsDefault()) kitui::StoreGridDefaults(d.Properties());
  Redraw();
}

// ---- view ------------------------------------------------------------------------------------------

void CGridTabCommands::OnZoomIn() {
  if (kit::GridViewState* v = ActiveState()) kit::ZoomIn(*v);
}

void CGridTabCommands::OnZoomOut() {
  if (kit::GridViewState* v = ActiveState()) kit::ZoomOut(*v);
}

void CGridTabCommands::OnUnzoom() {
  if (kit::GridViewState* v = ActiveState()) kit::Unzoom(*v);
}

void CGridTabCommands::OnReadOnly() {
  if (kit::GridModel* g = ActiveGrid()) kit::ToggleReadOnly(*g);
}

void CGridTabCommands::OnUserActions() {
  kit::GridModel* g = ActiveGrid();
  // An edit in progress is finished before the parameters change; if it is refused, the dialog
  // does not open.
  if (!g || !ActiveState()->CommitCurrentCell()) return;
  kitui::GridUserActionsDialog d(g->Params(), m_owner);
  if (RunDialog(d) != QDialog::Accepted) return;
  // The dialog yields only its boxes, which are combined with the grid's present parameters to
  // make the new set.
  g->SetParams(kit::ApplyUserActionBoxes(g->Params(), d.Boxes()));
  Redraw();
}

// ---- format -----------------------------------------------------------------------------------------

void CGridTabCommands::OnFormatCells() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  const kit::GridViewState& v = *ActiveState();
  // Works on a list of ranges, so that a lone current cell can be treated like a selection of one
  // cell.
  std::vector<kit::CellRange> ranges = v.Selection();
  if (ranges.empty()) {
    if (!v.CurrentCell()) return;
    ranges.push_back(kit::CellRange::Cell(v.CurrentCell()->row, v.CurrentCell()->col));
  }
  const kit::CellRange first = ranges.front().Block(g->RowCount(), g->ColCount(), 1, 1);
  // The first range supplies the cell whose style the dialog shows. Indexes below 1 are raised to
  // 1: a range with top 0 and left 3 gives row 1, column 3.
  const int row = std::max(first.top, 1), col = std::max(first.left, 1);
  kitui::GridCellStyleDialog d(g->EffectiveStyle(row, col), m_owner);
  if (RunDialog(d) != QDialog::Accepted) return;
  // Only the changes are applied to the ranges, not the whole style shown, so cells that differ
  // from the first one keep their other attributes.
  const kit::CellStyle changes = d.Changes();
  if (changes.IsEmpty()) return;
  // All ranges are changed as one step. If one of them is refused, the rollback also takes back
  // those already changed. Leaving before this line, on Cancel or with no changes, opens no
  // transaction.
  kit::GridTransaction txn(*g, "Format Cells");
  for (const kit::CellRange& r : ranges)
    if (!g->ApplyStyleRange(r, changes, kit::StyleMode::Override)) {
      txn.Rollback();
      return;
    }
}

void CGridTabCommands::OnFreezeColumns() {
  if (kit::GridViewState* v = ActiveState()) kit::FreezeCols(*v);
}

void CGridTabCommands::OnUnfreezeColumns() {
  if (kit::GridViewState* v = ActiveState()) kit::UnfreezeCols(*v);
}

void CGridTabCommands::OnFreezeRows() {
  if (kit::GridViewState* v = ActiveState()) kit::FreezeRows(*v);
}

void CGridTabCommands::OnUnfreezeRows() {
  if (kit::GridViewState* v = ActiveState()) kit::UnfreezeRows(*v);
}

void CGridTabCommands::OnResizeRows() {
  kitui::GridView* v = ActiveView();
  if (!v || !v->ViewState()) return;
  // True selects rows. The view supplies the measuring function, because the fitted size depends
  // on how it draws the cells.
  kit::FitSelection(*v->ViewState(), true, [v](int row) { return v->FitRowHeight(row); });
}

void CGridTabCommands::OnResizeColumns() {
  kitui::GridView* v = ActiveView();
  if (!v || !v->ViewState()) return;
  // False selects columns; otherwise the same as OnResizeRows.
  kit::FitSelection(*v->ViewState(), false, [v](int col) { return v->FitColWidth(col); });
}

void CGridTabCommands::OnCoverCells() {
  if (kit::GridViewState* v = ActiveState()) kit::CoverSelection(*v);
}

void CGridTabCommands::OnRemoveCovering() {
  if (kit::GridViewState* v = ActiveState()) kit::RemoveCoveringAtCurrent(*v);
}

void CGridTabCommands::OnFormatStyles() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  kitui::GridStylesDialog d(g->StyleMap(), m_owner);
  // The style map goes back to the grid only when the dialog is accepted.
  if (RunDialog(d) != QDialog::Accepted) return;
  g->SetStyleMap(d.StyleMap());
}

void CGridTabCommands::OnAlign(kit::HAlign align) {
  if (kit::GridViewState* v = ActiveState()) kit::AlignSelection(*v, align);
}

void CGridTabCommands::OnFont(kit::FontAttr attr) {
  if (kit::GridViewState* v = ActiveState()) kit::ToggleFont(*v, attr);
}

// ---- formulas -------------------------------------------------------------------------------------

void CGridTabCommands::OnRecalculate() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  // A replacement takes the place of the grid's own recalculation and does not run in addition to
  // it. The redraw below follows in both cases.
  if (m_recalculate)
    m_recalculate(*g);
  else
    g->Recalculate();
  Redraw();
}

void CGridTabCommands::OnConstraintCheck() {
  if (kit::GridModel* g = ActiveGrid()) kit::ToggleConstraintCheck(*g);
  Redraw();
}

void CGridTabCommands::OnNamedRanges() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  // The dialog is run through RunDialog, so m_runDialog answers it as well. No result is looked at
  // afterwards: the recalculation below depends only on the grid's settings, not on whether a name
  // changed.
  ShowNamedRanges(*g, m_owner, [this](QDialog& d) { return RunDialog(d); });
  // Formulas that use a name follow its new range.
  if (g->IsEvaluating() && g->AutoRecalc()) g->Recalculate();
  Redraw();
}

void CGridTabCommands::OnFormulaExpression() {
  if (kit::GridModel* g = ActiveGrid()) kit::ToggleFormulaDisplay(*g);
}

// ---- clearing -------------------------------------------------------------------------------------

void CGridTabCommands::OnClearGrid() {
  kit::GridModel* g = ActiveGrid();
  if (!g) return;
  // Any answer but Yes leaves at once, so neither the grid nor the other views are touched.
  if (kit::MessageBox("This action will clear the entire grid, continue?", "RESULTS GRID WARNING",
                      kit::MB_YESNO) != kit::IDYES)
    return;
  if (m_clearGrid)
    m_clearGrid(*g);
  else
    kit::ClearGridRows(*g);
  // Comes after the clearing, when the rows' memory has been freed, and runs for the replacement
  // step too.
  CompactHeap();
  if (m_updateAllViews) m_updateAllViews();
}

void CGridTabCommands::OnClearSelection() {
  kit::GridViewState* v = ActiveState();
  if (!v) return;
  if (kit::MessageBox("This action will clear grid selection, continue?", "RESULTS GRID WARNING",
                      kit::MB_YESNO) == kit::IDYES) {
    // The number of removed rows that the replacement returns is not used here.
    if (m_clearSelection)
      m_clearSelection(*v);
    else
      kit::RemoveRowsOfSelection(*v);
  }
  if (m_updateAllViews) m_updateAllViews();
}

// ---- printing --------------------------------------------------------------------------------------

void CGridTabCommands::OnFilePrint() {
  kitui::GridView* v = ActiveView();
  if (!v || !v->Grid()) return;
  // Finishes an edit in progress before printing, so that text just typed can appear on paper.
  v->CommitEdit();
  // Tested before the printer is set up and the dialog built, so the user gets a message instead
  // of a dialog with nothing to choose.
  if (!PrintersAvailable()) {
    kit::AfxMessageBox(kNoPrinterMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return;
  }
  QPrinter& printer = Printer();
  // Must come before the dialog is built, so that the dialog starts from the grid's own page
  // settings. The font and default cell sizes come from the view.
  kitui::GridPrinter(*v->Grid(), v->font(), v->DefaultRowHeight(), v->DefaultColWidth()).SetupPrinter(printer);
  QPrintDialog dialog(&printer, m_owner);
  // Only bounds the page numbers that can be typed; the real page count is not worked out here.
  dialog.setMinMax(1, 65535);
  // Offers "Selection" as a print range. The choice comes back through printRange() and makes
  // PrintGrid print only the selected part.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  if (!kitui::PrintGrid(v, printer, printer.printRange() == QPrinter::Selection))
    kit::AfxMessageBox("The document could not be printed.", kit::MB_OK | kit::MB_ICONEXCLAMATION);
}

void CGridTabCommands::OnFilePrintPreview() {
  kitui::GridView* v = ActiveView();
  if (!v || !v->Grid()) return;
  v->CommitEdit();
  // Uses the same printer as OnFilePrint, so settings accepted there apply to the preview too. An
  // unset m_onPreview is passed on as an empty function.
  kitui::ShowGridPrintPreview(v, Printer(), m_owner, m_onPreview);
}
