/*
 * Builds the dialog's controls in code for either layout, carries values between them and the
 * public members, and redraws a preview as the user types. A caller sets the members, shows them
 * with UpdateData(false) and reads them after the dialog is accepted. OK goes through
 * UpdateData(true), which takes the numbers and the check boxes together or not at all, while the
 * colour button writes its member directly.
 */
#include "editors/ui/CanvasSizeDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/nm4/DataExchange.h"
#include "editors/ui/SketchView.h"
#include "kit/services/Services.h"
#include "kit/ui/EditR.h"

namespace {

// Returns false on refusal and puts the focus on the refused field, so the user lands where the
// correction is needed.
bool Exchange(CEditR* edit, double dMin, double dMax, double& value) {
  if (nm4::ExchangeDouble(edit->text().toStdString(), dMin, dMax, value)) return true;
  edit->setFocus();
  return false;
}

// The colour is packed with red in the low byte, then green, then blue: 0x0080FF shows as red 255,
// green 128, blue 0.
void ShowColor(QPushButton* button, std::uint32_t cr) {
  const QColor c(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF),
                 static_cast<int>((cr >> 16) & 0xFF));
  button->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

}  // namespace

CCanvasSizeDlg::CCanvasSizeDlg(QWidget* parent, Layout eLayout) : QDialog(parent) {
  const bool bMeasurements = eLayout == Layout::MeasurementsAndSize;
  setWindowTitle(bMeasurements ? "Measurements and Size" : "Canvas Size");
  m_editWidth = new CEditR(this);
  m_editHeight = new CEditR(this);
  m_editGridX = new CEditR(this);
  m_editGridY = new CEditR(this);
  m_checkVisible = new QCheckBox("Grid &Visible", this);
  m_checkSnap = new QCheckBox("&Snap To Grid", this);
  m_checkAngle = new QCheckBox("&Angle Snap", this);
  m_btnColor = new QPushButton("Grid Color", this);

  auto* size = new QGridLayout;
  size->addWidget(new QLabel("Canvas width (= 1 Period)", this), 0, 0);
  size->addWidget(m_editWidth, 0, 1);
  size->addWidget(new QLabel("Arbitrary Units", this), 0, 2);
  size->addWidget(new QLabel("Canvas height", this), 1, 0);
  size->addWidget(m_editHeight, 1, 1);
  size->addWidget(new QLabel("Arbitrary Units", this), 1, 2);

  auto* group = new QGroupBox(bMeasurements ? "Grid Spacing" : "Grid Properties", this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(m_checkVisible, 0, 0);
  grid->addWidget(m_checkSnap, 1, 0);
  grid->addWidget(m_checkAngle, 2, 0);
  auto* colorLabel = new QLabel("Grid &Color:", group);
  colorLabel->setBuddy(m_btnColor);
  grid->addWidget(colorLabel, 3, 0);
  grid->addWidget(m_btnColor, 3, 1);
  // The widgets are hidden rather than not created, because UpdateData uses them in both layouts:
  // the switches pass through the unseen boxes unchanged. An explicit hide also survives the
  // showing of the dialog, and the emptied grid rows take no space.
  if (bMeasurements)
    for (QWidget* w : std::initializer_list<QWidget*>{m_checkVisible, m_checkSnap, m_checkAngle, colorLabel, m_btnColor})
      w->hide();
  auto* horizontalLabel = new QLabel("&Horizontal:", group);
  horizontalLabel->setBuddy(m_editGridX);
  grid->addWidget(horizontalLabel, 4, 0);
  grid->addWidget(m_editGridX, 4, 1);
  grid->addWidget(new QLabel("Canvas Units", group), 4, 2);
  auto* verticalLabel = new QLabel("&Vertical:", group);
  verticalLabel->setBuddy(m_editGridY);
  grid->addWidget(verticalLabel, 5, 0);
  grid->addWidget(m_editGridY, 5, 1);
  grid->addWidget(new QLabel("Canvas units", group), 5, 2);

  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  // These are fixed texts; UpdateData reads nothing back from this group.
  if (bMeasurements) {
    auto* units = new QGroupBox("Units", this);
    auto* form = new QGridLayout(units);
    form->addWidget(new QLabel("Canvas unit:", units), 0, 0);
    form->addWidget(new QLabel("Centimetres", units), 0, 1);
    form->addWidget(new QLabel("Logical units per canvas unit:", units), 1, 0);
    form->addWidget(new QLabel("100", units), 1, 1);
    layout->addWidget(units);
  }
  layout->addLayout(size);
  m_wndPicture = new CSketchView(this);
  auto* body = new QHBoxLayout;
  body->addWidget(group);
  body->addWidget(m_wndPicture, 1);
  layout->addLayout(body);
  layout->addLayout(buttons);
  // Connected only after m_wndPicture exists, since ShowPicture uses it without a null check.
  for (CEditR* edit : {m_editWidth, m_editHeight, m_editGridX, m_editGridY})
    connect(edit, &QLineEdit::textChanged, this, &CCanvasSizeDlg::ShowPicture);
  // The snap boxes need no such connection: their states are not passed to the sketch.
  connect(m_checkVisible, &QCheckBox::toggled, this, &CCanvasSizeDlg::ShowPicture);
  // The fields are still empty here, so this first picture falls back on the members' initial
  // values.
  ShowPicture();
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_btnColor, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(
        QColor(static_cast<int>(m_crGridColor & 0xFF), static_cast<int>((m_crGridColor >> 8) & 0xFF),
               static_cast<int>((m_crGridColor >> 16) & 0xFF)),
        this, "Grid Color");
    // An invalid colour means the colour dialog was cancelled; the old one stays.
    if (!c.isValid()) return;
    m_crGridColor = static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
                    (static_cast<std::uint32_t>(c.blue()) << 16);
    ShowColor(m_btnColor, m_crGridColor);
  });
}

bool CCanvasSizeDlg::UpdateData(bool bSaveAndValidate) {
  if (!bSaveAndValidate) {
    m_editWidth->setText(QString::fromStdString(nm4::FieldText(m_dWidth)));
    m_editHeight->setText(QString::fromStdString(nm4::FieldText(m_dHeight)));
    m_editGridX->setText(QString::fromStdString(nm4::FieldText(m_dGridX)));
    m_editGridY->setText(QString::fromStdString(nm4::FieldText(m_dGridY)));
    m_checkVisible->setChecked(m_bGridVisible);
    m_checkSnap->setChecked(m_bSnapToGrid);
    m_checkAngle->setChecked(m_bAngleSnap);
    ShowColor(m_btnColor, m_crGridColor);
    // The setters above may already have redrawn the picture with some fields new and others old;
    // this call draws the complete set.
    ShowPicture();
    return true;
  }
  // The numbers go into locals first, so a refusal leaves every member untouched. With width 20
  // and height 0, the height fails its minimum of 0.001 and m_dWidth keeps its old value.
  double w = m_dWidth, h = m_dHeight, gx = m_dGridX, gy = m_dGridY;
  // The || chain stops at the first refused field, so later ones are not checked and the focus
  // stays there.
  if (!Exchange(m_editWidth, 0.001, 10000, w) || !Exchange(m_editHeight, 0.001, 10000, h) ||
      !Exchange(m_editGridX, 0, 1e15, gx) || !Exchange(m_editGridY, 0, 1e15, gy))
    return false;
  m_dWidth = w;
  m_dHeight = h;
  m_dGridX = gx;
  m_dGridY = gy;
  m_bGridVisible = m_checkVisible->isChecked();
  m_bSnapToGrid = m_checkSnap->isChecked();
  m_bAngleSnap = m_checkAngle->isChecked();
  return true;
}

// Runs on each text change and writes no member itself; the members are passed as fallbacks for
// texts that give no number.
void CCanvasSizeDlg::ShowPicture() {
  m_wndPicture->SetSketch(CanvasSizeSketch(
      SketchFieldValue(m_editWidth, m_dWidth), SketchFieldValue(m_editHeight, m_dHeight),
      SketchFieldValue(m_editGridX, m_dGridX), SketchFieldValue(m_editGridY, m_dGridY),
      m_checkVisible->isChecked()));
}

// A refused field leaves the dialog open.
void CCanvasSizeDlg::OnOK() {
  if (UpdateData(true)) accept();
}
