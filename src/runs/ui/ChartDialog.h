// The chart windows of the results grid.
//
// "Chart" on the Results tab opens one window per click. Each window is independent
// of the document and of the grid: it is built from a snapshot of the selected
// columns taken at the click (runs/ResultsChart.h) and never reads the grid again,
// so it can stay open while a run writes the grid or after the document is closed.
#pragma once

#include <QDialog>

#include "runs/ResultsChart.h"

class C_Chart;
class CFormResultsListWnd;
class CNimbrelV50Doc;

class CChartDialog : public QDialog {
  Q_OBJECT
 public:
  // A window that deletes itself when closed and does not keep the application
  // running on its own.
  explicit CChartDialog(CResultsChartData data, QWidget* parent = nullptr);

  C_Chart* Chart() const { return m_Chart; }
  const CResultsChartData& Data() const { return m_data; }

 private:
  void Build();

  C_Chart* m_Chart = nullptr;
  CResultsChartData m_data;
};

// The "Chart" command: takes the number g_nNextChart (and increments it), the
// snapshot of grid and doc, and shows a chart window; with nothing to plot, the
// message "Select columns to plot" (OK and Cancel, either answer the same) and no
// window. Returns the window, or null.
CChartDialog* OpenResultsChart(const CNimbrelV50Doc& doc, const CFormResultsListWnd& grid);
