/*
 * Collects a set of layers and one formula text, then writes that text into a listing grid.
 * RunThicknessFormula checks the grid against the document, sets the layer count, runs the dialog
 * and reads its public members back after OK. Inside the dialog the list's rows and m_arLayerSel
 * run in parallel, one entry per layer, so the methods that rebuild one rebuild the other. The
 * selection lives in that vector; the "+" in a line only displays it.
 */
#include "runs/ui/DepthFormulaDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/grid/GridModel.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "runs/GratingListing.h"
#include "shell/NimbrelV50Doc.h"

namespace {

QString LayerLine(const char* prefix, int nLayer) {
  return QString::fromLatin1(prefix) + QString::number(nLayer);
}

}  // namespace

CDepthFormulaDialog::CDepthFormulaDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Thickness Formula Entry Dialog"));
  setObjectName(QStringLiteral("DepthFormulaDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(new QLabel(QStringLiteral("Select layers, and then enter depth formula to apply to each layer"), this));
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QStringLiteral("editFormula"));
  outer->addWidget(m_edit);
  outer->addWidget(new QLabel(QStringLiteral("Selected layers (+)"), this));
  auto* row = new QHBoxLayout;
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("listLayers"));
  row->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  m_btnAll = new QPushButton(QStringLiteral("All"), this);
  m_btnClear = new QPushButton(QStringLiteral("Clear"), this);
  // Push buttons in a dialog are auto-default, so without this Enter in the formula field could
  // press All or Clear instead of OK.
  m_btnAll->setAutoDefault(false);
  m_btnClear->setAutoDefault(false);
  buttons->addWidget(m_btnAll);
  buttons->addWidget(m_btnClear);
  buttons->addStretch(1);
  row->addLayout(buttons);
  outer->addLayout(row, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  outer->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &CDepthFormulaDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &CDepthFormulaDialog::reject);
  connect(m_btnAll, &QPushButton::clicked, this, &CDepthFormulaDialog::OnAll);
  connect(m_btnClear, &QPushButton::clicked, this, &CDepthFormulaDialog::OnClear);
  // itemClicked, not a selection signal: a second click on the current row must toggle it back,
  // and the setCurrentRow call in SetLine must not toggle anything.
  connect(m_list, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OnSelChangeLayerList(m_list->row(item)); });
  resize(400, 366);
}

void CDepthFormulaDialog::showEvent(QShowEvent* event) {
  // The filling waits for the first show because m_nLayers and m_strFormula are set after
  // construction. Later show events, such as a restore from minimised, skip it and keep the user's
  // selection.
  if (!m_bInitialised) OnInitDialog();
  QDialog::showEvent(event);
}

void CDepthFormulaDialog::OnInitDialog() {
  // Set here rather than in showEvent, so that a direct call before the dialog is shown is not
  // repeated by the show.
  m_bInitialised = true;
  m_edit->setText(QString::fromStdString(m_strFormula));
  m_list->clear();
  m_arLayerSel.clear();
  for (int i = 1; i <= m_nLayers; ++i) {
    m_list->addItem(LayerLine(" layer: ", i));
    m_arLayerSel.push_back(-1);
  }
}

void CDepthFormulaDialog::OnAll() {
  m_arLayerSel.clear();
  m_list->clear();
  for (int i = 1; i <= m_nLayers; ++i) {
    m_list->addItem(LayerLine("+layer: ", i));
    m_arLayerSel.push_back(i);
  }
}

void CDepthFormulaDialog::OnClear() {
  m_arLayerSel.clear();
  m_list->clear();
  for (int i = 1; i <= m_nLayers; ++i) {
    m_list->addItem(LayerLine("layer: ", i));
    m_arLayerSel.push_back(-1);
  }
}

void CDepthFormulaDialog::SetLine(int row, const QString& text) {
  if (QListWidgetItem* item = m_list->item(row)) item->setText(text);
  m_list->setCurrentRow(row);
}

void CDepthFormulaDialog::OnSelChangeLayerList(int row) {
  // QListWidget::row gives -1 for an item that is not in the list.
  if (row < 0 || static_cast<std::size_t>(row) >= m_arLayerSel.size()) return;
  // Row 2 stands for layer 3: the first click stores 3 and shows "+layer: 3", the next stores -1
  // and shows " layer: 3".
  int& sel = m_arLayerSel[std::size_t(row)];
  if (sel < 0) {
    sel = row + 1;
    SetLine(row, LayerLine("+layer: ", row + 1));
  } else {
    sel = -1;
    SetLine(row, LayerLine(" layer: ", row + 1));
  }
}

void CDepthFormulaDialog::accept() {
  // The text reaches m_strFormula only on OK; after Cancel it still holds what the caller set.
  m_strFormula = m_edit->text().toStdString();
  QDialog::accept();
}

void RunThicknessFormula(QWidget* parent, kit::GridModel& grid, CNimbrelV50Doc& doc,
                         const std::function<int(QDialog&)>& run) {
  // The selection consists of the document's layer numbers, so a grid listing another structure
  // would have the text written to the wrong rows.
  if (!listing::MatchesDocument(grid, doc.m_arLayers)) {
    kit::AfxMessageBox(listing::kStructureMessage, kit::MB_OKCANCEL);
  } else {
    CDepthFormulaDialog dlg(parent);
    dlg.m_nLayers = static_cast<int>(doc.m_arLayers.size());
    // A supplied run stands in for exec(). If it never shows the dialog, it has to call
    // OnInitDialog itself, or m_arLayerSel stays empty.
    const int answer = run ? run(dlg) : dlg.exec();
    if (answer == QDialog::Accepted) {
      const std::vector<int> selection = dlg.m_arLayerSel;
      // No text back means the entry was not usable: a blank one is dropped silently, any other is
      // reported, and in both cases no thickness is written.
      if (std::optional<std::string> text = listing::ThicknessFormulaText(dlg.m_strFormula))
        listing::WriteThicknessFormula(grid, selection, *text);
      else if (!kit::Trim(dlg.m_strFormula).empty())
        kit::AfxMessageBox(listing::ThicknessFormulaRefusal(dlg.m_strFormula),
                           kit::MB_OK | kit::MB_ICONEXCLAMATION);
    }
  }
  grid.Recalculate();
}
