/*
 * Lets the user edit two integration parameters as text and hands them back as checked numbers.
 * The caller sets the two public members after construction, LoadFields shows them in the edits,
 * and SaveFields checks the texts and stores the results in the same members.
 */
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

// Builds the widgets only; the edits stay empty here because the caller assigns the members after
// the constructor has run. The widgets are children of the dialog, which deletes them.
CCntlParams::CCntlParams(QWidget* parent) : CFieldDialog(parent) {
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

  AddButtons(layout);
}

CCntlParams::~CCntlParams() = default;

void CCntlParams::LoadFields() {
  // 15 significant digits show 0.7 as "0.7", where 17 would show 0.69999999999999996, and still
  // reproduce a typed number of up to 15 digits.
  m_editMaxThickness->setText(QString::fromStdString(kit::Format("%.15g", m_dMaxThickness)));
  m_editRelError->setText(QString::fromStdString(kit::Format("%.15g", m_dRelError)));
}

bool CCntlParams::SaveFields() {
  const std::pair<CEditR*, double*> fields[] = {{m_editMaxThickness, &m_dMaxThickness},
                                                {m_editRelError, &m_dRelError}};
  // Fields are checked in this order and each is stored as soon as it passes. If the relative
  // error is refused, m_dMaxThickness already holds the new value, so a caller should copy the
  // members only after Accepted.
  for (const auto& [edit, member] : fields) {
    // Works on a copy, so a refused text leaves this field's member as it was.
    double value = *member;
    const std::string text = edit->text().toStdString();
    // The edit's address selects the check. An empty result means the text was accepted; otherwise
    // it holds the message for the user, and the return below skips the remaining field.
    const std::optional<std::string> refused = edit == m_editMaxThickness
                                                   ? sweep::CheckMaxThickness(text, value)
                                                   : sweep::CheckRelError(text, value);
    if (refused) return RefuseField(edit, *refused);
    *member = value;
  }
  return true;
}
