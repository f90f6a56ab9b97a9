// The logic of the optimiser's settings dialog: goal lines, reading them back, the
// field checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/services/RecordingServices.h"
#include "runs/ga/GASettingsPresenter.h"

using runs::ga::CGASettingsPresenter;

// FillGoalList turns the four parallel goal arrays into list lines, and ReadGoalList parses those
// lines back into the arrays. The type is written as a letter: 1 is R, 2 is T, 3 is r and 4 is t.
// Entries match by position, so the four pushes below have to stay together.
TEST(GASettings, GoalLinesReadBackUnchanged) {
  struct Row {
    int type;
    double order, value, weight;
    const char* line;
  };
  const Row rows[] = {
      {2, 2, 0.5, 1, " 2T  0.5   1"},
      {1, -1, 0.25, 2, " -1R  0.25   2"},
      {3, 0, 0.125, 0.5, " 0r  0.125  0.5"},
      {4, 3, 1e-05, 10, " 3t  1e-05  10"},
      {1, 1, 0.123456789, 1.5, " 1R  0.12345679  1.5"},
  };
  CGASettingsPresenter p;
  for (const Row& row : rows) {
    EXPECT_EQ(CGASettingsPresenter::GoalLine(row.type, row.order, row.value, row.weight),
              row.line);
    p.m_arGoalOrder.push_back(row.order);
    p.m_arGoalType.push_back(row.type);
    p.m_arGoalValue.push_back(row.value);
    p.m_arGoalWeight.push_back(row.weight);
  }
  p.FillGoalList();
  ASSERT_EQ(p.m_arGoalLines.size(), std::size(rows));
  p.ReadGoalList();
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(p.m_arGoalOrder[i], rows[i].order) << i;
    EXPECT_EQ(p.m_arGoalType[i], rows[i].type) << i;
    // A line holds the value to eight significant digits, so 0.123456789 comes back as 0.12345679.
    // The arrays still held the originals before the read, so this row is the one that proves they
    // were refilled from the lines.
    EXPECT_DOUBLE_EQ(p.m_arGoalValue[i], i == 4 ? 0.12345679 : rows[i].value) << i;
    EXPECT_EQ(p.m_arGoalWeight[i], rows[i].weight) << i;
  }
}

// OnAddGoal takes the zero-based position of the selected kind, while the stored type counts from
// 1: position 0 is R and reads back as type 1. With no selection (-1) the goal becomes t, type 4.
TEST(GASettings, AddClearAndClearAll) {
  CGASettingsPresenter p;
  p.m_nGoalOrder = 2;
  p.m_dGoalValue = 0.5;
  p.m_dGoalWeight = 1;
  p.OnAddGoal(1);  // "T"
  p.m_nGoalOrder = -1;
  p.m_dGoalValue = 0.25;
  p.m_dGoalWeight = 2;
  p.OnAddGoal(0);  // "R"
  p.OnAddGoal(-1);  // nothing selected: "t"
  EXPECT_EQ(p.m_arGoalLines,
            (std::vector<std::string>{" 2T  0.5   1", " -1R  0.25   2", " -1t  0.25   2"}));
  // A position past the end leaves all three lines alone. Position 0 then removes the 2T line, so
  // the R and t goals of order -1 remain, in that order.
  p.OnClearGoal(5);  // no such line
  p.OnClearGoal(0);
  ASSERT_EQ(p.m_arGoalLines.size(), 2u);
  p.ReadGoalList();
  EXPECT_EQ(p.m_arGoalType, (std::vector<int>{1, 4}));
  EXPECT_EQ(p.m_arGoalOrder, (std::vector<double>{-1, -1}));
  p.OnClearAllGoals();
  // The arrays hold two goals from the previous read, so finding them empty shows that a read
  // replaces their contents and does not append.
  p.ReadGoalList();
  EXPECT_TRUE(p.m_arGoalOrder.empty());
  EXPECT_TRUE(p.m_arGoalType.empty());
  EXPECT_TRUE(p.m_arGoalValue.empty());
  EXPECT_TRUE(p.m_arGoalWeight.empty());
}

// One value stands against two orders, types and weights. The list stays empty and does not show
// the first goal, although that one is complete.
TEST(GASettings, ListFilledOnlyFromMatchingArrays) {
  CGASettingsPresenter p;
  p.m_arGoalOrder = {1, 2};
  p.m_arGoalType = {1, 2};
  p.m_arGoalValue = {0.1};
  p.m_arGoalWeight = {1, 1};
  p.FillGoalList();
  EXPECT_TRUE(p.m_arGoalLines.empty());
}

// A failed check returns false, shows one message and puts the replacement into the field itself;
// a passed check leaves the field and the messages alone.
TEST(GASettings, FieldChecks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* field;
    double value;
    bool passes;
    double replacement;
    const char* text;
    const char* caption;
  };
  // Both ends of the weight range pass, though its message reads as strict. NaN has its own row
  // because it compares false with both limits, so a test for values outside the range would let
  // it through.
  const Row rows[] = {
      {"population", 0, false, 25, "Population must be > 0., setting = 25", "Population Error"},
      {"population", 1, true, 1, "", ""},
      {"weight", 1.0, true, 1.0, "", ""},
      {"weight", 0.0, true, 0.0, "", ""},
      {"weight", 1.5, false, 0.8, "0 < Gain < 1., setting = 0.8", "Gain Error"},
      {"weight", -0.1, false, 0.8, "0 < Gain < 1., setting = 0.8", "Gain Error"},
      {"weight", nan, false, 0.8, "0 < Gain < 1., setting = 0.8", "Gain Error"},
      {"crossover", 0.0, true, 0.0, "", ""},
      {"crossover", 1.01, false, 0.7, "0 <= CrossOver <= 1., setting = 0.7", "CrossOver Error"},
      {"iterations", -2, false, 25, "MaxIterations <= 0, setting = 25", "MaxIterations Error"},
      {"iterations", 7, true, 7, "", ""},
      {"params", 0, false, 3, "NumRealParams <= 0, setting = 3", "NumRealParams Error"},
      {"params", 2, true, 2, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " " + std::to_string(row.value));
    // A new recorder for each row, so the count of one message below belongs to this row alone.
    kit::RecordingServices rec;
    CGASettingsPresenter p;
    const std::string f = row.field;
    bool ok = false;
    double after = 0;
    if (f == "population") {
      p.m_nPopulation = static_cast<int>(row.value);
      ok = p.CheckPopulation();
      after = p.m_nPopulation;
    } else if (f == "weight") {
      p.m_dWeight = row.value;
      ok = p.CheckWeight();
      after = p.m_dWeight;
    } else if (f == "crossover") {
      p.m_dCrossOver = row.value;
      ok = p.CheckCrossOver();
      after = p.m_dCrossOver;
    } else if (f == "iterations") {
      p.m_nMaxIterations = static_cast<int>(row.value);
      ok = p.CheckMaxIterations();
      after = p.m_nMaxIterations;
    } else {
      // This branch takes every name not matched above, so a new field in the table needs a branch
      // of its own before it.
      p.m_nNumRealParams = static_cast<int>(row.value);
      ok = p.CheckNumRealParams();
      after = p.m_nNumRealParams;
    }
    EXPECT_EQ(ok, row.passes);
    EXPECT_EQ(after, row.replacement);
    if (row.passes) {
      EXPECT_TRUE(rec.messages.empty());
    } else {
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, row.text);
      EXPECT_EQ(rec.messages[0].caption, row.caption);
    }
  }
}

// The position is the method code: 0 is Best1Exp and 9 is Rand2Bin, the same numbering
// StrategyLine uses. The quotation marks are part of the entry text.
TEST(GASettings, StrategyEntriesAreQuoted) {
  const auto& entries = CGASettingsPresenter::StrategyEntries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0], "\"Best1Exp\"");
  EXPECT_EQ(entries[9], "\"Rand2Bin\"");
}
