// The Results tab: its buttons with the recording services answering, the grid
// commands it takes, the chart windows, the named-ranges dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <sstream>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridCommands.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/Chart.h"
#include "kit/ui/GridDialogs.h"
#include "kit/ui/GridView.h"
#include "runs/ResultsChart.h"
#include "runs/ResultsGrid.h"
#include "runs/ui/ChartDialog.h"
#include "runs/ui/GridCommandIds.h"
#include "runs/ui/NamedRangesDialog.h"
#include "runs/ui/ResultsTabView.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"

using kit::CellRange;

namespace {

// A grid as a 1-D run leaves it.
void FillLikeARun(CFormResultsListWnd& g, int rows) {
  const char* headers[] = {" -1R ", " 0R ", " 1R ", "SumR", "Total"};
  g.EnableUndo(false);
  g.SetRowCount(rows);
  g.SetColCount(5);
  for (int c = 1; c <= 5; ++c) g.SetCellText(0, c, headers[c - 1]);
  for (int r = 1; r <= rows; ++r) {
    g.SetCellText(r, 0, kit::Format(" %f ", 0.4 + 0.01 * r));
    for (int c = 1; c <= 5; ++c) g.SetCellText(r, c, kit::Format("%1.9g", 0.001 * r * c));
  }
  g.EnableUndo(true);
}

std::vector<CChartDialog*> Charts() {
  std::vector<CChartDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<CChartDialog*>(w); c && c->isVisible()) out.push_back(c);
  return out;
}

void CloseCharts() {
  for (CChartDialog* c : Charts()) c->close();
  QApplication::processEvents();
}

std::string Slurp(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Tab {
  std::unique_ptr<CNimbrelV50Doc> doc = std::make_unique<CNimbrelV50Doc>();
  std::unique_ptr<QWidget> widget;
  CResultsTabView* view = nullptr;
  int updates = 0;
  Tab() {
    doc->AddObserver([this](DocumentEvent e) {
      if (e == DocumentEvent::UpdateAllViews) ++updates;
    });
    widget.reset(CreateResultsTabView(doc.get()));
    view = qobject_cast<CResultsTabView*>(widget.get());
    widget->resize(800, 500);
  }
  CFormResultsListWnd& Grid() { return *view->m_pResults; }
  QPushButton* Button(const char* name) { return widget->findChild<QPushButton*>(QLatin1String(name)); }
  bool Enabled(int id) {
    CCmdUI ui(id);
    return view->OnCmdMsg(id, &ui) && ui.m_bEnabled;
  }
};

}  // namespace

class ResultsTabTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CloseCharts(); }
  void theTabAttachesTheDocumentsGrid();
  void clearAllAsksAndKeepsTheFirstTwoRows();
  void clearSelectionRemovesTheRowsOfOneRange();
  void saveAndLoadGridThroughScriptedDialogs();
  void chartOpensWithTheSelectedSeries();
  void chartNeedsTwoRowsAndAColumn();
  void chartLegendNamesEverySeries_data();
  void chartLegendNamesEverySeries();
  void aChartKeepsItsSnapshot();
  void gridCommandsAndTheirStates();
  void resizeFitsEveryLineOfAWholeSelection_data();
  void resizeFitsEveryLineOfAWholeSelection();
  void theGridMenusNameEveryCommand();
  void resultColumnsGrowToTheirTexts();
  void printPreviewOfTheGridOpens();
  void namedRangesDialogListsDefinesAndRemoves();
};

void ResultsTabTest::theTabAttachesTheDocumentsGrid() {
  Tab t;
  QVERIFY(t.view->m_pResults != nullptr);
  QCOMPARE(static_cast<IResultsGrid*>(t.view->m_pResults), t.doc->m_wndResults.get());
  QCOMPARE(t.Grid().GetRowCount(), 4);  // a new document's grid: 4 x 4 empty cells
  QCOMPARE(t.Grid().GetColCount(), 4);
  QCOMPARE(t.view->GridWindow()->Grid(), static_cast<kit::GridModel*>(&t.Grid()));
  QVERIFY(t.Button("Chart") && t.Button("SaveGrid") && t.Button("LoadGrid") && t.Button("ClearAll") &&
          t.Button("ClearSelection"));
  // A grid that a run has filled before the tab exists keeps its rows.
  CNimbrelV50Doc doc;
  auto grid = std::make_unique<CFormResultsListWnd>();
  FillLikeARun(*grid, 7);
  doc.m_wndResults = std::move(grid);
  std::unique_ptr<QWidget> other(CreateResultsTabView(&doc));
  QCOMPARE(static_cast<CResultsTabView*>(other.get())->m_pResults->GetRowCount(), 7);
  // The grid sits below the buttons.
  t.widget->show();
  QVERIFY(QTest::qWaitForWindowExposed(t.widget.get()));
  QCOMPARE(t.view->GridWindow()->geometry(), QRect(0, 40, 800, 460));
}

void ResultsTabTest::clearAllAsksAndKeepsTheFirstTwoRows() {
  Tab t;
  FillLikeARun(t.Grid(), 30);
  kit::RecordingServices rec;
  rec.AnswerNext(kit::IDNO);
  QTest::mouseClick(t.Button("ClearAll"), Qt::LeftButton);
  QCOMPARE(rec.messages.size(), size_t(1));
  QCOMPARE(rec.messages[0].text, std::string("This action will clear the entire grid, continue?"));
  QCOMPARE(rec.messages[0].caption, std::string("RESULTS GRID WARNING"));
  QCOMPARE(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_YESNO);
  QCOMPARE(t.Grid().GetRowCount(), 30);
  QCOMPARE(t.updates, 0);
  rec.AnswerNext(kit::IDYES);
  QTest::mouseClick(t.Button("ClearAll"), Qt::LeftButton);
  QCOMPARE(t.Grid().GetRowCount(), 2);
  QCOMPARE(t.Grid().GetColCount(), 5);
  QCOMPARE(t.Grid().GetCellText(0, 2), std::string(" 0R "));
  QCOMPARE(t.Grid().GetCellText(1, 2), std::string("0.002"));
  QCOMPARE(t.Grid().GetCellText(2, 2), std::string());
  QCOMPARE(t.updates, 1);
  QCOMPARE(t.view->GridWindow()->model()->rowCount(), 2);
}

void ResultsTabTest::clearSelectionRemovesTheRowsOfOneRange() {
  Tab t;
  FillLikeARun(t.Grid(), 10);
  kit::RecordingServices rec;
  t.Grid().View().SetSelection({CellRange::Cells(3, 2, 5, 4)});
  rec.AnswerNext(kit::IDYES);
  QTest::mouseClick(t.Button("ClearSelection"), Qt::LeftButton);
  QCOMPARE(rec.LastText(), std::string("This action will clear grid selection, continue?"));
  QCOMPARE(rec.LastCaption(), std::string("RESULTS GRID WARNING"));
  QCOMPARE(t.Grid().GetRowCount(), 7);
  QCOMPARE(t.Grid().GetCellText(3, 1), std::string("0.006"));  // old row 6
  QCOMPARE(t.updates, 1);
  // Two ranges: nothing removed, the views are updated all the same.
  t.Grid().View().SetSelection({CellRange::Rows(1, 1), CellRange::Rows(4, 4)});
  rec.AnswerNext(kit::IDYES);
  QTest::mouseClick(t.Button("ClearSelection"), Qt::LeftButton);
  QCOMPARE(t.Grid().GetRowCount(), 7);
  QCOMPARE(t.updates, 2);
  // No: nothing removed.
  t.Grid().View().SetSelection({CellRange::Rows(1, 2)});
  rec.AnswerNext(kit::IDNO);
  QTest::mouseClick(t.Button("ClearSelection"), Qt::LeftButton);
  QCOMPARE(t.Grid().GetRowCount(), 7);
  QCOMPARE(rec.messages.size(), size_t(3));
}

void ResultsTabTest::saveAndLoadGridThroughScriptedDialogs() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("results.txt"));
  Tab t;
  FillLikeARun(t.Grid(), 3);
  t.Grid().SetCellText(2, 3, "NAN");
  kit::RecordingServices rec;
  rec.AnswerNextFile(path.toStdString());
  QTest::mouseClick(t.Button("SaveGrid"), Qt::LeftButton);
  QCOMPARE(rec.fileDialogs.size(), size_t(1));
  QVERIFY(!rec.fileDialogs[0].open);
  QCOMPARE(rec.fileDialogs[0].filter, std::string("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"));
  const std::string text = Slurp(path);
  QCOMPARE(text.substr(0, text.find("\r\n")), std::string(" -1R \t 0R \t 1R \tSumR\tTotal"));
  QCOMPARE(std::count(text.begin(), text.end(), '\n'), 4L);  // R + 1 lines
  QVERIFY(text.find("\tNAN\t") != std::string::npos);
  // Loading into a fresh tab puts the header row back into row 0 and grows the grid.
  Tab u;
  u.Grid().SetCellText(1, 0, "own");
  rec.AnswerNextFile(path.toStdString());
  QTest::mouseClick(u.Button("LoadGrid"), Qt::LeftButton);
  QVERIFY(rec.fileDialogs.back().open);
  QCOMPARE(u.Grid().GetColCount(), 5);
  QCOMPARE(u.Grid().GetRowCount(), 4);  // 3 rows loaded into a grid of 4
  QCOMPARE(u.Grid().GetCellText(0, 5), std::string("Total"));
  QCOMPARE(u.Grid().GetCellText(2, 3), std::string("NAN"));
  QCOMPARE(u.Grid().GetCellText(1, 0), std::string("own"));  // column 0 is not loaded
  // The menu commands do the same; a cancelled dialog does nothing.
  QVERIFY(u.view->OnCmdMsg(cmd::ID_FILE_OPEN, nullptr));
  QCOMPARE(rec.fileDialogs.size(), size_t(3));
  QVERIFY(rec.messages.empty());
  // A file that cannot be opened.
  const std::string bad = dir.filePath(QStringLiteral("no/such.txt")).toStdString();
  rec.AnswerNextFile(bad);
  QVERIFY(u.view->OnCmdMsg(cmd::ID_GRID_LOAD, nullptr));
  QCOMPARE(rec.LastText(), "File " + bad + " could not be opened!");
}

void ResultsTabTest::chartOpensWithTheSelectedSeries() {
  Tab t;
  t.doc->SetPathName("/tmp/blaze.nm5");
  t.doc->m_bVaryWavelength = 1;
  FillLikeARun(t.Grid(), 6);
  t.Grid().View().SetSelection({CellRange::Cols(3, 3), CellRange::Cells(2, 1, 4, 1)});
  const int n = g_nNextChart;
  QTest::mouseClick(t.Button("Chart"), Qt::LeftButton);
  QCOMPARE(g_nNextChart, n + 1);
  auto charts = Charts();
  QCOMPARE(charts.size(), size_t(1));
  CChartDialog* c = charts[0];
  QCOMPARE(c->windowTitle(), QStringLiteral(" chart: %1").arg(n));
  QVERIFY(!c->isModal());
  C_Chart* chart = c->Chart();
  QCOMPARE(chart->GetTitle(), QStringLiteral("blaze.nm5 chart: %1").arg(n));
  QCOMPARE(chart->GetAxisTitleX(), QStringLiteral("Wavelength"));
  QCOMPARE(chart->GetAxisTitleY(), QStringLiteral("Diffraction Efficiency"));
  QCOMPARE(chart->GetSeriesCount(), 2);
  QCOMPARE(chart->GetPointCount(), 6);
  QCOMPARE(chart->GetDrawnSeriesCount(), 2);
  QCOMPARE(chart->GetSeriesLabel(0), QStringLiteral(" -1R "));  // column 1 first
  QCOMPARE(chart->GetSeriesLabel(1), QStringLiteral(" 1R "));
  QCOMPARE(chart->GetYData(1, 4), 0.001 * 5 * 3);
  QCOMPARE(chart->GetXData(0, 0), 0.41);
  const auto range = chart->GetDrawnRangeX();
  QCOMPARE(range.first, 0.41);
  QCOMPARE(range.second, 0.46);
  // A second click opens a second, independent window with the next number.
  QTest::mouseClick(t.Button("Chart"), Qt::LeftButton);
  QCOMPARE(Charts().size(), size_t(2));
  QCOMPARE(g_nNextChart, n + 2);
}

void ResultsTabTest::chartNeedsTwoRowsAndAColumn() {
  Tab t;
  FillLikeARun(t.Grid(), 1);
  t.Grid().View().SetSelection({CellRange::Cols(1, 2)});
  kit::RecordingServices rec;
  const int n = g_nNextChart;
  QTest::mouseClick(t.Button("Chart"), Qt::LeftButton);
  QCOMPARE(rec.LastText(), std::string("Select columns to plot"));
  QCOMPARE(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_OKCANCEL);
  QVERIFY(Charts().empty());
  QCOMPARE(g_nNextChart, n + 1);  // the number is taken all the same
}

// A chart window names every series in its legend, in the order of the series: each
// label whole (not "..." nor cut) beside a sample of its series' line, and series without
// a label stay out. At the size it opens the legend shows every row of a run of orders
// -12 .. 12 at once; longer legends (60 series of a sweep with many orders, 200) scroll
// where the screen cannot hold them, and every row can be brought into view.
void ResultsTabTest::chartLegendNamesEverySeries_data() {
  QTest::addColumn<int>("series");
  QTest::addColumn<bool>("allAtOnce");
  QTest::newRow("2 series") << 2 << true;
  QTest::newRow("15 series") << 15 << true;
  QTest::newRow("20 series") << 20 << true;
  QTest::newRow("25 series") << 25 << true;
  QTest::newRow("60 series") << 60 << false;
  QTest::newRow("200 series") << 200 << false;
}

void ResultsTabTest::chartLegendNamesEverySeries() {
  QFETCH(int, series);
  QFETCH(bool, allAtOnce);
  CResultsChartData d;
  d.m_strTitle = "Untitled chart: 1";
  d.m_strCaption = " chart: 1";
  d.m_arX = {0.4, 0.5, 0.6};
  d.m_dMinX = 0.4;
  d.m_dMaxX = 0.6;
  QStringList labels;  // in the order of the series, the unlabelled left out
  std::vector<int> labelled;
  for (int s = 0; s < series; ++s) {
    d.m_arY.push_back({0.01 * s, 0.02 * s, 0.03 * s});
    // In the longer charts every seventh series has no label.
    const bool unlabelled = series > 25 && s % 7 == 3;
    d.m_arLabels.push_back(unlabelled ? std::string() : kit::Format(" %dR ", s - series / 2));
    if (unlabelled) continue;
    labels << QString::fromStdString(d.m_arLabels.back());
    labelled.push_back(s);
  }
  auto* dialog = new CChartDialog(std::move(d));
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog));
  QApplication::processEvents();
  C_Chart* chart = dialog->Chart();
  QVERIFY(!chart->Chart()->legend()->isVisible());  // the chart's own legend cuts rows off
  QScrollArea* legend = chart->Legend();
  QVERIFY(legend->isVisible());
  QWidget* viewport = legend->viewport();
  // The plot keeps most of the window.
  QVERIFY(chart->View()->width() > dialog->width() / 2);
  const QList<QLabel*> texts = legend->widget()->findChildren<QLabel*>("legendLabel");
  const QList<kitui::ChartLegendSample*> samples =
      legend->widget()->findChildren<kitui::ChartLegendSample*>();
  QCOMPARE(texts.size(), labels.size());
  QCOMPARE(samples.size(), labels.size());
  const auto series0 = chart->Chart()->series();
  auto inView = [&](QWidget* w) {
    const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
    return viewport->rect().contains(r);
  };
  int lastTop = -1;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    QLabel* text = texts[i];
    kitui::ChartLegendSample* sample = samples[i];
    QCOMPARE(text->text(), labels[i]);
    QCOMPARE(sample->Series(), labelled[size_t(i)]);
    // The sample draws with the pen of its series.
    const QPen pen = qobject_cast<QLineSeries*>(series0[sample->Series()])->pen();
    QCOMPARE(sample->Look().colour, pen.color());
    QCOMPARE(sample->Look().style, pen.style());
    // Rows in the order of the series, each label whole beside its sample.
    const int top = text->mapTo(legend->widget(), QPoint(0, 0)).y();
    QVERIFY(top > lastTop);
    lastTop = top;
    QVERIFY2(text->width() >= text->sizeHint().width(), qPrintable(labels[i]));
    QVERIFY(qAbs(sample->mapTo(legend->widget(), QPoint(0, sample->height() / 2)).y() -
                 text->mapTo(legend->widget(), QPoint(0, text->height() / 2)).y()) <= 2);
    if (allAtOnce) {
      QVERIFY2(inView(text) && inView(sample), qPrintable(labels[i]));
    } else {
      legend->ensureWidgetVisible(text, 0, 0);
      QApplication::processEvents();
      QVERIFY2(inView(text) && inView(sample), qPrintable(labels[i]));
    }
  }
  // The legend scrolls exactly when its rows are taller than its view. The window grows
  // within the screen, so 60 rows scroll on a small screen (800 x 600 offscreen) and fit
  // on a tall one; 200 rows scroll on any.
  QCOMPARE(legend->verticalScrollBar()->maximum() > 0, legend->widget()->height() > viewport->height());
  if (series >= 200) QVERIFY(legend->verticalScrollBar()->maximum() > 0);
  dialog->close();
}

void ResultsTabTest::aChartKeepsItsSnapshot() {
  auto t = std::make_unique<Tab>();
  FillLikeARun(t->Grid(), 5);
  t->Grid().View().SetSelection({CellRange::Cols(2, 2)});
  QTest::mouseClick(t->Button("Chart"), Qt::LeftButton);
  QCOMPARE(Charts().size(), size_t(1));
  QPointer<CChartDialog> chart = Charts()[0];
  // A run rewrites the grid, then the document goes: the chart stays as it was.
  FillLikeARun(t->Grid(), 2);
  t->Grid().SetCellText(1, 2, "0.9");
  t.reset();
  QApplication::processEvents();
  QVERIFY(chart && chart->isVisible());
  QCOMPARE(chart->Chart()->GetPointCount(), 5);
  QCOMPARE(chart->Data().m_arY[0][0], 0.002);
  chart->close();
  QApplication::processEvents();
  QVERIFY(!chart);  // deleted on closing
}

void ResultsTabTest::gridCommandsAndTheirStates() {
  Tab t;
  FillLikeARun(t.Grid(), 10);
  CFormResultsListWnd& g = t.Grid();
  // Zoom in up to 309 and no further; the menu entry is disabled there.
  for (int i = 0; i < 12; ++i) QVERIFY(t.view->OnCmdMsg(cmd::ID_GRID_ZOOM_IN, nullptr));
  QCOMPARE(g.View().Zoom(), 309);
  QVERIFY(!t.Enabled(cmd::ID_VIEW_ZOOM_IN));
  QVERIFY(t.view->OnCmdMsg(cmd::ID_VIEW_ZOOM_100, nullptr));
  QCOMPARE(g.View().Zoom(), 100);
  // Remove Rows needs one range of whole rows.
  g.View().SetSelection({CellRange::Cells(2, 1, 3, 2)});
  QVERIFY(!t.Enabled(cmd::ID_EDIT_REMOVE_ROWS));
  g.View().SetSelection({CellRange::Rows(2, 3)});
  QVERIFY(t.Enabled(cmd::ID_EDIT_REMOVE_ROWS));
  QVERIFY(t.view->OnCmdMsg(cmd::ID_EDIT_REMOVE_ROWS, nullptr));
  QCOMPARE(g.RowCount(), 8);
  // Bold follows the anchor and shows its check mark.
  g.View().SetSelection({CellRange::Cells(1, 1, 2, 2)});
  CCmdUI bold(cmd::ID_FORMAT_BOLD);
  QVERIFY(t.view->OnCmdMsg(cmd::ID_FORMAT_BOLD, &bold));
  QVERIFY(bold.m_bEnabled && bold.m_nCheck == 0);
  QVERIFY(t.view->OnCmdMsg(cmd::ID_FORMAT_BOLD, nullptr));
  QVERIFY(g.EffectiveStyle(2, 2).Bold());
  // Read-only toggles with its check mark.
  QVERIFY(t.view->OnCmdMsg(cmd::ID_VIEW_READ_ONLY, nullptr));
  CCmdUI ro(cmd::ID_VIEW_READ_ONLY);
  t.view->OnCmdMsg(cmd::ID_VIEW_READ_ONLY, &ro);
  QCOMPARE(ro.m_nCheck, 1);
  QVERIFY(g.IsReadOnly());
  // The Results tab takes no formula commands and no "User Actions".
  for (int id : {cmd::ID_FORMULAS_RECALCULATE, cmd::ID_FORMULAS_NAMED_RANGES, cmd::ID_FORMULAS_EXPRESSION,
                 cmd::ID_FORMULAS_CONSTRAINT_CHECK, cmd::ID_VIEW_USER_ACTIONS}) {
    CCmdUI ui(id);
    QVERIFY(!t.view->OnCmdMsg(id, &ui));
  }
  // "Cells..." through a dialog answered by the test.
  g.SetReadOnly(false);
  g.View().SetSelection({CellRange::Cells(3, 3, 4, 4)});
  t.view->GridCommands().m_runDialog = [](QDialog& d) {
    if (auto* cells = qobject_cast<kitui::GridCellStyleDialog*>(&d)) cells->HorzAlignBox()->setCurrentIndex(2);
    return int(QDialog::Accepted);
  };
  QVERIFY(t.view->OnCmdMsg(cmd::ID_FORMAT_CELLS, nullptr));
  QCOMPARE(g.EffectiveStyle(4, 4).HorzAlign(), kit::HAlign::Right);
  QVERIFY(!g.GetCellStyle(4, 4).Has(kit::CellStyle::kBold));  // only what was changed
}

void ResultsTabTest::resizeFitsEveryLineOfAWholeSelection_data() {
  QTest::addColumn<QString>("click");
  QTest::addColumn<bool>("rows");
  QTest::newRow("corner cell, resize columns") << "corner" << false;
  QTest::newRow("corner cell, resize rows") << "corner" << true;
  QTest::newRow("column header, resize rows") << "column header" << true;
  QTest::newRow("row header, resize columns") << "row header" << false;
}

void ResultsTabTest::resizeFitsEveryLineOfAWholeSelection() {
  QFETCH(QString, click);
  QFETCH(bool, rows);
  Tab t;
  FillLikeARun(t.Grid(), 6);
  t.widget->show();
  QVERIFY(QTest::qWaitForWindowExposed(t.widget.get()));
  kitui::GridView* v = t.view->GridWindow();
  if (click == QLatin1String("corner")) {
    auto* corner = v->findChild<QAbstractButton*>();
    QVERIFY(corner);
    QTest::mouseClick(corner, Qt::LeftButton);
  } else if (click == QLatin1String("column header")) {
    QHeaderView* h = v->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
  } else {
    QHeaderView* h = v->verticalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->width() / 2, h->sectionViewportPosition(2) + h->sectionSize(2) / 2));
  }
  const int id = rows ? cmd::ID_FORMAT_RESIZE_ROWS : cmd::ID_FORMAT_RESIZE_COLUMNS;
  QVERIFY(t.Enabled(id));
  QVERIFY(t.view->OnCmdMsg(id, nullptr));
  const CFormResultsListWnd& g = t.Grid();
  const int n = rows ? g.GetRowCount() : g.GetColCount();
  for (int i = 1; i <= n; ++i) {
    const int size = rows ? g.RowHeight(i) : g.ColWidth(i);
    QVERIFY2(size > 0, qPrintable(QStringLiteral("line %1 not fitted").arg(i)));
  }
  QCOMPARE(rows ? g.RowHeight(0) : g.ColWidth(0), 0);  // the header is the view's
}

void ResultsTabTest::theGridMenusNameEveryCommand() {
  CMainFrame frame;
  AddGridMenus(frame);
  int checked = 0;
  for (const char* title : {"Edit", "View", "Format", "Formulas", "Grid"}) {
    QMenu* menu = frame.Menu(QString::fromLatin1(title));
    QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
      QAction* a = actions[i];
      if (a->menu()) actions += a->menu()->actions();
      if (a->isSeparator() || a->menu()) continue;
      bool numeric = false;
      a->text().toInt(&numeric);
      QVERIFY2(!numeric && !a->text().isEmpty(), qPrintable(QStringLiteral("%1: \"%2\"").arg(title, a->text())));
      ++checked;
    }
  }
  QVERIFY(checked > 30);
  QCOMPARE(frame.Action(cmd::ID_FILE_PAGE_SETUP)->text(), QStringLiteral("Page Setup..."));
  frame.GetActiveDocument()->SetModifiedFlag(false);
}

void ResultsTabTest::resultColumnsGrowToTheirTexts() {
  Tab t;  // not shown: during a run the Run tab is in front
  CFormResultsListWnd& g = t.Grid();
  FillLikeARun(g, 4);
  const QString longNumber = QStringLiteral("0.000487244123456789");
  g.SetCellText(3, 2, longNumber.toStdString());
  g.FitColumnsToText();  // what the Run tab asks for when a run ends
  kitui::GridView* v = t.view->GridWindow();
  const QFontMetrics fm(v->font());
  QVERIFY(g.ColWidth(2) > fm.horizontalAdvance(longNumber));
  QCOMPARE(v->columnWidth(1), g.ColWidth(2));  // the view shows it (model column 1)
  QCOMPARE(g.ColWidth(1), 0);                  // short numbers keep the default width
  QCOMPARE(v->columnWidth(0), v->DefaultColWidth());
}

void ResultsTabTest::printPreviewOfTheGridOpens() {
  Tab t;
  FillLikeARun(t.Grid(), 40);
  int painted = 0;
  bool opened = false;
  QSize shown;
  t.view->GridCommands().m_onPreview = [&](QPrintPreviewDialog& d) {
    opened = true;
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, [&] { ++painted; });
    QTimer::singleShot(200, &d, [&d, &shown] {
      shown = d.size();
      d.reject();
    });
  };
  QVERIFY(t.view->OnCmdMsg(cmd::ID_FILE_PRINT_PREVIEW, nullptr));
  QVERIFY(opened);
  QVERIFY(painted >= 1);
  // It opens at a size one can read a page in, not at the size of its toolbar.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY2(shown.width() >= area.width() * 3 / 4 && shown.height() >= area.height() * 3 / 4,
           qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
}

void ResultsTabTest::namedRangesDialogListsDefinesAndRemoves() {
  kit::GridModel g(true);
  g.SetRowCount(10);
  g.SetColCount(5);
  kit::FormulaEngine& e = *g.Formulas();
  QVERIFY(e.DefineName("Gain", CellRange::Cells(1, 1, 2, 2)));
  QVERIFY(e.DefineName("Alpha", CellRange::Cell(3, 3)));
  // The list shows "name=range", sorted; choosing an entry and "Remove" removes it.
  QStringList shown;
  ShowNamedRanges(g, nullptr, [&](QDialog& d) {
    auto& n = static_cast<CNamedRangesDialog&>(d);
    n.show();
    for (int i = 0; i < n.List()->count(); ++i) shown << n.List()->item(i)->text();
    n.List()->setCurrentRow(1);
    QTest::mouseClick(n.findChild<QPushButton*>(QStringLiteral("Remove")), Qt::LeftButton);
    return n.result();
  });
  QCOMPARE(shown, (QStringList{QStringLiteral("Alpha=C3"), QStringLiteral("Gain=A1:B2")}));
  QVERIFY(!e.LookupName("Gain"));
  QVERIFY(e.LookupName("Alpha"));
  // A new "name=range" with OK defines it.
  auto typeAnd = [&](const QString& text, const char* button) {
    ShowNamedRanges(g, nullptr, [&](QDialog& d) {
      auto& n = static_cast<CNamedRangesDialog&>(d);
      n.show();
      n.Edit()->setText(text);
      QTest::mouseClick(n.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
      return n.result();
    });
  };
  typeAnd(QStringLiteral("Width=B4:B9"), "OK");
  QVERIFY(e.LookupName("Width"));
  QCOMPARE(*e.LookupName("Width"), CellRange::Cells(4, 2, 9, 2));
  // A name alone with OK does nothing; with Remove it removes.
  typeAnd(QStringLiteral("Alpha"), "OK");
  QVERIFY(e.LookupName("Alpha"));
  typeAnd(QStringLiteral("Alpha"), "Remove");
  QVERIFY(!e.LookupName("Alpha"));
  // A range that cannot be read changes nothing; Cancel changes nothing.
  typeAnd(QStringLiteral("Width=B4:"), "Remove");
  QVERIFY(e.LookupName("Width"));
  typeAnd(QStringLiteral("Width"), "Cancel");
  QVERIFY(e.LookupName("Width"));
}

QTEST_MAIN(ResultsTabTest)
#include "results_tab_test.moc"
