// "Components": the shapes of a drawing in a table, one row per shape in stacking order
// (the bottom one first): its type, position (the lower-left corner of its bounds) and
// size in logical units, and the label of its material, which the caller words.
// Picking rows selects those shapes on the canvas, in the order they were picked;
// "Delete" (or the Delete key) removes the picked shapes as one undoable step.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "kit/canvas/CanvasModel.h"

class QPushButton;
class QTableWidget;

namespace kitui {

class CComponentsDlg : public QDialog {
  Q_OBJECT
 public:
  using MaterialLabel = std::function<QString(const kit::CanvasComponent&)>;
  enum Column { kColType, kColPosition, kColSize, kColMaterial, kColumns };

  CComponentsDlg(kit::CanvasModel& model, MaterialLabel label, QWidget* parent = nullptr);
  ~CComponentsDlg() override;

  // Fills the table from the model; the rows of the canvas's selection are picked.
  void Fill();
  // The rows picked in the table become the canvas's selection.
  void OnPickRows();
  // Removes the shapes of the picked rows (one step).
  void OnDelete();

  QTableWidget* Table() const { return m_table; }
  QPushButton* DeleteButton() const { return m_btnDelete; }
  // The shape of a row.
  std::uint32_t RowShape(int nRow) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  kit::CanvasModel& m_model;
  MaterialLabel m_label;
  QTableWidget* m_table = nullptr;
  QPushButton* m_btnDelete = nullptr;
  std::vector<std::uint32_t> m_arRowShapes;
  std::vector<std::uint32_t> m_arPicked;  // in the order picked
  bool m_bFilling = false;
};

}  // namespace kitui
