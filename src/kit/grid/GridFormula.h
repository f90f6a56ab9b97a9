// The formula held by a formula cell (internal to kit/grid).
#pragma once

#include <memory>
#include <string>

#include "kit/grid/GridModel.h"

namespace kit::detail {

struct CompiledFormula;  // FormulaEngine.cpp

struct Formula {
  explicit Formula(std::string expression);
  ~Formula();
  Formula(const Formula&) = delete;
  Formula& operator=(const Formula&) = delete;

  std::string expr;     // the whole text, "=" included
  double value = 0.0;   // the last computed value
  FormulaError error = FormulaError::None;
  std::string display;  // the value as text, or the error's text
  unsigned generation = 0;  // the engine's name generation the compiled form was built for
  std::unique_ptr<CompiledFormula> compiled;
};

}  // namespace kit::detail
