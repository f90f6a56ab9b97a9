// CColorMapDialog: "Refractive Index Color Map", the editor of a document's two colour
// maps (n to colour and k to colour). Each map is a list of stops; a stop is edited
// in four fields (index, R, G, B), its colour can be picked with the colour selection
// dialog, and a bar shows the colours between a selected stop and the next.
//
//   CColorMapDialog dlg(this);
//   dlg.m_pDoc = pDoc;
//   dlg.DoModal();   // OK writes the maps into the document; Cancel leaves it alone
#pragma once

#include <QDialog>
#include <array>

#include "materials/presenters/ColorMapPresenter.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// A vertical colour bar: rows counted from the bottom, stretched over the widget.
class CColorBar : public QWidget {
  Q_OBJECT
 public:
  explicit CColorBar(QWidget* parent = nullptr);
  void SetRows(const std::array<COLORREF, kColorBarRows>& rows);
  void Clear();
  bool IsShown() const { return m_bShown; }
  const std::array<COLORREF, kColorBarRows>& Rows() const { return m_rows; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<COLORREF, kColorBarRows> m_rows{};
  bool m_bShown = false;
};

class CColorMapDialog : public QDialog, public CColorMapPresenter {
  Q_OBJECT
 public:
  explicit CColorMapDialog(QWidget* parent = nullptr);

  // kit::IDOK or kit::IDCANCEL; callers need not look at it.
  int DoModal();

  // Handlers.
  void OnInitDialog();
  void OnSelchangeReal();
  void OnSelchangeImag();
  void OnReplace();
  void OnInsert();
  void OnDelete();
  void OnColor();
  void OnOK();

  // The controls.
  QListWidget* m_wndReal = nullptr;
  QListWidget* m_wndImag = nullptr;
  CColorBar* m_wndRealBar = nullptr;
  CColorBar* m_wndImagBar = nullptr;
  std::array<QLabel*, 4> m_wndBarLabels{};  // real top, real bottom, imaginary top, bottom
  QLineEdit* m_wndIndex = nullptr;
  QLineEdit* m_wndRed = nullptr;
  QLineEdit* m_wndGreen = nullptr;
  QLineEdit* m_wndBlue = nullptr;
  QPushButton* m_btnReplace = nullptr;
  QPushButton* m_btnInsert = nullptr;
  QPushButton* m_btnDelete = nullptr;
  QPushButton* m_btnColor = nullptr;
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnCancel = nullptr;

 private:
  ColorMapEdits ReadEdits() const;
  void ShowEdits();
  // Takes the edits with their checks; a failed check focuses its field.
  bool Exchange();
  void UpdateControls();
};
