#include "materials/MaterialsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "kit/archive/ReplacingFile.h"
#include "kit/text/CText.h"

CMaterialsFile g_materialsFile;

namespace fs = std::filesystem;

namespace {

// Lines and words of the file are limited to 249 characters; a longer one is damage
// and ends the reading (it also bounds what a hostile file can make us hold at once).
constexpr size_t kMaxText = 249;

// Entries may share a line, so the reader reads words; a name is one word that ends
// in a colon.
constexpr size_t kMaxNameBytes = kMaxText - 1;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The stamp hashes at most the first 16 MB of a file: a larger one (no materials file
// is) is told by its size, its inode and its modification time besides, so that a huge
// or sparse file costs no long hashing.
constexpr std::uint64_t kStampHashBytes = 16u << 20;

// A stream buffer that hands on the bytes of another one and hashes them (64-bit
// FNV-1a) as they pass, so that the stamp of a read is that of the very bytes read.
class CStampingBuf : public std::streambuf {
 public:
  explicit CStampingBuf(std::streambuf* src) : m_src(src) {}

  // Reads (and hashes) what is left, up to the hashed length, and gives the stamp of
  // the file at strPath that the bytes came from.
  MaterialsFileStamp Finish(const std::string& strPath) {
    while (m_nSize <= kStampHashBytes && underflow() != traits_type::eof())
      setg(m_buf, egptr(), egptr());
    MaterialsFileStamp stamp;
    stamp.nKind = MaterialsFileStamp::Regular;
    stamp.nSize = m_nSize;
    stamp.nHash = m_nHash;
    struct stat st {};
    if (m_nSize > kStampHashBytes && ::stat(strPath.c_str(), &st) == 0) {
      stamp.nSize = static_cast<std::uint64_t>(st.st_size);
      stamp.nInode = static_cast<std::uint64_t>(st.st_ino);
      stamp.nModified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::streamsize n = m_src->sgetn(m_buf, sizeof m_buf);
    if (n <= 0) return traits_type::eof();
    for (std::streamsize i = 0; i < n && m_nSize + static_cast<std::uint64_t>(i) < kStampHashBytes; ++i) {
      m_nHash ^= static_cast<unsigned char>(m_buf[i]);
      m_nHash *= 0x100000001b3ULL;
    }
    m_nSize += static_cast<std::uint64_t>(n);
    setg(m_buf, m_buf, m_buf + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf* m_src;
  char m_buf[4096];
  std::uint64_t m_nHash = 0xcbf29ce484222325ULL;
  std::uint64_t m_nSize = 0;
};

enum class ReadStatus { Ok, End, TooLong };

// Character reader over a stream, counting lines (LF, CR LF and a lone CR each end one).
class CScanner {
 public:
  explicit CScanner(std::istream& in) : m_sb(in.rdbuf()) {}

  int Line() const { return m_nLine; }
  // The line on which the word ReadWord read last begins.
  int WordLine() const { return m_nWordLine; }

  // One line without its terminator.
  ReadStatus ReadLine(std::string& line) {
    line.clear();
    if (Peek() == kEof) return ReadStatus::End;
    for (;;) {
      const int c = Get();
      if (c == kEof || c == '\n') return ReadStatus::Ok;
      if (c == '\r') {
        if (Peek() == '\n') Get();
        return ReadStatus::Ok;
      }
      if (line.size() >= kMaxText) return ReadStatus::TooLong;
      line.push_back(static_cast<char>(c));
    }
  }

  // One word: the characters between blanks (line ends count as blanks).
  ReadStatus ReadWord(std::string& word) {
    word.clear();
    int c = Peek();
    while (c != kEof && IsBlank(c)) {
      Get();
      c = Peek();
    }
    if (c == kEof) return ReadStatus::End;
    m_nWordLine = m_nLine;
    while (c != kEof && !IsBlank(c)) {
      if (word.size() >= kMaxText) return ReadStatus::TooLong;
      word.push_back(static_cast<char>(Get()));
      c = Peek();
    }
    return ReadStatus::Ok;
  }

  // The rest of the current line (without its terminator, at most kMaxText + 1
  // characters), left unread.
  std::string PeekRestOfLine() {
    const int nLine = m_nLine;
    std::string raw;
    for (;;) {
      const int c = Peek();
      if (c == kEof) break;
      raw.push_back(static_cast<char>(Get()));
      if (c == '\n') break;
      if (c == '\r') {
        if (Peek() == '\n') raw.push_back(static_cast<char>(Get()));
        break;
      }
      if (raw.size() > kMaxText) break;
    }
    m_back.insert(0, raw);  // read again from the buffer, counted again
    m_nLine = nLine;
    size_t end = raw.size();
    while (end > 0 && (raw[end - 1] == '\n' || raw[end - 1] == '\r')) --end;
    raw.resize(end);
    return raw;
  }

  // Reads n characters (of what PeekRestOfLine showed).
  void Skip(size_t n) {
    for (size_t i = 0; i < n; ++i) Get();
  }

  // Reads the rest of the current line and its terminator, however long it is.
  void SkipLine() {
    for (;;) {
      const int c = Get();
      if (c == kEof || c == '\n') return;
      if (c == '\r') {
        if (Peek() == '\n') Get();
        return;
      }
    }
  }

 private:
  static constexpr int kEof = std::char_traits<char>::eof();

  // Characters looked at ahead come back from m_back before the stream goes on.
  int Peek() {
    if (!m_back.empty()) return static_cast<unsigned char>(m_back.front());
    return m_sb ? m_sb->sgetc() : kEof;
  }
  int Get() {
    int c;
    if (!m_back.empty()) {
      c = static_cast<unsigned char>(m_back.front());
      m_back.erase(0, 1);
    } else {
      c = m_sb ? m_sb->sbumpc() : kEof;
    }
    if (c == '\n') {
      ++m_nLine;
    } else if (c == '\r') {
      if (Peek() != '\n') ++m_nLine;  // a CR LF pair counts once, at its LF
    }
    return c;
  }

  std::streambuf* m_sb;
  std::string m_back;
  int m_nLine = 1;
  int m_nWordLine = 1;
};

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

// The next word of text from position from on: its first character goes to *pBegin,
// and the position after its last is returned (*pBegin when text has no more words).
size_t NextWord(const std::string& text, size_t from, size_t* pBegin) {
  size_t i = from;
  while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  *pBegin = i;
  while (i < text.size() && !IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// A line that holds an entry of a section, as the writer writes it: its first word
// ends in the name's colon.
bool LooksLikeEntry(const std::string& line) {
  size_t begin = 0;
  const size_t end = NextWord(line, 0, &begin);
  return end > begin && line[end - 1] == ':';
}

// A word that may begin the line of a section name (a name's word ends in its colon).
bool MayNameSection(const std::string& w) {
  return w.find('[') != std::string::npos && w.back() != ':';
}

// Calls f with each number text of a word: values are separated by blanks or commas
// ("1.5, 0", "1.5 , 0" and "1.5,0" are the same two values).
template <class F>
void ForEachValueText(const std::string& w, F f) {
  size_t begin = 0;
  while (begin <= w.size()) {
    size_t end = w.find(',', begin);
    if (end == std::string::npos) end = w.size();
    if (end > begin) f(w.substr(begin, end - begin));
    begin = end + 1;
  }
}

// A word made of numbers only.
bool IsNumberWord(const std::string& w) {
  bool any = false, all = true;
  ForEachValueText(w, [&](const std::string& t) {
    double d;
    any = true;
    all = all && kit::ParseDouble(t, d);
  });
  return any && all;
}

// The words of text, as (begin, end) positions.
std::vector<std::pair<size_t, size_t>> WordsOf(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> words;
  size_t begin = 0;
  for (size_t end = NextWord(text, 0, &begin); end > begin; end = NextWord(text, end, &begin))
    words.emplace_back(begin, end);
  return words;
}

// A line (from a word on) that begins an entry: its first word ends in the name's
// colon, or it is a name of several words (the first no number) up to such a word.
bool BeginsEntry(const std::string& line) {
  const auto words = WordsOf(line);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string w = line.substr(words[i].first, words[i].second - words[i].first);
    if (w.back() == ':') return true;
    if (i == 0 && IsNumberWord(w)) return false;
  }
  return false;
}

// True when text, the rest of the line after an entry's last value, holds nothing but
// whole entries of nValues numbers each (entries may share a line), and perhaps a
// section name after them. A text cut short (bCut: the line goes on) may end inside an
// entry.
bool HoldsWholeEntries(const std::string& text, int nValues, bool bCut) {
  auto words = WordsOf(text);
  if (bCut && !words.empty() && words.back().second == text.size()) words.pop_back();
  auto word = [&](size_t i) {
    return text.substr(words[i].first, words[i].second - words[i].first);
  };
  size_t i = 0;
  while (i < words.size()) {
    if (MayNameSection(word(i)) && IdentifySection(text.substr(words[i].first)) != Section::None)
      return true;
    if (IsNumberWord(word(i))) return false;  // a value where a name was due
    while (i < words.size() && word(i).back() != ':') ++i;  // the name
    if (i++ == words.size()) return bCut;
    int got = 0;
    while (got < nValues) {
      if (i == words.size()) return bCut;
      bool ok = true;
      ForEachValueText(word(i++), [&](const std::string& t) {
        double d;
        ok = ok && got < nValues && kit::ParseDouble(t, d);
        ++got;
      });
      if (!ok) return false;
    }
  }
  return true;
}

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
        const int nLine = m_bPushedBack ? m_nPushedBackLine : m_scan.Line();
        const std::string given = m_bPushedBack ? std::move(m_pushedBack) : std::string();
        m_bPushedBack = false;
        ReadStatus st = m_scan.ReadLine(line);
        if (!given.empty()) {
          line.insert(0, given);
          if (st == ReadStatus::End) st = ReadStatus::Ok;
        }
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

  // A word for the entries of section s. A word that begins the line of a section
  // name (with the rest of its line) ends section s: the rest of that line is read,
  // and that section is next.
  WordStatus Word(std::string& w, Section s) {
    if (m_bPushedBack) {
      m_bPushedBack = false;
      w = std::move(m_pushedBack);
      m_nWordLine = m_nPushedBackLine;
      return WordStatus::Ok;
    }
    const ReadStatus st = m_scan.ReadWord(w);
    m_nWordLine = m_scan.WordLine();
    if (st == ReadStatus::TooLong) {
      Stop(std::string("a word of 250 characters or more in ") + SectionName(s));
      return WordStatus::Stop;
    }
    if (st == ReadStatus::End) {
      Stop(std::string("the file ends before all entries of ") + SectionName(s));
      return WordStatus::End;
    }
    // A name's word ends in its colon, so it is never taken for a section name.
    if (MayNameSection(w)) {
      const Section next = IdentifySection(w + m_scan.PeekRestOfLine());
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
    }
    return WordStatus::Ok;
  }

  // Gives w back: the next Word() returns it again (the scanner stands just after it).
  void PushBack(std::string w) {
    m_pushedBack = std::move(w);
    m_nPushedBackLine = m_nWordLine;
    m_bPushedBack = true;
  }

  // The name of an entry whose first word is w. The name is what comes before the
  // word that ends in a colon: the writer writes it as one word, a hand-made file may
  // hold blanks in it ("My glass: 1.5, 0"), up to the end of the line. A line without
  // such a word keeps the first word less its last character.
  std::string Name(const std::string& w) {
    if (!w.empty() && w.back() == ':') return w.substr(0, w.size() - 1);
    const std::string rest = m_scan.PeekRestOfLine();
    size_t begin = 0;
    for (size_t end = NextWord(rest, 0, &begin); end > begin; end = NextWord(rest, end, &begin)) {
      if (rest[end - 1] == ':') {
        m_scan.Skip(end);
        std::string name = w + rest.substr(0, end - 1);
        while (!name.empty() && IsBlank(static_cast<unsigned char>(name.back()))) name.pop_back();
        return name;
      }
    }
    return w.substr(0, w.size() - (w.empty() ? 0 : 1));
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
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st == WordStatus::Section;
      std::string name = Name(w);
      const WordStatus entry = (s == Section::Table)
                                   ? ReadTable(std::move(name), static_cast<size_t>(i))
                                   : ReadEntry(s, std::move(name), static_cast<size_t>(i));
      if (entry != WordStatus::Ok) return entry == WordStatus::Section;
    }
    return true;
  }

  WordStatus ReadEntry(Section s, std::string name, size_t i) {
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
    const WordStatus st = ReadValues(s, v);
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

  // The values of the entry whose name was read last: numbers separated by blanks or
  // commas, which may go on over the following lines up to a line that begins another
  // entry. An entry is one line as the writer writes it, and a malformed one costs
  // itself alone, as damage the reading goes past: a value that is no number reads as
  // its leading number (0 when it has none), the values missing before the next entry
  // are 0, and text after the last value that is no whole entry is not read (the rest
  // of that line is passed over).
  WordStatus ReadValues(Section s, ValueSlots& v) {
    const int nEntryLine = m_nWordLine;
    int nLine = nEntryLine;
    int got = 0;
    std::string w;
    while (got < v.n) {
      const WordStatus st = Word(w, s);
      if (st != WordStatus::Ok) return st;
      if (m_nWordLine != nLine) {
        if (BeginsEntry(w + m_scan.PeekRestOfLine())) {
          PushBack(std::move(w));
          Note(kit::Format("an entry in %s with fewer than its %d values", SectionName(s), v.n),
               nEntryLine);
          return WordStatus::Ok;
        }
        nLine = m_nWordLine;
      }
      bool bMore = false;
      ForEachValueText(w, [&](const std::string& t) {
        if (got == v.n) {
          bMore = true;
          return;
        }
        double d = 0;
        if (!kit::ParseDouble(t, d)) {
          Note(std::string("a value that is not a number in ") + SectionName(s) + ": \"" + t + "\"",
               nLine);
          d = kit::AtoF(t);
        }
        *v.p[got++] = d;
      });
      if (bMore) return PassOverRestOfLine(s, nLine);
    }
    const std::string rest = m_scan.PeekRestOfLine();
    if (!HoldsWholeEntries(rest, v.n, rest.size() > kMaxText)) return PassOverRestOfLine(s, nLine);
    return WordStatus::Ok;
  }

  // Text after an entry's last value: damage, and the rest of line nLine is not read.
  WordStatus PassOverRestOfLine(Section s, int nLine) {
    Note(std::string("more than an entry's values on a line of ") + SectionName(s), nLine);
    m_scan.SkipLine();
    return WordStatus::Ok;
  }

  // Rows of three numbers (wavelength, n, k) up to a row of three zeros, put in
  // increasing wavelength. At the end of the file, at the next section or at a word
  // that is no number the rows read so far are kept as the table.
  WordStatus ReadTable(std::string name, size_t i) {
    CTable t;
    t.m_strName = std::move(name);
    WordStatus st = WordStatus::Ok;
    std::string w;
    while (st == WordStatus::Ok) {
      double row[3];
      int j = 0;
      for (; j < 3; ++j) {
        st = Word(w, Section::Table);
        if (st != WordStatus::Ok) break;
        if (!kit::ParseDouble(w, row[j])) {
          Stop("a table value that is not a number: \"" + w + "\"");
          st = WordStatus::Stop;
          break;
        }
      }
      if (j < 3) break;
      if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0) break;
      t.AddRow(row[0], row[1], row[2]);
    }
    t.SortRows();
    StoreAt(m_db.m_arTable, i, std::move(t));
    return st;
  }

  CMaterials& m_db;
  CScanner m_scan;
  MaterialsReadResult& m_result;
  Section m_next = Section::None;  // a section whose line ended the one being read
  int m_nWordLine = 1;             // the line on which the word Word() gave last begins
  // A word given back (PushBack), with its line.
  bool m_bPushedBack = false;
  std::string m_pushedBack;
  int m_nPushedBackLine = 0;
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

// An exclusive lock on the folder of a file (flock on the folder itself, which leaves
// no file behind), held while a process checks, keeps and replaces the file. A lock
// that cannot be had within a few seconds (a process stuck holding it) is gone
// without: the write itself is safe, only the check may race.
class CFolderLock {
 public:
  explicit CFolderLock(const std::string& strPath) {
    const fs::path folder = fs::path(strPath).has_parent_path() ? fs::path(strPath).parent_path()
                                                                 : fs::path(".");
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    for (int i = 0; i < 300; ++i) {
      if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // lets the lock go
  }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

 private:
  int m_fd = -1;
};

bool WriteText(const std::string& strPath, const std::string& strText,
               const std::string& strBackup, std::string* pError) {
  auto fail = [pError](const std::string& msg) {
    if (pError) *pError = msg;
    return false;
  };
  std::error_code ec;
  const fs::path path(strPath);
  if (path.has_parent_path() && !fs::exists(path.parent_path(), ec))
    fs::create_directories(path.parent_path(), ec);

  // The new text goes to a temporary file of its own name beside the old file and is
  // renamed over it once whole; an old file to be kept is copied to the backup first,
  // so that at no moment is there no file at strPath. Something else in the file's
  // place (a folder) cannot be copied or replaced: it is moved to the backup name.
  const bool bKeep = !strBackup.empty() && fs::exists(fs::symlink_status(path, ec));
  const bool bRegular = fs::is_regular_file(path, ec);
  auto keepFailed = [&](const std::string& copy) {
    if (!copy.empty()) fs::remove(copy, ec);
    return fail("cannot keep the old file as " + strBackup);
  };
  if (bKeep && !bRegular) {
    fs::rename(path, strBackup, ec);
    if (ec) return keepFailed({});
  }
  kit::ReplacingFile file;
  if (!file.Open(strPath)) return fail("cannot create a file beside " + strPath);
  if (std::fwrite(strText.data(), 1, strText.size(), file.File()) != strText.size())
    return fail("cannot write beside " + strPath);
  if (bKeep && bRegular) {
    const std::string copy = kit::CreateTempFileBeside(strBackup);
    if (copy.empty()) return keepFailed(copy);
    if (!fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec) || ec)
      return keepFailed(copy);
    fs::rename(copy, strBackup, ec);
    if (ec) return keepFailed(copy);
  }
  if (!file.Commit()) return fail("cannot replace " + strPath);
  return true;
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

MaterialsReadResult ReadMaterialsFile(CMaterials& db, const std::string& strPath) {
  std::error_code ec;
  const bool bExists = fs::exists(strPath, ec);
  std::ifstream in;
  // Only a regular file is read: a FIFO in its place would hold the start for good.
  if (bExists && fs::is_regular_file(strPath, ec)) in.open(strPath, std::ios::binary);
  if (!in.is_open()) {
    db.RemoveAll();
    db.AddDefaults();
    MaterialsReadResult result;
    if (bExists) {
      result.bComplete = false;
      result.strError = "the file could not be opened";
    }
    result.stamp.nKind = bExists ? MaterialsFileStamp::Other : MaterialsFileStamp::Missing;
    return result;
  }
  CStampingBuf stamping(in.rdbuf());
  std::istream stamped(&stamping);
  MaterialsReadResult result = ReadMaterialsStream(db, stamped);
  result.stamp = stamping.Finish(strPath);
  return result;
}

MaterialsFileStamp StampMaterialsFile(const std::string& strPath) {
  std::error_code ec;
  MaterialsFileStamp stamp;
  if (!fs::exists(fs::symlink_status(strPath, ec))) return stamp;
  stamp.nKind = MaterialsFileStamp::Other;
  std::ifstream in;
  if (fs::is_regular_file(strPath, ec)) in.open(strPath, std::ios::binary);
  if (!in.is_open()) return stamp;
  return CStampingBuf(in.rdbuf()).Finish(strPath);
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

bool WriteMaterialsFile(const CMaterials& db, const std::string& strPath, std::string* pError) {
  return WriteText(strPath, FormatMaterialsFile(db), std::string(), pError);
}

std::string MaterialsPathInDirectory(const std::string& strDir) {
  if (strDir.empty()) return kMaterialsFileName;
  return (fs::path(strDir) / kMaterialsFileName).string();
}

std::string DefaultMaterialsPath(const std::string& strProgramDir,
                                 const std::string& strUserDataDir) {
  if (!strProgramDir.empty() && ::access(strProgramDir.c_str(), W_OK | X_OK) == 0)
    return MaterialsPathInDirectory(strProgramDir);
  if (!strUserDataDir.empty()) return MaterialsPathInDirectory(strUserDataDir);
  return MaterialsPathInDirectory(strProgramDir);
}

// ---------------------------------------------------------------------------------
// CMaterialsFile

void CMaterialsFile::SetPath(const std::string& strPath) {
  if (strPath == m_strPath) return;
  m_strPath = strPath;
  m_bStampKnown = false;
  m_bBackupPending = false;
}

MaterialsReadResult CMaterialsFile::Read(CMaterials& db) {
  m_lastRead = ReadMaterialsFile(db, m_strPath);
  m_bLoaded = true;
  // A file that exists but could not be read as it stands is kept on the next write.
  m_bBackupPending = m_lastRead.IsDamaged();
  m_bStampKnown = true;
  m_stamp = m_lastRead.stamp;
  m_strBaseText = FormatMaterialsFile(db);
  return m_lastRead;
}

std::string CMaterialsFile::ReadNotice() const {
  if (!m_lastRead.IsDamaged()) return std::string();
  std::string text = "The materials file " + m_strPath + " could not be read as it stands";
  if (m_lastRead.nLine > 0) text += kit::Format(" (line %d: ", m_lastRead.nLine) + m_lastRead.strError + ")";
  else if (!m_lastRead.strError.empty()) text += " (" + m_lastRead.strError + ")";
  text += ". The materials that could be read are in use. When the materials are next "
          "written, the file as it is now is kept as " + BackupPath(m_strPath) + ".";
  return text;
}

bool CMaterialsFile::LoadOnce(CMaterials& db) {
  if (m_bLoaded) return false;
  Read(db);
  return true;
}

CMaterialsFile::SaveResult CMaterialsFile::Save(const CMaterials& db, SaveMode mode,
                                                std::string* pError) {
  const std::string text = FormatMaterialsFile(db);
  CFolderLock lock(m_strPath);
  // Without a read or write of this path there is nothing to compare with: the file
  // is this process's. A file removed since holds nothing to lose: it is written again.
  const MaterialsFileStamp now = StampMaterialsFile(m_strPath);
  const bool bChangedElsewhere =
      m_bStampKnown && now.nKind != MaterialsFileStamp::Missing && !(now == m_stamp);
  if (bChangedElsewhere && mode == SaveMode::KeepOtherChanges)
    return text == m_strBaseText ? SaveResult::LeftAsItIs : SaveResult::ChangedElsewhere;
  // The damaged file that was read is kept, if it is still there; one that another
  // process replaced was kept by that process.
  const std::string backup =
      (m_bBackupPending && !bChangedElsewhere) ? BackupPath(m_strPath) : std::string();
  if (!WriteText(m_strPath, text, backup, pError)) return SaveResult::Failed;
  m_bBackupPending = false;
  m_bStampKnown = true;
  m_stamp = StampMaterialsFile(m_strPath);  // still under the lock: the file as written
  m_strBaseText = text;
  return SaveResult::Written;
}

void CMaterialsFile::LeaveAsItIs(const CMaterials& db) { m_strBaseText = FormatMaterialsFile(db); }

bool CMaterialsFile::Write(const CMaterials& db, std::string* pError) {
  return Save(db, SaveMode::Replace, pError) == SaveResult::Written;
}

bool CMaterialsFile::WriteTo(const CMaterials& db, const std::string& strPath,
                             std::string* pError) {
  if (strPath == m_strPath) return Write(db, pError);
  return WriteText(strPath, FormatMaterialsFile(db), std::string(), pError);
}
