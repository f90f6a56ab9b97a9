// The document's results grid (CNimbrelV50Doc::m_wndResults).
//
// The Run, 3D Run and Listing/RUN sweeps write one row per point into it, the
// Results tab shows it, charts and the TracePro export read it. It stores text
// only: texts beginning with "=" are never evaluated. Row 0 holds the header row
// that the sweep writes, column 0 the point number (or the innermost swept value).
// The Results tab's window state (selection, current cell, zoom, frozen panes) lives
// beside it, View(), so that the chart and "Clear selection" read what the user chose.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "shell/IResultsGrid.h"

class CFormResultsListWnd : public IResultsGrid, public kit::GridModel {
 public:
  CFormResultsListWnd();

  // The operations the sweeps, charts and the export use. SetRowCount,
  // SetColCount, SetCellText, GetCellText and EnableUndo are the grid model's.
  int GetRowCount() const { return RowCount(); }
  int GetColCount() const { return ColCount(); }
  // Removes columns first..last (inclusive); later columns move left.
  void RemoveColumns(int first, int last) { RemoveCols(first, last); }
  // Every column touched by a selected range, ascending (whole rows or the table:
  // 1..C), or the current cell's column when nothing is selected; returns the count.
  int GetSelectedColumns(std::vector<int>& columns) const;
  // What the Results tab's window shows of the grid.
  kit::GridViewState& View() { return m_view; }
  const kit::GridViewState& View() const { return m_view; }
  // Writes the range in the grid text format; false when writing failed.
  bool SaveText(std::FILE* file, const kit::CellRange& range) const;
  // Reads length bytes of the grid text format and stores them from (top, left),
  // growing the grid.
  void PasteText(const char* buffer, std::size_t length, int top, int left);

  // ---- the data side of the Results tab's commands --------------------------------
  // "Save Grid": rows 0..R, columns 1..C (the row-header column is not written).
  bool SaveGrid(std::FILE* file) const;
  // "Load Grid": the text at row 0, column 1.
  void LoadGrid(std::string_view text);
  // "Clear all" after the user said Yes: row count 1, then 2.
  void ClearAll();
  // "Clear selection" after the user said Yes: with exactly one selected range, its
  // rows (limited to 1..R; whole columns or the table: every data row) are removed.
  // Returns the number of rows removed.
  int ClearSelection();

  // ---- column widths after a run ------------------------------------------------------
  // What a column's texts need, in pixels at 100 % (0: the view's default width;
  // nothing when the view cannot say). The view that shows the grid installs it;
  // only the same owner takes it away again.
  using ColumnFit = std::function<std::optional<int>(int col)>;
  void SetColumnFit(const void* owner, ColumnFit fit);
  void ClearColumnFit(const void* owner);
  // After a run: columns 1..C take the widths their texts need. On a later run with
  // the same header row, a column whose width the user changed since keeps it; a
  // new header row fits every column. Nothing while no fit is installed. The widths
  // are no undo step (the undo history, which a run leaves empty, is cleared).
  // Columns are known by their header: a run rebuilds and removes columns, so a
  // width found at a position says nothing about the column that stood there before.
  void FitColumnsToText();
  // Before a run changes the columns: notes, by header, the widths the user changed
  // since the last fit (FitColumnsToText notes them itself when no run did).
  void NoteUserColumnWidths();

 private:
  kit::GridViewState m_view{*this};
  const void* m_columnFitOwner = nullptr;
  ColumnFit m_columnFit;
  std::vector<std::string> m_fittedHeaders;   // the header row of the last fit
  std::map<std::string, int> m_fittedWidths;  // by header: the width the last fit left
  std::map<std::string, int> m_userWidths;    // by header: the width the user chose
  bool m_bWidthsNoted = false;                // noted since the last fit
};

// The covered-cell step of the grid tabs and the Results tab, run on each range
// before the rows or columns of a selection are resized: with t and b the range's
// top and bottom rows, for k = ((t - 1) mod 5) * 5, k + 5, ... while k <= ((b - 1)
// mod 5) * 5, the range grows to take in cells (k, 1)..(k, 3) when they meet it.
void GridViewCoveredCellStep(const kit::GridModel& grid, kit::CellRange& range);
