#include "runs/ui/ControlParamsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "runs/sweep/RunFields.h"
#include "kit/ui/EditR.h"

CCntlParams::CCntlParams(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CntlParams"));
  setWindowTitle(QStringLiteral("Control Parameters"));
  auto* layout = new QVBoxLayout(this);
  auto addText = [&](const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  };
  addText("Runge-Kutta and Bulirsch-Stoer algorithms take two parameters: maximum thickness, "
          "and relative error.");
  addText("Maximum thickness (in relative units: 2pi z/lambda) flags automatic layer "
          "subdivision, which limits integration depth and improves convergence.");
  addText("Relative error, halts integration when error estimate drops below the relative "
          "error on any step iteration. ");

  auto* grid = new QGridLayout;
  m_editMaxThickness = new CEditR(this);
  m_editMaxThickness->setObjectName(QStringLiteral("editMaxThickness"));
  m_editRelError = new CEditR(this);
  m_editRelError->setObjectName(QStringLiteral("editRelError"));
  grid->addWidget(new QLabel(QStringLiteral("Max Thickness:"), this), 0, 0);
  grid->addWidget(m_editMaxThickness, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Recommended value = 0.7"), this), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Rel. Error:"), this), 1, 0);
  grid->addWidget(m_editRelError, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Recommended value = 0.001"), this), 1, 2);
  layout->addLayout(grid);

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

  connect(m_btnOK, &QPushButton::clicked, this, &CCntlParams::OnOK);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CCntlParams::~CCntlParams() = default;

void CCntlParams::showEvent(QShowEvent* event) {
  if (!m_bLoaded) LoadFields();
  QDialog::showEvent(event);
}

void CCntlParams::LoadFields() {
  m_bLoaded = true;
  m_editMaxThickness->setText(QString::fromStdString(kit::Format("%.15g", m_dMaxThickness)));
  m_editRelError->setText(QString::fromStdString(kit::Format("%.15g", m_dRelError)));
}

bool CCntlParams::SaveFields() {
  const std::pair<CEditR*, double*> fields[] = {{m_editMaxThickness, &m_dMaxThickness},
                                                {m_editRelError, &m_dRelError}};
  for (const auto& [edit, member] : fields) {
    double value = *member;
    const std::string text = edit->text().toStdString();
    const std::optional<std::string> refused = edit == m_editMaxThickness
                                                   ? sweep::CheckMaxThickness(text, value)
                                                   : sweep::CheckRelError(text, value);
    if (refused) {
      kit::AfxMessageBox(*refused, kit::MB_OK | kit::MB_ICONEXCLAMATION);
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
      return false;
    }
    *member = value;
  }
  return true;
}

void CCntlParams::OnOK() {
  if (SaveFields()) accept();
}
