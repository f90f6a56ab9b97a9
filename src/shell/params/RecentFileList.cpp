/*
 * Keeps a list of file paths without duplicates, cut to m_nSize entries, and converts entries for
 * the settings and the menu. A path that cannot stand in the settings as plain text is written
 * escaped behind a '%', the mark RecentFileFromSettings looks for. A bad escape reads back as an
 * empty string, and Assign passes over empty entries.
 */
#include "shell/params/RecentFileList.h"

#include <algorithm>

#include "kit/text/CText.h"
#include "shell/params/FileNames.h"

namespace params {

std::string RecentFileToSettings(const std::string& strPath) {
  bool bPlain = kit::IsUtf8(strPath);
  for (const char ch : strPath) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) bPlain = false;
  }
  // A path that itself starts with '%' is escaped too, or reading it back would take it for
  // escaped text.
  if (bPlain && (strPath.empty() || strPath.front() != '%')) return strPath;
  return '%' + EscapeFileName(strPath);
}

std::string RecentFileFromSettings(const std::string& strText) {
  if (strText.empty() || strText.front() != '%') return strText;
  return UnescapeFileName(std::string_view(strText).substr(1)).value_or(std::string());
}

void CRecentFileList::Add(const std::string& strPath) {
  if (strPath.empty() || m_nSize == 0) return;
  auto it = std::find(m_arFiles.begin(), m_arFiles.end(), strPath);
  // The old entry goes first, so a file opened again moves to the top instead of appearing twice.
  if (it != m_arFiles.end()) m_arFiles.erase(it);
  m_arFiles.insert(m_arFiles.begin(), strPath);
  if (m_arFiles.size() > m_nSize) m_arFiles.resize(m_nSize);
}

void CRecentFileList::Remove(std::size_t nIndex) {
  if (nIndex < m_arFiles.size()) m_arFiles.erase(m_arFiles.begin() + static_cast<long>(nIndex));
}

void CRecentFileList::Assign(const std::vector<std::string>& arFiles) {
  m_arFiles.clear();
  for (const std::string& f : arFiles) {
    if (m_arFiles.size() >= m_nSize) break;
    if (f.empty() || std::find(m_arFiles.begin(), m_arFiles.end(), f) != m_arFiles.end()) continue;
    m_arFiles.push_back(f);
  }
}

std::string AbbreviatePath(const std::string& strPath, std::size_t nMaxChars) {
  if (strPath.size() <= nMaxChars) return strPath;
  const std::string::size_type lastSlash = strPath.find_last_of('/');
  if (lastSlash == std::string::npos) return strPath;
  const std::string fileName = strPath.substr(lastSlash + 1);
  // The head: the root and the first directory ("/home").
  std::string::size_type headEnd = strPath.find('/', strPath[0] == '/' ? 1 : 0);
  if (headEnd == std::string::npos || headEnd >= lastSlash) return strPath;
  const std::string head = strPath.substr(0, headEnd);
  // Keep as many trailing directories as fit.
  std::string tail = "/" + fileName;
  std::string::size_type pos = lastSlash;
  // With 20 bytes allowed, /home/projects/gratings/b/file.txt keeps /b (5 + 4 + 11 = 20) but not
  // /gratings, and becomes /home/.../b/file.txt. The head and the file name stay whole, so a
  // result can still exceed the limit.
  while (pos > headEnd) {
    const std::string::size_type prev = strPath.find_last_of('/', pos - 1);
    if (prev == std::string::npos || prev < headEnd) break;
    const std::string candidate = strPath.substr(prev, pos - prev) + tail;
    if (head.size() + 4 + candidate.size() > nMaxChars) break;
    tail = candidate;
    pos = prev;
  }
  if (pos == headEnd) return strPath;
  return head + "/..." + tail;
}

std::string CRecentFileList::MenuText(std::size_t nIndex, std::size_t nMaxChars) const {
  if (nIndex >= m_arFiles.size()) return {};
  std::string name = AbbreviatePath(m_arFiles[nIndex], nMaxChars);
  std::string escaped;
  for (char c : name) {
    // Doubling keeps an '&' in the name from being read as a mnemonic mark. It follows the
    // shortening, so the added characters do not count against nMaxChars.
    if (c == '&') escaped += '&';
    escaped += c;
  }
  std::string text(1, '&');
  text += std::to_string(nIndex + 1);
  text += ' ';
  text += escaped;
  return text;
}

}  // namespace params
