/*
 * Runs the colour picker: six linked edits, a colour field, a luminance bar and two swatches, all
 * at fixed pixel positions. The inherited CColorSelectionPresenter holds the colour and drag
 * state. Mouse and edit events go to it first; then WriteEdits shows the resulting texts and
 * update() schedules paintEvent, which draws from that state. The field image is built once in the
 * constructor, while the luminance bar is rebuilt on each paint.
 */
#include "materials/ui/ColorSelectionDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "kit/services/Services.h"
#include "materials/ui/ColorStatic.h"

namespace {

// A rectangle (left, top)-(right, bottom), right and bottom exclusive.
struct Box {
  int l, t, r, b;
};

// A frame as two nested rectangles: the inner one grey on all sides, the outer one
// light grey on the top and left sides and white on the bottom and right.
void DrawFrames(QPainter& p, Box inner, Box outer) {
  auto line = [&p](int x1, int y1, int x2, int y2, QColor c) {
    p.setPen(c);
    p.drawLine(x1, y1, x2, y2);
  };
  const QColor grey(0x78, 0x78, 0x78), light(0xA0, 0xA0, 0xA0), white(Qt::white);
  // The box's right and bottom are exclusive but drawLine includes both end points, hence the -1:
  // a box from 13 to 205 is drawn on columns 13 to 204.
  line(inner.l, inner.t, inner.r - 1, inner.t, grey);
  line(inner.l, inner.t, inner.l, inner.b - 1, grey);
  line(inner.l, inner.b - 1, inner.r - 1, inner.b - 1, grey);
  line(inner.r - 1, inner.t, inner.r - 1, inner.b - 1, grey);
  line(outer.l, outer.t, outer.r - 1, outer.t, light);
  line(outer.l, outer.t, outer.l, outer.b - 1, light);
  line(outer.l, outer.b - 1, outer.r - 1, outer.b - 1, white);
  line(outer.r - 1, outer.t, outer.r - 1, outer.b - 1, white);
}

}  // namespace

CColorSelectionDialog::CColorSelectionDialog(int nRed, int nGreen, int nBlue, QWidget* parent)
    : QDialog(parent), CColorSelectionPresenter(nRed, nGreen, nBlue) {
  setWindowTitle("Select Color");
  // The size is fixed because the controls and everything in paintEvent use absolute coordinates.
  setFixedSize(470, 262);

  const std::vector<COLORREF>& pixels = FieldPixels();
  m_field = QImage(kFieldSize, kFieldSize, QImage::Format_RGB32);
  // The pixels are stored row by row from the bottom up, so row r goes to image line kFieldSize -
  // 1 - r.
  for (int r = 0; r < kFieldSize; ++r)
    for (int i = 0; i < kFieldSize; ++i)
      m_field.setPixelColor(i, kFieldSize - 1 - r, ColorFromRef(pixels[size_t(r * kFieldSize + i)]));

  const char* labels[EDIT_COUNT] = {"Hue:", "Sat:", "Lum:", "Red:", "Green:", "Blue:"};
  for (int i = 0; i < EDIT_COUNT; ++i) {
    // The first three edits form the left column and the last three the right. Green, i = 4, gets
    // column 1 and row 1, so its label is at (362, 100) and its edit at (410, 100).
    const int column = i / 3, row = i % 3;
    auto* label = new QLabel(labels[i], this);
    label->setGeometry(262 + column * 100, 70 + row * 30, 46, 22);
    auto* edit = new QLineEdit(this);
    edit->setGeometry(310 + column * 100, 70 + row * 30, 46, 22);
    m_wndEdits[size_t(i)] = edit;
    connect(edit, &QLineEdit::textEdited, this, [this, i] { OnEditChanged(i); });
  }
  auto* refLabel = new QLabel("Ref:", this);
  refLabel->setGeometry(262, 162, 46, 22);
  m_wndRef = new QLineEdit(this);
  m_wndRef->setGeometry(310, 162, 146, 22);
  m_wndRef->setReadOnly(true);

  m_btnOK = new QPushButton("OK", this);
  m_btnOK->setGeometry(290, 224, 80, 26);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton("Cancel", this);
  m_btnCancel->setGeometry(376, 224, 80, 26);
  connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The presenter base is constructed before this body runs, so its texts are ready for the first
  // display.
  WriteEdits(EditTexts());
}

int CColorSelectionDialog::DoModal() {
  return exec() == QDialog::Accepted ? kit::IDOK : kit::IDCANCEL;
}

void CColorSelectionDialog::WriteEdits(const std::array<std::string, EDIT_COUNT>& texts) {
  for (int i = 0; i < EDIT_COUNT; ++i) {
    QLineEdit* edit = m_wndEdits[size_t(i)];
    const QString text = QString::fromStdString(texts[size_t(i)]);
    // setText drops the field's selection and undo history, so a field whose text is already
    // right, often the one being typed in, is left alone.
    if (edit->text() == text) continue;
    const int caret = edit->cursorPosition();
    edit->setText(text);  // setText sends no textEdited: no handler runs
    // The new text may be shorter than the old: a caret at 3 in "255" moves to 1 when the text
    // becomes "9".
    edit->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
  }
  m_wndRef->setText(QString::fromStdString(m_strRef));
}

void CColorSelectionDialog::OnEditChanged(int nEdit) {
  std::array<std::string, EDIT_COUNT> texts;
  // The presenter gets all six texts together with the index of the edited one, and returns the
  // texts that all six should show.
  for (int i = 0; i < EDIT_COUNT; ++i) texts[size_t(i)] = m_wndEdits[size_t(i)]->text().toStdString();
  WriteEdits(CColorSelectionPresenter::OnEditChanged(nEdit, texts));
  update();
}

void CColorSelectionDialog::UpdateCursor() {
  if (IsDragging())
    setCursor(Qt::CrossCursor);
  else
    unsetCursor();
}

void CColorSelectionDialog::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (OnLButtonDown(pos.x(), pos.y())) {
      WriteEdits(EditTexts());
      update();
    }
  } else if (event->button() == Qt::RightButton) {
    OnRButtonDown();
  }
  // Runs after the presenter has handled the button, so IsDragging already tells the new state;
  // the release handler keeps the same order.
  UpdateCursor();
  QDialog::mousePressEvent(event);
}

void CColorSelectionDialog::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Qt sends moves without a pressed button only when mouse tracking is on, which the constructor
  // does not request. A move the presenter answers with false causes no repaint.
  if (OnMouseMove(pos.x(), pos.y())) {
    WriteEdits(EditTexts());
    update();
  }
  QDialog::mouseMoveEvent(event);
}

void CColorSelectionDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp();
  UpdateCursor();
  QDialog::mouseReleaseEvent(event);
}

void CColorSelectionDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Window);

  // The field and its frames.
  p.drawImage(14, 13, m_field);
  DrawFrames(p, {13, 12, 205, 204}, {12, 11, 206, 205});

  // The luminance bar, one pixel wide, stretched to 20 x 190.
  QImage bar(1, kFieldSize, QImage::Format_RGB32);
  // Entry 0 of m_lumBar is the bottom of the bar, so the order is turned over as for the field.
  for (int i = 0; i < kFieldSize; ++i)
    bar.setPixelColor(0, kFieldSize - 1 - i, ColorFromRef(m_lumBar[size_t(i)]));
  p.drawImage(QRect(218, 13, 20, 190), bar);
  DrawFrames(p, {217, 12, 239, 204}, {216, 11, 240, 205});

  // The cross-hair, in the margins cleared around the field.
  p.fillRect(QRect(QPoint(4, 3), QPoint(204, 10)), face);
  p.fillRect(QRect(QPoint(4, 11), QPoint(11, 203)), face);
  p.fillRect(QRect(QPoint(4, 205), QPoint(204, 213)), face);
  p.fillRect(QRect(QPoint(206, 3), QPoint(214, 212)), face);
  DrawFrames(p, {13, 12, 205, 204}, {12, 11, 206, 205});
  p.setPen(QPen(Qt::black, 1));
  const int cx = m_cx, cy = m_cy;
  // The field's image starts at (14, 13), so the marked pixel is (cx + 14, cy + 13). Four arms of
  // 8 pixels leave a gap of 5 centred on it, which keeps the chosen colour visible. At cx = cy = 0
  // the upper and left arms lie wholly in the margins, on y 3 to 10 and x 4 to 11.
  p.drawLine(cx + 14, cy + 3, cx + 14, cy + 10);
  p.drawLine(cx + 14, cy + 16, cx + 14, cy + 23);
  p.drawLine(cx + 4, cy + 13, cx + 11, cy + 13);
  p.drawLine(cx + 17, cy + 13, cx + 24, cy + 13);

  // The luminance marker: a small triangle pointing at the bar.
  p.fillRect(QRect(QPoint(240, 5), QPoint(247, 208)), face);
  const int y0 = LumMarkerY(m_nLum);
  // Each step draws a taller column further right: one pixel at x = 240 next to the bar, 11 pixels
  // at x = 245. The pen is still the black one of the cross-hair.
  for (int k = 0; k <= 5; ++k) p.drawLine(240 + k, y0 - k, 240 + k, y0 + k);

  // The swatches, with their captions.
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(256, 4, 78, 22), Qt::AlignCenter, "Current Color");
  p.drawText(QRect(342, 4, 78, 22), Qt::AlignCenter, "New Color");
  p.fillRect(QRect(QPoint(272, 30), QPoint(315, 48)), ColorFromRef(m_crStart));
  DrawFrames(p, {271, 29, 317, 50}, {270, 28, 318, 51});
  // NewColor is asked again on each paint, so update() is enough to refresh this swatch after a
  // change. The frame's inner rectangle lies one pixel outside the filled area.
  p.fillRect(QRect(QPoint(359, 30), QPoint(402, 48)), ColorFromRef(NewColor()));
  DrawFrames(p, {358, 29, 404, 50}, {357, 28, 405, 51});
}
