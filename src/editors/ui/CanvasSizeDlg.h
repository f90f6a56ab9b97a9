// "Canvas Size": the canvas width (one period) and the height of its top edge in
// thousands of logical units, and the grid: visible, snap, angle snap, colour and the
// horizontal and vertical spacing in centimetres. The width and height must lie in
// 0.001 .. 10000, the spacings in 0 .. 1e15; OK refuses a field outside with "Enter a
// number between <min> and <max>." A spacing of 0 is taken: the grid is then not drawn
// and does not snap, and "Approximation" says that it needs a spacing above 0.
//
// The same dialog laid out as "Measurements and Size" (Edit > "Measurements and
// Size..."): the canvas unit (centimetres, 100 logical units, fixed), the size and the
// grid spacing in that unit, with the same checks; the grid's switches and colour are
// left out there and keep their values.
//
// Beside the fields, a picture of the canvas (its proportions, one period on it, the
// grid) named with the fields' quantities and values, as they are typed.
#pragma once

#include <QDialog>
#include <cstdint>

class CEditR;
class CSketchView;
class QCheckBox;
class QPushButton;

class CCanvasSizeDlg : public QDialog {
  Q_OBJECT
 public:
  enum class Layout { CanvasSize, MeasurementsAndSize };
  explicit CCanvasSizeDlg(QWidget* parent = nullptr, Layout layout = Layout::CanvasSize);

  double m_dWidth = 10.0;           // 1059
  double m_dHeight = 10.0;          // 1061
  bool m_bGridVisible = false;      // 1062
  bool m_bSnapToGrid = false;       // 1063
  bool m_bAngleSnap = false;        // 1064
  std::uint32_t m_crGridColor = 0xC0C0C0;  // 1065
  double m_dGridX = 0.25;           // 1066
  double m_dGridY = 0.25;           // 1067

  // The framework's data exchange: with bSaveAndValidate the controls into the fields
  // (false at the first refused field, which keeps the focus), else the fields shown.
  bool UpdateData(bool bSaveAndValidate = true);
  void OnOK();

  CEditR* WidthField() const { return m_editWidth; }
  CEditR* HeightField() const { return m_editHeight; }
  CEditR* GridXField() const { return m_editGridX; }
  CEditR* GridYField() const { return m_editGridY; }
  QCheckBox* GridVisibleBox() const { return m_checkVisible; }
  CSketchView* Picture() const { return m_wndPicture; }
  // Draws the picture from the fields' texts (a text that is no number: the field's value).
  void ShowPicture();

 private:
  CEditR* m_editWidth = nullptr;
  CEditR* m_editHeight = nullptr;
  CEditR* m_editGridX = nullptr;
  CEditR* m_editGridY = nullptr;
  QCheckBox* m_checkVisible = nullptr;
  QCheckBox* m_checkSnap = nullptr;
  QCheckBox* m_checkAngle = nullptr;
  QPushButton* m_btnColor = nullptr;
  CSketchView* m_wndPicture = nullptr;
};
