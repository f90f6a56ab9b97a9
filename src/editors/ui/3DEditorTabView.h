// The "3D Editor" tab: edits the crossed grating one layer at a time. A layer is a grid
// of cells (Y intervals down the picture, X intervals across it), each with a material;
// the tab sets the Y period, steps through the layers, edits a layer's thickness and
// transitions (typed or dragged in the picture), gives a picked cell a material,
// deletes layers, inserts generated ones ("N x M", "Holographic", "Sine") and imports
// the crossed grating of a version-4 file. The state and the commands are
// C3DLayerEditor's; this view gathers the fields and shows them. Every return from
// another tab shows the document's values again, so that a field left with the focus
// does not write an old value over another tab's edit when it is left.
//
// Register3DEditorTab puts the tab in every new frame (TabRegistry.h).
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

#include "editors/crossed/Crossed3DEditor.h"
#include "materials/ui/MaterialPicker.h"
#include "shell/ui/TabView.h"
#include "kit/ui/ElidedLabel.h"

class CEditR;
class CSpinButton;
class C3DTwoMaterialDialog;
class QLabel;
class QPushButton;

// The command of "Import NM4.20c" in the File menu.
inline constexpr int ID_FILE_IMPORT_NM4 = 32835;

// The picture of the document's current crossed-grating layer: each cell filled with
// the colour of its n under a diagonal-cross hatch in the colour of its k, with black
// borders; the substrate or the superstrate over the whole picture. Mouse input goes to
// the view beneath it.
class C3DGratingLayer : public QWidget {
  Q_OBJECT
 public:
  explicit C3DGratingLayer(QWidget* parent = nullptr);
  CNimbrelV50Doc* m_pDoc = nullptr;  // not owned

 protected:
  void paintEvent(QPaintEvent* event) override;  // OnPaint
};

class C3DEditorTabView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  using DialogRunner = std::function<int(QDialog&)>;

  explicit C3DEditorTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~C3DEditorTabView() override;

  C3DLayerEditor& Editor() { return m_edit; }
  void SetMaterialPicker(MaterialPicker picker) { m_picker = std::move(picker); }
  void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

  void OnInitialUpdate() override;
  void OnUpdate() override { ShowAll(); }
  void OnActivateView(bool bActivate) override;

  // The data exchange: with bSaveAndValidate the fields are taken into the members in
  // the form's order, stopping at the first refused field (false); otherwise shown.
  bool UpdateData(bool bSaveAndValidate = true);

  // The handlers.
  void OnKillFocusYPeriod();
  void OnKillFocusCurrentLayer();
  void OnDeltaPosLayerSpin(int nDelta);
  void OnKillFocusThickness();
  void OnKillFocusYCount();
  void OnKillFocusXCount();
  void OnKillFocusYPosition();
  void OnKillFocusXPosition();
  void OnDeleteLayer();
  void OnSelectMaterial();
  void OnInsertNxM();
  void OnInsertHolographic();
  void OnInsertSine();
  void OnImportNM4();
  void OnAllowMaterialGain();
  void OnMaterialEditor();

  // The controls, for the tests.
  CEditR* YPeriodField() const { return m_editYPeriod; }
  CEditR* CurrentLayerField() const { return m_editLayer; }
  CSpinButton* LayerSpin() const { return m_spinLayer; }
  CEditR* ThicknessField() const { return m_editThickness; }
  CEditR* XCountField() const { return m_editXCount; }
  CEditR* XPositionField() const { return m_editXPosition; }
  CEditR* YCountField() const { return m_editYCount; }
  CEditR* YPositionField() const { return m_editYPosition; }
  QLabel* XTransitionText() const { return m_staticXTransition; }
  QLabel* YTransitionText() const { return m_staticYTransition; }
  kitui::CElidedLabel* MaterialLabel() const { return m_wndMaterial; }
  C3DGratingLayer* Picture() const { return m_wndLayer; }
  QPushButton* MaterialButton() const { return m_btnMaterial; }
  QPushButton* DeleteButton() const { return m_btnDelete; }
  QPushButton* NxMButton() const { return m_btnNxM; }
  QPushButton* HolographicButton() const { return m_btnHolo; }
  QPushButton* SineButton() const { return m_btnSine; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Where a point of this view lies in the picture: inside (edges included) and as
  // fractions of its width and height; the five-pixel tolerance as a width fraction.
  bool PicturePoint(const QPoint& point, double& xf, double& yf, double* pTol = nullptr) const;
  void ShowAll();  // the fields, the label and the picture
  void ShowLabel();
  // The label read again from the materials, and the picture, whose colours follow them.
  void ShowMaterial();
  void Command(const std::function<void()>& command);
  // Starts a generator dialog's two materials as the substrate's and the superstrate's
  // and runs it; true when it was closed with OK.
  bool RunMaterialsDialog(C3DTwoMaterialDialog& dlg);

  C3DLayerEditor m_edit;
  bool m_bActive = false;  // the tab on show
  MaterialPicker m_picker;
  DialogRunner m_runDialog;

  CEditR* m_editYPeriod = nullptr;
  CEditR* m_editLayer = nullptr;
  CSpinButton* m_spinLayer = nullptr;
  CEditR* m_editThickness = nullptr;
  CEditR* m_editXCount = nullptr;
  CEditR* m_editXPosition = nullptr;
  QLabel* m_staticXTransition = nullptr;
  CEditR* m_editYCount = nullptr;
  CEditR* m_editYPosition = nullptr;
  QLabel* m_staticYTransition = nullptr;
  C3DGratingLayer* m_wndLayer = nullptr;
  kitui::CElidedLabel* m_wndMaterial = nullptr;
  QPushButton* m_btnMaterial = nullptr;
  QPushButton* m_btnDelete = nullptr;
  QPushButton* m_btnNxM = nullptr;
  QPushButton* m_btnHolo = nullptr;
  QPushButton* m_btnSine = nullptr;
};

// Registers the tab for every frame created afterwards, with "Import NM4.20c" in the
// File menu.
void Register3DEditorTab();
