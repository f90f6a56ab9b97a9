// The "Angles Calc" tab's logic, headless: the two forms it lays its grid out as,
// its cell buttons, the sweep of one free parameter and the direction of one
// diffraction order from the grating equation, on the superstrate and the substrate
// side.
//
//   CAnglesCalc calc(grid, doc);   // grid: the tab's evaluating grid model
//   calc.Layout2D();                // the 1-D form, defaults from the document
//   if (calc.OnButton(9, 4)) ...    // "RUN" asks the view to post the run
//   calc.OnStartRun();              // recalculates, then runs the sweep
//
// The inputs come from the form's value cells (which may hold formulas that refer to
// the Current cell (5,4) of the Free Parameter block); the document gives only the
// cells' defaults, the media, the order-sign convention and the solver method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/grid/CellRange.h"

class CNimbrelV50Doc;

namespace kit {
class GridModel;
class GridViewState;
}  // namespace kit

// What the angle computation takes from the document.
struct AnglesDocValues {
  double dWavelength = 1.0;  // replaces a missing wavelength
  double dPeriod = 1.0;      // replaces a missing (X) period
  double dPeriodY = 1.0;     // replaces a missing Y period
  int nOrderSign = 1;        // +1, or -1 for the "-i" order convention
  int nMethod = 0;           // 0 eigenvalue; Runge-Kutta and Bulirsch-Stoer flip the orders
};
AnglesDocValues AnglesDocValuesOf(const CNimbrelV50Doc& doc);

// One step's inputs and results (angles in degrees).
struct AnglesStep {
  int nOrder = 1;   // order (X order of a crossed grating)
  int nOrderY = 1;  // Y order of a crossed grating
  double dTheta = 0.0, dPhi = 0.0;
  double dWavelength = 1.0;
  double dPeriod = 1.0, dPeriodY = 1.0;
  double dSuperstrateN = 1.0;
  double dSubstrateN = 1.5, dSubstrateK = 0.0;
  double dDeTheta = 0.0, dDeTheta3 = 0.0, dDePhi = 0.0;
};

// Which inputs ComputeOrderAngles replaced by the document's values.
enum AnglesFilled : unsigned {
  kFilledWavelength = 1u << 0,
  kFilledPeriod = 1u << 1,
  kFilledPeriodY = 1u << 2,
};

// The angles of one step, from step's inputs into its results: a wavelength or
// period of 1e-8 or less is replaced by the document's (the Y period only in the
// crossed form, b3D); theta is limited to -90..90 (the step keeps the limited value).
// deTheta and deTheta3 are the angles on the superstrate and substrate side: 90 for
// an order that does not propagate on that side, +-90 by the sign of kx at grazing.
// Returns the AnglesFilled bits of the replaced inputs.
unsigned ComputeOrderAngles(AnglesStep& step, const AnglesDocValues& doc, bool b3D);

// The form's cells.
namespace angles {
inline constexpr int kFormRows = 40;
inline constexpr int kFormCols2D = 30;
inline constexpr int kFormCols3D = 20;
inline constexpr int kFirstResultRow = 12;
inline constexpr int kCurrentRow = 5, kCurrentCol = 4, kIncrementCol = 5, kStopCol = 6;
inline constexpr const char* kTitle = "Diffraction Order Angle Calculation\n";
inline constexpr const char* kRunError = "RUN Error";
// Under kRunError: a reader found the form's labels away from the cells it reads.
inline constexpr const char* kFormMoved = "Error: angle form modified, undo the change or repopulate";
}  // namespace angles

class CAnglesCalc {
 public:
  // grid and doc must outlive this object. Before the document is written to a file
  // the inputs that follow it are brought up to date (FollowDocument), so that a
  // reopened form still knows them for the document's.
  CAnglesCalc(kit::GridModel& grid, CNimbrelV50Doc& doc);
  ~CAnglesCalc();
  CAnglesCalc(const CAnglesCalc&) = delete;
  CAnglesCalc& operator=(const CAnglesCalc&) = delete;

  kit::GridModel& Grid() const { return m_grid; }

  // 1 while the crossed-grating form is shown, 0 for the 1-D form.
  int m_b3DLayout = 0;
  // The current step (scratch values of the last sweep).
  AnglesStep m_step;
  // The height of a grid row on screen (the crossed form's title row is twice it).
  int m_nDefaultRowHeight = 20;

  // The two forms: the row count goes to 0 and then 40 (every cell below the header
  // row goes), then the form is written with the document's current values.
  void Layout2D();
  void Layout3D();
  // Which form the grid holds, from its cells ("orderX:" in (2,1): the crossed form);
  // sets m_b3DLayout. For a grid that was stored or loaded from a file.
  void RecogniseLayout();
  static bool HoldsCrossedForm(const kit::GridModel& grid);
  // The form's readers (RUN, "Increment", "Decrement", FollowDocument) read and write its
  // cells by position; a row or column the user inserted, removed or moved puts other
  // cells there. Whether every label they read under sits where the layout put it: the
  // input labels in column 1, the Free Parameter block's heads and the heads of the
  // result columns in row 11 (so no row above the result rows and no column among them
  // moved). A form read from a text file may lack the block's heads or the result
  // heads altogether (none of them anywhere in the grid: not moved), and one read over
  // the other form keeps the other form's result heads. RUN, "Increment" and
  // "Decrement" refuse under kRunError with kFormMoved otherwise, and FollowDocument
  // writes nothing.
  static bool FormInPlace(const kit::GridModel& grid, bool crossed);
  // The blocks of cells the readers read by position in either form (the inputs beside
  // their labels, the Free Parameter values, the result heads), which RecogniseLayout
  // and the layouts tell the grid (kit::GridModel::SetReadCells).
  static std::vector<kit::CellRange> ReadCells();
  // The inputs the form took from the document (theta, phi, wavelength, period and, in
  // the crossed form, the Y period) that still hold the text they were given get the
  // document's current values; an input the user changed keeps the user's text.
  // Writes nothing when the document's values are the ones shown, nor when the form is
  // not in place (FormInPlace). Runs by itself
  // before every save of the document; the view runs it when the tab is shown.
  void FollowDocument();

  // A button cell was clicked: "Update", "Decrement", "Increment", "3D" and "Normal"
  // act at once ("Decrement" and "Increment" only on a form in place); "RUN" returns true, and the caller runs OnStartRun after the click
  // has been handled. Cells that are not buttons do nothing.
  bool OnButton(int row, int col);
  // The run: recalculates the grid's formulas, then RunSweep.
  void OnStartRun();
  // The sweep of the Free Parameter block: one result row per step from row 12.
  // A form not in place (FormInPlace), a wrong-way range, a range of more rows than
  // the grid holds, or an increment too small to change the start or the stop is refused under "RUN Error". A missing
  // wavelength or period in a plain cell is filled from the document; one that a formula
  // gives at a step keeps its formula, and that step's row has no angles.
  void RunSweep();

  // "Clear Grid" after Yes: the row count goes to 1 and then 40.
  void ClearGridRows();
  // "Clear Selection" after Yes: with exactly one selected range, its rows go and the
  // grid is filled up to 40 rows again. Returns the number of rows removed.
  int ClearSelectedRows(kit::GridViewState& view);

 private:
  void Layout(bool crossed);
  // The blocks FormInPlace takes in place for one form.
  static std::vector<kit::CellRange> FormBlocks(bool crossed);
  // FormInPlace for the form shown; otherwise the refusal's message box.
  bool CheckFormInPlace() const;
  void SetLabel(int row, int col, const char* text, bool header = false);
  void SetValue(int row, int col, const std::string& text);
  void SetButton(int row, int col, const char* caption);
  // The Current cell as "%.15g" (it keeps its style).
  void SetCurrent(double value);
  double Value(int row, int col) const;
  int Order(int row, int col) const;
  void ReadStep();
  // The step's row: the inputs, and the three angles unless bAngles is false (cleared).
  void WriteStep(int row, bool bAngles = true);
  // Whether the step's wavelength or a period comes from a formula and is not above
  // 1e-8: such a point is skipped, and the formula is not replaced.
  bool FormulaInputNotPositive() const;
  // The document's values for the inputs it gives, as the form writes them.
  std::vector<std::string> DocumentInputTexts(bool crossed) const;

  kit::GridModel& m_grid;
  CNimbrelV50Doc& m_doc;
  // The texts last given from the document to the inputs of DocumentInputTexts.
  std::vector<std::string> m_shownDocTexts;
  int m_nDocObserver = 0;  // the document's observer id of this form
};
