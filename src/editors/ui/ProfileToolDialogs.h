// The graphical editor's tools and imports as the tab runs them: the dialogs "Volume
// Hologram", the Bragg reflector's dialog, "Custom Profile Construction" with its point
// grid and preview, and C2DEditorTools, the commands that run a dialog (or a file dialog),
// compute the drawing in the core and put it on the canvas through the tab's controller.
#pragma once

#include <QDialog>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "editors/profile/HologramTools.h"
#include "editors/profile/SpecialProfile.h"
#include "editors/ui/3DDialogs.h"
#include "editors/ui/SketchView.h"

// File > "Import Text" of the graphical editor.
inline constexpr int ID_FILE_IMPORT_TEXT = 32858;

class C2DTabOVController;
class CNimbrelV50Doc;
class QComboBox;
class QLabel;

// The 100 x 2 coefficient grid ("Ak", "Bk") of both hologram dialogs: all 0 but one 1.
class CVolHolCustGrid : public QTableWidget {
  Q_OBJECT
 public:
  // nOneRow: the 1-based row whose column 1 holds the 1.
  CVolHolCustGrid(QWidget* parent, int nOneRow);
  // Every row as |value| (text that is no number gives 0).
  HologramCoefficients Coefficients() const;
  // Writes a cell's text (1-based row and column).
  void SetCellText(int nRow, int nCol, const QString& text);
};

// What both hologram dialogs hold: the thickness, the base and modulation indices, the
// coefficient grid and the picture of the structure, which follows the fields as they
// are typed.
class CHologramDlgBase : public C3DFieldDialog {
  Q_OBJECT
 public:
  CHologramDlgBase(QWidget* parent, double dThickness);
  double m_dThickness;
  double m_dBaseN = 1.5, m_dBaseK = 0.0;
  double m_dModN = 0.2, m_dModK = 0.0;
  CVolHolCustGrid* m_gridCoef = nullptr;
  CSketchView* m_wndPicture = nullptr;

  // Draws the picture from the fields' texts.
  void ShowPicture();

 protected:
  // The five fields in rows 0..4 of grid.
  void AddIndexFields(QGridLayout* grid);
  // The picture under nRows rows of fields, the grid beside them, then OK and Cancel.
  void AddCoefficients(QGridLayout* grid, int nRows, int nOneRow);
  virtual DialogSketch Picture() const = 0;
  template <class Params>
  void FillIndexParams(Params& p) const {
    p.dThickness = m_dThickness;
    p.dBaseN = m_dBaseN;
    p.dBaseK = m_dBaseK;
    p.dModN = m_dModN;
    p.dModK = m_dModK;
    p.coef = m_gridCoef->Coefficients();
  }
};

class CVolumeHologramDlg : public CHologramDlgBase {
  Q_OBJECT
 public:
  explicit CVolumeHologramDlg(QWidget* parent);
  double m_dSlant = 0.0;
  int m_nSteps = 10;
  int m_nLayers = 1;

  VolumeHologramParams Params() const;

 protected:
  DialogSketch Picture() const override;
};

class CSurfaceHolDlg : public CHologramDlgBase {
  Q_OBJECT
 public:
  explicit CSurfaceHolDlg(QWidget* parent);
  int m_nLayers = 20;

  BraggReflectorParams Params() const;

 protected:
  DialogSketch Picture() const override;
};

// The point grid: the cells of a CProfilePointGrid, checked when an edit ends.
class CCustCntrlGridWnd : public QTableWidget {
  Q_OBJECT
 public:
  explicit CCustCntrlGridWnd(QWidget* parent);
  CProfilePointGrid& Grid() { return m_grid; }
  const CProfilePointGrid& Grid() const { return m_grid; }
  // Rewrites the cells for a type, as the core grid holds them.
  void BuildProfilePoints(int nType);
  // A cell edited (1-based): the check of the core grid, its message, the cells shown.
  void OnValidateCell(int nRow, int nCol);
  // Types text into a cell (1-based) as the user would, ending the edit.
  void TypeCell(int nRow, int nCol, const QString& text);
  std::function<void()> onChanged;  // the preview's redraw

 private:
  void ShowCells();
  // Columns as wide as their cells, and the grid as wide as its columns.
  void FitColumns();
  CProfilePointGrid m_grid;
  bool m_bShowing = false;
};

class CCustomComponent;

// The preview of the profile's points.
class CCustom2DDlgWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CCustom2DDlgWnd(CCustomComponent* parent);
  // The polygon (or Bezier chain) in widget coordinates, as painted.
  std::vector<CanvasPoint> PreviewPoints() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CCustomComponent* m_pParent;
};

class CCustomComponent : public QDialog {
  Q_OBJECT
 public:
  explicit CCustomComponent(QWidget* parent);
  ~CCustomComponent() override;
  int m_nProfileType = 0;
  QComboBox* m_comboType = nullptr;
  CCustCntrlGridWnd* m_pGrid = nullptr;
  CCustom2DDlgWnd* m_wndPreview = nullptr;
  QLabel* m_wndHelp = nullptr;
  CSketchView* m_wndPicture = nullptr;  // the chosen type's picture

  void OnSelChangeProfileType();
  void BuildProfilePoints();

 private:
  // The preview and the picture after a change of the grid.
  void ShowProfile();
};

// The commands. Each returns true when it changed the drawing or the document.
class C2DEditorTools {
 public:
  using DialogRunner = std::function<int(QDialog&)>;

  C2DEditorTools(QWidget* pParent, CNimbrelV50Doc* pDoc, C2DTabOVController* pController);
  // Tests run the dialogs themselves (fill the fields, press OK).
  void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

  bool OnSpecialProfileTool();
  bool OnVolumeHologramTool();
  bool OnBraggReflector();
  bool OnImportText();
  bool OnImportNM4();

 private:
  bool DrawRectangles(const std::vector<IndexRectangle>& rects, double dThickness,
                      const char* pszIndexFields);
  QWidget* m_pParent;
  CNimbrelV50Doc* m_pDoc;
  C2DTabOVController* m_pController;
  DialogRunner m_runDialog;
};
