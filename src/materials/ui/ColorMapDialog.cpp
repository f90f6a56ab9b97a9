/*
 * Puts the colour map editor on screen: widgets on one side, the inherited CColorMapPresenter with
 * the lists, selections and bars on the other. A handler calls the presenter's method of the same
 * name, then UpdateControls copies the presenter's state back into the lists, bars and labels. The
 * four fields travel separately: ReadEdits and Exchange bring them in, ShowEdits writes them out.
 * Handlers that use the typed values run Exchange first and stop when a field fails its check.
 * DoModal fills the controls before the dialog opens.
 */
#include "materials/ui/ColorMapDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/services/Services.h"
#include "materials/ui/ColorSelectionDialog.h"
#include "materials/ui/ColorStatic.h"

CColorBar::CColorBar(QWidget* parent) : QWidget(parent) { setFixedSize(24, 180); }

void CColorBar::SetRows(const std::array<COLORREF, kColorBarRows>& rows) {
  m_rows = rows;
  m_bShown = true;
  update();
}

// The old rows stay in m_rows; only the flag keeps paintEvent from drawing them, so the bar shows
// as an empty frame until the next SetRows.
void CColorBar::Clear() {
  m_bShown = false;
  update();
}

void CColorBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height.
  // Without the -1 the right and bottom sides would fall outside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!m_bShown) return;
  QImage image(1, kColorBarRows, QImage::Format_RGB32);
  // Row 0 belongs at the bottom, but image y grows downwards, so row i goes to line kColorBarRows
  // - 1 - i. The one pixel wide image is then stretched over the 22 x 178 pixels inside the frame.
  for (int i = 0; i < kColorBarRows; ++i)
    image.setPixelColor(0, kColorBarRows - 1 - i, ColorFromRef(m_rows[size_t(i)]));
  painter.drawImage(rect().adjusted(1, 1, -1, -1), image);
}

namespace {
// Rebuilds the list only when a line differs, because clear() would also lose the scroll position.
// The comparison loop is not entered when the counts differ, so it cannot index past the end of
// lines.
void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  bool same = list->count() == static_cast<int>(lines.size());
  for (int i = 0; same && i < list->count(); ++i)
    same = list->item(i)->text() == QString::fromStdString(lines[size_t(i)]);
  if (!same) {
    list->clear();
    for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
  }
}

// A row outside the list, such as -1, means no selection. clearSelection removes the highlight but
// can leave Qt's current row set, which is why SelectedRow does not ask for the current row.
void SelectRow(QListWidget* list, int row) {
  if (row >= 0 && row < list->count()) {
    list->setCurrentRow(row);
  } else {
    list->clearSelection();
  }
}

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> items = list->selectedItems();
  return items.isEmpty() ? -1 : list->row(items.front());
}
}  // namespace

CColorMapDialog::CColorMapDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Refractive Index Color Map");

  // Builds one map's group box and stores the new widgets through the reference parameters, so the
  // same code fills the members of both maps. Qt's parent links own the widgets.
  auto makeMap = [this](const char* title, QListWidget*& list, CColorBar*& bar, QLabel*& top,
                        QLabel*& bottom) {
    auto* box = new QGroupBox(title, this);
    list = new QListWidget(box);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The sample text sets the minimum width, so a line with a four digit index and three full
    // colour values fits in the current font.
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance("0000.00000, (255, 255, 255)  "));
    bar = new CColorBar(box);
    top = new QLabel(box);
    bottom = new QLabel(box);
    auto* barColumn = new QVBoxLayout;
    barColumn->addWidget(top);
    barColumn->addWidget(bar, 0, Qt::AlignHCenter);
    barColumn->addWidget(bottom);
    barColumn->addStretch();
    auto* row = new QHBoxLayout(box);
    row->addWidget(list);
    row->addLayout(barColumn);
    return box;
  };
  QGroupBox* real = makeMap("Real part Color Map", m_wndReal, m_wndRealBar, m_wndBarLabels[0],
                            m_wndBarLabels[1]);
  QGroupBox* imag = makeMap("Imaginary part Color Map", m_wndImag, m_wndImagBar,
                            m_wndBarLabels[2], m_wndBarLabels[3]);

  auto* controls = new QGroupBox("Controls", this);
  m_wndIndex = new QLineEdit(controls);
  m_wndRed = new QLineEdit(controls);
  m_wndGreen = new QLineEdit(controls);
  m_wndBlue = new QLineEdit(controls);
  for (QLineEdit* e : {m_wndRed, m_wndGreen, m_wndBlue}) e->setMaximumWidth(56);
  m_btnReplace = new QPushButton("Replace", controls);
  m_btnInsert = new QPushButton("Insert", controls);
  m_btnDelete = new QPushButton("Delete", controls);
  m_btnColor = new QPushButton("COLOR", controls);
  auto* grid = new QGridLayout(controls);
  grid->addWidget(new QLabel("Index", controls), 0, 0);
  grid->addWidget(new QLabel("R", controls), 0, 1);
  grid->addWidget(new QLabel("G", controls), 0, 2);
  grid->addWidget(new QLabel("B", controls), 0, 3);
  grid->addWidget(m_wndIndex, 1, 0);
  grid->addWidget(m_wndRed, 1, 1);
  grid->addWidget(m_wndGreen, 1, 2);
  grid->addWidget(m_wndBlue, 1, 3);
  auto* editButtons = new QHBoxLayout;
  editButtons->addWidget(m_btnReplace);
  editButtons->addWidget(m_btnInsert);
  editButtons->addWidget(m_btnDelete);
  editButtons->addWidget(m_btnColor);
  grid->addLayout(editButtons, 2, 0, 1, 4);

  m_btnOK = new QPushButton("OK", this);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);

  auto* maps = new QHBoxLayout;
  maps->addWidget(real);
  maps->addWidget(imag);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(maps);
  layout->addWidget(controls);
  layout->addLayout(buttons);

  // itemSelectionChanged also fires when a selection is cleared, so both handlers test for a
  // missing row. OK goes to OnOK and not straight to accept, which lets a failed check keep the
  // dialog open.
  connect(m_wndReal, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeReal(); });
  connect(m_wndImag, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeImag(); });
  connect(m_btnReplace, &QPushButton::clicked, this, [this] { OnReplace(); });
  connect(m_btnInsert, &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_btnColor, &QPushButton::clicked, this, [this] { OnColor(); });
  connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Initialises here and not in the constructor, so what the caller sets on the object after
// creating it, such as m_pDoc, is already in place.
int CColorMapDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? kit::IDOK : kit::IDCANCEL;
}

void CColorMapDialog::OnInitDialog() {
  CColorMapPresenter::OnInitDialog();
  UpdateControls();
  ShowEdits();
}

void CColorMapDialog::OnSelchangeReal() {
  const int row = SelectedRow(m_wndReal);
  if (row < 0) return;  // a cleared selection is no choice
  CColorMapPresenter::OnSelchangeReal(row);
  UpdateControls();
  ShowEdits();
}

void CColorMapDialog::OnSelchangeImag() {
  const int row = SelectedRow(m_wndImag);
  if (row < 0) return;
  CColorMapPresenter::OnSelchangeImag(row);
  UpdateControls();
  ShowEdits();
}

ColorMapEdits CColorMapDialog::ReadEdits() const {
  return {m_wndIndex->text().toStdString(), m_wndRed->text().toStdString(),
          m_wndGreen->text().toStdString(), m_wndBlue->text().toStdString()};
}

void CColorMapDialog::ShowEdits() {
  const ColorMapEdits e = GetEdits();
  m_wndIndex->setText(QString::fromStdString(e.strIndex));
  m_wndRed->setText(QString::fromStdString(e.strRed));
  m_wndGreen->setText(QString::fromStdString(e.strGreen));
  m_wndBlue->setText(QString::fromStdString(e.strBlue));
}

// TakeEdits returns the position of the failing field, or a negative number when all pass. The
// order of fields must therefore match that of ReadEdits: a result of 2 focuses green. The text is
// selected so that typing replaces it.
bool CColorMapDialog::Exchange() {
  const int failed = TakeEdits(ReadEdits());
  if (failed < 0) return true;
  QLineEdit* fields[] = {m_wndIndex, m_wndRed, m_wndGreen, m_wndBlue};
  fields[failed]->setFocus();
  fields[failed]->selectAll();
  return false;
}

void CColorMapDialog::OnReplace() {
  // List 2 is the imaginary map; any other value is taken as the real one. The selection is
  // checked before Exchange, so with no stop to replace the user is not sent to a bad field.
  const std::vector<std::string>& list = m_nActiveList == 2 ? m_arImag : m_arReal;
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(list.size())) return;
  if (!Exchange()) return;
  CColorMapPresenter::OnReplace(ReadEdits());
  UpdateControls();
}

void CColorMapDialog::OnInsert() {
  if (!Exchange()) return;
  CColorMapPresenter::OnInsert(ReadEdits());
  UpdateControls();
}

// Deleting needs no typed values, so there is no Exchange and an invalid field does not block it.
// The fields keep their text afterwards.
void CColorMapDialog::OnDelete() {
  CColorMapPresenter::OnDelete();
  UpdateControls();
}

void CColorMapDialog::OnColor() {
  // The typed colour has to be taken over first, since the picker starts from m_nRed, m_nGreen and
  // m_nBlue. On OK only these values and the fields change; the map's list stays as it is until
  // Replace or Insert.
  if (!Exchange()) return;
  CColorSelectionDialog dlg(m_nRed, m_nGreen, m_nBlue, this);
  if (dlg.DoModal() != kit::IDOK) return;
  m_nRed = dlg.m_nRed;
  m_nGreen = dlg.m_nGreen;
  m_nBlue = dlg.m_nBlue;
  ShowEdits();
}

void CColorMapDialog::OnOK() {
  if (!Exchange()) return;
  // The dialog closes only when the presenter's OnOK returns true; otherwise it stays open with
  // the user's entries.
  if (CColorMapPresenter::OnOK(ReadEdits())) accept();
}

void CColorMapDialog::UpdateControls() {
  // Filling and selecting would emit itemSelectionChanged and re-enter the OnSelchange handlers,
  // which call this method again. The blockers hold until the method returns, so they cover both
  // the refill and the selection.
  const QSignalBlocker b1(m_wndReal), b2(m_wndImag);
  FillList(m_wndReal, m_arReal);
  FillList(m_wndImag, m_arImag);
  SelectRow(m_wndReal, m_nRealSel);
  SelectRow(m_wndImag, m_nImagSel);
  // A bar without rows to show is not touched here, so its widget keeps its present picture.
  if (m_barReal.bShown) m_wndRealBar->SetRows(m_barReal.rows);
  if (m_barImag.bShown) m_wndImagBar->SetRows(m_barImag.rows);
  m_wndBarLabels[0]->setText(QString::fromStdString(m_barReal.strTop));
  m_wndBarLabels[1]->setText(QString::fromStdString(m_barReal.strBottom));
  m_wndBarLabels[2]->setText(QString::fromStdString(m_barImag.strTop));
  m_wndBarLabels[3]->setText(QString::fromStdString(m_barImag.strBottom));
}
