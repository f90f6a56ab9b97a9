// "Enter number of index transitions": the dialog behind the NM4 tab's "N_x" button.
// After OK the tab makes one layer of m_nTransitions + 1 equal blocks alternating
// between the substrate's and the superstrate's materials, of thickness m_dThickness.
#pragma once

#include <QDialog>

class CEditR;

class CNIndexTransitions : public QDialog {
  Q_OBJECT
 public:
  explicit CNIndexTransitions(QWidget* parent = nullptr);
  ~CNIndexTransitions() override;

  int m_nTransitions = 2;     // "Transitions:", 0 to 100
  double m_dThickness = 1.0;  // "Thickness:", micrometres, 0 to 1e10

  // Shows the members in the fields; the caller runs it after setting them (running
  // the dialog does it too, once).
  void OnInitDialog();
  // Takes the fields (bSaveAndValidate) or shows the members; false when a field was
  // refused.
  bool UpdateData(bool bSaveAndValidate = true);
  // The kill-focus handler of both fields.
  void OnKillFocusUpdateData() { UpdateData(true); }

  CEditR* TransitionsField() const { return m_editTransitions; }
  CEditR* ThicknessField() const { return m_editThickness; }

 public slots:
  void accept() override;  // OK: takes the fields and closes only when they are good

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CEditR* m_editTransitions;
  CEditR* m_editThickness;
  bool m_bInitDone = false;
};
