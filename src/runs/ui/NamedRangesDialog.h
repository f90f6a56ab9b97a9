// The "Named Ranges" dialog of the grid tabs' formula engine.
//
// The list shows one "name=range" text per named range, sorted, under an edit field;
// clicking an entry copies it into the field. OK defines the name typed as
// "name=range" (replacing an earlier definition), "Remove" removes the name of the
// text ("name" or "name=range"); Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;

namespace kit {
class GridModel;
}

class CNamedRangesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CNamedRangesDialog(QWidget* parent = nullptr);

  QStringList m_arRanges;    // filled by the caller before the dialog runs
  int m_bRemove = 0;         // 1 when closed with "Remove"
  QString m_strSelection;    // the edit field's text when closed; empty after Cancel

  QLineEdit* Edit() const { return m_edit; }
  QListWidget* List() const { return m_list; }

  void OnOK();
  void OnRemove();
  void OnCancel();

 protected:
  void showEvent(QShowEvent* event) override;  // OnInitDialog: fills the list
  void reject() override { OnCancel(); }

 private:
  QListWidget* m_list = nullptr;
  QLineEdit* m_edit = nullptr;
  bool m_filled = false;
};

// The "Named Ranges" command on a grid: fills the dialog from the grid's formula
// engine, runs it (run, or exec when none) and applies the choice. Nothing happens
// for a grid without a formula engine.
void ShowNamedRanges(kit::GridModel& grid, QWidget* parent,
                     const std::function<int(QDialog&)>& run = {});
