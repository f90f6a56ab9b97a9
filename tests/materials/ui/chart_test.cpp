// C_Chart: data, labels, axis limits, the series' looks and what a refresh draws.
#include <QChart>
#include <QLegend>
#include <QLabel>
#include <QLineSeries>
#include <QScrollArea>
#include <QtTest>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "kit/ui/Chart.h"

class ChartTest : public QObject {
  Q_OBJECT
 private slots:
  void drawsNothingBeforeRefresh() {
    C_Chart chart;
    chart.SetDataSize(2, 10);
    QCOMPARE(chart.GetDrawnSeriesCount(), 0);
    chart.Refresh();
    QCOMPARE(chart.GetDrawnSeriesCount(), 2);
    QCOMPARE(chart.GetDrawnPointCount(1), 10);
    QCOMPARE(chart.GetRefreshCount(), 1);
  }

  void seriesLabelsAndAutomaticRanges() {
    C_Chart chart;
    chart.SetTitle("Untitled chart: 1");
    chart.SetAxisTitleX("Wavelength");
    chart.SetAxisTitleY("Diffraction Efficiency");
    chart.SetDataSize(3, 4);
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 4; ++i) {
        chart.SetXData(s, i, 1.0 + i);
        chart.SetYData(s, i, 0.1 * (s + 1) * i);
      }
    chart.SetSeriesLabel(0, " 0R ");
    chart.SetSeriesLabel(2, " 1T ");
    chart.Refresh();
    QCOMPARE(chart.Chart()->title(), QString("Untitled chart: 1"));
    QVERIFY(chart.Legend()->isVisibleTo(&chart));
    // One row per labelled series, in their order: the series without a label stays out.
    const QList<QLabel*> texts = chart.Legend()->widget()->findChildren<QLabel*>("legendLabel");
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0]->text(), QString(" 0R "));
    QCOMPARE(texts[1]->text(), QString(" 1T "));
    const auto samples = chart.Legend()->widget()->findChildren<kitui::ChartLegendSample*>();
    QCOMPARE(samples.size(), 2);
    QCOMPARE(samples[0]->Series(), 0);
    QCOMPARE(samples[1]->Series(), 2);
    QVERIFY(samples[1]->Look() == kitui::ChartSeriesLookOf(2));
    QVERIFY(chart.LegendHeight() > 0);
    // A label is plain text, never markup.
    chart.SetSeriesLabel(0, "<b>n</b>");
    chart.Refresh();
    QCOMPARE(chart.Legend()->widget()->findChild<QLabel*>("legendLabel")->textFormat(), Qt::PlainText);
    QCOMPARE(chart.GetDrawnRangeX().first, 1.0);
    QCOMPARE(chart.GetDrawnRangeX().second, 4.0);
    // The Y axis spans 0 .. 0.9 at least, widened to round numbers.
    QVERIFY(chart.GetDrawnRangeY().first <= 0.0);
    QVERIFY(chart.GetDrawnRangeY().second >= 0.9);
    QVERIFY(chart.GetDrawnRangeY().second <= 1.0);
  }

  void fixedLimitsAndBadValues() {
    C_Chart chart;
    chart.SetDataSize(1, 5);
    for (int i = 0; i < 5; ++i) {
      chart.SetXData(0, i, i);
      chart.SetYData(0, i, i);
    }
    chart.SetYData(0, 2, std::numeric_limits<double>::quiet_NaN());
    chart.SetXData(0, 3, std::numeric_limits<double>::infinity());
    chart.SetYData(0, 99, 1.0);  // outside: ignored
    chart.SetXData(-1, 0, 1.0);
    chart.SetAxisLimitsX(4.0, 0.5);  // order does not matter
    chart.SetAxisLimitsY(2.0, 2.0);  // an empty range is widened
    chart.Refresh();
    QCOMPARE(chart.GetDrawnPointCount(0), 3);  // the two points that are not finite stay out
    QCOMPARE(chart.GetDrawnRangeX().first, 0.5);
    QCOMPARE(chart.GetDrawnRangeX().second, 4.0);
    QVERIFY(chart.GetDrawnRangeY().first < 2.0);
    QVERIFY(chart.GetDrawnRangeY().second > 2.0);
    QVERIFY(!chart.Chart()->legend()->isVisible());
    QVERIFY(!chart.Legend()->isVisibleTo(&chart));  // no label: no legend
    QCOMPARE(chart.LegendHeight(), 0);
    QCOMPARE(chart.GetYData(0, 99), 0.0);
    // New data replace the old ones.
    chart.SetDataSize(0, 0);
    chart.Refresh();
    QCOMPARE(chart.GetDrawnSeriesCount(), 0);
  }

  // Every series of a chart has a look of its own (colour and line style), as many as a
  // chart's legend names; the first twenty differ in colour alone, each one clear of the
  // white plot area.
  void seriesLooksAreDistinct() {
    QVERIFY(kitui::kChartColourCount >= 20);
    QVERIFY(kitui::kChartDistinctLooks >= 100);
    std::set<std::pair<QRgb, int>> looks;
    std::set<QRgb> colours;
    for (int s = 0; s < kitui::kChartDistinctLooks; ++s) {
      const kitui::ChartSeriesLook look = kitui::ChartSeriesLookOf(s);
      QVERIFY2(looks.emplace(look.colour.rgb(), int(look.style)).second, qPrintable(QString::number(s)));
      if (s < kitui::kChartColourCount) {
        QCOMPARE(look.style, Qt::SolidLine);
        colours.insert(look.colour.rgb());
        QVERIFY2(look.colour.lightness() < 200, qPrintable(look.colour.name()));
      }
    }
    QCOMPARE(int(colours.size()), kitui::kChartColourCount);
    // Out of range: a look all the same.
    QVERIFY(kitui::ChartSeriesLookOf(-1) == kitui::ChartSeriesLookOf(kitui::kChartDistinctLooks - 1));
  }

  // The drawn series carry those looks: no two of a chart's pens are alike (the chart's
  // theme alone repeats its colours every five series).
  void drawnSeriesHaveDistinctPens() {
    C_Chart chart;
    const int n = 2 * kitui::kChartColourCount + 2;
    chart.SetDataSize(n, 3);
    for (int s = 0; s < n; ++s)
      for (int i = 0; i < 3; ++i) {
        chart.SetXData(s, i, i);
        chart.SetYData(s, i, 0.01 * s * i);
      }
    chart.Refresh();
    const auto series = chart.Chart()->series();
    QCOMPARE(int(series.size()), n);
    std::set<std::pair<QRgb, int>> pens;
    for (int s = 0; s < n; ++s) {
      auto* line = qobject_cast<QLineSeries*>(series[s]);
      QVERIFY(line);
      const QPen pen = line->pen();
      QVERIFY2(pens.emplace(pen.color().rgb(), int(pen.style())).second, qPrintable(QString::number(s)));
      QCOMPARE(pen.widthF(), 2.0);
    }
    // A second refresh draws the same.
    chart.Refresh();
    const auto again = chart.Chart()->series();
    QCOMPARE(qobject_cast<QLineSeries*>(again[5])->pen().color(), kitui::ChartSeriesLookOf(5).colour);
  }
};

QTEST_MAIN(ChartTest)
#include "chart_test.moc"
