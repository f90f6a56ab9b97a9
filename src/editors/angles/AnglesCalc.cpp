#include "editors/angles/AnglesCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/grid/CellRange.h"
#include "kit/grid/GridCommands.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/Complex.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
// An input this small counts as missing.
constexpr double kMissing = 1e-8;

// The angle of w = kt / kz (negated for kx < 0): 90 when the order does not propagate
// (|Im w| > |Re w|); +-90 by the sign of kx at grazing (kz = 0).
double SideAngle(double kx, double kt, const complex& kz) {
  if (kz.re == 0.0 && kz.im == 0.0) return kx >= 0.0 ? 90.0 : -90.0;
  complex w = Cdiv(complex{kt, 0.0}, kz);
  if (kx < 0.0) w = complex{-w.re, -w.im};
  if (std::fabs(w.im) <= std::fabs(w.re)) return std::atan(w.re) * 180.0 / kPi;
  return 90.0;
}

// A number of a result row; a negative zero shows as "0".
std::string ResultText(double v) { return kit::FormatNumber("%3.5g", v + 0.0); }

}  // namespace

AnglesDocValues AnglesDocValuesOf(const CNimbrelV50Doc& doc) {
  AnglesDocValues v;
  v.dWavelength = doc.m_dWavelength;
  v.dPeriod = doc.m_dPeriod;
  v.dPeriodY = doc.m_dPeriodY;
  v.nOrderSign = doc.m_nOrderSign;
  v.nMethod = doc.m_nMethod;
  return v;
}

unsigned ComputeOrderAngles(AnglesStep& step, const AnglesDocValues& doc, bool b3D) {
  unsigned filled = 0;
  if (step.dWavelength <= kMissing) {
    step.dWavelength = doc.dWavelength;
    filled |= kFilledWavelength;
  }
  if (step.dPeriod <= kMissing) {
    step.dPeriod = doc.dPeriod;
    filled |= kFilledPeriod;
  }
  if (b3D && step.dPeriodY <= kMissing) {
    step.dPeriodY = doc.dPeriodY;
    filled |= kFilledPeriodY;
  }

  int sign = doc.nOrderSign;
  if (doc.nMethod != 0) sign = -sign;
  const double qx = -double(sign) * step.nOrder;
  const double qy = b3D ? -double(sign) * step.nOrderY : 0.0;

  step.dTheta = std::clamp(step.dTheta, -90.0, 90.0);
  const double t = -step.dTheta * kDegToRad;
  const double p = step.dPhi * kPi / 180.0;

  const double nsup = step.dSuperstrateN;
  const double lambda = step.dWavelength;
  const double ly = b3D ? step.dPeriodY : 1.0;
  const double kx = nsup * std::sin(t) * std::cos(p) + qx * lambda / step.dPeriod;
  const double ky = nsup * std::sin(t) * std::sin(p) + qy * lambda / ly;

  const double e = nsup * nsup - kx * kx - ky * ky;
  const complex kz1 = e > 0.0 ? complex{std::sqrt(e), 0.0} : complex{0.0, -std::sqrt(-e)};

  const double nsub = step.dSubstrateN, ksub = step.dSubstrateK;
  const double pr = nsub * nsub - ksub * ksub - kx * kx - ky * ky;
  const double qi = 2.0 * nsub * ksub;
  complex kz2;
  if (qi != 0.0) {
    const complex r = Csqrt(complex{pr, qi});
    kz2 = complex{-r.re, -r.im};
  } else {
    kz2 = pr >= 0.0 ? complex{-std::sqrt(pr), 0.0} : complex{0.0, std::sqrt(-pr)};
  }

  const double kt = Csqrt(complex{kx * kx + ky * ky, 0.0}).re;
  step.dDeTheta = SideAngle(kx, kt, kz1);
  step.dDeTheta3 = SideAngle(kx, kt, kz2);
  step.dDePhi = kx != 0.0 ? std::atan(ky / kx) * -180.0 / kPi : 0.0;
  return filled;
}

// ---- the forms ---------------------------------------------------------------------------

CAnglesCalc::CAnglesCalc(kit::GridModel& grid, CNimbrelV50Doc& doc) : m_grid(grid), m_doc(doc) {
  // A file must not keep an input at a value the document has left: reopened, such an
  // input would count as the user's and no longer follow the document.
  m_nDocObserver = m_doc.AddObserver([this](DocumentEvent event) {
    if (event == DocumentEvent::Storing) FollowDocument();
  });
}

CAnglesCalc::~CAnglesCalc() { m_doc.RemoveObserver(m_nDocObserver); }

namespace {

kit::CellStyle LabelStyle(bool header) {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::Static)
      .SetBold(true)
      .SetInterior(header ? kit::Rgb(200, 250, 200) : kit::Rgb(150, 200, 150))
      .SetBorderColor(kit::Rgb(80, 80, 80));
  return s;
}

kit::CellStyle TitleStyle() {
  kit::CellStyle s = LabelStyle(false);
  s.SetFontFace("Times New Roman").SetFontSize(10);
  return s;
}

// The labels of the inputs in column 1, from row 2.
constexpr int kFirstInputRow = 2;
const std::vector<const char*>& InputLabels(bool crossed) {
  static const std::vector<const char*> labels2D = {"order:", "Theta:", "Phi:", "Wavelength:", "Period:"};
  static const std::vector<const char*> labels3D = {"orderX:", "orderY:",     "Theta:",  "Phi:",
                                                    "Wavelength:", "PeriodX:", "PeriodY:"};
  return crossed ? labels3D : labels2D;
}

// The heads of the Free Parameter block, over its values.
constexpr const char* kFreeParameterHeads[] = {"Current", "Increment", "Stop"};

// The heads of the result columns (row 11): the inputs, a gap, the three angles.
template <class F>
void ForEachResultHead(bool crossed, F&& f) {
  static const std::vector<const char*> heads2D = {"Order:", "Theta:", "Phi:", "Wavelength:", "Period:"};
  static const std::vector<const char*> heads3D = {"OrderX:", "OrderY:",     "Theta:",  "Phi:",
                                                   "Wavelength:", "PeriodX:", "PeriodY:"};
  const std::vector<const char*>& heads = crossed ? heads3D : heads2D;
  for (std::size_t i = 0; i < heads.size(); ++i) f(1 + int(i), heads[i]);
  const int angleCol = int(heads.size()) + 2;
  const char* const angles[] = {"deTheta:", "deTheta3:", "dePhi:"};
  for (int i = 0; i < 3; ++i) f(angleCol + i, angles[i]);
}

}  // namespace

void CAnglesCalc::SetLabel(int row, int col, const char* text, bool header) {
  m_grid.SetCell(row, col, text, LabelStyle(header));
}

void CAnglesCalc::SetValue(int row, int col, const std::string& text) {
  m_grid.SetCell(row, col, text, kit::CellStyle());
}

void CAnglesCalc::SetButton(int row, int col, const char* caption) {
  kit::CellStyle s;
  s.SetControl(kit::CellControl::PushButton).SetCaption(caption);
  m_grid.SetCell(row, col, caption, s);
}

void CAnglesCalc::Layout(bool crossed) {
  using namespace angles;
  kit::GridTransaction txn(m_grid, "Layout");
  kit::GridBatch batch(m_grid);
  m_grid.SetRowCount(0);
  m_grid.SetRowCount(kFormRows);
  m_grid.SetColCount(crossed ? kFormCols3D : kFormCols2D);
  m_grid.SetCoveredCells(kit::CellRange::Cells(1, 1, 1, 8));
  m_grid.SetRowHeight(1, crossed ? 2 * m_nDefaultRowHeight : 25);
  for (int c = 1; c <= 11; ++c) m_grid.SetColWidth(c, crossed ? 80 : 81);
  m_grid.SetCell(1, 1, kTitle, TitleStyle());

  // The inputs in column 2, their labels in column 1.
  const std::vector<const char*>& labels = InputLabels(crossed);
  for (size_t i = 0; i < labels.size(); ++i) SetLabel(kFirstInputRow + int(i), 1, labels[i]);
  const int orders = crossed ? 2 : 1;
  for (int i = 0; i < orders; ++i) SetValue(2 + i, 2, "0");
  m_shownDocTexts = DocumentInputTexts(crossed);
  for (size_t i = 0; i < m_shownDocTexts.size(); ++i) SetValue(2 + orders + int(i), 2, m_shownDocTexts[i]);

  // The Free Parameter block (rows 3 to 5, columns 4 to 6) and the buttons.
  m_grid.SetCoveredCells(kit::CellRange::Cells(3, 4, 3, 6));
  m_grid.SetCell(3, 4, "Free Parameter", TitleStyle());
  for (int i = 0; i < 3; ++i) SetLabel(kCurrentRow - 1, kCurrentCol + i, kFreeParameterHeads[i], true);
  SetValue(5, 4, "-90.");
  SetValue(5, 5, "10.");
  SetValue(5, 6, "90.");
  SetButton(7, 4, "Update");
  SetButton(7, 5, "Decrement");
  SetButton(7, 6, "Increment");
  SetButton(9, 4, "RUN");
  SetButton(9, 6, crossed ? "Normal" : "3D");

  // The heads of the result columns: the inputs, a gap, the three angles.
  ForEachResultHead(crossed, [this](int col, const char* head) { SetLabel(kFirstResultRow - 1, col, head); });
  m_grid.MarkLayout();
  m_grid.SetReadCells(ReadCells());
}

void CAnglesCalc::Layout2D() { Layout(false); }

void CAnglesCalc::Layout3D() { Layout(true); }

bool CAnglesCalc::HoldsCrossedForm(const kit::GridModel& grid) {
  return grid.CellTextView(2, 1) == "orderX:";
}

namespace {

// Labels and the cells the layout puts them in.
struct LabelCells {
  std::vector<kit::CellPos> cells;
  std::vector<const char*> labels;
  void Add(int row, int col, const char* label) {
    cells.push_back({row, col});
    labels.push_back(label);
  }
};

bool InPlace(const kit::GridModel& grid, const LabelCells& group) {
  for (std::size_t i = 0; i < group.cells.size(); ++i)
    if (grid.CellTextView(group.cells[i].row, group.cells[i].col) != group.labels[i]) return false;
  return true;
}

LabelCells ResultHeads(bool crossed) {
  LabelCells heads;
  ForEachResultHead(crossed, [&](int col, const char* head) { heads.Add(angles::kFirstResultRow - 1, col, head); });
  return heads;
}

// Whether no cell of the grid shows any of the texts: a form of inputs read from a text
// file may come without the Free Parameter block's heads or the result heads, which
// then have not moved. The texts are those that no other part of the form shows.
bool NowhereInGrid(const kit::GridModel& grid, std::initializer_list<std::string_view> texts) {
  for (int row = 0; row <= grid.RowCount(); ++row)
    for (int col = 1; col <= grid.ColCount(); ++col) {
      const std::string_view text = grid.CellTextView(row, col);
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) != texts.end()) return false;
    }
  return true;
}

}  // namespace

bool CAnglesCalc::FormInPlace(const kit::GridModel& grid, bool crossed) {
  using namespace angles;
  LabelCells inputs, freeParameter;
  const std::vector<const char*>& labels = InputLabels(crossed);
  for (std::size_t i = 0; i < labels.size(); ++i) inputs.Add(kFirstInputRow + int(i), 1, labels[i]);
  for (int i = 0; i < 3; ++i) freeParameter.Add(kCurrentRow - 1, kCurrentCol + i, kFreeParameterHeads[i]);
  if (!InPlace(grid, inputs)) return false;
  if (!InPlace(grid, freeParameter) && !NowhereInGrid(grid, {"Free Parameter", "Current", "Stop"})) return false;
  // The result heads of either form: a form read over the other keeps the other's heads.
  if (!InPlace(grid, ResultHeads(crossed)) && !InPlace(grid, ResultHeads(!crossed)) &&
      !NowhereInGrid(grid, {"Order:", "OrderX:", "OrderY:", "deTheta:", "deTheta3:", "dePhi:"}))
    return false;
  // The cells read and written by position still stand where the layout put them: no
  // line of them moved since, and no dragged block covers them.
  const std::vector<kit::CellRange> blocks = FormBlocks(crossed);
  return std::all_of(blocks.begin(), blocks.end(), [&](const kit::CellRange& b) { return grid.InLayoutPlace(b); });
}

std::vector<kit::CellRange> CAnglesCalc::FormBlocks(bool crossed) {
  using namespace angles;
  const int lastInput = kFirstInputRow + int(InputLabels(crossed).size()) - 1;
  int lastResultCol = 0;
  ForEachResultHead(crossed, [&](int col, const char*) { lastResultCol = std::max(lastResultCol, col); });
  return {kit::CellRange::Cells(kFirstInputRow, 1, lastInput, 2),
          kit::CellRange::Cells(kCurrentRow, kCurrentCol, kCurrentRow, kStopCol),
          kit::CellRange::Cells(kFirstResultRow - 1, 1, kFirstResultRow - 1, lastResultCol)};
}

std::vector<kit::CellRange> CAnglesCalc::ReadCells() {
  std::vector<kit::CellRange> blocks = FormBlocks(false);
  for (const kit::CellRange& b : FormBlocks(true)) blocks.push_back(b);
  return blocks;
}

bool CAnglesCalc::CheckFormInPlace() const {
  if (FormInPlace(m_grid, m_b3DLayout != 0)) return true;
  kit::MessageBox(angles::kFormMoved, angles::kRunError, kit::MB_OK);
  return false;
}

void CAnglesCalc::RecogniseLayout() {
  m_b3DLayout = HoldsCrossedForm(m_grid) ? 1 : 0;
  m_grid.SetReadCells(ReadCells());
  // Inputs that show the document's values now follow it from here on.
  m_shownDocTexts = DocumentInputTexts(m_b3DLayout != 0);
}

std::vector<std::string> CAnglesCalc::DocumentInputTexts(bool crossed) const {
  const CNimbrelV50Doc& d = m_doc;
  std::vector<double> values = {d.m_dTheta, d.m_dPhi, d.m_dWavelength, d.m_dPeriod};
  if (crossed) values.push_back(d.m_dPeriodY);
  std::vector<std::string> texts;
  for (double v : values) texts.push_back(kit::FormatNumber("%f", v));
  return texts;
}

void CAnglesCalc::FollowDocument() {
  const bool crossed = m_b3DLayout != 0;
  const int first = crossed ? 4 : 3;  // the theta row, below the order rows
  // The rows below are the inputs' only where the labels say so.
  if (!FormInPlace(m_grid, crossed)) return;
  const std::vector<std::string> now = DocumentInputTexts(crossed);
  if (m_shownDocTexts.size() != now.size()) m_shownDocTexts = now;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const int row = first + int(i);
    if (m_grid.GetCellInput(row, 2) != m_shownDocTexts[i]) continue;  // the user's
    if (now[i] != m_shownDocTexts[i]) m_grid.SetCellText(row, 2, now[i]);
    m_shownDocTexts[i] = now[i];
  }
}

// ---- buttons ---------------------------------------------------------------------------------

double CAnglesCalc::Value(int row, int col) const { return m_grid.GetCellValue(row, col); }

int CAnglesCalc::Order(int row, int col) const {
  // The integer part, toward zero; a number beyond any order count is held at the
  // edge of the int range instead of overflowing.
  const double v = Value(row, col);
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

void CAnglesCalc::SetCurrent(double value) {
  m_grid.SetCellText(angles::kCurrentRow, angles::kCurrentCol, kit::FormatNumber("%.15g", value));
}

bool CAnglesCalc::OnButton(int row, int col) {
  if (!m_grid.IsValidCell(row, col)) return false;
  const kit::CellStyle style = m_grid.EffectiveStyle(row, col);
  if (style.Control() != kit::CellControl::PushButton) return false;
  const std::string caption = style.Caption().empty() ? m_grid.GetCellText(row, col) : style.Caption();
  auto has = [&caption](const char* word) { return caption.find(word) != std::string::npos; };
  bool run = false;
  if (has("Update")) m_grid.Recalculate();
  if ((has("Decrement") || has("Increment")) && CheckFormInPlace()) {
    const double inc = Value(angles::kCurrentRow, angles::kIncrementCol);
    const double cur = Value(angles::kCurrentRow, angles::kCurrentCol);
    SetCurrent(has("Decrement") ? cur - inc : cur + inc);
    m_grid.Recalculate();
  }
  if (caption == "RUN") run = true;
  if (has("3D")) {
    Layout3D();
    m_b3DLayout = 1;
  }
  if (has("Normal")) {
    m_b3DLayout = 0;
    Layout2D();
  }
  return run;
}

// ---- the sweep -------------------------------------------------------------------------------

void CAnglesCalc::OnStartRun() {
  m_grid.Recalculate();
  RunSweep();
}

void CAnglesCalc::ReadStep() {
  AnglesStep& s = m_step;
  if (m_b3DLayout) {
    s.nOrder = Order(2, 2);
    s.nOrderY = Order(3, 2);
    s.dTheta = Value(4, 2);
    s.dPhi = Value(5, 2);
    s.dWavelength = Value(6, 2);
    s.dPeriod = Value(7, 2);
    s.dPeriodY = Value(8, 2);
  } else {
    s.nOrder = Order(2, 2);
    s.dTheta = Value(3, 2);
    s.dPhi = Value(4, 2);
    s.dWavelength = Value(5, 2);
    s.dPeriod = Value(6, 2);
  }
}

void CAnglesCalc::WriteStep(int row, bool bAngles) {
  const AnglesStep& s = m_step;
  auto set = [this, row](int col, const std::string& text) { m_grid.SetCellText(row, col, text); };
  int angleCol = 0;
  if (m_b3DLayout) {
    set(1, kit::Format("%i", s.nOrder));
    set(2, kit::Format("%i", s.nOrderY));
    const double values[] = {s.dTheta, s.dPhi, s.dWavelength, s.dPeriod, s.dPeriodY};
    for (int i = 0; i < 5; ++i) set(3 + i, ResultText(values[i]));
    angleCol = 9;
  } else {
    set(1, kit::Format("%i", s.nOrder));
    const double values[] = {s.dTheta, s.dPhi, s.dWavelength, s.dPeriod};
    for (int i = 0; i < 4; ++i) set(2 + i, ResultText(values[i]));
    angleCol = 7;
  }
  set(angleCol, bAngles ? ResultText(-s.dDeTheta) : std::string());
  set(angleCol + 1, bAngles ? ResultText(s.dDeTheta3) : std::string());
  set(angleCol + 2, bAngles ? ResultText(s.dDePhi) : std::string());
}

bool CAnglesCalc::FormulaInputNotPositive() const {
  const bool b3D = m_b3DLayout != 0;
  const int wl = b3D ? 6 : 5;
  const std::pair<int, double> inputs[] = {
      {wl, m_step.dWavelength}, {wl + 1, m_step.dPeriod}, {8, m_step.dPeriodY}};
  for (int i = 0; i < (b3D ? 3 : 2); ++i)
    if (m_grid.IsFormulaCell(inputs[i].first, 2) && !(inputs[i].second > kMissing)) return true;
  return false;
}

void CAnglesCalc::RunSweep() {
  using namespace angles;
  if (!CheckFormInPlace()) return;
  const double s = Value(kCurrentRow, kCurrentCol);
  const double d = Value(kCurrentRow, kIncrementCol);
  const double e = Value(kCurrentRow, kStopCol);
  const std::string startInput = m_grid.GetCellInput(kCurrentRow, kCurrentCol);
  if (s < e && d <= 0) {
    kit::MessageBox("Parameter Start<Stop with Inc<=0", kRunError, kit::MB_OK);
    return;
  }
  if (s > e && d >= 0) {
    kit::MessageBox("Parameter Start>Stop with Inc>=0", kRunError, kit::MB_OK);
    return;
  }

  // The media at the document's wavelength serve every step.
  g_materials.GetIndex(m_doc.m_dWavelength, m_doc.m_propSuperstrate.m_nModelEntry,
                       m_doc.m_propSuperstrate.m_nModelType);
  m_step.dSuperstrateN = g_materials.m_dN;
  g_materials.GetIndex(m_doc.m_dWavelength, m_doc.m_propSubstrate.m_nModelEntry,
                       m_doc.m_propSubstrate.m_nModelType);
  m_step.dSubstrateN = g_materials.m_dN;
  m_step.dSubstrateK = g_materials.m_dK;

  if (d == 0) return;

  // The number of steps, counted before the grid is sized: the result rows must fit
  // into the grid, and every step must move the parameter (else the loop would not
  // end).
  const double quotient = std::fabs(e - s) / std::fabs(d);
  const std::int64_t maxSteps = std::int64_t(kit::kGridMaxRows) - 15;
  if (!(quotient <= double(maxSteps))) {
    kit::MessageBox(kit::Format("Parameter range needs more rows than the grid's %d", kit::kGridMaxRows),
                    kRunError, kit::MB_OK);
    return;
  }
  if (s + d == s || e + d == e) {
    kit::MessageBox("Parameter Inc too small to change Start or Stop", kRunError, kit::MB_OK);
    return;
  }
  const std::int64_t m = static_cast<std::int64_t>(quotient);

  const AnglesDocValues doc = AnglesDocValuesOf(m_doc);
  const bool b3D = m_b3DLayout != 0;
  kit::GridTransaction txn(m_grid, "Angles Calculation");
  kit::GridBatch batch(m_grid);
  m_grid.SetRowCount(kFirstResultRow);
  m_grid.SetRowCount(static_cast<int>(m + 15));
  const double f = e + 0.1 * d;
  int r = kFirstResultRow;
  // From here on every formula of the grid lies in the rows up to the first result
  // row (the rows below are gone, the result rows get plain numbers): each step
  // recalculates those rows only, so that a step costs the same however many rows
  // the table already holds.
  for (double u = s; (d > 0 ? u <= f : u >= f) && r <= m_grid.RowCount(); u += d, ++r) {
    SetCurrent(u);
    m_grid.RecalculateRows(kFirstResultRow);
    ReadStep();
    m_step.dDeTheta = m_step.dDeTheta3 = m_step.dDePhi = 0.0;
    // A formula input keeps following the parameter: where it gives no length, the
    // point has no angles (filling the cell from the document would end the formula).
    if (FormulaInputNotPositive()) {
      WriteStep(r, false);
      continue;
    }
    const unsigned filled = ComputeOrderAngles(m_step, doc, b3D);
    const int wlRow = b3D ? 6 : 5;
    if (filled & kFilledWavelength) m_grid.SetCellText(wlRow, 2, kit::FormatNumber("%f", m_step.dWavelength));
    if (filled & kFilledPeriod) m_grid.SetCellText(wlRow + 1, 2, kit::FormatNumber("%f", m_step.dPeriod));
    if (filled & kFilledPeriodY) m_grid.SetCellText(8, 2, kit::FormatNumber("%f", m_step.dPeriodY));
    WriteStep(r);
  }
  // The form shows the start again, as the user wrote it.
  m_grid.SetCellText(kCurrentRow, kCurrentCol, startInput);
  m_grid.Recalculate();
}

// ---- clearing --------------------------------------------------------------------------------

void CAnglesCalc::ClearGridRows() {
  m_grid.SetRowCount(1);
  m_grid.SetRowCount(angles::kFormRows);
}

int CAnglesCalc::ClearSelectedRows(kit::GridViewState& view) {
  if (view.Selection().size() != 1) return 0;
  const int removed = kit::RemoveRowsOfSelection(view);
  // The form's rows come back; result rows past them stay.
  if (m_grid.RowCount() < angles::kFormRows) m_grid.SetRowCount(angles::kFormRows);
  return removed;
}
