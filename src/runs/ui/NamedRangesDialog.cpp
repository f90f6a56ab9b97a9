/*
 * Lets the user define or remove a named range of a grid's formula engine. ShowNamedRanges copies
 * the engine's texts into the dialog, runs it and, unless it was rejected, passes the edit text
 * and the remove flag to ApplyNamedRangeChoice. The dialog itself never touches the engine: its
 * buttons only record the choice in m_bRemove and m_strSelection before done() closes it.
 */
#include "runs/ui/NamedRangesDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridModel.h"

CNamedRangesDialog::CNamedRangesDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Named Ranges"));
  auto* layout = new QHBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Named Ranges"), this);
  auto* gl = new QVBoxLayout(group);
  m_edit = new QLineEdit(group);
  m_list = new QListWidget(group);
  m_list->setSortingEnabled(true);
  gl->addWidget(m_edit);
  gl->addWidget(m_list);
  layout->addWidget(group);
  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* remove = new QPushButton(QStringLiteral("Remove"), this);
  ok->setObjectName(QStringLiteral("OK"));
  cancel->setObjectName(QStringLiteral("Cancel"));
  remove->setObjectName(QStringLiteral("Remove"));
  ok->setDefault(true);
  for (QPushButton* b : {ok, cancel, remove}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CNamedRangesDialog::OnOK);
  connect(cancel, &QPushButton::clicked, this, &CNamedRangesDialog::OnCancel);
  connect(remove, &QPushButton::clicked, this, &CNamedRangesDialog::OnRemove);
  connect(m_list, &QListWidget::currentTextChanged, m_edit, &QLineEdit::setText);
}

// The list is filled at the first show because the caller sets m_arRanges only after construction;
// m_filled keeps a second show from adding every entry again.
void CNamedRangesDialog::showEvent(QShowEvent* event) {
  if (!m_filled) {
    m_list->addItems(m_arRanges);
    m_filled = true;
  }
  QDialog::showEvent(event);
}

void CNamedRangesDialog::OnOK() {
  m_bRemove = 0;
  m_strSelection = m_edit->text();
  done(QDialog::Accepted);
}

// Ends with Accepted just like OK, so m_bRemove alone tells the caller which button was used.
void CNamedRangesDialog::OnRemove() {
  m_bRemove = 1;
  m_strSelection = m_edit->text();
  done(QDialog::Accepted);
}

// Escape and the window's close button arrive here too, through reject(). It must end in done():
// calling reject() would recurse.
void CNamedRangesDialog::OnCancel() {
  m_bRemove = 0;
  m_strSelection.clear();
  done(QDialog::Rejected);
}

void ShowNamedRanges(kit::GridModel& grid, QWidget* parent, const std::function<int(QDialog&)>& run) {
  kit::FormulaEngine* engine = grid.Formulas();
  if (!engine) return;
  CNamedRangesDialog dialog(parent);
  for (const std::string& text : engine->NamedRangeList()) dialog.m_arRanges << QString::fromStdString(text);
  const int result = run ? run(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return;
  engine->ApplyNamedRangeChoice(dialog.m_strSelection.toStdString(), dialog.m_bRemove != 0);
}
