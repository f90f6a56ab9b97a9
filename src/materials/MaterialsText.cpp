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

enum class Section { None, Version, Constant, Drude, Sellmeier, Herzberger, Schott, Poly, Table };

Section IdentifySection(const std::string& line) {
  auto has = [&line](const char* s) { return line.find(s) != std::string::npos; };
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

// Stores e at position i of list: overwrites an entry already there (a repeated
// section overwrites from position 0), appends otherwise.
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

// The first word of text, as (begin, end) positions (begin == end: none).
std::pair<size_t, size_t> FirstWord(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  const size_t begin = i;
  while (i < text.size() && !IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  return {begin, i};
}

// A line that holds an entry of a section, as the writer writes it: its first word
// ends in the name's colon.
bool LooksLikeEntry(const std::string& line) {
  const auto [begin, end] = FirstWord(line);
  return end > begin && line[end - 1] == ':';
}

// A word that may begin the line of a section name (a name's word ends in its colon).
bool MayNameSection(const std::string& w) {
  return w.find('[') != std::string::npos && w.back() != ':';
}

// ---------------------------------------------------------------------------------
// Reading
//
// Outside the entries of a section the file is read line by line: a line holding a
// section name begins that section, every other line is passed over. After a section
// line the text is read as words, so entries may be split over lines or share them:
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
//     colon alone ("# : 1.5" names "#"; "# measured: 12 May" is a note),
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
// A line that begins no entry and no value ("# 1.5 um data") costs itself alone: it is
// damage, and no entry takes its place.
// A malformed entry keeps its place and costs itself alone, as damage the reading goes
// past (told with the line where it was found):
//   - a value that is no decimal number a double holds ("low", "1.5x", "inf", "nan",
//     "0x10", "1e400") reads as its leading decimal number (0 when it has none or that
//     is out of range: "1.5x" 1.5, "0x10" 0, "inf" 0, "1e400" 0);
//   - values missing before the next entry, section or the end of the file are 0;
//   - words after the last value that begin no entry (more numbers, a note) are passed
//     over one by one, up to the next name that begins an entry.
// In a table, a row holding a word that is no decimal number (and begins no entry) is
// dropped with the rest of that word's line up to the next name that begins an entry:
// rows are lines as written, so the rows after it (the closing "0. 0. 0." too) keep
// their places. So is a row line of numbers alone that does not hold three of them,
// where the next line holds a row alone as the writer writes it (IsStrayRowLine); in
// other layouts the numbers are rows three by three whatever lines they are on. A table
// that meets the next entry's name before its closing row ends there.
// The count stays what it always was: a section ends at the next section name even
// when it holds fewer entries, and the entries after the count are not read. Files
// read as words without damage read as they always did (but for "inf", "nan", "0x10"
// and out-of-range values, which were read as the C library reads them).
//
// Every word is looked at a bounded number of times, however long its line: searches
// ahead along a line keep what they found (ColonWordWithinName, SectionAt).

class CReader {
 public:
  CReader(CMaterials& db, std::istream& in, MaterialsReadResult& result)
      : m_db(db), m_scan(in), m_result(result) {}

  void Run() {
    std::string line;
    Section last = Section::None;  // the section read last, until the next one
    for (;;) {
      Section s = m_next;
      m_next = Section::None;
      if (s == Section::None) {
        const int nLine = m_scan.Line();
        const ReadStatus st = m_scan.ReadLine(line);
        if (st == ReadStatus::End) return;
        if (st == ReadStatus::TooLong) return Stop("a line of 250 characters or more");
        s = IdentifySection(line);
        if (s == Section::None) {
          // Text between sections is ignored, but an entry there is one that the
          // section's count left out.
          if (last != Section::None && LooksLikeEntry(line))
            Note(std::string("more entries in ") + SectionName(last) +
                     " than its \"total =\" gives",
                 nLine);
          continue;
        }
      }
      last = s;
      if (s == Section::Version) {
        last = Section::None;
        continue;
      }
      if (!ReadSection(s)) return;
      // Reading goes on with the rest of the line that held the last value, or with
      // the section that ended this one.
    }
  }

 private:
  // Damage that ends the reading.
  void Stop(const std::string& why) {
    if (!m_result.bComplete) return;
    m_result.bComplete = false;
    Record(why);
  }
  // Damage that the reading goes past (on line nLine; 0: the line being read).
  void Note(const std::string& why, int nLine = 0) {
    m_result.bDamaged = true;
    Record(why, nLine);
  }
  void Record(const std::string& why, int nLine = 0) {
    if (!m_result.strError.empty()) return;  // the first finding is the one told
    m_result.nLine = nLine > 0 ? nLine : m_scan.Line();
    m_result.strError = why;
  }

  // The section whose name the line holds from word w (just read) on, within w and the
  // kMaxText + 1 characters after it (None: no section name). What a search found
  // clear is kept, so that a long line of words holding "[" is looked through once,
  // not once for each of them.
  Section SectionAt(const std::string& w) {
    if (!MayNameSection(w)) return Section::None;
    const std::uint64_t here = m_scan.Position(), begin = here - w.size();
    // A word is looked at several times (ahead, then as it is read): the last answer.
    if (begin == m_lastSection.nBegin && here == m_lastSection.nEnd) return m_lastSection.section;
    m_lastSection = {begin, here, FindSectionFrom(w, begin, here)};
    return m_lastSection.section;
  }
  Section FindSectionFrom(const std::string& w, std::uint64_t begin, std::uint64_t here) {
    const std::uint64_t end = here + kMaxText + 1;
    std::uint64_t from = begin;
    if (begin >= m_sectionFree.nFrom && begin <= m_sectionFree.nTo) {
      if (m_sectionFree.bLineEnd || end <= m_sectionFree.nTo) return Section::None;
      // Only a name that ends past the part known clear is new.
      if (m_sectionFree.nTo > begin + kLongestSectionName)
        from = m_sectionFree.nTo - kLongestSectionName;
    } else {
      m_sectionFree = {begin, begin, false};
    }
    bool bLineEnd = false;
    const std::string text = (from < here ? w.substr(static_cast<size_t>(from - begin)) : std::string()) +
                             m_scan.PeekLineSpan(std::max(from, here), end, &bLineEnd);
    const Section s = text.find(']') == std::string::npos ? Section::None : IdentifySection(text);
    if (s == Section::None) m_sectionFree = {m_sectionFree.nFrom, from + text.size(), bLineEnd};
    return s;
  }

  // The next word, left unread.
  struct Peeked {
    ReadStatus st = ReadStatus::End;
    std::string w;
    int nLine = 0;
    bool bFirst = false;  // the first word of its line
    bool bSection = false;  // it begins the line of a section name
  };
  Peeked PeekWord() {
    CScanner::CLookahead look(m_scan);
    Peeked p;
    p.st = m_scan.ReadWord(p.w);
    if (p.st != ReadStatus::Ok) return p;
    p.nLine = m_scan.WordLine();
    p.bFirst = m_scan.WordFirstOnLine();
    p.bSection = SectionAt(p.w) != Section::None;
    return p;
  }

  // A word for the entries of section s. A word that begins the line of a section
  // name (with the rest of its line) ends section s: the rest of that line is read,
  // and that section is next.
  WordStatus Word(std::string& w, Section s) {
    const ReadStatus st = m_scan.ReadWord(w);
    if (st == ReadStatus::TooLong) {
      Stop(std::string("a word of 250 characters or more in ") + SectionName(s));
      return WordStatus::Stop;
    }
    if (st == ReadStatus::End) {
      Stop(std::string("the file ends before all entries of ") + SectionName(s));
      return WordStatus::End;
    }
    // A name's word ends in its colon, so it is never taken for a section name.
    const Section next = SectionAt(w);
    if (next != Section::None) {
      Note(std::string("fewer entries in ") + SectionName(s) +
           " than its \"total =\" gives: a section name where an entry was due");
      std::string rest;
      if (m_scan.ReadLine(rest) == ReadStatus::TooLong) {
        Stop("a line of 250 characters or more");
        return WordStatus::Stop;
      }
      m_next = next;
      return WordStatus::Section;
    }
    return WordStatus::Ok;
  }

  // The words of a line of section s after a word that was read, up to the name of an
  // entry (a section name among them ends the section).
  WordStatus PassOverRestOfLine(Section s = Section::Table) {
    for (;;) {
      const Peeked p = PeekWord();
      if (p.st == ReadStatus::End || (p.st == ReadStatus::Ok && p.bFirst)) return WordStatus::Ok;
      if (p.st == ReadStatus::Ok && !p.bSection && BeginsEntry(LookAtName(true), true, true))
        return WordStatus::Ok;
      std::string w;
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
    }
  }

  // A name ahead of the reader, and what follows it.
  struct NameAhead {
    bool bName = false;   // the next words are a name
    bool bColon = false;  // it ends in a colon
    bool bFirst = false;  // it begins its line
    bool bNumberFollows = false;
    int nWords = 0;
    std::string name;
  };
  // bValueDue: a value of the entry before is still due (then only a name that begins
  // its line may be of several words).
  NameAhead LookAtName(bool bValueDue) {
    CScanner::CLookahead look(m_scan);
    NameAhead a;
    std::string first;
    if (m_scan.ReadWord(first) != ReadStatus::Ok || IsSeparator(first) ||
        SectionAt(first) != Section::None)
      return a;
    // A number names an entry only with its colon after it, a blank between ("12 : 1").
    const bool bNumber = IsNumberWord(first);
    if (bNumber && !m_scan.ColonWordFollowsOnLine()) return a;
    a.bFirst = m_scan.WordFirstOnLine();
    a.nWords = 1;
    if (first.back() == ':') {
      a.bColon = true;
      a.name = first.substr(0, first.size() - 1);
    } else if ((a.bFirst || !bValueDue) && ColonWordWithinName()) {
      if (!a.bFirst && m_colon.nTo == m_nColonWithoutNumber) {
        // The name up to that colon was looked at before: no number follows it.
        a.bName = a.bColon = true;
        return a;
      }
      // The words of this line up to the first that ends in a colon.
      CScanner::CLookahead run(m_scan);
      std::string text = first, w, blanks;
      for (int n = 2; text.size() <= kMaxNameBytes; ++n) {
        if (m_scan.ReadWord(w, &blanks) != ReadStatus::Ok || m_scan.WordFirstOnLine() ||
            IsNumberWord(w) || IsSeparator(w) || SectionAt(w) != Section::None)
          break;
        // A word of marks alone begins a name only when its colon follows it ("# : 1"),
        // else a note ("# measured: 12 May").
        if ((bNumber || !MayBeginNameOfWords(first)) && w != ":") break;
        text += blanks + w;
        if (w.back() == ':') {
          text.pop_back();
          while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.pop_back();
          if (text.size() > kMaxNameBytes) break;
          a.bColon = true;
          a.nWords = n;
          a.name = std::move(text);
          run.Keep();
          break;
        }
      }
    }
    if (!a.bColon) {
      if (bNumber) return a;
      // A word without a colon names nothing inside a line, nor at its start when
      // words that are no numbers follow it there ("# 1.5 um data" is a note).
      if (!a.bFirst || !OnlyValuesFollowOnLine()) return a;
      a.name = first.substr(0, first.size() - 1);
    }
    a.bName = true;
    const std::uint64_t colon = m_scan.Position() - 1;
    std::string w;
    for (;;) {
      if (m_scan.ReadWord(w) != ReadStatus::Ok || SectionAt(w) != Section::None) break;
      if (IsSeparator(w)) continue;
      a.bNumberFollows = IsNumberWord(w);
      break;
    }
    if (a.bColon && !a.bNumberFollows) m_nColonWithoutNumber = colon;
    return a;
  }

  // Whether the words after the one just read, up to the end of its line, a name's
  // word or a section name, are all numbers (or commas). Left unread.
  bool OnlyValuesFollowOnLine() {
    CScanner::CLookahead look(m_scan);
    std::string w;
    for (;;) {
      if (m_scan.ReadWord(w) != ReadStatus::Ok || m_scan.WordFirstOnLine()) return true;
      if (NameColonEnd(w) == w.size() || SectionAt(w) != Section::None) return true;
      if (!IsNumberWord(w) && !IsSeparator(w)) return false;
    }
  }

  // Whether a word that ends in a colon ends on this line within a name's length from
  // here. What a search found is kept, so that the words of a long line without such a
  // word are not looked through again for each of them.
  bool ColonWordWithinName() {
    const std::uint64_t here = m_scan.Position();
    bool bKnown = here >= m_colon.nFrom && here <= m_colon.nTo;
    if (bKnown && m_colon.kind == CScanner::ColonSearch::Limit) bKnown = here + kMaxText < m_colon.nTo;
    if (!bKnown) {
      m_colon.nFrom = here;
      m_colon.nTo = m_scan.FindColonWordEnd(&m_colon.kind);
    }
    return m_colon.kind == CScanner::ColonSearch::Colon && m_colon.nTo - here <= kMaxText;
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
    std::string w;
    int nLine = 0;
    for (int i = 0; i < a.nWords; ++i) {
      m_scan.ReadWord(w);
      if (i == 0) nLine = m_scan.WordLine();
    }
    return nLine;
  }

  // The section's count and entries; false when reading is to stop.
  bool ReadSection(Section s) {
    std::string w;
    for (int t = 0; t < 3; ++t) {  // "total", "=", count
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st == WordStatus::Section;
    }
    const int count = kit::AtoI(w);
    // Entries are stored only as the file holds them, so a huge count costs nothing.
    for (int i = 0; i < count; ++i) {
      NameAhead a;
      const WordStatus st = NextName(s, i > 0, a);
      if (st != WordStatus::Ok) return st == WordStatus::Section;
      const int nLine = TakeName(a);
      const WordStatus entry =
          (s == Section::Table) ? ReadTable(std::move(a.name), static_cast<size_t>(i), nLine)
                                : ReadEntry(s, std::move(a.name), static_cast<size_t>(i), nLine);
      if (entry != WordStatus::Ok) return entry == WordStatus::Section;
    }
    // The rest of the line of the last value is read as a line, after a look at it.
    const Peeked p = PeekWord();
    if (count > 0 && p.st == ReadStatus::Ok && !p.bFirst && !p.bSection) {
      if (BeginsEntry(LookAtName(false), false, true))
        Note(std::string("more entries in ") + SectionName(s) + " than its \"total =\" gives",
             p.nLine);
      else
        Note(std::string("more than an entry's values on a line of ") + SectionName(s), p.nLine);
    }
    return true;
  }

  // Passes over what begins no entry up to the next name (in *pName), which is left
  // unread; bAfterEntry: an entry of the section was read before.
  WordStatus NextName(Section s, bool bAfterEntry, NameAhead& name) {
    for (;;) {
      const Peeked p = PeekWord();
      if (p.st != ReadStatus::Ok || p.bSection) {
        std::string w;
        return Word(w, s);  // the end, a word too long, or the next section
      }
      name = LookAtName(false);
      if (BeginsEntry(name, false, true)) return WordStatus::Ok;
      // A word that begins no entry is passed over, and what follows it looked at again.
      // A line that begins so costs itself alone: no entry takes its place.
      Note(p.bFirst      ? std::string("a line that begins no entry in ") + SectionName(s)
           : bAfterEntry ? std::string("more than an entry's values on a line of ") + SectionName(s)
                         : std::string("words that are no entry in ") + SectionName(s),
           p.nLine);
      std::string w;
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
    }
  }

  WordStatus ReadEntry(Section s, std::string name, size_t i, int nLine) {
    CConstantIndex c;
    CDrude d;
    CSellmeier se;
    CHerzberger h;
    CSchott sc;
    CPoly p;
    ValueSlots v;
    switch (s) {
      case Section::Constant: v.Add(c.m_dN); v.Add(c.m_dK); break;
      case Section::Drude: v.Add(d.m_dDamping); v.Add(d.m_dPlasmaFreq); break;
      case Section::Sellmeier:
        v.Add(se.m_dExponent); v.Add(se.m_dA); v.Add(se.m_dB); v.Add(se.m_dC);
        break;
      case Section::Herzberger:
        v.Add(h.m_dExponent); v.Add(h.m_dA2); v.Add(h.m_dA4); v.Add(h.m_dA0); v.Add(h.m_dAm2);
        v.Add(h.m_dB); v.Add(h.m_dC); v.Add(h.m_dD);
        break;
      case Section::Schott: v.Add(sc.m_dA); break;
      case Section::Poly: v.Add(p.m_dNCoef); v.Add(p.m_dKCoef); break;
      default: return WordStatus::Stop;
    }
    // At the end of the file or at the next section the missing values are 0 and the
    // entry is kept.
    const WordStatus st = ReadValues(s, v, nLine);
    if (st == WordStatus::Stop) return st;
    switch (s) {
      case Section::Constant: c.m_strName = std::move(name); StoreAt(m_db.m_arConstant, i, std::move(c)); break;
      case Section::Drude: d.m_strName = std::move(name); StoreAt(m_db.m_arDrude, i, std::move(d)); break;
      case Section::Sellmeier: se.m_strName = std::move(name); StoreAt(m_db.m_arSellmeier, i, std::move(se)); break;
      case Section::Herzberger: h.m_strName = std::move(name); StoreAt(m_db.m_arHerzberger, i, std::move(h)); break;
      case Section::Schott: sc.m_strName = std::move(name); StoreAt(m_db.m_arSchott, i, std::move(sc)); break;
      case Section::Poly: p.m_strName = std::move(name); StoreAt(m_db.m_arPoly, i, std::move(p)); break;
      default: break;
    }
    return st;
  }

  // The values of the entry whose name (on line nEntryLine) was read last.
  WordStatus ReadValues(Section s, ValueSlots& v, int nEntryLine) {
    int got = 0;
    std::string w;
    while (got < v.n) {
      const Peeked p = PeekWord();
      const bool bNoValue = p.st == ReadStatus::Ok && !p.bSection && !IsNumberWord(p.w) && !IsSeparator(p.w);
      if (bNoValue && BeginsEntry(LookAtName(true), true, got > 0)) {
        Note(kit::Format("an entry in %s with fewer than its %d values", SectionName(s), v.n),
             nEntryLine);
        return WordStatus::Ok;
      }
      if (bNoValue && p.bFirst) {
        // A line that begins neither an entry nor with a value costs itself alone.
        Note(std::string("a line that begins no entry in ") + SectionName(s), p.nLine);
        WordStatus st = Word(w, s);
        if (st == WordStatus::Ok) st = PassOverRestOfLine(s);
        if (st != WordStatus::Ok) return st;
        continue;
      }
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
      bool bMore = false;
      ForEachValueText(w, [&](const std::string& t) {
        if (got == v.n) {
          bMore = true;
          return;
        }
        double d = 0;
        if (!ReadDecimalValue(t, d))
          Note(std::string("a value that is not a number in ") + SectionName(s) + ": \"" + t + "\"",
               p.nLine);
        *v.p[got++] = d;
      });
      if (bMore) {
        Note(std::string("more than an entry's values on a line of ") + SectionName(s), p.nLine);
        return WordStatus::Ok;
      }
    }
    return WordStatus::Ok;
  }

  // Whether the line that begins here, where a table row is due, is a row line that
  // does not hold three numbers, as the rows about it show: it holds decimal numbers
  // alone, not a multiple of three of them, and the next line holds a row alone (three
  // numbers, as the writer writes every row). Such a line costs itself alone; in any
  // other layout the numbers are rows three by three whatever lines they are on.
  // *pCount: how many numbers it holds. Left unread.
  bool IsStrayRowLine(int* pCount) {
    CScanner::CLookahead look(m_scan);
    auto values = [this](const std::string& w, int& n) {
      if (SectionAt(w) != Section::None || !(IsDecimalNumberWord(w) || IsSeparator(w))) return false;
      ForEachValueText(w, [&n](const std::string&) { ++n; });
      return true;
    };
    std::string w;
    int n = 0;
    for (bool bFirst = true;; bFirst = false) {
      if (m_scan.ReadWord(w) != ReadStatus::Ok) return false;
      if (!bFirst && m_scan.WordFirstOnLine()) break;
      if (!values(w, n)) return false;
    }
    if (n % 3 == 0) return false;
    int nNext = 0;
    for (;;) {
      if (!values(w, nNext) || nNext > 3) return false;
      const ReadStatus st = m_scan.ReadWord(w);
      if (st == ReadStatus::End || (st == ReadStatus::Ok && m_scan.WordFirstOnLine())) break;
      if (st != ReadStatus::Ok) return false;
    }
    *pCount = n;
    return nNext == 3;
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
    std::string w;
    for (;;) {
      const Peeked p = PeekWord();
      const bool bNumber = p.st == ReadStatus::Ok && !p.bSection && IsDecimalNumberWord(p.w);
      // A row that costs the rest of its line: a word that is no number in it, or a
      // row line of numbers that does not hold three.
      std::string damage;
      int nStray = 0;
      if (p.st == ReadStatus::Ok && !p.bSection && !bNumber && !IsSeparator(p.w)) {
        if (BeginsEntry(LookAtName(true), true, bAny)) {
          Note("a table in [TABLE] without its closing row \"0. 0. 0.\"", nEntryLine);
          store();
          return WordStatus::Ok;
        }
        damage = "a table row with a value that is not a number: \"" + p.w + "\"";
      } else if (bNumber && j == 0 && p.bFirst && IsStrayRowLine(&nStray)) {
        damage = kit::Format("a table row of %d numbers, not 3", nStray);
      }
      if (!damage.empty()) {
        Note(damage, p.nLine);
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
      bool bClosed = false, bMore = false;
      ForEachValueText(w, [&](const std::string& text) {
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
        Note("more than a table's rows on a line of [TABLE]", p.nLine);
        return WordStatus::Ok;
      }
    }
  }

  CMaterials& m_db;
  CScanner m_scan;
  MaterialsReadResult& m_result;
  Section m_next = Section::None;  // a section whose line ended the one being read
  // What the last search for a word ending in a colon found (ColonWordWithinName).
  struct {
    std::uint64_t nFrom = 1, nTo = 0;  // nothing searched yet
    CScanner::ColonSearch kind = CScanner::ColonSearch::LineEnd;
  } m_colon;
  // A part of the line being read known to hold no section name ([nFrom, nTo); with
  // bLineEnd, the line ends at nTo), and the longest section name's length.
  struct {
    std::uint64_t nFrom = 1, nTo = 0;  // nothing known yet
    bool bLineEnd = false;
  } m_sectionFree;
  static constexpr std::uint64_t kLongestSectionName = 16;
  struct {
    std::uint64_t nBegin = 1, nEnd = 0;
    Section section = Section::None;
  } m_lastSection;
  // The colon of the last name that no number follows (~0: none).
  std::uint64_t m_nColonWithoutNumber = ~std::uint64_t{0};
};

// ---------------------------------------------------------------------------------
// Writing

// A name is written as one word: blanks would split it and shift every later value
// on reading, so they become underscores; it is cut so that its word stays readable.
std::string NameForFile(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (IsBlank(static_cast<unsigned char>(c))) c = '_';
  if (r.size() > kMaxNameBytes) {
    size_t n = kMaxNameBytes;
    while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;  // keep UTF-8 whole
    r.resize(n);
  }
  return r;
}

// A header is one line of readable length.
std::string HeaderForFile(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  if (r.size() > kMaxText) {
    size_t n = kMaxText;
    while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;
    r.resize(n);
  }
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
