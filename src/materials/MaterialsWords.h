// The lines and words of the materials file: how its text is cut into lines (CLines)
// and a line into words (CutWord), and what a word is to the reader (a number word, a
// name's colon, a separator, a note's mark). Used by the reader in MaterialsText.cpp
// alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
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
inline bool MayBeginNameOfWords(std::string_view w) {
  for (const char c : w) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80) return true;
  }
  return false;
}

// A line of more characters than this ends the reading (it bounds what a hostile file
// makes the reader hold: a section's entries may all share one line, so lines inside
// a section are not held to kMaxText).
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

// Whether the next word of text t from position i on begins with a colon (then a
// colon in the word before is the name's own: "x:1 : 1.5, 0" names "x:1").
inline bool ColonWordFollows(std::string_view t, size_t i) {
  while (i < t.size() && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
  return i < t.size() && t[i] == ':';
}

// A word of a line: where it begins and ends in the line's text, and its length up to
// the next blank (nRaw), before a name's colon ends it.
struct Cut {
  size_t begin = 0, end = 0, nRaw = 0;
  bool Empty() const { return begin == end; }
};

// The next word of t[0, stop) from position i on, the blanks and other spaces before it
// passed over (Empty() when none is left). A word ends at a blank, and after the colon
// that ends a name ("Glass:1.5,0" is the words "Glass:" and "1.5,0"), unless the next
// word begins with a colon ("x:1 : 1.5" names "x:1").
inline Cut CutWord(std::string_view t, size_t i, size_t stop) {
  t = t.substr(0, stop);
  Cut c;
  for (;;) {  // (a word of other spaces alone is passed over as blanks are)
    while (i < t.size() && IsBlank(static_cast<unsigned char>(t[i]))) ++i;
    size_t end = i;
    while (end < t.size() && !IsBlank(static_cast<unsigned char>(t[end]))) ++end;
    if (end == i || SpacesEnd(t.substr(0, end), i) != end) {
      c = {i, end, end - i};
      break;
    }
    i = end;
  }
  const std::string_view raw = t.substr(c.begin, c.nRaw);
  if (raw.find(':') != std::string_view::npos) {
    const size_t nEnd = NameColonEnd(raw);
    if (nEnd > 0 && nEnd < raw.size() && !ColonWordFollows(t, c.end)) c.end = c.begin + nEnd;
  }
  return c;
}

// The text cut into lines (LF, CR LF and a lone CR each end one), read from the stream
// one at a time.
class CLines {
 public:
  explicit CLines(std::istream& in) : m_sb(in.rdbuf()) {}

  // The next line into text; false at the end of the text. bLong: the line holds
  // kMaxLineBytes characters or more (text holds none of them).
  bool Next(std::string& text, bool& bLong) {
    text.clear();
    bLong = false;
    if (Peek() == kEof) return false;
    ++m_nNumber;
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
      if (!bLong) {
        if (text.size() + n >= kMaxLineBytes) {
          bLong = true;
          std::string().swap(text);
        } else {
          text.append(begin, n);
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

  // The number (1-based) of the line read last.
  int Number() const { return m_nNumber; }
  // The number of the line where the text ends: one past the last line when that ends
  // in a line end.
  int EndLineNumber() const { return m_bLastEnded ? m_nNumber + 1 : m_nNumber; }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  static constexpr int kEof = std::char_traits<char>::eof();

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

  std::streambuf* m_sb;
  std::vector<char> m_chunk = std::vector<char>(kChunk);
  size_t m_nAt = 0, m_nLen = 0;
  int m_nNumber = 0;
  bool m_bLastEnded = true;  // the last line read ended in a line end
};

}  // namespace materials_words
