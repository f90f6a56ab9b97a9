// C_Chart: data, labels, axis limits and what a refresh draws.
#include <QChart>
#include <QLegend>
#include <QtTest>
#include <cmath>
#include <limits>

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
    QVERIFY(chart.Chart()->legend()->isVisible());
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
    QCOMPARE(chart.GetYData(0, 99), 0.0);
    // New data replace the old ones.
    chart.SetDataSize(0, 0);
    chart.Refresh();
    QCOMPARE(chart.GetDrawnSeriesCount(), 0);
  }
};

QTEST_MAIN(ChartTest)
#include "chart_test.moc"
