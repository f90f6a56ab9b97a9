// "1-2-3 Peak Profile Dialog": the dialog behind the NM4 tab's "N-ties" button. The
// user shapes a profile line with one to three draggable tie points in a picture
// (CTwoPeakViewport); after OK the tab slices the region under the line into
// m_nLevels levels, each becoming one layer whose blocks alternate between the top
// material (outside the profile) and the bottom material (inside). A small blaze-angle
// calculator shows the tooth height and facet share of a blaze angle.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

#include "editors/nm4/IndexTools.h"
#include "materials/ui/MaterialPicker.h"
#include "kit/ui/ElidedLabel.h"

class CEditR;
class CNimbrelV50Doc;
class CNPeakDialog;
class CSpinButton;
class QLabel;
class QPushButton;

// The profile picture. Its drawing rectangle is its area shrunk by 3 pixels on each
// side; the profile's points are pixels of that rectangle. Mouse input goes to the
// dialog, in the dialog's coordinates.
class CTwoPeakViewport : public QWidget {
  Q_OBJECT
 public:
  explicit CTwoPeakViewport(CNPeakDialog* pDialog, QWidget* parent = nullptr);

  // Size of the drawing rectangle.
  double DrawingWidth() const { return width() - 6; }
  double DrawingHeight() const { return height() - 6; }

  int m_bResetHandles = 1;  // put the points at their start positions when painting

 protected:
  void paintEvent(QPaintEvent* event) override;  // OnPaint
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CNPeakDialog* m_pDialog;
};

class CNPeakDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CNPeakDialog(QWidget* parent = nullptr, MaterialPicker picker = {});
  ~CNPeakDialog() override;

  // ---- set by the caller ----
  CNimbrelV50Doc* m_pDoc = nullptr;  // not owned
  double m_dPeriod = 1.0;            // the document's period
  int m_nTopModelType = 1;           // top material: the superstrate's
  int m_nTopModelEntry = 0;
  int m_nBottomModelType = 1;        // bottom material: the substrate's
  int m_nBottomModelEntry = 0;
  std::string m_strTopName;          // names of the two materials
  std::string m_strBottomName;

  // ---- the profile and the fields ----
  CPeakProfile m_profile;            // handles (1 .. 3), points P1 .. P5, margins
  int m_bDragging = 0;
  int m_nDragHandle = 0;
  int m_nHandleTolerance = 5;        // pick distance in pixels
  int m_nLevels = 5;                 // "Levels:", 1 .. 1024
  double m_dThickness = 1.0;         // "Total thickness:", micrometres
  double m_dBlazeAngle = 15.0;       // "Enter angle (deg):"

  // Shows the members (names included); the caller runs it after setting them
  // (running the dialog does it too, once).
  void OnInitDialog();
  bool UpdateData(bool bSaveAndValidate = true);

  // The layers the profile makes, from the bottom level up.
  std::vector<CGratingLayerStructure> MakeLayers() const;

  // Handlers.
  void OnKillFocusLevels();
  void OnKillFocusUpdateData() { UpdateData(true); }
  void OnKillFocusBlazeAngle();
  void OnDeltaPosHandles(int nDelta);
  void OnTopIndex();
  void OnBottomIndex();
  void OnLButtonDown(const QPoint& point);  // dialog coordinates
  void OnMouseMove(const QPoint& point);
  void OnLButtonUp();

  // Puts the points at the start positions of the handle count.
  void ResetHandles();

  CTwoPeakViewport* Viewport() const { return m_wndViewport; }
  // The top-left pixel of the viewport's drawing rectangle in dialog coordinates.
  QPoint DrawingOrigin() const;
  CEditR* LevelsField() const { return m_editLevels; }
  CEditR* ThicknessField() const { return m_editThickness; }
  CEditR* BlazeAngleField() const { return m_editBlazeAngle; }
  CSpinButton* HandlesSpin() const { return m_spinHandles; }
  QLabel* HandlesText() const { return m_staticHandles; }
  QLabel* LocationText() const { return m_staticLocation; }
  QLabel* BlazeResultText() const { return m_staticBlaze; }
  kitui::CElidedLabel* TopNameText() const { return m_staticTopName; }
  kitui::CElidedLabel* BottomNameText() const { return m_staticBottomName; }
  QPushButton* TopIndexButton() const { return m_btnTopIndex; }
  QPushButton* BottomIndexButton() const { return m_btnBottomIndex; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Maps a dialog position into the profile's pixels.
  QPointF ToProfile(const QPoint& point) const;
  void ShowHandleCount();

  MaterialPicker m_picker;
  CTwoPeakViewport* m_wndViewport;
  CEditR* m_editLevels;
  CEditR* m_editThickness;
  CEditR* m_editBlazeAngle;
  CSpinButton* m_spinHandles;
  QLabel* m_staticHandles;
  QLabel* m_staticLocation;
  QLabel* m_staticBlaze;
  kitui::CElidedLabel* m_staticTopName;
  kitui::CElidedLabel* m_staticBottomName;
  QPushButton* m_btnTopIndex;
  QPushButton* m_btnBottomIndex;
  bool m_bInitDone = false;
};
