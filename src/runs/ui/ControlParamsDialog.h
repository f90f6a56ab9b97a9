// CCntlParams: the "Control Parameters" dialog of the integration methods (maximum
// layer thickness in units of 2 pi z / lambda, relative error of a step).
//
//   CCntlParams dlg(parent);
//   dlg.m_dMaxThickness = doc->m_dMaxThickness;
//   dlg.m_dRelError = doc->m_dRelError;
//   if (dlg.exec() == QDialog::Accepted) { ...copy both back... }
//
// "OK" checks both fields (the maximum thickness above 0 and at most 10, the relative
// error in 9.9999e-16 .. 0.10001); a refused value is reported and the dialog stays open
// on its field. Leaving a field checks nothing.
#pragma once

#include "runs/ui/FieldDialog.h"

class CCntlParams : public CFieldDialog {
  Q_OBJECT
 public:
  explicit CCntlParams(QWidget* parent = nullptr);
  ~CCntlParams() override;

  double m_dMaxThickness = 0.0;  // edit 1168
  double m_dRelError = 0.0;      // edit 1169

  CEditR* m_editMaxThickness = nullptr;
  CEditR* m_editRelError = nullptr;

  bool SaveFields() override;
  void LoadFields() override;
};
