// CMaterialsEditor: the "Materials Editor" dialog, which edits the materials database
// g_materials entry by entry and plots n and k of the selected entry over a
// wavelength range. Every edit goes straight into the database; "EXIT EDIT" closes
// the dialog with IDOK, after which OnMaterialEditor writes the materials file.
//
// The views run it through OnMaterialEditor from their "Materials" commands:
//   connect(action, &QAction::triggered, this, [this] { OnMaterialEditor(this); });
#pragma once

#include <QDialog>

#include "materials/presenters/MaterialsEditorPresenter.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class CEditR;
class C_Chart;

class CMaterialsEditor : public QDialog, public CMaterialsEditorPresenter {
  Q_OBJECT
 public:
  explicit CMaterialsEditor(QWidget* parent = nullptr);
  ~CMaterialsEditor() override;

  // kit::IDOK after "EXIT EDIT"; kit::IDCANCEL after Escape or the close box (the
  // edits stay in g_materials either way).
  int DoModal();

  // Handlers of the controls.
  void OnInitDialog();
  void OnSelchangeModel();
  void OnSelchangeEntry();
  void OnSelchangeListing();
  void OnKillfocusEntryLine();
  void OnKillfocusLambda1();
  void OnKillfocusLambda2();
  void OnInsertEntry();
  void OnReplaceEntry();
  void OnDeleteEntry();
  void OnInsertRow();
  void OnReplaceRow();
  void OnDeleteRow();
  void OnRegraph();

  // The controls.
  QComboBox* m_wndModel = nullptr;     // model list
  QListWidget* m_wndEntries = nullptr; // entry names of the model shown
  QListWidget* m_wndListing = nullptr; // listing of a table entry
  CEditR* m_wndLine = nullptr;         // the edit line
  QPushButton* m_btnInsertEntry = nullptr;
  QPushButton* m_btnReplaceEntry = nullptr;
  QPushButton* m_btnDeleteEntry = nullptr;
  QPushButton* m_btnInsertRow = nullptr;
  QPushButton* m_btnReplaceRow = nullptr;
  QPushButton* m_btnDeleteRow = nullptr;
  CEditR* m_wndLambda1 = nullptr;
  CEditR* m_wndLambda2 = nullptr;
  QPushButton* m_btnRegraph = nullptr;
  QPushButton* m_btnExit = nullptr;    // "EXIT EDIT"
  C_Chart* m_wndChart = nullptr;       // the index plot

 private:
  // The edit line and the plot range from their fields.
  void TakeDialogData();
  // Runs a step of the presenter with the fields taken first and the controls shown
  // after it.
  template <class F>
  void Run(F&& step);
  void UpdateControls();
  void DrawPlot();
  int m_nPlotDrawn = 0;
  // True while a command runs: a message box it shows takes the focus from the edit
  // line, which must not be checked again then.
  bool m_bInCommand = false;
};

// Runs the materials editor on g_materials; true when it was closed with "EXIT EDIT".
// Writes nothing: the caller writes the materials file. RunMaterialsEditor
// (MaterialPicker.h) runs it unless another editor is installed.
bool RunMaterialsEditorDialog(QWidget* parent);

// The "Materials" command of the views: runs the materials editor on g_materials
// and, when it is closed with "EXIT EDIT", writes the materials file (a failed write
// offers another directory). Returns the editor's result.
int OnMaterialEditor(QWidget* parent);
