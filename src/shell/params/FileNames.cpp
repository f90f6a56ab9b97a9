/*
 * Treats file names as raw bytes: it escapes them to printable ASCII and back, checks that a file
 * can be read, and makes names absolute. EscapeFileName and UnescapeFileName are inverses for
 * names without NUL. AbsoluteFilePath asks the system first and falls back to CleanAbsolutePath,
 * which works on the letters alone.
 */
#include "shell/params/FileNames.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace params {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An absolute name with repeated slashes, "." and ".." taken out by the letters alone.
std::string CleanAbsolutePath(const std::string& path) {
  // Each kept part is added with a slash before it, and ".." cuts back to the last slash:
  // "/a/./b//../c" grows to "/a/b", shrinks to "/a" and ends as "/a/c". At the root ".." changes
  // nothing.
  std::string clean;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + pos, end - pos);
    if (part == "..") {
      const std::size_t slash = clean.rfind('/');
      clean.erase(slash == std::string::npos ? 0 : slash);
    } else if (!part.empty() && part != ".") {
      clean += '/';
      clean += part;
    }
    pos = end + 1;
  }
  return clean.empty() ? std::string("/") : clean;
}

}  // namespace

std::string EscapeFileName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(name.size());
  for (const char ch : name) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up as
    // well.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '%') {
      text += ch;
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 0x0F];
    }
  }
  return text;
}

std::optional<std::string> UnescapeFileName(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '%') {
      name += text[i];
      continue;
    }
    // The count includes the '%' itself: in "ab%4" only two characters are left at the sign, so
    // the text is refused before reading past its end.
    if (text.size() - i < 3) return std::nullopt;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash.
    name += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return name;
}

bool IsReadableRegularFile(const std::string& path) {
  // c_str() would end at an embedded NUL, and a different file would be checked.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), R_OK) == 0;
}

std::string AbsoluteFilePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  // With a null buffer realpath allocates the result with malloc, hence the free. It fails when a
  // part of the path does not exist.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (resolved) return resolved.get();
  if (path.front() == '/') return CleanAbsolutePath(path);
  const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  // Without a working directory the name comes back still relative.
  if (!cwd) return path;
  return CleanAbsolutePath(std::string(cwd.get()) + '/' + path);
}

}  // namespace params
