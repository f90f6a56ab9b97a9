// C_Chart: a small line chart on Qt Charts for the materials editor's index plot and
// the chart windows of the results grid.
//
// The caller sets a title, axis titles, the data of n series of R points (an X and a
// Y value per point) and, where it wants them, fixed axis limits and series labels,
// and then calls Refresh, which draws everything set so far. Nothing is drawn before
// the first Refresh.
//
//   chart->SetTitle("Index of Refraction Plot");
//   chart->SetAxisTitleX("Wavelength");
//   chart->SetDataSize(2, 100);
//   for (int i = 0; i < 100; ++i) {
//     chart->SetXData(0, i, L[i]); chart->SetYData(0, i, n[i]);
//     chart->SetXData(1, i, L[i]); chart->SetYData(1, i, k[i]);
//   }
//   chart->SetAxisLimitsX(lo, hi);
//   chart->Refresh();
//
// An axis without fixed limits spans its data (the Y axis widened to round numbers).
// Points whose X or Y is not finite are kept in the data but not drawn. Indices
// outside the data are ignored.
//
// The legend is a widget of our own beside the plot rather than the chart's: a column
// of rows, one per labelled series (a sample of its line and its label, whole), in a
// scroll area, so that every label can be reached however many series there are (the
// chart's own legend cuts off the rows that do not fit).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QChart;
class QChartView;
class QScrollArea;
class QValueAxis;

namespace kitui {

// How a chart draws one series: its colour and line style.
struct ChartSeriesLook {
  QColor colour;
  Qt::PenStyle style = Qt::SolidLine;
  bool operator==(const ChartSeriesLook& o) const { return colour == o.colour && style == o.style; }
};
// The colours of the series, each distinct from the others on a white plot.
inline constexpr int kChartColourCount = 20;
// Series 0 .. kChartDistinctLooks - 1 each have a look of their own: the colours in turn,
// solid lines for the first round, then dashes, dots, dash-dots and dash-dot-dots; the
// looks repeat after that (a chart names at most as many series in its legend).
inline constexpr int kChartDistinctLooks = 5 * kChartColourCount;
ChartSeriesLook ChartSeriesLookOf(int nSeries);

// The sample of a series' line in the chart's legend: a short stroke in its look.
class ChartLegendSample : public QWidget {
  Q_OBJECT
 public:
  ChartLegendSample(int nSeries, QWidget* parent = nullptr);
  int Series() const { return m_nSeries; }
  ChartSeriesLook Look() const { return m_look; }
  QSize sizeHint() const override { return QSize(30, 12); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nSeries;
  ChartSeriesLook m_look;
};

}  // namespace kitui

class C_Chart : public QWidget {
  Q_OBJECT
 public:
  explicit C_Chart(QWidget* parent = nullptr);
  ~C_Chart() override;

  // The title above the plot (the header).
  void SetTitle(const QString& strTitle);
  QString GetTitle() const { return m_strTitle; }

  // Axis titles.
  void SetAxisTitleX(const QString& strTitle);
  void SetAxisTitleY(const QString& strTitle);
  QString GetAxisTitleX() const { return m_strTitleX; }
  QString GetAxisTitleY() const { return m_strTitleY; }

  // Fixed axis limits (their order does not matter), or limits from the data.
  void SetAxisLimitsX(double dMin, double dMax);
  void SetAxisLimitsY(double dMin, double dMax);
  void SetAxisAutoX() { m_limitsX.reset(); }
  void SetAxisAutoY() { m_limitsY.reset(); }

  // The data: nSeries series of nPoints points each, all 0; replaces the old data and
  // labels. Negative counts read as 0.
  void SetDataSize(int nSeries, int nPoints);
  void SetXData(int nSeries, int nPoint, double dValue);
  void SetYData(int nSeries, int nPoint, double dValue);
  int GetSeriesCount() const { return static_cast<int>(m_arX.size()); }
  int GetPointCount() const { return m_nPoints; }
  double GetXData(int nSeries, int nPoint) const;
  double GetYData(int nSeries, int nPoint) const;

  // A series' label, shown in the legend; the legend shows only when a label is set. The
  // legend stands right of the plot, one row per labelled series in the order of the
  // series (a kitui::ChartLegendSample and a QLabel named "legendLabel" holding the
  // label as plain text, whole); series without a label stay out of it. When the rows
  // do not fit the legend's height (or a label its width) it scrolls.
  void SetSeriesLabel(int nSeries, const QString& strLabel);
  QString GetSeriesLabel(int nSeries) const;
  QScrollArea* Legend() const { return m_pLegend; }

  // Draws the chart from the settings and the data.
  void Refresh();
  int GetRefreshCount() const { return m_nRefreshCount; }

  // The drawn chart: its axes' ranges after the last Refresh, the number of drawn
  // series and the points drawn of one of them.
  std::pair<double, double> GetDrawnRangeX() const;
  std::pair<double, double> GetDrawnRangeY() const;
  int GetDrawnSeriesCount() const;
  int GetDrawnPointCount(int nSeries) const;

  QChart* Chart() const { return m_pChart; }
  QChartView* View() const { return m_pView; }

  QSize sizeHint() const override { return QSize(480, 320); }
  // The height at which the legend shows a row for every labelled series without
  // scrolling (0 without labels): a window opens at least this high, where the screen
  // allows, to name every series at once.
  int LegendHeight() const;

 private:
  bool Valid(int nSeries, int nPoint) const;

  // Builds the legend's rows from the labels.
  void BuildLegend();

  QChartView* m_pView = nullptr;
  QChart* m_pChart = nullptr;  // owned by the view
  QScrollArea* m_pLegend = nullptr;
  QValueAxis* m_pAxisX = nullptr;
  QValueAxis* m_pAxisY = nullptr;

  QString m_strTitle;
  QString m_strTitleX;
  QString m_strTitleY;
  std::optional<std::pair<double, double>> m_limitsX;
  std::optional<std::pair<double, double>> m_limitsY;
  int m_nPoints = 0;
  std::vector<std::vector<double>> m_arX;
  std::vector<std::vector<double>> m_arY;
  std::vector<QString> m_arLabels;
  int m_nRefreshCount = 0;
};
