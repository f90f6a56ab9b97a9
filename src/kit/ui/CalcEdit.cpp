/*
 * Limits typing in an edit field to digits and one decimal point, and runs a popup calculator that
 * fills the field. OpenCalculator starts the popup from the field's number; its calculator buttons
 * and keys go through Press, which feeds the engine and refreshes the display. Complete reads the
 * engine's value, closes the popup and calls OnCalculatorResult on the field, which sets the text
 * and emits calcDone. Field and popup refer to each other through QPointer, because the popup is
 * deleted on closing and the field may go first.
 */
#include "kit/ui/CalcEdit.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "kit/text/CText.h"

namespace {

// The button picture: a small calculator.
QIcon CalculatorIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(235, 235, 235));
  p.drawRect(2, 0, 11, 15);
  p.setBrush(QColor(180, 220, 180));
  p.drawRect(4, 2, 7, 3);
  p.setBrush(QColor(90, 90, 90));
  // Nine dots three pixels apart: x is 4, 7 and 10, y is 7, 10 and 13.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.drawRect(4 + 3 * c, 7 + 2 * r + r, 1, 1);
  return QIcon(pm);
}

}  // namespace

CCalcEdit::CCalcEdit(QWidget* parent) : CEditR(parent) {
  QAction* button = addAction(CalculatorIcon(), QLineEdit::TrailingPosition);
  button->setObjectName(QStringLiteral("calculatorButton"));
  button->setToolTip(QStringLiteral("Calculator"));
  connect(button, &QAction::triggered, this, [this] { OpenCalculator(); });
}

void CCalcEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Editing keys such as Backspace carry no printable text, and shortcuts carry Ctrl or Alt; both
  // skip the filter and reach CEditR.
  const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable) {
    const QChar c = text.at(0);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // The typed character will replace the selection, so a point inside it does not count: with
    // all of "1.5" selected, "." is accepted.
    QString withoutSelection = this->text();
    if (hasSelectedText()) withoutSelection.remove(selectionStart(), selectedText().size());
    const bool point = c == QLatin1Char('.') && !withoutSelection.contains(QLatin1Char('.'));
    if (!digit && !point) {
      QApplication::beep();
      event->accept();
      return;
    }
  }
  CEditR::keyPressEvent(event);
}

CPopupCalculator* CCalcEdit::OpenCalculator() {
  // At most one calculator per field: the old one is closed before m_pCalculator is pointed at the
  // new one.
  if (m_pCalculator) m_pCalculator->close();
  // The number the field holds, read as every field reads one (a whole decimal word
  // between blanks), 0 when it holds none: pasted "0x10" or "12abc" start from 0.
  double start = 0.0;
  if (!kit::ParseDecimalWord(kit::Trim(text().toStdString()), start)) start = 0.0;
  m_pCalculator = new CPopupCalculator(this, start);
  // A popup is a window of its own and is placed in screen coordinates, here at the field's lower
  // left corner.
  const QPoint below = mapToGlobal(QPoint(0, height()));
  m_pCalculator->adjustSize();
  m_pCalculator->move(below);
  m_pCalculator->show();
  return m_pCalculator;
}

void CCalcEdit::OnCalculatorResult(double dValue) {
  // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as 0.3. setText does not pass through
  // keyPressEvent, so a minus sign or an exponent can appear here though neither can be typed.
  setText(QString::fromStdString(kit::Format("%.15g", dValue)));
  emit calcDone();
}

CPopupCalculator::CPopupCalculator(CCalcEdit* owner, double dStart)
    : QFrame(owner, Qt::Popup), m_pOwner(owner), m_engine(dStart) {
  // Closing ends the object's life, so the owner's QPointer clears itself and nobody else deletes
  // the popup.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  auto* layout = new QGridLayout(this);
  layout->setSpacing(2);
  m_pDisplay = new QLabel(this);
  m_pDisplay->setObjectName(QStringLiteral("display"));
  m_pDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pDisplay->setFrameShape(QFrame::StyledPanel);
  m_pDisplay->setMinimumWidth(150);
  layout->addWidget(m_pDisplay, 0, 0, 1, 4);
  struct Key {
    const char* label;
    char key;
    int row, col;
  };
  const Key keys[] = {
      {"C", 'C', 1, 0}, {"CE", 'E', 1, 1}, {"<-", 'B', 1, 2}, {"/", '/', 1, 3},
      {"7", '7', 2, 0}, {"8", '8', 2, 1},  {"9", '9', 2, 2},  {"*", '*', 2, 3},
      {"4", '4', 3, 0}, {"5", '5', 3, 1},  {"6", '6', 3, 2},  {"-", '-', 3, 3},
      {"1", '1', 4, 0}, {"2", '2', 4, 1},  {"3", '3', 4, 2},  {"+", '+', 4, 3},
      {"0", '0', 5, 0}, {".", '.', 5, 1},  {"+/-", 'S', 5, 2}, {"=", '=', 5, 3},
  };
  for (const Key& k : keys) {
    auto* b = new QPushButton(QString::fromLatin1(k.label), this);
    // Buttons without focus leave the keyboard to the popup, whose keyPressEvent handles the keys.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(36);
    const char key = k.key;
    connect(b, &QPushButton::clicked, this, [this, key] { Press(key); });
    layout->addWidget(b, k.row, k.col);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setFocusPolicy(Qt::NoFocus);
  connect(ok, &QPushButton::clicked, this, &CPopupCalculator::Complete);
  layout->addWidget(ok, 6, 0, 1, 4);
  m_pDisplay->setText(DisplayText());
}

void CPopupCalculator::Press(char chKey) {
  m_engine.Press(chKey);
  m_pDisplay->setText(DisplayText());
}

QString CPopupCalculator::DisplayText() const {
  return QString::fromStdString(m_engine.Display());
}

void CPopupCalculator::Complete() {
  // With an error showing, OK and Enter do nothing: the popup stays open and the field keeps its
  // text.
  if (m_engine.HasError()) return;
  // Entering 2+3 and then OK hands over the value the engine holds after 2+3=.
  m_engine.Press('=');
  const double value = m_engine.Value();
  // close() puts this object up for deletion, so value and owner are held in locals and no member
  // is used afterwards.
  QPointer<CCalcEdit> owner = m_pOwner;
  close();
  if (owner) owner->OnCalculatorResult(value);
}

void CPopupCalculator::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    Complete();
    return;
  }
  if (key == Qt::Key_Escape) {
    close();
    return;
  }
  if (key == Qt::Key_Backspace) {
    Press('B');
    return;
  }
  if (key == Qt::Key_Delete) {
    Press('E');
    return;
  }
  const QString text = event->text();
  if (text.size() == 1) {
    // A character outside Latin-1 becomes 0 here, matches none of the keys below and goes on to
    // QFrame.
    const char c = text.at(0).toLatin1();
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' || c == '/') {
      Press(c);
      return;
    }
    if (c == '=') {
      Press('=');
      return;
    }
    if (c == 'c' || c == 'C') {
      Press('C');
      return;
    }
  }
  QFrame::keyPressEvent(event);
}
