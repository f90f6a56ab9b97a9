/*
 * Builds the tab that shows a document's drawing on an editable canvas, or the layer stack made
 * from it, and plugs that tab into the main frame. The document holds the drawing, the layers and
 * the vertical scale; the view keeps its own scale copy and a view mode, which UpdateData moves to
 * and from the widgets. OnInitialUpdate must run before the canvas can show a drawing, since it
 * hands over the model. Frame commands arrive through the map filled by MapCanvasCommands, and
 * switching to the approximation rebuilds the layers or falls back to the canvas.
 */
#include "editors/ui/2DEditorTabView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "editors/canvas/Approximation.h"
#include "editors/nm4/DataExchange.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/CanvasSizeDlg.h"
#include "editors/ui/LayerPainting.h"
#include "editors/ui/OGLViewDialog.h"

#include "editors/ui/ProfileToolDialogs.h"
#include "kit/services/Services.h"
#include "kit/ui/CanvasView.h"
#include "kit/ui/CompPropSheet.h"
#include "kit/ui/ComponentsDlg.h"
#include "kit/ui/EditR.h"
#include "kit/ui/GridPrinter.h"
#include "kit/ui/Teardown.h"
#include "materials/Materials.h"
#include "materials/ui/ColorMapDialog.h"
#include "materials/ui/MaterialPicker.h"
#include "materials/presenters/ModelNames.h"
#include "materials/ui/RefractiveIndexPP.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/NimbrelV50App.h"
#include "shell/ui/Printing.h"
#include "shell/ui/TabRegistry.h"

using namespace cmd2d;

// ---- the approximation display ----

C2DTabCustomStatic::C2DTabCustomStatic(QWidget* parent) : QWidget(parent) {}

// The picture is laid out anew from the document's current layers and this widget's size on each
// paint, so nothing is cached and update() is enough after a change of layers or colors. Until the
// first successful approximation m_pDoc is null and the area stays white.
void C2DTabCustomStatic::paintEvent(QPaintEvent*) {
  if (!m_pDoc) {
    QPainter(this).fillRect(rect(), Qt::white);
    return;
  }
  PaintLayerPicture(this, LayoutApproximation(*m_pDoc, width(), height()));
}

// ---- the view ----

C2DEditorTabView::C2DEditorTabView(CNimbrelV50Doc* pDoc, QWidget* parent)
    : QWidget(parent),
      CTabView(nullptr, pDoc),
      m_controller(pDoc, pDoc ? &pDoc->m_canvasModel : nullptr),
      m_runDialog([](QDialog& dlg) { return dlg.exec(); }) {
  // Both radio buttons have this view as parent, so Qt keeps them exclusive: checking one unchecks
  // the other. UpdateData relies on this when it derives the view mode from the second button
  // alone.
  m_radioCanvas = new QRadioButton("2D Editor", this);
  m_radioApproximation = new QRadioButton("Approximation", this);
  m_radioCanvas->setChecked(true);
  m_editVerticalScale = new CEditR(this);
  m_editVerticalScale->setMaximumWidth(120);
  auto* top = new QHBoxLayout;
  top->addWidget(m_radioCanvas);
  top->addWidget(m_radioApproximation);
  top->addSpacing(24);
  top->addWidget(new QLabel("vertical scale factor:", this));
  top->addWidget(m_editVerticalScale);
  top->addStretch();

  m_stack = new QStackedWidget(this);
  m_wndCanvas = new kitui::CCanvasView(m_stack);
  m_wndCanvas->setObjectName(QStringLiteral("2DCanvas"));
  m_wndApproximation = new C2DTabCustomStatic(m_stack);
  m_stack->addWidget(m_wndCanvas);
  m_stack->addWidget(m_wndApproximation);
  m_stack->setCurrentWidget(m_wndCanvas);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_stack, 1);

  // The connections use clicked and not toggled: clicked comes only from a user's click, so the
  // setChecked calls in UpdateData do not re-enter SwitchViewMode. A click on "Approximation"
  // while it is already checked still emits clicked, and so builds the layers again.
  connect(m_radioCanvas, &QRadioButton::clicked, this, [this] { SwitchViewMode(); });
  connect(m_radioApproximation, &QRadioButton::clicked, this, [this] { SwitchViewMode(); });
  connect(m_editVerticalScale, &CEditR::killFocus, this, [this] { OnKillFocusVerticalScale(); });
  m_wndCanvas->m_onOpenProperties = [this] { Command([this] { OnProperties(true); }); };
  // Has to come after the canvas is created, because the command lambdas copy the m_wndCanvas
  // pointer as it is at this moment.
  MapCanvasCommands();
}

// The child widgets are deleted by the QWidget base destructor, when this class's members and its
// CTabView part are already gone. Signals and callbacks from them that lead back here, such as a
// last killFocus, and the canvas's pointer to the document's model therefore have to be cut in
// this body.
C2DEditorTabView::~C2DEditorTabView() {
  kitui::DetachFromChildren(this);
  m_wndCanvas->SetModel(nullptr);
}

// Runs a command only while there is a document, so the functions passed in may use GetDocument()
// freely. Callers capture locals by reference and read results straight afterwards (SwitchViewMode
// looks at m_nViewMode), so the command has to finish before this returns.
void C2DEditorTabView::Command(const std::function<void()>& command) {
  if (!GetDocument()) return;
  kit::RunCommand(command);
}

// Ties the view to its document: the controller and the canvas both get the address of the same
// model, so edits from either side land in one drawing. The scale is copied before
// UpdateData(false), which would otherwise write the old copy into the field.
void C2DEditorTabView::OnInitialUpdate() {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  m_controller.m_pDoc = pDoc;
  m_controller.m_pModel = &pDoc->m_canvasModel;
  m_wndCanvas->SetModel(&pDoc->m_canvasModel);
  m_stack->setCurrentWidget(m_nViewMode == 1 ? static_cast<QWidget*>(m_wndApproximation) : m_wndCanvas);
  m_dVerticalScale = pDoc->m_dVerticalScale;
  UpdateData(false);
}

void C2DEditorTabView::OnActivateView(bool bActivate) {
  if (bActivate) m_wndCanvas->viewport()->update();
}

void C2DEditorTabView::OnUpdate() {
  m_wndCanvas->viewport()->update();
  m_wndApproximation->update();
}

// With true, reads the widgets into the members; with false, writes the members out. The document
// is not touched in either direction: OnKillFocusVerticalScale is what carries the scale over to
// it.
bool C2DEditorTabView::UpdateData(bool bSaveAndValidate) {
  if (!bSaveAndValidate) {
    m_editVerticalScale->setText(QString::fromStdString(nm4::FieldText(m_dVerticalScale)));
    // In an exclusive pair Qt ignores setChecked(false) on the button that is checked, so the call
    // that passes true does the switching. Going from mode 0 to 1, the first line has no effect
    // and the second one moves the mark.
    m_radioCanvas->setChecked(m_nViewMode == 0);
    m_radioApproximation->setChecked(m_nViewMode == 1);
    return true;
  }
  // The mode is taken before the scale is parsed, so it is up to date even when the number is
  // rejected and false is returned. SwitchViewMode depends on that, as it ignores the result.
  m_nViewMode = m_radioApproximation->isChecked() ? 1 : 0;
  constexpr double kMax = std::numeric_limits<double>::max();
  double v = m_dVerticalScale;
  if (!nm4::ExchangeDouble(m_editVerticalScale->text().toStdString(), -kMax, kMax, v)) {
    // Text that is no number is replaced by the last good scale. Parsing goes into the local v, so
    // the member keeps its value on failure.
    m_editVerticalScale->setText(QString::fromStdString(nm4::FieldText(m_dVerticalScale)));
    return false;
  }
  m_dVerticalScale = v;
  return true;
}

void C2DEditorTabView::ShowCanvas() {
  m_nViewMode = 0;
  UpdateData(false);
  m_stack->setCurrentWidget(m_wndCanvas);
}

// Follows a click on either radio button. A bad scale text does not stop the switch; the
// approximation then uses the previous scale. Without a document Command does nothing, and the
// approximation page comes up white.
void C2DEditorTabView::SwitchViewMode() {
  UpdateData(true);
  if (m_nViewMode == 1) {
    Command([this] { BuildApproximation(); });
    // A cancelled or refused approximation has gone back to the canvas.
    m_stack->setCurrentWidget(m_nViewMode == 1 ? static_cast<QWidget*>(m_wndApproximation) : m_wndCanvas);
  } else {
    m_stack->setCurrentWidget(m_wndCanvas);
  }
}

// Samples the drawing into the document's layers with the view's scale, then points the display at
// the document and refreshes the other views. On a cancel or a refusal it resets m_nViewMode to 0
// through ShowCanvas, which is how SwitchViewMode learns which page to show.
void C2DEditorTabView::BuildApproximation() {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  // A large drawing takes a while: a progress dialog with a Cancel button shows when it
  // lasts longer than m_nProgressDelayMs; it is window-modal, so the document cannot
  // change while the rows are sampled. The dialog lives only while the work runs: it is
  // gone before any message (its timer would otherwise show it, empty, over the
  // message box, even when the work was refused before it began).
  ApproximationOutcome o;
  {
    QProgressDialog progress(QStringLiteral("Approximating the drawing..."), QStringLiteral("Cancel"), 0, 1, this);
    progress.setWindowTitle(QString::fromUtf8(kit::kAppTitle));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(m_nProgressDelayMs);
    // By default a QProgressDialog resets and hides itself when its value reaches the maximum.
    // Both automatisms are off, so the dialog stays until the block ends, even if the work goes on
    // after the last step is reported.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    o = ::BuildApproximation(*pDoc, pDoc->m_canvasModel, m_dVerticalScale,
                             [&progress](int nDone, int nTotal) {
                               if (progress.maximum() != nTotal) progress.setMaximum(nTotal);
                               // For a window-modal dialog setValue also processes pending events,
                               // and that is how a click on Cancel gets through during the work.
                               // The order matters: the maximum is set first, as the total is
                               // known only from the callback, and wasCanceled is asked last.
                               // Returning false stops the sampling.
                               progress.setValue(nDone);
                               return !progress.wasCanceled();
                             });
  }  // the progress dialog and its timer are gone here
  if (!o.bDone) {
    // Cancelled or refused: the layers are as they were, and the tab goes back to the
    // drawing.
    ShowCanvas();
    if (!o.bCancelled) kit::AfxMessageBox(o.strMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return;
  }
  UpdateData(false);
  m_wndApproximation->m_pDoc = pDoc;
  m_wndApproximation->update();
  pDoc->UpdateAllViews();
}

// Takes an edited scale over into the document. The sign is dropped and zero becomes 1, so "-2.5"
// is stored as 2.5 and "0" as 1. The closing UpdateData(false) shows the user the value really in
// use, also after rejected text.
void C2DEditorTabView::OnKillFocusVerticalScale() {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  // The field shows the document's scale to fifteen digits: while it still shows that
  // text the user changed nothing, and the document keeps its scale to the last bit.
  if (m_editVerticalScale->text().toStdString() == nm4::FieldText(pDoc->m_dVerticalScale)) {
    // The view's copy can differ from the document's here: SwitchViewMode reads the field into the
    // copy without writing it to the document. Typing the old number back must undo that too.
    m_dVerticalScale = pDoc->m_dVerticalScale;
    return;
  }
  if (UpdateData(true)) {
    m_dVerticalScale = std::fabs(m_dVerticalScale);
    if (m_dVerticalScale == 0.0) m_dVerticalScale = 1.0;
    // The comparison has to come before the assignment below, or the two would always be equal and
    // the change would never mark the document modified.
    if (pDoc->m_dVerticalScale != m_dVerticalScale) pDoc->SetModifiedFlag();
    pDoc->m_dVerticalScale = m_dVerticalScale;
  }
  UpdateData(false);
}

void C2DEditorTabView::OnCanvasProperties(bool bMeasurements) {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  kit::CanvasModel& model = pDoc->m_canvasModel;
  CCanvasSizeDlg dlg(this, bMeasurements ? CCanvasSizeDlg::Layout::MeasurementsAndSize
                                         : CCanvasSizeDlg::Layout::CanvasSize);
  const kit::CanvasGridSettings& g = model.Grid();
  dlg.m_bAngleSnap = g.bAngleSnap;
  dlg.m_bSnapToGrid = g.bSnap;
  dlg.m_bGridVisible = g.bVisible;
  dlg.m_dGridX = g.dSpacingX;
  dlg.m_dGridY = g.dSpacingY;
  dlg.m_crGridColor = g.crColor;
  // The dialog works in thousandths of the model's units, and its height counts from the origin
  // offset. With an OriginY of 100 and a Height of 900 it shows 1.0; on OK, 1.0 * 1000 - 100 gives
  // the 900 back. The two conversions must stay inverse to each other, or each OK would change the
  // canvas size.
  dlg.m_dWidth = model.Width() / 1000.0;
  dlg.m_dHeight = (static_cast<double>(model.OriginY()) + model.Height()) / 1000.0;
  dlg.UpdateData(false);
  if (m_runDialog(dlg) != QDialog::Accepted) return;
  Command([&] {
    // Starts from a copy of the current settings, so a grid setting the dialog does not offer
    // keeps its value. The copy also leaves the model unchanged until SetGrid gets the complete
    // set.
    kit::CanvasGridSettings grid = g;
    grid.bAngleSnap = dlg.m_bAngleSnap;
    grid.bSnap = dlg.m_bSnapToGrid;
    grid.bVisible = dlg.m_bGridVisible;
    grid.crColor = dlg.m_crGridColor;
    grid.dSpacingX = dlg.m_dGridX;
    grid.dSpacingY = dlg.m_dGridY;
    model.SetGrid(grid);
    model.SetSize(static_cast<int>(dlg.m_dWidth * 1000),
                  static_cast<int>(dlg.m_dHeight * 1000 - model.OriginY()));
    pDoc->SetModifiedFlag();
  });
  m_wndCanvas->viewport()->update();
}

// Callers must have checked that there is a document. They call ReadSelection on the sheet after
// this, so that the page is already there to take its values from the selection or the defaults;
// the substrate is only the preset.
CRefractiveIndexPP* C2DEditorTabView::AddMaterialPage(kitui::CCompPropSheet& sheet) {
  const CRefractiveIndexProp& sub = GetDocument()->m_propSubstrate;
  auto* page = new CRefractiveIndexPP(sub.m_nModelType, sub.m_nModelEntry, sub.m_bUpdateRefractiveIndex);
  page->m_pMaterials = &g_materials;
  page->m_pDoc = GetDocument();
  sheet.AddPage(page);
  return page;
}

// Compares the model's modified flag before and after the dialog, so closing it without an edit
// leaves the document's own flag alone. If the drawing was already modified beforehand, the flag
// is not set again. The dialog's result is ignored: what counts is whether the model changed.
// Needs a document.
void C2DEditorTabView::RunModelDialog(QDialog& dlg) {
  CNimbrelV50Doc* pDoc = GetDocument();
  const bool bWasModified = pDoc->m_canvasModel.IsModified();
  m_runDialog(dlg);
  if (pDoc->m_canvasModel.IsModified() && !bWasModified) pDoc->SetModifiedFlag();
  m_wndCanvas->viewport()->update();
}

void C2DEditorTabView::OnProperties(bool bMaterialPage) {
  CNimbrelV50Doc* pDoc = GetDocument();
  // An empty selection leaves nothing to edit, so no sheet is opened. The command is disabled then
  // as well, but this test also covers the canvas's own m_onOpenProperties callback, which does
  // not pass through the command map.
  if (!pDoc || pDoc->m_canvasModel.Selection().empty()) return;
  const bool bReadOnly = false;
  kitui::CCompPropSheet sheet(pDoc->m_canvasModel, pDoc->m_canvasModel.Selection(),
                              bReadOnly ? "Component Properties (Read-Only)" : "Component Properties",
                              bReadOnly, this);
  CRefractiveIndexPP* page = AddMaterialPage(sheet);
  sheet.ReadSelection();
  if (bMaterialPage) sheet.Tabs()->setCurrentWidget(page);
  RunModelDialog(sheet);
}

void C2DEditorTabView::OnDefaultProperties() {
  if (!GetDocument()) return;
  kitui::CCompPropSheet sheet(GetDocument()->m_canvasModel, this);
  AddMaterialPage(sheet);
  sheet.ReadSelection();
  RunModelDialog(sheet);
}

QString C2DEditorTabView::MaterialLabel(const kit::CanvasComponent& c) const {
  const auto* m = c.props.Get<kit::CanvasMaterialProperty>();
  const char* model = m ? ModelName(m->nModelType) : "";
  // A component without a material property gets the empty model name above and leaves here,
  // before m is dereferenced in the next statement.
  if (!*model) return QString::fromUtf8(kNoMaterialLabel);
  // The two-argument form of arg fills both places in one pass, so a material name that itself
  // contains "%1" or "%2" is shown as it is. Two chained calls would replace it.
  return QStringLiteral("%1: %2").arg(QString::fromUtf8(model),
                                      QString::fromStdString(g_materials.GetName(m->nModelEntry, m->nModelType)));
}

void C2DEditorTabView::OnComponents() {
  if (!GetDocument()) return;
  kitui::CComponentsDlg dlg(GetDocument()->m_canvasModel,
                            [this](const kit::CanvasComponent& c) { return MaterialLabel(c); }, this);
  RunModelDialog(dlg);
}

void C2DEditorTabView::OnColorMap() {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  CColorMapDialog dlg(this);
  dlg.m_pDoc = pDoc;
  // Runs through its own DoModal, so a runner set with SetDialogRunner does not apply to this
  // dialog. The repaint afterwards happens whatever the result.
  dlg.DoModal();
  m_wndApproximation->update();
}

void C2DEditorTabView::OnAllowMaterialGain() {
  CNimbrelV50Doc* pDoc = GetDocument();
  if (!pDoc) return;
  pDoc->m_bAllowGain = ~pDoc->m_bAllowGain;
  g_materials.m_bAllowGain = pDoc->m_bAllowGain;
}

void C2DEditorTabView::OnMaterialEditor() {
  // The materials are written out only when the editor reports true, and only if the view sits in
  // a frame.
  if (!RunMaterialsEditor(this, GetDocument())) return;
  if (CMainFrame* frame = GetParentFrame()) frame->WriteMaterials();
}

// Prints the drawing, also while the approximation is showing. The application's printer is used
// by reference, so choices made in the print dialog are still there for a later direct print; the
// local printer serves only when there is no application object.
void C2DEditorTabView::OnFilePrint(bool bDialog) {
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  QPrinter fallback;
  QPrinter& printer = app ? app->Printer() : fallback;
  if (!PrintersAvailable()) {
    kit::AfxMessageBox(kNoPrinterMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return;
  }
  if (bDialog) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    kit::AfxMessageBox("The document could not be printed.", kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return;
  }
  // The target is the printable area in device pixels at the printer's resolution: 8 inches at 300
  // dpi make 2400 pixels. The painter is declared after the fallback printer, so it is destroyed
  // first and ends the job while the printer still exists.
  m_wndCanvas->RenderCanvas(painter, printer.pageLayout().paintRectPixels(printer.resolution()));
}

void C2DEditorTabView::OnFilePrintPreview() {
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  QPrinter fallback;
  QPrinter& printer = app ? app->Printer() : fallback;
  kitui::RunPrintPreview(printer, this, [this](QPrinter* p) {
    // The painter lives only for this callback; its destructor completes the page before the
    // preview uses it.
    QPainter painter(p);
    m_wndCanvas->RenderCanvas(painter, p->pageLayout().paintRectPixels(p->resolution()));
  });
}

// Connects the command ids to this view: MapCommand gives the action, MapUpdate the enabled or
// checked state. Selection commands and the drawing tools go through Command, while clipboard,
// tool, zoom and viewport commands call the canvas directly.
void C2DEditorTabView::MapCanvasCommands() {
  kitui::CCanvasView* c = m_wndCanvas;
  auto has = [c](CCmdUI& ui) { ui.Enable(c->HasSelection()); };
  // Looks the model up at each use and yields null without a document, so the handlers hold no
  // model pointer of their own and have to test the result.
  auto model = [this]() -> kit::CanvasModel* {
    return GetDocument() ? &GetDocument()->m_canvasModel : nullptr;
  };
  MapCommand(ID_EDIT_CANVAS_PROPERTIES, [this] { OnCanvasProperties(); });
  MapCommand(ID_OD_GRID_PROPERTIES, [this] { OnCanvasProperties(); });
  MapCommand(ID_OD_PROPERTIES, [this] { OnProperties(); });
  MapUpdate(ID_OD_PROPERTIES, has);
  MapCommand(ID_OD_COMPONENTS, [this] { OnComponents(); });
  MapCommand(ID_OD_DEFAULT_PROPERTIES, [this] { OnDefaultProperties(); });
  MapCommand(ID_OD_MEASUREMENTS, [this] { OnCanvasProperties(true); });
  MapCommand(cmd::ID_COLOR_MAP, [this] { OnColorMap(); });
  for (int id : {cmd::ID_EDIT_MATERIALS, cmd::ID_MATERIAL_EDITOR})
    MapCommand(id, [this] { OnMaterialEditor(); });
  MapCommand(cmd::ID_ALLOW_GAIN, [this] { OnAllowMaterialGain(); });
  MapUpdate(cmd::ID_ALLOW_GAIN, [this](CCmdUI& ui) {
    ui.SetCheck(GetDocument() && GetDocument()->m_bAllowGain != 0);
  });
  MapCommand(cmd::ID_TOOLS_3D_GRID_VIEW, [this] {
    if (GetDocument()) ShowGratingView3D(this, *GetDocument());
  });
  MapCommand(cmd::ID_FILE_PRINT, [this] { OnFilePrint(true); });
  MapCommand(cmd::ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
  MapCommand(cmd::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });

  // Editing.
  MapCommand(ID_EDIT_UNDO, [model] { if (model()) model()->Undo(); });
  MapUpdate(ID_EDIT_UNDO, [model](CCmdUI& ui) { ui.Enable(model() && model()->CanUndo()); });
  MapCommand(ID_EDIT_REDO, [model] { if (model()) model()->Redo(); });
  MapUpdate(ID_EDIT_REDO, [model](CCmdUI& ui) { ui.Enable(model() && model()->CanRedo()); });
  MapCommand(ID_EDIT_SELECT_ALL, [c] { c->SelectAll(); });
  MapCommand(cmd::ID_EDIT_CUT, [c] { c->CutSelection(); });
  MapUpdate(cmd::ID_EDIT_CUT, has);
  MapCommand(cmd::ID_EDIT_COPY, [c] { c->CopySelection(); });
  MapUpdate(cmd::ID_EDIT_COPY, has);
  MapCommand(cmd::ID_EDIT_PASTE, [c] { c->Paste(); });
  MapUpdate(cmd::ID_EDIT_PASTE, [c](CCmdUI& ui) { ui.Enable(c->CanPaste()); });
  MapCommand(cmd::ID_EDIT_CLEAR, [c] { c->DeleteSelection(); });
  MapUpdate(cmd::ID_EDIT_CLEAR, has);

  // Tools.
  using Tool = kitui::CCanvasView::Tool;
  // The lambdas capture names from a structured binding by value, which needs C++20. Copies are
  // required, because the pairs are gone when the loop ends and the handlers run much later.
  for (auto [id, tool] : {std::pair{ID_OD_TOOL_SELECT, Tool::Select},
                          std::pair{ID_OD_TOOL_EDIT_POINTS, Tool::EditPoints},
                          std::pair{ID_OD_TOOL_RECTANGLE, Tool::Rectangle},
                          std::pair{ID_OD_TOOL_POLYGON, Tool::Polygon},
                          std::pair{ID_OD_TOOL_CLOSED_CURVE, Tool::ClosedCurve}}) {
    MapCommand(id, [c, tool] { c->SetTool(tool); });
    MapUpdate(id, [c, tool](CCmdUI& ui) { ui.SetRadio(c->CurrentTool() == tool); });
  }

  // Order, grouping, rotation, alignment, nudging.
  const std::pair<int, std::function<void()>> selectionCommands[] = {
      {ID_OD_BRING_TO_FRONT, [c] { c->BringToFront(); }},
      {ID_OD_SEND_TO_BACK, [c] { c->SendToBack(); }},
      {ID_OD_GROUP, [c] { c->GroupSelection(); }},
      {ID_OD_UNGROUP, [c] { c->UngroupSelection(); }},
      {ID_OD_ROTATE_90, [c] { c->RotateSelection90(); }},
      {ID_OD_FLIP_HORIZONTAL, [c] { c->FlipSelection(true); }},
      {ID_OD_FLIP_VERTICAL, [c] { c->FlipSelection(false); }},
      {ID_OD_ALIGN_LEFT, [c] { c->AlignSelection(kitui::CCanvasView::Align::Left); }},
      {ID_OD_ALIGN_RIGHT, [c] { c->AlignSelection(kitui::CCanvasView::Align::Right); }},
      {ID_OD_ALIGN_TOP, [c] { c->AlignSelection(kitui::CCanvasView::Align::Top); }},
      {ID_OD_ALIGN_BOTTOM, [c] { c->AlignSelection(kitui::CCanvasView::Align::Bottom); }},
      {ID_OD_NUDGE_LEFT, [c] { c->Nudge(-1, 0); }},
      {ID_OD_NUDGE_RIGHT, [c] { c->Nudge(1, 0); }},
      {ID_OD_NUDGE_UP, [c] { c->Nudge(0, 1); }},
      {ID_OD_NUDGE_DOWN, [c] { c->Nudge(0, -1); }},
  };
  // The table is local, so each handler keeps its own copy of the function. In the nudge entries a
  // positive second argument means up, as the y axis of the drawing points upward.
  for (const auto& [id, run] : selectionCommands) {
    MapCommand(id, [this, run] { Command(run); });
    MapUpdate(id, has);
  }

  // The viewport: page bounds, grid, snapping, zoom.
  MapCommand(ID_OD_PAGE_BOUNDS, [c] { c->SetShowPageBounds(!c->ShowsPageBounds()); });
  MapUpdate(ID_OD_PAGE_BOUNDS, [c](CCmdUI& ui) { ui.SetCheck(c->ShowsPageBounds()); });
  // Makes a handler for one grid flag, picked by a pointer to member. It changes a copy and hands
  // the whole set back through SetGrid, so the other settings stay as they are.
  auto toggle = [model](bool kit::CanvasGridSettings::*flag) {
    return [model, flag] {
      if (!model()) return;
      kit::CanvasGridSettings g = model()->Grid();
      g.*flag = !(g.*flag);
      model()->SetGrid(g);
    };
  };
  auto checked = [model](bool kit::CanvasGridSettings::*flag) {
    return [model, flag](CCmdUI& ui) { ui.SetCheck(model() && model()->Grid().*flag); };
  };
  for (auto [id, flag] : {std::pair{ID_OD_GRID, &kit::CanvasGridSettings::bVisible},
                          std::pair{ID_OD_SNAP_TO_GRID, &kit::CanvasGridSettings::bSnap},
                          std::pair{ID_OD_ANGLE_SNAP, &kit::CanvasGridSettings::bAngleSnap}}) {
    MapCommand(id, toggle(flag));
    MapUpdate(id, checked(flag));
  }
  for (auto [id, zoom] : {std::pair{ID_OD_ZOOM_50, 0.5}, std::pair{ID_OD_ZOOM_75, 0.75},
                          std::pair{ID_OD_ZOOM_100, 1.0}, std::pair{ID_OD_ZOOM_200, 2.0}}) {
    MapCommand(id, [c, zoom] { c->SetZoom(zoom); });
    // Comparing with == works for these factors because 0.5, 0.75, 1 and 2 are exact in binary
    // floating point. After a fit to, say, 0.83 none of the entries is marked.
    MapUpdate(id, [c, zoom](CCmdUI& ui) { ui.SetRadio(c->Zoom() == zoom); });
  }
  MapCommand(ID_OD_ZOOM_FIT, [c] { c->ZoomToFit(); });

  // The generators and imports (ProfileToolDialogs.h). What they drew is shown (the tab
  // leaves "Approximation", whose picture is of the drawing before), selected and
  // brought into view, and the canvas takes the keys (Ctrl+Z undoes the drawing): the
  // frame is made the active window again, which the closing dialog does not always
  // leave it (without a window manager nothing is active then).
  auto tool = [this](bool (C2DEditorTools::*run)()) {
    return [this, run] {
      Command([this, run] {
        C2DEditorTools tools(this, GetDocument(), &m_controller);
        tools.SetDialogRunner(m_runDialog);
        if (!(tools.*run)()) return;
        ShowCanvas();
        GetDocument()->UpdateAllViews();
        m_wndCanvas->ShowSelection();
        if (window()->isVisible() && !window()->isActiveWindow()) window()->activateWindow();
        m_wndCanvas->setFocus(Qt::OtherFocusReason);
      });
    };
  };
  MapCommand(cmd::ID_PROFILE_TOOL, tool(&C2DEditorTools::OnSpecialProfileTool));
  MapCommand(cmd::ID_VOLUME_HOLOGRAM, tool(&C2DEditorTools::OnVolumeHologramTool));
  MapCommand(cmd::ID_BRAGG_REFLECTOR, tool(&C2DEditorTools::OnBraggReflector));
  MapCommand(ID_FILE_IMPORT_TEXT, tool(&C2DEditorTools::OnImportText));
  MapCommand(ID_FILE_IMPORT_NM4, tool(&C2DEditorTools::OnImportNM4));
}

// The view is created without a parent, so the caller has to place it in a widget or delete it.
QWidget* CreateGraphicalEditorTabView(CNimbrelV50Doc& doc) {
  return new C2DEditorTabView(&doc);
}

namespace {

struct CommandInfo {
  int nID;
  const char* pszMenu;
  const char* pszPrompt;
};

// Menu text and status prompt by command id. The "&" marks the mnemonic letter, and the part after
// the tab names the shortcut key.
const CommandInfo kCommands[] = {
    {ID_EDIT_CANVAS_PROPERTIES, "C&anvas Properties...", "Set editor canvas properties"},
    {ID_OD_PROPERTIES, "Propertie&s...", "Show the properties of the selected symbol(s)"},
    {ID_OD_COMPONENTS, "C&omponents...", "List the components of the drawing"},
    {ID_OD_DEFAULT_PROPERTIES, "Default Properties...", "Set the properties of new components"},
    {ID_OD_MEASUREMENTS, "Measurements and Size...", "Set the canvas unit and size"},
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action"},
    {ID_EDIT_REDO, "&Redo\tCtrl+Y", "Redo the previously undone action"},
    {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A", "Select the entire document"},
    {cmd::ID_EDIT_CLEAR, "&Delete\tDel", "Erase the selection"},
    {ID_OD_TOOL_SELECT, "Select", "Select, move and resize components"},
    {ID_OD_TOOL_EDIT_POINTS, "Edit Points", "Move the points of the selected component"},
    {ID_OD_TOOL_RECTANGLE, "Rectangle", "Draw a rectangle"},
    {ID_OD_TOOL_POLYGON, "Polygon", "Draw a polygon (double-click ends it)"},
    {ID_OD_TOOL_CLOSED_CURVE, "Closed Curve", "Draw a closed curve (double-click ends it)"},
    {ID_OD_BRING_TO_FRONT, "Bring to &Front", "Bring the selected components to the front"},
    {ID_OD_SEND_TO_BACK, "Send to &Back", "Send the selected components to the back"},
    {ID_OD_GROUP, "&Group", "Group the selected components"},
    {ID_OD_UNGROUP, "&Ungroup", "Ungroup the selected components"},
    {ID_OD_ROTATE_90, "Rotate 90", "Rotate the selection by 90 degrees"},
    {ID_OD_FLIP_HORIZONTAL, "Flip Horizontal", "Flip the selection left to right"},
    {ID_OD_FLIP_VERTICAL, "Flip Vertical", "Flip the selection top to bottom"},
    {ID_OD_ALIGN_LEFT, "Align Left", "Align the left edges of the selection"},
    {ID_OD_ALIGN_RIGHT, "Align Right", "Align the right edges of the selection"},
    {ID_OD_ALIGN_TOP, "Align Top", "Align the top edges of the selection"},
    {ID_OD_ALIGN_BOTTOM, "Align Bottom", "Align the bottom edges of the selection"},
    {ID_OD_NUDGE_LEFT, "Nudge Left", "Move the selection one grid step left"},
    {ID_OD_NUDGE_RIGHT, "Nudge Right", "Move the selection one grid step right"},
    {ID_OD_NUDGE_UP, "Nudge Up", "Move the selection one grid step up"},
    {ID_OD_NUDGE_DOWN, "Nudge Down", "Move the selection one grid step down"},
    {ID_OD_PAGE_BOUNDS, "Page &Bounds", "Show the bounds of the canvas"},
    {ID_OD_GRID, "&Grid", "Show or hide the grid"},
    {ID_OD_SNAP_TO_GRID, "S&nap to Grid", "Snap points to the grid"},
    {ID_OD_ANGLE_SNAP, "&Angle Snap", "Snap angles"},
    {ID_OD_GRID_PROPERTIES, "Gri&d Properties...", "Set the grid properties"},
    {ID_OD_ZOOM_50, "&50%", "Zoom to 50%"},
    {ID_OD_ZOOM_75, "&75%", "Zoom to 75%"},
    {ID_OD_ZOOM_100, "&100%", "Zoom to 100%"},
    {ID_OD_ZOOM_200, "&200%", "Zoom to 200%"},
    {ID_OD_ZOOM_FIT, "Zoom to &Fit", "Show the whole canvas"},
};

// Skips actions the menu already has, since the standard menus are shared and may hold some of
// these commands before this runs. The test needs frame.Action to give the same object for the
// same id.
void AddItems(CMainFrame& frame, QMenu* menu, std::initializer_list<int> ids) {
  for (int id : ids) {
    QAction* a = frame.Action(id);
    if (!menu->actions().contains(a)) menu->addAction(a);
  }
}

void AddButtons(CMainFrame& frame, int nBarId, std::initializer_list<int> ids) {
  QToolBar* bar = frame.ToolBar(nBarId);
  // A frame without this toolbar is passed over, and its remaining bars are still filled.
  if (!bar) return;
  for (int id : ids) {
    QAction* a = frame.Action(id);
    if (!bar->actions().contains(a)) bar->addAction(a);
  }
}

}  // namespace

void RegisterGraphicalEditorTab() {
  for (const CommandInfo& c : kCommands) cmd::RegisterCommandText(c.nID, c.pszMenu, c.pszPrompt);
  cmd::RegisterCommandText(cmd::ID_PROFILE_TOOL, "Special Profile Tool...",
                           "Construct specific grating profiles");
  cmd::RegisterCommandText(cmd::ID_COLOR_MAP, "Color Map...", "Color Map Dialog");
  cmd::RegisterCommandText(ID_FILE_IMPORT_TEXT, "Import Text", "Import grating description file (TXT)");
  CTabRegistry::Register({CMainFrame::TAB_GRAPHICAL_EDITOR, "Graphical Editor",
                          [](CNimbrelV50Doc& doc) {
                            return CreateGraphicalEditorTabView(doc);
                          }});
  // The extension is added once per process. A second call of this function repeats the
  // registrations above, but another extension would run the menu and toolbar code twice for each
  // frame.
  static bool bExtended = false;
  if (bExtended) return;
  bExtended = true;
  CTabRegistry::AddFrameExtension([](CMainFrame& frame) {
    QMenu* edit = frame.Menu(QStringLiteral("Edit"));
    AddItems(frame, edit, {ID_EDIT_UNDO, ID_EDIT_REDO, cmd::ID_EDIT_CLEAR, ID_EDIT_SELECT_ALL,
                           ID_OD_COMPONENTS, ID_OD_PROPERTIES, ID_OD_DEFAULT_PROPERTIES,
                           ID_OD_MEASUREMENTS, ID_EDIT_CANVAS_PROPERTIES, cmd::ID_COLOR_MAP});
    QMenu* view = frame.Menu(QStringLiteral("View"));
    // The submenu is found by its object name, which is why the name is set right after creation.
    // If it already exists, it is left alone with its contents, including the "Zoom" submenu.
    QMenu* viewport = view->findChild<QMenu*>(QStringLiteral("Viewport"));
    if (!viewport) {
      viewport = view->addMenu(QStringLiteral("Viewport"));
      viewport->setObjectName(QStringLiteral("Viewport"));
      AddItems(frame, viewport, {ID_OD_PAGE_BOUNDS, ID_OD_GRID, ID_OD_SNAP_TO_GRID, ID_OD_ANGLE_SNAP,
                                 ID_OD_GRID_PROPERTIES});
      QMenu* zoom = viewport->addMenu(QStringLiteral("Zoom"));
      AddItems(frame, zoom, {ID_OD_ZOOM_50, ID_OD_ZOOM_75, ID_OD_ZOOM_100, ID_OD_ZOOM_200, ID_OD_ZOOM_FIT});
    }
    QMenu* component = frame.Menu(QStringLiteral("Component"));
    // Filled only while empty: the check in AddItems covers single actions, but submenus and the
    // separator would be added a second time.
    if (component->actions().isEmpty()) {
      QMenu* order = component->addMenu(QStringLiteral("Order"));
      AddItems(frame, order, {ID_OD_BRING_TO_FRONT, ID_OD_SEND_TO_BACK});
      QMenu* grouping = component->addMenu(QStringLiteral("Grouping"));
      AddItems(frame, grouping, {ID_OD_GROUP, ID_OD_UNGROUP});
      AddItems(frame, component, {ID_OD_ROTATE_90, ID_OD_FLIP_HORIZONTAL, ID_OD_FLIP_VERTICAL});
      component->addSeparator();
      AddItems(frame, component, {cmd::ID_PROFILE_TOOL});
    }
    for (int id : {ID_FILE_IMPORT_TEXT, ID_FILE_IMPORT_NM4}) frame.AddFileImport(id);
    AddButtons(frame, cmd::ID_BAR_DRAWING, {ID_OD_TOOL_SELECT, ID_OD_TOOL_EDIT_POINTS, ID_OD_TOOL_RECTANGLE,
                                            ID_OD_TOOL_POLYGON, ID_OD_TOOL_CLOSED_CURVE});
    AddButtons(frame, cmd::ID_BAR_ROTATE, {ID_OD_ROTATE_90, ID_OD_FLIP_HORIZONTAL, ID_OD_FLIP_VERTICAL});
    AddButtons(frame, cmd::ID_BAR_LAYOUT, {ID_OD_PROPERTIES, ID_EDIT_UNDO, ID_EDIT_REDO});
    AddButtons(frame, cmd::ID_BAR_ALIGN, {ID_OD_ALIGN_LEFT, ID_OD_ALIGN_RIGHT, ID_OD_ALIGN_TOP,
                                          ID_OD_ALIGN_BOTTOM});
    AddButtons(frame, cmd::ID_BAR_NUDGE, {ID_OD_NUDGE_LEFT, ID_OD_NUDGE_RIGHT, ID_OD_NUDGE_UP,
                                          ID_OD_NUDGE_DOWN});
    AddButtons(frame, cmd::ID_BAR_STRUCTURE, {ID_OD_BRING_TO_FRONT, ID_OD_SEND_TO_BACK, ID_OD_GROUP,
                                              ID_OD_UNGROUP});
    AddButtons(frame, cmd::ID_BAR_ZOOM, {ID_OD_ZOOM_50, ID_OD_ZOOM_100, ID_OD_ZOOM_200, ID_OD_ZOOM_FIT});
    AddButtons(frame, cmd::ID_BAR_CANVAS, {ID_OD_GRID, ID_OD_SNAP_TO_GRID, ID_OD_PAGE_BOUNDS,
                                           ID_EDIT_CANVAS_PROPERTIES});
  });
}
