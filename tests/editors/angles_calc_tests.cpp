// The angle calculator's logic on a grid without a window: the angles of one order,
// the two forms, the inputs that follow the document, the buttons, the sweep and its
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editors/angles/AnglesCalc.h"
#include "kit/archive/Archive.h"
#include "kit/grid/CellRange.h"
#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridSerial.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "runs/GridParam.h"
#include "shell/NimbrelV50Doc.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Superstrate n = 1 (constant entry 0), substrate n = 1.5 (entry 1) or 1.5 + 0.01i
// (entry 2); the document's wavelength 0.5 and period 1.
struct Fixture {
  CMaterials saved = g_materials;
  CNimbrelV50Doc doc;
  kit::GridModel grid{true};
  CAnglesCalc calc{grid, doc};
  kit::RecordingServices rec;
  Fixture() {
    g_materials.m_arConstant = {{"Air", 1.0, 0.0}, {"Glass", 1.5, 0.0}, {"Lossy", 1.5, 0.01}};
    doc.OnNewDocument();
    doc.m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    doc.m_propSubstrate = {MODEL_CONSTANT, 1, 0};
    doc.m_dWavelength = 0.5;
    doc.m_dPeriod = 1.0;
    doc.m_dPeriodY = 1.0;
    doc.m_dTheta = 0.0;
    doc.m_dPhi = 0.0;
    calc.Layout2D();
  }
  ~Fixture() { g_materials = saved; }
  void Range(const char* start, const char* inc, const char* stop) {
    grid.SetCellText(5, 4, start);
    grid.SetCellText(5, 5, inc);
    grid.SetCellText(5, 6, stop);
  }
  // The result rows: the texts of column col from row 12 while column 1 holds one.
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    for (int r = 12; r <= grid.RowCount() && grid.HasCellText(r, 1); ++r) out.push_back(grid.GetCellText(r, col));
    return out;
  }
};

std::string G(double v) { return kit::Format("%3.5g", v); }
// The refraction angle of a wave leaving at deg degrees in n1 into n2, as "%3.5g".
std::string Snell(double deg, double n1, double n2) {
  return G(std::asin(n1 * std::sin(deg * kPi / 180.0) / n2) * 180.0 / kPi);
}

// ---- one step's angles, through a run of one step ------------------------------------------

struct AngleCase {
  const char* name;
  bool b3D;
  std::map<std::pair<int, int>, std::string> cells;  // value cells of the form
  int orderSign, method, substrateEntry;
  std::map<int, std::string> expected;  // result row 12: column -> text
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class Angles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Angles, ResultRow) {
  const AngleCase& c = GetParam();
  Fixture f;
  if (c.b3D) f.calc.OnButton(9, 6);  // "3D"
  ASSERT_EQ(f.calc.m_b3DLayout, c.b3D ? 1 : 0);
  for (const auto& [cell, text] : c.cells) f.grid.SetCellText(cell.first, cell.second, text);
  f.doc.m_nOrderSign = c.orderSign;
  f.doc.m_nMethod = c.method;
  f.doc.m_propSubstrate = {MODEL_CONSTANT, c.substrateEntry, 0};
  f.Range("0", "1", "0");
  f.calc.OnStartRun();
  EXPECT_TRUE(f.rec.messages.empty());
  ASSERT_EQ(f.Column(1).size(), 1u);
  for (const auto& [col, text] : c.expected) EXPECT_EQ(f.grid.GetCellText(12, col), text) << "column " << col;
}

const std::string k19 = Snell(30, 1.0, 1.5);  // 19.471
const std::string k41 = Snell(90, 1.0, 1.5);  // the substrate angle of a grazing order
const std::string k28 = G(std::atan(std::sqrt(2.0 / 7.0)) * 180.0 / kPi);
// Order 1 at normal incidence into n = 1.5 + 0.01i: kx = -0.5, kz = sqrt(n^2 - kx^2).
const std::string kLossy =
    G(std::atan((0.5 / std::sqrt(std::complex<double>(1.5, 0.01) * std::complex<double>(1.5, 0.01) - 0.25)).real()) *
      180.0 / kPi);

INSTANTIATE_TEST_SUITE_P(
    AnglesCalc, Angles,
    ::testing::Values(
        AngleCase{"Reference", false, {{{2, 2}, "1"}}, 1, 0, 1,
                  {{1, "1"}, {2, "  0"}, {3, "  0"}, {4, "0.5"}, {5, "  1"}, {7, " 30"}, {8, k19}, {9, "  0"}}},
        AngleCase{"OrderMinus1", false, {{{2, 2}, "-1"}}, 1, 0, 1, {{1, "-1"}, {7, "-30"}, {8, "-" + k19}, {9, "  0"}}},
        AngleCase{"RungeKutta", false, {{{2, 2}, "1"}}, 1, 1, 1, {{7, "-30"}, {8, "-" + k19}}},
        AngleCase{"BulirschStoer", false, {{{2, 2}, "1"}}, 1, 2, 1, {{7, "-30"}, {8, "-" + k19}}},
        AngleCase{"MinusIConvention", false, {{{2, 2}, "1"}}, -1, 0, 1, {{7, "-30"}, {8, "-" + k19}}},
        AngleCase{"MinusIWithRungeKutta", false, {{{2, 2}, "1"}}, -1, 1, 1, {{7, " 30"}, {8, k19}}},
        // Order 3: evanescent above (90, shown negated), grazing in the substrate.
        AngleCase{"Evanescent", false, {{{2, 2}, "3"}}, 1, 0, 1, {{7, "-90"}, {8, "-90"}}},
        // Order 4 does not propagate on either side: 90 in both angles, the superstrate's
        // shown negated; dePhi follows kx and ky as for any order (0 in the 1-D form).
        AngleCase{"EvanescentBothSides", false, {{{2, 2}, "4"}}, 1, 0, 1, {{7, "-90"}, {8, " 90"}, {9, "  0"}}},
        AngleCase{"EvanescentBothSidesNegative", false, {{{2, 2}, "-4"}}, 1, 0, 1,
                  {{7, "-90"}, {8, " 90"}, {9, "  0"}}},
        AngleCase{"CrossedEvanescent", true, {{{2, 2}, "4"}, {{3, 2}, "4"}}, 1, 0, 1,
                  {{9, "-90"}, {10, " 90"}, {11, "-45"}}},
        // Order 2: grazing above (kx < 0 gives -90, shown negated).
        AngleCase{"Grazing", false, {{{2, 2}, "2"}}, 1, 0, 1, {{7, " 90"}, {8, k41}}},
        AngleCase{"OrderTruncated", false, {{{2, 2}, "2.7"}}, 1, 0, 1, {{1, "2"}, {7, " 90"}}},
        AngleCase{"NegativeOrderTruncated", false, {{{2, 2}, "-1.5"}}, 1, 0, 1, {{1, "-1"}, {7, "-30"}}},
        // Theta 120 is computed as 90: order 0 then grazes.
        AngleCase{"ThetaLimited", false, {{{3, 2}, "120"}}, 1, 0, 1, {{2, " 90"}, {7, " 90"}, {8, k41}}},
        AngleCase{"AbsorbingSubstrate", false, {{{2, 2}, "1"}}, 1, 0, 2, {{7, " 30"}, {8, kLossy}}},
        AngleCase{"CrossedOrders", true, {{{2, 2}, "1"}, {{3, 2}, "1"}}, 1, 0, 1,
                  {{1, "1"}, {2, "1"}, {5, "0.5"}, {6, "  1"}, {7, "  1"}, {9, " 45"}, {10, k28}, {11, "-45"}}},
        // kx = 0: no sign change of w, and no dePhi.
        AngleCase{"CrossedYOrderOnly", true, {{{2, 2}, "0"}, {{3, 2}, "1"}}, 1, 0, 1,
                  {{9, "-30"}, {10, "-" + k19}, {11, "  0"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every propagating order of a lossless pair of media obeys the grating equation on
// both sides: n1 sin(out) = n1 sin(in) + m lambda / period = n2 sin(out3) (deTheta is
// measured the other way round: the grid shows it negated).
TEST(OrderAngles, GratingEquationOnBothSides) {
  for (double theta : {-40.0, -10.0, 0.0, 25.0, 60.0}) {
    for (int m = -3; m <= 3; ++m) {
      AnglesStep s;
      s.nOrder = m;
      s.dTheta = theta;
      s.dWavelength = 0.6;
      s.dPeriod = 1.3;
      s.dSuperstrateN = 1.2;
      s.dSubstrateN = 1.7;
      ComputeOrderAngles(s, AnglesDocValues{}, false);
      const double sinOut = std::sin(theta * kPi / 180.0) + m * 0.6 / 1.3 / 1.2;
      if (std::fabs(sinOut) >= 1.0) {
        EXPECT_EQ(std::fabs(s.dDeTheta), 90.0) << theta << " " << m;
        continue;
      }
      EXPECT_NEAR(-std::sin(s.dDeTheta * kPi / 180.0), sinOut, 1e-13) << theta << " " << m;
      EXPECT_NEAR(-1.2 * std::sin(s.dDeTheta * kPi / 180.0), 1.7 * std::sin(s.dDeTheta3 * kPi / 180.0), 1e-13);
    }
  }
}

TEST(OrderAngles, MissingInputsComeFromTheDocument) {
  AnglesDocValues doc;
  doc.dWavelength = 0.5;
  doc.dPeriod = 2.0;
  doc.dPeriodY = 3.0;
  AnglesStep s;
  s.dWavelength = 1e-8;
  s.dPeriod = -1.0;
  s.dPeriodY = 0.0;
  EXPECT_EQ(ComputeOrderAngles(s, doc, false), unsigned(kFilledWavelength | kFilledPeriod));
  EXPECT_EQ(s.dWavelength, 0.5);
  EXPECT_EQ(s.dPeriod, 2.0);
  EXPECT_EQ(s.dPeriodY, 0.0);  // not an input of the 1-D form
  EXPECT_EQ(ComputeOrderAngles(s, doc, true), unsigned(kFilledPeriodY));
  EXPECT_EQ(s.dPeriodY, 3.0);
}

// ---- the forms --------------------------------------------------------------------------------

TEST(AnglesForms, TheTwoForms) {
  Fixture f;
  f.doc.m_dWavelength = 0.6328;
  f.doc.m_dPeriodY = 2.5;
  for (bool crossed : {false, true}) {
    if (crossed)
      f.calc.Layout3D();
    else
      f.calc.Layout2D();
    kit::GridModel& g = f.grid;
    EXPECT_EQ(g.RowCount(), 40);
    EXPECT_EQ(g.ColCount(), crossed ? 20 : 30);
    EXPECT_EQ(g.GetCellText(1, 1), "Diffraction Order Angle Calculation\n");
    EXPECT_EQ(g.EffectiveStyle(1, 1).FontFace(), "Times New Roman");
    ASSERT_TRUE(g.CoveringAt(1, 8));
    EXPECT_EQ(*g.CoveringAt(1, 8), kit::CellRange::Cells(1, 1, 1, 8));
    EXPECT_EQ(*g.CoveringAt(3, 6), kit::CellRange::Cells(3, 4, 3, 6));
    EXPECT_EQ(g.ColWidth(11), crossed ? 80 : 81);
    EXPECT_EQ(g.RowHeight(1), crossed ? 2 * f.calc.m_nDefaultRowHeight : 25);
    EXPECT_EQ(g.EffectiveStyle(2, 1).Interior(), kit::Rgb(150, 200, 150));
    EXPECT_EQ(g.EffectiveStyle(4, 5).Interior(), kit::Rgb(200, 250, 200));
    EXPECT_EQ(g.EffectiveStyle(2, 1).Control(), kit::CellControl::Static);
    EXPECT_EQ(g.GetCellText(5, 4) + g.GetCellText(5, 5) + g.GetCellText(5, 6), "-90.10.90.");
    const std::map<std::pair<int, int>, std::string> buttons = {
        {{7, 4}, "Update"}, {{7, 5}, "Decrement"}, {{7, 6}, "Increment"}, {{9, 4}, "RUN"},
        {{9, 6}, crossed ? "Normal" : "3D"}};
    for (const auto& [cell, caption] : buttons) {
      EXPECT_EQ(g.EffectiveStyle(cell.first, cell.second).Control(), kit::CellControl::PushButton);
      EXPECT_EQ(g.EffectiveStyle(cell.first, cell.second).Caption(), caption);
    }
    const int wl = crossed ? 6 : 5;
    EXPECT_EQ(g.GetCellText(wl, 1), "Wavelength:");
    EXPECT_EQ(g.GetCellText(wl, 2), "0.632800");
    EXPECT_EQ(g.GetCellText(2, 1), crossed ? "orderX:" : "order:");
    EXPECT_EQ(g.GetCellText(11, crossed ? 9 : 7), "deTheta:");
    EXPECT_EQ(g.GetCellText(11, crossed ? 11 : 9), "dePhi:");
    if (crossed) {
      EXPECT_EQ(g.GetCellText(8, 2), "2.500000");
    }
    EXPECT_EQ(CAnglesCalc::HoldsCrossedForm(g), crossed);
  }
}

TEST(AnglesForms, LayoutsReplaceEveryCellAndRecogniseTheForm) {
  Fixture f;
  f.grid.SetRowCount(200);
  f.grid.SetCellText(150, 3, "old");
  f.grid.SetCellText(10, 12, "old");
  f.calc.OnButton(9, 6);  // "3D"
  EXPECT_EQ(f.calc.m_b3DLayout, 1);
  EXPECT_EQ(f.grid.RowCount(), 40);
  EXPECT_FALSE(f.grid.HasCellText(10, 12));
  f.calc.m_b3DLayout = 0;
  f.calc.RecogniseLayout();
  EXPECT_EQ(f.calc.m_b3DLayout, 1);
  f.calc.OnButton(9, 6);  // "Normal"
  EXPECT_EQ(f.calc.m_b3DLayout, 0);
  EXPECT_EQ(f.grid.GetCellText(9, 6), "3D");
  f.calc.m_b3DLayout = 1;
  f.calc.RecogniseLayout();
  EXPECT_EQ(f.calc.m_b3DLayout, 0);
}

// ---- following the document --------------------------------------------------------------------

std::vector<std::uint8_t> SaveFile(CNimbrelV50Doc& doc) {
  kit::ArchiveWriter w;
  kit::Archive ar(w);
  doc.Serialize(ar);
  return w.TakeBytes();
}

void OpenFile(CNimbrelV50Doc& doc, const std::vector<std::uint8_t>& bytes) {
  kit::ArchiveReader r(bytes);
  kit::Archive ar(r);
  doc.Serialize(ar);
}

// The grid objects of the document's file are grids while this lives.
struct GridObjectsInstalled {
  GridObjectsInstalled() { InstallGridParamFactory(); }
  ~GridObjectsInstalled() { SetGridParamFactory(nullptr); }
};

// The form on the document's own grid object, as the tab keeps it.
struct DocumentForm {
  explicit DocumentForm(CNimbrelV50Doc& doc) : grid(AdoptGridParam(doc.m_pAnglesParam, created)), calc(grid, doc) {}
  bool created = false;
  kit::GridModel& grid;
  CAnglesCalc calc;
};

class FollowAcrossSave : public ::testing::TestWithParam<bool> {};  // the crossed form?

// The document's period changes while the form is not looked at, the document is saved
// and reopened: the period input still shows the document's value and follows later
// changes, as the wavelength does; the theta the user typed stays.
TEST_P(FollowAcrossSave, InputsThatShowTheDocumentKeepFollowingIt) {
  const bool crossed = GetParam();
  const int theta = crossed ? 4 : 3, wavelength = theta + 2, period = theta + 3;
  GridObjectsInstalled installed;
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  std::vector<std::uint8_t> file;
  {
    DocumentForm form(doc);
    ASSERT_TRUE(form.created);
    form.calc.Layout2D();
    if (crossed) form.calc.OnButton(9, 6);  // "3D"
    form.grid.SetCellText(theta, 2, "5");
    doc.m_dPeriod = 0.8;
    doc.m_dPeriodY = 1.5;
    file = SaveFile(doc);
    EXPECT_EQ(form.grid.GetCellText(period, 2), "0.800000");
  }
  SaveFile(doc);  // the form has gone: it no longer listens

  CNimbrelV50Doc reopened;
  OpenFile(reopened, file);
  DocumentForm form(reopened);
  ASSERT_FALSE(form.created);
  form.calc.RecogniseLayout();
  ASSERT_EQ(form.calc.m_b3DLayout, crossed ? 1 : 0);
  EXPECT_EQ(form.grid.GetCellText(period, 2), "0.800000");
  if (crossed) {
    EXPECT_EQ(form.grid.GetCellText(period + 1, 2), "1.500000");
  }
  reopened.m_dPeriod = 0.9;
  reopened.m_dPeriodY = 2.5;
  reopened.m_dWavelength = 0.7;
  reopened.m_dTheta = 12;
  form.calc.FollowDocument();
  EXPECT_EQ(form.grid.GetCellText(period, 2), "0.900000");
  if (crossed) {
    EXPECT_EQ(form.grid.GetCellText(period + 1, 2), "2.500000");
  }
  EXPECT_EQ(form.grid.GetCellText(wavelength, 2), "0.700000");
  EXPECT_EQ(form.grid.GetCellText(theta, 2), "5");
}

INSTANTIATE_TEST_SUITE_P(AnglesFollow, FollowAcrossSave, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Crossed" : "Flat"; });

// ---- buttons ----------------------------------------------------------------------------------

TEST(AnglesButtons, IncrementDecrementUpdateAndRun) {
  Fixture f;
  f.grid.SetCellText(3, 2, "=D5*2");  // theta follows the Current cell
  f.Range("0.1", "0.2", "1");
  EXPECT_FALSE(f.calc.OnButton(7, 6));  // "Increment"
  EXPECT_EQ(f.grid.GetCellText(5, 4), "0.3");
  EXPECT_EQ(f.grid.GetCellValue(3, 2), 0.6);
  f.calc.OnButton(7, 5);  // "Decrement"
  f.calc.OnButton(7, 5);
  EXPECT_EQ(f.grid.GetCellText(5, 4), "-0.1");
  f.grid.SetCellText(5, 4, "5");  // a program write: no recalculation of its own
  EXPECT_NE(f.grid.GetCellValue(3, 2), 10.0);
  f.calc.OnButton(7, 4);  // "Update"
  EXPECT_EQ(f.grid.GetCellValue(3, 2), 10.0);
  EXPECT_TRUE(f.calc.OnButton(9, 4));    // "RUN": the caller runs it
  EXPECT_FALSE(f.grid.HasCellText(12, 1));
  EXPECT_FALSE(f.calc.OnButton(4, 5));   // the "Increment" label is no button
  EXPECT_EQ(f.grid.GetCellText(5, 4), "5");
}

// ---- rows and columns the user inserted or removed ----------------------------------------------

// The form's readers read its cells by position: after an edit that moved the cells under
// them, RUN, "Increment" and "Decrement" refuse and change nothing, and the inputs that
// follow the document stay as they are; an edit that leaves the form in place changes
// nothing of the run.
struct FormEdit {
  const char* name;
  bool crossed;
  void (*edit)(kit::GridModel&);
  unsigned nPayloadVersion;  // 1: the form stands in place; 2: lines moved; 3: cells dragged
  int nUndo = 0;  // the edit's undo steps, when the test takes them back
};
void PrintTo(const FormEdit& c, std::ostream* os) { *os << c.name; }

std::optional<kit::CellPos> FindButton(const kit::GridModel& grid, const std::string& caption) {
  for (int r = 1; r <= grid.RowCount(); ++r)
    for (int c = 1; c <= grid.ColCount(); ++c) {
      const kit::CellStyle style = grid.GetCellStyle(r, c);
      if (style.Control() == kit::CellControl::PushButton && style.Caption() == caption) return kit::CellPos{r, c};
    }
  return std::nullopt;
}

class FormEdits : public ::testing::TestWithParam<FormEdit> {};

TEST_P(FormEdits, ReadersRefuseAFormThatMoved) {
  const FormEdit& e = GetParam();
  Fixture f;
  if (e.crossed) f.calc.OnButton(9, 6);  // "3D"
  const int theta = e.crossed ? 4 : 3;
  f.grid.SetCellText(2, 2, "1");
  f.grid.SetCellText(theta + 1, 2, "=D5");  // phi follows the Current cell
  f.Range("0", "1", "2");
  e.edit(f.grid);
  // The payload keeps the places only where the readers' cells moved, in the version
  // older builds read where no cell holds content a drag moved.
  EXPECT_EQ(kit::GridPayloadVersionOf(f.grid), e.nPayloadVersion);
  const int rows = f.grid.RowCount();
  auto cells = [&] {
    std::vector<std::string> out;
    for (int r = 1; r <= f.grid.RowCount(); ++r)
      for (int c = 1; c <= f.grid.ColCount(); ++c) out.push_back(f.grid.GetCellInput(r, c));
    return out;
  };
  const std::vector<std::string> before = cells();

  f.doc.m_dTheta = 7;  // theta still shows the document's value and follows it
  f.calc.FollowDocument();
  const std::optional<kit::CellPos> increment = FindButton(f.grid, "Increment");
  ASSERT_TRUE(increment);
  f.calc.OnButton(increment->row, increment->col);
  f.calc.OnStartRun();
  if (e.nPayloadVersion != 1) {
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(f.grid.RowCount(), rows);
    ASSERT_EQ(f.rec.messages.size(), 2u);  // "Increment", then RUN
    for (const auto& m : f.rec.messages) {
      EXPECT_EQ(m.text, angles::kFormMoved);
      EXPECT_EQ(m.caption, "RUN Error");
    }
    // The refusals kept the history: Undo of the edit puts the form back in place.
    for (int i = 0; i < e.nUndo; ++i) ASSERT_TRUE(f.grid.Undo()) << "step " << i;
    if (e.nUndo > 0) {
      EXPECT_TRUE(CAnglesCalc::FormInPlace(f.grid, e.crossed));
    }
    return;
  }
  EXPECT_TRUE(f.rec.messages.empty()) << f.rec.LastText();
  EXPECT_EQ(f.grid.GetCellText(theta, 2), "7.000000");
  EXPECT_EQ(f.grid.GetCellInput(5, 4), "1");  // incremented once, shown again after the run
  // Phi 1 and 2, order 1 at theta 7: the rows of the unedited form.
  EXPECT_EQ(f.Column(e.crossed ? 4 : 3), (std::vector<std::string>{"  1", "  2"}));
  const double kx = std::sin(-7 * kPi / 180) * std::cos(kPi / 180) - 0.5;
  const double ky = std::sin(-7 * kPi / 180) * std::sin(kPi / 180);
  EXPECT_EQ(f.grid.GetCellText(12, e.crossed ? 9 : 7), G(std::asin(std::hypot(kx, ky)) * 180 / kPi));
}

INSTANTIATE_TEST_SUITE_P(
    AnglesCalc, FormEdits,
    ::testing::Values(
        FormEdit{"RowInsertedAboveTheForm", false, [](kit::GridModel& g) { g.InsertRows(2, 1); }, 2u},
        FormEdit{"RowInsertedAmongTheInputs", false, [](kit::GridModel& g) { g.InsertRows(4, 1); }, 2u},
        FormEdit{"RowInsertedUnderTheFreeParameterHeads", false, [](kit::GridModel& g) { g.InsertRows(5, 1); },
                 2u},
        FormEdit{"RowInsertedAboveTheResultHeads", false, [](kit::GridModel& g) { g.InsertRows(10, 2); }, 2u},
        FormEdit{"RowRemovedAboveTheForm", false, [](kit::GridModel& g) { g.RemoveRows(1, 1); }, 2u},
        FormEdit{"RowInsertedBelowTheForm", false, [](kit::GridModel& g) { g.InsertRows(12, 3); }, 1u},
        FormEdit{"ColumnInsertedBeforeTheForm", false, [](kit::GridModel& g) { g.InsertCols(1, 1); }, 2u},
        FormEdit{"ColumnInsertedBeforeTheValues", false, [](kit::GridModel& g) { g.InsertCols(2, 1); }, 2u},
        FormEdit{"ColumnInsertedAmongTheAngles", false, [](kit::GridModel& g) { g.InsertCols(8, 1); }, 2u},
        FormEdit{"ColumnRemovedAfterTheForm", false, [](kit::GridModel& g) { g.RemoveCols(12, 12); }, 1u},
        FormEdit{"CrossedRowInsertedAmongThePeriods", true, [](kit::GridModel& g) { g.InsertRows(8, 1); }, 2u},
        FormEdit{"CrossedColumnInsertedBeforeTheAngles", true, [](kit::GridModel& g) { g.InsertCols(8, 1); },
                 2u},
        FormEdit{"CrossedRowInsertedBelowTheForm", true, [](kit::GridModel& g) { g.InsertRows(12, 1); }, 1u},
        // Blocks of cells dragged onto the inputs or away from them: every label stays.
        FormEdit{"BlockDroppedOntoAnInput", false,
                 [](kit::GridModel& g) {
                   g.SetCellText(20, 8, "9");
                   ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(20, 8), 3, 2, false));
                 },
                 3u, 2},
        FormEdit{"CurrentDroppedAway", false,
                 [](kit::GridModel& g) { ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(5, 4), 20, 8, false)); },
                 3u, 1},
        FormEdit{"CrossedPeriodDroppedAway", true,
                 [](kit::GridModel& g) { ASSERT_TRUE(kit::DropCells(g, kit::CellRange::Cell(7, 2), 20, 8, false)); },
                 3u, 1},
        FormEdit{"ColumnInsertedBeforeTheValuesUndone", false, [](kit::GridModel& g) { g.InsertCols(2, 1); }, 2u,
                 1},
        // A form of inputs read from a text file, without the heads.
        FormEdit{"HeadsMissing", false,
                 [](kit::GridModel& g) {
                   for (int c = 1; c <= 9; ++c) g.SetCellText(11, c, "");
                   for (int c = 4; c <= 6; ++c) g.SetCellText(4, c, "");
                   g.SetCellText(3, 4, "");
                 },
                 1u},
        FormEdit{"HeadsMissingWhereTheyAreRead", false,
                 [](kit::GridModel& g) {
                   g.InsertRows(10, 2);
                   for (int c = 4; c <= 6; ++c) g.SetCellText(4, c, "");
                   g.SetCellText(3, 4, "");
                 },
                 2u}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the sweep ----------------------------------------------------------------------------------

struct SweepCase {
  const char* name;
  const char* start;
  const char* inc;
  const char* stop;
  std::vector<std::string> phi;    // the phi column (phi = Current)
  int rows;                        // the grid's row count after the run; 40 when unchanged
  const char* message;             // under "RUN Error", or ""
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, Steps) {
  const SweepCase& c = GetParam();
  Fixture f;
  f.grid.SetCellText(2, 2, "1");
  f.grid.SetCellText(4, 2, "=D5");
  f.Range(c.start, c.inc, c.stop);
  f.calc.OnStartRun();
  if (*c.message) {
    ASSERT_EQ(f.rec.messages.size(), 1u);
    EXPECT_EQ(f.rec.LastText(), c.message);
    EXPECT_EQ(f.rec.LastCaption(), "RUN Error");
  } else {
    EXPECT_TRUE(f.rec.messages.empty()) << f.rec.LastText();
  }
  EXPECT_EQ(f.Column(3), c.phi);
  EXPECT_EQ(f.grid.RowCount(), c.rows);
  EXPECT_EQ(f.grid.GetCellInput(5, 4), c.start);  // the start as it was written
}

std::vector<std::string> Thetas(int from, int step, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(G(from + step * i));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    AnglesCalc, Sweep,
    ::testing::Values(
        SweepCase{"Up", "0", "0.3", "1", {"  0", "0.3", "0.6", "0.9"}, 18, ""},
        SweepCase{"Down", "90", "-10", "-90", Thetas(90, -10, 19), 33, ""},
        SweepCase{"StartIsStop", "20", "5", "20", {" 20"}, 15, ""},
        SweepCase{"StartIsStopNoIncrement", "20", "0", "20", {}, 40, ""},
        SweepCase{"HundredSteps", "0", "1", "99", Thetas(0, 1, 100), 114, ""},
        SweepCase{"NoIncrementUp", "0", "0", "10", {}, 40, "Parameter Start<Stop with Inc<=0"},
        SweepCase{"WrongWayUp", "0", "-1", "10", {}, 40, "Parameter Start<Stop with Inc<=0"},
        SweepCase{"WrongWayDown", "10", "1", "0", {}, 40, "Parameter Start>Stop with Inc>=0"},
        SweepCase{"TooManyRows", "0", "1", "2000000", {}, 40,
                  "Parameter range needs more rows than the grid's 1048576"},
        SweepCase{"TinyIncrement", "0", "1e-300", "1", {}, 40,
                  "Parameter range needs more rows than the grid's 1048576"},
        SweepCase{"IncrementLostAtStart", "1e20", "1", "1e20", {}, 40,
                  "Parameter Inc too small to change Start or Stop"},
        SweepCase{"RangeOverflows", "-1e308", "1e308", "1.7e308", {}, 40,
                  "Parameter range needs more rows than the grid's 1048576"},
        SweepCase{"FormulaStart", "=10-10", "5", "10", {"  0", "  5", " 10"}, 17, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnglesSweep, EarlierResultRowsGo) {
  Fixture f;
  f.Range("0", "1", "29");
  f.calc.OnStartRun();
  EXPECT_EQ(f.Column(1).size(), 30u);
  f.Range("0", "1", "2");
  f.calc.OnStartRun();
  EXPECT_EQ(f.Column(1).size(), 3u);
  EXPECT_EQ(f.grid.RowCount(), 17);
}

TEST(AnglesSweep, FormulasBesideTheFirstResultRowFollowTheSteps) {
  Fixture f;
  f.grid.SetCellText(12, 15, "=D5*2");  // row 12 keeps the cells right of the results
  f.grid.SetCellText(4, 2, "=O12");
  f.Range("1", "1", "3");
  f.calc.OnStartRun();
  EXPECT_EQ(f.Column(3), (std::vector<std::string>{"  2", "  4", "  6"}));
  EXPECT_EQ(f.grid.GetCellInput(12, 15), "=D5*2");
  EXPECT_EQ(f.grid.GetCellValue(4, 2), 2.0);  // recalculated with the start again
}

TEST(AnglesSweep, EmptyInputsAreFilledFromTheDocument) {
  for (bool crossed : {false, true}) {
    Fixture f;
    if (crossed) f.calc.OnButton(9, 6);
    const int wl = crossed ? 6 : 5;
    f.grid.SetCellText(2, 2, "1");
    f.grid.SetCellText(wl, 2, "");
    f.grid.SetCellText(wl + 1, 2, "0");
    f.doc.m_dWavelength = 0.25;  // the media are constant; the fill is the document's
    f.doc.m_dPeriod = 0.5;
    f.Range("0", "1", "0");
    f.calc.OnStartRun();
    EXPECT_EQ(f.grid.GetCellText(wl, 2), "0.250000");
    EXPECT_EQ(f.grid.GetCellText(wl + 1, 2), "0.500000");
    EXPECT_EQ(f.grid.GetCellText(wl - 1, 2), "0.000000");  // phi keeps its value
    EXPECT_EQ(f.grid.GetCellText(12, crossed ? 5 : 4), "0.25");
    EXPECT_EQ(f.grid.GetCellText(12, crossed ? 9 : 7), " 30");  // 0.25 / 0.5 as 0.5 / 1
  }
}

// A formula input follows the free parameter: at a point where it is not above 1e-8 the
// point gets no angles (its row shows the inputs), the formula stays, and the other
// points use the formula's values, not the document's.
struct FormulaInputCase {
  const char* name;
  bool crossed;
  int row;                            // the input's row in column 2
  const char* formula;
  const char* start, *inc, *stop;
  int orderX, orderY;
  std::vector<std::string> inputs;    // the input's result column
  std::vector<std::string> deTheta;   // "" where the point is skipped
};

void PrintTo(const FormulaInputCase& c, std::ostream* os) { *os << c.name; }

class FormulaInput : public ::testing::TestWithParam<FormulaInputCase> {};

std::string Asin(double s) { return G(std::asin(s) * 180 / kPi); }

TEST_P(FormulaInput, KeepsItsFormulaAndSkipsPointsWhereItIsNotPositive) {
  const FormulaInputCase& c = GetParam();
  Fixture f;
  if (c.crossed) f.calc.OnButton(9, 6);
  f.grid.SetCellText(2, 2, std::to_string(c.orderX));
  if (c.crossed) f.grid.SetCellText(3, 2, std::to_string(c.orderY));
  f.grid.SetCellText(c.row, 2, c.formula);
  f.Range(c.start, c.inc, c.stop);
  f.calc.OnStartRun();
  EXPECT_TRUE(f.rec.messages.empty()) << f.rec.LastText();
  EXPECT_EQ(f.grid.GetCellInput(c.row, 2), c.formula);
  const int inputCol = c.row - 1;  // the result columns follow the rows of the inputs
  EXPECT_EQ(f.Column(inputCol), c.inputs);
  const int deThetaCol = c.crossed ? 9 : 7;
  EXPECT_EQ(f.Column(deThetaCol), c.deTheta);
  // A skipped point shows no angle on either side, nor an azimuth.
  for (std::size_t i = 0; i < c.deTheta.size(); ++i)
    if (c.deTheta[i].empty()) {
      EXPECT_EQ(f.grid.GetCellText(12 + int(i), deThetaCol + 1), "");
      EXPECT_EQ(f.grid.GetCellText(12 + int(i), deThetaCol + 2), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    AnglesSweep, FormulaInput,
    ::testing::Values(
        FormulaInputCase{"Wavelength", false, 5, "=D5/10", "0", "2", "4", 1, 0,
                         {"  0", "0.2", "0.4"}, {"", Asin(0.2), Asin(0.4)}},
        FormulaInputCase{"Period", false, 6, "=D5", "-1", "1", "2", 1, 0,
                         {" -1", "  0", "  1", "  2"}, {"", "", " 30", Asin(0.25)}},
        FormulaInputCase{"CrossedWavelength", true, 6, "=D5/10", "0", "2", "4", 1, 0,
                         {"  0", "0.2", "0.4"}, {"", Asin(0.2), Asin(0.4)}},
        FormulaInputCase{"CrossedPeriodX", true, 7, "=D5-1", "1", "1", "2", 1, 0,
                         {"  0", "  1"}, {"", " 30"}},
        FormulaInputCase{"CrossedPeriodY", true, 8, "=D5", "0", "1", "1", 0, 1,
                         {"  0", "  1"}, {"", "-30"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnglesSweep, MediaAtTheDocumentsWavelength) {
  Fixture f;
  CTable t;
  t.m_strName = "Dispersive";
  t.AddRow(0.4, 1.5, 0.0);
  t.AddRow(0.6, 2.0, 0.0);
  g_materials.m_arTable = {t};
  f.doc.m_propSubstrate = {MODEL_TABLE, 0, 0};
  f.doc.m_dWavelength = 0.4;  // n = 1.5 there, whatever the steps' wavelength
  f.grid.SetCellText(2, 2, "1");
  f.grid.SetCellText(5, 2, "=D5");
  f.Range("0.5", "0.1", "0.6");
  f.calc.OnStartRun();
  EXPECT_EQ(f.grid.GetCellText(12, 8), k19);
  EXPECT_EQ(f.grid.GetCellText(13, 8), Snell(std::asin(0.6) * 180 / kPi, 1.0, 1.5));
}

// ---- clearing -----------------------------------------------------------------------------------

TEST(AnglesClearing, GridAndSelection) {
  Fixture f;
  f.grid.SetCellText(3, 2, "=D5");
  f.Range("0", "1", "59");
  f.calc.OnStartRun();
  ASSERT_EQ(f.grid.RowCount(), 74);
  kit::GridViewState view(f.grid);
  view.SetSelection({kit::CellRange::Rows(12, 13)});
  EXPECT_EQ(f.calc.ClearSelectedRows(view), 2);
  EXPECT_EQ(f.grid.RowCount(), 72);  // the results after the selection stay
  EXPECT_EQ(f.grid.GetCellText(12, 2), "  2");
  view.SetSelection({kit::CellRange::Rows(2, 71)});
  EXPECT_EQ(f.calc.ClearSelectedRows(view), 70);
  EXPECT_EQ(f.grid.RowCount(), 40);
  view.SetSelection({kit::CellRange::Rows(2, 3), kit::CellRange::Rows(5, 6)});
  EXPECT_EQ(f.calc.ClearSelectedRows(view), 0);
  f.calc.ClearGridRows();
  EXPECT_EQ(f.grid.RowCount(), 40);
  EXPECT_EQ(f.grid.GetCellText(1, 1), "Diffraction Order Angle Calculation\n");
  EXPECT_FALSE(f.grid.HasCellText(2, 1));
}

}  // namespace
