/*
 * Paints grid cells according to the control kind the model reports, and turns mouse, key and
 * editor activity into model writes and buttonClicked signals. Text cells are drawn straight with
 * the painter, while the other controls fill a style option and leave the drawing to QStyle.
 * Editors are remembered as weak pointers when created, so that CommitOpenEditor can later push
 * their values through the commitData signal. The result comes back through m_lastCommitOk, which
 * setModelData writes while that signal is being delivered, so the slot connected to it has to run
 * directly and not queued.
 */
#include "kit/ui/GridCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "kit/grid/CellStyle.h"
#include "kit/text/CText.h"
#include "kit/ui/GridTableModel.h"

namespace kitui {

// Works through the UTF-8 bytes from left to right, copying plain text and parsing at each '%'.
// With "%ld %%" and 42.7, the 'l' is skipped, 'd' prints the truncated 42, the space is copied and
// "%%" becomes '%', giving "42 %".
QString FormatProgressCaption(const QString& fmt, double value) {
  const std::string f = fmt.toStdString();
  std::string out;
  // Set once the value has been printed; later conversions are then copied as text, so "%d/%d"
  // with 5 gives "5/%d".
  bool converted = false;
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    size_t j = i + 1;
    // The pattern is rebuilt from accepted characters alone, so it holds exactly one conversion. A
    // '*' is not among them: it ends the parse as an unknown conversion and is copied, so no width
    // argument is ever read.
    std::string pattern = "%";
    while (j < f.size() && std::string_view("-+ #0").find(f[j]) != std::string_view::npos) pattern += f[j++];
    size_t digits = 0;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) pattern += f[j++], ++digits;
    // Width and precision may have two digits at most, which bounds the length of the printed
    // text. "%100d" is therefore shown as typed.
    bool ok = digits <= 2;
    if (j < f.size() && f[j] == '.') {
      pattern += f[j++];
      size_t prec = 0;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) pattern += f[j++], ++prec;
      ok = ok && prec <= 2;
    }
    while (j < f.size() && (f[j] == 'l' || f[j] == 'h')) ++j;  // the value's type is ours
    // The zero byte stands for a format that ends in the middle of a conversion, such as a lone
    // '%' at the end; it matches no conversion and the rest is copied.
    const char conv = j < f.size() ? f[j] : '\0';
    const bool integer = conv == 'd' || conv == 'i' || conv == 'u';
    const bool real = std::string_view("fFeEgG").find(conv) != std::string_view::npos && conv != '\0';
    if (!ok || converted || !(integer || real)) {
      // Not a conversion we fill: shown as it stands.
      out.append(f, i, (j < f.size() ? j + 1 : j) - i);
      i = j < f.size() ? j + 1 : j;
      continue;
    }
    if (integer) {
      // Converting a double outside the range of long long is undefined, so the value is clamped
      // first; 9.0e18 lies just below the limit of about 9.22e18. NaN and infinities print as 0,
      // and -3.7 prints as -3.
      const double v = std::isfinite(value) ? std::clamp(std::trunc(value), -9.0e18, 9.0e18) : 0.0;
      // The typed length letters were dropped in the scan, so "lld" is the one length that matches
      // the argument. 'u' takes this signed path too, and a negative value keeps its minus sign.
      out += kit::Format((pattern + "lld").c_str(), static_cast<long long>(v));
    } else {
      out += kit::Format((pattern + conv).c_str(), value);
    }
    converted = true;
    i = j + 1;
  }
  return QString::fromStdString(out);
}

GridCellDelegate::GridCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

namespace {

// An index without data for the role converts to 0 and so yields the control whose value is 0.
kit::CellControl ControlOf(const QModelIndex& index) {
  return static_cast<kit::CellControl>(index.data(kControlRole).toInt());
}

bool IsCheck(kit::CellControl c) {
  return c == kit::CellControl::CheckBox || c == kit::CellControl::CheckBox3D;
}

// Used by the cells that draw a control. The highlight is laid on with alpha 90 of 255, so the
// cell's own colour still shows through a selection; text cells use the opaque highlight instead.
void FillBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QVariant bg = index.data(Qt::BackgroundRole);
  if (bg.canConvert<QColor>()) painter->fillRect(option.rect, bg.value<QColor>());
  if (option.state & QStyle::State_Selected) {
    QColor sel = option.palette.color(QPalette::Highlight);
    sel.setAlpha(90);
    painter->fillRect(option.rect, sel);
  }
}

}  // namespace

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  // Every role at once: the model composes the cell's style once for them all.
  std::array<QModelRoleData, 7> roles{{QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::FontRole),
                                       QModelRoleData(Qt::ForegroundRole), QModelRoleData(Qt::BackgroundRole),
                                       QModelRoleData(Qt::TextAlignmentRole), QModelRoleData(kControlRole),
                                       QModelRoleData(kWrapRole)}};
  // The results are read back by position: 0 text, 1 font, 2 text colour, 3 background, 4
  // alignment, 5 control, 6 wrap. Reordering the array means changing the indexes below.
  index.multiData(roles);
  const kit::CellControl control = static_cast<kit::CellControl>(roles[5].data().toInt());
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  switch (control) {
    case kit::CellControl::Edit:
    case kit::CellControl::Static: {
      // Text cells draw directly (the style's item drawing lays the text out
      // several times; a grid shows hundreds of cells).
      const QRect r = option.rect;
      const bool selected = option.state & QStyle::State_Selected;
      const QVariant bg = roles[3].data();
      if (selected)
        painter->fillRect(r, option.palette.brush(QPalette::Highlight));
      else if (bg.canConvert<QColor>())
        painter->fillRect(r, bg.value<QColor>());
      // An empty cell skips the font and pen work but still gets its focus frame further down.
      const QString text = roles[0].data().toString();
      if (!text.isEmpty()) {
        const QFont font = roles[1].data().canConvert<QFont>() ? roles[1].data().value<QFont>() : option.font;
        const QRect box = r.adjusted(3, 0, -3, 0);
        const bool wrap = roles[6].data().toBool();
        // Validity is tested first because a missing value would convert to 0, which is no
        // alignment at all.
        const int align = roles[4].data().isValid() ? roles[4].data().toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        painter->save();
        painter->setFont(font);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : (roles[2].data().canConvert<QColor>() ? roles[2].data().value<QColor>()
                                                                         : option.palette.color(QPalette::Text)));
        if (wrap) {
          painter->drawText(box, align | Qt::TextWordWrap, text);
        } else {
          // The metrics must come from the font set on the painter, and the width from the padded
          // box, or the ellipsis would fall in the wrong place.
          const QFontMetrics fm(font);
          painter->drawText(box, align | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, box.width()));
        }
        painter->restore();
      }
      if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = r;
        // Some styles draw the focus frame only after keyboard navigation; this flag makes them
        // draw it after a mouse click as well.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
      }
      return;
    }
    case kit::CellControl::PushButton: {
      FillBackground(painter, option, index);
      QStyleOptionButton button;
      button.rect = option.rect.adjusted(1, 1, -1, -1);
      QString caption = index.data(kCaptionRole).toString();
      if (caption.isEmpty()) caption = index.data(Qt::DisplayRole).toString();
      button.text = caption;
      button.fontMetrics = QFontMetrics(index.data(Qt::FontRole).value<QFont>());
      button.palette = option.palette;
      // m_pressed is a persistent index, so the sunken look stays with its cell when rows or
      // columns are inserted before it.
      button.state = QStyle::State_Enabled |
                     (m_pressed.isValid() && m_pressed == index ? QStyle::State_Sunken : QStyle::State_Raised);
      painter->save();
      painter->setFont(index.data(Qt::FontRole).value<QFont>());
      style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
      painter->restore();
      return;
    }
    case kit::CellControl::CheckBox:
    case kit::CellControl::CheckBox3D: {
      FillBackground(painter, option, index);
      QStyleOptionButton box;
      const int ind = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
      const int indH = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
      // Centres the indicator vertically: with the cell's centre at y 20 and a height of 13, the
      // top is 20 - 6 = 14.
      box.rect = QRect(option.rect.left() + 3, option.rect.center().y() - indH / 2, ind, indH);
      // Click uses the same test to decide the new value, so the two must agree. Blanks around the
      // 1 are ignored; any other text draws unchecked.
      const bool checked = index.data(Qt::DisplayRole).toString().trimmed() == QLatin1String("1");
      box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
      if (index.data(kLockedRole).toBool()) box.state &= ~QStyle::State_Enabled;
      box.palette = option.palette;
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
      const QString caption = index.data(kCaptionRole).toString();
      if (!caption.isEmpty()) {
        painter->save();
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        // The 7 is the indicator's left inset of 3 plus a gap of 4.
        const QRect text = option.rect.adjusted(ind + 7, 0, -2, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
        painter->restore();
      }
      return;
    }
    case kit::CellControl::ProgressBar: {
      FillBackground(painter, option, index);
      QStyleOptionProgressBar bar;
      bar.rect = option.rect.adjusted(1, 1, -1, -1);
      int lo = index.data(kProgressMinRole).toInt(), hi = index.data(kProgressMaxRole).toInt();
      // std::clamp below requires lo <= hi, so a reversed range is turned round first.
      if (hi < lo) std::swap(lo, hi);
      const double v = index.data(kValueRole).toDouble();
      bar.minimum = lo;
      bar.maximum = hi;
      // The bar is held within the range but the caption gets the raw value: with 0 to 100 and
      // 130, the bar is full and "%d" reads 130.
      bar.progress = std::isfinite(v) ? static_cast<int>(std::clamp(v, double(lo), double(hi))) : lo;
      bar.text = FormatProgressCaption(index.data(kCaptionRole).toString(), v);
      bar.textVisible = !bar.text.isEmpty();
      bar.textAlignment = Qt::AlignCenter;
      bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
      bar.palette = option.palette;
      painter->save();
      painter->setFont(index.data(Qt::FontRole).value<QFont>());
      style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
      painter->restore();
      return;
    }
  }
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (editor) {
    editor->setFont(index.data(Qt::FontRole).value<QFont>());
    // Drops the pointers of destroyed editors, so the list does not grow with each edit.
    m_editors.erase(std::remove_if(m_editors.begin(), m_editors.end(), [](const auto& p) { return !p; }),
                    m_editors.end());
    m_editors.emplace_back(editor);
  }
  return editor;
}

void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  // A line edit is written here directly because the base class discards the result of setData.
  // Other editors go through the base class and count as accepted.
  if (auto* line = qobject_cast<QLineEdit*>(editor))
    m_lastCommitOk = model->setData(index, line->text(), Qt::EditRole);
  else
    QStyledItemDelegate::setModelData(editor, model, index), m_lastCommitOk = true;
}

// An editor counts as open until its widget is destroyed or CommitOpenEditor clears the list.
bool GridCellDelegate::HasOpenEditor() const {
  return std::any_of(m_editors.begin(), m_editors.end(), [](const auto& p) { return !p.isNull(); });
}

bool GridCellDelegate::CommitOpenEditor() {
  bool ok = true;
  // Iterates over a copy, since slots run by the signals may create editors and so change
  // m_editors.
  const auto editors = m_editors;
  for (const QPointer<QWidget>& e : editors) {
    if (!e) continue;
    // Preset to true, so an editor whose commit never reaches setModelData does not inherit the
    // previous failure.
    m_lastCommitOk = true;
    emit commitData(e.data());
    ok = ok && m_lastCommitOk;
    // The commit may have destroyed the widget, hence the second test. The editor is closed even
    // when its value was refused, and the caller learns of that from the return value.
    if (e) emit closeEditor(e.data(), QAbstractItemDelegate::NoHint);
  }
  m_editors.clear();
  return ok;
}

void GridCellDelegate::Click(QAbstractItemModel* model, const QModelIndex& index) {
  if (IsCheck(ControlOf(index))) {
    if (index.data(kLockedRole).toBool()) return;
    const bool checked = index.data(Qt::DisplayRole).toString().trimmed() == QLatin1String("1");
    // The value is written before the signal, so a slot reads the new state; a refused write sends
    // no signal.
    if (!model->setData(index, checked ? QStringLiteral("0") : QStringLiteral("1"), Qt::EditRole)) return;
  }
  emit buttonClicked(index);
}

bool GridCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  const kit::CellControl control = ControlOf(index);
  if (control != kit::CellControl::PushButton && !IsCheck(control))
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
  switch (event->type()) {
    // The view hands a cell the release of a click on it and the second press of
    // a double-click (whose release it then keeps): each is one click.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint())) return false;
      // The pressed look is cleared and a repaint requested before Click, because a slot may run
      // for long, for instance by opening a dialog.
      SetPressed(QModelIndex());
      if (view) view->viewport()->update(option.rect);
      Click(model, index);
      return true;
    }
    case QEvent::KeyPress: {
      auto* ke = static_cast<QKeyEvent*>(event);
      // Space with a modifier is left to the view's own key handling.
      if (ke->key() != Qt::Key_Space || ke->modifiers() != Qt::NoModifier) return false;
      Click(model, index);
      return true;
    }
    default: return false;
  }
}

}  // namespace kitui
