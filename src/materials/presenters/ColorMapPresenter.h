// The logic of the colour-map dialog (CColorMapDialog): the two maps of a document as
// lists of text lines, the stop being edited, the colour bar between a stop and the
// next, and the write-back on OK.
//
// The lists are the working copy; the document changes only when OK is accepted,
// after the edits passed their checks. A change of either map marks the document
// modified.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "materials/RefIdxColors.h"

class IColorMapDocument;

inline COLORREF MakeColorRef(int r, int g, int b) {
  return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
         (static_cast<COLORREF>(b & 0xFF) << 16);
}
inline int RedOf(COLORREF c) { return static_cast<int>(c & 0xFF); }
inline int GreenOf(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int BlueOf(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// A stop as the dialog first lists it: "%1.5f (%u, %u, %u)" (index, red, green, blue).
std::string FormatColorMapLine(const CRefIdxColors& stop);
// A stop made by Insert or Replace: "%1.5f, (%u, %u, %u)".
std::string FormatEditedColorMapLine(double dIndex, int nRed, int nGreen, int nBlue);

// Reads a line of either format: the index is the line's leading decimal number, red
// the integer after the first "(", green the integer after the next ",", blue the
// integer after the next ","; each component keeps its low 8 bits. A part that is
// missing reads as 0.
CRefIdxColors ParseColorMapLine(const std::string& strLine);

// Sorts lines by their index values, ascending; lines of equal value keep their order
// (a bubble sort that exchanges neighbours only when the lower one is strictly less).
void SortColorMapLines(std::vector<std::string>& arLines);

// The colour bar between a stop and the next: 190 rows counted from the bottom, row i
// holding per channel c_next + (c_sel - c_next) i / 190, truncated toward zero. The
// selected stop's colour is thus at the top and the next one's at the bottom.
inline constexpr int kColorBarRows = 190;
std::array<COLORREF, kColorBarRows> ColorBarRows(COLORREF crSelected, COLORREF crNext);

// The four edits as text: index, red, green, blue.
struct ColorMapEdits {
  std::string strIndex;
  std::string strRed;
  std::string strGreen;
  std::string strBlue;
};

class CColorMapPresenter {
 public:
  IColorMapDocument* m_pDoc = nullptr;  // set by the caller

  int m_nActiveList = 1;  // 1 the real-part list, 2 the imaginary-part list
  int m_nSelected = -1;   // line selected last in the active list; -1 none
  double m_dIndex = 0.0;  // the stop being edited
  int m_nRed = 0;
  int m_nGreen = 0;
  int m_nBlue = 0;

  // The two lists and their selections.
  std::vector<std::string> m_arReal;
  std::vector<std::string> m_arImag;
  int m_nRealSel = -1;
  int m_nImagSel = -1;

  // The colour bars and the index values at their two ends ("%1.5f"); a bar is shown
  // once a line of its list has been selected.
  struct Bar {
    bool bShown = false;
    std::array<COLORREF, kColorBarRows> rows{};
    std::string strTop;     // the selected stop's index value
    std::string strBottom;  // the next stop's
  };
  Bar m_barReal;
  Bar m_barImag;

  // Lists both maps of the document, sorted; the real-part list is active.
  void OnInitDialog();

  // A line of the real (imaginary) list was selected: it becomes the stop being
  // edited and the colour bar shows it and the next line.
  void OnSelchangeReal(int nPos) { OnSelchange(1, nPos); }
  void OnSelchangeImag(int nPos) { OnSelchange(2, nPos); }

  // The edits as the dialog shows them.
  ColorMapEdits GetEdits() const;
  // Takes the edits with the checks of their fields (index 0 to 1e35, components 0 to
  // 255); the first failed check shows its message and returns its field (0 index,
  // 1 red, 2 green, 3 blue) with nothing taken; -1 when all were taken.
  int TakeEdits(const ColorMapEdits& edits);

  // Replace, Insert and Delete act on the active list and clear its selection (the
  // line selected last is then forgotten, so that a later Replace or Delete never acts
  // on a line that is not selected). Replace and Delete need a selected line; Replace
  // and Insert take the edits first and do nothing when a check fails (false).
  bool OnReplace(const ColorMapEdits& edits);
  bool OnInsert(const ColorMapEdits& edits);
  void OnDelete();  // "Must keep at least two entries" for a list of two lines

  // OK: takes the edits; when a check fails returns false and changes nothing (the
  // dialog stays open, and Cancel still leaves the document as it was). Otherwise
  // writes both lists into the document's maps in their order, marks the document
  // modified when a map changed, and returns true.
  bool OnOK(const ColorMapEdits& edits);

  // The stops of a list in its order.
  static std::vector<CRefIdxColors> StopsOf(const std::vector<std::string>& arLines);

 private:
  void OnSelchange(int nList, int nPos);
  std::vector<std::string>& List(int nList) { return nList == 2 ? m_arImag : m_arReal; }
  int& Selection(int nList) { return nList == 2 ? m_nImagSel : m_nRealSel; }
  void Forget();
};
