// CGASettingsDlg: the modal "Genetic Algorithm Settings/Differential Evolution" dialog of
// the "GA" tab's "Options" button. The logic is CGASettingsPresenter's; the caller
// fills the members, runs the dialog and takes them back after OK.
//
// Leaving one of the five checked fields (population, weight, cross-over, iterations,
// number of parameters) checks it: a refused value is reported and replaced. A text
// that is not a number is refused with "Please enter a number." and keeps the focus.
#pragma once

#include <array>

#include "runs/ga/GASettingsPresenter.h"
#include "runs/ui/FieldDialog.h"

class CEditR;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class CGASettingsDlg : public CFieldDialog, public runs::ga::CGASettingsPresenter {
  Q_OBJECT
 public:
  explicit CGASettingsDlg(QWidget* parent = nullptr);
  ~CGASettingsDlg() override;

  // OnInitDialog: the goal list, the strategy, the first goal kind, the fields, the
  // check boxes (once, when first shown).
  void OnInitDialog();
  // The fields, the goal list and the check boxes into the members; false (with the
  // message) when a field is not a number.
  bool SaveFields() override;
  void LoadFields() override;
  void OnAddGoal();
  void OnClearGoal();
  void OnClearAllGoals();

  CEditR* m_editPopulation = nullptr;
  CEditR* m_editWeight = nullptr;
  CEditR* m_editCrossOver = nullptr;
  CEditR* m_editMaxIterations = nullptr;
  CEditR* m_editNumRealParams = nullptr;
  CEditR* m_editGoalOrder = nullptr;
  CEditR* m_editGoalValue = nullptr;
  CEditR* m_editGoalWeight = nullptr;
  QComboBox* m_comboStrategy = nullptr;
  QComboBox* m_comboKind = nullptr;
  QListWidget* m_listGoals = nullptr;
  QPushButton* m_btnAdd = nullptr;
  QPushButton* m_btnClear = nullptr;
  QPushButton* m_btnClearAll = nullptr;
  // Wavelength, theta, phi, alpha, beta: check box, start, stop, samples.
  struct RangeRow {
    QCheckBox* check = nullptr;
    CEditR* start = nullptr;
    CEditR* stop = nullptr;
    CEditR* samples = nullptr;
  };
  std::array<RangeRow, 5> m_ranges;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::array<runs::ga::MeritRange*, 5> Ranges();
  void CheckField(CEditR* edit, bool (CGASettingsPresenter::*check)());
  void ShowGoalLines();
  bool m_bInitialised = false;
};
