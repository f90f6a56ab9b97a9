/*
 * Lets the user edit a materials database through lists, an edit line and buttons, and plots n and
 * k over a wavelength range. The dialog holds the widgets, while its presenter base holds the
 * state and carries out the edits. Most handlers go through Run, which copies the fields into the
 * presenter, runs one step and then shows the presenter's state in the controls again. The chart
 * is redrawn only when the presenter's plot count differs from the last one drawn. DoModal fills
 * the controls before the modal loop starts, and the free functions at the end wrap it for the
 * views.
 */
#include "materials/ui/MaterialsEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/Chart.h"
#include "kit/ui/Teardown.h"
#include "materials/presenters/MaterialsWriter.h"
#include "materials/presenters/ModelNames.h"
#include "kit/ui/EditR.h"

namespace {

// Refills the list only when its lines differ, because clearing it would throw away the items and
// with them the scroll position. The counts are compared first, so the loop cannot read past the
// end of lines.
void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  bool same = list->count() == static_cast<int>(lines.size());
  for (int i = 0; same && i < list->count(); ++i)
    same = list->item(i)->text() == QString::fromStdString(lines[size_t(i)]);
  if (same) return;
  list->clear();
  for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
}

// A row outside the list, such as -1, means no selection. Clearing the selection does not reset
// the list's current row, which is why SelectedRow asks for the selected items instead.
void SelectRow(QListWidget* list, int row) {
  if (row >= 0 && row < list->count()) {
    list->setCurrentRow(row);
    list->scrollToItem(list->item(row));
  } else {
    list->clearSelection();
  }
}

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> items = list->selectedItems();
  return items.isEmpty() ? -1 : list->row(items.front());
}

// Fifteen significant digits keep a decimal input readable: 0.4 is shown as 0.4, where seventeen
// digits would give 0.40000000000000002.
QString Number(double d) { return QString::fromStdString(kit::Format("%.15g", d)); }

}  // namespace

CMaterialsEditor::~CMaterialsEditor() {
  // No field check or focus slot runs while the form is being taken down.
  kitui::DetachFromChildren(this);
}

CMaterialsEditor::CMaterialsEditor(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Materials Editor");

  m_wndModel = new QComboBox(this);
  for (const char* name : kModelNames) m_wndModel->addItem(name);
  m_wndEntries = new QListWidget(this);
  m_wndEntries->setSelectionMode(QAbstractItemView::SingleSelection);
  m_wndListing = new QListWidget(this);
  m_wndListing->setSelectionMode(QAbstractItemView::SingleSelection);
  m_wndLine = new CEditR(this);

  auto* entryBox = new QGroupBox("Edit selected table line/(nontable)model entry", this);
  m_btnInsertEntry = new QPushButton("Insert", entryBox);
  m_btnReplaceEntry = new QPushButton("Replace", entryBox);
  m_btnDeleteEntry = new QPushButton("Delete", entryBox);
  auto* entryRow = new QHBoxLayout(entryBox);
  entryRow->addWidget(m_btnInsertEntry);
  entryRow->addWidget(m_btnReplaceEntry);
  entryRow->addWidget(m_btnDeleteEntry);

  auto* tableBox = new QGroupBox("Selected Table listing ", this);
  m_btnInsertRow = new QPushButton("Insert", tableBox);
  m_btnReplaceRow = new QPushButton("Replace", tableBox);
  m_btnDeleteRow = new QPushButton("Delete", tableBox);
  auto* tableRow = new QHBoxLayout(tableBox);
  tableRow->addWidget(m_btnInsertRow);
  tableRow->addWidget(m_btnReplaceRow);
  tableRow->addWidget(m_btnDeleteRow);

  m_wndLambda1 = new CEditR(this);
  m_wndLambda2 = new CEditR(this);
  for (CEditR* e : {m_wndLambda1, m_wndLambda2}) e->setMaximumWidth(90);
  m_btnRegraph = new QPushButton("Regraph", this);
  // This button is left out of the Tab-only group below. Where a click moves the focus to it, the
  // edit line loses the focus and gets its usual check before the dialog closes.
  m_btnExit = new QPushButton("EXIT EDIT", this);
  m_btnExit->setDefault(true);
  m_wndChart = new C_Chart(this);
  m_wndChart->setMinimumSize(520, 360);

  // Clicking an edit button leaves the focus where it is, so that the edit line is
  // read by the button alone; Tab still reaches every button.
  for (QPushButton* b : {m_btnInsertEntry, m_btnReplaceEntry, m_btnDeleteEntry, m_btnInsertRow,
                         m_btnReplaceRow, m_btnDeleteRow, m_btnRegraph})
    b->setFocusPolicy(Qt::TabFocus);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel("Model", this), 0, 0);
  lists->addWidget(m_wndModel, 1, 0);
  lists->addWidget(new QLabel("Entries", this), 2, 0);
  lists->addWidget(m_wndEntries, 3, 0);
  lists->addWidget(new QLabel("Table listing", this), 2, 1);
  lists->addWidget(m_wndListing, 3, 1);
  lists->setColumnStretch(0, 2);
  lists->setColumnStretch(1, 3);

  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("Lambda 1", this));
  range->addWidget(m_wndLambda1);
  range->addWidget(new QLabel("Lambda 2", this));
  range->addWidget(m_wndLambda2);
  range->addWidget(m_btnRegraph);
  range->addWidget(new QLabel("* Units are in microns", this));
  range->addStretch();

  auto* plot = new QVBoxLayout;
  plot->addWidget(m_wndChart, 1);
  plot->addLayout(range);

  auto* top = new QHBoxLayout;
  top->addLayout(lists, 1);
  top->addLayout(plot, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(entryBox);
  buttons->addWidget(tableBox);
  buttons->addStretch();
  buttons->addWidget(m_btnExit, 0, Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(m_wndLine);
  layout->addLayout(buttons);

  // The activated signal comes from a user's choice only, whereas itemSelectionChanged also
  // follows changes made by code; UpdateControls has to block the latter.
  connect(m_wndModel, &QComboBox::activated, this, [this] { OnSelchangeModel(); });
  connect(m_wndEntries, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeEntry(); });
  connect(m_wndListing, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeListing(); });
  connect(m_wndLine, &CEditR::killFocus, this, [this] { OnKillfocusEntryLine(); });
  connect(m_wndLambda1, &CEditR::killFocus, this, [this] { OnKillfocusLambda1(); });
  connect(m_wndLambda2, &CEditR::killFocus, this, [this] { OnKillfocusLambda2(); });
  connect(m_btnInsertEntry, &QPushButton::clicked, this, [this] { OnInsertEntry(); });
  connect(m_btnReplaceEntry, &QPushButton::clicked, this, [this] { OnReplaceEntry(); });
  connect(m_btnDeleteEntry, &QPushButton::clicked, this, [this] { OnDeleteEntry(); });
  connect(m_btnInsertRow, &QPushButton::clicked, this, [this] { OnInsertRow(); });
  connect(m_btnReplaceRow, &QPushButton::clicked, this, [this] { OnReplaceRow(); });
  connect(m_btnDeleteRow, &QPushButton::clicked, this, [this] { OnDeleteRow(); });
  connect(m_btnRegraph, &QPushButton::clicked, this, [this] { OnRegraph(); });
  connect(m_btnExit, &QPushButton::clicked, this, &QDialog::accept);

  m_wndLambda1->setText(Number(m_dLambda1));
  m_wndLambda2->setText(Number(m_dLambda2));
}

int CMaterialsEditor::DoModal() {
  OnInitDialog();
  // The accept slot of the exit button leads to IDOK; every other way of closing counts as
  // IDCANCEL.
  return exec() == QDialog::Accepted ? kit::IDOK : kit::IDCANCEL;
}

// The calls name the base class because the handlers of the same name here take no argument and
// hide the presenter's versions that take the text.
void CMaterialsEditor::TakeDialogData() {
  m_strLine = m_wndLine->text().toStdString();
  CMaterialsEditorPresenter::OnKillfocusLambda1(m_wndLambda1->text().toStdString());
  CMaterialsEditorPresenter::OnKillfocusLambda2(m_wndLambda2->text().toStdString());
}

// The order matters. The fields are read first, because a click on an edit button leaves the focus
// in the edit line and its text may not have reached the presenter yet. The flag spans the step,
// so that a loss of focus during it is ignored by OnKillfocusEntryLine. The controls come last,
// since UpdateControls overwrites them with the presenter's state.
template <class F>
void CMaterialsEditor::Run(F&& step) {
  TakeDialogData();
  m_bInCommand = true;
  kit::RunCommand(step);
  m_bInCommand = false;
  UpdateControls();
}

void CMaterialsEditor::OnInitDialog() {
  // Run reads these two fields back before its step, so they must show the presenter's present
  // range first; otherwise text left from the constructor would replace a range set since then.
  m_wndLambda1->setText(Number(m_dLambda1));
  m_wndLambda2->setText(Number(m_dLambda2));
  Run([this] { CMaterialsEditorPresenter::OnInitDialog(); });
}

void CMaterialsEditor::OnSelchangeModel() {
  const int pos = m_wndModel->currentIndex();
  Run([this, pos] { CMaterialsEditorPresenter::OnSelchangeModel(pos); });
}

void CMaterialsEditor::OnSelchangeEntry() {
  const int row = SelectedRow(m_wndEntries);
  // A selection change can also leave no row selected. The presenter is not told of that and keeps
  // its entry.
  if (row < 0) return;
  Run([this, row] { CMaterialsEditorPresenter::OnSelchangeEntry(row); });
}

void CMaterialsEditor::OnSelchangeListing() {
  const int row = SelectedRow(m_wndListing);
  // As with the entries, an empty selection is not passed on.
  if (row < 0) return;
  Run([this, row] { CMaterialsEditorPresenter::OnSelchangeListing(row); });
}

// Checks the typed line without going through Run: the text is passed directly and the controls
// are not refreshed, so what the user typed stays in the field.
void CMaterialsEditor::OnKillfocusEntryLine() {
  if (m_bInCommand) return;
  const std::string line = m_wndLine->text().toStdString();
  kit::RunCommand([this, &line] { CMaterialsEditorPresenter::OnKillfocusEntryLine(line); });
}

// Passes on the range end alone. The chart stays as it is, because DrawPlot is reached only
// through UpdateControls, for instance after Regraph.
void CMaterialsEditor::OnKillfocusLambda1() {
  CMaterialsEditorPresenter::OnKillfocusLambda1(m_wndLambda1->text().toStdString());
}

void CMaterialsEditor::OnKillfocusLambda2() {
  CMaterialsEditorPresenter::OnKillfocusLambda2(m_wndLambda2->text().toStdString());
}

// The six edit commands differ only in the presenter step. Each sees the line as it stands at the
// click, and lists, line and buttons are brought up to date afterwards.
void CMaterialsEditor::OnInsertEntry() { Run([this] { CMaterialsEditorPresenter::OnInsertEntry(); }); }
void CMaterialsEditor::OnReplaceEntry() { Run([this] { CMaterialsEditorPresenter::OnReplaceEntry(); }); }
void CMaterialsEditor::OnDeleteEntry() { Run([this] { CMaterialsEditorPresenter::OnDeleteEntry(); }); }
void CMaterialsEditor::OnInsertRow() { Run([this] { CMaterialsEditorPresenter::OnInsertRow(); }); }
void CMaterialsEditor::OnReplaceRow() { Run([this] { CMaterialsEditorPresenter::OnReplaceRow(); }); }
void CMaterialsEditor::OnDeleteRow() { Run([this] { CMaterialsEditorPresenter::OnDeleteRow(); }); }
// Run has already read both wavelength fields, so a range typed just before the click counts even
// if its field still has the focus.
void CMaterialsEditor::OnRegraph() { Run([this] { PlotIndex(); }); }

// Shows the presenter's state in the controls. Without the blockers, selecting a row here would
// call OnSelchangeEntry or OnSelchangeListing, which would start another Run from inside this one.
void CMaterialsEditor::UpdateControls() {
  const QSignalBlocker b1(m_wndModel), b2(m_wndEntries), b3(m_wndListing);
  m_wndModel->setCurrentIndex(m_nModelSel);
  // Each list is filled before its row is selected, since the row number refers to the new lines.
  FillList(m_wndEntries, m_arEntryNames);
  SelectRow(m_wndEntries, m_nEntrySel);
  FillList(m_wndListing, m_arListing);
  SelectRow(m_wndListing, m_nListingSel);
  // Unchanged text is left alone, because setting it would move the cursor. New text is shown from
  // its beginning, which matters for a line longer than the field.
  if (m_wndLine->text().toStdString() != m_strLine) {
    m_wndLine->setText(QString::fromStdString(m_strLine));
    m_wndLine->setCursorPosition(0);
  }
  m_btnInsertRow->setEnabled(m_bRowButtonsEnabled);
  m_btnReplaceRow->setEnabled(m_bRowButtonsEnabled);
  m_btnDeleteRow->setEnabled(m_bRowButtonsEnabled);
  // With a plot count of 3 and 2 last drawn, the chart is drawn once and 3 is remembered; further
  // updates skip it until the count changes again.
  if (m_nPlotCount != m_nPlotDrawn) DrawPlot();
}

void CMaterialsEditor::DrawPlot() {
  m_nPlotDrawn = m_nPlotCount;
  C_Chart& chart = *m_wndChart;
  chart.SetTitle("Index of Refraction Plot");
  chart.SetAxisTitleX("Wavelength");
  // Series 0 holds n and series 1 holds k, each with kPlotPoints values; the loops below fill
  // exactly these sizes.
  chart.SetDataSize(2, kPlotPoints);
  for (int i = 0; i < kPlotPoints; ++i) {
    chart.SetYData(0, i, m_plot.arN[size_t(i)]);
    chart.SetYData(1, i, m_plot.arK[size_t(i)]);
  }
  for (int i = 0; i < kPlotPoints; ++i) {
    // Both curves share the same wavelengths, but the chart stores x values per series, so they
    // are set twice.
    chart.SetXData(0, i, m_plot.arLambda[size_t(i)]);
    chart.SetXData(1, i, m_plot.arLambda[size_t(i)]);
  }
  chart.SetSeriesLabel(0, "n");
  chart.SetSeriesLabel(1, "k");
  // The limits come from the plot data, not from the fields, so the axis matches the curves even
  // if the range has been retyped since.
  chart.SetAxisLimitsX(m_plot.dLo, m_plot.dHi);
  chart.Refresh();
}

bool RunMaterialsEditorDialog(QWidget* parent) {
  CMaterialsEditor dlg(parent);
  return dlg.DoModal() == kit::IDOK;
}

int OnMaterialEditor(QWidget* parent) {
  CMaterialsEditor dlg(parent);
  const int result = dlg.DoModal();
  // Any other way of closing skips the write, so edits made until then are in memory only. The
  // returned result tells how the editor was closed, not whether the write succeeded.
  if (result == kit::IDOK) WriteMaterials();
  return result;
}
