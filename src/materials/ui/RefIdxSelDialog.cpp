/*
 * Shows a modal dialog for choosing a model, one of its materials and an update flag, with the
 * index text and a colour swatch of the choice. The presenter base keeps the selection and
 * computes what is shown; the handlers here pass it the user's action and then call UpdateControls
 * to display the outcome. A caller sets the starting entry, the database and the document before
 * DoModal, because the controls are filled from them before the modal loop starts. The choice
 * reaches m_prop through Apply or OK, and PickMaterialWithDialog wraps the whole sequence.
 */
#include "materials/ui/RefIdxSelDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/services/Services.h"
#include "kit/ui/ElidedLabel.h"
#include "materials/presenters/ModelNames.h"
#include "materials/ui/ColorMapDialog.h"
#include "materials/ui/ColorStatic.h"

namespace {
// Refills a combo box when its items differ from names.
void FillCombo(QComboBox* combo, const std::vector<std::string>& names) {
  // Comparing the counts first keeps the loop within both lists; equal lists are left untouched.
  bool same = combo->count() == static_cast<int>(names.size());
  for (int i = 0; same && i < combo->count(); ++i)
    same = combo->itemText(i) == QString::fromStdString(names[size_t(i)]);
  if (same) return;
  combo->clear();
  for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
}
}  // namespace

CRefIdxSelDialog::CRefIdxSelDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Refractive Index Selection");

  m_wndModel = new QComboBox(this);
  for (const char* name : kModelNames) m_wndModel->addItem(name);
  // Names and indices of any length keep the dialog's width: the list is as wide as
  // 16 characters (its pop-up shows the whole names, its tooltip the chosen one), the
  // Index line as wide as an index of ordinary size, eliding a longer one.
  m_wndMaterial = new QComboBox(this);
  m_wndMaterial->setMinimumContentsLength(16);
  m_wndMaterial->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_wndIndex = new kitui::CElidedLabel(this);
  m_wndIndex->setMinimumWidth(m_wndIndex->fontMetrics().horizontalAdvance("Index = (0.00000, 0.00000)  "));
  // The Ignored policy disregards the width the text asks for, so only the minimum set above
  // counts in the layout.
  m_wndIndex->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_wndUpdate = new QCheckBox("Lambda change update", this);
  m_wndSwatch = new CColorStatic(this);
  m_wndSwatch->setFixedSize(56, 56);

  m_btnOK = new QPushButton("OK", this);
  m_btnOK->setDefault(true);
  m_btnApply = new QPushButton("Apply", this);
  m_btnCancel = new QPushButton("Cancel", this);
  m_btnColorMap = new QPushButton("Color Map", this);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Model:", this), 0, 0);
  grid->addWidget(m_wndModel, 0, 1);
  grid->addWidget(new QLabel("Material:", this), 1, 0);
  grid->addWidget(m_wndMaterial, 1, 1);
  grid->addWidget(m_wndIndex, 2, 0, 1, 2);
  grid->addWidget(m_wndUpdate, 3, 0, 1, 2);
  grid->addWidget(m_wndSwatch, 0, 2, 3, 1, Qt::AlignCenter);
  grid->addWidget(m_btnColorMap, 3, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnApply);
  buttons->addWidget(m_btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The dialog is held at its layout's size hint and cannot be resized by the user. Any control
  // that grew with its text would therefore change the dialog's size.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // These signals come from user actions only, so setting the controls from code does not call the
  // handlers.
  connect(m_wndModel, &QComboBox::activated, this, [this] { OnSelchangeModel(); });
  connect(m_wndMaterial, &QComboBox::activated, this, [this] { OnSelchangeMaterial(); });
  connect(m_wndUpdate, &QCheckBox::clicked, this, [this] { OnLambdaUpdate(); });
  connect(m_btnColorMap, &QPushButton::clicked, this, [this] { OnColorMap(); });
  connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CRefIdxSelDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? kit::IDOK : kit::IDCANCEL;
}

// The presenter goes first, because UpdateControls reads the lists, selections and colours it
// prepares.
void CRefIdxSelDialog::OnInitDialog() {
  kit::RunCommand([this] { CRefIdxSelPresenter::OnInitDialog(); });
  UpdateControls();
  m_wndModel->setFocus();
}

// A new model can bring another material list, so all controls are refreshed and not just the
// index and swatch.
void CRefIdxSelDialog::OnSelchangeModel() {
  const int pos = m_wndModel->currentIndex();
  kit::RunCommand([this, pos] { CRefIdxSelPresenter::OnSelchangeModel(pos); });
  UpdateControls();
}

void CRefIdxSelDialog::OnSelchangeMaterial() {
  const int pos = m_wndMaterial->currentIndex();
  kit::RunCommand([this, pos] { CRefIdxSelPresenter::OnSelchangeMaterial(pos); });
  UpdateControls();
}

void CRefIdxSelDialog::OnLambdaUpdate() {
  // No refresh follows, as the check box already shows the new state.
  CRefIdxSelPresenter::OnLambdaUpdate(m_wndUpdate->isChecked());
}

void CRefIdxSelDialog::OnColorMap() {
  // The button is disabled without a document; this test covers a direct call of the handler.
  if (!m_pDoc) return;
  CColorMapDialog dlg(this);
  dlg.m_pDoc = m_pDoc;
  dlg.DoModal();  // the dialog itself writes the document's maps on OK
  // The colours are computed again whatever the result, since the maps may have changed; the
  // swatch then takes them in UpdateControls.
  RecomputeColors();
  UpdateControls();
}

// The base class must be named: a plain OnApply() would call this handler again without end.
void CRefIdxSelDialog::OnApply() { CRefIdxSelPresenter::OnApply(); }

// The choice is copied into m_prop before closing, so the caller finds it there even if Apply was
// never pressed.
void CRefIdxSelDialog::OnOK() {
  CRefIdxSelPresenter::OnApply();
  accept();
}

void CRefIdxSelDialog::UpdateControls() {
  const QSignalBlocker b1(m_wndModel), b2(m_wndMaterial), b3(m_wndUpdate);
  m_wndModel->setCurrentIndex(m_nModelSel);
  // The list must be refilled before the index is set: refilling resets the current item, and
  // m_nMaterialSel counts in the new list. The tooltip comes after both, as it takes the text of
  // the item then chosen.
  FillCombo(m_wndMaterial, m_arMaterials);
  m_wndMaterial->setCurrentIndex(m_nMaterialSel);
  m_wndMaterial->setToolTip(m_wndMaterial->currentText());
  m_wndIndex->setText(QString::fromStdString(m_strIndexText));
  m_wndUpdate->setChecked(m_bUpdate != 0);
  m_wndSwatch->SetColors(m_crBack, m_crHatch);
  m_btnColorMap->setEnabled(m_pDoc != nullptr);
}

bool PickMaterialWithDialog(QWidget* parent, CRefractiveIndexProp& prop, CMaterials& db,
                            IColorMapDocument* pDoc) {
  CRefIdxSelDialog dlg(parent);
  dlg.m_nModelType = prop.m_nModelType;
  dlg.m_nModelEntry = prop.m_nModelEntry;
  dlg.m_bUpdate = prop.m_bUpdateRefractiveIndex;
  // The dialog keeps only pointers to the database and the document, so both must stay alive until
  // DoModal returns.
  dlg.m_pMaterials = &db;
  dlg.m_pDoc = pDoc;
  // Apply followed by Cancel changes dlg.m_prop but leaves the caller's prop alone, because the
  // copy is made only after IDOK.
  if (dlg.DoModal() != kit::IDOK) return false;
  prop = dlg.m_prop;
  return true;
}
