// The Parameters tab after another tab changed the incidence, the period, the
// wavelength or the media: whenever the tab is shown again, its fields, its materials
// texts and its diagram show the document, even when the keyboard focus was left in
// one of its fields before the other tab was chosen.
#include <QLabel>
#include <QTabWidget>
#include <QtTest>
#include <functional>

#include "ShellTestUtil.h"
#include "app/TabViews.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/ProfileToolDialogs.h"
#include "kit/grid/GridModel.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/CalcEdit.h"
#include "kit/ui/EditR.h"
#include "materials/Materials.h"
#include "runs/GratingListing.h"
#include "runs/ga/GAGrid.h"
#include "runs/tracepro/TraceProExport.h"
#include "runs/ui/GAListingView.h"
#include "runs/ui/GratingListingView.h"
#include "shell/params/ParameterDiagramGeometry.h"
#include "shell/params/ParameterFields.h"
#include "shell/params/ParameterMath.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/ParameterDiagram.h"
#include "shell/ui/ParameterTabView.h"

namespace {

QString Example(const char* name) {
  return QStringLiteral(NIMBREL_EXAMPLES "/") + QString::fromLatin1(name);
}

// One frame with a new document, its window active and the keyboard focus in the
// wavelength field of the Parameters tab.
struct Form {
  explicit Form(AppFixture& fx) {
    frame = fx.app->OnFileNew();
    doc = frame->GetActiveDocument();
    params = qobject_cast<CParameterTabView*>(frame->TabView(CMainFrame::TAB_PARAMETERS));
  }
  ~Form() {
    doc->SetModifiedFlag(false);
    delete frame;
  }
  // The window active and the keyboard focus in a field of the Parameters tab.
  bool FocusOn(CEditR* edit) const {
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame)) return false;
    edit->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([edit] { return edit->hasFocus(); });
  }
  // Shows another tab, does the steps there and shows the Parameters tab again.
  void OnTab(int nTab, const std::function<void()>& steps) const {
    frame->ActivateTab(nTab);
    Settle();
    steps();
    Settle();
    frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    Settle();
  }
  template <class View>
  View* Tab(int nTab) const {
    return qobject_cast<View*>(frame->TabView(nTab));
  }
  CMainFrame* frame = nullptr;
  CNimbrelV50Doc* doc = nullptr;
  CParameterTabView* params = nullptr;
};

// The cell of a grid whose button reads caption, or (0, 0).
std::pair<int, int> FindButton(const kit::GridModel& grid, const std::string& caption) {
  for (int row = 1; row <= grid.RowCount(); ++row)
    for (int col = 1; col <= grid.ColCount(); ++col)
      if (grid.EffectiveStyle(row, col).Caption() == caption) return {row, col};
  return {0, 0};
}

// Edits column B of the listing (or of the GA grid): new incidence, wavelength and
// period in display units.
void EditListingValues(kit::GridModel& grid) {
  grid.EditCell(listing::kRowTheta, listing::kColValue, "17.5");
  grid.EditCell(listing::kRowPhi, listing::kColValue, "4");
  grid.EditCell(listing::kRowWavelength, listing::kColValue, "0.6328");
  grid.EditCell(listing::kRowPeriod, listing::kColValue, "1.25");
}

void ClickListing(CGratingListingView* view, const std::string& caption) {
  const auto [row, col] = FindButton(*view->Grid(), caption);
  QVERIFY2(row > 0, caption.c_str());
  view->OnButtonClicked(row, col);
}

// One way another tab changes the document: the tab it is done on and the steps.
struct Change {
  int nTab;
  std::function<void(Form&, kit::RecordingServices&)> run;
};

double NOf(const CRefractiveIndexProp& prop, double dLambda) {
  g_materials.GetIndex(dLambda, prop.m_nModelEntry, prop.m_nModelType);
  return g_materials.m_dN;
}

// The document's incidence, lengths and media as the Parameters tab should show them.
void CheckShowsDocument(const Form& form) {
  const CNimbrelV50Doc& d = *form.doc;
  const CParameterTabView& v = *form.params;
  const double f = d.m_dUnitFactor;
  auto text = [](double value) { return QString::fromStdString(params::FormatFieldValue(value)); };
  QCOMPARE(v.m_editWavelength->text(), text(d.m_dWavelength * f));
  QCOMPARE(v.m_editPeriod->text(), text(d.m_dPeriod * f));
  QCOMPARE(v.m_editLinesPerMM->text(), text(params::LinesPerMM(d.m_dPeriod)));
  QCOMPARE(v.m_editTheta->text(), text(d.m_dTheta));
  QCOMPARE(v.m_editPhi->text(), text(d.m_dPhi));
  QCOMPARE(v.m_editAlpha->text(), text(d.m_dAlpha));
  QCOMPARE(v.m_editBeta->text(), text(d.m_dBeta));
  QCOMPARE(v.m_labelSuperstrate->text(), QString::fromStdString(v.MaterialsText(d.m_propSuperstrate)));
  QCOMPARE(v.m_labelSubstrate->text(), QString::fromStdString(v.MaterialsText(d.m_propSubstrate)));
  const params::DiagramInput& in = v.m_wndDiagram->m_input;
  QCOMPARE(in.dWavelength, d.m_dWavelength);
  QCOMPARE(in.dPeriod, d.m_dPeriod);
  QCOMPARE(in.dTheta, params::ToRadians(d.m_dTheta));
  QCOMPARE(in.dPhi, params::ToRadians(d.m_dPhi));
  QCOMPARE(in.dSupN, NOf(d.m_propSuperstrate, d.m_dWavelength));
  QCOMPARE(in.dSubN, NOf(d.m_propSubstrate, d.m_dWavelength));
}

// What the Parameters tab can show of the document, to tell whether a change changed it.
struct Shown {
  double dWavelength, dPeriod, dTheta, dPhi;
  int nSuper, nSub;
  bool operator==(const Shown& o) const {
    return dWavelength == o.dWavelength && dPeriod == o.dPeriod && dTheta == o.dTheta &&
           dPhi == o.dPhi && nSuper == o.nSuper && nSub == o.nSub;
  }
};
Shown ShownOf(const CNimbrelV50Doc& d) {
  return {d.m_dWavelength, d.m_dPeriod, d.m_dTheta, d.m_dPhi,
          d.m_propSuperstrate.m_nModelEntry, d.m_propSubstrate.m_nModelEntry};
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class ParametersReloadTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    RegisterTabViews();
    InstallSharedViews();
    QVERIFY(fx.Start());
  }
  void cleanupTestCase() { fx.Stop(); }

  void parametersShowTheDocumentAfterAnotherTabChangedIt_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("Listing/RUN Copy/Update") << Change{
        CMainFrame::TAB_LISTING_RUN, [](Form& form, kit::RecordingServices&) {
          auto* view = form.Tab<CGratingListingView>(CMainFrame::TAB_LISTING_RUN);
          EditListingValues(*view->Grid());
          ClickListing(view, "Copy/Update");
        }};
    QTest::newRow("Listing/RUN Copy/Update, then Update Parms") << Change{
        CMainFrame::TAB_LISTING_RUN, [](Form& form, kit::RecordingServices&) {
          auto* view = form.Tab<CGratingListingView>(CMainFrame::TAB_LISTING_RUN);
          EditListingValues(*view->Grid());
          ClickListing(view, "Copy/Update");
          ClickListing(view, "Update Parms");
          QCOMPARE(view->Grid()->GetCellValue(listing::kRowWavelength, listing::kColValue), 0.6328);
        }};
    QTest::newRow("GA result copied into the document") << Change{
        CMainFrame::TAB_GA, [](Form& form, kit::RecordingServices&) {
          auto* view = form.Tab<CGAListingView>(CMainFrame::TAB_GA);
          kit::GridModel& grid = *view->Grid();
          // The run writes its best vector into column F, which column B reads, and
          // recalculates.
          grid.EditCell(listing::kRowPeriod, listing::kColValue, "=F5");
          grid.EditCell(listing::kRowTheta, listing::kColValue, "=F5*10");
          grid.SetCellText(runs::ga::kRowFirstParam, runs::ga::kColParam, "0.85");
          grid.Recalculate();
          const auto [row, col] = FindButton(grid, "Copy/Update");
          QVERIFY(row > 0);
          view->OnButtonClicked(row, col);
          QCOMPARE(form.doc->m_dPeriod, 0.85);
        }};
    QTest::newRow("Graphical Editor Import Text") << Change{
        CMainFrame::TAB_GRAPHICAL_EDITOR, [](Form& form, kit::RecordingServices& rec) {
          rec.AnswerNextFile(Example("two-layer-grating.txt").toStdString());
          QVERIFY(form.frame->RouteCommand(ID_FILE_IMPORT_TEXT));
          QCOMPARE(form.doc->m_dWavelength, 0.633);
        }};
    QTest::newRow("Import Text, then Copy/Update of the listing it left behind") << Change{
        CMainFrame::TAB_LISTING_RUN, [](Form& form, kit::RecordingServices& rec) {
          auto* view = form.Tab<CGratingListingView>(CMainFrame::TAB_LISTING_RUN);
          view->Grid()->EditCell(listing::kRowWavelength, listing::kColValue, "0.6328");
          form.frame->ActivateTab(CMainFrame::TAB_GRAPHICAL_EDITOR);
          rec.AnswerNextFile(Example("two-layer-grating.txt").toStdString());
          QVERIFY(form.frame->RouteCommand(ID_FILE_IMPORT_TEXT));
          QCOMPARE(form.doc->m_dPeriod, 0.8);
          form.frame->ActivateTab(CMainFrame::TAB_LISTING_RUN);
          ClickListing(view, "Copy/Update");
          // The listing's column B wins; the structure no longer matches the listing.
          QCOMPARE(rec.LastText(), std::string(listing::kStructureMessage));
          QCOMPARE(form.doc->m_dWavelength, 0.6328);
          QCOMPARE(form.doc->m_dPeriod, 1.0);
        }};
    QTest::newRow("Graphical Editor Import NM4.20c") << Change{
        CMainFrame::TAB_GRAPHICAL_EDITOR, [](Form& form, kit::RecordingServices& rec) {
          rec.AnswerNextFile(Example("two-layer-grating-v4.nm4").toStdString());
          QVERIFY(form.frame->RouteCommand(ID_FILE_IMPORT_NM4));
        }};
    QTest::newRow("3D Editor Import NM4.20c") << Change{
        CMainFrame::TAB_3D_EDITOR, [](Form& form, kit::RecordingServices& rec) {
          rec.AnswerNextFile(Example("two-layer-grating-v4.nm4").toStdString());
          QVERIFY(form.frame->RouteCommand(ID_FILE_IMPORT_NM4));
        }};
  }

  void parametersShowTheDocumentAfterAnotherTabChangedIt() {
    QFETCH(Change, change);
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.FocusOn(form.params->m_editWavelength));
    const Shown before = ShownOf(*form.doc);
    form.OnTab(change.nTab, [&] { change.run(form, rec); });
    if (QTest::currentTestFailed()) return;
    QVERIFY2(!(ShownOf(*form.doc) == before), "the change left the document as it was");
    CheckShowsDocument(form);
  }

  // The TracePro export turns the grating upside down for its second pass and back
  // afterwards: the tab follows both steps.
  void parametersFollowTraceProsInversionAndRestore() {
    kit::RecordingServices rec;
    Form form(fx);
    QVERIFY(form.FocusOn(form.params->m_editTheta));
    const CRefractiveIndexProp super = form.doc->m_propSuperstrate;
    tracepro::CTraceProExport exp;
    form.OnTab(CMainFrame::TAB_RUN, [&] { exp.Invert(*form.doc); });
    QCOMPARE(form.doc->m_propSubstrate.m_nModelEntry, super.m_nModelEntry);
    CheckShowsDocument(form);
    if (QTest::currentTestFailed()) return;
    form.OnTab(CMainFrame::TAB_RUN, [&] { exp.Restore(*form.doc); });
    QCOMPARE(form.doc->m_propSuperstrate.m_nModelEntry, super.m_nModelEntry);
    CheckShowsDocument(form);
  }

  // A field the user is typing in on the visible tab keeps its text when the tab is
  // activated again without having been left.
  void aFieldBeingEditedOnTheShownTabKeepsItsText() {
    kit::RecordingServices rec;
    Form form(fx);
    CEditR* period = form.params->m_editPeriod;
    QVERIFY(form.FocusOn(period));
    period->selectAll();
    QTest::keyClicks(period, "0.75");
    form.params->OnActivateView(true);
    Settle();
    QCOMPARE(period->text(), QString("0.75"));
    QTest::keyClick(period, Qt::Key_Return);
    QCOMPARE(form.doc->m_dPeriod, 0.75);
  }

 private:
  AppFixture fx;
};

QTEST_MAIN(ParametersReloadTest)
#include "parameters_reload_test.moc"
