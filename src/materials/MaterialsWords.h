// The lines and words of the materials file: how its text is cut into lines (CLines,
// which reads them as the reader comes to them and lets go of those it passed) and a
// line into words, and what a word is to the reader (a number word, a name's colon, a
// separator). Used by the reader in MaterialsText.cpp alone.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/text/CText.h"

namespace materials_words {

// Words of the file, and the lines read whole (outside a section's entries, and the
// rest of a section's line), are limited to 249 characters; a longer one is damage and
// ends the reading.
inline constexpr size_t kMaxText = 249;

// A name is written as one word that ends in its colon, so it is one character shorter.
inline constexpr size_t kMaxNameBytes = kMaxText - 1;

inline bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the space other than a blank that begins text (in UTF-8: a no-break
// space U+00A0 or U+202F, the spaces U+2000 to U+200A, U+205F and U+3000, the
// zero-width no-break space U+FEFF that a byte-order mark is), 0 when none does. Word
// processors put them between values; they separate values as a comma does, and the
// reader tells them; a word of them alone is a blank.
inline size_t NoBreakSpaceAt(std::string_view text) {
  const auto b = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 && b(0) == 0xC2 && b(1) == 0xA0) return 2;
  if (text.size() < 3) return 0;
  if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xAF)) return 3;
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;
  return 0;
}
inline bool HoldsNoBreakSpace(std::string_view w) {
  for (size_t i = w.find_first_of("\xC2\xE2\xE3\xEF"); i != std::string_view::npos;
       i = w.find_first_of("\xC2\xE2\xE3\xEF", i + 1))
    if (NoBreakSpaceAt(w.substr(i)) > 0) return true;
  return false;
}
// Removes every byte-order mark (U+FEFF) from name, which no name holds: one left inside
// a file where files were joined or a line pasted. Whether there was one.
inline bool DropByteOrderMarks(std::string& name) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  size_t at = name.find(kMark);
  if (at == std::string::npos) return false;
  size_t to = at;
  for (; at < name.size(); ++at) {
    if (name.compare(at, kMark.size(), kMark) == 0) {
      at += kMark.size() - 1;
      continue;
    }
    name[to++] = name[at];
  }
  name.resize(to);
  return true;
}
// Where the blanks and other spaces (NoBreakSpaceAt) from position i of t on end.
inline size_t SpacesEnd(std::string_view t, size_t i) {
  for (;;) {
    while (i < t.size() && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
    const size_t n = i < t.size() && static_cast<unsigned char>(t[i]) >= 0x80 ? NoBreakSpaceAt(t.substr(i)) : 0;
    if (n == 0) return i;
    i += n;
  }
}

// Whether a name holds a letter or a digit (a character outside the ASCII marks, the
// Latin-1 signs and the general and CJK punctuation): a line of marks ("==========",
// "…", "———") names no entry.
inline bool HoldsNameChar(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return true;
    if (c < 0xC0) continue;
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    const bool bMarks = (c == 0xC2) || (c == 0xE2 && (next == 0x80 || next == 0x81)) ||
                        (c == 0xE3 && next == 0x80) || (c == 0xEF && next == 0xBB);
    if (!bMarks) return true;
  }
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
  w.remove_prefix(std::min(w.size(), SpacesEnd(w, 0)));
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

enum class ReadStatus {
  Ok,
  End,       // the end of the text (or, looking ahead, of what may be looked at)
  TooLong,   // a word (or a line read whole) of more than kMaxText characters
  LongLine,  // a line of kMaxLineBytes characters or more
};

// A line of more characters than this ends the reading (it bounds what a hostile file
// makes the reader hold: a section's entries may all share one line, so lines inside
// a section are not held to kMaxText).
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

// Where the reader is in the text: a line (0-based, counted from the first line of the
// text) and a character of it.
struct TextPos {
  std::uint64_t nLine = 0;
  size_t nChar = 0;
  auto operator<=>(const TextPos&) const = default;
};

// A word of a line.
struct LineWord {
  std::string w;
  std::string blanks;   // the blanks before it on its line (none before the values that
                        // follow a name's colon in one word)
  int nLine = 0;        // the line's number (1-based)
  bool bFirst = false;  // the first word of its line
  TextPos begin, end;
};

// The text cut into lines (LF, CR LF and a lone CR each end one), read from the stream
// as the reader comes to them and let go once it has passed them. The reader works on
// whole lines; it may look ahead over the lines after the one it is on, up to
// kMaxLookahead characters of them (past them the text seems to end there).
class CLines {
 public:
  struct Line {
    std::string text;
    int nNumber = 0;        // 1-based
    bool bLong = false;     // kMaxLineBytes characters or more: text holds none of them
  };

  explicit CLines(std::istream& in) : m_sb(in.rdbuf()) {}

  // Line n, or nullptr past the end of the text. Looking ahead (bLook), a line after
  // the one the reader is on (SetReaderLine) is read only while the lines held after
  // that one hold less than kMaxLookahead characters; the reader's own reading
  // (!bLook, passing over blank lines to its next word) reads on.
  const Line* Get(std::uint64_t n, bool bLook = true) {
    while (n >= m_nBase + m_lines.size()) {
      const std::uint64_t next = m_nBase + m_lines.size();
      if (bLook && next > m_nReader && m_nHeldAhead >= kMaxLookahead) return nullptr;
      Line l;
      if (!ReadLine(l)) return nullptr;
      if (next > m_nReader) m_nHeldAhead += l.text.size() + 1;
      m_lines.push_back(std::move(l));
    }
    return n < m_nBase ? nullptr : &m_lines[static_cast<size_t>(n - m_nBase)];
  }

  // The reader is on line n (it only moves on): the lines before it are let go.
  void SetReaderLine(std::uint64_t n) {
    for (std::uint64_t i = m_nReader + 1; i <= n && i < m_nBase + m_lines.size(); ++i)
      m_nHeldAhead -= m_lines[static_cast<size_t>(i - m_nBase)].text.size() + 1;
    if (n > m_nReader) m_nReader = n;
    while (!m_lines.empty() && m_nBase < m_nReader) {
      m_lines.pop_front();
      ++m_nBase;
    }
  }

  // The number (1-based) of the line where the text ends: one past the last line when
  // that ends in a line end.
  int EndLineNumber() const { return m_bLastEnded ? m_nNextNumber : m_nNextNumber - 1; }

  // Reads a word from p on (the blanks and line ends before it passed over) and puts p
  // after it. A word also ends after the colon that ends a name ("Glass:1.5,0" is the
  // words "Glass:" and "1.5,0"), unless the next word on its line begins with a colon
  // ("x:1 : 1.5" names "x:1").
  ReadStatus ReadWord(TextPos& p, LineWord& out, bool bLook = true) {
    for (;;) {
      const Line* l = Get(p.nLine, bLook);
      if (!l) return ReadStatus::End;
      if (l->bLong) return ReadStatus::LongLine;
      size_t nRaw = 0;
      const auto [begin, end] = CutWord(l->text, p.nChar, &nRaw);
      if (begin == l->text.size()) {
        p = {p.nLine + 1, 0};
        continue;
      }
      if (nRaw > kMaxText) return ReadStatus::TooLong;
      SetWord(l->text, p.nChar, begin, end, out);
      out.nLine = l->nNumber;
      out.begin = {p.nLine, begin};
      p.nChar = end;
      out.end = p;
      return ReadStatus::Ok;
    }
  }

  // The next word of a line's text t from position i on (the blanks before it passed
  // over), as its begin and end (begin == t.size(): none is left). *pRaw: its length up
  // to the next blank, before a name's colon ends it.
  std::pair<size_t, size_t> CutWord(const std::string& t, size_t i, size_t* pRaw) {
    const size_t from = i;
    size_t end = i;
    for (;;) {  // (a word of other spaces alone is passed over as blanks are)
      while (i < t.size() && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
      end = i;
      while (end < t.size() && !IsBlank(static_cast<unsigned char>(t[end]))) ++end;
      if (end == i || SpacesEnd(std::string_view(t).substr(0, end), i) != end) break;
      i = end;
    }
    m_nCharsLooked += end - from;
    *pRaw = end - i;
    const std::string_view raw(t.data() + i, end - i);
    if (raw.find(':') != std::string_view::npos) {
      const size_t nEnd = NameColonEnd(raw);
      if (nEnd > 0 && nEnd < raw.size() && !ColonWordFollows(t, end)) return {i, i + nEnd};
    }
    return {i, end};
  }

  // out's text, blanks and place on its line from a cut (CutWord from position from).
  static void SetWord(const std::string& t, size_t from, size_t begin, size_t end, LineWord& out) {
    out.w.assign(t, begin, end - begin);
    out.blanks.assign(t, from, std::min(begin - from, kMaxText + 1));
    out.bFirst = SpacesEnd(t, 0) == begin || t.find_first_not_of(" \t\v\f") == begin;
  }

  // The characters cut into words so far, those looked at again counted again: the
  // reader's work, which is to grow in proportion to the text's length.
  std::uint64_t CharsLooked() const { return m_nCharsLooked; }

  // Whether the next word of text t from position i on begins with a colon (then a
  // colon in the word before is the name's own: "x:1 : 1.5, 0" names "x:1").
  static bool ColonWordFollows(const std::string& t, size_t i) {
    while (i < t.size() && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
    return i < t.size() && t[i] == ':';
  }

  // The words of a line's text.
  std::vector<LineWord> WordsOf(const std::string& t) {
    std::vector<LineWord> words;
    size_t nRaw = 0;
    for (size_t i = 0;;) {
      const auto [begin, end] = CutWord(t, i, &nRaw);
      if (begin == t.size()) return words;
      words.emplace_back();
      SetWord(t, i, begin, end, words.back());
      i = end;
    }
  }

  // Whether nothing but blanks is left of p's line (or of the text; a line too long
  // to hold is not looked into).
  bool LineEndsAt(const TextPos& p) {
    const Line* l = Get(p.nLine);
    if (!l) return true;
    if (l->bLong) return false;
    for (size_t i = p.nChar; i < l->text.size(); ++i)
      if (!IsBlank(static_cast<unsigned char>(l->text[i]))) return false;
    return true;
  }

 private:
  static constexpr size_t kMaxLookahead = 64 * 1024;
  static constexpr size_t kChunk = 64 * 1024;

  int Peek() {
    if (m_nAt == m_nLen) {
      if (!m_sb) return kEof;
      const std::streamsize n = m_sb->sgetn(m_chunk.data(), kChunk);
      if (n <= 0) return kEof;
      m_nAt = 0;
      m_nLen = static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(m_chunk[m_nAt]);
  }

  // The next line of the stream; false at its end.
  bool ReadLine(Line& l) {
    if (Peek() == kEof) return false;
    l.nNumber = m_nNextNumber++;
    for (;;) {
      if (Peek() == kEof) {
        m_bLastEnded = false;
        return true;
      }
      // The characters up to the next line end, taken at once.
      const char* begin = m_chunk.data() + m_nAt;
      const char* stop = begin;
      const char* const limit = m_chunk.data() + m_nLen;
      while (stop < limit && *stop != '\n' && *stop != '\r') ++stop;
      const size_t n = static_cast<size_t>(stop - begin);
      if (!l.bLong) {
        if (l.text.size() + n >= kMaxLineBytes) {
          l.bLong = true;
          std::string().swap(l.text);
        } else {
          l.text.append(begin, n);
        }
      }
      m_nAt += n;
      if (stop == limit) continue;
      const char c = m_chunk[m_nAt++];
      if (c == '\r' && Peek() == '\n') ++m_nAt;
      m_bLastEnded = true;
      return true;
    }
  }

  static constexpr int kEof = std::char_traits<char>::eof();
  std::streambuf* m_sb;
  std::vector<char> m_chunk = std::vector<char>(kChunk);
  size_t m_nAt = 0, m_nLen = 0;
  int m_nNextNumber = 1;
  bool m_bLastEnded = true;  // the last line read ended in a line end
  std::deque<Line> m_lines;     // lines m_nBase, m_nBase + 1, ...
  std::uint64_t m_nBase = 0;
  std::uint64_t m_nReader = 0;  // the line the reader is on
  size_t m_nHeldAhead = 0;      // characters held in the lines after it
  std::uint64_t m_nCharsLooked = 0;
};

}  // namespace materials_words
