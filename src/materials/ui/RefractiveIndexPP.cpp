/*
 * Joins the widgets of a property page to the presenter the page inherits from. A user's choice
 * goes to a presenter handler, and UpdateControls then copies the presenter's members back into
 * the widgets, so those members decide what is shown. Code that changes them has to call
 * UpdateControls afterwards, or the page keeps its old display. Values enter through the two Read
 * methods, which also fill the model list when the presenter asks for it, and leave through the
 * two Apply methods.
 */
#include "materials/ui/RefractiveIndexPP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "kit/services/Services.h"
#include "kit/ui/ElidedLabel.h"
#include "materials/presenters/ModelNames.h"
#include "materials/ui/ColorMapDialog.h"
#include "materials/ui/ColorStatic.h"

CRefractiveIndexPP::CRefractiveIndexPP(int nModelType, int nModelEntry, int bUpdate,
                                       QWidget* parent)
    : QWidget(parent), CRefractiveIndexPPPresenter(nModelType, nModelEntry, bUpdate) {
  m_wndModel = new QComboBox(this);
  m_wndMaterial = new QComboBox(this);
  m_wndMaterial->setMinimumContentsLength(16);
  m_wndIndex = new kitui::CElidedLabel(this);
  m_wndUpdate = new QCheckBox("Lambda change update", this);
  m_wndSwatch = new CColorStatic(this);
  m_wndSwatch->setFixedSize(56, 56);
  m_btnColorMap = new QPushButton("Color Map", this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Model:", this), 0, 0);
  grid->addWidget(m_wndModel, 0, 1);
  grid->addWidget(new QLabel("Material:", this), 1, 0);
  grid->addWidget(m_wndMaterial, 1, 1);
  grid->addWidget(m_wndIndex, 2, 0, 1, 2);
  grid->addWidget(m_wndUpdate, 3, 0, 1, 2);
  grid->addWidget(m_wndSwatch, 0, 2, 3, 1, Qt::AlignCenter);
  grid->addWidget(m_btnColorMap, 3, 2);
  grid->setRowStretch(4, 1);
  // The activated and clicked signals report user actions, not setCurrentIndex or setChecked, so a
  // refresh from code is not taken for a choice.
  connect(m_wndModel, &QComboBox::activated, this, [this] { OnSelchangeModelList(); });
  connect(m_wndMaterial, &QComboBox::activated, this, [this] { OnSelchangeMaterialList(); });
  connect(m_wndUpdate, &QCheckBox::clicked, this, [this] { OnLambdaUpdateBox(); });
  connect(m_btnColorMap, &QPushButton::clicked, this, [this] { OnColorMap(); });
  UpdateControls();
}

void CRefractiveIndexPP::ReadSelection(const kit::CanvasModel& model,
                                       const std::vector<std::uint32_t>& selection) {
  GetFromSelection(model, selection);
  ShowValuesRead();
}

void CRefractiveIndexPP::ReadDefaults(const kit::CanvasPropertySet& defaults) {
  GetFromDefaults(defaults);
  ShowValuesRead();
}

bool CRefractiveIndexPP::ApplyToDefaults(kit::CanvasPropertySet& defaults) {
  // The class name is needed here: an unqualified call would find this override again and recurse
  // without end.
  return CRefractiveIndexPPPresenter::ApplyToDefaults(defaults);
}

void CRefractiveIndexPP::OnDefaultsOK(const kit::CanvasPropertySet& defaults) {
  TakeDefaultColors(defaults);
  UpdateControls();
}

void CRefractiveIndexPP::ShowValuesRead() {
  // Names are appended without clearing the list, so passing through this branch a second time
  // would show each model twice.
  if (ListsModels()) {
    // The seven model names, then the initialisation from the values read (none
    // selected without values).
    for (const char* name : kModelNames) m_wndModel->addItem(name);
    kit::RunCommand([this] { CRefractiveIndexPPPresenter::OnInitDialog(); });
  }
  setEnabled(true);
  UpdateControls();
}

bool CRefractiveIndexPP::ApplyToSelection(kit::CanvasModel& model,
                                          const std::vector<std::uint32_t>& selection) {
  return OnApply(model, selection);
}

void CRefractiveIndexPP::OnSelchangeModelList() {
  // The position is read before the command runs and captured by value; it is -1 when nothing is
  // selected.
  const int pos = m_wndModel->currentIndex();
  kit::RunCommand([this, pos] { OnSelchangeModel(pos); });
  UpdateControls();
}

void CRefractiveIndexPP::OnSelchangeMaterialList() {
  const int pos = m_wndMaterial->currentIndex();
  kit::RunCommand([this, pos] { OnSelchangeMaterial(pos); });
  UpdateControls();
}

void CRefractiveIndexPP::OnLambdaUpdateBox() { OnLambdaUpdate(m_wndUpdate->isChecked()); }

void CRefractiveIndexPP::OnColorMap() {
  if (!m_pDoc) return;
  CColorMapDialog dlg(this);
  dlg.m_pDoc = m_pDoc;
  dlg.DoModal();
  // Runs however the dialog was closed, because its result is not looked at.
  RecomputeColors();
  UpdateControls();
}

void CRefractiveIndexPP::UpdateControls() {
  // Keeps the widgets silent while they are refilled, so outside listeners see no intermediate
  // selections either.
  const QSignalBlocker b1(m_wndModel), b2(m_wndMaterial), b3(m_wndUpdate);
  m_wndModel->setCurrentIndex(m_nModelSel);
  // The list is rebuilt before its selection is set, since clearing a combo box drops the current
  // index. An index of -1 leaves it without a selection.
  m_wndMaterial->clear();
  for (const std::string& name : m_arMaterials) m_wndMaterial->addItem(QString::fromStdString(name));
  m_wndMaterial->setCurrentIndex(m_nMaterialSel);
  m_wndIndex->setText(QString::fromStdString(m_strIndexText));
  m_wndUpdate->setChecked(m_bUpdate != 0);
  m_wndSwatch->SetColors(m_crBack, m_crHatch);
  m_btnColorMap->setEnabled(m_pDoc != nullptr);
}
