// The GA tab: a new document's GA grid, RUN GA with progress and results, Abort during a
// run, the Options dialog (field checks, goals, round trip).
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <set>
#include <thread>

#include "../sweep/SweepTestUtil.h"
#include "GridLabelFit.h"
#include "ShellTestUtil.h"
#include "kit/grid/GridModel.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "kit/ui/GridSplitter.h"
#include "kit/ui/GridView.h"
#include "materials/Materials.h"
#include "runs/ga/GAGrid.h"
#include "runs/ga/RandomSource.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GASettingsDlg.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// One frame with a fresh document of one layer, one free parameter that is the layer's
// thickness, and the goal R(order 1) = 0.3; the fake solver's R is that thickness.
struct Form {
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    view = qobject_cast<CGAListingView*>(frame->TabView(CMainFrame::TAB_GA));
    frame->ActivateTab(CMainFrame::TAB_GA);
    view->SetSolver(&solver);
    doc->m_arLayers = {sweeptest::Layer(0.5, {0.5, 0.5}, {2, 0})};
    doc->m_nOrders = 1;
    doc->m_nRealParams = 1;
    doc->m_nPopulation = 5;
    doc->m_nMaxIterations = 4;
    doc->m_nStrategy = 6;
    doc->m_arGoalOrder = {1};
    doc->m_arGoalType = {1};
    doc->m_arGoalValue = {0.3};
    doc->m_arGoalWeight = {1};
    runs::ga::SeedRandom(5);
    view->Layout();
    Grid().EditCell(12, 2, "=F5");
    solver.fill = [this](const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
      thickness.push_back(a.pLayerVec[1]);
      if (onSolve) onSolve();
      for (int j = 1; j <= 2 * a.nOrder + 2; ++j) eff[1][j] = a.pLayerVec[1];
      return 0;
    };
  }
  ~Form() {
    if (frame) {
      doc->SetModifiedFlag(false);
      delete frame;
    }
  }
  kit::GridModel& Grid() const { return *view->Grid(); }
  std::string Cell(int row, int col) const { return Grid().GetCellText(row, col); }
  void Click(int row, int col) { view->OnButtonClicked(row, col); }
  int Buttons() const { return runs::ga::ButtonRow(1, 1); }

  QPointer<CMainFrame> frame;
  CNimbrelV50Doc* doc = nullptr;
  CGAListingView* view = nullptr;
  sweeptest::FakeSolver1D solver;
  std::vector<double> thickness;
  std::function<void()> onSolve;
};

// Records, at every paint of the grid's panes, the generation the progress cell holds:
// what the user sees of the progress.
class PaintWatch : public QObject {
 public:
  PaintWatch(CGAListingView& view, int row) : m_view(view), m_row(row) {
    view.Splitter()->ForEachPane([this](kitui::GridView& pane) { pane.viewport()->installEventFilter(this); });
    m_clock.start();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_view.IsRunning()) {
      ++paints;
      generations.insert(m_view.Grid()->GetCellText(m_row, 5));
    }
    return QObject::eventFilter(watched, event);
  }
  double Seconds() const { return m_clock.elapsed() / 1000.0; }
  int paints = 0;
  std::set<std::string> generations;

 private:
  CGAListingView& m_view;
  int m_row;
  QElapsedTimer m_clock;
};

}  // namespace

class GAViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    RegisterGATab();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() {
    fx.Stop();
    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, nullptr);
  }

  // The labels and buttons of a new layout are not cut by their columns.
  void labelsFitTheirColumns() {
    CMainFrame* frame = fx.app->OnFileNew();  // laid out before the view was first shown
    auto* view = qobject_cast<CGAListingView*>(frame->TabView(CMainFrame::TAB_GA));
    QVERIFY(view);
    frame->resize(1200, 900);
    frame->show();
    frame->ActivateTab(CMainFrame::TAB_GA);
    Settle();
    const QStringList cut = CutLabels(*view->Splitter()->Pane(0, 0), 7);
    frame->GetActiveDocument()->SetModifiedFlag(false);
    delete frame;
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
  }

  void newDocumentShowsItsGrid() {
    CMainFrame* frame = fx.app->OnFileNew();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    auto* view = qobject_cast<CGAListingView*>(frame->TabView(CMainFrame::TAB_GA));
    QVERIFY(view && view->Grid());
    QCOMPARE(doc->m_pGAView, view);
    QCOMPARE(view->Grid()->GetCellText(1, 1), std::string(runs::ga::kGATitle));
    QCOMPARE(view->Grid()->GetCellText(2, 1), std::string("Theta:"));
    QCOMPARE(view->Grid()->GetCellText(3, 4), std::string("Real Parameters"));
    const int P = runs::ga::ParamCount(*doc);
    QCOMPARE(view->Grid()->GetCellStyle(runs::ga::ButtonRow(P, 0), 4).Caption(), std::string("RUN GA"));
    QCOMPARE(view->Splitter()->Grid(), view->Grid());
    doc->SetModifiedFlag(false);
    delete frame;
  }

  void runWritesProgressAndResults() {
    kit::RecordingServices rec;
    Form form(fx);
    form.Click(form.Buttons(), 4);  // RUN GA: posted
    QVERIFY(!form.view->IsRunning());
    QTRY_VERIFY(form.view->LastRun() == runs::ga::GARunOutcome::Completed);
    QCOMPARE(int(form.thickness.size()), 5 * 4 + 1);
    QCOMPARE(form.Cell(runs::ga::GenerationRow(1, 1), 4), std::string("Generation"));
    QCOMPARE(form.Cell(runs::ga::GenerationRow(1, 1), 5), std::string("4"));
    QCOMPARE(form.Cell(runs::ga::BestEnergyRow(1, 1), 4), std::string("Best Energy:"));
    const int R = runs::ga::ResultRow(1, 1);
    QCOMPARE(form.Cell(R, 4), std::string("1R"));
    QCOMPARE(form.Cell(R + 1, 4), kit::Format("%1.12g", form.thickness.back()));
    // The best vector stands in F and the grating cell follows it.
    QCOMPARE(form.Grid().GetCellValue(12, 2), form.Grid().GetCellValue(5, 6));
    QVERIFY(rec.messages.empty());
    QVERIFY(!form.view->IsRunning());
  }

  // The progress cells are painted as the run goes, a few times a second, not once per
  // trial.
  void progressIsPaintedDuringTheRun() {
    kit::RecordingServices rec;
    Form form(fx);
    form.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.frame));
    form.doc->m_nMaxIterations = 8;
    form.Grid().SetCellText(runs::ga::GenerationRow(1, 1), 5, "");
    // 41 evaluations of 30 ms: repaints would follow every trial if nothing held them
    // back.
    form.onSolve = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    PaintWatch watch(*form.view, runs::ga::GenerationRow(1, 1));
    form.Click(form.Buttons(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(form.view->LastRun() == runs::ga::GARunOutcome::Completed, 20000);
    const double seconds = watch.Seconds();
    qInfo("%d paints in %.2f s, %d generations seen", watch.paints, seconds, int(watch.generations.size()));
    QVERIFY(watch.generations.size() >= 3);
    QVERIFY(watch.paints <= 2 + 3 * int(seconds * 5 + 1));
  }

  void abortLeavesTheBestEvaluatedVector() {
    kit::RecordingServices rec;
    Form form(fx);
    form.doc->m_nMaxIterations = 100;
    bool populateRefused = true;
    form.onSolve = [&] {
      const std::string before = form.Grid().GetCellText(2, 1);
      form.Grid().SetCellText(2, 1, "changed");
      form.Click(form.Buttons(), 5);  // Populate: ignored during the run
      populateRefused = populateRefused && form.Grid().GetCellText(2, 1) == "changed";
      form.Grid().SetCellText(2, 1, before);
      if (form.thickness.size() == 7) form.Click(form.Buttons() + 2, 4);  // Abort
    };
    form.Click(form.Buttons(), 4);
    QTRY_VERIFY(form.view->LastRun() == runs::ga::GARunOutcome::Aborted);
    QVERIFY(populateRefused);
    QCOMPARE(int(form.thickness.size()), 7);
    double best = form.thickness[0];
    for (double t : form.thickness)
      if ((t - 0.3) * (t - 0.3) < (best - 0.3) * (best - 0.3)) best = t;
    QCOMPARE(form.Cell(5, 6), kit::Format("%g", best));
    QVERIFY(!form.view->IsRunning());
  }

  // Abort ends a run of a large population at once: the rest of the generation is
  // neither evaluated nor written into the grid.
  void abortEndsALargePopulationAtOnce() {
    kit::RecordingServices rec;
    Form form(fx);
    form.doc->m_nPopulation = 1000000;
    form.onSolve = [&] {
      if (form.thickness.size() == 3) form.Click(form.Buttons() + 2, 4);  // Abort
    };
    form.Click(form.Buttons(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(form.view->LastRun() == runs::ga::GARunOutcome::Aborted, 60000);
    QCOMPARE(int(form.thickness.size()), 3);
    QCOMPARE(form.Cell(runs::ga::GenerationRow(1, 1), 5), std::string("1"));
  }

  // The settings' number fields read one whole decimal word: any other text ("0x10",
  // "0x1p-3", "1,5", "0.8um", digits beyond a double's range) is no number, and the
  // dialog says so as it does for letters; the value stays.
  void numberFieldsReadOneWholeDecimalWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: taken
    QTest::addColumn<double>("weight");
    QTest::newRow("0.5") << "0.5" << "" << 0.5;
    QTest::newRow("blanks around") << "  0.25 " << "" << 0.25;
    QTest::newRow("exponent") << "5e-1" << "" << 0.5;
    QTest::newRow("hexadecimal") << "0x10" << "Please enter a number." << 0.8;
    QTest::newRow("hexadecimal exponent") << "0x1p-3" << "Please enter a number." << 0.8;
    QTest::newRow("comma") << "0,5" << "Please enter a number." << 0.8;
    QTest::newRow("unit") << "0.5um" << "Please enter a number." << 0.8;
    QTest::newRow("beyond a double") << "1e400" << "Please enter a number." << 0.8;
    QTest::newRow("letters") << "abc" << "Please enter a number." << 0.8;
    QTest::newRow("out of range") << "1.5" << "0 < Gain < 1., setting = 0.8" << 0.8;
  }
  void numberFieldsReadOneWholeDecimalWord() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(double, weight);
    kit::RecordingServices rec;
    CGASettingsDlg dlg;
    dlg.m_dWeight = 0.8;
    dlg.OnInitDialog();
    dlg.m_editWeight->setText(text);
    emit dlg.m_editWeight->killFocus();
    QCOMPARE(QString::fromStdString(rec.LastText()), message);
    QCOMPARE(rec.messages.size(), std::size_t(message.isEmpty() ? 0 : 1));
    QCOMPARE(dlg.m_dWeight, weight);
  }

  void optionsRoundTrip() {
    kit::RecordingServices rec;
    Form form(fx);
    form.doc->m_dUnitFactor = 1000;
    form.view->m_runDialog = [&](QDialog& d) {
      auto& dlg = static_cast<CGASettingsDlg&>(d);
      dlg.OnInitDialog();
      if (dlg.m_listGoals->count() != 1 || dlg.m_listGoals->item(0)->text() != QStringLiteral(" 1R  0.3   1"))
        return int(QDialog::Rejected);
      if (dlg.m_ranges[0].start->text() != QStringLiteral("1000")) return int(QDialog::Rejected);
      dlg.m_editWeight->setText(QStringLiteral("1.5"));
      emit dlg.m_editWeight->killFocus();  // refused: 0.8
      dlg.m_editPopulation->setText(QStringLiteral("2"));
      dlg.m_editGoalOrder->setText(QStringLiteral("2"));
      dlg.m_editGoalValue->setText(QStringLiteral("0.5"));
      dlg.m_editGoalWeight->setText(QStringLiteral("1"));
      dlg.m_comboKind->setCurrentIndex(1);
      dlg.OnAddGoal();
      dlg.m_ranges[0].start->setText(QStringLiteral("500"));
      dlg.m_ranges[0].check->setChecked(true);
      dlg.m_comboStrategy->setCurrentIndex(9);
      dlg.OnOK();
      return dlg.result();
    };
    form.Click(form.Buttons() + 2, 6);  // Options
    QCOMPARE(rec.messages.size(), std::size_t(1));
    QCOMPARE(rec.messages[0].text, std::string("0 < Gain < 1., setting = 0.8"));
    QCOMPARE(rec.messages[0].caption, std::string("Gain Error"));
    QCOMPARE(form.doc->m_dWeight, 0.8);
    QCOMPARE(form.doc->m_nPopulation, 3);
    QCOMPARE(form.doc->m_nStrategy, 9);
    QCOMPARE(form.doc->m_arGoalType, (std::vector<int>{1, 2}));
    QCOMPARE(form.doc->m_arGoalValue, (std::vector<double>{0.3, 0.5}));
    QCOMPARE(form.view->m_ranges.lambda.dStart, 0.5);
    QCOMPARE(form.view->m_ranges.lambda.bFlag, 1);
    // The settings and goal lines are rewritten.
    QCOMPARE(form.Cell(runs::ga::SettingsRow(1) + 2, 4), std::string("Population: 3"));
    QCOMPARE(form.Cell(runs::ga::SettingsRow(1) + 4, 4), std::string("Method: Rand2Bin"));
    QCOMPARE(form.Cell(runs::ga::GoalRow(1) + 1, 4), std::string("2T 0.5  1"));
    QCOMPARE(form.Grid().GetCellStyle(runs::ga::ButtonRow(1, 2), 4).Caption(), std::string("RUN GA"));
  }

 private:
  AppFixture fx;
};

QTEST_MAIN(GAViewTest)
#include "ga_view_test.moc"
