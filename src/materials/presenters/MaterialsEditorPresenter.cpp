/*
 * Turns the user's actions in the materials editor into edits of a CMaterials database, and turns
 * its entries into text and plot samples. An entry of a non-table model travels as a flat
 * EntryValues array that is unpacked from its struct, printed, parsed and built into a struct
 * again, so these steps must agree on one value order. A table travels as listing lines, which are
 * edited as plain text and reach the database only when a whole table is inserted or replaced.
 * After changing the database, a handler calls OnSelchangeModel, which reloads the entry names,
 * selects the first entry, shows it and plots it.
 */
#include "materials/presenters/MaterialsEditorPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/presenters/ModelNames.h"

namespace {

// A fixed set of characters, so the result does not depend on the locale and a negative char needs
// no cast, as it would for std::isspace.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string TrimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsSpace(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string TrimLeft(const std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsSpace(s[begin])) ++begin;
  return s.substr(begin);
}

// The leading decimal number of s (after white space), 0 when there is none or when
// it is not finite.
double LeadingNumber(const std::string& s) {
  const double v = kit::AtoF(s);
  return std::isfinite(v) ? v : 0.0;
}

// Splits at white space only, so a comma stays on its token: "1.5, 0" gives "1.5," and "0". Values
// on an entry line therefore need a blank or tab between them, not just a comma.
std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    const size_t begin = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    // After trailing blanks begin is already at the end, and no empty token is added.
    if (i > begin) tokens.push_back(s.substr(begin, i - begin));
  }
  return tokens;
}

// Moves at forward by N, so calls in a row lay arrays end to end. Nothing checks the bound: the
// values of one model must fit in kEntryValueCount.
template <size_t N>
void Put(EntryValues& v, size_t& at, const std::array<double, N>& a) {
  for (double d : a) v[at++] = d;
}
// The reverse of Put; it must be called for the same arrays in the same order.
template <size_t N>
void Take(const EntryValues& v, size_t& at, std::array<double, N>& a) {
  for (double& d : a) d = v[at++];
}

// The pointer goes into the vector itself, so use it before the list is changed.
template <class T>
const T* At(const std::vector<T>& list, int nPos) {
  if (nPos < 0 || static_cast<size_t>(nPos) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(nPos)];
}

// The entry of a non-table model built from a name and its entry-line values.
template <class T>
T Build(const std::string& strName, const EntryValues& v);

template <>
CConstantIndex Build(const std::string& strName, const EntryValues& v) {
  return {strName, v[0], v[1]};
}
template <>
CDrude Build(const std::string& strName, const EntryValues& v) {
  return {strName, v[0], v[1]};
}
template <>
CSchott Build(const std::string& strName, const EntryValues& v) {
  CSchott e;
  e.m_strName = strName;
  size_t at = 0;
  Take(v, at, e.m_dA);
  return e;
}
// Two single values come first, so the arrays start at 2: B takes places 2 to 6 and C takes 7 to
// 11, 12 values in all.
template <>
CSellmeier Build(const std::string& strName, const EntryValues& v) {
  CSellmeier e;
  e.m_strName = strName;
  e.m_dExponent = v[0];
  e.m_dA = v[1];
  size_t at = 2;
  Take(v, at, e.m_dB);
  Take(v, at, e.m_dC);
  return e;
}
template <>
CHerzberger Build(const std::string& strName, const EntryValues& v) {
  CHerzberger e;
  e.m_strName = strName;
  e.m_dExponent = v[0];
  e.m_dA2 = v[1];
  e.m_dA4 = v[2];
  e.m_dA0 = v[3];
  e.m_dAm2 = v[4];
  size_t at = 5;
  Take(v, at, e.m_dB);
  Take(v, at, e.m_dC);
  // Five single values and two arrays of five have been read, so at is 15 here, the last of the 16
  // values.
  e.m_dD = v[at];
  return e;
}
template <>
CPoly Build(const std::string& strName, const EntryValues& v) {
  CPoly e;
  e.m_strName = strName;
  size_t at = 0;
  Take(v, at, e.m_dNCoef);
  Take(v, at, e.m_dKCoef);
  return e;
}

enum class Edit { Insert, Replace };

// The new entry is built before the list is touched. With three entries, an insert accepts
// positions 0 to 3 and a replace 0 to 2.
template <class T>
bool EditList(std::vector<T>& list, Edit edit, int nPos, const std::string& strName,
              const EntryValues& values) {
  // An insert may also go at the end.
  const size_t end = list.size() + (edit == Edit::Insert ? 1 : 0);
  if (nPos < 0 || static_cast<size_t>(nPos) >= end) return false;
  T entry = Build<T>(strName, values);
  if (edit == Edit::Insert)
    list.insert(list.begin() + nPos, std::move(entry));
  else
    list[static_cast<size_t>(nPos)] = std::move(entry);
  return true;
}

// The table model has no case and so gives false: a table cannot be made from an EntryValues, and
// Build has no form for it.
bool EditModel(CMaterials& db, int nModel, Edit edit, int nPos, const std::string& strName,
               const EntryValues& values) {
  switch (nModel) {
    case MODEL_CONSTANT: return EditList(db.m_arConstant, edit, nPos, strName, values);
    case MODEL_SCHOTT: return EditList(db.m_arSchott, edit, nPos, strName, values);
    case MODEL_SELLMEIER: return EditList(db.m_arSellmeier, edit, nPos, strName, values);
    case MODEL_DRUDE: return EditList(db.m_arDrude, edit, nPos, strName, values);
    case MODEL_HERZBERGER: return EditList(db.m_arHerzberger, edit, nPos, strName, values);
    case MODEL_POLYNOMIAL: return EditList(db.m_arPoly, edit, nPos, strName, values);
    default: return false;
  }
}

// The entries behind nPos move up one place, which is why DeleteMovesQuestion is put to the user
// beforehand.
template <class T>
bool Erase(std::vector<T>& list, int nPos) {
  if (nPos < 0 || static_cast<size_t>(nPos) >= list.size()) return false;
  list.erase(list.begin() + nPos);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------

int EntryValueCount(int nModel) {
  // Each count must equal the number of values GetEntryValues writes for the model, since
  // FormatEntryLine prints exactly that many. Herzberger, for example, has 5 single values, two
  // arrays of 5 and a last one: 16.
  switch (nModel) {
    case MODEL_CONSTANT: return 2;
    case MODEL_DRUDE: return 2;
    case MODEL_SCHOTT: return 6;
    case MODEL_SELLMEIER: return 12;
    case MODEL_HERZBERGER: return 16;
    case MODEL_POLYNOMIAL: return 20;
    default: return 0;
  }
}

bool GetEntryValues(const CMaterials& db, int nModel, int nEntry, std::string& strName,
                    EntryValues& values) {
  // Cleared before anything else, so values holds zeros even when the result is false; strName is
  // then left as it was.
  values.fill(0.0);
  size_t at = 0;
  switch (nModel) {
    case MODEL_CONSTANT:
      if (const CConstantIndex* e = At(db.m_arConstant, nEntry)) {
        strName = e->m_strName;
        values[0] = e->m_dN;
        values[1] = e->m_dK;
        return true;
      }
      return false;
    case MODEL_DRUDE:
      if (const CDrude* e = At(db.m_arDrude, nEntry)) {
        strName = e->m_strName;
        values[0] = e->m_dDamping;
        values[1] = e->m_dPlasmaFreq;
        return true;
      }
      return false;
    case MODEL_SCHOTT:
      if (const CSchott* e = At(db.m_arSchott, nEntry)) {
        strName = e->m_strName;
        Put(values, at, e->m_dA);
        return true;
      }
      return false;
    case MODEL_SELLMEIER:
      if (const CSellmeier* e = At(db.m_arSellmeier, nEntry)) {
        strName = e->m_strName;
        // From here on at counts the places filled; the order of these lines is the order on the
        // entry line, and Build<CSellmeier> relies on it.
        values[at++] = e->m_dExponent;
        values[at++] = e->m_dA;
        Put(values, at, e->m_dB);
        Put(values, at, e->m_dC);
        return true;
      }
      return false;
    case MODEL_HERZBERGER:
      if (const CHerzberger* e = At(db.m_arHerzberger, nEntry)) {
        strName = e->m_strName;
        values[at++] = e->m_dExponent;
        values[at++] = e->m_dA2;
        values[at++] = e->m_dA4;
        values[at++] = e->m_dA0;
        values[at++] = e->m_dAm2;
        Put(values, at, e->m_dB);
        Put(values, at, e->m_dC);
        values[at++] = e->m_dD;
        return true;
      }
      return false;
    case MODEL_POLYNOMIAL:
      if (const CPoly* e = At(db.m_arPoly, nEntry)) {
        strName = e->m_strName;
        Put(values, at, e->m_dNCoef);
        Put(values, at, e->m_dKCoef);
        return true;
      }
      return false;
    default:
      return false;
  }
}

std::string FormatEntryLine(const CMaterials& db, int nModel, int nEntry) {
  std::string strName;
  EntryValues v{};
  if (!GetEntryValues(db, nModel, nEntry, strName, v)) return " ";
  const char* name = strName.c_str();
  switch (nModel) {
    case MODEL_CONSTANT:
    case MODEL_DRUDE:
      // Fifteen significant digits print 0.1 as "0.1", without the binary rounding noise that 17
      // digits would show.
      return kit::Format("%s: %1.15g, %1.15g", name, v[0], v[1]);
    case MODEL_SCHOTT:
      // The tab before the fifth value separates tokens just as a blank does, so the line still
      // parses back into six values.
      return kit::Format("%s: %1.15g, %1.15g, %1.15g, %1.15g,\t%1.15g, %1.15g", name, v[0],
                         v[1], v[2], v[3], v[4], v[5]);
    default: {
      std::string line = kit::Format("%s: ", name);
      const int count = EntryValueCount(nModel);
      for (int i = 0; i < count; ++i) {
        // The blank matters as much as the comma: Tokens splits on it.
        if (i > 0) line += ", ";
        line += kit::Format("%1.15g", v[static_cast<size_t>(i)]);
      }
      return line;
    }
  }
}

std::vector<std::string> FormatTableListing(const CMaterials& db, int nEntry) {
  std::vector<std::string> listing;
  const CTable* t = At(db.m_arTable, nEntry);
  if (!t) return listing;
  listing.push_back(kit::Format("%s:", t->m_strName.c_str()));
  const size_t rows = t->GetRowCount();
  for (size_t r = 0; r < rows; ++r)
    listing.push_back(
        kit::Format(" %1.15g, %1.15g, %1.15g", t->m_arLambda[r], t->m_arN[r], t->m_arK[r]));
  return listing;
}

bool ParseEntryLine(const std::string& strLine, std::string& strName, EntryValues& values) {
  const std::string line = TrimRight(strLine);
  // A blank line leaves strName and values untouched.
  if (line.empty()) return false;
  std::string rest;
  // The last colon is taken because a name may hold one itself: "Glass: new: 1.5, 0" gives the
  // name "Glass: new" and the values 1.5 and 0.
  const size_t colon = line.rfind(':');
  if (colon != std::string::npos) {
    strName = TrimRight(TrimLeft(line.substr(0, colon)));
    rest = line.substr(colon + 1);
  } else {
    // No colon: the first token less its last character, as the file reader does.
    const std::string text = TrimLeft(line);
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    // The line is not blank, so the first token has at least one character and end - 1 cannot wrap
    // below zero. "Glass, 1.5 0" gives "Glass", 1.5 and 0.
    strName = text.substr(0, end - 1);
    rest = text.substr(end);
  }
  // Tokens beyond the twentieth are dropped without an error.
  const std::vector<std::string> tokens = Tokens(rest);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = (i < tokens.size()) ? LeadingNumber(tokens[i]) : 0.0;
  return true;
}

bool InsertModelEntry(CMaterials& db, int nModel, int nPos, const std::string& strName,
                      const EntryValues& values) {
  return EditModel(db, nModel, Edit::Insert, nPos, strName, values);
}

bool ReplaceModelEntry(CMaterials& db, int nModel, int nPos, const std::string& strName,
                       const EntryValues& values) {
  return EditModel(db, nModel, Edit::Replace, nPos, strName, values);
}

// Unlike EditModel this covers the table model too, as removing an entry needs no values.
bool DeleteModelEntry(CMaterials& db, int nModel, int nPos) {
  switch (nModel) {
    case MODEL_CONSTANT: return Erase(db.m_arConstant, nPos);
    case MODEL_TABLE: return Erase(db.m_arTable, nPos);
    case MODEL_SCHOTT: return Erase(db.m_arSchott, nPos);
    case MODEL_SELLMEIER: return Erase(db.m_arSellmeier, nPos);
    case MODEL_DRUDE: return Erase(db.m_arDrude, nPos);
    case MODEL_HERZBERGER: return Erase(db.m_arHerzberger, nPos);
    case MODEL_POLYNOMIAL: return Erase(db.m_arPoly, nPos);
    default: return false;
  }
}

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// "the entry after it" / "the 2 entries after it".
std::string EntriesAfter(int nAfter) {
  return nAfter == 1 ? std::string("the entry after it")
                     : kit::Format("the %d entries after it", nAfter);
}

constexpr const char* kByPosition =
    "Materials are referred to by their position in their list. ";

}  // namespace

std::string InsertMovesQuestion(const CMaterials& db, int nModel, int nPos,
                                const std::string& strName) {
  const int count = db.GetCount(nModel);
  // An empty text tells the caller that there is nothing to ask. Position count is an append,
  // which moves no entry.
  if (nPos < 0 || nPos >= count) return std::string();
  const std::string moved = Quoted(db.GetName(nPos, nModel));
  std::string text = kByPosition;
  text += "Inserting " + Quoted(strName) + " here moves " + moved;
  // The entry at nPos moves as well and is already named, so the rest is one less. With 5 entries
  // and nPos 2, three move: the named one and "the 2 entries after it".
  if (count - nPos > 1) text += " and " + EntriesAfter(count - nPos - 1);
  text += " one place down: documents, layers and shapes that use them will then refer "
          "to other materials.\n\n"
          "Yes: insert it here. No: add it at the end of the list, which moves nothing. "
          "Cancel: add nothing.";
  return text;
}

std::string DeleteMovesQuestion(const CMaterials& db, int nModel, int nPos) {
  const int count = db.GetCount(nModel);
  // Deleting the last entry moves nothing, so there is no question. With 4 entries and nPos 1, the
  // text speaks of "the 2 entries after it".
  if (nPos < 0 || nPos + 1 >= count) return std::string();
  std::string text = kByPosition;
  text += "Deleting " + Quoted(db.GetName(nPos, nModel)) + " moves " +
          EntriesAfter(count - nPos - 1) +
          " one place up: documents, layers and shapes that use them will then refer to "
          "other materials.\n\nDelete it all the same?";
  return text;
}

// Traced for " 0.5, 1.2, 0.01": the first pass reads 0.5 and cuts after its comma, leaving " 1.2,
// 0.01"; the second reads 1.2 and leaves " 0.01"; the third reads 0.01.
TableRow ParseRowLine(const std::string& strLine) {
  std::string text = TrimRight(strLine);
  if (text.empty()) return TableRow{1.0, 1.0, 0.0};
  text = TrimLeft(text);
  double v[3];
  for (double& value : v) {
    // The sign is dropped, so "-0.5" counts as 0.5 and no row value is negative.
    value = std::fabs(LeadingNumber(text));
    // Must come before the search for the cut. In " 1.2, 0.01" the leading blank would otherwise
    // be found first, and 1.2 would be read a second time.
    text = TrimLeft(text);
    const size_t cut = text.find_first_of(" \t,");
    if (cut != std::string::npos) text.erase(0, cut + 1);
  }
  return TableRow{v[0], v[1], v[2]};
}

CTable BuildTableFromListing(const std::vector<std::string>& arListing, bool bCorrect) {
  CTable t;
  if (arListing.empty()) return t;
  const std::string& first = arListing.front();
  // Takes off the colon that FormatTableListing puts after the name.
  t.m_strName = first.empty() ? std::string() : first.substr(0, first.size() - 1);
  for (size_t i = 1; i < arListing.size(); ++i) {
    TableRow row = ParseRowLine(arListing[i]);
    if (bCorrect) {
      // ParseRowLine returns absolute values, so in practice this catches a wavelength of exactly
      // 0.
      if (row.dLambda <= 0.0) row.dLambda = 1.0;
      if (row.dN == 0.0) row.dN = 1.0;
    }
    t.AddRow(row.dLambda, row.dN, row.dK);
  }
  // Rows may have been typed in any order; they are sorted once, after the last one is added.
  t.SortRows();
  return t;
}

IndexPlot SampleIndex(CMaterials& db, int nModel, int nEntry, double dLambda1, double dLambda2) {
  IndexPlot plot;
  plot.dLo = std::min(dLambda1, dLambda2);
  plot.dHi = std::max(dLambda1, dLambda2);
  // A negative entry is sampled as entry 0.
  const int nSafeEntry = std::max(nEntry, 0);
  for (int i = 0; i < kPlotPoints; ++i) {
    // The 99 is kPlotPoints - 1, as 100 points span 99 steps; change both together. For 0.3 to
    // 1.2, i = 0 gives 0.3 and i = 99 gives 1.2.
    const double L = plot.dLo + (static_cast<double>(i) * (plot.dHi - plot.dLo)) / 99.0;
    // The result is left in db.m_dN and db.m_dK, so it is copied out before the next call, and db
    // cannot be const.
    db.GetIndex(L, nSafeEntry, nModel);
    plot.arLambda[static_cast<size_t>(i)] = L;
    plot.arN[static_cast<size_t>(i)] = db.m_dN;
    plot.arK[static_cast<size_t>(i)] = db.m_dK;
  }
  return plot;
}

// ---------------------------------------------------------------------------------
// CMaterialsEditorPresenter

bool CMaterialsEditorPresenter::EntryInList() const {
  // m_nEntry is 0 even when the model has no entries, so handlers test this before they use it as
  // a position.
  return m_nEntry >= 0 && m_nEntry < Materials().GetCount(m_nModelType);
}

// List positions start at 0 and model codes at 1.
void CMaterialsEditorPresenter::OnInitDialog() { OnSelchangeModel(m_nModelType - 1); }

void CMaterialsEditorPresenter::OnSelchangeModel(int nPos) {
  m_bRowButtonsEnabled = false;
  if (nPos >= 0 && nPos < kModelCount) {
    m_nModelSel = nPos;
    m_nModelType = ModelTypeFromName(kModelNames[static_cast<size_t>(nPos)]);
    m_arEntryNames = ModelEntryNames(Materials(), m_nModelType);
    if (IsTable()) m_bRowButtonsEnabled = true;
  } else {
    m_nModelSel = -1;
    m_arEntryNames.clear();
  }
  // Must be reset before the call below: given -1, OnSelchangeEntry keeps m_nEntry, and an empty
  // list would retain the position from the previous model.
  m_nEntry = 0;
  OnSelchangeEntry(m_arEntryNames.empty() ? -1 : 0);
}

void CMaterialsEditorPresenter::OnSelchangeEntry(int nPos) {
  // A position outside the list counts as no selection. m_nEntry then keeps its value, and that
  // entry is shown and plotted.
  if (nPos < -1 || nPos >= static_cast<int>(m_arEntryNames.size())) nPos = -1;
  m_nEntrySel = nPos;
  if (nPos >= 0) m_nEntry = nPos;
  // An empty list has nothing to select: the (empty) entry is shown all the same, so
  // that nothing of the previous model stays on screen.
  ShowEntry();
  PlotIndex();
}

void CMaterialsEditorPresenter::ShowEntry() {
  m_arListing.clear();
  m_nListingSel = -1;
  if (IsTable()) {
    m_arListing = FormatTableListing(Materials(), m_nEntry);
    // The edit line gets the last row, or "name:" for a table without rows, but no listing line is
    // selected. The table branches of the entry commands do nothing until one is chosen.
    m_strLine = m_arListing.empty() ? std::string() : m_arListing.back();
  } else {
    m_strLine = EntryInList() ? FormatEntryLine(Materials(), m_nModelType, m_nEntry) : " ";
  }
}

void CMaterialsEditorPresenter::OnSelchangeListing(int nPos) {
  if (nPos < 0 || nPos >= static_cast<int>(m_arListing.size())) {
    // The edit line keeps its text; only the selection goes.
    m_nListingSel = -1;
    return;
  }
  m_nListingSel = nPos;
  m_strLine = m_arListing[static_cast<size_t>(nPos)];
}

void CMaterialsEditorPresenter::OnKillfocusEntryLine(const std::string& strLine) {
  m_strLine = strLine;
  ParseEntryLine();
}

// The new limit is used at the next PlotIndex. The two limits may be in either order, since
// SampleIndex sorts them.
void CMaterialsEditorPresenter::OnKillfocusLambda1(const std::string& strText) {
  m_dLambda1 = kit::LeadingDecimalNumber(strText);
}

void CMaterialsEditorPresenter::OnKillfocusLambda2(const std::string& strText) {
  m_dLambda2 = kit::LeadingDecimalNumber(strText);
}

bool CMaterialsEditorPresenter::ParseEntryLine() {
  // The leading :: is needed: without it the name would mean this method, which takes no
  // arguments, and the call would not compile.
  if (!::ParseEntryLine(m_strLine, m_strEntryName, m_dValues)) {
    kit::MessageBox("NIMBREL ERROR: Select entry first", "NIMBREL ERROR", kit::MB_OK);
    return false;
  }
  return true;
}

// With 5 entries and nPos 2, Yes gives 2, No gives 5 (the end of the list) and anything else gives
// -1. When nothing would move, nPos comes back without a question.
int CMaterialsEditorPresenter::AskInsertPosition(int nPos, const std::string& strName) const {
  const std::string question = InsertMovesQuestion(Materials(), m_nModelType, nPos, strName);
  if (question.empty()) return nPos;
  switch (kit::MessageBox(question, kMovesEntriesCaption,
                          kit::MB_YESNOCANCEL | kit::MB_ICONWARNING | kit::MB_DEFBUTTON2)) {
    case kit::IDYES: return nPos;
    case kit::IDNO: return Materials().GetCount(m_nModelType);
    default: return -1;
  }
}

// The second button, Cancel, is the default, so pressing Enter at once keeps the entry.
bool CMaterialsEditorPresenter::AskDelete(int nPos) const {
  const std::string question = DeleteMovesQuestion(Materials(), m_nModelType, nPos);
  return question.empty() ||
         kit::MessageBox(question, kMovesEntriesCaption,
                         kit::MB_OKCANCEL | kit::MB_ICONWARNING | kit::MB_DEFBUTTON2) == kit::IDOK;
}

void CMaterialsEditorPresenter::OnInsertEntry() {
  // For a table this serves only to stop a blank line; the parsed name and values are not used,
  // and the text itself goes into the listing.
  if (!ParseEntryLine()) return;
  if (IsTable()) {
    if (m_nListingSel < 0 || m_nListingSel >= static_cast<int>(m_arListing.size())) return;
    // Goes below the selected line, so position 0, which holds the name, cannot be taken by a new
    // row. The selection stays on the same line.
    m_arListing.insert(m_arListing.begin() + m_nListingSel + 1, m_strLine);
    return;
  }
  if (!EntryInList()) return;
  const int nPos = AskInsertPosition(m_nEntry, m_strEntryName);
  if (nPos < 0) return;
  // The result needs no check: the model is not a table, and nPos lies between 0 and the count.
  InsertModelEntry(Materials(), m_nModelType, nPos, m_strEntryName, m_dValues);
  OnSelchangeModel(m_nModelSel);
}

void CMaterialsEditorPresenter::OnReplaceEntry() {
  // Parsed here again, so that the entry never takes the values of an older line.
  if (!ParseEntryLine()) return;
  if (IsTable()) {
    if (m_nListingSel < 0 || m_nListingSel >= static_cast<int>(m_arListing.size())) return;
    m_arListing[static_cast<size_t>(m_nListingSel)] = m_strLine;
    return;
  }
  if (!EntryInList()) return;
  // No question is asked, because a replacement moves no entry.
  ReplaceModelEntry(Materials(), m_nModelType, m_nEntry, m_strEntryName, m_dValues);
  OnSelchangeModel(m_nModelSel);
}

// Does not parse the edit line, so a delete works even when that line is blank.
void CMaterialsEditorPresenter::OnDeleteEntry() {
  if (IsTable()) {
    if (m_nListingSel < 0 || m_nListingSel >= static_cast<int>(m_arListing.size())) return;
    m_arListing.erase(m_arListing.begin() + m_nListingSel);
    // The position now belongs to the next line; clearing it keeps a repeated command from
    // deleting that one too.
    m_nListingSel = -1;
    return;
  }
  if (!EntryInList() || !AskDelete(m_nEntry)) return;
  DeleteModelEntry(Materials(), m_nModelType, m_nEntry);
  OnSelchangeModel(m_nModelSel);
}

void CMaterialsEditorPresenter::OnInsertRow() {
  if (!IsTable() || !EntryInList()) return;
  // With correction on, a wavelength of 0 becomes 1, so a row of three zeros cannot arise and the
  // check in OnReplaceRow is not needed here.
  CTable table = BuildTableFromListing(m_arListing, true);
  // The new table goes after the selected one, whereas OnInsertEntry inserts before it. Behind the
  // last table this is the end of the list, and no question appears.
  const int nPos = AskInsertPosition(m_nEntry + 1, table.m_strName);
  if (nPos < 0) return;
  std::vector<CTable>& list = Materials().m_arTable;
  list.insert(list.begin() + nPos, std::move(table));
  OnSelchangeModel(m_nModelSel);
}

void CMaterialsEditorPresenter::OnReplaceRow() {
  if (!IsTable() || !EntryInList()) return;
  // Built without correction, so zeros stay as typed and the rows have to be checked below.
  CTable table = BuildTableFromListing(m_arListing, false);
  // The check runs over the whole table before the database is touched: a refusal changes nothing,
  // and the listing stays as the user left it.
  for (size_t r = 0; r < table.GetRowCount(); ++r) {
    if (table.m_arLambda[r] == 0.0 && table.m_arN[r] == 0.0 && table.m_arK[r] == 0.0) {
      kit::MessageBox("A table row of three zeros cannot be kept: in the materials file it "
                      "ends the table. Give the row a wavelength above 0.",
                      "NIMBREL ERROR", kit::MB_OK | kit::MB_ICONEXCLAMATION);
      return;
    }
  }
  Materials().m_arTable[static_cast<size_t>(m_nEntry)] = std::move(table);
  OnSelchangeModel(m_nModelSel);
}

void CMaterialsEditorPresenter::OnDeleteRow() {
  // The tests run from left to right, so the user is asked only about a table that exists. It is
  // the whole table that goes, not a listing line.
  if (!IsTable() || !EntryInList() || !AskDelete(m_nEntry)) return;
  DeleteModelEntry(Materials(), MODEL_TABLE, m_nEntry);
  OnSelchangeModel(m_nModelSel);
}

void CMaterialsEditorPresenter::PlotIndex() {
  m_plot = SampleIndex(Materials(), m_nModelType, m_nEntry, m_dLambda1, m_dLambda2);
  // Goes up with every sampling, even when the samples come out the same.
  ++m_nPlotCount;
}
