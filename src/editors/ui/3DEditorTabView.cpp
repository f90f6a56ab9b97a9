/*
 * Shows one layer of a 3D grating as a form and a picture, and turns user input into calls on
 * m_edit, which holds the field values and carries out the changes. A typical handler takes the
 * fields with UpdateData(true), calls one m_edit method and writes the result back with
 * UpdateData(false) or ShowAll. Edits run through Command, which drops them when there is no
 * document. Mouse input over the picture is handled by the view, in fractions of the picture's
 * size. The generator buttons run a dialog first and change the layers only when it was accepted.
 */
#include "editors/ui/3DEditorTabView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cfloat>
#include <climits>

#include "editors/nm4/DataExchange.h"
#include "editors/ui/3DDialogs.h"
#include "editors/ui/FieldExchange.h"
#include "editors/ui/LayerPainting.h"
#include "kit/services/Services.h"
#include "kit/ui/EditR.h"
#include "kit/ui/ElidedLabel.h"
#include "kit/ui/SpinButton.h"
#include "kit/ui/Teardown.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/TabRegistry.h"

namespace {

QString ToQt(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------------------------
// C3DGratingLayer

C3DGratingLayer::C3DGratingLayer(QWidget* parent) : QWidget(parent) {
  // Mouse events pass through to the parent view, whose handlers do the dragging; without this the
  // picture would be their first target.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(288, 288);
}

void C3DGratingLayer::paintEvent(QPaintEvent*) {
  // Without a document an empty list is painted. The pointer is handed over in OnInitialUpdate.
  PaintLayerPicture(this, m_pDoc ? Layout3DLayerPicture(*m_pDoc, width(), height())
                                 : std::vector<CLayerPictureRect>());
}

// ---------------------------------------------------------------------------------
// C3DEditorTabView

C3DEditorTabView::C3DEditorTabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_edit(pDoc),
      m_picker(DefaultMaterialPicker()),
      m_runDialog([](QDialog& dlg) { return dlg.exec(); }) {
  // A click on the bare form or the picture takes the focus, so an edit being typed in loses it
  // and its field is taken.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  layout->addLayout(left);

  auto make = [this](const char* name) {
    auto* e = new CEditR(this);
    e->setObjectName(name);
    return e;
  };
  m_editYPeriod = make("editYPeriod");
  m_editLayer = make("editLayer");
  m_editThickness = make("editThickness");
  m_editXCount = make("editXCount");
  m_editXPosition = make("editXPosition");
  m_editYCount = make("editYCount");
  m_editYPosition = make("editYPosition");
  m_spinLayer = new CSpinButton(this);
  m_spinLayer->setObjectName("spinLayer");
  m_staticXTransition = new QLabel(this);
  m_staticXTransition->setObjectName("staticXTransition");
  m_staticYTransition = new QLabel(this);
  m_staticYTransition->setObjectName("staticYTransition");

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("Y-Period:", this), 0, 0);
  fields->addWidget(m_editYPeriod, 0, 1);
  auto* layerRow = new QHBoxLayout;
  layerRow->setSpacing(2);
  layerRow->addWidget(m_editLayer);
  layerRow->addWidget(m_spinLayer);
  fields->addWidget(new QLabel("Current layer:", this), 1, 0);
  fields->addLayout(layerRow, 1, 1);
  fields->addWidget(new QLabel("Layer thickness:", this), 2, 0);
  fields->addWidget(m_editThickness, 2, 1);
  fields->addWidget(new QLabel("X:", this), 3, 0);
  fields->addWidget(m_editXCount, 3, 1);
  fields->addWidget(m_editXPosition, 3, 2);
  fields->addWidget(new QLabel("X-Transition", this), 4, 0);
  fields->addWidget(m_staticXTransition, 4, 1, 1, 2);
  fields->addWidget(new QLabel("Y:", this), 5, 0);
  fields->addWidget(m_editYCount, 5, 1);
  fields->addWidget(m_editYPosition, 5, 2);
  fields->addWidget(new QLabel("Y-Transition", this), 6, 0);
  fields->addWidget(m_staticYTransition, 6, 1, 1, 2);
  left->addLayout(fields);

  auto* group = new QGroupBox("Insert 3D structure", this);
  auto* groupLayout = new QHBoxLayout(group);
  m_btnNxM = new QPushButton("N x M", group);
  m_btnNxM->setObjectName("btnNxM");
  m_btnHolo = new QPushButton("Holographic", group);
  m_btnHolo->setObjectName("btnHolographic");
  m_btnSine = new QPushButton("Sine", group);
  m_btnSine->setObjectName("btnSine");
  groupLayout->addWidget(m_btnNxM);
  groupLayout->addWidget(m_btnHolo);
  groupLayout->addWidget(m_btnSine);
  left->addWidget(group);
  left->addWidget(new QLabel("Note: for cross grating work units must be set to microns.", this));
  left->addStretch();

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  m_wndLayer = new C3DGratingLayer(this);
  m_wndLayer->setObjectName("picture");
  right->addWidget(m_wndLayer);
  m_wndMaterial = new kitui::CElidedLabel("Class: Name: Value", this);
  m_wndMaterial->setObjectName("materialLabel");
  right->addWidget(m_wndMaterial);
  auto* buttons = new QHBoxLayout;
  m_btnMaterial = new QPushButton("Material", this);
  m_btnMaterial->setObjectName("btnMaterial");
  m_btnDelete = new QPushButton("Delete", this);
  m_btnDelete->setObjectName("btnDelete");
  buttons->addWidget(m_btnMaterial);
  buttons->addWidget(m_btnDelete);
  buttons->addStretch();
  right->addLayout(buttons);
  right->addStretch();
  layout->addStretch();

  connect(m_editYPeriod, &CEditR::killFocus, this, [this] { OnKillFocusYPeriod(); });
  connect(m_editLayer, &CEditR::killFocus, this, [this] { OnKillFocusCurrentLayer(); });
  connect(m_editThickness, &CEditR::killFocus, this, [this] { OnKillFocusThickness(); });
  connect(m_editYCount, &CEditR::killFocus, this, [this] { OnKillFocusYCount(); });
  connect(m_editXCount, &CEditR::killFocus, this, [this] { OnKillFocusXCount(); });
  connect(m_editYPosition, &CEditR::killFocus, this, [this] { OnKillFocusYPosition(); });
  connect(m_editXPosition, &CEditR::killFocus, this, [this] { OnKillFocusXPosition(); });
  connect(m_spinLayer, &CSpinButton::deltaPos, this, [this](int d) { OnDeltaPosLayerSpin(d); });
  connect(m_btnMaterial, &QPushButton::clicked, this, [this] { OnSelectMaterial(); });
  connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDeleteLayer(); });
  connect(m_btnNxM, &QPushButton::clicked, this, [this] { OnInsertNxM(); });
  connect(m_btnHolo, &QPushButton::clicked, this, [this] { OnInsertHolographic(); });
  connect(m_btnSine, &QPushButton::clicked, this, [this] { OnInsertSine(); });

  // Both menu ids open the same editor.
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { OnMaterialEditor(); });
  MapCommand(ID_FILE_IMPORT_NM4, [this] { OnImportNM4(); });
  MapCommand(cmd::ID_ALLOW_GAIN, [this] { OnAllowMaterialGain(); });
  MapUpdate(cmd::ID_ALLOW_GAIN, [this](CCmdUI& ui) {
    // The check mark is read from the document at each update, so it needs no state of its own
    // here.
    ui.SetCheck(m_edit.m_pDoc && m_edit.m_pDoc->m_bAllowGain != 0);
  });
}

C3DEditorTabView::~C3DEditorTabView() {
  // No field check runs while the form is being taken down.
  kitui::DetachFromChildren(this);
}

// The null check here lets the command bodies use m_edit.m_pDoc freely. Several callers capture
// locals, an event or a stack dialog by reference, so a command must have finished by the time
// this returns.
void C3DEditorTabView::Command(const std::function<void()>& command) {
  if (!m_edit.m_pDoc) return;
  kit::RunCommand(command);
}

void C3DEditorTabView::OnInitialUpdate() {
  // The picture needs the document before ShowAll asks for a repaint.
  m_wndLayer->m_pDoc = m_edit.m_pDoc;
  Command([this] {
    m_edit.InitialUpdate();
    ShowAll();
  });
}

void C3DEditorTabView::OnActivateView(bool bActivate) {
  // The old state is saved before it is overwritten, so only a change from inactive to active
  // reloads; a repeated activation leaves the fields alone.
  const bool bWasActive = m_bActive;
  m_bActive = bActivate;
  // Back from another tab: the tab widget has put the focus back into the field that had
  // it, which shows what it showed when the tab was left; the document may have changed.
  if (!bActivate || bWasActive) return;
  Command([this] {
    m_edit.ReloadFromDocument();
    ShowAll();
  });
}

// Moves values between the form and m_edit in one direction per call. Most handlers ignore the
// result when taking: a refused field stops the exchange, and the handler then works with the
// values m_edit holds.
bool C3DEditorTabView::UpdateData(bool bSaveAndValidate) {
  C3DLayerEditor& e = m_edit;
  if (!bSaveAndValidate) {
    m_editYPeriod->setText(ToQt(nm4::FieldText(e.m_dYPeriod)));
    m_editLayer->setText(ToQt(nm4::FieldText(e.m_nLayer)));
    m_editThickness->setText(ToQt(nm4::FieldText(e.m_dThickness)));
    m_staticXTransition->setText(ToQt(e.m_strXTransition));
    m_editXPosition->setText(ToQt(nm4::FieldText(e.m_dXPosition)));
    m_editXCount->setText(ToQt(nm4::FieldText(e.m_nXTransition)));
    m_staticYTransition->setText(ToQt(e.m_strYTransition));
    m_editYPosition->setText(ToQt(nm4::FieldText(e.m_dYPosition)));
    m_editYCount->setText(ToQt(nm4::FieldText(e.m_nYTransition)));
    return true;
  }
  // The text is parsed only if the field does not already show the member.
  const bool bYPeriod = FieldShowsMember(m_editYPeriod, e.m_dYPeriod) ||
                        C3DLayerEditor::ExchangeYPeriod(m_editYPeriod->text().toStdString(), e.m_dYPeriod);
  // A refused period is replaced by the member's value, so the bad text does not stay to be
  // refused again at the next focus-out.
  if (!bYPeriod) m_editYPeriod->setText(ToQt(nm4::FieldText(e.m_dYPeriod)));
  // The && chain stops at the first refusal. If the thickness is refused, the period and layer
  // number have already been taken, while the positions and counts keep their old values.
  return bYPeriod &&
         TakeField(m_editLayer, 0, 10000, e.m_nLayer) &&
         TakeField(m_editThickness, -1.0, 1e15, e.m_dThickness) &&
         TakeField(m_editXPosition, 0.0, 1.0, e.m_dXPosition) &&
         TakeField(m_editXCount, INT_MIN, INT_MAX, e.m_nXTransition) &&
         TakeField(m_editYPosition, -DBL_MAX, DBL_MAX, e.m_dYPosition) &&
         TakeField(m_editYCount, INT_MIN, INT_MAX, e.m_nYTransition);
}

void C3DEditorTabView::ShowLabel() { m_wndMaterial->setText(ToQt(m_edit.m_strMaterial)); }

void C3DEditorTabView::ShowMaterial() {
  // The label is read from the materials as they are now: an entry may have been
  // renamed, removed or appended since the label was last written.
  m_edit.RefreshMaterialLabel();
  ShowLabel();
  m_wndLayer->update();
}

// Also schedules a repaint through ShowMaterial, so handlers that end here need no update() of
// their own.
void C3DEditorTabView::ShowAll() {
  UpdateData(false);
  ShowMaterial();
}

void C3DEditorTabView::OnKillFocusYPeriod() {
  Command([this] {
    UpdateData(true);
    // Only this field is rewritten, with a fixed text; the others keep what they show.
    if (m_edit.ApplyYPeriod()) m_editYPeriod->setText("1.");
  });
}

void C3DEditorTabView::OnKillFocusCurrentLayer() {
  Command([this] {
    UpdateData(true);
    // Works from the layer number the line above has just taken, so the order matters.
    m_edit.SelectTypedLayer();
    ShowAll();
  });
}

// Steps from the layer held in m_edit and does not take the fields first; ShowAll then overwrites
// whatever text they held.
void C3DEditorTabView::OnDeltaPosLayerSpin(int nDelta) {
  Command([this, nDelta] {
    m_edit.StepLayer(nDelta);
    ShowAll();
  });
}

void C3DEditorTabView::OnKillFocusThickness() {
  Command([this] {
    // Must come first, as ApplyThickness gets no argument and works from the members. The count
    // and position handlers below follow the same order.
    UpdateData(true);
    m_edit.ApplyThickness();
    UpdateData(false);
  });
}

void C3DEditorTabView::OnKillFocusYCount() {
  Command([this] {
    UpdateData(true);
    m_edit.ApplyYCount();
    UpdateData(false);
  });
}

void C3DEditorTabView::OnKillFocusXCount() {
  Command([this] {
    UpdateData(true);
    m_edit.ApplyXCount();
    UpdateData(false);
  });
}

void C3DEditorTabView::OnKillFocusYPosition() {
  Command([this] {
    UpdateData(true);
    // The fields are rewritten only when the method returns true, but the picture is repainted
    // either way.
    if (m_edit.ApplyYPosition()) UpdateData(false);
    m_wndLayer->update();
  });
}

void C3DEditorTabView::OnKillFocusXPosition() {
  Command([this] {
    UpdateData(true);
    if (m_edit.ApplyXPosition()) UpdateData(false);
    m_wndLayer->update();
  });
}

void C3DEditorTabView::OnDeleteLayer() {
  Command([this] {
    // When nothing was deleted the form is left as it is.
    if (m_edit.DeleteLayer()) ShowAll();
  });
}

// The picker opens on the current type and entry. After a cancel nothing is applied, but the form
// is still refreshed, which reads the label anew.
void C3DEditorTabView::OnSelectMaterial() {
  Command([this] {
    const auto chosen =
        m_picker(this, m_edit.m_pDoc, m_edit.m_nModelType, m_edit.m_nModelEntry, 1);
    if (chosen) m_edit.ApplyMaterial(chosen->m_nModelType, chosen->m_nModelEntry);
    ShowAll();
  });
}

// Needs a document; the callers check for one. The substrate fills the first slot and the
// superstrate the second, and both must be set before OnInitDialog, which builds the labels from
// them.
bool C3DEditorTabView::RunMaterialsDialog(C3DTwoMaterialDialog& dlg) {
  const CNimbrelV50Doc& doc = *m_edit.m_pDoc;
  dlg.m_nModelType1 = doc.m_propSubstrate.m_nModelType;
  dlg.m_nModelEntry1 = doc.m_propSubstrate.m_nModelEntry;
  dlg.m_nModelType2 = doc.m_propSuperstrate.m_nModelType;
  dlg.m_nModelEntry2 = doc.m_propSuperstrate.m_nModelEntry;
  dlg.OnInitDialog();
  // Dialogs go through m_runDialog, which is exec() unless it has been replaced.
  return m_runDialog(dlg) == QDialog::Accepted;
}

// The dialog runs outside Command, so a cancelled one never becomes a command. That is why the
// document is checked here as well.
void C3DEditorTabView::OnInsertNxM() {
  if (!m_edit.m_pDoc) return;
  C3DNxMDialog dlg(this, m_edit.m_pDoc, m_picker);
  if (!RunMaterialsDialog(dlg)) return;
  Command([&] {
    // The Y count goes first; both counts are int, so a swap would compile.
    m_edit.InsertNxM(dlg.m_nYTransitions, dlg.m_nXTransitions, dlg.Material1(), dlg.Material2());
    ShowAll();
  });
}

void C3DEditorTabView::OnInsertHolographic() {
  if (!m_edit.m_pDoc) return;
  C3DHoloDialog dlg(this);
  // Without this call the edits would open empty instead of showing the default values.
  dlg.OnInitDialog();
  // The members may have changed at a focus-out even if the dialog was cancelled, so only Accepted
  // lets Params be used.
  if (m_runDialog(dlg) != QDialog::Accepted) return;
  Command([&] {
    m_edit.InsertHolographic(dlg.Params());
    ShowAll();
  });
}

void C3DEditorTabView::OnInsertSine() {
  if (!m_edit.m_pDoc) return;
  C3DSineDialog dlg(this, m_edit.m_pDoc, m_picker);
  if (!RunMaterialsDialog(dlg)) return;
  Command([&] {
    // The thickness is the total for the stack, not that of one layer, as the dialog's field says.
    m_edit.InsertSine(dlg.m_nLayers, dlg.m_dThickness, dlg.Material1(), dlg.Material2());
    ShowAll();
  });
}

void C3DEditorTabView::OnImportNM4() {
  Command([this] {
    m_edit.ImportNM4();
    // The form is refreshed whatever the import did, since no result is looked at.
    ShowAll();
  });
}

void C3DEditorTabView::OnAllowMaterialGain() {
  CNimbrelV50Doc* pDoc = m_edit.m_pDoc;
  if (!pDoc) return;
  pDoc->m_bAllowGain = ~pDoc->m_bAllowGain;
  // The material lists keep their own copy of the flag, which has to be set before ShowMaterial
  // reads the label again.
  g_materials.m_bAllowGain = pDoc->m_bAllowGain;
  Command([this] { ShowMaterial(); });  // a gain entry's k reads otherwise now
}

// Runs the editor outside Command, so it opens even without a document. The label is refreshed
// whatever the editor returns, but the materials are written only when it returns true and there
// is a parent frame.
void C3DEditorTabView::OnMaterialEditor() {
  const bool bExitEdit = RunMaterialsEditor(this, m_edit.m_pDoc);
  // The label names an entry of the lists the editor may have changed.
  Command([this] { ShowMaterial(); });
  if (!bExitEdit) return;
  if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
}

// Turns a point in view coordinates into fractions of the picture, with y growing downwards. With
// the picture at (320, 10) and 288 pixels square, the point (464, 82) gives xf = 144/288 = 0.5 and
// yf = 72/288 = 0.25. Points outside still get fractions, below 0 or above 1, and the return value
// is false.
bool C3DEditorTabView::PicturePoint(const QPoint& point, double& xf, double& yf,
                                    double* pTol) const {
  const QPoint origin = m_wndLayer->mapTo(this, QPoint(0, 0));
  const int w = m_wndLayer->width();
  const int h = m_wndLayer->height();
  // Guards the divisions below. The outputs stay unset here, which is why the callers start them
  // at 0.
  if (w <= 0 || h <= 0) return false;
  xf = static_cast<double>(point.x() - origin.x()) / w;
  yf = static_cast<double>(point.y() - origin.y()) / h;
  // Five pixels as a fraction of the width, about 0.017 at 288. One value serves both axes because
  // the picture is square.
  if (pTol) *pTol = 5.0 / w;
  // Both edges count as inside, so a fraction of exactly 1.0 can be reached.
  return point.x() >= origin.x() && point.x() <= origin.x() + w && point.y() >= origin.y() &&
         point.y() <= origin.y() + h;
}

void C3DEditorTabView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Command([&] {
      double xf = 0, yf = 0, tol = 0;
      const bool inside = PicturePoint(event->position().toPoint(), xf, yf, &tol);
      // Called for clicks outside the picture too; the flag lets the editor tell them apart.
      m_edit.LButtonDown(inside, xf, yf, tol);
      UpdateData(false);
    });
  }
  QWidget::mousePressEvent(event);
}

void C3DEditorTabView::mouseMoveEvent(QMouseEvent* event) {
  Command([&] {
    double xf = 0, yf = 0;
    const bool inside = PicturePoint(event->position().toPoint(), xf, yf);
    // Without a drag the fields must not be rewritten, or moving the mouse could wipe out text
    // still being typed.
    if (!m_edit.m_bDragging) return;
    m_edit.MouseMove(inside, xf, yf);
    UpdateData(false);
    m_wndLayer->update();
  });
  QWidget::mouseMoveEvent(event);
}

void C3DEditorTabView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Command([&] {
      double xf = 0, yf = 0;
      const bool inside = PicturePoint(event->position().toPoint(), xf, yf);
      // Qt keeps sending mouse events to the pressed widget until the release, so a drag can end
      // outside the picture; the flag reports that.
      m_edit.LButtonUp(inside, xf, yf);
      UpdateData(false);
      // Shows the label text as m_edit now holds it, without rebuilding it from the materials as
      // ShowMaterial does.
      ShowLabel();
    });
  }
  QWidget::mouseReleaseEvent(event);
}

void Register3DEditorTab() {
  cmd::RegisterCommandText(ID_FILE_IMPORT_NM4, "Import NM4.20c",
                           "Import Nimbrel V4.20c grating definition");
  CTabRegistry::Register({CMainFrame::TAB_3D_EDITOR, "3D Editor",
                          [](CNimbrelV50Doc& doc) {
                            return new C3DEditorTabView(&doc);
                          }});
  // The static flag lets the frame extension be added only once, however often this function is
  // called; a second one would add the import entry to a frame again. The two registrations above
  // run at each call.
  static bool bExtended = false;
  if (bExtended) return;
  bExtended = true;
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) { frame.AddFileImport(ID_FILE_IMPORT_NM4); });
}
