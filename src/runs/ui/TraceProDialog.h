// CTraceProDialog: the "Trace Pro Property Data" set-up of the TracePro export: the
// angle, wavelength (micrometres) and order ranges of the passes, the temperature and
// the description written into the file.
//
//   CTraceProDialog dlg(parent);
//   dlg.m_dThetaStart = ...;                  // the Run tab's values
//   if (dlg.exec() == QDialog::Accepted) ...  // the members hold what was entered
//
// "OK" reads every field in turn: a text that is no number, or a value outside the
// field's range, is reported ("Enter a number between 0 and 90.") and the dialog stays
// open on that field; so does a set-up with a theta, phi or wavelength increment of 0
// (the Run tab's increment message under "RUN Error"). "Two sided calculation" is
// always checked and cannot be changed.
#pragma once

#include <string>

#include "runs/tracepro/TraceProExport.h"
#include "runs/ui/FieldDialog.h"

class CEditR;
class QCheckBox;

class CTraceProDialog : public CFieldDialog {
  Q_OBJECT
 public:
  explicit CTraceProDialog(QWidget* parent = nullptr);
  ~CTraceProDialog() override;

  double m_dThetaStart = 0, m_dThetaStop = 0, m_dThetaInc = 0;     // edits 1153..1155
  double m_dPhiStart = 0, m_dPhiStop = 0, m_dPhiInc = 0;           // edits 1156..1158
  double m_dLambdaStart = 0, m_dLambdaStop = 0, m_dLambdaInc = 0;  // edits 1162..1164
  double m_dTemperature = 300;                                     // edit 1159
  std::string m_strDescription = "Enter description";              // edit 1160
  int m_nOrders = 5;                                               // edit 1161

  // The fields in the order "OK" reads them: theta start, stop, increment, phi start,
  // stop, increment, wavelength start, stop, increment, temperature, orders,
  // description.
  enum Field {
    ThetaStart, ThetaStop, ThetaInc, PhiStart, PhiStop, PhiInc, LambdaStart, LambdaStop,
    LambdaInc, Temperature, Orders, Description, kFieldCount
  };
  CEditR* m_edit[kFieldCount] = {};
  QCheckBox* m_btnTwoSided = nullptr;  // check box 1000

  bool SaveFields() override;
  void LoadFields() override;
  // The members as the export takes them.
  tracepro::Setup GetSetup() const;
};
