/*
 * Builds the form for the incidence, polarisation, unit and material settings of a document and
 * keeps the form, the document and the order diagram in step. The document holds lengths in
 * micrometres, while the members behind the fields hold them multiplied by the unit factor. An
 * edit runs from a focus-loss handler through CheckField and UpdateData into the member, then
 * through Store into the document, after which the handler refreshes what depends on the value. In
 * the other direction OnUpdate copies the document into the members and rewrites the fields.
 * OnInitialUpdate has to run first, because it sets the document pointer that the handlers work
 * on.
 */
#include "shell/ui/ParameterTabView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/ParameterMath.h"
#include "kit/ui/CalcEdit.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "kit/ui/ElidedLabel.h"
#include "shell/ui/MainFrame.h"
#include "materials/ui/MaterialPicker.h"
#include "shell/ui/ParameterDiagram.h"
#include "kit/ui/SpinButton.h"
#include "kit/ui/Teardown.h"

using params::Field;

namespace {

// Dynamic properties attached to each edit: the text the form last put there or accepted, and the
// full-precision number behind that text. SetFieldText writes both, and CheckField renews both
// when it accepts a value. They must change together, or UpdateData would take a number that does
// not belong to the text on show.
const char* const kShownTextProperty = "nimbrelShownText";
const char* const kShownValueProperty = "nimbrelShownValue";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// n and k of a model entry at a wavelength; an entry that does not exist reads as
// n = 1, k = 0, as every evaluation past the end of a list does.
void IndexOf(const CRefractiveIndexProp& prop, double dLambda, double& n, double& k) {
  // The defaults are set before the lookup, so both the early return and the caught exception
  // leave them in place.
  n = 1.0;
  k = 0.0;
  if (prop.m_nModelEntry < 0) return;
  try {
    // GetIndex leaves its result in members of the shared g_materials object, so n and k are
    // copied out at once, before another lookup can replace them.
    g_materials.GetIndex(dLambda, prop.m_nModelEntry, prop.m_nModelType);
    n = g_materials.m_dN;
    k = g_materials.m_dK;
  } catch (const std::out_of_range&) {
  }
}

CEditR* MakeEdit(QWidget* parent, const char* name) {
  auto* edit = new CEditR(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumWidth(110);
  return edit;
}

}  // namespace

// Only the widgets and the command map are made here. The fields get their values in
// OnInitialUpdate, and m_pDoc stays null until then, which is why many methods test it first.
CParameterTabView::CParameterTabView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent), CTabView(pFrame, pDoc) {
  setObjectName(QStringLiteral("ParameterTabView"));
  BuildForm();
  MapCommands();
}

CParameterTabView::~CParameterTabView() {
  // No field check runs while the form is being taken down.
  m_bDestroying = true;
  // The child widgets are deleted by the QWidget base destructor, after the members of this class
  // are gone. Anything a child could still call here has to be stopped in this body, with the flag
  // above already set.
  kitui::DetachFromChildren(this);
}

// Every widget has this view or one of its group boxes as parent, so Qt deletes them with the form
// and the member pointers own nothing. The signals are connected last, when all the controls that
// the handlers touch exist.
void CParameterTabView::BuildForm() {
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  outer->addLayout(left);

  auto* incidence = new QGroupBox(QStringLiteral("Incidence and grating"), this);
  auto* grid = new QGridLayout(incidence);
  // The row counter advances in the last cell added to each row, so the earlier cells of the row
  // must use it without the increment.
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("Vacuum Wavelength:"), incidence), row, 0);
  m_editWavelength = MakeEdit(incidence, "editWavelength");
  grid->addWidget(m_editWavelength, row, 1);
  m_labelWavelengthUnits = new QLabel(QStringLiteral("microns"), incidence);
  grid->addWidget(m_labelWavelengthUnits, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("Grating Period:"), incidence), row, 0);
  m_editPeriod = MakeEdit(incidence, "editPeriod");
  grid->addWidget(m_editPeriod, row, 1);
  m_labelPeriodUnits = new QLabel(QStringLiteral("microns"), incidence);
  grid->addWidget(m_labelPeriodUnits, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("or Lines/mm:"), incidence), row, 0);
  m_editLinesPerMM = new CCalcEdit(incidence);
  m_editLinesPerMM->setObjectName(QStringLiteral("editLinesPerMM"));
  grid->addWidget(m_editLinesPerMM, row++, 1);
  // The table holds the addresses of the member pointers, so the loop below both creates each edit
  // and stores it in its member. The object name is made from the label without its colon:
  // "THETA:" gives "editTHETA".
  const std::pair<const char*, CEditR**> angles[] = {{"THETA:", &m_editTheta},
                                                     {"PHI:", &m_editPhi},
                                                     {"ALPHA:", &m_editAlpha},
                                                     {"BETA:", &m_editBeta}};
  for (const auto& [label, edit] : angles) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), incidence), row, 0);
    *edit = MakeEdit(incidence, label);
    (*edit)->setObjectName(QStringLiteral("edit") + QString::fromLatin1(label).chopped(1));
    grid->addWidget(*edit, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("degrees"), incidence), row++, 2);
  }
  left->addWidget(incidence);

  auto* stokes = new QGroupBox(QStringLiteral("Stokes parameters"), this);
  auto* stokesLayout = new QHBoxLayout(stokes);
  // The Stokes edits are disabled because they are results: UpdateStokes computes them from alpha
  // and beta, and UpdateData does not read them back.
  const std::pair<const char*, CEditR**> stokesFields[] = {
      {"S1:", &m_editS1}, {"S2:", &m_editS2}, {"S3:", &m_editS3}};
  for (const auto& [label, edit] : stokesFields) {
    stokesLayout->addWidget(new QLabel(QString::fromLatin1(label), stokes));
    *edit = MakeEdit(stokes, label);
    (*edit)->setMinimumWidth(80);
    (*edit)->setEnabled(false);
    stokesLayout->addWidget(*edit);
  }
  left->addWidget(stokes);

  auto* units = new QGroupBox(QStringLiteral("UNITS Selection"), this);
  auto* unitsLayout = new QGridLayout(units);
  // The list stays empty here; OnInitialUpdate fills it from params::kUnits, so an item's index is
  // also the index into that table.
  m_comboUnits = new QComboBox(units);
  m_comboUnits->setObjectName(QStringLiteral("comboUnits"));
  unitsLayout->addWidget(m_comboUnits, 0, 0, 1, 2);
  unitsLayout->addWidget(new QLabel(QStringLiteral("conversion (from microns) factor"), units), 1, 0);
  m_editUnitFactor = MakeEdit(units, "editUnitFactor");
  unitsLayout->addWidget(m_editUnitFactor, 1, 1);
  left->addWidget(units);

  auto* media = new QGroupBox(QStringLiteral("Superstrate and substrate (n, k)"), this);
  auto* mediaLayout = new QGridLayout(media);
  mediaLayout->addWidget(new QLabel(QStringLiteral("Superstrate:"), media), 0, 0);
  m_btnSuperstrate = new QPushButton(QStringLiteral("select"), media);
  m_btnSuperstrate->setObjectName(QStringLiteral("btnSuperstrate"));
  mediaLayout->addWidget(m_btnSuperstrate, 0, 1);
  m_labelSuperstrate = new kitui::CElidedLabel(media);
  m_labelSuperstrate->setObjectName(QStringLiteral("labelSuperstrate"));
  mediaLayout->addWidget(m_labelSuperstrate, 0, 2);
  mediaLayout->addWidget(new QLabel(QStringLiteral("Substrate:"), media), 1, 0);
  m_btnSubstrate = new QPushButton(QStringLiteral("select"), media);
  m_btnSubstrate->setObjectName(QStringLiteral("btnSubstrate"));
  mediaLayout->addWidget(m_btnSubstrate, 1, 1);
  m_labelSubstrate = new kitui::CElidedLabel(media);
  m_labelSubstrate->setObjectName(QStringLiteral("labelSubstrate"));
  mediaLayout->addWidget(m_labelSubstrate, 1, 2);
  // The spare width goes to the column of the elided labels, which need it most for the (n, k)
  // texts.
  mediaLayout->setColumnStretch(2, 1);
  left->addWidget(media);

  m_checkOrderConvention = new QCheckBox(QStringLiteral("-i order convention"), this);
  m_checkOrderConvention->setObjectName(QStringLiteral("checkOrderConvention"));
  left->addWidget(m_checkOrderConvention);
  left->addStretch(1);

  auto* right = new QHBoxLayout;
  m_wndDiagram = new CParameterDiagram(this);
  m_wndDiagram->setObjectName(QStringLiteral("diagram"));
  right->addWidget(m_wndDiagram, 1);
  auto* spins = new QVBoxLayout;
  m_spinAngle1 = new CSpinButton(this);
  m_spinAngle1->setObjectName(QStringLiteral("spinAngle1"));
  m_spinAngle2 = new CSpinButton(this);
  m_spinAngle2->setObjectName(QStringLiteral("spinAngle2"));
  m_spinAngle1->setToolTip(QStringLiteral("Turn the diagram"));
  m_spinAngle2->setToolTip(QStringLiteral("Turn the diagram"));
  spins->addWidget(m_spinAngle1);
  spins->addWidget(m_spinAngle2);
  spins->addStretch(1);
  right->addLayout(spins);
  outer->addLayout(right, 1);

  connect(m_editWavelength, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusWavelength);
  connect(m_editPeriod, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusPeriod);
  connect(m_editLinesPerMM, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusLinesPerMM);
  // A finished calculation takes the same path as leaving the field. If the focus loss follows,
  // the text is already marked as accepted and the second run returns without storing.
  connect(m_editLinesPerMM, &CCalcEdit::calcDone, this, &CParameterTabView::OnKillFocusLinesPerMM);
  connect(m_editTheta, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusTheta);
  connect(m_editPhi, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusPhi);
  connect(m_editAlpha, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusAlpha);
  connect(m_editBeta, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusBeta);
  connect(m_editUnitFactor, &CEditR::killFocus, this, &CParameterTabView::OnKillFocusUnitFactor);
  // The activated signal comes only from a choice by the user, not from setCurrentIndex.
  // OnKillFocusUnitFactor relies on this: with currentIndexChanged, its own change of the
  // selection would run OnSelChangeUnits and overwrite the factor just typed.
  connect(m_comboUnits, &QComboBox::activated, this, &CParameterTabView::OnSelChangeUnits);
  connect(m_btnSuperstrate, &QPushButton::clicked, this, &CParameterTabView::OnSelectSuperstrate);
  connect(m_btnSubstrate, &QPushButton::clicked, this, &CParameterTabView::OnSelectSubstrate);
  // The clicked signal is not sent by setChecked, so loading the box in OnInitialUpdate does not
  // write back to the document.
  connect(m_checkOrderConvention, &QCheckBox::clicked, this,
          &CParameterTabView::OnOrderConvention);
  // The spin reports the framework's delta (-1 for the up arrow); the diagram turns
  // forward with the up arrow.
  connect(m_spinAngle1, &CSpinButton::deltaPos, this, [this](int d) { OnDeltaPosAngle1(-d); });
  connect(m_spinAngle2, &CSpinButton::deltaPos, this, [this](int d) { OnDeltaPosAngle2(-d); });
}

void CParameterTabView::MapCommands() {
  // The position in this array is the value stored in m_nMethod, and OnMethod uses it as an index
  // into its pane names. The order of the two lists must stay the same.
  const int methods[] = {cmd::ID_METHOD_AE, cmd::ID_METHOD_RK, cmd::ID_METHOD_BS};
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value, because the handler runs long after the loop variable is
    // gone.
    MapCommand(methods[i], [this, i] { OnMethod(i); });
    MapUpdate(methods[i], [this, i](CCmdUI& ui) { ui.SetCheck(m_pDoc && m_pDoc->m_nMethod == i); });
  }
  MapCommand(cmd::ID_ALLOW_GAIN, [this] { OnAllowGain(); });
  MapUpdate(cmd::ID_ALLOW_GAIN, [this](CCmdUI& ui) { ui.SetCheck(m_pDoc && m_pDoc->m_bAllowGain != 0); });
  // As with the methods, the position is the stored value: 0 for 64 bit, 1 for 128 bit and 2 for
  // 256 bit.
  const int precisions[] = {cmd::ID_RUN_64BIT, cmd::ID_RUN_128BIT, cmd::ID_RUN_256BIT};
  for (int i = 0; i < 3; ++i) {
    MapCommand(precisions[i], [this, i] { OnPrecision(i); });
    MapUpdate(precisions[i],
              [this, i](CCmdUI& ui) { ui.SetCheck(m_pDoc && m_pDoc->m_nPrecision == i); });
  }
  // "Control Parameters" is not offered on this tab.
  MapUpdate(cmd::ID_CONTROL_PARAMETERS, [](CCmdUI& ui) { ui.Enable(false); });
  for (int id : {cmd::ID_EDIT_CUT, cmd::ID_EDIT_COPY, cmd::ID_EDIT_PASTE})
    MapCommand(id, [this, id] { OnClipboard(id); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { OnMaterialEditor(); });
}

// ---------------------------------------------------------------------------------
// Initial update, activation, reload

void CParameterTabView::OnInitialUpdate() {
  // This comes first, since WriteMaterialsTexts and ReloadParameters do nothing while the pointer
  // is null.
  m_pDoc = GetDocument();
  // The first activation after this call skips its refresh, because the form has just been filled
  // from the document.
  m_bFirstActivation = true;
  WriteMaterialsTexts();
  {
    // Clearing and filling the box moves its current index; the blocker keeps those steps from
    // being reported as changes.
    const QSignalBlocker block(m_comboUnits);
    m_comboUnits->clear();
    for (const params::UnitEntry& unit : params::kUnits)
      m_comboUnits->addItem(QString::fromLatin1(unit.pszText));
    // The index comes from the document, so it passes through ValidUnitIndex before it is used as
    // a position in the list.
    m_comboUnits->setCurrentIndex(params::ValidUnitIndex(m_pDoc->m_nUnits));
  }
  SetUnitLabels(params::UnitAt(m_pDoc->m_nUnits).pszText);
  // Both rotations start at 10 degrees. They are set before ReloadParameters, which draws the
  // diagram with them, and directly rather than through Store, so opening the tab does not mark
  // the document modified.
  m_pDoc->m_dDiagramAngle1 = 10.0;
  m_pDoc->m_dDiagramAngle2 = 10.0;
  ReloadParameters();
  // Any stored sign other than 1 shows as ticked; OnOrderConvention writes -1 for a ticked box and
  // 1 for a clear one.
  m_checkOrderConvention->setChecked(m_pDoc->m_nOrderSign != 1);
}

void CParameterTabView::OnActivateView(bool bActivate) {
  // The old state is saved before it is overwritten, because the test below has to tell a repeated
  // activation from a return to the tab.
  const bool bWasActive = m_bActive;
  m_bActive = bActivate;
  if (!bActivate) return;
  // Activated again while it is the tab on show, with the focus on a field of the
  // form: the user may be typing in it, nothing to do. Coming back from another tab
  // the focus tells nothing: the tab widget has already put it back into the field
  // that had it when the tab was left, and the document may have changed since.
  QWidget* focus = QApplication::focusWidget();
  if (bWasActive && focus && isAncestorOf(focus)) return;
  if (!m_bFirstActivation) {
    m_pDoc = GetDocument();
    // A delay of zero runs the refresh from the event loop, once the current activation and its
    // focus changes have finished. Passing this as the context drops the call if the view is
    // deleted first.
    QTimer::singleShot(0, this, [this] {
      if (!m_bDestroying) OnUpdate();
    });
  }
  m_bFirstActivation = false;
}

// Everything the tab shows of the document: the media (their n and k depend on the
// wavelength too), the fields, the Stokes parameters and the diagram.
void CParameterTabView::OnUpdate() {
  WriteMaterialsTexts();
  ReloadParameters();
}

void CParameterTabView::ReloadParameters() {
  if (!m_pDoc) return;
  // Lengths are scaled for display, angles are taken as they are. With a factor of 1000, a stored
  // period of 0.5 is shown as 500, while the lines per millimetre come from the stored 0.5 and
  // remain 2000 in any unit.
  const double f = m_pDoc->m_dUnitFactor;
  m_dPeriod = m_pDoc->m_dPeriod * f;
  m_dWavelength = m_pDoc->m_dWavelength * f;
  m_dTheta = m_pDoc->m_dTheta;
  m_dPhi = m_pDoc->m_dPhi;
  m_dAlpha = m_pDoc->m_dAlpha;
  m_dBeta = m_pDoc->m_dBeta;
  m_dLinesPerMM = params::LinesPerMM(m_pDoc->m_dPeriod);
  m_dUnitFactor = f;
  // WriteFields still writes the previous Stokes values; UpdateStokes then replaces them from the
  // new alpha and beta. Both it and UpdateDiagram read the members, so they must follow the
  // assignments above.
  WriteFields();
  UpdateStokes();
  UpdateDiagram();
}

// The number is kept beside its text so that rounding for display loses nothing: 0.123456789 may
// read 0.12345679 in the field, yet the exchange gets the full value back.
void CParameterTabView::SetFieldText(CEditR* edit, const std::string& text, double value) {
  const QString t = Q(text);
  edit->setText(t);
  edit->setProperty(kShownTextProperty, t);
  edit->setProperty(kShownValueProperty, value);
}

void CParameterTabView::SetFixed8(CEditR* edit, double value) {
  SetFieldText(edit, params::FormatFixed8(value), value);
}

bool CParameterTabView::IsUnchanged(const CEditR* edit) const {
  const QVariant shown = edit->property(kShownTextProperty);
  // The comparison is on the text alone, so a field that was edited and then put back to the same
  // digits counts as unchanged. A field that never had a text written by the form counts as
  // changed.
  return shown.isValid() && shown.toString() == edit->text();
}

void CParameterTabView::WriteFields() {
  const std::pair<CEditR*, double> fields[] = {
      {m_editWavelength, m_dWavelength}, {m_editPeriod, m_dPeriod},
      {m_editLinesPerMM, m_dLinesPerMM}, {m_editTheta, m_dTheta},
      {m_editPhi, m_dPhi},               {m_editAlpha, m_dAlpha},
      {m_editBeta, m_dBeta},             {m_editUnitFactor, m_dUnitFactor},
      {m_editS1, m_dS1},                 {m_editS2, m_dS2},
      {m_editS3, m_dS3}};
  for (const auto& [edit, value] : fields)
    SetFieldText(edit, params::FormatFieldValue(value), value);
}

// Reads the fields in the order of the table and stops at the first bad one. Members before it
// have then been refreshed, while its own member and the later ones keep their old values.
bool CParameterTabView::UpdateData() {
  struct Exchange {
    CEditR* edit;
    Field field;
    double* member;
  };
  const Exchange fields[] = {
      {m_editWavelength, Field::Wavelength, &m_dWavelength},
      {m_editPeriod, Field::Period, &m_dPeriod},
      {m_editLinesPerMM, Field::LinesPerMM, &m_dLinesPerMM},
      {m_editTheta, Field::Theta, &m_dTheta},
      {m_editPhi, Field::Phi, &m_dPhi},
      {m_editAlpha, Field::Alpha, &m_dAlpha},
      {m_editBeta, Field::Beta, &m_dBeta},
      {m_editUnitFactor, Field::UnitFactor, &m_dUnitFactor},
  };
  // Lengths are shown in the document's units. A field that still shows the form's own
  // text is taken as the value the form wrote there, not as its rounded digits, and is
  // not checked again: it is what the document holds (or what the form derived from
  // it), not the user's input. So "%2.8f" of a small period in centimetres (which reads
  // as 0) is never refused, and a document whose values lie outside the ranges (a file
  // written before they were narrowed) never holds the user in a field they did not
  // touch: only what the user types is checked.
  const double factor = m_pDoc ? m_pDoc->m_dUnitFactor : 1.0;
  for (const Exchange& f : fields) {
    if (IsUnchanged(f.edit)) {
      *f.member = f.edit->property(kShownValueProperty).toDouble();
      continue;
    }
    const params::ExchangeResult r =
        params::ExchangeField(f.field, f.edit->text().toStdString(), factor);
    if (!r.bOk) {
      kit::AfxMessageBox(r.strMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
      // The bad field need not be the one just left, since all of them are read. It gets the focus
      // with its text selected, so that typing replaces the entry.
      f.edit->setFocus(Qt::OtherFocusReason);
      f.edit->selectAll();
      return false;
    }
    *f.member = r.dValue;
  }
  return true;
}

// The member passed in must be the one that UpdateData fills for this edit, because the value
// tested and returned is read from it after the exchange. When bExchanged stays false, the caller
// must not store anything.
void CParameterTabView::CheckField(Checked& result, Field field, CEditR* edit,
                                   double& member) {
  result = Checked();
  if (m_bDestroying || !m_pDoc) return;
  // This has to be read before the accepted branch below records the current text as the form's
  // own; after that, a typed value would look unchanged.
  const bool unchanged = IsUnchanged(edit);
  if (!UpdateData()) return;
  result.bExchanged = true;
  // A field the user passed through without typing holds the form's own value, which
  // is what the document holds (lines per millimetre of a tiny period may be "inf"):
  // it is not tested against the field's rule either.
  const params::FieldCheck check =
      unchanged ? params::FieldCheck{true, member} : params::CheckField(field, member);
  if (!check.bAccepted) {
    // A rejected value is replaced in both the member and the field, and bUnchanged stays false,
    // so the caller goes on to store the replacement in the document.
    const params::FieldRule& rule = params::RuleOf(field);
    kit::MessageBox(rule.pszMessage, rule.pszCaption, kit::MB_OK);
    member = rule.dReplacement;
    SetFieldText(edit, rule.pszReplacementText, rule.dReplacement);
    result.bAccepted = false;
  } else {
    result.bUnchanged = unchanged;
    // The document takes this text's value: it is the field's own text from now on.
    edit->setProperty(kShownTextProperty, edit->text());
    // From here a second pass through the field without typing is unchanged and stores nothing, so
    // a typed value is converted to micrometres once and does not drift.
    edit->setProperty(kShownValueProperty, member);
  }
  // For a length this is still in display units; the handlers convert it with LengthFromField
  // before storing.
  result.dValue = member;
}

// The target is a reference into the document, so m_pDoc must be set. The exact comparison is
// intended to keep an equal value from marking the document modified.
void CParameterTabView::Store(double& target, double value) {
  if (target == value) return;
  target = value;
  m_pDoc->SetModifiedFlag();
}

void CParameterTabView::Store(int& target, int value) {
  if (target == value) return;
  target = value;
  m_pDoc->SetModifiedFlag();
}

// ---------------------------------------------------------------------------------
// Field checks

// GCC 12 takes the check's result, a local passed by reference, for a pointer that
// outlives it.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

// The refresh runs even when the text is unchanged, as n and k follow the wavelength. With a
// factor of 1000, a typed 633 is stored as 0.633 micrometres.
void CParameterTabView::OnKillFocusWavelength() {
  Checked c;
  CheckField(c, Field::Wavelength, m_editWavelength, m_dWavelength);
  if (!c.bExchanged) return;
  if (!c.bUnchanged)
    Store(m_pDoc->m_dWavelength, params::LengthFromField(c.dValue, m_pDoc->m_dUnitFactor));
  WriteMaterialsTexts();
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusPeriod() {
  Checked c;
  CheckField(c, Field::Period, m_editPeriod, m_dPeriod);
  if (!c.bExchanged || c.bUnchanged) return;
  Store(m_pDoc->m_dPeriod, params::LengthFromField(c.dValue, m_pDoc->m_dUnitFactor));
  // Derived from the stored micrometres, not from the field: a period of 2 micrometres gives 500
  // lines per millimetre whatever the display unit.
  m_dLinesPerMM = params::LinesPerMM(m_pDoc->m_dPeriod);
  // SetFixed8 marks the text as the form's own. Passing through this field later therefore does
  // not turn its rounded digits back into a slightly different period.
  SetFixed8(m_editLinesPerMM, m_dLinesPerMM);
  UpdateDiagram();
}

// The mirror of the period check: the typed count sets the stored period, and the period field is
// rewritten from it. A count of 1250 gives 0.8 micrometres, shown as 800 with a factor of 1000.
void CParameterTabView::OnKillFocusLinesPerMM() {
  Checked c;
  CheckField(c, Field::LinesPerMM, m_editLinesPerMM, m_dLinesPerMM);
  if (!c.bExchanged || c.bUnchanged) return;
  Store(m_pDoc->m_dPeriod, params::PeriodFromLinesPerMM(c.dValue));
  m_dPeriod = m_pDoc->m_dPeriod * m_pDoc->m_dUnitFactor;
  SetFixed8(m_editPeriod, m_dPeriod);
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusTheta() {
  Checked c;
  CheckField(c, Field::Theta, m_editTheta, m_dTheta);
  if (!c.bExchanged) return;
  // Angles are stored in degrees exactly as typed; only UpdateDiagram turns them into radians.
  if (!c.bUnchanged) Store(m_pDoc->m_dTheta, c.dValue);
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusPhi() {
  Checked c;
  CheckField(c, Field::Phi, m_editPhi, m_dPhi);
  if (!c.bExchanged) return;
  if (!c.bUnchanged) Store(m_pDoc->m_dPhi, c.dValue);
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusAlpha() {
  Checked c;
  CheckField(c, Field::Alpha, m_editAlpha, m_dAlpha);
  if (!c.bExchanged) return;
  if (!c.bUnchanged) Store(m_pDoc->m_dAlpha, c.dValue);
  // Alpha and beta determine the Stokes parameters, so these two handlers recompute them; theta
  // and phi have no part in them.
  UpdateStokes();
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusBeta() {
  Checked c;
  CheckField(c, Field::Beta, m_editBeta, m_dBeta);
  if (!c.bExchanged) return;
  if (!c.bUnchanged) Store(m_pDoc->m_dBeta, c.dValue);
  UpdateStokes();
  UpdateDiagram();
}

void CParameterTabView::OnKillFocusUnitFactor() {
  Checked c;
  CheckField(c, Field::UnitFactor, m_editUnitFactor, m_dUnitFactor);
  // Leaving the field without typing in it changes nothing.
  if (!c.bExchanged || c.bUnchanged) return;
  // A factor of the user's own selects the arbitrary unit. A rejected one has been replaced by the
  // rule's value, and the selection goes back to microns.
  const int units = c.bAccepted ? params::kUnitsArbitrary : params::kUnitsMicrons;
  m_comboUnits->setCurrentIndex(units);
  Store(m_pDoc->m_nUnits, units);
  Store(m_pDoc->m_dUnitFactor, c.dValue);
  SetUnitLabels(params::kUnits[units].pszText);
  // Only the display changes: the stored lengths stay as they are and are scaled again with the
  // factor stored just above. A stored 0.5 reads 5 with a factor of 10.
  const double f = m_pDoc->m_dUnitFactor;
  m_dPeriod = m_pDoc->m_dPeriod * f;
  m_dWavelength = m_pDoc->m_dWavelength * f;
  m_dLinesPerMM = params::LinesPerMM(m_pDoc->m_dPeriod);
  SetFixed8(m_editPeriod, m_dPeriod);
  SetFixed8(m_editWavelength, m_dWavelength);
  SetFixed8(m_editLinesPerMM, m_dLinesPerMM);
}

// ---------------------------------------------------------------------------------
// Units, materials, order sign, rotations

void CParameterTabView::SetUnitLabels(const char* pszText) {
  m_labelWavelengthUnits->setText(QString::fromLatin1(pszText));
  m_labelPeriodUnits->setText(QString::fromLatin1(pszText));
}

// Takes the factor from the unit table and rescales the two length fields. The lines per
// millimetre are left alone, since they do not depend on the display unit.
void CParameterTabView::OnSelChangeUnits(int nIndex) {
  if (!m_pDoc) return;
  const int units = params::ValidUnitIndex(nIndex);
  const params::UnitEntry& entry = params::kUnits[units];
  Store(m_pDoc->m_nUnits, units);
  Store(m_pDoc->m_dUnitFactor, entry.dFactor);
  m_dUnitFactor = entry.dFactor;
  SetUnitLabels(entry.pszText);
  m_dPeriod = m_pDoc->m_dPeriod * entry.dFactor;
  m_dWavelength = m_pDoc->m_dWavelength * entry.dFactor;
  SetFixed8(m_editPeriod, m_dPeriod);
  SetFixed8(m_editWavelength, m_dWavelength);
  SetFixed8(m_editUnitFactor, entry.dFactor);
}

std::string CParameterTabView::MaterialsText(const CRefractiveIndexProp& prop) const {
  double n = 1.0;
  double k = 0.0;
  // Without a document the wavelength is taken as 1 micrometre. An entry with no index data gives
  // "(1.00000, 0.00000)".
  IndexOf(prop, m_pDoc ? m_pDoc->m_dWavelength : 1.0, n, k);
  return kit::Format("(%1.5f, %1.5f)", n, k);
}

void CParameterTabView::WriteMaterialsTexts() {
  if (!m_pDoc) return;
  m_labelSubstrate->setText(Q(MaterialsText(m_pDoc->m_propSubstrate)));
  m_labelSuperstrate->setText(Q(MaterialsText(m_pDoc->m_propSuperstrate)));
}

// The argument refers to the document's own superstrate or substrate, so the assignments below
// change the document directly. An empty result from the picker leaves everything as it was.
void CParameterTabView::SelectMaterial(CRefractiveIndexProp& prop) {
  if (!m_pDoc) return;
  const std::optional<CRefractiveIndexProp> picked = PickMaterial(this, m_pDoc, prop);
  if (!picked) return;
  const CRefractiveIndexProp& chosen = *picked;
  // Only these three members are taken over; whatever else the document's entry holds is kept. The
  // modified flag is set even if the same material was picked again.
  prop.m_nModelType = chosen.m_nModelType;
  prop.m_nModelEntry = chosen.m_nModelEntry;
  prop.m_bUpdateRefractiveIndex = chosen.m_bUpdateRefractiveIndex;
  m_pDoc->SetModifiedFlag();
  WriteMaterialsTexts();
  UpdateDiagram();
}

void CParameterTabView::OnSelectSuperstrate() { SelectMaterial(m_pDoc->m_propSuperstrate); }

void CParameterTabView::OnSelectSubstrate() { SelectMaterial(m_pDoc->m_propSubstrate); }

void CParameterTabView::OnOrderConvention() {
  if (!m_pDoc) return;
  Store(m_pDoc->m_nOrderSign, m_checkOrderConvention->isChecked() ? -1 : 1);
  UpdateDiagram();
}

void CParameterTabView::OnDeltaPosAngle1(int nDelta) {
  if (!m_pDoc) return;
  // The rotation is kept in the document but changed without SetModifiedFlag, so turning the
  // diagram does not count as an edit.
  m_pDoc->m_dDiagramAngle1 = params::StepDiagramAngle(m_pDoc->m_dDiagramAngle1, nDelta);
  UpdateDiagram();
}

void CParameterTabView::OnDeltaPosAngle2(int nDelta) {
  if (!m_pDoc) return;
  m_pDoc->m_dDiagramAngle2 = params::StepDiagramAngle(m_pDoc->m_dDiagramAngle2, nDelta);
  UpdateDiagram();
}

void CParameterTabView::UpdateStokes() {
  // Uses the members rather than the document, so they must be up to date before the call;
  // ReloadParameters and CheckField see to that.
  const params::Stokes s = params::ComputeStokes(m_dAlpha, m_dBeta);
  m_dS1 = s.dS1;
  m_dS2 = s.dS2;
  m_dS3 = s.dS3;
  SetFieldText(m_editS1, kit::Format("%f", m_dS1), m_dS1);
  SetFieldText(m_editS2, kit::Format("%f", m_dS2), m_dS2);
  SetFieldText(m_editS3, kit::Format("%f", m_dS3), m_dS3);
}

void CParameterTabView::UpdateDiagram() {
  if (!m_pDoc) return;
  // Filled in place through a reference to the diagram's own input. The angles come from the
  // members in degrees, the lengths from the document in micrometres, so the drawing does not
  // depend on the display unit.
  params::DiagramInput& in = m_wndDiagram->m_input;
  in.dTheta = params::ToRadians(m_dTheta);
  in.dPhi = params::ToRadians(m_dPhi);
  in.dAlpha = params::ToRadians(m_dAlpha);
  in.dBeta = params::ToRadians(m_dBeta);
  in.dWavelength = m_pDoc->m_dWavelength;
  in.dPeriod = m_pDoc->m_dPeriod;
  IndexOf(m_pDoc->m_propSubstrate, m_pDoc->m_dWavelength, in.dSubN, in.dSubK);
  IndexOf(m_pDoc->m_propSuperstrate, m_pDoc->m_dWavelength, in.dSupN, in.dSupK);
  in.dRot1 = params::ToRadians(m_pDoc->m_dDiagramAngle1);
  in.dRot2 = params::ToRadians(m_pDoc->m_dDiagramAngle2);
  in.nOrderSign = m_pDoc->m_nOrderSign;
  // update() only schedules a repaint, so several calls in one pass of the event loop can end in a
  // single drawing.
  m_wndDiagram->update();
}

// ---------------------------------------------------------------------------------
// Commands

void CParameterTabView::OnMethod(int nMethod) {
  // Indexed by the method number 0 to 2 that MapCommands passes, so 1 shows "RK".
  static const char* const kPane[] = {"AE", "RK", "BS"};
  m_pDoc->m_nMethod = nMethod;
  if (CMainFrame* frame = GetParentFrame()) frame->SetMethodPane(kPane[nMethod]);
}

void CParameterTabView::OnAllowGain() {
  m_pDoc->m_bAllowGain = ~m_pDoc->m_bAllowGain;
  // The shared materials object has its own copy of the flag, which must follow the document's for
  // lookups to use the same setting.
  g_materials.m_bAllowGain = m_pDoc->m_bAllowGain;
}

void CParameterTabView::OnPrecision(int nPrecision) { m_pDoc->m_nPrecision = nPrecision; }

void CParameterTabView::OnClipboard(int nID) {
  QWidget* focus = QApplication::focusWidget();
  auto* edit = qobject_cast<QLineEdit*>(focus);
  // The command acts only on a line edit inside this form; with the focus anywhere else it does
  // nothing.
  if (!edit || !isAncestorOf(edit)) return;
  if (nID == cmd::ID_EDIT_CUT) edit->cut();
  if (nID == cmd::ID_EDIT_COPY) edit->copy();
  if (nID == cmd::ID_EDIT_PASTE) edit->paste();
  // Away and back: the field's check runs as if it had been left.
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
  if (!m_bDestroying && edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
}

void CParameterTabView::OnMaterialEditor() {
  // A false result means there is nothing to refresh. Otherwise the document's entries may now
  // give other n and k values, so every place that shows them is written again.
  if (!RunMaterialsEditor(this, m_pDoc)) return;
  if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
  WriteMaterialsTexts();
  UpdateDiagram();
}
