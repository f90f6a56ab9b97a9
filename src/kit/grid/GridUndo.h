// The undo log of the grid model: its actions and steps (private to kit/grid).
//
// Each action holds the state it replaced. Applying an action puts that state back
// and returns the action that undoes the application (swap actions return
// themselves holding the state they replaced), so one mechanism serves undo, redo
// and rollback. Structural actions apply unrecorded changes only; the side effects
// of a structural change (covers) are recorded as separate actions after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/grid/FormulaEngine.h"
#include "kit/grid/GridModel.h"

namespace kit {

class GridModel::UndoAction {
 public:
  virtual ~UndoAction() = default;
  virtual std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) = 0;
  virtual bool IsCells() const { return false; }
};

struct GridModel::UndoStep {
  std::string description;
  std::vector<std::unique_ptr<UndoAction>> actions;
};

// Cell values (with their styles) as they were; entries of one step in order.
class GridModel::CellsAction : public GridModel::UndoAction {
 public:
  struct Entry {
    int row, col;
    detail::Cell cell;
  };
  std::vector<Entry> entries;
  bool IsCells() const override { return true; }
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override;
};

// Cells' own styles as they were.
class GridModel::CellStylesAction : public GridModel::UndoAction {
 public:
  struct Entry {
    int row, col;
    std::uint16_t style;
  };
  std::vector<Entry> entries;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override;
};

// One attribute of the grid as it was. Attr names the attribute: its Value type,
// Ref(grid, key) the place that holds it (key: a row or column, 0 for the table)
// and Notify(grid, key) what observers hear when it changes.
template <class Attr>
class GridModel::AttrAction final : public GridModel::UndoAction {
 public:
  AttrAction(int key, typename Attr::Value value) : m_key(key), m_value(std::move(value)) {}
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override {
    std::swap(Attr::Ref(g, m_key), m_value);
    Attr::Notify(g, m_key);
    return self;
  }

 private:
  int m_key;
  typename Attr::Value m_value;
};

struct GridModel::RowStyleAttr {
  using Value = std::uint16_t;
  static Value& Ref(GridModel& g, int row) { return g.m_rows.at(static_cast<size_t>(row)).style; }
  static void Notify(GridModel& g, int row) { g.NotifyCells(CellRange::Rows(row, row)); }
};

struct GridModel::RowHeightAttr {
  using Value = std::int32_t;
  static Value& Ref(GridModel& g, int row) { return g.m_rows.at(static_cast<size_t>(row)).height; }
  static void Notify(GridModel& g, int) { g.NotifyView(kChangeSizes); }
};

struct GridModel::ColStyleAttr {
  using Value = std::uint16_t;
  static Value& Ref(GridModel& g, int col) { return g.m_cols.at(static_cast<size_t>(col)).style; }
  static void Notify(GridModel& g, int col) { g.NotifyCells(CellRange::Cols(col, col)); }
};

struct GridModel::ColWidthAttr {
  using Value = std::int32_t;
  static Value& Ref(GridModel& g, int col) { return g.m_cols.at(static_cast<size_t>(col)).width; }
  static void Notify(GridModel& g, int) { g.NotifyView(kChangeSizes); }
};

struct GridModel::TableStyleAttr {
  using Value = std::uint16_t;
  static Value& Ref(GridModel& g, int) { return g.m_tableStyle; }
  static void Notify(GridModel& g, int) { g.NotifyCells(CellRange::Table()); }
};

struct GridModel::CoversAttr {
  using Value = std::vector<CellRange>;
  static Value& Ref(GridModel& g, int) { return g.m_covers; }
  static void Notify(GridModel& g, int) {
    g.NotifyView(kChangeCovers);
    g.NotifyCells(CellRange::Table());
  }
};

// The formula engine's named ranges (a structural change moves them).
struct GridModel::NamesAttr {
  using Value = FormulaEngine::NameTable;
  static Value& Ref(GridModel& g, int) { return g.m_engine->Table(); }
  static void Notify(GridModel& g, int) { g.m_engine->TableChanged(); }
};

template <class Attr>
void GridModel::RecordAttr(int key) {
  if (Recording()) Record(std::make_unique<AttrAction<Attr>>(key, Attr::Ref(*this, key)));
}

// Rows that were removed, and rows that were inserted (the inverse of each other).
class GridModel::RowsRemovedAction : public GridModel::UndoAction {
 public:
  RowsRemovedAction(int a, std::vector<Row>&& r) : at(a), rows(std::move(r)) {}
  int at;
  std::vector<Row> rows;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

class GridModel::RowsInsertedAction : public GridModel::UndoAction {
 public:
  RowsInsertedAction(int a, int n) : at(a), count(n) {}
  int at, count;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

// Columns that were removed (their settings and the rows' cells), and inserted.
class GridModel::ColsRemovedAction : public GridModel::UndoAction {
 public:
  ColsRemovedAction(int a, std::vector<ColInfo>&& i, RowCells&& c)
      : at(a), infos(std::move(i)), cells(std::move(c)) {}
  int at;
  std::vector<ColInfo> infos;
  RowCells cells;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

class GridModel::ColsInsertedAction : public GridModel::UndoAction {
 public:
  ColsInsertedAction(int a, int n) : at(a), count(n) {}
  int at, count;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

// Rows (columns) that were moved: count lines from `from` now stand at `at`.
class GridModel::LinesMovedAction : public GridModel::UndoAction {
 public:
  LinesMovedAction(bool r, int f, int n, int a) : rows(r), from(f), count(n), at(a) {}
  bool rows;
  int from, count, at;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction>) override;
};

// Cells whose origin a drag or the user's own content changed (MoveBlockReferences,
// NoteOwnContent), each with the origin it had before; the cells are named by the marks
// of their lines. With moved: the blocks of a version-2 payload as they were.
class GridModel::OriginsAction : public GridModel::UndoAction {
 public:
  struct Change {
    std::uint32_t row, col;
    CellOrigin origin;
  };
  std::vector<Change> changes;
  std::optional<std::vector<MovedCells>> moved;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override;
};

// The marks of every line, the moved blocks and the cells' origins as they were before a
// MarkLayout.
class GridModel::LinePlacesAction : public GridModel::UndoAction {
 public:
  std::vector<std::uint32_t> rows, cols;
  std::vector<MovedCells> moved;
  CellOrigins origins;
  std::unique_ptr<UndoAction> Apply(GridModel& g, std::unique_ptr<UndoAction> self) override;
};

// Opens an undo step for one public operation when none is open and undo is on.
class GridModel::AutoStep {
 public:
  AutoStep(GridModel& g, const char* description) : m_g(g) {
    if (!g.m_applying && g.m_nPaused == 0 && g.m_undoEnabled && g.m_txnDepth == 0) {
      g.BeginTransaction(description);
      m_open = true;
    }
  }
  ~AutoStep() {
    if (m_open) m_g.CommitTransaction();
  }
  AutoStep(const AutoStep&) = delete;
  AutoStep& operator=(const AutoStep&) = delete;

 private:
  GridModel& m_g;
  bool m_open = false;
};

}  // namespace kit
