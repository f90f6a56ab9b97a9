/*
 * Lets the user shape a profile line by dragging points and turns the area it bounds into a stack
 * of layers. The points live in the dialog's m_profile, in pixels of the viewport's drawing
 * rectangle; the viewport paints from them and passes its mouse events to the dialog, which moves
 * the points and asks for a repaint. Numbers travel between fields and members through UpdateData.
 * The handle count must be set before ResetHandles, which places the points for that count.
 * MakeLayers reads only members, so it can be called after the dialog has closed.
 */
#include "editors/ui/NPeakDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editors/nm4/DataExchange.h"
#include "kit/ui/ElidedLabel.h"
#include "kit/ui/SpinButton.h"
#include "kit/ui/Teardown.h"
#include "kit/text/CText.h"
#include "materials/Materials.h"
#include "shell/NimbrelV50Doc.h"
#include "kit/ui/EditR.h"

namespace {

// Reduces Windows line ends to a plain newline, so that no carriage return reaches the labels that
// show several lines.
QString ToQt(const std::string& s) {
  QString text = QString::fromStdString(s);
  text.replace("\r\n", "\n");
  return text;
}

// The calculator's illustration: a tooth over one period, b1 + b2, of height h with
// the angle theta at its left end and a right angle at its apex.
class CBlazeSketch : public QWidget {
 public:
  // The size is fixed because paintEvent draws at fixed pixel positions.
  explicit CBlazeSketch(QWidget* parent) : QWidget(parent) { setFixedSize(190, 110); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const double left = 24, right = 164, base = 70;
    const double period = right - left;
    // The sketch uses a fixed angle of 30 degrees, converted to radians, and does not follow the
    // typed angle. With a period of 140 pixels, b1 = 140 * 0.75 = 105 and h is about 60.6, which
    // leaves b2 = 35. The angle at the apex is a right one because h * h = b1 * b2 = 3675.
    const double a = 30.0 * 0.01745329;
    const double b1 = period * std::cos(a) * std::cos(a);
    const double h = period * std::sin(a) * std::cos(a);
    const QPointF apex(left + b1, base - h);
    QPainterPath tooth;
    tooth.moveTo(left, base);
    tooth.lineTo(apex);
    tooth.lineTo(right, base);
    tooth.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xC8, 0xDC, 0xF0));
    p.drawPath(tooth);
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawLine(apex, QPointF(apex.x(), base));
    p.setPen(Qt::black);
    QFont f = font();
    // A font set in pixels reports a point size of -1. The lower bound of 6 covers that case as
    // well as very small fonts.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
    p.setFont(f);
    p.drawText(QPointF(left + 18, base - 3), QString::fromUtf8("\u03b8"));
    p.drawText(QPointF(apex.x() + 3, base - h / 2), "h");
    p.drawText(QPointF(left + b1 / 2 - 6, base + 12), "b1");
    p.drawText(QPointF(apex.x() + (right - apex.x()) / 2 - 6, base + 12), "b2");
    p.drawText(QPointF(left, base + 26), "Period = b1 + b2");
    p.drawText(QPointF(left, base + 38), "b2/Period = pct");
  }
};

}  // namespace

// ---------------------------------------------------------------------------------
// CTwoPeakViewport

CTwoPeakViewport::CTwoPeakViewport(CNPeakDialog* pDialog, QWidget* parent)
    : QWidget(parent), m_pDialog(pDialog) {
  // Gives a drawing rectangle of 360 by 240 pixels. The fixed size also means the dialog's
  // constructor can place the points before any layout has run.
  setFixedSize(366, 246);
  setCursor(Qt::CrossCursor);
}

// Paints in layers: white ground, one set of rectangles per level, then the profile line, and the
// handle boxes on top so that they stay visible.
void CTwoPeakViewport::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF drawing(3, 3, DrawingWidth(), DrawingHeight());
  p.fillRect(drawing, Qt::white);
  // Has to run before the profile is read below. ResetHandles clears the flag, so one request
  // gives one reset and points dragged later survive the next paint.
  if (m_bResetHandles) m_pDialog->ResetHandles();
  p.setClipRect(drawing);
  // From here on the profile's pixel coordinates can be drawn without an offset. The clip is set
  // before this shift because its rectangle is in widget coordinates.
  p.translate(3, 3);
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::white);
  const CPeakProfile& profile = m_pDialog->m_profile;
  const int levels = m_pDialog->m_nLevels;
  // Levels count from 1. One level may give several rectangles, since the line can cross it more
  // than twice. As y grows downwards, the lower edge has the larger y and the height is dLower -
  // dUpper.
  for (int k = 1; k <= levels; ++k) {
    const CLevelBand band = GetLevelBand(profile, levels, k);
    for (const auto& [x0, x1] : InsidePieces(profile, SliceLevel(profile, levels, k)))
      p.drawRect(QRectF(x0, band.dUpper, x1 - x0, band.dLower - band.dUpper));
  }
  QPolygonF line;
  for (int i = 1; i <= profile.EndPoint(); ++i)
    line << QPointF(profile.m_dHandleX[i], profile.m_dHandleY[i]);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line);
  // Handles are points 2 to m_nHandles + 1: with three handles, points 2, 3 and 4. Point 1 starts
  // the line and gets no box, as it cannot be dragged. Each box is 8 pixels wide and centred on
  // its point.
  for (int i = 2; i <= profile.m_nHandles + 1; ++i)
    p.drawRect(QRectF(profile.m_dHandleX[i] - 4, profile.m_dHandleY[i] - 4, 8, 8));
}

// The position is mapped to dialog coordinates because the dialog's handlers also serve its own
// mouse events. The base class is not called: it would ignore the event, which would then travel
// on to the dialog and be handled there a second time.
void CTwoPeakViewport::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    m_pDialog->OnLButtonDown(mapTo(m_pDialog, event->position().toPoint()));
}

void CTwoPeakViewport::mouseMoveEvent(QMouseEvent* event) {
  m_pDialog->OnMouseMove(mapTo(m_pDialog, event->position().toPoint()));
}

void CTwoPeakViewport::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pDialog->OnLButtonUp();
}

// ---------------------------------------------------------------------------------
// CNPeakDialog

CNPeakDialog::~CNPeakDialog() {
  // No field check or focus slot runs while the form is being taken down.
  kitui::DetachFromChildren(this);
}

// An empty picker is replaced by the default one, so OnTopIndex and OnBottomIndex can call
// m_picker without testing it.
CNPeakDialog::CNPeakDialog(QWidget* parent, MaterialPicker picker)
    : QDialog(parent), m_picker(picker ? std::move(picker) : DefaultMaterialPicker()) {
  setWindowTitle("1-2-3 Peak Profile Dialog");
  auto* top = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  m_wndViewport = new CTwoPeakViewport(this, this);
  m_wndViewport->setObjectName("viewport");
  left->addWidget(m_wndViewport);
  auto* handlesRow = new QHBoxLayout;
  m_staticHandles = new QLabel(this);
  m_staticHandles->setObjectName("staticHandles");
  m_spinHandles = new CSpinButton(this);
  m_spinHandles->setObjectName("spinHandles");
  handlesRow->addWidget(m_staticHandles);
  handlesRow->addWidget(m_spinHandles);
  handlesRow->addStretch();
  left->addLayout(handlesRow);
  auto* location = new QGroupBox("Relative handle location", this);
  auto* locationLayout = new QVBoxLayout(location);
  m_staticLocation = new QLabel(location);
  m_staticLocation->setObjectName("staticLocation");
  m_staticLocation->setMinimumHeight(48);
  locationLayout->addWidget(m_staticLocation);
  left->addWidget(location);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* fields = new QGridLayout;
  m_editLevels = new CEditR(this);
  m_editLevels->setObjectName("editLevels");
  m_editThickness = new CEditR(this);
  m_editThickness->setObjectName("editThickness");
  fields->addWidget(new QLabel("Levels:", this), 0, 0);
  fields->addWidget(m_editLevels, 0, 1);
  fields->addWidget(new QLabel("Total thickness:", this), 1, 0);
  fields->addWidget(m_editThickness, 1, 1);
  m_btnTopIndex = new QPushButton("Top index", this);
  m_btnTopIndex->setObjectName("btnTopIndex");
  m_staticTopName = new kitui::CElidedLabel(this);
  m_staticTopName->setObjectName("staticTopName");
  m_btnBottomIndex = new QPushButton("Bottom index", this);
  m_btnBottomIndex->setObjectName("btnBottomIndex");
  m_staticBottomName = new kitui::CElidedLabel(this);
  m_staticBottomName->setObjectName("staticBottomName");
  fields->addWidget(m_btnTopIndex, 2, 0);
  fields->addWidget(m_staticTopName, 2, 1);
  fields->addWidget(m_btnBottomIndex, 3, 0);
  fields->addWidget(m_staticBottomName, 3, 1);
  right->addLayout(fields);

  auto* blaze = new QGroupBox("Blaze angle calculator", this);
  auto* blazeLayout = new QGridLayout(blaze);
  blazeLayout->addWidget(new CBlazeSketch(blaze), 0, 0, 1, 2);
  m_editBlazeAngle = new CEditR(blaze);
  m_editBlazeAngle->setObjectName("editBlazeAngle");
  blazeLayout->addWidget(new QLabel("Enter angle (deg):", blaze), 1, 0);
  blazeLayout->addWidget(m_editBlazeAngle, 1, 1);
  m_staticBlaze = new QLabel(blaze);
  m_staticBlaze->setObjectName("staticBlaze");
  m_staticBlaze->setMinimumHeight(48);
  m_staticBlaze->setTextInteractionFlags(Qt::TextSelectableByMouse);
  blazeLayout->addWidget(m_staticBlaze, 2, 0, 1, 2);
  right->addWidget(blaze);
  right->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  right->addWidget(buttons);
  top->addLayout(right);

  connect(buttons, &QDialogButtonBox::accepted, this, &CNPeakDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNPeakDialog::reject);
  // The level count has its own handler because it needs a lower limit of 1 and a repaint; the
  // thickness does not change the picture.
  connect(m_editLevels, &CEditR::killFocus, this, [this] { OnKillFocusLevels(); });
  connect(m_editThickness, &CEditR::killFocus, this, [this] { OnKillFocusUpdateData(); });
  connect(m_editBlazeAngle, &CEditR::killFocus, this, [this] { OnKillFocusBlazeAngle(); });
  connect(m_spinHandles, &CSpinButton::deltaPos, this, [this](int d) { OnDeltaPosHandles(d); });
  connect(m_btnTopIndex, &QPushButton::clicked, this, [this] { OnTopIndex(); });
  connect(m_btnBottomIndex, &QPushButton::clicked, this, [this] { OnBottomIndex(); });

  // Needs the viewport created above, whose size sets the start positions.
  ResetHandles();
  ShowHandleCount();
}

void CNPeakDialog::OnInitDialog() {
  m_bInitDone = true;
  UpdateData(false);
}

void CNPeakDialog::showEvent(QShowEvent* event) {
  if (!m_bInitDone) OnInitDialog();
  QDialog::showEvent(event);
}

void CNPeakDialog::ShowHandleCount() {
  m_staticHandles->setText(QString::fromStdString(kit::Format("Handles: %i", m_profile.m_nHandles)));
}

// The fields are taken in order and the first refusal ends the call, so the fields before it are
// already stored. A refused field is rewritten from its member. The material names are only ever
// shown, never read back.
bool CNPeakDialog::UpdateData(bool bSaveAndValidate) {
  if (!bSaveAndValidate) {
    m_editLevels->setText(QString::fromStdString(nm4::FieldText(m_nLevels)));
    m_editThickness->setText(QString::fromStdString(nm4::FieldText(m_dThickness)));
    m_editBlazeAngle->setText(QString::fromStdString(nm4::FieldText(m_dBlazeAngle)));
    m_staticTopName->setText(QString::fromStdString(m_strTopName));
    m_staticBottomName->setText(QString::fromStdString(m_strBottomName));
    ShowHandleCount();
    return true;
  }
  if (!nm4::ExchangeInt(m_editLevels->text().toStdString(), 0, 1024, m_nLevels)) {
    m_editLevels->setText(QString::fromStdString(nm4::FieldText(m_nLevels)));
    return false;
  }
  if (!nm4::ExchangeDouble(m_editThickness->text().toStdString(), 0.0, 1e35, m_dThickness)) {
    m_editThickness->setText(QString::fromStdString(nm4::FieldText(m_dThickness)));
    return false;
  }
  if (!nm4::ExchangeDouble(m_editBlazeAngle->text().toStdString(), 0.0, 90.0, m_dBlazeAngle)) {
    m_editBlazeAngle->setText(QString::fromStdString(nm4::FieldText(m_dBlazeAngle)));
    return false;
  }
  return true;
}

std::vector<CGratingLayerStructure> CNPeakDialog::MakeLayers() const {
  return MakePeakProfileLayers(m_profile, m_nLevels, m_dThickness, m_nTopModelType,
                               m_nTopModelEntry, m_nBottomModelType, m_nBottomModelEntry);
}

void CNPeakDialog::OnKillFocusLevels() {
  UpdateData(true);
  // The field check lets 0 through; here it becomes 1, so that the viewport has at least one level
  // to draw. The text is then rewritten to match.
  m_nLevels = std::clamp(m_nLevels, 1, 1024);
  m_editLevels->setText(QString::fromStdString(nm4::FieldText(m_nLevels)));
  m_wndViewport->update();
}

// Works out the blaze result from the angle and the period. A refused field does not stop it; it
// then uses the angle the member holds.
void CNPeakDialog::OnKillFocusBlazeAngle() {
  UpdateData(true);
  const CBlazeResult r = CalcBlaze(m_dBlazeAngle, m_dPeriod);
  // The period that comes back is kept, so the next calculation starts from it.
  m_dPeriod = r.dPeriod;
  m_staticBlaze->setText(ToQt(BlazeText(r)));
}

// The step is subtracted: with one handle, a delta of -1 gives two, and a delta of 1 gives 0,
// which is limited back to 1. The points return to their start positions at each step, even at a
// limit, so dragged positions are lost. The count has to change before ResetHandles runs.
void CNPeakDialog::OnDeltaPosHandles(int nDelta) {
  m_profile.m_nHandles = std::clamp(m_profile.m_nHandles - nDelta, 1, 3);
  ShowHandleCount();
  ResetHandles();
  update();
  m_wndViewport->update();
}

// Also ends a running drag, because the dragged point may not exist under a new handle count.
void CNPeakDialog::ResetHandles() {
  m_wndViewport->m_bResetHandles = 0;
  ResetPeakHandles(m_profile, m_wndViewport->DrawingWidth(), m_wndViewport->DrawingHeight());
  m_bDragging = 0;
  m_nDragHandle = 0;
}

// Each press starts again from the document's superstrate, not from the material chosen before.
// Cancel therefore leaves the superstrate in force. Without a document nothing happens.
void CNPeakDialog::OnTopIndex() {
  if (!m_pDoc) return;
  m_nTopModelType = m_pDoc->m_propSuperstrate.m_nModelType;
  m_nTopModelEntry = m_pDoc->m_propSuperstrate.m_nModelEntry;
  if (auto chosen = m_picker(this, m_pDoc, m_nTopModelType, m_nTopModelEntry, 1)) {
    m_nTopModelType = chosen->m_nModelType;
    m_nTopModelEntry = chosen->m_nModelEntry;
  }
  // The label names the material in force, also after Cancel.
  m_strTopName = g_materials.GetName(m_nTopModelEntry, m_nTopModelType);
  m_staticTopName->setText(QString::fromStdString(m_strTopName));
}

// Works like OnTopIndex, but starts from the document's substrate.
void CNPeakDialog::OnBottomIndex() {
  if (!m_pDoc) return;
  m_nBottomModelType = m_pDoc->m_propSubstrate.m_nModelType;
  m_nBottomModelEntry = m_pDoc->m_propSubstrate.m_nModelEntry;
  if (auto chosen = m_picker(this, m_pDoc, m_nBottomModelType, m_nBottomModelEntry, 1)) {
    m_nBottomModelType = chosen->m_nModelType;
    m_nBottomModelEntry = chosen->m_nModelEntry;
  }
  m_strBottomName = g_materials.GetName(m_nBottomModelEntry, m_nBottomModelType);
  m_staticBottomName->setText(QString::fromStdString(m_strBottomName));
}

// The offset of 3 matches the margin used by the viewport's paintEvent and the 6 pixels taken off
// in DrawingWidth and DrawingHeight. Change them together, or clicks will miss the points drawn.
QPoint CNPeakDialog::DrawingOrigin() const {
  return m_wndViewport->mapTo(this, QPoint(3, 3));
}

// With the drawing's origin at (14, 14), a dialog position of (114, 64) becomes the profile point
// (100, 50).
QPointF CNPeakDialog::ToProfile(const QPoint& point) const {
  const QPoint origin = DrawingOrigin();
  return QPointF(point.x() - origin.x(), point.y() - origin.y());
}

// Picks a handle only inside the drawing: x = 359 counts, x = 360 does not. This also filters out
// presses on the dialog around the viewport.
void CNPeakDialog::OnLButtonDown(const QPoint& point) {
  if (m_bDragging) return;
  const QPointF p = ToProfile(point);
  const double w = m_wndViewport->DrawingWidth();
  const double h = m_wndViewport->DrawingHeight();
  if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) return;
  const int picked = PickPeakHandle(m_profile, p.x(), p.y(), m_nHandleTolerance);
  // Zero means that no handle was near enough. Valid handles start at 2, so zero is free for this
  // use.
  if (picked) {
    m_bDragging = 1;
    m_nDragHandle = picked;
  }
}

// Moves the picked point. There is no test against the drawing's edges here, unlike in
// OnLButtonDown, so a drag goes on when the mouse leaves it; the position goes through
// SnapDraggedPoint, together with the drawing's size, before it is stored.
void CNPeakDialog::OnMouseMove(const QPoint& point) {
  if (!m_bDragging || m_nDragHandle < 2) return;
  const QPointF p = ToProfile(point);
  double px = p.x();
  double py = p.y();
  const double w = m_wndViewport->DrawingWidth();
  const double h = m_wndViewport->DrawingHeight();
  SnapDraggedPoint(px, py, w, h);
  m_profile.m_dHandleX[m_nDragHandle] = px;
  m_profile.m_dHandleY[m_nDragHandle] = py;
  // Point numbers start one before the handles, so point 2 is reported as handle 1.
  m_staticLocation->setText(ToQt(HandleLocationText(px, py, w, h, m_nDragHandle - 1)));
  m_wndViewport->update();
}

void CNPeakDialog::OnLButtonUp() {
  m_bDragging = 0;
  m_nDragHandle = 0;
}

// Serves presses that reach the dialog itself; those on the viewport arrive through its own
// handler.
void CNPeakDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
  QDialog::mousePressEvent(event);
}

void CNPeakDialog::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().toPoint());
  QDialog::mouseMoveEvent(event);
}

void CNPeakDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp();
  QDialog::mouseReleaseEvent(event);
}

// A refused field keeps the dialog open, so the caller gets Accepted only after the fields have
// passed their checks.
void CNPeakDialog::accept() {
  if (!UpdateData(true)) return;
  QDialog::accept();
}
