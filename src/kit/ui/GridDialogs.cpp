/*
 * Provides the dialogs for searching, page and display properties, cell formatting, named styles
 * and user actions, and keeps default grid properties in QSettings. The find dialog acts at once:
 * at each command it asks a callback for the current grid view and passes it the options read from
 * its widgets. The others load their widgets from the values given to the constructor and leave
 * the grid alone, so the edited values have to be collected from them and applied elsewhere.
 * Colours are held in members beside their buttons, which merely display them.
 */
#include "kit/ui/GridDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "kit/grid/GridCommands.h"
#include "kit/ui/GridTableModel.h"

namespace kitui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Shows the colour on the button itself, with its name in a contrasting text colour: #202020 has
// lightness 32, below 128, and gets white text. The value itself has to be kept by the caller.
void ShowColor(QPushButton* b, std::uint32_t rgb) {
  const QColor c = ToQColor(rgb);
  b->setText(c.name());
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                       .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

// Alpha is dropped, since kit::Rgb takes just the three components.
std::uint32_t FromQColor(const QColor& c) { return kit::Rgb(c.red(), c.green(), c.blue()); }

// The box belongs to the dialog and ends it through accept or reject, so exec returns Accepted for
// OK alone.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

}  // namespace

// ---- defaults ------------------------------------------------------------------------------

void StoreGridDefaults(const kit::GridProperties& properties) {
  // A default-constructed QSettings uses the organization and application names set on the
  // application. They must be set before this runs and be the same when LoadGridDefaults reads the
  // values back.
  QSettings settings;
  settings.beginGroup(QStringLiteral("GridDefaults"));
  // Inside a group, removing the empty key clears the whole group. Without this, keys stored
  // earlier that ToMap no longer produces would come back at the next load.
  settings.remove(QString());
  for (const auto& [key, value] : properties.ToMap()) settings.setValue(Q(key), Q(value));
  settings.endGroup();
}

std::optional<kit::GridProperties> LoadGridDefaults() {
  QSettings settings;
  settings.beginGroup(QStringLiteral("GridDefaults"));
  // childKeys lists the direct keys of the group and not those of subgroups. QSettings treats '/'
  // as a separator, so a property key containing one would be stored but not found here.
  const QStringList keys = settings.childKeys();
  // An empty group means that no defaults are stored, which the caller can tell apart from stored
  // ones by the empty optional.
  if (keys.isEmpty()) return std::nullopt;
  std::map<std::string, std::string> map;
  for (const QString& k : keys) map[k.toStdString()] = settings.value(k).toString().toStdString();
  return kit::GridProperties::FromMap(map);
}

// ---- find and replace -------------------------------------------------------------------------

GridFindDialog::GridFindDialog(std::function<kit::GridViewState*()> target, bool replace, QWidget* parent)
    : QDialog(parent), m_target(std::move(target)) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_find = new QLineEdit(this);
  form->addRow(QStringLiteral("Fi&nd what:"), m_find);
  // The replacement field sits in a widget of its own, so that SetReplaceMode can hide the row and
  // look up its label through that widget.
  m_replaceRow = new QWidget(this);
  auto* rl = new QHBoxLayout(m_replaceRow);
  rl->setContentsMargins(0, 0, 0, 0);
  m_replacement = new QLineEdit(m_replaceRow);
  rl->addWidget(m_replacement);
  form->addRow(QStringLiteral("Re&place with:"), m_replaceRow);
  // The form has to stay the first item of the layout, because SetReplaceMode fetches it with
  // itemAt(0).
  layout->addLayout(form);
  m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
  m_wholeCell = new QCheckBox(QStringLiteral("Match &whole cell"), this);
  m_backwards = new QCheckBox(QStringLiteral("Search &up"), this);
  m_byColumns = new QCheckBox(QStringLiteral("Search by c&olumns"), this);
  for (QCheckBox* b : {m_matchCase, m_wholeCell, m_backwards, m_byColumns}) layout->addWidget(b);
  auto* buttons = new QHBoxLayout;
  auto* findNext = new QPushButton(QStringLiteral("&Find Next"), this);
  // Enter in a text field therefore searches and does not replace.
  findNext->setDefault(true);
  m_replaceButton = new QPushButton(QStringLiteral("&Replace"), this);
  m_replaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  for (QPushButton* b : {findNext, m_replaceButton, m_replaceAllButton, close}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(findNext, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(m_replaceButton, &QPushButton::clicked, this, [this] { ReplaceNext(); });
  connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { ReplaceEverything(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Starts from the options of the last search, when there is one, so text and switches carry over
  // to a newly opened dialog.
  const kit::FindState& last = kit::ThreadFindState();
  if (last.valid) SetOptions(last.options);
  // Comes last because it touches the row, the form and both replace buttons, which must exist by
  // then.
  SetReplaceMode(replace);
}

// Turns the same dialog into Find or Replace at any time. The text typed in the replacement field
// is kept while it is hidden.
void GridFindDialog::SetReplaceMode(bool replace) {
  m_replace = replace;
  setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  m_replaceRow->setVisible(replace);
  // Hiding the row widget would leave its label standing, so the label is looked up in the form
  // and hidden with it.
  if (auto* form = qobject_cast<QFormLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout()))
    if (QWidget* label = form->labelForField(m_replaceRow)) label->setVisible(replace);
  m_replaceButton->setVisible(replace);
  m_replaceAllButton->setVisible(replace);
}

// Read afresh for each command, so edits made between two searches take effect. The replacement is
// filled in even in find mode.
kit::FindOptions GridFindDialog::Options() const {
  kit::FindOptions o;
  o.text = m_find->text().toStdString();
  o.replacement = m_replacement->text().toStdString();
  o.matchCase = m_matchCase->isChecked();
  o.wholeCell = m_wholeCell->isChecked();
  o.backwards = m_backwards->isChecked();
  o.byColumns = m_byColumns->isChecked();
  return o;
}

void GridFindDialog::SetOptions(const kit::FindOptions& o) {
  m_find->setText(Q(o.text));
  m_replacement->setText(Q(o.replacement));
  m_matchCase->setChecked(o.matchCase);
  m_wholeCell->setChecked(o.wholeCell);
  m_backwards->setChecked(o.backwards);
  m_byColumns->setChecked(o.byColumns);
}

// The target is asked for at each call, so the dialog can stay open while the current grid changes
// or goes away. No view or no search text returns false silently; the beep is kept for a search
// that found nothing.
bool GridFindDialog::FindNext() {
  kit::GridViewState* v = m_target ? m_target() : nullptr;
  if (!v || m_find->text().isEmpty()) return false;
  const bool found = kit::Find(*v, Options());
  if (!found) QApplication::beep();
  return found;
}

// Has the same two silent exits as FindNext, and beeps when kit::Replace reports failure.
bool GridFindDialog::ReplaceNext() {
  kit::GridViewState* v = m_target ? m_target() : nullptr;
  if (!v || m_find->text().isEmpty()) return false;
  const bool done = kit::Replace(*v, Options());
  if (!done) QApplication::beep();
  return done;
}

// Hands over the grid itself and not the view state that the single steps use. The count returned
// is 0 both when nothing was replaced and when there was no view or no search text; only the first
// case beeps.
int GridFindDialog::ReplaceEverything() {
  kit::GridViewState* v = m_target ? m_target() : nullptr;
  if (!v || m_find->text().isEmpty()) return 0;
  const int n = kit::ReplaceAll(v->Grid(), Options());
  if (n == 0) QApplication::beep();
  return n;
}

// ---- properties -------------------------------------------------------------------------------

GridPropertiesDialog::GridPropertiesDialog(const kit::GridProperties& properties, Page page, QWidget* parent)
    : QDialog(parent), m_props(properties), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  // This helper and the two after it build a widget and register it under the name of a property.
  // Properties looks the widgets up by the same names, and a key that differs there would leave
  // the property unchanged without any error.
  auto check = [&](QLayout* l, const char* key, const QString& text, bool value) {
    auto* b = new QCheckBox(text, this);
    b->setChecked(value);
    l->addWidget(b);
    m_checks[key] = b;
  };
  auto spin = [&](QFormLayout* f, const char* key, const QString& text, int value, int lo, int hi) {
    // The range is set before the value because a spin box clamps to its current range, 0 to 99 at
    // first: a margin of 250 set too early would become 99.
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    s->setValue(value);
    f->addRow(text, s);
    m_spins[key] = s;
  };
  auto text = [&](QFormLayout* f, const char* key, const QString& label, const std::string& value) {
    auto* e = new QLineEdit(Q(value), this);
    f->addRow(label, e);
    m_texts[key] = e;
  };
  const kit::GridProperties& p = m_props;
  // Builds the widgets of the requested page alone, so the maps hold no entries for the other
  // pages.
  switch (page) {
    case Page::Display: {
      setWindowTitle(QStringLiteral("Properties"));
      auto* box = new QGroupBox(QStringLiteral("Display"), this);
      auto* l = new QVBoxLayout(box);
      check(l, "showHorzLines", QStringLiteral("Horizontal lines"), p.showHorzLines);
      check(l, "showVertLines", QStringLiteral("Vertical lines"), p.showVertLines);
      check(l, "showRowHeaders", QStringLiteral("Row headers"), p.showRowHeaders);
      check(l, "showColHeaders", QStringLiteral("Column headers"), p.showColHeaders);
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(QStringLiteral("Grid line colour:"), box));
      // Stays null on the other pages, if the member starts out null; Properties uses it to tell
      // whether the line colour could be edited.
      m_color = new QPushButton(box);
      m_lineColor = p.gridLineColor;
      ShowColor(m_color, m_lineColor);
      connect(m_color, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(m_lineColor), this);
        // A cancelled colour dialog returns an invalid colour, and the old one is then kept.
        if (c.isValid()) ShowColor(m_color, m_lineColor = FromQColor(c));
      });
      row->addWidget(m_color);
      l->addLayout(row);
      layout->addWidget(box);
      break;
    }
    case Page::Print: {
      setWindowTitle(QStringLiteral("Page Setup"));
      auto* box = new QGroupBox(QStringLiteral("Print"), this);
      auto* l = new QVBoxLayout(box);
      check(l, "printHorzLines", QStringLiteral("Horizontal lines"), p.printHorzLines);
      check(l, "printVertLines", QStringLiteral("Vertical lines"), p.printVertLines);
      check(l, "printRowHeaders", QStringLiteral("Row headers"), p.printRowHeaders);
      check(l, "printColHeaders", QStringLiteral("Column headers"), p.printColHeaders);
      check(l, "printFrame", QStringLiteral("Frame"), p.printFrame);
      check(l, "printBlackWhite", QStringLiteral("Black and white"), p.printBlackWhite);
      check(l, "centerHorz", QStringLiteral("Center horizontally"), p.centerHorz);
      check(l, "centerVert", QStringLiteral("Center vertically"), p.centerVert);
      check(l, "landscape", QStringLiteral("Landscape"), p.landscape);
      layout->addWidget(box);
      auto* margins = new QGroupBox(QStringLiteral("Margins (0.1 mm)"), this);
      auto* f = new QFormLayout(margins);
      // The units are tenths of a millimetre, so 2000 allows margins of up to 200 mm.
      spin(f, "marginLeft", QStringLiteral("Left:"), p.marginLeft, 0, 2000);
      spin(f, "marginRight", QStringLiteral("Right:"), p.marginRight, 0, 2000);
      spin(f, "marginTop", QStringLiteral("Top:"), p.marginTop, 0, 2000);
      spin(f, "marginBottom", QStringLiteral("Bottom:"), p.marginBottom, 0, 2000);
      layout->addWidget(margins);
      break;
    }
    case Page::HeaderFooter: {
      setWindowTitle(QStringLiteral("Header/Footer"));
      auto* box = new QGroupBox(QStringLiteral("Header and footer ($P page, $N pages, $D date)"), this);
      auto* f = new QFormLayout(box);
      // The $ marks named in the box title are kept as typed; nothing in the dialog expands them.
      text(f, "headerLeft", QStringLiteral("Header left:"), p.headerLeft);
      text(f, "headerCenter", QStringLiteral("Header center:"), p.headerCenter);
      text(f, "headerRight", QStringLiteral("Header right:"), p.headerRight);
      text(f, "footerLeft", QStringLiteral("Footer left:"), p.footerLeft);
      text(f, "footerCenter", QStringLiteral("Footer center:"), p.footerCenter);
      text(f, "footerRight", QStringLiteral("Footer right:"), p.footerRight);
      spin(f, "firstPageNumber", QStringLiteral("First page number:"), p.firstPageNumber, 0, 99999);
      layout->addWidget(box);
      break;
    }
  }
  m_default = new QCheckBox(QStringLiteral("Save as default"), this);
  layout->addWidget(m_default);
  layout->addWidget(OkCancel(this));
}

// Starts from the properties passed in and overwrites those that have a widget on the built page.
// On the Print page, for example, m_texts is empty, so all header and footer texts come back as
// they were.
kit::GridProperties GridPropertiesDialog::Properties() const {
  kit::GridProperties p = m_props;
  auto c = [&](const char* key, bool& field) {
    if (auto it = m_checks.find(key); it != m_checks.end()) field = it->second->isChecked();
  };
  auto s = [&](const char* key, int& field) {
    if (auto it = m_spins.find(key); it != m_spins.end()) field = it->second->value();
  };
  auto t = [&](const char* key, std::string& field) {
    if (auto it = m_texts.find(key); it != m_texts.end()) field = it->second->text().toStdString();
  };
  c("showHorzLines", p.showHorzLines);
  c("showVertLines", p.showVertLines);
  c("showRowHeaders", p.showRowHeaders);
  c("showColHeaders", p.showColHeaders);
  if (m_color) p.gridLineColor = m_lineColor;
  c("printHorzLines", p.printHorzLines);
  c("printVertLines", p.printVertLines);
  c("printRowHeaders", p.printRowHeaders);
  c("printColHeaders", p.printColHeaders);
  c("printFrame", p.printFrame);
  c("printBlackWhite", p.printBlackWhite);
  c("centerHorz", p.centerHorz);
  c("centerVert", p.centerVert);
  c("landscape", p.landscape);
  s("marginLeft", p.marginLeft);
  s("marginRight", p.marginRight);
  s("marginTop", p.marginTop);
  s("marginBottom", p.marginBottom);
  s("firstPageNumber", p.firstPageNumber);
  t("headerLeft", p.headerLeft);
  t("headerCenter", p.headerCenter);
  t("headerRight", p.headerRight);
  t("footerLeft", p.footerLeft);
  t("footerCenter", p.footerCenter);
  t("footerRight", p.footerRight);
  return p;
}

// Reports the check box and nothing more; accepting the dialog does not call StoreGridDefaults, so
// the caller has to.
bool GridPropertiesDialog::SaveAsDefault() const { return m_default->isChecked(); }

// ---- cell format -------------------------------------------------------------------------------

GridCellStyleDialog::GridCellStyleDialog(const kit::CellStyle& style, QWidget* parent, const QString& title)
    : QDialog(parent) {
  setWindowTitle(title);
  // Composing over the standard style gives the widgets a value to show for attributes the cell
  // leaves unset. The result is kept as the baseline that Changes compares with.
  m_initial = kit::CellStyle(style).ComposeOver(kit::CellStyle::Standard());
  const kit::CellStyle& s = m_initial;
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_control = new QComboBox(this);
  // The entries must stand in the order of the kit::CellControl values, because the index is cast
  // from the enum here and back to it in Current. The same holds for the two alignment lists and
  // their enums.
  m_control->addItems({QStringLiteral("Edit"), QStringLiteral("Static"), QStringLiteral("Push button"),
                       QStringLiteral("Check box"), QStringLiteral("Check box (3D)"),
                       QStringLiteral("Progress bar")});
  m_control->setCurrentIndex(static_cast<int>(s.Control()));
  form->addRow(QStringLiteral("Control:"), m_control);
  m_caption = new QLineEdit(Q(s.Caption()), this);
  form->addRow(QStringLiteral("Caption:"), m_caption);
  m_hAlign = new QComboBox(this);
  m_hAlign->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
  m_hAlign->setCurrentIndex(static_cast<int>(s.HorzAlign()));
  form->addRow(QStringLiteral("Horizontal:"), m_hAlign);
  m_vAlign = new QComboBox(this);
  m_vAlign->addItems({QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")});
  m_vAlign->setCurrentIndex(static_cast<int>(s.VertAlign()));
  form->addRow(QStringLiteral("Vertical:"), m_vAlign);
  m_face = new QLineEdit(Q(s.FontFace()), this);
  form->addRow(QStringLiteral("Font:"), m_face);
  m_size = new QSpinBox(this);
  m_size->setRange(0, 96);
  // A spin box shows its special text in place of its minimum, so the size 0 reads "Default".
  // Raising the minimum would attach the text to another size.
  m_size->setSpecialValueText(QStringLiteral("Default"));
  m_size->setValue(s.FontSize());
  form->addRow(QStringLiteral("Size:"), m_size);
  m_progressMin = new QSpinBox(this);
  m_progressMax = new QSpinBox(this);
  // Set before the values, which would otherwise be clamped to the initial range of 0 to 99.
  for (QSpinBox* b : {m_progressMin, m_progressMax}) b->setRange(-1000000, 1000000);
  m_progressMin->setValue(s.ProgressMin());
  m_progressMax->setValue(s.ProgressMax());
  form->addRow(QStringLiteral("Progress from:"), m_progressMin);
  form->addRow(QStringLiteral("Progress to:"), m_progressMax);
  // These two members hold the colours being edited; Current reads them and not the buttons.
  m_text = s.TextColor();
  m_back = s.Interior();
  m_textColor = new QPushButton(this);
  m_interior = new QPushButton(this);
  ShowColor(m_textColor, m_text);
  ShowColor(m_interior, m_back);
  connect(m_textColor, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(ToQColor(m_text), this);
    if (c.isValid()) ShowColor(m_textColor, m_text = FromQColor(c));
  });
  connect(m_interior, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(ToQColor(m_back), this);
    if (c.isValid()) ShowColor(m_interior, m_back = FromQColor(c));
  });
  form->addRow(QStringLiteral("Text colour:"), m_textColor);
  form->addRow(QStringLiteral("Background:"), m_interior);
  layout->addLayout(form);
  auto* flags = new QHBoxLayout;
  m_bold = new QCheckBox(QStringLiteral("Bold"), this);
  m_italic = new QCheckBox(QStringLiteral("Italic"), this);
  m_underline = new QCheckBox(QStringLiteral("Underline"), this);
  m_wrap = new QCheckBox(QStringLiteral("Wrap text"), this);
  m_readOnly = new QCheckBox(QStringLiteral("Read only"), this);
  m_bold->setChecked(s.Bold());
  m_italic->setChecked(s.Italic());
  m_underline->setChecked(s.Underline());
  m_wrap->setChecked(s.WrapText());
  m_readOnly->setChecked(s.ReadOnly());
  for (QCheckBox* b : {m_bold, m_italic, m_underline, m_wrap, m_readOnly}) flags->addWidget(b);
  layout->addLayout(flags);
  layout->addWidget(OkCancel(this));
}

// Sets all the attributes the dialog offers, including those the cell had merely inherited. Use
// Changes to get the ones the user altered.
kit::CellStyle GridCellStyleDialog::Current() const {
  kit::CellStyle s;
  s.SetControl(static_cast<kit::CellControl>(m_control->currentIndex()));
  s.SetCaption(m_caption->text().toStdString());
  s.SetHorzAlign(static_cast<kit::HAlign>(m_hAlign->currentIndex()));
  s.SetVertAlign(static_cast<kit::VAlign>(m_vAlign->currentIndex()));
  s.SetFontFace(m_face->text().toStdString());
  s.SetFontSize(m_size->value());
  s.SetProgressRange(m_progressMin->value(), m_progressMax->value());
  s.SetTextColor(m_text);
  s.SetInterior(m_back);
  s.SetBold(m_bold->isChecked());
  s.SetItalic(m_italic->isChecked());
  s.SetUnderline(m_underline->isChecked());
  s.SetWrapText(m_wrap->isChecked());
  s.SetReadOnly(m_readOnly->isChecked());
  return s;
}

// Sets an attribute only where the widgets differ from the baseline, so what was not touched stays
// inherited. Ticking Bold alone yields a style with just Bold set. Picking a value equal to the
// inherited one counts as no change.
kit::CellStyle GridCellStyleDialog::Changes() const {
  const kit::CellStyle now = Current();
  const kit::CellStyle& was = m_initial;
  kit::CellStyle c;
  if (now.Control() != was.Control()) c.SetControl(now.Control());
  if (now.Caption() != was.Caption()) c.SetCaption(now.Caption());
  if (now.HorzAlign() != was.HorzAlign()) c.SetHorzAlign(now.HorzAlign());
  if (now.VertAlign() != was.VertAlign()) c.SetVertAlign(now.VertAlign());
  if (now.FontFace() != was.FontFace()) c.SetFontFace(now.FontFace());
  if (now.FontSize() != was.FontSize()) c.SetFontSize(now.FontSize());
  // Both ends share one setter, so changing either stores both: going from 0..100 to 0..50 sets 0
  // and 50.
  if (now.ProgressMin() != was.ProgressMin() || now.ProgressMax() != was.ProgressMax())
    c.SetProgressRange(now.ProgressMin(), now.ProgressMax());
  if (now.TextColor() != was.TextColor()) c.SetTextColor(now.TextColor());
  if (now.Interior() != was.Interior()) c.SetInterior(now.Interior());
  if (now.Bold() != was.Bold()) c.SetBold(now.Bold());
  if (now.Italic() != was.Italic()) c.SetItalic(now.Italic());
  if (now.Underline() != was.Underline()) c.SetUnderline(now.Underline());
  if (now.WrapText() != was.WrapText()) c.SetWrapText(now.WrapText());
  if (now.ReadOnly() != was.ReadOnly()) c.SetReadOnly(now.ReadOnly());
  return c;
}

// ---- styles ------------------------------------------------------------------------------------

GridStylesDialog::GridStylesDialog(std::map<std::string, kit::CellStyle> styles, QWidget* parent)
    : QDialog(parent), m_styles(std::move(styles)) {
  setWindowTitle(QStringLiteral("Styles"));
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  layout->addWidget(m_list);
  auto* buttons = new QVBoxLayout;
  auto* add = new QPushButton(QStringLiteral("&Add..."), this);
  auto* edit = new QPushButton(QStringLiteral("&Change..."), this);
  auto* remove = new QPushButton(QStringLiteral("&Delete"), this);
  for (QPushButton* b : {add, edit, remove}) buttons->addWidget(b);
  buttons->addStretch();
  auto* box = OkCancel(this);
  box->setOrientation(Qt::Vertical);
  buttons->addWidget(box);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Add Style"), QStringLiteral("Name:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok || name.trimmed().isEmpty()) return;
    // emplace leaves an existing entry alone, so adding a name already in use does not reset its
    // style. The name is trimmed first: " Total " is stored as "Total".
    m_styles.emplace(name.trimmed().toStdString(), kit::CellStyle());
    Fill();
  });
  // Shared by the Change button and a double-click in the list.
  auto editCurrent = [this] {
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    // The name comes from the list, which Fill builds from the map, so the lookup finds an
    // existing style and creates none.
    GridCellStyleDialog d(m_styles[name], this, item->text());
    // Overriding with the changes alone keeps the style's other attributes set or unset as they
    // were. Cancelling leaves the entry untouched.
    if (d.exec() == QDialog::Accepted) m_styles[name].Override(d.Changes());
  };
  connect(edit, &QPushButton::clicked, this, editCurrent);
  connect(m_list, &QListWidget::itemDoubleClicked, this, editCurrent);
  connect(remove, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    // The name is copied out because Fill clears the list and deletes the item.
    const std::string name = item->text().toStdString();
    // These three names can be changed but not deleted. The comparison is exact, so a style named
    // "standard" can be removed.
    if (name == "Standard" || name == "Row Header" || name == "Column Header") {
      QApplication::beep();
      return;
    }
    m_styles.erase(name);
    Fill();
  });
  Fill();
}

// Rebuilds the list from the map, hence sorted by name. The current item is lost, so after adding
// or deleting the user has to select again before changing a style.
void GridStylesDialog::Fill() {
  m_list->clear();
  for (const auto& [name, style] : m_styles) m_list->addItem(Q(name));
}

// ---- user actions ------------------------------------------------------------------------------

GridUserActionsDialog::GridUserActionsDialog(const kit::GridParams& params, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("User Actions"));
  // Maps box ids to their checked state; the ids in the groups below must be those that
  // kit::UserActionBoxes uses.
  const std::map<int, bool> state = kit::UserActionBoxes(params);
  auto* layout = new QGridLayout(this);
  struct Item {
    int id;
    const char* caption;
  };
  auto group = [&](const QString& title, std::initializer_list<Item> items, int row, int col) {
    auto* box = new QGroupBox(title, this);
    auto* l = new QVBoxLayout(box);
    for (const Item& it : items) {
      auto* b = new QCheckBox(QString::fromLatin1(it.caption), box);
      // Gives the box a findable name built from its id, such as "box169".
      b->setObjectName(QStringLiteral("box%1").arg(it.id));
      // An id missing from the state leaves its box unchecked.
      if (auto s = state.find(it.id); s != state.end()) b->setChecked(s->second);
      l->addWidget(b);
      m_boxes[it.id] = b;
    }
    layout->addWidget(box, row, col);
  };
  // The two boxes captioned "Extended Hit-Testing" differ by id alone: 185 stands with the height
  // options and 184 with the width options.
  group(QStringLiteral("Cell Size"),
        {{169, "No individual height"}, {181, "Indiviual height"}, {185, "Extended Hit-Testing"},
         {170, "No individual width"}, {180, "Individual width"}, {184, "Extended Hit-Testing"}},
        0, 0);
  group(QStringLiteral("Move Cells"), {{171, "Rows"}, {172, "Columns"}}, 1, 0);
  group(QStringLiteral("Selection"),
        {{173, "Rows"}, {174, "Columns"}, {175, "Normal Cells"}, {176, "Full Table"},
         {177, "Multiple Selection"}, {178, "SHIFT Selection"}, {179, "Arrow Keys"}},
        0, 1);
  group(QStringLiteral("Special Modes"), {{182, "Single Selection Listbox"}, {183, "Multiple Selection Listbox"}},
        1, 1);
  // Placed in row 2 across both columns, below the two rows of groups.
  layout->addWidget(OkCancel(this), 2, 0, 1, 2);
}

// Includes the unchecked boxes as false, so the result has an entry for each box shown.
std::map<int, bool> GridUserActionsDialog::Boxes() const {
  std::map<int, bool> m;
  for (const auto& [id, b] : m_boxes) m[id] = b->isChecked();
  return m;
}

// Returns null for an id that has no box. The box still belongs to the dialog and must not be
// deleted by the caller.
QCheckBox* GridUserActionsDialog::Box(int id) const {
  auto it = m_boxes.find(id);
  return it == m_boxes.end() ? nullptr : it->second;
}

}  // namespace kitui
