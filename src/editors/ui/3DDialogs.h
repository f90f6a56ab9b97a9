// The dialogs of the "3D Editor" tab's generators: "3D NxM Grating Layer" (a checkerboard
// of two materials), the volume-hologram stack and "3D Sinusoidal interface". Each
// exchanges its fields with its members (a refused field shows the framework's prompt
// and keeps its member); OnOK takes every field and closes the dialog with Accepted
// when all were taken. The material buttons run the picker given to the dialog.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "editors/crossed/CrossedGenerators.h"
#include "materials/ui/MaterialPicker.h"
#include "kit/ui/ElidedLabel.h"

class CEditR;
class CNimbrelV50Doc;
class QLabel;
class QPushButton;
class QGridLayout;

// A dialog whose edits are bound to int or double members.
class C3DFieldDialog : public QDialog {
  Q_OBJECT
 public:
  explicit C3DFieldDialog(QWidget* parent);
  // The fields' focus-out reaches the dialog no more: an open dialog that goes takes its
  // focused field down with it.
  ~C3DFieldDialog() override;

  // With bSaveAndValidate the fields are taken into the members (stops at the first
  // refused field, false); otherwise the members are shown.
  bool UpdateData(bool bSaveAndValidate = true);
  // OK: takes the fields and closes with Accepted when they were all taken.
  bool OnOK();
  // Every edit's focus-out: takes the fields.
  void OnKillFocusUpdateData() { UpdateData(true); }

 protected:
  CEditR* AddInt(QGridLayout* grid, int row, const char* label, int* pValue, int nMin, int nMax,
                 const char* name);
  CEditR* AddDouble(QGridLayout* grid, int row, const char* label, double* pValue, double dMin,
                    double dMax, const char* name);
  void AddButtons(QGridLayout* grid, int row);

 private:
  struct Binding {
    CEditR* pEdit;
    int* pInt;
    double* pDouble;
    double dMin;
    double dMax;
  };
  std::vector<Binding> m_bindings;
};

// Two materials, each with a "Select" button and a label (N x M and Sine dialogs).
class C3DTwoMaterialDialog : public C3DFieldDialog {
  Q_OBJECT
 public:
  C3DTwoMaterialDialog(QWidget* parent, CNimbrelV50Doc* pDoc, MaterialPicker picker);

  CNimbrelV50Doc* m_pDoc;
  int m_nModelType1 = 0, m_nModelEntry1 = 0;
  int m_nModelType2 = 0, m_nModelEntry2 = 0;
  std::string m_strMaterial1, m_strMaterial2;

  // Fills both labels.
  void OnInitDialog();
  void OnSelectMaterial1() { OnSelectMaterial(1); }
  void OnSelectMaterial2() { OnSelectMaterial(2); }
  // The label of a model entry at the document's wavelength.
  std::string FormatMaterialLabel(int nEntry, int nModelType) const;

  ModelEntry Material1() const { return {m_nModelType1, m_nModelEntry1}; }
  ModelEntry Material2() const { return {m_nModelType2, m_nModelEntry2}; }
  QPushButton* SelectButton(int n) const { return n == 1 ? m_btnSelect1 : m_btnSelect2; }
  kitui::CElidedLabel* MaterialLabel(int n) const { return n == 1 ? m_staticMaterial1 : m_staticMaterial2; }

 protected:
  void AddMaterials(QGridLayout* grid, int row, const char* label1, const char* label2);

 private:
  void OnSelectMaterial(int n);
  void ShowLabels();
  MaterialPicker m_picker;
  QPushButton* m_btnSelect1 = nullptr;
  QPushButton* m_btnSelect2 = nullptr;
  kitui::CElidedLabel* m_staticMaterial1 = nullptr;
  kitui::CElidedLabel* m_staticMaterial2 = nullptr;
};

class C3DNxMDialog : public C3DTwoMaterialDialog {
  Q_OBJECT
 public:
  C3DNxMDialog(QWidget* parent, CNimbrelV50Doc* pDoc, MaterialPicker picker);
  int m_nYTransitions = 0;
  int m_nXTransitions = 0;
};

class C3DSineDialog : public C3DTwoMaterialDialog {
  Q_OBJECT
 public:
  C3DSineDialog(QWidget* parent, CNimbrelV50Doc* pDoc, MaterialPicker picker);
  int m_nLayers = 1;
  double m_dThickness = 1.0;
};

class C3DHoloDialog : public C3DFieldDialog {
  Q_OBJECT
 public:
  explicit C3DHoloDialog(QWidget* parent);
  double m_dThickness = 1.0;
  double m_dBaseN = 1.5, m_dBaseK = 0.0;
  double m_dModN = 0.2, m_dModK = 0.0;
  double m_dSlantX = 20.0, m_dSlantY = 0.0;
  int m_nSteps = 20;
  int m_nLayers = 10;
  std::array<double, 9> m_dHarmonic{};  // a2..a10

  void OnInitDialog() { UpdateData(false); }
  HolographicParams Params() const;
};
