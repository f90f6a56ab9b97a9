/*
 * Draws line charts with Qt Charts next to a legend built from ordinary widgets. The setters only
 * store titles, limits, labels and an x and a y array per series; nothing shows on screen until
 * Refresh rebuilds the series, the legend and the axis ranges from that store. SetDataSize has to
 * come before the data and the labels, because it sizes and clears their arrays. The plot line and
 * its legend sample both take their look from the series index through ChartSeriesLookOf, so they
 * match. The GetDrawn methods read the chart itself and so reflect the last Refresh.
 */
#include "kit/ui/Chart.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A range that an axis can show: ordered, finite and not empty.
std::pair<double, double> Usable(double lo, double hi) {
  // With no finite points, Refresh passes +infinity and -infinity here, so an empty chart gets the
  // axis 0 to 1.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
  if (lo > hi) std::swap(lo, hi);
  // The test is relative to the size of the ends, and "<=" also catches 0 to 0. Equal ends of 100
  // give a pad of 5 and the range 95 to 105; equal ends of 0 give -0.5 to 0.5.
  if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-12) {
    const double pad = std::max(std::fabs(lo) * 0.05, 0.5);
    return {lo - pad, hi + pad};
  }
  return {lo, hi};
}

}  // namespace

namespace kitui {

// The colour changes with each series and the line style only after all the colours are used:
// series 23 gets colour 3 with style 1, the dashed line.
ChartSeriesLook ChartSeriesLookOf(int nSeries) {
  // Twenty colours that stay apart from each other and from the white plot area.
  static const QRgb kColours[kChartColourCount] = {
      0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b, 0xe377c2,
      0x17becf, 0x7f7f7f, 0xbcbd22, 0x000080, 0x800000, 0x006400, 0xff00ff,
      0x000000, 0xb8860b, 0x008080, 0x9400d3, 0x4169e1, 0xff4500};
  // The number of looks must be a whole multiple of the number of colours, or the style index
  // below could run past this table.
  static const Qt::PenStyle kStyles[kChartDistinctLooks / kChartColourCount] = {
      Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
  // In C++ the remainder of a negative number is negative, so the count is added and the remainder
  // taken again. With 100 looks, -1 becomes 99.
  const int s = ((nSeries % kChartDistinctLooks) + kChartDistinctLooks) % kChartDistinctLooks;
  return {QColor(kColours[s % kChartColourCount]), kStyles[s / kChartColourCount]};
}

ChartLegendSample::ChartLegendSample(int nSeries, QWidget* parent)
    : QWidget(parent), m_nSeries(nSeries), m_look(ChartSeriesLookOf(nSeries)) {
  setObjectName("legendSample");
  setFixedSize(sizeHint());
}

void ChartLegendSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen of the series' line: its colour and style, two pixels wide.
  painter.setPen(QPen(m_look.colour, 2.0, m_look.style, Qt::FlatCap));
  const double y = height() / 2.0;
  painter.drawLine(QPointF(2.0, y), QPointF(width() - 2.0, y));
}

}  // namespace kitui

namespace {

// The legend's width at most: a longer label scrolls sideways rather than narrow the
// plot.
constexpr int kMaxLegendWidth = 320;

// Black on white, as the plot beside it, whatever the desktop's colours.
void PaintWhite(QWidget* w) {
  QPalette pal = w->palette();
  // All three groups are set so that the colours stay when the window loses focus or is disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Window, Qt::white);
    pal.setColor(group, QPalette::Dark, Qt::white);
    pal.setColor(group, QPalette::WindowText, Qt::black);
  }
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

// The chart view takes ownership of the chart, and the chart that of its axes. The axes are made
// once and outlive the series, which each Refresh replaces.
C_Chart::C_Chart(QWidget* parent) : QWidget(parent) {
  m_pChart = new QChart;
  // The chart's own legend stays hidden: it cuts off the rows that do not fit, and a
  // row of labels above the plot elides them. Ours stands beside the chart.
  m_pChart->legend()->hide();
  m_pChart->setAnimationOptions(QChart::NoAnimation);
  m_pAxisX = new QValueAxis;
  m_pAxisY = new QValueAxis;
  m_pAxisX->setLabelFormat("%g");
  m_pAxisY->setLabelFormat("%g");
  m_pChart->addAxis(m_pAxisX, Qt::AlignBottom);
  m_pChart->addAxis(m_pAxisY, Qt::AlignLeft);
  m_pView = new QChartView(m_pChart, this);
  m_pView->setRenderHint(QPainter::Antialiasing);
  m_pLegend = new QScrollArea(this);
  m_pLegend->setObjectName("chartLegend");
  m_pLegend->setFrameShape(QFrame::NoFrame);
  m_pLegend->setWidgetResizable(true);
  m_pLegend->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pLegend->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  PaintWhite(m_pLegend);
  m_pLegend->hide();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_pView, 1);
  layout->addWidget(m_pLegend);
}

C_Chart::~C_Chart() = default;

void C_Chart::SetTitle(const QString& strTitle) { m_strTitle = strTitle; }
void C_Chart::SetAxisTitleX(const QString& strTitle) { m_strTitleX = strTitle; }
void C_Chart::SetAxisTitleY(const QString& strTitle) { m_strTitleY = strTitle; }
// Limits set here replace the range of the data. They may come in either order: 10 and 0 are shown
// as 0 to 10.
void C_Chart::SetAxisLimitsX(double dMin, double dMax) { m_limitsX = {dMin, dMax}; }
void C_Chart::SetAxisLimitsY(double dMin, double dMax) { m_limitsY = {dMin, dMax}; }

void C_Chart::SetDataSize(int nSeries, int nPoints) {
  // Negative counts must become 0 before the cast to size_t, which would turn -1 into a huge size.
  // Old values and labels are dropped, and a point never set stays at (0, 0) and is drawn there.
  nSeries = std::max(nSeries, 0);
  m_nPoints = std::max(nPoints, 0);
  m_arX.assign(static_cast<size_t>(nSeries), std::vector<double>(static_cast<size_t>(m_nPoints)));
  m_arY.assign(static_cast<size_t>(nSeries), std::vector<double>(static_cast<size_t>(m_nPoints)));
  m_arLabels.assign(static_cast<size_t>(nSeries), QString());
}

bool C_Chart::Valid(int nSeries, int nPoint) const {
  return nSeries >= 0 && nSeries < GetSeriesCount() && nPoint >= 0 && nPoint < m_nPoints;
}

void C_Chart::SetXData(int nSeries, int nPoint, double dValue) {
  if (Valid(nSeries, nPoint)) m_arX[size_t(nSeries)][size_t(nPoint)] = dValue;
}
void C_Chart::SetYData(int nSeries, int nPoint, double dValue) {
  if (Valid(nSeries, nPoint)) m_arY[size_t(nSeries)][size_t(nPoint)] = dValue;
}
// An index out of range reads as 0.0, which a caller can't tell from a stored zero.
double C_Chart::GetXData(int nSeries, int nPoint) const {
  return Valid(nSeries, nPoint) ? m_arX[size_t(nSeries)][size_t(nPoint)] : 0.0;
}
double C_Chart::GetYData(int nSeries, int nPoint) const {
  return Valid(nSeries, nPoint) ? m_arY[size_t(nSeries)][size_t(nPoint)] : 0.0;
}

void C_Chart::SetSeriesLabel(int nSeries, const QString& strLabel) {
  if (nSeries >= 0 && nSeries < GetSeriesCount()) m_arLabels[size_t(nSeries)] = strLabel;
}
QString C_Chart::GetSeriesLabel(int nSeries) const {
  return (nSeries >= 0 && nSeries < GetSeriesCount()) ? m_arLabels[size_t(nSeries)] : QString();
}

void C_Chart::Refresh() {
  ++m_nRefreshCount;
  m_pChart->setTitle(m_strTitle);
  m_pAxisX->setTitleText(m_strTitleX);
  m_pAxisY->setTitleText(m_strTitleY);

  // This deletes the old series, so no pointer to one may be kept across a Refresh.
  m_pChart->removeAllSeries();
  // The ends start inverted, so that the first finite point sets both of them.
  double xLo = std::numeric_limits<double>::infinity(), xHi = -xLo;
  double yLo = xLo, yHi = -xLo;
  for (int s = 0; s < GetSeriesCount(); ++s) {
    auto* series = new QLineSeries;
    QList<QPointF> points;
    points.reserve(m_nPoints);
    const std::vector<double>& xs = m_arX[size_t(s)];
    const std::vector<double>& ys = m_arY[size_t(s)];
    for (int i = 0; i < m_nPoints; ++i) {
      const double x = xs[size_t(i)];
      const double y = ys[size_t(i)];
      // A point with a NaN or infinite coordinate is left out, and the line joins its neighbours
      // directly.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      points.append(QPointF(x, y));
      xLo = std::min(xLo, x);
      xHi = std::max(xHi, x);
      yLo = std::min(yLo, y);
      yHi = std::max(yHi, y);
    }
    series->replace(points);
    series->setName(m_arLabels[size_t(s)]);
    m_pChart->addSeries(series);
    // After addSeries, which would give the series the theme's colour (the theme has
    // only five).
    const kitui::ChartSeriesLook look = kitui::ChartSeriesLookOf(s);
    QPen pen = series->pen();
    pen.setColor(look.colour);
    pen.setStyle(look.style);
    pen.setWidthF(2.0);
    series->setPen(pen);
    // The axes can be attached only once the series belongs to the chart.
    series->attachAxis(m_pAxisX);
    series->attachAxis(m_pAxisY);
  }
  BuildLegend();

  const auto rx = m_limitsX ? Usable(m_limitsX->first, m_limitsX->second) : Usable(xLo, xHi);
  m_pAxisX->setRange(rx.first, rx.second);
  if (m_limitsY) {
    const auto ry = Usable(m_limitsY->first, m_limitsY->second);
    m_pAxisY->setRange(ry.first, ry.second);
  } else {
    const auto ry = Usable(yLo, yHi);
    m_pAxisY->setRange(ry.first, ry.second);
    // Round limits, where the axis can compute them.
    const double span = ry.second - ry.first;
    // Two finite ends can still lie so far apart that their difference overflows to infinity,
    // hence the check of the span itself.
    if (std::isfinite(span) && span > 1e-200 &&
        std::max(std::fabs(ry.first), std::fabs(ry.second)) < 1e200)
      m_pAxisY->applyNiceNumbers();
  }
  m_pView->update();
}

void C_Chart::BuildLegend() {
  auto* content = new QWidget;
  content->setObjectName("legendRows");
  PaintWhite(content);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(6, 8, 8, 8);
  rows->setSpacing(2);
  bool bLabels = false;
  for (int s = 0; s < GetSeriesCount(); ++s) {
    // Series without a label stay out of the legend.
    const QString& label = m_arLabels[size_t(s)];
    if (label.isEmpty()) continue;
    bLabels = true;
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new kitui::ChartLegendSample(s, content));
    auto* text = new QLabel(content);
    text->setObjectName("legendLabel");
    // Plain text shows a label such as "<b>" literally instead of reading it as markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(label);
    row->addWidget(text, 1);
    rows->addLayout(row);
  }
  // The stretch takes the spare height, which keeps the rows together at the top.
  rows->addStretch(1);
  m_pLegend->setWidget(content);  // the rows of the last refresh go
  // Room for the vertical scroll bar is kept whether it shows or not, so that its
  // coming never hides the end of a label.
  const int width = content->sizeHint().width() + m_pLegend->verticalScrollBar()->sizeHint().width() +
                    2 * m_pLegend->frameWidth();
  m_pLegend->setFixedWidth(std::min(width, kMaxLegendWidth));
  m_pLegend->setVisible(bLabels);
}

// The height that all the rows need, including those scrolled out of sight. isHidden, unlike
// isVisible, doesn't depend on the window being shown yet.
int C_Chart::LegendHeight() const {
  const QWidget* content = m_pLegend->widget();
  if (!content || m_pLegend->isHidden()) return 0;
  return content->sizeHint().height() + 2 * m_pLegend->frameWidth();
}

std::pair<double, double> C_Chart::GetDrawnRangeX() const { return {m_pAxisX->min(), m_pAxisX->max()}; }
std::pair<double, double> C_Chart::GetDrawnRangeY() const { return {m_pAxisY->min(), m_pAxisY->max()}; }
int C_Chart::GetDrawnSeriesCount() const { return static_cast<int>(m_pChart->series().size()); }
// Counts the points actually plotted, so it is below the size set by SetDataSize when Refresh
// skipped some.
int C_Chart::GetDrawnPointCount(int nSeries) const {
  const auto all = m_pChart->series();
  if (nSeries < 0 || nSeries >= all.size()) return 0;
  auto* line = qobject_cast<QLineSeries*>(all[nSeries]);
  return line ? static_cast<int>(line->count()) : 0;
}
