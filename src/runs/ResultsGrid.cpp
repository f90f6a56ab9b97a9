/*
 * Provides the results grid's text input and output, its clearing commands and its automatic
 * column widths. A registered owner supplies the fit function; FitColumnsToText applies it but
 * lets widths the user changed win. To tell these apart it remembers the widths it left behind, by
 * header text, and NoteUserColumnWidths compares the present widths with them before the next fit.
 */
#include "runs/ResultsGrid.h"

#include <algorithm>
#include <utility>

#include "kit/grid/GridCommands.h"
#include "kit/grid/GridText.h"

CFormResultsListWnd::CFormResultsListWnd() : kit::GridModel(false) {
  SetWidenStep(GridViewCoveredCellStep);
}

int CFormResultsListWnd::GetSelectedColumns(std::vector<int>& columns) const {
  columns = m_view.GetSelectedColumns();
  return static_cast<int>(columns.size());
}

bool CFormResultsListWnd::SaveText(std::FILE* file, const kit::CellRange& range) const {
  return kit::SaveGridText(*this, range, file);
}

void CFormResultsListWnd::PasteText(const char* buffer, std::size_t length, int top, int left) {
  // A null buffer must not reach string_view with a nonzero length.
  if (!buffer) return;
  kit::PasteGridText(*this, std::string_view(buffer, length), top, left);
}

bool CFormResultsListWnd::SaveGrid(std::FILE* file) const {
  return SaveText(file, kit::CellRange::Cells(0, 1, RowCount(), ColCount()));
}

void CFormResultsListWnd::LoadGrid(std::string_view text) { kit::PasteGridText(*this, text, 0, 1); }

void CFormResultsListWnd::ClearAll() { kit::ClearGridRows(*this); }

int CFormResultsListWnd::ClearSelection() { return kit::RemoveRowsOfSelection(m_view); }

void CFormResultsListWnd::SetColumnFit(const void* owner, ColumnFit fit) {
  m_columnFitOwner = owner;
  m_columnFit = std::move(fit);
}

void CFormResultsListWnd::ClearColumnFit(const void* owner) {
  // An owner that has been replaced by a later SetColumnFit cannot remove its successor's
  // function.
  if (owner != m_columnFitOwner) return;
  m_columnFitOwner = nullptr;
  m_columnFit = nullptr;
}

void CFormResultsListWnd::NoteUserColumnWidths() {
  m_bWidthsNoted = true;
  for (int c = 1; c <= ColCount(); ++c) {
    const std::string header = GetCellText(0, c);
    const auto fitted = m_fittedWidths.find(header);
    // A width that differs from the one left by the last fit is the user's: a column fitted at 60
    // and now 90 wide is kept at 90. Headers not seen in that fit have nothing to compare with and
    // are skipped.
    if (fitted != m_fittedWidths.end() && ColWidth(c) != fitted->second) m_userWidths[header] = ColWidth(c);
  }
}

void CFormResultsListWnd::FitColumnsToText() {
  if (!m_columnFit) return;
  // Must come before any width is set below, or the user's changes would be overwritten unseen.
  // Widths noted earlier by a caller are not noted again; the flag serves one fit.
  if (!m_bWidthsNoted) NoteUserColumnWidths();
  m_bWidthsNoted = false;
  const int n = ColCount();
  std::vector<std::string> headers(static_cast<size_t>(n));
  for (int c = 1; c <= n; ++c) headers[static_cast<size_t>(c - 1)] = GetCellText(0, c);
  // User widths hold only for the same headers in the same order; any change in the list drops
  // them all.
  if (headers != m_fittedHeaders) m_userWidths.clear();
  const bool undo = IsUndoEnabled();
  // Keeps the width changes out of the undo history; the former setting is restored after the
  // loop.
  EnableUndo(false);
  m_fittedWidths.clear();
  for (int c = 1; c <= n; ++c) {
    const std::string& header = headers[static_cast<size_t>(c - 1)];
    if (const auto user = m_userWidths.find(header); user != m_userWidths.end()) {
      SetColWidth(c, user->second);
    } else if (const std::optional<int> fit = m_columnFit(c)) {
      SetColWidth(c, std::max(*fit, 0));
    }
    // Records the width actually in place, whether fitted, the user's or left alone, so the next
    // comparison sees only later changes.
    m_fittedWidths.emplace(header, ColWidth(c));
  }
  EnableUndo(undo);
  // Moved only now, because the loop refers to strings inside headers.
  m_fittedHeaders = std::move(headers);
}

void GridViewCoveredCellStep(const kit::GridModel&, kit::CellRange& range) {
  if (!range.IsCells() || range.IsEmpty()) return;
  // For rows 1..5 of column 2, k runs from 0 to 20; the cells of row 5, columns 1..3, meet the
  // range, which grows to rows 1..5 of columns 1..3.
  const int t = range.top, b = range.bottom;
  // C++'s % keeps the sign: a range from row 0 starts at k = -5, as the step says.
  for (int k = ((t - 1) % 5) * 5; k <= ((b - 1) % 5) * 5; k += 5) {
    const kit::CellRange cells = kit::CellRange::Cells(k, 1, k, 3);
    if (cells.Intersects(range)) range = kit::CellRange::Union(range, cells);
  }
}
