/*
 * Edits the optimiser's settings and keeps the goals as text lines while the dialog is open.
 * FillGoalList turns the four arrays into lines, the add and clear handlers change only the lines,
 * and ReadGoalList parses them back, so the arrays lag behind until it is called. What GoalLine
 * prints must therefore stay readable for ReadGoalList. The field checks stand apart: each repairs
 * its own member and reports false.
 */
#include "runs/ga/GASettingsPresenter.h"

#include <cmath>
#include <cstring>

#include "kit/services/Services.h"
#include "kit/text/CText.h"

namespace runs::ga {

const std::vector<std::string>& CGASettingsPresenter::StrategyEntries() {
  static const std::vector<std::string> entries = {
      "\"Best1Exp\"", "\"Rand1Exp\"", "\"RandToBest1Exp\"", "\"Best2Exp\"", "\"Rand2Exp\"",
      "\"Best1Bin\"", "\"Rand1Bin\"", "\"RandToBest1Bin\"", "\"Best2Bin\"", "\"Rand2Bin\""};
  return entries;
}

namespace {

// The integer part of an order, kept inside int's range.
int OrderInt(double order) {
  // The negated test also catches NaN, which gives 0 like any order of size 2e9 or more; casting
  // such a value to int would be undefined. Otherwise the fraction is dropped, so -1.7 becomes -1.
  if (!(std::fabs(order) < 2e9)) return 0;
  return static_cast<int>(order);
}

}  // namespace

std::string CGASettingsPresenter::GoalLine(int type, double order, double value, double weight) {
  const char* fmt = " %iT  %2.8g  %2.8g";
  switch (type) {
    case 1: fmt = " %iR  %2.8g  %2.8g"; break;
    case 3: fmt = " %ir  %2.8g  %2.8g"; break;
    case 4: fmt = " %it  %2.8g  %2.8g"; break;
    default: break;
  }
  // Eight significant digits survive the trip through the list: 0.123456789 is read back as
  // 0.12345679.
  return kit::Format(fmt, OrderInt(order), value, weight);
}

void CGASettingsPresenter::FillGoalList() {
  m_arGoalLines.clear();
  const size_t n = m_arGoalValue.size();
  // Arrays of unequal length leave the list empty instead of pairing values from different goals.
  if (n == 0 || m_arGoalOrder.size() != n || m_arGoalWeight.size() != n ||
      m_arGoalType.size() != n)
    return;
  for (size_t i = 0; i < n; ++i)
    m_arGoalLines.push_back(
        GoalLine(m_arGoalType[i], m_arGoalOrder[i], m_arGoalValue[i], m_arGoalWeight[i]));
}

void CGASettingsPresenter::OnAddGoal(int kindSelection) {
  const int type = kindSelection == 0 ? 1 : kindSelection == 1 ? 2 : 4;
  m_arGoalLines.push_back(GoalLine(type, m_nGoalOrder, m_dGoalValue, m_dGoalWeight));
}

void CGASettingsPresenter::OnClearGoal(int selected) {
  // Covers a selection of -1 as well as an index past the end.
  if (selected < 0 || selected >= static_cast<int>(m_arGoalLines.size())) return;
  m_arGoalLines.erase(m_arGoalLines.begin() + selected);
}

void CGASettingsPresenter::OnClearAllGoals() { m_arGoalLines.clear(); }

void CGASettingsPresenter::ReadGoalList() {
  // All four arrays are emptied and then get one entry per line, so they always end with equal
  // lengths.
  m_arGoalOrder.clear();
  m_arGoalType.clear();
  m_arGoalValue.clear();
  m_arGoalWeight.clear();
  int type = 0;
  for (const std::string& line : m_arGoalLines) {
    const char* s = line.c_str();
    const int order = kit::AtoI(s);
    if (*s != '\0') {
      const char* rest = s + 1;
      static const char kKinds[] = {'R', 'T', 'r', 't'};
      for (int k = 0; k < 4; ++k)
        if (std::strchr(rest, kKinds[k]) != nullptr) type = k + 1;
    }
    double value = 0.0;
    double weight = 0.0;
    // In " 1R  0.5  0.25" the value is parsed from just after the R, giving 0.5. Without a kind
    // letter value and weight stay 0.
    if (const char* kind = std::strpbrk(s, "RTrt")) {
      value = kit::AtoF(kind + 1);
      // The padding before the value must be passed first; otherwise the blank found next would be
      // the one before the value, and the weight would read 0.5 instead of 0.25.
      const char* after = kind + 1;
      while (*after == ' ') ++after;
      if (const char* blank = std::strchr(after, ' ')) weight = kit::AtoF(blank);
    }
    m_arGoalOrder.push_back(order);
    m_arGoalType.push_back(type);
    m_arGoalValue.push_back(value);
    m_arGoalWeight.push_back(weight);
  }
}

namespace {

// Returns false so that a check can show its box and fail in one statement. The checks set the
// replacement first, so the same check passes when it is repeated.
bool Refuse(const char* text, const char* caption) {
  kit::MessageBox(text, caption, kit::MB_OK);
  return false;
}

}  // namespace

bool CGASettingsPresenter::CheckPopulation() {
  if (m_nPopulation > 0) return true;
  m_nPopulation = 25;
  return Refuse("Population must be > 0., setting = 25", "Population Error");
}

bool CGASettingsPresenter::CheckWeight() {
  if (m_dWeight >= 0 && m_dWeight <= 1) return true;  // NaN refused too
  m_dWeight = 0.8;
  return Refuse("0 < Gain < 1., setting = 0.8", "Gain Error");
}

bool CGASettingsPresenter::CheckCrossOver() {
  if (m_dCrossOver >= 0 && m_dCrossOver <= 1) return true;
  m_dCrossOver = 0.7;
  return Refuse("0 <= CrossOver <= 1., setting = 0.7", "CrossOver Error");
}

bool CGASettingsPresenter::CheckMaxIterations() {
  if (m_nMaxIterations > 0) return true;
  m_nMaxIterations = 25;
  return Refuse("MaxIterations <= 0, setting = 25", "MaxIterations Error");
}

bool CGASettingsPresenter::CheckNumRealParams() {
  if (m_nNumRealParams > 0) return true;
  m_nNumRealParams = 3;
  return Refuse("NumRealParams <= 0, setting = 3", "NumRealParams Error");
}

}  // namespace runs::ga
