// CParameterTabView: the "Parameters" tab. It edits the wavelength, the period (or the
// lines per millimetre), the angles of incidence and polarisation (with their Stokes
// parameters), the display units, the superstrate and substrate and the order sign,
// shows the order diagram, and carries the solver method, precision and gain commands.
//
// Every numeric field is checked when it loses the focus (Enter, Tab, a click
// elsewhere): first all fields are read as numbers (the lengths, lines per millimetre
// and the conversion factor within the ranges of shell/params/ParameterFields.h), then
// the field's own rule is tested; a rejected value is reported
// under its caption and replaced. The accepted value goes into the document at once
// and marks it modified when it changed it. Lengths are shown in display units (the
// document's unit factor per micrometre) and stored in micrometres.
#pragma once

#include <QWidget>
#include <string>

#include "shell/params/ParameterFields.h"
#include "shell/ui/TabView.h"
#include "kit/ui/ElidedLabel.h"

class CCalcEdit;
class CEditR;
class CParameterDiagram;
class CSpinButton;
class CRefractiveIndexProp;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CParameterTabView : public QWidget, public CTabView {
  Q_OBJECT
 public:
  CParameterTabView(CMainFrame* pFrame, CNimbrelV50Doc* pDoc, QWidget* parent = nullptr);
  ~CParameterTabView() override;

  void OnInitialUpdate() override;
  void OnActivateView(bool bActivate) override;
  void OnUpdate() override;

  // The fields, the Stokes parameters and the diagram from the document (OnUpdate,
  // which every showing of the tab runs, adds the materials texts).
  void ReloadParameters();
  void UpdateStokes();
  void UpdateDiagram();

  // Field checks.
  void OnKillFocusWavelength();
  void OnKillFocusPeriod();
  void OnKillFocusLinesPerMM();
  void OnKillFocusTheta();
  void OnKillFocusPhi();
  void OnKillFocusAlpha();
  void OnKillFocusBeta();
  void OnKillFocusUnitFactor();
  // Other controls.
  void OnSelChangeUnits(int nIndex);
  void OnSelectSuperstrate();
  void OnSelectSubstrate();
  void OnOrderConvention();
  void OnDeltaPosAngle1(int nDelta);
  void OnDeltaPosAngle2(int nDelta);
  // Tools menu.
  void OnMethod(int nMethod);
  void OnAllowGain();
  void OnPrecision(int nPrecision);
  // Edit menu: the clipboard command on the focused field, then that field's check.
  void OnClipboard(int nID);
  void OnMaterialEditor();

  // The "(n, k)" text of a material at the document's wavelength.
  std::string MaterialsText(const CRefractiveIndexProp& prop) const;

  // ---- controls (named after their use; the form's control ids in the comments) ----
  CEditR* m_editWavelength = nullptr;      // 1009
  QLabel* m_labelWavelengthUnits = nullptr;  // 1010
  CEditR* m_editPeriod = nullptr;          // 1011
  QLabel* m_labelPeriodUnits = nullptr;    // 1012
  CCalcEdit* m_editLinesPerMM = nullptr;   // 1013
  CEditR* m_editTheta = nullptr;           // 1015
  CEditR* m_editPhi = nullptr;             // 1016
  CEditR* m_editAlpha = nullptr;           // 1017
  CEditR* m_editBeta = nullptr;            // 1018
  CEditR* m_editS1 = nullptr;              // 1019
  CEditR* m_editS2 = nullptr;              // 1020
  CEditR* m_editS3 = nullptr;              // 1021
  QComboBox* m_comboUnits = nullptr;       // 1028
  CEditR* m_editUnitFactor = nullptr;      // 1112
  QPushButton* m_btnSuperstrate = nullptr;  // 1094
  QPushButton* m_btnSubstrate = nullptr;    // 1095
  kitui::CElidedLabel* m_labelSuperstrate = nullptr;  // 1096
  kitui::CElidedLabel* m_labelSubstrate = nullptr;    // 1097
  QCheckBox* m_checkOrderConvention = nullptr;  // 1000
  CSpinButton* m_spinAngle1 = nullptr;     // 1103
  CSpinButton* m_spinAngle2 = nullptr;     // 1104
  CParameterDiagram* m_wndDiagram = nullptr;  // 1014

  // ---- the values of the fields ----
  CNimbrelV50Doc* m_pDoc = nullptr;
  double m_dLinesPerMM = 1000.0;
  double m_dPeriod = 1.0;
  double m_dS1 = 0.0;
  double m_dS2 = 0.0;
  double m_dS3 = 0.0;
  double m_dWavelength = 1.0;
  double m_dAlpha = 0.0;
  double m_dBeta = 0.0;
  double m_dPhi = 0.0;
  double m_dTheta = 0.0;
  double m_dUnitFactor = 1.0;
  bool m_bFirstActivation = false;
  bool m_bActive = false;  // the tab on show (between its activation and deactivation)

 private:
  void BuildForm();
  // Reads every numeric field into its member; false (after the message, with the
  // focus on the field) when one is no number or out of its range.
  bool UpdateData();
  // Writes the members into the fields.
  void WriteFields();
  // The exchange and the check of one field.
  struct Checked {
    bool bExchanged = false;  // false: a field is no number (reported); nothing to do
    bool bAccepted = true;    // false: the value was reported and replaced
    bool bUnchanged = false;  // accepted, and the field still shows the tab's own text
    double dValue = 0.0;      // the value to store
  };
  void CheckField(Checked& result, params::Field field, CEditR* edit, double& member);
  // Writes a field's text and the value it stands for (what the exchange reads while
  // the field still shows that text); SetFixed8 with "%2.8f".
  void SetFieldText(CEditR* edit, const std::string& text, double value);
  void SetFixed8(CEditR* edit, double value);
  bool IsUnchanged(const CEditR* edit) const;
  void SetUnitLabels(const char* pszText);
  void WriteMaterialsTexts();
  void Store(double& target, double value);
  void Store(int& target, int value);
  void SelectMaterial(CRefractiveIndexProp& prop);
  void MapCommands();
  bool m_bDestroying = false;
};
