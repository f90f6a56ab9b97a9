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

// What reading a word for an entry found.
enum class WordStatus {
  Ok,       // a word
  Section,  // the line of a section name: the current section ends there
  End,      // the end of the file
  Stop,     // damage that ends the reading
};

// The name of an entry that a line names plainly without the colon after it: "Glass =
// 1.5, 0", "My glass= 1.5, 0" (the words before a word "=", or one ending in it, none of
// them a number, and numbers alone after it) or a word alone on its line that begins
// with a letter or a digit ("Glass"; "Glass=1.5,0" names "Glass", and *pJoined receives
// the values joined to it, "1.5,0"). *pWords: the words that the name takes ("="
// included). Empty when the line names no entry so.
std::string NameWithoutColon(std::vector<LineWord> words, int* pWords,
                             std::string* pJoined = nullptr) {
  if (words.empty() || IsNoteMark(words[0].w)) return std::string();
  // A note after the values ("Glass = 1.5, 0 # measured") is no part of the entry.
  for (size_t k = 1; k < words.size(); ++k)
    if (IsNoteMark(words[k].w)) {
      words.resize(k);
      break;
    }
  auto isValue = [](const std::string& w) { return IsNumberWord(w) || IsSeparator(w); };
  std::string name;
  for (size_t n = 0; n < words.size(); ++n) {
    const std::string& w = words[n].w;
    if (isValue(w) || name.size() > kMaxNameBytes) return std::string();
    if (n > 0) name += words[n].blanks;
    const bool bEquals = w.back() == '=';
    name += bEquals ? w.substr(0, w.size() - 1) : w;
    if (!bEquals) continue;
    for (size_t k = n + 1; k < words.size(); ++k)
      if (!isValue(words[k].w)) return std::string();
    while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.pop_back();
    *pWords = static_cast<int>(n + 1);
    return name.size() <= kMaxNameBytes && HoldsNameChar(name) ? name : std::string();
  }
  if (words.size() != 1) return std::string();
  const std::string& w = words[0].w;
  const size_t equals = w.find('=');
  *pWords = 1;
  if (equals != std::string::npos && equals > 0 && isValue(w.substr(equals + 1))) {
    if (pJoined) *pJoined = w.substr(equals + 1);
    return HoldsNameChar(w.substr(0, equals)) ? w.substr(0, equals) : std::string();
  }
  return HoldsNameChar(w) ? w : std::string();
}

// A note line: its first word begins with "#", ";" or "//".
bool IsNoteLine(const std::vector<LineWord>& words) {
  return !words.empty() && IsNoteMark(words[0].w);
}

// A line that holds an entry of a section: its first word ends in the name's colon, as
// the writer writes it, or it names one without the colon (NameWithoutColon).
bool LooksLikeEntry(const std::vector<LineWord>& words) {
  if (words.empty() || IsNoteLine(words)) return false;
  int nWords = 0;
  return words[0].w.back() == ':' || !NameWithoutColon(words, &nWords).empty();
}

// A word that may begin the line of a section name (a name's word ends in its colon).
bool MayNameSection(const std::string& w) {
  return w.find('[') != std::string::npos && w.back() != ':';
}

// ---------------------------------------------------------------------------------
// Reading
//
// The file is read by its lines (CLines, MaterialsWords.h): the reader is on one line
// at a time, holds it whole, and looks at the lines after it only where a rule below
// says so. Outside the entries of a section a line holding a section name begins that
// section, every other line is passed over. After a section line the lines are read as
// words, so entries may be split over lines or share them:
// "total", "=", the count, then the entries, each a name followed by its values (a
// table: rows of three numbers up to the row "0. 0. 0."). A number word (numbers joined
// by commas, "1.5," "1.5,0") holds values; a word of commas only holds none. Blanks,
// commas and the name's colon all separate: a value ends at its comma, and a name at
// its colon, whether a blank follows or not.
//
// The name's colon. A word holds it when it ends in a colon ("Glass:", "Au:1:"), or when
// the rest of the word after its last colon is a number word ("Glass:1.5,0" is "Glass:"
// and "1.5,0", ":1.5," is ":" and "1.5,", "Au:1:1.5" is "Au:1:" and "1.5"). The writer
// ends every name with ": ", so a name it wrote ("Au:1: 1.5, 0", "a,b: 1, 0") reads
// whole, colons and commas in it included. The one doubtful spelling, a colon followed
// by a number inside a name that has its own colon later ("x:1 : 1.5"), is settled for
// that later colon when it begins the next word on the line: "x:1 : 1.5" names "x:1".
// A colon followed by a number elsewhere ("1:5" where a value is due, "12:30" in a
// note after an entry's values) ends a name there too, as "1: 5" would.
//
// A name is either
//   - the words of one line up to the first that holds the name's colon, none of them
//     a number ("Glass:", "My glass:", "Glass :1.5"; the name is the text before that
//     colon), where the first word holds a letter or a digit, or is followed by the
//     colon alone ("% : 1.5" names "%"; "% measured: 12 May" is a note),
//   - or, at the start of a line, a single word without a colon, which loses its last
//     character ("Ab 1, 0" names "A"), when only numbers follow it on its line.
// An entry runs from its name to the next name that begins an entry. A name begins an
// entry
//   - at the start of a line, when it holds its colon: always, whether the entry before
//     has all its values or not;
//   - otherwise only when a number word follows it (on its line or a later one), and,
//     while the entry before still lacks values, only when it is one word holding its
//     colon and that entry has one value at least ("a: b: 1, 0" is the entry "a" whose
//     first value "b:" is no number).
// So "Ones: 1, 0 One.25: 1.25,\n 0 One.5: 1.5, 0" holds three entries, and a note after
// an entry's values ("# note", "# note: old"), which no number follows, begins none.
// A line whose first word begins with "#", ";" or "//" is a note, whole, wherever it is
// (an entry or a table row commented out: "# One.25: 1.25, 0", ";Old: 1.3, 0"): it is
// no entry, value or row, and it is told (the writer drops it; the backup keeps it).
// Names the writer writes never begin so (NameForFile). A line holding a section's name
// is that section all the same, as between sections.
// A line that begins no entry and no value ("NOTE 1.5 um data") costs itself alone: it
// is damage, and no entry takes its place. But a line that names an entry plainly
// without its colon ("Glass = 1.5, 0", a word alone such as "Glass": NameWithoutColon)
// is that entry, told, so that the entries after it keep their places.
// A malformed entry keeps its place and costs itself alone, as damage the reading goes
// past (told with the line where it was found):
//   - a value that is no decimal number a double holds ("low", "1.5x", "inf", "nan",
//     "0x10", "1e400") reads as its leading decimal number (0 when it has none or that
//     is out of range: "1.5x" 1.5, "0x10" 0, "inf" 0, "1e400" 0);
//   - values missing before the next entry, section or the end of the file are 0;
//   - words after the last value that begin no entry (more numbers, a note) are passed
//     over one by one, up to the next name that begins an entry.
//   - values separated by no-break spaces are read as separated (and told).
// A table's rows are read a line at a time while each line is a row as the writer
// writes it (three numbers). Where a line is not, the numbers ahead are looked at
// (ReadLaidOutRows): a table whose every row line holds two numbers up to the closing
// row "0. 0. 0." is one of wavelength and n, read with k 0 and told (twelve numbers on
// six lines are six such rows, not four rows of three); numbers that come in threes up
// to a row of three zeros that ends its line are rows laid out across lines, read three
// at a time, as the words always were. Only where neither holds is the line that breaks
// the rows looked for: a row holding a word that is no decimal number (and begins no
// entry) is dropped with the rest of that word's line up to the next name that begins
// an entry, so that the rows after it (the closing "0. 0. 0." too) keep their places;
// so is a row line of numbers alone that does not hold three of them, where the next
// line holds a row alone (IsStrayRowLine); in other layouts the numbers are rows three
// by three whatever lines they are on. A table that meets the next entry's name before
// its closing row ends there.
// The count stays what it always was: a section ends at the next section name even
// when it holds fewer entries, and the entries after the count are not read. A model's
// section that comes again adds its entries after those read before (told), so that
// none of either is lost. A section's name in another case ("[Constants]") is that
// section (told). Files read as words without damage read as they always did (but for
// "inf", "nan", "0x10" and out-of-range values, which were read as the C library reads
// them).
// An entry past the count is told (the backup then keeps it) when a line between
// sections begins with a word ending in the name's colon, cut from the line as within
// a section ("Glass:1.5, 0", "Au:1:1.5, 0", ":1.5, 0"), or names one without it.
// Blank lines are passed over however many there are.
//
// Every word is looked at a bounded number of times, however long its line: what is
// found along a line is kept (where its section's name begins, SectionAt; the next word
// ending in a colon, ColonWordEnd).

class CReader {
 public:
  CReader(CMaterials& db, std::istream& in, MaterialsReadResult& result)
      : m_db(db), m_lines(in), m_result(result) {}
  ~CReader() { m_result.nCharsLooked = m_lines.CharsLooked(); }

  void Run() {
    Section last = Section::None;  // the section read last, until the next one
    for (;;) {
      Section s = m_next.section;
      std::string otherCase = std::move(m_next.otherCase);
      int nSectionLine = m_next.nLine;
      m_next = {};
      if (s == Section::None) {
        // The rest of the line the reader is on (all of it between sections).
        const CLines::Line* l = m_lines.Get(m_at.nLine);
        if (!l) return;
        nSectionLine = l->nNumber;
        if (l->bLong || l->text.size() - m_at.nChar > kMaxText)
          return Stop(kLongLineStop, nSectionLine);
        const std::string line = l->text.substr(m_at.nChar);
        MoveTo({m_at.nLine + 1, 0});
        s = IdentifySection(line, &otherCase);
        if (s == Section::None) {
          // Text between sections is ignored, but an entry there is one that the
          // section's count left out, and a note there (an entry commented out) is
          // not written again.
          if (last == Section::None) continue;
          const std::vector<LineWord> words = m_lines.WordsOf(line);
          if (IsNoteLine(words))
            Told(kPassedOverNote, nSectionLine);
          else if (LooksLikeEntry(words))
            Note(PassedOverBeyondCount(last), nSectionLine);
          continue;
        }
      }
      last = s;
      if (s == Section::Version) {
        last = Section::None;
        continue;
      }
      if (!otherCase.empty())
        Told(std::string("read as ") + SectionName(s) + " (its name was written \"" + otherCase +
                 "\")",
             nSectionLine);
      if (!ReadSection(s, nSectionLine)) return;
      // Reading goes on with the rest of the line that held the last value, or with
      // the section that ended this one.
    }
  }

 private:
  // Damage that ends the reading (on line nLine; 0: the reader's line).
  void Stop(const std::string& why, int nLine = 0) {
    if (!m_result.bComplete) return;
    m_result.bComplete = false;
    Record(why, nLine);
  }
  // Damage that the reading goes past (on line nLine; 0: the reader's line).
  void Note(const std::string& why, int nLine = 0) {
    m_result.bDamaged = true;
    Record(why, nLine);
  }
  // A hand edit read as meant, which the writer will not write back as it stands (a
  // note, a section's name spelled otherwise, a name without its colon, other spaces,
  // rows of two numbers): nothing of it is lost.
  void Told(const std::string& why, int nLine = 0) {
    m_result.bDamaged = true;
    Record(why, nLine, true);
  }
  void Record(const std::string& why, int nLine, bool bAsMeant = false) {
    if (nLine <= 0) nLine = ReaderLine();
    auto& found = m_result.findings;
    if (!found.empty() && found.back().nLine == nLine && found.back().strWhat == why) return;
    ++m_result.nFindings;
    m_result.bAllAsMeant = m_result.bAllAsMeant && bAsMeant;
    if (found.size() < MaterialsReadResult::kMaxFindings) found.push_back({nLine, why});
    if (!m_result.strError.empty()) return;  // the first finding is the one told first
    m_result.nLine = nLine;
    m_result.strError = why;
  }
  // The number of the line the reader is on (where the text ends, past its end).
  int ReaderLine() {
    const CLines::Line* l = m_lines.Get(m_at.nLine);
    return l ? l->nNumber : m_lines.EndLineNumber();
  }

  // The reader goes on at p (after what it looked at up to there).
  void MoveTo(const TextPos& p) {
    m_at = p;
    m_lines.SetReaderLine(p.nLine);
  }
  // A word read ahead (bLook) or by the reader itself.
  ReadStatus ReadWord(TextPos& p, LineWord& w, bool bLook = true) {
    return m_lines.ReadWord(p, w, bLook);
  }

  // The section whose name the line of word w holds from w on (None: no section name
  // there), and that name as written in another case (*pOtherCase). Found once a line:
  // the first word holding "[" (and not ending in a name's colon) begins the section's
  // line when the line holds a section's name from there on.
  Section SectionAt(const LineWord& w, std::string* pOtherCase = nullptr) {
    if (!MayNameSection(w.w) && !w.bFirst) return Section::None;
    SectionLine* known = nullptr;
    for (SectionLine& k : m_sectionLines)
      if (k.bKnown && k.nLine == w.begin.nLine) known = &k;
    if (!known) {
      known = &m_sectionLines[m_nSectionLineNext];
      m_nSectionLineNext = 1 - m_nSectionLineNext;
      *known = {w.begin.nLine, true, std::string::npos, Section::None, {}};
      const std::string& t = m_lines.Get(w.begin.nLine)->text;
      // The rest of the line from a later such word lies within this one's: it holds
      // no name when this one does not. Among a section's entries a note line names
      // none (between sections a line naming one begins it, note or not: the lines
      // after it are read, not passed over); a line of one word may be a section's
      // name in capitals without its brackets.
      const size_t first = t.find_first_not_of(" \t\v\f");
      const bool bNote = first != std::string::npos && IsNoteMark(std::string_view(t).substr(first));
      for (size_t i = 0, nRaw = 0; !bNote;) {
        const auto [b, e] = m_lines.CutWord(t, i, &nRaw);
        if (b == t.size()) break;
        const bool bAlone = b == first && t.find('[') == std::string::npos &&
                            m_lines.CutWord(t, e, &nRaw).first == t.size();
        if (MayNameSection(t.substr(b, e - b)) || bAlone) {
          known->section = IdentifySection(t.substr(b), &known->otherCase, b == first);
          if (known->section != Section::None) known->nBegin = b;
          break;
        }
        i = e;
      }
    }
    if (w.begin.nChar != known->nBegin) return Section::None;
    if (pOtherCase) *pOtherCase = known->otherCase;
    return known->section;
  }

  // The next word, left unread.
  struct Peeked {
    ReadStatus st = ReadStatus::End;
    LineWord w;
    bool bSection = false;  // it begins the line of a section name
  };
  Peeked PeekWord() {
    // Blank lines hold nothing to look at again: the reader passes over them first, so
    // that however many there are, the word after them is seen.
    while (m_lines.LineEndsAt(m_at) && m_lines.Get(m_at.nLine + 1, false))
      MoveTo({m_at.nLine + 1, 0});
    TextPos at = m_at;
    Peeked p;
    p.st = ReadWord(at, p.w);
    p.bSection = p.st == ReadStatus::Ok && SectionAt(p.w) != Section::None;
    return p;
  }

  // A word for the entries of section s. A word that begins the line of a section
  // name (with the rest of its line) ends section s: the rest of that line is read,
  // and that section is next.
  WordStatus Word(LineWord& w, Section s) {
    TextPos at = m_at;
    const ReadStatus st = ReadWord(at, w, false);
    if (st == ReadStatus::TooLong || st == ReadStatus::LongLine) {
      MoveTo(at);
      Stop(std::string("could not be read (") +
           (st == ReadStatus::LongLine ? "a line of 16 MB or more" : "a word of 250 characters or more") +
           "): the reading stopped here, and nothing after it is in use");
      return WordStatus::Stop;
    }
    if (st == ReadStatus::End) {
      MoveTo(at);
      Stop(std::string("the file ends here, before all entries of ") + SectionName(s) +
           " its \"total =\" gives: those read are in use");
      return WordStatus::End;
    }
    MoveTo(at);
    // A name's word ends in its colon, so it is never taken for a section name.
    std::string otherCase;
    const Section next = SectionAt(w, &otherCase);
    if (next != Section::None) {
      Note(std::string("read as the next section: ") + SectionName(s) +
           " ends with fewer entries than its \"total =\" gives");
      m_next = {next, std::move(otherCase), w.nLine};
      const CLines::Line* l = m_lines.Get(m_at.nLine);
      if (l->text.size() - m_at.nChar > kMaxText) {
        Stop(kLongLineStop);
        return WordStatus::Stop;
      }
      MoveTo({m_at.nLine + 1, 0});
      return WordStatus::Section;
    }
    return WordStatus::Ok;
  }

  // The words of a line of section s after a word that was read, up to the name of an
  // entry (bUpToEntry) or to the line's end (a section name among them ends the section).
  WordStatus PassOverRestOfLine(Section s = Section::Table, bool bUpToEntry = true) {
    for (;;) {
      const Peeked p = PeekWord();
      if (p.st == ReadStatus::End || (p.st == ReadStatus::Ok && p.w.bFirst)) return WordStatus::Ok;
      if (bUpToEntry && p.st == ReadStatus::Ok && !p.bSection &&
          BeginsEntry(LookAtName(true), true, true))
        return WordStatus::Ok;
      LineWord w;
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
    }
  }

  // Whether the word p, peeked, begins a note line: the first word of its line begins
  // with "#", ";" or "//" (not a section's name: a line holding one is that section).
  static bool IsNote(const Peeked& p) {
    return p.st == ReadStatus::Ok && p.w.bFirst && !p.bSection && IsNoteMark(p.w.w);
  }
  // Passes over the note line that p begins, whole: it is told, and is no entry, value
  // or row.
  WordStatus PassOverNote(Section s, const Peeked& p) {
    Told(kPassedOverNote, p.w.nLine);
    KeepNoteEntry(s, p);
    LineWord w;
    WordStatus st = Word(w, s);
    if (st == WordStatus::Ok) st = PassOverRestOfLine(s, false);
    return st;
  }

  // A name ahead of the reader, and what follows it.
  struct NameAhead {
    bool bName = false;   // the next words are a name
    bool bColon = false;  // it ends in a colon
    bool bFirst = false;  // it begins its line
    bool bNumberFollows = false;
    int nWords = 0;
    std::string name;
    std::string joinedValues;  // values in its last word, "=" before them (NameWithoutColon)
  };
  // bValueDue: a value of the entry before is still due (then only a name that begins
  // its line may be of several words).
  NameAhead LookAtName(bool bValueDue) {
    TextPos at = m_at;
    NameAhead a;
    LineWord first;
    if (ReadWord(at, first) != ReadStatus::Ok || IsSeparator(first.w) ||
        SectionAt(first) != Section::None || (first.bFirst && IsNoteMark(first.w)))
      return a;
    const std::string& text = m_lines.Get(at.nLine)->text;
    // A number names an entry only with its colon after it, a blank between ("12 : 1").
    const bool bNumber = IsNumberWord(first.w);
    if (bNumber && !CLines::ColonWordFollows(text, at.nChar)) return a;
    a.bFirst = first.bFirst;
    a.nWords = 1;
    if (first.w.back() == ':') {
      a.bColon = true;
      a.name = first.w.substr(0, first.w.size() - 1);
    } else if (a.bFirst || !bValueDue) {
      const TextPos colon = ColonWordEnd(at);
      if (colon.nChar != std::string::npos && colon.nChar - at.nChar <= kMaxText + 1) {
        // The name up to that colon was looked at before: no number follows it.
        if (!a.bFirst && colon == m_colonWithoutNumber) {
          a.bName = a.bColon = true;
          return a;
        }
        // The words of this line up to the first that ends in a colon.
        TextPos run = at;
        std::string name = first.w;
        LineWord w;
        for (int n = 2; name.size() <= kMaxNameBytes; ++n) {
          if (ReadWord(run, w) != ReadStatus::Ok || w.bFirst || IsNumberWord(w.w) ||
              IsSeparator(w.w) || SectionAt(w) != Section::None)
            break;
          // A word of marks alone begins a name only when its colon follows it ("# : 1"),
          // else a note ("# measured: 12 May").
          if ((bNumber || !MayBeginNameOfWords(first.w)) && w.w != ":") break;
          name += w.blanks + w.w;
          if (w.w.back() == ':') {
            name.pop_back();
            while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.pop_back();
            if (name.size() > kMaxNameBytes) break;
            a.bColon = true;
            a.nWords = n;
            a.name = std::move(name);
            at = run;
            break;
          }
        }
      }
    }
    if (!a.bColon) {
      if (bNumber) return a;
      // A word without a colon names nothing inside a line, nor at its start when
      // words that are no numbers follow it there ("# 1.5 um data" is a note).
      if (!a.bFirst || !OnlyValuesFollowOnLine(at) || !HoldsNameChar(first.w)) return a;
      // A last character that is a mark stands for the colon ("Glass; 1.5, 0"); a
      // letter or a digit is the name's own ("Glass 1.5, 0" names "Glass").
      const auto last = static_cast<unsigned char>(first.w.back());
      const bool bOwn = (last >= '0' && last <= '9') || ((last | 0x20) >= 'a' && (last | 0x20) <= 'z') || last >= 0x80;
      a.name = bOwn ? first.w : first.w.substr(0, first.w.size() - 1);
    }
    a.bName = true;
    const TextPos colon = at;
    LineWord w;
    for (;;) {
      if (ReadWord(at, w) != ReadStatus::Ok || SectionAt(w) != Section::None) break;
      if (IsSeparator(w.w)) continue;
      a.bNumberFollows = IsNumberWord(w.w);
      break;
    }
    if (a.bColon && !a.bNumberFollows) m_colonWithoutNumber = colon;
    return a;
  }

  // A line ahead that names an entry plainly without its colon (NameWithoutColon): its
  // name and words into a.
  bool LookAtNameWithoutColon(NameAhead& a) {
    const std::uint64_t nLine = PeekWord().w.begin.nLine;
    const CLines::Line* l = m_lines.Get(nLine);
    if (!l) return false;
    std::vector<LineWord> words;
    size_t nChars = 0;
    for (size_t i = 0, nRaw = 0;;) {
      const auto [b, e] = m_lines.CutWord(l->text, i, &nRaw);
      if (b == l->text.size()) break;
      words.emplace_back();
      CLines::SetWord(l->text, i, b, e, words.back());
      words.back().begin = {nLine, b};
      nChars += words.back().blanks.size() + (e - b);
      if (nRaw > kMaxText || nChars > 2 * kMaxText || SectionAt(words.back()) != Section::None)
        return false;
      i = e;
    }
    int nWords = 0;
    std::string joined;
    std::string name = NameWithoutColon(words, &nWords, &joined);
    if (name.empty()) return false;
    a = NameAhead();
    a.joinedValues = std::move(joined);
    a.bName = a.bFirst = true;
    a.nWords = nWords;
    a.name = std::move(name);
    return true;
  }

  // Whether the words of p's line after p, up to its end, a name's word or a section
  // name, are all numbers (or commas).
  bool OnlyValuesFollowOnLine(TextPos p) {
    LineWord w;
    for (;;) {
      if (ReadWord(p, w) != ReadStatus::Ok || w.bFirst) return true;
      if (w.w.back() == ':' || SectionAt(w) != Section::None) return true;
      if (!IsNumberWord(w.w) && !IsSeparator(w.w)) return false;
    }
  }

  // Where the first word after p on p's line that ends in a colon ends (nChar npos:
  // none does). What a search found is kept, so that the words of a long line are not
  // looked through again for each of them.
  TextPos ColonWordEnd(const TextPos& p) {
    if (!(m_colonSearch.from.nLine == p.nLine && m_colonSearch.from.nChar <= p.nChar &&
          p.nChar < m_colonSearch.end.nChar && m_colonSearch.bDone)) {
      m_colonSearch = {p, {p.nLine, std::string::npos}, true};
      const std::string& t = m_lines.Get(p.nLine)->text;
      for (size_t i = p.nChar, nRaw = 0;;) {
        const auto [b, e] = m_lines.CutWord(t, i, &nRaw);
        if (b == t.size()) break;
        if (t[e - 1] == ':') {
          m_colonSearch.end.nChar = e;
          break;
        }
        i = e;
      }
    }
    return m_colonSearch.end;
  }

  // Whether the name a begins an entry, where a value of the entry before is still
  // due (bValueDue; bHasValues: that entry has one at least) or a name is due.
  static bool BeginsEntry(const NameAhead& a, bool bValueDue, bool bHasValues) {
    if (!a.bName) return false;
    if (a.bColon && a.bFirst) return true;
    if (!a.bNumberFollows) return false;
    return !bValueDue || (a.bColon && a.nWords == 1 && bHasValues);
  }

  // Reads the words of the name a (LookAtName) and gives its line.
  int TakeName(const NameAhead& a) {
    LineWord w;
    int nLine = 0;
    TextPos at = m_at;
    for (int i = 0; i < a.nWords; ++i) {
      ReadWord(at, w, false);
      if (i == 0) nLine = w.nLine;
    }
    MoveTo(at);
    return nLine;
  }

  // The number of entries in the list of section s.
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

  // The section's count and entries (its name on line nSectionLine); false when reading
  // is to stop. A second section of a model adds its entries after those read before.
  bool ReadSection(Section s, int nSectionLine) {
    const size_t base = ListSize(s);
    if (base > 0)
      Told(std::string("read as more entries of ") + SectionName(s) +
               ", after those of its first section",
           nSectionLine);
    // Note lines before the count are passed over (told).
    for (Peeked p = PeekWord(); IsNote(p); p = PeekWord()) {
      const WordStatus st = PassOverNote(s, p);
      if (st != WordStatus::Ok) return st == WordStatus::Section;
    }
    LineWord w;
    for (int t = 0; t < 3; ++t) {  // "total", "=", count
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st == WordStatus::Section;
    }
    const int count = kit::AtoI(w.w);
    // Entries are stored only as the file holds them, so a huge count costs nothing.
    m_noteEntries.clear();
    for (int i = 0; i < count; ++i) {
      NameAhead a;
      m_nEntriesRead = i;
      const MaterialsReadResult before = m_result;
      const WordStatus st = NextName(s, i > 0, a);
      m_nEntriesRead = -1;
      if (st != WordStatus::Ok) {
        // Entries on note lines that the count shows to be entries: the section did
        // not end early, and what its end found is not told.
        if (st != WordStatus::Stop && TakeNoteEntries(s, base, count - i, before)) return true;
        return st == WordStatus::Section;
      }
      const int nLine = TakeName(a);
      if (DropByteOrderMarks(a.name))
        Told("read as the entry \"" + a.name + "\" (a byte-order mark in its name was dropped)",
             nLine);
      const size_t at = base + static_cast<size_t>(i);
      const WordStatus entry =
          (s == Section::Table) ? ReadTable(std::move(a.name), at, nLine)
                                : ReadEntry(s, std::move(a.name), at, nLine, a.joinedValues);
      if (entry != WordStatus::Ok) return entry == WordStatus::Section;
    }
    // The rest of the line of the last value is read as a line, after a look at it.
    const Peeked p = PeekWord();
    if (count > 0 && p.st == ReadStatus::Ok && !p.w.bFirst && !p.bSection) {
      if (BeginsEntry(LookAtName(false), false, true))
        Note(PassedOverBeyondCount(s), p.w.nLine);
      else
        Note(kPassedOverMoreValues, p.w.nLine);
    }
    return true;
  }

  // Passes over what begins no entry up to the next name (in name), which is left
  // unread; bAfterEntry: an entry of the section was read before.
  WordStatus NextName(Section s, bool bAfterEntry, NameAhead& name) {
    for (;;) {
      const Peeked p = PeekWord();
      if (p.st != ReadStatus::Ok || p.bSection) {
        LineWord w;
        return Word(w, s);  // the end, a word too long, or the next section
      }
      if (IsNote(p)) {
        const WordStatus st = PassOverNote(s, p);
        if (st != WordStatus::Ok) return st;
        continue;
      }
      name = LookAtName(false);
      if (BeginsEntry(name, false, true)) {
        if (!name.bColon)
          Told(ReadWithoutColon(name.name), p.w.nLine);
        return WordStatus::Ok;
      }
      // A line that names an entry plainly without its colon keeps that entry's place.
      if (p.w.bFirst && LookAtNameWithoutColon(name)) {
        Told(ReadWithoutColon(name.name), p.w.nLine);
        return WordStatus::Ok;
      }
      // A word that begins no entry is passed over, and what follows it looked at again.
      // A line that begins so costs itself alone: no entry takes its place.
      Note(p.w.bFirst ? kPassedOverNoEntry : bAfterEntry ? kPassedOverMoreValues : kPassedOverWords,
           p.w.nLine);
      LineWord w;
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
    }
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

  WordStatus ReadEntry(Section s, std::string name, size_t i, int nLine,
                       const std::string& joinedValues) {
    WordStatus st = WordStatus::Ok;
    WithNewEntry(s, [&](auto& e, ValueSlots& v, auto& list) {
      // At the end of the file or at the next section the missing values are 0 and the
      // entry is kept.
      double line[20];
      if (joinedValues.empty() && ReadValueLine(line, v.n))
        for (int k = 0; k < v.n; ++k) *v.p[k] = line[k];
      else
        st = ReadValues(s, v, nLine, joinedValues);
      if (st == WordStatus::Stop) return;
      e.m_strName = std::move(name);
      StoreAt(list, i, std::move(e));
    });
    return st;
  }

  // An entry as the writer writes it on a note line ("#3: 1.7, 0": the build before
  // wrote names as typed, "#" first included), kept in case the count shows it to be
  // an entry (ReadSection).
  struct NoteEntry {
    size_t nAt;  // the entries of the section read before it
    int nLine;
    std::string name;
    std::vector<double> values;
  };
  void KeepNoteEntry(Section s, const Peeked& p) {
    if (s == Section::Table || m_nEntriesRead < 0) return;
    const std::vector<LineWord> words = m_lines.WordsOf(m_lines.Get(p.w.begin.nLine)->text);
    if (words.empty() || words[0].w.back() != ':' || words[0].w.size() > kMaxText) return;
    NoteEntry n{static_cast<size_t>(m_nEntriesRead), p.w.nLine, words[0].w.substr(0, words[0].w.size() - 1), {}};
    double values[20];
    int nWanted = 0;
    WithNewEntry(s, [&nWanted](auto&, ValueSlots& v, auto&) { nWanted = v.n; });
    for (size_t k = 1; k < words.size(); ++k) {
      if (IsSeparator(words[k].w)) continue;
      const int got = ReadDecimalValues(words[k].w, values + n.values.size(),
                                        nWanted - static_cast<int>(n.values.size()));
      if (got < 0) return;
      n.values.insert(n.values.end(), values + n.values.size(), values + n.values.size() + got);
    }
    if (static_cast<int>(n.values.size()) == nWanted) m_noteEntries.push_back(std::move(n));
  }
  // The section's entries fell short of its count by nShort: when as many entries were
  // commented out as notes, they are the entries the count counts (names the build
  // before wrote with "#", ";" or "//" first), put in their places and told, and the
  // result is what it was before the end of the section was met (before). False when
  // they are not.
  bool TakeNoteEntries(Section s, size_t base, int nShort, const MaterialsReadResult& before) {
    if (m_noteEntries.empty() || static_cast<int>(m_noteEntries.size()) != nShort) return false;
    m_result = before;
    for (size_t k = 0; k < m_noteEntries.size(); ++k) {
      NoteEntry& n = m_noteEntries[k];
      WithNewEntry(s, [&](auto& e, ValueSlots& v, auto& list) {
        for (int j = 0; j < v.n; ++j) *v.p[j] = n.values[static_cast<size_t>(j)];
        e.m_strName = n.name;
        const size_t at = std::min(list.size(), base + n.nAt + k);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
      });
      Told("read as the entry \"" + n.name +
               "\" (a name that begins as a note: with it the entries match the \"total =\")",
           n.nLine);
    }
    return true;
  }

  // Values separated by no-break spaces (read as separated) are told: the file is written
  // back with blanks.
  void NoteNoBreakSpace(const std::string& w, int nLine) {
    if (HoldsNoBreakSpace(w)) Told(kReadNoBreakSpace, nLine);
  }

  // The values of the entry whose name (on line nEntryLine) was read last, the first of
  // them in joinedValues when the name's word held them.
  WordStatus ReadValues(Section s, ValueSlots& v, int nEntryLine, const std::string& joinedValues) {
    int got = 0;
    // The values of word w (on line nLine); false when it holds more than are due.
    auto take = [&](const std::string& w, int nLine) {
      NoteNoBreakSpace(w, nLine);
      bool bMore = false;
      ForEachValueText(w, [&](std::string_view t) {
        if (got == v.n) {
          bMore = true;
          return;
        }
        double d = 0;
        if (!ReadDecimalValue(t, d))
          Note("could not be read whole: \"" + std::string(t) + "\" is no number and is read as " +
                   kit::Format("%g", d),
               nLine);
        *v.p[got++] = d;
      });
      if (bMore) Note(kPassedOverMoreValues, nLine);
      return !bMore;
    };
    if (!joinedValues.empty() && !take(joinedValues, nEntryLine)) return WordStatus::Ok;
    LineWord w;
    while (got < v.n) {
      const Peeked p = PeekWord();
      if (IsNote(p)) {
        const WordStatus st = PassOverNote(s, p);
        if (st != WordStatus::Ok) return st;
        continue;
      }
      const bool bNoValue =
          p.st == ReadStatus::Ok && !p.bSection && !IsNumberWord(p.w.w) && !IsSeparator(p.w.w);
      if (bNoValue && BeginsEntry(LookAtName(true), true, got > 0)) {
        Note(kit::Format("could not be read: the entry has fewer than its %d values and keeps "
                         "the values before it",
                         v.n),
             nEntryLine);
        return WordStatus::Ok;
      }
      if (bNoValue && p.w.bFirst) {
        // A line that begins neither an entry nor with a value costs itself alone.
        Note(kPassedOverNoEntry, p.w.nLine);
        WordStatus st = Word(w, s);
        if (st == WordStatus::Ok) st = PassOverRestOfLine(s);
        if (st != WordStatus::Ok) return st;
        continue;
      }
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
      if (!take(w.w, p.w.nLine)) return WordStatus::Ok;
    }
    return WordStatus::Ok;
  }

  // The numbers of a row line's word w, counted into n; false when it holds a word
  // that is not (decimal numbers or commas alone) or begins a section's line.
  bool CountRowValues(const LineWord& w, int& n) {
    if (SectionAt(w) != Section::None || !(IsDecimalNumberWord(w.w) || IsSeparator(w.w)))
      return false;
    ForEachValueText(w.w, [&n](std::string_view) { ++n; });
    return true;
  }

  // Whether the line that begins here, where a table row is due, is a row line that
  // does not hold three numbers, as the rows about it show: it holds decimal numbers
  // alone, not a multiple of three of them, and the next line holds a row alone (three
  // numbers, as the writer writes every row). Such a line costs itself alone; in any
  // other layout the numbers are rows three by three whatever lines they are on.
  // *pCount: how many numbers it holds.
  bool IsStrayRowLine(int* pCount) {
    TextPos at = m_at;
    LineWord w;
    int n = 0;
    for (bool bFirst = true;; bFirst = false) {
      if (ReadWord(at, w) != ReadStatus::Ok) return false;
      if (!bFirst && w.bFirst) break;
      if (!CountRowValues(w, n)) return false;
    }
    if (n % 3 == 0) return false;
    int nNext = 0;
    for (;;) {
      if (!CountRowValues(w, nNext) || nNext > 3) return false;
      const ReadStatus st = ReadWord(at, w);
      if (st == ReadStatus::End || (st == ReadStatus::Ok && w.bFirst)) break;
      if (st != ReadStatus::Ok) return false;
    }
    *pCount = n;
    return nNext == 3;
  }

  // Values as the writer writes them: the words from here to the end of the line that
  // the next word begins are nValues decimal numbers (an entry's values, a table's row),
  // read into values. Nothing is read otherwise.
  bool ReadValueLine(double* values, int nValues) {
    TextPos at = m_at;
    LineWord w;
    int n = 0;
    for (;;) {
      if (ReadWord(at, w) != ReadStatus::Ok) return false;
      if (!IsSeparator(w.w)) {
        // (No-break spaces are read, and told, by the word reader.)
        if (HoldsNoBreakSpace(w.w)) return false;
        const int k = ReadDecimalValues(w.w, values + n, nValues - n);
        if (k < 0) return false;
        n += k;
      }
      if (m_lines.LineEndsAt(at)) break;
    }
    if (n != nValues) return false;
    MoveTo(at);
    return true;
  }

  // Rows laid out otherwise than one a line, looked at from here, where a row begins,
  // over all the numbers that follow (note lines among them are passed over; no window:
  // the whole table is looked at). They are read with the closing row when
  //   - every line holds two or three numbers, some two, up to the closing row alone on
  //     its line, and the rows begin a line: each line is a row, those of two numbers
  //     wavelength and n with k 0 (told, as the file is written back three numbers a
  //     line);
  //   - or else the numbers come in threes up to a row of three zeros that ends its line
  //     (or the numbers): rows laid out across lines, read three at a time.
  // False, with nothing read, in every other layout; *pSeenUpTo: where the numbers
  // looked at end. bRowsBefore: the table has rows read before these.
  bool ReadLaidOutRows(CTable& t, bool bRowsBefore, TextPos* pSeenUpTo) {
    TextPos at = m_at;
    struct RunLine {
      size_t nEnd;  // in values, after the line's numbers
      int nLine;
      bool bBegins;  // its numbers begin the line
      TextPos after;  // after its last number
    };
    std::vector<double> values;
    std::vector<RunLine> lines;
    std::vector<std::pair<int, std::string>> told;  // line, what
    double buf[kMaxText / 2 + 1];
    bool bLineOpen = false;
    LineWord w;
    for (;;) {
      const TextPos before = at;
      const ReadStatus st = ReadWord(at, w, false);
      const bool bFirst = st == ReadStatus::Ok && w.bFirst;
      const bool bNote = bFirst && IsNoteMark(w.w);
      int k = -1;
      if (st == ReadStatus::Ok && !bNote)
        k = IsSeparator(w.w) ? 0 : ReadDecimalValues(w.w, buf, kMaxText / 2 + 1);
      if (bLineOpen && (bFirst || k < 0)) {
        lines.back().after = before;
        bLineOpen = false;
      }
      if (bNote) {
        told.emplace_back(w.nLine, kPassedOverNote);
        // The rest of the note line is passed over; one that may hold a section's name
        // ends the rows.
        const std::string& text = m_lines.Get(at.nLine)->text;
        const bool bBracket = text.find('[', at.nChar) != std::string::npos;
        at.nChar = text.size();
        if (bBracket) break;
        continue;
      }
      if (k < 0) break;
      if (!bLineOpen) {
        lines.push_back({values.size(), w.nLine, bFirst, {}});
        bLineOpen = true;
      }
      if (HoldsNoBreakSpace(w.w))
        told.emplace_back(w.nLine, kReadNoBreakSpace);
      values.insert(values.end(), buf, buf + k);
      lines.back().nEnd = values.size();
    }
    *pSeenUpTo = at;
    auto zeros = [&values](size_t end) {
      return values[end - 1] == 0.0 && values[end - 2] == 0.0 && values[end - 3] == 0.0;
    };
    // A table is decided on all its row lines up to the closing row alone on its line:
    // when every line holds two or three numbers, some two, each line is a row (two:
    // wavelength and n, k 0), told; in other layouts the numbers are rows three by three
    // (a row's numbers over two lines, or two rows on a line, as a reflowed file has
    // them, hold other counts).
    auto count = [&lines](size_t i) { return lines[i].nEnd - (i > 0 ? lines[i - 1].nEnd : 0); };
    size_t close = 0;  // the closing line's index + 1 (0: none)
    while (close < lines.size() && !(count(close) == 3 && zeros(lines[close].nEnd))) ++close;
    close = close < lines.size() ? close + 1 : 0;
    bool bTwoOrThree = close > 1 && lines[0].bBegins;
    size_t nFirstTwo = close;
    bool bAllTwo = !bRowsBefore;
    for (size_t i = 0; i + 1 < close; ++i) {
      bTwoOrThree = bTwoOrThree && (count(i) == 2 || count(i) == 3);
      if (count(i) == 2 && nFirstTwo == close) nFirstTwo = i;
      bAllTwo = bAllTwo && count(i) == 2;
    }
    int nLastLine = 0;  // of the closing row
    if (bTwoOrThree && nFirstTwo + 1 < close) {
      for (size_t i = 0; i + 1 < close; ++i) {
        const size_t r = i > 0 ? lines[i - 1].nEnd : 0;
        t.AddRow(values[r], values[r + 1], count(i) == 2 ? 0.0 : values[r + 2]);
      }
      told.emplace_back(lines[nFirstTwo].nLine,
                        bAllTwo ? "read as wavelength and n, k 0, as is every row of the table"
                                : "read as wavelength and n, k 0");
      MoveTo(lines[close - 1].after);
      nLastLine = lines[close - 1].nLine;
    } else {
      // Numbers in threes up to the first row of three zeros, which ends a line's numbers.
      size_t end = 3, line = 0;
      while (end <= values.size() && !zeros(end)) end += 3;
      if (end > values.size()) return false;
      while (line < lines.size() && lines[line].nEnd < end) ++line;
      if (line == lines.size() || lines[line].nEnd != end) return false;
      for (size_t r = 0; r + 3 < end; r += 3) t.AddRow(values[r], values[r + 1], values[r + 2]);
      MoveTo(lines[line].after);
      nLastLine = lines[line].nLine;
    }
    // What was found up to the closing row (the rest is read again after it).
    std::stable_sort(told.begin(), told.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [nLine, why] : told)
      if (nLine <= nLastLine) Told(why, nLine);
    return true;
  }

  // Rows of three numbers (wavelength, n, k) up to a row of three zeros, put in
  // increasing wavelength. At the end of the file, at the next section or at the next
  // entry's name the rows read so far are kept as the table; a row that holds a word
  // that is no number is dropped with the rest of that word's line.
  WordStatus ReadTable(std::string name, size_t i, int nEntryLine) {
    CTable t;
    t.m_strName = std::move(name);
    auto store = [&] {
      t.SortRows();
      StoreAt(m_db.m_arTable, i, std::move(t));
    };
    double row[3];
    int j = 0;
    bool bAny = false;  // a value was read
    TextPos seenUpTo;   // rows laid out otherwise are not there before this
    LineWord w;
    for (;;) {
      if (j == 0) {
        // Rows as the writer writes them, one a line.
        if (ReadValueLine(row, 3)) {
          bAny = true;
          if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0) {
            store();
            return WordStatus::Ok;
          }
          t.AddRow(row[0], row[1], row[2]);
          continue;
        }
        if (m_at >= seenUpTo && ReadLaidOutRows(t, t.GetRowCount() > 0, &seenUpTo)) {
          store();
          return WordStatus::Ok;
        }
      }
      const Peeked p = PeekWord();
      if (IsNote(p)) {
        const WordStatus st = PassOverNote(Section::Table, p);
        if (st != WordStatus::Ok) {
          store();
          return st;
        }
        continue;
      }
      const bool bNumber = p.st == ReadStatus::Ok && !p.bSection && IsDecimalNumberWord(p.w.w);
      // A row that costs the rest of its line: a word that is no number in it, or a
      // row line of numbers that does not hold three.
      std::string damage;
      int nStray = 0;
      if (p.st == ReadStatus::Ok && !p.bSection && !bNumber && !IsSeparator(p.w.w)) {
        if (BeginsEntry(LookAtName(true), true, bAny)) {
          Note("read as a table without its closing row \"0. 0. 0.\": its rows end before the next entry",
               nEntryLine);
          store();
          return WordStatus::Ok;
        }
        damage = "could not be read: the row holds \"" + p.w.w + "\", which is no number; it is left out";
      } else if (bNumber && j == 0 && p.w.bFirst && IsStrayRowLine(&nStray)) {
        damage = kit::Format("could not be read: a row of %d numbers, not 3; it is left out", nStray);
      }
      if (!damage.empty()) {
        Note(damage, p.w.nLine);
        j = 0;
        WordStatus st = Word(w, Section::Table);
        if (st == WordStatus::Ok) st = PassOverRestOfLine();
        if (st != WordStatus::Ok) {
          store();
          return st;
        }
        continue;
      }
      const WordStatus st = Word(w, Section::Table);
      if (st != WordStatus::Ok) {
        // The row during which the end was met is not stored.
        store();
        return st;
      }
      NoteNoBreakSpace(w.w, p.w.nLine);
      bool bClosed = false, bMore = false;
      ForEachValueText(w.w, [&](std::string_view text) {
        if (bClosed) {
          bMore = true;
          return;
        }
        ReadDecimalValue(text, row[j++]);
        bAny = true;
        if (j < 3) return;
        j = 0;
        if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0)
          bClosed = true;
        else
          t.AddRow(row[0], row[1], row[2]);
      });
      if (bClosed) {
        store();
        if (!bMore) return WordStatus::Ok;
        Note("passed over (more than a table's rows)", p.w.nLine);
        return WordStatus::Ok;
      }
    }
  }

  CMaterials& m_db;
  CLines m_lines;
  MaterialsReadResult& m_result;
  TextPos m_at;  // where the reader is
  // The entries of the section read so far while its next name is looked for (-1: none
  // is), and the entries on note lines met meanwhile.
  int m_nEntriesRead = -1;
  std::vector<NoteEntry> m_noteEntries;
  struct {
    Section section = Section::None;  // a section whose line ended the one being read
    std::string otherCase;            // its name as written in another case
    int nLine = 0;
  } m_next;
  // Where the section's name begins on the two lines looked at last (SectionAt).
  struct SectionLine {
    std::uint64_t nLine = 0;
    bool bKnown = false;
    size_t nBegin = std::string::npos;  // npos: no section's name on the line
    Section section = Section::None;
    std::string otherCase;
  };
  SectionLine m_sectionLines[2];
  int m_nSectionLineNext = 0;
  // What the last search for a word ending in a colon found (ColonWordEnd).
  struct {
    TextPos from, end;
    bool bDone = false;
  } m_colonSearch;
  // The end of the last name that ends in a colon and that no number follows.
  TextPos m_colonWithoutNumber{~std::uint64_t{0}, 0};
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
