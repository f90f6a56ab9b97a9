#include <gtest/gtest.h>

#include "kit/calc/CalculatorEngine.h"

using params::CCalculatorEngine;

TEST(CalculatorEngine, WorksLeftToRight) {
  struct Case {
    double start;
    const char* keys;
    const char* display;
  };
  const Case cases[] = {
      {0, "2+3*4=", "20"},
      {12.5, "*80=", "1000"},     // starts from the field's value
      {12.5, "7=", "7"},          // a digit replaces the start value
      {0, "1.5.5", "1.55"},       // one decimal point only
      {0, ".5*2=", "1"},
      {0, "10-4-3=", "3"},
      {0, "9/4=", "2.25"},
      {0, "5S", "-5"},
      {3, "S", "-3"},
      {0, "123B", "12"},
      {0, "8*E3=", "24"},         // clear entry keeps the pending operation
      {0, "2+*3=", "6"},          // a second operator replaces the first
      {0, "2+3=C", "0"},
      {0, "7+", "7"},
  };
  for (const Case& c : cases) {
    CCalculatorEngine calc(c.start);
    calc.PressAll(c.keys);
    EXPECT_EQ(calc.Display(), c.display) << c.start << " " << c.keys;
    EXPECT_FALSE(calc.HasError());
  }
}

TEST(CalculatorEngine, DivisionByZeroIsAnErrorUntilCleared) {
  CCalculatorEngine calc;
  calc.PressAll("1/0=");
  EXPECT_TRUE(calc.HasError());
  EXPECT_EQ(calc.Display(), "Error");
  calc.PressAll("5+5=");
  EXPECT_TRUE(calc.HasError());
  calc.PressAll("C5+5=");
  EXPECT_FALSE(calc.HasError());
  EXPECT_EQ(calc.Value(), 10.0);
  CCalculatorEngine big(1e300);
  big.PressAll("*1000000000=");
  EXPECT_TRUE(big.HasError());
}
