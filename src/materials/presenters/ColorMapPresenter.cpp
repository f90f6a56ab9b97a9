/*
 * Edits two colour maps as lists of text lines, where the text itself is the data: stops are
 * formatted into lines on opening and parsed back for sorting, selecting and writing. A selection
 * loads one line into the edit values and rebuilds that list's colour bar. Replace, Insert and OK
 * first pass the typed texts through TakeEdits, and each change of a list is followed by a sort
 * and by Forget, because positions may have shifted. The document is written only from OnOK.
 */
#include "materials/presenters/ColorMapPresenter.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "materials/ColorMapDocument.h"

std::string FormatColorMapLine(const CRefIdxColors& stop) {
  // Five decimals are all that the list keeps of an index: 1.234567 becomes 1.23457, and every
  // later parse sees that value.
  return kit::Format("%1.5f (%u, %u, %u)", stop.m_dIndex,
                     static_cast<unsigned>(RedOf(stop.m_crColor)),
                     static_cast<unsigned>(GreenOf(stop.m_crColor)),
                     static_cast<unsigned>(BlueOf(stop.m_crColor)));
}

std::string FormatEditedColorMapLine(double dIndex, int nRed, int nGreen, int nBlue) {
  return kit::Format("%1.5f, (%u, %u, %u)", dIndex, static_cast<unsigned>(nRed & 0xFF),
                     static_cast<unsigned>(nGreen & 0xFF), static_cast<unsigned>(nBlue & 0xFF));
}

CRefIdxColors ParseColorMapLine(const std::string& strLine) {
  CRefIdxColors stop;
  const double v = kit::AtoF(strLine);
  // A NaN would defeat the comparisons in the sort and would never equal itself when OnOK compares
  // maps, so anything not finite becomes 0.
  stop.m_dIndex = std::isfinite(v) ? v : 0.0;
  int c[3] = {0, 0, 0};
  // Starting at the parenthesis skips the comma that edited lines have after the index. For
  // "1.50000, (255, 128, 0)" the passes read 255, then 128 after the next comma, then 0; for "2.0
  // (10" the loop stops after red, and green and blue stay 0.
  size_t pos = strLine.find('(');
  for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
    c[i] = kit::AtoI(strLine.c_str() + pos + 1) & 0xFF;
    pos = strLine.find(',', pos + 1);
  }
  stop.m_crColor = MakeColorRef(c[0], c[1], c[2]);
  return stop;
}

void SortColorMapLines(std::vector<std::string>& arLines) {
  const size_t n = arLines.size();
  std::vector<double> values(n);
  // Each line is parsed once; the values then have to be swapped together with their lines to stay
  // matched.
  for (size_t i = 0; i < n; ++i) values[i] = ParseColorMapLine(arLines[i]).m_dIndex;
  for (size_t pass = 0; pass < n; ++pass)
    for (size_t i = 0; i + 1 < n; ++i)
      if (values[i + 1] < values[i]) {
        std::swap(values[i], values[i + 1]);
        std::swap(arLines[i], arLines[i + 1]);
      }
}

std::array<COLORREF, kColorBarRows> ColorBarRows(COLORREF crSelected, COLORREF crNext) {
  std::array<COLORREF, kColorBarRows> rows{};
  auto channel = [](int sel, int next, int i) {
    // Dividing by a double keeps the fraction until the final cast. From next 10 to selected 200,
    // row 0 gives 10, row 95 gives 105 and the last row, 189, gives 199, one step short of the
    // selected value.
    return static_cast<int>(next + (sel - next) * i / static_cast<double>(kColorBarRows));
  };
  for (int i = 0; i < kColorBarRows; ++i)
    rows[static_cast<size_t>(i)] =
        MakeColorRef(channel(RedOf(crSelected), RedOf(crNext), i),
                     channel(GreenOf(crSelected), GreenOf(crNext), i),
                     channel(BlueOf(crSelected), BlueOf(crNext), i));
  return rows;
}

// ---------------------------------------------------------------------------------

std::vector<CRefIdxColors> CColorMapPresenter::StopsOf(const std::vector<std::string>& arLines) {
  std::vector<CRefIdxColors> stops;
  stops.reserve(arLines.size());
  for (const std::string& line : arLines) stops.push_back(ParseColorMapLine(line));
  return stops;
}

void CColorMapPresenter::OnInitDialog() {
  m_arReal.clear();
  m_arImag.clear();
  if (m_pDoc) {
    for (const CRefIdxColors& stop : m_pDoc->GetRealColorMap())
      m_arReal.push_back(FormatColorMapLine(stop));
    for (const CRefIdxColors& stop : m_pDoc->GetImagColorMap())
      m_arImag.push_back(FormatColorMapLine(stop));
  }
  // Selections are positions in the sorted lists, so sorting comes before any line can be chosen.
  // OnOK writes the stops back in this order too.
  SortColorMapLines(m_arReal);
  SortColorMapLines(m_arImag);
  m_nRealSel = m_nImagSel = -1;
  m_nActiveList = 1;
  m_nSelected = -1;
}

void CColorMapPresenter::OnSelchange(int nList, int nPos) {
  m_nActiveList = nList;
  std::vector<std::string>& list = List(nList);
  // A position outside the list clears the selection, but the list still becomes the active one,
  // and the edit values and the bar keep their last contents.
  if (nPos < 0 || nPos >= static_cast<int>(list.size())) {
    Selection(nList) = -1;
    m_nSelected = -1;
    return;
  }
  Selection(nList) = nPos;
  m_nSelected = nPos;
  const CRefIdxColors sel = ParseColorMapLine(list[static_cast<size_t>(nPos)]);
  m_dIndex = sel.m_dIndex;
  m_nRed = RedOf(sel.m_crColor);
  m_nGreen = GreenOf(sel.m_crColor);
  m_nBlue = BlueOf(sel.m_crColor);
  // The last line has no successor and is paired with itself, which gives a bar of one colour with
  // the same index at both ends. The range check above guarantees that the list is not empty here.
  const size_t nextPos = std::min(static_cast<size_t>(nPos) + 1, list.size() - 1);
  const CRefIdxColors next = ParseColorMapLine(list[nextPos]);
  Bar& bar = nList == 2 ? m_barImag : m_barReal;
  bar.bShown = true;
  bar.rows = ColorBarRows(sel.m_crColor, next.m_crColor);
  bar.strTop = kit::Format("%1.5f", sel.m_dIndex);
  bar.strBottom = kit::Format("%1.5f", next.m_dIndex);
}

ColorMapEdits CColorMapPresenter::GetEdits() const {
  // Up to 15 significant digits, without padding: 1.5 shows as "1.5", not as the list's "1.50000".
  return {kit::Format("%.15g", m_dIndex), kit::Format("%d", m_nRed), kit::Format("%d", m_nGreen),
          kit::Format("%d", m_nBlue)};
}

namespace {
// A byte field: digits only (surrounding white space allowed), 0..255.
bool ParseByte(const std::string& text, int& value) {
  const std::string s = kit::Trim(text);
  // Three digits at most keep v below 1000, so it cannot overflow; "007" gives 7, while "0255",
  // "+5" and "1 2" are refused.
  if (s.empty() || s.size() > 3) return false;
  int v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > 255) return false;
  value = v;
  return true;
}
}  // namespace

// All four fields are checked into locals before any member is assigned, so a failure leaves the
// stop being edited as it was. Callers test for >= 0, since 0 already means that the index field
// failed.
int CColorMapPresenter::TakeEdits(const ColorMapEdits& edits) {
  const unsigned type = kit::MB_OK | kit::MB_ICONEXCLAMATION;
  const std::optional<double> typed = kit::ParseExchangedNumberField(edits.strIndex);
  const double index = typed.value_or(0.0);
  if (!typed || !std::isfinite(index)) {
    kit::AfxMessageBox("Please enter a number.", type);
    return 0;
  }
  if (!(index >= 0.0 && index <= 1e35)) {
    kit::AfxMessageBox("Please enter a number between 0 and 1e+35.", type);
    return 0;
  }
  int c[3] = {0, 0, 0};
  const std::string* texts[3] = {&edits.strRed, &edits.strGreen, &edits.strBlue};
  for (int i = 0; i < 3; ++i)
    if (!ParseByte(*texts[i], c[i])) {
      kit::AfxMessageBox("Please enter an integer between 0 and 255.", type);
      return i + 1;
    }
  m_dIndex = index;
  m_nRed = c[0];
  m_nGreen = c[1];
  m_nBlue = c[2];
  return -1;
}

// Clears only the active list's selection; the other list keeps its own.
void CColorMapPresenter::Forget() {
  Selection(m_nActiveList) = -1;
  m_nSelected = -1;
}

bool CColorMapPresenter::OnReplace(const ColorMapEdits& edits) {
  std::vector<std::string>& list = List(m_nActiveList);
  // Checked before the edits are taken, so that without a selected line no message about a field
  // appears.
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(list.size())) return false;
  if (TakeEdits(edits) >= 0) return false;
  const std::string line = FormatEditedColorMapLine(m_dIndex, m_nRed, m_nGreen, m_nBlue);
  // Once the old line is gone, position m_nSelected - 1 is still valid for any selection but the
  // first. The position matters for equal indexes, whose order the sort keeps: the new line lands
  // before an equal line that stood directly above it.
  list.erase(list.begin() + m_nSelected);
  // The new line goes one position above the old one (the first line's replacement
  // to the end); the sort then puts it in its place.
  if (m_nSelected == 0)
    list.push_back(line);
  else
    list.insert(list.begin() + (m_nSelected - 1), line);
  SortColorMapLines(list);
  Forget();
  return true;
}

bool CColorMapPresenter::OnInsert(const ColorMapEdits& edits) {
  if (TakeEdits(edits) >= 0) return false;
  std::vector<std::string>& list = List(m_nActiveList);
  // Added at the end, the new line sorts behind existing lines of the same index.
  list.push_back(FormatEditedColorMapLine(m_dIndex, m_nRed, m_nGreen, m_nBlue));
  SortColorMapLines(list);
  Forget();
  return true;
}

void CColorMapPresenter::OnDelete() {
  std::vector<std::string>& list = List(m_nActiveList);
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(list.size())) return;
  // A refused deletion leaves the selection in place, unlike a successful one.
  if (list.size() > 2) {
    list.erase(list.begin() + m_nSelected);
    Forget();
  } else {
    kit::AfxMessageBox("Must keep at least two entries", kit::MB_OK);
  }
}

bool CColorMapPresenter::OnOK(const ColorMapEdits& edits) {
  // The edit fields must be valid even though their values are not written: only lines already put
  // into a list by Insert or Replace reach the document.
  if (TakeEdits(edits) >= 0) return false;
  if (!m_pDoc) return true;
  std::vector<CRefIdxColors> real = StopsOf(m_arReal);
  std::vector<CRefIdxColors> imag = StopsOf(m_arImag);
  // The comparison has to come before the moves, which empty the local vectors; unchanged maps
  // cause no call to SetColorMaps.
  if (real != m_pDoc->GetRealColorMap() || imag != m_pDoc->GetImagColorMap())
    m_pDoc->SetColorMaps(std::move(real), std::move(imag));
  return true;
}
