/*
 * Reverts and reapplies grid edits through actions that each return their own inverse when
 * applied. Record adds an action to the open transaction or, with undo on, makes it a step by
 * itself. Undo and Redo pop the newest step from one stack, run it through ApplyStep and push the
 * resulting inverse onto the other stack. Nested transactions share one step, which only the
 * outermost commit can push.
 */
#include "kit/grid/GridUndo.h"

#include <algorithm>

#include "kit/grid/FormulaEngine.h"

namespace kit {

using detail::Cell;

// ---- actions --------------------------------------------------------------------------------

std::unique_ptr<GridModel::UndoAction> GridModel::CellsAction::Apply(GridModel& g,
                                                                     std::unique_ptr<UndoAction> self) {
  GridBatch batch(g);
  // Going backwards matters when a cell was recorded twice. If it went from a to b to c, the
  // entries hold a, b; the swaps put back b, then a, and leave b, c in the entries. Reversed to c,
  // b, they lead back through b to c on the next Apply.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Cell& c = g.CellRef(it->row, it->col);
    c.Swap(it->cell);
    if (c.IsFormula()) g.EvaluateNewFormula(it->row, it->col);
    g.NotifyCells(CellRange::Cell(it->row, it->col));
  }
  // Applying again in reverse order restores entries recorded twice for one cell.
  std::reverse(entries.begin(), entries.end());
  return self;
}

std::unique_ptr<GridModel::UndoAction> GridModel::CellStylesAction::Apply(GridModel& g,
                                                                          std::unique_ptr<UndoAction> self) {
  GridBatch batch(g);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Cell& c = g.CellRef(it->row, it->col);
    const std::uint16_t cur = c.Style();
    c.SetStyle(it->style);
    it->style = cur;
    g.NotifyCells(CellRange::Cell(it->row, it->col));
  }
  std::reverse(entries.begin(), entries.end());
  return self;
}

std::unique_ptr<GridModel::UndoAction> GridModel::RowsRemovedAction::Apply(GridModel& g,
                                                                           std::unique_ptr<UndoAction>) {
  // Counted before the rows are handed over, because the size cannot be relied on after the move.
  const int n = static_cast<int>(rows.size());
  g.RawInsertRows(at, std::move(rows));
  return std::make_unique<RowsInsertedAction>(at, n);
}

std::unique_ptr<GridModel::UndoAction> GridModel::RowsInsertedAction::Apply(GridModel& g,
                                                                            std::unique_ptr<UndoAction>) {
  return std::make_unique<RowsRemovedAction>(at, g.RawRemoveRows(at, count));
}

std::unique_ptr<GridModel::UndoAction> GridModel::ColsRemovedAction::Apply(GridModel& g,
                                                                           std::unique_ptr<UndoAction>) {
  const int n = static_cast<int>(infos.size());
  g.RawInsertCols(at, std::move(infos), std::move(cells));
  return std::make_unique<ColsInsertedAction>(at, n);
}

std::unique_ptr<GridModel::UndoAction> GridModel::ColsInsertedAction::Apply(GridModel& g,
                                                                            std::unique_ptr<UndoAction>) {
  std::vector<ColInfo> infos;
  RowCells cells;
  g.RawRemoveCols(at, count, infos, cells);
  return std::make_unique<ColsRemovedAction>(at, std::move(infos), std::move(cells));
}

// ---- the log ---------------------------------------------------------------------------------

void GridModel::EnableUndo(bool on) {
  // An open transaction survives switching undo off: Record still collects its actions, so
  // Rollback works, but the commit then discards the step.
  m_undoEnabled = on;
  if (!on) ClearUndo();
}

void GridModel::BeginTransaction(std::string description) {
  if (m_txnDepth++ == 0) {
    m_txn = std::make_unique<UndoStep>();
    m_txn->description = std::move(description);
  }
}

void GridModel::CommitTransaction() {
  if (m_txnDepth == 0) return;
  if (--m_txnDepth > 0) return;
  std::unique_ptr<UndoStep> step = std::move(m_txn);
  if (step && !step->actions.empty() && m_undoEnabled) PushStep(std::move(step), false);
}

// Abandons every nesting level at once; commits still due from outer levels then find depth 0 and
// do nothing. The inverse is dropped, so a rollback cannot be redone.
void GridModel::Rollback() {
  if (m_txnDepth == 0) return;
  m_txnDepth = 0;
  std::unique_ptr<UndoStep> step = std::move(m_txn);
  if (!step) return;
  (void)ApplyStep(std::move(step));
  if (m_engine && m_autoRecalc) Recalculate();
}

std::unique_ptr<GridModel::UndoStep> GridModel::ApplyStep(std::unique_ptr<UndoStep> step) {
  auto inverse = std::make_unique<UndoStep>();
  inverse->description = std::move(step->description);
  m_applying = true;
  try {
    // Last action first, since later actions use positions left by earlier ones. If two rows were
    // inserted at 5 and then row 6 edited, the cell must be restored before the rows are removed.
    for (auto it = step->actions.rbegin(); it != step->actions.rend(); ++it) {
      UndoAction* a = it->get();
      inverse->actions.push_back(a->Apply(*this, std::move(*it)));
    }
  } catch (...) {
    m_applying = false;
    throw;
  }
  m_applying = false;
  return inverse;
}

void GridModel::PushStep(std::unique_ptr<UndoStep> step, bool redo) {
  auto& stack = redo ? m_redo : m_undo;
  stack.push_back(std::move(step));
  if (static_cast<int>(stack.size()) > m_undoLimit) stack.erase(stack.begin());
}

void GridModel::Record(std::unique_ptr<UndoAction> action) {
  // Redo steps fit only the state they were taken from, so a new edit drops them, even inside a
  // transaction that is later rolled back.
  if (m_undoEnabled) m_redo.clear();
  if (m_txn) {
    m_txn->actions.push_back(std::move(action));
    return;
  }
  if (m_undoEnabled) {
    auto step = std::make_unique<UndoStep>();
    step->actions.push_back(std::move(action));
    PushStep(std::move(step), false);
  }
}

bool GridModel::Undo() { return CanUndo() && Replay(m_undo, true); }

bool GridModel::Redo() { return CanRedo() && Replay(m_redo, false); }

// The stack must not be empty, as back() is read unchecked.
bool GridModel::Replay(std::vector<std::unique_ptr<UndoStep>>& stack, bool inverseToRedo) {
  std::unique_ptr<UndoStep> step = std::move(stack.back());
  stack.pop_back();
  std::unique_ptr<UndoStep> inverse;
  try {
    inverse = ApplyStep(std::move(step));
  } catch (...) {
    // A throw may leave the step half applied, and the remaining steps would no longer match the
    // grid.
    ClearUndo();
    throw;
  }
  PushStep(std::move(inverse), inverseToRedo);
  if (m_engine && m_autoRecalc) Recalculate();
  return true;
}

// Record gives a lone action's step no description, so an empty result need not mean there is
// nothing to undo.
std::string GridModel::UndoDescription() const {
  return m_undo.empty() ? std::string() : m_undo.back()->description;
}

std::string GridModel::RedoDescription() const {
  return m_redo.empty() ? std::string() : m_redo.back()->description;
}

void GridModel::ClearUndo() {
  m_undo.clear();
  m_redo.clear();
}

}  // namespace kit
