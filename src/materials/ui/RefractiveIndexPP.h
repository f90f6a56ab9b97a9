// The "Material" page of the canvas's component property sheet: the material of the
// selected shapes, chosen with the controls of the material selection dialog (model
// list, material list, "Lambda change update", the index text, the colour swatch and
// "Color Map"). Its logic is CRefractiveIndexPPPresenter; applied after a change it
// gives the selected shapes the material and its hatch as one undoable step.
#pragma once

#include <QWidget>

#include "kit/ui/CompPropSheet.h"
#include "materials/presenters/RefractiveIndexPage.h"
#include "kit/ui/ElidedLabel.h"

class CColorStatic;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CRefractiveIndexPP : public QWidget,
                           public kitui::ICanvasPropertyPage,
                           public CRefractiveIndexPPPresenter {
  Q_OBJECT
 public:
  CRefractiveIndexPP(int nModelType, int nModelEntry, int bUpdate, QWidget* parent = nullptr);

  // ICanvasPropertyPage
  QWidget* PageWidget() override { return this; }
  QString PageCaption() const override { return QStringLiteral("Material"); }
  void ReadSelection(const kit::CanvasModel& model, const std::vector<std::uint32_t>& selection) override;
  bool ApplyToSelection(kit::CanvasModel& model, const std::vector<std::uint32_t>& selection) override;
  void ReadDefaults(const kit::CanvasPropertySet& defaults) override;
  bool ApplyToDefaults(kit::CanvasPropertySet& defaults) override;
  void OnDefaultsOK(const kit::CanvasPropertySet& defaults) override;

  // The handlers of the controls.
  void OnSelchangeModelList();
  void OnSelchangeMaterialList();
  void OnLambdaUpdateBox();
  void OnColorMap();

  QComboBox* ModelList() const { return m_wndModel; }
  QComboBox* MaterialList() const { return m_wndMaterial; }
  QCheckBox* UpdateBox() const { return m_wndUpdate; }
  kitui::CElidedLabel* IndexText() const { return m_wndIndex; }
  CColorStatic* Swatch() const { return m_wndSwatch; }

 private:
  void UpdateControls();
  // The controls initialised from the values read (when there are any).
  void ShowValuesRead();

  QComboBox* m_wndModel = nullptr;     // 1076
  QComboBox* m_wndMaterial = nullptr;  // 1077
  kitui::CElidedLabel* m_wndIndex = nullptr;  // 1078
  QCheckBox* m_wndUpdate = nullptr;    // 1000
  CColorStatic* m_wndSwatch = nullptr; // 1080
  QPushButton* m_btnColorMap = nullptr; // 1079
};
