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
  if (owner != m_columnFitOwner) return;
  m_columnFitOwner = nullptr;
  m_columnFit = nullptr;
}

void CFormResultsListWnd::FitColumnsToText() {
  if (!m_columnFit) return;
  const int n = ColCount();
  std::vector<std::string> headers(static_cast<size_t>(n));
  for (int c = 1; c <= n; ++c) headers[static_cast<size_t>(c - 1)] = GetCellText(0, c);
  const bool sameLayout = headers == m_fittedHeaders;
  std::vector<int> widths(static_cast<size_t>(n));
  const bool undo = IsUndoEnabled();
  EnableUndo(false);
  for (int c = 1; c <= n; ++c) {
    int& width = widths[static_cast<size_t>(c - 1)];
    if (sameLayout && ColWidth(c) != m_fittedWidths[static_cast<size_t>(c - 1)]) {
      width = -1;  // set by the user since the last fit
      continue;
    }
    const std::optional<int> fit = m_columnFit(c);
    if (fit) SetColWidth(c, std::max(*fit, 0));
    width = ColWidth(c);
  }
  EnableUndo(undo);
  m_fittedHeaders = std::move(headers);
  m_fittedWidths = std::move(widths);
}

void GridViewCoveredCellStep(const kit::GridModel&, kit::CellRange& range) {
  if (!range.IsCells() || range.IsEmpty()) return;
  const int t = range.top, b = range.bottom;
  // C++'s % keeps the sign: a range from row 0 starts at k = -5, as the step says.
  for (int k = ((t - 1) % 5) * 5; k <= ((b - 1) % 5) * 5; k += 5) {
    const kit::CellRange cells = kit::CellRange::Cells(k, 1, k, 3);
    if (cells.Intersects(range)) range = kit::CellRange::Union(range, cells);
  }
}
