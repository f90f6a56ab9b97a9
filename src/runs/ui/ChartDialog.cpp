/*
 * Shows a snapshot of result columns as a chart in a window of its own. OpenResultsChart takes the
 * snapshot and moves it into a new CChartDialog, whose constructor creates the chart, fills it
 * through Build and then sizes the window. The data belongs to the dialog from then on.
 */
#include "runs/ui/ChartDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QVBoxLayout>

#include "kit/services/Services.h"
#include "kit/ui/Chart.h"
#include "runs/ResultsGrid.h"

CChartDialog::CChartDialog(CResultsChartData data, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_data(std::move(data)) {
  // Closing deletes the object, so it must be created with new, and a pointer kept by a caller
  // dangles after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  setSizeGripEnabled(true);
  setWindowTitle(QString::fromStdString(m_data.m_strCaption));
  setWindowIcon(QApplication::windowIcon());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Chart = new C_Chart(this);
  layout->addWidget(m_Chart);
  // Build must come before the height is computed, because the legend's height depends on the
  // series labels it sets.
  Build();
  // 640 x 480, taller when the legend needs more rows to name every series at once
  // (within the screen; beyond it the legend scrolls).
  int height = std::max(480, m_Chart->LegendHeight());
  // With 1080 available pixels a legend of 1500 is cut to 1040; with 500 the limit is 480, not
  // 460.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    height = std::min(height, std::max(480, screen->availableGeometry().height() - 40));
  resize(640, height);
}

void CChartDialog::Build() {
  const CResultsChartData& d = m_data;
  const int n = static_cast<int>(d.m_arY.size());
  const int points = static_cast<int>(d.m_arX.size());
  m_Chart->SetTitle(QString::fromStdString(d.m_strTitle));
  m_Chart->SetAxisTitleX(QString::fromStdString(d.m_strXCaption));
  // The size is set before the values are stored. The series share m_arX, so each m_arY entry
  // needs at least as many values as m_arX; the indexing is unchecked.
  m_Chart->SetDataSize(n, points);
  for (int s = 0; s < n; ++s)
    for (int i = 0; i < points; ++i) {
      m_Chart->SetYData(s, i, d.m_arY[size_t(s)][size_t(i)]);
      m_Chart->SetXData(s, i, d.m_arX[size_t(i)]);
    }
  m_Chart->SetAxisLimitsX(d.m_dMinX, d.m_dMaxX);
  for (size_t s = 0; s < d.m_arLabels.size(); ++s)
    m_Chart->SetSeriesLabel(int(s), QString::fromStdString(d.m_arLabels[s]));
  m_Chart->SetAxisTitleY(QString::fromStdString(d.m_strYCaption));
  m_Chart->Refresh();
}

CChartDialog* OpenResultsChart(const CNimbrelV50Doc& doc, const CFormResultsListWnd& grid) {
  // The number is used up even when there turns out to be nothing to plot.
  const int nChart = g_nNextChart++;
  auto data = TakeResultsChartSnapshot(doc, grid, nChart);
  if (!data) {
    kit::AfxMessageBox(kSelectColumnsToPlot, kit::MB_OKCANCEL);
    return nullptr;
  }
  auto* dialog = new CChartDialog(std::move(*data));
  dialog->show();
  return dialog;
}
