// The "Graphical Editor" tab: the canvas on which the user draws one grating period as
// material shapes, and "Approximation", which turns the drawing into the document's
// layer stack and paints it.
//
// The canvas is the document's drawing (m_canvasModel) in a kit canvas view; the
// diagram commands (tools, selection, order, grouping, zoom, grid, undo) come from the
// frame's menus and its eight kit toolbars and reach the canvas through this view.
// "Propertie&s..." (or a double-click on a shape, which opens it on the "Material"
// page) opens the component property sheet with the "Material" page; Edit >
// "C&omponents..." lists the shapes, "Default Properties..." edits what new shapes
// start from (stored with the drawing) and "Measurements and Size..." the canvas unit,
// size and grid spacing. Tools > "3D Grid View" opens the 3-D view of the layer stack. The
// vertical scale factor (the view's copy of the document's) scales the approximation's
// thicknesses. Every change the tab makes marks the document modified.
//
// RegisterGraphicalEditorTab puts the tab in every new frame.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

#include "editors/canvas/CanvasController.h"
#include "shell/ui/TabView.h"

class CEditR;
class QRadioButton;
class QStackedWidget;
class CCanvasSizeDlg;
namespace kitui {
class CCanvasView;
class CCompPropSheet;
}  // namespace kitui

// The approximation display: the document's layer stack, layer 0 at the bottom.
class CRefractiveIndexPP;

class C2DTabCustomStatic : public QWidget {
  Q_OBJECT
 public:
  explicit C2DTabCustomStatic(QWidget* parent = nullptr);
  CNimbrelV50Doc* m_pDoc = nullptr;  // not owned; set by the approximation

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Command ids of the graphical editor and its canvas.
namespace cmd2d {
inline constexpr int ID_EDIT_CANVAS_PROPERTIES = 32779;
inline constexpr int ID_OD_PROPERTIES = 44546;
inline constexpr int ID_OD_COMPONENTS = 44547;
inline constexpr int ID_OD_DEFAULT_PROPERTIES = 44548;
inline constexpr int ID_OD_MEASUREMENTS = 44549;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
inline constexpr int ID_OD_TOOL_SELECT = 44500;
inline constexpr int ID_OD_TOOL_EDIT_POINTS = 44501;
inline constexpr int ID_OD_TOOL_RECTANGLE = 44502;
inline constexpr int ID_OD_TOOL_POLYGON = 44503;
inline constexpr int ID_OD_TOOL_CLOSED_CURVE = 44504;
inline constexpr int ID_OD_BRING_TO_FRONT = 44510;
inline constexpr int ID_OD_SEND_TO_BACK = 44511;
inline constexpr int ID_OD_GROUP = 44512;
inline constexpr int ID_OD_UNGROUP = 44513;
inline constexpr int ID_OD_ROTATE_90 = 44514;
inline constexpr int ID_OD_FLIP_HORIZONTAL = 44515;
inline constexpr int ID_OD_FLIP_VERTICAL = 44516;
inline constexpr int ID_OD_ALIGN_LEFT = 44517;
inline constexpr int ID_OD_ALIGN_RIGHT = 44518;
inline constexpr int ID_OD_ALIGN_TOP = 44519;
inline constexpr int ID_OD_ALIGN_BOTTOM = 44520;
inline constexpr int ID_OD_NUDGE_LEFT = 44521;
inline constexpr int ID_OD_NUDGE_RIGHT = 44522;
inline constexpr int ID_OD_NUDGE_UP = 44523;
inline constexpr int ID_OD_NUDGE_DOWN = 44524;
inline constexpr int ID_OD_PAGE_BOUNDS = 44525;
inline constexpr int ID_OD_GRID = 44526;
inline constexpr int ID_OD_SNAP_TO_GRID = 44527;
inline constexpr int ID_OD_ANGLE_SNAP = 44528;
inline constexpr int ID_OD_GRID_PROPERTIES = 44529;
inline constexpr int ID_OD_ZOOM_50 = 44530;
inline constexpr int ID_OD_ZOOM_75 = 44531;
inline constexpr int ID_OD_ZOOM_100 = 44532;
inline constexpr int ID_OD_ZOOM_200 = 44533;
inline constexpr int ID_OD_ZOOM_FIT = 44534;
}  // namespace cmd2d

class C2DEditorTabView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  // Runs a modal dialog of the tab and returns QDialog::Accepted or Rejected.
  using DialogRunner = std::function<int(QDialog&)>;

  explicit C2DEditorTabView(CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~C2DEditorTabView() override;

  void OnInitialUpdate() override;
  void OnActivateView(bool bActivate) override;
  void OnUpdate() override;

  // How the tab runs its dialogs (Canvas Size, the property sheet); exec unless set.
  void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

  // How long an approximation runs before its progress dialog shows (tests: 0).
  void SetProgressDelay(int nMilliseconds) { m_nProgressDelayMs = nMilliseconds; }

  int m_nViewMode = 0;            // 0 canvas, 1 approximation
  double m_dVerticalScale = 1.0;  // the view's copy of the document's factor

  // Fields to members (false when the scale field is no number) or back.
  bool UpdateData(bool bSaveAndValidate = true);
  void SwitchViewMode();
  void BuildApproximation();
  void OnKillFocusVerticalScale();
  // The Canvas Size dialog, or the same settings as "Measurements and Size".
  void OnCanvasProperties(bool bMeasurements = false);
  // The component property sheet on the selection; bMaterialPage shows the "Material"
  // page first.
  void OnProperties(bool bMaterialPage = false);
  void OnComponents();
  void OnDefaultProperties();
  // What the Components list shows of a shape's material: "model: entry".
  QString MaterialLabel(const kit::CanvasComponent& c) const;
  void OnColorMap();
  void OnAllowMaterialGain();
  void OnMaterialEditor();
  void OnFilePrint(bool bDialog);
  void OnFilePrintPreview();

  C2DTabOVController& Controller() { return m_controller; }
  kitui::CCanvasView* Canvas() const { return m_wndCanvas; }
  C2DTabCustomStatic* ApproximationDisplay() const { return m_wndApproximation; }
  QRadioButton* CanvasButton() const { return m_radioCanvas; }
  QRadioButton* ApproximationButton() const { return m_radioApproximation; }
  CEditR* VerticalScaleField() const { return m_editVerticalScale; }

 private:
  void MapCanvasCommands();
  // "2D Editor": the view mode 0, its radio button checked and the canvas shown.
  void ShowCanvas();
  // The "Material" page, preset with the substrate until it reads the selection or the
  // defaults, added to the sheet.
  CRefractiveIndexPP* AddMaterialPage(kitui::CCompPropSheet& sheet);
  // Runs a dialog that edits the drawing; the document counts as modified when it did.
  void RunModelDialog(QDialog& dlg);
  void Command(const std::function<void()>& command);

  C2DTabOVController m_controller;
  DialogRunner m_runDialog;
  kitui::CCanvasView* m_wndCanvas = nullptr;          // 1034
  C2DTabCustomStatic* m_wndApproximation = nullptr;  // 1035
  QStackedWidget* m_stack = nullptr;
  QRadioButton* m_radioCanvas = nullptr;              // 1036 "2D Editor"
  QRadioButton* m_radioApproximation = nullptr;       // 1037 "Approximation"
  CEditR* m_editVerticalScale = nullptr;              // 1172
  int m_nModelObserver = 0;
  int m_nProgressDelayMs = 400;
};

// The tab view for the shell.
QWidget* CreateGraphicalEditorTabView(CNimbrelV50Doc& doc);
// Registers the "Graphical Editor" tab, its menus and toolbar buttons for every frame
// created afterwards.
void RegisterGraphicalEditorTab();
