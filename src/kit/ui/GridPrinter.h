// Printing a grid: its cells on as many pages as they need, with the grid's print
// settings (margins, lines, headers, frame, centring, orientation, black and white,
// header and footer texts with "$P" page, "$N" pages and "$D" date).
//
//   kitui::PrintGrid(view, printer, /*selectionOnly=*/false);
//   kitui::ShowGridPrintPreview(view, printer, parent);
//
// Pages run down the rows first, then across the columns. Sizes are the grid's at
// 100 % (screen pixels at 96 per inch) converted to the printer's resolution.
#pragma once

#include <QFont>
#include <functional>
#include <optional>
#include <vector>

#include "kit/grid/GridModel.h"

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace kitui {

class GridView;

class GridPrinter {
 public:
  GridPrinter(const kit::GridModel& grid, const QFont& baseFont, int defaultRowHeight,
              int defaultColWidth);

  struct Page {
    int top, bottom, left, right;  // grid rows and columns on the page
  };
  // The pages of block (the data cells when none) on a page of pageWidth x
  // pageHeight printer pixels at dpi.
  std::vector<Page> Paginate(const kit::CellRange& block, double pageWidth, double pageHeight,
                             double dpi) const;

  // Prints block (the data cells when none) on printer, which must not be active.
  // Returns the number of pages printed; 0 when the printer could not be started.
  int Print(QPrinter& printer, std::optional<kit::CellRange> block = std::nullopt) const;

  // Applies the grid's orientation and margins to the printer.
  void SetupPrinter(QPrinter& printer) const;

 private:
  void PaintPage(QPainter& p, const Page& page, int number, int count, double scale,
                 const QRectF& area) const;
  double RowHeight(int row) const;
  double ColWidth(int col) const;
  std::string Expand(const std::string& text, int page, int pages) const;

  const kit::GridModel& m_grid;
  QFont m_font;
  int m_rowHeight;
  int m_colWidth;
};

// Prints the grid of view (only its selection's block when selectionOnly) on printer,
// set up beforehand (GridPrinter::SetupPrinter, a print dialog); false when nothing
// could be printed.
bool PrintGrid(GridView* view, QPrinter& printer, bool selectionOnly = false);

// A modal print preview titled "Print Preview" that paint draws into, opened at about
// four fifths of the screen that holds parent (onOpen, when given, is called with the
// dialog before it runs). Returns the dialog's result.
int RunPrintPreview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint,
                    const std::function<void(QPrintPreviewDialog&)>& onOpen = {});

// The print preview of view's grid with the grid's print settings: a modal
// QPrintPreviewDialog (onOpen, when given, is called with the dialog before it runs).
// Returns the dialog's result.
int ShowGridPrintPreview(GridView* view, QPrinter& printer, QWidget* parent,
                         const std::function<void(QPrintPreviewDialog&)>& onOpen = {});

}  // namespace kitui
