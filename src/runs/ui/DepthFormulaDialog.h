// CDepthFormulaDialog ("Thickness Formula Entry Dialog"): the user picks layers in a list
// (a click toggles a layer: "+layer: %i" selected, " layer: %i" not; "All" selects
// every layer, "Clear" none, its lines then reading "layer: %i") and types one text, a
// number or a formula, for their thicknesses.
//
// RunThicknessFormula is the "Thickness Formula" command of the grid listings
// (Listing/RUN and GA): the structure check, the dialog, and the text written into the
// Thickness rows of the selected layers (listing::WriteThicknessFormula).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class CNimbrelV50Doc;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kit {
class GridModel;
}

class CDepthFormulaDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CDepthFormulaDialog(QWidget* parent = nullptr);

  std::string m_strFormula;        // the formula text (edit 1161)
  std::vector<int> m_arLayerSel;   // per layer: its 1-based number when selected, else -1
  int m_nLayers = 0;               // set before the dialog runs

  void OnInitDialog();
  void OnAll();
  void OnClear();
  // The line of the list's row was clicked: its layer toggles.
  void OnSelChangeLayerList(int row);
  void accept() override;  // OnOK

  QListWidget* List() const { return m_list; }
  QLineEdit* FormulaEdit() const { return m_edit; }
  QPushButton* AllButton() const { return m_btnAll; }
  QPushButton* ClearButton() const { return m_btnClear; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetLine(int row, const QString& text);
  QListWidget* m_list = nullptr;
  QLineEdit* m_edit = nullptr;
  QPushButton* m_btnAll = nullptr;
  QPushButton* m_btnClear = nullptr;
  bool m_bInitialised = false;
};

// The "Thickness Formula" command on a listing grid of the document; run executes the
// dialog (QDialog::exec when empty). Ends with the grid recalculated, also after a
// mismatch or Cancel.
void RunThicknessFormula(QWidget* parent, kit::GridModel& grid, CNimbrelV50Doc& doc,
                         const std::function<int(QDialog&)>& run);
