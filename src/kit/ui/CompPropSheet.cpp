/*
 * Builds a tabbed dialog that edits line width and whatever the added pages handle, either on a
 * set of shapes or on the model's default properties. Pages must be added before ReadSelection
 * runs, since that call fills only the pages already in the list. Apply compares the spin box with
 * the width last shown or stored, writes the width if it differs, and then hands the model or a
 * copy of the defaults to each page in the order added. OK takes the same path and then closes the
 * dialog.
 */
#include "kit/ui/CompPropSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kit/services/Services.h"

namespace kitui {

namespace {

// Starts from the set's existing line property, so that its other fields survive and only the
// width changes; a set without one gets a default-constructed line.
kit::CanvasLineProperty LineWithWidth(const kit::CanvasPropertySet& props, int nWidth) {
  kit::CanvasLineProperty l =
      props.Get<kit::CanvasLineProperty>() ? *props.Get<kit::CanvasLineProperty>() : kit::CanvasLineProperty{};
  l.nWidth = nWidth;
  return l;
}

}  // namespace

CCompPropSheet::CCompPropSheet(kit::CanvasModel& model, std::vector<std::uint32_t> selection,
                               const QString& title, bool bReadOnly, QWidget* parent)
    : QDialog(parent), m_model(model), m_selection(model.ExpandGroups(selection)),
      m_bReadOnly(bReadOnly) {
  setWindowTitle(title);
  m_tabs = new QTabWidget(this);
  auto* line = new QWidget(m_tabs);
  auto* form = new QFormLayout(line);
  m_editLineWidth = new QSpinBox(line);
  m_editLineWidth->setRange(0, 100);
  form->addRow("Line width (pixels):", m_editLineWidth);
  m_tabs->addTab(line, "Line");
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  m_btnApply = new QPushButton("Apply", this);
  m_btnApply->setEnabled(!bReadOnly);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(m_btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
}

CCompPropSheet::CCompPropSheet(kit::CanvasModel& model, QWidget* parent)
    : CCompPropSheet(model, {}, QStringLiteral("Default Properties"), false, parent) {
  // Set only after the delegated constructor has run; from here on the empty selection is ignored
  // and reads and writes go to the defaults.
  m_bDefaults = true;
}

CCompPropSheet::~CCompPropSheet() = default;

void CCompPropSheet::AddPage(ICanvasPropertyPage* page) {
  m_pages.push_back(page);
  m_tabs->addTab(page->PageWidget(), page->PageCaption());  // the tab widget owns it
}

void CCompPropSheet::ReadSelection() {
  if (m_bDefaults) {
    const kit::CanvasPropertySet& defaults = m_model.DefaultProperties();
    if (const auto* l = defaults.Get<kit::CanvasLineProperty>()) m_nShownLineWidth = l->nWidth;
    m_editLineWidth->setValue(m_nShownLineWidth);
    for (ICanvasPropertyPage* page : m_pages) page->ReadDefaults(defaults);
    return;
  }
  // The last shape with a line property decides the width shown: widths 2, 3 and 5 show 5. If no
  // shape has one, the previous value stays, initially 1.
  for (std::uint32_t id : m_selection)
    if (const kit::CanvasComponent* c = m_model.Find(id))
      if (const auto* l = c->props.Get<kit::CanvasLineProperty>()) m_nShownLineWidth = l->nWidth;
  m_editLineWidth->setValue(m_nShownLineWidth);
  for (ICanvasPropertyPage* page : m_pages) page->ReadSelection(m_model, m_selection);
}

void CCompPropSheet::OnApply() {
  if (m_bReadOnly) return;
  kit::RunCommand([this] {
    const int width = m_editLineWidth->value();
    if (m_bDefaults) {
      // The width and all pages work on this one copy, so a single store at the end covers every
      // change.
      kit::CanvasPropertySet defaults = m_model.DefaultProperties();
      if (width != m_nShownLineWidth) defaults.Set(LineWithWidth(defaults, width));
      for (ICanvasPropertyPage* page : m_pages) page->ApplyToDefaults(defaults);
      m_model.SetDefaultProperties(defaults);
      m_nShownLineWidth = width;
      return;
    }
    // A width equal to the one shown is not written, so shapes of widths 2 and 5, shown as 5, both
    // keep theirs when the user changes only another page.
    if (width != m_nShownLineWidth) {
      m_model.BeginChange();
      for (std::uint32_t id : m_selection)
        m_model.ModifyComponent(id, [&](kit::CanvasComponent& c) { c.props.Set(LineWithWidth(c.props, width)); },
                                false);
      m_nShownLineWidth = width;
    }
    for (ICanvasPropertyPage* page : m_pages) page->ApplyToSelection(m_model, m_selection);
  });
}

void CCompPropSheet::OnOK() {
  // On a read-only sheet this returns at once, and OK merely closes the dialog.
  OnApply();
  if (m_bDefaults)
    for (ICanvasPropertyPage* page : m_pages) page->OnDefaultsOK(m_model.DefaultProperties());
  accept();
}

}  // namespace kitui
