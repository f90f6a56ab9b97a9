/*
 * Lists a model's shapes in a table and keeps the table's picked rows and the model's selection in
 * step. Fill rebuilds the rows from the model together with a parallel list of shape ids, which
 * turns a row number back into a shape. A change of the picked rows goes through OnPickRows into
 * the model's selection, and OnDelete removes the picked shapes and fills the table again.
 */
#include "kit/ui/ComponentsDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/services/Services.h"

namespace kitui {

CComponentsDlg::CComponentsDlg(kit::CanvasModel& model, MaterialLabel label, QWidget* parent)
    : QDialog(parent), m_model(model), m_label(std::move(label)) {
  setWindowTitle("Components");
  m_table = new QTableWidget(0, kColumns, this);
  m_table->setHorizontalHeaderLabels({"Type", "Position", "Size", "Material"});
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->setVisible(false);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setMinimumWidth(520);
  m_btnDelete = new QPushButton("Delete", this);
  // A push button in a dialog is auto-default, so Enter would press Delete while it has the focus;
  // without that, Enter goes to Close.
  m_btnDelete->setAutoDefault(false);
  auto* close = new QPushButton("Close", this);
  close->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_btnDelete);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_table);
  layout->addLayout(buttons);
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnPickRows(); });
  connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Fill();
}

CComponentsDlg::~CComponentsDlg() = default;

// Gives 0 for a row outside the table.
std::uint32_t CComponentsDlg::RowShape(int nRow) const {
  return nRow >= 0 && static_cast<std::size_t>(nRow) < m_arRowShapes.size()
             ? m_arRowShapes[static_cast<std::size_t>(nRow)]
             : 0;
}

void CComponentsDlg::Fill() {
  // Clearing and selecting rows below must not reach OnPickRows, which would overwrite the model's
  // selection while it is still being read.
  m_bFilling = true;
  const QSignalBlocker block(m_table->selectionModel());
  const auto& shapes = m_model.Components();
  m_arRowShapes.clear();
  m_table->clearContents();
  m_table->setRowCount(static_cast<int>(shapes.size()));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const kit::CanvasComponent& c = shapes[i];
    const kit::CanvasRect b = c.Bounds();
    const int row = static_cast<int>(i);
    // Width and height are widened to 64 bits before subtracting: a right edge of 2000000000 and a
    // left edge of -2000000000 give 4000000000, more than a 32-bit int holds.
    const QString cells[kColumns] = {
        c.kind == kit::CanvasShapeKind::ClosedCurve ? QStringLiteral("Closed Curve") : QStringLiteral("Polygon"),
        QStringLiteral("%1, %2").arg(b.left).arg(b.top),
        QStringLiteral("%1 x %2").arg(static_cast<qint64>(b.right) - b.left).arg(static_cast<qint64>(b.bottom) - b.top),
        m_label ? m_label(c) : QString()};
    for (int col = 0; col < kColumns; ++col) m_table->setItem(row, col, new QTableWidgetItem(cells[col]));
    m_arRowShapes.push_back(c.nId);
  }
  // The canvas's selection, picked in its order.
  m_table->clearSelection();
  m_arPicked.clear();
  for (std::uint32_t id : m_model.Selection()) {
    const auto it = std::find(m_arRowShapes.begin(), m_arRowShapes.end(), id);
    // A selected id without a row is skipped, so the picked list holds only shapes of the table.
    if (it == m_arRowShapes.end()) continue;
    const int row = static_cast<int>(it - m_arRowShapes.begin());
    m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_arPicked.push_back(id);
  }
  // The material column is left out because, as the last section, it stretches to fill the
  // remaining width.
  for (int col = 0; col < kColMaterial; ++col) m_table->resizeColumnToContents(col);
  m_btnDelete->setEnabled(!m_arPicked.empty());
  m_bFilling = false;
}

void CComponentsDlg::OnPickRows() {
  if (m_bFilling) return;
  // Rows still picked keep their place; rows picked now follow in row order.
  std::vector<std::uint32_t> now;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) now.push_back(RowShape(index.row()));
  // Rows are filled in the model's order, so sorting by model index gives row order, whatever
  // order the selected rows are reported in.
  std::sort(now.begin(), now.end(), [this](std::uint32_t a, std::uint32_t b) {
    return m_model.IndexOf(a) < m_model.IndexOf(b);
  });
  // With 7, 3 picked before and rows of 3, 5, 9 selected now, 7 is dropped, 3 keeps its place and
  // 5, 9 are appended, giving 3, 5, 9.
  std::erase_if(m_arPicked, [&](std::uint32_t id) { return std::find(now.begin(), now.end(), id) == now.end(); });
  for (std::uint32_t id : now)
    if (std::find(m_arPicked.begin(), m_arPicked.end(), id) == m_arPicked.end()) m_arPicked.push_back(id);
  // The model gets whole groups, while the picked list keeps only the shapes whose rows were
  // picked.
  m_model.SetSelection(m_model.ExpandGroups(m_arPicked));
  m_btnDelete->setEnabled(!m_arPicked.empty());
}

void CComponentsDlg::OnDelete() {
  if (m_arPicked.empty()) return;
  // Groups are expanded again here, because the picked list may name only some members of a group.
  kit::RunCommand([this] { m_model.RemoveComponents(m_model.ExpandGroups(m_arPicked)); });
  Fill();
}

void CComponentsDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    OnDelete();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kitui
