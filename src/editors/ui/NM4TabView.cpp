/*
 * Edits a layered grating in a tab of number fields, buttons and a picture of one layer. The
 * working state sits in m_edit: a typical handler takes the fields into it with UpdateData(true),
 * calls one of its operations, then shows the result with UpdateData(false) and RedrawPicture.
 * Taking the fields has to come first, because the operations get no values as arguments and work
 * on what m_edit holds. Mouse positions are turned into a fraction of the picture's width before
 * they reach m_edit. Two dialogs supply new layers, which go in through AddLayers.
 */
#include "editors/ui/NM4TabView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editors/nm4/DataExchange.h"
#include "editors/nm4/IndexTools.h"
#include "editors/nm4/LayerPicture.h"
#include "editors/ui/FieldExchange.h"
#include "editors/ui/NIndexTransitions.h"
#include "editors/ui/LayerPainting.h"
#include "editors/ui/NPeakDialog.h"
#include "editors/ui/OGLViewDialog.h"
#include "kit/ui/SpinButton.h"
#include "kit/ui/Teardown.h"
#include "kit/services/Services.h"
#include "materials/Materials.h"
#include "kit/ui/EditR.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"

namespace {

QString ToQt(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------------------------
// CGratingLayer

CGratingLayer::CGratingLayer(QWidget* parent) : QWidget(parent) {
  // Clicks and drags on the picture belong to the view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumSize(360, 110);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The rectangles are laid out anew at each paint from the current widget size, so a resize needs
// no extra handling. Without a document an empty list is painted.
void CGratingLayer::paintEvent(QPaintEvent*) {
  PaintLayerPicture(this, m_pDoc ? LayoutLayerPicture(*m_pDoc, m_nLayer, width(), height())
                                 : std::vector<CLayerPictureRect>());
}

// ---------------------------------------------------------------------------------
// CNM4TabView

CNM4TabView::~CNM4TabView() {
  // No field check or focus slot runs while the form is being taken down.
  kitui::DetachFromChildren(this);
}

// Builds the form, connects it and loads the first layer. The picker and the call that runs a
// dialog are kept as members, and the handlers go through them instead of calling exec or a fixed
// picker directly.
CNM4TabView::CNM4TabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_edit(pDoc),
      m_picker(DefaultMaterialPicker()),
      m_runDialog([](QDialog& dlg) { return dlg.exec(); }) {
  // A click on the view ends the editing of a field first, so that its check runs
  // before the click is handled.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(this);

  auto* banner = new QLabel("Define grating profile with NM4 syntax", this);
  banner->setObjectName("banner");
  banner->setAlignment(Qt::AlignCenter);
  banner->setMinimumHeight(36);
  banner->setStyleSheet(
      "QLabel { background: #1E3C78; color: white; font-weight: bold; font-size: 15px;"
      " padding: 4px; }");
  layout->addWidget(banner);

  auto* fields = new QGridLayout;
  m_editCurrentLayer = new CEditR(this);
  m_editCurrentLayer->setObjectName("editCurrentLayer");
  m_spinLayer = new CSpinButton(this);
  m_spinLayer->setObjectName("spinLayer");
  m_editThickness = new CEditR(this);
  m_editThickness->setObjectName("editThickness");
  m_editTransition = new CEditR(this);
  m_editTransition->setObjectName("editTransition");
  m_editPosition = new CEditR(this);
  m_editPosition->setObjectName("editPosition");
  // The thickness and the position show fifteen significant digits: whole.
  for (CEditR* edit : {m_editThickness, m_editPosition})
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0.0000000000000000")) +
                          16);
  m_staticRange = new QLabel(this);
  m_staticRange->setObjectName("staticRange");
  m_staticRange->setMinimumWidth(200);
  auto* layerRow = new QHBoxLayout;
  layerRow->setSpacing(2);
  layerRow->addWidget(m_editCurrentLayer);
  layerRow->addWidget(m_spinLayer);
  fields->addWidget(new QLabel("Current Layer:", this), 0, 0);
  fields->addLayout(layerRow, 0, 1);
  fields->addWidget(new QLabel("Layer thickness:", this), 0, 2);
  fields->addWidget(m_editThickness, 0, 3);
  fields->addWidget(new QLabel("X:", this), 1, 0);
  fields->addWidget(m_editTransition, 1, 1);
  // Column 2 of this row stays empty so that the position field lines up under the thickness
  // field.
  fields->addWidget(m_editPosition, 1, 3);
  fields->addWidget(m_staticRange, 1, 4);
  // Column 5 holds no widget. It takes the spare width, which keeps the fields together at the
  // left.
  fields->setColumnStretch(5, 1);
  layout->addLayout(fields);

  m_wndLayer = new CGratingLayer(this);
  m_wndLayer->setObjectName("picture");
  // The stretch factor gives the picture the height left over by the other rows.
  layout->addWidget(m_wndLayer, 1);
  auto* hints = new QHBoxLayout;
  hints->addWidget(new QLabel("dbl-click to set index", this));
  hints->addStretch();
  hints->addWidget(new QLabel("Click-drag transitions", this));
  layout->addLayout(hints);

  auto* bottom = new QHBoxLayout;
  auto* group = new QGroupBox("Add/Insert Layers", this);
  auto* groupLayout = new QVBoxLayout(group);
  m_radioAddOnTop = new QRadioButton("Add on top", group);
  m_radioAddOnTop->setObjectName("radioAddOnTop");
  m_radioInsert = new QRadioButton("Insert at current layer", group);
  m_radioInsert->setObjectName("radioInsert");
  groupLayout->addWidget(m_radioAddOnTop);
  groupLayout->addWidget(m_radioInsert);
  bottom->addWidget(group);

  auto* buttons = new QGridLayout;
  m_btnDelCurrent = new QPushButton("Del current", this);
  m_btnDelCurrent->setObjectName("btnDelCurrent");
  m_btnDelAll = new QPushButton("Del All", this);
  m_btnDelAll->setObjectName("btnDelAll");
  m_btnNx = new QPushButton("N_x", this);
  m_btnNx->setObjectName("btnNx");
  m_btnNTies = new QPushButton("N-ties", this);
  m_btnNTies->setObjectName("btnNTies");
  m_btn3DView = new QPushButton("3D View", this);
  m_btn3DView->setObjectName("btn3DView");
  buttons->addWidget(m_btnDelCurrent, 0, 0);
  buttons->addWidget(m_btnDelAll, 1, 0);
  buttons->addWidget(m_btnNx, 0, 1);
  buttons->addWidget(new QLabel("Single layer, N transitions", this), 0, 2);
  buttons->addWidget(m_btnNTies, 1, 1);
  buttons->addWidget(new QLabel("Linear profile N tie point", this), 1, 2);
  buttons->addWidget(m_btn3DView, 0, 3);
  bottom->addLayout(buttons);
  bottom->addStretch();
  layout->addLayout(bottom);

  // All four fields react to the loss of focus, not to each keystroke, so a half-typed number is
  // never taken.
  connect(m_editTransition, &CEditR::killFocus, this, [this] { UpdateLayerControls(); });
  connect(m_editPosition, &CEditR::killFocus, this, [this] { OnKillFocusPosition(); });
  connect(m_editThickness, &CEditR::killFocus, this, [this] { OnKillFocusThickness(); });
  connect(m_editCurrentLayer, &CEditR::killFocus, this, [this] { OnKillFocusCurrentLayer(); });
  connect(m_spinLayer, &CSpinButton::deltaPos, this, [this](int d) { OnDeltaPosLayer(d); });
  connect(m_btnDelCurrent, &QPushButton::clicked, this, [this] { OnDelCurrent(); });
  connect(m_btnDelAll, &QPushButton::clicked, this, [this] { OnDelAll(); });
  connect(m_btnNx, &QPushButton::clicked, this, [this] { OnNx(); });
  connect(m_btnNTies, &QPushButton::clicked, this, [this] { OnNTies(); });
  connect(m_btn3DView, &QPushButton::clicked, this, [this] { On3DView(); });
  MapCommand(cmd::ID_TOOLS_3D_GRID_VIEW, [this] { On3DView(); });
  // Watching one button is enough: radio buttons with the same parent exclude each other, so
  // choosing "Insert at current layer" switches this one off and stores false.
  connect(m_radioAddOnTop, &QRadioButton::toggled, this,
          [this](bool on) { m_edit.m_bAddOnTop = on; });

  // Has to stay last, since it writes to the fields, the picture and the radio button created
  // above.
  OnInitialUpdate();
}

// Starts on layer 0. The current layer is set before RefreshForNewLayer so that the refresh works
// on that layer, and the fields are filled last, from the refreshed values.
void CNM4TabView::OnInitialUpdate() {
  m_wndLayer->m_pDoc = m_edit.m_pDoc;
  m_edit.m_nCurrentLayer = 0;
  m_edit.RefreshForNewLayer();
  m_wndLayer->m_nLayer = 0;
  m_radioAddOnTop->setChecked(true);
  // Set directly as well, because toggled is emitted only when the button's state changes.
  m_edit.m_bAddOnTop = true;
  UpdateData(false);
}

// Reloads only on the step from inactive to active. The old state is saved before m_bActive is
// overwritten; otherwise a repeated activation could not be told from a real one.
void CNM4TabView::OnActivateView(bool bActivate) {
  const bool bWasActive = m_bActive;
  m_bActive = bActivate;
  // Back from another tab: the tab widget has put the focus back into the field that had
  // it, which shows what it showed when the tab was left; the document may have changed.
  if (!bActivate || bWasActive || !m_edit.m_pDoc) return;
  kit::RunCommand([this] {
    m_edit.ReloadFromDocument();
    ShowAll();
  });
}

// With false, shows the values of m_edit in the fields. With true, takes the fields from left to
// right and stops at the first one refused, so the fields before it are already stored and those
// after it are not read. The kill-focus handlers ignore the result and carry on with the values
// m_edit then holds.
bool CNM4TabView::UpdateData(bool bSaveAndValidate) {
  CNM4LayerEditor& e = m_edit;
  if (!bSaveAndValidate) {
    m_editCurrentLayer->setText(ToQt(nm4::FieldText(e.m_nCurrentLayer)));
    m_editThickness->setText(ToQt(nm4::FieldText(e.m_dThickness)));
    m_editTransition->setText(ToQt(nm4::FieldText(e.m_nTransition)));
    m_editPosition->setText(ToQt(nm4::FieldText(e.m_dPosition)));
    m_staticRange->setText(ToQt(e.m_strRange));
    // A number longer than its field shows its beginning.
    for (CEditR* edit : {m_editThickness, m_editPosition}) edit->setCursorPosition(0);
    return true;
  }
  // The limits of the layer as the fields were shown: a transition of a long layer is
  // no error while another layer is being selected.
  const int nMaxLayer = e.GetMaxLayer();
  const int nMaxTransition = e.GetMaxTransition();
  // A field that still shows what the tab gave it keeps the exact value (fifteen digits
  // would round it).
  return TakeField(m_editCurrentLayer, 0, nMaxLayer, e.m_nCurrentLayer) &&
         TakeField(m_editThickness, 0.0, 1e35, e.m_dThickness) &&
         TakeField(m_editTransition, 0, nMaxTransition, e.m_nTransition) &&
         TakeField(m_editPosition, 0.0, 1.0, e.m_dPosition);
}

// The picture follows m_nPictureLayer, which m_edit keeps apart from m_nCurrentLayer. Call this
// after an operation on m_edit, or the picture keeps drawing the layer number it was given before.
// The call to update() only schedules the paint.
void CNM4TabView::RedrawPicture() {
  m_wndLayer->m_nLayer = m_edit.m_nPictureLayer;
  m_wndLayer->update();
}

void CNM4TabView::ShowAll() {
  UpdateData(false);
  RedrawPicture();
  update();
}

// Runs when the transition number loses focus. The typed number has to be in m_edit before its
// UpdateLayerControls runs, and the fields are written afterwards to show what that call worked
// out.
void CNM4TabView::UpdateLayerControls() {
  kit::RunCommand([this] {
    UpdateData(true);
    m_edit.UpdateLayerControls();
    UpdateData(false);
    RedrawPicture();
  });
}

// Stores the typed position through ApplyPosition, then writes the fields again so that they show
// the value m_edit holds after the call, not just the typed text.
void CNM4TabView::OnKillFocusPosition() {
  kit::RunCommand([this] {
    UpdateData(true);
    m_edit.ApplyPosition();
    UpdateData(false);
    RedrawPicture();
  });
}

// Unlike the position handler, this one does not write the fields back after applying the value;
// only the picture is redrawn.
void CNM4TabView::OnKillFocusThickness() {
  kit::RunCommand([this] {
    UpdateData(true);
    m_edit.ApplyThickness();
    RedrawPicture();
  });
}

// Another layer brings its own thickness, transition and range, so the whole form is shown again
// and not just the layer number.
void CNM4TabView::OnKillFocusCurrentLayer() {
  kit::RunCommand([this] {
    UpdateData(true);
    m_edit.SelectTypedLayer();
    ShowAll();
  });
}

// Steps from the layer number held in m_edit. The field texts are not taken first; ShowAll
// overwrites them with the values of the layer reached.
void CNM4TabView::OnDeltaPosLayer(int nDelta) {
  kit::RunCommand([this, nDelta] {
    m_edit.StepLayer(nDelta);
    ShowAll();
  });
}

void CNM4TabView::OnDelCurrent() {
  kit::RunCommand([this] {
    // A false result skips the refresh, so the fields and the picture stay as they are.
    if (m_edit.DelCurrent()) ShowAll();
  });
}

void CNM4TabView::OnDelAll() {
  kit::RunCommand([this] {
    m_edit.DelAll();
    ShowAll();
  });
}

// The dialog runs before kit::RunCommand, so only the change to the layers is inside the command,
// and Cancel leaves without starting one. The dialog object lives on the stack of this method,
// which is why its members can still be read after it has closed.
void CNM4TabView::OnNx() {
  CNimbrelV50Doc* pDoc = m_edit.m_pDoc;
  if (!pDoc) return;
  CNIndexTransitions dlg(this);
  dlg.m_nTransitions = 2;
  dlg.m_dThickness = 1.0;
  // Shows the values just set. It also marks the dialog as initialised, so its showEvent does not
  // fill the fields a second time.
  dlg.OnInitDialog();
  if (m_runDialog(dlg) != QDialog::Accepted) return;
  kit::RunCommand([&] {
    const CGratingLayerStructure record = MakeIndexTransitionLayer(
        dlg.m_nTransitions, dlg.m_dThickness, pDoc->m_propSubstrate, pDoc->m_propSuperstrate);
    // The placement is read from the button again just before the layers are added, so AddLayers
    // follows the choice shown on the form.
    m_edit.m_bAddOnTop = m_radioAddOnTop->isChecked();
    m_edit.AddLayers({record}, true);
    ShowAll();
  });
}

// Prepares the profile dialog from the document: superstrate as top material, substrate as bottom
// material, and the period for its calculator. All of this is set before OnInitDialog, which puts
// the material names on the form. The layers are built only after OK.
void CNM4TabView::OnNTies() {
  CNimbrelV50Doc* pDoc = m_edit.m_pDoc;
  if (!pDoc) return;
  CNPeakDialog dlg(this, m_picker);
  dlg.m_profile.m_nHandles = 1;
  // Needs the handle count set on the line before, because the start positions depend on it.
  dlg.ResetHandles();
  dlg.m_pDoc = pDoc;
  dlg.m_nTopModelType = pDoc->m_propSuperstrate.m_nModelType;
  dlg.m_nTopModelEntry = pDoc->m_propSuperstrate.m_nModelEntry;
  dlg.m_nBottomModelType = pDoc->m_propSubstrate.m_nModelType;
  dlg.m_nBottomModelEntry = pDoc->m_propSubstrate.m_nModelEntry;
  // GetName takes the entry first and the type second, the reverse of the order in which the pair
  // is stored and handed to the picker.
  dlg.m_strTopName = g_materials.GetName(dlg.m_nTopModelEntry, dlg.m_nTopModelType);
  dlg.m_strBottomName = g_materials.GetName(dlg.m_nBottomModelEntry, dlg.m_nBottomModelType);
  dlg.m_dPeriod = pDoc->m_dPeriod;
  dlg.OnInitDialog();
  if (m_runDialog(dlg) != QDialog::Accepted) return;
  kit::RunCommand([&] {
    m_edit.m_bAddOnTop = m_radioAddOnTop->isChecked();
    m_edit.AddLayers(dlg.MakeLayers(), false);
    ShowAll();
  });
}

void CNM4TabView::On3DView() {
  CNimbrelV50Doc* pDoc = m_edit.m_pDoc;
  if (!pDoc) return;
  kit::RunCommand([&] { ShowGratingView3D(this, *pDoc); });
}

// Turns a view x into a fraction of the picture's width. With the picture's left edge at 10 and a
// width of 360, x = 100 gives (100 - 10) / 360 = 0.25. Both edges count as inside, so f runs from
// 0 to 1 inclusive. A width of zero is turned away before the division. Callers may use f only
// when the result is true.
bool CNM4TabView::PictureExtent(int x, double& f, int& nWidth) const {
  const int left = m_wndLayer->mapTo(this, QPoint(0, 0)).x();
  nWidth = m_wndLayer->width();
  if (nWidth <= 0 || x < left || x > left + nWidth) return false;
  f = static_cast<double>(x - left) / nWidth;
  return true;
}

// Starts a drag when BeginDrag accepts the position, and then shows the fields again. A press
// during a running drag is ignored, so the drag keeps what it started with.
void CNM4TabView::OnLButtonDown(const QPoint& point) {
  kit::RunCommand([&] {
    double f = 0;
    int width = 0;
    if (!PictureExtent(point.x(), f, width) || m_edit.m_bDragging) return;
    // The reach of 5 pixels is passed as a fraction, like f: at a width of 360 it is 5 / 360,
    // about 0.014. It therefore stays 5 pixels on the screen however wide the picture is.
    if (m_edit.BeginDrag(f, 5.0 / width)) UpdateData(false);
  });
}

// Moves left or right of the picture are skipped without ending the drag, which goes on when the
// mouse comes back. The fields are refreshed at each accepted move, the picture only when DragTo
// reports a change.
void CNM4TabView::OnMouseMove(const QPoint& point) {
  kit::RunCommand([&] {
    double f = 0;
    int width = 0;
    if (!m_edit.m_bDragging || !PictureExtent(point.x(), f, width)) return;
    const bool changed = m_edit.DragTo(f);
    UpdateData(false);
    if (changed) RedrawPicture();
  });
}

// Needs no position check: Qt sends the release to the widget that got the press, even when the
// mouse has left it, so a drag also ends outside the picture.
void CNM4TabView::OnLButtonUp() { m_edit.EndDrag(); }

// Lets the user pick a new material for the block under the mouse. The layer must exist before
// BlockAt is asked, and the block's present material is handed to the picker as its starting
// choice. Without a choice the block is left alone.
void CNM4TabView::OnLButtonDblClk(const QPoint& point) {
  kit::RunCommand([&] {
    double f = 0;
    int width = 0;
    if (!PictureExtent(point.x(), f, width) || !m_edit.GetCurrentLayer()) return;
    const int block = m_edit.BlockAt(f);
    // Has to come before the cast below, which would turn a negative number into a huge index.
    if (block < 0) return;
    const CGratingLayerStructure& layer = *m_edit.GetCurrentLayer();
    const auto j = static_cast<std::size_t>(block);
    // Type and entry are copied out before the picker opens, so nothing after it relies on the
    // layer reference.
    const int type = layer.m_arModelType.at(j);
    const int entry = layer.m_arModelEntry.at(j);
    // No drag outlives a double-click: the picker takes the mouse.
    m_edit.EndDrag();
    if (auto chosen = m_picker(this, m_edit.m_pDoc, type, entry, 1))
      m_edit.SetBlockMaterial(block, chosen->m_nModelType, chosen->m_nModelEntry);
    RedrawPicture();
  });
}

// The picture lets mouse events through to this view, so the position is already in view
// coordinates, as PictureExtent expects. Only the left button acts; the base class gets the event
// in either case.
void CNM4TabView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void CNM4TabView::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void CNM4TabView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp();
  QWidget::mouseReleaseEvent(event);
}

void CNM4TabView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
  QWidget::mouseDoubleClickEvent(event);
}

// A given parent deletes the view along with itself. Without one, whoever receives the pointer has
// to take ownership.
QWidget* CreateNM4TabView(CNimbrelV50Doc* pDoc, QWidget* parent) {
  return new CNM4TabView(pDoc, parent);
}

// Creates no view itself. It hands the registry a function that builds one for the document it is
// called with.
void RegisterNM4Tab() {
  CTabRegistry::Register({CMainFrame::TAB_NM4_EDITOR, "NM4 Editor",
                          [](CNimbrelV50Doc& doc) { return CreateNM4TabView(&doc); }});
}
