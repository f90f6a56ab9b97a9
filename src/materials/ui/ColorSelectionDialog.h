// CColorSelectionDialog: "Select Color", the colour picker of the colour-map dialog.
// Hue and saturation are picked in a two-dimensional field, the luminance in a bar
// beside it, or the numbers are typed (hue, saturation and luminance 0..240, red,
// green and blue 0..255); both descriptions are kept in step.
//
//   CColorSelectionDialog dlg(r, g, b, this);
//   if (dlg.DoModal() == kit::IDOK) { r = dlg.m_nRed; g = dlg.m_nGreen; b = dlg.m_nBlue; }
#pragma once

#include <QDialog>
#include <array>

#include "materials/presenters/ColorSelectionPresenter.h"

class QLineEdit;
class QPushButton;

class CColorSelectionDialog : public QDialog, public CColorSelectionPresenter {
  Q_OBJECT
 public:
  CColorSelectionDialog(int nRed, int nGreen, int nBlue, QWidget* parent = nullptr);

  // kit::IDOK with the chosen colour in m_nRed, m_nGreen, m_nBlue, or kit::IDCANCEL.
  int DoModal();

  // The edits, in the order of CColorSelectionPresenter::EditId, and the reference.
  std::array<QLineEdit*, EDIT_COUNT> m_wndEdits{};
  QLineEdit* m_wndRef = nullptr;
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void OnEditChanged(int nEdit);
  void WriteEdits(const std::array<std::string, EDIT_COUNT>& texts);
  void UpdateCursor();
  QImage m_field;  // the hue-saturation field, built once
};
