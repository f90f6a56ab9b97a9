/*
 * Lays the cells of a grid out on printer pages and paints them. Print limits the wanted block to
 * the data cells, sets room aside for the header and footer bands, has Paginate cut the block into
 * pages and then calls PaintPage for each one. Paginate and PaintPage take their sizes from the
 * same RowHeight and ColWidth and the same scale, so what was measured to fit is what gets drawn.
 * The grid is only read. The free functions at the end connect this to a GridView and to the
 * preview dialog, which repaints by running Print again.
 */
#include "kit/ui/GridPrinter.h"

#include <QDate>
#include <QPainter>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "kit/grid/CellRange.h"
#include "kit/ui/GridCellDelegate.h"
#include "kit/ui/GridTableModel.h"
#include "kit/ui/GridView.h"

namespace kitui {

namespace {

// Grid sizes are divided by this and multiplied by the printer's resolution: at 600 dpi the scale
// is 6.25, so a row 20 pixels high takes 125 printer pixels.
constexpr double kScreenDpi = 96.0;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

GridPrinter::GridPrinter(const kit::GridModel& grid, const QFont& baseFont, int defaultRowHeight,
                         int defaultColWidth)
    : m_grid(grid), m_font(baseFont), m_rowHeight(defaultRowHeight), m_colWidth(defaultColWidth) {}

// A stored height of 0 or less counts as not set and gives the default height, so no row is laid
// out without a height from the model or the default.
double GridPrinter::RowHeight(int row) const {
  const int h = m_grid.RowHeight(row);
  return h > 0 ? h : m_rowHeight;
}

double GridPrinter::ColWidth(int col) const {
  const int w = m_grid.ColWidth(col);
  return w > 0 ? w : m_colWidth;
}

// Rows and columns are cut independently and then combined: 2 runs of rows and 3 runs of columns
// make 6 pages. The header row and column are taken off the room first because PaintPage repeats
// them on each page. An empty block gives no pages.
std::vector<GridPrinter::Page> GridPrinter::Paginate(const kit::CellRange& block, double pageWidth,
                                                     double pageHeight, double dpi) const {
  std::vector<Page> pages;
  const kit::GridProperties& props = m_grid.Properties();
  const double scale = dpi / kScreenDpi;
  double width = pageWidth, height = pageHeight;
  if (props.printRowHeaders) width -= ColWidth(0) * scale;
  if (props.printColHeaders) height -= RowHeight(0) * scale;
  // Fills each part greedily. With three rows of 40 and room for 100, the third would reach 120,
  // so the parts are rows 1 to 2 and row 3.
  auto split = [&](int first, int last, double room, auto size) {
    std::vector<std::pair<int, int>> parts;
    int start = first;
    double used = 0;
    for (int i = first; i <= last; ++i) {
      const double s = size(i) * scale;
      // The test i > start leaves at least one row or column in a part. One that is larger than
      // the room gets a part to itself instead of leaving an empty part before it.
      if (i > start && used + s > room) {
        parts.emplace_back(start, i - 1);
        start = i;
        used = 0;
      }
      used += s;
    }
    // Closes the part still open at the end; an empty range has none.
    if (start <= last) parts.emplace_back(start, last);
    return parts;
  };
  const auto rows = split(block.top, block.bottom, height, [this](int r) { return RowHeight(r); });
  const auto cols = split(block.left, block.right, width, [this](int c) { return ColWidth(c); });
  for (const auto& c : cols)
    for (const auto& r : rows) pages.push_back({r.first, r.second, c.first, c.second});
  return pages;
}

void GridPrinter::SetupPrinter(QPrinter& printer) const {
  const kit::GridProperties& props = m_grid.Properties();
  printer.setPageOrientation(props.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // The margins are stored in tenths of a millimetre: 250 becomes 25.0 mm.
  printer.setPageMargins(QMarginsF(props.marginLeft / 10.0, props.marginTop / 10.0, props.marginRight / 10.0,
                                   props.marginBottom / 10.0),
                         QPageLayout::Millimeter);
}

// Goes through the text once, so inserted text is not expanded again. A "$" at the end or before
// another character is copied as it stands: on page 2 of 5, "$P/$N" gives "2/5" and "$$P" gives
// "$2".
std::string GridPrinter::Expand(const std::string& text, int page, int pages) const {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == 'P') {
        out += std::to_string(page);
        ++i;
        continue;
      }
      if (c == 'N') {
        out += std::to_string(pages);
        ++i;
        continue;
      }
      if (c == 'D') {
        out += QDate::currentDate().toString(Qt::ISODate).toStdString();
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

int GridPrinter::Print(QPrinter& printer, std::optional<kit::CellRange> block) const {
  kit::CellRange b = block ? block->Block(m_grid.RowCount(), m_grid.ColCount(), 1, 1)
                           : kit::CellRange::Cells(1, 1, m_grid.RowCount(), m_grid.ColCount());
  // Row 0 and column 0 hold the headers and must not be in the block; PaintPage adds them
  // according to the print settings. With no rows or columns the block ends before it starts,
  // which the test before Paginate catches.
  b = kit::CellRange::Cells(std::max(b.top, 1), std::max(b.left, 1), std::min(b.bottom, m_grid.RowCount()),
                            std::min(b.right, m_grid.ColCount()));
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const double dpi = printer.resolution();
  // The painter's origin is the corner of the printable area, not of the paper, so only the size
  // of the paint rectangle is used.
  const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  const kit::GridProperties& props = m_grid.Properties();
  QFont band = m_font;
  const double line = QFontMetricsF(band, &printer).height();
  // One text out of the three is enough for a band; without any, the table gets the band's room.
  const bool hasHeader = !(props.headerLeft + props.headerCenter + props.headerRight).empty();
  const bool hasFooter = !(props.footerLeft + props.footerCenter + props.footerRight).empty();
  // A band takes 1.6 line heights: with a line of 100 the table starts at 160, which leaves 60
  // free below the header text.
  const QRectF table = area.adjusted(0, hasHeader ? line * 1.6 : 0, 0, hasFooter ? -line * 1.6 : 0);
  std::vector<Page> pages;
  if (b.bottom >= b.top && b.right >= b.left) pages = Paginate(b, table.width(), table.height(), dpi);
  if (pages.empty()) pages.push_back({1, 0, 1, 0});  // an empty grid prints one empty page
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    if (i > 0) printer.newPage();
    // Set again for each page, because PaintPage leaves the font and pen of its last cell in the
    // painter.
    painter.setFont(band);
    painter.setPen(Qt::black);
    // Numbering starts at firstPageNumber, and "$N" gives the number of the last page: three pages
    // starting at 5 are numbered 5, 6 and 7, each with 7 for "$N".
    const int number = props.firstPageNumber + i;
    const int last = props.firstPageNumber + count - 1;
    auto drawBand = [&](const QRectF& r, const std::string& l, const std::string& c, const std::string& rt) {
      painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, Q(Expand(l, number, last)));
      painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, Q(Expand(c, number, last)));
      painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, Q(Expand(rt, number, last)));
    };
    if (hasHeader) drawBand(QRectF(area.left(), area.top(), area.width(), line), props.headerLeft,
                            props.headerCenter, props.headerRight);
    if (hasFooter) drawBand(QRectF(area.left(), area.bottom() - line, area.width(), line), props.footerLeft,
                            props.footerCenter, props.footerRight);
    PaintPage(painter, pages[size_t(i)], number, last, dpi / kScreenDpi, table);
  }
  painter.end();
  return count;
}

// Collects the rows and columns of the page with their sizes, turns these into edge positions and
// then draws cell by cell: fill, lines, content. The placeholder page of an empty grid returns at
// once, so only its bands are printed.
void GridPrinter::PaintPage(QPainter& p, const Page& page, int, int, double scale, const QRectF& area) const {
  if (page.bottom < page.top || page.right < page.left) return;
  const kit::GridProperties& props = m_grid.Properties();
  const bool bw = props.printBlackWhite;
  // Column and row positions on the page, headers first when printed.
  std::vector<std::pair<int, double>> cols, rows;  // (grid index, size)
  if (props.printRowHeaders) cols.emplace_back(0, ColWidth(0) * scale);
  for (int c = page.left; c <= page.right; ++c) cols.emplace_back(c, ColWidth(c) * scale);
  if (props.printColHeaders) rows.emplace_back(0, RowHeight(0) * scale);
  for (int r = page.top; r <= page.bottom; ++r) rows.emplace_back(r, RowHeight(r) * scale);
  double totalW = 0, totalH = 0;
  for (const auto& c : cols) totalW += c.second;
  for (const auto& r : rows) totalH += r.second;
  // Centring halves the spare room: a table 700 wide in an area of 1000 starts 150 in. The lower
  // limit of 0 keeps a table that is too large at the area's edge instead of moving it out to the
  // left.
  const double x0 = area.left() + (props.centerHorz ? std::max(0.0, (area.width() - totalW) / 2) : 0);
  const double y0 = area.top() + (props.centerVert ? std::max(0.0, (area.height() - totalH) / 2) : 0);
  // Both lists have one entry more than there are columns or rows, so entry i + 1 is the far edge
  // of item i: sizes 30 and 50 from 10 give 10, 40 and 90.
  std::vector<double> xs{x0}, ys{y0};
  for (const auto& c : cols) xs.push_back(xs.back() + c.second);
  for (const auto& r : rows) ys.push_back(ys.back() + r.second);
  auto colAt = [&](int gridCol) -> int {
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].first == gridCol) return int(i);
    return -1;
  };
  auto rowAt = [&](int gridRow) -> int {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].first == gridRow) return int(i);
    return -1;
  };
  // A pen of width 0 is cosmetic: it draws one device pixel wide at any resolution.
  const QPen linePen(bw ? QColor(Qt::black) : ToQColor(m_grid.Properties().gridLineColor), 0);
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    for (size_t ci = 0; ci < cols.size(); ++ci) {
      const int r = rows[ri].first, c = cols[ci].first;
      QRectF rect(xs[ci], ys[ri], cols[ci].second, rows[ri].second);
      const bool header = r == 0 || c == 0;
      if (!header) {
        if (const auto cover = m_grid.CoveringAt(r, c)) {
          const bool topLeft = cover->top == r && cover->left == c;
          // True for the first cell of a covered block on this page, in both directions. The 1 or
          // 0 is the position of the first data row or column, after the header if one is printed.
          // For a block over rows 3 to 8 on a page starting at row 6, that is row 6.
          const bool firstOnPage = (r == cover->top || int(ri) == (props.printColHeaders ? 1 : 0)) &&
                                   (c == cover->left || int(ci) == (props.printRowHeaders ? 1 : 0));
          if (!topLeft && !firstOnPage) continue;
          // The covered block as far as it lies on this page.
          const int lastRow = std::min(cover->bottom, page.bottom), lastCol = std::min(cover->right, page.right);
          const int ri2 = rowAt(lastRow), ci2 = colAt(lastCol);
          if (ri2 >= 0 && ci2 >= 0) rect = QRectF(QPointF(xs[ci], ys[ri]), QPointF(xs[size_t(ci2) + 1], ys[size_t(ri2) + 1]));
          // A block continued from another page gets only the outline of its part here; its
          // content is printed with its top-left cell.
          if (!topLeft) {
            p.setPen(linePen);
            p.drawRect(rect);
            continue;
          }
        }
      }
      const kit::CellStyle style = m_grid.EffectiveStyle(r, c);
      // Headers get a fixed grey instead of their style's colour. White cells need no fill on
      // paper, and black and white printing leaves out these backgrounds.
      if (header) {
        if (!bw) p.fillRect(rect, QColor(230, 230, 230));
      } else if (!bw && style.Interior() != 0xFFFFFF) {
        p.fillRect(rect, ToQColor(style.Interior()));
      }
      p.setPen(linePen);
      // Each cell draws both of its edges in a direction, since its fill may have painted over the
      // line its neighbour drew on the shared edge.
      if (props.printHorzLines || header) {
        p.drawLine(rect.topLeft(), rect.topRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
      }
      if (props.printVertLines || header) {
        p.drawLine(rect.topLeft(), rect.bottomLeft());
        p.drawLine(rect.topRight(), rect.bottomRight());
      }
      // Starts from the base font for each cell, so nothing carries over from the one before. An
      // empty face or a size of 0 keeps the base font's.
      QFont font = m_font;
      if (!style.FontFace().empty()) font.setFamily(Q(style.FontFace()));
      // Point sizes are resolved against the printer's own resolution, so scale is not applied
      // here.
      if (style.FontSize() > 0) font.setPointSizeF(style.FontSize());
      font.setBold(style.Bold());
      font.setItalic(style.Italic());
      font.setUnderline(style.Underline());
      p.setFont(font);
      p.setPen(bw ? QColor(Qt::black) : ToQColor(style.TextColor()));
      const QRectF inner = rect.adjusted(3 * scale, 1 * scale, -3 * scale, -1 * scale);
      std::string_view text = m_grid.DisplayTextView(r, c);
      QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
      // A header without text of its own gets the usual label: the column's letters, or for row 12
      // the number "12".
      if (header && t.isEmpty()) t = r == 0 ? Q(kit::ColumnLetters(c)) : QString::number(r);
      int align = style.HorzAlign() == kit::HAlign::Right    ? Qt::AlignRight
                  : style.HorzAlign() == kit::HAlign::Center ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
      align |= style.VertAlign() == kit::VAlign::Top      ? Qt::AlignTop
               : style.VertAlign() == kit::VAlign::Bottom ? Qt::AlignBottom
                                                          : Qt::AlignVCenter;
      if (header) align = Qt::AlignCenter;
      // Headers go to the default branch whatever control their style names, and so do controls
      // without a case here.
      switch (header ? kit::CellControl::Static : style.Control()) {
        case kit::CellControl::PushButton: {
          const QRectF b = rect.adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale);
          p.drawRect(b);
          p.drawText(b, Qt::AlignCenter, style.Caption().empty() ? t : Q(style.Caption()));
          break;
        }
        case kit::CellControl::CheckBox:
        case kit::CellControl::CheckBox3D: {
          // The box is 11 screen pixels wide, or 68.75 printer pixels at 600 dpi, but no higher
          // than the cell's inner area.
          const double s = std::min(inner.height(), 11 * scale);
          const QRectF box(inner.left(), inner.center().y() - s / 2, s, s);
          p.drawRect(box);
          // Only the text "1", with or without spaces around it, is crossed; any other value
          // prints an empty box.
          if (t.trimmed() == QLatin1String("1")) {
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.bottomLeft(), box.topRight());
          }
          p.drawText(inner.adjusted(s + 4 * scale, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Q(style.Caption()));
          break;
        }
        case kit::CellControl::ProgressBar: {
          const QRectF b = rect.adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale);
          // The limits may be given in either order. From 0 to 200, a value of 50 fills 0.25 of
          // the bar and 250 fills it all; equal limits or a value that is not finite leave it
          // empty.
          const double lo = std::min(style.ProgressMin(), style.ProgressMax());
          const double hi = std::max(style.ProgressMin(), style.ProgressMax());
          const double v = m_grid.GetCellValue(r, c);
          const double f = hi > lo && std::isfinite(v) ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0.0;
          p.fillRect(QRectF(b.topLeft(), QSizeF(b.width() * f, b.height())), bw ? Qt::gray : Qt::darkBlue);
          p.drawRect(b);
          // The caption is given the value itself, not the clamped fraction.
          p.drawText(b, Qt::AlignCenter, FormatProgressCaption(Q(style.Caption()), v));
          break;
        }
        default:
          if (style.WrapText()) align |= Qt::TextWordWrap;
          p.drawText(inner, align, t);
          break;
      }
    }
  }
  // Drawn last, so that it lies over the grid lines; it encloses the printed headers as well.
  if (props.printFrame) {
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(QRectF(QPointF(xs.front(), ys.front()), QPointF(xs.back(), ys.back())));
  }
}

// Once there is a grid, false means only that the printer could not be started, as Print makes at
// least one page even for an empty grid.
bool PrintGrid(GridView* view, QPrinter& printer, bool selectionOnly) {
  if (!view || !view->Grid()) return false;
  const kit::GridModel& g = *view->Grid();
  GridPrinter gp(g, view->font(), view->DefaultRowHeight(), view->DefaultColWidth());
  std::optional<kit::CellRange> block;
  if (selectionOnly) block = view->ClipboardBlock();
  return gp.Print(printer, block) > 0;
}

int ShowGridPrintPreview(GridView* view, QPrinter& printer, QWidget* parent,
                         const std::function<void(QPrintPreviewDialog&)>& onOpen) {
  if (!view || !view->Grid()) return 0;
  GridPrinter gp(*view->Grid(), view->font(), view->DefaultRowHeight(), view->DefaultColWidth());
  // Done before the dialog exists, so the preview opens with the grid's orientation and margins.
  // Print reads the page layout each time it runs, so pages are cut anew for the layout then set.
  gp.SetupPrinter(printer);
  return RunPrintPreview(printer, parent, [&gp](QPrinter* p) { gp.Print(*p); }, onOpen);
}

int RunPrintPreview(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint,
                    const std::function<void(QPrintPreviewDialog&)>& onOpen) {
  QPrintPreviewDialog preview(&printer, parent);
  preview.setWindowTitle(QStringLiteral("Print Preview"));
  // The signal comes whenever the preview needs its pages again, so paint must be repeatable.
  // Holding it by reference is enough because exec returns before paint goes out of scope.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&paint](QPrinter* p) { paint(p); });
  // Left to itself the dialog opens at the size of its toolbar.
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    preview.resize(area.width() * 4 / 5, area.height() * 4 / 5);
    // Subtracting the dialog's own centre gives its top-left corner: on a screen 1920 wide the
    // dialog is 1536 wide and starts at 959 - 767 = 192.
    preview.move(area.center() - preview.rect().center());
  }
  // Called after the sizing, so the callback can still change size and position.
  if (onOpen) onOpen(preview);
  return preview.exec();
}

}  // namespace kitui
