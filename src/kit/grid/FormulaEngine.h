// The formula engine of an evaluating grid.
//
// A cell text beginning with "=" is a formula: numbers, A1 cell references ("B12",
// "$B$12", "b12"), ranges ("A1:C3") as arguments of the functions that take lists,
// named ranges, + - * / ^, comparisons (= <> < > <= >=, giving 1 or 0), parentheses
// and the worksheet functions listed by FunctionNames(). Expressions are parsed and
// evaluated by muparser; this engine turns references into muparser variables,
// keeps the named ranges and recalculates the grid in dependency order.
//
// Values: an empty cell counts 0, a text cell its leading number (0 when it has
// none); in a list function's range only cells holding a number count. A formula
// that cannot be read shows "#ERROR!", one naming an unknown function or name
// "#NAME?", a range in a place that needs one number "#VALUE!", a result that is
// not a finite number "#NUM!", a formula that depends on itself (or on such a
// formula) "#CYCLE!", and one holding "#REF!" (a reference whose cell was removed,
// FormulaReferences.h) "#REF!". An error in a cell that a formula uses becomes that formula's
// error when its result is not a number.
//
// No function reads files, runs commands or reaches the network, and none draws
// random numbers (the optimiser owns the program's random sequence).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <map>

#include "kit/grid/CellRange.h"

namespace kit {

class GridModel;
namespace detail {
struct Formula;
struct FormulaText;
}  // namespace detail

class FormulaEngine {
 public:
  explicit FormulaEngine(GridModel& grid);
  ~FormulaEngine();
  FormulaEngine(const FormulaEngine&) = delete;
  FormulaEngine& operator=(const FormulaEngine&) = delete;

  // Recalculates every formula of the grid, each after the formulas it uses; with
  // lastRow, only the formulas of rows 0..lastRow (see GridModel::RecalculateRows).
  void Recalculate(int lastRow = kGridMaxRows);
  // Evaluates one formula cell against the current values of the cells it uses.
  void EvaluateCell(int row, int col);

  // ---- named ranges -------------------------------------------------------------
  struct NamedRange {
    std::string name;
    CellRange range;
    friend bool operator==(const NamedRange&, const NamedRange&) = default;
  };
  using NameTable = std::map<std::string, NamedRange>;  // key: upper-case name
  // A name begins with a letter or "_", goes on with letters, digits and "_", and is
  // neither a cell name ("AB12"), a function name nor TRUE or FALSE.
  static bool IsValidName(std::string_view name);
  // Defines (or redefines) a name for a block of cells; false for an invalid name
  // or a range that is not a block. Names compare without regard to case.
  bool DefineName(std::string_view name, const CellRange& range);
  bool RemoveName(std::string_view name);
  std::optional<CellRange> LookupName(std::string_view name) const;
  std::vector<NamedRange> Names() const;  // ordered by name
  void ClearNames();

  // The named-ranges dialog: one "name=range" text per name (at most 255 characters).
  std::vector<std::string> NamedRangeList() const;
  // Applies the dialog's result: selection is the text of its edit field, remove
  // whether it was closed with "Remove". A text without "=" (or beginning with
  // "=") names a range to remove (with "Remove"; nothing with OK). Otherwise the
  // text before the first "=" is the name and the text after it the range: when
  // the range text cannot be read nothing happens; else "Remove" removes the name
  // and OK defines it. Returns whether the table changed.
  bool ApplyNamedRangeChoice(const std::string& selection, bool remove);

  // The worksheet functions, upper case.
  static std::vector<std::string> FunctionNames();

 private:
  friend class GridModel;
  // The name table as a whole (the grid's undo log keeps copies of it).
  NameTable& Table() { return m_names; }
  void TableChanged();
  // The compiled form of the formula's text for the current names (compiled when
  // the names changed since).
  detail::FormulaText& Prepare(detail::Formula& f);
  // Evaluates one formula cell; true when what it shows changed.
  bool Evaluate(int row, int col, bool checkSelf);

  GridModel& m_grid;
  NameTable m_names;
  unsigned m_generation;  // changes with every change of the names
};

}  // namespace kit
