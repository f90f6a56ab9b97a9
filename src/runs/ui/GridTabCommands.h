// CGridTabCommands: the family of grid commands shared by the grid tabs
// ("Listing/RUN", "GA", "Angles Calc") and, in its own selection, the Results tab.
//
// A view owns one and offers it every command after its own:
//
//   class CGAListingView : public QWidget, public CTabView {
//     CGridTabCommands m_gridCommands{[this] { return m_splitter->ActivePane(); },
//                                     CGridTabCommands::kGridViewFamilies, this};
//     bool OnCmdMsg(int nID, CCmdUI* pCmdUI) override {
//       return CTabView::OnCmdMsg(nID, pCmdUI) || m_gridCommands.OnCmdMsg(nID, pCmdUI);
//     }
//   };
//
// Every command acts on the grid of the view that activeView() returns (the pane
// with the focus). The steps that differ between the views are replaceable members:
// what "Clear Grid" and "Clear Selection" do after the user said Yes (the Listing/RUN
// and GA views also reset the document's row counters), "Recalculate", what runs
// after the clearing commands (UpdateAllViews) and the printer. Dialogs run through
// m_runDialog, so that tests can answer them.
#pragma once

#include <QPointer>
#include <functional>

#include <memory>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "shell/ui/CmdTarget.h"

class QDialog;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace kitui {
class GridFindDialog;
class GridView;
}  // namespace kitui

class CGridTabCommands : public CCmdTarget {
 public:
  // The groups of commands a view takes.
  enum Family : unsigned {
    kClipboard = 1u << 0,     // copy, cut, paste, clear
    kRowsCols = 1u << 1,      // insert and remove rows and columns
    kFind = 1u << 2,          // find, replace, find again
    kSave = 1u << 3,          // "&Save" and "Save Grid" (grid as text)
    kLoad = 1u << 4,          // "&Open..." and "Load Grid" at row 0, column 1
    kProperties = 1u << 5,    // display, page setup, header/footer, grid properties
    kView = 1u << 6,          // zoom, read-only
    kFormat = 1u << 7,        // cells, freeze, resize, cover, styles, align, font
    kUserActions = 1u << 8,   // "User Actions..."
    kFormulas = 1u << 9,      // recalculate, constraint check, named ranges, expression
    kClear = 1u << 10,        // "Clear Grid" 1114, "Clear Selection" 1192
    kPrint = 1u << 11,        // print and print preview of the grid
    kUndo = 1u << 12,         // the Edit menu's "Undo" and "Redo" on the grid's undo log
  };
  static constexpr unsigned kGridViewFamilies = kClipboard | kRowsCols | kFind | kSave | kProperties |
                                                kView | kFormat | kUserActions | kFormulas | kClear |
                                                kPrint | kUndo;
  static constexpr unsigned kResultsTabFamilies = kClipboard | kRowsCols | kFind | kSave | kLoad |
                                                  kProperties | kView | kFormat | kClear | kPrint | kUndo;

  CGridTabCommands(std::function<kitui::GridView*()> activeView, unsigned families, QWidget* owner);
  ~CGridTabCommands() override;
  CGridTabCommands(const CGridTabCommands&) = delete;
  CGridTabCommands& operator=(const CGridTabCommands&) = delete;

  kitui::GridView* ActiveView() const { return m_activeView ? m_activeView() : nullptr; }
  kit::GridModel* ActiveGrid() const;
  // The zoom, frozen panes, selection and current cell of the active view.
  kit::GridViewState* ActiveState() const;

  // ---- replaceable steps -----------------------------------------------------------
  // Runs a modal dialog; QDialog::exec unless set.
  std::function<int(QDialog&)> m_runDialog;
  // "Clear Grid" after Yes: kit::ClearGridRows unless set.
  std::function<void(kit::GridModel&)> m_clearGrid;
  // "Clear Selection" after Yes: kit::RemoveRowsOfSelection unless set; returns the
  // number of rows removed.
  std::function<int(kit::GridViewState&)> m_clearSelection;
  // After both clearing commands (whatever the answer to "Clear Selection"): ask
  // every view of the document to update itself.
  std::function<void()> m_updateAllViews;
  // "Recalculate": kit::GridModel::Recalculate unless set.
  std::function<void(kit::GridModel&)> m_recalculate;
  // The printer of print and print preview; a printer of this object's own unless set.
  std::function<QPrinter&()> m_printer;
  // Called with the print preview before it runs (tests close it from here).
  std::function<void(QPrintPreviewDialog&)> m_onPreview;

  // ---- the commands ------------------------------------------------------------------
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditClear();
  void OnRemoveColumns();
  void OnRemoveRows();
  void OnInsertColumn();
  void OnInsertRow();
  void OnEditFind();
  void OnEditReplace();
  void OnEditRepeat();
  void OnSaveGrid();
  void OnLoadGrid();
  void OnFilePageSetup();
  void OnHeaderFooter();
  void OnGridProperties();
  void OnDisplayProperties();
  void OnZoomIn();
  void OnZoomOut();
  void OnUnzoom();
  void OnReadOnly();
  void OnUserActions();
  void OnFormatCells();
  void OnFreezeColumns();
  void OnUnfreezeColumns();
  void OnFreezeRows();
  void OnUnfreezeRows();
  void OnResizeRows();
  void OnResizeColumns();
  void OnCoverCells();
  void OnRemoveCovering();
  void OnFormatStyles();
  void OnAlign(kit::HAlign align);
  void OnFont(kit::FontAttr attr);
  void OnRecalculate();
  void OnConstraintCheck();
  void OnNamedRanges();
  void OnFormulaExpression();
  void OnClearGrid();
  void OnClearSelection();
  void OnFilePrint();
  void OnFilePrintPreview();

  // The find dialog while it is open.
  kitui::GridFindDialog* FindDialog() const;

 private:
  void MapAll(unsigned families);
  int RunDialog(QDialog& dialog);
  QPrinter& Printer();
  void Redraw();

  std::function<kitui::GridView*()> m_activeView;
  QWidget* m_owner;
  QPointer<kitui::GridFindDialog> m_find;
  std::unique_ptr<QPrinter> m_ownPrinter;
};

// Gives the heap's free memory back to the system (after clearing a large grid).
void CompactHeap();

// The application's printer, or one of the process's own when there is no
// application object (tests): what the grid views give CGridTabCommands::m_printer.
QPrinter& ApplicationPrinter();
