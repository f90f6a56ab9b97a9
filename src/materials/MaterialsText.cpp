// The text of the materials file: the reader (ReadMaterialsStream), which takes its
// words from MaterialsWords.h, and the writer (FormatMaterialsFile). What touches the
// file on disk (its stamp, the folder's lock, leftovers of killed writes, the user's
// copy) is in MaterialsFile.cpp.
#include "materials/MaterialsFile.h"

#include <algorithm>
#include <array>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/text/CText.h"
#include "materials/MaterialsWords.h"

namespace {

using namespace materials_words;

// What was done with a line not taken as written, as the notice at start tells it.
constexpr const char* kPassedOverNote = "passed over as a note";
constexpr const char* kPassedOverNoEntry = "passed over (no entry)";
constexpr const char* kPassedOverWords = "passed over (words that are no entry)";
constexpr const char* kPassedOverMoreValues = "passed over (more than an entry's values)";
constexpr const char* kReadNoBreakSpace = "read with blanks for its no-break spaces";
constexpr const char* kLongLineStop =
    "could not be read (a line of 250 characters or more): the reading stopped here, and "
    "nothing after it is in use";

std::string ReadWithoutColon(const std::string& name) {
  return "read as the entry \"" + name + "\" (its colon was missing)";
}

enum class Section { None, Version, Constant, Drude, Sellmeier, Herzberger, Schott, Poly, Table };

// The section whose name text holds (the first of the names, in the order below), and
// where that name is in text.
Section FindSectionName(const std::string& text, size_t* pAt, size_t* pSize) {
  auto has = [&](const char* s) {
    const size_t at = text.find(s);
    if (at == std::string::npos) return false;
    *pAt = at;
    *pSize = std::char_traits<char>::length(s);
    return true;
  };
  if (has("[NIMBREL V3.0]") || has("[NIMBREL V4.0]") || has("[NIMBREL V5.0]"))
    return Section::Version;
  if (has("[CONSTANTS]")) return Section::Constant;
  if (has("[DRUDE METALS]") || has("[DRUDE]")) return Section::Drude;
  if (has("[SELLMEIER]")) return Section::Sellmeier;
  if (has("[HERZBERGER]")) return Section::Herzberger;
  if (has("[SCHOTT]")) return Section::Schott;
  if (has("[RATIONAL]") || has("[POLYNOMIAL]")) return Section::Poly;
  if (has("[TABLE]")) return Section::Table;
  return Section::None;
}

// The section whose name the line holds. A name written in another case ("[Constants]")
// is that section too; *pOtherCase then receives the name as the line writes it. So is,
// on a line of its own (bWholeLine), a name with blanks inside its brackets ("[
// CONSTANTS ]") or a name in capitals without them ("CONSTANTS").
Section IdentifySection(const std::string& line, std::string* pOtherCase = nullptr,
                        bool bWholeLine = true) {
  const size_t first = line.find_first_not_of(" \t\v\f");
  if (first == std::string::npos) return Section::None;
  size_t at = 0, size = 0;
  Section s = FindSectionName(line, &at, &size);
  if (s != Section::None) return s;
  const bool bBracket = line.find('[') != std::string::npos;
  std::string upper;
  for (const char c : line) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (bBracket) s = FindSectionName(upper, &at, &size);
  if (s == Section::None && bWholeLine && line.size() <= kMaxText) {
    // The line's words joined, in brackets when it has none.
    std::string joined;
    for (const char c : bBracket ? upper : line)
      if (!IsBlank(static_cast<unsigned char>(c))) joined += c;
    if (!bBracket) joined = "[" + joined + "]";
    for (const char* name : {"[CONSTANTS]", "[DRUDEMETALS]", "[DRUDE]", "[SELLMEIER]", "[HERZBERGER]",
                             "[SCHOTT]", "[RATIONAL]", "[POLYNOMIAL]", "[TABLE]"})
      if (joined == name) s = FindSectionName(name, &at, &size);
    if (s == Section::None && joined == "[DRUDEMETALS]") s = Section::Drude;
    at = first;
    size = line.find_last_not_of(" \t\v\f") + 1 - first;
  }
  if (s != Section::None && pOtherCase) *pOtherCase = line.substr(at, size);
  return s;
}

const char* SectionName(Section s) {
  switch (s) {
    case Section::Constant: return "[CONSTANTS]";
    case Section::Drude: return "[DRUDE]";
    case Section::Sellmeier: return "[SELLMEIER]";
    case Section::Herzberger: return "[HERZBERGER]";
    case Section::Schott: return "[SCHOTT]";
    case Section::Poly: return "[POLYNOMIAL]";
    case Section::Table: return "[TABLE]";
    default: return "";
  }
}

// An entry past the count of section s, left out.
std::string PassedOverBeyondCount(Section s) {
  return std::string("passed over (an entry beyond the \"total =\" of ") + SectionName(s) + ")";
}

// Stores e at position i of list: overwrites an entry already there, appends otherwise.
template <class T>
void StoreAt(std::vector<T>& list, size_t i, T&& e) {
  if (i < list.size())
    list[i] = std::move(e);
  else
    list.push_back(std::move(e));
}

// Pointers to an entry's values in file order.
struct ValueSlots {
  double* p[20];
  int n = 0;
  void Add(double& d) { p[n++] = &d; }
  template <size_t N>
  void Add(std::array<double, N>& a) {
    for (double& d : a) Add(d);
  }
};


// ---------------------------------------------------------------------------------
// Reading
//
// The file is read by its lines. Outside a section's entries a line holding a
// section's name begins that section; every other line is passed over (before the
// first section: the version and header lines). A section is its count ("total", "=",
// the number: three words) and its entries. An entry is read from its line when the
// line decides it, and by the flow of words (the way the writer's words read wherever
// their line ends fall) only where the lines do not:
//
//   - A line is an entry when it names one and holds the model's values and no more
//     than one name: "Glass: 1.5, 0", "My glass:1.5,0", "Au:1: 216, 72500" (the name
//     is the text before the colon of the line's last word that ends one). Read
//     silently. With more values than the model's, the rest is passed over (told).
//     Written without its colon ("Glass = 1.5, 0", "Glass=1.5,0", "Glass 1.5, 0"), it
//     is that entry, told.
//   - A line whose first word begins with "#", ";" or "//" is a note, whole; so is the
//     rest of a line from such a word after its first. A line of words that ends in
//     no value ("TODO", "NOTE measured in May", "==========") is passed over as a
//     note too. Notes are told, and they never take an entry's place nor change the
//     section. A line the reader does not know ("My glass 1.5, 0") is passed over,
//     told: no entry takes its place.
//   - Every other line (a name with fewer values than the model's, values alone,
//     several names) is read as words: a name, then its values wherever they are,
//     until the entry has them all. A name that begins a line always begins the next
//     entry (the one before keeps the values it had, told); one inside a line does
//     so once the entry before has a value at least ("a: b: 1, 0" is "a", whose first
//     value "b:" is no number).
//
// A table is a name, its rows and the closing row "0. 0. 0.". Rows one a line of three
// numbers are read as they come; from the first line that is not, the table is decided
// on all its lines up to its closing row (ReadRows), never on a part of them: lines of
// two or three numbers are rows (two: wavelength and n, k 0, told); lines all of one
// length of four or more numbers are rows whose numbers after k are passed over
// (told); where the lines are not rows, the numbers are rows three at a time, as the
// flow of words has them, when they come in threes up to the closing row; otherwise
// each line that is a row is read and each that is none is left out, told.
//
// Where a name's line holds values after it (all of a section on one line, a file
// whose words were laid out again), the flow of words decides first. So every file
// the writer writes reads silently, with its words on any lines.
//
// The count stays what it always was: entries after it are not read (told when a line
// there is an entry), and a section ends at the next section's name even when it holds
// fewer entries (told). Notes that are entries as the writer writes them ("#3: 1.7, 0",
// a name that an older build wrote as typed) are entries where the section's entries
// fall short of its count by just their number. A model's section that comes again
// adds its entries after those of the first, told. A value that is no decimal number a
// double holds reads as its leading decimal number (0 without one), told.

enum class Step { Ok, Section, End, Stop };

// What a line of a section is, taken on its own.
struct LineForm {
  enum Kind { Blank, Note, NoteLike, Unknown, Values, Entry, Undecided } kind = Blank;
  std::string name;
  size_t nValuesAt = 0, nValuesEnd = 0;  // where its values are
  int nValues = 0;
  bool bNoColon = false;    // named without its colon
  size_t nNoteAt = std::string::npos;  // a note after its values
};

class CReader {
 public:
  CReader(CMaterials& db, std::istream& in, MaterialsReadResult& result)
      : m_db(db), m_lines(in), m_result(result) {}
  ~CReader() {
    m_result.nCharsLooked = m_nLooked;
    if (!m_result.findings.empty()) {
      m_result.nLine = m_result.findings.front().nLine;
      m_result.strError = m_result.findings.front().strWhat;
    }
  }

  void Run() {
    Section last = Section::None;  // the section read last, until the next one
    bool bLine = Load(false);
    while (bLine) {
      if (m_next != Section::None && Peek().Empty()) {
        const Section s = m_next;
        if (s == Section::Version) {
          last = Section::None;
          bLine = Load(false);
          continue;
        }
        if (!m_otherCase.empty())
          Told(std::string("read as ") + SectionName(s) + " (its name was written \"" + m_otherCase + "\")");
        if (!ReadSection(s)) return;
        last = s;
        bLine = m_bLine;
        continue;
      }
      // The rest of this line (all of it between sections). Text there is passed over,
      // but an entry there is one past the count, and a note (an entry commented out)
      // is not written again. A line in brackets that names no section ("[CONSTANT]")
      // leaves what follows it unread.
      if (m_bLineStart && m_next == Section::None && IsBracketLine()) {
        Note("passed over: no section has this name, so the lines after it up to the next section are not read");
      } else if (last != Section::None && !Peek().Empty()) {
        if (m_bLineStart) {
          const LineForm f = Classify(last == Section::Table ? 3 : ValueCount(last));
          if (f.kind == LineForm::Note) Told(kPassedOverNote);
          if (f.kind == LineForm::Entry || f.kind == LineForm::Undecided) Note(PassedOverBeyondCount(last));
        } else {
          Note(NameWordAhead() ? PassedOverBeyondCount(last) : kPassedOverMoreValues);
        }
      }
      m_at = m_end;
      if (m_next == Section::None) bLine = Load(false);
    }
  }

 private:
  // ---- Findings
  void Stop(const std::string& why, int nLine = 0) {
    if (!m_result.bComplete) return;
    m_result.bComplete = false;
    m_bStopped = true;
    Record(why, nLine, false);
  }
  // Damage the reading goes past: something of the file is not in use.
  void Note(const std::string& why, int nLine = 0) {
    m_result.bDamaged = true;
    Record(why, nLine, false);
  }
  // A hand edit read as meant, which the writer does not write back as it stands.
  void Told(const std::string& why, int nLine = 0) {
    m_result.bDamaged = true;
    Record(why, nLine, true);
  }
  void Record(const std::string& why, int nLine, bool bAsMeant) {
    if (nLine <= 0) nLine = m_bLine ? m_nLine : m_lines.EndLineNumber();
    auto& found = m_result.findings;
    if (!found.empty() && found.back().nLine == nLine && found.back().strWhat == why) return;
    ++m_result.nFindings;
    m_result.bAllAsMeant = m_result.bAllAsMeant && bAsMeant;
    if (found.size() < MaterialsReadResult::kMaxFindings) found.push_back({nLine, why});
  }

  // ---- Lines and words
  // The next line; false at the end of the text or where damage stops the reading.
  // Inside a section's entries (bEntries) lines may be long, words may not; elsewhere
  // lines are read whole and held to kMaxText characters.
  bool Load(bool bEntries) {
    bool bLong = false;
    m_bLine = m_lines.Next(m_text, bLong);
    m_nLine = m_lines.Number();
    m_at = 0;
    m_end = m_text.size();
    m_next = Section::None;
    m_otherCase.clear();
    m_bLineStart = true;
    if (!m_bLine) return false;
    if (bLong) {
      Stop("could not be read (a line of 16 MB or more): the reading stopped here, and nothing after it is in use");
      return m_bLine = false;
    }
    if (!bEntries && m_text.size() > kMaxText) {
      Stop(kLongLineStop);
      return m_bLine = false;
    }
    const size_t first = SpacesEnd(m_text, 0);
    if (first == m_text.size() || IsNoteMark(std::string_view(m_text).substr(first))) return true;
    // A section's name: from the first word holding "[" on (a name's word, which ends
    // in its colon, is none), or a line of capitals alone.
    size_t at = m_text.find('[');
    if (at != std::string::npos) {
      Cut c = Look(0);
      while (!c.Empty() && (T(c).find('[') == std::string_view::npos || T(c).back() == ':')) c = Look(c.end);
      at = c.Empty() ? std::string::npos : c.begin;
      if (!c.Empty()) m_next = IdentifySection(m_text.substr(at), &m_otherCase, at == first);
    } else if (m_text.size() <= 24 && m_text.find_first_not_of(" \tABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
      m_next = IdentifySection(m_text, &m_otherCase, true);
    }
    if (m_next != Section::None) m_end = at == std::string::npos ? 0 : at;
    if (bEntries)
      for (Cut c = Look(0); !c.Empty(); c = Look(c.end))
        if (c.nRaw > kMaxText) {
          Stop("could not be read (a word of 250 characters or more): the reading stopped here, and nothing after it is in use");
          return m_bLine = false;
        }
    return true;
  }
  Cut Look(size_t from) {
    const Cut c = CutWord(m_text, from, m_end);
    m_nLooked += c.end - std::min(from, c.end);
    return c;
  }
  Cut Peek() { return Look(m_at); }
  std::string_view T(const Cut& c) const { return std::string_view(m_text).substr(c.begin, c.end - c.begin); }
  void Take(const Cut& c) {
    m_at = c.end;
    m_bLineStart = false;
  }
  // Whether the line is a name in brackets ("[CONSTANT]", "[ Tables ]").
  bool IsBracketLine() const {
    const size_t first = SpacesEnd(m_text, 0);
    const size_t last = m_text.find_last_not_of(" \t\v\f");
    return first < m_text.size() && m_text[first] == '[' && last != std::string::npos && m_text[last] == ']';
  }
  // Whether a word ending in a colon is ahead on this line.
  bool NameWordAhead() {
    for (Cut c = Peek(); !c.Empty(); c = Look(c.end))
      if (T(c).back() == ':') return true;
    return false;
  }

  // Moves to the next word of the section, passing over blank lines and note lines
  // (told; kept as entries they may be, KeepNoteEntry, while a name is due).
  Step NextWord(Section s, bool bNameDue) {
    for (;;) {
      if (!m_bLine) return m_bStopped ? Step::Stop : Step::End;
      const Cut c = Peek();
      if (!c.Empty()) {
        if (!m_bLineStart || !IsNoteMark(T(c))) return Step::Ok;
        Told(kPassedOverNote);
        if (bNameDue) KeepNoteEntry(s);
        m_at = m_end;
        continue;
      }
      if (m_next != Section::None) return Step::Section;
      if (!Load(true)) return m_bStopped ? Step::Stop : Step::End;
    }
  }

  // What the line the reader is at the start of is, for an entry of nWanted values.
  LineForm Classify(int nWanted) {
    LineForm f;
    size_t first = std::string::npos, colonEnd = std::string::npos;
    int nWords = 0, nColons = 0, nNameWords = 0;
    bool bAllValues = true, bLastValue = false, bFirstNumber = false, bFirstNameChar = false;
    // The first words (a name without its colon is among them).
    std::array<Cut, 4> head{};
    size_t nHead = 0;
    Cut c = Peek();
    for (; !c.Empty(); c = Look(c.end), ++nWords) {
      const std::string_view w = T(c);
      if (nWords == 0) {
        first = c.begin;
        if (IsNoteMark(w)) {
          f.kind = LineForm::Note;
          return f;
        }
        bFirstNumber = IsNumberWord(w);
        bFirstNameChar = MayBeginNameOfWords(w);
      } else if (IsNoteMark(w)) {
        f.nNoteAt = c.begin;
        break;
      }
      const bool bValue = IsNumberWord(w) || IsSeparator(w);
      if (nHead < head.size()) head[nHead++] = c;
      if (w.back() == ':') {
        ++nColons;
        colonEnd = c.end;
        nNameWords = nWords + (w.size() > 1 ? 1 : 0);
        f.nValues = 0;
        f.nValuesAt = c.end;
      } else if (colonEnd != std::string::npos && !IsSeparator(w)) {
        ForEachValueText(w, [&f](std::string_view) { ++f.nValues; });
      }
      bAllValues = bAllValues && bValue;
      bLastValue = bValue;
    }
    const size_t end = c.Empty() ? m_end : c.begin;
    f.nValuesEnd = end;
    if (nWords == 0) return f;
    if (colonEnd != std::string::npos) {
      std::string_view name = std::string_view(m_text).substr(first, colonEnd - 1 - first);
      while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
      f.name = name;
      const bool bOneWordName = nNameWords <= 1;
      if (nColons > 1 || (!bOneWordName && bFirstNumber))
        f.kind = LineForm::Undecided;
      else if (!bOneWordName && !bFirstNameChar)
        f.kind = LineForm::Unknown;  // "% measured: 12 May"
      else if (f.name.size() > kMaxNameBytes)
        f.kind = LineForm::Unknown;
      else
        f.kind = f.nValues >= nWanted ? LineForm::Entry : LineForm::Undecided;
      return f;
    }
    if (bAllValues) {
      f.kind = LineForm::Values;
      return f;
    }
    // Named without its colon: "Glass = 1.5, 0", "My glass= 1.5", "Glass=1.5,0" or a
    // word and values ("Glass 1.5, 0"; a mark at its end stands for the colon).
    if ((bLastValue || T(head[0]).find('=') != std::string_view::npos) && NameWithoutColon(head, nHead, end, f)) {
      f.kind = LineForm::Entry;
      f.bNoColon = true;
      return f;
    }
    f.kind = bLastValue ? LineForm::Unknown : LineForm::NoteLike;
    return f;
  }
  bool NameWithoutColon(const std::array<Cut, 4>& head, size_t nHead, size_t end, LineForm& f) {
    auto values = [&](size_t from) {
      int n = 0;
      for (Cut c = Look(from); !c.Empty() && c.begin < end; c = Look(c.end)) {
        if (IsSeparator(T(c))) continue;
        if (!IsNumberWord(T(c))) return -1;
        ForEachValueText(T(c), [&n](std::string_view) { ++n; });
      }
      return n;
    };
    std::string_view w0 = T(head[0]);
    if (IsNumberWord(w0)) return false;
    // "name =" or "name=" among the first words, or "name=values" in the first.
    for (size_t k = 0; k < nHead; ++k) {
      const std::string_view w = T(head[k]);
      const size_t eq = w.find('=');
      if (eq == std::string_view::npos) {
        if (IsNumberWord(w)) break;
        continue;
      }
      const size_t valuesAt = eq + 1 == w.size() ? head[k].end : head[k].begin + eq + 1;
      if (eq + 1 < w.size() && !IsNumberWord(w.substr(eq + 1))) return false;
      std::string_view name = std::string_view(m_text).substr(head[0].begin, head[k].begin + eq - head[0].begin);
      while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
      f.nValues = values(valuesAt);
      f.nValuesAt = valuesAt;
      f.name = name;
      return f.nValues > 0 && !name.empty() && name.size() <= kMaxNameBytes && HoldsNameChar(name);
    }
    f.nValues = values(head[0].end);
    if (f.nValues <= 0 || !HoldsNameChar(w0)) return false;
    const auto last = static_cast<unsigned char>(w0.back());
    const bool bOwn = (last >= '0' && last <= '9') || ((last | 0x20) >= 'a' && (last | 0x20) <= 'z') || last >= 0x80;
    f.name = bOwn ? w0 : w0.substr(0, w0.size() - 1);
    f.nValuesAt = head[0].end;
    return true;
  }

  // ---- Sections
  size_t ListSize(Section s) const {
    switch (s) {
      case Section::Constant: return m_db.m_arConstant.size();
      case Section::Drude: return m_db.m_arDrude.size();
      case Section::Sellmeier: return m_db.m_arSellmeier.size();
      case Section::Herzberger: return m_db.m_arHerzberger.size();
      case Section::Schott: return m_db.m_arSchott.size();
      case Section::Poly: return m_db.m_arPoly.size();
      case Section::Table: return m_db.m_arTable.size();
      default: return 0;
    }
  }
  int ValueCount(Section s) {
    int n = 0;
    WithNewEntry(s, [&n](auto&, ValueSlots& v, auto&) { n = v.n; });
    return n;
  }

  // The section's count and entries; false when the reading stops.
  bool ReadSection(Section s) {
    const size_t base = ListSize(s);
    if (base > 0) Told(std::string("read as more entries of ") + SectionName(s) + ", after those of its first section");
    m_at = m_end = m_text.size();  // the rest of the section's line is its name's
    m_next = Section::None;
    std::string count;
    for (int t = 0; t < 3; ++t) {  // "total", "=", the count
      const Step st = NextWord(s, false);
      if (st != Step::Ok) return EndedEarly(s, st);
      const Cut c = Peek();
      count = T(c);
      Take(c);
    }
    const int n = kit::AtoI(count);
    m_notes.clear();
    // Entries are stored only as the file holds them, so a huge count costs nothing.
    for (int i = 0; i < n; ++i) {
      m_nEntriesRead = i;
      const Step st = s == Section::Table ? ReadTable(base + static_cast<size_t>(i))
                                          : ReadEntry(s, base + static_cast<size_t>(i));
      if (st == Step::Ok) continue;
      if (st != Step::Stop && TakeNoteEntries(s, base, n - i)) return st == Step::Section;
      return EndedEarly(s, st);
    }
    return true;
  }
  bool EndedEarly(Section s, Step st) {
    if (st == Step::Section)
      Note(std::string("read as the next section: ") + SectionName(s) + " ends with fewer entries than its \"total =\" gives");
    if (st == Step::End)
      Stop(std::string("the file ends here, before all entries of ") + SectionName(s) +
           " its \"total =\" gives: those read are in use");
    return st == Step::Section;
  }

  // Passes over what names no entry up to the next name (left at the reader); an
  // entry that its line decides is read whole and stored at position at (*pRead).
  Step FindName(Section s, size_t at, bool* pRead) {
    *pRead = false;
    const int nWanted = s == Section::Table ? 3 : ValueCount(s);
    for (;;) {
      const Step st = NextWord(s, s != Section::Table);
      if (st != Step::Ok) return st;
      if (!m_bLineStart) {
        const Cut c = Peek();
        if (NameAt(c)) return Step::Ok;
        if (IsNoteMark(T(c))) {
          Told(kPassedOverNote);
          m_at = m_end;
          continue;
        }
        Note(s == Section::Table ? "passed over (more than a table's rows)" : kPassedOverMoreValues);
        Take(c);
        continue;
      }
      LineForm f = Classify(nWanted);
      switch (f.kind) {
        case LineForm::Entry:
          if (s == Section::Table) return Step::Ok;
          StoreLine(s, at, f);
          *pRead = true;
          return Step::Ok;
        case LineForm::Undecided:
          return Step::Ok;
        case LineForm::NoteLike:
          Told(kPassedOverNote);
          break;
        case LineForm::Values:
          Note(m_nEntriesRead > 0 ? kPassedOverMoreValues : kPassedOverWords);
          break;
        default:
          Note(kPassedOverNoEntry);
          break;
      }
      m_at = m_end;
    }
  }

  // Where the name that begins with word c ends (after its colon; Empty(): c begins
  // none): a word ending in its colon, or the words up to the first such one, none of
  // them a number and the first holding a letter or a digit ("My glass:"), or a word
  // followed by the colon alone ("12 : 1.5, 0", "% : 1.5, 0").
  Cut NameEnd(Cut c) {
    const std::string_view w = T(c);
    if (w.back() == ':') return c;
    const Cut next = Look(c.end);
    if (!next.Empty() && T(next) == ":") return next;
    if (IsNumberWord(w) || !MayBeginNameOfWords(w)) return {};
    // The next word of the line ending in a colon, found once for the words before it.
    if (m_colonAhead.nLine != m_nLine || c.begin < m_colonAhead.from || c.begin > m_colonAhead.at) {
      Cut k = next;
      while (!k.Empty() && T(k).back() != ':') k = Look(k.end);
      m_colonAhead = {m_nLine, c.begin, k.Empty() ? std::string::npos : k.begin};
    }
    if (m_colonAhead.at == std::string::npos || m_colonAhead.at - c.begin > kMaxNameBytes) return {};
    for (c = next; !c.Empty(); c = Look(c.end)) {
      if (c.end - next.begin > kMaxNameBytes || IsNumberWord(T(c))) return {};
      if (T(c).back() == ':') return c;
    }
    return {};
  }
  bool NameAt(const Cut& c) { return !NameEnd(c).Empty(); }

  // The name at the reader (NameEnd). False (nothing read) when there is none.
  bool TakeName(std::string& name) {
    const Cut first = Peek();
    const Cut c = NameEnd(first);
    if (c.Empty()) return false;
    const std::string_view w = std::string_view(m_text).substr(first.begin, c.end - first.begin);
    name = w.substr(0, w.size() - 1);
    while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.pop_back();
    Take(c);
    DropMarksFromName(name);
    return true;
  }

  // The values of word w (on this line) into v from got on; told where a value is no
  // number or there are more than the entry's.
  void TakeValues(std::string_view w, ValueSlots& v, int& got) {
    if (IsSeparator(w)) return;
    if (HoldsNoBreakSpace(w)) Told(kReadNoBreakSpace);
    bool bMore = false;
    ForEachValueText(w, [&](std::string_view t) {
      if (got == v.n) {
        bMore = true;
        return;
      }
      double d = 0;
      if (!ReadDecimalValue(t, d))
        Note("could not be read whole: \"" + std::string(t) + "\" is no number and is read as " + kit::Format("%g", d));
      *v.p[got++] = d;
    });
    if (bMore) Note(kPassedOverMoreValues);
  }
  // A byte-order mark is no part of a name: dropped, told.
  void DropMarksFromName(std::string& name, int nLine = 0) {
    if (DropByteOrderMarks(name))
      Told("read as the entry \"" + name + "\" (a byte-order mark in its name was dropped)", nLine);
  }
  std::string FewerValues(int n) {
    return kit::Format("could not be read: the entry has fewer than its %d values and keeps the values before it", n);
  }

  // An entry that its line decides.
  void StoreLine(Section s, size_t at, LineForm& f) {
    if (f.bNoColon) Told(ReadWithoutColon(f.name));
    DropMarksFromName(f.name);
    WithNewEntry(s, [&](auto& e, ValueSlots& v, auto& list) {
      int got = 0;
      for (Cut c = Look(f.nValuesAt); !c.Empty() && c.begin < f.nValuesEnd; c = Look(c.end)) TakeValues(T(c), v, got);
      if (got < v.n) Note(FewerValues(v.n));
      e.m_strName = std::move(f.name);
      StoreAt(list, at, std::move(e));
    });
    if (f.nNoteAt != std::string::npos) Told(kPassedOverNote);
    m_at = m_end;
  }

  // The next entry of section s (not a table), stored at position at.
  Step ReadEntry(Section s, size_t at) {
    bool bRead = false;
    for (;;) {
      const Step st = FindName(s, at, &bRead);
      if (st != Step::Ok || bRead) return st;
      const int nLine = m_nLine;
      std::string name;
      if (TakeName(name)) return ReadValues(s, at, std::move(name), nLine);
      Note(kPassedOverNoEntry);
      m_at = m_end;
    }
  }

  // The values of the entry named on line nLine, as words wherever they are.
  Step ReadValues(Section s, size_t at, std::string name, int nLine) {
    Step result = Step::Ok;
    WithNewEntry(s, [&](auto& e, ValueSlots& v, auto& list) {
      int got = 0;
      while (got < v.n) {
        const Cut c = Peek();
        if (c.Empty()) {
          // Values may go on in the next lines, but not past a line that names an entry.
          if (m_next != Section::None) break;
          if (!Load(true)) {
            result = m_bStopped ? Step::Stop : Step::End;
            break;
          }
          if (Peek().Empty()) continue;
          const LineForm f = Classify(v.n);
          if (f.kind == LineForm::Note || f.kind == LineForm::NoteLike) {
            Told(kPassedOverNote);
            m_at = m_end;
          } else if (f.kind == LineForm::Unknown) {
            Note(kPassedOverNoEntry);
            m_at = m_end;
          } else if ((f.kind == LineForm::Entry || f.kind == LineForm::Undecided) &&
                     !IsNumberWord(T(Peek())) && !IsSeparator(T(Peek()))) {
            break;  // a line that names an entry (a number first is a value due)
          }
          continue;
        }
        const std::string_view w = T(c);
        if (!m_bLineStart && IsNoteMark(w)) {
          Told(kPassedOverNote);
          m_at = m_end;
          continue;
        }
        if (w.back() == ':' && got > 0) break;  // the next entry's name
        Take(c);
        TakeValues(w, v, got);
      }
      if (got < v.n && result != Step::Stop) Note(FewerValues(v.n), nLine);
      if (result == Step::Stop) return;
      e.m_strName = std::move(name);
      StoreAt(list, at, std::move(e));
    });
    return result;
  }

  // ---- Tables
  Step ReadTable(size_t at) {
    bool bRead = false, bLineStart = false;
    std::string name;
    for (;;) {
      const Step st = FindName(Section::Table, at, &bRead);
      if (st != Step::Ok) return st;
      bLineStart = m_bLineStart;
      if (TakeName(name)) break;
      Note(kPassedOverNoEntry);
      m_at = m_end;
    }
    CTable t;
    t.m_strName = std::move(name);
    const int nNameLine = m_nLine;
    const bool bAlone = bLineStart && Peek().Empty() && m_next == Section::None;
    Step st = Step::Ok;
    if (bAlone) {
      // Rows as the writer writes them, one a line.
      for (;;) {
        if (!Load(true)) {
          st = m_bStopped ? Step::Stop : Step::End;
          break;
        }
        const Cut c = Peek();
        if (c.Empty()) {
          if (m_next != Section::None) break;
          continue;
        }
        if (IsNoteMark(T(c))) {
          Told(kPassedOverNote);
          m_at = m_end;
          continue;
        }
        double row[3];
        if (!ReadRowLine(row)) break;
        if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0) {
          m_at = m_end;
          t.SortRows();
          StoreAt(m_db.m_arTable, at, std::move(t));
          return Step::Ok;
        }
        t.AddRow(row[0], row[1], row[2]);
      }
    }
    if (st == Step::Ok) st = ReadRows(t, bAlone, nNameLine);
    if (st != Step::Stop) {
      t.SortRows();
      StoreAt(m_db.m_arTable, at, std::move(t));
    }
    return st;
  }

  // Whether the line is a row as the writer writes it: three decimal numbers alone
  // (blank lines and notes passed over first), read into row.
  bool ReadRowLine(double* row) {
    int n = 0;
    for (Cut c = Peek(); !c.Empty(); c = Look(c.end)) {
      const std::string_view w = T(c);
      if (IsSeparator(w)) continue;
      if (HoldsNoBreakSpace(w)) return false;
      const int k = ReadDecimalValues(w, row + n, 3 - n);
      if (k < 0) return false;
      n += k;
    }
    return n == 3;
  }

  // The rows of table t from the reader on, decided on all its lines up to its closing
  // row (bAlone: its name stands alone on its line).
  Step ReadRows(CTable& t, bool bAlone, int nNameLine) {
    struct RowLine {
      int nLine;
      size_t nFrom, nTo;   // its numbers in values
      std::string bad;     // a word in it that is no number (the numbers before it count)
    };
    std::vector<double> values;
    std::vector<RowLine> lines;
    bool bClosed = false, bEnd = false, bNoBreak = false;
    double buf[kMaxText / 2 + 1];
    for (bool bFirst = true;; bFirst = false) {
      if (!bFirst && !Load(true)) {
        bEnd = true;
        break;
      }
      const Cut head = Peek();
      if (head.Empty()) {
        if (m_next != Section::None) break;
        continue;
      }
      if (m_bLineStart && IsNoteMark(T(head))) {
        Told(kPassedOverNote);
        m_at = m_end;
        continue;
      }
      if (m_bLineStart && T(head).back() == ':' ) break;  // the next entry
      RowLine r{m_nLine, values.size(), values.size(), {}};
      for (Cut c = Peek(); !c.Empty(); c = Peek()) {
        const std::string_view w = T(c);
        if (w.back() == ':') break;  // the next entry's name
        if (!m_bLineStart && IsNoteMark(w)) {
          Told(kPassedOverNote);
          m_at = m_end;
          break;
        }
        Take(c);
        if (IsSeparator(w) || !r.bad.empty()) continue;
        const int k = ReadDecimalValues(w, buf, kMaxText / 2 + 1);
        if (k < 0) {
          r.bad = w;
          continue;
        }
        bNoBreak = bNoBreak || HoldsNoBreakSpace(w);
        values.insert(values.end(), buf, buf + k);
      }
      r.nTo = values.size();
      if (r.nTo > r.nFrom || !r.bad.empty()) lines.push_back(r);
      const size_t n = r.nTo - r.nFrom;
      // The closing row: three zeros ending the line, the last three of the numbers in
      // threes (a row's numbers may be on two lines), or alone on it where the name is
      // alone on its line (rows one a line, of two numbers too).
      if (r.bad.empty() && n > 0 && values.size() >= 3 && values[r.nTo - 1] == 0.0 &&
          values[r.nTo - 2] == 0.0 && values[r.nTo - 3] == 0.0 &&
          ((bAlone && n == 3) || values.size() % 3 == 0)) {
        bClosed = true;
        break;
      }
      if (!Peek().Empty() || m_next != Section::None) break;
    }
    if (bNoBreak) Told(kReadNoBreakSpace);
    const bool bRowsBefore = t.GetRowCount() > 0;
    auto count = [](const RowLine& r) { return r.nTo - r.nFrom; };
    bool bBad = false;
    for (const RowLine& r : lines) bBad = bBad || !r.bad.empty();
    // The flow of words: threes up to the first three zeros, which close the rows.
    size_t nFlow = 0;
    while (nFlow + 3 <= values.size() && !(values[nFlow] == 0.0 && values[nFlow + 1] == 0.0 && values[nFlow + 2] == 0.0)) nFlow += 3;
    const bool bByWords = bClosed && !bBad && nFlow + 3 == values.size();
    // Lines: each a row of two or three numbers (some two), or all of one length of
    // four or more.
    const size_t nWide = lines.empty() ? 0 : count(lines[0]);
    bool bSmall = true, bWide = nWide >= 4, bTwo = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const size_t c = count(lines[i]);
      bTwo = bTwo || c == 2;
      bSmall = bSmall && (c == 2 || c == 3);
      bWide = bWide && c == nWide;
    }
    const bool bByLines = bClosed && !bBad && lines.size() > 1 && count(lines.back()) == 3 &&
                          ((bSmall && bTwo) || bWide);
    if (bByLines && (bAlone || !bByWords)) {
      bool bAllTwo = !bRowsBefore;
      for (size_t i = 0; i + 1 < lines.size(); ++i) bAllTwo = bAllTwo && count(lines[i]) == 2;
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const double* r = values.data() + lines[i].nFrom;
        const size_t c = count(lines[i]);
        t.AddRow(r[0], r[1], c == 2 ? 0.0 : r[2]);
        if (c == 2 && (!bAllTwo || i == 0))
          Told(bAllTwo ? "read as wavelength and n, k 0, as is every row of the table" : "read as wavelength and n, k 0",
               lines[i].nLine);
        if (c >= 4 && i == 0)
          Note(kit::Format("read as wavelength, n and k, the %d numbers after them passed over, as on every row line of the table",
                           static_cast<int>(c - 3)),
               lines[i].nLine);
      }
      return Step::Ok;
    }
    if (bByWords) {
      // (The writer writes rows in increasing wavelength, two at one wavelength too.)
      bool bIncreasing = true;
      double last = bRowsBefore ? t.m_arLambda.back() : -1e300;
      for (size_t r = 0; r < nFlow; r += 3) {
        bIncreasing = bIncreasing && values[r] >= last;
        last = values[r];
        t.AddRow(values[r], values[r + 1], values[r + 2]);
      }
      if (!bIncreasing && !lines.empty())
        Told("read as rows of three numbers across its lines, as written; their wavelengths go back",
             lines.front().nLine);
      return Step::Ok;
    }
    // Neither: each line that is a row is read, each that is none left out. At the end
    // of the file the row during which it ended is not read.
    if (bEnd && !bClosed) {
      for (size_t r = 0; r + 3 <= values.size(); r += 3) t.AddRow(values[r], values[r + 1], values[r + 2]);
      return m_bStopped ? Step::Stop : Step::End;
    }
    for (const RowLine& r : lines) {
      const double* v = values.data() + r.nFrom;
      const size_t c = count(r);
      if (!r.bad.empty()) {
        for (size_t k = 0; k + 3 <= c; k += 3) t.AddRow(v[k], v[k + 1], v[k + 2]);
        Note("could not be read: the row holds \"" + r.bad + "\", which is no number; it is left out", r.nLine);
      } else if (c == 2) {
        t.AddRow(v[0], v[1], 0.0);
        Told("read as wavelength and n, k 0", r.nLine);
      } else if (c % 3 == 0) {
        for (size_t k = 0; k < c; k += 3) {
          if (v[k] == 0.0 && v[k + 1] == 0.0 && v[k + 2] == 0.0) return Step::Ok;
          t.AddRow(v[k], v[k + 1], v[k + 2]);
        }
      } else {
        Note(kit::Format("could not be read: a row of %d numbers, not 3; it is left out", static_cast<int>(c)), r.nLine);
      }
    }
    if (!bClosed)
      Note(m_next != Section::None && Peek().Empty()
               ? "read as a table without its closing row \"0. 0. 0.\": its rows end at the next section"
               : "read as a table without its closing row \"0. 0. 0.\": its rows end before the next entry",
           m_next != Section::None && Peek().Empty() ? m_nLine : nNameLine);
    return Step::Ok;
  }

  // ---- Entries on note lines
  // An entry as the writer writes it on a note line ("#3: 1.7, 0": an older build wrote
  // names as typed, "#" first included), kept in case the count shows it to be one.
  struct NoteEntry {
    size_t nAt;  // the entries of the section read before it
    int nLine;
    std::string name;
    std::vector<double> values;
  };
  void KeepNoteEntry(Section s) {
    if (s == Section::Table) return;
    const int nWanted = ValueCount(s);
    Cut c = Peek();
    if (T(c).back() != ':') return;
    NoteEntry n{static_cast<size_t>(m_nEntriesRead), m_nLine, std::string(T(c).substr(0, T(c).size() - 1)), {}};
    double values[20];
    for (c = Look(c.end); !c.Empty(); c = Look(c.end)) {
      if (IsSeparator(T(c))) continue;
      const int k = ReadDecimalValues(T(c), values, nWanted - static_cast<int>(n.values.size()));
      if (k < 0) return;
      n.values.insert(n.values.end(), values, values + k);
    }
    if (static_cast<int>(n.values.size()) == nWanted) m_notes.push_back(std::move(n));
  }
  // The section's entries fell short of its count by nShort: when as many entries were
  // on note lines, they are the entries the count counts, put in their places and
  // told in place of the notes. False when they are not.
  bool TakeNoteEntries(Section s, size_t base, int nShort) {
    if (m_notes.empty() || static_cast<int>(m_notes.size()) != nShort) return false;
    auto& found = m_result.findings;
    for (size_t k = 0; k < m_notes.size(); ++k) {
      NoteEntry& n = m_notes[k];
      DropMarksFromName(n.name, n.nLine);
      WithNewEntry(s, [&](auto& e, ValueSlots& v, auto& list) {
        for (int j = 0; j < v.n; ++j) *v.p[j] = n.values[static_cast<size_t>(j)];
        e.m_strName = n.name;
        const size_t at = std::min(list.size(), base + n.nAt + k);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
      });
      for (auto& f : found)
        if (f.nLine == n.nLine && f.strWhat == kPassedOverNote)
          f.strWhat = "read as the entry \"" + n.name + "\" (a name that begins as a note: with it the entries match the \"total =\")";
    }
    return true;
  }

  // Calls f(entry, slots, list) with a new entry of section s (not a table), the slots
  // of its values in the file's order and its model's list.
  template <class F>
  void WithNewEntry(Section s, F f) {
    ValueSlots v;
    switch (s) {
      case Section::Constant: {
        CConstantIndex e;
        v.Add(e.m_dN); v.Add(e.m_dK);
        return f(e, v, m_db.m_arConstant);
      }
      case Section::Drude: {
        CDrude e;
        v.Add(e.m_dDamping); v.Add(e.m_dPlasmaFreq);
        return f(e, v, m_db.m_arDrude);
      }
      case Section::Sellmeier: {
        CSellmeier e;
        v.Add(e.m_dExponent); v.Add(e.m_dA); v.Add(e.m_dB); v.Add(e.m_dC);
        return f(e, v, m_db.m_arSellmeier);
      }
      case Section::Herzberger: {
        CHerzberger e;
        v.Add(e.m_dExponent); v.Add(e.m_dA2); v.Add(e.m_dA4); v.Add(e.m_dA0); v.Add(e.m_dAm2);
        v.Add(e.m_dB); v.Add(e.m_dC); v.Add(e.m_dD);
        return f(e, v, m_db.m_arHerzberger);
      }
      case Section::Schott: {
        CSchott e;
        v.Add(e.m_dA);
        return f(e, v, m_db.m_arSchott);
      }
      case Section::Poly: {
        CPoly e;
        v.Add(e.m_dNCoef); v.Add(e.m_dKCoef);
        return f(e, v, m_db.m_arPoly);
      }
      default: return;
    }
  }

  CMaterials& m_db;
  CLines m_lines;
  MaterialsReadResult& m_result;
  // The line the reader is on, where it is in it, and where the words of the section
  // end on it (where a section's name begins, m_next, or its end).
  std::string m_text;
  int m_nLine = 0;
  bool m_bLine = false;       // a line is there (false at the end of the text)
  bool m_bLineStart = true;   // no word of it has been taken
  bool m_bStopped = false;
  size_t m_at = 0, m_end = 0;
  Section m_next = Section::None;
  std::string m_otherCase;    // the next section's name as written in another case
  std::uint64_t m_nLooked = 0;
  struct {
    int nLine = 0;
    size_t from = 0, at = 0;  // from a word at from on, the next word ending in a colon is at at
  } m_colonAhead;
  int m_nEntriesRead = 0;     // of the section being read
  std::vector<NoteEntry> m_notes;
};

// ---------------------------------------------------------------------------------
// Writing

// Cuts r to at most nMax bytes, keeping its UTF-8 characters whole.
void CutTo(std::string& r, size_t nMax) {
  if (r.size() <= nMax) return;
  size_t n = nMax;
  while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;
  r.resize(n);
}

// A name is written as one word: blanks would split it and shift every later value
// on reading, so they become underscores; a name that begins as a note does ("#1",
// ";x", "//x") would make its line a note, so it gets an underscore before it; it is
// cut so that its word stays readable.
std::string NameForFile(const std::string& s) {
  std::string r = IsNoteMark(s) ? "_" + s : s;
  for (char& c : r)
    if (IsBlank(static_cast<unsigned char>(c))) c = '_';
  CutTo(r, kMaxNameBytes);
  return r;
}

// A header is one line of readable length.
std::string HeaderForFile(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  CutTo(r, kMaxText);
  return r;
}

std::string G(double v) { return kit::Format("%1.15g", v); }

// name, ": ", then the values separated by ", ".
template <size_t N>
void AppendValues(std::string& out, const std::array<double, N>& a, bool bLast) {
  for (size_t j = 0; j < N; ++j) {
    out += G(a[j]);
    if (j + 1 < N || !bLast) out += ", ";
  }
}

void AppendSectionHead(std::string& out, const char* pszSection, size_t count) {
  out += "\n";
  out += pszSection;
  out += "\n";
  out += kit::Format("total = %d\n", static_cast<int>(count));
}

}  // namespace

// ---------------------------------------------------------------------------------

void SetMaterialsHeaders(CMaterials& db) {
  db.m_strHeader1 = kMaterialsHeader1;
  db.m_strHeader2 = kMaterialsHeader2;
  db.m_strHeader3 = kMaterialsHeader3;
  db.m_strHeader4.assign(1, ' ');  // a single blank each
  db.m_strHeader5.assign(1, ' ');
}

MaterialsReadResult ReadMaterialsStream(CMaterials& db, std::istream& in) {
  MaterialsReadResult result;
  result.bOpened = true;
  db.RemoveAll();
  SetMaterialsHeaders(db);  // the header lines of the file are never read back
  CReader(db, in, result).Run();
  db.AddDefaults();
  return result;
}

std::string FormatMaterialsFile(const CMaterials& db) {
  std::string out;
  out += kMaterialsVersionLine;
  out += "\n";
  for (const std::string* h : {&db.m_strHeader1, &db.m_strHeader2, &db.m_strHeader3,
                               &db.m_strHeader4, &db.m_strHeader5}) {
    out += HeaderForFile(*h);
    out += "\n";
  }

  AppendSectionHead(out, "[CONSTANTS]", db.m_arConstant.size());
  for (const CConstantIndex& e : db.m_arConstant)
    out += NameForFile(e.m_strName) + ": " + G(e.m_dN) + ", " + G(e.m_dK) + "\n";

  AppendSectionHead(out, "[DRUDE]", db.m_arDrude.size());
  for (const CDrude& e : db.m_arDrude)
    out += NameForFile(e.m_strName) + ": " + G(e.m_dDamping) + ", " + G(e.m_dPlasmaFreq) + "\n";

  AppendSectionHead(out, "[SELLMEIER]", db.m_arSellmeier.size());
  for (const CSellmeier& e : db.m_arSellmeier) {
    out += NameForFile(e.m_strName) + ": " + G(e.m_dExponent) + ", " + G(e.m_dA) + ", ";
    AppendValues(out, e.m_dB, false);
    AppendValues(out, e.m_dC, true);
    out += ",\n";  // the line ends in a comma
  }

  AppendSectionHead(out, "[HERZBERGER]", db.m_arHerzberger.size());
  for (const CHerzberger& e : db.m_arHerzberger) {
    out += NameForFile(e.m_strName) + ": ";
    for (double v : {e.m_dExponent, e.m_dA2, e.m_dA4, e.m_dA0, e.m_dAm2}) out += G(v) + ", ";
    AppendValues(out, e.m_dB, false);
    AppendValues(out, e.m_dC, false);
    out += G(e.m_dD) + "\n";
  }

  AppendSectionHead(out, "[SCHOTT]", db.m_arSchott.size());
  for (const CSchott& e : db.m_arSchott) {
    out += NameForFile(e.m_strName) + ": ";
    AppendValues(out, e.m_dA, true);
    out += "\n";
  }

  AppendSectionHead(out, "[POLYNOMIAL]", db.m_arPoly.size());
  for (const CPoly& e : db.m_arPoly) {
    out += NameForFile(e.m_strName) + ": ";
    AppendValues(out, e.m_dNCoef, false);
    AppendValues(out, e.m_dKCoef, true);
    out += "\n";
  }

  AppendSectionHead(out, "[TABLE]", db.m_arTable.size());
  for (const CTable& e : db.m_arTable) {
    out += NameForFile(e.m_strName) + ": \n";
    // Every row goes out in its order (tables are kept in increasing wavelength, rows
    // of equal wavelength included), but for a row of three zeros, which would end the
    // table on reading (no reader or editor makes one).
    for (size_t r = 0; r < e.GetRowCount(); ++r) {
      const double w = e.m_arLambda[r], n = e.m_arN[r], k = e.m_arK[r];
      if (w == 0.0 && n == 0.0 && k == 0.0) continue;
      out += G(w) + " " + G(n) + " " + G(k) + " \n";
    }
    out += "0. 0. 0.\n";
  }
  return out;
}
