/*
 * Asks for two numbers in a modal form and leaves them in two public members for the caller to
 * read. UpdateData(false) copies the members to the fields; UpdateData(true) copies them back when
 * a field loses focus and again on OK. The caller sets the members first, then runs OnInitDialog
 * so that the fields show them.
 */
#include "editors/ui/NIndexTransitions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "editors/nm4/DataExchange.h"
#include "kit/ui/EditR.h"
#include "kit/ui/Teardown.h"

CNIndexTransitions::~CNIndexTransitions() {
  // No field check or focus slot runs while the form is being taken down.
  kitui::DetachFromChildren(this);
}

CNIndexTransitions::CNIndexTransitions(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Enter number of index transitions");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_editTransitions = new CEditR(this);
  m_editTransitions->setObjectName("editTransitions");
  m_editThickness = new CEditR(this);
  m_editThickness->setObjectName("editThickness");
  form->addRow("Transitions:", m_editTransitions);
  form->addRow("Thickness:", m_editThickness);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CNIndexTransitions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNIndexTransitions::reject);
  connect(m_editTransitions, &CEditR::killFocus, this, [this] { OnKillFocusUpdateData(); });
  connect(m_editThickness, &CEditR::killFocus, this, [this] { OnKillFocusUpdateData(); });
}

void CNIndexTransitions::OnInitDialog() {
  m_bInitDone = true;
  UpdateData(false);
}

// Fills the fields at the first show only, so hiding and showing the dialog again does not
// overwrite typed text.
void CNIndexTransitions::showEvent(QShowEvent* event) {
  if (!m_bInitDone) OnInitDialog();
  QDialog::showEvent(event);
}

// The fields are taken in order and the first refusal ends the call. When the thickness is
// refused, the transition count has therefore already been stored. A refused field is rewritten
// from its member.
bool CNIndexTransitions::UpdateData(bool bSaveAndValidate) {
  if (!bSaveAndValidate) {
    m_editTransitions->setText(QString::fromStdString(nm4::FieldText(m_nTransitions)));
    m_editThickness->setText(QString::fromStdString(nm4::FieldText(m_dThickness)));
    return true;
  }
  if (!nm4::ExchangeInt(m_editTransitions->text().toStdString(), 0, 100, m_nTransitions)) {
    m_editTransitions->setText(QString::fromStdString(nm4::FieldText(m_nTransitions)));
    return false;
  }
  if (!nm4::ExchangeDouble(m_editThickness->text().toStdString(), 0.0, 1e10, m_dThickness)) {
    m_editThickness->setText(QString::fromStdString(nm4::FieldText(m_dThickness)));
    return false;
  }
  return true;
}

void CNIndexTransitions::accept() {
  if (!UpdateData(true)) return;
  QDialog::accept();
}
