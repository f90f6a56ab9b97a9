// What the sweep tabs share of their forms (the Run tab's and the 3D Run tab's): the
// sweep rows (a vary box and start, stop and increment edits per variable), the run controls (RUN, STOP,
// the progress bar with its caption, the three memory statics), the reading of the
// edits, the field-file request, the clipboard and materials-editor commands, and the
// wiring of a run to the view (its guard and hooks). The solver settings of the Tools
// menu: SolverSettingCommands.h.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runs/sweep/RunFields.h"
#include "runs/sweep/RunSweep1D.h"

class CCmdUI;
class CEditR;
class CRunGuard;
class CMainFrame;
class CNimbrelV50Doc;
class CTabView;
class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sweepui {

// The sweep variables' captions, the names of their vary boxes and of their edits
// (start, stop and increment per variable, in sweep::RunField order).
extern const char* const kVaryCaptions[sweep::kVarCount];
extern const char* const kVaryNames[sweep::kVarCount];
extern const char* const kFieldNames[sweep::kRunFieldCount];

// The "Sweep" group: "Start", "Stop", "Inc" headings and one row per variable 0..nVars-1
// (vary box, three edits). Rows of the grid are the variable's index + 1.
struct SweepRows {
  QGridLayout* grid = nullptr;
  std::vector<QCheckBox*> vary;
  std::vector<CEditR*> edits;  // 3 nVars, in sweep::RunField order
};
SweepRows AddSweepRows(QBoxLayout* outer, QWidget* parent, int nVars);

// The options row below the sweep rows: what the caller put into options first, then the
// order count (caption, edit "editOrders") and "Write Fields to File" (checkWriteFields).
struct OptionsRow {
  CEditR* orders = nullptr;
  QCheckBox* writeFields = nullptr;
};
OptionsRow AddOptionsRow(QBoxLayout* outer, QBoxLayout* options, QWidget* parent,
                         const char* ordersCaption);

// The "Diffraction Efficiencies" group (RUN, STOP, progress 0..100) and the memory
// statics ("Required memory:", "Open memory:", "Total (physical) memory:", each followed
// by "bytes").
struct RunControls {
  QPushButton* run = nullptr;
  QPushButton* stop = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* required = nullptr;
  QLabel* open = nullptr;
  QLabel* total = nullptr;
};
RunControls AddRunControls(QBoxLayout* outer, QWidget* parent);

// Moves the bar to nPercent with the caption "%d%" ; a negative value returns it to 0
// without a caption.
void SetProgress(QProgressBar* bar, int nPercent);
// The three statics: the required bytes, and the available and total physical memory.
void ShowMemory(const RunControls& controls, __int128 required);

// Reads the text of edit i (a double, or an int when isInt(i)) into store(i, value);
// false after "Enter a number." / "Enter an integer." with the focus on the first edit
// that holds no number.
bool ReadEdits(const std::vector<CEditR*>& edits, const std::function<bool(int)>& isInt,
               const std::function<void(int, double)>& store);

// A click on "Write Fields to File": checked asks for the file ("Save Complex E-fields";
// OK: mode 2 and the path; Cancel: no request, the box cleared); unchecked withdraws the
// request. In every case without a request the file is "default.txt".
void RequestFieldFile(QCheckBox* box, int& nMode, std::string& strFile);

// The clipboard commands on the focused edit of view, and the materials editor.
void ClipboardCommand(QWidget* view, int nID);
void OpenMaterialsEditor(QWidget* parent, CTabView& tab);

// The guard a run holds on view's window: STOP, the tab bar and the results grid of the
// frame stay usable (CRunGuard).
std::unique_ptr<CRunGuard> MakeRunGuard(QWidget* view, CTabView& tab, QPushButton* stop,
                                        const std::function<void()>& requestStop);

// Runs run() as a sweep of view: under a guard of its own (bGuard; otherwise the caller
// holds one), with hooks that test bStop, drain the event queue, move progress and show
// the status text in the frame. False when an exception left run (it is reported).
bool RunSweep(QWidget* view, CTabView& tab, QPushButton* stop, QProgressBar* progress,
              int& bStop, const std::function<void()>& requestStop, bool bGuard,
              const std::function<void(const sweep::RunHooks&)>& run);

}  // namespace sweepui
