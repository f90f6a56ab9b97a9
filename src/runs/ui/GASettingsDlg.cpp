/*
 * Edits the optimiser's settings: the widgets hold text, the presenter base holds the values, and
 * LoadFields and SaveFields carry them across. The caller fills the presenter members between
 * construction and the first show, since OnInitDialog reads them then. Leaving a checked field or
 * adding a goal first saves the fields and only then runs the presenter's logic. The strategy
 * takes another path: its combo box writes to m_nStrategy at each change, so SaveFields does not
 * read it from the widget.
 */
#include "runs/ui/GASettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "kit/ui/Teardown.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

CEditR* Field(QWidget* parent, const char* name) {
  auto* e = new CEditR(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// A field's text as a number, as the dialogs' exchange reads one
// (kit::ParseExchangedNumberField; digits beyond a double's range are none): a double,
// or an int (in range, no fraction).
bool ReadDouble(const CEditR* e, double& v) {
  const std::optional<double> value = kit::ParseExchangedNumberField(e->text().toStdString());
  if (!value || !std::isfinite(*value)) return false;
  v = *value;
  return true;
}
bool ReadInt(const CEditR* e, int& v) {
  double d = 0;
  // The range is tested on the double, because casting a value outside int is undefined:
  // 3000000000 exceeds INT_MAX (2147483647) and is refused, as is 12.5, whose truncation is 12. v
  // keeps its old value on failure.
  if (!ReadDouble(e, d) || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) return false;
  v = static_cast<int>(d);
  return true;
}

}  // namespace

CGASettingsDlg::CGASettingsDlg(QWidget* parent) : CFieldDialog(parent) {
  setObjectName(QStringLiteral("GASettingsDlg"));
  setWindowTitle(QStringLiteral("Genetic Algorithm Settings/Differential Evolution"));
  auto* layout = new QVBoxLayout(this);

  auto* settings = new QGridLayout;
  m_editPopulation = Field(this, "editPopulation");
  m_editWeight = Field(this, "editWeight");
  m_editCrossOver = Field(this, "editCrossOver");
  m_editMaxIterations = Field(this, "editMaxIterations");
  m_editNumRealParams = Field(this, "editNumRealParams");
  const struct {
    const char* label;
    CEditR* edit;
    const char* note;
  } rows[] = {
      {"Population:", m_editPopulation, "nominally 10x total number of parameters"},
      {"Weight:", m_editWeight, "nominally = 0.8 (0<F<=1), larger values => faster convergence"},
      {"Cross-over:", m_editCrossOver, "nominally = 0.9 (0 <= CR <= 1.)"},
      {"Max Iterations:", m_editMaxIterations, "Stopping criterial"},
      {"Number of Real Parameters:", m_editNumRealParams, ""},
  };
  int r = 0;
  for (const auto& row : rows) {
    settings->addWidget(new QLabel(QString::fromLatin1(row.label), this), r, 0);
    settings->addWidget(row.edit, r, 1);
    settings->addWidget(new QLabel(QString::fromLatin1(row.note), this), r, 2);
    ++r;
  }
  layout->addLayout(settings);
  layout->addWidget(new QLabel(QStringLiteral("Select differential solution mode"), this));
  m_comboStrategy = new QComboBox(this);
  m_comboStrategy->setObjectName(QStringLiteral("comboStrategy"));
  for (const std::string& entry : StrategyEntries()) m_comboStrategy->addItem(Q(entry));
  layout->addWidget(m_comboStrategy);

  auto* goals = new QGroupBox(QStringLiteral("Goal settings for selected orders"), this);
  auto* goalLayout = new QGridLayout(goals);
  m_editGoalOrder = Field(goals, "editGoalOrder");
  m_editGoalValue = Field(goals, "editGoalValue");
  m_editGoalWeight = Field(goals, "editGoalWeight");
  m_comboKind = new QComboBox(goals);
  m_comboKind->setObjectName(QStringLiteral("comboKind"));
  m_comboKind->addItems({QStringLiteral("R"), QStringLiteral("T")});
  goalLayout->addWidget(new QLabel(QStringLiteral("Enter DE Goals:"), goals), 0, 0);
  goalLayout->addWidget(new QLabel(QStringLiteral("Order"), goals), 0, 1);
  goalLayout->addWidget(new QLabel(QStringLiteral("Goal"), goals), 0, 3);
  goalLayout->addWidget(new QLabel(QStringLiteral("Weight"), goals), 0, 4);
  goalLayout->addWidget(m_editGoalOrder, 1, 1);
  goalLayout->addWidget(m_comboKind, 1, 2);
  goalLayout->addWidget(m_editGoalValue, 1, 3);
  goalLayout->addWidget(m_editGoalWeight, 1, 4);
  m_listGoals = new QListWidget(goals);
  m_listGoals->setObjectName(QStringLiteral("listGoals"));
  goalLayout->addWidget(m_listGoals, 2, 0, 1, 5);
  m_btnAdd = new QPushButton(QStringLiteral("Add"), goals);
  m_btnClear = new QPushButton(QStringLiteral("Clear"), goals);
  m_btnClearAll = new QPushButton(QStringLiteral("Clear All"), goals);
  goalLayout->addWidget(m_btnAdd, 3, 1);
  goalLayout->addWidget(m_btnClear, 3, 2);
  goalLayout->addWidget(m_btnClearAll, 3, 3);
  layout->addWidget(goals);

  auto* merit = new QGroupBox(QStringLiteral("Integrated Merit Function"), this);
  auto* meritLayout = new QGridLayout(merit);
  meritLayout->addWidget(new QLabel(QStringLiteral("Start"), merit), 0, 1);
  meritLayout->addWidget(new QLabel(QStringLiteral("Stop"), merit), 0, 2);
  meritLayout->addWidget(new QLabel(QStringLiteral("#Samples"), merit), 0, 3);
  const char* const names[] = {"Wavelength", "Theta", "Phi", "Alpha", "Beta"};
  // Row i of the table belongs to entry i of Ranges(), so the names must stay in that order: i = 0
  // pairs "Wavelength" with m_rangeLambda, and its widgets go to grid row 1, below the headings.
  for (int i = 0; i < 5; ++i) {
    RangeRow& row = m_ranges[std::size_t(i)];
    row.check = new QCheckBox(QString::fromLatin1(names[i]), merit);
    row.check->setObjectName(QStringLiteral("check") + QString::fromLatin1(names[i]));
    row.start = Field(merit, "editStart");
    row.stop = Field(merit, "editStop");
    row.samples = Field(merit, "editSamples");
    meritLayout->addWidget(row.check, i + 1, 0);
    meritLayout->addWidget(row.start, i + 1, 1);
    meritLayout->addWidget(row.stop, i + 1, 2);
    meritLayout->addWidget(row.samples, i + 1, 3);
  }
  meritLayout->addWidget(new QLabel(QStringLiteral("Checked values extend merit function over selected range."), merit), 6, 0, 1, 4);
  meritLayout->addWidget(new QLabel(QStringLiteral("The merit function is summed over the parameter range overriding grid formulas."), merit), 7, 0, 1, 4);
  layout->addWidget(merit);

  AddButtons(layout);

  connect(m_btnAdd, &QPushButton::clicked, this, qOverload<>(&CGASettingsDlg::OnAddGoal));
  connect(m_btnClear, &QPushButton::clicked, this, qOverload<>(&CGASettingsDlg::OnClearGoal));
  connect(m_btnClearAll, &QPushButton::clicked, this, qOverload<>(&CGASettingsDlg::OnClearAllGoals));
  // Connected after the entries are added: the first addItem selects index 0, and that change must
  // not reach m_nStrategy.
  connect(m_comboStrategy, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int index) { m_nStrategy = index; });
  const std::pair<CEditR*, bool (CGASettingsPresenter::*)()> checks[] = {
      {m_editPopulation, &CGASettingsPresenter::CheckPopulation},
      {m_editWeight, &CGASettingsPresenter::CheckWeight},
      {m_editCrossOver, &CGASettingsPresenter::CheckCrossOver},
      {m_editMaxIterations, &CGASettingsPresenter::CheckMaxIterations},
      {m_editNumRealParams, &CGASettingsPresenter::CheckNumRealParams}};
  // The lambda copies the pointers into e and c, since the loop's bindings end with each pass
  // while the connection lives on.
  for (const auto& [edit, check] : checks)
    connect(edit, &CEditR::killFocus, this, [this, e = edit, c = check] { CheckField(e, c); });
}

// QWidget deletes the child widgets only in its own destructor, when this class's members and the
// presenter base are already gone, so the detaching has to happen here.
CGASettingsDlg::~CGASettingsDlg() { kitui::DetachFromChildren(this); }

// The pointers refer to the dialog's own presenter members. The order matches the rows built in
// the constructor and the array in SaveFields; all three have to change together.
std::array<runs::ga::MeritRange*, 5> CGASettingsDlg::Ranges() {
  return {&m_rangeLambda, &m_rangeTheta, &m_rangePhi, &m_rangeAlpha, &m_rangeBeta};
}

void CGASettingsDlg::showEvent(QShowEvent* event) {
  if (!m_bInitialised) OnInitDialog();
  CFieldDialog::showEvent(event);
}

void CGASettingsDlg::OnInitDialog() {
  m_bInitialised = true;
  FillGoalList();
  ShowGoalLines();
  m_comboStrategy->setCurrentIndex(m_nStrategy >= 0 && m_nStrategy < 10 ? m_nStrategy : -1);
  m_comboKind->setCurrentIndex(0);
  LoadFields();
  const auto ranges = Ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) m_ranges[i].check->setChecked(ranges[i]->bFlag != 0);
}

void CGASettingsDlg::ShowGoalLines() {
  m_listGoals->clear();
  for (const std::string& line : m_arGoalLines) m_listGoals->addItem(Q(line));
}

void CGASettingsDlg::LoadFields() {
  // Fifteen significant digits give back a typed decimal without binary noise: 0.8 shows as 0.8,
  // where 17 digits would show 0.80000000000000004.
  auto num = [](double v) { return Q(kit::Format("%.15g", v)); };
  auto count = [](int v) { return Q(kit::Format("%i", v)); };
  m_editPopulation->setText(count(m_nPopulation));
  m_editWeight->setText(num(m_dWeight));
  m_editCrossOver->setText(num(m_dCrossOver));
  m_editMaxIterations->setText(count(m_nMaxIterations));
  m_editNumRealParams->setText(count(m_nNumRealParams));
  m_editGoalOrder->setText(count(m_nGoalOrder));
  m_editGoalValue->setText(num(m_dGoalValue));
  m_editGoalWeight->setText(num(m_dGoalWeight));
  const auto ranges = Ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    m_ranges[i].start->setText(num(ranges[i]->dStart));
    m_ranges[i].stop->setText(num(ranges[i]->dStop));
    m_ranges[i].samples->setText(count(ranges[i]->nSamples));
  }
}

bool CGASettingsDlg::SaveFields() {
  // The fields are read into a copy of the presenter part, so a refused one leaves the dialog's
  // members as they were. Once ok is false, the two lambdas skip the remaining fields, and bad
  // names the first one refused.
  CGASettingsPresenter values = *this;
  bool ok = true;
  CEditR* bad = nullptr;
  auto d = [&](CEditR* e, double& v) {
    if (ok && !ReadDouble(e, v)) ok = false, bad = e;
  };
  auto i = [&](CEditR* e, int& v) {
    if (ok && !ReadInt(e, v)) ok = false, bad = e;
  };
  i(m_editPopulation, values.m_nPopulation);
  d(m_editWeight, values.m_dWeight);
  d(m_editCrossOver, values.m_dCrossOver);
  i(m_editMaxIterations, values.m_nMaxIterations);
  i(m_editNumRealParams, values.m_nNumRealParams);
  i(m_editGoalOrder, values.m_nGoalOrder);
  d(m_editGoalValue, values.m_dGoalValue);
  d(m_editGoalWeight, values.m_dGoalWeight);
  // Ranges() would point into the dialog itself, so the same order is spelled out for the copy.
  runs::ga::MeritRange* const ranges[] = {&values.m_rangeLambda, &values.m_rangeTheta, &values.m_rangePhi,
                                          &values.m_rangeAlpha, &values.m_rangeBeta};
  for (std::size_t k = 0; k < 5; ++k) {
    d(m_ranges[k].start, ranges[k]->dStart);
    d(m_ranges[k].stop, ranges[k]->dStop);
    i(m_ranges[k].samples, ranges[k]->nSamples);
  }
  // If both the weight and the goal order are unreadable, bad is the weight field, since it is
  // read first, and the message asks for a number.
  if (!ok)
    return RefuseField(bad, bad == m_editPopulation || bad == m_editMaxIterations ||
                                    bad == m_editNumRealParams || bad == m_editGoalOrder
                                ? "Please enter an integer."
                                : "Please enter a number.");
  // Commits the values together, assigning only the presenter part. The check box flags have to
  // follow, because the copy still holds the old flags and would overwrite newer ones.
  static_cast<CGASettingsPresenter&>(*this) = values;
  ReadGoalList();
  const auto mine = Ranges();
  for (std::size_t k = 0; k < mine.size(); ++k) mine[k]->bFlag = m_ranges[k].check->isChecked() ? 1 : 0;
  return true;
}

void CGASettingsDlg::CheckField(CEditR* /*edit*/, bool (CGASettingsPresenter::*check)()) {
  // SaveFields stores the other fields as well as the one left, and a refusal there ends the
  // check. When the check itself returns false, LoadFields rewrites the fields from the members,
  // so the text shows the values now in force.
  if (!SaveFields()) return;
  if (!(this->*check)()) LoadFields();
}

void CGASettingsDlg::OnAddGoal() {
  // The members must hold the typed goal before the presenter adds it. An unreadable text in
  // another field blocks the addition too.
  if (!SaveFields()) return;
  // The explicit class name is needed: the dialog's version without arguments hides the
  // presenter's.
  CGASettingsPresenter::OnAddGoal(m_comboKind->currentIndex());
  ShowGoalLines();
}

void CGASettingsDlg::OnClearGoal() {
  // currentRow() is -1 when no line is selected, and is passed on as it is.
  CGASettingsPresenter::OnClearGoal(m_listGoals->currentRow());
  ShowGoalLines();
}

void CGASettingsDlg::OnClearAllGoals() {
  CGASettingsPresenter::OnClearAllGoals();
  ShowGoalLines();
}
