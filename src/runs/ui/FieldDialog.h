// CFieldDialog: the base of the Run tab's modal dialogs of fields exchanged with their
// members (CCntlParams, CTraceProDialog). The fields are loaded from the members when
// the dialog is first shown; "OK" closes it only when SaveFields accepts every field,
// and a refused field keeps the dialog open with the focus on it.
#pragma once

#include <QDialog>
#include <string>

class CEditR;
class QBoxLayout;
class QPushButton;

class CFieldDialog : public QDialog {
  Q_OBJECT
 public:
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnCancel = nullptr;

  // The exchange from the fields into the members: false (after the message, with
  // the focus on the field) when a value is refused.
  virtual bool SaveFields() = 0;
  // Writes the members into the fields.
  virtual void LoadFields() = 0;
  void OnOK();

 protected:
  explicit CFieldDialog(QWidget* parent);
  // Appends the OK (default) and Cancel buttons, right-aligned, to layout.
  void AddButtons(QBoxLayout* layout);
  // Shows text in the application's message box and puts the focus on edit; false.
  static bool RefuseField(CEditR* edit, const std::string& text);
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bLoaded = false;
};
