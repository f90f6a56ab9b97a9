// The logic of the materials editor (CMaterialsEditor): the entry line of every model,
// its parse, the table listing and its row lines, the edits of g_materials and the
// index plot's samples. The dialog shows this state and forwards the user's actions;
// every edit goes straight into the database.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "materials/Materials.h"

// ---- entry lines ----

inline constexpr int kEntryValueCount = 20;
using EntryValues = std::array<double, kEntryValueCount>;

// Values of an entry in the order of its entry line (constant: n, k; Drude: damping,
// plasma frequency; Schott: A0..A5; Sellmeier: exponent, A, B1..B5, C1..C5;
// Herzberger: exponent, A2, A4, A0, Am2, B1..B5, C1..C5, D; polynomial: a0..a9,
// b0..b9); the places after the model's own are 0. False for the table model, an
// unknown model or an entry outside its list.
bool GetEntryValues(const CMaterials& db, int nModel, int nEntry, std::string& strName,
                    EntryValues& values);

// The number of values on a model's entry line (0 for the table model and unknown codes).
int EntryValueCount(int nModel);

// The entry line of a (non-table) entry, values as "%1.15g":
//   constant, Drude  "name: v0, v1"
//   Schott           "name: A0, A1, A2, A3,\tA4, A5"
//   the others       "name: " and their values separated by ", "
// " " for the table model, an unknown model or an entry outside its list.
std::string FormatEntryLine(const CMaterials& db, int nModel, int nEntry);

// The listing of a table entry: "name:" and then " %1.15g, %1.15g, %1.15g" (wavelength,
// n, k) per row. Empty for an entry outside the table list.
std::vector<std::string> FormatTableListing(const CMaterials& db, int nEntry);

// Parses an entry line: trailing white space is removed; false for a line that is
// then empty. Otherwise the name is the text before the line's last colon (values hold
// none), blanks around it removed, so that "My glass: 1.5, 0" names "My glass"; a line
// without a colon takes its first whitespace-separated token less its last character
// as the name. The next twenty tokens after the name, each read as a leading decimal
// number (a trailing comma is ignored; a missing or non-numeric token, or one that is
// not finite, gives 0), are the values. Lines and tokens may be of any length.
bool ParseEntryLine(const std::string& strLine, std::string& strName, EntryValues& values);

// Inserts before position nPos of model nModel's list (0 <= nPos <= count; count
// appends) an entry named strName with the given values; false (nothing changed) for
// the table model, an unknown model or a position outside that range.
bool InsertModelEntry(CMaterials& db, int nModel, int nPos, const std::string& strName,
                      const EntryValues& values);
// Replaces the entry at nPos (0 <= nPos < count) of a non-table model; false otherwise.
bool ReplaceModelEntry(CMaterials& db, int nModel, int nPos, const std::string& strName,
                       const EntryValues& values);
// Removes the entry at nPos of any model (the table model included); false outside.
bool DeleteModelEntry(CMaterials& db, int nModel, int nPos);

// ---- positions ----
//
// Documents, layers and shapes refer to a material by its position in its model's
// list, and those references are not changed when the list changes: an entry inserted
// or deleted before the end moves the entries after it, and what used them then uses
// other materials. The editor asks before such an edit.

inline constexpr const char* kMovesEntriesCaption = "Materials Editor";

// The question asked before strName is inserted at position nPos of model nModel's
// list (before the entry there), or "" when nothing would move (nPos at the end). Its
// answers: Yes inserts there, No adds the entry at the end of the list, Cancel adds
// nothing.
std::string InsertMovesQuestion(const CMaterials& db, int nModel, int nPos,
                                const std::string& strName);
// The question asked before the entry at nPos is deleted, or "" when no entry follows
// it. Its answers: OK deletes, Cancel keeps it.
std::string DeleteMovesQuestion(const CMaterials& db, int nModel, int nPos);

// ---- table rows ----

struct TableRow {
  double dLambda = 1.0;
  double dN = 1.0;
  double dK = 0.0;
};

// Parses one listing line: trailing white space is removed, and an empty line gives
// (1, 1, 0). Otherwise, after removing leading white space, three times: the absolute
// value of the text's leading decimal number is the next value; leading white space
// is removed; the text is cut after its first blank or comma (a text holding neither
// stays, so that its number repeats). "0.5,1.2,0.01" gives (0.5, 1.2, 0.01) and "2.0"
// gives (2, 2, 2). A value that is not finite reads as 0.
TableRow ParseRowLine(const std::string& strLine);

// A table built from a listing: its name is the first line less its last character,
// its rows the further lines read with ParseRowLine, put in increasing wavelength
// (CTable::SortRows: rows of equal wavelength keep their order). With bCorrect, a
// wavelength of 0 or less becomes 1 and an n of 0 becomes 1.
CTable BuildTableFromListing(const std::vector<std::string>& arListing, bool bCorrect);

// ---- plot ----

inline constexpr int kPlotPoints = 100;

struct IndexPlot {
  double dLo = 0.0;  // the smaller and the larger of the two wavelengths
  double dHi = 0.0;
  std::array<double, kPlotPoints> arLambda{};
  std::array<double, kPlotPoints> arN{};
  std::array<double, kPlotPoints> arK{};
};

// n and k of an entry at 100 wavelengths from the smaller to the larger of dLambda1
// and dLambda2, both ends included: L_i = lo + (i (hi - lo)) / 99.
IndexPlot SampleIndex(CMaterials& db, int nModel, int nEntry, double dLambda1, double dLambda2);

// ---- the editor ----

class CMaterialsEditorPresenter {
 public:
  // The editor's fields.
  int m_nModelType = MODEL_CONSTANT;  // the model shown
  int m_nEntry = 0;                   // the entry selected in the entry list
  EntryValues m_dValues{};            // parsed from the edit line
  std::string m_strEntryName;         // parsed from the edit line
  std::string m_strLine;              // the edit line
  double m_dLambda1 = 0.3;            // plot range, micrometres
  double m_dLambda2 = 1.2;
  CMaterials* m_pMaterials = nullptr; // the database (null: g_materials)

  // What the dialog shows.
  int m_nModelSel = -1;                     // model list selection (code - 1)
  std::vector<std::string> m_arEntryNames;  // entry list
  int m_nEntrySel = -1;                     // entry list selection
  std::vector<std::string> m_arListing;     // table listing
  int m_nListingSel = -1;                   // listing selection
  bool m_bRowButtonsEnabled = false;        // the "Selected Table listing" buttons
  IndexPlot m_plot;                         // the last plot drawn
  int m_nPlotCount = 0;                     // plots drawn so far

  // Selects the model m_nModelType and shows its first entry.
  void OnInitDialog();

  // Model list position nPos chosen: the entry list is refilled and its first entry
  // selected and shown.
  void OnSelchangeModel(int nPos);
  // Entry list position nPos chosen: the entry is shown and plotted.
  void OnSelchangeEntry(int nPos);
  // Listing line nPos chosen: it goes into the edit line.
  void OnSelchangeListing(int nPos);
  // The edit line (text strLine) lost the focus: it is parsed.
  void OnKillfocusEntryLine(const std::string& strLine);
  // The wavelength fields lost the focus (and every command takes them): each reads its
  // text's leading decimal number (kit::LeadingDecimalNumber: "0.8um" 0.8, "0x10" 0, 0
  // where there is none).
  void OnKillfocusLambda1(const std::string& strText);
  void OnKillfocusLambda2(const std::string& strText);

  // The group "Edit selected table line/(nontable)model entry". Each parses the edit
  // line (m_strLine) first and does nothing more when it is empty. For the table model
  // they act on the selected listing line (the database is unchanged); for the others
  // on the selected entry, after which the first entry of the model is shown. An
  // insert or a delete that moves entries asks first (InsertMovesQuestion,
  // DeleteMovesQuestion).
  void OnInsertEntry();
  void OnReplaceEntry();
  void OnDeleteEntry();

  // The group "Selected Table listing": whole table entries built from the listing.
  // Insert and Delete ask as above when they move tables; Replace refuses a listing
  // with a row of three zeros (the materials file ends a table there).
  void OnInsertRow();
  void OnReplaceRow();
  void OnDeleteRow();

  // Shows the selected entry in the listing and the edit line.
  void ShowEntry();
  // Parses m_strLine into m_strEntryName and m_dValues; an empty line shows
  // "NIMBREL ERROR: Select entry first" and returns false, leaving both as they were.
  bool ParseEntryLine();
  // Samples the selected entry over the plot range into m_plot.
  void PlotIndex();

  CMaterials& Materials() const { return m_pMaterials ? *m_pMaterials : g_materials; }

 private:
  bool EntryInList() const;
  bool IsTable() const { return m_nModelType == MODEL_TABLE; }
  // Asks before an insert at nPos that moves entries: the position to insert at (nPos,
  // or the end of the list when the user chose that), or -1 when cancelled.
  int AskInsertPosition(int nPos, const std::string& strName) const;
  // Asks before a delete at nPos that moves entries; true when it may go ahead.
  bool AskDelete(int nPos) const;
};
