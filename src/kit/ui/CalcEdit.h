// CCalcEdit: the lines-per-millimetre field of the Parameters tab, an edit field with a
// calculator button; CPopupCalculator: the calculator it opens.
//
// Typed characters are limited to digits and one decimal point (others beep); editing
// keys and the clipboard work as in any field, and Enter ends the editing as in every
// CEditR. The button opens the calculator over the field, starting from the field's
// number (a whole decimal word, kit::ParseDecimalWord; 0 when it holds none). When
// the calculator hands its result back, the field shows it and emits calcDone(), on
// which the owner applies the new value at once (as it does when the field loses the
// focus).
#pragma once

#include <QFrame>
#include <QPointer>

#include "kit/calc/CalculatorEngine.h"
#include "kit/ui/EditR.h"

class QLabel;
class CPopupCalculator;

class CCalcEdit : public CEditR {
  Q_OBJECT
 public:
  explicit CCalcEdit(QWidget* parent = nullptr);

  // Opens the calculator (what the button does); returns it.
  CPopupCalculator* OpenCalculator();
  CPopupCalculator* Calculator() const { return m_pCalculator; }

  // Called by the calculator with its result.
  void OnCalculatorResult(double dValue);

 signals:
  void calcDone();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<CPopupCalculator> m_pCalculator;
};

class CPopupCalculator : public QFrame {
  Q_OBJECT
 public:
  CPopupCalculator(CCalcEdit* owner, double dStart);

  // A key of the engine ('0'..'9', '.', '+', '-', '*', '/', '=', 'C', 'E', 'B', 'S').
  void Press(char chKey);
  // Hands the value to the field and closes ("OK", Enter).
  void Complete();
  QString DisplayText() const;
  const params::CCalculatorEngine& Engine() const { return m_engine; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<CCalcEdit> m_pOwner;
  params::CCalculatorEngine m_engine;
  QLabel* m_pDisplay = nullptr;
};
