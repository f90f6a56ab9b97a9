/*
 * Asks for the angle and wavelength ranges and the information fields of a TracePro export. The
 * constructor builds one edit per Field value from the kFields table, LoadFields writes the
 * members into the edits, and SaveFields checks the texts and stores them back. GetSetup packs the
 * members into a tracepro::Setup, so it gives what SaveFields last stored and not what is on the
 * screen. The table, the value lists and the Field enumeration must keep one order, since all are
 * reached by the same index.
 */
#include "runs/ui/TraceProDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <limits>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "runs/sweep/RunFields.h"
#include "runs/tracepro/TraceProExport.h"

namespace {

// As dMax this marks a field whose range is not tested; its dMin is then not looked at either.
// Wavelengths and the temperature accept any number that parses.
constexpr double kNoLimit = std::numeric_limits<double>::max();

// One row of the dialog: caption, object name and the inclusive limits that SaveFields tests for
// the numeric range fields.
struct FieldInfo {
  const char* label;
  const char* name;
  double dMin, dMax;
};

// Labels, object names and ranges in CTraceProDialog::Field order.
constexpr FieldInfo kFields[CTraceProDialog::kFieldCount] = {
    {"Theta Start", "editThetaStart", 0, 89.9999999},
    {"Theta Stop", "editThetaStop", 0, 89.9999999},
    {"Theta Increment", "editThetaInc", 0, 90},
    {"Phi Start", "editPhiStart", 0, 360},
    {"Phi Stop", "editPhiStop", 0, 360},
    {"Phi Increment", "editPhiInc", 0, 361},
    {"Wavelength Start (microns)", "editLambdaStart", -kNoLimit, kNoLimit},
    {"Wavelength Stop (microns)", "editLambdaStop", -kNoLimit, kNoLimit},
    {"Wavelength Increment (microns)", "editLambdaInc", -kNoLimit, kNoLimit},
    {"Temperature (K)", "editTemperature", -kNoLimit, kNoLimit},
    {"Orders", "editOrders", 0, 200},
    {"Description:", "editDescription", 0, 0},
};

}  // namespace

CTraceProDialog::CTraceProDialog(QWidget* parent) : CFieldDialog(parent) {
  setObjectName(QStringLiteral("TraceProDialog"));
  setWindowTitle(QStringLiteral("Trace Pro Property Data"));
  auto* layout = new QVBoxLayout(this);
  for (const char* text :
       {"Use this dialog to set the RUN tab parameters for a TracePro properties calculation "
        "on the current grating defintion. ",
        "After Results have been tabulated, return to RUN and click the menu item Tools "
        "->TracePro -> Set-up/RUN."}) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  // All edits are made before any row is laid out, because addRow finds them by Field value and
  // the information rows do not follow that order.
  for (int i = 0; i < kFieldCount; ++i) {
    m_edit[i] = new CEditR(this);
    m_edit[i]->setObjectName(QString::fromLatin1(kFields[i].name));
  }
  // A grid that already belongs to a widget takes over the parentage of what it receives, so the
  // information rows end up as children of the group box although they are created with the dialog
  // as parent.
  auto addRow = [this](QGridLayout* grid, int row, int field) {
    grid->addWidget(new QLabel(QString::fromLatin1(kFields[field].label), this), row, 0);
    grid->addWidget(m_edit[field], row, 1);
  };
  auto* ranges = new QGridLayout;
  for (int f = ThetaStart; f <= LambdaInc; ++f) addRow(ranges, f, f);
  layout->addLayout(ranges);
  auto* info = new QGroupBox(QStringLiteral("Information fields"), this);
  auto* infoGrid = new QGridLayout(info);
  addRow(infoGrid, 0, Temperature);
  addRow(infoGrid, 1, Description);
  addRow(infoGrid, 2, Orders);
  layout->addWidget(info);
  m_btnTwoSided = new QCheckBox(QStringLiteral("Two sided calculation"), this);
  m_btnTwoSided->setObjectName(QStringLiteral("checkTwoSided"));
  // Two sided is fixed on: the box is disabled, and GetSetup passes no such choice along.
  m_btnTwoSided->setChecked(true);
  m_btnTwoSided->setEnabled(false);
  layout->addWidget(m_btnTwoSided);

  AddButtons(layout);
}

CTraceProDialog::~CTraceProDialog() = default;

void CTraceProDialog::LoadFields() {
  // Listed in Field order from ThetaStart to Temperature, so that values[f] belongs to m_edit[f].
  // SaveFields has the same list and must change with it.
  const double* values[] = {&m_dThetaStart,  &m_dThetaStop,  &m_dThetaInc,   &m_dPhiStart,
                            &m_dPhiStop,     &m_dPhiInc,     &m_dLambdaStart, &m_dLambdaStop,
                            &m_dLambdaInc,   &m_dTemperature};
  // Fifteen significant digits hide binary rounding: a value of 0.1 + 0.2 shows as 0.3. Saving the
  // untouched text then stores 0.3, so a value can change in its last digits without being edited.
  for (int f = ThetaStart; f <= Temperature; ++f)
    m_edit[f]->setText(QString::fromStdString(kit::Format("%.15g", *values[f])));
  m_edit[Orders]->setText(QString::number(m_nOrders));
  m_edit[Description]->setText(QString::fromStdString(m_strDescription));
}

// Fields are checked and stored one by one, and the first refusal ends the work. The members
// before it already hold their new values, so after false they must not be taken as a complete
// set.
bool CTraceProDialog::SaveFields() {
  double* values[] = {&m_dThetaStart,  &m_dThetaStop,  &m_dThetaInc,   &m_dPhiStart,
                      &m_dPhiStop,     &m_dPhiInc,     &m_dLambdaStart, &m_dLambdaStop,
                      &m_dLambdaInc,   &m_dTemperature};
  auto refuse = [this](int f, const std::string& text) { return RefuseField(m_edit[f], text); };
  for (int f = ThetaStart; f <= Temperature; ++f) {
    const FieldInfo& info = kFields[f];
    const std::optional<double> v = sweep::ParseDoubleField(m_edit[f]->text().toStdString());
    if (!v) return refuse(f, sweep::kEnterANumber);
    // Both limits are allowed values. A Theta Start of 90 is refused, with the message naming 0
    // and 89.9999999, while a Theta Increment of 90 passes.
    if (info.dMax != kNoLimit && (*v < info.dMin || *v > info.dMax))
      return refuse(f, kit::Format("Enter a number between %.15g and %.15g.", info.dMin, info.dMax));
    *values[f] = *v;
  }
  const std::optional<int> orders = sweep::ParseIntField(m_edit[Orders]->text().toStdString());
  if (!orders) return refuse(Orders, sweep::kEnterAnInteger);
  // These limits and the message are written out here, so changing the Orders row of kFields alone
  // does not change the test.
  if (*orders < 0 || *orders > 200) return refuse(Orders, "Enter an integer between 0 and 200.");
  m_nOrders = *orders;
  m_strDescription = m_edit[Description]->text().toStdString();
  // An increment of 0 would never end the sweep's loop.
  if (const std::optional<std::string> refused = tracepro::CheckSetupIncrements(GetSetup())) {
    kit::MessageBox(*refused, tracepro::kSetupErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    // Zero gets this far because the theta and phi increment ranges include it and the wavelength
    // increment has no range. The focus goes to the first zero in the order theta, phi,
    // wavelength: with increments 5, 0 and 0 it lands on Phi Increment.
    const int f = m_dThetaInc == 0 ? ThetaInc : m_dPhiInc == 0 ? PhiInc : LambdaInc;
    m_edit[f]->setFocus(Qt::OtherFocusReason);
    return false;
  }
  return true;
}

// Copies the values exactly as entered, with no unit conversion; the wavelengths are in microns,
// as their captions say. SaveFields calls it before accepting, so it must also work on values that
// are about to be refused.
tracepro::Setup CTraceProDialog::GetSetup() const {
  tracepro::Setup s;
  s.dThetaStart = m_dThetaStart;
  s.dThetaStop = m_dThetaStop;
  s.dThetaInc = m_dThetaInc;
  s.dPhiStart = m_dPhiStart;
  s.dPhiStop = m_dPhiStop;
  s.dPhiInc = m_dPhiInc;
  s.dLambdaStart = m_dLambdaStart;
  s.dLambdaStop = m_dLambdaStop;
  s.dLambdaInc = m_dLambdaInc;
  s.dTemperature = m_dTemperature;
  s.strDescription = m_strDescription;
  s.nOrders = m_nOrders;
  return s;
}
