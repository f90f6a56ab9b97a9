/*
 * Wires the shared buttons of a field dialog so that accept() runs only after the subclass's
 * SaveFields returns true, while Cancel goes straight to reject() and saves nothing.
 */
#include "runs/ui/FieldDialog.h"

#include <QBoxLayout>
#include <QPushButton>

#include "kit/services/Services.h"
#include "kit/ui/EditR.h"

CFieldDialog::CFieldDialog(QWidget* parent) : QDialog(parent) {}

void CFieldDialog::AddButtons(QBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_btnOK = new QPushButton(QStringLiteral("OK"), this);
  m_btnOK->setObjectName(QStringLiteral("btnOK"));
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);
  layout->addLayout(buttons);
  connect(m_btnOK, &QPushButton::clicked, this, &CFieldDialog::OnOK);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CFieldDialog::RefuseField(CEditR* edit, const std::string& text) {
  kit::AfxMessageBox(text, kit::MB_OK | kit::MB_ICONEXCLAMATION);
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  return false;
}

void CFieldDialog::showEvent(QShowEvent* event) {
  // Qt sends a show event again each time a hidden dialog is shown; the flag limits the load to
  // the first, so later shows keep the text typed.
  if (!m_bLoaded) {
    m_bLoaded = true;
    LoadFields();
  }
  QDialog::showEvent(event);
}

void CFieldDialog::OnOK() {
  if (SaveFields()) accept();
}
