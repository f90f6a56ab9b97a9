// The logic of the "Genetic Algorithm Settings/Differential Evolution" dialog: the
// optimiser settings, the goal list and the ranges of the integrated merit function.
// The caller fills the members, the dialog edits them, and after OK the caller takes
// them back (the dialog touches neither the document nor the grid).
//
// Goals are shown as list lines " %iR  %2.8g  %2.8g" (kinds 1 R, 2 T, 3 r, 4 t: order,
// value, weight); OnOK reads the lines back into the four parallel arrays.
#pragma once

#include <string>
#include <vector>

namespace runs::ga {

// One range of the integrated merit function (lengths in display units for the
// wavelength while in the dialog, angles in degrees).
struct MeritRange {
  double dStart = 0.0;
  double dStop = 0.0;
  int nSamples = 1;
  int bFlag = 0;
};

class CGASettingsPresenter {
 public:
  // The strategy combo's entries, each name in double quotes, in code order.
  static const std::vector<std::string>& StrategyEntries();
  // The list line of one goal; a kind outside 1..4 is shown as "T".
  static std::string GoalLine(int type, double order, double value, double weight);

  // Fills the goal list from the arrays when all four have the same size above 0.
  void FillGoalList();
  // Appends a goal line from the entry members; kindSelection 0 "R", 1 "T", anything
  // else (no selection) "t".
  void OnAddGoal(int kindSelection);
  // Removes line `selected` (nothing when it is not a line).
  void OnClearGoal(int selected);
  void OnClearAllGoals();
  // Rebuilds the four goal arrays from the list lines.
  void ReadGoalList();

  // The five field checks: when the member breaks its condition, the message box
  // (OK) under its caption, the member set to the replacement, and false.
  bool CheckPopulation();
  bool CheckWeight();
  bool CheckCrossOver();
  bool CheckMaxIterations();
  bool CheckNumRealParams();

  int m_nPopulation = 20;
  double m_dWeight = 0.7;
  double m_dCrossOver = 0.3;
  int m_nMaxIterations = 25;
  int m_nNumRealParams = 3;
  int m_nGoalOrder = 0;
  double m_dGoalValue = 0.0;
  double m_dGoalWeight = 1.0;
  int m_nStrategy = 4;
  std::vector<double> m_arGoalOrder;
  std::vector<int> m_arGoalType;
  std::vector<double> m_arGoalValue;
  std::vector<double> m_arGoalWeight;
  // Wavelength, theta, phi, alpha, beta.
  MeritRange m_rangeLambda{1.0, 1.5, 10, 0};
  MeritRange m_rangeTheta{0.0, 20.0, 10, 0};
  MeritRange m_rangePhi{0.0, 180.0, 10, 0};
  MeritRange m_rangeAlpha{0.0, 90.0, 5, 0};
  MeritRange m_rangeBeta{0.0, 45.0, 5, 0};

  // The goal list's lines, top to bottom.
  std::vector<std::string> m_arGoalLines;
};

}  // namespace runs::ga
