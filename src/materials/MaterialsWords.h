// The words of the materials file: how its text is cut into words (CScanner, which
// counts lines and reads ahead), and what a word is to the reader (a number word, a
// name's colon, a separator). Used by the reader in MaterialsText.cpp alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

#include "kit/text/CText.h"

namespace materials_words {

// Lines and words of the file are limited to 249 characters; a longer one is damage
// and ends the reading (it also bounds what a hostile file can make us hold at once).
inline constexpr size_t kMaxText = 249;

// A name is written as one word that ends in its colon, so it is one character shorter.
inline constexpr size_t kMaxNameBytes = kMaxText - 1;

inline bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the no-break space (U+00A0 or U+202F in UTF-8) that begins text, 0 when
// none does. Word processors put them between values; they separate values as a comma
// does, and the reader tells them.
inline size_t NoBreakSpaceAt(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\xC2' && text[1] == '\xA0') return 2;
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x80' && text[2] == '\xAF') return 3;
  return 0;
}
inline bool HoldsNoBreakSpace(std::string_view w) {
  for (size_t i = w.find_first_of("\xC2\xE2"); i != std::string_view::npos;
       i = w.find_first_of("\xC2\xE2", i + 1))
    if (NoBreakSpaceAt(w.substr(i)) > 0) return true;
  return false;
}

// Calls f with each number text of a word: values are separated by blanks, commas or
// no-break spaces ("1.5, 0", "1.5 , 0" and "1.5,0" are the same two values).
template <class F>
void ForEachValueText(std::string_view w, F f) {
  size_t begin = 0, i = 0;
  while (i < w.size()) {
    const size_t nSeparator = w[i] == ',' ? 1 : (static_cast<unsigned char>(w[i]) >= 0x80 ? NoBreakSpaceAt(w.substr(i)) : 0);
    if (nSeparator == 0) {
      ++i;
      continue;
    }
    if (i > begin) f(w.substr(begin, i - begin));
    i += nSeparator;
    begin = i;
  }
  if (i > begin) f(w.substr(begin, i - begin));
}

// A word of commas only: it separates values and holds none.
inline bool IsSeparator(std::string_view w) {
  return !w.empty() && w.find_first_not_of(',') == std::string_view::npos;
}

// Whether w holds numbers only, each read by parse.
template <class Parse>
bool HoldsNumbersOnly(std::string_view w, Parse parse) {
  bool any = false, all = true;
  ForEachValueText(w, [&](std::string_view t) {
    double d;
    any = true;
    all = all && parse(t, d);
  });
  return any && all;
}

// A word made of numbers only (as the C library reads numbers: "inf" and "0x10" are
// numbers here, so that they take a value's place; the value itself is read by
// ReadDecimalValue).
inline bool IsNumberWord(std::string_view w) {
  return HoldsNumbersOnly(w, [](std::string_view t, double& d) { return kit::ParseDouble(std::string(t), d); });
}

// A word of decimal numbers only ("1.5,0"; not "inf", "nan", "0x10" or "1e400").
inline bool IsDecimalNumberWord(std::string_view w) {
  return HoldsNumbersOnly(w, [](std::string_view t, double& d) { return kit::ParseDecimalWord(t, d); });
}

// The values of a word of decimal numbers only, at most nMax of them, into values:
// their count, or -1 when the word is no such word or holds more than nMax.
inline int ReadDecimalValues(std::string_view w, double* values, int nMax) {
  int n = 0;
  bool bAll = true;
  ForEachValueText(w, [&](std::string_view t) {
    if (!bAll) return;
    double d;
    if (n == nMax || !kit::ParseDecimalWord(t, d)) {
      bAll = false;
      return;
    }
    values[n++] = d;
  });
  return bAll && n > 0 ? n : -1;
}

// The value of a number text: the number when it is a decimal number a double holds,
// else its leading decimal number ("1.5x" 1.5, "0x10" 0) and 0 when it has none or
// that is beyond a double's range ("inf", "nan", "1e400"). False for the latter cases.
inline bool ReadDecimalValue(std::string_view t, double& d) {
  if (kit::ParseDecimalWord(t, d)) return true;
  d = kit::LeadingDecimalNumber(t);
  return false;
}

// A word that begins a note when it begins its line: "#", ";" or "//" and whatever
// follows them ("# One.25: 1.25, 0", ";Old: 1.3, 0", "//" are notes, whole lines).
inline bool IsNoteMark(std::string_view w) {
  return !w.empty() && (w[0] == '#' || w[0] == ';' || (w.size() >= 2 && w[0] == '/' && w[1] == '/'));
}

// Whether text before a colon may be a name that a number follows without a blank: it
// is empty, or holds a character that numbers are not written with. So a time "12:30",
// a ratio "1:2" or a date "2019:05:01" stays one word, which ends no name.
inline bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == ':' || c == '+' || c == '-';
}
inline bool MayNameBeforeNumber(std::string_view before) {
  return before.empty() || !std::all_of(before.begin(), before.end(), IsNumberChar);
}

// Where the name in word w ends: after the colon that ends a name, which is the word's
// last colon when the word ends there or when the rest of the word is a number word
// ("Glass:" and "Glass:1.5,0" give 6, "Au:1:" and "Au:1:1.5" give 5, ":1.5," gives 1)
// and what comes before it may be a name (MayNameBeforeNumber: "12:30" gives 0); 0
// when the word holds no such colon. So a name ends at its colon whether a blank
// follows it or not.
inline size_t NameColonEnd(std::string_view w) {
  const size_t colon = w.rfind(':');
  if (colon == std::string_view::npos) return 0;
  if (colon + 1 == w.size()) return colon + 1;
  if (!MayNameBeforeNumber(w.substr(0, colon))) return 0;
  return IsNumberWord(w.substr(colon + 1)) ? colon + 1 : 0;
}

// Whether a word may begin a name of several words: it holds a letter or a digit. A
// word of marks alone ("%", "*") begins a note, not a name, unless the name's colon
// follows it at once ("% : 1.5, 0" names "%"), as a number does ("12 : 1.5, 0"). (A
// line whose first word begins with "#", ";" or "//" is a note whatever follows.)
inline bool MayBeginNameOfWords(const std::string& w) {
  for (const char c : w) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80) return true;
  }
  return false;
}

enum class ReadStatus { Ok, End, TooLong };

// Character reader over a stream, counting lines (LF, CR LF and a lone CR each end one).
// The reader looks ahead (CLookahead): what it reads meanwhile is read again after.
class CScanner {
  struct State {
    std::uint64_t nRead = 0;  // characters read from the start
    int nLine = 1;
    int nWordLine = 1;
    bool bWordFirst = true;
    bool bTextOnLine = false;  // a character that is no blank was read on this line
  };

 public:
  explicit CScanner(std::istream& in) : m_sb(in.rdbuf()) {}

  // Where the scanner is, to come back to within a look ahead (CLookahead::KeepAt).
  class CMark {
    friend class CScanner;
    State m_s;
  };
  CMark Mark() const {
    CMark m;
    m.m_s = m_s;
    return m;
  }

  int Line() const { return m_s.nLine; }
  // The line on which the word ReadWord read last begins, and whether it is the first
  // word of that line.
  int WordLine() const { return m_s.nWordLine; }
  bool WordFirstOnLine() const { return m_s.bWordFirst; }

  // While one lives, the scanner reads ahead: at its end everything read meanwhile is
  // unread again (unless Keep was called). A look ahead reads at most kMaxLookahead
  // characters; past them the text seems to end there.
  class CLookahead {
   public:
    explicit CLookahead(CScanner& scan) : m_scan(scan), m_saved(scan.m_s) {
      if (scan.m_nLooks++ == 0) scan.m_nLookBase = scan.m_s.nRead;
    }
    ~CLookahead() {
      if (m_bKeepAt) m_scan.m_s = m_keepAt;
      else if (!m_bKeep) m_scan.m_s = m_saved;
      --m_scan.m_nLooks;
    }
    void Keep() { m_bKeep = true; }
    // At its end the scanner is where it was at mark (taken during this look ahead).
    void KeepAt(const CMark& mark) {
      m_bKeepAt = true;
      m_keepAt = mark.m_s;
    }
    CLookahead(const CLookahead&) = delete;
    CLookahead& operator=(const CLookahead&) = delete;

   private:
    CScanner& m_scan;
    State m_saved;
    bool m_bKeep = false;
    bool m_bKeepAt = false;
    State m_keepAt;
  };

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

  // One word: the characters between blanks (line ends count as blanks). *pBlanks
  // receives the blanks before it on its line (at most a name's length of them).
  ReadStatus ReadWord(std::string& word, std::string* pBlanks = nullptr) {
    word.clear();
    if (pBlanks) pBlanks->clear();
    int c = Peek();
    while (c != kEof && IsBlank(c)) {
      const int nLine = m_s.nLine;
      Get();
      if (pBlanks) {
        if (m_s.nLine != nLine) pBlanks->clear();
        else if (pBlanks->size() <= kMaxText) pBlanks->push_back(static_cast<char>(c));
      }
      c = Peek();
    }
    if (c == kEof) return ReadStatus::End;
    m_s.nWordLine = m_s.nLine;
    m_s.bWordFirst = !m_s.bTextOnLine;
    // A word also ends after the colon that ends a name ("Glass:1.5,0" is the words
    // "Glass:" and "1.5,0"): the whole word is read first, and what follows that colon
    // is read again.
    size_t nTake = 0;
    {
      CLookahead look(*this);
      while (c != kEof && !IsBlank(c)) {
        if (word.size() >= kMaxText) {
          look.Keep();
          return ReadStatus::TooLong;
        }
        word.push_back(static_cast<char>(Get()));
        c = Peek();
      }
      const size_t nEnd = word.find(':') == std::string::npos ? 0 : NameColonEnd(word);
      if (nEnd == 0 || nEnd == word.size() || ColonWordFollowsOnLine()) {
        look.Keep();
        return ReadStatus::Ok;
      }
      nTake = nEnd;
    }
    word.clear();
    while (word.size() < nTake) word.push_back(static_cast<char>(Get()));
    return ReadStatus::Ok;
  }

  // Whether nothing but blanks is left of the current line (or of the text). Left
  // unread.
  bool LineEndsHere() {
    for (size_t i = Index(); i < m_buf.size(); ++i) {
      const char c = m_buf[i];
      if (c == '\n' || c == '\r') return true;
      if (c != ' ' && c != '\t' && c != '\v' && c != '\f') return false;
    }
    CLookahead look(*this);
    int c = Peek();
    while (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
      Get();
      c = Peek();
    }
    return c == kEof || c == '\n' || c == '\r';
  }

  // Passes over the rest of the current line, its end left unread; whether it held a
  // "[" (which may begin a section's name).
  bool PassOverLineHoldingBracket() {
    bool bBracket = false;
    for (int c = Peek(); c != kEof && c != '\n' && c != '\r'; c = Peek()) {
      bBracket = bBracket || c == '[';
      Get();
    }
    return bBracket;
  }

  // Characters read from the start.
  std::uint64_t Position() const { return m_s.nRead; }

  // Where, from here on, the current line holds the colon that ends a word, left
  // unread: Colon, at the position given; LineEnd: none up to the end of the line, at
  // the position given; Limit: none up to the position given, where the look ahead
  // ended.
  enum class ColonSearch { Colon, LineEnd, Limit };
  std::uint64_t FindColonWordEnd(ColonSearch* pKind) {
    CLookahead look(*this);
    // The word so far is empty or may be a name a number follows (MayNameBeforeNumber).
    bool bMayName = true;
    bool bEmpty = true;
    for (;;) {
      const int c = Peek();
      if (c == kEof || c == '\n' || c == '\r') {
        const bool bLimit = c == kEof && m_sb && m_s.nRead - m_nLookBase >= kMaxLookahead;
        *pKind = bLimit ? ColonSearch::Limit : ColonSearch::LineEnd;
        return m_s.nRead;
      }
      Get();
      if (IsBlank(c)) {
        bMayName = bEmpty = true;
        continue;
      }
      const bool bNameBefore = bMayName;
      if (bEmpty) bMayName = false;
      bEmpty = false;
      if (!IsNumberChar(static_cast<char>(c))) bMayName = true;
      if (c == ':') {
        const int next = Peek();
        if (next == kEof || IsBlank(next)) {
          *pKind = ColonSearch::Colon;
          return m_s.nRead - 1;
        }
        // The rest of the word up to its next colon (or its end): a number word there
        // ends a name. A further colon is looked at from where this look stopped, so
        // every character is looked at once.
        std::string rest;
        {
          CLookahead ahead(*this);
          for (int r = Peek(); r != kEof && !IsBlank(r) && r != ':' && rest.size() <= kMaxText;
               r = Peek())
            rest.push_back(static_cast<char>(Get()));
          const int after = Peek();
          if (bNameBefore && (after == kEof || IsBlank(after)) && IsNumberWord(rest) &&
              !ColonWordFollowsOnLine()) {
            *pKind = ColonSearch::Colon;
            return m_s.nRead - rest.size() - 1;
          }
        }
      }
    }
  }

  // Whether the next word on this line begins with a colon: then a colon inside the
  // word before is the name's own ("x:1 : 1.5, 0" names "x:1"). Left unread.
  bool ColonWordFollowsOnLine() {
    CLookahead look(*this);
    int c = Peek();
    while (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
      Get();
      c = Peek();
    }
    return c == ':';
  }

  // The characters of the current line at positions nFrom (at or after the position
  // read, within the line) up to nTo, left unread. *pLineEnd: the line or the text ends
  // before nTo (not a look ahead's limit).
  std::string PeekLineSpan(std::uint64_t nFrom, std::uint64_t nTo, bool* pLineEnd) {
    CLookahead look(*this);
    Skip(nFrom - m_s.nRead);
    std::string raw;
    *pLineEnd = false;
    while (m_s.nRead < nTo) {
      const int c = Peek();
      if (c == kEof || c == '\n' || c == '\r') {
        *pLineEnd = !(c == kEof && m_s.nRead - m_nLookBase >= kMaxLookahead);
        break;
      }
      raw.push_back(static_cast<char>(Get()));
    }
    return raw;
  }

 private:
  static constexpr int kEof = std::char_traits<char>::eof();
  static constexpr size_t kMaxLookahead = 64 * 1024;

  // Where the scanner is in m_buf.
  size_t Index() const { return static_cast<size_t>(m_s.nRead - m_nBufBase); }

  int Peek() {
    if (Index() < m_buf.size()) return static_cast<unsigned char>(m_buf[Index()]);
    if (!m_sb) return kEof;
    if (m_nLooks > 0 && m_s.nRead - m_nLookBase >= kMaxLookahead) return kEof;
    // What no look ahead can come back to is let go.
    const std::uint64_t keep = m_nLooks > 0 ? m_nLookBase : m_s.nRead;
    if (keep - m_nBufBase >= kChunk) {
      m_buf.erase(0, static_cast<size_t>(keep - m_nBufBase));
      m_nBufBase = keep;
    }
    char chunk[kChunk];
    const std::streamsize n = m_sb->sgetn(chunk, sizeof chunk);
    if (n <= 0) return kEof;
    m_buf.append(chunk, static_cast<size_t>(n));
    return static_cast<unsigned char>(m_buf[Index()]);
  }
  // Passes over n characters known to hold no line end (inside a look ahead only: the
  // line count is not kept).
  void Skip(std::uint64_t n) {
    while (n > 0) {
      if (Index() < m_buf.size()) {
        const size_t k = static_cast<size_t>(std::min<std::uint64_t>(n, m_buf.size() - Index()));
        m_s.nRead += k;
        n -= k;
      } else if (Peek() == kEof) {
        return;
      }
    }
  }
  int Get() {
    const int c = Peek();
    if (c == kEof) return c;
    ++m_s.nRead;
    if (c == '\n' || (c == '\r' && Peek() != '\n')) {  // a CR LF pair counts once, at its LF
      ++m_s.nLine;
      m_s.bTextOnLine = false;
    } else if (!IsBlank(c)) {
      m_s.bTextOnLine = true;
    }
    return c;
  }

  std::streambuf* m_sb;
  static constexpr size_t kChunk = 4096;
  std::string m_buf;  // characters taken from the stream, from m_nBufBase on
  std::uint64_t m_nBufBase = 0;
  State m_s;
  int m_nLooks = 0;         // look aheads alive
  std::uint64_t m_nLookBase = 0;  // where the outermost began
};

}  // namespace materials_words
